// The synthesizer on the audio server's DAC stream: the host output's
// buffers and rate against the card's, and synthrender playing a real song
// through libstream, Soundhub and the card's fast-clock WAV sink.
#include <gtest/gtest.h>
#include <testing/SmallVolume.h>
#include <testing/TestRoot.h>
#include <testing/VolumeLinks.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../engine/EngineInternal.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include "stream/AudioProtocol.h"
#include "stream/YAudioStream.h"
#include "tonal/Synth.h"

namespace {

// Read by the second test alone; the other tests build their MIDI files byte by byte with the
// helpers further down.
const char* kSong = "/usr/share/planetblupi/music/music004.mid";

// googletest builds a new fixture for each test, so each one starts its own servers. A fatal
// failure in SetUp keeps the test body from running, and the bodies can take a reachable audio
// server for granted.
class OnTheServer : public ::testing::Test {
protected:
    // The clock is set before Soundhub starts, and the registrar starts before Soundhub. Starting
    // a server does not mean it answers yet, hence the wait for a valid messenger at the end.
    void SetUp() override
    {
        ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        ASSERT_TRUE(verdan_test::wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000));
    }

    verdan_test::Services fServices;
};

}  // namespace

TEST_F(OnTheServer, OutputFollowsTheCardAndRestoresTheStream)
{
    YDACStream dac;
    ASSERT_EQ(dac.InitCheck(), Y_OK);
    // The card is put at the engine's default rate first, so that the first upsample factor is
    // 22050 / 22050 = 1.
    ASSERT_EQ(dac.SetSamplingRate(22050), Y_OK);
    size_t sizeBefore = 0;
    int32 countBefore = 0, subscribers = 0;
    bool running = false;
    // Taken before a synth exists: these are the values the stream must show again once the synth
    // is deleted.
    ASSERT_EQ(dac.GetStreamParameters(&sizeBefore, &countBefore, &running, &subscribers), Y_OK);

    YSynth* synth = new YSynth();
    ASSERT_EQ(synth->LoadSynthData(Y_LITTLE_SYNTH), Y_OK);  // 22050 Hz by default
    ASSERT_NE(eng::gEngine, nullptr);
    EXPECT_EQ(eng::gEngine->upsample, 1);
    size_t size = 0;
    int32 count = 0;
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    // A frame is 4 bytes, two channels of 16 bits, so this is 256 frames. At 44100 Hz the test
    // expects 512: twice the frames at twice the rate, so a buffer lasts about 11.6 ms in both
    // cases.
    EXPECT_EQ(size, 256u * 4);
    EXPECT_EQ(count, 3);
    // The stream's clock moves the engine's.
    uint32 clock = eng::gEngine->clock;
    // Only a change is asked for, not an amount, because how far the clock gets between two polls
    // depends on timing.
    EXPECT_TRUE(verdan_test::wait_until([&] { return eng::gEngine->clock != clock; }, 20000000));

    // On a card at 44100 Hz the 22050 Hz engine is upsampled twice.
    ASSERT_EQ(dac.SetSamplingRate(44100), Y_OK);
    // The engine's rate is the same as before. The call comes after the card's rate has changed,
    // and the factor is read only after it: 44100 / 22050 = 2.
    ASSERT_EQ(synth->SetSamplingRate(22050), Y_OK);
    EXPECT_EQ(eng::gEngine->upsample, 2);
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    EXPECT_EQ(size, 512u * 4);

    // The destructor gives the stream back, so the parameters can only be compared after it.
    delete synth;
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    EXPECT_EQ(size, sizeBefore);
    EXPECT_EQ(count, countBefore);
}

TEST_F(OnTheServer, SynthrenderRendersARealSongWithItsLength)
{
    struct stat st;
    ASSERT_EQ(stat(kSong, &st), 0) << "a real song is needed (package planetblupi-music-midi)";
    int status = 0;
    // mido works out the length on its own, tempo changes included, which gives a figure that does
    // not come from the synthesizer under test.
    std::string length = verdan_test::run_command(
        "/usr/bin/python3 -c \"import mido; print(mido.MidiFile('" + std::string(kSong) + "').length)\"", &status);
    ASSERT_EQ(status, 0) << "python3-mido is needed (package python3-mido)";
    // atof stops at the newline that print adds and gives 0 for text that is no number, so the
    // check on the next line also catches unusable output.
    double seconds = atof(length.c_str());
    ASSERT_GT(seconds, 60);

    std::string out = verdan_test::root_path() + "/song.wav";
    team_id team = verdan_test::start_team(verdan_test::bin_path("synthrender"), {kSong, out});
    ASSERT_GE(team, 0);
    status_t exitValue = -1;
    ASSERT_EQ(verdan_test::wait_team(team, 240000000, &exitValue), Y_OK);
    ASSERT_EQ(exitValue, 0);

    std::ifstream in(out, std::ios::binary);
    std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reads at bytes 22 and 24, and the samples from byte 44 on, need at least this much file.
    ASSERT_GT(wav.size(), 44u);
    uint32 rate, channels = uint8_t(wav[22]);
    // Copied rather than read through a cast pointer, since a char buffer promises no alignment
    // for a uint32.
    memcpy(&rate, &wav[24], 4);
    ASSERT_EQ(rate, 44100u);
    ASSERT_EQ(channels, 2u);
    // The rate and channels were asserted above, so a second is 44100 * 4 = 176400 bytes after the
    // 44-byte header.
    double rendered = double(wav.size() - 44) / (rate * 4);
    // The song, then the release of its last notes and the reverb's tail:
    // ten seconds at most.
    EXPECT_GE(rendered, seconds - 0.1);
    EXPECT_LE(rendered, seconds + 10.1);
    // Squares are summed so that positive and negative samples cannot cancel out; any sampled
    // value other than zero makes the sum positive.
    double energy = 0;
    const int16* samples = (const int16*)&wav[44];
    // One sample in 97 is enough to tell sound from silence. The step is odd, so it lands on the
    // left and right channels in turn.
    for (size_t i = 0; i < (wav.size() - 44) / 2; i += 97)
        energy += double(samples[i]) * samples[i];
    EXPECT_GT(energy, 0);
}

namespace {

std::string Vlq(uint32 n)
{
    // The last byte holds the low seven bits with its top bit clear; higher groups go in front
    // with the top bit set. 96 gives 60 and 200 gives 81 48 in hex. Zero still gives one byte,
    // which a time field needs.
    std::string out(1, char(n & 0x7F));
    while (n >>= 7)
        out.insert(out.begin(), char(0x80 | (n & 0x7F)));
    return out;
}

std::string Be(uint32 value, int bytes)
{
    // Highest byte first, as MIDI files store numbers: Be(96, 2) is 00 60. Bits above the
    // requested bytes are dropped.
    std::string out;
    for (int i = bytes - 1; i >= 0; i--)
        out += char(value >> (8 * i));
    return out;
}

std::string Header(int format = 0, int tracks = 1, int division = 96)
{
    // The 6 is the size of the three 16-bit fields after it, which makes the header 14 bytes. The
    // fields are not checked, so a test can ask for a division of 0 or a wrong track count.
    return "MThd" + Be(6, 4) + Be(format, 2) + Be(tracks, 2) + Be(division, 2);
}

std::string Track(const std::string& body)
{
    // The length is taken from the body, so it is right by construction; a test that wants a wrong
    // one writes the chunk by hand. In a file with one track the body starts at byte 14 + 8 = 22.
    return "MTrk" + Be(uint32(body.size()), 4) + body;
}

// Eight notes after a rest of `restTicks` (96 a quarter note at 120 beats
// a minute: 0.5 s), then the end of the track.
std::string Notes(uint32 restTicks = 0)
{
    // Each note lasts 24 ticks, 0.125 s, and the next starts as it ends, so the eight take one
    // second. A note is 8 bytes while the rest fits in one byte. No end of track is added, so
    // several runs can be joined before kEnd.
    std::string body;
    for (int i = 0; i < 8; i++)
        body += Vlq(i == 0 ? restTicks : 0) + "\x90" + char(60 + i) + "\x64" + Vlq(24) + "\x80" + char(60 + i) + '\0';
    return body;
}

// The explicit length keeps the zero bytes: without it the string would end at the first one and
// be empty.
const std::string kEnd = std::string("\0\xFF\x2F\0", 4);

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers check the size or
    // contents.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Render {
    // Stays -1 unless the run fills it in, so a command that never reported cannot pass for a
    // success.
    int status = -1;
    std::string output;
};

Render RenderFile(const std::string& midi, const std::string& out)
{
    // Every call writes the same input path, which the refusal messages are matched against.
    const std::string in = verdan_test::root_path() + "/in.mid";
    // The stream is a temporary, closed and flushed at the end of this statement, before
    // synthrender opens the file.
    std::ofstream(in, std::ios::binary) << midi;
    Render render;
    render.output = verdan_test::run_command(verdan_test::bin_path("synthrender") + " " + in + " " + out + " 2>&1",
        &render.status);
    return render;
}

// The frame of the first sound in a 16-bit stereo WAV file.
size_t FirstSound(const std::string& wav)
{
    // Compares whole frames with four zero bytes, so sound in either channel counts. If the first
    // such frame starts at byte 88244, the result is (88244 - 44) / 4 = 22050. A silent file gives
    // its frame count and an empty one gives 0.
    size_t at = 44;
    while (at + 4 <= wav.size() && wav.compare(at, 4, std::string(4, '\0')) == 0)
        at += 4;
    return (at - 44) / 4;
}

}  // namespace

TEST_F(OnTheServer, RendersAreIdenticalFromTheSongsFirstFrameAndTheCardIsPutBack)
{
    // These replace the fixture's clock setting and give the card known values, which the end of
    // the test compares with what the renders left behind.
    ASSERT_EQ(set_device_setting("/dev/old/sound", "sink", "null"), Y_OK);
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", ""), Y_OK);
    const std::string a = verdan_test::root_path() + "/a.wav", b = verdan_test::root_path() + "/b.wav";
    const std::string song = Header() + Track(Notes() + kEnd);
    Render first = RenderFile(song, a);
    ASSERT_EQ(first.status, 0) << first.output;
    Render second = RenderFile(song, b);
    ASSERT_EQ(second.status, 0) << second.output;
    const std::string wav = ReadFile(a);
    // 44100 bytes are a quarter of a second, well under the one second of notes in the song.
    ASSERT_GT(wav.size(), 44u + 44100);
    const std::string other = ReadFile(b);
    // Serves the failure message only. If one file is the start of the other, the count stops at
    // the shorter size, and the comparison below still sees the different lengths.
    size_t differ = 0;
    while (differ < std::min(wav.size(), other.size()) && wav[differ] == other[differ])
        differ++;
    EXPECT_TRUE(wav == other) << "two renders of one file differ: " << wav.size() << " and " << other.size()
                              << " bytes, first apart at byte " << differ << "\n" << first.output << second.output;
    // The first note sounds within the engine's first slices.
    EXPECT_LT(FirstSound(wav), 4096u);
    // A rest before the first note is the song's own and stays: half a second.
    Render rest = RenderFile(Header() + Track(Notes(96) + kEnd), a);
    ASSERT_EQ(rest.status, 0) << rest.output;
    const size_t restFrame = FirstSound(ReadFile(a));
    // 96 ticks are 0.5 s, or 22050 frames at 44100 Hz. The window runs from about 23 ms early to
    // 93 ms late, as notes start on the engine's slices and need time to become audible.
    EXPECT_GE(restFrame, 22050u - 1024);
    EXPECT_LE(restFrame, 22050u + 4096);
    // The card is as it was: the render's recording went elsewhere.
    EXPECT_EQ(device_setting("/dev/old/sound", "sink"), "null");
    EXPECT_EQ(device_setting("/dev/old/sound", "clock"), "");
    EXPECT_EQ(device_setting("/dev/old/sound", "wav_file"), "");
    EXPECT_NE(access((a + ".recording").c_str(), F_OK), 0);
}

TEST_F(OnTheServer, BadMidiFilesAreRefusedWithTheirReason)
{
    const std::string notes = Notes() + kEnd;
    // The reasons follow from the bytes. The chunk of 10 bytes holds one 8-byte note, then a time
    // and a status with no data. The longest four-byte time, 268435455 ticks, is about 1398101 s
    // at 96 ticks per half second, or 388 hours.
    struct Case {
        const char* what;
        std::string midi;
        std::string reason;
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"truncated header", std::string("MThd\0\0\0\x06\0", 9), "the MIDI header is cut short"},
        {"bad magic", "MThx" + Header().substr(4) + Track(notes), "not a standard MIDI file (no \"MThd\" header)"},
        {"division 0", Header(0, 1, 0) + Track(notes), "the division is 0 (no time base)"},
        {"format 2", Header(2) + Track(notes), "format 2 (independent songs) is not played"},
        {"no tracks", Header(0, 0), "the file has no tracks"},
        {"fewer tracks than named", Header(1, 2) + Track(notes), "the header names 2 tracks, the file holds 1"},
        {"a junk chunk in a track's place", Header(1, 2) + Track(notes) + "JUNK" + Be(4, 4) + "abcd",
            "track 2: a \"JUNK\" chunk where its \"MTrk\" chunk should be"},
        {"a track length too small", Header() + "MTrk" + Be(10, 4) + notes,
            "track 1: an event runs past the end of its chunk (10 bytes)"},
        {"running status at the start", Header() + Track(std::string("\0\x3C\x64", 3) + notes),
            "track 1: a data byte without a status at byte 23"},
        {"a 32 MB meta length", Header() + Track(std::string("\0\xFF\x01", 3) + Vlq(32 << 20) + "text" + notes),
            "track 1: a meta event of 33554432 bytes runs past the end of its chunk"},
        {"a 32 MB system exclusive length",
            Header() + Track(std::string("\0\xF0", 2) + Vlq(32 << 20) + "\x7E\xF7" + notes),
            "track 1: a system exclusive message of 33554432 bytes runs past the end of its chunk"},
        {"a five-byte time", Header() + Track(std::string("\0\x90\x3C\x64\x81\x80\x80\x80\x00\x80\x3C\0", 12) + notes),
            "track 1: a time longer than four bytes"},
        {"a song longer than a WAV file holds",
            Header() + Track(std::string("\0\x90\x3C\x64\xFF\xFF\xFF\x7F\x80\x3C\0", 11) + kEnd),
            "the song lasts 388 hours, longer than a WAV file holds"},
    };
    const std::string out = verdan_test::root_path() + "/bad.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Render render = RenderFile(c.midi, out);
        EXPECT_EQ(render.status, 1) << render.output;
        // A find result of 0 means the output starts with this text, so nothing may be printed
        // before it while more may follow.
        EXPECT_EQ(render.output.find("synthrender: " + verdan_test::root_path() + "/in.mid: " + c.reason), 0u)
            << render.output;
        // All cases share one output path and none may create it, so a file left by an earlier
        // case would show up here as well.
        EXPECT_NE(access(out.c_str(), F_OK), 0);
        EXPECT_NE(access((out + ".recording").c_str(), F_OK), 0);
    }

    // A track cut short by the end of the file is played up to there, and
    // the song ends with it.
    const std::string whole = Header() + Track(Notes() + Notes() + kEnd);
    // The file is 22 + 64 + 64 + 4 = 154 bytes, cut to 114. That leaves eleven whole notes and the
    // start of a twelfth that is never released, while the chunk's length still promises 132
    // bytes.
    Render cut = RenderFile(whole.substr(0, whole.size() - 40), out);
    EXPECT_EQ(cut.status, 0) << cut.output;
    EXPECT_NE(cut.output.find("track 1 is cut short by the end of the file: it is played up to there"),
        std::string::npos) << cut.output;
    EXPECT_GT(ReadFile(out).size(), 44u + 44100);
}

// A song given through a volume's links is read where the system means them
// to lead: a host file outside the root is not found; the system's own
// folder is, where a link names it.
TEST_F(OnTheServer, ASongThroughAVolumesLinksIsReadOnlyInsideTheRoot)
{
    ASSERT_TRUE(verdan_test::install_system_add_ons("kernel/file_systems", "file_systems/", {"ext2"}));
    verdan_test::OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    const std::string song = Header() + Track(Notes() + kEnd);
    // The same valid song lies on both sides of the root, so a refusal can only come from where
    // the path leads, not from the contents.
    std::ofstream(outside.path + "/song.mid", std::ios::binary) << song;
    const std::string point
        = verdan_test::mount_image_with_links("LinkedSongs", verdan_test::volume_links(outside.path), "/dev/disk/scsi/079");
    // A fatal failure inside a helper only leaves the helper, so the test has to look for it here
    // before using the mount point.
    ASSERT_FALSE(HasFailure());
    std::ofstream(verdan_test::system_path("/boot/home/docs/song.mid"), std::ios::binary) << song;
    const std::string out = verdan_test::root_path() + "/linked.wav";
    const std::pair<const char*, bool> cases[] = {
        {"/out/song.mid", false}, {"/climb/song.mid", false}, {"/home/song.mid", true}, {"/home-up/song.mid", true}};
    for (const auto& [path, found] : cases) {
        SCOPED_TRACE(path);
        // Removes the render of the case before, which would otherwise satisfy or spoil the checks
        // below. On the first pass there is nothing to remove.
        unlink(out.c_str());
        Render render;
        // RenderFile is not used because it writes its own input file, and here the path to the
        // input is what is tested.
        render.output = verdan_test::run_command(
            verdan_test::bin_path("synthrender") + " " + point + path + " " + out + " 2>&1", &render.status);
        if (found) {
            EXPECT_EQ(render.status, 0) << render.output;
            EXPECT_GT(ReadFile(out).size(), 44u);
        } else {
            EXPECT_EQ(render.status, 1) << render.output;
            // The whole output is compared, so the message must be the plain not-found error and
            // say nothing about the link or its target.
            EXPECT_EQ(render.output, "synthrender: " + point + path + ": " + strerror(ENOENT) + "\n");
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        }
    }
    EXPECT_EQ(unmount(point.c_str()), Y_OK);
}

// A render that the disk cannot take (it fills while the render is
// written) fails, and the file it was to replace stays as it was: it was
// emptied first, then removed.
TEST_F(OnTheServer, ARenderTheDiskCannotTakeLeavesTheOldFileWhole)
{
    ASSERT_EQ(set_device_setting("/dev/old/sound", "sink", "null"), Y_OK);
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", ""), Y_OK);
    const std::string song = Header() + Track(Notes() + kEnd);
    // Measures how large this render is on a disk with room, so the free space below can be set in
    // proportion to it.
    Render probe = RenderFile(song, verdan_test::root_path() + "/probe.wav");
    ASSERT_EQ(probe.status, 0) << probe.output;
    const off_t size = off_t(ReadFile(verdan_test::root_path() + "/probe.wav").size());

    verdan_test::SmallVolume volume;
    // Contents that no WAV file could have, so an untouched file cannot be confused with a partial
    // or finished render.
    const std::string old(8192, 'o');
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/full", "/dev/disk/scsi/070", {{"song.wav", old}}));
    // Room for the card's recording beside the file, not for the render too.
    ASSERT_NO_FATAL_FAILURE(volume.Fill(size * 3 / 2));
    Render full = RenderFile(song, "/full/song.wav");
    EXPECT_EQ(full.status, 1) << full.output;
    EXPECT_EQ(full.output.rfind("synthrender: ", 0), 0u) << full.output;
    // Compared inside EXPECT_TRUE so that a failure prints the file's size rather than thousands
    // of bytes. An emptied or removed file would show 0.
    EXPECT_TRUE(ReadFile(volume.Folder() + "/song.wav") == old) << ReadFile(volume.Folder() + "/song.wav").size();
    // Nothing of the render's own saving is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(volume.Folder()))
        EXPECT_NE(entry.path().filename().string().rfind(".save-", 0), 0u) << entry.path();
}
