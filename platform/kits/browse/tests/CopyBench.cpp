// FSCopyFolder of a tree of 5,000 files (200 MB in all) against `cp -a` of
// the same tree, each into a fresh folder on the same volume (the system
// root's boot volume).
//
// Measured on 28 Dec 2026 on the shared virtual machine (ext4), the two
// rounds together: 0.91-1.12x cp -a at load 11-15, 0.93-1.19x at load
// 18-26, once 1.77x in a run whose first round the file system's writing
// back slowed. Both copy the data with copy_file_range; per file the copy
// makes about as many system calls as cp (20 against 19).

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

int main(int argc, char** argv)
{
    MakeTree();
    // Each round alternates the two, so that neither pays alone for the
    // file system's cleaning up after the last; the ratio is of the rounds'
    // sums.
    const int kRounds = 2;
    for (int round = 1; round <= kRounds; round++) {
        const std::string suffix = "/round" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_CpArchive_Baseline" + suffix).c_str(), BM_CpArchive_Baseline)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("BM_FSCopyFolder" + suffix).c_str(), BM_FSCopyFolder)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    printf("baseline: cp -a (GNU coreutils) of the same tree\n");
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    double ours = 0, baseline = 0;
    for (int round = 1; round <= kRounds; round++) {
        const std::string suffix = "/round" + std::to_string(round);
        times.PrintRatio(("Copying 5,000 files (200 MB), round " + std::to_string(round)).c_str(),
            "BM_FSCopyFolder" + suffix, "BM_CpArchive_Baseline" + suffix, "goal: within 1.2x");
        double a = times.Time("BM_FSCopyFolder" + suffix), b = times.Time("BM_CpArchive_Baseline" + suffix);
        if (a < 0 || b <= 0) {
            ours = -1;
            break;
        }
        ours += a;
        baseline += b;
    }
    if (ours >= 0 && baseline > 0)
        printf("Copying 5,000 files (200 MB), all rounds: %.2fx cp -a's time (goal: within 1.2x)\n", ours / baseline);
    fs::remove_all(sTemp);
    return 0;
}
