// Pixel tests of the renderer: every primitive and drawing mode in 8-bit
// indexed and 32-bit bitmaps, compared exactly with golden PNGs, plus exact
// checks of the platform's rules (both end points of lines, both edges of
// rectangles, clipping).

#include "testing/PngGolden.h"
#include "FontEngine.h"
#include "Scenes.h"

#include <Bitmap.h>
#include <DrawingContext.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Region.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SceneCase {
    const char* name;
    void (*draw)(YDrawingContext&);
    int width;
    int height;
};

const SceneCase kScenes[] = {
    {"lines", DrawLinesScene, 100, 64},
    {"shapes", DrawShapesScene, 100, 64},
    {"curves", DrawCurvesScene, 110, 60},
    {"polygons", DrawPolygonsScene, 110, 64},
    {"text", DrawTextScene, 220, 72},
    {"clipping", DrawClippedScene, 100, 65},
};

std::string SpaceName(color_space space)
{
    return space == Y_CMAP8 ? "8" : "32";
}

// Fills the bitmap's bytes with noise from the seed, and the second
// bitmap, of the same size and space, with the same bytes.
void FillWithNoise(YBitmap& bitmap, YBitmap& same, uint32 seed)
{
    for (size_t i = 0; i < bitmap.BitsLength(); i++) {
        seed = seed * 1103515245u + 12345u;
        static_cast<uint8*>(bitmap.Bits())[i] = uint8(seed >> 16);
    }
    std::memcpy(same.Bits(), bitmap.Bits(), bitmap.BitsLength());
}

void Clear(YBitmap& bitmap, rgb_color color)
{
    YDrawingContext c(&bitmap);
    c.SetHighColor(color);
    c.FillRect(bitmap.Bounds());
}

class SceneTest : public ::testing::TestWithParam<std::tuple<SceneCase, color_space>> {};

TEST_P(SceneTest, MatchesGolden)
{
    auto [scene, space] = GetParam();
    YBitmap bitmap(YRect(0, 0, scene.width - 1, scene.height - 1), space);
    ASSERT_EQ(bitmap.InitCheck(), Y_OK);
    Clear(bitmap, make_color(255, 255, 255));
    YDrawingContext c(&bitmap);
    scene.draw(c);
    EXPECT_TRUE(CompareWithGolden(bitmap, std::string(scene.name) + "_" + SpaceName(space)));
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneTest,
    ::testing::Combine(::testing::ValuesIn(kScenes), ::testing::Values(Y_CMAP8, Y_RGB32)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_"
            + SpaceName(std::get<1>(info.param));
    });

struct ModeCase {
    const char* name;
    drawing_mode mode;
};

const ModeCase kModes[] = {
    {"copy", Y_OP_COPY},
    {"over", Y_OP_OVER},
    {"erase", Y_OP_ERASE},
    {"invert", Y_OP_INVERT},
    {"add", Y_OP_ADD},
    {"subtract", Y_OP_SUBTRACT},
    {"blend", Y_OP_BLEND},
    {"min", Y_OP_MIN},
    {"max", Y_OP_MAX},
    {"select", Y_OP_SELECT},
    {"alpha", Y_OP_ALPHA},
};

class ModeTest : public ::testing::TestWithParam<std::tuple<ModeCase, color_space>> {};

TEST_P(ModeTest, MatchesGolden)
{
    auto [mode, space] = GetParam();
    YBitmap bitmap(YRect(0, 0, 63, 47), space);
    YDrawingContext c(&bitmap);
    DrawModeBackground(c);
    c.SetDrawingMode(mode.mode);
    DrawModeForeground(c);
    EXPECT_TRUE(CompareWithGolden(bitmap, std::string("mode_") + mode.name + "_" + SpaceName(space)));
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
    ::testing::Combine(::testing::ValuesIn(kModes), ::testing::Values(Y_CMAP8, Y_RGB32)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_"
            + SpaceName(std::get<1>(info.param));
    });

// An 8-bit source picture: a 12 x 8 frame with a transparent hole.
std::unique_ptr<YBitmap> MakeSprite()
{
    auto sprite = std::make_unique<YBitmap>(YRect(0, 0, 11, 7), Y_CMAP8);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 12; x++) {
            uint8 index = (x == 0 || y == 0 || x == 11 || y == 7) ? 0x2a : uint8(32 + (x + y) % 30);
            if (x >= 4 && x <= 7 && y >= 2 && y <= 5)
                index = Y_TRANSPARENT_8_BIT;
            sprite->RowAt(y)[x] = index;
        }
    }
    return sprite;
}

class BitmapDrawTest : public ::testing::TestWithParam<color_space> {};

TEST_P(BitmapDrawTest, CopyOverScaledAndAlpha)
{
    color_space space = GetParam();
    YBitmap bitmap(YRect(0, 0, 79, 39), space);
    Clear(bitmap, make_color(216, 216, 216));
    auto sprite = MakeSprite();
    YDrawingContext c(&bitmap);
    c.DrawBitmap(sprite.get(), YPoint(2, 2));   // copy: the hole shows its colour
    c.SetDrawingMode(Y_OP_OVER);
    c.DrawBitmap(sprite.get(), YPoint(16, 2));   // over: the hole stays open
    c.DrawBitmap(sprite.get(), YRect(0, 0, 11, 7), YRect(30, 2, 53, 17));   // scaled x2
    c.DrawBitmap(sprite.get(), YRect(2, 1, 9, 6), YRect(56, 2, 59, 4));     // part, shrunk
    c.SetDrawingMode(Y_OP_COPY);
    YBitmap rgba(YRect(0, 0, 15, 15), Y_RGBA32);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++)
            rgba.SetColorAt(x, y, make_color(uint8(x * 16), 0, uint8(255 - y * 16), uint8(x * 17)));
    }
    c.SetDrawingMode(Y_OP_ALPHA);
    c.DrawBitmap(&rgba, YPoint(2, 20));
    c.SetDrawingMode(Y_OP_COPY);
    c.DrawBitmap(&rgba, YPoint(20, 20));
    // Clipped by the bitmap's edge.
    c.DrawBitmap(sprite.get(), YPoint(74, 34));
    EXPECT_TRUE(CompareWithGolden(bitmap, "bitmaps_" + SpaceName(space)));
}

INSTANTIATE_TEST_SUITE_P(Spaces, BitmapDrawTest, ::testing::Values(Y_CMAP8, Y_RGB32),
    [](const auto& info) { return SpaceName(info.param); });

// Exact rules, checked pixel by pixel.
int32 CountSet(const YBitmap& b, rgb_color color)
{
    int32 n = 0;
    for (int32 y = 0; y < b.Height(); y++) {
        for (int32 x = 0; x < b.Width(); x++)
            n += b.ColorAt(x, y) == color;
    }
    return n;
}

TEST(RenderRules, LinesIncludeBothEndPoints)
{
    struct {
        YPoint a, b;
        int32 pixels;
    } cases[] = {
        {YPoint(2, 3), YPoint(10, 3), 9},
        {YPoint(10, 3), YPoint(2, 3), 9},
        {YPoint(4, 1), YPoint(4, 18), 18},
        {YPoint(1, 1), YPoint(15, 15), 15},
        {YPoint(3, 17), YPoint(17, 2), 16},
        {YPoint(5, 5), YPoint(5, 5), 1},
    };
    const rgb_color black = make_color(0, 0, 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "(" << k.a.x << "," << k.a.y << ")-(" << k.b.x << ","
                                        << k.b.y << ")");
        for (color_space space : {Y_RGB32, Y_CMAP8}) {
            YBitmap b(YRect(0, 0, 19, 19), space);
            Clear(b, make_color(255, 255, 255));
            YDrawingContext c(&b);
            c.SetHighColor(black);
            c.StrokeLine(k.a, k.b);
            EXPECT_EQ(b.ColorAt(int32(k.a.x), int32(k.a.y)), black);
            EXPECT_EQ(b.ColorAt(int32(k.b.x), int32(k.b.y)), black);
            EXPECT_EQ(CountSet(b, black), k.pixels);
            EXPECT_EQ(c.PenLocation(), k.b);
        }
    }
}

TEST(RenderRules, RectanglesIncludeBothEdges)
{
    const rgb_color red = make_color(255, 0, 0);
    YBitmap b(YRect(0, 0, 19, 19), Y_RGB32);
    Clear(b, make_color(255, 255, 255));
    YDrawingContext c(&b);
    c.SetHighColor(red);
    c.FillRect(YRect(2, 3, 11, 7));   // 10 x 5
    EXPECT_EQ(CountSet(b, red), 50);
    EXPECT_EQ(b.ColorAt(11, 7), red);
    EXPECT_NE(b.ColorAt(12, 7), red);
    Clear(b, make_color(255, 255, 255));
    c.StrokeRect(YRect(2, 3, 11, 7));
    EXPECT_EQ(CountSet(b, red), 2 * 10 + 2 * 3);
    EXPECT_EQ(b.ColorAt(11, 3), red);
    EXPECT_EQ(b.ColorAt(2, 7), red);
    EXPECT_NE(b.ColorAt(5, 5), red);
}

// A one-pixel vertical line covers the pixels of the rectangle one pixel
// wide between its ends, whatever part of it the clipping leaves: lines
// down and up, past the clipping's rows and the bitmap's, beside the
// clipping, in every pattern and mode.
TEST(RenderRules, VerticalLinesAreTheirColumnInTheClipping)
{
    const struct {
        YPoint a, b;
    } lines[] = {
        {YPoint(20, 2), YPoint(20, 37)},
        {YPoint(20, 37), YPoint(20, 2)},
        {YPoint(9, -50), YPoint(9, 90)},
        {YPoint(30, 14), YPoint(30, 14)},
        {YPoint(75, 0), YPoint(75, 39)},
        {YPoint(12, -1e6f), YPoint(12, 1e6f)},
    };
    const pattern patterns[] = {Y_SOLID_HIGH, Y_MIXED_COLORS};
    const drawing_mode modes[] = {Y_OP_COPY, Y_OP_INVERT, Y_OP_BLEND};
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        for (int clipping = 0; clipping < 4; clipping++) {
            YRegion clip(YRect(0, 10, 60, 16));
            if (clipping == 2)
                clip.Include(YRect(5, 25, 50, 30));
            if (clipping == 3)
                clip = YRegion(YRect(40, 0, 60, 39));   // beside most lines
            for (const auto& line : lines) {
                for (size_t p = 0; p < std::size(patterns); p++) {
                    for (drawing_mode mode : modes) {
                        SCOPED_TRACE(testing::Message() << "space " << space << " clipping "
                            << clipping << " line " << line.a.x << "," << line.a.y << " to "
                            << line.b.y << " pattern " << p << " mode " << mode);
                        YBitmap stroked(YRect(0, 0, 79, 39), space);
                        YBitmap filled(YRect(0, 0, 79, 39), space);
                        FillWithNoise(stroked, filled, 7);
                        for (YBitmap* b : {&stroked, &filled}) {
                            YDrawingContext c(b);
                            if (clipping > 0)
                                c.ConstrainClippingRegion(&clip);
                            c.SetHighColor(200, 40, 90);
                            c.SetLowColor(20, 180, 250, 128);
                            c.SetDrawingMode(mode);
                            if (b == &stroked) {
                                c.StrokeLine(line.a, line.b, patterns[p]);
                            } else {
                                c.FillRect(YRect(line.a.x, std::min(line.a.y, line.b.y), line.a.x,
                                    std::max(line.a.y, line.b.y)), patterns[p]);
                            }
                        }
                        ASSERT_EQ(std::memcmp(stroked.Bits(), filled.Bits(), stroked.BitsLength()),
                            0);
                    }
                }
            }
        }
    }
}

TEST(RenderRules, ThickLinesAreAsWideAsThePen)
{
    const rgb_color black = make_color(0, 0, 0);
    for (int pen = 1; pen <= 6; pen++) {
        SCOPED_TRACE(pen);
        YBitmap b(YRect(0, 0, 39, 39), Y_RGB32);
        Clear(b, make_color(255, 255, 255));
        YDrawingContext c(&b);
        c.SetPenSize(float(pen));
        c.StrokeLine(YPoint(5, 20), YPoint(30, 20));
        EXPECT_EQ(CountSet(b, black), 26 * pen);
        Clear(b, make_color(255, 255, 255));
        c.StrokeLine(YPoint(20, 5), YPoint(20, 30));
        EXPECT_EQ(CountSet(b, black), 26 * pen);
    }
}

TEST(RenderRules, InvertTwiceRestores)
{
    for (color_space space : {Y_RGB32, Y_CMAP8}) {
        YBitmap b(YRect(0, 0, 31, 31), space);
        YDrawingContext c(&b);
        DrawShapesScene(c);
        YBitmap copy(b, 0);
        c.InvertRect(YRect(3, 3, 28, 20));
        EXPECT_FALSE(SameBits(b, copy));
        c.InvertRect(YRect(3, 3, 28, 20));
        if (space == Y_RGB32) {
            EXPECT_TRUE(SameBits(b, copy));
        }
    }
}

TEST(RenderRules, StrokedPolygonVerticesAreDrawnOnceInInvertMode)
{
    YBitmap b(YRect(0, 0, 29, 29), Y_RGB32);
    Clear(b, make_color(255, 255, 255));
    YDrawingContext c(&b);
    c.SetDrawingMode(Y_OP_INVERT);
    YPoint pts[] = {YPoint(2, 2), YPoint(20, 2), YPoint(20, 20), YPoint(2, 20)};
    c.StrokePolygon(pts, 4);
    for (const YPoint& p : pts)
        EXPECT_EQ(b.ColorAt(int32(p.x), int32(p.y)), make_color(0, 0, 0));
}

TEST(RenderRules, ClippingRegionLimitsEveryCall)
{
    YBitmap b(YRect(0, 0, 39, 39), Y_CMAP8);
    Clear(b, make_color(255, 255, 255));
    YDrawingContext c(&b);
    YRegion clip(YRect(10, 10, 19, 19));
    c.ConstrainClippingRegion(&clip);
    c.SetHighColor(0, 0, 0);
    c.FillRect(YRect(0, 0, 39, 39));
    c.StrokeLine(YPoint(0, 30), YPoint(39, 30));
    c.DrawString("Clip", YPoint(0, 35));
    uint8 black = index_for_color(make_color(0, 0, 0));
    for (int32 y = 0; y < 40; y++) {
        for (int32 x = 0; x < 40; x++) {
            bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            ASSERT_EQ(b.RowAt(y)[x] == black, inside) << x << "," << y;
        }
    }
    YRegion got;
    c.GetClippingRegion(&got);
    EXPECT_EQ(got, clip);
    c.ConstrainClippingRegion(nullptr);
    c.GetClippingRegion(&got);
    EXPECT_EQ(got, YRegion(YRect(0, 0, 39, 39)));
}

TEST(RenderRules, OriginScaleAndPushPop)
{
    YBitmap b(YRect(0, 0, 39, 39), Y_RGB32);
    Clear(b, make_color(255, 255, 255));
    YDrawingContext c(&b);
    c.SetOrigin(10, 5);
    c.PushState();
    c.SetScale(2);
    c.SetHighColor(255, 0, 0);
    c.FillRect(YRect(0, 0, 4, 4));   // 5 x 5 local, 10 x 10 on the bitmap at (10, 5)
    EXPECT_EQ(c.LocalToDevice(YPoint(1, 1)), YPoint(12, 7));
    c.PopState();
    EXPECT_EQ(c.HighColor(), make_color(0, 0, 0));
    EXPECT_EQ(c.Scale(), 1);
    EXPECT_EQ(c.Origin(), YPoint(10, 5));
    EXPECT_EQ(CountSet(b, make_color(255, 0, 0)), 100);
    EXPECT_EQ(b.ColorAt(10, 5), make_color(255, 0, 0));
    EXPECT_EQ(b.ColorAt(19, 14), make_color(255, 0, 0));
    c.PopState();   // unmatched: nothing happens
    EXPECT_EQ(c.Origin(), YPoint(10, 5));
}

TEST(RenderRules, SolidFillsOfEveryColourSpace)
{
    const color_space spaces[] = {Y_RGB32, Y_RGBA32, Y_RGB32_BIG, Y_RGB24, Y_RGB24_BIG, Y_RGB16,
        Y_RGB15, Y_RGBA15, Y_CMAP8, Y_GRAY8};
    for (color_space space : spaces) {
        SCOPED_TRACE(space);
        YBitmap b(YRect(0, 0, 9, 9), space);
        ASSERT_EQ(b.InitCheck(), Y_OK);
        YDrawingContext c(&b);
        c.SetHighColor(255, 255, 255);
        c.FillRect(b.Bounds());
        c.SetHighColor(0, 0, 0);
        c.FillRect(YRect(2, 2, 4, 4));
        c.SetDrawingMode(Y_OP_INVERT);
        c.FillRect(YRect(4, 4, 6, 6));
        EXPECT_EQ(b.ColorAt(3, 3).red, 0);
        EXPECT_EQ(b.ColorAt(4, 4).red, 255);   // black inverted
        EXPECT_EQ(b.ColorAt(6, 6).red, 0);     // white inverted
        EXPECT_EQ(b.ColorAt(8, 8).red, 255);
    }
}

TEST(RenderRules, DrawingModesOnOnePixel)
{
    const rgb_color dst = make_color(100, 150, 200);
    const rgb_color high = make_color(120, 100, 60);
    const rgb_color low = make_color(10, 20, 30);
    struct {
        drawing_mode mode;
        rgb_color expected;
    } cases[] = {
        {Y_OP_COPY, high},
        {Y_OP_OVER, high},
        {Y_OP_ERASE, low},
        {Y_OP_INVERT, make_color(155, 105, 55)},
        {Y_OP_ADD, make_color(220, 250, 255)},
        {Y_OP_SUBTRACT, make_color(0, 50, 140)},
        {Y_OP_BLEND, make_color(110, 125, 130)},
        {Y_OP_MIN, high},
        {Y_OP_MAX, dst},
        {Y_OP_SELECT, dst},   // neither high nor low: unchanged
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        YBitmap b(YRect(0, 0, 0, 0), Y_RGB32);
        b.SetColorAt(0, 0, dst);
        YDrawingContext c(&b);
        c.SetHighColor(high);
        c.SetLowColor(low);
        c.SetDrawingMode(k.mode);
        c.FillRect(YRect(0, 0, 0, 0));
        EXPECT_EQ(b.ColorAt(0, 0), k.expected);
    }
    // Select swaps the high and low colours.
    YBitmap b(YRect(0, 0, 1, 0), Y_RGB32);
    b.SetColorAt(0, 0, high);
    b.SetColorAt(1, 0, low);
    YDrawingContext c(&b);
    c.SetHighColor(high);
    c.SetLowColor(low);
    c.SetDrawingMode(Y_OP_SELECT);
    c.FillRect(b.Bounds());
    EXPECT_EQ(b.ColorAt(0, 0), low);
    EXPECT_EQ(b.ColorAt(1, 0), high);
    // Alpha blends by the high colour's alpha.
    b.SetColorAt(0, 0, make_color(0, 0, 0));
    c.SetHighColor(make_color(255, 255, 255, 51));
    c.SetDrawingMode(Y_OP_ALPHA);
    c.FillRect(YRect(0, 0, 0, 0));
    EXPECT_EQ(b.ColorAt(0, 0), make_color(51, 51, 51));
}

TEST(RenderRules, AlphaBlendingModes)
{
    YBitmap source(YRect(0, 0, 0, 0), Y_RGBA32);
    source.SetColorAt(0, 0, make_color(255, 255, 255, 102));
    struct {
        source_alpha sourceAlpha;
        alpha_function function;
        rgb_color expected;
    } cases[] = {
        {Y_PIXEL_ALPHA, Y_ALPHA_OVERLAY, make_color(102, 102, 102, 255)},
        {Y_CONSTANT_ALPHA, Y_ALPHA_OVERLAY, make_color(51, 51, 51, 255)},
        {Y_PIXEL_ALPHA, Y_ALPHA_COMPOSITE, make_color(102, 102, 102, 150)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.sourceAlpha * 10 + k.function);
        YBitmap b(YRect(0, 0, 0, 0), Y_RGBA32);
        b.SetColorAt(0, 0, make_color(0, 0, 0, k.function == Y_ALPHA_COMPOSITE ? 80 : 255));
        YDrawingContext c(&b);
        c.SetHighColor(make_color(0, 0, 0, 51));
        c.SetDrawingMode(Y_OP_ALPHA);
        c.SetBlendingMode(k.sourceAlpha, k.function);
        c.DrawBitmap(&source, YPoint(0, 0));
        EXPECT_EQ(b.ColorAt(0, 0), k.expected);
    }
}

TEST(RenderRules, CopyBlitIsExactAndClippedAtEdges)
{
    YBitmap source(YRect(0, 0, 9, 9), Y_RGB32);
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 10; x++)
            source.SetColorAt(x, y, make_color(uint8(x * 20), uint8(y * 20), 7));
    }
    YBitmap b(YRect(0, 0, 9, 9), Y_RGB32);
    YDrawingContext c(&b);
    c.DrawBitmap(&source, YPoint(-3, 4));
    EXPECT_EQ(b.ColorAt(0, 4), source.ColorAt(3, 0));
    EXPECT_EQ(b.ColorAt(6, 9), source.ColorAt(9, 5));
    c.DrawBitmap(&source, YPoint(0, 0));
    EXPECT_TRUE(SameBits(b, source));
}

TEST(RenderRules, IndexedBlitsKeepEveryIndex)
{
    // 31 (gray 248) and 63 (white) share a 15-bit cell; neither may turn
    // into the other when an 8-bit picture is drawn into an 8-bit bitmap.
    YBitmap source(YRect(0, 0, 15, 15), Y_CMAP8);
    for (int32 i = 0; i < 256; i++)
        source.RowAt(i / 16)[i % 16] = uint8(i);
    for (drawing_mode mode : {Y_OP_COPY, Y_OP_OVER}) {
        for (bool scaled : {false, true}) {
            SCOPED_TRACE(testing::Message() << mode << (scaled ? " scaled" : ""));
            YBitmap b(YRect(0, 0, 31, 31), Y_CMAP8);
            std::memset(b.Bits(), 0x17, b.BitsLength());
            YDrawingContext c(&b);
            c.SetDrawingMode(mode);
            c.DrawBitmap(&source, source.Bounds(),
                scaled ? YRect(0, 0, 31, 31) : YRect(0, 0, 15, 15));
            int32 step = scaled ? 2 : 1;
            for (int32 i = 0; i < 256; i++) {
                uint8 got = b.RowAt(i / 16 * step)[i % 16 * step];
                uint8 expected = (mode == Y_OP_OVER && i == 255) ? 0x17 : uint8(i);
                ASSERT_EQ(got, expected) << i;
            }
        }
    }
}

// A rectangle filled is the region of that one rectangle filled, pixel for
// pixel: in each space, pattern and mode, inside the bitmap and across its
// edges, with no clipping region, one rectangle and two that split the rows
// and the columns; the bitmap starts as noise, so every mode shows.
TEST(RenderRules, FilledRectanglesAreTheirRegionFilled)
{
    const YRect rects[] = {YRect(5, 3, 60, 30), YRect(-10, -4, 18, 50), YRect(40, 12, 90, 12)};
    const pattern patterns[] = {Y_SOLID_HIGH, Y_SOLID_LOW, Y_MIXED_COLORS};
    const drawing_mode modes[] = {Y_OP_COPY, Y_OP_OVER, Y_OP_ERASE, Y_OP_INVERT, Y_OP_BLEND};
    for (color_space space : {Y_CMAP8, Y_RGB32, Y_RGB16, Y_RGB24}) {
        for (int clipping = 0; clipping < 3; clipping++) {
            YRegion clip(YRect(8, 0, 70, 20));
            if (clipping == 2)
                clip.Include(YRect(0, 21, 40, 39));
            for (const YRect& rect : rects) {
                for (size_t p = 0; p < std::size(patterns); p++) {
                    for (drawing_mode mode : modes) {
                        SCOPED_TRACE(testing::Message()
                            << "space " << space << " clipping " << clipping << " rect "
                            << rect.left << "," << rect.top << " pattern " << p << " mode "
                            << mode);
                        YBitmap filled(YRect(0, 0, 79, 39), space);
                        YBitmap region(YRect(0, 0, 79, 39), space);
                        FillWithNoise(filled, region, 99);
                        for (YBitmap* b : {&filled, &region}) {
                            YDrawingContext c(b);
                            if (clipping > 0)
                                c.ConstrainClippingRegion(&clip);
                            c.SetHighColor(200, 40, 90);
                            c.SetLowColor(20, 180, 250, 128);
                            c.SetDrawingMode(mode);
                            if (b == &filled) {
                                c.FillRect(rect, patterns[p]);
                            } else {
                                YRegion one(rect);
                                c.FillRegion(&one, patterns[p]);
                            }
                        }
                        ASSERT_EQ(std::memcmp(filled.Bits(), region.Bits(), filled.BitsLength()),
                            0);
                    }
                }
            }
        }
    }
}

// An 8-bit picture of several rows drawn onto 32 bits: every row its own
// mix (text grays on a background, all 256 indices, one index throughout,
// noise, a background that changes mid-row, the transparent index, a
// background with a few other pixels in every step of 64 and in the last),
// drawn whole, in part, past the target's edges and through a clipping
// region of two rectangles; each pixel drawn is its palette colour, no
// other changes.
TEST(RenderRules, EightBitPicturesDrawnOntoThirtyTwoBitsBecomeTheirPaletteColours)
{
    const int32 width = 300, height = 7;
    YBitmap source(YRect(0, 0, width - 1, height - 1), Y_CMAP8);
    uint32 seed = 4242;
    for (int32 y = 0; y < height; y++) {
        uint8* row = source.RowAt(y);
        for (int32 x = 0; x < width; x++) {
            seed = seed * 1103515245u + 12345u;
            uint8 noise = uint8(seed >> 16);
            switch (y) {
            case 0: row[x] = (x % 7 < 2) ? uint8(noise % 32) : 63; break;
            case 1: row[x] = uint8(x); break;
            case 2: row[x] = 45; break;
            case 3: row[x] = noise; break;
            case 4: row[x] = x < 130 ? 63 : (x % 11 == 0 ? 0 : 20); break;
            case 5: row[x] = (x % 5 == 0) ? Y_TRANSPARENT_8_BIT : 30; break;
            default: row[x] = (x % 29 == 3) ? 200 : 45; break;
            }
        }
    }
    const rgb_color* list = system_colors()->color_list;
    struct Case {
        YRect from;
        YPoint to;
        bool clipped;
    } cases[] = {
        {YRect(0, 0, width - 1, height - 1), YPoint(0, 0), false},
        {YRect(17, 1, 250, 4), YPoint(5, 3), false},
        {YRect(0, 0, width - 1, height - 1), YPoint(-40, -2), false},
        {YRect(0, 0, width - 1, height - 1), YPoint(90, 5), false},
        {YRect(3, 0, 203, height - 1), YPoint(7, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x << ", " << c.to.y
                                        << (c.clipped ? " clipped" : ""));
        YBitmap target(YRect(0, 0, 319, 9), Y_RGB32);
        std::memset(target.Bits(), 0x5a, target.BitsLength());
        YDrawingContext context(&target);
        // Two rectangles that split the rows and the columns.
        YRegion clip(YRect(0, 0, 100, 3));
        clip.Include(YRect(60, 4, 319, 9));
        if (c.clipped)
            context.ConstrainClippingRegion(&clip);
        YRect to = c.from.OffsetToCopy(c.to.x, c.to.y);
        context.DrawBitmap(&source, c.from, to);
        for (int32 y = 0; y < 10; y++) {
            const uint8* out = target.RowAt(y);
            for (int32 x = 0; x < 320; x++) {
                uint32 got = out[x * 4] | out[x * 4 + 1] << 8 | out[x * 4 + 2] << 16
                    | uint32(out[x * 4 + 3]) << 24;
                bool inside = x >= to.left && x <= to.right && y >= to.top && y <= to.bottom
                    && (!c.clipped || clip.Contains(x, y));
                uint32 want = 0x5a5a5a5au;
                if (inside) {
                    rgb_color color = list[source.RowAt(int32(c.from.top + y - to.top))[int32(
                        c.from.left + x - to.left)]];
                    want = uint32(color.blue) | uint32(color.green) << 8
                        | uint32(color.red) << 16 | uint32(color.alpha) << 24;
                }
                ASSERT_EQ(got, want) << "row " << y << " pixel " << x;
            }
        }
    }
}

// A string kept composed and drawn again near a bitmap's right edge, where
// its composed rows (whole steps of 16) reach past the row's bytes: the
// same pixels as drawn glyph by glyph, and nothing past the row changed.
TEST(RenderRules, ComposedTextAtTheRightEdgeIsTheSame)
{
    auto draw = [](bool split) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 201, 99), Y_CMAP8);
        // The bytes past the row's last pixel are known, to be compared too.
        std::memset(b->Bits(), 0x33, b->BitsLength());
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        // Split, no string is kept composed (that takes one rectangle); the
        // split leaves out only the last column of rows no text reaches.
        YRegion clip(YRect(0, 0, 201, split ? 94 : 99));
        if (split)
            clip.Include(YRect(0, 95, 200, 99));
        c.ConstrainClippingRegion(&clip);
        float y = 10;
        for (float size : {9.f, 12.f}) {
            YFont font(yeb_plain_font);
            font.SetSize(size);
            c.SetFont(&font);
            for (const char* text : {"Wagon 19, jig", "Glenvar"}) {
                float w = c.Font().StringWidth(text);
                for (float x : {201 - w, 199.5f - w, 190 - w, 180.25f - w}) {
                    // Three times: kept on the second, drawn from its rows after.
                    for (int time = 0; time < 3; time++)
                        c.DrawString(text, YPoint(x, y + 10 * time));
                    y += 1;
                }
            }
            y += 20;
        }
        return b;
    };
    std::unique_ptr<YBitmap> composed = draw(false);
    std::unique_ptr<YBitmap> plain = draw(true);
    int32 inked = 0;
    for (int32 row = 0; row < 100; row++) {
        for (int32 x = 0; x < 202; x++)
            inked += plain->RowAt(row)[x] != plain->RowAt(0)[0];
    }
    EXPECT_GT(inked, 300);
    for (int32 row = 0; row < 100; row++) {
        ASSERT_EQ(memcmp(composed->RowAt(row), plain->RowAt(row), size_t(composed->BytesPerRow())),
            0) << "row " << row;
    }
}

TEST(RenderRules, FarAwayAndInvalidCoordinates)
{
    YBitmap b(YRect(0, 0, 19, 19), Y_RGB32);
    Clear(b, make_color(255, 255, 255));
    YDrawingContext c(&b);
    const rgb_color black = make_color(0, 0, 0);
    c.StrokeLine(YPoint(-1e9f, 5), YPoint(1e9f, 5));
    for (int32 x = 0; x < 20; x++)
        EXPECT_EQ(b.ColorAt(x, 5), black) << x;
    EXPECT_EQ(CountSet(b, black), 20);
    // Huge shapes only cost their visible part.
    c.StrokeEllipse(YRect(-1e9f, -1e9f, 1e9f, 1e9f));
    c.FillArc(YRect(-3e8f, -3e8f, 3e8f, 3e8f), 0, 90);
    c.StrokeRoundRect(YRect(-1e9f, 2, 1e9f, 1e9f), 1e8f, 1e8f);
    c.SetPenSize(1e6f);
    c.StrokeLine(YPoint(0, 0), YPoint(1e9f, 1e9f));
    // A pen as wide as the line is long: covers everything, in no time.
    YBitmap wide(YRect(0, 0, 19, 19), Y_RGB32);
    Clear(wide, make_color(255, 255, 255));
    YDrawingContext w(&wide);
    w.SetPenSize(2e9f);
    w.StrokeLine(YPoint(-1e9f, 10), YPoint(1e9f, 10));
    EXPECT_EQ(CountSet(wide, black), 400);
    c.SetPenSize(1);
    const float nan = std::nanf("");
    c.FillRect(YRect(nan, 0, 5, 5));
    c.StrokeLine(YPoint(nan, nan), YPoint(3, 3));
    c.SetScale(nan);
    EXPECT_EQ(c.Scale(), 1);
    YFont huge(yeb_plain_font);
    huge.SetSize(10000);
    c.SetFont(&huge);
    c.DrawString("W", YPoint(0, 19));
    EXPECT_GT(c.PenLocation().x, 1000);
}

// Glyphs are kept in a cache that is emptied when full; text comes out the
// same when the cache is emptied again and again in the middle of a string
// (large glyphs in a cache of the least size), on both depths and in copy
// and over modes.
TEST(RenderRules, TextIsTheSameWhenTheGlyphCacheEmptiesMidString)
{
    auto draw = [](color_space space) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 399, 299), space);
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        c.SetHighColor(20, 40, 160);
        c.SetLowColor(250, 240, 200);
        float y = 20;
        for (float size : {9.f, 30.f, 72.f, 12.f, 55.f}) {
            YFont font(yeb_plain_font);
            font.SetSize(size);
            c.SetFont(&font);
            c.SetDrawingMode(size > 40 ? Y_OP_OVER : Y_OP_COPY);
            c.DrawString("WMWMabcabc0909 WMabc", YPoint(2, y));
            y += size + 4;
        }
        return b;
    };
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        SCOPED_TRACE(SpaceName(space));
        std::unique_ptr<YBitmap> roomy = draw(space);
        font_cache_info info, saved;
        ASSERT_EQ(get_font_cache_info(Y_SCREEN_FONT_CACHE, &saved), Y_OK);
        info = saved;
        info.cache_size = 16 * 1024;
        ASSERT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, &info), Y_OK);
        std::unique_ptr<YBitmap> tight = draw(space);
        std::unique_ptr<YBitmap> again = draw(space);
        ASSERT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, &saved), Y_OK);
        ASSERT_EQ(roomy->BitsLength(), tight->BitsLength());
        EXPECT_EQ(memcmp(roomy->Bits(), tight->Bits(), size_t(roomy->BitsLength())), 0);
        EXPECT_EQ(memcmp(roomy->Bits(), again->Bits(), size_t(roomy->BitsLength())), 0);
    }
}

// The glyphs' blends (one per pair of colours, two kept per glyph) count
// against the glyph cache's limit like the glyphs themselves: drawn in many
// pairs of colours through a cache of the least size, what the cache holds
// stays under that size whenever text is drawn, and the text comes out the
// same as through a cache large enough for all of it.
TEST(RenderRules, GlyphCacheHoldsItsBlendsUnderItsLimit)
{
    constexpr size_t kLimit = 16 * 1024;
    std::string text;
    for (char c = '!'; c <= '~'; c++)
        text += c;
    auto draw = [&](size_t* most) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 599, 399), Y_CMAP8);
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        float y = 10;
        for (int pair = 0; pair < 24; pair++) {
            YFont font(yeb_plain_font);
            font.SetSize(pair % 2 ? 9.f : 12.f);
            c.SetFont(&font);
            c.SetHighColor(uint8(pair * 10), uint8(200 - pair * 8), uint8(40 + pair * 5));
            c.SetLowColor(uint8(255 - pair * 3), 250, uint8(180 + pair * 2));
            c.DrawString(text.c_str(), YPoint(2, y));
            *most = std::max(*most, yeb::font::GlyphCacheBytes());
            y += 15;
        }
        return b;
    };
    size_t roomyMost = 0, tightMost = 0, againMost = 0;
    std::unique_ptr<YBitmap> roomy = draw(&roomyMost);
    // The text needs more than the least cache, so that one empties.
    ASSERT_GT(roomyMost, 2 * kLimit);
    font_cache_info info, saved;
    ASSERT_EQ(get_font_cache_info(Y_SCREEN_FONT_CACHE, &saved), Y_OK);
    info = saved;
    info.cache_size = int32(kLimit);
    ASSERT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, &info), Y_OK);
    std::unique_ptr<YBitmap> tight = draw(&tightMost);
    std::unique_ptr<YBitmap> again = draw(&againMost);
    ASSERT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, &saved), Y_OK);
    EXPECT_LE(tightMost, kLimit);
    EXPECT_LE(againMost, kLimit);
    ASSERT_EQ(roomy->BitsLength(), tight->BitsLength());
    EXPECT_EQ(memcmp(roomy->Bits(), tight->Bits(), size_t(roomy->BitsLength())), 0);
    EXPECT_EQ(memcmp(roomy->Bits(), again->Bits(), size_t(roomy->BitsLength())), 0);
}

// Text in copy mode on 8 bits is drawn from glyphs blended once per pair of
// colours, 16 pixels a row at a time; it is the same as text drawn pixel by
// pixel (a clipping region of two rectangles, all but the last column of
// the lower rows, takes that road): pairs taking turns on the same glyphs,
// small and wide glyphs, text cut by the bitmap's edges, over other pixels.
TEST(RenderRules, BlendedTextIsTheSameAsTextDrawnPixelByPixel)
{
    auto draw = [](bool split) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 201, 119), Y_CMAP8);
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        c.SetHighColor(200, 200, 255);
        c.FillRect(YRect(0, 60, 201, 119));
        if (split) {
            YRegion clip(YRect(0, 0, 201, 40));
            clip.Include(YRect(0, 41, 200, 119));
            c.ConstrainClippingRegion(&clip);
        }
        struct Pair {
            rgb_color high, low;
        } pairs[] = {
            {make_color(0, 0, 0), make_color(255, 255, 255)},
            {make_color(200, 30, 30), make_color(255, 255, 0)},
            {make_color(20, 40, 160), make_color(200, 200, 255)},
        };
        float y = 4;
        int turn = 0;
        for (float size : {9.f, 12.f, 9.f, 24.f, 9.f, 10.f}) {
            YFont font(yeb_plain_font);
            font.SetSize(size);
            c.SetFont(&font);
            for (float x : {-3.f, 2.f, 150.f}) {
                const Pair& p = pairs[turn++ % 3];
                c.SetHighColor(p.high);
                c.SetLowColor(p.low);
                c.DrawString("Wagon 19, jig", YPoint(x, y));
            }
            y += size + 2;
        }
        return b;
    };
    std::unique_ptr<YBitmap> blended = draw(false);
    std::unique_ptr<YBitmap> plain = draw(true);
    int32 inked = 0;
    for (int32 row = 0; row < 120; row++) {
        for (int32 x = 0; x < 202; x++)
            inked += plain->RowAt(row)[x] != plain->RowAt(row < 60 ? 0 : 119)[201];
    }
    EXPECT_GT(inked, 1000);
    ASSERT_EQ(blended->BitsLength(), plain->BitsLength());
    for (int32 row = 0; row < 120; row++) {
        ASSERT_EQ(memcmp(blended->RowAt(row), plain->RowAt(row), row <= 40 ? 202 : 201), 0)
            << "row " << row;
    }
}

// A string drawn again at the same pen column in the same colours is copied
// from the rows its glyphs were composed into the first time: on other rows,
// over other pixels, beside other colour pairs and when the clipping cuts
// through it (drawn glyph by glyph then), it is what drawing each glyph
// pixel by pixel gives, and the pen moves alike.
TEST(RenderRules, TextDrawnAgainFromItsComposedRowsIsTheSame)
{
    auto draw = [](bool split, std::vector<YPoint>* pens) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 201, 159), Y_CMAP8);
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        c.SetHighColor(200, 200, 255);
        c.FillRect(YRect(0, 80, 201, 159));
        // Split, the region leaves out the last column of its lower part,
        // which no text reaches.
        auto clipTo = [&](float left) {
            YRegion clip(YRect(left, 0, 201, split ? 70 : 159));
            if (split)
                clip.Include(YRect(left, 71, 200, 159));
            c.ConstrainClippingRegion(&clip);
        };
        const rgb_color highs[] = {make_color(0, 0, 0), make_color(200, 30, 30)};
        const rgb_color lows[] = {make_color(255, 255, 255), make_color(255, 255, 0)};
        const char* texts[] = {"Wagon 19, jig", "Glenvar", "A\tb", ""};
        for (int pass = 0; pass < 3; pass++) {
            // Pass 1 lower down, over the blue; pass 2 cut at column 30.
            clipTo(pass == 2 ? 30 : 0);
            float y = pass == 1 ? 86 : 8;
            for (float size : {9.f, 12.f, 10.f}) {
                YFont font(yeb_plain_font);
                font.SetSize(size);
                c.SetFont(&font);
                for (float x : {2.f, 60.5f}) {
                    for (int pair = 0; pair < 2; pair++) {
                        c.SetHighColor(highs[pair]);
                        c.SetLowColor(lows[pair]);
                        for (const char* text : texts) {
                            c.DrawString(text, YPoint(x, y + pair * (size + 2)));
                            pens->push_back(c.PenLocation());
                        }
                    }
                }
                y += 2 * (size + 2);
            }
        }
        return b;
    };
    std::vector<YPoint> composedPens, plainPens;
    std::unique_ptr<YBitmap> composed = draw(false, &composedPens);
    std::unique_ptr<YBitmap> plain = draw(true, &plainPens);
    int32 inked = 0;
    for (int32 row = 0; row < 160; row++) {
        for (int32 x = 0; x < 202; x++)
            inked += plain->RowAt(row)[x] != plain->RowAt(row < 80 ? 0 : 159)[201];
    }
    EXPECT_GT(inked, 2000);
    for (int32 row = 0; row < 160; row++)
        ASSERT_EQ(memcmp(composed->RowAt(row), plain->RowAt(row), 202), 0) << "row " << row;
    ASSERT_EQ(composedPens.size(), plainPens.size());
    for (size_t i = 0; i < plainPens.size(); i++) {
        EXPECT_EQ(composedPens[i].x, plainPens[i].x) << i;
        EXPECT_EQ(composedPens[i].y, plainPens[i].y) << i;
    }
}

// A string is kept composed once it comes again: the rows of a long list
// passing by, each drawn once, keep nothing, so that what is drawn again
// and again keeps its place; the first, second and later drawings give
// the same pixels.
TEST(RenderRules, OnlyAStringDrawnAgainIsKeptComposed)
{
    auto b = std::make_unique<YBitmap>(YRect(0, 0, 199, 29), Y_CMAP8);
    YDrawingContext c(b.get());
    YFont font(yeb_plain_font);
    font.SetSize(9);
    c.SetFont(&font);
    c.SetHighColor(0, 0, 0);
    c.SetLowColor(255, 255, 255);
    auto drawn = [&](const std::string& text) {
        Clear(*b, make_color(255, 255, 255));
        c.DrawString(text.c_str(), YPoint(3.5f, 15));
        std::vector<uint8> pixels;
        for (int32 row = 0; row < 30; row++)
            pixels.insert(pixels.end(), b->RowAt(row), b->RowAt(row) + 200);
        return pixels;
    };
    const size_t before = yeb::font::KeptRunCount();
    for (int i = 0; i < 400; i++)
        drawn("Row of the list " + std::to_string(i));
    EXPECT_EQ(yeb::font::KeptRunCount(), before);
    const std::vector<uint8> first = drawn("Drawn again and again");
    EXPECT_EQ(yeb::font::KeptRunCount(), before);
    const std::vector<uint8> second = drawn("Drawn again and again");
    EXPECT_EQ(yeb::font::KeptRunCount(), before + 1);
    const std::vector<uint8> third = drawn("Drawn again and again");
    EXPECT_EQ(yeb::font::KeptRunCount(), before + 1);
    EXPECT_NE(std::count(first.begin(), first.end(), first[0]), ptrdiff_t(first.size()));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
}

// The end of a string millions of pixels long (a text line of megabytes
// scrolled to its end) is drawn as the same text drawn on its own: each
// glyph keeps its own place, moved only by whole pixels, rather than one
// rounded to the few pixels a float can tell apart that far out.
TEST(RenderRules, TheEndOfAVeryLongStringIsDrawnLikeTheTextAlone)
{
    YFont font(yeb_plain_font);
    font.SetSize(12);
    float escapement = 0;
    font.GetEscapements("m", 1, &escapement);
    const float step = escapement * font.Size();
    ASSERT_GT(step, 1);
    const std::string tail = "Wagon 19, jig";
    const size_t count = size_t(36e6 / step);   // some 36 million pixels of filler
    const std::string text = std::string(count, 'm') + tail;
    const double filler = double(count) * double(step);
    // The filler ends 20 pixels into the bitmap.
    const float x = float(20 - filler);
    const double tailAt = double(x) + filler;
    const double whole = std::floor(tailAt);
    auto draw = [&](const std::string& s, float at) {
        auto b = std::make_unique<YBitmap>(YRect(0, 0, 199, 29), Y_RGB32);
        Clear(*b, make_color(255, 255, 255));
        YDrawingContext c(b.get());
        c.SetFont(&font);
        c.SetHighColor(0, 0, 0);
        c.SetDrawingMode(Y_OP_OVER);
        c.DrawString(s.c_str(), int32(s.size()), YPoint(at, 20));
        return b;
    };
    std::unique_ptr<YBitmap> far = draw(text, x);
    std::unique_ptr<YBitmap> alone = draw(tail, float(tailAt));
    const rgb_color white = make_color(255, 255, 255);
    int32 inked = 0;
    for (int32 row = 0; row < 30; row++) {
        for (int32 column = 0; column < 200; column++) {
            // Left of the tail the filler's last glyph shows in the far one.
            if (column <= int32(whole))
                continue;
            inked += alone->ColorAt(column, row) != white;
            EXPECT_EQ(far->ColorAt(column, row), alone->ColorAt(column, row))
                << "column " << column << " row " << row;
        }
    }
    EXPECT_GT(inked, 100);
}

}   // namespace
