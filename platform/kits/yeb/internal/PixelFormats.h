#pragma once
// Reading and writing single pixels of every colour space we support, and
// converting whole rows between them. Internal to the kits and the display
// server (which copies bitmaps into windows with the same conversions).

#include "GraphicsDefs.h"

#include <cstddef>

namespace yeb::pixel {

// Reads pixel `x` of a row in `space` as a colour (alpha 255 for spaces
// without alpha; the transparent index and magic word come back as
// Y_TRANSPARENT_32_BIT).
rgb_color Read(color_space space, const uint8* row, int32 x);
// Writes pixel `x` of a row.
void Write(color_space space, uint8* row, int32 x, rgb_color color);

// Converts `count` pixels starting at pixel `srcX` of `src` to pixels
// starting at `dstX` of `dst`.
void ConvertRow(color_space srcSpace, const uint8* src, int32 srcX, color_space dstSpace,
    uint8* dst, int32 dstX, int32 count);
// The same for `rows` rows, each the stride further on in both.
void ConvertRows(color_space srcSpace, const uint8* src, size_t srcStride, int32 srcX,
    color_space dstSpace, uint8* dst, size_t dstStride, int32 dstX, int32 count, int32 rows);

// The system palette as 32-bit pixel words (B, G, R, A in memory).
const uint32* PaletteWords();

inline uint32 PackBGRA(rgb_color c)
{
    return uint32(c.blue) | (uint32(c.green) << 8) | (uint32(c.red) << 16)
        | (uint32(c.alpha) << 24);
}

inline rgb_color UnpackBGRA(uint32 v)
{
    return rgb_color{uint8(v >> 16), uint8(v >> 8), uint8(v), uint8(v >> 24)};
}

inline bool IsTransparent(rgb_color c)
{
    return c.red == Y_TRANSPARENT_32_BIT.red && c.green == Y_TRANSPARENT_32_BIT.green
        && c.blue == Y_TRANSPARENT_32_BIT.blue && c.alpha == Y_TRANSPARENT_32_BIT.alpha;
}

}   // namespace yeb::pixel
