#pragma once
// Life patterns in the run-length encoded text that Life programs exchange:
// a header "x = W, y = H[, rule = R]" and runs of b (dead), o (alive) and $
// (end of row), ending with "!".

#include <set>
#include <string>
#include <utility>

using LifeCells = std::set<std::pair<int, int>>;   // (x, y) of live cells

// The cells of an RLE text; false with an error text when it is malformed.
bool life_read_rle(const std::string& text, LifeCells* cells, std::string* error);
// The whole grid of one copy as RLE, lines of at most 70 characters.
std::string life_write_rle(int copy);
