// View cursors on a headless display server, read back as the control
// tool reads the cursor in force: a view's cursor while the pointer is over
// it (or over a child without one) in the active window, the
// application's cursor elsewhere, in an inactive window and once the
// view's cursor is taken away.

#include "Cursor.h"
#include "DisplayControl.h"
#include "View.h"
#include "Window.h"

#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <vector>

using namespace yeb::display;
using verdan_test::wait_until;

namespace {

constexpr bigtime_t kWait = 10000000;

class CursorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("400x300"), Y_OK); }
    void TearDown() override
    {
        for (YWindow* window : fWindows) {
            if (window->Lock())
                window->Quit();
        }
        fServices.StopAll();
    }

    YWindow* MakeWindow(YRect frame, const char* title)
    {
        auto* window = new YWindow(frame, title, Y_TITLED_WINDOW, 0);
        fWindows.push_back(window);
        return window;
    }
    void ShowAndActivate(YWindow* window)
    {
        window->Show();
        WindowInfo info;
        ASSERT_EQ(fControl.WaitForWindow(window->Title(), kWait, &info), Y_OK);
        ASSERT_TRUE(wait_until([&] { return window->IsActive(); }, kWait));
    }
    std::vector<uint8> Cursor()
    {
        std::vector<uint8> data;
        bool shown = false;
        EXPECT_EQ(fControl.GetCursor(&data, &shown), Y_OK);
        EXPECT_TRUE(shown);
        return data;
    }
    // Moves the pointer and waits until the cursor in force is `expected`.
    ::testing::AssertionResult CursorAt(YPoint where, const uint8* expected)
    {
        if (fControl.MovePointer(where) != Y_OK)
            return ::testing::AssertionFailure() << "the pointer did not move";
        std::vector<uint8> want(expected, expected + 68);
        if (wait_until([&] { return Cursor() == want; }, kWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "at " << where.x << "," << where.y
                                             << " the cursor in force is not the one expected";
    }

    verdan_test::Services fServices;
    DisplayControl fControl;
    std::vector<YWindow*> fWindows;
};

TEST_F(CursorTest, AViewsCursorIsInForceWhileThePointerIsOverIt)
{
    // Content at 20,40; the I-beam view at 30,50 - 109,99 with a child
    // of its own at 40,60 - 59,79, a plain view at 120,50 - 199,99.
    YWindow* window = MakeWindow(YRect(20, 40, 219, 189), "Cursors");
    auto* beam = new YView(YRect(10, 10, 89, 59), "beam", Y_FOLLOW_NONE, Y_WILL_DRAW);
    auto* inner = new YView(YRect(10, 10, 29, 29), "inner", Y_FOLLOW_NONE, Y_WILL_DRAW);
    beam->AddChild(inner);
    window->AddChild(beam);
    window->AddChild(new YView(YRect(100, 10, 179, 59), "plain", Y_FOLLOW_NONE, Y_WILL_DRAW));
    beam->SetViewCursor(Y_CURSOR_I_BEAM);
    ShowAndActivate(window);

    const struct {
        YPoint where;
        const uint8* cursor;
    } path[] = {
        {YPoint(80, 90), Y_I_BEAM_CURSOR},    // over the view
        {YPoint(150, 70), Y_HAND_CURSOR},     // the plain view beside it
        {YPoint(45, 65), Y_I_BEAM_CURSOR},    // its child without a cursor
        {YPoint(60, 150), Y_HAND_CURSOR},     // the window, off every view
        {YPoint(100, 95), Y_I_BEAM_CURSOR},
        {YPoint(350, 260), Y_HAND_CURSOR},    // off the window
        {YPoint(31, 51), Y_I_BEAM_CURSOR},
    };
    for (const auto& step : path)
        ASSERT_TRUE(CursorAt(step.where, step.cursor));

    // Taken away while the pointer stays over the view.
    ASSERT_TRUE(window->Lock());
    beam->SetViewCursor(nullptr);
    window->Unlock();
    EXPECT_TRUE(wait_until([&] { return Cursor() == std::vector<uint8>(Y_HAND_CURSOR, Y_HAND_CURSOR + 68); },
        kWait));
    // Set again, it is in force at once.
    ASSERT_TRUE(window->Lock());
    beam->SetViewCursor(Y_CURSOR_I_BEAM);
    window->Unlock();
    EXPECT_TRUE(wait_until(
        [&] { return Cursor() == std::vector<uint8>(Y_I_BEAM_CURSOR, Y_I_BEAM_CURSOR + 68); }, kWait));
}

TEST_F(CursorTest, TheApplicationsCursorShowsElsewhereAndOverAnInactiveWindow)
{
    YWindow* window = MakeWindow(YRect(20, 40, 139, 139), "Beam");
    auto* beam = new YView(YRect(0, 0, 119, 99), "beam", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    window->AddChild(beam);
    {
        // The view keeps its own copy of the cursor.
        YCursor cursor(Y_I_BEAM_CURSOR);
        beam->SetViewCursor(&cursor);
    }
    ShowAndActivate(window);
    // The application's own cursor: a plain 16 x 16 block, hot spot 3,4.
    uint8 block[68] = {16, 1, 4, 3};
    for (int i = 4; i < 68; i++)
        block[i] = 0xff;
    ASSERT_EQ(set_cursor(block), Y_OK);
    ASSERT_TRUE(CursorAt(YPoint(250, 250), block));
    ASSERT_TRUE(CursorAt(YPoint(60, 80), Y_I_BEAM_CURSOR));

    // Another window takes the focus: the first one's view cursor is no
    // longer in force, and comes back when it is active again.
    YWindow* other = MakeWindow(YRect(220, 40, 339, 139), "Other");
    ShowAndActivate(other);
    ASSERT_TRUE(CursorAt(YPoint(61, 81), block));
    ASSERT_TRUE(window->Lock());
    window->Activate();
    window->Unlock();
    ASSERT_TRUE(wait_until([&] { return window->IsActive(); }, kWait));
    ASSERT_TRUE(CursorAt(YPoint(62, 82), Y_I_BEAM_CURSOR));

    // A closed window's view cursor goes with it.
    ASSERT_TRUE(window->Lock());
    window->Quit();
    fWindows.erase(fWindows.begin());
    EXPECT_TRUE(wait_until([&] { return Cursor() == std::vector<uint8>(block, block + 68); }, kWait));
    ASSERT_EQ(set_cursor(Y_HAND_CURSOR), Y_OK);
}

}   // namespace
