// Menu's rules without a display: the darkness rule, the packed colour,
// the colour scheme window's place, and the factory settings.

#include "MenuSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace menuprefs;

TEST(MenuSettingsTest, DarknessRuleAndPackedColours)
{
    struct Case {
        rgb_color color;
        bool dark;
    };
    // The cases sit close to the limit: channel sums of 300 and 301 count as dark, 303 does not.
    // Full red alone does not save a colour.
    const Case cases[] = {
        {make_color(100, 100, 100), true}, {make_color(101, 101, 101), false},
        {make_color(255, 0, 46), true}, {make_color(255, 0, 48), false},
        {make_color(0, 0, 0), true}, {make_color(219, 219, 219), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.color.blue));
        EXPECT_EQ(TooDark(c.color), c.dark);
    }
    // Red is the top byte; the lowest, 0x44, is dropped and alpha comes out as 0.
    rgb_color unpacked = UnpackColor(int32(0x11223344u));
    EXPECT_EQ(unpacked.red, 0x11);
    EXPECT_EQ(unpacked.green, 0x22);
    EXPECT_EQ(unpacked.blue, 0x33);
    EXPECT_EQ(unpacked.alpha, 0);
}

TEST(MenuSettingsTest, ColorWindowPlaceAndFactorySettings)
{
    // The place is the window's left-top plus 50 each way. The second case would land on 650, 500
    // and is held at 639 - 50 and 479 - 50.
    EXPECT_EQ(ColorWindowOrigin(YRect(0, 0, 639, 479), YRect(80, 60, 304, 242)), YPoint(130, 110));
    EXPECT_EQ(ColorWindowOrigin(YRect(0, 0, 639, 479), YRect(600, 450, 800, 600)), YPoint(589, 429));
    menu_info info;
    // Junk in every byte shows that FactorySettings() really writes the fields checked below;
    // alpha is the one it must leave alone.
    memset(&info, 0x7f, sizeof(info));
    info.background_color.alpha = 17;
    FactorySettings(&info, "DejaVu Sans", "Book");
    EXPECT_EQ(info.font_size, 12);
    EXPECT_STREQ(info.font_family, "DejaVu Sans");
    EXPECT_STREQ(info.font_style, "Book");
    EXPECT_EQ(info.background_color.red, 219);
    EXPECT_EQ(info.background_color.alpha, 17);
    EXPECT_EQ(info.separator_style, 0);
    EXPECT_TRUE(info.click_to_open);
    EXPECT_FALSE(info.always_show_triggers);
    menu_info other = info;
    EXPECT_FALSE(Differ(info, other));
    other._reserved[1] ^= 1;
    EXPECT_TRUE(Differ(info, other));
}
