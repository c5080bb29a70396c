#include "Simulation.h"

#include "Font.h"
#include "YMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

uint32_t gLifeGrid[2][kLifeCopyRows][kLifeWords];

void life_clear_grid()
{
    memset(gLifeGrid, 0, sizeof gLifeGrid);
}

namespace {

// The simulation's own messages: start the run the last 'buff' set up; show
// a status text ("text"); a run has ended (release the stop semaphore when
// "release" is set). Texts are drawn on the simulation's looper, off the
// workers' way, and in order before the semaphore is released.
constexpr uint32 kStartRun = 'lrun';
constexpr uint32 kShowStatus = 'ltxt';
constexpr uint32 kRunEnded = 'lend';

uint32 rows_per_band(uint32 threads)
{
    return uint32(kLifeRows) / threads;
}

void set_wrap_words(uint32_t* row)
{
    row[0] = row[128];
    row[129] = row[1];
}

}   // namespace

uint32_t life_compute_band(int p, int first, int count)
{
    uint32_t (*from)[kLifeWords] = gLifeGrid[p];
    uint32_t (*to)[kLifeWords] = gLifeGrid[1 - p];
    uint32_t h = 0;
    set_wrap_words(from[first - 1]);
    set_wrap_words(from[first]);
    for (int y = first; y < first + count; y++) {
        set_wrap_words(from[y + 1]);
        const uint32_t* above = from[y - 1];
        const uint32_t* row = from[y];
        const uint32_t* below = from[y + 1];
        uint32_t* out = to[y];
        for (int x = 1; x <= 128; x++) {
            uint32_t P = above[x], Q = below[x], W = row[x];
            uint32_t S = (P >> 4) + (P << 4) + P + (above[x - 1] << 28) + (above[x + 1] >> 28) + (Q >> 4)
                + (Q << 4) + Q + (below[x - 1] << 28) + (below[x + 1] >> 28) + (row[x + 1] >> 28)
                + (row[x - 1] << 28) + (W << 4) + (W >> 4);
            uint32_t V = (S | W) ^ 0x33333333u;
            uint32_t U = ((V & 0xCCCCCCCCu) >> 2) | (V & 0x33333333u);
            U = ((U & 0x22222222u) >> 1) | (U & 0x11111111u);
            uint32_t N = U ^ 0x11111111u;
            out[x] = N;
            h = (N >> 15) + h * 1021u + N + 67u;
        }
    }
    return h;
}

namespace {

// Four cells (the low bits of four nibbles, the first cell in bit 3 of the
// index) as four screen bytes in memory order: index 63 alive, 0 dead, made
// with (0x40404040 - live bits at bit 0 of each byte) & 0x3F3F3F3F.
struct CellBytes {
    uint32_t bytes[16];
    CellBytes()
    {
        for (uint32_t i = 0; i < 16; i++) {
            uint32_t live = ((i >> 3) & 1) | ((i >> 2 & 1) << 8) | ((i >> 1 & 1) << 16) | ((i & 1) << 24);
            bytes[i] = (0x40404040u - live) & 0x3F3F3F3Fu;
        }
    }
};
const CellBytes kCellBytes;

inline uint32_t four_cells(uint32_t nibbles)
{
    // nibbles: the low bits of four nibbles at bits 12, 8, 4 and 0.
    return (nibbles & 1) | ((nibbles >> 3) & 2) | ((nibbles >> 6) & 4) | ((nibbles >> 9) & 8);
}

// Draws rows first .. first + count - 1 of copy p.
void draw_band(int p, int first, int count, uint8* frameBuffer, int32 bytesPerRow)
{
    if (frameBuffer == nullptr)
        return;
    uintptr_t start = uintptr_t(frameBuffer + int64(first - 1) * bytesPerRow) & ~uintptr_t(3);
    for (int y = first; y < first + count; y++) {
        uint32_t* out = reinterpret_cast<uint32_t*>(start + uintptr_t(int64(y - first) * bytesPerRow));
        const uint32_t* row = gLifeGrid[p][y];
        for (int x = 1; x <= 128; x++) {
            uint32_t w = row[x];
            out[0] = kCellBytes.bytes[four_cells((w >> 16) & 0x1111u)];
            out[1] = kCellBytes.bytes[four_cells(w & 0x1111u)];
            out += 2;
        }
    }
}

}   // namespace

// #pragma mark - L

L::L(int32 band, int32 rowsPerBand, int32 rows, const RNode& node, S::M* simulation)
    : YLooper(nullptr, 10, 100),
      fNode(node),
      fSimulation(simulation),
      fBand(band),
      fRowsPerBand(rowsPerBand),
      fRows(rows),
      fFrameBuffer(nullptr),
      fBytesPerRow(0),
      fGeneration(0)
{
    fNode.Bind(nullptr, this, "L");
    Run();
}

void L::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kLifeBuffer: {
            // Frame buffers are mapped below 4 GiB, so the address fits
            // the message's 32-bit field.
            int32 buffer = 0;
            message->FindInt32("buff", &buffer);
            fFrameBuffer = reinterpret_cast<uint8*>(uintptr_t(uint32(buffer)));
            message->FindInt32("bperr", &fBytesPerRow);
            [[fallthrough]];
        }
        case kLifeGeneration:
            // Generation after generation until the run ends.
            while (fSimulation->WorkOnGeneration(fFrameBuffer, fBytesPerRow))
                fGeneration++;
            fGeneration++;
            break;
        case RNODE_END_OF_INPUT:
            // Our results end too: the simulation learns once all have.
            fNode.Close();
            Quit();
            break;
        default:
            break;
    }
}

// #pragma mark - S::I

namespace S {

I::I()
    : fBitmap(new YBitmap(YRect(0, 0, 1023, 19), Y_CMAP8, true)),
      fView(new YView(YRect(0, 0, 1023, 19), "S::I::View", Y_FOLLOW_NONE, Y_WILL_DRAW))
{
    fBitmap->AddChild(fView);
    fBitmap->Lock();
    fView->SetHighColor(255, 255, 0);
    fView->SetLowColor(0, 0, 0);
    fView->SetFont(yeb_plain_font);
    fView->SetFontSize(20);
    fBitmap->Unlock();
}

I::~I()
{
    delete fBitmap;
}

void I::ShowText(const char* text, uint8* frameBuffer, int32 bytesPerRow)
{
    fBitmap->Lock();
    memset(fBitmap->Bits(), 0, size_t(fBitmap->BitsLength()));
    fView->DrawString(text, YPoint(30, 15));
    fView->Sync();
    if (frameBuffer != nullptr) {
        for (int k = 0; k < 20; k++)
            memcpy(frameBuffer + int64(kLifeRows + k) * bytesPerRow, fBitmap->RowAt(k), 1024);
    }
    fBitmap->Unlock();
}

// #pragma mark - S::HL

HL::HL(M* simulation)
    : YHandler("S::HL"),
      fSimulation(simulation)
{
}

void HL::MessageReceived(YMessage* message)
{
    fSimulation->BandDone(message);
}

// #pragma mark - S::M

M::M(const RNode& node, sem_id stopSemaphore, uint32 threads, const char* scenario)
    : YLooper(nullptr, 10, 100),
      fNode(node),
      fResultHandler(nullptr),
      fFrameBuffer(nullptr),
      fBytesPerRow(0),
      fStable(false),
      fRunning(false),
      fThreads(threads < 1 ? 1 : threads > 8 ? 8 : threads),
      fGeneration(0),
      fResultCount(0),
      fHistory {},
      fTimes {},
      fPeak(0),
      fStopSemaphore(stopSemaphore),
      fStopAfter(0),
      fTicket(0),
      fPiecesDone(0),
      fCompleted(0),
      fContinue(false),
      fActive(false)
{
    Run();
    srand(unsigned(time(nullptr)));
    fPieces.reserve(kLifeRows);
    life_clear_grid();
    LoadScenario(scenario);
    uint32 r = rows_per_band(fThreads);
    // (the pieces' hashes are filled in during every generation)
    for (uint32 i = 0; i < fThreads; i++) {
        RNode w;
        uint32 rows = i + 1 == fThreads ? uint32(kLifeRows) - r * i : r;
        new L(int32(i), int32(r), int32(rows), w, this);
        // The band in pieces of at most kPieceRows rows, taken by whichever
        // worker is free.
        for (uint32 done = 0; done < rows; done += kPieceRows) {
            uint32 n = std::min(kPieceRows, rows - done);
            uint32 factor = 1;
            for (uint32 k = 0; k < n * 128; k++)
                factor *= 1021u;
            fPieces.push_back({int32(r * i + 1 + done), int32(n), i, factor});
        }
        w.Connect(fResults);
        fWorkers[i].Connect(w);
    }
    fPieceHashes.assign(fPieces.size(), 0);
    Lock();
    fResultHandler = new HL(this);
    AddHandler(fResultHandler);
    Unlock();
    fNode.Bind(nullptr, this, "S::M");
    fResults.Bind(fResultHandler, this, "S::HL");
}

M::~M() = default;

void M::SetCell(int x, int y)
{
    gLifeGrid[0][y + 1][x / 8 + 1] |= life_cell_bit(x);
}

void M::ShowText(const char* text)
{
    fStatus.ShowText(text, fFrameBuffer, fBytesPerRow);
    if (fStatusHook)
        fStatusHook(text);
}

void M::PostStatus(const char* text)
{
    YMessage* message = new YMessage(kShowStatus);
    message->AddString("text", text);
    PostMessage(message);
}

void M::PrepareGeneration()
{
    int p = int(fGeneration % 2);
    memcpy(gLifeGrid[p][0], gLifeGrid[p][kLifeRows], sizeof gLifeGrid[p][0]);
    memcpy(gLifeGrid[p][kLifeRows + 1], gLifeGrid[p][1], sizeof gLifeGrid[p][0]);
    fResultCount = 0;
    fPiecesDone.store(0, std::memory_order_relaxed);
    fGeneration++;
    fTicket.store(uint64(fGeneration) << 32, std::memory_order_release);
}

void M::StartGeneration(bool withBuffer)
{
    PrepareGeneration();
    for (uint32 i = 0; i < fThreads; i++) {
        YMessage* message = new YMessage(withBuffer ? kLifeBuffer : kLifeGeneration);
        if (withBuffer) {
            message->AddInt32("buff", int32(uint32(uintptr_t(fFrameBuffer))));
            message->AddInt32("bperr", fBytesPerRow);
        }
        fWorkers[i].PostMessage(message);
    }
}

bool M::WorkOnGeneration(uint8* frameBuffer, int32 bytesPerRow)
{
    // A ticket is the generation being computed and its next piece; a
    // worker still on an older generation takes nothing from a newer one.
    uint64 ticket = fTicket.load(std::memory_order_acquire);
    const uint32 generation = uint32(ticket >> 32);
    const int p = int((generation - 1) % 2);
    const uint32 count = uint32(fPieces.size());
    for (;;) {
        uint32 i = uint32(ticket);
        if (uint32(ticket >> 32) != generation || i >= count)
            break;
        if (!fTicket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acquire))
            continue;
        const Piece& piece = fPieces[i];
        draw_band(p, piece.first, piece.rows, frameBuffer, bytesPerRow);
        fPieceHashes[i] = life_compute_band(p, piece.first, piece.rows);
        if (fPiecesDone.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
            bool next = CompleteGeneration();
            fContinue.store(next, std::memory_order_relaxed);
            fCompleted.store(generation, std::memory_order_release);
            fCompleted.notify_all();
            return next;
        }
        ticket = fTicket.load(std::memory_order_acquire);
    }
    // The last pieces take about as long as one of ours did: spin a little
    // before sleeping.
    uint32 done = 0;
    for (int spin = 0; spin < 200; spin++) {
        if ((done = fCompleted.load(std::memory_order_acquire)) >= generation)
            return fContinue.load(std::memory_order_relaxed);
        __builtin_ia32_pause();
    }
    while ((done = fCompleted.load(std::memory_order_acquire)) < generation)
        fCompleted.wait(done, std::memory_order_acquire);
    return fContinue.load(std::memory_order_relaxed);
}

bool M::CompleteGeneration()
{
    // Each band's hash from its pieces': a piece's hash starts from 0, and
    // k more words multiply what came before by 1021^k.
    uint32 sum = 0, band = 0;
    for (size_t i = 0; i < fPieces.size(); i++) {
        band = band * fPieces[i].factor + fPieceHashes[i];
        if (i + 1 == fPieces.size() || fPieces[i + 1].band != fPieces[i].band) {
            sum += band;
            band = 0;
        }
    }
    fResultCount = fThreads;
    ShowStatistics();
    std::lock_guard<std::mutex> lock(fRunLock);
    if (fStopAfter != 0 && fGeneration >= fStopAfter)
        fRunning = false;
    for (uint32 h : fHistory) {
        if (h == sum) {
            char text[64];
            snprintf(text, sizeof text, "Stability at generation %u", fGeneration.load());
            PostStatus(text);
            fStable = true;
            fActive = false;
            YMessage* ended = new YMessage(kRunEnded);
            ended->AddBool("release", !fRunning);
            PostMessage(ended);
            return false;
        }
    }
    fHistory[fGeneration % 100] = sum;
    if (fRunning) {
        PrepareGeneration();
        return true;
    }
    fActive = false;
    YMessage* ended = new YMessage(kRunEnded);
    ended->AddBool("release", true);
    PostMessage(ended);
    return false;
}

void M::ShowStatistics()
{
    bigtime_t t = system_time();
    uint32 g = fGeneration;
    if (g % 10 == 0) {
        char text[256];
        int n = snprintf(text, sizeof text, "Generation: %u", g);
        if (g > 64) {
            float rate = float(double(1024 * 748 * 64) / (double(t) - double(fTimes[g % 64])));
            if (rate > fPeak)
                fPeak = rate;
            n += snprintf(text + n, sizeof text - size_t(n), "        Rate: %.2f Mc/s", rate);
            snprintf(text + n, sizeof text - size_t(n), "        Machine utilization: %.3f", rate / fPeak);
        }
        PostStatus(text);
    }
    fTimes[g % 64] = float(t);
}

void M::BandDone(YMessage* message)
{
    if (message->what == RNODE_END_OF_INPUT) {
        // Every worker has gone: so does the simulation, and its closing
        // node tells the display.
        delete_sem(fStopSemaphore);
        fNode.Close();
        Quit();
    }
}

void M::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kLifeBuffer: {
            int32 buffer = 0;
            message->FindInt32("buff", &buffer);
            fFrameBuffer = reinterpret_cast<uint8*>(uintptr_t(uint32(buffer)));
            message->FindInt32("bperr", &fBytesPerRow);
            snooze(1000000);
            for (int y = 0; y < 768 && fFrameBuffer != nullptr; y++)
                memset(fFrameBuffer + int64(y) * fBytesPerRow, 0, size_t(fBytesPerRow));
            snooze(1000000);
            {
                std::lock_guard<std::mutex> lock(fRunLock);
                // The workers are busy with a run: it goes on, on the new
                // screen only once it has stopped.
                if (fActive)
                    break;
                fRunning = true;
                fStable = false;
                fActive = true;
            }
            // Behind what came meanwhile: a 'stop' sent during the pause
            // ends the run after its first generation.
            PostMessage(kStartRun);
            break;
        }
        case kStartRun:
            StartGeneration(true);
            break;
        case kShowStatus: {
            const char* text = nullptr;
            if (message->FindString("text", &text) == Y_OK)
                ShowText(text);
            break;
        }
        case kRunEnded: {
            bool release = false;
            message->FindBool("release", &release);
            if (release)
                release_sem(fStopSemaphore);
            break;
        }
        case kLifeStop: {
            // Nothing running (stable, or already stopped): at once; else
            // the generation in progress releases the semaphore.
            std::lock_guard<std::mutex> lock(fRunLock);
            if (!fActive)
                release_sem(fStopSemaphore);
            else
                fRunning = false;
            break;
        }
        case RNODE_END_OF_INPUT: {
            {
                // The run ends after its current generation; then the
                // workers read the end of their input.
                std::lock_guard<std::mutex> lock(fRunLock);
                fRunning = false;
            }
            for (RNode& w : fWorkers)
                w.Close();
            break;
        }
        default:
            YLooper::MessageReceived(message);
    }
}

}   // namespace S
