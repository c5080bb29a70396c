// The event store: standard MIDI files read from bytes made here (every
// corner of the reader and its refusals), the writer's bytes, recording,
// tempo and position, and the player.

#include "MidiRecorder.h"

#include <tonal/MidiStore.h>

#include "Entry.h"
#include "Node.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <initializer_list>

using namespace verdan_test;

namespace {

const status_t kBadMidiData = Y_MIDI_ERROR_BASE + 0x101;

typedef std::vector<uint8> Bytes;

Bytes header(uint16 division, uint16 format = 0, uint16 tracks = 1)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8(format >> 8), uint8(format), uint8(tracks >> 8), uint8(tracks),
        uint8(division >> 8), uint8(division)};
}

Bytes track(const Bytes& events, int32 claimedLength = -1)
{
    uint32 length = claimedLength >= 0 ? uint32(claimedLength) : uint32(events.size());
    Bytes out = {'M', 'T', 'r', 'k', uint8(length >> 24), uint8(length >> 16), uint8(length >> 8), uint8(length)};
    out.insert(out.end(), events.begin(), events.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::string write_file(const std::string& name, const Bytes& bytes)
{
    std::string path = root_path() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes read_bytes(const std::string& path)
{
    std::string text = read_file(path);
    return Bytes(text.begin(), text.end());
}

status_t import_bytes(YMidiStore& store, const Bytes& bytes)
{
    std::string path = write_file("in.mid", bytes);
    entry_ref ref;
    if (get_ref_for_path(path.c_str(), &ref) != Y_OK)
        return Y_ERROR;
    return store.Import(&ref);
}

// The store's events as its player sprays them, without times.
std::vector<std::string> play(YMidiStore& store)
{
    MidiRecorder recorder;
    store.Connect(&recorder);
    store.SetCurrentEvent(0);
    EXPECT_EQ(store.Start(), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !store.IsRunning(); }, 60000000));
    EXPECT_TRUE(recorder.WaitFor(store.CountEvents()));
    store.Disconnect(&recorder);
    return recorder.Lines();
}

struct ReaderCase {
    const char* name;
    Bytes file;
    status_t status;
    std::vector<std::string> events;
};

TEST(MidiStoreTest, ReaderTable)
{
    const ReaderCase cases[] = {
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0}, kBadMidiData, {}},
        {"empty file", {}, kBadMidiData, {}},
        {"header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, kBadMidiData, {}},
        {"division 0", join({header(0), track({0, 0x90, 60, 64})}), kBadMidiData, {}},
        {"SMPTE with 0 ticks per frame", join({header(0xE700), track({0, 0x90, 60, 64})}), kBadMidiData, {}},
        {"SMPTE 25 frames of 40 ticks", join({header(0xE728), track({0, 0x90, 60, 64})}), Y_OK, {"on 1 60 64"}},
        {"running status", join({header(96), track({0, 0x90, 0x3C, 0x40, 10, 0x3E, 0x40})}), Y_OK,
            {"on 1 60 64", "on 1 62 64"}},
        {"velocity 0 stays a Note On", join({header(96), track({0, 0x93, 60, 0})}), Y_OK, {"on 4 60 0"}},
        {"one-byte kinds", join({header(96), track({0, 0xC2, 5, 0, 0xD2, 70, 0, 6})}), Y_OK,
            {"pc 3 5", "cp 3 70", "cp 3 6"}},
        {"other kinds", join({header(96), track({0, 0x8F, 1, 2, 0, 0xAF, 3, 4, 0, 0xB0, 7, 99, 0, 0xEF, 0, 0x40})}),
            Y_OK, {"off 16 1 2", "kp 16 3 4", "cc 1 7 99", "pb 16 0 64"}},
        {"meta events other than tempo dropped",
            join({header(96), track({0, 0xFF, 0x03, 3, 'a', 'b', 'c', 0, 0x90, 60, 1, 0, 0xFF, 0x2F, 0})}), Y_OK,
            {"on 1 60 1"}},
        {"tempo stored and played", join({header(96), track({0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0x90, 1, 1})}),
            Y_OK, {"tempo 60", "on 1 1 1"}},
        {"tempo 0 ignored", join({header(96), track({0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0x90, 1, 1})}), Y_OK,
            {"on 1 1 1"}},
        {"system exclusive in packets",
            join({header(96), track({0, 0xF0, 2, 1, 2, 0, 0xF7, 2, 3, 4, 0, 0xF7, 2, 5, 0xF7, 0, 0x90, 9, 9})}),
            Y_OK, {"sx 5 01 02 03 04", "on 1 9 9"}},
        {"escape packet dropped", join({header(96), track({0, 0xF7, 2, 0xF8, 0xFA, 0, 0x90, 9, 9})}), Y_OK,
            {"on 1 9 9"}},
        {"data byte after meta is skipped",
            join({header(96), track({0, 0xFF, 0x01, 0, 0, 0x40, 0, 0x90, 2, 2})}), Y_OK, {"on 1 2 2"}},
        {"two tracks merged in time",
            join({header(96, 1, 2), track({10, 0x90, 1, 1}), track({5, 0x91, 2, 2, 10, 0x91, 3, 3})}), Y_OK,
            {"on 2 2 2", "on 1 1 1", "on 2 3 3"}},
        {"unknown chunk ends reading",
            join({header(96), track({0, 0x90, 1, 1}), {'X', 'T', 'R', 'A', 0, 0, 0, 0}, track({0, 0x90, 2, 2})}),
            Y_OK, {"on 1 1 1"}},
        {"track longer than the file", join({header(96), track({0, 0x90, 1, 1, 0, 0x90, 2}, 1000)}), Y_OK,
            {"on 1 1 1"}},
        {"meta length past the chunk", join({header(96), track({0, 0x90, 1, 1, 0, 0xFF, 0x05, 0x7F, 1, 2}),
            track({0, 0x90, 2, 2})}), Y_OK, {"on 1 1 1", "on 1 2 2"}},
        {"system exclusive length past the chunk",
            join({header(96), track({0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2, 3})}), Y_OK, {}},
        {"variable number of five bytes", join({header(96), track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1})}),
            Y_OK, {}},
        {"long header skipped",
            join({{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0xAA, 0xBB}, track({0, 0x90, 7, 7})}), Y_OK,
            {"on 1 7 7"}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        YMidiStore store;
        EXPECT_EQ(import_bytes(store, c.file), c.status);
        EXPECT_EQ(store.CountEvents(), c.events.size());
        if (store.CountEvents() > 0) {
            EXPECT_EQ(play(store), c.events);
        }
    }
}

TEST(MidiStoreTest, ImportOfAMissingFileGivesItsError)
{
    YMidiStore store;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((root_path() + "/missing.mid").c_str(), &ref), Y_OK);
    EXPECT_EQ(store.Import(&ref), Y_ENTRY_NOT_FOUND);
}

TEST(MidiStoreTest, EventsOfOneTickKeepTheirOrder)
{
    // Pairs of Note Off and Note On of one key at one tick, in two tracks:
    // a sort that is not stable swaps some of them.
    Bytes first, second;
    for (int i = 0; i < 300; i++) {
        uint8 key = uint8(i % 100);
        Bytes pair = {uint8(i == 0 ? 0 : 1), 0x80, key, 64, 0, 0x90, key, 100};
        first.insert(first.end(), pair.begin(), pair.end());
        Bytes other = {uint8(i == 0 ? 0 : 1), 0x81, key, 64, 0, 0x91, key, 100};
        second.insert(second.end(), other.begin(), other.end());
    }
    YMidiStore store;
    ASSERT_EQ(import_bytes(store, join({header(96, 1, 2), track(first), track(second)})), Y_OK);
    ASSERT_EQ(store.CountEvents(), 1200u);
    std::vector<std::string> lines = play(store);
    ASSERT_EQ(lines.size(), 1200u);
    for (int i = 0; i < 300; i++) {
        std::string key = std::to_string(i % 100);
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[4 * i], "off 1 " + key + " 64");
        EXPECT_EQ(lines[4 * i + 1], "on 1 " + key + " 100");
        EXPECT_EQ(lines[4 * i + 2], "off 2 " + key + " 64");
        EXPECT_EQ(lines[4 * i + 3], "on 2 " + key + " 100");
    }
}

TEST(MidiStoreTest, ExportOfAnEmptyStoreOverAnOldFile)
{
    std::string path = write_file("out.mid", Bytes(500, 0x55));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiStore store;
    ASSERT_EQ(store.Export(&ref, 0), Y_OK);
    Bytes expected = join({header(500), track({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0})});
    EXPECT_EQ(read_bytes(path), expected);
    EXPECT_EQ(expected.size(), 33u);

    entry_ref missing;
    ASSERT_EQ(get_ref_for_path((root_path() + "/none.mid").c_str(), &missing), Y_OK);
    EXPECT_EQ(store.Export(&missing, 0), Y_FILE_ERROR);
}

TEST(MidiStoreTest, ExportWritesEveryKindItKeeps)
{
    Bytes events = {0, 0x90, 60, 100, 0x81, 0x48, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0, 0x80, 60, 64, 0, 0xC9, 5,
        0, 0xF0, 3, 1, 2, 0xF7, 5, 0xEF, 0, 0x40, 0, 0xFF, 0x01, 1, 'x'};
    YMidiStore store;
    ASSERT_EQ(import_bytes(store, join({header(96, 1, 1), track(events)})), Y_OK);
    std::string path = write_file("out.mid", {});
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    ASSERT_EQ(store.Export(&ref, 1), Y_OK);
    // A delta of 200 ticks is 0x81 0x48; no running status; the text event
    // is not kept.
    Bytes written = {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 60, 100, 0x81, 0x48, 0xFF, 0x51, 3, 0x0F, 0x42,
        0x40, 0, 0x80, 60, 64, 0, 0xC9, 5, 0, 0xF0, 3, 1, 2, 0xF7, 5, 0xEF, 0, 0x40, 0, 0xFF, 0x2F, 0};
    EXPECT_EQ(read_bytes(path), join({header(96, 1, 1), track(written)}));
}

TEST(MidiStoreTest, RecordingConvertsMillisecondsToTicks)
{
    YMidiStore store;
    store.NoteOn(1, 60, 100, 12345);
    ASSERT_EQ(store.CountEvents(), 1u);
    EXPECT_EQ(store.DeltaOfEvent(0), 12345u);
    store.TempoChange(0, 5);   // no length of a beat: not kept
    store.TempoChange(-3, 5);
    EXPECT_EQ(store.CountEvents(), 1u);
    unsigned char data[2] = {7, 8};
    store.SystemExclusive(data, 0, 1);
    store.SystemExclusive(nullptr, 2, 1);
    store.SystemExclusive(data, 2, 100);
    store.TempoChange(120, 50);
    store.ProgramChange(2, 9, 20);
    store.SortEvents();
    ASSERT_EQ(store.CountEvents(), 4u);
    EXPECT_EQ(store.DeltaOfEvent(0), 20u);
    EXPECT_EQ(store.DeltaOfEvent(1), 50u);
    EXPECT_EQ(store.DeltaOfEvent(2), 100u);
    EXPECT_EQ(play(store), (std::vector<std::string>{"pc 2 9", "tempo 120", "sx 2 07 08", "on 1 60 100"}));
}

TEST(MidiStoreTest, RecordsWhatAProducerSprays)
{
    class Producer : public YMidi {
    public:
        using YMidi::SprayNoteOn;
        using YMidi::SpraySystemRealTime;
    } producer;
    YMidiStore store;
    MidiRecorder marker;
    producer.Connect(&store);
    producer.Connect(&marker);
    producer.SprayNoteOn(3, 50, 60, 1000);
    producer.SpraySystemRealTime(0xFA, 2000);
    ASSERT_TRUE(marker.WaitFor(2));
    producer.Disconnect(&store);
    ASSERT_TRUE(wait_until([&] { return store.CountEvents() == 2; }, 30000000));
    EXPECT_EQ(store.DeltaOfEvent(1), 2000u);
}

TEST(MidiStoreTest, TempoAndPosition)
{
    YMidiStore store;
    EXPECT_EQ(store.Tempo(), 120);
    store.SetTempo(0);
    store.SetTempo(-5);
    EXPECT_EQ(store.Tempo(), 120);
    store.SetTempo(60);
    EXPECT_EQ(store.Tempo(), 60);
    // A beat shorter than a microsecond is no tempo (the field of the Midi
    // window takes numbers that large).
    store.SetTempo(60000001);
    store.SetTempo(INT32_MAX);
    EXPECT_EQ(store.Tempo(), 60);
    store.SetTempo(60000000);
    EXPECT_EQ(store.Tempo(), 60000000);
    store.SetTempo(120);

    EXPECT_EQ(store.EventAtDelta(100), 0u);   // empty
    for (uint32 ms : {100u, 200u, 300u, 400u})
        store.NoteOn(1, 1, 1, ms);
    store.SortEvents();
    store.SetCurrentEvent(99);
    EXPECT_EQ(store.CurrentEvent(), 3u);
    store.SetCurrentEvent(1);
    EXPECT_EQ(store.CurrentEvent(), 1u);
    EXPECT_EQ(store.EventAtDelta(300), 2u);
    EXPECT_EQ(store.EventAtDelta(100), 0u);
    uint32 near = store.EventAtDelta(250);
    EXPECT_TRUE(near == 1 || near == 2);
    store.SetTempo(60);   // twice as long a beat: ticks stay, ms double
    EXPECT_EQ(store.DeltaOfEvent(3), 800u);
}

TEST(MidiStoreTest, PlayerStampsEventsFromItsBeginTime)
{
    YMidiStore store;
    // Tick = ms at the default tempo; a tempo of 60 halves the pace from
    // tick 200 on.
    Bytes events = {0, 0x90, 1, 1, 0x81, 0x48, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, 0x64, 0x90, 2, 2};
    ASSERT_EQ(import_bytes(store, join({header(500), track(events)})), Y_OK);
    MidiRecorder recorder;
    store.Connect(&recorder);
    ASSERT_EQ(store.Start(), Y_OK);
    ASSERT_TRUE(recorder.WaitFor(3));
    ASSERT_TRUE(wait_until([&] { return !store.IsRunning(); }, 30000000));
    std::vector<uint32> times = recorder.Times();
    EXPECT_EQ(times[1], times[0] + 200);
    // The clock is re-anchored at the tempo change: tick 200 at the new
    // tempo lies 400 ms after the new begin time.
    EXPECT_EQ(store.BeginTime(), times[1] - 400);
    // 100 ticks at a second a beat of 500 ticks: 200 ms.
    EXPECT_EQ(times[2] - times[1], 200u);
    EXPECT_EQ(store.CurrentEvent(), 2u);
    EXPECT_EQ(store.Tempo(), 60);
}

// Passes every note on at once, as the Midi window's mixer does.
class Forwarder : public YMidi {
public:
    ~Forwarder() override { EndInflow(); }
    void NoteOn(uint8 c, uint8 n, uint8 v, uint32 t) override { SprayNoteOn(c, n, v, t); }
    void NoteOff(uint8 c, uint8 n, uint8 v, uint32 t) override { SprayNoteOff(c, n, v, t); }
    void SystemRealTime(uint8 s, uint32 t) override { SpraySystemRealTime(s, t); }
};

class Marker : public YMidi {
public:
    void Mark() { SpraySystemRealTime(0xFC, uint32(system_time() / 1000)); }
};

// The player runs ahead of the sound: the notes after a rest are handed on
// long before their time, into the consumers' ports and the hooks asleep
// until then. Stopped in the rest, none of them sounds, straight to a
// player or through an object that passes them on, but their note offs
// come at once; the store stands at the first of them, and plays on from
// there when started again.
TEST(MidiStoreTest, AStopTakesBackWhatThePlayerHandedOnAheadOfTime)
{
    YMidiStore store;
    // Ticks of a millisecond: 60 for 100 ms, a rest of a minute, then 62
    // for 100 ms and 64.
    Bytes events = {0, 0x90, 60, 64, 0x64, 0x80, 60, 0, 0x83, 0xD4, 0x60, 0x90, 62, 64, 0x64, 0x80, 62, 0, 0, 0x90,
        64, 64};
    ASSERT_EQ(import_bytes(store, join({header(500), track(events)})), Y_OK);
    TimedRecorder direct, passed;
    Forwarder mixer;
    store.Connect(&mixer);
    mixer.Connect(&passed);
    store.Connect(&direct);
    ASSERT_EQ(store.Start(), Y_OK);
    ASSERT_TRUE(direct.WaitFor(2));
    ASSERT_TRUE(passed.WaitFor(2));
    // Handed on up to the note off of 62; the next waits for room.
    ASSERT_TRUE(wait_until([&] { return store.CurrentEvent() == 4; }, 30000000));
    store.Stop();
    ASSERT_TRUE(wait_until([&] { return !store.IsRunning(); }, 30000000));
    EXPECT_EQ(store.CurrentEvent(), 2u);
    // Whatever was still on its way comes before these marks, or not at all.
    Marker marker;
    marker.Connect(&mixer);
    marker.Connect(&direct);
    marker.Mark();
    ASSERT_TRUE(direct.WaitFor(4)) << "still asleep on a note of the stopped song";
    ASSERT_TRUE(passed.WaitFor(4)) << "still asleep on a note of the stopped song";
    const std::vector<std::string> heard = {"on 1 60 64", "off 1 60 0", "off 1 62 0", "rt FC"};
    EXPECT_EQ(direct.Lines(), heard);
    EXPECT_EQ(passed.Lines(), heard);

    ASSERT_EQ(store.Start(), Y_OK);
    ASSERT_TRUE(direct.WaitFor(7));
    ASSERT_TRUE(passed.WaitFor(7));
    const std::vector<std::string> all = {"on 1 60 64", "off 1 60 0", "off 1 62 0", "rt FC", "on 1 62 64",
        "off 1 62 0", "on 1 64 64"};
    EXPECT_EQ(direct.Lines(), all);
    EXPECT_EQ(passed.Lines(), all);
    marker.Disconnect(&mixer);
    marker.Disconnect(&direct);
}

}   // namespace

// An export goes whole into a new file that takes the old one's name: the
// old file (a second name keeps it) is never written into, so an export cut
// short leaves it whole, and its attributes go with the new one.
TEST(MidiStoreTest, ExportNeverWritesIntoTheOldFileAndKeepsItsAttributes)
{
    const Bytes old(500, 0x55);
    std::string path = write_file("kept.mid", old);
    const std::string second = root_path() + "/kept-second.mid";
    unlink(second.c_str());
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    const char note[] = "a song";
    {
        YNode node(path.c_str());
        ASSERT_EQ(node.WriteAttr("note", Y_STRING_TYPE, 0, note, sizeof(note)), ssize_t(sizeof(note)));
    }
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);
    YMidiStore store;
    ASSERT_EQ(store.Export(&ref, 0), Y_OK);
    EXPECT_EQ(read_bytes(path).size(), 33u);
    EXPECT_EQ(read_bytes(second), old);
    char value[64] = {};
    YNode node(path.c_str());
    EXPECT_EQ(node.ReadAttr("note", Y_STRING_TYPE, 0, value, sizeof(value)), ssize_t(sizeof(note)));
    EXPECT_STREQ(value, note);
    unlink(second.c_str());
}
