// ScrollBar's looks, pixel for pixel: the view with the factory settings
// and with single arrows, fixed knobs, lines and the largest minimum size,
// drawn into 8-bit and 32-bit bitmaps and compared with the goldens.

#include "TScrollBarView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "ScrollBar.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace verdan_test;

namespace {

void ExpectGolden(const std::string& name)
{
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(name + " " + suffix);
        YBitmap bitmap(YRect(0, 0, 307, 230), Y_BITMAP_ACCEPTS_VIEWS, space);
        ASSERT_TRUE(bitmap.IsValid());
        auto* view = new TScrollBarView(bitmap.Bounds(), "ScrollBarView");
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        view->AttachedToWindow();
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "scrollbar_" + name + "_" + suffix));
    }
}

}   // namespace

TEST(ScrollBarGoldenTest, FactoryAndOtherSettings)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ExpectGolden("factory");
    scroll_bar_info info = {false, false, 2, 50};
    ASSERT_EQ(set_scroll_bar_info(&info), Y_OK);
    ExpectGolden("single_fixed_lines_50");
}
