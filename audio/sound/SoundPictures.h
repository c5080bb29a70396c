#pragma once
// The Sound window's artwork: 8-bit pictures in the system's colour table,
// drawn once from a few shapes (track 29 x 127, knob 18 x 24, jack 112 x 17).

#include "Bitmap.h"

#include <memory>

std::unique_ptr<YBitmap> make_track_picture();
// Accepts views: the split line is drawn into it.
std::unique_ptr<YBitmap> make_knob_picture();
std::unique_ptr<YBitmap> make_jack_picture();
