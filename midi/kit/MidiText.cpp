/*
 * Prints incoming MIDI events as text on standard output when they fall due. A hook passes its
 * event time to Due, which sets the start of the timeline if there is none, sleeps until the event
 * time and returns the milliseconds since the start; the hook then prints that number with the
 * event's values and flushes. The hooks share this start time, and ResetTimer sets or clears it.
 */
#include <tonal/MidiText.h>

#include "ground/Kernel.h"

#include <cstdio>

namespace {

// The largest uint32 rather than 0, so that a start time of 0 counts as set.
const uint32 kNotSet = 0xFFFFFFFF;

uint32 now_milliseconds()
{
    return uint32(system_time() / 1000);
}

}   // namespace

YMidiText::YMidiText() : fStartTime(kNotSet) {}

YMidiText::~YMidiText()
{
    EndInflow();
}

void YMidiText::ResetTimer(bool start)
{
    fStartTime = start ? now_milliseconds() : kNotSet;
}

uint32 YMidiText::Due(uint32 time)
{
    if (fStartTime == kNotSet) {
        uint32 now = now_milliseconds();
        // Taking the earlier of the two keeps the first result from wrapping below zero. With the
        // clock at 4800, a first event at 5000 starts the timeline at 4800 and prints 200, while
        // one at 0 starts it at 0 and prints 0.
        fStartTime = now < time ? now : time;
    }
    SnoozeUntil(time);
    // Taken from the event's own time, so a late wake-up does not change the printed number.
    return time - fStartTime;
}

void YMidiText::NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: Y_NOTE OFF; channel = %d, note = %d, velocity = %d\n", at, channel, note, velocity);
    // Output to a pipe or file is buffered in blocks; without the flush the line could show long
    // after its event.
    fflush(stdout);
}

void YMidiText::NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: Y_NOTE ON; channel = %d, note = %d, velocity = %d\n", at, channel, note, velocity);
    fflush(stdout);
}

void YMidiText::KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: KEY PRESSURE; channel = %d, note = %d, pressure = %d\n", at, channel, note, pressure);
    fflush(stdout);
}

void YMidiText::ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: CONTROL CHANGE; channel = %d, control = %d, value = %d\n", at, channel, controlNumber, controlValue);
    fflush(stdout);
}

void YMidiText::ProgramChange(uint8 channel, uint8 programNumber, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: PROGRAM CHANGE; channel = %d, program = %d\n", at, channel, programNumber);
    fflush(stdout);
}

void YMidiText::ChannelPressure(uint8 channel, uint8 pressure, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: CHANNEL PRESSURE; channel = %d, pressure = %d\n", at, channel, pressure);
    fflush(stdout);
}

void YMidiText::PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: PITCH BEND; channel = %d, lsb = %d, msb = %d\n", at, channel, lsb, msb);
    fflush(stdout);
}

void YMidiText::SystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: SYSTEM COMMON; status = %d, data1 = %d, data2 = %d\n", at, statusByte, data1, data2);
    fflush(stdout);
}

void YMidiText::SystemRealTime(uint8 statusByte, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: SYSTEM REAL TIME; status = %d\n", at, statusByte);
    fflush(stdout);
}

void YMidiText::SystemExclusive(void* data, uint32 dataLength, uint32 time)
{
    uint32 at = Due(time);
    printf("%u: SYSTEM EXCLUSIVE;\n", at);
    const uint8* bytes = static_cast<const uint8*>(data);
    if (bytes != nullptr) {
        for (uint32 i = 0; i < dataLength; i++) {
            printf(" %02X", bytes[i]);
            // Rows of 20 bytes: a message of 45 bytes prints as 20, 20 and 5.
            if ((i + 1) % 20 == 0)
                printf("\n");
        }
    }
    printf("\n");
    fflush(stdout);
}

void YMidiText::Run()
{
    // The printer works on its inflow thread only.
    while (KeepRunning())
        Stop();
}

void YMidiText::_ReservedMidiText1() {}
void YMidiText::_ReservedMidiText2() {}
void YMidiText::_ReservedMidiText3() {}
