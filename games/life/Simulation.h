#pragma once
// The Life engine: the simulation looper S::M owns the grid, loads the
// starting pattern, drives the generations and notices when the pattern has
// become stable; the worker loopers L each compute and draw one horizontal
// band of the grid per generation, straight into the 8-bit frame buffer of
// the full-screen window. Everything talks through message nodes.
//
// Messages: 'buff' (fields "buff" frame buffer address, "bperr" bytes per
// row) starts the generations; 'gen' asks a worker for the next one; 'stop'
// ends them after the current one and releases the stop semaphore; a
// worker's band result is 'band' with its hash in the field "hash" (a hash
// can take any value, so it never travels as the message code, which the
// node library uses for end of input).

#include "LifeGrid.h"
#include "RNode.h"
#include "Bitmap.h"
#include "YLooper.h"
#include "View.h"
#include "ground/Kernel.h"

#include <functional>
#include <string>

constexpr uint32 kLifeBuffer = 'buff';
constexpr uint32 kLifeGeneration = 'gen';
constexpr uint32 kLifeStop = 'stop';
constexpr uint32 kLifeBand = 'band';

// Loads a named starting pattern into copy 0 (unknown names leave it empty).
void LoadScenario(const char* name);
// The names of the starting patterns, null-terminated.
extern const char* const kLifeScenarios[];
// Pixel (x, y) of the built-in 704 x 548 picture of the "Yeb logo" pattern.
bool life_logo_pixel(int x, int y);

// A worker: computes and draws rows r * i + 1 .. r * i + m of the grid.
class L : public YLooper {
public:
    L(int32 band, int32 rowsPerBand, int32 rows, const RNode& node);
    void MessageReceived(YMessage* message) override;

private:
    RNode fNode;
    int32 fBand;
    int32 fRowsPerBand;
    int32 fRows;
    uint8* fFrameBuffer;
    int32 fBytesPerRow;
    uint32 fGeneration;
};

namespace S {

class M;

// The status line: a 1024 x 20 bitmap drawn in yellow on black and copied to
// the bottom 20 rows of the screen.
class I {
public:
    I();
    ~I();
    void ShowText(const char* text, uint8* frameBuffer, int32 bytesPerRow);

private:
    YBitmap* fBitmap;
    YView* fView;
};

// Hands the workers' results to the simulation.
class HL : public YHandler {
public:
    explicit HL(M* simulation);
    void MessageReceived(YMessage* message) override;

private:
    M* fSimulation;
};

class M : public YLooper {
public:
    // Starts the looper, seeds rand with the time, loads the scenario into
    // copy 0 and makes `threads` workers (1 to 8).
    M(const RNode& node, sem_id stopSemaphore, uint32 threads, const char* scenario);
    ~M() override;

    void MessageReceived(YMessage* message) override;
    void SetCell(int x, int y);
    void StartGeneration(bool withBuffer);
    void BandDone(YMessage* message);
    void ShowStatistics();

    // For tools: every status text also goes here, and the generations end
    // by themselves (as after 'stop') once `generations` have completed.
    void SetStatusHook(std::function<void(const char*)> hook) { fStatusHook = std::move(hook); }
    void StopAfter(uint32 generations) { fStopAfter = generations; }

    uint32 Generation() const { return fGeneration; }
    bool Stable() const { return fStable; }
    float Peak() const { return fPeak; }
    // The node on which the workers' results arrive.
    const RNode& ResultNode() const { return fResults; }

private:
    void ShowText(const char* text);

    RNode fNode;
    RNode fResults;
    HL* fResultHandler;
    I fStatus;
    uint8* fFrameBuffer;
    int32 fBytesPerRow;
    bool fStable;
    bool fRunning;
    uint32 fThreads;
    uint32 fGeneration;
    uint32 fResultCount;
    uint32 fSum;
    uint32 fHistory[100];
    float fTimes[64];
    float fPeak;
    sem_id fStopSemaphore;
    RNode fWorkers[8];
    std::function<void(const char*)> fStatusHook;
    uint32 fStopAfter;
};

}   // namespace S
