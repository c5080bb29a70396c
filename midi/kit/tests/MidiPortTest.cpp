// MIDI ports over the loopback cable of the MIDI driver: the parser and the
// output bytes against a raw peer in another team, opening rules, the device
// list, and reads that end when a port closes.

#include "MidiRecorder.h"

#include <tonal/MidiPort.h>

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace verdan_test;

namespace {

const bigtime_t kTimeout = 30000000;

// The using declaration gives SprayNoteOn public access here, so that a test can call it from
// outside the class.
class Producer : public YMidi {
public:
    using YMidi::SprayNoteOn;
};

// Splits on any run of white space, so the leading blank that repeat_bytes produces adds no empty
// entry.
std::vector<std::string> split_hex(const std::string& hex)
{
    std::vector<std::string> bytes;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        bytes.push_back(byte);
    return bytes;
}

// Runs the peer that writes `hex` into end b, so that end a reads it.
void send_from_peer(const std::string& hex)
{
    // The argument list is built by a lambda called on the spot. A failing ASSERT in this function
    // returns from the helper, not from the test that called it.
    team_id peer = start_team(test_bin_path("midi_port_peer"), [&] {
        std::vector<std::string> args = {"send", "b"};
        for (const std::string& byte : split_hex(hex))
            args.push_back(byte);
        return args;
    }());
    ASSERT_GT(peer, 0);
    status_t exit = -1;
    // Once the peer has exited, its write is done, so the bytes of two successive calls cannot
    // mix.
    ASSERT_EQ(wait_team(peer, kTimeout, &exit), Y_OK);
    ASSERT_EQ(exit, 0);
}

// Gives " 00 01 02" for a count of 3. The values start again at 0 after 127, since a byte from
// 0x80 up would be read as a status and end the system exclusive message.
std::string repeat_bytes(int count)
{
    std::string hex;
    for (int i = 0; i < count; i++) {
        char byte[4];
        snprintf(byte, sizeof(byte), " %02X", i & 0x7F);
        hex += byte;
    }
    return hex;
}

// One parser input as hex bytes, and the lines the recorder must hold afterwards. Channels count
// from 1 and channel data is decimal, so 90 3C 40 becomes "on 1 60 64"; an "sx" line has the
// length and then at most the first four bytes in hex.
struct ParserCase {
    const char* name;
    std::string input;
    std::vector<std::string> events;
};

TEST(MidiPortTest, ParserTurnsAnotherTeamsBytesIntoEvents)
{
    // A real time byte is reported before the message it interrupts, because that message is still
    // waiting for its data. FF also drops the running status, which leaves the 3C 40 after it
    // without an event. F5 takes one data byte, or two when the first is 7E.
    const ParserCase cases[] = {
        {"running status", "90 3C 40 3C 00", {"on 1 60 64", "on 1 60 0"}},
        {"real time inside a message", "90 3C F8 40", {"rt F8", "on 1 60 64"}},
        {"active sensing dropped", "FE 99 24 7F", {"on 10 36 127"}},
        {"reset clears running status", "90 3C 40 FF 3C 40", {"on 1 60 64", "rt FF"}},
        {"data before any status", "3C 40 45", {}},
        {"song position", "F2 10 20", {"sc F2 16 32"}},
        {"time code and song select", "F1 33 F3 05", {"sc F1 51 0", "sc F3 5 0"}},
        {"tune request", "F6", {"sc F6 0 0"}},
        {"F5 with and without 7E", "F5 7E 01 F5 12", {"sc F5 126 1", "sc F5 18 0"}},
        {"F4 and data after F7", "F4 01 F7 01 02", {}},
        {"program change, running", "C5 10 11", {"pc 6 16", "pc 6 17"}},
        {"channel pressure", "D0 40", {"cp 1 64"}},
        {"two-byte channel kinds", "80 3C 40 A2 3C 10 B1 07 64 E3 00 40",
            {"off 1 60 64", "kp 3 60 16", "cc 2 7 100", "pb 4 0 64"}},
        {"system exclusive of 600 bytes", "F0" + repeat_bytes(600) + " F7", {"sx 600 00 01 02 03"}},
        {"real time inside system exclusive", "F0 01 02 F8 03 F7", {"rt F8", "sx 3 01 02 03"}},
        {"status ends system exclusive", "F0 05 06 90 3C 40", {"sx 2 05 06", "on 1 60 64"}},
    };
    // The same port and recorder serve all the cases, so this also covers starting a port again
    // after Stop.
    YMidiPort port("loopback/a");
    ASSERT_EQ(port.InitCheck(), Y_OK);
    MidiRecorder recorder;
    port.Connect(&recorder);
    for (const ParserCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        ASSERT_EQ(port.Start(), Y_OK);
        // FC (stop, real time) marks the end of the case.
        send_from_peer(c.input + " FC");
        // The closing FC gives the cases without events something to wait for. As it is sent last,
        // whatever the input produced stands before it, and comparing the whole list also catches
        // events too many.
        std::vector<std::string> expected = c.events;
        expected.push_back("rt FC");
        ASSERT_TRUE(recorder.WaitFor(expected.size()));
        EXPECT_EQ(recorder.Lines(), expected);
        port.Stop();
        // Stop does not wait for the run thread; the next case must not call Start while it is
        // still running.
        ASSERT_TRUE(wait_until([&] { return !port.IsRunning(); }, kTimeout));
    }
}

TEST(MidiPortTest, HooksWriteTheirBytesToAnotherTeam)
{
    std::string file = root_path() + "/received";
    // The channel goes into the low half of the status less one: NoteOn on channel 16 gives 9F.
    // The groups stand in the order of the calls below, and calls that must write nothing have no
    // group.
    const std::string expected
        = "80 3C 40 9F 7F 01 A1 03 04 B2 07 64 C3 13 D4 21 E5 7F 40 F0 01 02 03 F7 "
          "F1 05 F2 01 02 F3 07 F5 7E 03 F5 04 F6 F8 95 24 70";
    // 41 bytes. The peer exits after reading exactly that many, so a missing byte shows as a
    // timeout and a surplus one as a shifted text.
    size_t count = split_hex(expected).size();
    team_id peer = start_team(test_bin_path("midi_port_peer"), {"receive", "b", std::to_string(count), file});
    ASSERT_GT(peer, 0);
    // The peer has to be listening before the first hook is called, or the first bytes would be
    // lost.
    ASSERT_TRUE(wait_for_line(file + ".ready", "ready", kTimeout));

    YMidiPort port("loopback/a");
    ASSERT_EQ(port.InitCheck(), Y_OK);
    port.NoteOff(1, 60, 64, 0);
    port.NoteOn(16, 127, 1, 0);
    port.KeyPressure(2, 3, 4, 0);
    port.ControlChange(3, 7, 100, 0);
    port.ProgramChange(4, 19, 0);
    port.ChannelPressure(5, 33, 0);
    port.PitchBend(6, 0x7F, 0x40, 0);
    unsigned char data[3] = {1, 2, 3};
    port.SystemExclusive(data, 3, 0);
    // An empty message and a null pointer write nothing, not even F0 F7: the expected bytes hold a
    // single F0.
    port.SystemExclusive(data, 0, 0);
    port.SystemExclusive(nullptr, 3, 0);
    // The status decides how many data bytes go out: F1 and F3 send one, F2 two, F6 none. The 6
    // here is dropped.
    port.SystemCommon(0xF1, 5, 6, 0);
    port.SystemCommon(0xF2, 1, 2, 0);
    port.SystemCommon(0xF3, 7, 8, 0);
    // F4 writes nothing, and neither does 0x90 below, which is no system common status.
    port.SystemCommon(0xF4, 1, 2, 0);
    // F5 sends its second data byte when the first is 0x7E; in the next call the 9 is dropped.
    port.SystemCommon(0xF5, 0x7E, 3, 0);
    port.SystemCommon(0xF5, 4, 9, 0);
    port.SystemCommon(0xF6, 1, 2, 0);
    port.SystemCommon(0x90, 1, 2, 0);
    port.SystemRealTime(0xF8, 0);
    // A producer's spray reaches the port's inflow thread, which writes it.
    Producer producer;
    producer.Connect(&port);
    // Comes after the direct calls because it is written from another thread, and its bytes are
    // expected last.
    producer.SprayNoteOn(6, 0x24, 0x70, 0);

    status_t exit = -1;
    ASSERT_EQ(wait_team(peer, kTimeout, &exit), Y_OK);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(read_file(file), expected + "\n");
}

TEST(MidiPortTest, NamesOpenBelowTheMidiFolderOrAsPaths)
{
    YMidiPort unopened;
    EXPECT_EQ(unopened.InitCheck(), Y_NO_INIT);
    YMidiPort relative("loopback/b");
    EXPECT_EQ(relative.InitCheck(), Y_OK);
    YMidiPort absolute("/dev/midi/loopback/b");
    EXPECT_EQ(absolute.InitCheck(), Y_OK);
    YMidiPort missing("nothing/here");
    EXPECT_EQ(missing.InitCheck(), Y_ENTRY_NOT_FOUND);
    // Start hands back the error of the failed open.
    EXPECT_EQ(missing.Start(), Y_ENTRY_NOT_FOUND);
    EXPECT_FALSE(missing.IsRunning());
    // A failed open keeps the path; a new one replaces it.
    EXPECT_EQ(missing.Open("loopback/a"), Y_OK);
    EXPECT_EQ(missing.InitCheck(), Y_OK);
}

TEST(MidiPortTest, DevicesAreListedRelativeToTheMidiFolder)
{
    YMidiPort port;
    int32 count = port.CountDevices();
    std::vector<std::string> names;
    for (int32 i = 0; i < count; i++) {
        char name[256];
        ASSERT_EQ(port.GetDeviceName(i, name, sizeof(name)), Y_OK);
        names.push_back(name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "loopback/a"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "loopback/b"), names.end());
    char small[16];
    // Valid indexes run from 0 to count - 1, so count itself is the first bad one.
    EXPECT_EQ(port.GetDeviceName(count, small, sizeof(small)), Y_BAD_INDEX);
    EXPECT_EQ(port.GetDeviceName(-1, small, sizeof(small)), Y_BAD_INDEX);
    int32 index = int32(std::find(names.begin(), names.end(), "loopback/a") - names.begin());
    char exact[10];   // "loopback/a" is 10 characters: no room for the zero
    EXPECT_EQ(port.GetDeviceName(index, exact, sizeof(exact)), Y_NAME_TOO_LONG);
    // Ten characters and the closing zero.
    char enough[11];
    EXPECT_EQ(port.GetDeviceName(index, enough, sizeof(enough)), Y_OK);
    EXPECT_STREQ(enough, "loopback/a");
}

TEST(MidiPortTest, DeviceWalkFollowsNoFolderLinks)
{
    YMidiPort first;
    ASSERT_GE(first.CountDevices(), 2);   // publishes the nodes
    // A link back up the tree and a chain of folders deeper than any device.
    std::string folder = system_path("/dev/midi");
    // A walk that followed this link would come back to the midi folder and go round again.
    ASSERT_EQ(symlink("..", (folder + "/up").c_str()), 0);
    std::string deep = folder;
    for (int i = 0; i < 12; i++) {
        deep += "/d";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    YMidiPort port;
    int32 count = port.CountDevices();
    std::vector<std::string> names;
    for (int32 i = 0; i < count; i++) {
        // Larger than in the other tests, to leave room for names from the deep folders.
        char name[1024];
        ASSERT_EQ(port.GetDeviceName(i, name, sizeof(name)), Y_OK);
        names.push_back(name);
    }
    // Exactly one: the real device is still found, and found once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "loopback/a"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "up"), 0);
    unlink((folder + "/up").c_str());
}

TEST(MidiPortTest, StopEndsTheRunThreadBlockedInItsRead)
{
    YMidiPort port("loopback/a");
    ASSERT_EQ(port.Start(), Y_OK);
    ASSERT_TRUE(port.IsRunning());
    snooze(20000);   // let it block in its read (the test holds either way)
    // Nothing is sent in this test, so the read gets no byte that could end it.
    port.Stop();
    EXPECT_TRUE(wait_until([&] { return !port.IsRunning(); }, kTimeout));
    port.Close();
}

TEST(MidiPortTest, CloseFromAnotherThreadEndsABlockedRead)
{
    int fd = sys_open("/dev/midi/loopback/b", O_RDONLY);
    ASSERT_GE(fd, 0);
    // Starts above zero, so that the last check can pass just when the read itself has returned an
    // error.
    std::atomic<ssize_t> result{1};
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        unsigned char byte;
        // Stored before finished is set, so whoever sees finished also sees the result.
        result = sys_read(fd, &byte, 1);
        finished = true;
    });
    snooze(20000);
    // Shows that the read is really waiting; otherwise closing the descriptor would prove nothing.
    EXPECT_FALSE(finished);
    sys_close(fd);
    EXPECT_TRUE(wait_until([&] { return finished.load(); }, kTimeout));
    // The thread uses locals of this test by reference and must end before they go; destroying a
    // thread that was not joined would also end the program.
    reader.join();
    EXPECT_LT(result, 0);
}

TEST(MidiPortTest, OneReaderPerEndAndNothingHeardBeforeListening)
{
    // Bytes sent while nobody listens are gone, like on a cable.
    send_from_peer("90 01 02");
    int first = sys_open("/dev/midi/loopback/a", O_RDONLY);
    ASSERT_GE(first, 0);
    // A second reader on the same end is refused while the first is open.
    EXPECT_LT(sys_open("/dev/midi/loopback/a", O_RDONLY), 0);
    EXPECT_EQ(errno, Y_BUSY);
    send_from_peer("80 03 04");
    unsigned char bytes[3] = {};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(sys_read(first, bytes + i, 1), 1);
    // 0x80 and not 0x90: the message sent before the open did not wait in the cable.
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x03);
    sys_close(first);
    // Closing the first descriptor frees the end for a new reader.
    int again = sys_open("/dev/midi/loopback/a", O_RDONLY);
    EXPECT_GE(again, 0);
    sys_close(again);
}

// A port set to fail to open (hwctl's open_fail) opens neither for reading
// nor for writing, the other end still opens, and clearing the setting
// gives the port back.
TEST(MidiPortTest, APortSetToFailDoesNotOpenUntilCleared)
{
    const char* node = "/dev/midi/loopback/a";
    ASSERT_EQ(set_device_setting(node, "open_fail", "on"), Y_OK);
    for (int mode : {O_RDONLY, O_WRONLY, O_RDWR}) {
        SCOPED_TRACE(mode);
        // Cleared on each round, so that an error left by the previous mode cannot satisfy the
        // check.
        errno = 0;
        EXPECT_LT(sys_open(node, mode), 0);
        EXPECT_EQ(errno, Y_IO_ERROR);
    }
    YMidiPort failing("loopback/a");
    EXPECT_EQ(failing.InitCheck(), Y_IO_ERROR);
    EXPECT_EQ(failing.Start(), Y_IO_ERROR);
    EXPECT_FALSE(failing.IsRunning());
    YMidiPort other("loopback/b");
    EXPECT_EQ(other.InitCheck(), Y_OK);

    ASSERT_EQ(set_device_setting(node, "open_fail", ""), Y_OK);
    // The same object recovers through Open; it need not be built anew after a failure.
    EXPECT_EQ(failing.Open("loopback/a"), Y_OK);
    int fd = sys_open(node, O_RDWR);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        sys_close(fd);
}

}   // namespace

namespace {

TEST(MidiPortTest, SystemExclusiveBeyondTheCapIsDropped)
{
    YMidiPort port("loopback/a");
    MidiRecorder recorder;
    port.Connect(&recorder);
    ASSERT_EQ(port.Start(), Y_OK);
    // A message one byte over the cap, one at the cap, then a note.
    uint32 cap = YMidiPort::kMaxSystemExclusive;
    EXPECT_LE(cap, 1024u * 1024u);
    // The lengths count the data bytes alone; the peer adds F0 and F7 around them, so the cap
    // applies to what lies between.
    team_id peer = start_team(test_bin_path("midi_port_peer"),
        {"exclusive", "b", std::to_string(cap + 1), std::to_string(cap)});
    ASSERT_GT(peer, 0);
    status_t exit = -1;
    ASSERT_EQ(wait_team(peer, 120000000, &exit), Y_OK);
    ASSERT_EQ(exit, 0);
    // Three messages are sent but two are awaited, as the oversized one gives no event. The
    // message at the cap and the note show that the parser finds its place again after dropping
    // one.
    ASSERT_TRUE(recorder.WaitFor(2, 120));
    // The parentheses around the vector are needed because the preprocessor would take the comma
    // inside the braces for one between macro arguments.
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"sx " + std::to_string(cap) + " 00 01 02 03", "on 1 60 64"}));
}

}   // namespace
