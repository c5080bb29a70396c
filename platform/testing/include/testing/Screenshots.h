#pragma once
// For tests that photograph windows through the display server's control
// port. Header only, so that only tests that take pictures link the display
// control library.

#include "DisplayControl.h"

#include "testing/TestRoot.h"

namespace verdan_test {

// A window's picture once it stopped changing (two pictures 150 ms apart
// alike); the test fails when it still changes after `timeout`.
inline yeb::display::Screenshot settled_screenshot(const yeb::display::DisplayControl& control, int32 window,
    bigtime_t timeout)
{
    yeb::display::Screenshot shot;
    EXPECT_TRUE(wait_until([&] {
        yeb::display::Screenshot a, b;
        control.TakeScreenshot(window, &a);
        snooze(150000);
        control.TakeScreenshot(window, &b);
        shot = b;
        return a.width > 0 && a.pixels == b.pixels;
    }, timeout));
    return shot;
}

}   // namespace verdan_test
