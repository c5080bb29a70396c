// Fills and copies through imagine's hooks (each followed by sync_engine,
// so the picture is done) on a modelled Imagine 128, against the baseline: the CPU doing the same rows (memset / std::fill_n and
// memmove, the solid-fill and copy fast paths of a software renderer) on the
// same frame buffer.

#include "graphics/GraphicsCard.h"

#include "ground/Machine.h"
#include "ground/Pci.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

control_graphics_card_entry gControl = nullptr;
fill_rect_hook gFill8 = nullptr, gFill32 = nullptr;
blit_rect_hook gBlit = nullptr;
sync_engine_hook gSync = nullptr;
uint8* gPixels = nullptr;

int32 configure(uint32 space)
{
    card_config_record config = {space, 60, 50, 0, 50, 0};
    return gControl(CONFIGURE_CARD, &config);
}

int32 pitch()
{
    card_info_record info;
    gControl(GET_CARD_INFO, &info);
    return info.bytes_per_row;
}

void HookFill(benchmark::State& state, uint32 space, bool eight)
{
    configure(space);
    int32 n = int32(state.range(0));
    for (auto _ : state) {
        (eight ? gFill8 : gFill32)(0, 0, n - 1, n - 1, 0x5A5A5A5A);
        gSync();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void CpuFill(benchmark::State& state, uint32 space, bool eight)
{
    configure(space);
    int32 n = int32(state.range(0));
    int32 p = pitch();
    for (auto _ : state) {
        for (int32 y = 0; y < n; y++) {
            uint8* row = gPixels + size_t(y) * size_t(p);
            if (eight) {
                memset(row, 0x5A, size_t(n));
            } else {
                std::fill_n(reinterpret_cast<uint32*>(row), n, 0x5A5A5A5Au);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void HookCopy(benchmark::State& state, uint32 space)
{
    configure(space);
    int32 n = int32(state.range(0));
    for (auto _ : state) {
        gBlit(0, 0, 8, 8, n - 1, n - 1);   // overlapping, down and to the right
        gSync();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void CpuCopy(benchmark::State& state, uint32 space, int bytes)
{
    configure(space);
    int32 n = int32(state.range(0));
    int32 p = pitch();
    for (auto _ : state) {
        for (int32 y = n - 1; y >= 0; y--)
            memmove(gPixels + size_t(y + 8) * size_t(p) + 8 * bytes, gPixels + size_t(y) * size_t(p),
                size_t(n) * size_t(bytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

}   // namespace

BENCHMARK_CAPTURE(HookFill, imagine_8bit, 0x8, true)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(CpuFill, baseline_cpu_rows_8bit, 0x8, true)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(HookFill, imagine_32bit, 0x2000, false)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(CpuFill, baseline_cpu_rows_32bit, 0x2000, false)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(HookCopy, imagine_8bit, 0x8)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(CpuCopy, baseline_memmove_8bit, 0x8, 1)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(HookCopy, imagine_32bit, 0x2000)->Arg(16)->Arg(1000);
BENCHMARK_CAPTURE(CpuCopy, baseline_memmove_32bit, 0x2000, 4)->Arg(16)->Arg(1000);

int main(int argc, char** argv)
{
    // A system root of its own, removed at the end.
    char folder[] = "/tmp/imagine-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", folder, 1);
    MachineDescription machine;
    load_machine_description(&machine);
    MachineDescription card;
    card.Parse("card i model=imagine device=0x2339 variant=0 memory=8192 busy_reads=0\n");
    machine.Put(card.devices[0]);
    save_machine_description(machine);
    std::string addOn = std::string(VERDAN_BINARY_DIR) + "/add-ons/imagine.so";
    void* image = dlopen(addOn.c_str(), RTLD_NOW);
    pci_info info;
    if (image == nullptr || get_nth_pci_info(0, &info) != Y_OK) {
        fprintf(stderr, "cannot load %s or find the card\n", addOn.c_str());
        return 1;
    }
    gControl = reinterpret_cast<control_graphics_card_entry>(dlsym(image, CONTROL_GRAPHICS_CARD));
    card_spec_record opened = {info.base_registers[0], 0, 0x105D, 0x2339};
    if (gControl == nullptr || gControl(OPEN_CARD, &opened) != 0)
        return 1;
    card_hook_table table;
    gControl(GET_CARD_HOOKS, &table);
    gFill8 = reinterpret_cast<fill_rect_hook>(table.hooks[HOOK_FILL_RECT_8]);
    gFill32 = reinterpret_cast<fill_rect_hook>(table.hooks[HOOK_FILL_RECT_32]);
    gBlit = reinterpret_cast<blit_rect_hook>(table.hooks[HOOK_BLIT_RECT]);
    gSync = reinterpret_cast<sync_engine_hook>(table.hooks[HOOK_SYNC_ENGINE]);
    gPixels = reinterpret_cast<uint8*>(uintptr_t(info.base_registers[0]));
    set_card_tracing(false);   // a card in use records nothing
    printf("baseline: the CPU filling and copying the same rows (memset, std::fill_n, memmove) "
           "on the same frame buffer\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    gControl(CLOSE_CARD, nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
