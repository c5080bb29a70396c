// The board's blink, pixel for pixel: a moved hole's stones drawn white on
// the odd steps of its blink and red again on the even ones, drawn into
// 8-bit and 32-bit bitmaps. The blink's steps follow a timer, so they are
// stepped here by hand instead of photographed from a running window.

#include "Board.h"
#include "CalahDefs.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "YMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The board with its timer and input stood in for: the test calls what
// they would.
class SteppedBoard : public Board::B {
public:
    SteppedBoard() : Board::B(RNode(), YPoint(0, 0)) {}
    void AttachedToWindow() override
    {
        SetViewColor(calah::kBackground);
        SetLowColor(calah::kBackground);
    }
    void AttachInput(YLooper*) override {}
    void AttachTimer(YLooper*) override {}
    void StartTimer(double) override { timers++; }
    void RequestLine() override {}
    void Line(const char* text)
    {
        YMessage line(calah::kLine);
        line.AddString(calah::kField, text);
        EngineLine(&line);
    }
    int timers = 0;
};

TEST(CalahBoardTest, ABlinkStepShowsTheMovedHoleWhite)
{
    struct Depth {
        color_space space;
        const char* suffix;
    } depths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};
    for (const Depth& depth : depths) {
        SCOPED_TRACE(depth.suffix);
        // The stones' turns come from rand(): the same sequence each time.
        srand(1);
        YBitmap bitmap(YRect(0, 0, 619, 229), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* board = new SteppedBoard;
        bitmap.AddChild(board);
        ASSERT_TRUE(bitmap.Lock());
        board->AttachedToWindow();
        board->Line("!  0  3  3  3  3  3  3  0  3  3  3  3  3  3");
        board->Line("I move d");
        bitmap.Unlock();
        EXPECT_EQ(board->timers, 1);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("calah_blink_") + depth.suffix));
        // The next step puts the stones back to red.
        ASSERT_TRUE(bitmap.Lock());
        board->TimerFired();
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("calah_blink_off_") + depth.suffix));
    }
}

// What the board writes to the engine, around the player's move: a depth
// goes out at once while the engine is at its first prompt of a game; one
// chosen after the move (handled before the depth control has heard that
// it closed) is held until the engine's next prompt, never written while
// the engine searches, where it would be taken as a tick answer.
TEST(CalahBoardTest, ADepthAfterTheMoveWaitsForTheNextPrompt)
{
    YBitmap bitmap(YRect(0, 0, 619, 229), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    ASSERT_TRUE(bitmap.IsValid());
    auto* board = new SteppedBoard;
    bitmap.AddChild(board);
    ASSERT_TRUE(bitmap.Lock());
    board->AttachedToWindow();
    auto depth = [&](int32 d) {
        YMessage change(calah::kDepthNew);
        change.AddInt32(calah::kField, d);
        board->MessageReceived(&change);
    };
    testing::internal::CaptureStdout();
    // A new game opens the depth control.
    board->Line("Another game?");
    depth(4);
    board->Line("!  0  3  3  3  3  3  3  0  3  3  3  3  3  3");
    board->Line("Please enter your move.");
    YRect hole = Board::HoleFrame(10);
    board->MouseDown(YPoint((hole.left + hole.right) / 2, (hole.top + hole.bottom) / 2));
    depth(7);
    board->Line("You move 3");
    board->Line("tick          6 120");
    board->Line("I move d");
    board->Line("Please enter your move.");
    // The engine asks again after taking the depth: nothing more to say.
    board->Line("Please enter your move.");
    std::string written = testing::internal::GetCapturedStdout();
    bitmap.Unlock();
    EXPECT_EQ(written, "d 4\n3\n\nd 7\n");
}

}   // namespace
