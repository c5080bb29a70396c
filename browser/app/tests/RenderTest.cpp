// The drawing port, region and pixels on the platform kit, and whole pages
// rendered by lbrender against golden PNGs at 32 and 8 bits.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <View.h>

#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "PngGolden.h"

namespace {

Style Sized(uint32_t bits)
{
    Style s;
    s.bits = bits;
    return s;
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
        SetFontsForEncoding(1, "DejaVu Sans", 12, "DejaVu Sans Mono", 12);
    }
};

} // namespace

TEST_F(PortTest, FontSlotsAndSizes)
{
    EXPECT_EQ(YebDrawPort::FontIndex(Sized(0)), YebDrawPort::FontIndex(Sized(3)));
    EXPECT_EQ(7 * 8 - 1, YebDrawPort::FontIndex(Sized(7 | kStyleFixed | kStyleBold | kStyleItalic)));
    int32_t size;
    const char* family;
    const char* style;
    GetFontForStyle(Sized(7), 0, &size, &family, &style);
    EXPECT_EQ(36, size);
    GetFontForStyle(Sized(1), 0, &size, &family, &style);
    EXPECT_EQ(10, size);
    GetFontForStyle(Sized(0), 0, &size, &family, &style);
    EXPECT_EQ(12, size);
    GetFontForStyle(Sized(kStyleFixed | kStyleBold | kStyleItalic), 0, &size, &family, &style);
    EXPECT_STREQ("DejaVu Sans Mono", family);
    char styles[4][64];
    FindFontStyles("DejaVu Serif", styles);
    EXPECT_STREQ("", styles[0]); // its plain face is called "Book"
    EXPECT_STREQ("Bold", styles[1]);
    EXPECT_STREQ("Italic", styles[2]);
    EXPECT_STREQ("Bold Italic", styles[3]);
}

TEST_F(PortTest, FontSetsFollowTheEncoding)
{
    YebDrawPort port;
    port.SetStyle(Sized(3));
    int32_t slot = YebDrawPort::FontIndex(Sized(3));
    const PortFont* western = port.CachedFont(slot);
    ASSERT_NE(nullptr, western);
    port.SetEncoding(10); // Mac Roman: the same font set
    EXPECT_EQ(western, port.CachedFont(slot));
    port.SetEncoding(11); // Shift-JIS: the other set, a new font
    EXPECT_EQ(1, port.FontSet());
    ASSERT_NE(nullptr, port.CachedFont(slot));
    EXPECT_STREQ("DejaVu Sans", port.CachedFont(slot)->family);
    EXPECT_GT(port.TextWidth("abc", 3), 0);
}

TEST_F(PortTest, RegionsXorAndBounds)
{
    YebRegion a, b;
    a.Include(OrdRect(0, 0, 20, 20));
    b.Include(OrdRect(10, 10, 30, 30));
    std::unique_ptr<Region> x(a.NewXor(&b));
    EXPECT_TRUE(x->Contains(5, 5));
    EXPECT_TRUE(x->Contains(25, 25));
    EXPECT_TRUE(x->Contains(15, 5));
    EXPECT_FALSE(x->Contains(15, 15)); // the overlap
    OrdRect bounds;
    a.GetBounds(&bounds);
    EXPECT_EQ(20, bounds.right); // exclusive, as given to Include
    EXPECT_EQ(20, bounds.bottom);
    a.OffsetBy(5, 0);
    EXPECT_FALSE(a.Contains(2, 2));
    EXPECT_TRUE(a.Contains(22, 2));
}

TEST_F(PortTest, TrueColourRowsAreCopiedExactly)
{
    YebPixels pixels(false);
    ASSERT_TRUE(pixels.Create(3, 1, 32));
    uint8_t* row = pixels.GetRow(0);
    const uint8_t argb[12] = {0x80, 1, 2, 3, 0xFF, 250, 128, 7, 0x00, 9, 8, 7};
    memcpy(row, argb, sizeof(argb));
    pixels.EndRow(0);
    const uint8* out = pixels.GetBitmap()->RowAt(0);
    const uint8_t bgra[12] = {3, 2, 1, 0x80, 7, 128, 250, 0xFF, 7, 8, 9, 0x00};
    EXPECT_EQ(0, memcmp(out, bgra, sizeof(bgra)));
    OrdRect dirty;
    EXPECT_TRUE(pixels.TakeDirtyRect(&dirty));
    EXPECT_FALSE(pixels.TakeDirtyRect(&dirty));
}

TEST_F(PortTest, PaletteTransparencySurvivesConversion)
{
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        YebPixels pixels(dither);
        ASSERT_TRUE(pixels.Create(4, 1, 8));
        uint8_t table[768] = {};
        table[3] = 255; // index 1 red
        pixels.SetColorTable(table);
        pixels.SetTransparentIndex(0);
        pixels.Erase(0);
        uint8_t* row = pixels.GetRow(0);
        row[0] = 1;
        row[1] = 0;
        row[2] = 1;
        row[3] = 0;
        pixels.EndRow(0);
        const uint8* out = pixels.GetBitmap()->RowAt(0);
        if (dither) {
            EXPECT_EQ(Y_TRANSPARENT_8_BIT, out[1]);
            EXPECT_EQ(Y_TRANSPARENT_8_BIT, out[3]);
            EXPECT_EQ(index_for_color(make_color(255, 0, 0)), out[0]);
        } else {
            EXPECT_EQ(Y_TRANSPARENT_32_BIT.blue, out[4]);
            EXPECT_EQ(Y_TRANSPARENT_32_BIT.alpha, out[7]);
            EXPECT_EQ(255, out[2]); // red
        }
    }
}

TEST_F(PortTest, DitheringAveragesToTheWantedGrey)
{
    const int w = 32, h = 32;
    YebPixels pixels(true);
    ASSERT_TRUE(pixels.Create(w, h, 32));
    for (int y = 0; y < h; y++) {
        uint8_t* row = pixels.GetRow(y);
        for (int x = 0; x < w; x++) {
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 100;
        }
        pixels.EndRow(y);
    }
    const color_map* map = system_colors();
    double sum = 0;
    int distinct = 0;
    int seen[256] = {};
    for (int y = 0; y < h; y++) {
        const uint8* row = pixels.GetBitmap()->RowAt(y);
        for (int x = 0; x < w; x++) {
            const rgb_color& c = map->color_list[row[x]];
            sum += (c.red + c.green + c.blue) / 3.0;
            if (!seen[row[x]]++)
                distinct++;
        }
    }
    EXPECT_NEAR(100.0, sum / (w * h), 3.0);
    EXPECT_GE(distinct, 2); // 100 is not in the palette: a pattern of neighbours
}

TEST_F(PortTest, LinksAreUnderlinedBelowTheBaseline)
{
    YBitmap bitmap(YRect(0, 0, 199, 39), Y_RGB32, true);
    auto* view = new YView(bitmap.Bounds(), "v", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->SetHighColor(255, 255, 255);
    view->FillRect(view->Bounds());
    YebDrawPort port;
    port.SetView(view);
    port.BeginDrawing(nullptr);
    port.SetStyle(Sized(kStyleLink));
    int32_t width = port.TextWidth("link", 4);
    port.DrawText(10, 5, "link", 4, false);
    int32_t line = 5 + port.GetFontAscent() + 1;
    view->Sync();
    bitmap.Unlock();
    for (int32_t x = 10; x <= 10 + width; x++) {
        rgb_color c = bitmap.ColorAt(x, line);
        EXPECT_EQ(0, c.red) << x;
        EXPECT_EQ(255, c.blue) << x; // the link colour
    }
    EXPECT_EQ(255, bitmap.ColorAt(12 + width, line).red);
}

TEST_F(PortTest, InvertedShapesInvert)
{
    YBitmap bitmap(YRect(0, 0, 99, 49), Y_RGB32, true);
    auto* view = new YView(bitmap.Bounds(), "v", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->SetHighColor(255, 255, 255);
    view->FillRect(view->Bounds());
    YebDrawPort port;
    port.SetView(view);
    port.InvertOval(OrdRect(0, 0, 40, 40));
    port.InvertRoundRect(OrdRect(50, 0, 90, 40), 5, 5);
    view->Sync();
    bitmap.Unlock();
    EXPECT_EQ(0, bitmap.ColorAt(20, 20).red);   // inside the oval
    EXPECT_EQ(255, bitmap.ColorAt(1, 1).red);   // outside it, in the corner
    EXPECT_EQ(0, bitmap.ColorAt(70, 20).red);   // inside the rounded rectangle
    EXPECT_EQ(255, bitmap.ColorAt(95, 20).red); // beside it
}

TEST(RenderTest, PageGoldensAt32And8Bits)
{
    std::string page = std::string(TEST_DATA_DIR) + "/page.html";
    for (int depth : {32, 8}) {
        SCOPED_TRACE(depth);
        std::string out = verdan_test::root_path() + "/page" + std::to_string(depth) + ".png";
        int status = -1;
        verdan_test::run_command(verdan_test::bin_path("lbrender") + " --width 640 --depth " + std::to_string(depth)
                + " " + page + " -o " + out,
            &status);
        ASSERT_EQ(0, status);
        std::string error;
        std::unique_ptr<YBitmap> rendered = ReadPng(out, &error);
        ASSERT_NE(nullptr, rendered) << error;
        EXPECT_TRUE(CompareWithGolden(*rendered, "page" + std::to_string(depth)));
    }
}
