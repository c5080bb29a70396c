#pragma once
// YMidiPort: a MIDI port device under "/dev/midi".
//
// As a consumer, each hook writes the event's MIDI bytes to the device once
// the event's time has come (the calling thread, usually the inflow thread,
// sleeps until then). As a producer, `Start` opens the device a second time
// for reading and the run thread parses the byte stream (running status,
// system exclusive, system common and real-time bytes) into events sprayed
// to the connections, stamped with the time they were read. `Stop` closes
// the read side, which also ends a read that waits.

#include <tonal/Midi.h>

class YMidiPort : public YMidi {
public:
    explicit YMidiPort(const char* name = nullptr);
    ~YMidiPort() override;

    status_t InitCheck() const;
    // "sb/1" opens "/dev/midi/sb/1"; a name starting with "/" is a path.
    status_t Open(const char* name);
    void Close();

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

    status_t Start() override;
    void Stop() override;

    // The devices under "/dev/midi" (names relative to it), listed once.
    int32 CountDevices();
    status_t GetDeviceName(int32 n, char* name, uint32 bufSize);

    // Largest system exclusive message the reader collects: at most 1 MiB,
    // and no more than a spray can carry on a kernel port. A longer message
    // is dropped whole.
    static const uint32 kMaxSystemExclusive;

private:
    void Run() override;
    virtual void _ReservedMidiPort1();
    virtual void _ReservedMidiPort2();
    virtual void _ReservedMidiPort3();

    ssize_t Read(void* buffer, uint32 size) const;
    ssize_t Write(const void* data, uint32 size, uint32 time) const;
    void ScanDevices();
    void ScanFolder(const char* path, int depth);

    int fWriteFD;
    std::atomic<int> fReadFD;
    char* fPath;
    status_t fInitStatus;
    YList* fDevices;   // char*, owned
};
