// Flight's head-up display and map: seven-segment digits, the placement of
// the four numbers, the sight, the HUD colours, and the map centred on the
// player with the other planes and the targets, wrapping at the edges.

#include "FlightHud.h"
#include "FlightWorld.h"

#include "Bitmap.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <cstring>
#include <memory>

namespace {

struct Picture {
    std::unique_ptr<YBitmap> bitmap;
    fl_target target {};
    Picture(int width, int height, int depth = 32)
        : bitmap(new YBitmap(YRect(0, 0, width - 1, height - 1), depth == 8 ? Y_CMAP8 : Y_RGB32))
    {
        fl_target_of(bitmap.get(), &target);
        memset(target.bits, 0, size_t(target.bytesPerRow) * size_t(height));
    }
    uint32_t At(int x, int y) const
    {
        const uint8_t* row = target.bits + size_t(y) * size_t(target.bytesPerRow);
        if (target.depth == 8)
            return row[x];
        uint32_t v;
        memcpy(&v, row + 4 * x, 4);
        return v;
    }
};

}   // namespace

TEST(FlightHudTest, DigitsLightTheirSegments)
{
    Picture p(120, 80);   // one unit is 2 pixels
    const int u = 2;
    const uint8_t masks[10] = {0x77, 0x24, 0x5D, 0x6D, 0x2E, 0x6B, 0x7B, 0x25, 0x7F, 0x6F};
    const int centres[7][2] = {{5, 1}, {1, 5}, {9, 5}, {5, 9}, {1, 13}, {9, 13}, {5, 17}};   // half units
    for (int digit = 0; digit < 10; digit++) {
        memset(p.target.bits, 0, size_t(p.target.bytesPerRow) * 80);
        fl_draw_number(&p.target, digit, 0, 0, 0, 0xFFFFFF);
        for (int s = 0; s < 7; s++) {
            bool lit = p.At(centres[s][0] * u / 2, centres[s][1] * u / 2) != 0;
            EXPECT_EQ(lit, (masks[digit] >> s) & 1) << "digit " << digit << " segment " << s;
        }
    }
}

TEST(FlightHudTest, NumbersInTheRightAndBottomCornersGrowInwards)
{
    Picture p(400, 300);   // unit: min(400 / 120 + 1, 300 / 80 + 1) = 4
    const int u = 4;
    fl_draw_number(&p.target, 12345, 5, 3, kFlHudRight | kFlHudBottom, 0xFFFFFF);
    int right = -1, bottom = -1;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 400; x++)
            if (p.At(x, y)) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(right, 400 - 5 * u - 1);
    EXPECT_EQ(bottom, 300 - 3 * u - 1);
    Picture q(400, 300);
    fl_draw_number(&q.target, 7, 5, 3, 0, 0xFFFFFF);
    EXPECT_TRUE(q.At(5 * u + 2 * u, 3 * u)) << "top bar of a 7 at (5, 3) units";
}

TEST(FlightHudTest, TheSightAndTheHudColours)
{
    for (int depth : {8, 32}) {
        SCOPED_TRACE(depth);
        Picture p(400, 300, depth);
        fl_draw_hud(&p.target, 8, 88, 0.5f, 44, 7);
        uint32_t purple = fl_hud_colour(7, depth), yellow = fl_hud_colour(6, depth), target = fl_hud_colour(5, depth);
        if (depth == 8) {
            purple &= 0xFF;
            yellow &= 0xFF;
            target &= 0xFF;
        }
        const int cx = 200, cy = 150;
        // Arms of 50 pixels after a gap of 15, in the side's colour.
        EXPECT_EQ(p.At(cx, cy), 0u);
        EXPECT_EQ(p.At(cx - 15, cy), 0u);
        EXPECT_EQ(p.At(cx - 16, cy), purple);
        EXPECT_EQ(p.At(cx - 65, cy), purple);
        EXPECT_EQ(p.At(cx - 66, cy), 0u);
        EXPECT_EQ(p.At(cx + 16, cy), purple);
        EXPECT_EQ(p.At(cx + 65, cy), purple);
        EXPECT_EQ(p.At(cx, cy - 16), purple);
        EXPECT_EQ(p.At(cx, cy + 65), purple);
        EXPECT_EQ(p.At(cx, cy + 66), 0u);
        // Yellow's 8 at the top left; the speed (750) at the bottom left in
        // the side's colour; the targets at the bottom right.
        const int u = 4;
        EXPECT_EQ(p.At(5 * u + 2 * u, 3 * u), yellow);
        EXPECT_EQ(p.At(5 * u + 2 * u, 300 - 12 * u), purple);
        EXPECT_EQ(p.At(400 - 5 * u - 2, 300 - 12 * u + 5 * u), target);
    }
}

TEST(FlightHudTest, TheMapCentresThePlayerAndWrapsTheOthers)
{
    ASSERT_TRUE(fl_build_world(32, 1));
    fl_start_game(2);
    fl_draw_map_picture();
    fl_sim_init();
    fl_reset();
    float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    fl_sim_lock();
    int me = fl_spawn(kFlPlane, 6, {2.5f, 3.5f, 2}, identity, 0.5f);
    int other = fl_spawn(kFlPlane, 7, {31.5f, 3.5f, 2}, identity, 0.5f);
    fl_sim_unlock();
    ASSERT_GE(me, 0);
    ASSERT_GE(other, 0);
    YG_ViewMap map(YRect(0, 0, 255, 255), 32);
    map.DrawMap(me);
    fl_target t {};
    fl_target_of(map.Picture(), &t);
    auto at = [&](int x, int y) {
        uint32_t v;
        memcpy(&v, t.bits + size_t(y) * size_t(t.bytesPerRow) + 4 * x, 4);
        return v;
    };
    uint32_t yellow = fl_hud_colour(6, 32), purple = fl_hud_colour(7, 32);
    // The player's cross from 118 to 138 about the centre.
    EXPECT_EQ(at(118, 128), yellow);
    EXPECT_EQ(at(138, 128), yellow);
    EXPECT_EQ(at(128, 118), yellow);
    EXPECT_EQ(at(128, 138), yellow);
    // The other plane, just across the world's edge to the west, is drawn
    // left of the centre: column (252 + 108) & 255 = 104, row 128.
    EXPECT_EQ(at(104, 123), purple);
    EXPECT_EQ(at(104, 133), purple);
    EXPECT_EQ(at(99, 128), purple);
    // A standing target is a 2 x 2 block of 0, gone once it is destroyed.
    int px = (128 - 20) & 255, py = (28 + 128) & 255;
    int found = -1;
    for (int i = 0; i < kFlMaxTargets && found < 0; i++) {
        if (!gFlWorld.targetStates[i])
            continue;
        int mx = ((gFlWorld.targetMarkers[i] & 0xFF) + px) & 255, my = ((gFlWorld.targetMarkers[i] >> 8) + py) & 255;
        int row = (gFlWorld.targetMarkers[i] >> 8) & 255, column = gFlWorld.targetMarkers[i] & 0xFF;
        if (mx < 250 && my < 250 && abs(mx - 128) > 12 && abs(my - 128) > 12 && abs(mx - 104) > 6
            && gFlMap32[row * 256 + column] != 0)
            found = i;
    }
    ASSERT_GE(found, 0);
    int mx = ((gFlWorld.targetMarkers[found] & 0xFF) + px) & 255, my = ((gFlWorld.targetMarkers[found] >> 8) + py) & 255;
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(at(mx + (k & 1), my + (k >> 1)), 0u);
    gFlWorld.targetStates[found] = 0;
    map.DrawMap(me);
    int underneath = (my - py) & 255, column = (mx - px) & 255;
    EXPECT_EQ(at(mx, my), gFlMap32[underneath * 256 + column]);
    EXPECT_NE(at(mx, my), 0u);
}
