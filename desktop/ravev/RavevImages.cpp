/*
 * Computes the logos and button faces as palette indexes, stored row by row from the top left.
 * LogoPixels and ButtonPixels each fill a new vector with one colour and paint over it, so later
 * steps cover earlier ones. ButtonPixels takes the shape of its number from DigitBit. No state is
 * kept between calls, and the pulse view loads the results into Y_CMAP8 bitmaps.
 */
#include "RavevImages.h"

#include "GraphicsDefs.h"

#include <cmath>

namespace ravev {

namespace {

// The digits as rows of four: '#' set.
const char* const kDigits[10][6] = {
    {".##.", "#..#", "#..#", "#..#", "#..#", ".##."},
    {"..#.", ".##.", "..#.", "..#.", "..#.", ".###"},
    {".##.", "#..#", "...#", "..#.", ".#..", "####"},
    {"###.", "...#", ".##.", "...#", "...#", "###."},
    {"#..#", "#..#", "####", "...#", "...#", "...#"},
    {"####", "#...", "###.", "...#", "...#", "###."},
    {".##.", "#...", "###.", "#..#", "#..#", ".##."},
    {"####", "...#", "..#.", "..#.", ".#..", ".#.."},
    {".##.", "#..#", ".##.", "#..#", "#..#", ".##."},
    {".##.", "#..#", "#..#", ".###", "...#", ".##."},
};

uint8 Index(uint8 r, uint8 g, uint8 b)
{
    return index_for_color(r, g, b);
}

}   // namespace

bool DigitBit(int32 digit, int32 column, int32 row)
{
    // Positions outside the pattern count as unset. The table is indexed by row before column:
    // digit 1, column 2, row 0 looks into "..#." and gives true.
    if (digit < 0 || digit > 9 || column < 0 || column > 3 || row < 0 || row > 5)
        return false;
    return kDigits[digit][row][column] == '#';
}

std::vector<uint8> LogoPixels(int32 which)
{
    // A processor package seen from above: pins on all four sides, the die
    // in the middle; the first logo is a grey ceramic package with a gold
    // die, the second a dark package with a copper die and a notch.
    std::vector<uint8> pixels(size_t(kLogoWidth * kLogoHeight), Index(168, 168, 168));
    const uint8 pin = Index(216, 216, 216);
    const uint8 body = which == 0 ? Index(96, 96, 112) : Index(48, 40, 40);
    const uint8 edge = which == 0 ? Index(40, 40, 56) : Index(16, 8, 8);
    const uint8 die = which == 0 ? Index(200, 168, 64) : Index(184, 104, 56);
    const uint8 dieEdge = which == 0 ? Index(136, 104, 24) : Index(120, 56, 24);
    // Row y starts at y * kLogoWidth; a position outside the picture is dropped, as it would
    // otherwise land in another row or outside the vector.
    auto set = [&](int32 x, int32 y, uint8 index) {
        if (x >= 0 && y >= 0 && x < kLogoWidth && y < kLogoHeight)
            pixels[size_t(y * kLogoWidth + x)] = index;
    };
    const int32 left = 8, top = 8, right = 55, bottom = 54;
    // Eleven pins, each two pixels wide, start at x 11, 15 and so on up to 51. With d from 2 to 7
    // they fill rows 2 to 7 above the body and 60 back to 55 below it. left can bound the rows
    // here because it equals top.
    for (int32 i = left + 3; i <= right - 3; i += 4)
        for (int32 k = 0; k < 2; k++) {
            for (int32 d = 2; d < left; d++) {
                set(i + k, d, pin);
                set(i + k, bottom + (left - d), pin);
            }
        }
    for (int32 j = top + 3; j <= bottom - 3; j += 4)
        for (int32 k = 0; k < 2; k++)
            for (int32 d = 2; d < left; d++) {
                set(d, j + k, pin);
                set(right + (left - d), j + k, pin);
            }
    for (int32 y = top; y <= bottom; y++)
        for (int32 x = left; x <= right; x++) {
            bool border = x == left || x == right || y == top || y == bottom;
            set(x, y, border ? edge : body);
        }
    // The die is 24 by 23 pixels and shares the body's centre. It has to follow the body, which
    // would paint over it.
    for (int32 y = 20; y <= 42; y++)
        for (int32 x = 20; x <= 43; x++) {
            bool border = x == 20 || x == 43 || y == 20 || y == 42;
            set(x, y, border ? dieEdge : die);
        }
    // Rows of 5, 4, 3, 2 and 1 pixels form a triangle from (9, 9), just inside the edge; the first
    // logo gets a four-pixel line in the die's colour instead.
    if (which == 1) {
        // The notch of the second package's first pin.
        for (int32 y = 0; y < 5; y++)
            for (int32 x = 0; x < 5 - y; x++)
                set(left + 1 + x, top + 1 + y, edge);
    } else {
        for (int32 d = 0; d < 4; d++)
            set(left + 2 + d, top + 2, die);
    }
    return pixels;
}

std::vector<uint8> ButtonPixels(bool on, int32 number)
{
    const uint8 face = on ? Index(64, 208, 64) : Index(96, 96, 96);
    const uint8 light = on ? Index(176, 255, 176) : Index(200, 200, 200);
    const uint8 shade = on ? Index(0, 104, 0) : Index(48, 48, 48);
    const uint8 rim = Index(0, 0, 0);
    std::vector<uint8> pixels(size_t(kButtonSize * kButtonSize), face);
    for (int32 y = 0; y < kButtonSize; y++)
        for (int32 x = 0; x < kButtonSize; x++) {
            uint8& p = pixels[size_t(y * kButtonSize + x)];
            // The first matching test wins, so the corner at (16, 1) takes the top colour and not
            // the right one. Swapping light and shade for the on face makes it look pressed in.
            if (x == 0 || y == 0 || x == kButtonSize - 1 || y == kButtonSize - 1)
                p = rim;
            else if (x == 1 || y == 1)
                p = on ? shade : light;
            else if (x == kButtonSize - 2 || y == kButtonSize - 2)
                p = on ? light : shade;
        }
    // The patterns are single digits, hence the limit of 9. A digit covers columns 5 to 8 and rows
    // 5 to 10; the top pixel of 1 lands at 5 * 18 + 5 + 2 = 97.
    if (number >= 1 && number <= 9)
        for (int32 row = 0; row < 6; row++)
            for (int32 column = 0; column < 4; column++)
                if (DigitBit(number, column, row))
                    pixels[size_t((5 + row) * kButtonSize + 5 + column)] = 0;
    return pixels;
}

}   // namespace ravev
