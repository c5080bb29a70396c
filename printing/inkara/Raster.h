#pragma once
// MRaster: turns the 32-bit pixels of a rendered band into four one-bit ink
// planes (cyan, magenta, yellow, black) with the printer model's colour
// converter and serpentine Floyd-Steinberg error diffusion, moves every dot
// where cyan, magenta and yellow meet onto black, and sends the non-empty
// part of each plane row through the generator.

#include "PrinterModel.h"
#include "Rect.h"

#include <ground/Types.h>

#include <functional>
#include <memory>
#include <vector>

namespace inkara {

class MPrinter;

class MRaster {
public:
    // `keepGoing` is asked before each row (the job looper's cancel test).
    MRaster(const JobRecord& job, MDefinePrinter* model, int32 planeBytes, int32 step,
        std::function<bool()> keepGoing = nullptr);
    ~MRaster();
    MRaster(const MRaster&) = delete;
    MRaster& operator=(const MRaster&) = delete;

    void Reset();
    // 0, or -1 when a command failed or the job was cancelled (a form feed
    // and the job end are sent first then).
    int32 PrintBand(MPrinter* generator, const uint32* pixels, int32 stride, uint32 rows, YRect page);
    // Fills the four plane rows (big-endian words) of one printer row.
    void DitherRow(const uint32* row, uint8* planes);

    const uint8* Planes() const { return fPlanes.data(); }
    int32 PlaneBytes() const { return fPlaneBytes; }

private:
    void Pass(const uint32* row, bool leftToRight, uint32* words);

    std::vector<uint8> fPlanes;
    bool fMirror;
    int32 fPending = 0;
    uint32 fLine = 0;
    uint32 fCells;
    int32 fPlaneBytes;
    int32 fStep;
    std::vector<float> fErrors;   // four per cell
    std::unique_ptr<MColorConverter> fConverter;
    int32 fNextDirection = 1;
    std::function<bool()> fKeepGoing;
    std::vector<uint32> fWords;   // the four planes as host words while dithering
    // The converter's last answer.
    uint32 fLastPixel = 0;
    bool fHaveLast = false;
    bool fLastInk = false;
    float fLastDensities[4] = {};
};

}   // namespace inkara
