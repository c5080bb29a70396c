/*
 * Lets sprayed MIDI events and direct calls drive one engine song. YMidi calls the overridden
 * hooks on its inflow thread, while the settings are called on the caller's own thread, so the
 * object can be in use on two threads at once. YMidiSynthFile builds on the same song members.
 */
#pragma once
// YMidiSynth: a MIDI consumer that plays the events sprayed to it on the
// team's software synthesizer, through a live song of the engine.

#include "tonal/Midi.h"
#include "tonal/Synth.h"

namespace eng {
struct Song;
}

class YMidiSynth : public YMidi {
public:
    YMidiSynth();
    // EndInflow has to come first here: the base destructor calls it too, but only after this
    // class's part of the object is gone.
    ~YMidiSynth() override;

    status_t EnableInput(bool enable, bool loadInstruments);
    bool IsInputEnabled() const;

    void SetVolume(double volume);
    double Volume() const;
    void SetTransposition(int16 semitones);
    int16 Transposition() const;
    void MuteChannel(int16 channel, bool mute);
    // Not virtual: YMidiSynthFile hides it with its own version, so the pointer's static type
    // decides which one runs.
    void GetMuteMap(char* map) const;
    void SoloChannel(int16 channel, bool solo);
    void GetSoloMap(char* map) const;

    status_t LoadInstrument(int16 instrument);
    status_t UnloadInstrument(int16 instrument);
    status_t RemapInstrument(int16 from, int16 to);
    void FlushInstrumentCache(bool startStopCache);

    // The engine clock in microseconds, four slices ahead.
    uint32 Tick() const;

    // Kinds without an override below, such as tempo changes and system exclusive, fall to YMidi's
    // empty hooks.
    void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time) override;
    void ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) override;
    void ProgramChange(uint8 channel, uint8 programNumber, uint32 time) override;
    void ChannelPressure(uint8 channel, uint8 pressure, uint32 time) override;
    void PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time) override;
    void AllNotesOff(bool justChannel, uint32 time) override;

protected:
    friend class YMidiSynthFile;

    // Stops and frees the song, if any.
    void DropSong();
    uint32 EngineTime(uint32 time) const;
    void Queue(uint8 kind, uint8 channel, uint8 data1, uint8 data2, uint32 time);

    eng::Song* fSong;
    void* fSongDescriptor;
    bool fInputEnabled;

private:
    void Run() override;

    virtual void _ReservedMidiSynth1();
    virtual void _ReservedMidiSynth2();
    virtual void _ReservedMidiSynth3();
    virtual void _ReservedMidiSynth4();
};
