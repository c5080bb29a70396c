// Life's engine on a frame buffer in memory: stability of still lifes and
// oscillators, gliders on the torus and the status texts.

#include "LifeGrid.h"
#include "LifeRun.h"
#include "Simulation.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <random>

TEST(LifeTest, BlockIsStableAtTwoAndBlinkerAtThree)
{
    LifeOutcome block = life_simulate({{10, 10}, {11, 10}, {11, 11}, {10, 11}}, "", 2, 0);
    EXPECT_EQ(block.texts.back(), "Stability at generation 2");
    LifeOutcome blinker = life_simulate({{500, 300}, {501, 300}, {502, 300}}, "", 3, 0);
    EXPECT_EQ(blinker.texts.back(), "Stability at generation 3");
}

TEST(LifeTest, GlidersWrapRoundTheTorus)
{
    // A glider moves one cell right and down every four generations.
    LifeCells glider = {{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    LifeCells atEdge = life_shifted(glider, kLifeColumns - 2, kLifeRows - 2);
    LifeOutcome out = life_simulate(atEdge, "", 4, 16);
    EXPECT_EQ(out.generation, 16u);
    EXPECT_EQ(out.cells, life_shifted(atEdge, 4, 4));
    // The other way: a glider flying up and left.
    LifeCells back = {{1, 2}, {0, 1}, {2, 0}, {1, 0}, {0, 0}};
    LifeOutcome up = life_simulate(back, "", 1, 8);
    EXPECT_EQ(up.cells, life_shifted(back, -2, -2));
}

TEST(LifeTest, StatusTextsAndRates)
{
    LifeOutcome out = life_simulate({}, "primordial soup", 8, 70);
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
