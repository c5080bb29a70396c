// The system palette, its inversion table, colour spaces and YBitmap.

#include <Bitmap.h>
#include <GraphicsDefs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

int32 Brightness(rgb_color c)
{
    return c.red * 30 + c.green * 59 + c.blue * 11;
}

TEST(PaletteTest, LayoutAndTransparentIndex)
{
    const color_map* map = system_colors();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->color_list[0], make_color(0, 0, 0));
    EXPECT_EQ(map->color_list[63], make_color(255, 255, 255));
    EXPECT_EQ(map->color_list[255], Y_TRANSPARENT_32_BIT);
    // Grays rise from black; the colours of 0-254 are distinct.
    for (int i = 1; i < 32; i++)
        EXPECT_GT(map->color_list[i].red, map->color_list[i - 1].red);
    std::set<uint32> seen;
    for (int i = 0; i < 255; i++) {
        rgb_color c = map->color_list[i];
        EXPECT_EQ(c.alpha, 255) << i;
        EXPECT_TRUE(seen.insert(c.red << 16 | c.green << 8 | c.blue).second) << "index " << i;
    }
    EXPECT_EQ(index_for_color(Y_TRANSPARENT_32_BIT), Y_TRANSPARENT_8_BIT);
}

TEST(PaletteTest, InversionTableFindsNearestAndNeverTransparent)
{
    const color_map* map = system_colors();
    for (int rgb = 0; rgb < 32768; rgb++)
        ASSERT_NE(map->inversion_map[rgb], Y_TRANSPARENT_8_BIT) << rgb;
    // Every palette colour maps back to itself, unless another palette
    // colour shares its 15-bit cell (gray 248 and white do).
    auto cell = [](rgb_color c) { return (c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3; };
    int32 shared = 0;
    for (int i = 0; i < 255; i++) {
        rgb_color c = map->color_list[i];
        uint8 j = index_for_color(c);
        if (j != i) {
            EXPECT_EQ(cell(map->color_list[j]), cell(c)) << "index " << i;
            shared++;
        }
    }
    EXPECT_LE(shared, 4);
    EXPECT_EQ(index_for_color(make_color(255, 255, 255)), 63);
    EXPECT_EQ(index_for_color(make_color(0, 0, 0)), 0);
    EXPECT_EQ(index_for_color(make_color(255, 0, 0)), 42);
    EXPECT_EQ(color_for_index(index_for_color(make_color(250, 250, 3))), make_color(255, 255, 0));
}

// The colours the system's own pictures expect at their indices.
TEST(PaletteTest, IndicesTheSystemPicturesUse)
{
    auto c = [](int i) { return color_for_index(uint8(i)); };
    auto isGray = [](rgb_color x) { return x.red == x.green && x.green == x.blue; };
    // Minesweeper-style tiles: grey 0x17 between dark 0x0a and white 0x3f.
    EXPECT_TRUE(isGray(c(0x17)));
    EXPECT_LT(Brightness(c(0x0a)), Brightness(c(0x17)));
    EXPECT_LT(Brightness(c(0x17)), Brightness(c(0x3f)));
    // Digit colours: blue, green, red, dark blue, dark red, teal.
    EXPECT_GT(c(0x20).blue, 200);
    EXPECT_EQ(c(0x20).red, 0);
    EXPECT_GT(c(0x39).green, 100);
    EXPECT_EQ(c(0x39).red + c(0x39).blue, 0);
    EXPECT_GT(c(0x2a).red, 200);
    EXPECT_EQ(c(0x2a).green + c(0x2a).blue, 0);
    EXPECT_LT(c(0x24).blue, c(0x20).blue);
    EXPECT_LT(c(0x2f).red, c(0x2a).red);
    EXPECT_EQ(c(0x94), make_color(0, 153, 153));
    EXPECT_GT(c(0x5d).red, 200);   // seven-segment red
    EXPECT_EQ(c(0xfa), make_color(255, 255, 0));   // the yellow face
    // The status bar's blue shades darken from 96 to 212, then 36.
    const int shades[] = {30, 96, 134, 173, 212};
    for (int i = 1; i < 5; i++) {
        EXPECT_LT(Brightness(c(shades[i])), Brightness(c(shades[i - 1])));
        EXPECT_GT(c(shades[i]).blue, c(shades[i]).red);
    }
    EXPECT_EQ(c(36).red + c(36).green, 0);
}

TEST(ColorSpaceTest, SizesAndRows)
{
    int32 bits = 0;
    EXPECT_EQ(bytes_per_pixel(Y_CMAP8, &bits), 1u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(bytes_per_pixel(Y_RGB32), 4u);
    EXPECT_EQ(bytes_per_pixel(Y_RGB24), 3u);
    EXPECT_EQ(bytes_per_pixel(Y_RGB15), 2u);
    EXPECT_EQ(bytes_per_pixel(Y_GRAY1, &bits), 0u);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(bytes_per_row_for(Y_CMAP8, 13), 16);
    EXPECT_EQ(bytes_per_row_for(Y_RGB24, 5), 16);
    EXPECT_EQ(bytes_per_row_for(Y_GRAY1, 33), 8);
    EXPECT_FALSE(bitmaps_support_space(color_space(0x7777)));
    EXPECT_EQ(Y_CMAP8, 4u);
    EXPECT_EQ(Y_RGB32, 8u);
    EXPECT_EQ(Y_RGBA32, 0x2008u);
    EXPECT_EQ(Y_RGB32_BIG, 0x1008u);
    EXPECT_EQ(Y_RGBA32_BIG, 0x3008u);
}

TEST(BitmapTest, GeometryAndErrors)
{
    YBitmap b(YRect(0, 0, 9, 4), Y_CMAP8);
    ASSERT_EQ(b.InitCheck(), Y_OK);
    EXPECT_EQ(b.Width(), 10);
    EXPECT_EQ(b.Height(), 5);
    EXPECT_EQ(b.BytesPerRow(), 12);
    EXPECT_EQ(b.BitsLength(), 60);
    EXPECT_EQ(b.ColorSpace(), Y_CMAP8);
    EXPECT_FALSE(b.AcceptsViews());
    YBitmap views(YRect(0, 0, 599, 2399), Y_CMAP8, true);
    EXPECT_TRUE(views.AcceptsViews());
    EXPECT_EQ(views.BytesPerRow(), 600);
    YBitmap wide(YRect(0, 0, 9, 0), Y_BITMAP_CLEAR_TO_WHITE, Y_RGB32, 64);
    EXPECT_EQ(wide.BytesPerRow(), 64);
    EXPECT_EQ(wide.ColorAt(9, 0), make_color(255, 255, 255));
    EXPECT_EQ(YBitmap(YRect(0, 0, 9, 0), 0, Y_RGB32, 8).InitCheck(), Y_BAD_VALUE);
    EXPECT_EQ(YBitmap(YRect(), Y_RGB32).InitCheck(), Y_BAD_VALUE);
    EXPECT_EQ(YBitmap(YRect(0, 0, 1, 1), color_space(99)).InitCheck(), Y_BAD_VALUE);
    EXPECT_TRUE(b.Lock());
    EXPECT_TRUE(b.IsLocked());
    b.Unlock();
    EXPECT_FALSE(b.IsLocked());
}

TEST(BitmapTest, SetBitsCopiesOrConverts)
{
    // Rows of a 16 x 2 8-bit picture, copied byte for byte.
    uint8 pixels[32];
    for (int i = 0; i < 32; i++)
        pixels[i] = uint8(i);
    YBitmap b8(YRect(0, 0, 15, 1), Y_CMAP8);
    ASSERT_EQ(b8.SetBits(pixels, 32, 0, Y_CMAP8), Y_OK);
    EXPECT_EQ(std::memcmp(b8.Bits(), pixels, 32), 0);
    // Offset and a length past the end.
    ASSERT_EQ(b8.SetBits(pixels, 100, 30, Y_CMAP8), Y_OK);
    EXPECT_EQ(b8.RowAt(1)[14], 0);
    EXPECT_EQ(b8.RowAt(1)[15], 1);

    // 8-bit data into a 32-bit bitmap goes through the palette, transparent
    // index included.
    YBitmap b32(YRect(0, 0, 3, 1), Y_RGB32);
    uint8 indexed[8] = {0, 63, 42, Y_TRANSPARENT_8_BIT, 0x20, 0x39, 0x17, 0};
    ASSERT_EQ(b32.SetBits(indexed, 8, 0, Y_CMAP8), Y_OK);
    EXPECT_EQ(b32.ColorAt(0, 0), make_color(0, 0, 0));
    EXPECT_EQ(b32.ColorAt(1, 0), make_color(255, 255, 255));
    EXPECT_EQ(b32.ColorAt(3, 0), Y_TRANSPARENT_32_BIT);
    EXPECT_EQ(b32.ColorAt(2, 1), color_for_index(0x17));
    // And back.
    YBitmap back(YRect(0, 0, 3, 1), Y_CMAP8);
    ASSERT_EQ(back.SetBits(b32.Bits(), b32.BitsLength(), 0, Y_RGB32), Y_OK);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(back.RowAt(i / 4)[i % 4], indexed[i]) << i;
    // 24-bit rows padded to 4 bytes: 3 pixels = 9 bytes + 3 padding.
    uint8 rgb24[24] = {};
    rgb24[0] = 10, rgb24[1] = 20, rgb24[2] = 30;    // B G R of (0, 0)
    rgb24[12] = 1, rgb24[13] = 2, rgb24[14] = 3;    // (0, 1)
    YBitmap b3(YRect(0, 0, 2, 1), Y_RGB32);
    ASSERT_EQ(b3.SetBits(rgb24, 24, 0, Y_RGB24), Y_OK);
    EXPECT_EQ(b3.ColorAt(0, 0), make_color(30, 20, 10));
    EXPECT_EQ(b3.ColorAt(0, 1), make_color(3, 2, 1));
    EXPECT_EQ(b3.SetBits(nullptr, 4, 0, Y_RGB24), Y_BAD_VALUE);
    EXPECT_EQ(b3.SetBits(rgb24, 4, -1, Y_RGB24), Y_BAD_VALUE);
}

TEST(BitmapTest, ThirtyTwoBitRowsTakeTheNearestIndexOfEveryColour)
{
    // Every colour the inversion table tells apart, with the low bits and
    // the alpha byte varied (they never change the index), then the
    // transparent word and words one byte away from it.
    std::vector<uint8> words;
    std::vector<uint8> expected;
    for (uint32 rgb = 0; rgb < 32768; rgb++) {
        uint8 red = uint8(((rgb >> 10) << 3) | (rgb % 8));
        uint8 green = uint8((((rgb >> 5) & 31) << 3) | ((rgb / 8) % 8));
        uint8 blue = uint8(((rgb & 31) << 3) | ((rgb / 64) % 8));
        words.insert(words.end(), {blue, green, red, uint8(rgb * 37)});
        expected.push_back(system_colors()->inversion_map[rgb]);
    }
    const uint8 magic[4] = {0x77, 0x74, 0x77, 0};
    words.insert(words.end(), magic, magic + 4);
    expected.push_back(Y_TRANSPARENT_8_BIT);
    for (int byte = 0; byte < 4; byte++) {
        uint8 near[4] = {0x77, 0x74, 0x77, 0};
        near[byte] ^= 1;
        words.insert(words.end(), near, near + 4);
        expected.push_back(system_colors()->inversion_map[((near[2] >> 3) << 10) | ((near[1] >> 3) << 5) | (near[0] >> 3)]);
    }
    int32 count = int32(expected.size());
    YBitmap wide(YRect(0, 0, float(count - 1), 0), Y_RGB32);
    ASSERT_EQ(wide.SetBits(words.data(), int32(words.size()), 0, Y_RGB32), Y_OK);
    YBitmap narrow(YRect(0, 0, float(count - 1), 0), Y_CMAP8);
    ASSERT_EQ(narrow.ImportBits(&wide), Y_OK);
    for (int32 i = 0; i < count; i++)
        ASSERT_EQ(narrow.RowAt(0)[i], expected[i]) << "pixel " << i;
}

TEST(BitmapTest, EveryColourSpaceKeepsPrimaries)
{
    const color_space spaces[] = {Y_RGB32, Y_RGBA32, Y_RGB32_BIG, Y_RGBA32_BIG, Y_RGB24,
        Y_RGB24_BIG, Y_RGB16, Y_RGB16_BIG, Y_RGB15, Y_RGBA15, Y_RGB15_BIG, Y_RGBA15_BIG, Y_CMAP8};
    const rgb_color colors[] = {make_color(0, 0, 0), make_color(255, 255, 255),
        make_color(255, 0, 0), make_color(0, 255, 0), make_color(0, 0, 255)};
    for (color_space space : spaces) {
        SCOPED_TRACE(space);
        YBitmap b(YRect(0, 0, 4, 0), space);
        for (int i = 0; i < 5; i++)
            b.SetColorAt(i, 0, colors[i]);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(b.ColorAt(i, 0), colors[i]);
        // Converting to 32 bits through ImportBits gives the same colours.
        YBitmap wide(YRect(0, 0, 4, 0), Y_RGB32);
        ASSERT_EQ(wide.ImportBits(&b), Y_OK);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(wide.ColorAt(i, 0), colors[i]);
    }
}

}   // namespace

// A copy starting at negative coordinates on either side loses the part
// outside and keeps the rest in place.
TEST(Bitmap, ImportBitsClipsNegativeStarts)
{
    YBitmap source(YRect(0, 0, 3, 3), Y_GRAY8);
    for (int32 y = 0; y < 4; y++)
        for (int32 x = 0; x < 4; x++)
            source.RowAt(y)[x] = uint8(10 * y + x);
    struct Case {
        YPoint from, to;
        int32 x, y;        // a target pixel
        int32 expected;    // its source value, -1 when untouched (0xff)
    } cases[] = {
        {YPoint(-1, 0), YPoint(0, 0), 1, 0, 0},     // source column -1 is cut
        {YPoint(-1, 0), YPoint(0, 0), 0, 0, -1},
        {YPoint(0, 0), YPoint(-2, 0), 0, 0, 2},     // target columns -2, -1 cut
        {YPoint(0, -1), YPoint(0, 0), 0, 1, 0},
        {YPoint(0, 0), YPoint(0, -3), 0, 0, 30},
        {YPoint(-1, -1), YPoint(-1, -1), 0, 0, 0},
        {YPoint(1, 1), YPoint(-1, 0), 0, 0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << ","
                                        << c.to.y);
        YBitmap target(YRect(0, 0, 3, 3), Y_GRAY8);
        std::memset(target.Bits(), 0xff, target.BitsLength());
        ASSERT_EQ(target.ImportBits(&source, c.from, c.to, 4, 4), Y_OK);
        EXPECT_EQ(target.RowAt(c.y)[c.x], c.expected < 0 ? 0xff : c.expected);
    }
}

// 8-bit rows to 32 bits: long runs of one index (whose index changes from
// run to run), single pixels among them, noise and the transparent index,
// copied whole and in parts that start and end anywhere, each pixel its
// palette colour and nothing beside the part written.
// Every index in every place of a step: rows of all 256 indices, shifted by
// each offset and cut to each length up to two steps of 64 and more, over a
// background with a few other pixels, each pixel its palette colour and
// nothing written past the row's end.
TEST(Bitmap, EveryIndexBecomesItsPaletteColourWhereverItStands)
{
    const int32 width = 600;
    YBitmap source(YRect(0, 0, width - 1, 0), Y_CMAP8);
    uint8* row = source.RowAt(0);
    for (int32 x = 0; x < width; x++) {
        if (x < 300)
            row[x] = uint8(x * 7 + 3);             // all 256, in a stride
        else if (x < 450)
            row[x] = (x % 23 == 0) ? 200 : 45;     // a background, a few others
        else
            row[x] = uint8(x);                      // all 256 again, in order
    }
    const rgb_color* list = system_colors()->color_list;
    for (int32 from : {0, 1, 17, 63, 64, 250, 299, 300, 301, 420}) {
        for (int32 count : {1, 15, 16, 17, 63, 64, 65, 127, 128, 150}) {
            if (from + count > width)
                continue;
            SCOPED_TRACE(testing::Message() << from << " x " << count);
            YBitmap target(YRect(0, 0, 159, 0), Y_RGB32);
            std::memset(target.Bits(), 0x5a, target.BitsLength());
            ASSERT_EQ(target.ImportBits(&source, YPoint(from, 0), YPoint(0, 0), count, 1), Y_OK);
            const uint8* out = target.RowAt(0);
            for (int32 x = 0; x < 160; x++) {
                uint32 got = out[x * 4] | out[x * 4 + 1] << 8 | out[x * 4 + 2] << 16
                    | uint32(out[x * 4 + 3]) << 24;
                rgb_color c = list[row[from + std::min(x, count - 1)]];
                uint32 want = x >= count ? 0x5a5a5a5au
                    : uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16
                        | uint32(c.alpha) << 24;
                ASSERT_EQ(got, want) << "pixel " << x;
            }
        }
    }
}

TEST(Bitmap, EightBitRowsBecomeTheirPaletteColours)
{
    const int32 width = 300;
    YBitmap source(YRect(0, 0, width - 1, 0), Y_CMAP8);
    uint8* row = source.RowAt(0);
    uint32 seed = 12345;
    for (int32 x = 0; x < width; x++) {
        seed = seed * 1103515245u + 12345u;
        uint8 noise = uint8(seed >> 16);
        if (x < 70)
            row[x] = 63;                             // a background
        else if (x < 140)
            row[x] = (x % 9 == 0) ? 0 : 63;          // text pixels in it
        else if (x < 200)
            row[x] = 30;                             // another background
        else if (x < 260)
            row[x] = noise;                          // every kind of index
        else
            row[x] = (x % 5 == 0) ? Y_TRANSPARENT_8_BIT : 30;
    }
    const rgb_color* list = system_colors()->color_list;
    struct Case {
        int32 from, to, count;
    } cases[] = {
        {0, 0, width}, {1, 0, width - 1}, {0, 3, width - 3}, {31, 7, 250}, {33, 0, 32},
        {64, 64, 33}, {139, 2, 63}, {250, 0, 50}, {5, 9, 1}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " x " << c.count);
        YBitmap target(YRect(0, 0, width - 1, 0), Y_RGB32);
        std::memset(target.Bits(), 0x5a, target.BitsLength());
        ASSERT_EQ(target.ImportBits(&source, YPoint(c.from, 0), YPoint(c.to, 0), c.count, 1),
            Y_OK);
        const uint8* out = target.RowAt(0);
        for (int32 x = 0; x < width; x++) {
            SCOPED_TRACE(x);
            const uint8* p = out + x * 4;
            if (x < c.to || x >= c.to + c.count) {
                EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | uint32(p[3]) << 24, 0x5a5a5a5au);
                continue;
            }
            rgb_color want = list[row[c.from + x - c.to]];
            EXPECT_EQ(p[0], want.blue);
            EXPECT_EQ(p[1], want.green);
            EXPECT_EQ(p[2], want.red);
            EXPECT_EQ(p[3], want.alpha);
        }
        if (HasFailure())
            break;
    }
}

// Rows of antialiased text: grays of the ramp (and a few other colours)
// over a white, a gray and a coloured background, the background changing
// along the row, each pixel its palette colour.
TEST(Bitmap, TextRowsOfGraysBecomeTheirPaletteColours)
{
    const int32 width = 512;
    YBitmap source(YRect(0, 0, width - 1, 2), Y_CMAP8);
    uint32 seed = 777;
    const uint8 backgrounds[] = {63, 20, 45};
    for (int32 y = 0; y < 3; y++) {
        uint8* row = source.RowAt(y);
        for (int32 x = 0; x < width; x++) {
            seed = seed * 1103515245u + 12345u;
            uint32 r = seed >> 16;
            // The background changes every 160 pixels.
            uint8 background = backgrounds[(y + x / 160) % 3];
            if (r % 4 != 0)
                row[x] = background;
            else if (r % 32 != 4)
                row[x] = uint8((r >> 5) % 32);         // a gray of the ramp
            else
                row[x] = uint8(r >> 8);                // any other index
        }
        // A whole step of one gray, and one of a single other index.
        std::memset(row + 64, 12, 32);
        std::memset(row + 320, 200, 32);
    }
    const rgb_color* list = system_colors()->color_list;
    YBitmap target(YRect(0, 0, width - 1, 2), Y_RGB32);
    ASSERT_EQ(target.ImportBits(&source, YPoint(0, 0), YPoint(0, 0), width, 3), Y_OK);
    for (int32 y = 0; y < 3; y++) {
        const uint8* out = target.RowAt(y);
        for (int32 x = 0; x < width; x++) {
            rgb_color want = list[source.RowAt(y)[x]];
            uint32 got = out[x * 4] | out[x * 4 + 1] << 8 | out[x * 4 + 2] << 16
                | uint32(out[x * 4 + 3]) << 24;
            ASSERT_EQ(got, uint32(want.blue) | uint32(want.green) << 8 | uint32(want.red) << 16
                    | uint32(want.alpha) << 24)
                << "row " << y << " pixel " << x << " index " << int(source.RowAt(y)[x]);
        }
    }
}
