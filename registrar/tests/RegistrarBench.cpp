// The registrar's speed against what a user would use instead:
//  - typing a generated tree of 10,000 files with a recursive, forced
//    update (request 183), against "file --mime-type -b -f LIST" on the
//    same files;
//  - Launch by signature until the new team's ReadyToRun, against
//    posix_spawn of the same program until its main.
// Each benchmark runs in a fresh system root with this build's kernel
// service and registrar.

#include "Mime.h"
#include "RegistrarLaunch.h"
#include "YRoster.h"
#include "ground/Kernel.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string gRoot;
std::string gTree;
std::string gList;
team_id gRegistrar = -1;
// Has to match the 100 folders of 100 files that make_tree writes, since the items per second are
// worked out from it.
const int kFiles = 10000;

void write_file(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// 100 folders of 100 files: text, source, images, archives, data.
void make_tree()
{
    gTree = gRoot + "/boot/home/tree";
    gList = gRoot + "/tree-list";
    FILE* list = fopen(gList.c_str(), "w");
    const std::string samples[] = {
        "plain words of text\n", "/* a comment */\nint main() {}\n", "GIF89a\x01\x00\x01\x00",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::string("\x1f\x8b\x08\0\0\0\0\0", 8),
        "%PDF-1.4\n", std::string("PK\x03\x04", 4) + std::string(26, '\0'), std::string(64, '\x01'),
        "<html><body>page</body></html>\n", "{\\rtf1 text}",
    };
    // Runs parallel to samples: the same i % 10 picks the name and the content. File 13 becomes
    // "13-pic" with the PNG sample, a picture whose name has no suffix to go by.
    const char* names[] = {"notes", "main.c", "pic.gif", "pic", "data.gz", "doc.pdf", "a.zip", "blob", "page",
        "letter.rtf"};
    for (int d = 0; d < 100; d++) {
        std::string folder = gTree + "/d" + std::to_string(d);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 100; i++) {
            std::string path = folder + "/" + std::to_string(i) + "-" + names[i % 10];
            write_file(path, samples[i % 10]);
            fprintf(list, "%s\n", path.c_str());
        }
    }
    // Closing writes out what is still buffered; the file command reads this list later and would
    // otherwise miss its end.
    fclose(list);
}

void BM_TypeTreeWithRegistrar(benchmark::State& state)
{
    for (auto _ : state) {
        status_t status = update_mime_info(gTree.c_str(), true, true, true);
        if (status != Y_OK)
            state.SkipWithError("update_mime_info failed");
    }
    // One iteration types the whole tree, so five iterations count as 5 * 10,000 = 50,000 items.
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetLabel("registrar 183, recursive, forced");
}

void BM_TypeTreeWithFile(benchmark::State& state)
{
    // The list is the one make_tree wrote, so both benchmarks cover the same files. The measured
    // time includes the shell that system starts.
    std::string command = "file --mime-type -b -f '" + gList + "' > /dev/null";
    for (auto _ : state) {
        if (system(command.c_str()) != 0)
            state.SkipWithError("file(1) failed (package file)");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetLabel("baseline: file --mime-type -b -f");
}

std::string app_path()
{
    return VERDAN_BINARY_DIR "/tests/roster_app_multiple";
}

// Polls the file about every 100 microseconds for up to 20 seconds. A file that does not exist yet
// is simply tried again. The newline is part of the search text, so a half-written line does not
// count, and the line has to lie within the first 255 bytes.
bool wait_for_file_line(const std::string& path, const char* line)
{
    bigtime_t deadline = system_time() + 20000000;
    std::string wanted = std::string(line) + "\n";
    while (system_time() < deadline) {
        FILE* file = fopen(path.c_str(), "r");
        if (file != nullptr) {
            char buffer[256];
            size_t got = fread(buffer, 1, sizeof(buffer) - 1, file);
            fclose(file);
            buffer[got] = '\0';
            if (std::string(buffer).find(wanted) != std::string::npos)
                return true;
        }
        snooze(100);
    }
    return false;
}

void BM_LaunchBySignature(benchmark::State& state)
{
    std::string logs = gRoot + "/launch-logs";
    std::filesystem::create_directories(logs);
    // Set before the first launch, because the loop below looks in this folder for the log that
    // carries the new team's number.
    setenv("REGISTRAR_TEST_LOG", logs.c_str(), 1);
    for (auto _ : state) {
        team_id team = -1;
        status_t status = yeb_roster->Launch("application/x-vnd.verdan-test-multiple", (YMessage*)nullptr, &team);
        if (status != Y_OK || !wait_for_file_line(logs + "/" + std::to_string(team) + ".log", "ready")) {
            state.SkipWithError("the launch failed");
            break;
        }
        // Ending the application is kept out of the measured time. Waiting for the team to be gone
        // keeps instances from piling up from one iteration to the next.
        state.PauseTiming();
        kill_team(team);
        status_t exitValue;
        wait_for_thread(team, &exitValue);
        state.ResumeTiming();
    }
    state.SetLabel("YRoster::Launch to ReadyToRun");
}

void BM_PosixSpawn(benchmark::State& state)
{
    std::string mark = gRoot + "/spawn-mark";
    std::string env = "ROSTER_BENCH_MAIN=" + mark;
    std::string program = app_path();
    for (auto _ : state) {
        // Every iteration uses the same mark file. Left in place, the line from the run before
        // would end the wait at once and the measured time would be far too short.
        unlink(mark.c_str());
        // Only the pointers are copied; the strings stay with environ and env, which must outlive
        // the spawn. posix_spawn finds the end of the list by the null pointer added last.
        std::vector<char*> envp;
        for (char** e = environ; *e != nullptr; e++)
            envp.push_back(*e);
        envp.push_back(env.data());
        envp.push_back(nullptr);
        char* argv[] = {program.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0
            || !wait_for_file_line(mark, "main")) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        state.PauseTiming();
        int status;
        // Nothing here ends the child: this waits until the program has finished by itself, and
        // also collects it so that no zombie remains.
        waitpid(pid, &status, 0);
        state.ResumeTiming();
    }
    state.SetLabel("baseline: posix_spawn to main");
}

// Real time is needed because the work is done in other processes, whose processor time does not
// show up in this one. The fixed iteration counts bound how long a run takes.
BENCHMARK(BM_TypeTreeWithRegistrar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TypeTreeWithFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LaunchBySignature)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_PosixSpawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}   // namespace

int main(int argc, char** argv)
{
    // Must be a writable array, since mkdtemp replaces the six X characters in place.
    char folder[] = "/tmp/registrar-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    gRoot = folder;
    // Both variables have to be set before the registrar starts, so that it comes up in this fresh
    // root with this build's kernel service.
    setenv("VERDAN_ROOT", gRoot.c_str(), 1);
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    if (start_registrar(VERDAN_BINARY_DIR "/bin/registrar", &gRegistrar) != Y_OK) {
        fprintf(stderr, "registrar_bench: the registrar did not start\n");
        return 1;
    }
    make_tree();
    // The application is known by its signature once typed.
    std::string installed = gRoot + "/boot/home/roster_app_multiple";
    // make_tree has already run and created /boot/home on the way to its tree; copy_file itself
    // creates no folders.
    std::filesystem::copy_file(app_path(), installed);
    update_mime_info(installed.c_str(), false, true, false);

    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("Typing the tree with the registrar", "BM_TypeTreeWithRegistrar", "BM_TypeTreeWithFile",
        "goal: faster than file, below 1.00x");
    times.PrintRatio("Launch to ReadyToRun", "BM_LaunchBySignature", "BM_PosixSpawn", "goal: within 2x");
    // The registrar is stopped before its root is given up for removal, so it is not left running
    // on a folder that disappears.
    stop_registrar(gRegistrar);
    verdan_test::remove_root_after_exit(gRoot);
    return 0;
}
