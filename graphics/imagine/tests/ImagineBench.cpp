// Fills and copies through imagine's hooks, each followed by sync_engine,
// on a modelled Imagine 128, against the CPU doing the same rows on the
// same frame buffer.

#include "graphics/HookBench.h"

int main(int argc, char** argv)
{
    return hook_bench::Run(argc, argv,
        {"imagine", "card i model=imagine device=0x2339 variant=0 memory=8192 busy_reads=0", "imagine.so", 0x105D,
            0x2339, true});
}
