// Flight's frames per second in its window at 800 x 600, in 8 and 32 bits
// (the screen in that depth), against the baseline of the same frames drawn
// offscreen only: one renderer, the same world and the same camera path.
// A window frame is what the game's frame loop does for it: the picture
// drawn, its head-up display painted, and the picture shown in the window
// (handed to the display server, which copies it into the window). Frames
// are counted against the clock, so the time spent waiting for the server
// counts. The window's frames and the baseline's run in turns, a few rounds
// each, and compare by their medians: the load of the machine changes
// between rounds alike for both. Starts its own headless display server.

#include "FlightHud.h"
#include "YG_Canal3D.h"

#include "Window.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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

// The camera at step t of its circle over the world.
void draw(YG_Canal3D* view, float t)
{
    float x = 64 + 20 * std::cos(t), y = 64 + 20 * std::sin(t);
    view->DrawFrame({x, y, fl_ground_height(x, y) + 1.5f}, fl_rotation(int32(t * 1000) & 8191, 200, 0), nullptr,
        int64(t * 1000));
}

void Offscreen(benchmark::State& state, int32 depth)
{
    setup_world();
    YG_Canal3D view(YRect(0, 0, 799, 599), depth);
    view.SetProjection(800, 600, 480);
    float t = 0;
    for (auto _ : state) {
        t += 0.05f;
        draw(&view, t);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void InWindow(benchmark::State& state, int32 depth)
{
    setup_world();
    YWindow* window = new YWindow(YRect(0, 0, 799, 599), "Flight", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    YG_Canal3D* view = new YG_Canal3D(YRect(0, 0, 799, 599), depth);
    view->SetProjection(800, 600, 480);
    window->AddChild(view);
    window->Show();
    float t = 0;
    for (auto _ : state) {
        t += 0.05f;
        draw(view, t);
        fl_compose(view, nullptr, -1, -1);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (window->Lock())
        window->Quit();
}

constexpr int kRounds = 7;

// The median frames per second of the rounds of `name` ("Window/8").
double median_fps(const verdan_test::BenchTimes& times, const std::string& name)
{
    std::vector<double> fps;
    for (int round = 0; round < kRounds; round++) {
        double value = times.Counter(name + "/round:" + std::to_string(round) + "/", "fps");
        if (value > 0)
            fps.push_back(value);
    }
    if (fps.empty())
        return -1;
    std::sort(fps.begin(), fps.end());
    return fps[fps.size() / 2];
}

}   // namespace

int main(int argc, char** argv)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (mkdtemp(root) == nullptr)
        return 1;
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    for (int32 depth : {8, 32}) {
        verdan_test::Services services;
        std::string screen = "1024x768x" + std::to_string(depth);
        if (services.StartDisplay("", DisplayBackend::Headless, {"--screen", screen}) != Y_OK) {
            fprintf(stderr, "cannot start the display server\n");
            return 1;
        }
        for (int round = 0; round < kRounds; round++) {
            std::string suffix = "/" + std::to_string(depth) + "/round:" + std::to_string(round);
            benchmark::RegisterBenchmark(("Window" + suffix).c_str(), InWindow, depth)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("Baseline_Offscreen" + suffix).c_str(), Offscreen, depth)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3)
                ->UseRealTime();
        }
        benchmark::RunSpecifiedBenchmarks(&times);
        benchmark::ClearRegisteredBenchmarks();
    }
    printf("Baseline: the same frames drawn offscreen by the same renderer, no window\n");
    for (int32 depth : {8, 32}) {
        std::string suffix = "/" + std::to_string(depth);
        double ours = median_fps(times, "Window" + suffix), baseline = median_fps(times, "Baseline_Offscreen" + suffix);
        if (ours > 0 && baseline > 0) {
            printf("Frames in the window, %d bits: %.2fx Baseline_Offscreen%s's fps, medians of %d rounds (%.0f "
                   "against %.0f; goal: at least 0.91x, within 1.1x of the baseline)\n",
                int(depth), ours / baseline, suffix.c_str(), kRounds, ours, baseline);
        }
    }
    benchmark::Shutdown();
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
