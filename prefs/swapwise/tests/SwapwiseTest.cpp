// Swapwise as a person uses it, across processes: each arrow key on the
// slider rewrites the swap line of the kernel settings file at once, the
// other lines byte for byte as they were; Defaults removes the swap line
// only; the minimum comes from the machine's memory as its description
// gives it.

#include "KernelSettings.h"

#include "DisplayControl.h"
#include "Slider.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
using namespace swapwise;

namespace {
const bigtime_t kWait = 30000000;

// Starts Swapwise and waits until its window is the active one; false when
// the slider is hidden (no room for a swap file of the minimum size).
bool start_swapwise(DisplayControl& control, team_id* team, WindowInfo* window)
{
    *team = start_team(bin_path("Swapwise"));
    EXPECT_GE(*team, 0);
    EXPECT_EQ(control.WaitForWindow("Swapwise", kWait, window), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(control, *window));
    std::vector<ViewInfo> views;
    EXPECT_EQ(control.ListViews(*window, &views), Y_OK);
    bool hasSlider = false;
    for (const ViewInfo& view : views)
        hasSlider = hasSlider || (view.name == "slider" && !view.hidden);
    if (!hasSlider)
        return false;
    EXPECT_TRUE(title_active(control, "Swapwise", kWait));
    return true;
}

}   // namespace

TEST(SwapwiseTest, ArrowKeysRewriteTheSwapLineOnly)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    std::string path = kernel_settings_path();
    const std::string before = "# kernel settings\nvirtual_memory on\n";
    const std::string after = "safemode off\n";
    std::ofstream(path, std::ios::trunc) << before << "swap_size = 1\n" << after;
    DisplayControl control;
    WindowInfo window;
    team_id team = -1;
    if (!start_swapwise(control, &team, &window)) {
        stop_team(team);
        GTEST_SKIP() << "the disk has no room for a swap file of the minimum size";
    }
    auto swapLine = [&] {
        std::string text = read_file(path);
        if (text.compare(0, before.size(), before) != 0 || text.size() < before.size() + after.size()
            || text.compare(text.size() - after.size(), after.size(), after) != 0)
            return int64(-1);
        return swap_size_in(text);
    };
    // The first key starts from the shown size: the minimum, the requested 1 byte being below it.
    int64 minimum = 0;
    ASSERT_EQ(control.PressKey(0x57), Y_OK);   // up: + 16 MB
    ASSERT_TRUE(wait_until([&] { return swapLine() > 1; }, kWait));
    minimum = swapLine() - 16 * kMegabyte;
    const std::pair<uint32, int64> keys[] = {{0x63, 17}, {0x63, 18}, {0x61, 17}, {0x62, 1}};
    for (auto [key, megabytes] : keys) {
        SCOPED_TRACE(key);
        ASSERT_EQ(control.PressKey(key), Y_OK);
        EXPECT_TRUE(wait_until([&, megabytes = megabytes] { return swapLine() == minimum + megabytes * kMegabyte; }, kWait));
    }
    std::vector<ViewInfo> now;
    ASSERT_EQ(control.ListViews(window, &now, nullptr, DisplayControl::kWholeTexts), Y_OK);
    for (const ViewInfo& view : now) {
        if (view.label == "Defaults") {
            YRect r = view.frame.OffsetByCopy(window.frame.left, window.frame.top);
            ASSERT_EQ(control.Click(YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)), Y_OK);
        }
    }
    EXPECT_TRUE(wait_until([&] { return read_file(path) == before + after; }, kWait));
    stop_team(team);
}

// The machine's memory from its description sets the minimum: with no swap
// file and no swap line the slider starts there, and the up arrow writes
// the minimum + 16 MB.
// The slider is tall enough for its label, the bar and thumb, and the limit
// labels below them.
TEST(SwapwiseTest, TheSliderHasRoomForItsLimitLabels)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    DisplayControl control;
    WindowInfo window;
    team_id team = -1;
    if (!start_swapwise(control, &team, &window)) {
        stop_team(team);
        GTEST_SKIP() << "the disk has no room for a swap file of the minimum size";
    }
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(window, &views), Y_OK);
    YSlider sample(YRect(0, 0, 100, 10), "", "Swap file size: 192 MB", nullptr, 0, 1, Y_TRIANGLE_THUMB);
    sample.SetLimitLabels("192 MB", "1024 MB");
    float width = 0, height = 0;
    sample.GetPreferredSize(&width, &height);
    bool found = false;
    for (const ViewInfo& view : views) {
        if (view.name == "slider") {
            found = true;
            EXPECT_GE(view.frame.Height(), height);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(control.Close(window), Y_OK);
    EXPECT_EQ(wait_team(team, kWait), Y_OK);
}

TEST(SwapwiseTest, TheMinimumFollowsTheMachinesMemory)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    const struct {
        const char* memory;   // KB
        int64 minimumMegabytes;
    } cases[] = {{"98304", 160}, {"524288", 640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        add_machine_devices(std::string("machine verdan platform=2 memory=") + c.memory + "\n");
        std::string path = kernel_settings_path();
        std::ofstream(path, std::ios::trunc) << "safemode off\n";
        DisplayControl control;
        WindowInfo window;
        team_id team = -1;
        if (!start_swapwise(control, &team, &window)) {
            stop_team(team);
            GTEST_SKIP() << "the disk has no room for a swap file of the minimum size";
        }
        ASSERT_EQ(control.PressKey(0x57), Y_OK);   // up: + 16 MB
        EXPECT_TRUE(wait_until([&] {
            return read_file(path) == "safemode off\nswap_size = " + std::to_string((c.minimumMegabytes + 16) * kMegabyte) + "\n";
        }, kWait)) << read_file(path);
        ASSERT_EQ(control.Close(window), Y_OK);
        EXPECT_EQ(wait_team(team, kWait), Y_OK);
    }
}
