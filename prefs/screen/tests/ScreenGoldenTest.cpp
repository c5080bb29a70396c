// Screen's looks, pixel for pixel: the screen view with its slider on an
// 8-bit screen (the palette grid) and on a 32-bit one (the colour ramps),
// and the confirmation view, each drawn into 8-bit and 32-bit bitmaps of a
// headless display server's fixed mode and compared with the goldens.

#include "TConfirmWindow.h"
#include "TScreenView.h"
#include "TSliderView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <functional>

using namespace verdan_test;

namespace {

struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

void ExpectGolden(const std::string& name, YRect frame, const std::function<void(YBitmap*)>& fill)
{
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(name + " " + depth.suffix);
        YBitmap bitmap(frame.OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        fill(&bitmap);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, "screen_" + name + "_" + depth.suffix));
    }
}

void ScreenWindowViews(YBitmap* bitmap)
{
    auto* view = new TScreenView(bitmap->Bounds(), "ScreenView", nullptr);
    auto* slider = new TSliderView(YRect(178, 106, 279, 136), "RefreshSliderView", new YMessage(60), nullptr);
    bitmap->AddChild(view);
    bitmap->AddChild(slider);
    ASSERT_TRUE(bitmap->Lock());
    view->AttachedToWindow();
    slider->AttachedToWindow();
    slider->SetValue(0.5f);
    bitmap->Unlock();
}

}   // namespace

TEST(ScreenGoldenTest, WindowOnAnEightBitScreenShowsThePalette)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("", DisplayBackend::Headless, {"--screen", "640x480x8"}), Y_OK);
    YScreen(Y_MAIN_SCREEN_ID).SetDesktopColor(make_color(51, 102, 152), false);
    ExpectGolden("palette", YRect(0, 0, 311, 226), ScreenWindowViews);
}

TEST(ScreenGoldenTest, WindowOnAThirtyTwoBitScreenShowsTheRamps)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("", DisplayBackend::Headless, {"--screen", "1024x768x32"}), Y_OK);
    YScreen(Y_MAIN_SCREEN_ID).SetDesktopColor(make_color(200, 40, 120), false);
    ExpectGolden("ramps", YRect(0, 0, 311, 226), ScreenWindowViews);
}

TEST(ScreenGoldenTest, ConfirmationView)
{
    ExpectGolden("confirm", YRect(0, 0, 260, 60), [](YBitmap* bitmap) {
        bitmap->AddChild(new TConfirmView(bitmap->Bounds(), "Confirm"));
    });
}
