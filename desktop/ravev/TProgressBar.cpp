/*
 * Draws a load meter whose segments are laid out once, in the constructor. fLit holds how many
 * segments the latest load calls for and fPrevious how many were last painted as lit. Draw paints
 * everything and makes the two equal, while Set paints just the difference.
 */
#include "TProgressBar.h"

#include "Window.h"

TProgressBar::TProgressBar(YRect frame, const char* name) : YView(frame, name, Y_FOLLOW_NONE, Y_WILL_DRAW)
{
    float height = frame.Height();
    for (int32 i = 0; i < kSegments; i++) {
        // Green runs from 80 to 247, so it fits a uint8. Segments are six pixels wide with a
        // one-pixel gap: 4 to 9, then 11 to 16.
        fSegments[i].green = int16(80 + 8.8 * i);
        fSegments[i].rect = YRect(7 * i + 4, 4, 7 * i + 9, 4 + (height - 8));
    }
}

TProgressBar::~TProgressBar() = default;

int16 TProgressBar::LitFor(int32 load)
{
    // A load of 99 already lights all 20 segments (99 / 4.9 is 20.2), where dividing by 5 would
    // stop at 19.
    int32 lit = int32(load / 4.9);
    return int16(lit < 0 ? 0 : lit > kSegments ? kSegments : lit);
}

void TProgressBar::FillSegments(int32 from, int32 to, bool lit)
{
    for (int32 i = from; i < to; i++) {
        if (lit)
            SetHighColor(0, uint8(fSegments[i].green), 0);
        else
            SetHighColor(75, 75, 75);
        FillRect(fSegments[i].rect);
    }
}

void TProgressBar::Draw(YRect)
{
    YRect bounds = Bounds();
    SetHighColor(0, 0, 0);
    StrokeRect(bounds);
    SetHighColor(216, 216, 216);
    StrokeLine(YPoint(bounds.left + 1, bounds.bottom - 1), YPoint(bounds.left + 1, bounds.top + 1));
    StrokeLine(YPoint(bounds.left + 1, bounds.top + 1), YPoint(bounds.right - 1, bounds.top + 1));
    SetHighColor(80, 80, 80);
    StrokeLine(YPoint(bounds.right - 1, bounds.top + 2), YPoint(bounds.right - 1, bounds.bottom - 1));
    StrokeLine(YPoint(bounds.right - 1, bounds.bottom - 1), YPoint(bounds.left + 2, bounds.bottom - 1));
    SetHighColor(0, 0, 0);
    FillRect(bounds.InsetByCopy(2, 2));
    FillSegments(0, fLit, true);
    FillSegments(fLit, kSegments, false);
    fPrevious = fLit;
}

void TProgressBar::Set(int32 load)
{
    fLit = LitFor(load);
    // Without a window nothing is painted, so fPrevious must keep its value until Draw catches up.
    if (Window() == nullptr)
        return;
    // Going from 10 to 14 lights segments 10 to 13; falling back to 12 darkens 12 and 13.
    if (fLit > fPrevious)
        FillSegments(fPrevious, fLit, true);
    else if (fLit < fPrevious)
        FillSegments(fLit, fPrevious, false);
    fPrevious = fLit;
}
