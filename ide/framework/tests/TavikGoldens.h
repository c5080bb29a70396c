#pragma once
// Tavik's windows photographed against the goldens, on screens of 8 and 32
// bits (the test's parameter).

#include "TavikTest.h"

#include <testing/Goldens.h>

#include <string>

namespace verdan_test {

class TavikGoldens : public TavikTest, public testing::WithParamInterface<const char*> {
protected:
    TavikGoldens() { fScreenMode = std::string("800x600x") + GetParam(); }

    // The window's content, in front, against the golden NAME_BITS; a
    // picture taken while the window still catches up (or its caret shows)
    // is taken again until the deadline.
    void Golden(const WindowInfo& window, const std::string& name)
    {
        ASSERT_TRUE(InFront(window));
        EXPECT_TRUE(content_comes_to_golden(fControl, window, name + "_" + GetParam(), kWait));
    }
};

}  // namespace verdan_test
