// FSCopyFolder of a tree of 5,000 files (200 MB in all) against `cp -a` of
// the same tree, each into a fresh folder on the same volume (the system
// root's boot volume).

#include "FSUtils.h"

#include "Directory.h"
#include "Entry.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sTemp;
std::string sBase;
int sRun = 0;

void MakeTree()
{
    char folder[] = "/tmp/verdan-copybench-XXXXXX";
    sTemp = mkdtemp(folder);
    setenv("VERDAN_ROOT", (sTemp + "/root").c_str(), 1);
    // On the boot volume, where a person's files are.
    sBase = sTemp + "/root/boot/home";
    std::string tree = sBase + "/tree";
    // 50 folders of 100 files, 40 KiB each: 5,000 files, 200 MB.
    std::string data(40 * 1024, 'd');
    for (int f = 0; f < 50; f++) {
        std::string dir = tree + "/folder" + std::to_string(f);
        fs::create_directories(dir);
        for (int i = 0; i < 100; i++) {
            data[0] = static_cast<char>(i);
            std::ofstream(dir + "/file" + std::to_string(i), std::ios::binary) << data;
        }
    }
    system("sync");
}

void BM_FSCopyFolder(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string dest = sBase + "/ours" + std::to_string(sRun++);
        fs::create_directories(dest);
        YEntry source((sBase + "/tree").c_str());
        YDirectory destination(dest.c_str());
        state.ResumeTiming();
        if (FSCopyFolder(&source, &destination, nullptr) != Y_OK)
            state.SkipWithError("FSCopyFolder failed");
        state.PauseTiming();
        fs::remove_all(dest);
        sync();
        state.ResumeTiming();
    }
}

void BM_CpArchive_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string dest = sBase + "/cp" + std::to_string(sRun++);
        fs::create_directories(dest);
        std::string command = "cp -a '" + sBase + "/tree' '" + dest + "/'";
        state.ResumeTiming();
        if (system(command.c_str()) != 0)
            state.SkipWithError("cp -a failed");
        state.PauseTiming();
        fs::remove_all(dest);
        sync();
        state.ResumeTiming();
    }
}

}   // namespace

// Each run alternates with the other, so that neither pays alone for the
// file system's cleaning up after the last.
BENCHMARK(BM_CpArchive_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FSCopyFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpArchive_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FSCopyFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    MakeTree();
    benchmark::Initialize(&argc, argv);
    printf("baseline: cp -a (GNU coreutils) of the same tree\n");
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Copying 5,000 files (200 MB)", "BM_FSCopyFolder", "BM_CpArchive_Baseline", "goal: within 1.2x");
    fs::remove_all(sTemp);
    return 0;
}
