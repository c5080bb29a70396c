/*
 * Keeps a song as an array of events timed in ticks, which can be recorded, played, and read from
 * or written to a standard MIDI file. Incoming messages are converted from milliseconds to ticks
 * on arrival, while Import adds events with the file's own ticks. Run converts the ticks back with
 * the tempo and division in force and sprays each event with its due time, measured from
 * fBeginTime. Whatever changes the tempo during playback must therefore also move fBeginTime.
 * Searching and exporting rely on time order, which SortEvents restores after events were added.
 */
#include <tonal/MidiStore.h>

#include "SmfReader.h"

#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint32 kEventBlock = 1024;
const int32 kDefaultTempo = 500000;   // microseconds per quarter note: 120 bpm
// With the default tempo a tick lasts 500000 / 500 = 1000 microseconds, so ticks and milliseconds
// are equal until one of the two changes.
const int16 kDefaultDivision = 500;
// Largest tempo a tempo meta event holds (three bytes).
const uint32 kLargestFileTempo = 0xFFFFFF;

// Wraps after about 49.7 days, as the value has 32 bits; Run therefore compares times by their
// signed difference.
uint32 now_milliseconds()
{
    return uint32(system_time() / 1000);
}

bool is_channel_kind(uint8 kind)
{
    // True for the seven channel messages in the form the store keeps them, with the channel split
    // off. A raw status such as 0x93 fails the low half test, and the tempo kind 0x51 lies below
    // the range.
    return kind >= 0x80 && kind <= 0xE0 && (kind & 0x0F) == 0;
}

}   // namespace

// One stored event (memory only). For a system exclusive event `exclusive`
// holds the data; for a tempo bytes[0..3] hold the microseconds per quarter
// note, most significant first.
struct YMidiStore::Event {
    uint32 time;   // ticks
    uint8 kind;
    uint8 bytes[4];
    // Null for events without data. The record and its data are separate malloc blocks owned by
    // the event. Events themselves are moved by realloc, so the struct must stay plain data
    // without constructors or destructors.
    struct Exclusive {
        uint32 length;
        uint8* data;
    }* exclusive;
};

// If the first allocation fails the capacity is 0, and the first AddEvent tries again, since
// realloc of null allocates. fCapacity is computed from fEvents, so fEvents must be declared
// before it in the class.
YMidiStore::YMidiStore()
    : fEvents(static_cast<Event*>(malloc(sizeof(Event) * kEventBlock))),
      fCount(0),
      fCapacity(fEvents != nullptr ? kEventBlock : 0),
      fCurrentEvent(0),
      fNeedsSort(false),
      fTempoChanged(false),
      fBeginTime(0),
      fFile(nullptr),
      fDivision(kDefaultDivision),
      fDivisionTimes1000(kDefaultDivision * 1000.0f),
      fTempo(kDefaultTempo),
      fTrackTime(0),
      fTracksRead(0),
      fTrackCount(1)
{
}

// The player thread reads the event array, so the array may be freed only once IsRunning turns
// false; Stop alone is not taken as proof of that.
YMidiStore::~YMidiStore()
{
    EndInflow();
    Stop();
    while (IsRunning())
        snooze(1000);
    for (uint32 i = 0; i < fCount; i++) {
        if (fEvents[i].exclusive != nullptr) {
            free(fEvents[i].exclusive->data);
            free(fEvents[i].exclusive);
        }
    }
    free(fEvents);
}

// ---- time

uint32 YMidiStore::TicksToMilliseconds(uint32 ticks) const
{
    if (fDivision > 0)
        return uint32(uint64((long double)fTempo * ticks / ((long double)fDivisionTimes1000)));
    // A negative division holds the negated frames per second in its high byte and the ticks per
    // frame in its low byte. 0xE728 means 25 frames of 40 ticks, so 1000 ticks a second, and the
    // tempo plays no part. The zero test below keeps the division from dividing by nothing.
    uint32 frames = uint32(-int32(int8(fDivision >> 8)));
    uint32 perFrame = uint32(fDivision & 0xFF);
    if (frames == 0 || perFrame == 0)
        return 0;
    return uint32(uint64((long double)ticks * 1000 / ((long double)frames * perFrame)));
}

// The inverse of TicksToMilliseconds. Fractions are cut off in both directions, so a time
// converted there and back can come out slightly smaller.
uint32 YMidiStore::MillisecondsToTicks(uint32 ms) const
{
    if (fDivision > 0)
        return uint32(uint64((long double)ms * fDivisionTimes1000 / (long double)fTempo));
    uint32 frames = uint32(-int32(int8(fDivision >> 8)));
    uint32 perFrame = uint32(fDivision & 0xFF);
    return uint32(uint64((long double)ms * frames * perFrame / 1000));
}

// ---- events

void YMidiStore::AddEvent(uint32 time, bool inMilliseconds, uint8 kind, uint8 b5, uint8 b6, uint8 b7, uint8 b8)
{
    if (fCount == fCapacity) {
        if (fCapacity > UINT32_MAX - kEventBlock)
            return;
        // Held in a separate pointer because a failed realloc returns null but leaves the old
        // array valid.
        Event* grown = static_cast<Event*>(realloc(fEvents, sizeof(Event) * (size_t(fCapacity) + kEventBlock)));
        if (grown == nullptr)
            return;
        fEvents = grown;
        fCapacity += kEventBlock;
    }
    Event& event = fEvents[fCount];
    event.time = inMilliseconds ? MillisecondsToTicks(time) : time;
    event.kind = kind;
    event.bytes[0] = b5;
    event.bytes[1] = b6;
    event.bytes[2] = b7;
    event.bytes[3] = b8;
    // Cleared for every new event, because the destructor frees whatever is not null here.
    event.exclusive = nullptr;
    fCount++;
    fNeedsSort = true;
}

void YMidiStore::AddSystemExclusive(const void* data, uint32 length)
{
    // Uses fTrackTime as the position, which Import sets just before each call.
    AddSystemExclusiveAt(data, length, fTrackTime);
}

// Copies the data, so the caller keeps its own buffer. Both blocks are allocated before the event
// is added, so a lack of memory leaves no event without its data.
void YMidiStore::AddSystemExclusiveAt(const void* data, uint32 length, uint32 ticks)
{
    auto* record = static_cast<Event::Exclusive*>(malloc(sizeof(Event::Exclusive)));
    // At least one byte is requested, because malloc(0) may return null, which would look like a
    // failure.
    uint8* copy = static_cast<uint8*>(malloc(length > 0 ? length : 1));
    if (record == nullptr || copy == nullptr) {
        free(record);
        free(copy);
        return;
    }
    memcpy(copy, data, length);
    record->length = length;
    record->data = copy;
    // AddEvent returns nothing, so an unchanged count shows that the event was not stored and that
    // both blocks still have to be freed here.
    uint32 before = fCount;
    AddEvent(ticks, false, 0xF0, 0, 0, 0, 0);
    if (fCount == before) {
        free(copy);
        free(record);
        return;
    }
    // From here on the event owns the record; the destructor releases it.
    fEvents[fCount - 1].exclusive = record;
}

// As in the other channel messages, bytes[0] holds the channel counted from 1 and the data bytes
// follow it. Run passes them on in the same order.
void YMidiStore::NoteOff(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    AddEvent(time, true, 0x80, channel, note, velocity, 0);
}

void YMidiStore::NoteOn(uint8 channel, uint8 note, uint8 velocity, uint32 time)
{
    AddEvent(time, true, 0x90, channel, note, velocity, 0);
}

void YMidiStore::KeyPressure(uint8 channel, uint8 note, uint8 pressure, uint32 time)
{
    AddEvent(time, true, 0xA0, channel, note, pressure, 0);
}

void YMidiStore::ControlChange(uint8 channel, uint8 controlNumber, uint8 controlValue, uint32 time)
{
    AddEvent(time, true, 0xB0, channel, controlNumber, controlValue, 0);
}

void YMidiStore::ProgramChange(uint8 channel, uint8 programNumber, uint32 time)
{
    AddEvent(time, true, 0xC0, channel, programNumber, 0, 0);
}

void YMidiStore::ChannelPressure(uint8 channel, uint8 pressure, uint32 time)
{
    AddEvent(time, true, 0xD0, channel, pressure, 0, 0);
}

void YMidiStore::PitchBend(uint8 channel, uint8 lsb, uint8 msb, uint32 time)
{
    AddEvent(time, true, 0xE0, channel, lsb, msb, 0);
}

// The status byte itself becomes the kind. There is no channel, so the data starts at bytes[0].
void YMidiStore::SystemCommon(uint8 statusByte, uint8 data1, uint8 data2, uint32 time)
{
    AddEvent(time, true, statusByte, data1, data2, 0, 0);
}

void YMidiStore::SystemRealTime(uint8 statusByte, uint32 time)
{
    AddEvent(time, true, statusByte, 0, 0, 0, 0);
}

void YMidiStore::SystemExclusive(void* data, uint32 dataLength, uint32 time)
{
    if (data == nullptr || dataLength == 0)
        return;
    AddSystemExclusiveAt(data, dataLength, MillisecondsToTicks(time));
}

void YMidiStore::TempoChange(int32 beatsPerMinute, uint32 time)
{
    // A tempo of 0 or less has no length of a beat.
    if (beatsPerMinute <= 0)
        return;
    // Stored as the length of a beat, most significant byte first: 120 beats give 500000
    // microseconds, which is 00 07 A1 20.
    uint32 micros = uint32(60000000 / beatsPerMinute);
    AddEvent(time, true, 0x51, uint8(micros >> 24), uint8(micros >> 16), uint8(micros >> 8), uint8(micros));
}

// Does nothing when no event was added since the last sort, unless forced. Sorting moves events,
// so an index taken before it may name another event afterwards.
void YMidiStore::SortEvents(bool force)
{
    if (!fNeedsSort && !force)
        return;
    // Stable: a Note Off and a Note On of one key at one tick keep their order.
    std::stable_sort(fEvents, fEvents + fCount, [](const Event& a, const Event& b) { return a.time < b.time; });
    fNeedsSort = false;
}

uint32 YMidiStore::CountEvents() const
{
    return fCount;
}

uint32 YMidiStore::CurrentEvent() const
{
    return fCurrentEvent;
}

uint32 YMidiStore::BeginTime() const
{
    return fBeginTime;
}

void YMidiStore::SetCurrentEvent(uint32 n)
{
    // An index past the end is moved to the last event: with 10 events, 12 becomes 9. An empty
    // store gives 0.
    if (n < fCount)
        fCurrentEvent = n;
    else
        fCurrentEvent = fCount > 0 ? fCount - 1 : 0;
}

// Gives the event's distance from the start of the song at the present tempo, not from the event
// before it; an index out of range gives 0.
uint32 YMidiStore::DeltaOfEvent(uint32 n) const
{
    if (n >= fCount)
        return 0;
    return TicksToMilliseconds(fEvents[n].time);
}

// Binary search, which needs the events in time order. Without an exact match it returns the last
// index probed, which can lie on either side: for events at 0, 100 and 200 ms, 150 gives index 2
// but 50 gives index 0.
uint32 YMidiStore::EventAtDelta(uint32 ms) const
{
    int64 low = 0;
    // Signed 64-bit bounds let high become -1, so an empty store skips the loop and returns 0.
    int64 high = int64(fCount) - 1;
    int64 middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        uint32 at = TicksToMilliseconds(fEvents[middle].time);
        if (ms < at)
            high = middle - 1;
        else if (ms == at)
            break;
        else
            low = middle + 1;
    }
    return uint32(middle);
}

void YMidiStore::SetTempo(int32 beatsPerMinute)
{
    // Past 60,000,000 a beat would last no whole microsecond: no tempo,
    // and nothing to divide by.
    if (beatsPerMinute <= 0 || beatsPerMinute > 60000000)
        return;
    fTempo = 60000000 / beatsPerMinute;
    // Tells a running player to move fBeginTime, since the same ticks now convert to other
    // milliseconds.
    fTempoChanged = true;
}

int32 YMidiStore::Tempo() const
{
    // fTempo must not be 0 here. Each place in this code that sets it keeps it above 0, and a new
    // one has to do the same.
    return 60000000 / fTempo;
}

// ---- player

void YMidiStore::Run()
{
    if (fCount > 0) {
        uint32 current = fCurrentEvent;
        if (current >= fCount)
            current = fCount - 1;
        // Places the start of the song so that the current event is due now. If that event lies at
        // 2000 ms and the clock says 10000, the start is 8000 and an event at 2500 ms is due at
        // 10500. A start below zero wraps, and the addition further down wraps back.
        fBeginTime = now_milliseconds() - TicksToMilliseconds(fEvents[current].time);
        fTempoChanged = false;
        while (KeepRunning()) {
            Event event = fEvents[current];
            uint32 ms = TicksToMilliseconds(event.time);
            if (fTempoChanged) {
                // After SetTempo the event at hand becomes due now, and those after it follow at
                // the new tempo. Without this the song would jump by the difference between the
                // two conversions.
                fBeginTime = now_milliseconds() - ms;
                fTempoChanged = false;
            }
            uint32 time = fBeginTime + ms;
            uint8* b = event.bytes;
            switch (event.kind) {
            case 0x80: SprayNoteOff(b[0], b[1], b[2], time); break;
            case 0x90: SprayNoteOn(b[0], b[1], b[2], time); break;
            case 0xA0: SprayKeyPressure(b[0], b[1], b[2], time); break;
            case 0xB0: SprayControlChange(b[0], b[1], b[2], time); break;
            case 0xC0: SprayProgramChange(b[0], b[1], time); break;
            case 0xD0: SprayChannelPressure(b[0], b[1], time); break;
            case 0xE0: SprayPitchBend(b[0], b[1], b[2], time); break;
            case 0xF0:
                // SystemCommon stores whatever status it is given, so an event of this kind can
                // exist without data.
                if (event.exclusive != nullptr)
                    SpraySystemExclusive(event.exclusive->data, event.exclusive->length, time);
                break;
            case 0xF1:
            case 0xF2:
            case 0xF3:
            case 0xF6: SpraySystemCommon(event.kind, b[0], b[1], time); break;
            case 0xF8:
            case 0xFA:
            case 0xFB:
            case 0xFC:
            case 0xFE:
            case 0xFF: SpraySystemRealTime(event.kind, time); break;
            case 0x51: {
                uint32 micros = uint32(b[0]) << 24 | uint32(b[1]) << 16 | uint32(b[2]) << 8 | b[3];
                if (micros == 0 || micros > uint32(INT32_MAX))
                    break;   // no length of a beat: ignored
                SprayTempoChange(int32(60000000 / micros), time);
                fTempo = int32(micros);
                // Keeps the tempo event's own due time and lets only later events use the new
                // tempo. With the default division, tick 1000 is due at 9000 when the start is
                // 8000. If the tempo halves to 250000, those ticks count as 500 ms, so the start
                // moves to 8500 and tick 1500 falls due at 9250, one quarter note of 250 ms later.
                fBeginTime = time - TicksToMilliseconds(event.time);
                break;
            }
            default: break;
            }
            current++;
            // fCurrentEvent names the next event to play, but stays on the last one at the end so
            // that it remains a valid index.
            if (current >= fCount) {
                fCurrentEvent = fCount - 1;
                break;
            }
            fCurrentEvent = current;
        }
        // Stopped: the events sprayed but not yet due were taken back from
        // the consumers (see YMidi::Stop), so the song stands at the first
        // of them, where playing on begins. Not back past a tempo change,
        // which timed those before it otherwise.
        if (!KeepRunning()) {
            uint32 now = now_milliseconds();
            // current can equal fCount here, if the last event had been sprayed when the stop
            // came.
            current = std::min(current, fCount);
            while (current > 0 && fEvents[current - 1].kind != 0x51
                && int32(fBeginTime + TicksToMilliseconds(fEvents[current - 1].time) - now) > 0)
                current--;
            fCurrentEvent = std::min(current, fCount - 1);
        }
    }
    Stop();
}

// ---- reading standard MIDI files

namespace {

// Keeps what the file reader finds as events of the store.
class StoreSink : public SmfSink {
public:
    // The sink reaches the store only through these two functions, which Import supplies. The
    // first takes the ticks, the kind and the four event bytes; the second takes the ticks and the
    // exclusive data with its length.
    typedef std::function<void(uint32, uint8, uint8, uint8, uint8, uint8)> AddFunction;
    typedef std::function<void(uint32, const uint8*, uint32)> ExclusiveFunction;
    StoreSink(AddFunction add, ExclusiveFunction exclusive) : fAdd(std::move(add)), fExclusive(std::move(exclusive)) {}

    void ChannelMessage(uint32 ticks, uint8 status, uint8 data1, uint8 data2) override
    {
        // Splits the status into the stored form: 0x93 becomes kind 0x90 and channel 4.
        fAdd(ticks, status & 0xF0, uint8((status & 0x0F) + 1), data1, data2, 0);
    }
    void Tempo(uint32 ticks, uint8 high, uint8 middle, uint8 low) override
    {
        // The file holds three bytes, the event four, so a zero goes in front: 07 A1 20 is stored
        // as 00 07 A1 20.
        fAdd(ticks, 0x51, 0, high, middle, low);
    }
    void SystemExclusive(uint32 ticks, const uint8* data, uint32 length) override
    {
        fExclusive(ticks, data, length);
    }

private:
    AddFunction fAdd;
    ExclusiveFunction fExclusive;
};

}   // namespace

// Adds the file's events to those already in the store. If the file cannot be opened nothing
// changes. If reading fails later, the events found until then stay, and the division remains at
// its default.
status_t YMidiStore::Import(const entry_ref* ref)
{
    YFile file;
    status_t status = file.SetTo(ref, Y_READ_ONLY);
    if (status < Y_OK)
        return status;
    // Points to a local object, so it must be cleared before this method returns.
    fFile = &file;
    fDivision = kDefaultDivision;
    fDivisionTimes1000 = kDefaultDivision * 1000.0f;
    fTempo = kDefaultTempo;
    fCurrentEvent = 0;
    fTrackTime = 0;
    fTracksRead = 0;

    StoreSink sink(
        [this](uint32 ticks, uint8 kind, uint8 b5, uint8 b6, uint8 b7, uint8 b8) {
            AddEvent(ticks, false, kind, b5, b6, b7, b8);
        },
        [this](uint32 ticks, const uint8* data, uint32 length) {
            fTrackTime = ticks;
            AddSystemExclusive(data, length);
        });
    // Read into a local variable and taken over only on success. fDivisionTimes1000 is a cached
    // product and has to change together with fDivision.
    int16 division = kDefaultDivision;
    status = read_standard_midi_file([&file](void* buffer, size_t size) { return file.Read(buffer, size); },
        sink, &division, &fTracksRead);
    if (status == Y_OK) {
        fDivision = division;
        fDivisionTimes1000 = float(division) * 1000.0f;
    }
    // Also done after a failed read, since events may have been added before the failure.
    SortEvents(true);
    fFile = nullptr;
    return status;
}

// ---- writing standard MIDI files

namespace {

// Writes the most significant byte first, as the file format requires: 500 in two bytes is 01 F4.
void put_number(std::vector<uint8>& out, uint32 value, int size)
{
    for (int i = size - 1; i >= 0; i--)
        out.push_back(uint8(value >> (8 * i)));
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last byte:
// 200 becomes 81 48. The groups are collected from the low end and then written in reverse. Five
// bytes are enough for 32 bits.
void put_variable(std::vector<uint8>& out, uint32 value)
{
    uint8 bytes[5];
    int count = 0;
    bytes[count++] = value & 0x7F;
    while ((value >>= 7) != 0)
        bytes[count++] = uint8(0x80 | (value & 0x7F));
    while (count > 0)
        out.push_back(bytes[--count]);
}

}   // namespace

status_t YMidiStore::Export(const entry_ref* ref, int32 format)
{
    // Only over a file that is there and may be written. The new bytes go
    // whole into a new file that takes the old one's name: an export cut
    // short leaves the old file as it was, and no bytes of a longer old
    // file stay behind to read back as more tracks.
    YEntry entry(ref, true);
    if (YFile(ref, Y_READ_WRITE).InitCheck() != Y_OK || entry.InitCheck() != Y_OK)
        return Y_FILE_ERROR;
    // The time differences below are unsigned, so the events must be in ascending order; an
    // earlier time after a later one would wrap to a huge delta.
    SortEvents(false);

    std::vector<uint8> out;
    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    put_number(out, 6, 4);
    put_number(out, uint32(format), 2);
    put_number(out, uint32(fTrackCount), 2);
    put_number(out, uint16(fDivision), 2);

    // The four zeros hold the place of the track length, which is known only at the end.
    // trackStart points just behind them.
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    size_t trackStart = out.size();
    // The track opens with a tempo event at tick 0: 07 A1 20 is 500000, the same as kDefaultTempo.
    out.insert(out.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    uint32 previous = 0;
    for (uint32 i = 0; i < fCount; i++) {
        const Event& event = fEvents[i];
        uint32 delta = event.time - previous;
        previous = event.time;
        if (is_channel_kind(event.kind)) {
            put_variable(out, delta);
            // Joins kind and channel again: 0x90 and channel 4 give 0x93. Each event gets its full
            // status byte, without running status.
            out.push_back(uint8(event.kind | ((event.bytes[0] - 1) & 0x0F)));
            // The mask keeps the top bit clear, as a data byte with that bit set would be read as
            // a status.
            out.push_back(event.bytes[1] & 0x7F);
            if (event.kind != 0xC0 && event.kind != 0xD0)
                out.push_back(event.bytes[2] & 0x7F);
        } else if (event.kind == 0xF0 && event.exclusive != nullptr) {
            put_variable(out, delta);
            out.push_back(0xF0);
            // The length counts the closing 0xF7 as well, but not the leading 0xF0: 3 data bytes
            // are written as F0 04, the data and F7.
            put_variable(out, event.exclusive->length + 1);
            out.insert(out.end(), event.exclusive->data, event.exclusive->data + event.exclusive->length);
            out.push_back(0xF7);
        } else if (event.kind == 0x51) {
            uint32 micros = uint32(event.bytes[0]) << 24 | uint32(event.bytes[1]) << 16
                | uint32(event.bytes[2]) << 8 | event.bytes[3];
            // The file has room for three bytes only, so a longer beat is cut to the largest value
            // that fits instead of losing its top byte.
            micros = std::min(micros, kLargestFileTempo);
            put_variable(out, delta);
            out.insert(out.end(), {0xFF, 0x51, 0x03});
            put_number(out, micros, 3);
        }
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    // Counts from behind the length field to the end of track event, inclusive. The loop below
    // writes it into the reserved place: 300 becomes 00 00 01 2C.
    uint32 trackLength = uint32(out.size() - trackStart);
    for (int i = 0; i < 4; i++)
        out[trackStart - 4 + i] = uint8(trackLength >> (8 * (3 - i)));

    // The old file's attributes (its type above all) go with the new one.
    auto keepAttributes = [&entry](const std::string& temporary) {
        // Copies the attributes one by one from the old file to the temporary one. The first that
        // cannot be read or written whole makes the function report an error.
        YNode from(&entry), to(temporary.c_str());
        if (from.InitCheck() != Y_OK || to.InitCheck() != Y_OK)
            return status_t(Y_FILE_ERROR);
        char name[Y_ATTR_NAME_LENGTH];
        std::vector<char> value;
        from.RewindAttrs();
        while (from.GetNextAttrName(name) == Y_OK) {
            attr_info info;
            if (from.GetAttrInfo(name, &info) != Y_OK || info.size < 0)
                return status_t(Y_FILE_ERROR);
            value.resize(size_t(info.size));
            ssize_t got = from.ReadAttr(name, info.type, 0, value.data(), value.size());
            if (got < 0 || to.WriteAttr(name, info.type, 0, value.data(), size_t(got)) != got)
                return status_t(Y_FILE_ERROR);
        }
        return status_t(Y_OK);
    };
    // Only a view of out, not a copy, so out must stay alive and unchanged until the save has
    // returned.
    std::string_view bytes(reinterpret_cast<const char*>(out.data()), out.size());
    return save_file_whole(entry.HostPath(), bytes, 0644, keepAttributes) == Y_OK ? Y_OK : Y_FILE_ERROR;
}

void YMidiStore::_ReservedMidiStore1() {}
void YMidiStore::_ReservedMidiStore2() {}
void YMidiStore::_ReservedMidiStore3() {}
