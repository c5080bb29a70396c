#pragma once
// The Life engine: the simulation looper S::M owns the grid, loads the
// starting pattern, drives the generations and notices when the pattern has
// become stable; the worker loopers L each compute and draw one horizontal
// band of the grid per generation, straight into the 8-bit frame buffer of
// the full-screen window. Everything talks through message nodes.
//
// Messages: 'buff' (fields "buff" frame buffer address, "bperr" bytes per
// row) starts the generations; 'gen' starts a worker on the next ones
// without a new frame buffer; 'stop' ends them after the current one and
// releases the stop semaphore.
//
// Once started, the workers go from generation to generation by themselves:
// the bands are cut into pieces of 16 rows (which stay in a core's cache),
// each worker takes the next piece left until none is, and the one finishing
// the last piece completes the generation for the simulation (band hashes
// and their sum, statistics, stability, stop) and lets them all into the
// next one; the simulation's looper draws the status texts meanwhile. A generation of the whole torus takes well under a millisecond,
// less than two looper hand-overs per band would cost, and a worker the
// system does not run for a while holds up at most one piece.

#include "LifeGrid.h"
#include "RNode.h"
#include "Bitmap.h"
#include "YLooper.h"
#include "View.h"
#include "ground/Kernel.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32 kLifeBuffer = 'buff';
constexpr uint32 kLifeGeneration = 'gen';
constexpr uint32 kLifeStop = 'stop';

// Loads a named starting pattern into copy 0 (unknown names leave it empty).
void LoadScenario(const char* name);
// The names of the starting patterns, null-terminated.
extern const char* const kLifeScenarios[];
// Pixel (x, y) of the built-in 704 x 548 picture of the "Yeb logo" pattern.
bool life_logo_pixel(int x, int y);

namespace S {
class M;
}

// A worker. Its band, rows r * i + 1 .. r * i + m of the grid, is cut into
// pieces; during a run it computes and draws whichever pieces are left.
class L : public YLooper {
public:
    L(int32 band, int32 rowsPerBand, int32 rows, const RNode& node, S::M* simulation);
    void MessageReceived(YMessage* message) override;

private:
    RNode fNode;
    S::M* fSimulation;
    int32 fBand;
    int32 fRowsPerBand;
    int32 fRows;
    uint8* fFrameBuffer;
    int32 fBytesPerRow;
    uint32 fGeneration;
};

namespace S {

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

// Hands the end of the workers' nodes to the simulation.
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

    // Called by each worker for every generation of a run: computes and
    // draws pieces of the bands until none is left, and returns once the
    // generation is complete, true when the next one is to be computed.
    bool WorkOnGeneration(uint8* frameBuffer, int32 bytesPerRow);

    // For tools: every status text also goes here, and the generations end
    // by themselves (as after 'stop') once `generations` have completed.
    void SetStatusHook(std::function<void(const char*)> hook) { fStatusHook = std::move(hook); }
    void StopAfter(uint32 generations) { fStopAfter = generations; }

    uint32 Generation() const { return fGeneration.load(); }
    bool Stable() const { return fStable; }
    float Peak() const { return fPeak; }
    // The node on which the workers' results arrive.
    const RNode& ResultNode() const { return fResults; }

private:
    void ShowText(const char* text);
    // Has the looper show the text, after those posted before it.
    void PostStatus(const char* text);
    // Wrap rows, counts and ticket for the next generation.
    void PrepareGeneration();
    // By the last worker of a generation: true when the next one runs.
    bool CompleteGeneration();

    RNode fNode;
    RNode fResults;
    HL* fResultHandler;
    I fStatus;
    uint8* fFrameBuffer;
    int32 fBytesPerRow;
    bool fStable;
    bool fRunning;
    uint32 fThreads;
    std::atomic<uint32> fGeneration;
    uint32 fResultCount;
    uint32 fHistory[100];
    float fTimes[64];
    float fPeak;
    sem_id fStopSemaphore;
    RNode fWorkers[8];
    std::function<void(const char*)> fStatusHook;
    uint32 fStopAfter;

    // The bands in pieces (rows first .. first + rows - 1 of band `band`;
    // factor is 1021 to the power of the piece's word count), the pieces'
    // hashes of the current generation, the ticket (generation and next
    // piece to take) and the pieces done, and the last generation completed.
    struct Piece {
        int32 first;
        int32 rows;
        uint32 band;
        uint32 factor;
    };
    static constexpr uint32 kPieceRows = 16;
    std::vector<Piece> fPieces;
    std::vector<uint32> fPieceHashes;
    std::atomic<uint64> fTicket;
    std::atomic<uint32> fPiecesDone;
    std::atomic<uint32> fCompleted;
    std::atomic<bool> fContinue;
    // Guards the running, stable and active flags between the simulation's
    // looper ('stop', 'buff') and the worker completing a generation.
    std::mutex fRunLock;
    bool fActive;
};

}   // namespace S
