// The Fonts window's font page, pixel for pixel: the three standard-font
// groups with the platform's factory fonts, in 8-bit and 32-bit bitmaps.

#include "FontGroups.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

TEST(FontsGoldenTest, FontPageWithTheThreeGroups)
{
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(suffix);
        YBitmap bitmap(YRect(0, 0, 315, 185), Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* page = new YView(bitmap.Bounds(), "Font Settings", 0, Y_WILL_DRAW);
        page->SetViewColor(216, 216, 216);
        bitmap.AddChild(page);
        PlainFontMenu plain(YRect(10, 15, 310, 61), page);
        BoldFontMenu bold(YRect(10, 71, 310, 117), page);
        FixedFontMenu fixed(YRect(10, 127, 310, 173), page);
        plain.AddTo(page);
        bold.AddTo(page);
        fixed.AddTo(page);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("fonts_page_") + suffix));
        plain.RemoveFrom(page);
        bold.RemoveFrom(page);
        fixed.RemoveFrom(page);
    }
}
