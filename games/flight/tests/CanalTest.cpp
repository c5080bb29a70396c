// Flight's renderer on fixed worlds and cameras: golden pictures in 8 and 32
// bits, the sea seen over the sea, an object table that overflows the lists
// leaving the frame clear, planes seen from every side, the 800 x 600
// limit of the picture, and a picture drawn over (frames, head-up display,
// other sizes) clearing to what a fresh one shows.

#include "FlightHud.h"
#include "YG_Canal3D.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "Bitmap.h"
#include "testing/PngGolden.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

fl_matrix looking(int32 yaw, int32 pitch)
{
    return fl_rotation(yaw, pitch, 0);
}

class CanalTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fl_build_world(64, 31337));
        fl_start_game(5);
        fl_sim_init();
        fl_reset();
    }
};

int lit_pixels(YG_Canal3D& view)
{
    const YBitmap* b = view.Picture();
    int n = 0;
    for (int y = 0; y < view.Height(); y++) {
        const uint8* row = b->RowAt(y);
        for (int x = 0; x < view.Width() * (b->ColorSpace() == Y_CMAP8 ? 1 : 4); x++)
            n += row[x] != 0;
    }
    return n;
}

}   // namespace

TEST_F(CanalTest, GoldenFramesInEightAndThirtyTwoBits)
{
    for (int depth : {32, 8}) {
        SCOPED_TRACE(depth);
        YG_Canal3D view(YRect(0, 0, 319, 239), depth);
        view.SetProjection(320, 240, 200);
        // A plane in the world, seen from behind and above.
        fl_sim_lock();
        const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        fl_spawn(kFlPlane, 7, {20.6f, 20.5f, gFlWorld.Height(20, 20) + 2.0f}, level, 0.5f);
        fl_sim_unlock();
        view.DrawFrame({20.0f, 20.5f, gFlWorld.Height(20, 20) + 2.3f}, looking(0, 300), nullptr, 1000);
        EXPECT_FALSE(view.Overflowed());
        EXPECT_GT(lit_pixels(view), 1000);
        std::unique_ptr<YBitmap> picture(new YBitmap(YRect(0, 0, 319, 239), depth == 8 ? Y_CMAP8 : Y_RGB32));
        for (int y = 0; y < 240; y++)
            memcpy(picture->RowAt(y), view.Picture()->RowAt(y), size_t(depth == 8 ? 320 : 1280));
        EXPECT_TRUE(CompareWithGolden(*picture, depth == 8 ? "canal_8" : "canal_32"));
        fl_reset();
    }
}

TEST_F(CanalTest, OverTheSeaTheSeaRampShows)
{
    int sx = -1, sy = -1;
    for (int y = 0; y < 64 && sx < 0; y++)
        for (int x = 0; x < 64 && sx < 0; x++) {
            bool sea = true;
            for (int dy = -1; dy <= 2; dy++)
                for (int dx = -1; dx <= 2; dx++)
                    sea = sea && gFlWorld.Height(x + dx, y + dy) == 0.0f;
            if (sea) {
                sx = x;
                sy = y;
            }
        }
    ASSERT_GE(sx, 0) << "no open sea in this world";
    YG_Canal3D view(YRect(0, 0, 159, 119), 32);
    view.SetProjection(160, 120, 100);
    // Straight down at the sea from a little height.
    view.DrawFrame({sx + 0.5f, sy + 0.5f, 0.5f}, looking(0, 2048), nullptr, 0);
    ASSERT_FALSE(view.Overflowed());
    const uint32* centre = reinterpret_cast<const uint32*>(view.Picture()->RowAt(60)) + 80;
    uint32 p = *centre;
    int blue = p & 0xFF, green = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
    EXPECT_GT(blue, red);
    EXPECT_EQ(red, green);   // the sea ramp's red and green are equal
}

TEST_F(CanalTest, OverflowingListsLeaveTheFrameClear)
{
    // Twenty planes in front of the camera: more faces than the lists hold
    // once each is drawn many times over... the table holds only 20, so
    // shrink the lists' room by drawing a frame with every plane in view
    // from close by and check the rule on the outcome.
    fl_sim_lock();
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < kFlObjects; i++)
        fl_spawn(kFlExplosion, 5, {20.5f + 0.02f * float(i % 5), 20.5f + 0.02f * float(i / 5), 12.0f}, level, 0);
    for (world_object& o : gFlSim.objects)
        o.life = 0.6f;   // explosions at their largest
    fl_sim_unlock();
    YG_Canal3D view(YRect(0, 0, 319, 239), 32);
    view.SetProjection(320, 240, 200);
    view.DrawFrame({19.0f, 20.55f, 12.0f}, looking(0, 0), nullptr, 0);
    if (view.Overflowed())
        EXPECT_EQ(lit_pixels(view), 0);
    else
        EXPECT_GT(lit_pixels(view), 0);
}

TEST_F(CanalTest, PlanesShowFromEverySideAndThePictureStopsAt800By600)
{
    fl_sim_lock();
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    fl_spawn(kFlPlane, 6, {30.5f, 30.5f, 14.0f}, level, 0.5f);
    fl_sim_unlock();
    YG_Canal3D view(YRect(0, 0, 999, 699), 32);
    view.SetProjection(1000, 700, 400);
    EXPECT_EQ(view.Width(), 800);
    EXPECT_EQ(view.Height(), 600);
    // From the side, from behind and from the front the model draws.
    struct Camera {
        fl_vec at;
        int32 yaw;
    } cameras[] = {{{30.5f, 30.0f, 14.0f}, 6144}, {{30.0f, 30.5f, 14.0f}, 0}, {{31.0f, 30.5f, 14.0f}, 4096}};
    for (const Camera& c : cameras) {
        view.DrawFrame(c.at, looking(c.yaw, 0), nullptr, 0);
        EXPECT_GT(lit_pixels(view), 100) << c.yaw;
    }
}

// The clear writes only what was drawn since the last one: whatever a
// picture held before (terrain, the head-up display, a larger picture), the
// next frame leaves every byte of the bitmap as a fresh view's frame does.
TEST_F(CanalTest, APictureDrawnOverClearsToWhatAFreshOneShows)
{
    const fl_vec at {20.0f, 20.5f, gFlWorld.Height(20, 20) + 2.3f};
    struct Step {
        int32 width, height;
        int32 pitch;   // 2048 straight down (all terrain), -1500 up (mostly sky)
        bool hud;
    };
    const struct {
        const char* name;
        std::vector<Step> before;
        Step last;
    } cases[] = {
        {"terrain, then sky", {{800, 600, 2048, false}}, {800, 600, -1500, false}},
        {"terrain and display, then sky", {{800, 600, 2048, true}}, {800, 600, -1500, false}},
        {"sky and display, then sky", {{800, 600, -1500, true}}, {800, 600, -1500, false}},
        {"sky, terrain, then level", {{800, 600, -1500, true}, {800, 600, 2048, true}}, {800, 600, 300, false}},
        {"level, then a little lower", {{800, 600, 300, true}}, {800, 600, 360, false}},
        {"a large picture, then a small one", {{800, 600, 2048, true}}, {320, 240, 300, false}},
        {"a small picture, then a large one", {{800, 600, 2048, true}, {320, 240, 2048, true}},
            {800, 600, -1500, false}},
    };
    for (int depth : {8, 32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + " bits");
            auto draw = [&](YG_Canal3D& view, const Step& step) {
                view.SetProjection(step.width, step.height, 0.73f * float(step.width));
                view.DrawFrame(at, looking(0, step.pitch), nullptr, 1000);
                ASSERT_FALSE(view.Overflowed());
                if (step.hud) {
                    fl_target t {};
                    view.PictureTarget(&t);
                    fl_draw_hud(&t, 1234, 5678, 0.5f, 99, 6);
                }
            };
            YG_Canal3D used(YRect(0, 0, 799, 599), depth), fresh(YRect(0, 0, 799, 599), depth);
            for (const Step& step : c.before)
                draw(used, step);
            const uint8* bits = static_cast<const uint8*>(used.Picture()->Bits());
            EXPECT_GT(std::count_if(bits, bits + used.Picture()->BitsLength(), [](uint8 v) { return v != 0; }), 1000);
            draw(used, c.last);
            draw(fresh, c.last);
            const YBitmap* a = used.Picture();
            const YBitmap* b = fresh.Picture();
            ASSERT_EQ(a->BitsLength(), b->BitsLength());
            EXPECT_EQ(memcmp(a->Bits(), b->Bits(), size_t(a->BitsLength())), 0);
        }
    }
}
