// lifestep: runs Life's real simulation and worker loopers on a frame buffer
// in memory, with a pattern at the top left of the grid or one of the
// starting scenarios, and prints the status texts and then the whole grid as
// RLE.
//
//   lifestep PATTERN.rle|--scenario NAME [--threads N] [--generations G]
//
// Without --generations it runs until the pattern is stable.

#include "Rle.h"
#include "Simulation.h"

#include "YMessage.h"
#include "ground/SystemRoot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>

namespace {

// The usage text: on standard output when asked for (--help), else on
// standard error for a command line that is wrong.
int usage(FILE* out = stderr)
{
    fprintf(out, "usage: lifestep PATTERN.rle|--scenario NAME [--threads N] [--generations G]\n");
    return out == stdout ? 0 : 2;
}

bool number(const char* text, long low, long high, long* value)
{
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    *value = v;
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--help") == 0)
        return usage(stdout);
    std::string pattern, scenario;
    bool haveScenario = false;
    long threads = 2, generations = 0;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--scenario" && i + 1 < argc) {
            scenario = argv[++i];
            haveScenario = true;
        } else if (a == "--threads" && i + 1 < argc) {
            if (!number(argv[++i], 1, 8, &threads))
                return usage();
        } else if (a == "--generations" && i + 1 < argc) {
            if (!number(argv[++i], 1, 100000000, &generations))
                return usage();
        } else if (a.size() > 1 && a[0] == '-') {
            return usage();
        } else if (pattern.empty()) {
            pattern = a;
        } else {
            return usage();
        }
    }
    if (pattern.empty() == !haveScenario)
        return usage();
    if (haveScenario) {
        bool known = false;
        for (const char* const* name = kLifeScenarios; *name != nullptr; name++)
            known = known || scenario == *name;
        if (!known) {
            fprintf(stderr, "lifestep: no scenario \"%s\"; the scenarios:", scenario.c_str());
            for (const char* const* name = kLifeScenarios; *name != nullptr; name++)
                fprintf(stderr, "%s \"%s\"", name == kLifeScenarios ? "" : ",", *name);
            fprintf(stderr, "\n");
            return 2;
        }
    }

    LifeCells cells;
    if (!pattern.empty()) {
        std::ifstream in(map_system_path(pattern));
        if (!in) {
            fprintf(stderr, "lifestep: cannot read %s\n", pattern.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!life_read_rle(text.str(), &cells, &error)) {
            fprintf(stderr, "lifestep: %s: %s\n", pattern.c_str(), error.c_str());
            return 1;
        }
    }

    // The screen: 1024 x 768, 8 bits, below 4 GiB like a card's frame buffer.
    const int32 bytesPerRow = 1024;
    void* screen = mmap(nullptr, size_t(bytesPerRow) * 768, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (screen == MAP_FAILED) {
        perror("lifestep: frame buffer");
        return 1;
    }

    sem_id stop = create_sem(0, "life");
    RNode simulationNode;
    RNode display;
    S::M* simulation = new S::M(simulationNode, stop, uint32(threads), haveScenario ? scenario.c_str() : "");
    for (const auto& [x, y] : cells) {
        if (x >= 0 && y >= 0 && x < kLifeColumns && y < kLifeRows)
            simulation->SetCell(x, y);
    }
    simulation->SetStatusHook([&](const char* text) {
        printf("%s\n", text);
        fflush(stdout);
        // Once stable nothing runs any more: ask for the stop semaphore.
        if (strncmp(text, "Stability at generation", 23) == 0)
            display.PostMessage(kLifeStop);
    });
    if (generations > 0)
        simulation->StopAfter(uint32(generations));
    display.Connect(simulationNode);

    YMessage* buff = new YMessage(kLifeBuffer);
    buff->AddInt32("buff", int32(uint32(uintptr_t(screen))));
    buff->AddInt32("bperr", bytesPerRow);
    display.PostMessage(buff);
    acquire_sem(stop);

    int copy = int(simulation->Generation() % 2);
    fputs(life_write_rle(copy).c_str(), stdout);
    fflush(stdout);
    display.Close();
    return 0;
}
