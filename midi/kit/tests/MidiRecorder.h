/*
 * Turns incoming MIDI hook calls into short text lines that a test can compare with expected
 * strings. The hooks format their arguments through Add, or by hand for system exclusive data, and
 * both ways end in Push, which stores the line and its time and wakes waiters. One mutex guards
 * the stored data, since a test reads it while events may still arrive.
 */
#pragma once
// A consumer for the kit's tests: records each event it receives as a line
// ("on 1 60 64 @123") and lets a test wait for a number of them.

#include <tonal/Midi.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class MidiRecorder : public YMidi {
public:
    // Runs while the lock and the vectors still exist; the base destructor would run only after
    // they are gone.
    ~MidiRecorder() override { EndInflow(); }

    void NoteOff(uint8 c, uint8 n, uint8 v, uint32 t) override { Add("off", {c, n, v}, t); }
    void NoteOn(uint8 c, uint8 n, uint8 v, uint32 t) override { Add("on", {c, n, v}, t); }
    void KeyPressure(uint8 c, uint8 n, uint8 p, uint32 t) override { Add("kp", {c, n, p}, t); }
    void ControlChange(uint8 c, uint8 n, uint8 v, uint32 t) override { Add("cc", {c, n, v}, t); }
    void ProgramChange(uint8 c, uint8 p, uint32 t) override { Add("pc", {c, p}, t); }
    void ChannelPressure(uint8 c, uint8 p, uint32 t) override { Add("cp", {c, p}, t); }
    void PitchBend(uint8 c, uint8 l, uint8 m, uint32 t) override { Add("pb", {c, l, m}, t); }
    void SystemCommon(uint8 s, uint8 a, uint8 b, uint32 t) override { Add("sc", {s, a, b}, t, true); }
    void SystemRealTime(uint8 s, uint32 t) override { Add("rt", {s}, t, true); }
    void TempoChange(int32 bpm, uint32 t) override { Add("tempo", {bpm}, t); }
    void SystemExclusive(void* data, uint32 length, uint32 t) override
    {
        std::string line = "sx " + std::to_string(length);
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // The line holds the full length but at most four bytes: 07 08 gives "sx 2 07 08", and
        // five bytes 1 to 5 give "sx 5 01 02 03 04".
        for (uint32 i = 0; i < length && i < 4; i++) {
            char hex[4];
            snprintf(hex, sizeof(hex), " %02X", bytes[i]);
            line += hex;
        }
        Push(line, t);
    }

    // Lines without their times.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fLines;
    }
    std::vector<uint32> Times()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fTimes;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fLines.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> locked(fLock);
        fLines.clear();
        fTimes.clear();
    }
    // Counts lines held since the last Clear, not new ones: after two events, WaitFor(4) waits for
    // two more. Returns false when the time runs out first.
    bool WaitFor(size_t count, int seconds = 30)
    {
        std::unique_lock<std::mutex> locked(fLock);
        // The predicate runs with fLock held, so it reads fLines directly; calling Count() here
        // would lock the mutex twice.
        return fChanged.wait_for(locked, std::chrono::seconds(seconds), [&] { return fLines.size() >= count; });
    }

private:
    void Add(const char* what, std::initializer_list<int> values, uint32 time, bool hexFirst = false)
    {
        std::string line = what;
        bool first = true;
        for (int value : values) {
            char text[16];
            // With hexFirst only the status byte is hex: 0xFC gives "rt FC".
            snprintf(text, sizeof(text), first && hexFirst ? " %02X" : " %d", value);
            line += text;
            first = false;
        }
        Push(line, time);
    }
    void Push(const std::string& line, uint32 time)
    {
        // Both vectors grow under one lock, so a line and its time share an index.
        std::lock_guard<std::mutex> locked(fLock);
        fLines.push_back(line);
        fTimes.push_back(time);
        fChanged.notify_all();
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::string> fLines;
    std::vector<uint32> fTimes;
};

// A consumer that plays each note at its time, as a port does (its hook
// sleeps until then), and records it; real-time bytes at once.
class TimedRecorder : public MidiRecorder {
public:
    void NoteOn(uint8 c, uint8 n, uint8 v, uint32 t) override
    {
        // A note whose wait returns false leaves no line. The wait comes before Push takes the
        // lock, so readers are not held up by it.
        if (SnoozeUntil(t))
            MidiRecorder::NoteOn(c, n, v, t);
    }
    void NoteOff(uint8 c, uint8 n, uint8 v, uint32 t) override
    {
        if (SnoozeUntil(t))
            MidiRecorder::NoteOff(c, n, v, t);
    }
};
