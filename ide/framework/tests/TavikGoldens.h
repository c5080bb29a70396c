#pragma once
// Tavik's windows photographed against the goldens, on screens of 8 and 32
// bits (the test's parameter).

#include "TavikTest.h"

#include "testing/PngGolden.h"

#include <testing/Screenshots.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace verdan_test {

class TavikGoldens : public TavikTest, public testing::WithParamInterface<const char*> {
protected:
    TavikGoldens() { fScreenMode = std::string("800x600x") + GetParam(); }

    // The window's content (its frame is the display server's), cut from a
    // settled picture.
    std::unique_ptr<YBitmap> Content(const WindowInfo& window)
    {
        return content_bitmap(settled_screenshot(fControl, window.id, kWait), window);
    }

    // The window's content, in front, against the golden NAME_BITS; a
    // picture taken while the window still catches up (or its caret shows)
    // is taken again until the deadline.
    void Golden(const WindowInfo& window, const std::string& name)
    {
        const std::string golden = name + "_" + GetParam();
        ASSERT_TRUE(InFront(window));
        if (getenv("VERDAN_UPDATE_GOLDENS") == nullptr)
            wait_until(
                [&] {
                    std::unique_ptr<YBitmap> content = Content(window);
                    return content != nullptr && bool(CompareWithGolden(*content, golden));
                },
                20000000);
        std::unique_ptr<YBitmap> content = Content(window);
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(CompareWithGolden(*content, golden));
    }
};

}  // namespace verdan_test
