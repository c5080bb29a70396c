// The synthesizer on the audio server's DAC stream: the host output's
// buffers and rate against the card's, and synthrender playing a real song
// through libstream, Soundhub and the card's fast-clock WAV sink.
#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <stdio.h>
#include <sys/stat.h>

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

const char* kSong = "/usr/share/planetblupi/music/music004.mid";

class OnTheServer : public ::testing::Test {
protected:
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
    ASSERT_EQ(dac.SetSamplingRate(22050), Y_OK);
    size_t sizeBefore = 0;
    int32 countBefore = 0, subscribers = 0;
    bool running = false;
    ASSERT_EQ(dac.GetStreamParameters(&sizeBefore, &countBefore, &running, &subscribers), Y_OK);

    YSynth* synth = new YSynth();
    ASSERT_EQ(synth->LoadSynthData(Y_LITTLE_SYNTH), Y_OK);  // 22050 Hz by default
    ASSERT_NE(eng::gEngine, nullptr);
    EXPECT_EQ(eng::gEngine->upsample, 1);
    size_t size = 0;
    int32 count = 0;
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    EXPECT_EQ(size, 256u * 4);
    EXPECT_EQ(count, 3);
    // The stream's clock moves the engine's.
    uint32 clock = eng::gEngine->clock;
    EXPECT_TRUE(verdan_test::wait_until([&] { return eng::gEngine->clock != clock; }, 20000000));

    // On a card at 44100 Hz the 22050 Hz engine is upsampled twice.
    ASSERT_EQ(dac.SetSamplingRate(44100), Y_OK);
    ASSERT_EQ(synth->SetSamplingRate(22050), Y_OK);
    EXPECT_EQ(eng::gEngine->upsample, 2);
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    EXPECT_EQ(size, 512u * 4);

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
    std::string length = verdan_test::run_command(
        "/usr/bin/python3 -c \"import mido; print(mido.MidiFile('" + std::string(kSong) + "').length)\"", &status);
    ASSERT_EQ(status, 0) << "python3-mido is needed (package python3-mido)";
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
    ASSERT_GT(wav.size(), 44u);
    uint32 rate, channels = uint8_t(wav[22]);
    memcpy(&rate, &wav[24], 4);
    ASSERT_EQ(rate, 44100u);
    ASSERT_EQ(channels, 2u);
    double rendered = double(wav.size() - 44) / (rate * 4);
    // The song, then the release of its last notes and the reverb's tail:
    // ten seconds at most.
    EXPECT_GE(rendered, seconds - 0.1);
    EXPECT_LE(rendered, seconds + 10.1);
    double energy = 0;
    const int16* samples = (const int16*)&wav[44];
    for (size_t i = 0; i < (wav.size() - 44) / 2; i += 97)
        energy += double(samples[i]) * samples[i];
    EXPECT_GT(energy, 0);
}
