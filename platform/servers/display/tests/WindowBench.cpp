// The time from Invalidate to the pixels on the headless screen (the view
// draws, the window copies the changed pixels into its shared buffer, the
// server composes them), against a plain memcpy of the window's pixels in
// the same run. Starts its own display server in a temporary root.
//
// Each redraw's CPU time in both processes (this one and the display
// server, read from their process clocks) is printed beside its real time:
// it tells the work of the pixels from the cost of the waits.
//
// Measured on 28 Dec 2026 on the shared 15-core virtual machine: all on one
// CPU (taskset -c 5), the whole window 10.5x the memcpy, of which 5.5x its
// pixels (the view's fill, the copy into the shared buffer, the server's
// copy onto the screen: three passes over 480 KB, which with the screen no
// longer fit the core's cache) and 50 us the five thread switches of a
// redraw (10 us each, a socket round trip 11 us); the 40x30 region 0.47x
// of the whole window, all of it those switches. On two or more CPUs a
// wake-up of a thread on another CPU costs 33-45 us of this machine's
// (a socket round trip 77-103 us): the 40x30 region 160-220 us, 0.6-0.9x
// of the whole window, and the whole window 15-35x. The goal of 5x is below
// the pixels' three passes alone; the region's own pixels are about 1% of
// the whole window's, under the noise of its wake-ups.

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
#include <ctime>
#include <dirent.h>
#include <fstream>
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
clockid_t sServerClock = -1;   // the display server's process CPU clock

// The display server this program started (the system's service starts
// it for us): the one whose root is ours.
pid_t find_server(const std::string& root)
{
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return -1;
    const std::string setting = "VERDAN_ROOT=" + root;
    pid_t found = -1;
    while (dirent* entry = readdir(processes)) {
        if (found >= 0 || entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        std::ifstream comm(process + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "display_server")
            continue;
        std::ifstream environment(process + "/environ");
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == setting)
                found = atoi(entry->d_name);
    }
    closedir(processes);
    return found;
}

// CPU time of this program and the display server together, in ns.
double both_cpu()
{
    timespec own{}, server{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    if (sServerClock == -1 || clock_gettime(sServerClock, &server) != 0)
        return -1;
    return double(own.tv_sec + server.tv_sec) * 1e9 + double(own.tv_nsec + server.tv_nsec);
}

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
    const double cpuBefore = both_cpu();
    for (auto _ : state) {
        sWindow->Lock();
        sView->Invalidate(dirty);
        sWindow->Unlock();
        sWindow->PostMessage(kSyncMessage);
        acquire_sem(sWindow->fDone);
    }
    // The work of a redraw in both processes, whatever the waits between
    // its threads cost under load.
    const double cpuAfter = both_cpu();
    if (cpuBefore >= 0 && cpuAfter >= 0 && state.iterations() > 0)
        state.counters["cpu_ns"] = (cpuAfter - cpuBefore) / double(state.iterations());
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
        pid_t server = find_server(folder);
        if (server < 0 || clock_getcpuclockid(server, &sServerClock) != 0)
            sServerClock = -1;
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
    const double wholeCpu = reporter.Counter("BM_InvalidateToScreen/400/300", "cpu_ns");
    const double smallCpu = reporter.Counter("BM_InvalidateToScreen/40/30", "cpu_ns");
    if (wholeCpu > 0 && smallCpu > 0 && pixels > 0) {
        std::printf("CPU time of a redraw, both processes: whole window %.1f us (%.2fx BM_MemcpyBaseline/400/300), "
                    "40x30 %.1f us (%.2fx the whole window's)\n",
            wholeCpu / 1000, wholeCpu / pixels, smallCpu / 1000, smallCpu / wholeCpu);
        std::printf("pixel work of the whole window (CPU less the 40x30's): %.2fx BM_MemcpyBaseline/400/300's time\n",
            (wholeCpu - smallCpu) / pixels);
    }
    if (sWindow != nullptr && sWindow->Lock())
        sWindow->Quit();
    stop_display_server(team);
    std::string command = std::string("rm -rf '") + folder + "'";
    (void)system(command.c_str());
    return 0;
}
