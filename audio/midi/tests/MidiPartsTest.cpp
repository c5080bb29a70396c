// The Midi program's pieces in one team: the mixer's volume, mute and solo
// as control change 7, the listener's messages, the keyboard's layout, the
// knob's 34 values, the fader's handle, the sequence bar's parts, the label
// strip's cut names and the meter model.

#include "ChannelControls.h"
#include "InstrumentNames.h"
#include "MidiObjects.h"
#include "TMidiPlayerWindow.h"
#include "Transport.h"
#include "YKeyboard.h"

#include "EngineInternal.h"
#include "Entry.h"
#include "tonal/MidiSynth.h"
#include "tonal/Synth.h"

#include "MidiRecorder.h"

#include "TextView.h"
#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// What a mixer sprays, without times: runs the steps, then collects.
std::vector<std::string> Sprayed(YMidiMixer& mixer, MidiRecorder& out, size_t expected)
{
    // The wait returns once the expected lines are in; the pause after it gives a stray extra
    // event time to arrive, so that it lands in the returned lines and fails the caller's
    // comparison. For a step that expects nothing, that pause is what does the checking.
    EXPECT_TRUE(out.WaitFor(expected, 10));
    snooze(50000);   // nothing more comes
    std::vector<std::string> lines = out.Lines();
    // Emptied for the next step, whose expected lines hold only what that step sends.
    out.Clear();
    return lines;
}

// Builds lines in the recorder's text form, so that {{2, 90}} becomes "cc 2 7 90".
std::vector<std::string> Volumes(std::initializer_list<std::pair<int, int>> pairs)
{
    std::vector<std::string> lines;
    for (auto [channel, level] : pairs)
        lines.push_back("cc " + std::to_string(channel) + " 7 " + std::to_string(level));
    return lines;
}

TEST(MidiWinMixer, VolumeMuteAndSoloAsControlChangeSeven)
{
    YMidiMixer mixer;
    MidiRecorder out;
    mixer.Connect(&out);

    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> sent;
    };
    // The full sets expected when the solo is set and when it is cleared. After the clearing,
    // channel 2 is still muted and so sends 0, channel 5 sends the 40 stored during the solo, and
    // the others send 100.
    std::vector<std::pair<int, int>> soloThree, cleared;
    for (int ch = 1; ch <= 16; ch++) {
        soloThree.push_back({ch, ch == 3 ? 100 : 0});
        cleared.push_back({ch, ch == 2 ? 0 : ch == 5 ? 40 : 100});
    }
    std::vector<std::string> soloSent, clearedSent;
    for (auto [c, l] : soloThree)
        soloSent.push_back("cc " + std::to_string(c) + " 7 " + std::to_string(l));
    for (auto [c, l] : cleared)
        clearedSent.push_back("cc " + std::to_string(c) + " 7 " + std::to_string(l));
    // The steps share one mixer and run in this order, each building on the state the earlier ones
    // left. "Mute again", for example, is why channel 2 gives 0 when the solo is cleared, and why
    // IsMuted(2) holds after the loop.
    const Step steps[] = {
        {"mute sends 0 at once", [&] { mixer.SetMute(2, true); }, Volumes({{2, 0}})},
        {"a muted channel's level is kept, not sent", [&] { mixer.SetLevel(2, 90); }, {}},
        {"unmute sends the kept level", [&] { mixer.SetMute(2, false); }, Volumes({{2, 90}})},
        {"mute again", [&] { mixer.SetMute(2, true); }, Volumes({{2, 0}})},
        {"solo 3 sends all sixteen", [&] { mixer.SetSoloChannel(3); }, soloSent},
        {"a level beside the solo is stored only", [&] { mixer.SetLevel(5, 40); }, {}},
        {"a played volume beside the solo too", [&] { mixer.ControlChange(5, 7, 40, 0); }, {}},
        {"the soloed channel's level goes out", [&] { mixer.SetLevel(3, 100); }, Volumes({{3, 100}})},
        {"clearing the solo sends level or 0 for all", [&] { mixer.SetSoloChannel(-1); }, clearedSent},
        {"channel 0 and 17 are refused", [&] { mixer.SetMute(0, true); mixer.SetMute(17, true); mixer.SetLevel(17, 5);
             mixer.SetSoloChannel(17); }, {}},
        {"other controllers pass unchanged", [&] { mixer.ControlChange(4, 10, 33, 1234); }, {"cc 4 10 33"}},
        {"notes pass unchanged", [&] { mixer.NoteOn(9, 60, 90, 1); mixer.NoteOff(9, 60, 0, 2); },
            {"on 9 60 90", "off 9 60 0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(Sprayed(mixer, out, step.sent.size()), step.sent);
    }
    // Channels outside 1 to 16 read as muted, although the SetMute calls for them sent nothing.
    EXPECT_TRUE(mixer.IsMuted(0));
    EXPECT_TRUE(mixer.IsMuted(17));
    EXPECT_TRUE(mixer.IsMuted(2));
    EXPECT_FALSE(mixer.IsMuted(3));
    // Channel 16 solos like any other.
    mixer.SetSoloChannel(16);
    EXPECT_EQ(mixer.SoloChannel(), 16);
    std::vector<std::string> lines = Sprayed(mixer, out, 16);
    // Stops here on a wrong count, since the lines are indexed next: channel n stands at index n -
    // 1.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[15], "cc 16 7 100");
    EXPECT_EQ(lines[0], "cc 1 7 0");
    // The recorder was declared after the mixer and so is destroyed before it; disconnecting first
    // keeps the mixer from holding a consumer that is gone.
    mixer.Disconnect(&out);
}

// A looper that keeps what it is sent.
class Inbox : public YLooper {
public:
    Inbox() : YLooper("inbox") {}
    void MessageReceived(YMessage* message) override
    {
        // This runs in the looper's own thread while the test waits and reads in another, so both
        // vectors are touched under fLock. They grow together: fWhen[i] is the arrival time of
        // fMessages[i].
        std::lock_guard<std::mutex> locked(fLock);
        fMessages.push_back(*message);
        fWhen.push_back(midi_now());
        fChanged.notify_all();
    }
    bool WaitFor(size_t count)
    {
        // The count is checked under the lock before any waiting, so messages that came before the
        // call count too. The result is false if 20 seconds pass without enough of them.
        std::unique_lock<std::mutex> locked(fLock);
        return fChanged.wait_for(locked, std::chrono::seconds(20), [&] { return fMessages.size() >= count; });
    }
    std::vector<YMessage> fMessages;
    std::vector<uint32> fWhen;
    std::mutex fLock;
    std::condition_variable fChanged;
};

// Stands in for a song: it sends single events, with times the test picks, to whatever is
// connected.
class Sender : public YMidi {
public:
    void On(uint8 c, uint8 n, uint8 v, uint32 t) { SprayNoteOn(c, n, v, t); }
    // The release velocity of 64 must not turn up as a level: the listener test expects level 0
    // for a note off.
    void Off(uint8 c, uint8 n, uint32 t) { SprayNoteOff(c, n, 64, t); }
    void Control(uint8 c, uint8 n, uint8 v, uint32 t) { SprayControlChange(c, n, v, t); }
    void Program(uint8 c, uint8 p, uint32 t) { SprayProgramChange(c, p, t); }
    void Tempo(int32 bpm, uint32 t) { SprayTempoChange(bpm, t); }
};

TEST(MidiWinListener, PlayedEventsBecomeWindowMessagesAheadOfTime)
{
    auto* inbox = new Inbox;
    inbox->Run();
    {
        // The inner block ends the listener's life before the inbox it posts to is told to quit.
        TMidiListener listener(inbox);
        Sender song;
        song.Connect(&listener);
        const uint32 now = midi_now();
        song.Program(3, 41, now);
        song.Tempo(90, now);
        song.Control(4, 7, 77, now);
        song.Control(4, 10, 20, now);
        song.Control(4, 11, 5, now);   // nothing
        song.Control(6, 123, 0, now);
        song.On(1, 60, 0, now);        // velocity 0: level 0
        song.Off(1, 61, now);
        // Half a second ahead: posted 132 ms before.
        song.On(2, 62, 99, now + 500);
        // Nine events were sent, and controller 11 gives no message, which leaves eight.
        ASSERT_TRUE(inbox->WaitFor(8));
        std::lock_guard<std::mutex> locked(inbox->fLock);
        struct Expected {
            uint32 what;
            std::vector<std::pair<const char*, int32>> fields;
        } expected[] = {
            {kMidiProgramChanged, {{"channel", 3}, {"program_number", 41}}},
            {kMidiTempoChanged, {{"tempo", 90}}},
            {kMidiVolumeChanged, {{"channel", 4}, {"level", 77}}},
            {kMidiPanChanged, {{"channel", 4}, {"level", 20}}},
            {kMidiNoteChanged, {{"channel", 6}, {"note", -1}, {"level", -1}}},
            {kMidiNoteChanged, {{"channel", 1}, {"note", 60}, {"level", 0}}},
            {kMidiNoteChanged, {{"channel", 1}, {"note", 61}, {"level", 0}}},
            {kMidiNoteChanged, {{"channel", 2}, {"note", 62}, {"level", 99}}},
        };
        ASSERT_EQ(inbox->fMessages.size(), 8u);
        for (size_t i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(inbox->fMessages[i].what, expected[i].what);
            for (auto [name, value] : expected[i].fields) {
                // A value that no expected field has, so a missing field cannot pass for a right
                // one.
                int32 got = -99;
                EXPECT_EQ(inbox->fMessages[i].FindInt32(name, &got), Y_OK) << name;
                EXPECT_EQ(got, value) << name;
            }
        }
        // The early events at once; the late one about 368 ms after them.
        EXPECT_LT(inbox->fWhen[0] - now, 100u);
        // The note is due at 500 ms and posted 132 ms ahead, so at about 368. The lower bound
        // allows 5 ms less (363); the upper one only asks that the message comes before the note
        // is due.
        const uint32 lead = inbox->fWhen[7] - now;
        EXPECT_GE(lead, 500u - 132u - 5u);
        EXPECT_LT(lead, 500u);
        song.Disconnect(&listener);
    }
    inbox->Lock();
    inbox->Quit();
}

TEST(MidiWinKeyboard, TheWindowsKeyboardFitsWholeKeys)
{
    // Notes 0 to 127 hold 75 white keys, and 760 / 75 gives 10 whole pixels for each. The 11
    // pixels the view gives up are split by moving it 5 to the right.
    YKeyboard keyboard(YRect(0, 303, 760, 374), "keyboard", 0, 127);
    ASSERT_FALSE(keyboard.IsEmpty());
    // 75 white keys 10 wide; the last ends at 749; shrunk by 11, moved by 5.
    EXPECT_EQ(keyboard.Frame(), YRect(5, 303, 754, 374));
    // Key rectangles are in the view's own coordinates, so the first starts at 0 although the
    // frame starts at 5.
    EXPECT_EQ(keyboard.KeyRect(0), YRect(0, 0, 9, 70));
    EXPECT_EQ(keyboard.KeyRect(1), YRect(6, 0, 12, 41));    // right of C, minus 3, 6 wide, 42 high
    EXPECT_EQ(keyboard.KeyRect(2), YRect(10, 0, 19, 70));
    EXPECT_EQ(keyboard.KeyRect(127), YRect(740, 0, 749, 70));
    // A black key lies over its white neighbours and wins the point.
    EXPECT_EQ(keyboard.KeyAt(YPoint(11, 20)), 1);
    // Same x as the point before, but below the black key's bottom edge at 41, so the white key
    // gets it.
    EXPECT_EQ(keyboard.KeyAt(YPoint(11, 50)), 2);
    EXPECT_EQ(keyboard.KeyAt(YPoint(3, 60)), 0);
    EXPECT_EQ(keyboard.KeyAt(YPoint(800, 10)), -1);

    // A range that begins or ends on a black key (61, 73) makes an empty keyboard. From 60 to 72
    // there are 8 white keys, each 160 / 8 = 20 wide; a single key takes all 160.
    struct Case {
        int32 low, high;
        bool empty;
        int32 whites;
    } cases[] = {{60, 72, false, 8}, {61, 72, true, 0}, {60, 73, true, 0}, {0, 0, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        YKeyboard k(YRect(0, 0, 160, 40), "k", c.low, c.high);
        EXPECT_EQ(k.IsEmpty(), c.empty);
        if (!c.empty) {
            int32 whites = 0;
            for (int32 n = c.low; n <= c.high; n++)
                whites += YKeyboard::IsBlack(n) ? 0 : 1;
            EXPECT_EQ(whites, c.whites);
            EXPECT_EQ(k.KeyRect(c.low).Width() + 1, float(160 / c.whites));
        }
    }
    // Notes outside the range change nothing.
    YKeyboard small(YRect(0, 0, 160, 40), "k", 60, 72);
    small.SetKeyState(59, true);
    small.SetKeyState(73, true);
    EXPECT_FALSE(small.KeyState(59));
    EXPECT_FALSE(small.KeyState(73));
    small.SetKeyState(64, true);
    EXPECT_TRUE(small.KeyState(64));
}

TEST(MidiWinControls, KnobFaderBarAndLabels)
{
    const YPoint path[34] = {{9, 15}, {8, 14}, {8, 13}, {7, 12}, {7, 11}, {7, 10}, {7, 9}, {7, 8}, {8, 7}, {8, 7},
        {8, 6}, {9, 5}, {10, 4}, {11, 3}, {12, 3}, {13, 2}, {15, 2}, {15, 2}, {16, 2}, {17, 2}, {18, 3}, {19, 3},
        {20, 4}, {21, 5}, {22, 6}, {22, 7}, {23, 8}, {23, 9}, {23, 10}, {23, 11}, {23, 12}, {22, 13}, {22, 14},
        {21, 15}};
    std::vector<uint8> face(36 * 24);
    YKnob knob(YRect(10, 60, 42, 83), "pan", 0, 127, face.data(), 2, make_color(0, 0, 0), make_color(170, 0, 0),
        path, 34, nullptr, 16, Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The values fit index * 127 / 33 with the fraction dropped: 16 gives 61.6, so 61, and 17
    // gives 65.4, so 65.
    EXPECT_EQ(knob.ValueAtPoint(16), 61);
    EXPECT_EQ(knob.ValueAtPoint(17), 65);
    EXPECT_EQ(knob.ValueAtPoint(0), 0);
    EXPECT_EQ(knob.ValueAtPoint(33), 127);
    knob.SetValue(64);
    // The way back drops the fraction too: 64 * 33 / 127 is 16.6, so point 16, whose own value is
    // 61. Going from value to point and back can therefore lose a little.
    EXPECT_EQ(knob.PointOfValue(), 16);
    knob.SetValue(500);
    EXPECT_EQ(knob.Value(), 127);
    // The nearest point, the first of equals ((15, 2) twice: index 16).
    EXPECT_EQ(knob.NearestPoint(YPoint(15, 2)), 16);
    EXPECT_EQ(knob.NearestPoint(YPoint(21, 17)), 33);
    EXPECT_EQ(knob.NearestPoint(YPoint(8, 7)), 8);

    TSlider fader(YRect(6, 85, 45, 244), "fader", 0, 127, 0, nullptr);
    fader.SetValue(127);
    // The handle moves one pixel for each value, its top at 2 + (127 - value): 2 for 127, and 129
    // for 0.
    EXPECT_EQ(fader.HandleRect(), YRect(10, 2, 28, 31));
    fader.SetValue(0);
    EXPECT_EQ(fader.HandleRect(), YRect(10, 129, 28, 158));
    fader.SetValue(-4);
    EXPECT_EQ(fader.Value(), 0);

    TSequenceBar bar(YRect(18, -1, 702, 17), "sequenceBar", 0, 100);
    // The bar's width of 684, less the 43 of the group of parts and 1 more, leaves 640 for the
    // group to travel. Value 50 of 100 therefore puts its left edge at 320, with the parts 14
    // apart.
    EXPECT_EQ(bar.TrackLength(), 684 - 43 - 1);
    YRect stop, grip, play;
    bar.SetValue(50);
    bar.GetParts(&stop, &grip, &play);
    EXPECT_EQ(stop.left, 320);
    EXPECT_EQ(grip.left, 334);
    EXPECT_EQ(play.left, 348);
    EXPECT_EQ(play.right, 362);
    // An empty range keeps the group at the start.
    TSequenceBar empty(YRect(18, -1, 702, 17), "sequenceBar", 0, 0);
    empty.GetParts(&stop, &grip, &play);
    EXPECT_EQ(stop.left, 0);

    YTextField field(YRect(732, 21, 756, 36), "BPM", Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The number is read from the leading digits, and text that does not start with one counts as
    // 0.
    const std::pair<const char*, int32> tempos[] = {{"120", 120}, {"96bpm", 96}, {"", 0}, {"x12", 0}};
    for (auto [text, value] : tempos) {
        field.SetText(text);
        EXPECT_EQ(field.Value(), value) << text;
    }
    field.SetValue(75);
    EXPECT_STREQ(field.TextView()->Text(), "75");
}

TEST(MidiWinControls, LabelsAreCutToTheirCells)
{
    TLabelView labels(YRect(3, 263, 794, 275), "LabelView", Y_FOLLOW_NONE, Y_WILL_DRAW);
    // The strip is never put into a window, so the test itself makes the call that attaching would
    // bring.
    labels.AttachedToWindow();
    label_item items[16];
    for (int i = 0; i < 16; i++) {
        items[i] = i == 9 ? label_item{10, kDrumKitNames, -1} : label_item{128, kProgramNames, -1};
        // The strip is given the item's address, and the test changes `selected` afterwards and
        // expects ShownText to follow, so the array has to stay alive while the strip is used.
        labels.AddItem(&items[i]);
    }
    EXPECT_EQ(labels.CellWidth(), 49);
    EXPECT_EQ(labels.ShownText(0), "");   // nothing chosen: no text
    items[0].selected = 0;
    items[9].selected = 4;
    items[1].selected = 32;
    const std::string piano = labels.ShownText(0);
    EXPECT_LE(labels.StringWidth(piano.c_str()), 41);
    // The shortened name must be a true beginning of the full one, followed by three dots; rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(piano.substr(piano.size() - 3), "...");
    EXPECT_EQ(std::string("Acoustic Piano").rfind(piano.substr(0, piano.size() - 3), 0), 0u);
    EXPECT_LE(labels.StringWidth(labels.ShownText(9).c_str()), 41);
    EXPECT_EQ(labels.ShownText(9).rfind("TR", 0), 0u);
}

TEST(MidiWinMeters, AJumpAHoldAndAFallOfTwentyATurn)
{
    TMeterModel model;
    int32 shown = 0;
    // Next counts channels from 0 and Track from 1, so turn(0) reads what Track(1, ...) set. The
    // last shown level is passed back in because the fall starts from it.
    auto turn = [&](int i) { return shown = model.Next(i, shown); };
    model.Track(1, 90);
    EXPECT_EQ(turn(0), 90);
    model.Track(1, 60);   // a softer second note: the peak holds
    EXPECT_EQ(turn(0), 90);
    model.Track(1, 0);
    EXPECT_EQ(turn(0), 90);   // one still sounds
    model.Track(1, 0);
    std::vector<int32> fall;
    for (int i = 0; i < 6; i++)
        fall.push_back(turn(0));
    // Once no note sounds, 90 drops by 20 a turn, and 10 stops at 0 instead of going negative.
    EXPECT_EQ(fall, (std::vector<int32>{70, 50, 30, 10, 0, 0}));
    // An extra note end keeps the count at 0; -1 clears the channel.
    model.Track(1, 0);
    EXPECT_EQ(model.noteCount[0], 0);
    model.Track(2, 100);
    model.Track(2, -1);
    EXPECT_EQ(model.noteCount[1], 0);
    EXPECT_EQ(model.peak[1], 0);
    model.Track(17, 100);   // outside: nothing
}

TEST(MidiWinControls, DrumKitsMapBothWays)
{
    EXPECT_EQ(drum_kit_index(25), 4);
    EXPECT_STREQ(kDrumKitNames[4], "TR 808 Drums");
    // A program that no kit has gives -1, so a caller must check the result before using it as an
    // index into kDrumKitNames.
    EXPECT_EQ(drum_kit_index(26), -1);
    EXPECT_EQ(drum_kit_index(127), 9);
    EXPECT_STREQ(kProgramNames[127], "Gunshot");
    EXPECT_STREQ(kProgramNames[0], "Acoustic Piano");
}

// The engine's slices on a thread of their own, instead of the audio
// stream: the synthesizer runs without the audio server.
std::atomic<bool> gDriving{false};
std::thread gDriver;

bool StartDriver(eng::Engine* engine)
{
    // Set before the thread starts; otherwise its loop could find the flag still false and end at
    // once.
    gDriving = true;
    gDriver = std::thread([engine] {
        std::vector<int16_t> buffer(1024 * 2);
        while (gDriving) {
            // The engine's clock moves on by one slice for each slice rendered, so its time
            // follows the rendering and not the real clock.
            engine->clock += eng::kSliceMicroseconds;
            eng::RenderSlice(engine);
            eng::ConvertSlice(engine, buffer.data(), 1024);
            usleep(2000);
        }
    });
    return true;
}

void StopDriver(eng::Engine*)
{
    // The flag goes down first and the join then waits out the slice in progress, so nothing
    // renders on the engine after this returns. The joinable check allows a stop without a start.
    gDriving = false;
    if (gDriver.joinable())
        gDriver.join();
}

// A file with piano on channel 1 and strings (program 48) on channel 2
// loads exactly those two instruments.
TEST(MidiWinSynthSetUp, OnlyTheSongsInstrumentsAreLoaded)
{
    // Installed before the synthesizer is made, so that its output is started through these hooks.
    eng::SetOutputHooks({StartDriver, StopDriver});
    // The explicit length is needed because the data contains zero bytes, at which a plain C
    // string would end.
    const std::string body = std::string("\x00\xC0\x00\x00\xC1\x30\x00\x90\x3C\x64\x00\x91\x40\x64"
                                         "\x60\x80\x3C\x00\x00\x81\x40\x00\x00\xFF\x2F\x00", 26);
    // The literal ends with the first three bytes of the track's four-byte length and
    // char(body.size()) adds the last, so the body has to stay below 256 bytes.
    std::string file = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0", 21) + char(body.size()) + body;
    const std::string path = verdan_test::root_path() + "/two.mid";
    std::ofstream(path, std::ios::binary) << file;
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), Y_OK);

    auto* synth = new YSynth();
    ASSERT_EQ(synth->LoadSynthData(Y_BIG_SYNTH), Y_OK) << "the instrument files (synth_banks) are needed";
    synth->SetVoiceLimits(32, 0, 7);
    auto* consumer = new YMidiSynth();
    ASSERT_EQ(consumer->EnableInput(true, false), Y_OK);
    std::vector<int16> loaded = load_song_instruments(synth, consumer, &ref);
    EXPECT_EQ(loaded, (std::vector<int16>{0, 48}));
    ASSERT_NE(eng::gEngine, nullptr);
    std::vector<int> present;
    // Looks into the engine's own table as well, since the returned list alone would not show an
    // instrument loaded beyond those two.
    for (int i = 0; i < eng::kInstrumentCount; i++)
        if (eng::gEngine->instruments[i] != nullptr)
            present.push_back(i);
    EXPECT_EQ(present, (std::vector<int>{0, 48}));
    // A file that cannot be read loads nothing and keeps the consumer.
    entry_ref missing;
    // Making a ref works for a missing file in an existing folder, so the failure is left to
    // load_song_instruments.
    ASSERT_EQ(get_ref_for_path((verdan_test::root_path() + "/none.mid").c_str(), &missing), Y_OK);
    EXPECT_TRUE(load_song_instruments(synth, consumer, &missing).empty());
    // The consumer goes before the synthesizer it was set up with; deleting the synthesizer also
    // resets the global yeb_synth.
    delete consumer;
    delete synth;
    EXPECT_EQ(yeb_synth, nullptr);
}

}   // namespace
