#pragma once
// Cursors: a 16 by 16 one-bit image with a mask and a hot spot, in the
// platform's 68-byte form (size 16, depth 1, hot spot y, x, then 32 bytes of
// image and 32 of mask, one bit a pixel, rows of two bytes). The display
// server draws the cursor; these calls change it for the whole screen.

#include <ground/Status.h>
#include <ground/Types.h>

class YCursor {
public:
    explicit YCursor(const void* cursorData);
    const uint8* Data() const { return fData; }

private:
    uint8 fData[68];
};

extern const uint8 Y_HAND_CURSOR[68];
extern const uint8 Y_I_BEAM_CURSOR[68];
extern const YCursor* Y_CURSOR_SYSTEM_DEFAULT;
extern const YCursor* Y_CURSOR_I_BEAM;

// Y_BAD_VALUE for data that is not a 16 x 16 x 1 cursor; Y_NO_INIT
// without a display server.
status_t set_cursor(const void* cursorData);
status_t hide_cursor();
status_t show_cursor();
// Hides the cursor until the pointer next moves.
status_t obscure_cursor();
bool is_cursor_hidden();
