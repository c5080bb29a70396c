// ScrollBar as a person uses it, across processes: the program runs in the
// headless display server and is driven with clicks, drags and keys only;
// every change is read back as the platform's scroll bar settings, and
// seen in another team's window (the gallery's bars).

#include "DisplayControl.h"
#include "ScrollBar.h"

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

scroll_bar_info Info()
{
    scroll_bar_info info = {};
    get_scroll_bar_info(&info);
    return info;
}

bool Is(const scroll_bar_info& info, bool proportional, bool doubleArrows, int32 knob, int32 minimum)
{
    return info.proportional == proportional && info.double_arrows == doubleArrows && info.knob == knob
        && info.min_knob_size == minimum;
}

class ScrollBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        fTeam = start_team(bin_path("ScrollBar"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Scroll Bar", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_TRUE(window_active(fControl, fWindow, kWait));
    }

    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }


    YPoint At(float x, float y) const { return fWindow.frame.LeftTop() + YPoint(x, y); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

TEST_F(ScrollBarTest, ClicksChooseSamplesAndDefaultsRestoresThem)
{
    EXPECT_TRUE(Is(Info(), true, true, 1, 15));
    ASSERT_EQ(fControl.Click(At(60, 85)), Y_OK);   // single arrows
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 1, 15); }, kWait));
    ASSERT_EQ(fControl.Click(At(200, 85)), Y_OK);   // fixed
    EXPECT_TRUE(wait_until([] { return Is(Info(), false, false, 1, 15); }, kWait));
    ASSERT_EQ(fControl.Click(At(60, 209)), Y_OK);   // lines
    EXPECT_TRUE(wait_until([] { return Is(Info(), false, false, 2, 15); }, kWait));
    // The handle dragged far right gives 50; a click on the chosen sample does nothing.
    ASSERT_EQ(fControl.Drag(At(224, 165), At(270, 165)), Y_OK);
    EXPECT_TRUE(wait_until([] { return Is(Info(), false, false, 2, 50); }, kWait));
    EXPECT_TRUE(std::ifstream(system_path("/boot/home/config/settings/ScrollBar_settings")).good());
    ASSERT_EQ(fControl.Click(At(228, 205)), Y_OK);   // Defaults
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, true, 1, 15); }, kWait));
}

TEST_F(ScrollBarTest, KeysMoveTheFocusAndStepTheSettings)
{
    // Tab focuses Arrow Style; Down toggles it.
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x62), Y_OK);
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 1, 15); }, kWait));
    // Two more Tabs: Knob Style; Up from dots gives flat, again gives lines.
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x57), Y_OK);
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 0, 15); }, kWait));
    ASSERT_EQ(fControl.PressKey(0x57), Y_OK);
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 2, 15); }, kWait));
    // Minimum Knob Size: Right and Left step by one.
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x63), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x63), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x61), Y_OK);
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 2, 16); }, kWait));
}

TEST_F(ScrollBarTest, AnotherTeamsBarsRedrawByTheNewSettings)
{
    team_id gallery = start_team(bin_path("gallery"));
    ASSERT_GE(gallery, 0);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Gallery", kWait, &window), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(window, &views), Y_OK);
    YRect bar;
    for (const ViewInfo& view : views) {
        if (view.name == "bar")
            bar = view.frame.OffsetByCopy(window.frame.left, window.frame.top);
    }
    ASSERT_TRUE(bar.IsValid());
    auto shot = [&] {
        Screenshot screenshot;
        EXPECT_EQ(fControl.TakeScreenshot(-1, &screenshot), Y_OK);
        std::vector<uint8> pixels;
        for (int y = int(bar.top); y <= int(bar.bottom); y++) {
            const uint8* row = screenshot.pixels.data() + (size_t(y) * screenshot.width + size_t(bar.left)) * 4;
            pixels.insert(pixels.end(), row, row + size_t(bar.Width() + 1) * 4);
        }
        return pixels;
    };
    std::vector<uint8> before = shot();
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Click(At(60, 85)), Y_OK);   // single arrows
    EXPECT_TRUE(wait_until([] { return Is(Info(), true, false, 1, 15); }, kWait));
    EXPECT_TRUE(wait_until([&] { return shot() != before; }, kWait));
    stop_team(gallery);
}

// The window's place is saved at a quit into a new file that takes the old
// name: a second name of the old file keeps its old bytes whole, so a save
// cut short never leaves a short or empty file.
TEST_F(ScrollBarTest, QuittingNeverWritesIntoTheOldPlaceFile)
{
    const std::string data = system_path("/boot/home/config/settings/ScrollBar_data");
    const std::string second = second_name_of(data, "a place");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    EXPECT_EQ(read_file(data).size(), 8u);
    EXPECT_EQ(read_file(second), "a place");
    unlink(second.c_str());
}
