/*
 * Draws the cells, counter digits and faces pixel by pixel as colour indexes and hands them out
 * raw or as an 8-bit bitmap. Make picks the drawing function of the set, which paints a fresh
 * Canvas from background to foreground, so later calls cover earlier ones and their order matters.
 * PicturePixels takes the canvas's pixels and MakePicture copies them into a bitmap. Nothing is
 * kept between calls. The index must lie below the picture count of its set, since cells and
 * digits look up tables with it.
 */
#include "MinesPictures.h"

#include "Bitmap.h"

#include <cmath>
#include <cstdlib>

namespace mines {

namespace {

// Colour indexes of the system colour map.
enum : uint8 {
    kBlack = 0x00,
    kDark = 0x0a,
    kGrey = 0x17,
    kRed = 0x2a,
    kWhite = 0x3f,
    kSegment = 0x5d,
    kFaceColour = 0xfa,
};

// The colours of the numbers 1 to 8 on opened cells.
const uint8 kNumberColours[8] = {0x20, 0x39, 0x2a, 0x24, 0x2f, 0x94, 0x00, 0x0f};

// Five by seven glyphs of the cell numbers and the question mark.
const char* const kGlyphs[9][7] = {
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."},
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},
};
const int kQuestionGlyph = 8;

struct Canvas {
    int width;
    int height;
    std::vector<uint8> pixels;

    Canvas(int w, int h, uint8 fill) : width(w), height(h), pixels(size_t(w * h), fill) {}
    // Ignores pixels outside the canvas, so the shapes below need no clipping of their own.
    // Without the test, x = -1 would land on the last pixel of the row above.
    void Set(int x, int y, uint8 c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[size_t(y * width + x)] = c;
    }
    void Fill(int left, int top, int right, int bottom, uint8 c)
    {
        for (int y = top; y <= bottom; y++)
            for (int x = left; x <= right; x++)
                Set(x, y, c);
    }
    // A glyph scaled to w x h at (x0, y0), nearest pixel.
    void Glyph(int glyph, int x0, int y0, int w, int h, uint8 c)
    {
        // Each target pixel finds its source by integer division. At 10 x 14 a glyph dot becomes 2
        // x 2; at 8 x 10 the columns repeat unevenly, x = 0 to 7 reading 0, 0, 1, 1, 2, 3, 3, 4.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (kGlyphs[glyph][y * 7 / h][x * 5 / w] == '#')
                    Set(x0 + x, y0 + y, c);
    }
    // A disc (or a ring of that thickness) about (cx, cy).
    void Disc(double cx, double cy, double r, uint8 c)
    {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (std::hypot(x - cx, y - cy) <= r)
                    Set(x, y, c);
    }
    void Ring(double cx, double cy, double r, double thickness, uint8 c)
    {
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                double d = std::hypot(x - cx, y - cy);
                if (d <= r && d > r - thickness)
                    Set(x, y, c);
            }
    }
    // A raised bevel (white top and left, dark bottom and right) or a sunken
    // one, `size` pixels wide, on the square (0, 0, n - 1, n - 1).
    void Bevel(int n, int size, bool raised)
    {
        uint8 light = raised ? kWhite : kDark, shade = raised ? kDark : kWhite;
        for (int i = 0; i < size; i++) {
            // Light stops one pixel short of shade, so the corners where they meet stay shaded.
            // For n = 16 and i = 0 shade covers 0 to 15 and light 0 to 14, which leaves (15, 0)
            // and (0, 15) to shade.
            for (int k = i; k < n - i; k++) {
                Set(k, n - 1 - i, shade);
                Set(n - 1 - i, k, shade);
            }
            for (int k = i; k < n - 1 - i; k++) {
                Set(k, i, light);
                Set(i, k, light);
            }
        }
    }
};

// ---- cells

Canvas OpenedCell(uint8 ground = kGrey)
{
    Canvas c(16, 16, ground);
    c.Fill(0, 0, 15, 0, kDark);
    c.Fill(0, 0, 0, 15, kDark);
    return c;
}

Canvas CoveredCell()
{
    Canvas c(16, 16, kGrey);
    c.Bevel(16, 2, true);
    return c;
}

void Mine(Canvas& c)
{
    // Spikes, the body and a highlight.
    c.Fill(3, 8, 13, 8, kBlack);
    c.Fill(8, 3, 8, 13, kBlack);
    for (int i = -3; i <= 3; i++) {
        c.Set(8 + i, 8 + i, kBlack);
        c.Set(8 + i, 8 - i, kBlack);
    }
    // The disc covers the middle of the spikes, and the highlight has to follow it to stay
    // visible.
    c.Disc(8, 8, 3.6, kBlack);
    c.Fill(6, 6, 7, 7, kWhite);
}

Canvas Cell(int index)
{
    switch (index) {
        case 0:
            return OpenedCell();
        case 9:
            return CoveredCell();
        case 10: {
            Canvas c = CoveredCell();
            c.Fill(8, 3, 8, 10, kBlack);
            // The rows start at x = 6, 5, 4, 5, 6 and end at 7, against the pole at 8, so the flag
            // is widest in its middle row.
            for (int row = 0; row < 5; row++)   // the flag, pointing left
                c.Fill(8 - (row < 3 ? row + 1 : 5 - row) - 1, 3 + row, 7, 3 + row, kRed);
            c.Fill(6, 10, 10, 10, kBlack);
            c.Fill(4, 11, 12, 12, kBlack);
            return c;
        }
        case 11: {
            Canvas c = CoveredCell();
            c.Glyph(kQuestionGlyph, 4, 3, 8, 10, kBlack);
            return c;
        }
        case 12: {
            Canvas c = OpenedCell();
            Mine(c);
            return c;
        }
        case 13: {
            Canvas c = OpenedCell(kRed);
            Mine(c);
            return c;
        }
        case 14: {
            Canvas c = OpenedCell();
            Mine(c);
            // Two diagonals, each two pixels wide, cross over the mine: row 2 paints x = 2, 3 and
            // 12, 13; row 13 paints 13, 14 and 1, 2.
            for (int i = 2; i <= 13; i++) {
                c.Set(i, i, kRed);
                c.Set(i + 1, i, kRed);
                c.Set(15 - i, i, kRed);
                c.Set(14 - i, i, kRed);
            }
            return c;
        }
        default: {
            Canvas c = OpenedCell();
            // Indexes 1 to 8 land here. The glyph and colour tables start at the number 1, hence
            // index - 1: cell 3 takes entry 2 of both.
            c.Glyph(index - 1, 3, 1, 10, 14, kNumberColours[index - 1]);
            return c;
        }
    }
}

// ---- counter digits

enum Segment { kTop, kUpperLeft, kUpperRight, kMiddle, kLowerLeft, kLowerRight, kBottom };

// Segments a to g of each picture: 0 to 9, minus, P, A, U, S, E, D.
const char* const kSegments[kDigitPictures] = {
    "1110111", "0010010", "1011101", "1011011", "0111010", "1101011", "1101111", "1010010", "1111111",
    "1111011", "0001000", "1111100", "1111110", "0110111", "1101011", "1101101", "1110111",
};

Canvas Digit(int index)
{
    Canvas c(16, 23, kBlack);
    c.Fill(13, 0, 15, 22, kWhite);
    // The glyph's 11 x 21 pixels start at (1, 1); segments are three pixels
    // thick, with mitred ends that leave the corners between them free.
    auto horizontal = [&](int cy) {
        // The centre row of a segment is the longest: dy = 0 paints x = 3 to 9, dy = -1 and 1 only
        // 4 to 8.
        for (int dy = -1; dy <= 1; dy++)
            for (int x = 2; x <= 10; x++)
                if (std::min(x - 2, 10 - x) >= std::abs(dy) + 1)
                    c.Set(x, cy + dy, kSegment);
    };
    auto vertical = [&](int cx, int y0, int y1) {
        for (int dx = -1; dx <= 1; dx++)
            for (int y = y0; y <= y1; y++)
                if (std::min(y - y0, y1 - y) >= std::abs(dx) + 1)
                    c.Set(cx + dx, y, kSegment);
    };
    // The Segment values are positions in this string, so the enum's order and the strings must
    // change together. Picture 7, "1010010", lights the top and the two right segments.
    const char* on = kSegments[index];
    if (on[kTop] == '1')
        horizontal(2);
    if (on[kUpperLeft] == '1')
        vertical(2, 2, 11);
    if (on[kUpperRight] == '1')
        vertical(10, 2, 11);
    if (on[kMiddle] == '1')
        horizontal(11);
    if (on[kLowerLeft] == '1')
        vertical(2, 11, 20);
    if (on[kLowerRight] == '1')
        vertical(10, 11, 20);
    if (on[kBottom] == '1')
        horizontal(20);
    return c;
}

// ---- faces

Canvas Face(int index)
{
    Canvas c(32, 26, kWhite);
    c.Fill(0, 0, 25, 25, kGrey);
    Canvas button(26, 26, kGrey);
    // Only the pressed face, index 1, gets a sunken bevel; the shift below moves its drawing one
    // pixel right and down to match.
    button.Bevel(26, 2, index != 1);
    for (int y = 0; y < 26; y++)
        for (int x = 0; x < 26; x++)
            c.Set(x, y, button.pixels[size_t(y * 26 + x)]);
    int shift = index == 1 ? 1 : 0;
    // 12.5 is the middle of the pixels 0 to 25. The eyes mirror about it too: 9 and 10 on the left
    // answer 15 and 16 on the right.
    double cx = 12.5 + shift, cy = 12.5 + shift;
    c.Disc(cx, cy, 9, kFaceColour);
    c.Ring(cx, cy, 9, 1, kBlack);
    int ex = 9 + shift, ey = 9 + shift;   // the left eye; the right is 6 further
    auto arc = [&](double ax, double ay, double r, bool lower) {
        for (int y = 0; y < 26; y++)
            for (int x = 0; x < 26; x++) {
                double d = std::hypot(x - ax, y - ay);
                // Keeps only the part of the ring more than 1.5 beyond ay, so the arc ends short
                // of a half circle. For face 0, ay = 13 and r = 5.5 leave rows 15 to 18.
                bool side = lower ? y > ay + 1.5 : y < ay - 1.5;
                if (d <= r && d > r - 1.3 && side)
                    c.Set(x, y, kBlack);
            }
    };
    switch (index) {
        case 0:
        case 1:
            c.Fill(ex, ey, ex + 1, ey + 1, kBlack);
            c.Fill(ex + 6, ey, ex + 7, ey + 1, kBlack);
            arc(cx, cy + 0.5, 5.5, true);
            break;
        case 2:
            c.Fill(ex - 1, ey - 1, ex + 1, ey + 2, kBlack);
            c.Fill(ex + 6, ey - 1, ex + 8, ey + 2, kBlack);
            c.Ring(cx, cy + 4.5, 2.6, 1.2, kBlack);
            break;
        case 3:
            c.Fill(ex - 2, ey, ex + 2, ey + 2, kBlack);
            c.Fill(ex + 5, ey, ex + 9, ey + 2, kBlack);
            c.Fill(ex + 2, ey, ex + 5, ey, kBlack);
            c.Set(ex - 3, ey - 1, kBlack);
            c.Set(ex + 10, ey - 1, kBlack);
            arc(cx, cy + 0.5, 5.5, true);
            break;
        case 4:
            for (int i = -1; i <= 1; i++) {
                c.Set(ex + i, ey + i, kBlack);
                c.Set(ex + i, ey - i, kBlack);
                c.Set(ex + 7 + i, ey + i, kBlack);
                c.Set(ex + 7 + i, ey - i, kBlack);
            }
            // The centre lies 9 below the face's and only the upper part is drawn, so the mouth
            // curves down at its ends, on rows 17 to 19.
            arc(cx, cy + 9, 5.5, false);
            break;
        default:
            break;
    }
    return c;
}

Canvas Make(PictureSet set, int index)
{
    switch (set) {
        case PictureSet::Cell:
            return Cell(index);
        case PictureSet::Digit:
            return Digit(index);
        case PictureSet::Face:
            return Face(index);
    }
    return Canvas(1, 1, kWhite);
}

}   // namespace

// The sizes given here and by PictureHeight must equal those of the canvases built above, as
// MakePicture walks the pixels by them; a wrong width would shear the picture or read past the
// end.
int PictureWidth(PictureSet set)
{
    return set == PictureSet::Face ? 32 : 16;
}

int PictureHeight(PictureSet set)
{
    switch (set) {
        case PictureSet::Cell:
            return 16;
        case PictureSet::Digit:
            return 23;
        case PictureSet::Face:
            return 26;
    }
    return 0;
}

std::vector<uint8> PicturePixels(PictureSet set, int index)
{
    return Make(set, index).pixels;
}

std::unique_ptr<YBitmap> MakePicture(PictureSet set, int index)
{
    int w = PictureWidth(set), h = PictureHeight(set);
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, float(w - 1), float(h - 1)), Y_CMAP8);
    std::vector<uint8> pixels = PicturePixels(set, index);
    // The rows of the bitmap may be padded.
    std::vector<uint8> rows(size_t(bitmap->BytesPerRow() * h), 0);
    // Row y starts at y * BytesPerRow() in the bitmap but at y * w in the canvas. With 20 bytes a
    // row and w = 16, pixel (3, 2) would move from 35 to 43.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows[size_t(y * bitmap->BytesPerRow() + x)] = pixels[size_t(y * w + x)];
    bitmap->SetBits(rows.data(), int32(rows.size()), 0, Y_CMAP8);
    return bitmap;
}

}   // namespace mines
