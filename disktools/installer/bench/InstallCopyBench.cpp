// The Installer's copy of a 200 MB tree of 5,000 files from one volume onto
// another (the engine's copy with its loop control: the install rules, the
// special names looked for in every folder) against `cp -a` of the same
// tree onto the same volume. Goal: within 1.2x. The volumes are folder
// volumes of the system root; runs alternate so that neither pays alone
// for the file system's cleaning up after the other.

#include "TEngine.h"

#include <Directory.h>
#include <FsInfo.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sTemp, sMedium, sTarget;
int sRun = 0;
TEngine* sEngine = nullptr;

void MakeVolumes()
{
    char folder[] = "/tmp/verdan-installbench-XXXXXX";
    sTemp = mkdtemp(folder);
    const std::string root = sTemp + "/root";
    setenv("VERDAN_ROOT", root.c_str(), 1);
    sMedium = root + "/medium";
    sTarget = root + "/target";
    // 50 folders of 100 files, 40 KiB each, as an install medium holds them.
    std::string data(40 * 1024, 'd');
    for (int f = 0; f < 50; f++) {
        std::string dir = sMedium + "/verdan/folder" + std::to_string(f);
        fs::create_directories(dir);
        for (int i = 0; i < 100; i++) {
            data[0] = static_cast<char>(i);
            std::ofstream(dir + "/file" + std::to_string(i), std::ios::binary) << data;
        }
    }
    fs::create_directories(sTarget);
    dev_t device;
    fs_mount_volume(sMedium.c_str(), "Medium", Y_FS_HAS_ATTR | Y_FS_IS_PERSISTENT, &device);
    fs_mount_volume(sTarget.c_str(), "Target", Y_FS_HAS_ATTR | Y_FS_IS_PERSISTENT, &device);
    sync();
}

void Clean(const std::string& dest)
{
    fs::remove_all(dest);
    sync();
}

void BM_InstallerCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string dest = sTarget + "/ours" + std::to_string(sRun++);
        fs::create_directories(dest);
        YDirectory source(sMedium.c_str()), destination(dest.c_str());
        state.ResumeTiming();
        if (sEngine->CopyVolume(&source, &destination) != Y_OK)
            state.SkipWithError("the copy failed");
        sync();
        state.PauseTiming();
        Clean(dest);
        state.ResumeTiming();
    }
}

void BM_CpArchive_Baseline(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string dest = sTarget + "/cp" + std::to_string(sRun++);
        fs::create_directories(dest);
        std::string command = "cp -a '" + sMedium + "/.' '" + dest + "/' && sync";
        state.ResumeTiming();
        if (system(command.c_str()) != 0)
            state.SkipWithError("cp -a failed");
        state.PauseTiming();
        Clean(dest);
        state.ResumeTiming();
    }
}

}   // namespace

BENCHMARK(BM_CpArchive_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InstallerCopy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpArchive_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InstallerCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    MakeVolumes();
    sEngine = new TEngine();
    benchmark::Initialize(&argc, argv);
    printf("baseline: cp -a (GNU coreutils) of the same tree onto the same volume, each followed by sync\n");
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Installing 5,000 files (200 MB)", "BM_InstallerCopy", "BM_CpArchive_Baseline",
        "goal: within 1.2x");
    verdan_test::remove_root_after_exit(sTemp);
    return 0;
}
