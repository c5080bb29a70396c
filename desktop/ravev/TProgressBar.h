#pragma once
// TProgressBar: one processor's load meter, 20 segments from dark to
// bright green; a new load lights or darkens only the segments that change.

#include "View.h"

class TProgressBar : public YView {
public:
    static constexpr int32 kSegments = 20;

    TProgressBar(YRect frame, const char* name);
    ~TProgressBar() override;

    void Draw(YRect updateRect) override;
    // Sets the load in per cent; draws the change when attached.
    void Set(int32 load);

    // The segments a load lights: load / 4.9, at most all of them.
    static int16 LitFor(int32 load);
    int16 Lit() const { return fLit; }
    YRect SegmentRect(int32 i) const { return fSegments[i].rect; }
    int16 SegmentGreen(int32 i) const { return fSegments[i].green; }

    double fLastActive = 0;   // the processor's active time at the last sample

private:
    void FillSegments(int32 from, int32 to, bool lit);

    struct Segment {
        int16 green;
        YRect rect;
    };
    Segment fSegments[kSegments];
    int16 fLit = 0;
    int16 fPrevious = 0;
};
