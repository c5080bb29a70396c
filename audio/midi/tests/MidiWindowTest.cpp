// Midi as a person uses it, across processes: the program runs in the
// headless display server beside Soundhub; the test drives it with the
// display controls only, hears its MIDI port output on the far end of the
// loopback cable, and finds the synthesizer's sound in the card's WAV
// recording.

#include "MidiRecorder.h"
#include "SmfBytes.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Entry.h"
#include "InterfaceDefs.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "tonal/MidiPort.h"

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>
#include <map>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;
using namespace smf_bytes;

namespace {

// A one-track song at 120 beats a minute, 96 ticks a beat: violin on
// channel 1, then `notes` quarter notes (0.5 s apart) from note 60 up, with
// a drum kit program 26 (no kit has it) on channel 10 first.
std::string Song(int notes = 4)
{
    std::string body = kTempo120 + Vlq(0) + "\xC0\x28" + Vlq(0) + "\xC9\x1A";
    for (int i = 0; i < notes; i++)
        body += Vlq(0) + "\x90" + char(60 + i) + "\x5A" + Vlq(96) + "\x80" + char(60 + i) + '\0';
    return OneTrack(body + kEndOfTrack);
}

class MidiWinWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(fScreen), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    std::string WriteSong(const std::string& name, const std::string& bytes)
    {
        std::string path = root_path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Open(const std::string& bytes = Song(), const char* name = "song.mid")
    {
        fTeam = start_team(bin_path("Midi"), {WriteSong(name, bytes)});
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow(name, 30000000, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    }
    ViewInfo View(const char* name)
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, fWindow, name, &view)) << name;
        return view;
    }
    YPoint At(float x, float y) const { return YPoint(fWindow.frame.left + x, fWindow.frame.top + y); }
    void Click(const char* view)
    {
        ASSERT_EQ(fControl.Click(view_middle(fControl, fWindow, view)), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // Chooses an item of the output menu; the field then shows `shown`
    // (the output in use: the item chosen, unless it fails).
    void ChooseOutput(const std::string& label, std::string shown = "")
    {
        if (shown.empty())
            shown = label;
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(fWindow, &views), Y_OK);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == "Output Menu") {
                const YRect f = views[i + 1].frame;
                ASSERT_EQ(fControl.Click(At((f.left + f.right) / 2, (f.top + f.bottom) / 2)), Y_OK);
            }
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow("Output Selection", 20000000, &menu), Y_OK);
        ASSERT_EQ(fControl.Sync(menu), Y_OK);
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == label) {
                    const YRect f = item.frame;
                    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (f.left + f.right) / 2,
                                  menu.frame.top + (f.top + f.bottom) / 2)),
                        Y_OK);
                    // The choice reaches the window before its menu goes.
                    ASSERT_TRUE(WaitFor([&] { return !MenuShowing(); }));
                    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
                    // The field shows the output in use once it is switched.
                    ASSERT_TRUE(WaitFor([&] { return OutputShown() == shown; })) << OutputShown();
                    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
                    return;
                }
        FAIL() << "no output " << label;
    }
    bool MenuShowing()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::any_of(windows.begin(), windows.end(),
            [](const WindowInfo& w) { return w.title == "Output Selection" && !w.hidden; });
    }
    std::string OutputShown() { return menu_field_label(fControl, fWindow, "Output Menu"); }
    bool MenuEnabled()
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views);
        for (const ViewInfo& v : views)
            if (v.name == "Output Menu")
                return !v.disabled;
        return false;
    }
    // Space plays; the output menu goes off while it does.
    void PressSpace()
    {
        ASSERT_EQ(fControl.Type(" "), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return !MenuEnabled(); }));
    }
    // `heard` listens at the loopback cable's far end.
    void Listen(YMidiPort& far, MidiRecorder& heard)
    {
        ASSERT_EQ(far.InitCheck(), Y_OK);
        far.Connect(&heard);
        ASSERT_EQ(far.Start(), Y_OK);
    }
    // Plays the open song to the loopback cable's near end: `heard` listens
    // at the far end. fPressed: the time (on the clock of heard's times)
    // just before Space went, the earliest the song can begin.
    void PlayToThePort(YMidiPort& far, MidiRecorder& heard)
    {
        ASSERT_NO_FATAL_FAILURE(Listen(far, heard));
        ChooseOutput("loopback/a");
        fPressed = uint32(system_time() / 1000);
        PressSpace();
    }
    // How long after the press an event heard at `time` came, in ms.
    int32 SincePressed(uint32 time) const { return int32(time - fPressed); }
    // Stop and rewind: the transport bar's stop part, found where the group
    // stands now, pressed until the bar is back at 0 (`events`: the song's, its end of
    // track not among them).
    void StopAndRewind(int32 events)
    {
        const ViewInfo bar = View("sequenceBar");
        const float track = bar.frame.Width() - 43 - 1;
        // A group that moved on between the look and the click takes a
        // click beside it as a seek: look and press again.
        auto rewound = [&] { return MenuEnabled() && Value("sequenceBar") == "0"; };
        for (int attempt = 0; attempt < 10 && !rewound(); attempt++) {
            const int32 v = atoi(Value("sequenceBar").c_str());
            const int32 left = events > 1 ? int32(float(v) / float(events - 1) * track) : 0;
            ASSERT_EQ(fControl.Click(At(bar.frame.left + left + 7, bar.frame.top + 9)), Y_OK);
            ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
            wait_until(rewound, 5000000);
        }
        ASSERT_EQ(Value("sequenceBar"), "0");
        ASSERT_TRUE(MenuEnabled());
    }
    // The sum of squares of every sample the card has recorded.
    double RecordedEnergy()
    {
        const std::string data = read_file(system_path("/var/sound/output.wav"));
        double sum = 0;
        for (size_t i = 44; i + 1 < data.size(); i += 2) {
            const int16 s = int16(uint8(data[i]) | uint8(data[i + 1]) << 8);
            sum += double(s) * s;
        }
        return sum;
    }
    bool WaitFor(const std::function<bool()>& condition) { return wait_until(condition, 30000000); }
    std::string Value(const char* view) { return View(view).value; }

    std::string fScreen = "800x600";
    uint32 fPressed = 0;
    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

TEST_F(MidiWinWindow, OpensTheFileWithItsSixteenStrips)
{
    Open();
    EXPECT_EQ(fWindow.frame.Width(), 760);
    EXPECT_EQ(fWindow.frame.Height(), 380);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    std::map<std::string, ViewInfo> byName;
    for (const ViewInfo& v : views)
        byName[v.name] = v;
    for (const char* kind : {"fader", "pan", "mute", "solo", "meter", "keys"})
        for (int ch = 1; ch <= 16; ch++)
            EXPECT_EQ(byName.count(std::string(kind) + " " + std::to_string(ch)), 1u) << kind << ch;
    EXPECT_EQ(byName["fader 16"].frame, YRect(696, 85, 735, 244));
    EXPECT_EQ(byName["fader 1"].value, "100");
    EXPECT_EQ(byName["pan 1"].value, "64");
    EXPECT_EQ(byName["keyboard"].frame, YRect(5, 303, 754, 374));
    EXPECT_EQ(byName["sequenceBar"].value, "0");
    // The song's tempo in the field.
    EXPECT_EQ(byName["BPM-Entry"].text, "120");
    // The output field keeps its 50-pixel frame, too narrow for "Synth"
    // beside its arrow in this system's font.
    EXPECT_TRUE(labels_fit(fControl, fWindow, {"Synth"}));
}

// The song through the loopback cable: the channel reset before it, the
// volumes, its events in order and none before its time; then mute and
// solo as control change 7, and the keyboard's notes on channel 1.
TEST_F(MidiWinWindow, PlaysThroughAPortWithMuteSoloAndTheKeyboard)
{
    Open();
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(PlayToThePort(far, heard));
    // 16 x (program 0, controller 121), 16 volumes, violin, 4 x (on, off).
    const size_t expected = 32 + 16 + 1 + 8;
    ASSERT_TRUE(heard.WaitFor(expected, 60)) << heard.Count() << " events heard";
    std::vector<std::string> lines = heard.Lines();
    std::vector<uint32> times = heard.Times();
    for (int ch = 1; ch <= 16; ch++) {
        EXPECT_EQ(lines[size_t(2 * (ch - 1))], "pc " + std::to_string(ch) + " 0");
        EXPECT_EQ(lines[size_t(2 * (ch - 1) + 1)], "cc " + std::to_string(ch) + " 121 0");
        EXPECT_EQ(lines[size_t(32 + ch - 1)], "cc " + std::to_string(ch) + " 7 100");
    }
    // The program change of channel 10 goes out as the song has it.
    std::vector<size_t> ons;
    bool violin = false;
    for (size_t i = 48; i < lines.size(); i++) {
        violin |= lines[i] == "pc 1 40";
        if (lines[i].rfind("on 1 ", 0) == 0)
            ons.push_back(i);
    }
    EXPECT_TRUE(violin);
    ASSERT_EQ(ons.size(), 4u);
    // The notes are 500 ms apart from the song's begin, which is no
    // earlier than the press. How late each comes is the scheduling of the
    // machine's threads, not the player's: no bound is set on it.
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(lines[ons[i]], "on 1 " + std::to_string(60 + i) + " 90");
        EXPECT_GE(SincePressed(times[ons[i]]), int32(500 * i)) << "note " << i;
    }
    // The song ends stopped; the window shows channel 1's violin and the
    // drum program no kit has as "Standard Drums" (cut to its cell).
    EXPECT_TRUE(WaitFor([&] {
        std::string labels = View("LabelView").text;
        return labels.rfind("Violin\n", 0) == 0 && labels.find("\nStand...\n") != std::string::npos;
    })) << View("LabelView").text;
    EXPECT_TRUE(WaitFor([&] { return View("meter 1").value == "0"; }));
    // The stop's all notes off, 132 ms after the last event.
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> lines = heard.Lines();
        return std::find(lines.begin(), lines.end(), "cc 16 123 0") != lines.end();
    }));

    heard.Clear();
    Click("mute 1");
    ASSERT_TRUE(heard.WaitFor(1));
    EXPECT_EQ(heard.Lines()[0], "cc 1 7 0");
    EXPECT_EQ(Value("mute 1"), "1");
    heard.Clear();
    Click("solo 2");
    ASSERT_TRUE(heard.WaitFor(16));
    lines = heard.Lines();
    for (int ch = 1; ch <= 16; ch++)
        EXPECT_EQ(lines[size_t(ch - 1)], "cc " + std::to_string(ch) + " 7 " + (ch == 2 ? "100" : "0"));
    // A second solo switches the first off.
    heard.Clear();
    Click("solo 5");
    ASSERT_TRUE(heard.WaitFor(16));
    EXPECT_EQ(heard.Lines()[4], "cc 5 7 100");
    EXPECT_EQ(heard.Lines()[1], "cc 2 7 0");
    EXPECT_EQ(Value("solo 2"), "0");
    EXPECT_EQ(Value("solo 5"), "1");

    // The keyboard plays on channel 1 now that an output was chosen:
    // middle C, its white part below the black keys.
    heard.Clear();
    const ViewInfo keyboard = View("keyboard");
    ASSERT_EQ(fControl.Click(At(keyboard.frame.left + 355, keyboard.frame.top + 60)), Y_OK);
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(heard.Lines()[0], "on 1 60 100");
    EXPECT_EQ(heard.Lines()[1], "off 1 60 64");
    far.Stop();
}

// A two-track file made by csvmidi (midicsv), its tempo changed from 120
// to 150 beats a minute after four beats, played to the loopback port: the
// program changes and the notes come in the file's order, none before its
// time in the file counted from the press (a tempo read too fast brings
// the later notes early), and the window shows the new tempo once the song
// reaches it. An event can only be late, by the scheduling of the player's
// threads and of the test's reader: how late is the machine's load, so no
// bound is set on it (the times the player stamps, tempo change included,
// are checked exactly by the store's own tests).
TEST_F(MidiWinWindow, ACsvmidiSongReachesThePortOnTime)
{
    ASSERT_TRUE(have_tool("csvmidi", "midicsv"));
    const std::string csv = root_path() + "/song.csv", midi = root_path() + "/csv.mid";
    std::ofstream(csv) << "0, 0, Header, 1, 2, 480\n"
                          "1, 0, Start_track\n"
                          "1, 0, Tempo, 500000\n"
                          "1, 1920, Tempo, 400000\n"
                          "1, 3840, End_track\n"
                          "2, 0, Start_track\n"
                          "2, 0, Program_c, 0, 40\n"
                          "2, 0, Program_c, 1, 73\n"
                          "2, 240, Note_on_c, 0, 60, 90\n"
                          "2, 360, Note_off_c, 0, 60, 0\n"
                          "2, 720, Note_on_c, 0, 64, 90\n"
                          "2, 960, Note_off_c, 0, 64, 0\n"
                          "2, 1680, Note_on_c, 1, 67, 80\n"
                          "2, 2160, Note_off_c, 1, 67, 0\n"
                          "2, 2160, Note_on_c, 1, 72, 100\n"
                          "2, 2400, Note_off_c, 1, 72, 0\n"
                          "2, 3120, Note_on_c, 0, 48, 70\n"
                          "2, 3600, Note_off_c, 0, 48, 0\n"
                          "2, 3840, End_track\n"
                          "0, 0, End_of_file\n";
    CommandRun run = run_shell("csvmidi " + csv + " " + midi + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    // The file's times in milliseconds: 480 ticks a beat, 500 ms a beat up
    // to tick 1920, 400 ms after.
    auto at = [](int ticks) { return ticks <= 1920 ? ticks * 500.0 / 480 : 2000 + (ticks - 1920) * 400.0 / 480; };
    const struct {
        const char* line;
        int ticks;
    } notes[] = {
        {"on 1 60 90", 240}, {"off 1 60", 360}, {"on 1 64 90", 720}, {"off 1 64", 960}, {"on 2 67 80", 1680},
        {"off 2 67", 2160}, {"on 2 72 100", 2160}, {"off 2 72", 2400}, {"on 1 48 70", 3120}, {"off 1 48", 3600},
    };
    Open(read_file(midi), "csv.mid");
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(PlayToThePort(far, heard));
    // 16 x (program 0, controller 121), 16 volumes, two programs, the notes.
    const size_t expected = 32 + 16 + 2 + std::size(notes);
    ASSERT_TRUE(heard.WaitFor(expected, 60)) << heard.Count() << " events heard";
    const std::vector<std::string> lines = heard.Lines();
    const std::vector<uint32> times = heard.Times();
    EXPECT_EQ(lines[48], "pc 1 40");
    EXPECT_EQ(lines[49], "pc 2 73");
    for (size_t i = 0; i < std::size(notes); i++) {
        SCOPED_TRACE(notes[i].line);
        // A note off may come as a note on of velocity 0 or an off of any velocity.
        const std::string& line = lines[50 + i];
        if (notes[i].line[1] == 'n')
            EXPECT_EQ(line, notes[i].line);
        else
            EXPECT_TRUE(line.starts_with(std::string(notes[i].line) + " ")
                || line == "on" + std::string(notes[i].line).substr(3) + " 0")
                << line;
    }
    std::string shown;
    for (size_t i = 0; i < std::size(notes); i++) {
        const int32 late = SincePressed(times[50 + i]) - int32(at(notes[i].ticks));
        EXPECT_GE(late, 0) << notes[i].line;
        shown += " " + std::to_string(late);
    }
    printf("late after the press by (ms):%s\n", shown.c_str());
    EXPECT_TRUE(WaitFor([&] { return View("BPM-Entry").text == "150"; })) << View("BPM-Entry").text;
    far.Stop();
}

// A fader, a knob and the instrument strip reach the port: a fader as
// the mixer's volume, a knob as controller 10, a drum kit as its program;
// closing the last window ends the program.
TEST_F(MidiWinWindow, FadersKnobsAndInstrumentsReachTheOutput)
{
    Open();
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(Listen(far, heard));
    ChooseOutput("loopback/a");
    auto heardLine = [&](const std::string& line) {
        return WaitFor([&] {
            std::vector<std::string> lines = heard.Lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    };

    // Fader 2's handle (value 100: 29 to 58 down the fader) up by 20.
    const ViewInfo fader = View("fader 2");
    const YPoint handle = At(fader.frame.left + 19, fader.frame.top + 44);
    ASSERT_EQ(fControl.Drag(handle, handle + YPoint(0, -20)), Y_OK);
    EXPECT_TRUE(heardLine("cc 2 7 120"));
    EXPECT_TRUE(WaitFor([&] { return Value("fader 2") == "120"; })) << Value("fader 2");

    // Knob 3 turned to its last point (21, 15): 127, sent as the pan.
    const ViewInfo knob = View("pan 3");
    ASSERT_EQ(fControl.Drag(At(knob.frame.left + 15, knob.frame.top + 2), At(knob.frame.left + 21,
        knob.frame.top + 15)), Y_OK);
    EXPECT_TRUE(heardLine("cc 3 10 127"));
    EXPECT_EQ(Value("pan 3"), "127");

    // Channel 10's cell of the strip: a press opens the kits, the release
    // on "TR 808 Drums" chooses it, sent as program 25.
    const ViewInfo strip = View("LabelView");
    const YPoint cell = At(strip.frame.left + 49 * 9 + 20, strip.frame.top + 6);
    ASSERT_EQ(fControl.SetButtons(cell, 1), Y_OK);
    YPoint item;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> views;
            if (w.hidden || fControl.ListViews(w, &views) != Y_OK)
                continue;
            for (const ViewInfo& v : views)
                for (const MenuItemInfo& entry : v.items)
                    if (entry.label == "TR 808 Drums") {
                        item = YPoint(w.frame.left + (entry.frame.left + entry.frame.right) / 2,
                            w.frame.top + (entry.frame.top + entry.frame.bottom) / 2);
                        return true;
                    }
        }
        return false;
    }));
    ASSERT_EQ(fControl.MovePointer(item), Y_OK);
    snooze(100000);
    ASSERT_EQ(fControl.SetButtons(item, 0), Y_OK);
    EXPECT_TRUE(heardLine("pc 10 25"));
    EXPECT_TRUE(WaitFor([&] { return View("LabelView").text.find("\nTR ") != std::string::npos; }))
        << View("LabelView").text;
    far.Stop();

    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exitValue, 0);
}

// The transport: the play part, the stop part rewinding to event 0, and a
// click on the bar beside the group moving the position while stopped.
TEST_F(MidiWinWindow, TheTransportBarPlaysStopsAndSeeks)
{
    Open(Song(40));
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(Listen(far, heard));
    ChooseOutput("loopback/a");
    const ViewInfo bar = View("sequenceBar");
    // The group at the start: stop 0-14, grip 14-28, play 28-42.
    ASSERT_EQ(fControl.Click(At(bar.frame.left + 35, bar.frame.top + 9)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return atoi(Value("sequenceBar").c_str()) > 5; }));
    // The menu is off while it plays.
    EXPECT_FALSE(MenuEnabled());
    // The meter of channel 1 moves while its notes sound.
    EXPECT_TRUE(WaitFor([&] { return atoi(Value("meter 1").c_str()) > 0; }));
    ASSERT_NO_FATAL_FAILURE(StopAndRewind(3 + 2 * 40));
    // All notes off went out: controller 123 on every channel.
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> lines = heard.Lines();
        return std::count(lines.begin(), lines.end(), "cc 16 123 0") >= 1;
    }));
    // A click far right on the bar seeks there (stopped: the bar shows it).
    ASSERT_EQ(fControl.Click(At(bar.frame.right - 30, bar.frame.top + 9)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return atoi(Value("sequenceBar").c_str()) > 60; }));
    far.Stop();
}

// Paused in a rest, the song sends nothing of what follows the rest (the
// player had handed it on long before its time): only the stop's all notes
// off. Played on, the notes after the rest come, in order.
TEST_F(MidiWinWindow, PausedInARestTheNotesAfterItWaitForPlay)
{
    std::string body = kTempo120 + Vlq(0) + "\xC0\x28";
    body += Vlq(0) + "\x90" + char(60) + "\x5A" + Vlq(96) + "\x80" + char(60) + '\0';
    body += Vlq(96 * 12) + "\x90" + char(62) + "\x5A" + Vlq(96) + "\x80" + char(62) + '\0';
    body += Vlq(0) + "\x90" + char(64) + "\x5A" + Vlq(96) + "\x80" + char(64) + '\0';
    Open(OneTrack(body + kEndOfTrack));
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(PlayToThePort(far, heard));
    auto index = [&](const std::string& line, size_t from = 0) {
        std::vector<std::string> lines = heard.Lines();
        for (size_t i = from; i < lines.size(); i++)
            if (lines[i] == line)
                return int(i);
        return -1;
    };
    ASSERT_TRUE(WaitFor([&] { return index("off 1 60 0") >= 0; }));
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return index("cc 16 123 0") >= 0; }));
    EXPECT_EQ(index("on 1 62 90"), -1) << "a note after the rest came while paused";
    EXPECT_EQ(index("on 1 64 90"), -1) << "a note after the rest came while paused";
    const size_t paused = heard.Count();
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    ASSERT_TRUE(WaitFor([&] { return index("off 1 64 0", paused) >= 0; }));
    const int on62 = index("on 1 62 90", paused), off62 = index("off 1 62 0", paused),
              on64 = index("on 1 64 90", paused);
    EXPECT_GE(on62, 0);
    EXPECT_LT(on62, off62);
    EXPECT_LT(off62, on64);
    far.Stop();
}

// Space plays from where the song stands and pauses without rewinding;
// the output menu stays off until the stop part rewinds.
TEST_F(MidiWinWindow, SpacePlaysAndPausesWithoutRewinding)
{
    Open(Song(40));
    PressSpace();
    ASSERT_TRUE(WaitFor([&] { return atoi(Value("sequenceBar").c_str()) > 6; }));
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    // Paused: the position holds, not at the start, and the menu stays off.
    std::string held;
    ASSERT_TRUE(WaitFor([&] {
        const std::string a = Value("sequenceBar");
        snooze(300000);
        held = Value("sequenceBar");
        return a == held;
    }));
    EXPECT_NE(held, "0");
    EXPECT_FALSE(MenuEnabled());
    // Space again goes on from there.
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return atoi(Value("sequenceBar").c_str()) > atoi(held.c_str()); }));
}

// The synthesizer: the song's notes reach the card's recording.
TEST_F(MidiWinWindow, TheSynthesizerSoundsInTheCardsRecording)
{
    Open(Song(4));
    PressSpace();
    EXPECT_TRUE(WaitFor([&] { return RecordedEnergy() > 1e6; }))
        << read_file(system_path("/var/sound/output.wav")).size() << " bytes recorded";
}

// The output switched right after a stop, while the stopped song's thread
// still ends (it sends the old output its last all notes off): the switch
// waits for it, and the next play reaches the new output.
TEST_F(MidiWinWindow, TheOutputSwitchedRightAfterAStopTakesTheNextPlay)
{
    Open(Song(40));
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(Listen(far, heard));
    PressSpace();
    ASSERT_TRUE(WaitFor([&] { return atoi(Value("sequenceBar").c_str()) > 4; }));
    ASSERT_NO_FATAL_FAILURE(StopAndRewind(3 + 2 * 40));
    ASSERT_NO_FATAL_FAILURE(ChooseOutput("loopback/a"));
    PressSpace();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = heard.Lines();
        return std::find(lines.begin(), lines.end(), "on 1 61 90") != lines.end();
    })) << testing::PrintToString(heard.Lines());
    far.Stop();
}

// An output port that does not open (its node set to fail, as hwctl sets
// it): the choice changes nothing, "Synth" is marked again and plays the
// song, nothing reaches the port; once the port opens again the same
// choice takes it.
TEST_F(MidiWinWindow, AnOutputPortThatFailsToOpenLeavesTheSynthInUse)
{
    Open(Song(4));
    const char* node = "/dev/midi/loopback/a";
    ASSERT_EQ(set_device_setting(node, "open_fail", "on"), Y_OK);
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(Listen(far, heard));
    ASSERT_NO_FATAL_FAILURE(ChooseOutput("loopback/a", "Synth"));
    PressSpace();
    EXPECT_TRUE(WaitFor([&] { return RecordedEnergy() > 1e6; })) << "the synthesizer is not playing";
    ASSERT_NO_FATAL_FAILURE(StopAndRewind(3 + 2 * 4));
    EXPECT_EQ(heard.Count(), 0u) << heard.Lines()[0];

    ASSERT_EQ(set_device_setting(node, "open_fail", ""), Y_OK);
    ASSERT_NO_FATAL_FAILURE(ChooseOutput("loopback/a"));
    PressSpace();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = heard.Lines();
        return std::find(lines.begin(), lines.end(), "on 1 63 90") != lines.end();
    })) << heard.Count() << " events heard";
    far.Stop();
}

// Two player windows of one Midi: the second file opened in the running
// program (as the file manager opens a file there), on a screen where the
// two fit one below the other.
class MidiWinTwoWindows : public MidiWinWindow {
protected:
    MidiWinTwoWindows() { fScreen = "1024x1024"; }

    void OpenSecond(const std::string& bytes, const char* name)
    {
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(WriteSong(name, bytes).c_str(), &ref), Y_OK);
        YMessage refs(Y_REFS_RECEIVED);
        refs.AddRef("refs", &ref);
        ASSERT_EQ(YMessenger("application/x-vnd.Yeb-MIDI").SendMessage(&refs), Y_OK);
        ASSERT_NO_FATAL_FAILURE(MoveSecondBelow(name));
    }
    // Both open at one place: the second's tab drags it below the first.
    void MoveSecondBelow(const char* name)
    {
        ASSERT_EQ(fControl.WaitForWindow(name, 30000000, &fSecond), Y_OK);
        ASSERT_EQ(fControl.Sync(fSecond), Y_OK);
        const YPoint tab(fSecond.frame.left + 60, fSecond.frame.top - 8);
        ASSERT_EQ(fControl.Drag(tab, YPoint(tab.x, tab.y + 420)), Y_OK);
        ASSERT_TRUE(wait_until([&] {
            return fControl.WaitForWindow(name, 1000000, &fSecond) == Y_OK && fSecond.frame.top > fWindow.frame.bottom;
        }, 20000000));
        ASSERT_EQ(fControl.Sync(fSecond), Y_OK);
    }
    std::string ValueIn(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.value : "";
    }
    // The clock control's middle, on the screen.
    static YPoint Clock(const WindowInfo& window) { return YPoint(window.frame.left + 9, window.frame.top + 8); }
    // The clock control's pixels in a picture of the window.
    std::vector<uint8> ClockPixels(const WindowInfo& window)
    {
        Screenshot shot = settled_screenshot(fControl, window.id, 30000000);
        std::vector<uint8> pixels;
        const int32 left = int32(window.frame.left - shot.frame.left), top = int32(window.frame.top - shot.frame.top);
        for (int32 y = top; y < top + 18 && y < shot.height; y++)
            for (int32 x = left; x < left + 18 && x < shot.width; x++)
                for (int c = 0; c < 4; c++)
                    pixels.push_back(shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4 + c]);
        return pixels;
    }

    // Presses at `from`, moves until a drag is under way, goes over the
    // clock control of `onto` until it lights, and drops there.
    void DragOnto(YPoint from, const WindowInfo& onto)
    {
        ASSERT_NO_FATAL_FAILURE(Hover(from, onto));
        ASSERT_NO_FATAL_FAILURE(Drop(onto));
    }
    void Hover(YPoint from, const WindowInfo& onto)
    {
        ASSERT_EQ(fControl.SetButtons(from, 1), Y_OK);
        ASSERT_EQ(fControl.MovePointer(YPoint(from.x + 30, from.y + 30)), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return fControl.Dragging(); })) << "no drag began";
        const YPoint clock = Clock(onto);
        ASSERT_EQ(fControl.MovePointer(YPoint(clock.x + 30, clock.y + 30)), Y_OK);
        ASSERT_EQ(fControl.MovePointer(clock), Y_OK);
        ASSERT_TRUE(WaitFor([&] { return ValueIn(onto, "clockCtrl") == "1"; })) << "the clock did not light";
    }
    void Drop(const WindowInfo& onto)
    {
        ASSERT_EQ(fControl.SetButtons(Clock(onto), 0), Y_OK);
        ASSERT_TRUE(WaitFor([&] {
            YPoint where;
            uint32 buttons = 0;
            bool dragging = true;
            return fControl.GetPointer(&where, &buttons, &dragging) == Y_OK && !dragging
                && ValueIn(onto, "clockCtrl") == "0";
        }));
    }

    WindowInfo fSecond;
};

// The pointer drags the second window's clock control onto the first
// window's: out of its control with the button down the drag begins, the
// first window's control lights while the drag is over it and goes dark
// when it leaves and at the drop; both windows then play on.
TEST_F(MidiWinTwoWindows, TheClockControlDraggedOntoTheOtherWindow)
{
    Open(Song(4), "first.mid");
    OpenSecond(Song(6), "second.mid");
    EXPECT_EQ(fSecond.team, fWindow.team);
    const std::vector<uint8> dark = ClockPixels(fWindow);
    ASSERT_EQ(ValueIn(fWindow, "clockCtrl"), "0");

    ASSERT_EQ(fControl.Activate(fSecond), Y_OK);
    const YPoint onto = Clock(fWindow);
    // Over the other window's clock control: it lights.
    ASSERT_NO_FATAL_FAILURE(Hover(Clock(fSecond), fWindow));
    std::vector<uint8> lit;
    EXPECT_TRUE(WaitFor([&] {
        lit = ClockPixels(fWindow);
        return lit != dark;
    }));
    // Off it, dark again; back on it, lit.
    ASSERT_EQ(fControl.MovePointer(YPoint(onto.x + 60, onto.y + 60)), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return ValueIn(fWindow, "clockCtrl") == "0"; }));
    ASSERT_EQ(fControl.MovePointer(onto), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return ValueIn(fWindow, "clockCtrl") == "1"; }));
    // Dropped there: dark, and the drag is over.
    ASSERT_NO_FATAL_FAILURE(Drop(fWindow));
    EXPECT_TRUE(WaitFor([&] { return ClockPixels(fWindow) == dark; }));
    EXPECT_EQ(ValueIn(fSecond, "clockCtrl"), "0");

    // Both windows play after the link, on the program's one synthesizer.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    ASSERT_EQ(fControl.Activate(fSecond), Y_OK);
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return atoi(ValueIn(fWindow, "sequenceBar").c_str()) > 0; }));
    EXPECT_TRUE(WaitFor([&] { return atoi(ValueIn(fSecond, "sequenceBar").c_str()) > 0; }));
}

// The link itself, read in the log of a program made of Midi's own
// application and player windows (midi_clock_host): a clock control
// dropped on another window's answers the window the drag came from with
// "to-window" naming the window it was dropped on; dropped on its own
// window's, it answers that window with itself.
class MidiWinClockLink : public MidiWinTwoWindows {
protected:
    void StartHost()
    {
        fLog = root_path() + "/link.log";
        unlink(fLog.c_str());
        fTeam = start_team(bin_path("midi_clock_host"),
            {fLog, WriteSong("first.mid", Song(4)), WriteSong("second.mid", Song(6))});
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("first.mid", 30000000, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_NO_FATAL_FAILURE(MoveSecondBelow("second.mid"));
        ASSERT_TRUE(WaitFor([&] { return !Address("first.mid").empty() && !Address("second.mid").empty(); }));
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        std::string log = read_file(fLog);
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(log.substr(at, end - at));
        return lines;
    }
    // A window's address in the host, from its "window" line.
    std::string Address(const std::string& title)
    {
        for (const std::string& line : Lines())
            if (line.starts_with("window " + title + " "))
                return line.substr(8 + title.size());
        return "";
    }
    // What of the link reached the windows, in order.
    std::vector<std::string> Link()
    {
        std::vector<std::string> link;
        for (const std::string& line : Lines())
            if (line.find(" dropped ") != std::string::npos || line.find(" answered ") != std::string::npos)
                link.push_back(line);
        return link;
    }
    // Waits until the window has handled everything queued for it so far.
    void Settle(const WindowInfo& window)
    {
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        ASSERT_TRUE(Mark(window.title, " mark ")) << window.title;
    }
    // Marks the window through the application; whether the line with
    // `outcome` comes for this mark within `timeout` (a mark posted to a
    // window that is quitting never comes back).
    bool Mark(const std::string& title, const std::string& outcome, bigtime_t timeout = 30000000)
    {
        YMessage mark('mark');
        mark.AddString("title", title.c_str());
        mark.AddInt32("n", ++fMarks);
        if (YMessenger("application/x-vnd.Yeb-MIDI").SendMessage(&mark) != Y_OK)
            return false;
        const std::string n = std::to_string(fMarks);
        std::string got;
        wait_until([&] {
            for (const std::string& line : Lines())
                if (line.starts_with(title + " ") && line.ends_with(" " + n)) {
                    got = line;
                    return true;
                }
            return false;
        }, timeout);
        return got == title + outcome + n;
    }
    std::string fLog;
    int32 fMarks = 0;
};

TEST_F(MidiWinClockLink, TheAnswerGoesToTheWindowTheDragCameFrom)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_EQ(fControl.Activate(fSecond), Y_OK);
    ASSERT_NO_FATAL_FAILURE(DragOnto(Clock(fSecond), fWindow));
    // The dropped-on window answers before it handles the mark; the
    // answer is in the other window's queue before its own mark.
    ASSERT_NO_FATAL_FAILURE(Settle(fWindow));
    ASSERT_NO_FATAL_FAILURE(Settle(fSecond));
    EXPECT_EQ(Link(), (std::vector<std::string>{"first.mid dropped second.mid", "second.mid answered first.mid"}));

    // Out of its own control and back onto it: the window answers itself.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_NO_FATAL_FAILURE(DragOnto(Clock(fWindow), fWindow));
    ASSERT_NO_FATAL_FAILURE(Settle(fWindow));
    ASSERT_NO_FATAL_FAILURE(Settle(fSecond));
    EXPECT_EQ(Link(), (std::vector<std::string>{"first.mid dropped second.mid", "second.mid answered first.mid",
                          "first.mid dropped first.mid", "first.mid answered first.mid"}));
}

// A link dragged from another team, its "from-window" the very address of
// the first player window: the second window's clock lights under it and
// goes dark at the drop, and nothing is answered (a pointer from another
// team means nothing here); both windows play on afterwards.
TEST_F(MidiWinClockLink, ALinkFromAnotherTeamIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const team_id source = start_team(bin_path("midi_clock_source"), {Address("first.mid")});
    ASSERT_GE(source, 0);
    WindowInfo sourceWindow;
    ASSERT_EQ(fControl.WaitForWindow("Clock Source", 30000000, &sourceWindow), Y_OK);
    ASSERT_EQ(fControl.Sync(sourceWindow), Y_OK);
    ASSERT_NO_FATAL_FAILURE(DragOnto(view_middle(fControl, sourceWindow, "source"), fSecond));
    ASSERT_NO_FATAL_FAILURE(Settle(fSecond));
    ASSERT_NO_FATAL_FAILURE(Settle(fWindow));
    stop_team(source);
    // The drop came with the first window's own address, and went no further.
    EXPECT_EQ(Link(), (std::vector<std::string>{"second.mid dropped first.mid"}));
    for (const WindowInfo& window : {fWindow, fSecond}) {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Type(" "), Y_OK);
        EXPECT_TRUE(WaitFor([&] { return atoi(ValueIn(window, "sequenceBar").c_str()) > 0; })) << window.title;
    }
}

// A link whose window was closed while it was dragged: dropped on the
// other window, it names no window of the program any more and is not
// answered; the program goes on with the window that is left.
TEST_F(MidiWinClockLink, ALinkFromAClosedWindowIsNotAnswered)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const std::string gone = Address("second.mid");
    ASSERT_EQ(fControl.Activate(fSecond), Y_OK);
    ASSERT_NO_FATAL_FAILURE(Hover(Clock(fSecond), fWindow));
    YMessage close('clos');
    close.AddString("title", "second.mid");
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-MIDI").SendMessage(&close), Y_OK);
    ASSERT_TRUE(window_gone(fControl, fSecond, 30000000));
    // Gone from the program too, not only from the screen.
    ASSERT_TRUE(WaitFor([&] { return Mark("second.mid", " gone ", 1000000); })) << read_file(fLog);
    ASSERT_NO_FATAL_FAILURE(Drop(fWindow));
    ASSERT_NO_FATAL_FAILURE(Settle(fWindow));
    EXPECT_EQ(Link(), (std::vector<std::string>{"first.mid dropped " + gone}));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Type(" "), Y_OK);
    EXPECT_TRUE(WaitFor([&] { return atoi(ValueIn(fWindow, "sequenceBar").c_str()) > 0; }));
}

// The same file through the window's synthesizer and through fluidsynth
// (same bank): every note starts where fluidsynth starts it, measured by
// the engine's comparison script's envelopes, within its tolerance plus
// 15 ms: live events land on the engine's slice grid (a slice is 11.6 ms),
// as the card's buffers move its clock. (Lengths and envelopes are not compared: the window
// plays with the synthesizer's reverb, as its set-up leaves it.)
TEST_F(MidiWinWindow, TheSynthesizersNotesAgreeWithFluidsynths)
{
    ASSERT_TRUE(have_tool("fluidsynth", "fluidsynth"));
    const char* bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ASSERT_EQ(access(bank, R_OK), 0) << "the General MIDI bank is needed (package fluid-soundfont-gm)";
    // Half a second's rest, then six piano notes half a second apart, each
    // held an eighth of a second.
    std::string body = kTempo120 + Vlq(0) + "\xC0" + '\0';
    const int notes[] = {60, 64, 67, 72, 55, 48};
    for (int i = 0; i < 6; i++)
        body += Vlq(i == 0 ? 96 : 72) + "\x90" + char(notes[i]) + "\x64" + Vlq(24) + "\x80" + char(notes[i]) + '\0';
    body += Vlq(192) + std::string("\xFF\x2F\0", 3);
    const std::string song = OneTrack(body);
    Open(song, "notes.mid");
    const std::string midi = root_path() + "/notes.mid";
    PressSpace();

    // The card's recording from half a second before its first sound, 4 s.
    const std::string wav = system_path("/var/sound/output.wav");
    std::string data;
    uint32 rate = 0;
    size_t first = 0;
    ASSERT_TRUE(WaitFor([&] {
        data = read_file(wav);
        if (data.size() < 44)
            return false;
        memcpy(&rate, &data[24], 4);
        for (first = 44; first + 4 <= data.size() && data.compare(first, 4, std::string(4, '\0')) == 0; first += 4) {
        }
        return first + 4 <= data.size() && data.size() - first >= size_t(rate) * 4 * 4;
    })) << data.size() << " bytes recorded";
    const size_t from = std::max<size_t>(44, first - size_t(rate / 2) * 4);
    std::string pcm = data.substr(from, size_t(rate) * 4 * 4);
    const std::string ours = root_path() + "/ours.wav";
    {
        std::ofstream out(ours, std::ios::binary);
        std::string header = data.substr(0, 44);
        const uint32 bytes = uint32(pcm.size()), riff = 36 + bytes;
        memcpy(&header[4], &riff, 4);
        memcpy(&header[40], &bytes, 4);
        out << header << pcm;
    }
    const std::string fluid = root_path() + "/fluid.wav";
    CommandRun run = run_shell("fluidsynth -ni -F " + fluid + " -r 44100 " + bank + " " + midi + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string script = "import sys\n"
                               "sys.path.insert(0, '" VERDAN_SOURCE_DIR "/midi/engine/tests/scripts')\n"
                               "import compare_renders as c\n"
                               "midi, ours, fluid = sys.argv[1:4]\n"
                               "notes = c.note_times(midi)\n"
                               "m = [[c.measure(c.envelope(*c.load(p)), a, b) for a, b in notes] for p in (ours, fluid)]\n"
                               "bad = 0\n"
                               "for i in range(len(notes)):\n"
                               "    d = (m[0][i][0] - m[0][0][0]) - (m[1][i][0] - m[1][0][0])\n"
                               "    bad += abs(d) > c.ONSET + 0.015\n"
                               "    print('note %d: onset %+.3f s against fluidsynth' % (i, d))\n"
                               "sys.exit(1 if bad or len(notes) != 6 else 0)\n";
    const std::string scriptFile = root_path() + "/onsets.py";
    std::ofstream(scriptFile) << script;
    run = run_shell("/usr/bin/python3 " + scriptFile + " " + midi + " " + ours + " " + fluid + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    printf("%s", run.output.c_str());
}

TEST_F(MidiWinWindow, WithoutAFileTheAlertAndThenQuits)
{
    fTeam = start_team(bin_path("Midi"));
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(answer_alert(fControl, "Drag a MIDI file onto the Midi application icon.", "OK", 30000000));
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exitValue, 0);
}

// A file cut in the middle of its track opens with the events before the
// cut: they reach the port, the song ends stopped as at its end, and the
// note whose end was cut off is ended by the stop's all notes off.
TEST_F(MidiWinWindow, ACutFilePlaysUpToTheCut)
{
    // Song(4) without its end of track, its fourth note and the last two
    // bytes of the third note's off: notes 60 and 61, then 62 without end.
    const std::string whole = Song(4);
    Open(whole.substr(0, whole.size() - kEndOfTrack.size() - 8 - 2), "cut.mid");
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(PlayToThePort(far, heard));
    // The end, as at a song's end: every note ended.
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> lines = heard.Lines();
        return std::find(lines.begin(), lines.end(), "cc 1 123 0") != lines.end();
    }));
    std::vector<std::string> notes;
    for (const std::string& line : heard.Lines())
        if (line.starts_with("on ") || line.starts_with("off "))
            notes.push_back(line);
    EXPECT_EQ(notes, (std::vector<std::string>{"on 1 60 90", "off 1 60 0", "on 1 61 90", "off 1 61 0", "on 1 62 90"}));
    far.Stop();
}

// Closing the window while its song plays: the program ends (the window
// waits for its playing thread to end) with exit 0, and the notes sounding
// were ended on the way.
TEST_F(MidiWinWindow, ClosingAPlayingWindowEndsItsSongAndTheProgram)
{
    Open(Song(24), "long.mid");
    MidiRecorder heard;
    YMidiPort far("loopback/b");
    ASSERT_NO_FATAL_FAILURE(PlayToThePort(far, heard));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = heard.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("on "); })
            >= 2;
    }));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exit = -1;
    ASSERT_EQ(wait_team(fTeam, 30000000, &exit), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> lines = heard.Lines();
        return std::find(lines.begin(), lines.end(), "cc 1 123 0") != lines.end();
    })) << "the notes were not ended";
    far.Stop();
}

// Songs with an hour's rest after their first note: the window shows each
// note before it sounds, so its listener sleeps until the next one, and
// the song's player, with more notes to hand out, waits for the listener.
// The window closed meanwhile still ends at once, and the program with it.
TEST_F(MidiWinWindow, ClosingTheWindowDuringAnHourLongRestEndsTheProgram)
{
    auto note = [](int delta, char key) {
        return Vlq(uint32_t(delta)) + "\x90" + key + "\x5A" + Vlq(96) + "\x80" + key + '\0';
    };
    const int hour = 96 * 2 * 3600;
    struct Case {
        const char* name;
        std::string body;
        const char* handedOut;   // the player's position once the wait is under way
    } cases[] = {
        // The player has handed out every event.
        {"last.mid", kTempo120 + note(0, 60) + note(hour, 62) + kEndOfTrack, "4"},
        // The player waits to hand the listener the note after.
        {"more.mid", kTempo120 + note(0, 60) + note(hour, 62) + note(0, 64) + kEndOfTrack, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(OneTrack(c.body), c.name);
        PressSpace();
        ASSERT_TRUE(WaitFor([&] { return Value("sequenceBar") == c.handedOut; })) << Value("sequenceBar");
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        status_t exit = -1;
        ASSERT_EQ(wait_team(fTeam, 30000000, &exit), Y_OK);
        fTeam = -1;
        EXPECT_EQ(exit, 0);
    }
}

TEST_F(MidiWinWindow, FilesItCannotOpenAreSaidAndFail)
{
    const std::string text = WriteSong("notes.txt", "just text, no MIDI");
    struct Case {
        std::string path;
        std::string said;
    } cases[] = {
        {text, "Midi: Unrecognized file format: notes.txt"},
        {root_path() + "/missing.mid", "Midi - This file does not seem to exist: " + root_path() + "/missing.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string out = root_path() + "/out.txt";
        team_id team = start_team("/bin/sh", {"-c", bin_path("Midi") + " '" + c.path + "' > " + out});
        ASSERT_GE(team, 0);
        // No window comes: the alert instead, then the program ends.
        EXPECT_TRUE(answer_alert(fControl, "Drag a MIDI file", "OK", 30000000));
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(team, 30000000, &exitValue), Y_OK);
        EXPECT_NE(exitValue, 0);
        EXPECT_NE(read_file(out).find(c.said), std::string::npos) << read_file(out);
    }
}

// A later start finds Midi running and hands it its command line: the
// running program opens the file in a second window, a relative path taken
// from the folder that start was made in.
TEST_F(MidiWinWindow, ALaterStartOpensItsFileInTheRunningProgram)
{
    Open();
    const std::string folder = root_path() + "/songs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/later.mid", std::ios::binary) << Song();
    int status = -1;
    const std::string out = run_command("cd '" + folder + "' && " + bin_path("Midi") + " later.mid", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("does not seem to exist"), std::string::npos) << out;
    WindowInfo later;
    ASSERT_EQ(fControl.WaitForWindow("later.mid", 30000000, &later), Y_OK);
    EXPECT_EQ(later.team, fWindow.team);
}

// A later start with a file that is no MIDI file (the running program
// says so in its output) leaves the program and its window as they were:
// a start after it still finds them.
TEST_F(MidiWinWindow, ALaterStartWithAFileItCannotOpenLeavesTheProgramRunning)
{
    Open();
    const std::string text = WriteSong("notes.txt", "just text, no MIDI");
    int status = -1;
    run_command(bin_path("Midi") + " '" + text + "'", &status);
    EXPECT_EQ(status, 0);
    run_command(bin_path("Midi") + " '" + WriteSong("later.mid", Song()) + "'", &status);
    EXPECT_EQ(status, 0);
    WindowInfo later;
    ASSERT_EQ(fControl.WaitForWindow("later.mid", 30000000, &later), Y_OK);
    EXPECT_EQ(later.team, fWindow.team);
    EXPECT_EQ(fControl.WaitForWindow("song.mid", 0, nullptr), Y_OK);
}

// A file cut inside its header: before its "MThd" is whole it is no MIDI
// file (the line, no window, the program ends with the no-file alert);
// from there the window opens on a song without events, which plays
// nothing and stops at once, and the window goes on working and closes.
TEST_F(MidiWinWindow, AFileCutInsideItsHeaderOpensNoSong)
{
    const std::string whole = Song(4);
    for (size_t cut : {0, 2, 3, 4, 6, 8, 10, 12, 13, 14}) {
        SCOPED_TRACE(cut);
        const std::string bytes = whole.substr(0, cut);
        if (cut < 4) {
            const std::string out = root_path() + "/out.txt";
            team_id team = start_team("/bin/sh",
                {"-c", bin_path("Midi") + " '" + WriteSong("cut.mid", bytes) + "' > " + out});
            ASSERT_GE(team, 0);
            EXPECT_TRUE(answer_alert(fControl, "Drag a MIDI file", "OK", 30000000));
            status_t exitValue = -1;
            ASSERT_EQ(wait_team(team, 30000000, &exitValue), Y_OK);
            EXPECT_NE(exitValue, 0);
            EXPECT_NE(read_file(out).find("Midi: Unrecognized file format: cut.mid"), std::string::npos)
                << read_file(out);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(Open(bytes, "cut.mid"));
        EXPECT_EQ(Value("sequenceBar"), "0");
        PressSpace();
        ASSERT_NO_FATAL_FAILURE(StopAndRewind(0));
        for (const char* button : {"mute 2", "solo 3"}) {
            Click(button);
            EXPECT_TRUE(WaitFor([&] { return Value(button) == "1"; })) << button;
        }
        ASSERT_NO_FATAL_FAILURE(ChooseOutput("loopback/a"));
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
        fTeam = -1;
        EXPECT_EQ(exitValue, 0);
    }
    EXPECT_EQ(RecordedEnergy(), 0) << "a cut file sounded";
}

class MidiWinGolden : public MidiWinWindow {
protected:
    void SetUp() override {}
    void Shoot(const std::string& screen, const char* golden)
    {
        fScreen = screen;
        MidiWinWindow::SetUp();
        Open();
        // A known state: one solo, one mute, a note lit on the keyboard.
        for (const char* button : {"solo 3", "mute 4"}) {
            Click(button);
            ASSERT_TRUE(WaitFor([&] { return Value(button) == "1"; })) << button;
        }
        Screenshot shot = settled_screenshot(fControl, fWindow.id, 30000000);
        std::unique_ptr<YBitmap> bitmap = screenshot_bitmap(shot);
        EXPECT_TRUE(picture_matches_golden(*bitmap, golden, screen.ends_with("x8")));
    }
};

TEST_F(MidiWinGolden, ThePlayerWindowAt32Bits)
{
    Shoot("800x600", "midi_window_32");
}

TEST_F(MidiWinGolden, ThePlayerWindowAt8Bits)
{
    Shoot("800x600x8", "midi_window_8");
}

}   // namespace
