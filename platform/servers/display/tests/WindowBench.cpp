// The time from Invalidate to the pixels on the headless screen (the view
// draws, the window copies the changed pixels into its shared buffer, the
// server composes them), against a plain memcpy of the window's pixels in
// the same run. Starts its own display server in a temporary root.

#include "DisplayLaunch.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

void BM_MemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8> from(size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyBaseline);

void BM_InvalidateToScreen(benchmark::State& state)
{
    if (sWindow == nullptr) {
        state.SkipWithError("no display server");
        return;
    }
    for (auto _ : state) {
        sWindow->Lock();
        sView->Invalidate();
        sWindow->Unlock();
        sWindow->PostMessage(kSyncMessage);
        acquire_sem(sWindow->fDone);
    }
}
BENCHMARK(BM_InvalidateToScreen)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto a = fTimes.find("BM_InvalidateToScreen/real_time");
        auto b = fTimes.find("BM_MemcpyBaseline");
        if (a != fTimes.end() && b != fTimes.end() && b->second > 0)
            printf("\nInvalidate to screen (%dx%d) / memcpy of its pixels: %.2f\n", kWidth, kHeight,
                a->second / b->second);
    }

private:
    std::map<std::string, double> fTimes;
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (sWindow != nullptr && sWindow->Lock())
        sWindow->Quit();
    stop_display_server(team);
    std::string command = std::string("rm -rf '") + folder + "'";
    (void)system(command.c_str());
    return 0;
}
