#pragma once
// From coordinates to device pixels, shared by the renderer and regions.

#include <ground/Types.h>

#include <cmath>

namespace yeb::pixel {

// The nearest pixel; far-off and invalid coordinates are pinned well
// outside any bitmap, so that sums of them cannot overflow.
inline int32 PixelOf(float v)
{
    const float kFar = float(1 << 28);
    if (!(v > -kFar))
        return -(1 << 28);
    if (!(v < kFar))
        return 1 << 28;
    return static_cast<int32>(std::floor(v + 0.5f));
}

// The same for a position summed in double: a glyph's place along a string
// millions of pixels long, which a float would round to several pixels.
inline int32 PixelOf(double v)
{
    const double kFar = double(1 << 28);
    if (!(v > -kFar))
        return -(1 << 28);
    if (!(v < kFar))
        return 1 << 28;
    return static_cast<int32>(std::floor(v + 0.5));
}

}   // namespace yeb::pixel
