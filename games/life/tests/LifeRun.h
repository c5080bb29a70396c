#pragma once
// Runs Life's engine on a frame buffer in memory for the engine tests.
//
// Node ids are never reused and a process has 100 of them; one run takes up
// to 19 (8 workers), so each test program runs a handful of simulations and
// a run that would find the table full fails at once instead of waiting.

#include "Rle.h"

#include "ground/Types.h"

#include <string>
#include <vector>

struct LifeOutcome {
    std::vector<std::string> texts;
    std::vector<uint8> screen;
    uint32 generation = 0;
    LifeCells cells;
};

// The live cells of one grid copy.
LifeCells life_grid_cells(int copy);
// Runs the engine from `start` (and the scenario) until `generations` have
// completed (0: until stable); `stopAtOnce` posts 'stop' right after 'buff'.
LifeOutcome life_simulate(const LifeCells& start, const char* scenario, uint32 threads, uint32 generations,
    bool stopAtOnce = false);
// The cells moved on the torus.
LifeCells life_shifted(const LifeCells& cells, int dx, int dy);
