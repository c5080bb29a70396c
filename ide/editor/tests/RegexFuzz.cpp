// Compiles the first line of the input as a pattern and searches the rest
// with it, forward and backward, then expands a replacement.
#include "RegexMatcher.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string pattern = input.substr(0, split).c_str();
    std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    RegexMatcher rx;
    bool ignoreCase = !pattern.empty() && (pattern[0] & 1);
    if (!rx.CompilePattern(!ignoreCase, pattern.c_str()))
        return 0;
    int32 s, e;
    int32 length = int32(text.size());
    if (rx.RegexSearch(false, true, text.data(), 0, length, &s, &e)) {
        if (char* out = rx.ExpandReplacement("<&\\1\\2>"))
            std::free(out);
    }
    rx.RegexSearch(true, false, text.data(), length, length, &s, &e);
    return 0;
}
