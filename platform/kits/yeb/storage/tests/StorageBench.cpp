// Attribute write+read against plain file write+read of the same bytes
// (64 B and 1 MiB), and an indexed query over 10,000 files against find
// with a name filter. Prints the ratios at the end.

#include "Entry.h"
#include "Node.h"
#include "Query.h"
#include "Volume.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string sRoot;
std::string sTree;

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

void setup_root()
{
    char tmpl[] = "/tmp/verdan-storage-bench-XXXXXX";
    sRoot = mkdtemp(tmpl);
    setenv("VERDAN_ROOT", sRoot.c_str(), 1);
    mkdir((sRoot + "/boot").c_str(), 0755);
}

void write_plain(const std::string& path, const std::string& data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, data.data(), data.size()) != (ssize_t)data.size())
        abort();
    close(fd);
}

void BM_FileWriteRead(benchmark::State& state)
{
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/plain-" + std::to_string(state.range(0));
    for (auto _ : state) {
        write_plain(path, data);
        int fd = open(path.c_str(), O_RDONLY);
        if (read(fd, back.data(), back.size()) != (ssize_t)back.size())
            abort();
        close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_AttrWriteRead(benchmark::State& state)
{
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/attr-" + std::to_string(state.range(0));
    write_plain(path, "");
    YNode node(path.c_str());
    for (auto _ : state) {
        if (node.WriteAttr("bench", 'RAWT', 0, data.data(), data.size()) != (ssize_t)data.size())
            abort();
        if (node.ReadAttr("bench", 'RAWT', 0, back.data(), back.size()) != (ssize_t)back.size())
            abort();
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void make_tree()
{
    sTree = sRoot + "/boot/tree";
    mkdir(sTree.c_str(), 0755);
    for (int d = 0; d < 100; d++) {
        std::string dir = sTree + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 100; f++)
            write_plain(dir + "/f" + std::to_string(f) + (f == 42 ? ".wanted" : ".other"), "");
    }
}

void BM_Find(benchmark::State& state)
{
    std::string cmd = "find " + sTree + " -name '*.wanted'";
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        char line[4096];
        int n = 0;
        while (fgets(line, sizeof(line), p) != nullptr)
            n++;
        pclose(p);
        if (n != 100)
            abort();
    }
}

void BM_Query(benchmark::State& state)
{
    YVolume boot(1);
    {
        // Index the volume once, as a running system has.
        YQuery warm;
        warm.SetVolume(&boot);
        warm.SetPredicate("name == *.wanted");
        warm.Fetch();
    }
    for (auto _ : state) {
        YQuery query;
        query.SetVolume(&boot);
        query.SetPredicate("name == *.wanted");
        if (query.Fetch() != Y_OK)
            abort();
        entry_ref ref;
        int n = 0;
        while (query.GetNextRef(&ref) == Y_OK)
            n++;
        if (n != 100)
            abort();
    }
}

BENCHMARK(BM_FileWriteRead)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_AttrWriteRead)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Ratios()
    {
        auto ratio = [&](const char* what, const char* a, const char* b, const char* goal) {
            if (fTimes.count(a) && fTimes.count(b) && fTimes[b] > 0)
                printf("%-44s %6.2fx   (goal %s)\n", what, fTimes[a] / fTimes[b], goal);
        };
        printf("\n");
        ratio("attribute / file, 64 B write+read", "BM_AttrWriteRead/64", "BM_FileWriteRead/64", "< 5x");
        ratio("attribute / file, 1 MiB write+read", "BM_AttrWriteRead/1048576",
            "BM_FileWriteRead/1048576", "< 2x");
        ratio("indexed query / find, 10,000 files", "BM_Query", "BM_Find", "< 1x");
    }

private:
    std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv)
{
    setup_root();
    make_tree();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratios();
    nftw(sRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
