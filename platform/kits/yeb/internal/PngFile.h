#pragma once
// The one PNG writer of the system: screenshots, pixel goldens and rendered
// pages are written through it. Rows are handed out one at a time so that
// callers convert from their own pixel layout without a second image copy.

#include <ground/Status.h>
#include <ground/Types.h>

#include <functional>

enum class PngKind {
    Palette, // one byte per pixel, indices into `palette`
    RGB,     // three bytes per pixel
    RGBA,    // four bytes per pixel
};

// `fill` writes row y (width pixels in the kind's layout) into `row`.
// `palette` is 256 entries of red, green, blue for PngKind::Palette.
status_t write_png_file(const char* path, int32 width, int32 height, PngKind kind, const uint8* palette,
    const std::function<void(int32 y, uint8* row)>& fill);
