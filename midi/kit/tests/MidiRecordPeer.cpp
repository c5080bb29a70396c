// The far team of the cable test: records what comes in on a loopback end
// into a store and writes it as a standard MIDI file.
//   midi_record_peer END COUNT FILE
// "ready" goes to FILE.ready once the port listens; FILE is written when
// COUNT events have come.

#include <tonal/MidiPort.h>
#include <tonal/MidiStore.h>

#include "Entry.h"
#include "ground/Kernel.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A store that counts what it has recorded.
class CountingStore : public YMidiStore {
public:
    ~CountingStore() override { EndInflow(); }
    void NoteOn(uint8 c, uint8 n, uint8 v, uint32 t) override { YMidiStore::NoteOn(c, n, v, t); count++; }
    void NoteOff(uint8 c, uint8 n, uint8 v, uint32 t) override { YMidiStore::NoteOff(c, n, v, t); count++; }
    void ControlChange(uint8 c, uint8 n, uint8 v, uint32 t) override
    {
        YMidiStore::ControlChange(c, n, v, t);
        count++;
    }
    void ProgramChange(uint8 c, uint8 p, uint32 t) override { YMidiStore::ProgramChange(c, p, t); count++; }
    void PitchBend(uint8 c, uint8 l, uint8 m, uint32 t) override { YMidiStore::PitchBend(c, l, m, t); count++; }
    std::atomic<int> count{0};
};

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    int wanted = atoi(argv[2]);
    std::string file = argv[3];
    CountingStore store;
    YMidiPort port((std::string("loopback/") + argv[1]).c_str());
    if (port.InitCheck() != Y_OK)
        return 3;
    port.Connect(&store);
    if (port.Start() != Y_OK)
        return 4;
    FILE* ready = fopen((file + ".ready").c_str(), "w");
    if (ready == nullptr)
        return 5;
    fputs("ready\n", ready);
    fclose(ready);
    for (int i = 0; store.count < wanted; i++) {
        if (i > 60000)
            return 6;   // a minute without the events
        snooze(1000);
    }
    port.Close();
    FILE* out = fopen(file.c_str(), "w");
    if (out == nullptr)
        return 5;
    fclose(out);
    entry_ref ref;
    if (get_ref_for_path(file.c_str(), &ref) != Y_OK || store.Export(&ref, 0) != Y_OK)
        return 7;
    return 0;
}
