// Soundhub across teams: its replies, the parameter block it writes, the
// settings file, deferred subscriptions, the beep against a float64 model
// through the WAV and ALSA sinks, client teams in one stream (one killed),
// driver faults and recording.

#include "stream/AudioProtocol.h"
#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include "Beep.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace verdan_test;

namespace {

// The sound device's node, under which the tests set faults, clock and sink for the driver.
const char* kNode = "/dev/old/sound";

// Sends a request and waits up to ten seconds for delivery and ten for the reply. The messenger is
// made anew in each call, so the server is looked up by signature every time and a stale port is
// not kept.
status_t send_request(YMessage* request, YMessage* reply)
{
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    if (!server.IsValid())
        return Y_BAD_PORT_ID;
    return server.SendMessage(request, reply, 10000000, 10000000);
}

// Turns a reply into a status. Whatever is not an error reply counts as Y_OK, and so does an error
// reply that lacks its "error" field; tests that care about the reply's kind compare its what as
// well.
status_t error_of(const YMessage& reply)
{
    int32 error = Y_OK;
    if (reply.what == AUDIO_ERROR_REPLY)
        reply.FindInt32("error", &error);
    return error;
}

// Reads the parameter block that the device last took from the file in the hardware state folder,
// so the tests see what arrived there and not what the server believes.
SoundParams read_params()
{
    SoundParams params;
    // Filled with a pattern first: when the file is missing or short, the fields not read hold
    // 0xEE and comparisons fail, instead of passing by chance on leftover memory.
    memset(&params, 0xEE, sizeof(params));
    std::ifstream in(hardware_state_folder() + "/sound/params", std::ios::binary);
    in.read(reinterpret_cast<char*>(&params), sizeof(params));
    return params;
}

// The samples of a 16-bit WAV file (empty when it is not one yet).
std::vector<int16> wav_samples(const std::string& path, int32* rate = nullptr)
{
    std::string bytes = read_file(path);
    std::vector<int16> samples;
    // Expects the plain 44-byte header: "RIFF" at 0, the rate at 24, "data" at 36 and the data
    // size at 40. On anything else the result is empty and *rate is left untouched.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
        return samples;
    if (rate != nullptr)
        memcpy(rate, bytes.data() + 24, 4);
    uint32 size;
    memcpy(&size, bytes.data() + 40, 4);
    // The file may still be growing while it is read, so the size in the header is cut to the
    // bytes present. A header that says 4096 with 1001 bytes behind it gives 500 samples, the odd
    // byte being dropped.
    size = std::min<uint32>(size, uint32(bytes.size() - 44));
    samples.resize(size / 2);
    memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// The beep as a float64 model: interleaved left and right samples, up to
// the last frame that is not silent.
std::vector<int16> beep_model(int32 rate)
{
    // The decay per frame: exp(-9.21034) is 10^-4, reached after 0.5 * rate frames, which is 22050
    // frames at 44100 Hz. Multiplied into the sine and cosine, it makes one rotation step turn and
    // shrink the point (x, y) together.
    const double d = std::exp(-9.21034 / (0.5 * rate));
    const double s1 = d * std::sin(2 * M_PI * 495.0 / rate), c1 = d * std::cos(2 * M_PI * 495.0 / rate);
    const double s2 = d * std::sin(2 * M_PI * 660.0 / rate), c2 = d * std::cos(2 * M_PI * 660.0 / rate);
    // Each tone starts at x = 0 and y = -6553.4, so frame 0 is silent and the wave first goes
    // down. At 44100 Hz the left sample of frame 1 is -0.0704 * 6553.4, about -461.6, stored as
    // -461.
    double x1 = 0, y1 = -0.2 * 32767, x2 = 0, y2 = -0.2 * 32767;
    std::vector<int16> samples;
    size_t lastSound = 0;
    // Two seconds are more than enough: the amplitude falls below 1, and the truncated samples to
    // 0, after about 0.48 seconds.
    for (int frame = 0; frame < rate * 2; frame++) {
        samples.push_back(int16(int32(x1)));
        samples.push_back(int16(int32(x2)));
        // Taken after both samples are in, so the cut below falls on a whole frame even when just
        // one channel still sounds.
        if (int32(x1) != 0 || int32(x2) != 0)
            lastSound = samples.size();
        // The new x is held back in a temporary because the new y needs the old x; assigning x1 at
        // once would distort the rotation.
        double nx1 = c1 * x1 + s1 * y1;
        y1 = c1 * y1 - s1 * x1;
        x1 = nx1;
        double nx2 = c2 * x2 + s2 * y2;
        y2 = c2 * y2 - s2 * x2;
        x2 = nx2;
    }
    samples.resize(lastSound);
    return samples;
}

// Compares a recording with the model. Samples may differ by 1, which allows for rounding, and
// what follows the model must be exactly silent. Reporting ends after five mismatches so that a
// shifted recording does not flood the output.
void expect_beep(const std::vector<int16>& got, const std::vector<int16>& model)
{
    ASSERT_GE(got.size(), model.size());
    int mismatches = 0;
    for (size_t i = 0; i < model.size() && mismatches < 5; i++)
        if (std::abs(int(got[i]) - int(model[i])) > 1) {
            ADD_FAILURE() << "sample " << i << ": " << got[i] << " instead of " << model[i];
            mismatches++;
        }
    for (size_t i = model.size(); i < got.size() && mismatches < 5; i++)
        if (got[i] != 0) {
            ADD_FAILURE() << "sample " << i << " after the beep: " << got[i];
            mismatches++;
        }
}

class SoundhubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts the registrar alone. The tests start the server themselves, since device settings
        // such as the clock, the sink or a failing open have to be in place before it opens the
        // device.
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    }
    void StartServer()
    {
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        // The tests reach the server by its signature, so it is ready for them only when a
        // messenger made from that signature is valid.
        ASSERT_TRUE(wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000));
    }
    // One round trip to the server. A failure to send is recorded but does not end the test, and
    // the empty reply that then comes back reads as Y_OK in error_of. The request is taken by
    // value, so callers can pass a temporary.
    YMessage Ask(YMessage request)
    {
        YMessage reply;
        EXPECT_EQ(send_request(&request, &reply), Y_OK);
        return reply;
    }
    int32 DACStream()
    {
        YMessage request(AUDIO_FIND_STREAM);
        request.AddInt32("resource", AUDIO_DAC_RESOURCE);
        int32 id = -1;
        Ask(request).FindInt32("stream_id", &id);
        return id;
    }
    bool IsRunning(int32 stream)
    {
        YMessage request(AUDIO_GET_STREAM_PARAMETERS);
        request.AddInt32("stream_id", stream);
        bool running = false;
        Ask(request).FindBool("is_running", &running);
        return running;
    }
    void SetVolume(int32 device, float left, float right, int mute, StereoConsider consider)
    {
        YMessage request(AUDIO_SET_VOLUME);
        request.AddInt32("device", device);
        // The facts carry both levels and the mute flag, and the consider record says which of the
        // three to apply, in the same order: {1, 1, 0} sets the levels and leaves the mute as it
        // is.
        StereoFacts facts = {left, right, uint8(mute), {}};
        request.AddData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &facts, sizeof(facts));
        request.AddData("stereo_consider", AUDIO_STEREO_CONSIDER_TYPE, &consider, sizeof(consider));
        EXPECT_EQ(error_of(Ask(request)), Y_OK);
    }
    std::string WavPath() { return system_path("/var/sound/output.wav"); }

    Services fServices;
};

TEST_F(SoundhubTest, RateRequests)
{
    StartServer();
    struct Case {
        // The first four rows sit close to the point where the choice between two rates turns,
        // which is their geometric mean: sqrt(5510 * 6620) is about 6039.6, so 6039 goes down and
        // 6040 goes up, although the arithmetic mean is 6065. Likewise sqrt(44100 * 48000) is
        // about 46008.7, so 46009 gives 48000. The row with -1 expects the 48000 that the row
        // before it left in force, so the order of the rows counts.
        int32 asked;
        int32 inForce;
        int32 code;
    } cases[] = {{6039, 5510, 1}, {6040, 6620, 15}, {45000, 44100, 11}, {46009, 48000, 12}, {-1, 48000, 12},
        {22050, 22050, 7}, {8000, 8000, 0}, {44100, 44100, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        YMessage request(AUDIO_SET_SAMPLING_RATE);
        request.AddInt32("sampling_rate", c.asked);
        YMessage reply = Ask(request);
        EXPECT_EQ(reply.what, uint32(AUDIO_SET_SAMPLING_RATE));
        int32 rate = 0;
        EXPECT_EQ(reply.FindInt32("sampling_rate", &rate), Y_OK);
        EXPECT_EQ(rate, c.inForce);
        // The device's copy is checked as well as the reply: the rate must have reached the
        // parameter block by the time the server answers.
        EXPECT_EQ(read_params().rateCode, c.code);
        YMessage get = Ask(YMessage(AUDIO_GET_SAMPLING_RATE));
        EXPECT_EQ(get.FindInt32("sampling_rate", &rate), Y_OK);
        EXPECT_EQ(rate, c.inForce);
    }
}

TEST_F(SoundhubTest, FormatRequests)
{
    StartServer();
    struct Case {
        // The rows build on each other, because -1 keeps the value in force. Row three asks {0, 1,
        // 2, -1, -1} and gets its last two values, 1 and 1, from row two. The first value is
        // worked out from the other four and not taken from the request: 99 becomes 4 in row two.
        SampleFacts asked;
        SampleFacts inForce;
    } cases[] = {
        {{0, -1, -1, -1, -1}, {13, 2, 2, 0, 1}},
        {{99, 4, 0, 7, 2}, {4, 2, 1, 1, 1}},
        {{0, 1, 2, -1, -1}, {1, 1, 2, 1, 1}},
        {{0, -1, -1, -1, 3}, {3, 1, 2, 1, 3}},
        {{0, 2, 1, 0, 1}, {12, 2, 1, 0, 1}},
    };
    // The second pass expects the first row to give format 13 again, although the first pass ended
    // with 12, so playback and capture must keep separate formats.
    for (uint32 code : {uint32(AUDIO_SET_DAC_SAMPLE_INFO), uint32(AUDIO_SET_ADC_SAMPLE_INFO)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << code << " " << c.asked.bytesPerSample << " " << c.asked.sampleFormat);
            YMessage request(code);
            request.AddData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &c.asked, sizeof(c.asked));
            YMessage reply = Ask(request);
            const void* data;
            ssize_t size;
            ASSERT_EQ(reply.FindData("sample_facts", AUDIO_SAMPLE_FACTS_TYPE, &data, &size), Y_OK);
            // Five 32-bit values. The whole record is compared, so the derived format code is
            // covered too.
            ASSERT_EQ(size, 20);
            EXPECT_EQ(memcmp(data, &c.inForce, 20), 0);
            SoundParams params = read_params();
            EXPECT_EQ(code == AUDIO_SET_DAC_SAMPLE_INFO ? params.playbackFormat : params.captureFormat,
                c.inForce.formatCode);
        }
    }
}

TEST_F(SoundhubTest, ErrorReplies)
{
    StartServer();
    // Builds a request and fills in its fields in one expression, which lets the table below hold
    // complete messages.
    auto with = [](uint32 code, std::function<void(YMessage&)> fill) {
        YMessage message(code);
        fill(message);
        return message;
    };
    struct Case {
        const char* what;
        YMessage request;
        status_t error;
    } cases[] = {
        {"unknown resource", with(AUDIO_FIND_STREAM, [](YMessage& m) { m.AddInt32("resource", 7); }),
            AUDIO_NOT_FOUND},
        {"no resource", YMessage(AUDIO_FIND_STREAM), Y_BAD_VALUE},
        {"device 7", with(AUDIO_GET_VOLUME, [](YMessage& m) { m.AddInt32("device", 7); }), Y_BAD_VALUE},
        {"device -1", with(AUDIO_GET_VOLUME, [](YMessage& m) { m.AddInt32("device", -1); }), Y_BAD_VALUE},
        {"no device", YMessage(AUDIO_GET_VOLUME), Y_BAD_VALUE},
        {"set volume without facts", with(AUDIO_SET_VOLUME, [](YMessage& m) { m.AddInt32("device", 1); }),
            Y_BAD_VALUE},
        {"format without facts", YMessage(AUDIO_SET_DAC_SAMPLE_INFO), Y_BAD_VALUE},
        {"rate without rate", YMessage(AUDIO_SET_SAMPLING_RATE), Y_BAD_VALUE},
        {"unknown subscriber", with(AUDIO_UNSUBSCRIBE, [](YMessage& m) { m.AddInt32("subscriber_id", 9999); }),
            AUDIO_NOT_FOUND},
        {"info of unknown subscriber",
            with(AUDIO_GET_SUBSCRIBER_INFO, [](YMessage& m) { m.AddInt32("subscriber_id", 9999); }),
            AUDIO_NOT_FOUND},
        {"subscribe without name", with(AUDIO_SUBSCRIBE, [](YMessage& m) { m.AddInt32("sem", 1); }), Y_BAD_VALUE},
        {"stream the server did not give out",
            with(AUDIO_GET_STREAM_PARAMETERS, [](YMessage& m) { m.AddInt32("stream_id", 123456); }),
            AUDIO_NOT_FOUND},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        YMessage reply = Ask(c.request);
        // The kind of the reply is checked apart from its status, since error_of alone could not
        // tell a normal reply from an error reply without a status.
        EXPECT_EQ(reply.what, uint32(AUDIO_ERROR_REPLY));
        EXPECT_EQ(error_of(reply), c.error);
    }
    // Out-of-range stream parameters change nothing.
    int32 stream = DACStream();
    // The accepted ranges are probed just outside or well beyond their ends, for example a count
    // of 33 for a stream that holds at most 32 buffers.
    for (auto fill : std::vector<std::function<void(YMessage&)>> {
             [](YMessage& m) { m.AddInt32("buffer_size", 0); },
             [](YMessage& m) { m.AddInt32("buffer_size", 70000); },
             [](YMessage& m) { m.AddInt32("buffer_count", 0); },
             [](YMessage& m) { m.AddInt32("buffer_count", 33); },
             [](YMessage& m) {
                 // A good size together with a bad count: the request must be refused as a whole.
                 // Were the size applied before the count is checked, the final look would find
                 // 1024 instead of 2048.
                 m.AddInt32("buffer_size", 1024);
                 m.AddInt32("buffer_count", -4);
             }}) {
        YMessage request(AUDIO_SET_STREAM_PARAMETERS);
        request.AddInt32("stream_id", stream);
        fill(request);
        EXPECT_EQ(error_of(Ask(request)), Y_BAD_VALUE);
    }
    YMessage get(AUDIO_GET_STREAM_PARAMETERS);
    get.AddInt32("stream_id", stream);
    YMessage reply = Ask(get);
    int32 size = 0, count = 0;
    reply.FindInt32("buffer_size", &size);
    reply.FindInt32("buffer_count", &count);
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(count, 8);
    // A semaphore of another team is refused.
    YMessage subscribe(AUDIO_SUBSCRIBE);
    subscribe.AddString("name", "thief");
    sem_info info;
    int32 cookie = 0;
    sem_id foreign = -1;
    // Picks the first semaphore the server's team owns. The loop asks for one more entry before it
    // sees that foreign is set, which is why the id is kept outside info.
    while (get_next_sem_info(fServices.SoundhubTeam(), &cookie, &info) == Y_OK && foreign < 0)
        foreign = info.sem;
    ASSERT_GE(foreign, 0);
    subscribe.AddInt32("sem", foreign);
    EXPECT_EQ(error_of(Ask(subscribe)), Y_BAD_VALUE);
}

TEST_F(SoundhubTest, ParameterBlockBytes)
{
    StartServer();
    SoundParams params = read_params();
    // Defaults: master 1.0, the others 0.75, loopback muted.
    struct Byte {
        // The bytes are checked by offset and not by field, which pins the layout of the block.
        // The two channels have the same layout 16 bytes apart: the DAC attenuation is at 12 for
        // the left and at 28 for the right, and the common fields start at 32.
        const char* what;
        size_t offset;
        uint8 value;
    };
    // Checks the listed bytes and no others, so a later call can name just what a change should
    // have touched. The casts to int make a failure print numbers rather than characters.
    auto check = [](const SoundParams& block, const std::vector<Byte>& bytes) {
        const uint8* raw = reinterpret_cast<const uint8*>(&block);
        for (const Byte& byte : bytes)
            EXPECT_EQ(int(raw[byte.offset]), int(byte.value)) << byte.what << " at " << byte.offset;
    };
    // The level bytes fit one rule, cut to whole numbers. An attenuation is (1 - gain) times its
    // highest value: at 0.75 the DAC gives 0.25 * 63 = 15.75, so 15, and the CD 0.25 * 31 = 7.75,
    // so 7. A gain is the level times its highest value: 0.75 * 15 = 11.25, so 11, for the input
    // and 0.75 * 63 = 47.25, so 47, for the mono output.
    const std::vector<Byte> defaults = {
        {"left input source (mic)", 0, 2}, {"left gain", 4, 11}, {"left boost", 5, 0}, {"left cd att", 6, 7},
        {"left cd mute", 7, 0}, {"driver's aux gain", 8, 0x0F}, {"driver's aux mute", 9, 1},
        {"left line att", 10, 7}, {"left line mute", 11, 0}, {"left dac att", 12, 15}, {"left dac mute", 13, 0},
        {"driver's byte 14", 14, 0x5A}, {"driver's byte 15", 15, 0xA5}, {"right input source", 16, 2},
        {"right gain", 20, 11}, {"right dac att", 28, 15}, {"rate code", 32, 11}, {"playback format", 36, 13},
        {"capture format", 40, 13}, {"driver's dither", 44, 1}, {"loop att", 45, 15}, {"loop enable", 46, 0},
        {"driver's byte 47", 47, 0x11}, {"driver's byte 48", 48, 0x22}, {"mono gain", 49, 47},
        {"mono mute", 50, 0}, {"driver's byte 51", 51, 0x33}};
    check(params, defaults);

    // Master at half halves the effective gain of CD, line in and DAC.
    SetVolume(AUDIO_MASTER_DEVICE, 0.5f, 0.5f, 0, {1, 1, 0});
    // The effective gain is 0.5 * 0.75 = 0.375, so the DAC gets 0.625 * 63 = 39.375, stored as 39,
    // and the CD 0.625 * 31 = 19.375, stored as 19. The mono and input gains must not follow the
    // master.
    check(read_params(), {{"cd att", 6, 19}, {"line att", 10, 19}, {"dac att", 12, 39}, {"right dac att", 28, 39},
                             {"mono gain", 49, 47}, {"input gain", 4, 11}});
    // Muting the master mutes the three, not the speaker or the loopback.
    SetVolume(AUDIO_MASTER_DEVICE, 0, 0, 1, {0, 0, 1});
    check(read_params(), {{"cd mute", 7, 1}, {"line mute", 11, 1}, {"dac mute", 13, 1}, {"right dac mute", 29, 1},
                             {"mono mute", 50, 0}, {"loop enable", 46, 0}});
    // Gains are clamped; the consider record picks the fields.
    SetVolume(AUDIO_DAC_DEVICE, 1.5f, -0.5f, 0, {1, 1, 0});
    YMessage get(AUDIO_GET_VOLUME);
    get.AddInt32("device", AUDIO_DAC_DEVICE);
    YMessage reply = Ask(get);
    const void* data;
    ssize_t size;
    ASSERT_EQ(reply.FindData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &data, &size), Y_OK);
    StereoFacts facts;
    memcpy(&facts, data, sizeof(facts));
    // 1.5 comes back as 1.0 and -0.5 as 0.0: the server stores the clamped values, not the ones
    // asked for.
    EXPECT_EQ(facts.left, 1.0f);
    EXPECT_EQ(facts.right, 0.0f);
    // The right level of 0.9 is not considered. The left one gives 0.75 * 63 = 47.25, so 47. The
    // block holds an enable byte for the loopback, the reverse of mute, so a mute of 0 must show
    // up as 1.
    SetVolume(AUDIO_LOOPBACK_DEVICE, 0.25f, 0.9f, 0, {1, 0, 1});
    SetVolume(AUDIO_SPEAKER_DEVICE, 0.5f, 0.5f, 1, {1, 1, 1});
    // The input gain has 15 as its highest value: 0.4 gives 6 and 0.2 gives 3. It is a gain, not
    // an attenuation, so louder means a larger byte.
    SetVolume(AUDIO_ADC_GAIN_DEVICE, 0.4f, 0.2f, 0, {1, 1, 0});
    check(read_params(), {{"loop att", 45, 47}, {"loop enable", 46, 1}, {"mono gain", 49, 31}, {"mono mute", 50, 1},
                             {"left gain", 4, 6}, {"right gain", 20, 3}});
    // A consider record of zeros changes nothing.
    SoundParams before = read_params();
    SetVolume(AUDIO_CD_DEVICE, 0.1f, 0.1f, 1, {0, 0, 0});
    SoundParams after = read_params();
    // Compares the complete block, so a change to any other device's bytes would show as well.
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);

    // Recording source and microphone boost; 7 selects the microphone.
    struct Input {
        // The input number and the byte in the block are not the same: input 0 is stored as 1,
        // input 1 as 0 and input 2 as 2. The row with -1 expects the input of the row before it,
        // so it must stay behind {1, 1, 0}.
        int32 asked;
        int32 inForce;
        uint8 source;
    } inputs[] = {{0, 0, 1}, {1, 1, 0}, {-1, 1, 0}, {7, 2, 2}};
    for (const Input& input : inputs) {
        YMessage request(AUDIO_SET_ADC_INPUT);
        request.AddInt32("adc_input", input.asked);
        // A value the server does not give out, so a reply without the field fails the comparison.
        int32 now = -5;
        Ask(request).FindInt32("adc_input", &now);
        EXPECT_EQ(now, input.inForce);
        check(read_params(), {{"left source", 0, input.source}, {"right source", 16, input.source}});
    }
    YMessage boost(AUDIO_SET_MIC_BOOST);
    boost.AddBool("mic_boost", true);
    bool boosted = false;
    Ask(boost).FindBool("mic_boost", &boosted);
    EXPECT_TRUE(boosted);
    check(read_params(), {{"left boost", 5, 1}, {"right boost", 21, 1}});

    // Defaults (no answer) put the levels, boost and input back.
    YMessage defaults_reply;
    YMessage request(AUDIO_DEFAULT_SETTINGS);
    // Sent without Ask, as there is no answer proper: what comes back must be neither an echo of
    // the request nor an error reply. The block is then compared with the same list as at the
    // start.
    ASSERT_EQ(send_request(&request, &defaults_reply), Y_OK);
    EXPECT_NE(defaults_reply.what, uint32(AUDIO_DEFAULT_SETTINGS));
    EXPECT_NE(defaults_reply.what, uint32(AUDIO_ERROR_REPLY));
    check(read_params(), defaults);
}

TEST_F(SoundhubTest, SettingsFile)
{
    StartServer();
    std::string folder;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, false), Y_OK);
    const std::string file = folder + "/Sound_settings";
    // Written with the defaults at the first start.
    ASSERT_EQ(read_file(file).size(), 133u);
    SetVolume(AUDIO_CD_DEVICE, 0.25f, 0.5f, 1, {1, 1, 1});
    // A save never writes into the old file (the new settings take its
    // name whole), so one cut short leaves the old settings: a reader
    // holding the old file still reads them.
    const std::string before = read_file(file);
    // Opened before the save and read after it. On Linux an open file stays the old one when
    // another takes over its name, so this reader sees new bytes only if the server wrote into the
    // old file.
    std::ifstream reader(file, std::ios::binary);
    ASSERT_TRUE(reader.good());
    YMessage reply;
    YMessage save(AUDIO_SAVE_SETTINGS);
    ASSERT_EQ(send_request(&save, &reply), Y_OK);
    EXPECT_NE(reply.what, uint32(AUDIO_SAVE_SETTINGS));
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(seen == before) << "the old file was written into";
    std::string bytes = read_file(file);
    ASSERT_EQ(bytes.size(), 133u);
    EXPECT_NE(bytes, before);
    // Counts the names that contain "Sound_settings", which also finds a temporary file named
    // after it; exactly the settings file itself may remain.
    size_t others = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        others += entry.path().filename().string().find("Sound_settings") != std::string::npos ? 1 : 0;
    EXPECT_EQ(others, 1u) << "a file of the save was left beside the settings";
    StereoFacts cd;
    // The CD's record starts at byte 44 of the file and has the same form as the facts in a
    // message, so it can be copied straight out.
    memcpy(&cd, bytes.data() + 44, sizeof(cd));
    EXPECT_EQ(cd.left, 0.25f);
    EXPECT_EQ(cd.right, 0.5f);
    EXPECT_EQ(cd.mute, 1);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // Revert brings the saved levels back after a change.
    SetVolume(AUDIO_CD_DEVICE, 0.9f, 0.9f, 0, {1, 1, 1});
    YMessage load(AUDIO_LOAD_SETTINGS);
    ASSERT_EQ(send_request(&load, &reply), Y_OK);
    YMessage get(AUDIO_GET_VOLUME);
    get.AddInt32("device", AUDIO_CD_DEVICE);
    const void* data;
    ssize_t size;
    YMessage answer = Ask(get);
    ASSERT_EQ(answer.FindData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &data, &size), Y_OK);
    memcpy(&cd, data, sizeof(cd));
    EXPECT_EQ(cd.left, 0.25f);
    EXPECT_EQ(cd.mute, 1);
}

TEST_F(SoundhubTest, ShortSettingsFileGivesDefaults)
{
    std::string folder;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true), Y_OK);
    {
        // Has to exist before the server starts. It is 100 bytes long where a full file has 133;
        // the server must not use the part that is there but write a full file of defaults, seen
        // in the DAC attenuation of 15 for a level of 0.75.
        std::ofstream out(folder + "/Sound_settings", std::ios::binary);
        out << std::string(100, '\x7f');
    }
    StartServer();
    EXPECT_EQ(read_file(folder + "/Sound_settings").size(), 133u);
    EXPECT_EQ(read_params().left.dacAttenuation, 15);
}

TEST_F(SoundhubTest, NoDeviceQuits)
{
    // The server cannot open the device and ends before it has made its stream, which the launch
    // step reports as Y_LAUNCH_FAILED instead of waiting for its deadline.
    ASSERT_EQ(set_device_setting(kNode, "open_fail", "on"), Y_OK);
    EXPECT_EQ(fServices.StartSoundhub(), Y_LAUNCH_FAILED);
}

// Collects the answers sent to it.
class ReplyCatcher : public YLooper {
public:
    ReplyCatcher() : YLooper("reply catcher") {}
    void MessageReceived(YMessage* message) override
    {
        // Messages arrive on the looper's own thread while the test polls from another, so the
        // list is guarded. A copy is kept, and At() returns a copy too, so the test never holds a
        // reference into a vector that may grow.
        std::lock_guard<std::mutex> locked(fLock);
        fReplies.push_back(*message);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fReplies.size();
    }
    YMessage At(size_t index)
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fReplies.at(index);
    }

private:
    std::mutex fLock;
    std::vector<YMessage> fReplies;
};

// Subscribers of this team with semaphores of their own.
struct RawSubscriber {
    // Made in the test's team, because the server refuses a semaphore that belongs to another team
    // than the sender's.
    sem_id sem = create_sem(0, "raw subscriber");
    ~RawSubscriber() { delete_sem(sem); }
};

TEST_F(SoundhubTest, DeferredSubscriptions)
{
    StartServer();
    // Held by pointer: a copied RawSubscriber would delete the same semaphore twice, and the
    // semaphores have to live as long as the subscriptions.
    std::vector<std::unique_ptr<RawSubscriber>> subscribers;
    std::vector<int32> ids;
    // The manager and the feeder take two of the sixteen places.
    for (int i = 0; i < 14; i++) {
        subscribers.emplace_back(new RawSubscriber);
        YMessage request(AUDIO_SUBSCRIBE);
        request.AddString("name", "filler");
        request.AddInt32("sem", subscribers.back()->sem);
        request.AddBool("will_wait", false);
        YMessage reply = Ask(request);
        ASSERT_EQ(error_of(reply), Y_OK);
        int32 id;
        ASSERT_EQ(reply.FindInt32("subscriber_id", &id), Y_OK);
        int32 stream;
        ASSERT_EQ(reply.FindInt32("stream", &stream), Y_OK);
        // The request names no stream, and the subscriber lands in the DAC stream.
        EXPECT_EQ(stream, DACStream());
        ids.push_back(id);
    }
    RawSubscriber late;
    YMessage busy(AUDIO_SUBSCRIBE);
    busy.AddString("name", "late");
    busy.AddInt32("sem", late.sem);
    busy.AddBool("will_wait", false);
    EXPECT_EQ(error_of(Ask(busy)), AUDIO_BUSY);

    // With will_wait the answer comes when a place frees. Answers go to a
    // looper of this team; requests sent from one thread arrive in order.
    ReplyCatcher* catcher = new ReplyCatcher;
    catcher->Run();
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    YMessage waiting(AUDIO_SUBSCRIBE);
    waiting.AddString("name", "late");
    waiting.AddInt32("sem", late.sem);
    waiting.AddBool("will_wait", true);
    ASSERT_EQ(server.SendMessage(&waiting, YMessenger(catcher)), Y_OK);
    // This round trip is a fence. Requests of one thread are handled in order, so once it is
    // answered the waiting one has been handled as well, and a count of 0 means that it was
    // deferred and not merely still on its way.
    Ask(YMessage(AUDIO_GET_SAMPLING_RATE));
    EXPECT_EQ(catcher->Count(), 0u);
    YMessage unsubscribe(AUDIO_UNSUBSCRIBE);
    // Any of the fillers would do; one from the middle shows that the place need not be the last
    // one.
    unsubscribe.AddInt32("subscriber_id", ids[3]);
    EXPECT_EQ(error_of(Ask(unsubscribe)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return catcher->Count() == 1; }, 20000000));
    YMessage deferredReply = catcher->At(0);
    EXPECT_EQ(error_of(deferredReply), Y_OK);
    int32 lateID = -1;
    EXPECT_EQ(deferredReply.FindInt32("subscriber_id", &lateID), Y_OK);
    YMessage info(AUDIO_GET_SUBSCRIBER_INFO);
    info.AddInt32("subscriber_id", lateID);
    YMessage infoReply = Ask(info);
    const char* name = "";
    infoReply.FindString("subscriber_name", &name);
    EXPECT_STREQ(name, "late");
    int32 position = 0;
    infoReply.FindInt32("position", &position);
    // The late client has subscribed but not entered the stream, so it has no position in it yet.
    EXPECT_EQ(position, -1);

    // A request still waiting when the server quits is refused.
    RawSubscriber last;
    YMessage another(AUDIO_SUBSCRIBE);
    another.AddString("name", "last");
    another.AddInt32("sem", last.sem);
    another.AddBool("will_wait", true);
    // The late client took the place that was freed, so the stream is full again and this request
    // must wait. It can only be answered by the quit that follows.
    ASSERT_EQ(server.SendMessage(&another, YMessenger(catcher)), Y_OK);
    ASSERT_EQ(server.SendMessage(uint32(0x5F515251)), Y_OK);   // '_QRQ'
    ASSERT_TRUE(wait_until([&] { return catcher->Count() == 2; }, 20000000));
    EXPECT_EQ(error_of(catcher->At(1)), AUDIO_SERVER_QUITTING);
    // Quit is called with the looper locked. The catcher is not deleted here and must not be used
    // after this.
    catcher->Lock();
    catcher->Quit();
}

class BeepTest : public SoundhubTest, public ::testing::WithParamInterface<int32> {};

TEST_P(BeepTest, EqualsTheModel)
{
    const int32 rate = GetParam();
    // Set before the server opens the device, so that the beep need not play in real time.
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    StartServer();
    YMessage request(AUDIO_SET_SAMPLING_RATE);
    request.AddInt32("sampling_rate", rate);
    // The round trip ends before the beep is asked for, so the tone is generated at the new rate
    // and does not change over in the middle.
    Ask(request);
    ASSERT_EQ(beep(), Y_OK);
    const std::vector<int16> model = beep_model(rate);
    std::vector<int16> got;
    ASSERT_TRUE(wait_until(
        [&] {
            // The file grows while the server plays, so it is read afresh on each poll. The last
            // reading stays in got for the comparison; silence behind the beep is allowed there.
            got = wav_samples(WavPath());
            return got.size() >= model.size();
        },
        30000000))
        << got.size() << " of " << model.size() << " samples";
    int32 fileRate = 0;
    wav_samples(WavPath(), &fileRate);
    EXPECT_EQ(fileRate, rate);
    expect_beep(got, model);
}

INSTANTIATE_TEST_SUITE_P(Rates, BeepTest, ::testing::Values(22050, 44100));

TEST(SoundhubLaunch, BeepUnderTheLauncher)
{
    // The launcher starts the audio server after the registrar and lets it
    // play the beep out before the machine stops.
    int status = -1;
    // No fixture here: the launcher starts the services itself. The client exits with 0 when the
    // server took the beep, and as run_command returns after the launcher has ended, the file can
    // be read once without polling.
    std::string output = run_command(bin_path("verdan") + " --headless " + test_bin_path("beep_client"), &status);
    ASSERT_EQ(status, 0) << output;
    std::vector<int16> got = wav_samples(system_path("/var/sound/output.wav"));
    const std::vector<int16> model = beep_model(44100);
    ASSERT_GE(got.size(), model.size()) << output;
    // Cuts off what follows the beep, so unlike in BeepTest the silence behind it is not checked.
    got.resize(model.size());
    expect_beep(got, model);
}

TEST_F(SoundhubTest, BeepWithoutServerFails)
{
    // The fixture has started the registrar but no audio server, so the beep must return an error
    // instead of claiming success.
    EXPECT_NE(beep(), Y_OK);
}

TEST_F(SoundhubTest, AlsaSinkThroughFilePlugin)
{
    // alsa-lib reads ~/.asoundrc: the server runs with the root as home.
    const std::string raw = root_path() + "/alsa-out.raw";
    {
        std::ofstream rc(root_path() + "/.asoundrc");
        rc << "pcm.verdantest {\n  type file\n  slave.pcm \"null\"\n  file \"" << raw
           << "\"\n  format \"raw\"\n}\n";
    }
    // Has to come before StartServer, as the server inherits the environment at its start.
    setenv("HOME", root_path().c_str(), 1);
    ASSERT_EQ(set_device_setting(kNode, "sink", "alsa"), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "alsa_pcm", "verdantest"), Y_OK);
    StartServer();
    ASSERT_EQ(beep(), Y_OK);
    const std::vector<int16> model = beep_model(44100);
    std::vector<int16> got;
    ASSERT_TRUE(wait_until(
        [&] {
            std::string bytes = read_file(raw);
            // The raw file has no header, so its bytes are samples from the start. Halving the
            // size drops a last odd byte when the file is caught in the middle of a write.
            got.resize(bytes.size() / 2);
            memcpy(got.data(), bytes.data(), got.size() * 2);
            return got.size() >= model.size();
        },
        30000000))
        << got.size() << " of " << model.size() << " samples; is libasound2 installed?";
    got.resize(model.size());
    expect_beep(got, model);
}

TEST_F(SoundhubTest, TwoClientTeamsOneKilled)
{
    StartServer();
    const std::string readyA = root_path() + "/a.ready", readyB = root_path() + "/b.ready";
    // The first argument is the value the client adds to the samples. The two are chosen so that
    // the sums tell who was heard: 1100 for both clients, 100 for the second one alone.
    team_id a = start_team(test_bin_path("stream_client"), {"1000", readyA});
    team_id b = start_team(test_bin_path("stream_client"), {"100", readyB});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(wait_for_line(readyA, "entered", 30000000));
    ASSERT_TRUE(wait_for_line(readyB, "entered", 30000000));
    auto count = [&](int16 value, size_t from) {
        std::vector<int16> samples = wav_samples(WavPath());
        size_t found = 0;
        // Counts samples with exactly this value from a given index on. Other values in between do
        // no harm, which matters because buffers mixed before the kill may still be on their way
        // to the file.
        for (size_t i = from; i < samples.size(); i++)
            found += samples[i] == value;
        return found;
    };
    // Both add into the same buffers.
    ASSERT_TRUE(wait_until([&] { return count(1100, 0) >= 4096; }, 30000000));
    stop_team(a);
    // The stream goes on with the other client's sound alone.
    size_t killedAt = wav_samples(WavPath()).size();
    ASSERT_TRUE(wait_until([&] { return count(100, killedAt) >= 8192; }, 30000000));
    // And the dead client's place goes.
    int32 stream = DACStream();
    ASSERT_TRUE(wait_until(
        [&] {
            YMessage request(AUDIO_GET_STREAM_PARAMETERS);
            request.AddInt32("stream_id", stream);
            int32 subscribers = 0;
            Ask(request).FindInt32("subscriber_count", &subscribers);
            // The manager, the feeder and the client that is left. The dead client cannot
            // unsubscribe, so the server has to notice its end, and that takes a while: hence the
            // polling.
            return subscribers == 3;
        },
        30000000));
    EXPECT_TRUE(IsRunning(stream));
    stop_team(b);
}

TEST_F(SoundhubTest, DriverFaults)
{
    StartServer();
    const std::string ready = root_path() + "/c.ready";
    team_id client = start_team(test_bin_path("stream_client"), {"300", ready});
    ASSERT_GE(client, 0);
    ASSERT_TRUE(wait_for_line(ready, "entered", 30000000));
    int32 stream = DACStream();
    ASSERT_TRUE(IsRunning(stream));
    // A busy driver is asked again: the sound goes on.
    ASSERT_EQ(set_device_setting(kNode, "busy", "3"), Y_OK);
    // The setting goes empty when the driver has used up its busy answers. Measuring the file from
    // then on proves that the sound went on after them and not just before.
    ASSERT_TRUE(wait_until([&] { return device_setting(kNode, "busy").empty(); }, 30000000));
    size_t at = wav_samples(WavPath()).size();
    ASSERT_TRUE(wait_until([&] { return wav_samples(WavPath()).size() > at + 8192; }, 30000000));
    EXPECT_TRUE(IsRunning(stream));
    // Another failure stops the stream.
    ASSERT_EQ(set_device_setting(kNode, "fail", "1"), Y_OK);
    // The client is still in the stream and nobody has asked for a stop, so the stream can end
    // only through the failed write.
    ASSERT_TRUE(wait_until([&] { return !IsRunning(stream); }, 30000000));
    stop_team(client);
}

TEST_F(SoundhubTest, RecordingATone)
{
    ASSERT_EQ(set_device_setting(kNode, "capture", "tone"), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "tone", "1000"), Y_OK);
    StartServer();
    YADCStream adc;
    ASSERT_EQ(adc.InitCheck(), Y_OK);
    struct Capture {
        std::mutex lock;
        std::vector<int16> samples;
    } capture;
    YSubscriber recorder("recorder");
    ASSERT_EQ(recorder.Subscribe(&adc), Y_OK);
    // Runs for each recorded buffer. The count is in bytes, so half of it are samples. Returning
    // false ends the recording once 44100 samples are there, which are 22050 stereo frames; the
    // last buffer may take it beyond that.
    auto take = [](void* data, char* buffer, size_t count, void*) {
        Capture* capture = static_cast<Capture*>(data);
        std::lock_guard<std::mutex> locked(capture->lock);
        const int16* samples = reinterpret_cast<const int16*>(buffer);
        capture->samples.insert(capture->samples.end(), samples, samples + count / 2);
        return capture->samples.size() < 44100;
    };
    ASSERT_EQ(recorder.EnterStream(nullptr, false, &capture, take, nullptr, true), Y_OK);
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard<std::mutex> locked(capture.lock);
            return capture.samples.size() >= 44100;
        },
        30000000));
    recorder.Unsubscribe();
    // A 1 kHz sine at half scale, the same in both channels.
    int16 peak = 0;
    int crossings = 0;
    // Starts at the second frame, since each left sample is compared with the one a frame before.
    // A change of sign counts as a crossing, and a sine has two in a period, so 500 periods give
    // 1000; the tolerance covers the ends of the stretch.
    for (size_t i = 2; i < 44100; i += 2) {
        EXPECT_EQ(capture.samples[i], capture.samples[i + 1]);
        peak = std::max(peak, capture.samples[i]);
        crossings += (capture.samples[i - 2] < 0) != (capture.samples[i] < 0);
    }
    EXPECT_NEAR(peak, 16384, 2);
    // 22050 frames at 44.1 kHz: half a second, 500 periods.
    EXPECT_NEAR(crossings, 1000, 4);
}

TEST_F(SoundhubTest, ClientStreamParameters)
{
    StartServer();
    YDACStream dac;
    ASSERT_EQ(dac.InitCheck(), Y_OK);
    ASSERT_EQ(dac.SetStreamBuffers(1024, 3), Y_OK);
    size_t size = 0;
    int32 count = 0, subscribers = 0;
    bool running = true;
    ASSERT_EQ(dac.GetStreamParameters(&size, &count, &running, &subscribers), Y_OK);
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(running);
    // The manager and the feeder. Opening a YDACStream does not subscribe to it.
    EXPECT_EQ(subscribers, 2);
    ASSERT_EQ(dac.SetSamplingRate(22050), Y_OK);
    float rate = 0;
    ASSERT_EQ(dac.SamplingRate(&rate), Y_OK);
    EXPECT_EQ(rate, 22050.0f);
    ASSERT_EQ(dac.SetVolume(AUDIO_DAC_DEVICE, 0.5f, 0.25f), Y_OK);
    // Disabling sets the mute and must leave the levels alone: 0.5 and 0.25 are expected back
    // below together with enabled false.
    ASSERT_EQ(dac.EnableDevice(AUDIO_DAC_DEVICE, false), Y_OK);
    float left = 0, right = 0;
    bool enabled = true;
    ASSERT_EQ(dac.GetVolume(AUDIO_DAC_DEVICE, &left, &right, &enabled), Y_OK);
    EXPECT_EQ(left, 0.5f);
    EXPECT_EQ(right, 0.25f);
    EXPECT_FALSE(enabled);
    YADCStream adc;
    ASSERT_EQ(adc.SetADCInput(AUDIO_INPUT_CD), Y_OK);
    int32 input = -1;
    ASSERT_EQ(adc.ADCInput(&input), Y_OK);
    EXPECT_EQ(input, AUDIO_INPUT_CD);
    ASSERT_EQ(adc.BoostMic(true), Y_OK);
    EXPECT_TRUE(adc.IsMicBoosted());
    ASSERT_EQ(dac.StartStreaming(), Y_OK);
    // Null may be passed for the values that are not wanted.
    ASSERT_EQ(dac.GetStreamParameters(nullptr, nullptr, &running, nullptr), Y_OK);
    EXPECT_TRUE(running);
    ASSERT_EQ(dac.StopStreaming(), Y_OK);
    ASSERT_EQ(dac.GetStreamParameters(nullptr, nullptr, &running, nullptr), Y_OK);
    EXPECT_FALSE(running);
}

}   // namespace

namespace {

// An offline render as the synthesizer's output does it: subscribe, set
// the rate and buffers, enter before the others, write N buffers, leave,
// restore the buffers, unsubscribe; the fast clock lets it run at once.
struct Render {
    // Counted up in render_buffer on the stream's side while the test owns the object, hence
    // atomic. The Render must stay alive until the subscriber has left the stream.
    std::atomic<int32> buffers {0};
    int32 wanted = 200;
};

bool render_buffer(void* data, char* buffer, size_t count, void*)
{
    Render* render = static_cast<Render*>(data);
    // Buffer k, counted from 0, is filled with k + 1, so a lost, repeated or swapped buffer can be
    // recognised in the file. With 200 buffers the values fit a 16-bit sample.
    const int16 value = int16(render->buffers.load() + 1);
    for (size_t i = 0; i + 1 < count; i += 2)
        memcpy(buffer + i, &value, 2);
    // The count goes up first, so the 200th buffer is written in full and false is returned with
    // it: 200 < 200 fails.
    return ++render->buffers < render->wanted;
}

TEST_F(SoundhubTest, OfflineRenderWithTheFastClock)
{
    const std::string out = root_path() + "/render.wav";
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "wav_file", out), Y_OK);
    StartServer();
    YDACStream dac;
    YSubscriber subscriber("Sonorel");
    ASSERT_EQ(subscriber.Subscribe(&dac), Y_OK);
    size_t savedSize = 0;
    int32 savedCount = 0;
    // Kept so that the buffers can be restored afterwards, as the stream is shared with the other
    // programs.
    ASSERT_EQ(dac.GetStreamParameters(&savedSize, &savedCount, nullptr, nullptr), Y_OK);
    ASSERT_EQ(dac.SetSamplingRate(44100), Y_OK);
    ASSERT_EQ(dac.SetStreamBuffers(512 * 4, 3), Y_OK);
    Render render;
    ASSERT_EQ(subscriber.EnterStream(nullptr, true, &render, render_buffer, nullptr, true), Y_OK);
    // The render function ends the run by itself. Waiting for that before ExitStream keeps the
    // exit from cutting the render short.
    ASSERT_TRUE(wait_until([&] { return !subscriber.IsInStream(); }, 30000000));
    ASSERT_EQ(subscriber.ExitStream(true), Y_OK);
    ASSERT_EQ(dac.SetStreamBuffers(savedSize, savedCount), Y_OK);
    ASSERT_EQ(subscriber.Unsubscribe(), Y_OK);
    // The server plays out its streams as it quits.
    fServices.StopAll();
    std::vector<int16> samples = wav_samples(out);
    // 200 buffers of 2048 bytes hold 1024 samples each, 204800 in total. The exact size also rules
    // out silent buffers before or after the render.
    ASSERT_EQ(samples.size(), size_t(render.wanted) * 1024);
    for (int32 k = 0; k < render.wanted; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(samples[size_t(k) * 1024], k + 1);
        // First and last sample of each block are compared, so a shift by even one sample would be
        // found.
        EXPECT_EQ(samples[size_t(k) * 1024 + 1023], k + 1);
    }
}

TEST_F(SoundhubTest, ParameterBlockFailureKeepsTheStoredSettings)
{
    StartServer();
    SoundParams before = read_params();
    // From here on the device refuses the block. The server must still answer without an error and
    // report the new level of 0.25, while the block stays as it was.
    ASSERT_EQ(set_device_setting(kNode, "params_fail", "on"), Y_OK);
    SetVolume(AUDIO_DAC_DEVICE, 0.25f, 0.25f, 0, {1, 1, 0});
    YMessage get(AUDIO_GET_VOLUME);
    get.AddInt32("device", AUDIO_DAC_DEVICE);
    YMessage reply = Ask(get);
    EXPECT_EQ(error_of(reply), Y_OK);
    const void* data;
    ssize_t size;
    ASSERT_EQ(reply.FindData("stereo_facts", AUDIO_STEREO_FACTS_TYPE, &data, &size), Y_OK);
    StereoFacts facts;
    memcpy(&facts, data, sizeof(facts));
    EXPECT_EQ(facts.left, 0.25f);
    SoundParams after = read_params();
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
    // Once the device takes the block again the next change goes through.
    ASSERT_EQ(set_device_setting(kNode, "params_fail", ""), Y_OK);
    SetVolume(AUDIO_DAC_DEVICE, 0.5f, 0.5f, 0, {1, 1, 0});
    // The level of 0.5 gives 0.5 * 63 = 31.5, stored as 31. The refused 0.25 leaves no trace.
    EXPECT_EQ(read_params().left.dacAttenuation, 31);
}

TEST_F(SoundhubTest, StatusDump)
{
    // Started by hand so that its standard output goes to a file.
    const std::string out = root_path() + "/soundhub.out";
    // The ampersand lets the shell return at once, with the server still running in the
    // background.
    run_command(bin_path("Soundhub") + " > " + out + " 2>&1 &");
    ASSERT_TRUE(wait_until([] { return YMessenger(AUDIO_SERVER_SIGNATURE).IsValid(); }, 20000000));
    struct Stopper {
        // Looked up by signature, so this must come after the wait above. The destructor stops the
        // server even when an ASSERT leaves the test early.
        team_id team = YMessenger(AUDIO_SERVER_SIGNATURE).Team();
        ~Stopper() { stop_team(team); }
    } server;
    ASSERT_GE(server.team, 0);
    YMessage reply = Ask(YMessage(AUDIO_PRINT_STATUS));
    EXPECT_EQ(reply.what, uint32(AUDIO_PRINT_STATUS));
    EXPECT_TRUE(wait_for_line(out, "=== Audio Subscriber Status ===", 20000000));
    // The manager and the feeder, with no client in the stream.
    EXPECT_TRUE(wait_for_line(out, "There are 2 subscribers, 2 active", 20000000));
    EXPECT_TRUE(wait_for_line(out, "DAC Stream:", 20000000));
    EXPECT_TRUE(wait_for_line(out, "ADC Stream:", 20000000));
}

}   // namespace
