#pragma once
// PCL compression mode 2 (TIFF PackBits) as the laser driver writes it: the
// row is cut into chunks of at most 127 bytes, each encoded on its own;
// runs of three or more equal bytes become repeats, stretches of two-byte
// runs become pairs (0xFF b), everything else literals.

#include <ground/Types.h>

#include <cstddef>

namespace tonerly {

// The largest output for `size` input bytes.
constexpr size_t packbits_bound(size_t size)
{
    return size + (size + 126) / 127 + 2;
}

// Encodes `size` bytes into `out` (packbits_bound(size) bytes at least);
// returns the bytes written.
size_t compress_row(const uint8* row, size_t size, uint8* out);

}   // namespace tonerly
