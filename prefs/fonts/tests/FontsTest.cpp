// Fonts: the display names and the fixed-font group's families against
// fontconfig's, without a window; and the program across processes, with
// the cache sliders, Defaults and the quit read back from the platform.

#include "FontGroups.h"

#include "DisplayControl.h"
#include "Slider.h"
#include "Font.h"
#include "MenuItem.h"
#include "YMessage.h"

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {
// Thirty seconds, as bigtime_t counts microseconds. The waits below use it as their upper limit
// and go on as soon as their condition holds.
const bigtime_t kWait = 30000000;

}   // namespace

// Checks the fixed-font menu against two independent sources: fontconfig's list of monospaced
// families and the platform's own Y_IS_FIXED flag. The display names come first because they need
// no outside tool.
TEST(FontGroupsTest, DisplayNamesAndTheFixedFamilies)
{
    // A style other than Regular stays in the display name, so this gives "DejaVu Sans Bold"; the
    // loop below checks that Regular is dropped and the bare family name remains.
    YFont font;
    font.SetFamilyAndStyle("DejaVu Sans", "Bold");
    EXPECT_EQ(font_display_name(&font), "DejaVu Sans Bold");
    int32 families = count_font_families();
    bool sawRegular = false;
    // One family with a Regular style is enough, so the search ends after the first one found.
    for (int32 i = 0; i < families && !sawRegular; i++) {
        font_family family;
        if (get_font_family(i, &family) != Y_OK)
            continue;
        for (int32 j = 0; j < count_font_styles(family); j++) {
            font_style style;
            if (get_font_style(family, j, &style) == Y_OK && std::string(style) == "Regular") {
                YFont regular;
                regular.SetFamilyAndStyle(family, style);
                EXPECT_EQ(font_display_name(&regular), family);
                sawRegular = true;
            }
        }
    }

    // Without fc-list there is nothing to compare with, so the test ends here with the name checks
    // done.
    if (!have_tool("fc-list", "fontconfig"))
        return;
    CommandRun run = run_shell("fc-list :spacing=mono family");
    ASSERT_EQ(run.status, 0);
    std::set<std::string> mono;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // "Family,Other name" lists every name of one family.
        std::istringstream names(line);
        // Each name goes in by itself, so a menu label matches whichever of a family's names it
        // shows.
        for (std::string name; std::getline(names, name, ',');)
            mono.insert(name);
    }
    FontMenu fixed(yeb_fixed_font, nullptr, true);
    ASSERT_GT(fixed.CountItems(), 0);
    for (int32 i = 0; i < fixed.CountItems(); i++)
        EXPECT_TRUE(mono.count(fixed.ItemAt(i)->Label())) << fixed.ItemAt(i)->Label();
    // Item i of the unfiltered menu is compared with family i of get_font_family, so the loop
    // relies on the menu listing the families in the platform's order with none left out.
    FontMenu all(yeb_plain_font, nullptr, false);
    for (int32 i = 0; i < all.CountItems(); i++) {
        std::string family = all.ItemAt(i)->Label();
        bool listed = false;
        for (int32 j = 0; j < fixed.CountItems(); j++)
            listed = listed || family == fixed.ItemAt(j)->Label();
        uint32 flags = 0;
        font_family name;
        get_font_family(i, &name, &flags);
        // Checks both directions: a family flagged as fixed must be in the fixed menu, and one
        // without the flag must be absent from it.
        EXPECT_EQ(listed, (flags & Y_IS_FIXED) != 0) << family;
    }
}

// Font settings reach later programs through the settings file the
// platform keeps: read it as they will.
YMessage FontSettingsFile()
{
    YMessage settings;
    std::string bytes = read_file(system_path("/boot/home/config/settings/font_settings"));
    // With no bytes to unflatten the message stays empty, so lookups in it find nothing and the
    // polling callers try again.
    if (!bytes.empty())
        settings.Unflatten(bytes.data(), ssize_t(bytes.size()));
    return settings;
}

// One saved cache size in bytes; index 0 is the screen cache. The size starts at 0, which matches
// none of the sizes waited for, so a missing entry reads as not saved yet.
int32 SavedCache(int32 index)
{
    int32 size = 0;
    FontSettingsFile().FindInt32("cache_size", index, &size);
    return size;
}

// Drives the program through one session in an order that matters: Defaults comes first, so that
// both sliders stand at 256 kB for the first save and the factory fonts are chosen when the window
// closes.
TEST(FontsTest, CacheSlidersDefaultsAndTheQuitReachThePlatform)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    team_id team = start_team(bin_path("Fonts"));
    ASSERT_GE(team, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Fonts", kWait, &window), Y_OK);
    // Finds the first visible view whose label begins with the text or whose name equals it, and
    // returns its frame moved to screen coordinates, as Click needs. The prefix match lets a
    // slider be found whatever follows in its label. With no match the YRect is invalid, which the
    // callers test.
    auto find = [&](const std::string& label, const std::string& className = "", std::string* value = nullptr) {
        std::vector<ViewInfo> views;
        EXPECT_EQ(control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views) {
            if ((view.label.rfind(label, 0) == 0 || view.name == label)
                && (className.empty() || view.className == className) && !view.hidden) {
                if (value != nullptr)
                    *value = view.value;
                return view.frame.OffsetByCopy(window.frame.left, window.frame.top);
            }
        }
        return YRect();
    };
    auto center = [](YRect r) { return YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    ASSERT_TRUE(title_active(control, "Fonts", kWait));
    EXPECT_TRUE(labels_fit(control, window));
    ASSERT_EQ(control.Click(center(find("Defaults", "YButton"))), Y_OK);
    // The cache tab: the second label of the tab strip.
    YRect container = find("container");
    ASSERT_TRUE(container.IsValid());
    ASSERT_EQ(control.Click(container.LeftTop() + YPoint(140, 8)), Y_OK);
    YRect slider;
    // Hidden views are skipped by find, so the slider turns up once the click on the tab has
    // brought its page forward.
    ASSERT_TRUE(wait_until([&] { return (slider = find("Screen font cache size")).IsValid(); }, kWait));
    // Tall enough for the label, the bar and thumb, and the limit labels below.
    YSlider sample(YRect(0, 0, 100, 10), "", "Screen font cache size: 256 kB", nullptr, 64, 4096, Y_TRIANGLE_THUMB);
    sample.SetLimitLabels("64 kB", "4096 kB");
    float preferredWidth = 0, preferredHeight = 0;
    sample.GetPreferredSize(&preferredWidth, &preferredHeight);
    EXPECT_GE(slider.Height(), preferredHeight);
    ASSERT_EQ(control.Click(center(find("Save Cache", "YButton"))), Y_OK);
    // The sliders count in kB and the settings file in bytes: 256 kB is stored as 262144.
    EXPECT_TRUE(wait_until([] { return SavedCache(0) == 256 * 1024 && SavedCache(1) == 256 * 1024; }, kWait));

    // A click gives the slider the focus (and a value); Down lowers it by 64 kB.
    ASSERT_EQ(control.Click(center(slider)), Y_OK);
    std::string shown;
    // The click lands in the middle of the slider, near 2080 on a range of 64 to 4096, so a text
    // other than 256 shows that the click has been handled.
    ASSERT_TRUE(wait_until([&] { find("Screen font cache size", "", &shown); return shown != "256"; }, kWait));
    int32 clicked = atoi(shown.c_str());
    // 0x62 is the raw key code of the down arrow.
    ASSERT_EQ(control.PressKey(0x62), Y_OK);
    ASSERT_TRUE(wait_until([&] { find("Screen font cache size", "", &shown); return atoi(shown.c_str()) == clicked - 64; },
        kWait)) << shown;
    ASSERT_EQ(control.Click(center(find("Save Cache", "YButton"))), Y_OK);
    // The slider that was moved must reach the file in bytes: had the click given 2080, Down makes
    // it 2016 and the file holds 2064384.
    EXPECT_TRUE(wait_until([&] { return SavedCache(0) == (clicked - 64) * 1024; }, kWait));

    ASSERT_EQ(control.Close(window), Y_OK);
    status_t exitValue = -1;
    // The files are read after the program has ended, since closing the window is what applies the
    // fonts.
    ASSERT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
    // This name differs from font_settings only in its capitals; it is another file, and its size
    // alone is checked.
    EXPECT_EQ(read_file(system_path("/boot/home/config/settings/Font_Settings")).size(), 8u);
    // Defaults chose the factory fonts; quitting applied them.
    font_family factory;
    font_style factoryStyle;
    float factorySize = 0;
    // The factory values are asked of the platform, so the test doesn't depend on which fonts
    // those are.
    ASSERT_EQ(_get_standard_font_setting_(-100, factory, factoryStyle, &factorySize), Y_OK);
    const char* family = nullptr;
    float size = 0;
    YMessage settings = FontSettingsFile();
    ASSERT_EQ(settings.FindString("family", 0, &family), Y_OK);
    EXPECT_STREQ(family, factory);
    ASSERT_EQ(settings.FindFloat("size", 0, &size), Y_OK);
    EXPECT_EQ(size, factorySize);
}

// Follows the Revert button through its states: disabled when the window opens, enabled once
// Defaults has changed something, and disabled again after Revert has restored the opening fonts.
TEST(FontsTest, RevertAfterDefaultsDisablesItself)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    // A plain font one size above the factory's, so Defaults and Revert both
    // change the groups.
    font_family family;
    font_style style;
    float factorySize = 0;
    ASSERT_EQ(_get_standard_font_setting_(-100, family, style, &factorySize), Y_OK);
    // This must come before the program starts, so that the larger size is the one the window
    // opens with and Revert returns to.
    ASSERT_EQ(_set_standard_font_setting_(0, family, style, factorySize + 1), Y_OK);
    team_id team = start_team(bin_path("Fonts"));
    ASSERT_GE(team, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Fonts", kWait, &window), Y_OK);
    ASSERT_TRUE(title_active(control, "Fonts", kWait));
    // The first view of that label or class: the plain font's size field.
    auto view = [&](const std::string& label, const std::string& className) {
        std::vector<ViewInfo> views;
        EXPECT_EQ(control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& v : views)
            if (v.label == label && v.className == className && !v.hidden)
                return v;
        // With no match the empty ViewInfo has an invalid frame, and moving it by the window's
        // origin keeps it invalid, so click fails with the button's label.
        return ViewInfo();
    };
    // A failed ASSERT in here leaves the lambda, not the test; the waits after the clicks then
    // report the missing change.
    auto click = [&](const char* label) {
        YRect r = view(label, "YButton").frame.OffsetByCopy(window.frame.left, window.frame.top);
        ASSERT_TRUE(r.IsValid()) << label;
        ASSERT_EQ(control.Click(YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)), Y_OK);
    };
    char opening[16], factory[16];
    // The menu shows whole numbers, so a factory size of 10 gives "11" as the opening text and
    // "10" as the factory text.
    snprintf(opening, sizeof opening, "%.0f", factorySize + 1);
    snprintf(factory, sizeof factory, "%.0f", factorySize);
    EXPECT_EQ(view("Size:", "FontSizePopUpMenu").text, opening);
    EXPECT_TRUE(view("Revert", "YButton").disabled);
    click("Defaults");
    // Size and button are polled together, so the test goes on once both have changed, in
    // whichever order that happens.
    ASSERT_TRUE(wait_until([&] {
        return view("Size:", "FontSizePopUpMenu").text == factory && !view("Revert", "YButton").disabled;
    }, kWait));
    click("Revert");
    EXPECT_TRUE(wait_until([&] {
        return view("Size:", "FontSizePopUpMenu").text == opening && view("Revert", "YButton").disabled;
    }, kWait)) << "Revert " << (view("Revert", "YButton").disabled ? "disabled" : "enabled");
    ASSERT_EQ(control.Close(window), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK);
}
