#pragma once
// YMidi: the base of every MIDI object of libtonal.
//
// A MIDI object produces events (sprays them to the consumers connected to
// it), consumes them (its hooks are called when a producer sprays to it), or
// both. Every object owns a kernel port of capacity 1, "midiInflowPort", and
// a thread, "midiInflowTask", that reads it and calls the hooks; a producer
// that makes events on its own does so in `Run`, on the thread "midiRun"
// that `Start` begins and `Stop` asks to end.
//
// Channels are 1 to 16; times are unsigned 32-bit milliseconds of the system
// clock (system_time() / 1000). A spray writes one 12-byte YMidiEvent
// (system exclusive: the bare data bytes, with the time as message code) to
// the inflow port of each consumer in connection order; the capacity-1 port
// makes a producer wait until the consumer has taken its previous event.
//
// Connections: producers and consumers live in one team. The graph is kept
// under one team-wide lock, and sprays write to a snapshot of the consumers'
// ports taken under it, so Connect and Disconnect are safe while sprays run
// on other threads, and a consumer that is deleted unlinks itself from the
// producers that still list it (a spray then finds its port gone and goes on
// with the next consumer).
//
// Destruction: a subclass whose hooks use its own members calls EndInflow()
// first thing in its destructor, so no hook runs on a half-destroyed object.
//
// Stop: a run stopped from outside takes back what it handed on ahead of
// time. Every object downstream of it drops the events sprayed before the
// stop that are not yet due, those still in its inflow port and one its
// hook sleeps on, and forwards none of them; so a song stopped in a rest
// plays none of the notes after it. Note offs among them are played at
// once instead, so no note of the song sounds on.

#include "ground/Types.h"

#include <atomic>
#include <memory>

class YList;

// Message code of a port event on an inflow port (-25234).
enum : int32 { Y_MIDI_EVENT_CODE = -25234 };

// The 12-byte port event message. Bytes 5 to 8 hold the tempo of a tempo
// change (signed 32-bit beats per minute, host order, unaligned).
struct YMidiEvent {
    uint32 time;
    uint8 kind;
    uint8 data[7];
};
static_assert(sizeof(YMidiEvent) == 12);

class YMidi {
public:
    YMidi();
    virtual ~YMidi();

    // Hooks, called on the inflow thread; the base ones do nothing.
    virtual void NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time);
    virtual void NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time);
    virtual void KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time);
    virtual void ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time);
    virtual void ProgramChange(uint8 channel, uint8 programNumber, uint32 time);
    virtual void ChannelPressure(uint8 channel, uint8 pressure, uint32 time);
    virtual void PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time);
    virtual void SystemExclusive(void* data, uint32 dataLength, uint32 time);
    virtual void SystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time);
    virtual void SystemRealTime(uint8 statusByte, uint32 time);
    virtual void TempoChange(int32 beatsPerMinute, uint32 time);
    // Controller 123 on every channel, then (unless justChannel) a Note Off
    // of every note of every channel, all through the object's own hooks.
    virtual void AllNotesOff(bool justChannel, uint32 time);

    // Starts the run thread unless it runs; 0 or the kernel's error.
    virtual status_t Start();
    // Asks the run thread to end; `Run` notices through KeepRunning.
    virtual void Stop();

    void Connect(YMidi* toObject);
    void Disconnect(YMidi* toObject);
    bool IsConnected(YMidi* toObject) const;
    // The consumers this object sprays to (YMidi*), in order. Changed only
    // under the connection lock; read it while no other thread connects.
    YList* Connections() const;

    bool IsRunning() const;

    // Sleeps until `time` (milliseconds); returns at once when it is past.
    // False when the object's inflow is ended meanwhile (it is being
    // deleted): the sleep stops there, and the hook should drop its event.
    bool SnoozeUntil(uint32 time) const;

    YMidi(const YMidi&) = delete;
    YMidi& operator=(const YMidi&) = delete;

protected:
    void SprayNoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) const;
    void SprayNoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) const;
    void SprayKeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time) const;
    void SprayControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) const;
    void SprayProgramChange(uint8 channel, uint8 programNumber, uint32 time) const;
    void SprayChannelPressure(uint8 channel, uint8 pressure, uint32 time) const;
    void SprayPitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time) const;
    void SpraySystemExclusive(void* data, uint32 dataLength, uint32 time) const;
    void SpraySystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time) const;
    void SpraySystemRealTime(uint8 statusByte, uint32 time) const;
    void SprayTempoChange(int32 beatsPerMinute, uint32 time) const;

    // True while the run thread is asked to go on.
    bool KeepRunning();

    // Unlinks the object from its producers, ends the inflow thread and waits
    // for it (unless called on it). Idempotent; the destructor calls it too.
    void EndInflow();

    // Called, under the connection lock, when a producer upstream is
    // stopped: a consumer that keeps events for later (the synthesizer's
    // queue) drops them here. Events waiting in the inflow port or in a
    // hook asleep until their time are dropped by the kit itself.
    void (*fWithdrawHook)(YMidi* object) = nullptr;

private:
    virtual void _ReservedMidi1();
    virtual void _ReservedMidi2();
    virtual void _ReservedMidi3();
    virtual void Run();

    port_id ID() const;
    status_t StartInflow();
    void StopInflow();
    bool IsInflowing() const;
    bool InflowIsAlive() const;
    void InflowTask();
    void SprayEvent(const YMidiEvent& event) const;
    // `event`: the message is that event, stamped for each consumer.
    void SprayMessage(int32 code, const void* data, uint32 size, const YMidiEvent* event = nullptr) const;
    // Every object downstream drops what this one handed on ahead of time.
    void Withdraw() const;

    static int32 RunThreadEntry(void* object);
    static int32 InflowThreadEntry(void* object);

    YList* fConnections;            // YMidi*, the consumers; under the connection lock
    YList* fProducers;              // YMidi*, objects that list this one; same lock
    std::atomic<thread_id> fRunThread;     // also the keep-running flag
    std::atomic<bool> fIsRunning;
    std::atomic<thread_id> fInflowThread;
    std::atomic<bool> fInflowAlive;
    std::atomic<port_id> fInflowPort;
    std::atomic<bool> fInflowEnding;       // set by EndInflow, wakes SnoozeUntil
    // Raised each time a producer upstream is stopped. Each event sprayed
    // to the object carries the count it had then (bytes 9 to 11): one
    // handed on before a stop and not yet due is dropped.
    std::atomic<uint32> fWithdrawals;
    uint32 fDispatchStamp;                 // the count the event in hand carries (inflow thread)
    bool fDispatchNoteOff;                 // the event in hand ends a note (inflow thread)
    // False once the object is being destroyed; the inflow thread keeps a
    // copy, so a hook may delete its own object.
    std::shared_ptr<std::atomic<bool>> fAlive;
};
