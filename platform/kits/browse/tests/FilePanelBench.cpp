// Opening a file panel on a folder of 10,000 files (the panel's window with
// the folder read, sorted and laid out) against `ls -l` of the same folder.

#include "FilePanel.h"

#include "Entry.h"
#include "Window.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string sTemp;
std::string sFolder;

void MakeFolder()
{
    char folder[] = "/tmp/verdan-panelbench-XXXXXX";
    sTemp = mkdtemp(folder);
    setenv("VERDAN_ROOT", (sTemp + "/root").c_str(), 1);
    sFolder = sTemp + "/root/boot/home/many";
    fs::create_directories(sFolder);
    for (int i = 0; i < 10000; i++)
        std::ofstream(sFolder + "/file" + std::to_string(i) + ".txt") << i;
}

void BM_OpenFilePanel(benchmark::State& state)
{
    entry_ref ref;
    get_ref_for_path(sFolder.c_str(), &ref);
    for (auto _ : state) {
        auto* panel = new YFilePanel(Y_OPEN_PANEL, nullptr, &ref);
        benchmark::DoNotOptimize(panel->Window());
        state.PauseTiming();
        delete panel;
        state.ResumeTiming();
    }
}

void BM_LsLong_Baseline(benchmark::State& state)
{
    std::string command = "ls -l '" + sFolder + "' > /dev/null";
    for (auto _ : state) {
        if (system(command.c_str()) != 0)
            state.SkipWithError("ls failed");
    }
}

}   // namespace

BENCHMARK(BM_LsLong_Baseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenFilePanel)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    MakeFolder();
    benchmark::Initialize(&argc, argv);
    printf("baseline: ls -l (GNU coreutils) of the same folder\n");
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Opening a file panel on 10,000 files", "BM_OpenFilePanel", "BM_LsLong_Baseline", "goal: within 2x");
    // The folder (the root in it) goes once this program has ended: removed
    // now, its kernel service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(sTemp);
    return 0;
}
