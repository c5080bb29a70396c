#pragma once
// YMidiText: a consumer that prints each event it receives as a line on
// the standard output when the event is due, with its time relative to a
// start time (set by ResetTimer, or by the first event).

#include <tonal/Midi.h>

class YMidiText : public YMidi {
public:
    YMidiText();
    ~YMidiText() override;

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

    // With true the start time is now; with false the next event sets it.
    void ResetTimer(bool start = false);

private:
    void Run() override;
    virtual void _ReservedMidiText1();
    virtual void _ReservedMidiText2();
    virtual void _ReservedMidiText3();

    // Sets the start time if needed, waits until `time` and gives the
    // time to print.
    uint32 Due(uint32 time);

    std::atomic<uint32> fStartTime;
};
