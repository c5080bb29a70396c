// The text printer: its lines for every kind of event, and its clock.

#include <tonal/MidiText.h>

#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// These tests judge the text printer by what it writes to standard output. One calls its hooks
// directly and compares the whole text, one sprays events through a connection and checks that
// lines appear when due, and one checks that a started printer's run ends. Output is diverted to
// stdout.txt under the test root while a CapturedOutput lives, and calling its Text() ends the
// diversion, so everything under test must be printed before that call.
class Producer : public YMidi {
public:
    using YMidi::SprayNoteOn;
    using YMidi::SpraySystemRealTime;
    using YMidi::SprayTempoChange;
};

// Sends the standard output to a file while it lives.
class CapturedOutput {
public:
    CapturedOutput() : fPath(root_path() + "/stdout.txt")
    {
        // Text still buffered from before belongs to the real output, so it is pushed out before
        // the descriptor is switched.
        fflush(stdout);
        fSaved = dup(STDOUT_FILENO);
        int fd = open(fPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~CapturedOutput() { Restore(); }
    std::string Text()
    {
        Restore();
        return read_file(fPath);
    }

private:
    // Both Text() and the destructor come here, and fSaved at -1 makes the second call do nothing.
    // The flush must precede dup2: buffered lines would otherwise go to the real output and be
    // absent from the file Text() reads.
    void Restore()
    {
        if (fSaved < 0)
            return;
        fflush(stdout);
        dup2(fSaved, STDOUT_FILENO);
        close(fSaved);
        fSaved = -1;
    }
    std::string fPath;
    int fSaved = -1;
};

uint32 now_ms()
{
    return uint32(system_time() / 1000);
}

TEST(MidiTextTest, PrintsEveryKindOfEvent)
{
    YMidiText text;
    CapturedOutput output;
    uint32 start = now_ms();
    text.ResetTimer(true);   // now: `start` or a millisecond after
    text.NoteOff(1, 60, 64, start);
    text.NoteOn(16, 127, 1, start);
    text.KeyPressure(2, 3, 4, start);
    text.ControlChange(3, 7, 100, start);
    text.ProgramChange(4, 19, start);
    text.ChannelPressure(5, 33, start);
    text.PitchBend(6, 0, 64, start);
    text.SystemCommon(0xF2, 1, 2, start);
    text.SystemRealTime(0xF8, start);
    // Forty bytes, A0 to C7, fill exactly two printed rows of twenty.
    unsigned char data[40];
    for (int i = 0; i < 40; i++)
        data[i] = (unsigned char)(0xA0 + i);
    text.SystemExclusive(data, 40, start);
    text.SystemExclusive(nullptr, 0, start);
    text.TempoChange(120, start);
    std::string printed = output.Text();
    std::string t = "0: ";
    std::string expected = t + "Y_NOTE OFF; channel = 1, note = 60, velocity = 64\n"
        + t + "Y_NOTE ON; channel = 16, note = 127, velocity = 1\n"
        + t + "KEY PRESSURE; channel = 2, note = 3, pressure = 4\n"
        + t + "CONTROL CHANGE; channel = 3, control = 7, value = 100\n"
        + t + "PROGRAM CHANGE; channel = 4, program = 19\n"
        + t + "CHANNEL PRESSURE; channel = 5, pressure = 33\n"
        + t + "PITCH BEND; channel = 6, lsb = 0, msb = 64\n"
        + t + "SYSTEM COMMON; status = 242, data1 = 1, data2 = 2\n"
        + t + "SYSTEM REAL TIME; status = 248\n"
        + t + "SYSTEM EXCLUSIVE;\n"
        " A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3\n"
        " B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 C3 C4 C5 C6 C7\n"
        "\n"
        + t + "SYSTEM EXCLUSIVE;\n\n";
    // When the clock moved on in between, the events lie a millisecond
    // before the start: the difference prints unsigned.
    std::string alternative = expected;
    // If the timer was reset at start + 1, an event at start gives -1, which prints as 4294967295.
    std::string later = std::to_string(uint32(-1)) + ": ";
    // Only a "0: " at the start of a line is a time stamp. For a match elsewhere, the else branch
    // takes back all but one of the characters the loop step adds, so the search resumes one
    // character further on.
    for (size_t at = 0; (at = alternative.find(t, at)) != std::string::npos; at += later.size()) {
        if (at == 0 || alternative[at - 1] == '\n')
            alternative.replace(at, t.size(), later);
        else
            at -= later.size() - 1;
    }
    EXPECT_TRUE(printed == expected || printed == alternative) << printed;
}

TEST(MidiTextTest, FirstEventSetsTheStartAndLinesWaitUntilDue)
{
    YMidiText text;
    Producer producer;
    producer.Connect(&text);
    CapturedOutput output;
    text.ResetTimer(false);
    uint32 first = now_ms() + 300;
    bigtime_t sent = system_time();
    producer.SprayNoteOn(1, 60, 100, first);
    producer.SprayNoteOn(1, 62, 100, first + 50);
    producer.SprayTempoChange(100, first + 60);   // prints nothing
    producer.SpraySystemRealTime(0xFC, first + 60);
    // The file is read by its path here, because output.Text() would end the capture before the
    // later lines are printed.
    ASSERT_TRUE(wait_until([&] { return read_file(root_path() + "/stdout.txt").find("REAL TIME") != std::string::npos; },
        30000000));
    // The last event is due 360 ms after the clock was read; the bound of 340 leaves room for
    // rounding to milliseconds.
    EXPECT_GE(system_time() - sent, 340000);   // printed when due, not before
    // The first event sets the start to the earlier of its time and the
    // moment it came (here: when it came, a little under 300 ms before it).
    unsigned int firstAt = 0, secondAt = 0, thirdAt = 0;
    std::string printed = output.Text();
    ASSERT_EQ(sscanf(printed.c_str(),
                  "%u: Y_NOTE ON; channel = 1, note = 60, velocity = 100\n"
                  "%u: Y_NOTE ON; channel = 1, note = 62, velocity = 100\n"
                  "%u: SYSTEM REAL TIME; status = 252\n",
                  &firstAt, &secondAt, &thirdAt),
        3)
        << printed;
    EXPECT_LE(firstAt, 300u);
    // The stamps differ exactly as the event times do, whatever the start was: a first stamp of
    // 298 requires 348 and 358.
    EXPECT_EQ(secondAt, firstAt + 50);
    EXPECT_EQ(thirdAt, firstAt + 60);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3);
}

TEST(MidiTextTest, StartRunsNothing)
{
    YMidiText text;
    ASSERT_EQ(text.Start(), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !text.IsRunning(); }, 30000000));
}

}   // namespace
