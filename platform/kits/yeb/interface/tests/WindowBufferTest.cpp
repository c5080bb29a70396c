// A window on a headless display server whose back buffer cannot be had
// (larger than a bitmap may be): it lives and takes updates, draws nothing
// (the server has no pixels of it to show), and the program goes on with
// its other windows.

#include "Bitmap.h"
#include "DisplayControl.h"
#include "View.h"
#include "Window.h"

#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace yeb::display;
using verdan_test::wait_until;

namespace {

constexpr bigtime_t kWait = 10000000;

class CountingView : public YView {
public:
    explicit CountingView(YRect frame) : YView(frame, "counting", Y_FOLLOW_NONE, Y_WILL_DRAW) {}
    void Draw(YRect) override
    {
        FillRect(YRect(2, 2, 5, 5));
        fDraws++;
    }
    std::atomic<int32> fDraws {0};
};

class WindowBufferTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("400x300"), Y_OK); }
    void TearDown() override { fServices.StopAll(); }

    verdan_test::Services fServices;
    DisplayControl fControl;
};

}   // namespace

// 65536 x 8193 pixels of 4 bytes pass the 2 GB a bitmap may hold.
TEST_F(WindowBufferTest, AWindowTooLargeForABackBufferDrawsNothingAndLives)
{
    auto* huge = new YWindow(YRect(0, 20, 65535, 8212), "Huge", Y_TITLED_WINDOW, 0);
    auto* view = new CountingView(YRect(10, 10, 59, 59));
    huge->AddChild(view);
    huge->Show();
    ASSERT_TRUE(wait_until([&] { return view->fDraws >= 1; }, kWait));
    ASSERT_TRUE(huge->Lock());
    EXPECT_FALSE(huge->BackBuffer()->IsValid());
    int32 draws = view->fDraws;
    view->Invalidate();
    huge->Unlock();
    ASSERT_TRUE(wait_until([&] { return view->fDraws > draws; }, kWait));

    auto* small = new YWindow(YRect(40, 40, 139, 99), "Small", Y_TITLED_WINDOW, 0);
    auto* other = new CountingView(YRect(0, 0, 99, 59));
    small->AddChild(other);
    small->Show();
    WindowInfo info;
    ASSERT_EQ(fControl.WaitForWindow("Small", kWait, &info), Y_OK);
    ASSERT_TRUE(wait_until([&] { return other->fDraws >= 1; }, kWait));

    // Grown past the limit once shown, the same: the server and the other
    // window go on.
    ASSERT_TRUE(small->Lock());
    small->ResizeTo(65535, 8192);
    draws = other->fDraws;
    other->Invalidate();
    small->Unlock();
    ASSERT_TRUE(wait_until([&] { return other->fDraws > draws; }, kWait));
    auto* last = new YWindow(YRect(200, 40, 299, 99), "Last", Y_TITLED_WINDOW, 0);
    last->Show();
    ASSERT_EQ(fControl.WaitForWindow("Last", kWait, &info), Y_OK);
    ASSERT_EQ(fControl.Sync(info), Y_OK);
    ASSERT_TRUE(huge->Lock());
    huge->Quit();
    ASSERT_TRUE(small->Lock());
    small->Quit();
    ASSERT_TRUE(last->Lock());
    last->Quit();
}
