// The engine against fluidsynth, the peer a user would pick for the same job,
// on the same bank (FluidR3_GM, which the instrument files are made from):
// 1. a General MIDI file rendered offline at 44.1 kHz with reverb on, against
//    `fluidsynth -ni -F` at polyphony 32 with reverb on;
// 2. voices mixed per core: 32 held Church Organ notes (one sample voice a
//    note in both) for 60 seconds, the counter "voices_per_core" being
//    32 × audio seconds / seconds taken.
#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "EngineInternal.h"
#include "Offline.h"

namespace {

// Times two renderers on the same MIDI input and prints how they compare. The Engine and
// Fluidsynth helpers hold the timed loops; the BM_ functions check that the needed files exist,
// supply the song or a generated file of held notes, and remove the generated file afterwards. One
// renderer runs in this process on bytes already read, while the other is a new process per
// iteration, so its startup and bank loading are part of its time. The ratios are printed by main
// from times gathered during the run, so the run has to come first.
const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* kSong = "/usr/share/games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid";
const std::string kInstruments = VERDAN_BINARY_DIR "/synth/big_synth.sy";
constexpr double kHeldSeconds = 60;
constexpr int kVoices = 32;

// A file that can't be opened gives an empty vector, not an error.
std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TempFile(const std::string& name)
{
    return "/tmp/tonal-bench-" + std::to_string(getpid()) + "-" + name;
}

// 32 Church Organ notes on four channels, held for a minute.
std::string HeldNotes()
{
    std::string path = TempFile("held.mid");
    // Delta 0, then the tempo event: 07 A1 20 is 500000 microseconds a beat, or 120 beats a
    // minute.
    std::vector<uint8_t> t = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    for (int c = 0; c < 4; c++)
        t.insert(t.end(), {0x00, uint8_t(0xC0 | c), 19});
    // Notes 36 to 67, dealt round the channels so that each gets eight. No pitch repeats, so each
    // note-off below ends exactly one note.
    for (int i = 0; i < kVoices; i++)
        t.insert(t.end(), {0x00, uint8_t(0x90 | (i % 4)), uint8_t(36 + i), 90});
    // 60 s at 480 ticks a beat, 120 beats a minute: 57600 ticks.
    uint32_t ticks = uint32_t(kHeldSeconds * 960);
    // The wait is a variable-length number, seven bits a byte, with the high bit set on all but
    // the last. 57600 becomes 83 C2 00, since 3 × 16384 + 66 × 128 + 0 = 57600. Three bytes reach
    // 2097151 ticks, about 2184 seconds at this tempo.
    t.insert(t.end(), {uint8_t(0x80 | (ticks >> 14)), uint8_t(0x80 | ((ticks >> 7) & 0x7F)), uint8_t(ticks & 0x7F)});
    // Every note ends: fluidsynth renders until no voice sounds.
    for (int i = 0; i < kVoices; i++) {
        t.insert(t.end(), {uint8_t(0x80 | (i % 4)), uint8_t(36 + i), 0});
        // The long wait above is the first note-off's delta; the others need a zero delta of their
        // own. None follows the last one, because the end-of-track event brings its own.
        if (i + 1 < kVoices)
            t.push_back(0x00);
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Format 0, one track, 01 E0 = 480 ticks a beat. The tick arithmetic above depends on that
    // division.
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    uint32_t n = uint32_t(t.size());
    b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), t.begin(), t.end());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    return path;
}

// Both sides of a comparison make this same check. After false the caller must not enter the
// timing loop, as the state is already marked as skipped.
bool Ready(benchmark::State& state)
{
    struct stat st;
    if (stat(kBank, &st) != 0 || stat(kSong, &st) != 0 || stat(kInstruments.c_str(), &st) != 0 ||
        stat("/usr/bin/fluidsynth", &st) != 0) {
        state.SkipWithError("needs fluid-soundfont-gm, openttd-openmsx, fluidsynth and the built instrument files");
        return false;
    }
    return true;
}

void Engine(benchmark::State& state, const std::string& midi, double audioSeconds, bool counter)
{
    // Read once, outside the timed loop, so disk time isn't measured.
    std::vector<char> bytes = ReadAll(midi);
    eng::OfflineOptions options;
    // Matches the synth.polyphony=32 given to fluidsynth, so neither side may mix more voices than
    // the other.
    options.maxSynthVoices = kVoices;
    options.maxSampleVoices = 0;
    options.limiter = 8;
    options.tailSeconds = 0;
    size_t frames = 0;
    for (auto _ : state) {
        std::vector<int16_t> out;
        if (eng::RenderMidiOffline(kInstruments.c_str(), bytes.data(), bytes.size(), options, &out) != 0) {
            state.SkipWithError("render failed");
            return;
        }
        // Two 16-bit samples make one stereo frame.
        frames = out.size() / 2;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds"] = double(frames) / 44100;
    // kIsRate divides the total by the elapsed time. One pass over the held notes is 32 × 60 =
    // 1920 voice-seconds, so passes of half a second would report 3840.
    if (counter)
        state.counters["voices_per_core"] =
            benchmark::Counter(kVoices * audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Fluidsynth(benchmark::State& state, const std::string& midi, double audioSeconds, bool counter)
{
    std::string out = TempFile("fluid.raw");
    std::string command = std::string("fluidsynth -ni -q -F ") + out + " -T raw -r 44100 -o synth.polyphony=32 -R 1 " +
        kBank + " " + midi + " > /dev/null 2>&1";
    for (auto _ : state) {
        // system waits for the child to finish, so an iteration covers the whole render. Any
        // non-zero status ends the benchmark with an error.
        if (system(command.c_str()) != 0) {
            state.SkipWithError("fluidsynth failed");
            return;
        }
    }
    unlink(out.c_str());
    if (counter)
        state.counters["voices_per_core"] =
            benchmark::Counter(kVoices * audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The 0 seconds go unused, because the counter that needs them is off.
void BM_GmFile_Engine(benchmark::State& state)
{
    if (Ready(state))
        Engine(state, kSong, 0, false);
}

void BM_GmFile_Baseline_FluidsynthF(benchmark::State& state)
{
    if (Ready(state))
        Fluidsynth(state, kSong, 0, false);
}

void BM_Voices32_Engine(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::string midi = HeldNotes();
    Engine(state, midi, kHeldSeconds, true);
    unlink(midi.c_str());
}

void BM_Voices32_Baseline_FluidsynthF(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::string midi = HeldNotes();
    Fluidsynth(state, midi, kHeldSeconds, true);
    unlink(midi.c_str());
}

}  // namespace

// Real time matters here: fluidsynth works in a child process, whose CPU time would not show up in
// this process's own.
BENCHMARK(BM_GmFile_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_GmFile_Baseline_FluidsynthF)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Voices32_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Voices32_Baseline_FluidsynthF)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    // The reporter collects the times as the benchmarks run; the two ratio calls below read them
    // from it.
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("A GM file rendered offline", "BM_GmFile_Engine", "BM_GmFile_Baseline_FluidsynthF",
        "goal: no slower");
    times.PrintCounterRatio("Voices mixed per core", "BM_Voices32_Engine", "BM_Voices32_Baseline_FluidsynthF",
        "voices_per_core", "goal: at least as many");
    benchmark::Shutdown();
    return 0;
}
