// Fills and copies through Twinfire's hooks on a modelled Twin Turbo,
// against the CPU doing the same rows on the same frame buffer.

#include "graphics/HookBench.h"

int main(int argc, char** argv)
{
    return hook_bench::Run(argc, argv,
        {"twinfire", "card tt model=twinfire memory=8192 dac=1 busy_reads=0", "Twinfire.so", 0x10E0, 0x9128, false});
}
