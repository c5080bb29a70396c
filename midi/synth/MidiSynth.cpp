// YMidiSynth: live MIDI events played on the synthesizer.
#include "tonal/MidiSynth.h"

#include "../engine/EngineInternal.h"
#include "ground/Kernel.h"
#include "ground/Status.h"

// Incoming MIDI hooks become timed events on a live engine song. The hooks that play pass through
// Queue, which checks the channel, converts the time with EngineTime and hands the event to the
// engine; key and channel pressure are ignored. The song exists only after EnableInput has
// succeeded with enable set, and without it events and song settings are dropped without an error.
// Calling EnableInput again replaces the song, so volume, transposition and mutes have to be set
// after it.
YMidiSynth::YMidiSynth()
    : fSong(nullptr), fSongDescriptor(nullptr), fInputEnabled(false)
{
    // A producer upstream stopped: the events it queued ahead go.
    fWithdrawHook = [](YMidi* object) {
        eng::Song* song = static_cast<YMidiSynth*>(object)->fSong;
        if (song != nullptr)
            eng::DropQueuedLiveEvents(song);
    };
    // The pointer is not kept: the code below finds the object through yeb_synth and relies on the
    // constructor to set it.
    if (yeb_synth == nullptr)
        new YSynth();
    YSynth* synth = yeb_synth;
    if (synth->SynthMode() == Y_NO_SYNTH || synth->SynthMode() == Y_SAMPLES_ONLY) {
        synth->LoadSynthData(Y_BIG_SYNTH);
        // The mode read back tells whether the big set was loaded; if not, the little one is
        // tried.
        if (synth->SynthMode() != Y_BIG_SYNTH) {
            synth->LoadSynthData(Y_LITTLE_SYNTH);
            if (synth->SynthMode() != Y_LITTLE_SYNTH)
                delete synth;
        }
    }
}

YMidiSynth::~YMidiSynth()
{
    // No hook may run on a half-destroyed object.
    EndInflow();
    DropSong();
    fInputEnabled = false;
    if (fSongDescriptor != nullptr) {
        EngDisposePtr(fSongDescriptor);
        fSongDescriptor = nullptr;
    }
}

void YMidiSynth::DropSong()
{
    if (fSong == nullptr)
        return;
    eng::Song* song = fSong;
    // Cleared first, so that methods testing fSong find no song while it is taken down. Its voices
    // are retired before its instruments are released, and the song itself is freed last.
    fSong = nullptr;
    song->ownsData = true;
    eng::StopSong(song);
    eng::RetireSongVoices(song);
    eng::ReleaseSongInstruments(song);
    eng::FreeSong(song, false);
}

status_t YMidiSynth::EnableInput(bool enable, bool loadInstruments)
{
    DropSong();
    if (!enable) {
        fInputEnabled = false;
        return Y_OK;
    }
    // Without a synthesizer there is nothing to play into.
    if (yeb_synth == nullptr || !yeb_synth->IsLoaded()) {
        fInputEnabled = false;
        return Y_NO_INIT;
    }
    // atomic_add returns the count before the addition, which serves as the song's id. This class
    // never lowers the count, so deleting an object does not free its id for reuse.
    int32 id = atomic_add(&yeb_synth->fClientCount, 1);
    fSong = eng::NewLiveSong(int16(id), loadInstruments);
    if (fSong == nullptr) {
        fInputEnabled = false;
        return Y_NO_MEMORY;
    }
    fInputEnabled = true;
    return Y_OK;
}

bool YMidiSynth::IsInputEnabled() const { return fInputEnabled; }

uint32 YMidiSynth::Tick() const
{
    eng::Engine* engine = eng::gEngine;
    if (engine == nullptr)
        return 34830;
    // Events are placed a fixed 46440 microseconds ahead of the engine clock.
    return engine->clock.load() + 46440;
}

uint32 YMidiSynth::EngineTime(uint32 time) const
{
    uint32 now = uint32(system_time() / 1000);
    // The signed difference stays right when the 32-bit millisecond count wraps: now = 0xFFFFFFFF
    // and time = 4 give 5 ms. An event 10 ms ahead with the clock at 1000000 gets 10000 + 1046440
    // = 1056440.
    int32 ahead = int32(time - now);
    // Events in the past are due at once.
    if (ahead < 0)
        ahead = 0;
    return uint32(int64(ahead) * 1000) + Tick();
}

void YMidiSynth::Queue(uint8 kind, uint8 channel, uint8 data1, uint8 data2, uint32 time)
{
    if (fSong == nullptr || channel < 1 || channel > 16)
        return;
    // Channels 1 to 16 become 0 to 15, and data bytes are cut to seven bits, so 200 becomes 72.
    eng::QueueLiveEvent(fSong, EngineTime(time), uint8(channel - 1), kind, data1 & 0x7F, data2 & 0x7F);
}

void YMidiSynth::NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    Queue(0x80, channel, note, velocity, time);
}

void YMidiSynth::NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    Queue(0x90, channel, note, velocity, time);
}

void YMidiSynth::KeyPressure(uint8, uint8, uint8, uint32) {}

void YMidiSynth::ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time)
{
    Queue(0xB0, channel, controlNumber, controlValue, time);
}

void YMidiSynth::ProgramChange(uint8 channel, uint8 programNumber, uint32 time)
{
    if (fSong == nullptr || channel < 1 || channel > 16)
        return;
    // The channel's program changes at once, while the queued event waits for its time. This write
    // indexes the channels directly, so the check in Queue would come too late for it.
    fSong->channels[channel - 1].program = programNumber & 0x7F;
    Queue(0xC0, channel, programNumber, 0, time);
}

void YMidiSynth::ChannelPressure(uint8, uint8, uint32) {}

void YMidiSynth::PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time)
{
    // The queue entry carries the MSB first.
    Queue(0xE0, channel, msb, lsb, time);
}

void YMidiSynth::AllNotesOff(bool, uint32 time)
{
    Queue(0xB0, 1, 123, 0, time);
}

void YMidiSynth::MuteChannel(int16 channel, bool mute)
{
    if (fSong != nullptr)
        eng::MuteChannel(fSong, channel, mute);
}

void YMidiSynth::SoloChannel(int16 channel, bool solo)
{
    if (fSong != nullptr)
        eng::SoloChannel(fSong, channel, solo);
}

void YMidiSynth::GetMuteMap(char* map) const
{
    if (fSong == nullptr || map == nullptr)
        return;
    // The caller's map needs room for 16 chars; each becomes 0 or 1 from the bit of the same
    // index. A mask of 5 sets map[0] and map[2].
    for (int c = 0; c < 16; c++)
        map[c] = (fSong->channelMute >> c) & 1;
}

void YMidiSynth::GetSoloMap(char* map) const
{
    if (fSong == nullptr || map == nullptr)
        return;
    for (int c = 0; c < 16; c++)
        map[c] = (fSong->channelSolo >> c) & 1;
}

void YMidiSynth::SetVolume(double volume)
{
    if (fSong == nullptr)
        return;
    // A volume of 1.0 is 127, and the limit of 635 is 5.0. The fraction is cut off, so 0.5 is
    // stored as 63 and Volume() returns about 0.496.
    int32 v = int32(volume * 127);
    if (v < 0)
        v = 0;
    if (v > 635)
        v = 635;
    fSong->volume = int16(v);
    eng::UpdateSongVolume(fSong);
}

double YMidiSynth::Volume() const { return fSong != nullptr ? fSong->volume / 127.0 : 0; }

void YMidiSynth::SetTransposition(int16 semitones)
{
    if (fSong != nullptr)
        fSong->transposition = semitones;
}

int16 YMidiSynth::Transposition() const { return fSong != nullptr ? fSong->transposition : 0; }

status_t YMidiSynth::LoadInstrument(int16 instrument)
{
    if (instrument < 0 || instrument >= eng::kInstrumentCount)
        return Y_BAD_INSTRUMENT;
    // Without a song nothing is loaded, yet the call succeeds.
    if (fSong == nullptr)
        return Y_OK;
    return synth_status(eng::LoadSongInstrument(fSong, instrument));
}

status_t YMidiSynth::UnloadInstrument(int16 instrument)
{
    if (instrument < 0 || instrument >= eng::kInstrumentCount)
        return Y_BAD_INSTRUMENT;
    // The song lets go of its pointer before the engine is asked to unload the instrument.
    if (fSong != nullptr && fSong->instruments[instrument] != nullptr)
        fSong->instruments[instrument] = nullptr;
    return synth_status(eng::UnloadInstrument(instrument));
}

status_t YMidiSynth::RemapInstrument(int16 from, int16 to)
{
    if (from < 0 || from >= eng::kInstrumentCount || to < 0 || to >= eng::kInstrumentCount)
        return Y_BAD_INSTRUMENT;
    if (from == to)
        return Y_OK;
    eng::Engine* engine = eng::gEngine;
    if (engine == nullptr || engine->instruments[from] == nullptr)
        return Y_BAD_INSTRUMENT;
    // The table is indexed by the instrument being replaced: RemapInstrument(5, 9) stores 5 in
    // remap[9]. Only the source has to be loaded.
    engine->remap[to] = from;
    return Y_OK;
}

void YMidiSynth::FlushInstrumentCache(bool startStopCache)
{
    // With startStopCache set, the song keeps its instrument pointers; otherwise they are cleared
    // before the engine flushes.
    if (!startStopCache && fSong != nullptr)
        for (auto& inst : fSong->instruments)
            inst = nullptr;
    eng::FlushInstruments(startStopCache);
}

// Events arrive through the hooks, so a run has nothing to do.
void YMidiSynth::Run() {}

void YMidiSynth::_ReservedMidiSynth1() {}
void YMidiSynth::_ReservedMidiSynth2() {}
void YMidiSynth::_ReservedMidiSynth3() {}
void YMidiSynth::_ReservedMidiSynth4() {}
