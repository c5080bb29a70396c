// Dumps a large object (over 100,000 instructions, tens of thousands of
// relocations) with zqdisx86 and with objdump -d -r, in one run, and reports
// zqdisx86's time as a ratio of objdump's (goal: at most 0.25, as a program
// and in process).
#include "CoffDump.h"
#include "OutputBlock.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>
#include <vector>

// posix_spawnp takes the environment as an argument, so it is passed on here and the tools started
// see the same variables as this program.
extern char** environ;

namespace {

// Two of the six, the call and the mov, carry a relocation: 20000 blocks give 40000. A COFF
// section header counts relocations in 16 bits, so more than 32767 blocks would no longer fit.
constexpr int kBlocks = 20000;   // six instructions each
constexpr double kGoalRatio = 0.25;

// Runs argv[0], looked up through PATH, with its standard output discarded, and waits for it. The
// result is the raw wait status: 0 means exit code 0, and -1 that the program could not be
// started. Standard error still shows.
int Spawn(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The array must end in a null pointer. Its other entries borrow the strings of argv, which
    // outlive the child's start.
    args.push_back(nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The shared input: an assembled object, its bytes and objdump's best time. A failed step leaves
// ok false, and each benchmark tests that before it measures.
struct Fixture {
    std::string dir;
    std::string object;
    std::vector<uint8_t> bytes;
    double objdumpSeconds = 0;
    bool ok = false;

    Fixture()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/zqdis-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir = pattern;
        std::ostringstream s;
        s << "section .text\n";
        for (int i = 0; i < 100; i++)
            s << "extern _ext" << i << "\n";
        s << "global _start\n_start:\n";
        for (int i = 0; i < kBlocks; i++)
            s << ".b" << i << ":\n call _ext" << i % 100 << "\n mov eax, [v" << i % 500 << "]\n add eax, " << i
              << "\n lea ecx, [ebx+esi*4+" << (i % 120) << "]\n jne .b" << i << "\n fld qword [ebp-8]\n";
        s << " ret\nsection .data\n";
        for (int i = 0; i < 500; i++)
            s << "global v" << i << "\nv" << i << ": dd " << i << "\n";
        const std::string source = dir + "/big.asm";
        object = dir + "/big.o";
        // The temporary stream is closed at the end of this statement, so the source is complete
        // on disk before nasm reads it.
        std::ofstream(source) << s.str();
        if (Spawn({"nasm", "-f", "win32", "-o", object, source}) != 0) {
            std::fprintf(stderr, "nasm failed (Debian package nasm)\n");
            return;
        }
        std::ifstream in(object, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // objdump's time: the best of three runs.
        for (int i = 0; i < 3; i++) {
            const auto start = std::chrono::steady_clock::now();
            if (Spawn({"objdump", "-d", "-r", object}) != 0) {
                std::fprintf(stderr, "objdump failed (Debian package binutils)\n");
                return;
            }
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The first run is taken as it is, since no measured time could be lower than the
            // initial 0.
            objdumpSeconds = i == 0 || t < objdumpSeconds ? t : objdumpSeconds;
        }
        ok = true;
    }
    // dir is set as soon as the folder exists, so the folder is also removed when a later step
    // failed.
    ~Fixture()
    {
        if (!dir.empty())
            Spawn({"rm", "-rf", dir});
    }
};

Fixture& Big()
{
    // Built on the first call and then shared. Every benchmark asks for ok before its loop, which
    // keeps nasm and objdump out of the measured time.
    static Fixture fixture;
    return fixture;
}

// The ratio is the mean time of an iteration over objdump's best: 1.2 s for 10 iterations against
// 0.6 s gives 0.2.
void Report(benchmark::State& state, double seconds, long iterations)
{
    state.counters["objdump_s"] = Big().objdumpSeconds;
    state.counters["ratio_vs_objdump"] = seconds / double(iterations) / Big().objdumpSeconds;
    state.counters["goal_ratio"] = kGoalRatio;
    state.counters["object_bytes"] = double(Big().bytes.size());
}

void ZqdisProgram(benchmark::State& state)
{
    if (!Big().ok) {
        state.SkipWithError("no object");
        return;
    }
    const std::string tool = std::string(VERDAN_BINARY_DIR) + "/bin/zqdisx86";
    double seconds = 0;
    long n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (Spawn({tool, Big().object}) != 0)
            state.SkipWithError("zqdisx86 failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        n++;
    }
    Report(state, seconds, n);
}

// Shown for comparison only; the ratios use the time kept in the fixture.
void ObjdumpProgram(benchmark::State& state)
{
    if (!Big().ok) {
        state.SkipWithError("no object");
        return;
    }
    for (auto _ : state)
        Spawn({"objdump", "-d", "-r", Big().object});
}

void DumpInProcess(benchmark::State& state)
{
    if (!Big().ok) {
        state.SkipWithError("no object");
        return;
    }
    double seconds = 0;
    long n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A new block each time, so its creation counts. It is released after the clock is read
        // and so stays out of the ratio.
        zqdis::OutputBlock out;
        out.Create();
        std::string problem;
        zqdis::DumpObject(Big().bytes.data(), Big().bytes.size(), out, problem);
        benchmark::DoNotOptimize(out.Size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        n++;
    }
    Report(state, seconds, n);
}

// Wall time, because the work of the programs is done in child processes, whose processor time is
// not this process's own.
BENCHMARK(ZqdisProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ObjdumpProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DumpInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    printf("baseline: objdump -d -r of the same object\n");
    // The second string of each pair is the name of a benchmark function above; the two must
    // change together.
    for (const auto& [label, run] : {std::pair{"zqdisx86 as a program", "ZqdisProgram"},
             std::pair{"zqdisx86's dump in process", "DumpInProcess"}}) {
        double ratio = times.Counter(run, "ratio_vs_objdump");
        if (ratio >= 0)
            printf("%s: %.2fx objdump's time (goal: at most %.2fx)\n", label, ratio, kGoalRatio);
    }
    benchmark::Shutdown();
    return 0;
}
