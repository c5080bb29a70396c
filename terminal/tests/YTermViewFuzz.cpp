// Arbitrary output bytes, cut into arbitrary messages, on a screen of
// arbitrary size: the interpreter never crashes, never holds more than one
// sequence's worth of pending bytes, and ends in the state the whole input
// gives.

#include "TermTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace termtest;

namespace {

std::string gRoot;

void RemoveRoot()
{
    std::error_code ec;
    std::filesystem::remove_all(gRoot, ec);
}

}   // namespace

// The views' loopers need a kernel: one in a system root of this run's own,
// so that parallel runs share none and the user's root stays untouched.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/verdan-terminal-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        abort();
    gRoot = pattern;
    setenv("VERDAN_ROOT", pattern, 1);
    atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    int32 columns = data[0] % 140;
    int32 rows = data[1] % 60;
    uint8 cut = data[2] | 1;
    data += 3;
    size -= 3;
    if (size == 0)
        return 0;
    auto whole = MakeView(columns, rows);
    auto pieces = MakeView(columns, rows);
    whole->Interpret(data, uint32(size));
    for (size_t at = 0; at < size; at += cut) {
        size_t length = size - at < cut ? size - at : cut;
        pieces->Interpret(data + at, uint32(length));
        if (pieces->PendingInput() >= kTermMaxSequence)
            abort();
    }
    if (FullState(*whole) != FullState(*pieces))
        abort();
    return 0;
}
