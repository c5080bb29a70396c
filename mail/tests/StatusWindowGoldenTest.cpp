// The "E-mail Status" window's view, pixel for pixel, drawn into 8-bit and
// 32-bit bitmaps: receiving with the progress bar part filled, and an error
// with a count text that takes two lines and the log shown.

#include "StatusModel.h"
#include "TStatusWindow.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Renders the status view offscreen and compares the result with stored images. Each test hands
// ExpectGolden a function that sets up the model and, where needed, one that writes log lines
// through the view. ExpectGolden repeats the whole drawing for each entry of kDepths with a new
// model, bitmap and view, so nothing carries over between depths.
struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

void ExpectGolden(const std::string& name, bool logShown, const std::function<void(StatusModel&)>& state,
    const std::function<void(TStatusView*)>& log = nullptr)
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(name + " " + depth.suffix);
        StatusModel model(0, 0, logShown);
        // Runs before the frame is read and the view is built, so both start from the finished
        // state.
        state(model);
        float left, top, right, bottom;
        model.GetFrame(&left, &top, &right, &bottom);
        // Moves the frame to the origin, keeping its size, because the bitmap's bounds start at 0,
        // 0.
        YRect frame(0, 0, right - left, bottom - top);
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new TStatusView(frame, &model);
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        // Called by hand, under the bitmap's lock and before the log function, so that lines are
        // appended to a view that has been attached.
        view->AttachedToWindow();
        if (log)
            log(view);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        // The image name joins test and depth, as in "status_receiving_8".
        EXPECT_TRUE(CompareWithGolden(bitmap, "status_" + name + "_" + depth.suffix));
    }
}

void Append(TStatusView* view, const char* prefix, int32 colour, const char* text)
{
    view->AppendLog(prefix, colour, text, (int32)strlen(text), true);
}

}   // namespace

TEST(StatusWindowGoldenTest, ReceivingWithTheBarPartFilled)
{
    ExpectGolden("receiving", false, [](StatusModel& model) {
        model.SetState(2);
        model.SetProgress(8, 3);
        // The bar has its own value: 3 of 8 messages would be 0.375, not 0.4.
        model.SetBarFraction(0.4f);
    });
}

TEST(StatusWindowGoldenTest, AnErrorTwoLinesOfCountsAndTheLog)
{
    ExpectGolden("error_log", true, [](StatusModel& model) {
        model.SetFetchedCount(12);
        model.SetState(4);
    }, [](TStatusView* view) {
        Append(view, "Verdan: ", 1, "Connecting to \"127.0.0.1\"");
        Append(view, "POP: ", 1, "+OK ready.");
        Append(view, "Verdan: ", 1, "PASS \xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
        Append(view, "POP: ", 1, "-ERR Authentication failed.");
    });
}
