// The beep generator's frames and the server's format codes, in one team.

#include "YAudioServer.h"
#include "YEuler.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <vector>

namespace {

TEST(BeepGenerator, WholeFramesOnlyAndSaturation)
{
    YEuler beep;
    beep.SetSamplingRate(44100);
    beep.SetAmplitude(2.0);   // twice full scale: the sums saturate
    std::vector<int16> data(2 * 64 + 1, 0);
    data[2 * 10] = 32000;
    // 64 whole frames and two spare bytes that stay as they are.
    data.back() = 1234;
    EXPECT_EQ(beep.Generate(reinterpret_cast<char*>(data.data()), 64 * 4 + 2), 64);
    EXPECT_EQ(data.back(), 1234);
    int16 highest = 0, lowest = 0;
    for (size_t i = 0; i + 1 < data.size(); i++) {
        highest = std::max(highest, data[i]);
        lowest = std::min(lowest, data[i]);
    }
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(lowest, -32768);
}

TEST(BeepGenerator, DiesAway)
{
    YEuler beep;
    beep.SetSamplingRate(22050);
    std::vector<char> buffer(2048);
    int32 buffers = 0;
    while (beep.Generate(buffer.data(), buffer.size()) > 0 && buffers < 1000)
        buffers++;
    // Just under a second at any rate: 22050 frames are 43 buffers.
    EXPECT_GT(buffers, 35);
    EXPECT_LE(buffers, 43);
}

TEST(AudioServer, FormatCodes)
{
    struct Case {
        SampleFacts facts;
        int32 code;
    } cases[] = {{{0, 1, 1, 0, 1}, 0}, {{0, 1, 2, 1, 1}, 1}, {{0, 2, 1, 1, 1}, 4}, {{0, 2, 2, 1, 1}, 5},
        {{0, 2, 1, 0, 1}, 12}, {{0, 2, 2, 0, 1}, 13}, {{0, 1, 1, 0, 3}, 2}, {{0, 2, 2, 1, 3}, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(YAudioServer::DeriveFormatCode(c.facts), c.code);
}

}   // namespace
