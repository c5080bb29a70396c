// The Fonts window's three groups built over every installed family and
// style, against the baseline a user would reach for to list the same
// fonts: `fc-list : family style`.

#include "FontGroups.h"

#include "Font.h"

#include <benchmark/benchmark.h>

#include <cstdio>

static void BM_ThreeFontGroupsMenus(benchmark::State& state)
{
    for (auto _ : state) {
        FontMenu plain(yeb_plain_font, nullptr, false);
        FontMenu bold(yeb_bold_font, nullptr, false);
        FontMenu fixed(yeb_fixed_font, nullptr, true);
        benchmark::DoNotOptimize(plain.CountItems() + bold.CountItems() + fixed.CountItems());
    }
}
BENCHMARK(BM_ThreeFontGroupsMenus)->Unit(benchmark::kMillisecond);

static void BM_Baseline_FcListFamilyStyle(benchmark::State& state)
{
    for (auto _ : state) {
        FILE* pipe = popen("fc-list : family style", "r");
        char buffer[4096];
        size_t total = 0;
        while (pipe != nullptr && (total += fread(buffer, 1, sizeof(buffer), pipe)) && !feof(pipe)) {
        }
        if (pipe != nullptr)
            pclose(pipe);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Baseline_FcListFamilyStyle)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
