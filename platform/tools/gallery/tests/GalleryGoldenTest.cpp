// The kit's look, pixel for pixel: the gallery in each of its states, scroll
// bars in each style of the scroll bar settings, and an alert of each kind,
// drawn into 8-bit and 32-bit bitmaps and compared with the golden images.

#include "Gallery.h"

#include "Alert.h"
#include "Bitmap.h"
#include "testing/PngGolden.h"
#include "ScrollBar.h"
#include "View.h"
#include "Window.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Renders kit views into offscreen bitmaps and compares each picture with a stored golden image.
// Each test loops over its cases and over both colour depths, and builds a new bitmap and a new
// view tree for every picture. The tree goes into the bitmap first, then it is drawn, then it is
// compared. The golden's name is put together from the case and the depth's suffix, so a renamed
// state or suffix asks for another image.
struct Depth {
    color_space space;
    const char* suffix;
};
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

// The frame is moved to the origin, so the bitmap starts at 0,0 wherever the view or window stood.
// Without Y_BITMAP_ACCEPTS_VIEWS the callers could not add their views to it.
std::unique_ptr<YBitmap> Canvas(YRect frame, color_space space)
{
    return std::make_unique<YBitmap>(frame.OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, space);
}

TEST(GalleryGoldenTest, EveryStateInBothDepths)
{
    for (const Depth& depth : kDepths) {
        for (const std::string& state : gallery::States()) {
            SCOPED_TRACE(state + " " + depth.suffix);
            auto bitmap = Canvas(gallery::Frame(), depth.space);
            ASSERT_TRUE(bitmap->IsValid());
            YView* view = gallery::Build();
            bitmap->AddChild(view);
            // The view belongs to the bitmap by now, so its state is changed under the bitmap's
            // lock, which is released before the drawing.
            ASSERT_TRUE(bitmap->Lock());
            ASSERT_EQ(gallery::ApplyState(view, state), Y_OK);
            bitmap->Unlock();
            gallery::DrawOffscreen(bitmap.get());
            EXPECT_TRUE(CompareWithGolden(*bitmap, "gallery_" + state + "_" + depth.suffix));
        }
    }
    EXPECT_EQ(gallery::ApplyState(gallery::Build(), "no such state"), Y_BAD_VALUE);
}

TEST(GalleryGoldenTest, ScrollBarsInEachStyleOfTheSettings)
{
    verdan_test::Services services;
    ASSERT_EQ(services.StartDisplay("320x240"), Y_OK);
    const scroll_bar_info styles[] = {
        {true, true, 1, 15},    // the factory settings
        {true, false, 0, 15},   // single arrows, flat knob
        {false, true, 2, 15},   // fixed knob with lines
        {true, true, 2, 40},    // a large minimum knob
    };
    // The index is part of the golden's name: the fourth style is compared with scrollbars_3_8 and
    // scrollbars_3_32. A style put in the middle of the table shifts the names of those after it.
    int index = 0;
    for (scroll_bar_info info : styles) {
        SCOPED_TRACE(index);
        // Set before the bars are created, and once for both depths.
        ASSERT_EQ(set_scroll_bar_info(&info), Y_OK);
        for (const Depth& depth : kDepths) {
            auto bitmap = Canvas(YRect(0, 0, 139, 139), depth.space);
            auto* panel = new YView(YRect(0, 0, 139, 139), "panel", 0, 0);
            auto* vertical = new YScrollBar(YRect(4, 4, 4 + Y_V_SCROLL_BAR_WIDTH, 119), "v", nullptr, 0, 100,
                Y_VERTICAL);
            auto* horizontal = new YScrollBar(YRect(24, 120, 135, 120 + Y_H_SCROLL_BAR_HEIGHT), "h", nullptr, 0,
                100, Y_HORIZONTAL);
            // A range of 0 to 0 leaves nothing to scroll, which gives the disabled look.
            auto* disabled = new YScrollBar(YRect(24, 4, 24 + Y_V_SCROLL_BAR_WIDTH, 100), "off", nullptr, 0, 0,
                Y_VERTICAL);
            // One knob stands a quarter of the way along its range, the other at the very end.
            vertical->SetProportion(0.1f);
            vertical->SetValue(25);
            horizontal->SetProportion(0.6f);
            horizontal->SetValue(100);
            panel->AddChild(vertical);
            panel->AddChild(horizontal);
            panel->AddChild(disabled);
            bitmap->AddChild(panel);
            gallery::DrawOffscreen(bitmap.get());
            EXPECT_TRUE(CompareWithGolden(*bitmap, "scrollbars_" + std::to_string(index) + "_" + depth.suffix));
        }
        index++;
    }
}

TEST(GalleryGoldenTest, AnAlertOfEachKind)
{
    for (const char* kind : {"info", "idea", "warning", "stop"}) {
        for (const Depth& depth : kDepths) {
            SCOPED_TRACE(std::string(kind) + " " + depth.suffix);
            YAlert* alert = gallery::MakeAlert(kind);
            ASSERT_NE(alert, nullptr);
            ASSERT_TRUE(alert->Lock());
            // The alert's views, drawn offscreen at the alert's size.
            YView* content = alert->ChildAt(0);
            // The size is read and the content taken out while the alert still exists. After Quit
            // only the detached view is used, and the bitmap takes it.
            YRect frame = alert->Bounds();
            alert->RemoveChild(content);
            alert->Quit();
            auto bitmap = Canvas(frame, depth.space);
            bitmap->AddChild(content);
            gallery::DrawOffscreen(bitmap.get());
            EXPECT_TRUE(CompareWithGolden(*bitmap, std::string("alert_") + kind + "_" + depth.suffix));
        }
    }
}

}   // namespace
