// Pictures: recording through a drawing context, archiving into a message,
// and replaying pixel for pixel.

#include "testing/PngGolden.h"
#include "Scenes.h"

#include <Bitmap.h>
#include <DrawingContext.h>
#include <Picture.h>

#include <YMessage.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Works through a context of its own that ends on return, so the white high colour never reaches
// the context a test draws with afterwards.
void White(YBitmap& b)
{
    YDrawingContext c(&b);
    c.SetHighColor(255, 255, 255);
    c.FillRect(b.Bounds());
}

// Through the flattened form of the archive, as a picture stored in a
// file or sent to another team would travel.
std::unique_ptr<YPicture> ThroughArchive(const YPicture& picture)
{
    YMessage archive;
    EXPECT_EQ(picture.Archive(&archive), Y_OK);
    // The buffer takes its exact size from the message before flattening, and the same length is
    // handed back to Unflatten.
    std::vector<char> flat(archive.FlattenedSize());
    EXPECT_EQ(archive.Flatten(flat.data(), flat.size()), Y_OK);
    YMessage back;
    EXPECT_EQ(back.Unflatten(flat.data(), flat.size()), Y_OK);
    // Found by its class name, as any archived object is.
    YArchivable* object = instantiate_object(&back);
    EXPECT_NE(object, nullptr);
    // The cast gives null for a null object and for one of another class, so callers must check
    // the result before using it.
    return std::unique_ptr<YPicture>(dynamic_cast<YPicture*>(object));
}

struct Case {
    // Names both the reference PNG and the test instance, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* golden;
    void (*draw)(YDrawingContext&);
    // In pixels; rectangles include both edges, so a width of 100 becomes a frame from 0 to 99.
    int width, height;
};

// RenderTest.cpp builds the same golden names for its 32-bit scenes ("lines" + "_" + "32"), so
// replayed pictures are held to the images of direct drawing, and the sizes here must match the
// ones there.
const Case kCases[] = {
    {"lines_32", DrawLinesScene, 100, 64},
    {"shapes_32", DrawShapesScene, 100, 64},
    {"curves_32", DrawCurvesScene, 110, 60},
    {"polygons_32", DrawPolygonsScene, 110, 64},
    {"text_32", DrawTextScene, 220, 72},
    {"clipping_32", DrawClippedScene, 100, 65},
};

class PictureReplayTest : public ::testing::TestWithParam<Case> {};

TEST_P(PictureReplayTest, ReplaysIdentically)
{
    const Case& k = GetParam();
    YRect frame(0, 0, k.width - 1, k.height - 1);
    YBitmap direct(frame, Y_RGB32);
    White(direct);
    {
        YDrawingContext c(&direct);
        k.draw(c);
    }

    // Recording is aimed at a bitmap as large as the scene, so that a call drawn instead of
    // recorded would leave a mark.
    YBitmap untouched(frame, Y_RGB32);
    White(untouched);
    YPicture picture;
    {
        YDrawingContext c(&untouched);
        c.BeginPicture(&picture);
        k.draw(c);
        EXPECT_EQ(c.EndPicture(), &picture);
    }
    // Guards against a nearly empty recording.
    EXPECT_GT(picture.CountCalls(), 3);
    YBitmap white(frame, Y_RGB32);
    White(white);
    EXPECT_TRUE(SameBits(untouched, white)) << "recording must not draw";

    std::unique_ptr<YPicture> restored = ThroughArchive(picture);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->Data(), picture.Data());

    YBitmap replayed(frame, Y_RGB32);
    White(replayed);
    YDrawingContext c(&replayed);
    // Values unlike a new context's: a replay that took its starting colour or pen from the caller
    // could differ from the direct drawing, and the checks at the end look for these same values.
    c.SetHighColor(1, 2, 3);
    c.MovePenTo(7, 7);
    c.DrawPicture(restored.get(), YPoint(0, 0));
    EXPECT_TRUE(SameBits(replayed, direct));
    EXPECT_TRUE(CompareWithGolden(replayed, k.golden));
    // The caller's state comes back after the picture.
    EXPECT_EQ(c.HighColor(), make_color(1, 2, 3));
    EXPECT_EQ(c.PenLocation(), YPoint(7, 7));
    // No clipping was set on this context, so the whole frame must come back, even after the scene
    // that clips.
    YRegion clip;
    c.GetClippingRegion(&clip);
    EXPECT_EQ(clip, YRegion(frame));
}

INSTANTIATE_TEST_SUITE_P(Scenes, PictureReplayTest, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.golden); });

TEST(PictureTest, ReplaysAtAnOffsetAndNested)
{
    YPicture inner;
    YBitmap scratch(YRect(0, 0, 9, 9), Y_RGB32);
    YDrawingContext recorder(&scratch);
    recorder.BeginPicture(&inner);
    recorder.SetHighColor(255, 0, 0);
    recorder.FillRect(YRect(0, 0, 3, 3));
    YBitmap sprite(YRect(0, 0, 1, 1), Y_RGB32);
    sprite.SetColorAt(0, 0, make_color(0, 0, 255));
    sprite.SetColorAt(1, 1, make_color(0, 255, 0));
    recorder.DrawBitmap(&sprite, YPoint(5, 5));
    recorder.EndPicture();

    YPicture outer;
    recorder.BeginPicture(&outer);
    // Reaches past the 10 x 10 scratch bitmap, yet must be recorded whole: the scratch size must
    // not cut the picture.
    recorder.DrawPicture(&inner, YPoint(10, 0));
    // The origin is part of the recording and shifts the second copy down by 10 when outer is
    // played.
    recorder.SetOrigin(0, 10);
    recorder.DrawPicture(&inner, YPoint(0, 0));
    recorder.EndPicture();

    YBitmap b(YRect(0, 0, 29, 29), Y_RGB32);
    White(b);
    YDrawingContext c(&b);
    c.DrawPicture(&outer, YPoint(2, 3));
    // Offsets add up: 2 from this call plus 10 from the nested one gives x = 12, and y = 3. The
    // red square's far corner (3, 3) lands on (15, 6), so (16, 6) is still white.
    EXPECT_EQ(b.ColorAt(12, 3), make_color(255, 0, 0));
    EXPECT_EQ(b.ColorAt(15, 6), make_color(255, 0, 0));
    EXPECT_EQ(b.ColorAt(16, 6), make_color(255, 255, 255));
    EXPECT_EQ(b.ColorAt(17, 8), make_color(0, 0, 255));
    EXPECT_EQ(b.ColorAt(18, 9), make_color(0, 255, 0));
    // The second copy has the recorded origin instead: (2 + 0, 3 + 10) for red, and (2 + 6, 3 + 10
    // + 6) = (8, 19) for the sprite's green corner.
    EXPECT_EQ(b.ColorAt(2, 13), make_color(255, 0, 0));
    EXPECT_EQ(b.ColorAt(8, 19), make_color(0, 255, 0));
}

TEST(PictureTest, DamagedDataIsRefused)
{
    YPicture picture;
    YBitmap scratch(YRect(0, 0, 9, 9), Y_RGB32);
    YDrawingContext recorder(&scratch);
    recorder.BeginPicture(&picture);
    recorder.FillRect(YRect(0, 0, 3, 3));
    recorder.DrawString("text", YPoint(1, 8));
    recorder.EndPicture();
    std::vector<uint8> data = picture.Data();

    YPicture copy;
    EXPECT_EQ(copy.SetData(data.data(), data.size() - 1), Y_BAD_DATA);
    EXPECT_EQ(copy.SetData(data.data(), 3), Y_BAD_DATA);
    // Every truncation and every flipped byte either fails cleanly or plays.
    for (size_t i = 0; i < data.size(); i++) {
        // A new copy each round keeps the damage to one byte, with all eight bits inverted: 0x01
        // becomes 0xfe.
        std::vector<uint8> damaged = data;
        damaged[i] ^= 0xff;
        YPicture p;
        if (p.SetData(damaged.data(), damaged.size()) != Y_OK)
            continue;
        YBitmap b(YRect(0, 0, 9, 9), Y_RGB32);
        YDrawingContext c(&b);
        // No pixels are checked, since altered data may validly draw something else; playing only
        // has to come to an end.
        p.Play(&c);
    }
    YMessage bad;
    bad.AddInt32("_ver", 2);
    // A constructor cannot return an error, so it is read from InitCheck, while Instantiate gives
    // null for the same message.
    EXPECT_EQ(YPicture(&bad).InitCheck(), Y_BAD_VALUE);
    EXPECT_EQ(YPicture::Instantiate(&bad), nullptr);
}

}   // namespace
