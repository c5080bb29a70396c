#pragma once
// Style runs of styled text: a run gives the font and colour of the text
// from its offset up to the next run's offset (the last run to the end of
// the range the array describes). Offsets are bytes from the start of that
// range, ascending; the first run starts at 0.
//
// A text_run_array is one malloc'd block (count, then the runs), made by
// AllocRunArray and given back with FreeRunArray (or free: the fonts hold
// no resources). Its flattened form, for files, packages, clipboards and
// drags, is fixed and checked on every read (see the format at the end).

#include "Font.h"
#include "GraphicsDefs.h"

#include <ground/Types.h>

#include <cstddef>

struct text_run {
    int32 offset;
    YFont font;
    rgb_color color;
};

struct text_run_array {
    int32 count;
    text_run runs[1];   // `count` runs follow
};

namespace yeb::text {

// An array with room for `count` runs (at least 1), each the plain font in
// black at offset 0; *size receives its size in bytes. nullptr for a count
// below 1 or one too large to allocate.
text_run_array* AllocRunArray(int32 count, int32* size = nullptr);
void FreeRunArray(text_run_array* array);
text_run_array* CopyRunArray(const text_run_array* array, int32* size = nullptr);
// Bytes of an array of `count` runs as AllocRunArray makes it.
size_t RunArraySize(int32 count);

// The flattened form (malloc'd, the caller frees it), or nullptr for a
// null or empty array. *size receives its length.
void* FlattenRunArray(const text_run_array* array, int32* size = nullptr);
// Reads a flattened array of at most `length` bytes; nullptr (nothing
// read beyond `length`) when the bytes are not a well-formed array: wrong
// magic or version, a count below 1 or more runs than the bytes can hold,
// offsets that are negative, not ascending or not starting at 0, a font
// name that is too long or not UTF-8, a size, shear or rotation that is
// not a finite value in range, or trailing bytes. *size receives the size
// of the array made.
text_run_array* UnflattenRunArray(const void* data, size_t length, int32* size = nullptr);

// The flattened format, all numbers little-endian:
//   header, 16 bytes:
//     0  4  magic "Yrun" (0x59 0x72 0x75 0x6e)
//     4  2  version, 1
//     6  2  reserved, 0
//     8  4  count of runs, 1 or more
//    12  4  total length of the flattened array in bytes, header included
//   then `count` runs, each 28 bytes plus its two names:
//     0  4  offset (int32, 0 for the first run, ascending)
//     4  4  size (float, 1 .. 10000)
//     8  4  shear (float, 45 .. 135)
//    12  4  rotation (float, -360 .. 360)
//    16  1  spacing
//    17  1  encoding
//    18  2  face
//    20  4  font flags
//    24  4  colour: red, green, blue, alpha
//    28  1  length of the family name (0 .. 63), then its bytes (UTF-8)
//     .  1  length of the style name (0 .. 63), then its bytes (UTF-8)
// A family that is not installed reads as the plain font's family with the
// other properties kept.
enum : uint32 {
    kRunArrayMagic = 0x6e757259,   // "Yrun" read as a little-endian uint32
    kRunArrayVersion = 1,
    kRunArrayHeaderSize = 16,
    kRunArrayMinRunSize = 30,
};

}   // namespace yeb::text
