// The screen window's presenter sends the frame buffer to the screen only
// when the program has changed it, or when the screen has been away.

#include "ShownFrame.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ShownFrameTest, OnlyChangedFramesAreShownAgain)
{
    std::vector<uint8> frame(1024 * 768, 0);
    ShownFrame shown;
    EXPECT_TRUE(shown.Update(frame.data(), frame.size()));    // the first frame
    EXPECT_FALSE(shown.Update(frame.data(), frame.size()));   // standing still
    EXPECT_FALSE(shown.Update(frame.data(), frame.size()));

    frame.back() = 63;   // one pixel, the last one
    EXPECT_TRUE(shown.Update(frame.data(), frame.size()));
    EXPECT_FALSE(shown.Update(frame.data(), frame.size()));
    frame.front() = 63;
    EXPECT_TRUE(shown.Update(frame.data(), frame.size()));

    // Back from another workspace: shown again though nothing changed.
    shown.Forget();
    EXPECT_TRUE(shown.Update(frame.data(), frame.size()));
    EXPECT_FALSE(shown.Update(frame.data(), frame.size()));

    // Another mode's frame buffer of other size.
    std::vector<uint8> smaller(640 * 480, 0);
    EXPECT_TRUE(shown.Update(smaller.data(), smaller.size()));
    EXPECT_FALSE(shown.Update(smaller.data(), smaller.size()));
}
