// lbmovie decoding a 640 x 480, 300-frame Cinepak movie to 32 bits, against
// ffmpeg decoding the same file to raw video on one thread. Both write their
// frames to /dev/null; goal: at most ffmpeg's time.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <testing/BenchRatio.h>

namespace {

// The command runs through a shell, so the time includes starting the shell and the program, for
// both contenders alike. A nonzero status ends the benchmark with an error instead of a time.
void Run(benchmark::State& state, const std::string& command)
{
    for (auto _ : state)
        if (system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
}

} // namespace

int main(int argc, char** argv)
{
    // The process id keeps simultaneous runs out of each other's folder.
    std::string folder = std::filesystem::temp_directory_path().string() + "/lbmovie-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::string movie = folder + "/movie.mov";
    std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 300 -c:v cinepak -f mov "
        + movie;
    // The movie is made once, before any timing, so encoding it costs neither side.
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "lbmovie_bench: ffmpeg could not make the movie\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    // The inner lambda copies the command because it runs later, inside RunSpecifiedBenchmarks,
    // when this call has returned. Real time is measured since the work happens in child
    // processes.
    auto add = [](const char* name, std::string command) {
        benchmark::RegisterBenchmark(name, [command](benchmark::State& state) { Run(state, command); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    };
    add("lbmovie_32", std::string(VERDAN_BINARY_DIR) + "/bin/lbmovie " + movie + " --depth 32 --rgb /dev/null");
    add("ffmpeg_threads1", "ffmpeg -nostdin -v error -y -threads 1 -i " + movie
            + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 /dev/null");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // Needs the finished run's times, and the two names exactly as registered above.
    times.PrintRatio("640 x 480, 300 frames to 32 bits", "lbmovie_32", "ffmpeg_threads1", "goal: at most 1x");
    std::filesystem::remove_all(folder);
    return 0;
}
