// The cost of installing the build's programs at boot: the launcher boots a
// root to a settled desktop (bootdesktop with a screenshot: the file
// manager's window and the task bar drawn) with every program of the build's
// manifest installed, against the same boot by the same launcher with no
// manifest beside it (nothing installed). Both on a fresh root (links made
// and every program typed) and on a root booted before (links and types
// checked).
//
// Baseline: the boot with nothing installed. Goal: within 1.2x.

#include "testing/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VERDAN_BINARY_DIR;

// A launcher with nothing to install: a copy of the build's in a folder of
// links to the build's other programs, with no manifest beside it.
std::string gBareLauncher;
std::string gWork;

bool BootDesktop(const std::string& launcher, const std::string& root)
{
    std::string command = "'" + launcher + "' --root '" + root + "' bootdesktop --screenshot '" + gWork
        + "/shot.png' >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

void Boot(benchmark::State& state, bool installed, bool fresh)
{
    const std::string launcher = installed ? kBuild + "/bin/verdan" : gBareLauncher;
    const std::string root = gWork + (installed ? "/installed" : "/bare");
    std::error_code error;
    fs::remove_all(root, error);
    if (!fresh && !BootDesktop(launcher, root)) {
        state.SkipWithError("the first boot failed");
        return;
    }
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            fs::remove_all(root, error);
            state.ResumeTiming();
        }
        if (!BootDesktop(launcher, root)) {
            state.SkipWithError("the boot failed");
            return;
        }
    }
    state.SetLabel(installed ? "every program installed" : "baseline: nothing installed");
}

void BM_FreshBootInstalled(benchmark::State& state) { Boot(state, true, true); }
void BM_FreshBootBare(benchmark::State& state) { Boot(state, false, true); }
void BM_BootAgainInstalled(benchmark::State& state) { Boot(state, true, false); }
void BM_BootAgainBare(benchmark::State& state) { Boot(state, false, false); }

BENCHMARK(BM_FreshBootInstalled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FreshBootBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BootAgainInstalled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BootAgainBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}   // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/verdan-install-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    gWork = pattern;
    fs::create_directories(gWork + "/bin");
    for (const fs::directory_entry& file : fs::directory_iterator(kBuild + "/bin")) {
        if (file.path().filename() == "verdan")
            fs::copy_file(file.path(), gWork + "/bin/verdan");
        else
            fs::create_symlink(file.path(), gWork + "/bin/" + file.path().filename().string());
    }
    gBareLauncher = gWork + "/bin/verdan";
    setenv("VERDAN_KERNEL_SERVICE", (kBuild + "/bin/verdan_kernel").c_str(), 1);
    unsetenv("DISPLAY");

    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Boot to a settled desktop, fresh root", "BM_FreshBootInstalled", "BM_FreshBootBare",
        "goal: within 1.2x");
    times.PrintRatio("Boot to a settled desktop, root booted before", "BM_BootAgainInstalled", "BM_BootAgainBare",
        "goal: within 1.2x");
    std::error_code error;
    fs::remove_all(gWork, error);
    return 0;
}
