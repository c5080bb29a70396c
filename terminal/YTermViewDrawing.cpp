// The drawing half of YTermView as far as the model needs it. Without a
// window there is nothing to paint: the model's changes stay in the store
// and are drawn from it once the view is on screen.

#include "YTermView.h"

#include <climits>

void YTermView::DrawLineRange(int32, int32, int32) {}
void YTermView::CopyLinePixels(int32, int32, int32) {}
void YTermView::FillLines(int32, int32) {}
void YTermView::RepaintAll() {}
void YTermView::Beep() {}
void YTermView::ClearSelection() {}
void YTermView::RestartBlink() {}
void YTermView::SetViewColors(uint8, uint8) {}

// The fixed 256-entry colour map used until the screen's own is reachable:
// a 6x6x6 colour cube (indices 0 to 215) followed by 40 greys.
void YTermView::ColorForIndex(uint8 index, uint8* red, uint8* green, uint8* blue)
{
    if (index < 216) {
        *red = uint8(index / 36 * 51);
        *green = uint8(index / 6 % 6 * 51);
        *blue = uint8(index % 6 * 51);
        return;
    }
    uint8 grey = uint8((index - 216) * 255 / 39);
    *red = *green = *blue = grey;
}

uint8 YTermView::IndexForColor(uint8 red, uint8 green, uint8 blue)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int index = 0; index < 256; index++) {
        uint8 r, g, b;
        ColorForIndex(uint8(index), &r, &g, &b);
        int dr = r - red, dg = g - green, db = b - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = index;
        }
    }
    return uint8(best);
}
