// Life's starting patterns against an independent reading of their table,
// and lifestep against golly's bgolly on seeded soups and on bad input.
// (The engine's runs are in LifeRunTest and LifeBandTest: a process has only
// 100 node ids.)

#include "LifeRun.h"
#include "LifeGrid.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "YMessage.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/mman.h>

using namespace verdan_test;

// Each scenario is loaded from a fixed seed and compared with a set of cells built here from the
// same seed. That works only if both sides call rand equally often and in the same order, so the
// order of the draws below is part of the test.
TEST(LifeTest, StartingPatternsFollowTheirTable)
{
    // An independent reading of the table: every pattern as a list of cells
    // made from the same rand sequence.
    auto r = [](int m) { return (rand() >> 4) % m; };
    // A name without a branch here gives an empty set, so a scenario added to kLifeScenarios fails
    // until its pattern is written out here too.
    auto expected = [&](const std::string& name) {
        LifeCells c;
        auto blk = [&](int x, int y) { c.insert({x, y}); c.insert({x + 1, y}); c.insert({x, y + 1}); c.insert({x + 1, y + 1}); };
        if (name == "primordial soup") {
            for (int y = 0; y < 748; y++)
                for (int x = 0; x < 1024; x++)
                    if (r(100) < 40)
                        c.insert({x, y});
        } else if (name == "glider attack") {
            for (int by = 0; by < 550; by += 20)
                for (int bx = 0; bx < 1004; bx += 20) {
                    // x and y are drawn in two statements because C++ leaves the evaluation order
                    // within one argument list open.
                    int x0 = bx + r(16);
                    int y0 = by + r(16);
                    for (auto [dx, dy] : {std::pair {1, 0}, {0, 2}, {1, 2}, {2, 2}})
                        c.insert({x0 + dx, y0 + dy});
                    // The four cells above are common to both gliders; the fifth picks the
                    // direction. Odd bands (by = 20, 60, ...) travel down and to the right, even
                    // ones are the mirror image.
                    if (by / 20 % 2)
                        c.insert({x0 + 2, y0 + 1});
                    else
                        c.insert({x0, y0 + 1});
                }
            // Blocks stand five apart and shift by at most one: a block moved to x + 1 ends at x +
            // 2, which leaves two empty columns before the next.
            for (int y = 600; y < 700; y += 5)
                for (int x = 0; x < 1019; x += 5) {
                    int bx = x + r(2);
                    blk(bx, y + r(2));
                }
        } else if (name == "rain forest") {
            for (int y = 0; y < 745; y += 5)
                for (int x = 0; x < 1024; x += 4)
                    blk(x, y + r(2));
            for (int y = 300; y < 450; y++)
                if (r(100) < 10)
                    c.insert({0, y});
        } else if (name == "shock wave") {
            int x0 = 450 + r(16);
            int y0 = 50 + r(16);
            for (auto [dx, dy] : {std::pair {1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}})
                c.insert({x0 + dx, y0 + dy});
            for (int y = 100; y < 648; y += 4) {
                int s = r(2);
                for (int x = s; x < 1020; x += 4)
                    blk(x, y);
            }
        } else if (name == "Yeb logo") {
            for (int y = 0; y < 548; y += 4)
                for (int x = 0; x < 704; x += 3)
                    if (life_logo_pixel(x, y))
                        blk(x + 150, y + 130);
            // The draw comes last in the condition, so rand advances only for cells of the frame:
            // 51 columns left, 50 right, 21 rows at the top and 20 at the bottom.
            for (int y = 0; y < 748; y++)
                for (int x = 0; x < 1024; x++)
                    if ((x < 51 || x > 973 || y < 21 || y > 727) && r(100) < 40)
                        c.insert({x, y});
        }
        return c;
    };
    for (const char* const* name = kLifeScenarios; *name != nullptr; name++) {
        SCOPED_TRACE(*name);
        life_clear_grid();
        srand(321);
        LoadScenario(*name);
        LifeCells loaded = life_grid_cells(0);
        srand(321);
        EXPECT_EQ(loaded, expected(*name));
        EXPECT_FALSE(loaded.empty());
    }
    // The last scenario is still on the grid; without this the check below would see its cells.
    life_clear_grid();
    LoadScenario("no such pattern");
    EXPECT_TRUE(life_grid_cells(0).empty());
}

TEST(LifeTest, LifestepAgreesWithBgollyOnSeededSoups)
{
    if (run_command("command -v bgolly").empty())
        FAIL() << "bgolly is missing (apt-get install golly)";
    for (unsigned seed : {1u, 2u}) {
        std::mt19937 rng(seed);
        std::string soup = "x = 1024, y = 748, rule = B3/S23:T1024,748\n";
        std::string line;
        // The outer ring is alive throughout and takes no draw from rng. mt19937 gives the same
        // numbers everywhere, so a seed stands for one soup.
        for (int y = 0; y < 748; y++) {
            for (int x = 0; x < 1024; x++)
                line += (x == 0 || x == 1023 || y == 0 || y == 747 || rng() % 100 < 40) ? 'o' : 'b';
            line += y == 747 ? "!" : "$";
            soup += line + "\n";
            line.clear();
        }
        std::string input = root_path() + "/soup" + std::to_string(seed) + ".rle";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before bgolly and lifestep read it.
        std::ofstream(input) << soup;
        std::string golly = root_path() + "/golly" + std::to_string(seed) + ".rle";
        run_command("bgolly -q -q -m 200 -r B3/S23:T1024,748 -o " + golly + " " + input);
        std::string gollyText = read_file(golly);
        // RLE cells count from the pattern's own corner. If the outer rows or columns died out,
        // golly's box would shrink and its cells would no longer line up with ours.
        ASSERT_EQ(gollyText.rfind("x = 1024, y = 748", 0), 0u) << "golly's pattern no longer spans the torus";
        LifeCells expected;
        std::string error;
        ASSERT_TRUE(life_read_rle(gollyText, &expected, &error)) << error;
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            std::string ours = run_command(bin_path("lifestep") + " " + input + " --generations 200 --threads "
                + std::to_string(threads));
            // lifestep prints its status texts before the RLE, so reading starts at the header.
            size_t header = ours.find("x = 1024");
            ASSERT_NE(header, std::string::npos) << ours;
            LifeCells cells;
            ASSERT_TRUE(life_read_rle(ours.substr(header), &cells, &error)) << error;
            EXPECT_EQ(cells, expected);
        }
    }
}

TEST(LifeTest, LifestepRefusesBadInput)
{
    std::string bad = root_path() + "/bad.rle";
    std::ofstream(bad) << "x = 3, y = 1\n3q!\n";
    EXPECT_NE(run_command(bin_path("lifestep") + " " + bad).find("unexpected character 'q'"), std::string::npos);
    // 9 is one above the accepted range. Arguments are parsed before the pattern is opened, so the
    // usage text appears rather than the RLE error.
    EXPECT_NE(run_command(bin_path("lifestep") + " --threads 9 " + bad).find("usage:"), std::string::npos);
    EXPECT_NE(run_command(bin_path("lifestep") + " /nonexistent.rle").find("cannot read"), std::string::npos);
    int status = -1;
    std::string unknown = run_command(bin_path("lifestep") + " --scenario 'glider atack' --generations 3", &status);
    EXPECT_EQ(status, 2) << unknown;
    EXPECT_NE(unknown.find("lifestep: no scenario \"glider atack\"; the scenarios: \"primordial soup\", \"glider attack\""),
        std::string::npos)
        << unknown;
    EXPECT_EQ(unknown.find("Generation"), std::string::npos) << unknown;
}
