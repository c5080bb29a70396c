#pragma once
// A small PCL3 raster reader for tests: parses escape sequences (two-byte
// ones and parameterised ones with combined groups), follows raster
// resolution (ESC*t#R), start and end of raster (ESC*r#A, ESC*rB, ESC*rC),
// the cursor's row (ESC*p#Y), compression modes 0 and 2 (ESC*b#M), rows
// (ESC*b#W with data) and blank rows (ESC*b#Y); pages end at ESC E or a
// form feed after raster data.

#include <cstdint>
#include <string>
#include <vector>

namespace pcl_test {

struct Page {
    int resolution = 75;
    std::vector<std::vector<uint8_t>> rows;   // packed dots, most significant bit first
    bool Dot(size_t row, size_t dot) const
    {
        if (row >= rows.size() || dot / 8 >= rows[row].size())
            return false;
        return (rows[row][dot / 8] >> (7 - dot % 8)) & 1;
    }
    size_t Width() const;   // in dots, the longest row
};

struct Document {
    std::vector<Page> pages;
    std::vector<std::string> commands;   // "*t300R", "E", "*b2M", ... in order (W without data)
    std::string error;                   // empty when the stream parsed
};

Document decode(const std::string& bytes);
// PackBits (TIFF, PCL mode 2) decoding; false on a truncated stream.
bool unpack_bits(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

}   // namespace pcl_test
