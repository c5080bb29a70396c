#pragma once
// A small ESC/P2 raster reader for tests: follows the unit (ESC ( U), line
// spacing (ESC +, ESC 3), vertical moves (ESC ( V absolute, ESC ( v
// relative, line feeds), horizontal position (ESC $, carriage return),
// colour (ESC r) and raster graphics (ESC . with compression 0 or 1 and any
// number of rows), skips the set-up commands and remote-mode blocks, and
// ends a page at a form feed. Dots are kept per colour code at positions in
// the raster's own resolution.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace escp_test {

struct Page {
    // colour code -> dots (row, column), in 1/3600 inch divided by the
    // raster's v and h.
    std::map<int, std::set<std::pair<int64_t, int64_t>>> dots;
    int v = 0, h = 0;   // the raster's vertical and horizontal units (1/3600 inch)
};

struct Document {
    std::vector<Page> pages;
    std::vector<std::string> commands;   // "@", "(G", "(U", "r", ".", "FF", "(R", ...
    std::string error;
};

Document decode(const std::string& bytes);
// Run-length (PackBits with headers 128 to 255 as 257 - h repeats) decoding of exactly `want` bytes;
// the bytes consumed, or 0 on a damaged stream.
size_t unpack_rle(const uint8_t* data, size_t size, size_t want, std::vector<uint8_t>* out);

}   // namespace escp_test
