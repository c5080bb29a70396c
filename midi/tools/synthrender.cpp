// synthrender IN.mid OUT.wav: plays a MIDI file with YMidiSynthFile through
// libstream and the audio server, into the sound card's WAV sink on its fast
// clock, so the file is rendered as fast as it goes. Runs under the launcher
// (verdan synthrender IN.mid OUT.wav), which starts the audio server.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../engine/EngineInternal.h"
#include "Entry.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "ground/SystemRoot.h"
#include "tonal/MidiSynthFile.h"
#include "tonal/Synth.h"

namespace {

const char* kCard = "/dev/old/sound";

std::atomic<bool> gEnded{false};

void Ended(long) { gEnded = true; }

int Fail(const char* what, status_t status)
{
    fprintf(stderr, "synthrender: %s: %s\n", what, status_string(status));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: synthrender IN.mid OUT.wav\n");
        return 2;
    }
    char out[4096];
    // OUT may be one of the system's own paths ("/boot/home/song.wav").
    const std::string given = map_system_path(std::string(argv[2]));
    if (realpath(given.c_str(), out) == nullptr) {
        // The file need not exist yet: its folder must.
        std::string path = given;
        if (path.empty() || path[0] != '/') {
            char cwd[4096];
            if (getcwd(cwd, sizeof(cwd)) == nullptr)
                return Fail("working folder", Y_ERROR);
            path = std::string(cwd) + "/" + path;
        }
        snprintf(out, sizeof(out), "%s", path.c_str());
    }
    entry_ref ref;
    status_t status = get_ref_for_path(argv[1], &ref);
    if (status != Y_OK)
        return Fail(argv[1], status);
    // The card writes what it plays into OUT, as fast as buffers come.
    unlink(out);
    if ((status = set_device_setting(kCard, "sink", "wav")) != Y_OK ||
        (status = set_device_setting(kCard, "wav_file", out)) != Y_OK ||
        (status = set_device_setting(kCard, "clock", "fast")) != Y_OK)
        return Fail("sound card settings", status);

    YSynth* synth = new YSynth();
    synth->SetSamplingRate(44100);
    YMidiSynthFile* file = new YMidiSynthFile();
    if (yeb_synth == nullptr || !yeb_synth->IsLoaded())
        return Fail("the synthesizer does not start (audio server, instrument files)", Y_NO_INIT);
    status = file->LoadFile(&ref);
    if (status != Y_OK)
        return Fail(argv[1], status);
    file->SetFileHook(Ended, 0);
    file->Start();
    while (!gEnded)
        snooze(10000);
    // The last notes ring out and the reverb dies away, counted in the
    // engine's time (the card's clock runs fast): until every voice is free,
    // then two seconds more, ten at most.
    const uint32_t end = eng::gEngine->clock;
    auto since = [&] { return uint32_t(eng::gEngine->clock - end); };
    auto sounding = [] {
        for (const eng::Voice& v : eng::gEngine->voices)
            if (v.state >= 0)
                return true;
        return false;
    };
    while (sounding() && since() < 8000000)
        snooze(2000);
    const uint32_t quiet = since();
    while (since() < quiet + 2000000 && since() < 10000000)
        snooze(2000);
    delete file;
    delete yeb_synth;
    printf("synthrender: %s\n", out);
    return 0;
}
