// Project files of any bytes: read without a crash or an over-read.

#include "VBlockFile.h"
#include "VProjectView.h"

#include "Entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string sRoot;
std::string sPath;

void RemoveRoot()
{
    std::system(("rm -rf '" + sRoot + "'").c_str());
}

}  // namespace

// A system root of this run's own, removed at the end.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/verdan-projectfuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        std::abort();
    sRoot = folder;
    sPath = sRoot + "/fuzz.proj";
    ::setenv("VERDAN_ROOT", folder, 1);
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = sPath;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    entry_ref ref;
    if (get_ref_for_path(path.c_str(), &ref) != Y_OK)
        return 0;
    VProjectView view;
    view.SetProjectRef(ref);
    VBlockFile blocks(&ref);
    if (blocks.OpenFile() == Y_OK && blocks.OpenForRead(0) == Y_OK)
        view.ReadProject(&blocks);
    blocks.CloseFile();
    return 0;
}
