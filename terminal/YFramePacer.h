#pragma once
// YFramePacer: paints at most once a frame while output floods. The first
// change after a quiet frame is painted at once (a typed key echoes without
// delay); later ones within the same frame wait for one tick at the frame's
// end, which paints them all together.

#include "ground/Kernel.h"
#include "ground/Types.h"

class YFramePacer {
public:
    // Sixty paints a second.
    static constexpr bigtime_t kFrame = 16667;

    // What to do with a change that has just come: true to paint it now;
    // false to keep it, and then *tickIn is the delay for the tick to post,
    // or -1 when one is already on its way.
    bool PaintNow(bigtime_t* tickIn)
    {
        const bigtime_t now = system_time();
        if (!fTickPending && now - fLastPaint >= kFrame)
            return true;
        if (fTickPending) {
            *tickIn = -1;
        } else {
            fTickPending = true;
            *tickIn = fLastPaint + kFrame - now;
        }
        return false;
    }
    // Called on every paint, whether at once or at the tick.
    void Painted() { fLastPaint = system_time(); }
    // The tick has come (or was lost with its looper).
    void TickArrived() { fTickPending = false; }

private:
    bigtime_t fLastPaint = 0;
    bool fTickPending = false;
};
