/*
 * Turns brightness levels from 0 to 255 into colours for eight ramps, fills shaded triangles with
 * them and draws the world's cells as a 256 by 256 map picture. Each ramp is kept twice: as 32-bit
 * pixels, and as 2 by 2 patterns of palette indexes whose mix comes near the wanted colour on an
 * 8-bit target. The triangle fill reads these shared tables without checking that they are filled,
 * so fl_build_ramps has to run before it; the map drawing calls it itself. The matching of palette
 * colours is the costly part and is done once per ramp and level.
 */
#include "FlightRamps.h"

#include "FlightWorld.h"
#include "GraphicsDefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Red, green and blue on a 16-bit scale; the row number is the ramp number that the fill and the
// cells' surfaces use.
const uint16_t kFlRampColours[8][3] = {
    {27250, 27250, 65500}, {60000, 45000, 15000}, {35000, 65000, 35000}, {25000, 50000, 25000},
    {65000, 65000, 65000}, {65000, 35000, 30000}, {65000, 65000, 5000}, {65000, 5000, 65000},
};

fl_ramp gFlRamps32[8];
fl_ramp gFlRamps8[8];
uint8_t gFlMap8[256 * 256];
uint32_t gFlMap32[256 * 256];

// Levels below 32 are black and levels from 224 stay at full colour, with 192 equal steps between.
// The division comes first and drops its remainder, so the top falls slightly short: 27250 gives a
// step of 141, level 128 gives 141 * 96 = 13536 and the top is 27072.
void fl_level_colour(const uint16_t colour[3], int i, uint32_t out[3])
{
    for (int k = 0; k < 3; k++) {
        uint32_t step = colour[k] / 192u;
        if (i < 32)
            out[k] = 0;
        else if (i < 224)
            out[k] = step * uint32_t(i - 32);
        else
            out[k] = step * 192u;
    }
}

// Keeps the high byte of each channel, with blue lowest, then green, then red; the top byte stays
// 0.
void fl_build_ramp_32(int ramp, uint16_t red, uint16_t green, uint16_t blue)
{
    const uint16_t colour[3] = {red, green, blue};
    for (int i = 0; i < 256; i++) {
        uint32_t c[3];
        fl_level_colour(colour, i, c);
        gFlRamps32[ramp].pixels[i] = (c[2] >> 8) | ((c[1] >> 8) << 8) | ((c[0] >> 8) << 16);
    }
}

namespace {

struct PaletteEntry {
    // Palette channels times 257, so that 255 becomes 65535 and they compare directly with the
    // ramps' 16-bit colours.
    int32_t rgb[3];
    int32_t sum;
    int16_t index;
};

std::vector<PaletteEntry>& sorted_palette()
{
    // Built on the first call and kept, so later changes to the system palette are not seen.
    static std::vector<PaletteEntry> table = [] {
        std::vector<PaletteEntry> t(256);
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            rgb_color c = map->color_list[i];
            t[size_t(i)] = {{c.red * 257, c.green * 257, c.blue * 257}, 0, int16_t(i)};
            t[size_t(i)].sum = t[size_t(i)].rgb[0] + t[size_t(i)].rgb[1] + t[size_t(i)].rgb[2];
        }
        // Brightest first; equal sums keep palette order (neighbours swap
        // only when the first is strictly darker).
        for (size_t pass = 0; pass < t.size(); pass++) {
            bool swapped = false;
            for (size_t j = 0; j + 1 < t.size(); j++) {
                if (t[j].sum < t[j + 1].sum) {
                    std::swap(t[j], t[j + 1]);
                    swapped = true;
                }
            }
            if (!swapped)
                break;
        }
        return t;
    }();
    return table;
}

}   // namespace

// Sum of the channel differences, with the part above 1800 counted twice. Both branches give 1800
// at the limit, so the result never drops as the difference grows; 3000 becomes 4200. It is never
// less than the plain sum, which the search in fl_match_colour relies on.
int64_t fl_colour_distance(const int32_t a[3], const int32_t b[3])
{
    int64_t d = std::abs(int64_t(a[0]) - b[0]) + std::abs(int64_t(a[1]) - b[1]) + std::abs(int64_t(a[2]) - b[2]);
    return d >= 1800 ? 2 * d - 1800 : d;
}

// Picks four palette entries, repeats allowed, that are each near the colour and also average out
// to it, then lays them out as a 2 by 2 pattern: pattern[0] and [1] are the upper row, [2] and [3]
// the lower.
void fl_match_colour(uint32_t red, uint32_t green, uint32_t blue, uint8_t pattern[4])
{
    const std::vector<PaletteEntry>& t = sorted_palette();
    const int32_t want[3] = {int32_t(red), int32_t(green), int32_t(blue)};
    int64_t wantSum = int64_t(red) + green + blue;
    // Binary search for a start among the sums (brightest first).
    int pos = 128, step = 64;
    // The steps from 64 down to 1 add up to 127, so pos stays within 1 to 255. It only has to land
    // near the right sum: the two scans below cover the whole table, and a good start merely
    // tightens the bound early.
    while (step > 0) {
        if (t[size_t(pos)].sum < wantSum)
            pos -= step;
        else
            pos += step;
        step /= 2;
    }
    pos = std::clamp(pos, 0, 255);
    struct Candidate {
        int16_t index;
        int32_t rgb[3];
        int64_t distance;
        int order;
    };
    std::vector<Candidate> found;
    int64_t bound = 500000000, best = INT64_MAX;
    int order = 0;
    auto consider = [&](int i) {
        const PaletteEntry& e = t[size_t(i)];
        // The difference of the sums is never more than the colour distance, so an entry skipped
        // here is also further away than five times the best. The first bound exceeds any possible
        // difference, so at least one entry is found.
        if (std::abs(int64_t(e.sum) - wantSum) > bound)
            return;
        int64_t d = fl_colour_distance(e.rgb, want);
        found.push_back({e.index, {e.rgb[0], e.rgb[1], e.rgb[2]}, d, order++});
        if (d < best) {
            best = d;
            bound = 5 * best;
        }
    };
    for (int i = pos; i < 256; i++)
        consider(i);
    for (int i = pos - 1; i >= 0; i--)
        consider(i);
    std::vector<Candidate> candidates;
    // Entries accepted while the bound was still wide are dropped against the final best. An exact
    // match makes best 0 and leaves only exact matches.
    for (const Candidate& c : found) {
        if (c.distance <= 5 * best)
            candidates.push_back(c);
    }
    // The loops below stop early only because distances ascend here; equal distances keep the
    // order in which they were found.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    // Adds the four single distances and twice the error of the mix, comparing sums with four
    // times the colour to avoid a division. With two entries 257 below in every channel and two
    // 257 above, the distances give 4 * 771 = 3084 and the mix error is 0. Four entries all 257
    // below cost 3084 + 2 * 4368 = 11820.
    auto cost = [&](const Candidate* c[4]) {
        int64_t total = 0;
        int32_t sum[3] = {0, 0, 0};
        for (int k = 0; k < 4; k++) {
            total += c[k]->distance;
            for (int j = 0; j < 3; j++)
                sum[j] += c[k]->rgb[j];
        }
        const int32_t four[3] = {4 * want[0], 4 * want[1], 4 * want[2]};
        return total + 2 * fl_colour_distance(sum, four);
    };
    const Candidate* chosen[4] = {&candidates[0], &candidates[0], &candidates[0], &candidates[0]};
    int64_t chosenCost = INT64_MAX;
    auto offer = [&](const Candidate* a, const Candidate* b, const Candidate* c, const Candidate* d) {
        const Candidate* set[4] = {a, b, c, d};
        int64_t k = cost(set);
        // Strictly less, so of equally good patterns the one offered first stays.
        if (k < chosenCost) {
            chosenCost = k;
            std::copy(set, set + 4, chosen);
        }
    };
    // Every kind in its order; the distances alone bound a pattern's cost
    // from below and grow along the list, so the loops stop where no later
    // pattern can cost less than the best found.
    size_t n = candidates.size();
    auto d = [&](size_t i) { return candidates[i].distance; };
    // Two and two; j equal to i offers a single solid colour, so the first round always sets a
    // pattern.
    for (size_t i = 0; i < n && 2 * d(i) < chosenCost; i++)
        for (size_t j = 0; j <= i; j++)
            offer(&candidates[i], &candidates[i], &candidates[j], &candidates[j]);
    for (size_t i = 0; i < n && d(i) < chosenCost; i++)
        for (size_t j = 0; j < i && d(i) + 3 * d(j) < chosenCost; j++)
            offer(&candidates[i], &candidates[j], &candidates[j], &candidates[j]);
    for (size_t i = 0; i < n && 3 * d(i) < chosenCost; i++)
        for (size_t j = 0; j < i; j++)
            offer(&candidates[i], &candidates[i], &candidates[i], &candidates[j]);
    // One entry twice with two others, which must differ from it and from each other.
    for (size_t i = 0; i < n && 2 * d(i) < chosenCost; i++)
        for (size_t j = 0; j < n && 2 * d(i) + d(j) < chosenCost; j++)
            for (size_t k = j + 1; k < n && 2 * d(i) + d(j) + d(k) < chosenCost; k++)
                if (j != i && k != i)
                    offer(&candidates[i], &candidates[i], &candidates[j], &candidates[k]);
    // Four different entries in ascending order: those not yet chosen are at least as far as the
    // last one chosen, hence the factors 4, 3 and 2.
    for (size_t a = 0; a < n && 4 * d(a) < chosenCost; a++)
        for (size_t b = a + 1; b < n && d(a) + 3 * d(b) < chosenCost; b++)
            for (size_t c = b + 1; c < n && d(a) + d(b) + 2 * d(c) < chosenCost; c++)
                for (size_t e = c + 1; e < n && d(a) + d(b) + d(c) + d(e) < chosenCost; e++)
                    offer(&candidates[a], &candidates[b], &candidates[c], &candidates[e]);

    // Arrangement: row 0 (G, I), row 1 (J, H); the diagonals G-H and I-J
    // pair the colours with the smallest distances within them, and the
    // darker pair goes on the I-J diagonal.
    const int pairings[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
    int bestPairing = 0;
    int64_t bestSum = INT64_MAX;
    // With two entries A and two B, the first pairing has sum 0 and puts each colour on its own
    // diagonal, a checkerboard.
    for (int p = 0; p < 3; p++) {
        const int* q = pairings[p];
        int64_t s = fl_colour_distance(chosen[q[0]]->rgb, chosen[q[1]]->rgb)
            + fl_colour_distance(chosen[q[2]]->rgb, chosen[q[3]]->rgb);
        if (s < bestSum) {
            bestSum = s;
            bestPairing = p;
        }
    }
    const int* q = pairings[bestPairing];
    const Candidate* g = chosen[q[0]];
    const Candidate* h = chosen[q[1]];
    const Candidate* i = chosen[q[2]];
    const Candidate* j = chosen[q[3]];
    auto sumOf = [](const Candidate* c) { return int64_t(c->rgb[0]) + c->rgb[1] + c->rgb[2]; };
    if (sumOf(g) + sumOf(h) < sumOf(i) + sumOf(j)) {
        std::swap(g, i);
        std::swap(h, j);
    }
    pattern[0] = uint8_t(g->index);
    pattern[1] = uint8_t(i->index);
    pattern[2] = uint8_t(j->index);
    pattern[3] = uint8_t(h->index);
}

void fl_build_ramp_8(int ramp, uint16_t red, uint16_t green, uint16_t blue)
{
    const uint16_t colour[3] = {red, green, blue};
    for (int i = 0; i < 256; i++) {
        uint32_t c[3];
        fl_level_colour(colour, i, c);
        uint8_t p[4];
        fl_match_colour(c[0], c[1], c[2], p);
        // Level i takes columns 2i and 2i + 1 of both rows, the layout the 8-bit fill indexes.
        gFlRamps8[ramp].rows[0][2 * i] = p[0];
        gFlRamps8[ramp].rows[0][2 * i + 1] = p[1];
        gFlRamps8[ramp].rows[1][2 * i] = p[2];
        gFlRamps8[ramp].rows[1][2 * i + 1] = p[3];
    }
}

void fl_build_ramps()
{
    static bool done = false;
    if (done)
        return;
    for (int r = 0; r < 8; r++) {
        fl_build_ramp_32(r, kFlRampColours[r][0], kFlRampColours[r][1], kFlRampColours[r][2]);
        fl_build_ramp_8(r, kFlRampColours[r][0], kFlRampColours[r][1], kFlRampColours[r][2]);
    }
    done = true;
}

// Draws only triangles whose corners make a positive det, such as (0,0), (10,0), (0,10); in the
// opposite order the left and right tables change places and every span comes out empty. The top
// row and left pixel are included, the bottom row and right pixel are not, so triangles sharing an
// edge do not overlap.
void fl_fill_triangle(fl_target* t, const fl_corner& a, const fl_corner& b, const fl_corner& c, int ramp)
{
    const fl_corner* k[3] = {&a, &b, &c};
    int top = std::min({a.y, b.y, c.y});
    int bottom = std::max({a.y, b.y, c.y});
    if (top == bottom)
        return;
    const fl_corner* topCorner = a.y == top ? &a : b.y == top ? &b : &c;
    // Brightness as a plane over the triangle, 20.12 fixed point.
    int64_t dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    int64_t db1 = b.brightness - a.brightness, db2 = c.brightness - a.brightness;
    int64_t det = dx1 * dy2 - dx2 * dy1;
    if (det == 0)
        return;
    // With brightness 0, 100, 0 at those three corners, dBdx is 10 * 4096, and x = 5 on the top
    // row gets level 50.
    int64_t dBdx = ((db1 * dy2 - db2 * dy1) << 12) / det;
    int64_t dBdy = ((dx1 * db2 - dx2 * db1) << 12) / det;
    int first = std::max(top, 0), last = std::min(bottom, t->height);
    if (first >= last)
        return;
    // Edges in 16.16 fixed point from their upper end, down-going edges
    // into the right table.
    for (int e = 0; e < 3; e++) {
        const fl_corner* p = k[e];
        const fl_corner* q = k[(e + 1) % 3];
        if (p->y == q->y)
            continue;
        bool down = q->y > p->y;
        const fl_corner* upper = down ? p : q;
        const fl_corner* lower = down ? q : p;
        int32_t* table = down ? t->right : t->left;
        int64_t x = int64_t(upper->x) * 65536 + 32768;
        int64_t step = (int64_t(lower->x - upper->x) * 65536) / (lower->y - upper->y);
        // Rows outside the target are stepped over, not skipped, so x is right on the first
        // visible row. Each row from first to last is crossed by one edge going down and one going
        // up, so both tables are fresh there.
        for (int y = upper->y; y < lower->y; y++, x += step) {
            if (y >= first && y < last)
                table[y] = int32_t(x >> 16);
        }
    }
    for (int y = first; y < last; y++) {
        int xl = std::max(t->left[y], 0), xr = std::min(t->right[y], t->width);
        if (xr <= xl)
            continue;
        fl_touch(t, y, xl, xr);
        // Evaluated anew for each row at the clipped left end, so clipping does not shift the
        // shading.
        int64_t v = (int64_t(topCorner->brightness) << 12) + (xl - topCorner->x) * dBdx + (y - top) * dBdy;
        uint8_t* row = t->bits + int64_t(y) * t->bytesPerRow;
        if (t->depth == 32) {
            uint32_t* out = reinterpret_cast<uint32_t*>(row);
            for (int x = xl; x < xr; x++, v += dBdx)
                out[x] = gFlRamps32[ramp].pixels[std::clamp<int64_t>(v >> 12, 0, 255)];
        } else {
            // The pattern is tied to the target's coordinates, not the triangle's, so it continues
            // across neighbouring triangles. Level 100 at x = 7, y = 2 reads rows[0][201].
            const uint8_t* pattern = gFlRamps8[ramp].rows[y & 1];
            for (int x = xl; x < xr; x++, v += dBdx)
                row[x] = pattern[(std::clamp<int64_t>(v >> 12, 0, 255) << 1) | (x & 1)];
        }
    }
}

namespace {

// The map shows every triangle from above: order its corners so that the
// fill takes it (a positive turn on the picture, whose y grows downwards).
void fill_facing(fl_target* t, const fl_corner& a, const fl_corner& b, const fl_corner& c, int ramp)
{
    // The same quantity as det in the fill; exchanging two corners reverses its sign, and a zero
    // passes through to be dropped there.
    int64_t cross = int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
    if (cross < 0)
        fl_fill_triangle(t, a, c, b, ramp);
    else
        fl_fill_triangle(t, a, b, c, ramp);
}

}   // namespace

void fl_draw_map_picture()
{
    fl_build_ramps();
    int n = gFlWorld.size;
    // Pixels per cell, so that 32, 64 or 128 cells span exactly 256 pixels.
    int s = n == 32 ? 8 : n == 64 ? 4 : 2;
    static fl_target eight, thirtyTwo;
    eight = {gFlMap8, 256, 256, 256, 8, {}, {}};
    thirtyTwo = {reinterpret_cast<uint8_t*>(gFlMap32), 1024, 256, 256, 32, {}, {}};
    memset(gFlMap8, 0, sizeof gFlMap8);
    memset(gFlMap32, 0, sizeof gFlMap32);
    for (int y = 0; y < n; y++) {
        for (int x = 0; x < n; x++) {
            // For 32 cells, cell (0, 0) lies between y = 248 and 256 and fills the lowest eight
            // rows, 248 to 255.
            const fl_cell& c = gFlWorld.Cell(x, y);
            // Corners on the picture: y grows upwards on the map.
            fl_corner v00 {x * s, 256 - y * s, c.brightness[0]};
            fl_corner v10 {(x + 1) * s, 256 - y * s, c.brightness[1]};
            fl_corner v11 {(x + 1) * s, 256 - (y + 1) * s, c.brightness[2]};
            fl_corner v01 {x * s, 256 - (y + 1) * s, c.brightness[3]};
            for (fl_target* t : {&eight, &thirtyTwo}) {
                // Diagonal 0 cuts the cell from v00 to v11, and surface[0] is the half with v10.
                // Otherwise the cut runs from v01 to v10, and surface[0] is the half with v00.
                if (c.diagonal == 0) {
                    fill_facing(t, v00, v10, v11, c.surface[0]);
                    fill_facing(t, v00, v01, v11, c.surface[1]);
                } else {
                    fill_facing(t, v01, v00, v10, c.surface[0]);
                    fill_facing(t, v01, v11, v10, c.surface[1]);
                }
            }
        }
    }
}
