// Swapwise's view, pixel for pixel, for fixed memory figures: the
// physical memory in megabytes with the restart notice, and in kilobytes
// without it, drawn into 8-bit and 32-bit bitmaps.

#include "TVMWindow.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

namespace {

void ExpectGolden(const std::string& name, uint32 memory, bool notice)
{
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(name + " " + suffix);
        YBitmap bitmap(YRect(0, 0, 251, 138), Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* view = new TVMView(bitmap.Bounds(), memory, false);
        view->SetNoticeText("Changes will take effect on restart");
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        view->SetShowNotice(notice);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "swapwise_" + name + "_" + suffix));
    }
}

}   // namespace

TEST(SwapwiseGoldenTest, ViewWithAndWithoutTheNotice)
{
    ExpectGolden("256mb_notice", 256u * 1024 * 1024, true);
    // 8096 KB is shown in KB; 8192 KB would be 8 MB.
    ExpectGolden("8096kb", 8096u * 1024, false);
}
