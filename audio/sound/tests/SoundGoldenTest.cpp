// Sound's three layouts at the server's default settings, drawn into 8-bit
// and 32-bit bitmaps and compared with the goldens.

#include "TSoundView.h"

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace verdan_test;

namespace {

struct Layout {
    int32 platform;
    const char* name;
    YRect frame;
};

TEST(SoundGoldenTest, ThreeLayoutsAtTwoDepths)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSoundhub(), Y_OK);
    YDACStream dac;
    // A known state beside the defaults: some levels apart, one device muted.
    ASSERT_EQ(dac.SetVolume(AUDIO_DAC_DEVICE, 0.25f, 0.75f), Y_OK);
    ASSERT_EQ(dac.EnableDevice(AUDIO_CD_DEVICE, false), Y_OK);
    const Layout layouts[] = {
        {0, "full", YRect(0, 0, 369, 440)},
        {2, "second", YRect(0, 0, 369, 440)},
        {1, "compact", YRect(0, 0, 369, 217)},
    };
    for (const Layout& layout : layouts)
        for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
            SCOPED_TRACE(std::string(layout.name) + " " + suffix);
            YBitmap bitmap(layout.frame, Y_BITMAP_ACCEPTS_VIEWS, space);
            ASSERT_TRUE(bitmap.IsValid());
            auto* view = new TSoundView(layout.frame, layout.platform);
            bitmap.AddChild(view);
            ASSERT_TRUE(bitmap.Lock());
            view->AttachedToWindow();
            view->Poll();
            bitmap.Unlock();
            gallery::DrawOffscreen(&bitmap);
            EXPECT_TRUE(CompareWithGolden(bitmap, std::string("sound_") + layout.name + "_" + suffix));
        }
}

}   // namespace
