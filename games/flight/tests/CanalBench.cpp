// Flight frames per second at 800 x 600 in 8 and 32 bits, against the
// baseline of clearing the same bitmap (the least a frame does).

#include "YG_Canal3D.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <cmath>

namespace {

// The benchmark library may call Frame several times while it settles on an iteration count, so
// the flag keeps the world from being built again. The fixed seeds give each run the same terrain.
void setup_world()
{
    static bool done = false;
    if (done)
        return;
    fl_build_world(128, 2024);
    fl_start_game(7);
    fl_sim_init();
    fl_reset();
    done = true;
}

void Frame(benchmark::State& state)
{
    setup_world();
    YG_Canal3D view(YRect(0, 0, 799, 599), int32(state.range(0)));
    view.SetProjection(800, 600, 500);
    float t = 0;
    for (auto _ : state) {
        // The camera circles the middle of the 128-cell world at a radius of 20, 1.5 above the
        // ground, with a lap in about 126 frames. The mask below keeps the turning angle within 0
        // to 8191.
        t += 0.05f;
        float x = 64 + 20 * std::cos(t), y = 64 + 20 * std::sin(t);
        view.DrawFrame({x, y, fl_ground_height(x, y) + 1.5f}, fl_rotation(int32(t * 1000) & 8191, 200, 0), nullptr,
            int64(t * 1000));
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Baseline_ClearBitmap(benchmark::State& state)
{
    YG_Canal3D view(YRect(0, 0, 799, 599), int32(state.range(0)));
    view.SetProjection(800, 600, 500);
    for (auto _ : state)
        view.ClearPicture();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}   // namespace

BENCHMARK(Frame)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_ClearBitmap)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    // The names must match the registered ones: the function, a slash and the Arg, which is the
    // depth in bits.
    times.PrintCounterRatio("Frames in 8 bits", "Frame/8", "Baseline_ClearBitmap/8", "fps", "goal: none set");
    times.PrintCounterRatio("Frames in 32 bits", "Frame/32", "Baseline_ClearBitmap/32", "fps", "goal: none set");
    benchmark::Shutdown();
    return 0;
}
