#pragma once
// YMidiStore: records the events sprayed to it, reads and writes standard
// MIDI files, and plays its events in time order to its connections.
//
// Events are kept in ticks of the store's division and sorted stably by
// time (events of one tick keep the order they came in). Times given to and
// by the store are milliseconds, converted with the division and the tempo
// as they stand. Recording runs on the inflow thread and playing on the run
// thread; a store is not recorded into while it plays.

#include <tonal/Midi.h>

struct entry_ref;
class YFile;

class YMidiStore : public YMidi {
public:
    YMidiStore();
    ~YMidiStore() override;

    // Recording hooks: each stores one event at the time converted to ticks.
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

    // Adds the events of a standard MIDI file. 0, the open error, no memory,
    // or 0x80005101 for a file that is not one (no "MThd", a bad division).
    status_t Import(const entry_ref* ref);
    // Writes the events as a one-track file of that format over the existing
    // file (which is truncated). 0 or Y_FILE_ERROR.
    status_t Export(const entry_ref* ref, int32 format);

    void SortEvents(bool force = false);
    uint32 CountEvents() const;
    uint32 CurrentEvent() const;
    void SetCurrentEvent(uint32 n);
    uint32 DeltaOfEvent(uint32 n) const;
    uint32 EventAtDelta(uint32 ms) const;
    uint32 BeginTime() const;
    void SetTempo(int32 beatsPerMinute);
    int32 Tempo() const;

private:
    struct Event;

    void Run() override;
    virtual void _ReservedMidiStore1();
    virtual void _ReservedMidiStore2();
    virtual void _ReservedMidiStore3();

    void AddEvent(uint32 time, bool inMilliseconds, uint8 kind, uint8 b5, uint8 b6, uint8 b7, uint8 b8);
    void AddSystemExclusive(const void* data, uint32 length);
    void AddSystemExclusiveAt(const void* data, uint32 length, uint32 ticks);
    uint32 TicksToMilliseconds(uint32 ticks) const;
    uint32 MillisecondsToTicks(uint32 ms) const;

    Event* fEvents;
    uint32 fCount;
    uint32 fCapacity;
    std::atomic<uint32> fCurrentEvent;
    bool fNeedsSort;
    std::atomic<bool> fTempoChanged;
    std::atomic<uint32> fBeginTime;
    YFile* fFile;
    int16 fDivision;
    float fDivisionTimes1000;
    std::atomic<int32> fTempo;
    uint32 fTrackTime;
    int32 fTracksRead;
    int32 fTrackCount;
};
