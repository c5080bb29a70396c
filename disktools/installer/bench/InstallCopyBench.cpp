// The Installer's copy of a 200 MB tree of 5,000 files from one volume onto
// a mounted yfs volume (the engine's copy with its loop control: the install
// rules, the special names looked for in every folder) against `cp -a` of
// the same tree onto the same volume. Goal: within 1.2x. The medium is a
// folder volume of the system root; the target is a yfs partition of a
// simulated disk, made as the yfs add-on makes it and mounted as the disk
// tools mount it (a FUSE server in the machine's mount namespace, which
// `cp` reaches through the machine's view). Runs alternate so that neither
// pays alone for the file system's cleaning up after the other.

#include "FsAddOn.h"

#include <FsInfo.h>
#include <ground/FileCalls.h>
#include <ground/SystemRoot.h>

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/TestRoot.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sMedium, sTarget;
int sRun = 0;

bool Shell(const std::string& command)
{
    verdan_test::CommandRun run = verdan_test::run_shell(command);
    if (run.status != 0)
        fprintf(stderr, "%s:\n%s\n", command.c_str(), run.output.c_str());
    return run.status == 0;
}

// The medium as a folder volume; the target a 1 GiB yfs partition of a
// simulated disk, mounted at "/Target". False when one cannot be made.
bool MakeVolumes()
{
    const std::string root = verdan_test::root_path();
    sMedium = root + "/medium";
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
    dev_t device;
    if (fs_mount_volume(sMedium.c_str(), "Medium", Y_FS_HAS_ATTR | Y_FS_IS_PERSISTENT, &device) != Y_OK)
        return false;

    if (!verdan_test::install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs"}))
        return false;
    const std::string image = root + "/target.img";
    const uint64 sectors = 2097152;
    if (!Shell("truncate -s " + std::to_string((2048 + sectors) * 512) + " " + image
            + " && printf 'label: dos\\nstart=2048, size=" + std::to_string(sectors) + ", type=eb\\n' | sfdisk -q "
            + image)
        || !Shell(verdan_test::bin_path("hwctl") + " add-disk " + image + " /dev/disk/scsi/020"))
        return false;
    int fd = sys_open("/dev/disk/scsi/020/0_0", O_RDWR);
    if (fd < 0)
        return false;
    DeviceRange range;
    range.fd = fd;
    range.size = uint64(sys_lseek(fd, 0, SEEK_END));
    errcode_t made = make_yfs(range, "Target");
    sys_close(fd);
    fs::create_directories(root + "/Target");
    if (made != 0 || mount("yfs", "/Target", "/dev/disk/scsi/020/0_0", 0, nullptr, 0) != Y_OK)
        return false;
    sTarget = map_system_path("/Target");
    sync();
    return true;
}

void Clean(const std::string& dest)
{
    fs::remove_all(dest);
    sync();
}

// The engine copies in a team of its own: only the machine's teams see its
// mounted volumes as the system does. Starting the team is within the time.
void BM_InstallerCopy(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "/ours" + std::to_string(sRun++);
        const std::string dest = sTarget + name;
        fs::create_directories(dest);
        state.ResumeTiming();
        team_id team = verdan_test::start_team(verdan_test::test_bin_path("install_copy_probe"), {sMedium, "/Target" + name});
        status_t exitValue = -1;
        if (team < 0 || verdan_test::wait_team(team, 600000000, &exitValue) != Y_OK || exitValue != 0) {
            state.SkipWithError("the copy failed");
            break;
        }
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
        if (system(command.c_str()) != 0) {
            state.SkipWithError("cp -a failed");
            break;
        }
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
    // A fresh system root of its own, removed when the program ends.
    verdan_test::FreshRootEnvironment root;
    root.SetUp();
    if (!MakeVolumes()) {
        fprintf(stderr, "the volumes could not be made\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    printf("baseline: cp -a (GNU coreutils) of the same tree onto the same mounted yfs volume, each followed by sync\n");
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Installing 5,000 files (200 MB) onto a yfs volume", "BM_InstallerCopy", "BM_CpArchive_Baseline",
        "goal: within 1.2x");
    unmount("/Target");
    return 0;
}
