// The Flight world: the same size and seeds give the same world in two
// processes; its invariants (land, surfaces, brightness, targets); ground
// height and contact with a triangle; the math it shares.

#include "FlightRamps.h"
#include "FlightWorld.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <cmath>
#include <cstdio>

using namespace verdan_test;


// Each run is a process of its own, so nothing left in memory by an earlier build can make the
// results agree. The whole output is compared: the world's digest, the map's digest and the number
// of targets.
TEST(FlightWorldTest, SameSizeAndSeedsGiveTheSameWorldInTwoProcesses)
{
    for (const char* args : {"32 7 99", "64 12345 1", "128 3141592 27"}) {
        SCOPED_TRACE(args);
        std::string a = run_command(test_bin_path("flightworld") + " " + args);
        std::string b = run_command(test_bin_path("flightworld") + " " + args);
        EXPECT_EQ(a, b);
        // Two runs that failed alike would also be equal, so the digest line itself has to be
        // there.
        EXPECT_NE(a.find("world "), std::string::npos) << a;
    }
    // Changing the world seed alone, from 7 to 8, must show in the output.
    EXPECT_NE(run_command(test_bin_path("flightworld") + " 32 7 99"), run_command(test_bin_path("flightworld") + " 32 8 99"));
    // 48 is a size the builder refuses, so this sets an error message against a built world: a
    // refused size must not quietly become 32.
    EXPECT_NE(run_command(test_bin_path("flightworld") + " 48 7 99"), run_command(test_bin_path("flightworld") + " 32 7 99"));
}

TEST(FlightWorldTest, WorldsHoldTheirInvariants)
{
    struct Case {
        int size;
        uint32_t seed, game;
        int maxTargets;
    } cases[] = {{32, 1, 2, 12}, {64, 77, 5, 44}, {128, 4242, 9, 108}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(fl_build_world(c.size, c.seed));
        // Taken before fl_start_game, to be held against the digest of the started game at the end
        // of the loop.
        uint64_t first = fl_world_digest();
        int land = 0;
        float range = fl_height_range(c.size);
        for (int y = 0; y < c.size; y++) {
            for (int x = 0; x < c.size; x++) {
                float h = gFlWorld.Height(x, y);
                EXPECT_GE(h, 0.0f);
                // The small factor leaves room for float rounding at the highest peak.
                EXPECT_LE(h, range * 1.0001f);
                land += h > 0;
                const fl_cell& cell = gFlWorld.Cell(x, y);
                for (int t = 0; t < 2; t++) {
                    EXPECT_GE(cell.surface[t], 0);
                    EXPECT_LE(cell.surface[t], 4);
                }
                for (int k = 0; k < 4; k++) {
                    EXPECT_GE(cell.brightness[k], 32);
                    EXPECT_LE(cell.brightness[k], 224);
                }
                // The surface passes through its vertices.
                EXPECT_NEAR(fl_ground_height(float(x), float(y)), h, 1e-3f);
                // This point lies a thousandth of a cell from the next vertex, so its height may
                // differ from that vertex only by a small part of the range. In the last column x
                // + 1 equals the size, so Height has to wrap too.
                EXPECT_NEAR(fl_ground_height(float(x) + 0.999f, float(y) + 0.001f),
                    gFlWorld.Height(x + 1, y), 0.05f + range * 0.01f);
            }
        }
        // At least half of the vertices lie above sea level: for size 32, 512 of 1024.
        EXPECT_GE(land * 2, c.size * c.size);
        // The terrain wraps: the surface beyond the last column is the first.
        EXPECT_EQ(fl_ground_height(float(c.size) + 0.25f, 0.5f), fl_ground_height(0.25f, 0.5f));

        fl_start_game(c.game);
        EXPECT_GT(gFlWorld.targetsStanding, 0);
        EXPECT_LE(gFlWorld.targetsStanding, c.maxTargets);
        // The mark for a cell without a target is itself an index into targetStates, so its entry
        // has to stay 0.
        EXPECT_EQ(gFlWorld.targetStates[kFlNoTarget], 0);
        int standing = 0;
        for (int y = 0; y < c.size; y++) {
            for (int x = 0; x < c.size; x++) {
                uint8_t t = gFlWorld.Cell(x, y).target;
                if (t == kFlNoTarget)
                    continue;
                standing++;
                EXPECT_EQ(gFlWorld.targetStates[t], 1);
                EXPECT_GT(gFlWorld.Height(x, y), 0.0f);   // never in the sea
            }
        }
        EXPECT_EQ(standing, gFlWorld.targetsStanding);
        // The same seeds again: the same world and targets.
        uint64_t game = fl_world_digest();
        // Rebuilding over a game already started must leave no trace of it, or this digest would
        // differ from the one just taken.
        ASSERT_TRUE(fl_build_world(c.size, c.seed));
        fl_start_game(c.game);
        EXPECT_EQ(fl_world_digest(), game);
        // The digest covers the targets as well as the land: starting the game has changed it.
        EXPECT_NE(first, game);
    }
    EXPECT_FALSE(fl_build_world(100, 1));
}

TEST(FlightWorldTest, ContactWithATriangle)
{
    // Cleared first, so that the 3 found below comes from a contact made in this test.
    gFlWorld.lastContactSurface = 0;
    fl_vec t0 {0, 0, 0}, t1 {1, 0, 0}, t2 {0, 1, 0}, up {0, 0, 1};
    struct Case {
        fl_vec p;
        int contact;
        float z;
    } cases[] = {
        {{0.25f, 0.25f, 0.05f}, 1, 0.1f},    // inside, sunk in: pushed up to r
        {{0.25f, 0.25f, 0.5f}, 0, 0.5f},     // above the reach
        {{0.25f, 0.25f, -0.05f}, 0, -0.05f}, // below the plane
        {{3.0f, 3.0f, 0.05f}, 0, 0.05f},     // far outside
    };
    for (const Case& c : cases) {
        // fl_point_triangle moves the point in place, so it works on a copy. In the first case the
        // point is 0.05 above the plane with a reach of 0.1, and is lifted by 0.05 to z = 0.1.
        fl_vec p = c.p;
        EXPECT_EQ(fl_point_triangle(&p, 0.1f, t0, t1, t2, up, 3), c.contact);
        EXPECT_NEAR(p.z, c.z, 1e-4f);
    }
    EXPECT_EQ(gFlWorld.lastContactSurface, 3);
    // Just past an edge, the contact pushes away from the edge.
    fl_vec p {0.5f, -0.02f, 0.02f};
    // The point is 0.02 outside the edge along y = 0 and 0.02 above it, about 0.028 away and so
    // within the reach of 0.1. The push goes outwards, which makes y smaller still.
    EXPECT_EQ(fl_point_triangle(&p, 0.1f, t0, t1, t2, up, 2), 1);
    EXPECT_LT(p.y, -0.02f);
}

TEST(FlightWorldTest, MathHelpers)
{
    fl_init_math();
    EXPECT_FLOAT_EQ(fl_cos(0), 1.0f);
    // Angles are whole numbers with 8192 to the full turn: 2048 is a quarter turn and 4096 a half.
    EXPECT_NEAR(fl_sin(2048), 1.0f, 1e-6f);
    EXPECT_NEAR(fl_cos(4096), -1.0f, 1e-6f);
    for (float a : {0.01f, 0.5f, 1.0f, 2.0f, 37.0f, 12345.0f})
        EXPECT_NEAR(fl_inverse_sqrt(a) * std::sqrt(a), 1.0f, 2e-3f) << a;
    // The length of this vector is 13. The tolerance is wide because the inverse square root is
    // held to 0.2 percent, not to full float precision.
    fl_vec n = fl_normalise({3, 4, 12});
    EXPECT_NEAR(fl_dot(n, n), 1.0f, 1e-3f);
    // A vector without length must come back as zero. A division by zero would give NaN, which
    // fails this comparison.
    fl_vec zero = fl_normalise({0, 0, 0});
    EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);
    fl_matrix m = {{{2, 1, 0}, {0, 3, 1}, {1, 0, 4}}};
    fl_matrix inverse = fl_multiply(m, fl_inverse(m));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(inverse.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    // Along the first row: 2 * (3 * 4 - 1 * 0) - 1 * (0 * 4 - 1 * 1) = 24 + 1 = 25. As it is not
    // zero, the matrix has the inverse used above.
    EXPECT_FLOAT_EQ(fl_determinant(m), 25.0f);
}

TEST(FlightWorldTest, HarnessPlaysTheSameGameTwiceAndWritesItsViews)
{
    // Both runs write to the same prefix, so the file names in their output agree and the second
    // run replaces the first one's pictures.
    std::string command = test_bin_path("../bin/flightharness") + " --size 32 --seed 9 --game 3 --frames 25"
        + " --players 2 --turn 30 --fire --png " + root_path() + "/view";
    std::string a = run_command(command);
    std::string b = run_command(command);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("frame 25 world "), std::string::npos) << a;
    EXPECT_NE(a.find("view 2: " + root_path() + "/view2.png"), std::string::npos) << a;
    EXPECT_NE(a.find("map 2: " + root_path() + "/viewmap2.png"), std::string::npos) << a;
    EXPECT_NE(run_command(test_bin_path("../bin/flightharness") + " --size 48").find("32, 64 or 128"), std::string::npos);
}
