/*
 * Fills the grid with a named starting pattern. Cells are only ever switched on, and only in copy
 * 0, which the first generation reads, so the grid must be cleared and rand() seeded beforehand.
 * Most patterns are still blocks, which stay unchanged until gliders or random cells disturb them.
 */
#include "Simulation.h"

#include <cstdlib>
#include <cstring>

const char* const kLifeScenarios[] = {
    "primordial soup",
    "glider attack",
    "rain forest",
    "shock wave",
    "Yeb logo",
    nullptr,
};

namespace {

// There is no range check: x must be 0-1023 and y 0-747. The + 1 skips the wrap row and word, so x
// = 9 lands in word 2, bit 24.
void set(int x, int y)
{
    gLifeGrid[0][y + 1][x / 8 + 1] |= life_cell_bit(x);
}

int r(int m)
{
    return (rand() >> 4) % m;
}

void block(int x, int y)
{
    set(x, y);
    set(x + 1, y);
    set(x + 1, y + 1);
    set(x, y + 1);
}

// The logo's letters on a grid of 5 x 7 squares, each 40 x 60 pixels.
const char* const kGlyphs[3][7] = {
    {"X...X", "X...X", ".X.X.", "..X..", "..X..", "..X..", "..X.."},
    {".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXXX"},
    {"X....", "X....", "X.XX.", "XX..X", "X...X", "X...X", "XXXX."},
};

}   // namespace

bool life_logo_pixel(int x, int y)
{
    // Three letters of 200 x 420 pixels with gaps of 40, centred.
    const int left = (704 - (3 * 200 + 2 * 40)) / 2;
    const int top = (548 - 420) / 2;
    int gx = x - left, gy = y - top;
    // Negative gx must go first, since -1 / 240 is 0 and would count as the first letter.
    if (gx < 0 || gy < 0 || gy >= 420)
        return false;
    // A letter and its gap take 240 pixels: gx = 250 is letter 1, pixel 10, glyph column 0.
    int letter = gx / 240;
    int within = gx % 240;
    if (letter > 2 || within >= 200)
        return false;
    return kGlyphs[letter][gy / 60][within / 40] == 'X';
}

void LoadScenario(const char* name)
{
    // A null or unknown name leaves the grid as it was.
    if (name == nullptr)
        return;
    if (strcmp(name, "primordial soup") == 0) {
        for (int y = 0; y < kLifeRows; y++) {
            for (int x = 0; x < kLifeColumns; x++) {
                if (r(100) < 40)
                    set(x, y);
            }
        }
    } else if (strcmp(name, "glider attack") == 0) {
        for (int by = 0; by < 550; by += 20) {
            for (int bx = 0; bx < 1004; bx += 20) {
                // An offset of at most 15 plus a width of 3 stays within 18 of the 20 cells, so
                // neighbouring gliders start apart.
                int x0 = bx + r(16), y0 = by + r(16);
                set(x0 + 1, y0);
                set(x0, y0 + 2);
                set(x0 + 1, y0 + 2);
                set(x0 + 2, y0 + 2);
                // Odd rows of gliders travel down and right, even rows down and left.
                if ((by / 20) % 2 == 1)
                    set(x0 + 2, y0 + 1);
                else
                    set(x0, y0 + 1);
            }
        }
        // Shifts of 0 or 1 at a spacing of 5 leave at least two dead cells between blocks, which
        // keeps them still.
        for (int y = 600; y < 700; y += 5) {
            for (int x = 0; x < 1019; x += 5) {
                int bx = x + r(2);   // x is drawn before y
                block(bx, y + r(2));
            }
        }
    } else if (strcmp(name, "rain forest") == 0) {
        for (int y = 0; y < 745; y += 5) {
            for (int x = 0; x < 1024; x += 4)
                block(x, y + r(2));
        }
        // Random cells in column 0 are what sets the still field moving.
        for (int y = 300; y < 450; y++) {
            if (r(100) < 10)
                set(0, y);
        }
    } else if (strcmp(name, "shock wave") == 0) {
        // One glider heading down and right into the blocks that begin at row 100.
        int x0 = 450 + r(16), y0 = 50 + r(16);
        set(x0 + 1, y0);
        set(x0 + 2, y0 + 1);
        set(x0, y0 + 2);
        set(x0 + 1, y0 + 2);
        set(x0 + 2, y0 + 2);
        for (int y = 100; y < 648; y += 4) {
            // One shift for the whole row keeps its blocks evenly spaced.
            int s = r(2);
            for (int x = s; x < 1020; x += 4)
                block(x, y);
        }
    } else if (strcmp(name, "Yeb logo") == 0) {
        for (int y = 0; y < 548; y += 4) {
            for (int x = 0; x < 704; x += 3) {
                if (life_logo_pixel(x, y))
                    block(x + 150, y + 130);
            }
        }
        for (int y = 0; y < kLifeRows; y++) {
            for (int x = 0; x < kLifeColumns; x++) {
                // r() is drawn only for cells in the border.
                if ((x < 51 || x > 973 || y < 21 || y > 727) && r(100) < 40)
                    set(x, y);
            }
        }
    }
}
