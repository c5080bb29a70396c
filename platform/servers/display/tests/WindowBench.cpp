// The time from Invalidate to the pixels on the headless screen (the view
// draws, the window copies the changed pixels into its shared buffer, the
// server composes them), against a plain memcpy of the window's pixels in
// the same run. Starts its own display server in a temporary root.
//
// Measured on 27 Dec 2026 on the shared 15-core machine at load 20-39, 11
// runs each back to back: the whole 400x300 window 8-31x the memcpy (median
// 14x) with ports spinning 10 us before sleeping, 8-27x (median 18x)
// without; the 40x30 region 0.44-1.08x of the whole window's time before,
// 0.40-0.65x after. Both within the noise of the load; neither meets its
// goal. The bound is the fixed cost of the wake-ups in one redraw, 40-200
// us for the 40x30 one against 10-80 us for a socket round trip.

#include "DisplayLaunch.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const int32 kWidth = 400;
const int32 kHeight = 300;
enum : uint32 { kSyncMessage = 'SYNC' };

class BenchView : public YView {
public:
    explicit BenchView(YRect frame) : YView(frame, "bench", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}
    void Draw(YRect update) override
    {
        SetHighColor(make_color(uint8(fCount), 40, 200));
        FillRect(update);
        fCount++;
    }
    int32 fCount = 0;
};

// Answers 'SYNC' after the updates queued before it have reached the screen.
class BenchWindow : public YWindow {
public:
    BenchWindow()
        : YWindow(YRect(20, 40, 20 + kWidth - 1, 40 + kHeight - 1), "Bench", Y_TITLED_WINDOW, 0)
    {
        fDone = create_sem(0, "bench sync");
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == kSyncMessage) {
            Sync();
            release_sem(fDone);
            return;
        }
        YWindow::MessageReceived(message);
    }
    sem_id fDone;
};

BenchWindow* sWindow = nullptr;
BenchView* sView = nullptr;

const int32 kSmallWidth = 40;
const int32 kSmallHeight = 30;

// The pixels of a full window, or of a small rectangle of it row by row.
void BM_MemcpyBaseline(benchmark::State& state)
{
    const int32 width = int32(state.range(0)), height = int32(state.range(1));
    const size_t row = size_t(kWidth) * 4;
    std::vector<uint8> from(row * kHeight, 1), to(from.size());
    for (auto _ : state) {
        for (int32 y = 0; y < height; y++)
            memcpy(to.data() + y * row, from.data() + y * row, size_t(width) * 4);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyBaseline)->Args({kWidth, kHeight})->Args({kSmallWidth, kSmallHeight});

void BM_InvalidateToScreen(benchmark::State& state)
{
    if (sWindow == nullptr) {
        state.SkipWithError("no display server");
        return;
    }
    const YRect dirty(0, 0, float(state.range(0) - 1), float(state.range(1) - 1));
    for (auto _ : state) {
        sWindow->Lock();
        sView->Invalidate(dirty);
        sWindow->Unlock();
        sWindow->PostMessage(kSyncMessage);
        acquire_sem(sWindow->fDone);
    }
}
// A redraw crosses to the display server and back twice (the update, then
// the sync): the latency floor is what a Unix socket round trip to another
// process costs on this machine at this moment.
void BM_UnixSocketRoundTrip(benchmark::State& state)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        char buffer[256];
        for (;;) {
            ssize_t got = read(fds[1], buffer, sizeof buffer);
            if (got <= 0 || write(fds[1], buffer, size_t(got)) != got)
                _exit(0);
        }
    }
    close(fds[1]);
    char request[96] = {1}, answer[256];
    for (auto _ : state) {
        if (write(fds[0], request, sizeof request) != ssize_t(sizeof request) || read(fds[0], answer, sizeof answer) <= 0) {
            state.SkipWithError("socket round trip failed");
            break;
        }
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);
}
BENCHMARK(BM_UnixSocketRoundTrip)->UseRealTime();

BENCHMARK(BM_InvalidateToScreen)->Args({kWidth, kHeight})->Args({kSmallWidth, kSmallHeight})->UseRealTime();

}   // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", folder, 1);
    std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
    team_id team = -1;
    const char* arguments[] = {"--size", "640x480", nullptr};
    if (start_display_server(server.c_str(), DisplayBackend::Headless, &team, arguments) == Y_OK) {
        sWindow = new BenchWindow;
        sView = new BenchView(sWindow->Bounds());
        sWindow->AddChild(sView);
        sWindow->Show();
    }
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nbaseline: memcpy of the pixels the redraw changes\n");
    reporter.PrintRatio("Invalidate to screen, whole 400x300 window", "BM_InvalidateToScreen/400/300",
        "BM_MemcpyBaseline/400/300", "goal: within 5x");
    reporter.PrintRatio("Invalidate to screen, 40x30 of it", "BM_InvalidateToScreen/40/30", "BM_MemcpyBaseline/40/30",
        "goal: proportional to the dirty area");
    reporter.PrintRatio("Invalidate to screen, whole window, in socket round trips", "BM_InvalidateToScreen/400/300",
        "BM_UnixSocketRoundTrip", "two cross-process round trips at least");
    reporter.PrintRatio("Invalidate to screen, 40x30, in socket round trips", "BM_InvalidateToScreen/40/30",
        "BM_UnixSocketRoundTrip", "two cross-process round trips at least");
    reporter.PrintRatio("40x30 redraw against the whole window's", "BM_InvalidateToScreen/40/30",
        "BM_InvalidateToScreen/400/300", "the area is 1%");
    // What bounds the redraw: the 40x30 redraw is nearly all fixed cost,
    // the threads woken one after another (the window's, the server's port
    // reader and looper, the window's again for the sync answer, the
    // caller's); what the whole window costs beyond it is its pixels.
    const double whole = reporter.Time("BM_InvalidateToScreen/400/300");
    const double small = reporter.Time("BM_InvalidateToScreen/40/30");
    const double pixels = reporter.Time("BM_MemcpyBaseline/400/300");
    const double trip = reporter.Time("BM_UnixSocketRoundTrip");
    if (whole > 0 && small > 0 && pixels > 0 && trip > 0) {
        std::printf("fixed cost of a redraw (the 40x30 one): %.1f us, %.1f us per wake-up of 5; a socket round trip %.1f us\n",
            small / 1000, small / 5 / 1000, trip / 1000);
        std::printf("pixel cost of the whole window (400x300 less 40x30): %.2fx BM_MemcpyBaseline/400/300's time\n",
            (whole - small) / pixels);
    }
    if (sWindow != nullptr && sWindow->Lock())
        sWindow->Quit();
    stop_display_server(team);
    std::string command = std::string("rm -rf '") + folder + "'";
    (void)system(command.c_str());
    return 0;
}
