// flightworld: builds a Flight world from its size and seeds and prints its
// digests, so that two processes can be compared.
//
//   flightworld SIZE WORLD_SEED GAME_SEED

#include "FlightRamps.h"
#include "FlightWorld.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: flightworld SIZE WORLD_SEED GAME_SEED\n");
        return 2;
    }
    fl_world_built_hook = fl_draw_map_picture;
    if (!fl_build_world(atoi(argv[1]), uint32_t(strtoul(argv[2], nullptr, 0)))) {
        fprintf(stderr, "flightworld: the size is 32, 64 or 128\n");
        return 2;
    }
    fl_start_game(uint32_t(strtoul(argv[3], nullptr, 0)));
    uint64_t map = 1469598103934665603ull;
    for (uint8_t b : gFlMap8)
        map = (map ^ b) * 1099511628211ull;
    printf("world %016llx\nmap %016llx\ntargets %d\n", (unsigned long long)fl_world_digest(),
        (unsigned long long)map, gFlWorld.targetsStanding);
    return 0;
}
