/*
 * Three MIDI receivers that act on events in different ways. YMidiMixer passes events on at once
 * but keeps volume to itself and sends out what level, mute and solo leave of it. TMidiListener
 * and TMidiObject first wait with SnoozeUntil for the event's time, then post a message to a
 * window or set a key on the keyboard. Each destructor calls EndInflow itself, because the
 * overrides and members are already gone when the base destructor runs.
 */
#include "MidiObjects.h"

#include "YKeyboard.h"

#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

#include <cstdio>

// system_time counts microseconds. The 32-bit result wraps to 0 after about 49.7 days of running
// time.
uint32 midi_now()
{
    return uint32(system_time() / 1000);
}

// ---- mixer

YMidiMixer::YMidiMixer() = default;

YMidiMixer::~YMidiMixer()
{
    EndInflow();
}

void YMidiMixer::NoteOff(uint8 c, uint8 n, uint8 v, uint32 t) { SprayNoteOff(c, n, v, t); }
void YMidiMixer::NoteOn(uint8 c, uint8 n, uint8 v, uint32 t) { SprayNoteOn(c, n, v, t); }
void YMidiMixer::KeyPressure(uint8 c, uint8 n, uint8 p, uint32 t) { SprayKeyPressure(c, n, p, t); }
void YMidiMixer::ProgramChange(uint8 c, uint8 p, uint32 t) { SprayProgramChange(c, p, t); }
void YMidiMixer::ChannelPressure(uint8 c, uint8 p, uint32 t) { SprayChannelPressure(c, p, t); }
void YMidiMixer::PitchBend(uint8 c, uint8 l, uint8 m, uint32 t) { SprayPitchBend(c, l, m, t); }
void YMidiMixer::SystemExclusive(void* d, uint32 n, uint32 t) { SpraySystemExclusive(d, n, t); }
void YMidiMixer::SystemCommon(uint8 s, uint8 a, uint8 b, uint32 t) { SpraySystemCommon(s, a, b, t); }
void YMidiMixer::SystemRealTime(uint8 s, uint32 t) { SpraySystemRealTime(s, t); }
void YMidiMixer::TempoChange(int32 bpm, uint32 t) { SprayTempoChange(bpm, t); }

void YMidiMixer::ControlChange(uint8 channel, uint8 controller, uint8 value, uint32 time)
{
    // The mixer owns the volume: a played volume becomes the channel's level.
    if (controller == 7)
        SetLevel(channel, value);
    else
        SprayControlChange(channel, controller, value, time);
}

// Channels count from 1 but fSolo from 0, so channel 10 is solo when fSolo is 9. Mute is not
// considered here; callers check it themselves.
bool YMidiMixer::Audible(int32 channel) const
{
    return fSolo < 0 || fSolo == channel - 1;
}

// Stamped with the present time, so a change is meant for now and not for a place in the song.
void YMidiMixer::SendVolume(int32 channel, int32 level) const
{
    SprayControlChange(uint8(channel), 7, uint8(level), midi_now());
}

// The level is stored even while it may not be heard: with channel 3 solo, a level of 90 for
// channel 5 sends nothing now, and ApplySolo sends the 90 once the solo ends.
void YMidiMixer::SetLevel(int32 channel, int32 level)
{
    if (channel < 1 || channel > 16 || level < 0 || level > 127) {
        printf("MidiMixer: bad channel number or level for set level\n");
        return;
    }
    Strip& strip = fStrips[channel - 1];
    strip.level = uint8(level);
    if (Audible(channel) && !strip.muted)
        SendVolume(channel, level);
}

int32 YMidiMixer::Level(int32 channel) const
{
    return channel >= 1 && channel <= 16 ? fStrips[channel - 1].level : 0;
}

bool YMidiMixer::IsMuted(int32 channel) const
{
    if (channel < 1 || channel > 16) {
        printf("MidiMixer: bad channel number for get mute\n");
        // A bad channel counts as muted, just as Level gives 0 for it.
        return true;
    }
    return fStrips[channel - 1].muted;
}

void YMidiMixer::SetMute(int32 channel, bool muted)
{
    if (channel < 1 || channel > 16) {
        printf("MidiMixer: bad channel number for set mute\n");
        return;
    }
    Strip& strip = fStrips[channel - 1];
    strip.muted = muted;
    // The stored level is untouched by muting, so unmuting brings it back. Under another channel's
    // solo nothing is sent, since the volume there is 0 either way.
    if (Audible(channel))
        SendVolume(channel, muted ? 0 : strip.level);
}

int32 YMidiMixer::SoloChannel() const
{
    return fSolo < 0 ? -1 : fSolo + 1;
}

void YMidiMixer::SetSoloChannel(int32 channel)
{
    if (channel == -1)
        fSolo = -1;
    else if (channel >= 1 && channel <= 16)
        fSolo = channel - 1;
    else {
        // A bad number, 0 included, leaves the present solo as it was and sends nothing.
        printf("MidiMixer: bad channel number for set solo channel\n");
        return;
    }
    ApplySolo();
}

// Sends all 16 channels, because a solo change affects the others too: with channel 3 solo at
// level 80, channel 3 gets 80 and the rest 0. A muted channel stays at 0 even when it is the solo
// one.
void YMidiMixer::ApplySolo()
{
    for (int32 channel = 1; channel <= 16; channel++) {
        const Strip& strip = fStrips[channel - 1];
        int32 level = strip.muted ? 0 : strip.level;
        if (fSolo >= 0 && fSolo != channel - 1)
            level = 0;
        SendVolume(channel, level);
    }
}

// ---- listener

// Messages go out 132 ms before their event sounds, so the window shows
// the event about when it is heard.
static const uint32 kListenerLead = 132;

TMidiListener::TMidiListener(YLooper* target) : fTarget(target), fMessenger(nullptr, target) {}

TMidiListener::~TMidiListener()
{
    EndInflow();
}

// Blocks the calling thread until the lead time before the event: one for 5000 ms is posted at
// about 4868. Unused name and value pairs are left out by passing a null name.
void TMidiListener::Post(uint32 what, uint32 time, const char* n1, int32 v1, const char* n2, int32 v2,
    const char* n3, int32 v3)
{
    YMessage message(what);
    message.AddInt32(n1, v1);
    if (n2 != nullptr)
        message.AddInt32(n2, v2);
    if (n3 != nullptr)
        message.AddInt32(n3, v3);
    // A listener deleted meanwhile posts nothing.
    if (!SnoozeUntil(time - kListenerLead))
        return;
    // Through a messenger: a window that has gone by then is not touched.
    fMessenger.SendMessage(&message);
}

void TMidiListener::NoteOff(uint8 channel, uint8 note, uint8, uint32 time)
{
    Post(kMidiNoteChanged, time, "channel", channel, "note", note, "level", 0);
}

// A velocity of 0 gives the same message as NoteOff, so the window needs no special case for it.
void TMidiListener::NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    Post(kMidiNoteChanged, time, "channel", channel, "note", note, "level", velocity);
}

void TMidiListener::ControlChange(uint8 channel, uint8 controller, uint8 value, uint32 time)
{
    if (controller == 7)
        Post(kMidiVolumeChanged, time, "channel", channel, "level", value);
    else if (controller == 10)
        Post(kMidiPanChanged, time, "channel", channel, "level", value);
    else if (controller == 123)
        Post(kMidiNoteChanged, time, "channel", channel, "note", -1, "level", -1);
}

void TMidiListener::ProgramChange(uint8 channel, uint8 program, uint32 time)
{
    Post(kMidiProgramChanged, time, "channel", channel, "program_number", program);
}

void TMidiListener::TempoChange(int32 bpm, uint32 time)
{
    Post(kMidiTempoChanged, time, "tempo", bpm);
}

// ---- keyboard object

TMidiObject::TMidiObject(YKeyboard* keyboard) : fKeyboard(keyboard) {}

TMidiObject::~TMidiObject()
{
    EndInflow();
}

// Called from the MIDI side, so the window is locked around the change to the keyboard. With all
// set, every key is released and note and down are ignored.
void TMidiObject::SetKey(int32 note, bool down, bool all)
{
    if (fKeyboard == nullptr || fKeyboard->Window() == nullptr || !fKeyboard->Window()->Lock())
        return;
    if (all)
        fKeyboard->SetAllKeys(false);
    else
        fKeyboard->SetKeyState(note, down);
    fKeyboard->Window()->Unlock();
}

// The wait comes before SetKey takes the window lock, so the window is not held up meanwhile.
// Velocity 0 releases the key, as MIDI defines it. The channel is ignored: two channels playing
// one note share a key, and the first release lifts it.
void TMidiObject::NoteOn(uint8, uint8 note, uint8 velocity, uint32 time)
{
    if (SnoozeUntil(time))
        SetKey(note, velocity != 0, false);
}

void TMidiObject::NoteOff(uint8, uint8 note, uint8, uint32 time)
{
    if (SnoozeUntil(time))
        SetKey(note, false, false);
}

void TMidiObject::ControlChange(uint8, uint8 controller, uint8, uint32 time)
{
    if (controller != 123)
        return;
    if (SnoozeUntil(time))
        SetKey(-1, false, true);
}
