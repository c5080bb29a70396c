// Bitmapper's readers on any bytes: Identify, then both translations of
// what it recognised (and of the bytes taken as either type), into memory.

#include "BMPTranslator.h"

#include "YMallocIO.h"
#include "YMemoryIO.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The output of a small input stays small: a header may claim a large
    // image only when the rows are there.
    if (size > 1 << 20)
        return 0;
    translator_info info = {};
    {
        YMemoryIO source(data, size);
        Identify(&source, nullptr, nullptr, &info, 0);
    }
    for (uint32 type : {uint32('BMP '), uint32('bits')}) {
        for (uint32 out : {uint32('BMP '), uint32('bits')}) {
            YMemoryIO source(data, size);
            YMallocIO destination;
            translator_info as = info;
            as.type = type;
            Translate(&source, &as, nullptr, out, &destination);
        }
    }
    return 0;
}
