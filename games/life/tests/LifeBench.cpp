// Generations per second of Life's engine on its 1024 x 748 torus from a
// primordial soup: one worker (loopers, hashes, drawing) against the
// baseline, a plain single-threaded loop of the same nibble step over the
// same grid with no loopers and no drawing; and eight workers against one.

#include "Simulation.h"

#include "YMessage.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/mman.h>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Generations per second of the engine between generations 10 and 210.
double engine_rate(uint32 threads)
{
    uint8* screen = static_cast<uint8*>(mmap(nullptr, 1024 * 768, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
    sem_id stop = create_sem(0, "life");
    RNode node, display;
    srand(1);
    S::M* m = new S::M(node, stop, threads, "primordial soup");
    double start = 0, end = 0;
    m->SetStatusHook([&](const char* text) {
        if (strncmp(text, "Generation: 10", 14) == 0 && text[14] == '\0')
            start = now();
        if (strncmp(text, "Generation: 210", 15) == 0)
            end = now();
    });
    m->StopAfter(210);
    display.Connect(node);
    YMessage* buff = new YMessage(kLifeBuffer);
    buff->AddInt32("buff", int32(uint32(uintptr_t(screen))));
    buff->AddInt32("bperr", 1024);
    display.PostMessage(buff);
    acquire_sem(stop);
    display.Close();
    snooze(200000);
    return 200.0 / (end - start);
}

double plain_rate()
{
    life_clear_grid();
    srand(1);
    LoadScenario("primordial soup");
    double start = now();
    for (int g = 0; g < 200; g++) {
        int p = g % 2;
        memcpy(gLifeGrid[p][0], gLifeGrid[p][kLifeRows], sizeof gLifeGrid[p][0]);
        memcpy(gLifeGrid[p][kLifeRows + 1], gLifeGrid[p][1], sizeof gLifeGrid[p][0]);
        volatile uint32_t h = life_compute_band(p, 1, kLifeRows);
        (void)h;
    }
    return 200.0 / (now() - start);
}

}   // namespace

int main()
{
    double plain = plain_rate();
    double one = engine_rate(1);
    double eight = engine_rate(8);
    printf("baseline: plain single-threaded nibble step, no loopers, no drawing\n");
    printf("plain loop        %8.1f generations/s\n", plain);
    printf("engine, 1 worker  %8.1f generations/s  (plain / engine = %.2fx, goal <= 1.5x)\n", one, plain / one);
    printf("engine, 8 workers %8.1f generations/s  (8 / 1 = %.2fx, goal >= 5x)\n", eight, eight / one);
    return 0;
}
