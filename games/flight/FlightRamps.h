#pragma once
// Flight's colours: 8 ramps of 256 brightness levels, one per colour index
// (0 sea, 1 shore, 2 lowland, 3 upland, 4 summit, 5 targets, 6 yellow,
// 7 purple). In true colour a level is one pixel (blue, green, red, 0); in
// 8-bit a level is a 2 x 2 dither pattern of palette indexes (two rows of
// 512 bytes, for even and odd picture lines), chosen by the colour matcher.
// The triangle fill and the map picture draw with them.

#include <cstdint>

struct rgb_color;

// The full-brightness colour of each ramp, 16-bit components.
extern const uint16_t kFlRampColours[8][3];

union fl_ramp {
    uint32_t pixels[256];    // true colour
    uint8_t rows[2][512];    // 8-bit: row 0 even lines, row 1 odd lines
};

extern fl_ramp gFlRamps32[8];
extern fl_ramp gFlRamps8[8];

// The level's colour (16-bit components) of a ramp colour at brightness i.
void fl_level_colour(const uint16_t colour[3], int i, uint32_t out[3]);
void fl_build_ramp_32(int ramp, uint16_t red, uint16_t green, uint16_t blue);
void fl_build_ramp_8(int ramp, uint16_t red, uint16_t green, uint16_t blue);
// All 8 ramps in both kinds, from kFlRampColours (once).
void fl_build_ramps();

// 8-bit colour matching against the system palette: the 2 x 2 pattern
// (row 0: g, i; row 1: j, h) for a colour of 16-bit components.
void fl_match_colour(uint32_t red, uint32_t green, uint32_t blue, uint8_t pattern[4]);
// The distance of two colours (16-bit components) as the matcher counts it.
int64_t fl_colour_distance(const int32_t a[3], const int32_t b[3]);

// A picture the triangle fill draws into: 8 or 32 bits per pixel, with its
// own edge tables (one per drawing thread). When `touched` is set, it holds
// one word per line, whose bit i tells that pixels kFlTouchedWidth * i to
// kFlTouchedWidth * (i + 1) - 1 of the line may have been drawn into since
// the picture was last cleared: clearing it writes only those. When
// `covered` is set, it holds kFlCoveredWords words per line with a bit for
// each pixel drawn into (bit x % 64 of word x / 64).
constexpr int32_t kFlTouchedWidth = 25;   // 32 of them span 800 pixels
constexpr int32_t kFlCoveredWords = 13;   // 832 bits
struct fl_target {
    uint8_t* bits;
    int32_t bytesPerRow;
    int32_t width;
    int32_t height;
    int32_t depth;   // 8 or 32
    int32_t left[1024];
    int32_t right[1024];
    uint32_t* touched = nullptr;
    uint64_t* covered = nullptr;
};

// Notes pixels left to right - 1 (0 <= left < right <= 800) of line y of
// the target as drawn into.
inline void fl_touch(fl_target* t, int32_t y, int32_t left, int32_t right)
{
    if (t->covered != nullptr) {
        uint64_t* line = t->covered + int64_t(y) * kFlCoveredWords;
        int32_t first = left >> 6, last = (right - 1) >> 6;
        uint64_t from = ~0ull << (left & 63), to = ~0ull >> (63 - ((right - 1) & 63));
        if (first == last) {
            line[first] |= from & to;
        } else {
            line[first] |= from;
            for (int32_t w = first + 1; w < last; w++)
                line[w] = ~0ull;
            line[last] |= to;
        }
    }
    if (t->touched == nullptr)
        return;
    uint32_t first = uint32_t(left / kFlTouchedWidth), last = uint32_t((right - 1) / kFlTouchedWidth);
    t->touched[y] |= (last >= 31 ? ~0u : (2u << last) - 1) & ~((1u << first) - 1);
}

struct fl_corner {
    int32_t x, y;
    int32_t brightness;
};

// Fills a triangle with brightness interpolated over it; triangles seen from
// their back (corners clockwise on the screen) and degenerate ones draw
// nothing.
void fl_fill_triangle(fl_target* target, const fl_corner& a, const fl_corner& b, const fl_corner& c, int ramp);

// The 256 x 256 map picture of the world, drawn when it is built.
extern uint8_t gFlMap8[256 * 256];
extern uint32_t gFlMap32[256 * 256];
void fl_draw_map_picture();
