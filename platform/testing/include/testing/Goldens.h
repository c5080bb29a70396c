#pragma once
// For tests that hold windows against their goldens at 32 and 8 bits. Header
// only, for tests that link verdan_goldens.

#include "testing/PngGolden.h"

#include "testing/Alerts.h"
#include "testing/Screenshots.h"
#include "testing/TestRoot.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace verdan_test {

// Switches the display server's screen to MODE ("640x480x8").
inline ::testing::AssertionResult switch_screen(const std::string& mode)
{
    if (run_shell("'" + bin_path("displayctl") + "' screen " + mode).status != 0)
        return ::testing::AssertionFailure() << "displayctl screen " << mode << " failed";
    return ::testing::AssertionSuccess();
}

// A picture against the golden NAME; one from an 8-bit screen (`indexed`)
// as indexes of the system palette, as that screen holds it.
inline ::testing::AssertionResult picture_matches_golden(const YBitmap& picture, const std::string& name,
    bool indexed)
{
    if (!indexed)
        return CompareWithGolden(picture, name);
    YBitmap palette(picture.Bounds(), Y_CMAP8);
    palette.ImportBits(&picture);
    return CompareWithGolden(palette, name);
}

// The window's settled picture against the golden NAME, once.
inline ::testing::AssertionResult matches_golden(const yeb::display::DisplayControl& control, int32 window,
    const std::string& name, bigtime_t timeout)
{
    return CompareWithGolden(*screenshot_bitmap(settled_screenshot(control, window, timeout)), name);
}

// The window's content (without the display server's frame, see
// content_bitmap) settled, against the golden NAME, once.
inline ::testing::AssertionResult content_matches_golden(const yeb::display::DisplayControl& control,
    const yeb::display::WindowInfo& window, const std::string& name, bigtime_t timeout)
{
    std::unique_ptr<YBitmap> content = content_bitmap(settled_screenshot(control, window.id, timeout), window);
    if (content == nullptr)
        return ::testing::AssertionFailure() << name << ": no picture of the window's content";
    return CompareWithGolden(*content, name);
}

// A comparison taken again while it fails (the window still catches up, a
// focus mark follows an activation a moment later) until `timeout`: the
// last result.
inline ::testing::AssertionResult until_matched(const std::function<::testing::AssertionResult()>& compare,
    bigtime_t timeout)
{
    ::testing::AssertionResult last = ::testing::AssertionFailure() << "not compared";
    wait_until([&] {
        last = compare();
        return bool(last);
    }, timeout);
    return last;
}

// The window's settled picture against the golden NAME until it matches.
inline ::testing::AssertionResult comes_to_golden(const yeb::display::DisplayControl& control, int32 window,
    const std::string& name, bigtime_t timeout)
{
    return until_matched([&] { return matches_golden(control, window, name, timeout); }, timeout);
}

// The same for the window's content alone.
inline ::testing::AssertionResult content_comes_to_golden(const yeb::display::DisplayControl& control,
    const yeb::display::WindowInfo& window, const std::string& name, bigtime_t timeout)
{
    return until_matched([&] { return content_matches_golden(control, window, name, timeout); }, timeout);
}

// The window against NAME_32, then against NAME_8 with the screen at SIZE
// ("640x480") in 8 bits, each waited for; the screen goes back to 32 bits
// and the window to the front (a new mode leaves no window active). While
// goldens are written, a moment first for the window to be done.
inline void goldens_at_32_and_8(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const std::string& name, const std::string& size, bigtime_t timeout)
{
    if (getenv("VERDAN_UPDATE_GOLDENS") != nullptr)
        snooze(2000000);
    EXPECT_TRUE(comes_to_golden(control, window.id, name + "_32", timeout)) << name;
    ASSERT_TRUE(switch_screen(size + "x8"));
    EXPECT_TRUE(comes_to_golden(control, window.id, name + "_8", timeout)) << name;
    ASSERT_TRUE(switch_screen(size + "x32"));
    ASSERT_EQ(control.Activate(window), Y_OK);
}

}   // namespace verdan_test
