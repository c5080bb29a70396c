#pragma once
// The Midi window's artwork: 8-bit images in the system palette, one byte a
// pixel, rows padded to a multiple of 4 bytes, as the controls copy them
// into their bitmaps. Painted once, in code, from a few shapes.

#include "ground/Types.h"

#include <vector>

class YBitmap;
struct YRect;

namespace midi_pictures {

using Image = std::vector<uint8>;

// Fader groove (40 x 160) and handle (19 x 30).
const Image& Groove();
const Image& Handle();
// Knob face, 33 x 24.
const Image& KnobFace();
// Picture buttons, 18 x 18: solo "S", mute "M", keyboard display (a key).
enum Button { kSolo, kMute, kKeys };
const Image& ButtonFace(Button button, bool on);
// Sequence bar parts, 15 x 18.
const Image& StopPart();
const Image& PlayPart();
const Image& GripPart();
// Clock control, 18 x 19.
const Image& Clock(bool on);

// A bitmap of that size holding the bytes.
YBitmap* MakeBitmap(const uint8* bytes, int32 width, int32 height);

// Bytes per padded row of an image `width` pixels wide.
inline int32 RowBytes(int32 width)
{
    return (width + 3) & ~3;
}

}   // namespace midi_pictures
