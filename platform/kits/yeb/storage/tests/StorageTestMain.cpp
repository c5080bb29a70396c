// The test process's system root: made and announced through VERDAN_ROOT
// before any kit call, removed at exit.

#include "StorageTestUtil.h"

#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace storage_test {

namespace {

int remove_one(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

struct TestRoot {
    TestRoot()
    {
        char tmpl[] = "/tmp/verdan-storage-test-XXXXXX";
        char* dir = mkdtemp(tmpl);
        if (dir == nullptr) {
            perror("mkdtemp");
            abort();
        }
        root = dir;
        setenv("VERDAN_ROOT", root.c_str(), 1);
        mkdir((root + "/boot").c_str(), 0755);
        // Outside the root and outside every path the system maps into it.
        std::string base = VERDAN_BINARY_DIR;
        if (is_system_path(base) && getenv("HOME") != nullptr)
            base = getenv("HOME");
        hostBase = base + "/.verdan-storage-test-host-" + std::to_string(getpid());
        mkdir(hostBase.c_str(), 0755);
    }
    ~TestRoot()
    {
        // A forked child of a test ends without taking the root with it.
        if (getpid() != owner)
            return;
        nftw(root.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
        nftw(hostBase.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string root;
    std::string hostBase;
    pid_t owner = getpid();
};

TestRoot& the_root()
{
    static TestRoot r;
    return r;
}

// Made while the program loads, before main and any test.
const bool sMade = (the_root(), true);

int sCounter = 0;

} // namespace

const std::string& test_root()
{
    return the_root().root;
}

std::string boot_scratch(const std::string& name)
{
    std::string dir = the_root().root + "/boot/" + name + "-" + std::to_string(++sCounter);
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string host_scratch(const std::string& name)
{
    std::string dir = the_root().hostBase + "/" + name + "-" + std::to_string(++sCounter);
    mkdir(dir.c_str(), 0755);
    return dir;
}

void write_file(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void remove_tree(const std::string& path)
{
    nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace storage_test
