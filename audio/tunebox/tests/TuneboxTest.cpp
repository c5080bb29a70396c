// Tunebox: the scope's picture from synthetic buffers and the slider's
// values in one team; then the program across processes beside Soundhub:
// of two files the second plays, live input from the loopback cable
// sounds, a file that is not MIDI is refused, a song chosen in the open
// panel plays, the about box, and the window's goldens.

#include "MidiPlayWindow.h"
#include "SmfBytes.h"
#include "TuneboxViews.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Entry.h"
#include "YLooper.h"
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
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;
using namespace smf_bytes;

namespace {

struct Counts {
    int green = 0, blue = 0, red = 0, cyan = 0;
};

Counts Count(const std::vector<ScopeLine>& lines)
{
    Counts c;
    for (const ScopeLine& l : lines) {
        c.green += l.color == make_color(0, 130, 0);
        c.blue += l.color == make_color(0, 0, 255);
        c.red += l.color == make_color(255, 0, 0);
        c.cyan += l.color == make_color(0, 255, 255);
    }
    return c;
}

TEST(TuneboxScope, ColoursOfSyntheticBuffers)
{
    const int32 n = 512, width = 128;
    std::vector<int16> left(n, 0), right(n, 0);
    std::vector<ScopeLine> lines;

    // Silence that starts at 0: a flat green line along the middle.
    scope_lines(left.data(), right.data(), n, width, 84, &lines);
    Counts c = Count(lines);
    EXPECT_EQ(c.green, width - 1);
    EXPECT_EQ(c.blue + c.red + c.cyan, 0);
    EXPECT_EQ(lines[5].from.y, 0);
    EXPECT_EQ(lines[5].to.y, 0);

    // A first sample above 1, zero elsewhere: no green where both are 0.
    left[0] = right[0] = 5;
    scope_lines(left.data(), right.data(), n, width, 84, &lines);
    EXPECT_EQ(Count(lines).green, 0);

    // Different channels: blue and red; the left at full scale is cyan.
    for (int32 i = 0; i < n; i++) {
        left[i] = 32700;
        right[i] = int16(1000 * std::sin(i / 10.0));
    }
    scope_lines(left.data(), right.data(), n, width, 84, &lines);
    c = Count(lines);
    EXPECT_EQ(c.cyan, width - 1);
    EXPECT_EQ(c.red, width - 1);
    EXPECT_EQ(c.blue, 0);
    // Positive samples go up: 32700 of 65536 in 84 pixels.
    EXPECT_NEAR(lines[0].to.y, -32700 * 84 / 65536.0, 0.01);

    // Equal channels at full scale: neither green nor blue and red.
    for (int32 i = 0; i < n; i++)
        left[i] = right[i] = -32600;
    scope_lines(left.data(), right.data(), n, width, 84, &lines);
    EXPECT_TRUE(lines.empty());
    // Equal channels within range: one green trace.
    for (int32 i = 0; i < n; i++)
        left[i] = right[i] = int16(8000 * std::sin(i / 7.0)) | 1;
    scope_lines(left.data(), right.data(), n, width, 84, &lines);
    c = Count(lines);
    EXPECT_EQ(c.green, width - 1);
    EXPECT_EQ(c.blue + c.red, 0);
}

class Inbox : public YLooper {
public:
    Inbox() : YLooper("inbox") {}
    void MessageReceived(YMessage* message) override
    {
        float v = -1;
        message->FindFloat("value", &v);
        std::lock_guard<std::mutex> locked(lock);
        values.push_back(message->what == 'volu' ? v : -99);
    }
    std::vector<float> Values()
    {
        std::lock_guard<std::mutex> locked(lock);
        return values;
    }
    std::mutex lock;
    std::vector<float> values;
};

TEST(TuneboxSlider, ValuesKnobAndKeys)
{
    auto* inbox = new Inbox;
    inbox->Run();
    {
        SliderView slider(YPoint(285, 10), "Volume", 0.75f, inbox, 'volu');
        EXPECT_EQ(slider.Frame(), YRect(285, 10, 313, 136));
        EXPECT_FLOAT_EQ(slider.KnobTop(), 26);
        slider.SetValue(0.75f);   // the same value: nothing sent
        slider.SetValue(0.98f);
        const char up = Y_UP_ARROW, down = Y_DOWN_ARROW;
        slider.KeyDown(&up, 1);
        EXPECT_FLOAT_EQ(slider.Value(), 1.0f);
        EXPECT_FLOAT_EQ(slider.KnobTop(), 1);
        slider.KeyDown(&up, 1);   // already at the top: nothing
        slider.KeyDown(&down, 1);
        EXPECT_NEAR(slider.Value(), 0.95f, 1e-6);
        slider.SetValue(-3);
        EXPECT_FLOAT_EQ(slider.Value(), 0);
        EXPECT_FLOAT_EQ(slider.KnobTop(), 101);
    }
    ASSERT_TRUE(wait_until([&] { return inbox->Values().size() >= 4; }, 10000000));
    snooze(50000);
    std::vector<float> values = inbox->Values();
    ASSERT_EQ(values.size(), 4u);
    EXPECT_FLOAT_EQ(values[0], 0.98f);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    EXPECT_NEAR(values[2], 0.95f, 1e-6);
    EXPECT_FLOAT_EQ(values[3], 0.0f);
    inbox->Lock();
    inbox->Quit();
}

// `notes` piano notes a quarter of a second apart, each held an eighth.
std::string Notes(int notes, int first = 60)
{
    std::string body = kTempo120 + Vlq(0) + "\xC0" + '\0';
    for (int i = 0; i < notes; i++)
        body += Vlq(i == 0 ? 0 : 24) + "\x90" + char(first + i % 24) + "\x64" + Vlq(24) + "\x80" + char(first + i % 24)
            + '\0';
    return OneTrack(body + kEndOfTrack);
}

// The card's recording: 16-bit stereo samples after its 44-byte header.
struct Recording {
    std::string data;
    uint32 rate = 0;
    size_t Frames() const { return data.size() < 44 ? 0 : (data.size() - 44) / 4; }
    int16 Sample(size_t frame) const
    {
        return int16(uint8(data[44 + frame * 4]) | uint8(data[45 + frame * 4]) << 8);
    }
    // The first frame from `from` on that is not silent, or Frames().
    size_t FirstSound(size_t from = 0) const
    {
        for (size_t f = from; f < Frames(); f++)
            if (std::abs(Sample(f)) > 8)
                return f;
        return Frames();
    }
    double Rms(size_t from, size_t to) const
    {
        double sum = 0;
        for (size_t f = from; f < to && f < Frames(); f++)
            sum += double(Sample(f)) * Sample(f);
        return to > from ? std::sqrt(sum / double(to - from)) : 0;
    }
};

Recording Record()
{
    Recording r;
    r.data = read_file(system_path("/var/sound/output.wav"));
    if (r.data.size() >= 44)
        memcpy(&r.rate, &r.data[24], 4);
    return r;
}

class TuneboxWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = root_path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void Start(const std::vector<std::string>& files)
    {
        fTeam = start_team(bin_path("Tunebox"), files);
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Tunebox Player", 30000000, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    bool WaitFor(const std::function<bool()>& condition) { return wait_until(condition, 60000000); }
    // The Live Input field's label: the item its menu marks.
    std::string LiveInputShown() { return menu_field_label(fControl, fWindow, "Live Input:"); }
    // Notes sent into the loopback cable's far end, over and over until
    // they are heard on the synthesizer.
    void LiveNotesSound()
    {
        const size_t before = Record().Frames();
        YMidiPort near("loopback/b");
        ASSERT_EQ(near.InitCheck(), Y_OK);
        class Keys : public YMidi {
        public:
            void Play(uint8 note)
            {
                SprayNoteOn(1, note, 110, uint32(system_time() / 1000));
                snooze(300000);
                SprayNoteOff(1, note, 64, uint32(system_time() / 1000));
            }
        } keys;
        keys.Connect(&near);
        Recording r;
        EXPECT_TRUE(WaitFor([&] {
            keys.Play(64);
            r = Record();
            return r.Rms(before, r.Frames()) > 50;
        })) << "no sound after the live notes";
        keys.Disconnect(&near);
    }
    // Waits until the card has recorded `seconds` from the first sound on;
    // the recording and that first frame.
    bool RecordedFor(double seconds, Recording* r, size_t* first)
    {
        const bool done = WaitFor([&] {
            *r = Record();
            *first = r->FirstSound();
            return r->rate > 0 && *first < r->Frames() && double(r->Frames() - *first) > seconds * r->rate;
        });
        if (!done)
            ADD_FAILURE() << Record().Frames() << " frames recorded";
        return done;
    }
    // Chooses an item of one of the window's menu fields.
    void Choose(const char* field, const std::string& label)
    {
        std::vector<MenuItemInfo> items;
        ASSERT_TRUE(menu_field_items(fControl, fWindow, field, &items, label));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

// Of two files on the command line the second plays: the first (40 s
// long) is faded out at once, and the sound ends with the second's
// second and a half.
TEST_F(TuneboxWindow, OfTwoFilesTheSecondPlays)
{
    Start({Write("long.mid", Notes(160)), Write("short.mid", Notes(4, 72))});
    Recording r;
    size_t first = 0;
    ASSERT_TRUE(RecordedFor(8, &r, &first));
    const double loud = r.Rms(first, first + r.rate);
    const double late = r.Rms(first + size_t(r.rate) * 6, first + size_t(r.rate) * 8);
    EXPECT_GT(loud, 100);
    EXPECT_LT(late, loud / 50) << "still sounding 6 s after the start: the first file plays on";
}

// A later start finds Tunebox running and hands it its command line: the
// running player plays the file, a relative path taken from the folder
// that start was made in.
TEST_F(TuneboxWindow, ALaterStartPlaysItsFileInTheRunningPlayer)
{
    Start({});
    const std::string folder = root_path() + "/songs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/later.mid", std::ios::binary) << Notes(8);
    int status = -1;
    run_command("cd '" + folder + "' && " + bin_path("Tunebox") + " later.mid", &status);
    EXPECT_EQ(status, 0);
    Recording r;
    size_t first = 0;
    ASSERT_TRUE(RecordedFor(1, &r, &first));
    EXPECT_GT(r.Rms(first, first + r.rate), 100);
}

// A MIDI port as live input: notes sent into the loopback cable's far end
// sound on the synthesizer once the port is chosen.
TEST_F(TuneboxWindow, LiveInputFromTheLoopbackCable)
{
    Start({});
    ASSERT_NO_FATAL_FAILURE(Choose("Live Input:", "loopback/a"));
    // The instruments load while "Loading instruments..." shows; then the
    // status goes and the port listens.
    ASSERT_TRUE(WaitFor([&] {
        ViewInfo status;
        return !find_view(fControl, fWindow, "status", &status) && wait_for_team_thread(fTeam, "midiRun", 100000);
    }));
    ASSERT_NO_FATAL_FAILURE(LiveNotesSound());
}

// A live port whose device does not open (its node set to fail, as hwctl
// sets it): the alert names it and the menu goes back to "off"; once the
// port opens again, choosing it makes it the live input.
TEST_F(TuneboxWindow, ALivePortThatFailsToOpenIsSaidAndOpensOnceMended)
{
    const char* node = "/dev/midi/loopback/a";
    ASSERT_EQ(set_device_setting(node, "open_fail", "on"), Y_OK);
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Choose("Live Input:", "loopback/a"));
    EXPECT_TRUE(answer_alert(fControl, "Failed to open loopback/a", "OK", 30000000));
    EXPECT_TRUE(WaitFor([&] { return LiveInputShown() == "off"; })) << LiveInputShown();
    ASSERT_EQ(set_device_setting(node, "open_fail", ""), Y_OK);
    ASSERT_NO_FATAL_FAILURE(Choose("Live Input:", "loopback/a"));
    EXPECT_TRUE(WaitFor([&] { return LiveInputShown() == "loopback/a"; })) << LiveInputShown();
    ASSERT_NO_FATAL_FAILURE(LiveNotesSound());
}

// A port another program already listens to cannot be live input: the
// alert names it, the menu goes back to "off", and a song still plays.
TEST_F(TuneboxWindow, ALivePortInUseIsSaidAndTheMenuGoesBackToOff)
{
    YMidiPort holder("loopback/a");
    ASSERT_EQ(holder.InitCheck(), Y_OK);
    ASSERT_EQ(holder.Start(), Y_OK);
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Choose("Live Input:", "loopback/a"));
    EXPECT_TRUE(answer_alert(fControl, "Failed to open loopback/a", "OK", 30000000));
    std::vector<MenuItemInfo> items;
    ASSERT_TRUE(menu_field_items(fControl, fWindow, "Live Input:", &items, "off"));
    bool off = false;
    for (const MenuItemInfo& item : items)
        off = off || (item.label == "off" && item.marked);
    EXPECT_TRUE(off) << "the menu does not show off";
    holder.Stop();
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(Write("song.mid", Notes(4, 67)).c_str(), &ref), Y_OK);
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddRef("refs", &ref);
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-SGMP").SendMessage(&refs), Y_OK);
    EXPECT_TRUE(WaitFor([&] {
        const Recording r = Record();
        const size_t first = r.FirstSound();
        return r.rate > 0 && first < r.Frames() && r.Rms(first, first + r.rate / 2) > 100;
    })) << "no sound after the refused port";
}

// A short bright note (a sawtooth lead an octave above middle C, held an
// eighth of a second) once a second, `count` times.
std::string Blips(int count)
{
    std::string body = kTempo120 + Vlq(0) + "\xC0\x51";
    for (int i = 0; i < count; i++)
        body += Vlq(i == 0 ? 0 : 168) + "\x90\x54\x70" + Vlq(24) + "\x80\x54" + '\0';
    return OneTrack(body + kEndOfTrack);
}

// The share of a stretch's spectrum above 11.5 kHz (a plain DFT of 2048
// frames of the left channel from `from`, 200 Hz to 20 kHz).
double HighShare(const Recording& r, size_t from)
{
    const size_t n = 2048;
    double high = 0, all = 0;
    for (size_t bin = n * 200 / r.rate; bin < n * 20000 / r.rate; bin++) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; i++) {
            // A Hann window keeps the low partials from leaking upwards.
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
            const double a = 2 * M_PI * double(bin) * double(i) / double(n);
            re += w * r.Sample(from + i) * std::cos(a);
            im -= w * r.Sample(from + i) * std::sin(a);
        }
        const double power = re * re + im * im;
        all += power;
        if (double(bin) * r.rate / n > 11500)
            high += power;
    }
    return all > 0 ? high / all : 0;
}

// What a note sounded like: its first tenth of a second, its tail from 0.6
// to 0.9 s after the onset, and its share of overtones above 11.5 kHz.
struct Heard {
    double note = 0, tail = 0, high = 0;
};

class TuneboxSound : public TuneboxWindow {
protected:
    // Plays a song of one note a second and takes the level of its start.
    void StartBlips()
    {
        ASSERT_NO_FATAL_FAILURE(Start({Write("blips.mid", Blips(40))}));
        ASSERT_TRUE(WaitFor([&] {
            const Recording r = Record();
            const size_t first = r.FirstSound();
            if (r.rate == 0 || first >= r.Frames() || r.Frames() - first < size_t(r.rate) / 5)
                return false;
            for (size_t f = first; f < first + r.rate / 5; f++)
                fPeak = std::max(fPeak, std::abs(int(r.Sample(f))));
            return true;
        })) << Record().Frames() << " frames recorded";
        ASSERT_EQ(Record().rate, 44100u);
    }
    // The first note that begins after what was done so far, and the second
    // of sound from it. A note begins where the sound grows loud against the
    // 25 ms before it: a reverb's tail can be as loud as half a note's peak,
    // but it dies away.
    void Next(Heard* heard)
    {
        Recording r = Record();
        const size_t from = r.Frames() + r.rate / 5;
        size_t onset = 0;
        ASSERT_TRUE(WaitFor([&] {
            r = Record();
            const size_t before = r.rate * 30 / 1000, gap = r.rate * 5 / 1000, after = r.rate / 100;
            for (onset = from; onset + after < r.Frames(); onset++) {
                if (std::abs(int(r.Sample(onset))) >= fPeak / 2
                    && r.Rms(onset - before, onset - gap) * 3 < r.Rms(onset, onset + after))
                    break;
            }
            return onset + after < r.Frames() && r.Frames() - onset > r.rate;
        })) << "no note after the choice";
        heard->note = r.Rms(onset, onset + r.rate / 10);
        heard->tail = r.Rms(onset + r.rate * 6 / 10, onset + r.rate * 9 / 10);
        heard->high = HighShare(r, onset + r.rate / 100);
    }

    int fPeak = 0;
};

// The Quality and Reverb menus heard in the card's recording while a song
// of one note a second plays, each setting taking effect at once: with
// "None" the note is gone half a second after its end, with "Dungeon" it
// rings on; at "44kHz" the note has several times the share of overtones
// above 11.5 kHz that it has at "22kHz" (the synthesizer's half rate,
// which leaves only the images of its lower partials there).
TEST_F(TuneboxSound, ReverbAndQualityAreHeard)
{
    ASSERT_NO_FATAL_FAILURE(StartBlips());
    Heard dry, wet, low, full;
    ASSERT_NO_FATAL_FAILURE(Choose("Reverb:", "None"));
    ASSERT_NO_FATAL_FAILURE(Next(&dry));
    ASSERT_NO_FATAL_FAILURE(Choose("Reverb:", "Dungeon"));
    ASSERT_NO_FATAL_FAILURE(Next(&wet));
    ASSERT_NO_FATAL_FAILURE(Choose("Reverb:", "None"));
    ASSERT_NO_FATAL_FAILURE(Next(&low));
    ASSERT_NO_FATAL_FAILURE(Choose("Quality:", "44kHz"));
    ASSERT_NO_FATAL_FAILURE(Next(&full));
    printf("note %.0f/%.0f, tail without reverb %.1f, in the dungeon %.1f; above 11.5 kHz at 22kHz %.5f, at 44kHz "
           "%.5f\n",
        dry.note, wet.note, dry.tail, wet.tail, low.high, full.high);
    EXPECT_GT(dry.note, 300);
    EXPECT_GT(wet.note, 300);
    EXPECT_LT(dry.tail, dry.note / 100);
    EXPECT_GT(wet.tail, dry.tail * 5 + wet.note / 100);
    EXPECT_GT(full.high, low.high * 2);
}

// A reverb chosen while the song is stopped is the one heard once Play
// starts it again: "None" leaves no tail after Play (the song was loaded
// with "Oxel's Lab"), "Dungeon" chosen before the next Play rings on.
TEST_F(TuneboxSound, AReverbChosenBeforePlayHolds)
{
    ASSERT_NO_FATAL_FAILURE(StartBlips());
    Heard dry, wet;
    for (auto [reverb, heard] : {std::pair{"None", &dry}, std::pair{"Dungeon", &wet}}) {
        const size_t stopped = Record().Frames();
        click_view(fControl, fWindow, "Stop");
        // The song fades out and its last reverb dies away: quiet for longer
        // than the gap between two dry notes, which a fade still playing
        // has too (the choice and Play wait behind the fade).
        ASSERT_TRUE(WaitFor([&] {
            const Recording r = Record();
            const size_t quiet = r.rate * 6 / 5;
            return r.Frames() > stopped + quiet && r.Rms(r.Frames() - quiet, r.Frames()) < 2;
        })) << "still sounding after Stop";
        ASSERT_NO_FATAL_FAILURE(Choose("Reverb:", reverb));
        click_view(fControl, fWindow, "Play");
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_NO_FATAL_FAILURE(Next(heard));
    }
    printf("after Play: tail without reverb %.1f of %.0f, in the dungeon %.1f of %.0f\n", dry.tail, dry.note,
        wet.tail, wet.note);
    EXPECT_GT(dry.note, 300);
    EXPECT_GT(wet.note, 300);
    EXPECT_LT(dry.tail, dry.note / 100);
    EXPECT_GT(wet.tail, dry.tail * 5 + wet.note / 100) << "the reverb the song was loaded with came back at Play";
}

// The comparison fixtures' isolated notes (General MIDI programs, then the
// drum kit) played by Tunebox without reverb at "44kHz" and rendered by
// fluidsynth from the SoundFont the instrument file is made from: each
// note's onset, length, envelope, strongest partial and level against the
// first note agree within the comparison script's tolerances (never sample
// by sample).
class TuneboxAgainstFluidsynth : public TuneboxSound, public ::testing::WithParamInterface<const char*> {};

TEST_P(TuneboxAgainstFluidsynth, TheNotesAgree)
{
    ASSERT_TRUE(have_tool("fluidsynth", "fluidsynth"));
    const char* bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    ASSERT_EQ(access(bank, R_OK), 0) << "the General MIDI bank is needed (package fluid-soundfont-gm)";
    const std::string scripts = VERDAN_SOURCE_DIR "/midi/engine/tests/scripts/";
    CommandRun run = run_shell("/usr/bin/python3 " + scripts + "make_fixtures.py " + root_path() + " 2>&1");
    ASSERT_EQ(run.status, 0) << "the fixtures need python3-mido: " << run.output;
    const std::string midi = root_path() + "/" + GetParam() + ".mid";
    run = run_shell("/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" + scripts
        + "'); import compare_renders as c; print('%.3f' % c.note_times(sys.argv[1])[-1][1])\" " + midi);
    ASSERT_EQ(run.status, 0) << run.output;
    const double length = atof(run.output.c_str()) + 1.2;

    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Choose("Reverb:", "None"));
    ASSERT_NO_FATAL_FAILURE(Choose("Quality:", "44kHz"));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(midi.c_str(), &ref), Y_OK);
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddRef("refs", &ref);
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-SGMP").SendMessage(&refs), Y_OK);
    Recording r;
    size_t first = 0;
    ASSERT_TRUE(RecordedFor(length, &r, &first));
    ASSERT_EQ(r.rate, 44100u);
    // From just before the first note, as long as the file sounds.
    const size_t from = first > r.rate / 100 ? first - r.rate / 100 : 0;
    std::string pcm = r.data.substr(44 + from * 4, size_t(length * r.rate) * 4);
    std::string header = r.data.substr(0, 44);
    const uint32 bytes = uint32(pcm.size()), riff = 36 + bytes;
    memcpy(&header[4], &riff, 4);
    memcpy(&header[40], &bytes, 4);
    const std::string ours = root_path() + "/tunebox.wav", fluid = root_path() + "/fluidsynth.wav";
    std::ofstream(ours, std::ios::binary) << header << pcm;
    run = run_shell("fluidsynth -ni -F " + fluid + " -r 44100 -R 0 -C 0 " + bank + " " + midi + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    run = run_shell("/usr/bin/python3 " + scripts + "compare_renders.py player " + midi + " " + ours + " " + fluid
        + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    printf("%s", run.output.c_str());
}

INSTANTIATE_TEST_SUITE_P(Tunebox, TuneboxAgainstFluidsynth, ::testing::Values("melodic", "drums"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(TuneboxWindow, AFileThatIsNotMidiIsRefused)
{
    Start({Write("notes.txt", "plain text, not a song")});
    EXPECT_TRUE(answer_alert(fControl, "Failed to load song.", "OK", 30000000));
}

// Cut files: one cut inside its header and one whose header promises a
// second track that is not there are refused with the alert; one cut in
// the middle of its track plays the notes before the cut, and the note cut
// off before its end does not sound on.
TEST_F(TuneboxWindow, CutFilesAreRefusedOrPlayUpToTheCut)
{
    const std::string whole = Notes(8);
    const std::string twoTracks = "MThd" + Be(6, 4) + Be(1, 2) + Be(2, 2) + Be(96, 2) + whole.substr(14);
    for (const std::string& bytes : {whole.substr(0, 10), twoTracks}) {
        SCOPED_TRACE(bytes.size());
        ASSERT_NO_FATAL_FAILURE(Start({Write("cut.mid", bytes)}));
        EXPECT_TRUE(answer_alert(fControl, "Failed to load song.", "OK", 30000000));
        stop_team(fTeam);
        fTeam = -1;
    }
    // Cut in the fifth note's note off: four notes, a fifth without its end.
    const size_t cut = whole.size() - kEndOfTrack.size() - 3 * 8 - 2;
    ASSERT_NO_FATAL_FAILURE(Start({Write("cut.mid", whole.substr(0, cut))}));
    Recording r;
    size_t first = 0;
    ASSERT_TRUE(RecordedFor(5, &r, &first));
    const double loud = r.Rms(first, first + r.rate);
    EXPECT_GT(loud, 100);
    EXPECT_LT(r.Rms(first + size_t(r.rate) * 4, first + size_t(r.rate) * 5), loud / 50) << "a note sounds on";
    // The player goes on: the about box still comes.
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-SGMP").SendMessage(Y_ABOUT_REQUESTED), Y_OK);
    EXPECT_TRUE(answer_alert(fControl, "Tunebox Player version 0.2", "OK", 30000000));
}

// "Open File..." shows the open panel titled "Open Midi file" in the
// home folder; the song chosen there plays and the panel goes.
TEST_F(TuneboxWindow, TheOpenPanelOpensASongThatPlays)
{
    std::ofstream(system_path("/boot/home/song.mid"), std::ios::binary) << Notes(4, 67);
    Start({});
    click_view(fControl, fWindow, "Open");
    WindowInfo panel;
    ASSERT_TRUE(wait_until([&] {
        return fControl.WaitForWindow("Open Midi file", 1000000, &panel) == Y_OK && panel.active && !panel.hidden;
    }, 60000000));
    EXPECT_EQ(panel.team, fWindow.team);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ViewInfo open;
    ASSERT_TRUE(find_view(fControl, panel, "default", &open));
    EXPECT_EQ(open.label, "Open");
    // Nothing sounds before the choice.
    EXPECT_EQ(Record().FirstSound(), Record().Frames());
    ASSERT_EQ(fControl.Type("so"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    Recording r;
    ASSERT_TRUE(WaitFor([&] {
        r = Record();
        const size_t first = r.FirstSound();
        return r.rate > 0 && first < r.Frames() && r.Rms(first, first + r.rate / 2) > 100;
    })) << "no sound after the panel's choice";
    // Hidden when done.
    auto panels = [&](bool shown) {
        int count = 0;
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            count += w.title == "Open Midi file" && (!shown || !w.hidden);
        return count;
    };
    EXPECT_TRUE(WaitFor([&] { return panels(true) == 0; }));
    // A second press shows the same panel again, not another one.
    click_view(fControl, fWindow, "Open");
    WindowInfo again;
    ASSERT_TRUE(wait_until([&] {
        return fControl.WaitForWindow("Open Midi file", 1000000, &again) == Y_OK && !again.hidden;
    }, 60000000));
    EXPECT_EQ(again.id, panel.id);
    EXPECT_EQ(panels(false), 1);
    // Closing the player with the panel open ends the program cleanly.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exit = -1;
    ASSERT_EQ(wait_team(fTeam, 60000000, &exit), Y_OK);
    EXPECT_EQ(exit, 0);
    fTeam = -1;
    EXPECT_EQ(panels(false), 0);
}

// The about request (as a launcher or task bar sends it) shows the
// program's alert titled "Tunebox Player"; OK dismisses it and the player
// stays.
TEST_F(TuneboxWindow, TheAboutBoxShowsTheVersionAndCloses)
{
    Start({});
    YMessenger app("application/x-vnd.Yeb-SGMP");
    ASSERT_TRUE(app.IsValid());
    ASSERT_EQ(app.SendMessage(Y_ABOUT_REQUESTED), Y_OK);
    WindowInfo about;
    ASSERT_TRUE(window_showing(fControl, "Tunebox Player version 0.2", 30000000, true, &about));
    EXPECT_EQ(about.title, "Tunebox Player");
    EXPECT_EQ(about.team, fWindow.team);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(about, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    bool text = false;
    int buttons = 0;
    for (const ViewInfo& v : views) {
        text = text || v.text == "Tunebox Player version 0.2\nDrag Midi files onto this application to play.";
        buttons += v.className == "YButton";
    }
    EXPECT_TRUE(text);
    EXPECT_EQ(buttons, 1);
    ASSERT_TRUE(answer_alert(fControl, "Tunebox Player version 0.2", "OK", 30000000));
    EXPECT_TRUE(window_gone(fControl, about, 60000000));
    WindowInfo still;
    EXPECT_EQ(fControl.WaitForWindow("Tunebox Player", 1000000, &still), Y_OK);
    EXPECT_EQ(still.id, fWindow.id);
}

// Once live: the display server in an Xvfb window, real clicks from
// xdotool on Stop and Play while a song plays; the card hears the song
// stop and start again; the picture is kept as live.png.
TEST(TuneboxLive, StopAndPlayClickedWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "640x480", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSoundhub(), Y_OK);
    const std::string song = root_path() + "/blips.mid";
    std::ofstream(song, std::ios::binary) << Blips(40);
    DisplayControl control;
    WindowInfo window;
    team_id team = -1;
    ASSERT_TRUE(start_with_window(control, bin_path("Tunebox"), {song}, "Tunebox Player", 30000000, &team, &window));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    // Whether the last second and a half recorded (longer than from one
    // note to the next) is silent.
    auto quiet = [](size_t after) {
        const Recording r = Record();
        const size_t span = r.rate * 3 / 2;
        return r.rate > 0 && r.Frames() > after + span && r.Rms(r.Frames() - span, r.Frames()) < 2;
    };
    ASSERT_TRUE(wait_until([] { return Record().FirstSound() < Record().Frames(); }, 60000000)) << "no sound";
    const size_t playing = Record().Frames();
    EXPECT_EQ(x_click(display, id, view_middle(control, window, "Stop")), 0);
    EXPECT_TRUE(wait_until([&] { return quiet(playing); }, 60000000)) << "still sounding after Stop";
    const size_t stopped = Record().Frames();
    EXPECT_EQ(x_click(display, id, view_middle(control, window, "Play")), 0);
    EXPECT_TRUE(wait_until([&] { return Record().FirstSound(stopped) < Record().Frames(); }, 60000000))
        << "no sound after Play";
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "TUNEBOX_LIVE_PNG", &photo));
    stop_team(team);
}

class TuneboxGolden : public TuneboxWindow {
protected:
    void SetUp() override {}
    // The player window, or with `about` its about box.
    void Shoot(const char* screen, const char* golden, bool about = false)
    {
        ASSERT_EQ(fServices.StartDisplay(screen), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        Start({});
        WindowInfo shown = fWindow;
        if (about) {
            ASSERT_EQ(YMessenger("application/x-vnd.Yeb-SGMP").SendMessage(Y_ABOUT_REQUESTED), Y_OK);
            ASSERT_TRUE(window_showing(fControl, "Tunebox Player version 0.2", 30000000, true, &shown));
        }
        // Silence: the scope's flat green line, redrawn alike each time.
        Screenshot shot = settled_screenshot(fControl, shown.id, 30000000);
        std::unique_ptr<YBitmap> bitmap = screenshot_bitmap(shot);
        EXPECT_TRUE(picture_matches_golden(*bitmap, golden, std::string(screen).ends_with("x8")));
    }
};

TEST_F(TuneboxGolden, TheWindowAt32Bits)
{
    Shoot("640x480", "tunebox_window_32");
}

TEST_F(TuneboxGolden, TheWindowAt8Bits)
{
    Shoot("640x480x8", "tunebox_window_8");
}

TEST_F(TuneboxGolden, TheAboutBoxAt32Bits)
{
    Shoot("640x480", "tunebox_about_32", true);
}

TEST_F(TuneboxGolden, TheAboutBoxAt8Bits)
{
    Shoot("640x480x8", "tunebox_about_8", true);
}

}   // namespace
