// Byteview's Find over a 1 GiB file, as the probe window runs it (the
// header and slider following each chunk), against LC_ALL=C grep -c -F on
// the same file (goal: within 1.5x). The window runs in this process
// without a display server; the file lies in a temporary root removed
// after the run.

#include "TProbeWindow.h"

#include "Entry.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kNeedle = "Byteview needle, near the end";
std::string gFile;       // the 1 GiB file, as the host sees it
TProbeWindow* gWindow = nullptr;

// The whole file is searched: the needle lies in its last kilobyte, and
// each later search starts after the match and wraps back to it.
void ByteviewFind_1GiB(benchmark::State& state)
{
    YMessenger window(gWindow);
    for (auto _ : state) {
        YMessage search(byteview::M_SEARCH);
        search.AddString("find_string", kNeedle);
        search.AddBool("case", true);
        YMessage reply;
        if (window.SendMessage(&search, &reply) != Y_OK) {
            state.SkipWithError("the window did not take the search");
            return;
        }
    }
}

void Baseline_GrepCountF_1GiB(benchmark::State& state)
{
    const std::string command = std::string("LC_ALL=C grep -c -F '") + kNeedle + "' " + gFile + " >/dev/null";
    for (auto _ : state) {
        int status = system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("grep did not find the needle");
            return;
        }
    }
}

}   // namespace

int main(int argc, char** argv)
{
    char base[] = "/tmp/byteview-find-bench-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    const std::string root = std::string(base) + "/root";
    setenv("VERDAN_ROOT", root.c_str(), 1);
    verdan_test::remove_root_after_exit(base);
    gFile = root + "/boot/home/image";
    const int64 size = int64(1) << 30;
    const std::string make = "mkdir -p " + root + "/boot/home && head -c " + std::to_string(size - 1024)
        + " /dev/urandom > " + gFile + " && printf '%s' '" + kNeedle + "' >> " + gFile + " && head -c "
        + std::to_string(1024 - std::string(kNeedle).size()) + " /dev/urandom >> " + gFile;
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "could not make the 1 GiB file\n");
        return 1;
    }

    entry_ref ref;
    if (get_ref_for_path("/boot/home/image", &ref) != Y_OK) {
        fprintf(stderr, "no entry for the file\n");
        return 1;
    }
    byteview::probe_settings settings;
    gWindow = new TProbeWindow(YRect(50, 50, 650, 550), "Byteview", &ref, byteview::kFileWindow, &settings);
    gWindow->Show();

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ByteviewFind_1GiB", ByteviewFind_1GiB)->Iterations(3)->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Baseline_GrepCountF_1GiB", Baseline_GrepCountF_1GiB)->Iterations(3)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Byteview's Find over 1 GiB", "ByteviewFind_1GiB", "Baseline_GrepCountF_1GiB", "goal: within 1.5x");
    std::fflush(stdout);

    const bool ran = times.Time("ByteviewFind_1GiB") >= 0 && times.Time("Baseline_GrepCountF_1GiB") >= 0;
    benchmark::Shutdown();
    // The window goes with the process: closed, it would tell an
    // application object that this program does not have.
    std::fflush(nullptr);
    _exit(ran ? 0 : 1);
}
