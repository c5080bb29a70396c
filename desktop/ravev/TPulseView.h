#pragma once
// TPulseView: the processor monitor's one view: the maker logo with the
// processor's maker, model and clock rate, and for each processor its load
// meter and its on/off button. Five times a second it samples the
// processors' active times and sets the meters.

#include "View.h"

#include <ground/Kernel.h>

#include <memory>
#include <vector>

class CPUButton;
class TProgressBar;
class YBitmap;

class TPulseView : public YView {
public:
    explicit TPulseView(YRect frame);
    ~TPulseView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void Pulse() override;

    // The view's height for that many processors.
    static float HeightFor(int32 cpus);
    // The load in per cent between two samples of a processor's active
    // time: truncated, never negative.
    static int32 LoadOf(bigtime_t activeNow, double activeBefore, bigtime_t now, bigtime_t before);
    // The texts shown under the logo.
    static const char* ModelName(int32 type);
    static const char* MakerName(int32 type);   // nullptr below 0x1100

    // Sets the meters from a sample taken at `now` (the pulse's work).
    void Sample(const system_info& info, bigtime_t now);
    TProgressBar* Meter(int32 i) const { return fMeters[size_t(i)]; }
    CPUButton* Button(int32 i) const { return fButtons[size_t(i)]; }
    int32 CountProcessors() const { return int32(fMeters.size()); }

private:
    std::vector<TProgressBar*> fMeters;
    bigtime_t fLastTime = 0;
    system_info fInfo;
    std::vector<CPUButton*> fButtons;
    std::unique_ptr<YBitmap> fLogo;
};
