// Positions evaluated per second by the engine's ordered alpha-beta search at
// depth 10, against a plain negamax of the same rules and evaluator (no move
// ordering, no cut-offs) from the same positions. Each reports the nodes it
// visits; the baseline is named in the benchmark's name.

#include "Rules.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

position make(std::array<int, 14> holes)
{
    // Zeroing the struct leaves pass_pending at 0, so every benchmark position starts with an
    // ordinary move.
    position p {};
    for (int i = 0; i < 14; i++)
        p.holes[i] = uint8_t(holes[i]);
    return p;
}

// Each position holds 36 stones, as in a real game. The benchmark argument is the index here, so a
// new entry also needs the DenseRange limits and the list in main extended.
const position kPositions[] = {
    make({0, 2, 0, 4, 1, 0, 12, 1, 0, 3, 0, 2, 0, 11}),
    make({1, 0, 3, 0, 0, 2, 9, 0, 4, 0, 1, 0, 2, 14}),
    make({0, 0, 5, 1, 0, 1, 13, 2, 0, 0, 3, 1, 0, 10}),
};

double plain_negamax(const position& p, int depth)
{
    uint32_t moves = legal_moves(p);
    if (depth == 0 || moves == 0)
        return leaf_value(p);
    // 0.0 is the lowest possible probability, so any better move replaces it.
    double best = 0.0;
    for (uint32_t m : {1u, 2u, 4u, 8u, 16u, 32u, MOVE_PASS, MOVE_FINISH}) {
        if (!(moves & m))
            continue;
        position c = p;
        sow(c, m);
        // sow leaves the child seen from the other side, so a child worth 0.3 is worth 0.7 here.
        double v = 1.0 - plain_negamax(c, depth - 1);
        if (v > best)
            best = v;
    }
    return best;
}

void OrderedAlphaBeta(benchmark::State& state)
{
    const position& p = kPositions[state.range(0)];
    uint64_t nodes = 0;
    for (auto _ : state) {
        node_count = 0;
        benchmark::DoNotOptimize(search_value(p, 0, 10, 0.0, 1.0));
        nodes += node_count;
    }
    // node_count is reset every round, so this is the count of one search, while nodes adds up all
    // rounds for the rate.
    state.counters["nodes"] = double(node_count);
    state.counters["nodes_per_s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}

void Baseline_PlainNegamax(benchmark::State& state)
{
    const position& p = kPositions[state.range(0)];
    uint64_t nodes = 0;
    for (auto _ : state) {
        node_count = 0;
        benchmark::DoNotOptimize(plain_negamax(p, 10));
        // plain_negamax does not touch node_count itself; the count comes from the Rules functions
        // it calls.
        nodes += node_count;
    }
    state.counters["nodes"] = double(node_count);
    state.counters["nodes_per_s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}

}   // namespace

// DenseRange includes both ends, giving arguments 0, 1 and 2.
BENCHMARK(OrderedAlphaBeta)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_PlainNegamax)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    printf("\nbaseline: a plain negamax of the same rules and evaluator, no ordering or cut-offs\n");
    for (const char* position : {"0", "1", "2"}) {
        std::string label = std::string("position ") + position + ", nodes per second";
        // The names must match the registered functions plus a slash and the argument, such as
        // OrderedAlphaBeta/0, and the counter name must match the one set above.
        times.PrintCounterRatio(label.c_str(), std::string("OrderedAlphaBeta/") + position,
            std::string("Baseline_PlainNegamax/") + position, "nodes_per_s", "goal: at least 1x");
    }
    return 0;
}
