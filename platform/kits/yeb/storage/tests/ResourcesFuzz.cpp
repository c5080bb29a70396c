// Fuzzes the resource block reader.

#include "Resources.h"

#include <cstring>
#include <vector>

// Parses arbitrary bytes as resources and, when accepted, traps unless each listed entry loads and
// its name stays under 256 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A heap copy of exactly this size lets a memory checker catch reads past the end.
    std::vector<uint8_t> exact(data, data + size);
    YResources res;
    if (res.SetToData(exact.data(), exact.size()) == Y_OK) {
        type_code type;
        int32 id;
        const char* name;
        size_t length;
        for (int32 i = 0; res.GetResourceInfo(i, &type, &id, &name, &length); i++) {
            size_t got = 0;
            const void* bytes = res.LoadResource(type, id, &got);
            if (bytes == nullptr || strlen(name) >= 256)
                __builtin_trap();
        }
    }
    // Refused input returns 0 too, so the fuzzer may still keep it in its corpus.
    return 0;
}
