// Flight's colours: true-colour ramps from their formula, the 8-bit colour
// matcher against a brute force over solid colours, the triangle fill
// against an independent rasterizer, and the map picture.

#include "FlightRamps.h"
#include "FlightWorld.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "GraphicsDefs.h"

#include <cmath>
#include <random>
#include <vector>

TEST(FlightRampsTest, TrueColourRampsFollowTheirFormula)
{
    fl_build_ramps();
    EXPECT_EQ(gFlRamps32[0].pixels[0], 0u);
    EXPECT_EQ(gFlRamps32[0].pixels[31], 0u);
    // Sea at level 128: each component (C / 192) x 96 >> 8.
    uint32_t r = (27250 / 192) * 96 >> 8, g = r, b = (65500 / 192) * 96 >> 8;
    EXPECT_EQ(gFlRamps32[0].pixels[128], b | (g << 8) | (r << 16));
    // 224 and above are the full colour.
    EXPECT_EQ(gFlRamps32[4].pixels[224], gFlRamps32[4].pixels[255]);
}

TEST(FlightRampsTest, ColourMatcherNeverLosesToTheNearestSolidColour)
{
    const color_map* map = system_colors();
    auto solid_cost = [](const int32_t c[3], const int32_t want[3]) {
        int32_t four[3] = {4 * c[0], 4 * c[1], 4 * c[2]};
        int32_t want4[3] = {4 * want[0], 4 * want[1], 4 * want[2]};
        return 4 * fl_colour_distance(c, want) + 2 * fl_colour_distance(four, want4);
    };
    std::mt19937 rng(5);
    for (int n = 0; n < 200; n++) {
        int32_t want[3] = {int32_t(rng() % 65536), int32_t(rng() % 65536), int32_t(rng() % 65536)};
        uint8_t p[4];
        fl_match_colour(uint32_t(want[0]), uint32_t(want[1]), uint32_t(want[2]), p);
        int64_t cost = 0;
        int32_t sum[3] = {0, 0, 0};
        for (uint8_t index : p) {
            rgb_color c = map->color_list[index];
            int32_t rgb[3] = {c.red * 257, c.green * 257, c.blue * 257};
            cost += fl_colour_distance(rgb, want);
            for (int k = 0; k < 3; k++)
                sum[k] += rgb[k];
        }
        int32_t want4[3] = {4 * want[0], 4 * want[1], 4 * want[2]};
        cost += 2 * fl_colour_distance(sum, want4);
        int64_t best = INT64_MAX;
        for (int i = 0; i < 256; i++) {
            rgb_color c = map->color_list[i];
            int32_t rgb[3] = {c.red * 257, c.green * 257, c.blue * 257};
            best = std::min(best, solid_cost(rgb, want));
        }
        EXPECT_LE(cost, best);
    }
    // A colour of the palette is drawn solid.
    for (int index : {0, 63, 100, 215}) {
        rgb_color c = map->color_list[index];
        uint8_t p[4];
        fl_match_colour(c.red * 257u, c.green * 257u, c.blue * 257u, p);
        for (int k = 0; k < 4; k++) {
            rgb_color got = map->color_list[p[k]];
            EXPECT_TRUE(got.red == c.red && got.green == c.green && got.blue == c.blue) << index;
        }
    }
}

TEST(FlightRampsTest, TriangleFillAgreesWithAnIndependentRasterizer)
{
    fl_build_ramps();
    std::vector<uint32_t> pixels(64 * 64);
    fl_target target {reinterpret_cast<uint8_t*>(pixels.data()), 256, 64, 64, 32, {}, {}};
    std::mt19937 rng(11);
    int tested = 0;
    for (int n = 0; n < 300; n++) {
        fl_corner k[3];
        for (fl_corner& c : k)
            c = {int32_t(rng() % 64), int32_t(rng() % 64), 128};
        std::fill(pixels.begin(), pixels.end(), 0u);
        fl_fill_triangle(&target, k[0], k[1], k[2], 2);
        // The reference: a pixel (x, y) is in when, on line y, x lies between
        // the left and right edges taken at y with half a pixel rounding.
        int64_t cross = int64_t(k[1].x - k[0].x) * (k[2].y - k[0].y) - int64_t(k[1].y - k[0].y) * (k[2].x - k[0].x);
        int mismatches = 0, area = 0;
        for (int y = 0; y < 64; y++) {
            double lo = 1e9, hi = -1e9;
            for (int e = 0; e < 3; e++) {
                const fl_corner& a = k[e];
                const fl_corner& b = k[(e + 1) % 3];
                if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y))
                    continue;
                double x = a.x + double(y - a.y) * (b.x - a.x) / (b.y - a.y);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            for (int x = 0; x < 64; x++) {
                bool in = cross > 0 && lo <= hi && x >= std::floor(lo + 0.5) && x < std::floor(hi + 0.5);
                bool drawn = pixels[size_t(y * 64 + x)] != 0;
                area += in;
                mismatches += in != drawn;
            }
        }
        // Fixed-point steps may round an edge pixel the other way.
        EXPECT_LE(mismatches, 2 * (std::max({k[0].y, k[1].y, k[2].y}) - std::min({k[0].y, k[1].y, k[2].y})) + 1);
        tested += area > 0;
    }
    EXPECT_GT(tested, 100);
}

TEST(FlightRampsTest, MapPictureCoversTheWorld)
{
    ASSERT_TRUE(fl_build_world(64, 2024));
    fl_draw_map_picture();
    int blank = 0;
    for (uint32_t p : gFlMap32)
        blank += p == 0;
    EXPECT_EQ(blank, 0);
    // The bottom-left corner of the picture is cell (0, 0).
    EXPECT_EQ(gFlMap32[255 * 256 + 0] != 0, true);
}
