// libFuzzer target: any bytes as an object file.
#include "CoffDump.h"
#include "OutputBlock.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zqdis::OutputBlock out;
    if (!out.Create())
        return 0;
    std::string problem;
    if (!zqdis::DumpObject(data, size, out, problem) && problem.empty())
        __builtin_trap();   // a refusal always says why
    return 0;
}
