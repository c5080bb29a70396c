// Midi's processor time playing a 16-channel General MIDI song in real
// time through its window (meters moving, keys lit on every channel),
// against the baseline of fluidsynth rendering the same file with the same
// bank (`fluidsynth -ni -F`, its defaults). Midi's time is its process's
// user and system time from the start to the song's end, read from /proc;
// fluidsynth's is its child usage; both count from the program's start,
// so loading instruments counts on both sides. Starts its own headless display server,
// registrar and audio server in a root of its own; the card plays into
// its null sink.

#include "SmfBytes.h"

#include "DisplayControl.h"
#include "Entry.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "tonal/MidiStore.h"

#include <testing/BenchRoot.h>
#include <testing/TestRoot.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace smf_bytes;
using namespace yeb::display;

namespace {

const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// 20 s at 120 beats a minute: every eighth of a second a note on each of
// the 16 channels (channel 10 drums), each with a program of its own.
std::string Song()
{
    std::string body = kTempo120;
    for (int ch = 0; ch < 16; ch++)
        if (ch != 9)
            body += Vlq(0) + char(0xC0 | ch) + char(ch * 8);
    for (int step = 0; step < 160; step++) {
        for (int ch = 0; ch < 16; ch++) {
            const int note = ch == 9 ? 35 + step % 12 : 36 + ch * 3 + (step * 5) % 12;
            body += Vlq(0) + char(0x90 | ch) + char(note) + char(60 + (step * 7 + ch * 3) % 60);
        }
        for (int ch = 0; ch < 16; ch++) {
            const int note = ch == 9 ? 35 + step % 12 : 36 + ch * 3 + (step * 5) % 12;
            body += Vlq(ch == 0 ? 24 : 0) + char(0x80 | ch) + char(note) + '\0';
        }
    }
    return OneTrack(body + kEndOfTrack);
}

double ProcessSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    unsigned long long utime = 0, stime = 0;
    const char* p = stat.c_str() + close + 2;
    for (int field = 3; field < 14; field++)
        p = strchr(p, ' ') + 1;
    sscanf(p, "%llu %llu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The process whose command line names the song.
pid_t FindProcess(const std::string& song)
{
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find("/Midi") != std::string::npos && line.find(song) != std::string::npos)
            found = pid;
    }
    closedir(proc);
    return found;
}

double ChildSeconds()
{
    rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    return 1;
}

int Run(const std::string& root)
{
    // The instrument files this build made, as the test roots have them.
    const std::string synth = verdan_test::system_path("/boot/verdan/etc/synth");
    std::filesystem::create_directories(synth);
    for (const char* name : {"big_synth.sy", "little_synth.sy"}) {
        std::error_code ignored;
        std::filesystem::create_symlink(std::string(VERDAN_BINARY_DIR) + "/synth/" + name, synth + "/" + name, ignored);
    }
    const std::string song = root + "/sixteen.mid";
    std::ofstream(song, std::ios::binary) << Song();
    verdan_test::Services services;
    if (services.StartDisplay("800x600") != Y_OK || services.StartRegistrar() != Y_OK
        || services.StartSoundhub() != Y_OK)
        return Fail("cannot start the display server, the registrar or the audio server");
    set_device_setting("/dev/old/sound", "sink", "null");

    YMidiStore store;
    entry_ref ref;
    get_ref_for_path(song.c_str(), &ref);
    store.Import(&ref);
    const std::string last = std::to_string(store.CountEvents() - 1);

    team_id team = verdan_test::start_team(verdan_test::bin_path("Midi"), {song});
    DisplayControl control;
    WindowInfo window;
    if (team < 0 || control.WaitForWindow("sixteen.mid", 60000000, &window) != Y_OK)
        return Fail("Midi did not open its window");
    const pid_t pid = FindProcess(song);
    // Every channel lights the keyboard.
    std::vector<ViewInfo> views;
    control.Activate(window);
    for (int ch = 1; ch <= 16; ch++) {
        control.ListViews(window, &views, nullptr, DisplayControl::kNoTexts, ("keys " + std::to_string(ch)).c_str());
        if (!views.empty())
            control.Click(YPoint(window.frame.left + (views[0].frame.left + views[0].frame.right) / 2,
                window.frame.top + (views[0].frame.top + views[0].frame.bottom) / 2));
    }
    control.Sync(window);
    const double before = ProcessSeconds(pid);
    const bigtime_t start = system_time();
    control.Type(" ");
    const bool ended = verdan_test::wait_until([&] {
        control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "sequenceBar");
        return !views.empty() && views[0].value == last;
    }, 120000000);
    const double total = ProcessSeconds(pid);
    const double midi = total - before;
    const double wall = double(system_time() - start) / 1e6;
    verdan_test::stop_team(team);
    if (!ended || pid < 0)
        return Fail("the song did not play to its end in Midi");

    const double childBefore = ChildSeconds();
    const std::string command = "fluidsynth -ni -F " + root + "/fluid.wav -r 44100 " + kBank + " " + song
        + " > /dev/null 2>&1";
    if (system(command.c_str()) != 0)
        return Fail("fluidsynth failed (packages fluidsynth, fluid-soundfont-gm)");
    const double fluid = ChildSeconds() - childBefore;

    printf("Midi, 20 s of a 16-channel song in real time (%.1f s), meters and keys lit: %.2f s of CPU playing, "
           "%.2f s from its start (instruments loaded, window built)\n",
        wall, midi, total);
    printf("Baseline: fluidsynth -ni -F rendering the same file with the same bank, from its start: %.2f s of CPU\n",
        fluid);
    printf("Midi's CPU seconds from its start: %.2fx the baseline's (goal: no more, at most 1.0x)\n",
        fluid > 0 ? total / fluid : 0);
    return 0;
}

}   // namespace

int main()
{
    return verdan_test::run_in_own_root(std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel", Run);
}
