#pragma once
// For tests that photograph windows through the display server's control
// port. Header only, so that only tests that take pictures link the display
// control library.

#include "Bitmap.h"
#include "DisplayControl.h"
#include "ground/Kernel.h"

#include "testing/TestRoot.h"

#include "ground/Kernel.h"

#include <cstring>
#include <memory>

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

// A screenshot as a 32-bit bitmap, for golden comparisons.
inline std::unique_ptr<YBitmap> screenshot_bitmap(const yeb::display::Screenshot& shot)
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, shot.width - 1, shot.height - 1), Y_RGB32);
    for (int32 y = 0; y < shot.height; y++)
        memcpy(bitmap->RowAt(y), shot.pixels.data() + size_t(y) * size_t(shot.width) * 4, size_t(shot.width) * 4);
    return bitmap;
}

// The window's content alone (its frame is the display server's, and at a
// half pixel a picture of the whole frame takes in a column of what lies
// beside it), cut from a picture of the window; null when it does not fit.
inline std::unique_ptr<YBitmap> content_bitmap(const yeb::display::Screenshot& shot,
    const yeb::display::WindowInfo& window)
{
    const int32 left = int32(window.frame.left - shot.frame.left);
    const int32 top = int32(window.frame.top - shot.frame.top);
    const int32 width = int32(window.frame.Width()) + 1;
    const int32 height = int32(window.frame.Height()) + 1;
    if (shot.width <= 0 || left < 0 || top < 0 || left + width > shot.width || top + height > shot.height)
        return nullptr;
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, float(width - 1), float(height - 1)), Y_RGB32);
    for (int32 y = 0; y < height; y++)
        std::memcpy(bitmap->RowAt(y), shot.pixels.data() + (size_t(top + y) * size_t(shot.width) + size_t(left)) * 4,
            size_t(width) * 4);
    return bitmap;
}

}   // namespace verdan_test
