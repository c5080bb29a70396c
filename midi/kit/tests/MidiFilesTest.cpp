// Real standard MIDI files (planetblupi-music-midi, openttd-openmsx)
// through the store: what it reads and plays, and what it writes, against
// python3-mido and midicsv (smf_check.py).

#include "MidiRecorder.h"

#include <tonal/MidiPort.h>
#include <tonal/MidiStore.h>

#include "Entry.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

using namespace verdan_test;

namespace {

struct Collection {
    const char* folder;
    const char* package;
};

const Collection kCollections[] = {
    {"/usr/share/planetblupi/music", "planetblupi-music-midi"},
    {"/usr/share/games/openttd/baseset/openmsx", "openttd-openmsx"},
};

// Collects the test parameters. A missing folder is passed over here, because this runs while
// tests are being registered; ReferenceFilesAndToolsAreInstalled is the test that reports it.
std::vector<std::string> midi_files()
{
    std::vector<std::string> files;
    for (const Collection& collection : kCollections) {
        DIR* folder = opendir(collection.folder);
        if (folder == nullptr)
            continue;
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            // The length check keeps the subtraction from wrapping and leaves out a file named
            // just ".mid". The match is case-sensitive.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".mid")
                names.push_back(std::string(collection.folder) + "/" + name);
        }
        closedir(folder);
        // readdir promises no order; sorting keeps the order of the tests the same from run to
        // run.
        std::sort(names.begin(), names.end());
        files.insert(files.end(), names.begin(), names.end());
    }
    return files;
}

std::string check_script()
{
    return std::string(VERDAN_SOURCE_DIR) + "/midi/kit/tests/smf_check.py";
}

TEST(MidiFilesTest, ReferenceFilesAndToolsAreInstalled)
{
    for (const Collection& collection : kCollections) {
        DIR* folder = opendir(collection.folder);
        EXPECT_NE(folder, nullptr) << collection.folder << " is missing: install the package " << collection.package;
        if (folder != nullptr)
            closedir(folder);
    }
    int status = -1;
    std::string output = run_command("/usr/bin/python3 -c 'import mido'", &status);
    EXPECT_EQ(status, 0) << "python3-mido is missing (package python3-mido): " << output;
    run_command("midicsv -u > /dev/null", &status);
    // 127 is the shell's status for a command it cannot find. Other failures pass, since this asks
    // just whether the tool is there.
    EXPECT_NE(status, 127) << "midicsv is missing (package midicsv)";
}

class MidiFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MidiFileTest, ImportPlayAndExportAgreeWithMido)
{
    const std::string original = GetParam();
    YMidiStore store;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(original.c_str(), &ref), Y_OK);
    ASSERT_EQ(store.Import(&ref), Y_OK);
    ASSERT_GT(store.CountEvents(), 0u);

    // What the player sprays, with times from its start.
    MidiRecorder recorder;
    store.Connect(&recorder);
    ASSERT_EQ(store.Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !store.IsRunning(); }, 120000000));
    // The store having stopped does not prove that the recorder has taken in the last events, so
    // their number is waited for too.
    ASSERT_TRUE(recorder.WaitFor(store.CountEvents(), 60));
    std::vector<std::string> lines = recorder.Lines();
    std::vector<uint32> times = recorder.Times();
    std::string playedPath = root_path() + "/played.txt";
    {
        // The enclosing block closes the stream, and so flushes it, before the script reads the
        // file.
        std::ofstream played(playedPath);
        for (size_t i = 0; i < lines.size(); i++) {
            if (lines[i].compare(0, 3, "on ") == 0 || lines[i].compare(0, 4, "off ") == 0)
                played << (times[i] - times[0]) << ' ' << lines[i] << '\n';
        }
    }
    int status = -1;
    std::string output
        = run_command("/usr/bin/python3 " + check_script() + " notes '" + original + "' " + playedPath, &status);
    // The exact text is compared, so a script that dies without printing OK fails here as well.
    EXPECT_EQ(output, "OK\n");

    std::string exported = root_path() + "/exported.mid";
    std::ofstream(exported).put('x');   // the writer opens an existing file
    entry_ref out;
    ASSERT_EQ(get_ref_for_path(exported.c_str(), &out), Y_OK);
    ASSERT_EQ(store.Export(&out, 1), Y_OK);
    output = run_command("/usr/bin/python3 " + check_script() + " roundtrip '" + original + "' " + exported, &status);
    EXPECT_EQ(output, "OK\n");

    // What was written reads back as the same events.
    YMidiStore again;
    ASSERT_EQ(again.Import(&out), Y_OK);
    EXPECT_EQ(again.CountEvents(), store.CountEvents() + 1);   // the leading tempo
}

// GoogleTest takes letters, digits and underscores in a parameter name, so "a-b 1.mid" becomes
// "a_b_1". The results must differ from each other: two files whose names map to the same text
// would clash.
std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(info.param.rfind('/') + 1);
    // Cutting four characters is within range because midi_files keeps names longer than ".mid".
    name = name.substr(0, name.size() - 4);
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char may hold for bytes above
        // 127.
        if (!isalnum((unsigned char)c))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, MidiFileTest, ::testing::ValuesIn(midi_files()), test_name);
// With neither folder installed the parameter list is empty, which GoogleTest would otherwise
// report as a failure of its own.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MidiFileTest);

}   // namespace

namespace {

// A store in this team plays a file into a port; a port in another team
// records it into its own store and writes it back as a file: the notes
// and controls arrive in order, each within a second of its time (the
// times are those of reading, on a loaded machine).
TEST(MidiFilesTest, FilePlaysOverTheCableIntoAnotherTeamsStore)
{
    // 40 events over 0.4 seconds: notes, a controller, a program change, a
    // pitch bend, on two channels.
    std::vector<uint8> events = {0, 0xC1, 5, 0, 0xB0, 7, 100};
    for (int i = 0; i < 18; i++) {
        uint8 key = uint8(60 + i);
        uint8 channelOn = uint8(0x90 | (i % 2));
        uint8 channelOff = uint8(0x80 | (i % 2));
        // Each event is a delta time, a status and two data bytes. Even keys go to channel 1 and
        // odd keys to channel 2; 36 deltas of 10 ticks make 360 ticks.
        events.insert(events.end(), {10, channelOn, key, 100, 10, channelOff, key, 64});
    }
    // A centred pitch bend on channel 2, then the end-of-track meta event.
    events.insert(events.end(), {0, 0xE1, 0, 0x40, 0, 0xFF, 0x2F, 0});
    // Format 0, one track, and 0x01F4 = 500 ticks per quarter note, which at the default tempo of
    // 500000 microseconds makes a tick one millisecond. The track is 7 + 144 + 8 = 159 bytes long;
    // just the low byte of its length is filled in, so the events must stay below 256 bytes.
    std::vector<uint8> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xF4,
        'M', 'T', 'r', 'k', 0, 0, 0, uint8(events.size())};
    file.insert(file.end(), events.begin(), events.end());
    std::string original = root_path() + "/cable.mid";
    std::ofstream(original, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

    std::string recorded = root_path() + "/recorded.mid";
    team_id peer = start_team(test_bin_path("midi_record_peer"), {"b", "39", recorded});
    ASSERT_GT(peer, 0);
    // Playing must wait for this, because the cable drops what is sent while nobody listens.
    ASSERT_TRUE(wait_for_line(recorded + ".ready", "ready", 30000000));

    YMidiStore store;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(original.c_str(), &ref), Y_OK);
    ASSERT_EQ(store.Import(&ref), Y_OK);
    // Two opening events, 36 note events and the pitch bend; the reader hands no end-of-track
    // event to its sink. The count given to the peer above must match.
    ASSERT_EQ(store.CountEvents(), 39u);
    YMidiPort port("loopback/a");
    ASSERT_EQ(port.InitCheck(), Y_OK);
    store.Connect(&port);
    ASSERT_EQ(store.Start(), Y_OK);
    status_t exit = -1;
    ASSERT_EQ(wait_team(peer, 60000000, &exit), Y_OK);
    ASSERT_EQ(exit, 0);

    int status = -1;
    // Compares the messages pairwise with their times set to 0, then the running times t and u.
    // Subtracting b[0].time takes out the silence the peer recorded before the first event, so a
    // recording that begins 0.4 seconds late still agrees.
    std::string output = run_command("/usr/bin/python3 -c \"import mido, sys\n"
        "a = [m for m in mido.MidiFile(sys.argv[1]) if not m.is_meta]\n"
        "b = [m for m in mido.MidiFile(sys.argv[2]) if not m.is_meta]\n"
        "assert len(a) == len(b), (len(a), len(b))\n"
        "t = u = 0.0\n"
        "for x, y in zip(a, b):\n"
        "    t += x.time; u += y.time\n"
        "    assert x.copy(time=0) == y.copy(time=0), (x, y)\n"
        "    assert abs((u - b[0].time) - t) < 1.0, (t, u)\n"
        "print('OK')\" " + original + " " + recorded, &status);
    EXPECT_EQ(output, "OK\n");
}

}   // namespace
