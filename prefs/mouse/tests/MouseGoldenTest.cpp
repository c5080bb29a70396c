// Mouse's views, pixel for pixel, with the display server's factory mouse
// settings: the sliders, the 3-button picture with its numbers, the click
// test area and the focus check box, in 8-bit and 32-bit bitmaps.

#include "MouseSettings.h"
#include "MouseViews.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace mouseprefs;

TEST(MouseGoldenTest, MouseViewWithTheFactorySettings)
{
    verdan_test::Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    MouseSettings settings;
    settings.Defaults();
    gMouseSettings = &settings;
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(suffix);
        YBitmap bitmap(YRect(0, 0, 337, 190), Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* view = new TMouseView(bitmap.Bounds(), "MouseView");
        view->SetViewColor(216, 216, 216);
        bitmap.AddChild(view);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("mouse_view_") + suffix));
    }
    gMouseSettings = nullptr;
}
