#pragma once
// The three MIDI objects of the Midi program: the mixer between the song
// and the output (volume, mute and solo as control change 7), the listener
// that turns played events into window messages, and the keyboard's MIDI
// face.

#include <tonal/Midi.h>

#include "YMessenger.h"

class YLooper;
class YKeyboard;

// Codes of the listener's messages to the player window.
enum : uint32 {
    kMidiProgramChanged = 235635,
    kMidiVolumeChanged = 235636,
    kMidiPanChanged = 235637,
    kMidiNoteChanged = 235638,
    kMidiTempoChanged = 235639,
};

// The current system time in milliseconds, the MIDI kit's clock.
uint32 midi_now();

class YMidiMixer : public YMidi {
public:
    YMidiMixer();
    ~YMidiMixer() override;

    void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time) override;
    void ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) override;
    void ProgramChange(uint8 channel, uint8 programNumber, uint32 time) override;
    void ChannelPressure(uint8 channel, uint8 pressure, uint32 time) override;
    void PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time) override;
    void SystemExclusive(void* data, uint32 dataLength, uint32 time) override;
    void SystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time) override;
    void SystemRealTime(uint8 statusByte, uint32 time) override;
    void TempoChange(int32 beatsPerMinute, uint32 time) override;

    void SetLevel(int32 channel, int32 level);
    int32 Level(int32 channel) const;
    bool IsMuted(int32 channel) const;
    void SetMute(int32 channel, bool muted);
    // 1 to 16, or -1 for none.
    int32 SoloChannel() const;
    void SetSoloChannel(int32 channel);
    // Sends every channel's effective volume.
    void ApplySolo();

private:
    bool Audible(int32 channel) const;
    void SendVolume(int32 channel, int32 level) const;

    struct Strip {
        uint8 level = 100;
        bool muted = false;
    };
    Strip fStrips[16];
    int32 fSolo = -1;   // channel - 1, or -1
};

class TMidiListener : public YMidi {
public:
    explicit TMidiListener(YLooper* target);
    ~TMidiListener() override;

    void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) override;
    void ProgramChange(uint8 channel, uint8 programNumber, uint32 time) override;
    void TempoChange(int32 beatsPerMinute, uint32 time) override;

private:
    void Post(uint32 what, uint32 time, const char* n1, int32 v1, const char* n2 = nullptr, int32 v2 = 0,
        const char* n3 = nullptr, int32 v3 = 0);

    YLooper* fTarget;
    YMessenger fMessenger;   // to the target, made while it lives
};

class TMidiObject : public YMidi {
public:
    explicit TMidiObject(YKeyboard* keyboard);
    ~TMidiObject() override;

    void SprayNoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) const
    {
        YMidi::SprayNoteOn(channel, note, velocity, time);
    }
    void SprayNoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) const
    {
        YMidi::SprayNoteOff(channel, note, velocity, time);
    }

    void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) override;
    void ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) override;

private:
    void SetKey(int32 note, bool down, bool all);

    YKeyboard* fKeyboard;
};
