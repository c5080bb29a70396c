// Life's engine on a frame buffer in memory: every band computed and drawn
// for several thread counts, and a stop during a generation.

#include "LifeGrid.h"
#include "LifeRun.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <random>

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
        LifeOutcome out = life_simulate(soup, "", threads, 5);
        if (reference.empty())
            reference = out.cells;
        EXPECT_EQ(out.cells, reference);
        // The screen shows the generation the workers drew last (4): index
        // 63 for live cells, 0 for dead ones, in all 748 rows.
        LifeCells drawn = life_grid_cells(int((out.generation + 1) % 2));
        int wrong = 0;
        for (int y = 0; y < kLifeRows; y++)
            for (int x = 0; x < kLifeColumns; x++)
                wrong += out.screen[size_t(y) * 1024 + size_t(x)] != (drawn.count({x, y}) ? 63 : 0);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(LifeTest, StopDuringAGenerationReleasesTheDisplay)
{
    LifeOutcome out = life_simulate({}, "rain forest", 2, 0, true);
    EXPECT_EQ(out.generation, 1u);
}
