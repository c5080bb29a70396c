#pragma once
// For the drivers' benchmarks: fills and copies through a driver's hooks
// on a modelled card (each followed by sync_engine when the driver has
// one, so the picture is done), against the baseline: the CPU doing the
// same rows (memset / std::fill_n and memmove, the solid-fill and copy fast
// paths of a software renderer) on the same frame buffer.

#include "graphics/GraphicsCard.h"

#include "ground/Machine.h"
#include "ground/Pci.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace hook_bench {

// The card a benchmark program drives.
struct Card {
    const char* name;          // in the benchmarks' names ("twinfire")
    const char* description;   // its machine-description line
    const char* addOn;         // under the build's add-ons folder
    uint16 vendor, device;
    bool sync;                 // wait for the engine after each hook
};

inline control_graphics_card_entry gControl = nullptr;
inline fill_rect_hook gFill8 = nullptr, gFill32 = nullptr;
inline blit_rect_hook gBlit = nullptr;
inline sync_engine_hook gSync = nullptr;
inline uint8* gPixels = nullptr;

inline int32 configure(uint32 space)
{
    card_config_record config = {space, 60, 50, 0, 50, 0};
    return gControl(CONFIGURE_CARD, &config);
}

inline int32 pitch()
{
    card_info_record info;
    gControl(GET_CARD_INFO, &info);
    return info.bytes_per_row;
}

// Times `draw(n, pitch)` on n x n pixels in the space, the side n being the
// benchmark's argument.
template <typename Draw>
inline void TimeSquares(benchmark::State& state, uint32 space, Draw draw)
{
    configure(space);
    int32 n = int32(state.range(0));
    int32 p = pitch();
    for (auto _ : state)
        draw(n, p);
    state.SetItemsProcessed(state.iterations() * n * n);
}

inline void HookFill(benchmark::State& state, uint32 space, bool eight)
{
    TimeSquares(state, space, [eight](int32 n, int32) {
        (eight ? gFill8 : gFill32)(0, 0, n - 1, n - 1, 0x5A5A5A5A);
        if (gSync != nullptr)
            gSync();
    });
}

inline void CpuFill(benchmark::State& state, uint32 space, bool eight)
{
    TimeSquares(state, space, [eight](int32 n, int32 p) {
        for (int32 y = 0; y < n; y++) {
            uint8* row = gPixels + size_t(y) * size_t(p);
            if (eight)
                memset(row, 0x5A, size_t(n));
            else
                std::fill_n(reinterpret_cast<uint32*>(row), n, 0x5A5A5A5Au);
        }
        benchmark::ClobberMemory();
    });
}

inline void HookCopy(benchmark::State& state, uint32 space)
{
    TimeSquares(state, space, [](int32 n, int32) {
        gBlit(0, 0, 8, 8, n - 1, n - 1);   // overlapping, down and to the right
        if (gSync != nullptr)
            gSync();
    });
}

inline void CpuCopy(benchmark::State& state, uint32 space, int bytes)
{
    TimeSquares(state, space, [bytes](int32 n, int32 p) {
        for (int32 y = n - 1; y >= 0; y--)
            memmove(gPixels + size_t(y + 8) * size_t(p) + 8 * bytes, gPixels + size_t(y) * size_t(p),
                size_t(n) * size_t(bytes));
        benchmark::ClobberMemory();
    });
}

// The whole benchmark program: a system root of its own with the card in
// its machine description, the driver loaded and opened, every case at
// 16x16 and 1000x1000, the root removed at the end.
inline int Run(int argc, char** argv, const Card& card)
{
    char folder[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", folder, 1);
    MachineDescription machine;
    load_machine_description(&machine);
    MachineDescription line;
    line.Parse(std::string(card.description) + "\n");
    machine.Put(line.devices[0]);
    save_machine_description(machine);
    std::string addOn = std::string(VERDAN_BINARY_DIR) + "/add-ons/" + card.addOn;
    void* image = dlopen(addOn.c_str(), RTLD_NOW);
    pci_info info;
    if (image == nullptr || get_nth_pci_info(0, &info) != Y_OK) {
        fprintf(stderr, "cannot load %s or find the card\n", addOn.c_str());
        return 1;
    }
    gControl = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
    card_spec_record opened = {info.base_registers[0], 0, card.vendor, card.device};
    if (gControl == nullptr || gControl(OPEN_CARD, &opened) != 0)
        return 1;
    card_hook_table table;
    gControl(GET_CARD_HOOKS, &table);
    gFill8 = reinterpret_cast<fill_rect_hook>(table.hooks[HOOK_FILL_RECT_8]);
    gFill32 = reinterpret_cast<fill_rect_hook>(table.hooks[HOOK_FILL_RECT_32]);
    gBlit = reinterpret_cast<blit_rect_hook>(table.hooks[HOOK_BLIT_RECT]);
    gSync = card.sync ? reinterpret_cast<sync_engine_hook>(table.hooks[HOOK_SYNC_ENGINE]) : nullptr;
    gPixels = reinterpret_cast<uint8*>(uintptr_t(info.base_registers[0]));
    set_card_tracing(false);   // a card in use records nothing

    const std::string name = card.name;
    auto sizes = [](benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(1000); };
    sizes(benchmark::RegisterBenchmark(("HookFill/" + name + "_8bit").c_str(), HookFill, 0x8u, true));
    sizes(benchmark::RegisterBenchmark("CpuFill/baseline_cpu_rows_8bit", CpuFill, 0x8u, true));
    sizes(benchmark::RegisterBenchmark(("HookFill/" + name + "_32bit").c_str(), HookFill, 0x2000u, false));
    sizes(benchmark::RegisterBenchmark("CpuFill/baseline_cpu_rows_32bit", CpuFill, 0x2000u, false));
    sizes(benchmark::RegisterBenchmark(("HookCopy/" + name + "_8bit").c_str(), HookCopy, 0x8u));
    sizes(benchmark::RegisterBenchmark("CpuCopy/baseline_memmove_8bit", CpuCopy, 0x8u, 1));
    sizes(benchmark::RegisterBenchmark(("HookCopy/" + name + "_32bit").c_str(), HookCopy, 0x2000u));
    sizes(benchmark::RegisterBenchmark("CpuCopy/baseline_memmove_32bit", CpuCopy, 0x2000u, 4));
    printf("baseline: the CPU filling and copying the same rows (memset, std::fill_n, memmove) "
           "on the same frame buffer\n");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    const char* cases[][2] = {
        {"HookFill/%s_8bit/", "CpuFill/baseline_cpu_rows_8bit/"},
        {"HookFill/%s_32bit/", "CpuFill/baseline_cpu_rows_32bit/"},
        {"HookCopy/%s_8bit/", "CpuCopy/baseline_memmove_8bit/"},
        {"HookCopy/%s_32bit/", "CpuCopy/baseline_memmove_32bit/"},
    };
    for (const auto& pair : cases) {
        for (const char* size : {"16", "1000"}) {
            char ours[96];
            snprintf(ours, sizeof ours, pair[0], card.name);
            std::string label = std::string(ours) + size;
            times.PrintRatio(label.c_str(), std::string(ours) + size, std::string(pair[1]) + size, "goal: not slower");
        }
    }
    gControl(CLOSE_CARD, nullptr);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(folder);
    return 0;
}

}   // namespace hook_bench
