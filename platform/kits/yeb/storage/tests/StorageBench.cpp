// Attribute write+read against the fair baselines on the same file system:
// the file system's own extended attributes (setxattr+getxattr, up to
// 4 KiB) and pwrite+pread on an already open file (1 MiB), with a bare
// SQLite write transaction as the bound of a store that commits each
// write; indexed queries over 10,000 files (a name, a size and a time
// predicate) against an in-process walk that stats every file, and against
// find; attribute queries, the first of the process and a later one,
// against a walk that reads the attribute with getxattr. Prints each ratio
// with its baseline's name and its goal at the end.

#include "Entry.h"
#include "Node.h"
#include "Query.h"
#include "Volume.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Each write brings new bytes, in every 4 KiB of the value, as a program
// that rewrites an attribute does (a store may skip rewriting what did not
// change).
void change(std::string& data, uint64 round)
{
    for (size_t i = 0; i < data.size(); i += 4096)
        data[i] = char('a' + round % 26);
}

void BM_FileWriteRead(benchmark::State& state)
{
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/plain-" + std::to_string(state.range(0));
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round++);
        write_plain(path, data);
        int fd = open(path.c_str(), O_RDONLY);
        if (read(fd, back.data(), back.size()) != (ssize_t)back.size())
            abort();
        close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// The baseline for large values: the same bytes written and read back on a
// file that stays open.
void BM_OpenFileWriteRead(benchmark::State& state)
{
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/open-" + std::to_string(state.range(0));
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round++);
        if (pwrite(fd, data.data(), data.size(), 0) != (ssize_t)data.size()
            || pread(fd, back.data(), back.size(), 0) != (ssize_t)back.size())
            abort();
        benchmark::DoNotOptimize(back.data());
    }
    close(fd);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// The baseline for small values: the file system's extended attributes.
void BM_XattrWriteRead(benchmark::State& state)
{
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/xattr-" + std::to_string(state.range(0));
    write_plain(path, "");
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round++);
        if (setxattr(path.c_str(), "user.bench", data.data(), data.size(), 0) != 0
            || getxattr(path.c_str(), "user.bench", back.data(), back.size()) != (ssize_t)back.size()) {
            state.SkipWithError("extended attributes are not available here");
            break;
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// A large value whose size changes with each write (its row changes too):
// 1 MiB and 1 MiB + 4 KiB by turns, written whole.
void BM_AttrResizeWriteRead(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    std::string data(size + 4096, 'x');
    std::string back(data.size(), '\0');
    std::string path = sRoot + "/boot/attr-resize-" + std::to_string(size);
    write_plain(path, "");
    YNode node(path.c_str());
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round);
        attr_value a = {"bench", 'RAWT', data.data(), size + (round++ % 2) * 4096};
        if (node.WriteAttrs(&a, 1) != Y_OK || node.ReadAttr("bench", 'RAWT', 0, back.data(), a.size) != (ssize_t)a.size)
            abort();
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
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round++);
        if (node.WriteAttr("bench", 'RAWT', 0, data.data(), data.size()) != (ssize_t)data.size())
            abort();
        if (node.ReadAttr("bench", 'RAWT', 0, back.data(), back.size()) != (ssize_t)back.size())
            abort();
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// What any attribute write that is its own transaction in a shared SQLite
// store costs at the least: a bare write transaction (one UPDATE) and a
// SELECT of the value, WAL and synchronous=NORMAL as the store runs, on the
// same file system. The store's small writes cannot go below it.
void BM_SqliteFloor(benchmark::State& state)
{
    sqlite3* db = nullptr;
    const std::string path = sRoot + "/boot/floor.db";
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK
        || sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=4096;"
               "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v BLOB); INSERT OR REPLACE INTO t VALUES(1, x'00');",
               nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("SQLite refused the table");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt *begin, *update, *commit, *select;
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t SET v = ?1 WHERE id = 1", -1, &update, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "SELECT v FROM t WHERE id = 1", -1, &select, nullptr);
    std::string data((size_t)state.range(0), 'x');
    std::string back(data.size(), '\0');
    uint64 round = 0;
    for (auto _ : state) {
        change(data, round++);
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_blob(update, 1, data.data(), (int)data.size(), SQLITE_STATIC);
        sqlite3_step(update);
        sqlite3_reset(update);
        if (sqlite3_step(commit) != SQLITE_DONE)
            abort();
        sqlite3_reset(commit);
        if (sqlite3_step(select) != SQLITE_ROW)
            abort();
        memcpy(back.data(), sqlite3_column_blob(select, 0), back.size());
        sqlite3_reset(select);
        benchmark::DoNotOptimize(back.data());
    }
    for (sqlite3_stmt* s : {begin, update, commit, select})
        sqlite3_finalize(s);
    sqlite3_close(db);
}

// What the node monitor's stamp costs an attribute write: one fsetxattr of
// a short value on the open file, which tells watchers in other processes
// (by inotify) which attribute changed.
void BM_StampFloor(benchmark::State& state)
{
    const std::string path = sRoot + "/boot/stamp";
    write_plain(path, "");
    int fd = open(path.c_str(), O_RDONLY);
    uint64 round = 0;
    for (auto _ : state) {
        const std::string value = "12345." + std::to_string(++round) + ":bench";
        if (fsetxattr(fd, "user.bench.stamp", value.data(), value.size(), 0) != 0) {
            state.SkipWithError("extended attributes are not available here");
            break;
        }
    }
    close(fd);
}

void make_tree()
{
    sTree = sRoot + "/boot/tree";
    mkdir(sTree.c_str(), 0755);
    for (int d = 0; d < 100; d++) {
        std::string dir = sTree + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < 100; f++) {
            // One file in a hundred is wanted by every predicate: its name,
            // its size (4097 bytes) and its time (a day in 2001).
            const bool wanted = f == 42;
            const std::string path = dir + "/f" + std::to_string(f) + (wanted ? ".wanted" : ".other");
            write_plain(path, wanted ? std::string(4097, 'w') : std::string(size_t(f % 7), 'o'));
            timespec times[2] = {{wanted ? 978307200 : 1700000000 + f, 0}, {wanted ? 978307200 : 1700000000 + f, 0}};
            utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
    }
}

enum class Wanted { Name, Size, Time };

const char* predicate_for(Wanted which)
{
    switch (which) {
    case Wanted::Name: return "name == *.wanted";
    case Wanted::Size: return "size == 4097";
    case Wanted::Time: return "last_modified < 1000000000";
    }
    return "";
}

// The baseline a program would write itself: walk the tree in the process,
// stat every file, test the predicate.
Wanted sWalkWanted;
int sWalkFound;
int walk_one(const char* path, const struct stat* st, int kind, struct FTW* ftw)
{
    if (kind != FTW_F)
        return 0;
    const char* name = path + ftw->base;
    switch (sWalkWanted) {
    case Wanted::Name: {
        size_t n = strlen(name);
        sWalkFound += n > 7 && strcmp(name + n - 7, ".wanted") == 0;
        break;
    }
    case Wanted::Size: sWalkFound += st->st_size == 4097; break;
    case Wanted::Time: sWalkFound += st->st_mtime < 1000000000; break;
    }
    return 0;
}

void BM_Walk(benchmark::State& state, Wanted which)
{
    for (auto _ : state) {
        sWalkWanted = which;
        sWalkFound = 0;
        nftw(sTree.c_str(), walk_one, 32, FTW_PHYS);
        if (sWalkFound != 100)
            abort();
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

void BM_Query(benchmark::State& state, Wanted which)
{
    YVolume boot(1);
    {
        // Index the volume once, as a running system has.
        YQuery warm;
        warm.SetVolume(&boot);
        warm.SetPredicate(predicate_for(which));
        warm.Fetch();
    }
    for (auto _ : state) {
        YQuery query;
        query.SetVolume(&boot);
        query.SetPredicate(predicate_for(which));
        if (query.Fetch() != Y_OK) {
            state.SkipWithError("the query was refused");
            break;
        }
        entry_ref ref;
        int n = 0;
        while (query.GetNextRef(&ref) == Y_OK)
            n++;
        if (n != 100) {
            state.SkipWithError(("the query found " + std::to_string(n) + " files, not 100").c_str());
            break;
        }
    }
}

// Attribute queries. The files of a tree (2,000 in 20 folders, one in a
// hundred wanted) get an attribute through the kit, and the same value as
// an extended attribute for the baseline. The first query of the process
// (as after a boot: no file of the volume indexed yet, 12,000 of them) runs
// once per program run; it and a later run of the same query are timed
// against a walk of the volume that reads the attribute of every file with
// getxattr.
constexpr int kAttrFolders = 20;
constexpr int kAttrFiles = 100;
int sAttrTrees = 0;

void make_attr_tree()
{
    const std::string top = sRoot + "/boot/attrs" + std::to_string(sAttrTrees++);
    mkdir(top.c_str(), 0755);
    for (int d = 0; d < kAttrFolders; d++) {
        std::string dir = top + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < kAttrFiles; f++) {
            const std::string path = dir + "/m" + std::to_string(f);
            write_plain(path, "message");
            const char* kind = f == 42 ? "wanted" : "other";
            YNode node(path.c_str());
            if (node.WriteAttrString("BENCH:kind", kind) != Y_OK
                || setxattr(path.c_str(), "user.BENCH:kind", kind, strlen(kind) + 1, 0) != 0)
                abort();
        }
    }
}

int sXattrFound;
int xattr_one(const char* path, const struct stat*, int kind, struct FTW*)
{
    if (kind != FTW_F)
        return 0;
    char value[64];
    ssize_t n = lgetxattr(path, "user.BENCH:kind", value, sizeof value);
    sXattrFound += n == 7 && strcmp(value, "wanted") == 0;
    return 0;
}

int attr_query_count(YVolume* boot)
{
    YQuery query;
    query.SetVolume(boot);
    query.SetPredicate("BENCH:kind == wanted");
    if (query.Fetch() != Y_OK)
        return -1;
    entry_ref ref;
    int n = 0;
    while (query.GetNextRef(&ref) == Y_OK)
        n++;
    return n;
}

void BM_XattrWalk(benchmark::State& state)
{
    for (auto _ : state) {
        sXattrFound = 0;
        nftw((sRoot + "/boot").c_str(), xattr_one, 32, FTW_PHYS);
        if (sXattrFound != sAttrTrees * kAttrFolders) {
            state.SkipWithError("the walk missed files");
            break;
        }
    }
}

// The walk of the volume that stats every entry and reads no attribute: the
// share of the walk with getxattr that any index of names, sizes and times
// must read too when it first sees the volume.
int count_one(const char*, const struct stat*, int, struct FTW*)
{
    sXattrFound++;
    return 0;
}

void BM_StatWalk(benchmark::State& state)
{
    for (auto _ : state) {
        sXattrFound = 0;
        nftw((sRoot + "/boot").c_str(), count_one, 32, FTW_PHYS);
        benchmark::DoNotOptimize(sXattrFound);
    }
}

void BM_AttrQuery(benchmark::State& state, bool first)
{
    YVolume boot(1);
    if (!first)
        attr_query_count(&boot);
    for (auto _ : state) {
        if (attr_query_count(&boot) != sAttrTrees * kAttrFolders) {
            state.SkipWithError("the query missed files");
            break;
        }
    }
}

// The first query of the process comes before any other query.
BENCHMARK_CAPTURE(BM_AttrQuery, first, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FileWriteRead)->Arg(64)->Arg(1 << 20);
BENCHMARK(BM_OpenFileWriteRead)->Arg(64)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_XattrWriteRead)->Arg(64)->Arg(4000);
BENCHMARK(BM_AttrWriteRead)->Arg(64)->Arg(4000)->Arg(1 << 20);
BENCHMARK(BM_AttrResizeWriteRead)->Arg(1 << 20);
BENCHMARK(BM_SqliteFloor)->Arg(64);
BENCHMARK(BM_StampFloor);
BENCHMARK_CAPTURE(BM_Walk, name, Wanted::Name)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, size, Wanted::Size)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, time, Wanted::Time)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XattrWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatWalk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AttrQuery, later, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, name, Wanted::Name)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, size, Wanted::Size)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, time, Wanted::Time)->Unit(benchmark::kMillisecond);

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
                printf("%-58s %7.2fx   %s\n", what, fTimes[a] / fTimes[b], goal);
        };
        // (a1 + a2) / b: a floor made of two measured costs.
        auto sum = [&](const char* what, const char* a1, const char* a2, const char* b, const char* goal) {
            if (fTimes.count(a1) && fTimes.count(a2) && fTimes.count(b) && fTimes[b] > 0)
                printf("%-58s %7.2fx   %s\n", what, (fTimes[a1] + fTimes[a2]) / fTimes[b], goal);
        };
        printf("\n%-58s %8s   %s\n", "ours / baseline (same run)", "ratio", "goal");
        ratio("attribute 64 B / setxattr+getxattr", "BM_AttrWriteRead/64", "BM_XattrWriteRead/64", "<= 3x");
        ratio("bare SQLite write transaction+read 64 B / setxattr+getxattr", "BM_SqliteFloor/64",
            "BM_XattrWriteRead/64", "(the bound)");
        sum("bare SQLite transaction+read and a stamp / setxattr+getxattr", "BM_SqliteFloor/64",
            "BM_StampFloor", "BM_XattrWriteRead/64", "(the bound)");
        ratio("attribute 4000 B / setxattr+getxattr", "BM_AttrWriteRead/4000", "BM_XattrWriteRead/4000", "<= 3x");
        ratio("attribute 64 B / pwrite+pread on an open file", "BM_AttrWriteRead/64", "BM_OpenFileWriteRead/64",
            "(shown)");
        ratio("attribute 1 MiB / pwrite+pread on an open file", "BM_AttrWriteRead/1048576",
            "BM_OpenFileWriteRead/1048576", "<= 1.5x");
        // A rewrite of the same size writes no row: its bound is lower.
        sum("pwrite+pread 1 MiB and a 64 B attribute / pwrite+pread", "BM_OpenFileWriteRead/1048576",
            "BM_AttrWriteRead/64", "BM_OpenFileWriteRead/1048576", "(a new size's bound)");
        ratio("attribute 1 MiB of a new size each time / pwrite+pread", "BM_AttrResizeWriteRead/1048576",
            "BM_OpenFileWriteRead/1048576", "(shown)");
        ratio("attribute 1 MiB / reopened, truncated file (old baseline)", "BM_AttrWriteRead/1048576",
            "BM_FileWriteRead/1048576", "(shown)");
        ratio("query by name / in-process walk with stat", "BM_Query/name", "BM_Walk/name", "< 1x");
        ratio("query by size / in-process walk with stat", "BM_Query/size", "BM_Walk/size", "< 1x");
        ratio("query by time / in-process walk with stat", "BM_Query/time", "BM_Walk/time", "< 1x");
        ratio("query by name / find -name", "BM_Query/name", "BM_Find", "< 1x");
        ratio("first attribute query / walk with getxattr", "BM_AttrQuery/first/iterations:1", "BM_XattrWalk",
            "< 1x");
        ratio("later attribute query / walk with getxattr", "BM_AttrQuery/later", "BM_XattrWalk", "< 1x");
        ratio("walk with lstat alone / walk with getxattr", "BM_StatWalk", "BM_XattrWalk",
            "(a first index's stat share)");
    }

private:
    std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv)
{
    setup_root();
    make_tree();
    make_attr_tree();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Ratios();
    nftw(sRoot.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
