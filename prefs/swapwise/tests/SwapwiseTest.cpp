// Swapwise as a person uses it, across processes: each arrow key on the
// slider rewrites the swap line of the kernel settings file at once, the
// other lines byte for byte as they were; Defaults removes the swap line
// only.

#include "KernelSettings.h"

#include "DisplayControl.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
using namespace swapwise;

namespace {
const bigtime_t kWait = 30000000;
}   // namespace

TEST(SwapwiseTest, ArrowKeysRewriteTheSwapLineOnly)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    std::string path = kernel_settings_path();
    const std::string before = "# kernel settings\nvirtual_memory on\n";
    const std::string after = "safemode off\n";
    std::ofstream(path, std::ios::trunc) << before << "swap_size = 1\n" << after;
    team_id team = start_team(bin_path("Swapwise"));
    ASSERT_GE(team, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Swapwise", kWait, &window), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(window, &views), Y_OK);
    bool hasSlider = false;
    for (const ViewInfo& view : views)
        hasSlider = hasSlider || (view.name == "slider" && !view.hidden);
    if (!hasSlider) {
        stop_team(team);
        GTEST_SKIP() << "the disk has no room for a swap file of the minimum size";
    }
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.title == "Swapwise")
                return w.active;
        }
        return false;
    }, kWait));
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
