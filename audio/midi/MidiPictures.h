#pragma once
// The Midi window's artwork: 8-bit images in the system palette, one byte a
// pixel, rows padded to a multiple of 4 bytes, as the controls copy them
// into their bitmaps. Painted once, in code, from a few shapes.

#include "GraphicsDefs.h"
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

// A little painter of such images, from a few shapes.
struct Painter {
    int32 w, h;
    Image bytes;

    Painter(int32 width, int32 height, rgb_color fill) : w(width), h(height), bytes(size_t(RowBytes(width)) * height)
    {
        Rect(0, 0, w - 1, h - 1, fill);
    }
    void Dot(int32 x, int32 y, rgb_color c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h)
            bytes[size_t(y) * RowBytes(w) + x] = index_for_color(c);
    }
    void Rect(int32 l, int32 t, int32 r, int32 b, rgb_color c)
    {
        for (int32 y = t; y <= b; y++)
            for (int32 x = l; x <= r; x++)
                Dot(x, y, c);
    }
    // A raised or sunken frame.
    void Bevel(int32 l, int32 t, int32 r, int32 b, rgb_color light, rgb_color dark)
    {
        for (int32 x = l; x <= r; x++) {
            Dot(x, t, light);
            Dot(x, b, dark);
        }
        for (int32 y = t; y <= b; y++) {
            Dot(l, y, light);
            Dot(r, y, dark);
        }
    }
    // A glyph of 5 x 7 cells from rows of '#' and '.'.
    void Glyph(const char* const rows[7], int32 left, int32 top, rgb_color c)
    {
        for (int32 y = 0; y < 7; y++)
            for (int32 x = 0; rows[y][x] != '\0'; x++)
                if (rows[y][x] == '#')
                    Dot(left + x, top + y, c);
    }
};


}   // namespace midi_pictures
