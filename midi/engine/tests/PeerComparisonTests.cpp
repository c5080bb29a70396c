// The engine against fluidsynth and timidity on the same songs and bank:
// isolated notes of General MIDI programs and drums (made with python3-mido)
// and the first seconds of a real song, compared by their RMS envelopes
// (python3-numpy), never sample by sample. The tolerances stand in
// scripts/compare_renders.py.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "EngineInternal.h"
#include "Offline.h"

namespace {

const char* kBank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
const char* kSong = "/usr/share/planetblupi/music/music004.mid";
const std::string kScripts = VERDAN_SOURCE_DIR "/midi/engine/tests/scripts/";

// True for anything stat can reach, folders included; it does not tell whether a file can be read
// or run.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Takes interleaved stereo samples, so frames.size() counts two for each moment in time: one
// second at 44100 Hz is 88200 values and 176400 bytes.
bool WriteWav(const std::string& path, const std::vector<int16_t>& frames, uint32_t rate)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header minus 8 plus the
    // data. The byte rate is 4 bytes a frame: two channels of 2 bytes. Numbers are written in the
    // machine's byte order, which must be little-endian for WAV.
    uint32_t bytes = uint32_t(frames.size() * 2), riff = 36 + bytes, fmtLength = 16, byteRate = rate * 4;
    uint16_t format = 1, channels = 2, align = 4, bits = 16;
    fwrite("RIFF", 1, 4, f);
    fwrite(&riff, 4, 1, f);
    fwrite("WAVEfmt ", 1, 8, f);
    fwrite(&fmtLength, 4, 1, f);
    fwrite(&format, 2, 1, f);
    fwrite(&channels, 2, 1, f);
    fwrite(&rate, 4, 1, f);
    fwrite(&byteRate, 4, 1, f);
    fwrite(&align, 2, 1, f);
    fwrite(&bits, 2, 1, f);
    fwrite("data", 1, 4, f);
    fwrite(&bytes, 4, 1, f);
    fwrite(frames.data(), 2, frames.size(), f);
    // Closing flushes the last buffered bytes, so its result belongs to the success of the write.
    return fclose(f) == 0;
}

class PeerComparison : public ::testing::Test {
protected:
    // Runs once before the first test, so all tests share the same MIDI files. A failure is only
    // remembered here; SetUp then reports it for each test.
    static void SetUpTestSuite()
    {
        folder = verdan_test::root_path() + "/renders";
        mkdir(folder.c_str(), 0755);
        int status = 0;
        std::string out = verdan_test::run_command(
            "/usr/bin/python3 " + kScripts + "make_fixtures.py " + folder + " " + kSong + " 40 2>&1", &status);
        fixturesMade = status == 0;
        if (!fixturesMade)
            fprintf(stderr, "make_fixtures.py: %s\n", out.c_str());
    }

    // A missing tool or file fails the test instead of skipping it. A fatal failure here also
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(Exists(kBank)) << "the General MIDI bank is needed (package fluid-soundfont-gm)";
        ASSERT_TRUE(Exists("/usr/bin/fluidsynth")) << "fluidsynth is needed (package fluidsynth)";
        ASSERT_TRUE(Exists("/usr/bin/timidity")) << "timidity is needed (package timidity)";
        ASSERT_TRUE(Exists(kSong)) << "a real song is needed (package planetblupi-music-midi)";
        ASSERT_TRUE(fixturesMade) << "the fixtures need python3-mido (package python3-mido)";
    }

    // Renders one song three ways and compares them; the script's report.
    void Compare(const std::string& name, const std::string& mode)
    {
        std::string midi = folder + "/" + name + ".mid";
        std::ifstream in(midi, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        std::string instruments = verdan_test::system_path("/boot/verdan/etc/synth/big_synth.sy");
        ASSERT_TRUE(Exists(instruments)) << "the root has no instrument files (synthbank)";
        eng::OfflineOptions options;
        // Reverb is off here, and reverb and chorus are off in both peers below, since their tails
        // would change the envelopes being compared.
        options.reverb = false;
        std::vector<int16_t> frames;
        ASSERT_EQ(eng::RenderMidiOffline(instruments.c_str(), bytes.data(), bytes.size(), options, &frames), 0);
        std::string ours = folder + "/" + name + "-ours.wav";
        std::string fluid = folder + "/" + name + "-fluidsynth.wav";
        std::string timidity = folder + "/" + name + "-timidity.wav";
        ASSERT_TRUE(WriteWav(ours, frames, 44100));
        int status = 0;
        // The options -n and -i keep fluidsynth from opening a MIDI input and an interactive
        // shell, so it ends after writing the file.
        std::string out = verdan_test::run_command("fluidsynth -ni -F " + fluid + " -r 44100 -R 0 -C 0 " +
            kBank + " " + midi + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // The bank is named in a configuration line given by -x, quoted so that the shell passes
        // it as one argument.
        out = verdan_test::run_command("timidity -x 'soundfont " + std::string(kBank) +
            "' -EFreverb=0 -EFchorus=0 -Ow -s 44100 -o " + timidity + " " + midi + " 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // The script's exit status is the verdict. Its report is printed on success as well, so
        // the measured differences can be read from a passing run.
        std::string report = verdan_test::run_command("/usr/bin/python3 " + kScripts + "compare_renders.py " + mode +
            " " + midi + " " + ours + " " + fluid + " " + timidity + " 2>&1", &status);
        EXPECT_EQ(status, 0) << report;
        printf("%s", report.c_str());
    }

    static std::string folder;
    static bool fixturesMade;
};

std::string PeerComparison::folder;
bool PeerComparison::fixturesMade = false;

}  // namespace

TEST_F(PeerComparison, IsolatedNotesOfGeneralMidiPrograms)
{
    // The name must match a .mid file that make_fixtures.py put in the folder; an absent one reads
    // as empty and fails in Compare.
    Compare("melodic", "notes");
}

TEST_F(PeerComparison, IsolatedDrumNotes)
{
    Compare("drums", "notes");
}

TEST_F(PeerComparison, RealSongOnsetsAndLength)
{
    Compare("song", "song");
}
