// Life's engine on a frame buffer in memory: stability of still lifes and
// oscillators, gliders on the torus, the band split and drawing, the status
// texts, stopping, the starting patterns against an independent reading of
// their table, and lifestep against golly's bgolly on seeded soups.

#include "Rle.h"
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

namespace {

struct Outcome {
    std::vector<std::string> texts;
    std::vector<uint8> screen;
    uint32 generation = 0;
    LifeCells cells;
};

LifeCells grid_cells(int copy)
{
    LifeCells cells;
    for (int y = 0; y < kLifeRows; y++) {
        for (int x = 0; x < kLifeColumns; x++) {
            if (life_cell(copy, x, y))
                cells.insert({x, y});
        }
    }
    return cells;
}

// Runs the engine until `generations` have completed (0: until stable).
Outcome simulate(const LifeCells& start, const char* scenario, uint32 threads, uint32 generations,
    bool stopAtOnce = false)
{
    Outcome out;
    const int32 bytesPerRow = 1024;
    uint8* screen = static_cast<uint8*>(mmap(nullptr, 1024 * 768, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    EXPECT_NE(screen, MAP_FAILED);
    memset(screen, 0x55, 1024 * 768);
    sem_id stop = create_sem(0, "life");
    RNode node, display;
    S::M* m = new S::M(node, stop, threads, scenario);
    for (auto [x, y] : start)
        m->SetCell(x, y);
    std::mutex lock;
    m->SetStatusHook([&](const char* text) {
        std::lock_guard guard(lock);
        out.texts.push_back(text);
        if (strncmp(text, "Stability", 9) == 0)
            display.PostMessage(kLifeStop);
    });
    if (generations > 0)
        m->StopAfter(generations);
    display.Connect(node);
    YMessage* buff = new YMessage(kLifeBuffer);
    buff->AddInt32("buff", int32(uint32(uintptr_t(screen))));
    buff->AddInt32("bperr", bytesPerRow);
    display.PostMessage(buff);
    if (stopAtOnce)
        display.PostMessage(kLifeStop);
    EXPECT_EQ(acquire_sem_etc(stop, 1, Y_RELATIVE_TIMEOUT, 120000000), Y_OK);
    out.generation = m->Generation();
    out.cells = grid_cells(int(out.generation % 2));
    out.screen.assign(screen, screen + 1024 * 768);
    display.Close();
    munmap(screen, 1024 * 768);
    return out;
}

LifeCells shifted(const LifeCells& cells, int dx, int dy)
{
    LifeCells out;
    for (auto [x, y] : cells)
        out.insert({((x + dx) % kLifeColumns + kLifeColumns) % kLifeColumns, ((y + dy) % kLifeRows + kLifeRows) % kLifeRows});
    return out;
}


}   // namespace

TEST(LifeTest, BlockIsStableAtTwoAndBlinkerAtThree)
{
    Outcome block = simulate({{10, 10}, {11, 10}, {11, 11}, {10, 11}}, "", 2, 0);
    EXPECT_EQ(block.texts.back(), "Stability at generation 2");
    Outcome blinker = simulate({{500, 300}, {501, 300}, {502, 300}}, "", 3, 0);
    EXPECT_EQ(blinker.texts.back(), "Stability at generation 3");
}

TEST(LifeTest, GlidersWrapRoundTheTorus)
{
    // A glider moves one cell right and down every four generations.
    LifeCells glider = {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    LifeCells atEdge = shifted(glider, kLifeColumns - 2, kLifeRows - 2);
    Outcome out = simulate(atEdge, "", 4, 16);
    EXPECT_EQ(out.generation, 16u);
    EXPECT_EQ(out.cells, shifted(atEdge, 4, 4));
    // The other way: a glider flying up and left.
    LifeCells back = {{1, 2}, {0, 1}, {2, 0}, {1, 0}, {0, 0}};
    Outcome up = simulate(back, "", 1, 8);
    EXPECT_EQ(up.cells, shifted(back, -2, -2));
}

TEST(LifeTest, EveryBandIsComputedAndDrawn)
{
    std::mt19937 rng(17);
    LifeCells soup;
    for (int y = 0; y < kLifeRows; y++)
        for (int x = 0; x < kLifeColumns; x++)
            if (rng() % 100 < 35)
                soup.insert({x, y});
    LifeCells reference;
    for (uint32 threads : {3u, 8u, 1u}) {
        SCOPED_TRACE(threads);
        Outcome out = simulate(soup, "", threads, 5);
        if (reference.empty())
            reference = out.cells;
        EXPECT_EQ(out.cells, reference);
        // The screen shows the generation the workers drew last (4): index
        // 63 for live cells, 0 for dead ones, in all 748 rows.
        LifeCells drawn = grid_cells(int((out.generation + 1) % 2));
        int wrong = 0;
        for (int y = 0; y < kLifeRows; y++)
            for (int x = 0; x < kLifeColumns; x++)
                wrong += out.screen[size_t(y) * 1024 + size_t(x)] != (drawn.count({x, y}) ? 63 : 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(LifeTest, StatusTextsAndRates)
{
    Outcome out = simulate({}, "primordial soup", 8, 70);
    ASSERT_GE(out.texts.size(), 7u);
    EXPECT_EQ(out.texts[0], "Generation: 10");
    EXPECT_EQ(out.texts[5], "Generation: 60");
    const std::string& first = out.texts[6];
    EXPECT_EQ(first.rfind("Generation: 70        Rate: ", 0), 0u) << first;
    EXPECT_NE(first.find(" Mc/s        Machine utilization: 1.000"), std::string::npos) << first;
    // The status line is drawn into the bottom 20 rows in yellow.
    int lit = 0;
    for (size_t i = 748 * 1024; i < 768 * 1024; i++)
        lit += out.screen[i] != 0;
    EXPECT_GT(lit, 100);
}

TEST(LifeTest, StopDuringAGenerationReleasesTheDisplay)
{
    Outcome out = simulate({}, "rain forest", 2, 0, true);
    EXPECT_EQ(out.generation, 1u);
}

TEST(LifeTest, StartingPatternsFollowTheirTable)
{
    // An independent reading of the table: every pattern as a list of cells
    // made from the same rand sequence.
    auto r = [](int m) { return (rand() >> 4) % m; };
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
                    int x0 = bx + r(16);
                    int y0 = by + r(16);
                    for (auto [dx, dy] : {std::pair {1, 0}, {0, 2}, {1, 2}, {2, 2}})
                        c.insert({x0 + dx, y0 + dy});
                    if (by / 20 % 2)
                        c.insert({x0 + 2, y0 + 1});
                    else
                        c.insert({x0, y0 + 1});
                }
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
        LifeCells loaded = grid_cells(0);
        srand(321);
        EXPECT_EQ(loaded, expected(*name));
        EXPECT_FALSE(loaded.empty());
    }
    life_clear_grid();
    LoadScenario("no such pattern");
    EXPECT_TRUE(grid_cells(0).empty());
}

TEST(LifeTest, LifestepAgreesWithBgollyOnSeededSoups)
{
    if (run_command("command -v bgolly").empty())
        FAIL() << "bgolly is missing (apt-get install golly)";
    for (unsigned seed : {1u, 2u}) {
        std::mt19937 rng(seed);
        std::string soup = "x = 1024, y = 748, rule = B3/S23:T1024,748\n";
        std::string line;
        for (int y = 0; y < 748; y++) {
            for (int x = 0; x < 1024; x++)
                line += (x == 0 || x == 1023 || y == 0 || y == 747 || rng() % 100 < 40) ? 'o' : 'b';
            line += y == 747 ? "!" : "$";
            soup += line + "\n";
            line.clear();
        }
        std::string input = root_path() + "/soup" + std::to_string(seed) + ".rle";
        std::ofstream(input) << soup;
        std::string golly = root_path() + "/golly" + std::to_string(seed) + ".rle";
        run_command("bgolly -q -q -m 200 -r B3/S23:T1024,748 -o " + golly + " " + input);
        std::string gollyText = read_file(golly);
        ASSERT_EQ(gollyText.rfind("x = 1024, y = 748", 0), 0u) << "golly's pattern no longer spans the torus";
        LifeCells expected;
        std::string error;
        ASSERT_TRUE(life_read_rle(gollyText, &expected, &error)) << error;
        for (int threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            std::string ours = run_command(bin_path("lifestep") + " " + input + " --generations 200 --threads "
                + std::to_string(threads));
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
    EXPECT_NE(run_command(bin_path("lifestep") + " --threads 9 " + bad).find("usage:"), std::string::npos);
    EXPECT_NE(run_command(bin_path("lifestep") + " /nonexistent.rle").find("cannot read"), std::string::npos);
}
