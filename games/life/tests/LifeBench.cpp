// Generations per second of Life's engine on its 1024 x 748 torus from a
// primordial soup: one worker (loopers, hashes, drawing) against the
// baseline, a plain single-threaded loop of the same nibble step over the
// same grid with no loopers and no drawing; and eight workers against one.
// Each is the best of three runs of 1000 generations (the machine is shared,
// and a short run measures the neighbours as much as the engine).

#include "Simulation.h"

#include "YMessage.h"

#include <algorithm>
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

constexpr int kGenerations = 1000;

// Generations per second of the engine between generations 10 and 1010.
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
        if (strcmp(text, "Generation: 1010") == 0 || strncmp(text, "Generation: 1010 ", 17) == 0)
            end = now();
    });
    m->StopAfter(10 + kGenerations);
    display.Connect(node);
    YMessage* buff = new YMessage(kLifeBuffer);
    buff->AddInt32("buff", int32(uint32(uintptr_t(screen))));
    buff->AddInt32("bperr", 1024);
    display.PostMessage(buff);
    acquire_sem(stop);
    display.Close();
    snooze(200000);
    return kGenerations / (end - start);
}

double plain_rate(uint32)
{
    life_clear_grid();
    srand(1);
    LoadScenario("primordial soup");
    double start = now();
    for (int g = 0; g < kGenerations; g++) {
        int p = g % 2;
        memcpy(gLifeGrid[p][0], gLifeGrid[p][kLifeRows], sizeof gLifeGrid[p][0]);
        memcpy(gLifeGrid[p][kLifeRows + 1], gLifeGrid[p][1], sizeof gLifeGrid[p][0]);
        volatile uint32_t h = life_compute_band(p, 1, kLifeRows);
        (void)h;
    }
    return kGenerations / (now() - start);
}

double best_of_three(double (*rate)(uint32), uint32 threads)
{
    double best = 0;
    for (int i = 0; i < 3; i++)
        best = std::max(best, rate(threads));
    return best;
}

}   // namespace

int main()
{
    double plain = best_of_three(plain_rate, 1);
    double one = best_of_three(engine_rate, 1);
    double eight = best_of_three(engine_rate, 8);
    printf("baseline: plain single-threaded nibble step, no loopers, no drawing (best of 3 x %d generations)\n",
        kGenerations);
    printf("plain loop        %8.1f generations/s\n", plain);
    printf("engine, 1 worker  %8.1f generations/s  (plain / engine = %.2fx, goal <= 1.5x)\n", one, plain / one);
    printf("engine, 8 workers %8.1f generations/s  (8 / 1 = %.2fx, goal >= 5x)\n", eight, eight / one);
    return 0;
}
