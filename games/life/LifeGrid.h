#pragma once
// The Life grid: a torus of 1024 columns by 748 rows, held twice (generation
// g reads copy g mod 2 and writes the other). A copy has 750 rows of 130
// 32-bit words: rows 1-748 and words 1-128 hold the cells, row 0 and row 749,
// word 0 and word 129 repeat the opposite edge. Each data word holds 8 cells,
// one per nibble, the leftmost in the most significant nibble; a live cell
// has the nibble's low bit set.

#include <cstdint>

constexpr int kLifeColumns = 1024;
constexpr int kLifeRows = 748;
constexpr int kLifeWords = 130;
constexpr int kLifeCopyRows = 750;

extern uint32_t gLifeGrid[2][kLifeCopyRows][kLifeWords];

inline uint32_t life_cell_bit(int x)
{
    return 1u << (28 - 4 * (x % 8));
}

inline bool life_cell(int copy, int x, int y)
{
    return (gLifeGrid[copy][y + 1][x / 8 + 1] & life_cell_bit(x)) != 0;
}

// Empties both copies.
void life_clear_grid();

// Computes rows first .. first + count - 1 of copy 1 - p from copy p (the
// wrap words of the rows involved are set first); the band's hash.
uint32_t life_compute_band(int p, int first, int count);
