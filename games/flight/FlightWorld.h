#pragma once
// The Flight world: a square terrain of 32, 64 or 128 cells a side that
// wraps at its edges, made from a world seed, with ground targets placed
// from a game seed. Two machines that build it from the same size and seeds
// get the same terrain, surfaces and targets (a network client rebuilds the
// server's world from the three numbers). Buffers are sized once for the
// largest world.

#include "FlightMath.h"

#include <cstdint>

struct world_object;

constexpr int kFlMaxSize = 128;
constexpr int kFlMaxTargets = 108;
constexpr uint8_t kFlNoTarget = 108;

// Colour ramps: 0 sea, 1 shore, 2 lowland, 3 upland, 4 summit, 5 targets
// and explosions, 6 yellow side, 7 purple side.
enum fl_surface : int8_t { kFlSea, kFlShore, kFlLowland, kFlUpland, kFlSummit };

struct fl_cell {
    float height;            // of the cell's lower corner, vertex (x, y)
    int16_t brightness[4];   // corners (x, y), (x+1, y), (x+1, y+1), (x, y+1)
    float normal0[3];
    float normal1[3];
    int8_t diagonal;         // 0: split (x, y)-(x+1, y+1); 1: the other diagonal
    int8_t surface[2];
    uint8_t target;          // the target standing here, kFlNoTarget for none
    world_object* objects;
};

struct fl_world {
    int32_t size = 0;
    int32_t mask = 0;
    int32_t shift = 0;
    uint32_t worldSeed = 0;
    uint32_t gameSeed = 0;
    int32_t targetsStanding = 0;
    int32_t scores[2] = {0, 0};
    float heights[kFlMaxSize * kFlMaxSize];
    fl_cell cells[kFlMaxSize * kFlMaxSize];
    uint8_t targetStates[kFlMaxTargets + 1];
    uint16_t targetMarkers[kFlMaxTargets];
    int8_t lastContactSurface = 0;

    float Height(int x, int y) const { return heights[((y & mask) << shift) + (x & mask)]; }
    fl_cell& Cell(int x, int y) { return cells[((y & mask) << shift) + (x & mask)]; }
    const fl_cell& Cell(int x, int y) const { return cells[((y & mask) << shift) + (x & mask)]; }
};

extern fl_world gFlWorld;

// Builds the terrain and its cells (and the map picture when a map
// renderer is installed). false for a size other than 32, 64 or 128.
bool fl_build_world(int32_t size, uint32_t worldSeed);
// Starts a game: scores and targets anew from the game seed.
void fl_start_game(uint32_t gameSeed);
// The height of the terrain surface under (x, y).
float fl_ground_height(float x, float y);
// An object at *p with radius r against one triangle (corners counter-
// clockwise from above, upward normal n): on contact p is pushed out, the
// surface recorded as the last ground contact, and 1 returned.
int fl_point_triangle(fl_vec* p, float r, const fl_vec& t0, const fl_vec& t1, const fl_vec& t2, const fl_vec& n,
    int8_t surface);
// The land height range of a world size: 4, 8 or 16.
float fl_height_range(int32_t size);
// A digest of the terrain, cells and targets, to compare worlds.
uint64_t fl_world_digest();

// Called when a world has been built, to draw its map picture.
extern void (*fl_world_built_hook)();
