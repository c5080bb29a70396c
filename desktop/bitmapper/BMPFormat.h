#pragma once
// The BMP file format as Bitmapper reads it: the file header, the info
// header (Windows form, or the OS/2 form widened into it), and the checks
// that decide whether a file is one Bitmapper converts.

#include <ground/Status.h>
#include <ground/Types.h>

#include <cstddef>

namespace bitmapper {

struct BMPFileHeader {
    uint32 fileSize = 0;    // as stored
    uint32 reserved = 0;
    uint32 dataOffset = 0;  // of the first pixel row
};

struct BMPInfoHeader {
    uint32 size = 0;        // 12: the OS/2 form
    uint32 width = 0;
    uint32 height = 0;
    uint16 planes = 0;
    uint16 bitCount = 0;
    uint32 compression = 0;
    uint32 imageSize = 0;
    uint32 xPixelsPerMeter = 0;
    uint32 yPixelsPerMeter = 0;
    uint32 colorsUsed = 0;
    uint32 colorsImportant = 0;
};

// Reads the headers from the `length` bytes at the start of a file; the
// palette offset is 14 + the info header's size. Y_NO_TRANSLATOR for a
// file Bitmapper does not convert: too short for its headers, sizes that
// do not fit the stored file size or overflow 32 bits, a height or width
// with its top bit set, a bit count other than 1, 4, 8, 24 or 32, or
// compressed pixels.
status_t ReadBMPHeader(const uint8* data, size_t length, BMPFileHeader* file, BMPInfoHeader* info,
    uint32* paletteOffset, bool debug = false);

// Bytes of one stored row: ((bit count x width + 31) / 32) x 4.
inline uint64 BMPRowBytes(uint32 bitCount, uint64 width)
{
    return ((uint64(bitCount) * width + 31) / 32) * 4;
}

}   // namespace bitmapper
