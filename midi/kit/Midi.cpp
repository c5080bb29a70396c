#include <tonal/Midi.h>

#include "YList.h"
#include "ground/Kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const int32 kMidiThreadPriority = 110;
const bigtime_t kWaitStep = 30000;

// The connection graph of the team: every object's consumer and producer
// lists. Nothing blocks while it is held (sprays copy the ports out first).
std::mutex& connection_lock()
{
    static std::mutex lock;
    return lock;
}

uint32 now_milliseconds()
{
    return uint32(system_time() / 1000);
}

// The object whose Run this thread runs, if any.
thread_local const YMidi* tRunning = nullptr;

// The withdrawal count an event carries, in its bytes 9 to 11.
const uint32 kStampMask = 0xFFFFFF;

void put_stamp(YMidiEvent& event, uint32 stamp)
{
    event.data[4] = uint8(stamp);
    event.data[5] = uint8(stamp >> 8);
    event.data[6] = uint8(stamp >> 16);
}

uint32 stamp_of(const YMidiEvent& event)
{
    return uint32(event.data[4]) | uint32(event.data[5]) << 8 | uint32(event.data[6]) << 16;
}

bool is_ahead(uint32 time)
{
    return int32(time - now_milliseconds()) > 0;
}

// A note off (or a note on of velocity 0): taken back by a stop, it is
// played at once rather than dropped, so the note it ends does not sound on.
bool is_note_off(const YMidiEvent& event)
{
    return event.kind == 0x80 || (event.kind == 0x90 && event.data[2] == 0);
}

}   // namespace

YMidi::YMidi()
    : fConnections(new YList(4)),
      fProducers(new YList(4)),
      fRunThread(0),
      fIsRunning(false),
      fInflowThread(0),
      fInflowAlive(false),
      fInflowPort(-1),
      fInflowEnding(false),
      fWithdrawals(0),
      fDispatchStamp(0),
      fDispatchNoteOff(false),
      fAlive(std::make_shared<std::atomic<bool>>(true))
{
    // Without a port the object still works as a producer; sprays to it
    // then fail quietly.
    (void)StartInflow();
}

YMidi::~YMidi()
{
    YMidi::Stop();
    EndInflow();
    while (fIsRunning && find_thread(nullptr) != fRunThread.load())
        snooze(kWaitStep);

    std::lock_guard<std::mutex> locked(connection_lock());
    for (int32 i = 0; i < fConnections->CountItems(); i++) {
        YMidi* consumer = static_cast<YMidi*>(fConnections->ItemAtFast(i));
        if (consumer != nullptr)
            consumer->fProducers->RemoveItem(this);
    }
    delete fConnections;
    delete fProducers;
    fConnections = nullptr;
    fProducers = nullptr;
}

void YMidi::EndInflow()
{
    {
        // No producer reaches this object from now on.
        std::lock_guard<std::mutex> locked(connection_lock());
        for (int32 i = 0; i < fProducers->CountItems(); i++) {
            YMidi* producer = static_cast<YMidi*>(fProducers->ItemAtFast(i));
            producer->fConnections->RemoveItem(this);
        }
        fProducers->MakeEmpty();
    }
    thread_id inflow = fInflowThread.load();
    // A hook asleep until its event's time would hold the wait below for
    // as long as that is (hours, in a file with a long rest).
    fInflowEnding = true;
    StopInflow();
    // A hook that deletes its own object runs on the inflow thread: it
    // cannot wait for itself, and the loop ends when the hook returns.
    if (inflow > 0 && find_thread(nullptr) == inflow) {
        *fAlive = false;
        return;
    }
    while (fInflowAlive)
        snooze(kWaitStep);
}

// ---- hooks: the base ignores events

void YMidi::NoteOff(uint8, uint8, uint8, uint32) {}
void YMidi::NoteOn(uint8, uint8, uint8, uint32) {}
void YMidi::KeyPressure(uint8, uint8, uint8, uint32) {}
void YMidi::ControlChange(uint8, uint8, uint8, uint32) {}
void YMidi::ProgramChange(uint8, uint8, uint32) {}
void YMidi::ChannelPressure(uint8, uint8, uint32) {}
void YMidi::PitchBend(uint8, uint8, uint8, uint32) {}
void YMidi::SystemExclusive(void*, uint32, uint32) {}
void YMidi::SystemCommon(uint8, uint8, uint8, uint32) {}
void YMidi::SystemRealTime(uint8, uint32) {}
void YMidi::TempoChange(int32, uint32) {}
void YMidi::_ReservedMidi1() {}
void YMidi::_ReservedMidi2() {}
void YMidi::_ReservedMidi3() {}
void YMidi::Run() {}

void YMidi::AllNotesOff(bool justChannel, uint32 time)
{
    for (uint8 channel = 1; channel <= 16; channel++)
        ControlChange(channel, 123, 0, time);
    if (justChannel)
        return;
    for (uint8 channel = 1; channel <= 16; channel++) {
        for (int note = 0; note < 128; note++)
            NoteOff(channel, uint8(note), 64, time);
    }
}

// ---- run thread

status_t YMidi::Start()
{
    status_t status = StartInflow();
    if (status < Y_OK)
        return status;
    if (fRunThread != 0)
        return Y_OK;
    // A run asked to stop ends before a new one begins, so two never share
    // the object's state.
    while (fIsRunning && fRunThread == 0)
        snooze(1000);
    thread_id thread = spawn_thread(RunThreadEntry, "midiRun", kMidiThreadPriority, this);
    if (thread < 0)
        return thread;
    fRunThread = thread;
    fIsRunning = true;
    status = resume_thread(thread);
    if (status < Y_OK) {
        fIsRunning = false;
        fRunThread = 0;
        return status;
    }
    return Y_OK;
}

void YMidi::Stop()
{
    thread_id run = fRunThread.exchange(0);
    // Stopped from outside while it ran (not by its own end): what it
    // handed on ahead of time goes.
    if (run > 0 && tRunning != this)
        Withdraw();
}

void YMidi::Withdraw() const
{
    std::lock_guard<std::mutex> locked(connection_lock());
    std::vector<YMidi*> reached;
    std::vector<const YMidi*> pending = {this};
    while (!pending.empty()) {
        const YMidi* producer = pending.back();
        pending.pop_back();
        for (int32 i = 0; i < producer->fConnections->CountItems(); i++) {
            YMidi* consumer = static_cast<YMidi*>(producer->fConnections->ItemAtFast(i));
            if (consumer == nullptr || consumer == this
                || std::find(reached.begin(), reached.end(), consumer) != reached.end())
                continue;
            reached.push_back(consumer);
            pending.push_back(consumer);
        }
    }
    for (YMidi* consumer : reached) {
        consumer->fWithdrawals++;
        if (consumer->fWithdrawHook != nullptr)
            consumer->fWithdrawHook(consumer);
    }
}

bool YMidi::KeepRunning()
{
    return fRunThread > 0;
}

bool YMidi::IsRunning() const
{
    return fIsRunning;
}

int32 YMidi::RunThreadEntry(void* object)
{
    YMidi* midi = static_cast<YMidi*>(object);
    tRunning = midi;
    midi->Run();
    midi->fIsRunning = false;
    return 0;
}

bool YMidi::SnoozeUntil(uint32 time) const
{
    // In steps, so that the end of the object's inflow is seen, and a stop
    // upstream that takes back the event the inflow thread sleeps on.
    const bool inflow = find_thread(nullptr) == fInflowThread.load();
    for (;;) {
        if (fInflowEnding)
            return false;
        int64 difference = int64(time) - int64(now_milliseconds());
        int32 ahead = int32(uint32(uint64(difference)));
        if (ahead <= 0)
            return true;
        if (inflow && fDispatchStamp != (fWithdrawals.load() & kStampMask))
            return fDispatchNoteOff;
        snooze(std::min<bigtime_t>(bigtime_t(ahead) * 1000, kWaitStep));
    }
}

// ---- connections

void YMidi::Connect(YMidi* toObject)
{
    if (toObject == nullptr)
        return;
    std::lock_guard<std::mutex> locked(connection_lock());
    if (fConnections->HasItem(toObject))
        return;
    fConnections->AddItem(toObject);
    toObject->fProducers->AddItem(this);
}

void YMidi::Disconnect(YMidi* toObject)
{
    std::lock_guard<std::mutex> locked(connection_lock());
    if (!fConnections->RemoveItem(toObject))
        return;
    if (toObject != nullptr)
        toObject->fProducers->RemoveItem(this);
}

bool YMidi::IsConnected(YMidi* toObject) const
{
    std::lock_guard<std::mutex> locked(connection_lock());
    return fConnections->HasItem(toObject);
}

YList* YMidi::Connections() const
{
    return fConnections;
}

// ---- sprays

void YMidi::SprayMessage(int32 code, const void* data, uint32 size, const YMidiEvent* event) const
{
    // The consumers' ports and withdrawal counts, copied out so that no
    // lock is held while a write waits for a consumer.
    port_id fixed[16];
    uint32 fixedStamps[16];
    std::vector<port_id> more;
    std::vector<uint32> moreStamps;
    port_id* ports = fixed;
    uint32* stamps = fixedStamps;
    int32 count = 0;
    bool stoppedNoteOff = false;
    {
        std::lock_guard<std::mutex> locked(connection_lock());
        // A hook passing on an event that a stop upstream has taken back
        // since (not yet due) passes it no further. Under the lock, as the
        // stop counts: either this sees it, or the consumers drop the event.
        if (event != nullptr && !is_note_off(*event) && find_thread(nullptr) == fInflowThread.load()
            && fDispatchStamp != (fWithdrawals.load() & kStampMask) && is_ahead(event->time))
            return;
        // A run stopped after it looked whether to go on hands on events
        // that the stop's withdrawal has already counted past, which the
        // consumers would take as new: taken back here instead, a note off
        // coming at once as a taken-back one does.
        if (event != nullptr && tRunning == this && fRunThread.load() <= 0 && is_ahead(event->time)) {
            if (!is_note_off(*event))
                return;
            stoppedNoteOff = true;
        }
        count = fConnections->CountItems();
        if (count > 16) {
            more.resize(size_t(count));
            moreStamps.resize(size_t(count));
            ports = more.data();
            stamps = moreStamps.data();
        }
        for (int32 i = 0; i < count; i++) {
            YMidi* consumer = static_cast<YMidi*>(fConnections->ItemAtFast(i));
            ports[i] = consumer != nullptr ? consumer->fInflowPort.load() : -1;
            stamps[i] = consumer != nullptr ? consumer->fWithdrawals.load() & kStampMask : 0;
        }
    }
    // A run asked to stop gives up a consumer that takes nothing (a hook
    // asleep until a far event's time): the run then ends at its check.
    const bool fromRun = tRunning == this;
    YMidiEvent stamped;
    for (int32 i = 0; i < count; i++) {
        if (ports[i] < 0)
            continue;
        if (event != nullptr) {
            stamped = *event;
            if (stoppedNoteOff)
                stamped.time = now_milliseconds();
            put_stamp(stamped, stamps[i]);
            data = &stamped;
        }
        if (!fromRun) {
            (void)write_port(ports[i], code, data, size);
            continue;
        }
        while (write_port_etc(ports[i], code, data, size, Y_RELATIVE_TIMEOUT, kWaitStep) == Y_TIMED_OUT
            && fRunThread > 0) {
        }
    }
}

void YMidi::SprayEvent(const YMidiEvent& event) const
{
    SprayMessage(Y_MIDI_EVENT_CODE, &event, sizeof(event), &event);
}

namespace {

YMidiEvent make_event(uint8 kind, uint8 b5, uint8 b6, uint8 b7, uint32 time)
{
    YMidiEvent event;
    memset(&event, 0, sizeof(event));
    event.time = time;
    event.kind = kind;
    event.data[0] = b5;
    event.data[1] = b6;
    event.data[2] = b7;
    return event;
}

}   // namespace

void YMidi::SprayNoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time) const
{
    SprayEvent(make_event(0x80, channel, note, velocity, time));
}

void YMidi::SprayNoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time) const
{
    SprayEvent(make_event(0x90, channel, note, velocity, time));
}

void YMidi::SprayKeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time) const
{
    SprayEvent(make_event(0xA0, channel, note, pressure, time));
}

void YMidi::SprayControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time) const
{
    SprayEvent(make_event(0xB0, channel, controlNumber, controlValue, time));
}

void YMidi::SprayProgramChange(uint8 channel, uint8 programNumber, uint32 time) const
{
    SprayEvent(make_event(0xC0, channel, programNumber, 0, time));
}

void YMidi::SprayChannelPressure(uint8 channel, uint8 pressure, uint32 time) const
{
    SprayEvent(make_event(0xD0, channel, pressure, 0, time));
}

void YMidi::SprayPitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time) const
{
    SprayEvent(make_event(0xE0, channel, lsb, msb, time));
}

void YMidi::SpraySystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time) const
{
    SprayEvent(make_event(statusByte, data1, data2, 0, time));
}

void YMidi::SpraySystemRealTime(uint8 statusByte, uint32 time) const
{
    SprayEvent(make_event(statusByte, 0, 0, 0, time));
}

void YMidi::SprayTempoChange(int32 beatsPerMinute, uint32 time) const
{
    YMidiEvent event = make_event(0x51, 0, 0, 0, time);
    memcpy(event.data, &beatsPerMinute, sizeof(beatsPerMinute));
    SprayEvent(event);
}

void YMidi::SpraySystemExclusive(void* data, uint32 dataLength, uint32 time) const
{
    if (data == nullptr || dataLength == 0)
        return;
    SprayMessage(int32(time), data, dataLength);
}

// ---- inflow

port_id YMidi::ID() const
{
    return fInflowPort;
}

bool YMidi::IsInflowing() const
{
    return fInflowThread > 0;
}

bool YMidi::InflowIsAlive() const
{
    return fInflowAlive;
}

status_t YMidi::StartInflow()
{
    if (fInflowThread != 0)
        return Y_OK;
    port_id port = create_port(1, "midiInflowPort");
    if (port < 0)
        return port;
    fInflowEnding = false;
    fInflowPort = port;
    thread_id thread = spawn_thread(InflowThreadEntry, "midiInflowTask", kMidiThreadPriority, this);
    status_t status = thread;
    if (thread >= 0) {
        fInflowThread = thread;
        fInflowAlive = true;
        status = resume_thread(thread);
        if (status >= Y_OK)
            return Y_OK;
        kill_thread(thread);   // never started, so it holds nothing
    }
    fInflowAlive = false;
    fInflowThread = 0;
    delete_port(port);
    fInflowPort = -1;
    return status < Y_OK ? status : Y_ERROR;
}

void YMidi::StopInflow()
{
    if (fInflowThread == 0)
        return;
    fInflowThread = 0;
    port_id port = fInflowPort.exchange(-1);
    if (port >= 0)
        delete_port(port);   // wakes the inflow thread, which then ends
}

int32 YMidi::InflowThreadEntry(void* object)
{
    YMidi* midi = static_cast<YMidi*>(object);
    std::shared_ptr<std::atomic<bool>> alive = midi->fAlive;
    midi->InflowTask();
    if (*alive)
        midi->fInflowAlive = false;
    return 0;
}

void YMidi::InflowTask()
{
    std::shared_ptr<std::atomic<bool>> alive = fAlive;
    port_id port = fInflowPort;
    status_t status = Y_OK;
    while (fInflowThread > 0) {
        int32 code = 0;
        if (status < Y_OK && status != Y_INTERRUPTED)
            break;
        ssize_t size = port_buffer_size(port);
        if (size < 0) {
            status = status_t(size);
            continue;
        }
        if (size == sizeof(YMidiEvent)) {
            YMidiEvent event;
            ssize_t read = read_port(port, &code, &event, sizeof(event));
            if (read < 0) {
                status = status_t(read);
                continue;
            }
            status = Y_OK;
            if (code != Y_MIDI_EVENT_CODE) {
                fDispatchStamp = fWithdrawals.load() & kStampMask;
                fDispatchNoteOff = false;
                SystemExclusive(&event, sizeof(event), uint32(code));
                if (!*alive)
                    return;   // the hook deleted the object
                continue;
            }
            // Handed on before a stop upstream took it back, and not yet
            // due: dropped.
            fDispatchStamp = stamp_of(event);
            fDispatchNoteOff = is_note_off(event);
            if (fDispatchStamp != (fWithdrawals.load() & kStampMask) && is_ahead(event.time)) {
                if (!fDispatchNoteOff)
                    continue;
                event.time = now_milliseconds();
            }
            uint8* b = event.data;
            switch (event.kind) {
            case 0x80: NoteOff(b[0], b[1], b[2], event.time); break;
            case 0x90: NoteOn(b[0], b[1], b[2], event.time); break;
            case 0xA0: KeyPressure(b[0], b[1], b[2], event.time); break;
            case 0xB0: ControlChange(b[0], b[1], b[2], event.time); break;
            case 0xE0: PitchBend(b[0], b[1], b[2], event.time); break;
            case 0xC0: ProgramChange(b[0], b[1], event.time); break;
            case 0xD0: ChannelPressure(b[0], b[1], event.time); break;
            case 0x51: {
                int32 bpm;
                memcpy(&bpm, b, sizeof(bpm));
                TempoChange(bpm, event.time);
                break;
            }
            default:
                if (event.kind >= 0xF1 && event.kind <= 0xF6)
                    SystemCommon(event.kind, b[0], b[1], event.time);
                else if (event.kind >= 0xF8)
                    SystemRealTime(event.kind, event.time);
                break;
            }
            if (!*alive)
                return;
            continue;
        }
        void* buffer = malloc(size_t(size > 0 ? size : 1));
        if (buffer == nullptr) {
            status = Y_NO_MEMORY;
            continue;
        }
        ssize_t read = read_port(port, &code, buffer, size_t(size));
        status = read < 0 ? status_t(read) : Y_OK;
        fDispatchStamp = fWithdrawals.load() & kStampMask;
        fDispatchNoteOff = false;
        if (read >= 0)
            SystemExclusive(buffer, uint32(read), uint32(code));
        free(buffer);
        if (!*alive)
            return;
    }
}
