/*
 * Turns rendered pixel rows into ink dots and drives the generator with them. PrintBand calls
 * DitherRow for each row; DitherRow has Pass set the dots in fWords, then copies them into fPlanes
 * as bytes. PrintBand finds the inked span in fWords but sends it from fPlanes, so both must hold
 * the same row. Diffusion errors, direction, line count and owed paper feed carry over from band
 * to band, so a page's bands must come in order, with Reset between pages.
 */
#include "Raster.h"

#include "Generator.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace inkara {

namespace {

const uint8 kPlaneColors[4] = {2, 1, 4, 0};   // cyan, magenta, yellow, black

}   // namespace

// planeBytes must be a multiple of 4 and hold at least one bit per cell: Pass and DitherRow space
// the planes by whole words, PrintBand by fPlaneBytes.
MRaster::MRaster(const JobRecord& job, MDefinePrinter* model, int32 planeBytes, int32 step,
    std::function<bool()> keepGoing)
    : fPlanes(size_t(4 * planeBytes), 0),
      fMirror(job.mirror),
      fCells(job.cells),
      fPlaneBytes(planeBytes),
      fStep(step),
      fErrors(size_t(job.cells) * 4 + 8, 0.0f),
      fKeepGoing(std::move(keepGoing)),
      fWords(size_t(planeBytes / 4) * 4, 0)
{
    // The model takes a non-const record, so it gets a copy. The converter it returns is owned
    // here; with a null one, Pass prints nothing.
    JobRecord copy = job;
    fConverter.reset(model->NewColorConverter(&copy));
}

MRaster::~MRaster() = default;

void MRaster::Reset()
{
    // Drops feed still owed from the last page. The converter's last answer is kept, since the
    // converter stays the same.
    fPending = 0;
    fLine = 0;
    std::fill(fErrors.begin(), fErrors.end(), 0.0f);
    fNextDirection = 1;
}

// Handles cells 1 to W; cells 0 and W + 1 only catch error spilled over the edges. fErrors is a
// single row serving two: cells ahead still hold error from the row above, cells already passed
// collect error for the row below.
void MRaster::Pass(const uint32* row, bool leftToRight, uint32* words)
{
    // The four inks of a cell are one SSE vector: cyan, magenta, yellow,
    // black. The threshold and the error sums are the same 32-bit float
    // operations, four at a time, without branches.
    const int32 W = int32(fCells) - 2;
    const size_t planeWords = size_t(fPlaneBytes / 4);
    float* cells = fErrors.data();
    auto cell = [cells](int32 x) { return cells + 4 * x; };
    // The first cell starts with zero carry and is only added to, so its old error must be
    // cleared, or it would leak into the next row.
    if (leftToRight) {
        memset(cell(0), 0, 8 * sizeof(float));
    } else {
        memset(cell(W), 0, 8 * sizeof(float));
    }
    const int32 step = fStep < 0 ? -fStep : fStep;
    const int32 ahead = leftToRight ? 1 : -1;
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 w5 = _mm_set1_ps(5.0f / 16.0f), w1 = _mm_set1_ps(1.0f / 16.0f);
    const __m128 w3 = _mm_set1_ps(3.0f / 16.0f), w7 = _mm_set1_ps(7.0f / 16.0f);
    __m128 carry = _mm_setzero_ps();
    __m128 densities = _mm_loadu_ps(fLastDensities);
    for (int32 i = 0; i < W; i++) {
        const int32 x = leftToRight ? 1 + i : W - i;
        const int32 offset = fMirror ? W + 1 - x : x;
        uint32 pixel = row[size_t(offset) * size_t(step)];
        // The bytes in memory order (blue, green, red, alpha) as one
        // big-endian value.
        const uint8* bytes = reinterpret_cast<const uint8*>(&pixel);
        uint32 value = uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3];
        // Neighbouring pixels are often the same colour: the converter
        // answers once for a run of them.
        if (!fHaveLast || value != fLastPixel) {
            // A density of 0.7 with no carry exceeds 0.5 and prints a dot, leaving -0.3; 7/16 of
            // that, about -0.13, goes to the next cell.
            fLastInk = fConverter != nullptr && fConverter->Convert(value, fLastDensities);
            fLastPixel = value;
            fHaveLast = true;
            densities = _mm_loadu_ps(fLastDensities);
        }
        __m128 err;
        if (fLastInk) {
            __m128 v = _mm_add_ps(carry, densities);
            __m128 on = _mm_cmpgt_ps(v, half);
            err = _mm_sub_ps(v, _mm_and_ps(on, one));
            int mask = _mm_movemask_ps(on);
            if (mask != 0) {
                // The leftmost dot is the highest bit: x = 33 sets 0x40000000 in word 1.
                const uint32 bit = 0x80000000u >> (x & 31);
                const size_t word = size_t(x >> 5);
                for (int k = 0; k < 4; k++)
                    words[size_t(k) * planeWords + word] |= (mask >> k & 1) ? bit : 0;
            }
        } else {
            // An inkless pixel never gets a dot, but passes its error on whole.
            err = carry;
        }
        float* next = cell(x + ahead);
        float* here = cell(x);
        float* behind = cell(x - ahead);
        // Must be read before the store to next overwrites the error from the row above.
        carry = _mm_loadu_ps(next);
        _mm_storeu_ps(here, _mm_add_ps(_mm_loadu_ps(here), _mm_mul_ps(err, w5)));
        _mm_storeu_ps(next, _mm_mul_ps(err, w1));
        _mm_storeu_ps(behind, _mm_add_ps(_mm_loadu_ps(behind), _mm_mul_ps(err, w3)));
        carry = _mm_add_ps(carry, _mm_mul_ps(err, w7));
    }
}

void MRaster::DitherRow(const uint32* row, uint8* planes)
{
    std::fill(fWords.begin(), fWords.end(), 0u);
    const bool leftToRight = fNextDirection == 1;
    fNextDirection = leftToRight ? 0 : 1;
    if (fCells >= 3)
        Pass(row, leftToRight, fWords.data());
    const size_t planeWords = size_t(fPlaneBytes / 4);
    uint32* c = fWords.data();
    uint32* m = c + planeWords;
    uint32* y = m + planeWords;
    uint32* k = y + planeWords;
    for (size_t i = 0; i < planeWords; i++) {
        // Black is completed first, then colour is removed under every black dot, including those
        // black dithered itself.
        k[i] |= c[i] & m[i] & y[i];
        c[i] &= ~k[i];
        m[i] &= ~k[i];
        y[i] &= ~k[i];
    }
    for (size_t i = 0; i < fWords.size(); i++) {
        uint32 w = fWords[i];
        planes[4 * i] = uint8(w >> 24);
        planes[4 * i + 1] = uint8(w >> 16);
        planes[4 * i + 2] = uint8(w >> 8);
        planes[4 * i + 3] = uint8(w);
    }
}

int32 MRaster::PrintBand(MPrinter* generator, const uint32* pixels, int32 stride, uint32 rows, YRect page)
{
    const uint32 pageRows = uint32(std::ceil(page.bottom - page.top));
    const size_t planeWords = size_t(fPlaneBytes / 4);
    int32 status = 0;
    for (uint32 r = 0; r < rows && status == 0; r++) {
        // fLine counts across bands, so rows beyond the page's height are dropped without an
        // error.
        if (fLine >= pageRows)
            break;
        if (fKeepGoing && !fKeepGoing()) {
            generator->FormFeed();
            generator->EndJob();
            return -1;
        }
        DitherRow(pixels, fPlanes.data());
        for (int j = 0; j < 4 && status == 0; j++) {
            const uint32* words = fWords.data() + size_t(j) * planeWords;
            size_t s = 0;
            while (s < planeWords && words[s] == 0)
                s++;
            if (s == planeWords)
                continue;
            size_t e = planeWords;
            while (e > s && words[e - 1] == 0)
                e--;
            // Widens a one-word span to two, unless it is the last word: s = 3 sends 64 dots from
            // position 96.
            if (e - s < 2 && s + 1 < planeWords)
                e = s + 2;
            // Empty rows only add to fPending; after a printed row and three empty ones, a single
            // feed of 4 follows. Later planes of the same row find it zero and print on the same
            // line.
            if (fPending > 0) {
                status = generator->FeedLines(uint16(fPending));
                fPending = 0;
                if (status != 0)
                    break;
            }
            status = generator->SelectColor(kPlaneColors[j]);
            if (status == 0)
                status = generator->SetHorizontalPosition(uint16(s * 32));
            if (status == 0)
                status = generator->SendRasterRow(fPlanes.data() + size_t(j) * size_t(fPlaneBytes) + 4 * s,
                    uint16((e - s) * 32));
        }
        fPending++;
        fLine++;
        pixels += stride;
    }
    return status;
}

}   // namespace inkara
