// The sound device in this team: the parameter block, completion once per
// buffer at the rate's pace or at once, the WAV sink's bytes in every
// format, faults, recording, and the capture reader on corrupt files.

#include "../SoundSinks.h"

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "stream/AudioProtocol.h"

#include <testing/TestRoot.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace verdan_test;

namespace {

const char* kNode = "/dev/old/sound";

// A buffer as the feeder hands it over: header, then data.
struct Buffer {
    // The tests find the sound data at byte 32, after the room for the header. The header's size
    // field counts both parts, so Buffer(2048) states 2080.
    explicit Buffer(size_t dataBytes, uint8 fill = 0) : bytes(32 + dataBytes, fill)
    {
        AudioBufferHeader header = {};
        header.size = int32(bytes.size());
        memcpy(bytes.data(), &header, sizeof(header));
    }
    char* Data() { return reinterpret_cast<char*>(bytes.data()); }
    std::vector<uint8> bytes;
};

// Gives each test a semaphore and the WAV path but does not open the device, so that a test can
// choose the clock, sink or capture source before calling Open.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fWav = system_path("/var/sound/output.wav");
        fSem = create_sem(0, "completion");
    }
    // The descriptor is closed first because it was given the semaphore to signal completions on.
    void TearDown() override
    {
        if (fFD >= 0)
            sys_close(fFD);
        delete_sem(fSem);
    }
    // Playback and capture share one semaphore, so AwaitCompletions serves both; a test that mixes
    // them could not tell whose completion it took.
    void Open()
    {
        fFD = sys_open(kNode, O_RDWR);
        ASSERT_GE(fFD, 0);
        sem_id sem = fSem;
        ASSERT_EQ(sys_ioctl(fFD, SOUND_SET_PLAYBACK_COMPLETION_SEM, &sem, sizeof(sem)), Y_OK);
        ASSERT_EQ(sys_ioctl(fFD, SOUND_SET_CAPTURE_COMPLETION_SEM, &sem, sizeof(sem)), Y_OK);
    }
    // Reads the whole block and changes three fields, so the other parameters keep their values.
    // Playback and capture get the same format.
    void SetFormat(int32 format, int32 rateCode)
    {
        SoundParams params;
        ASSERT_EQ(sys_ioctl(fFD, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
        params.playbackFormat = format;
        params.captureFormat = format;
        params.rateCode = rateCode;
        ASSERT_EQ(sys_ioctl(fFD, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);
    }
    // Takes one count at a time, so a missing completion is reported by its index. The timeout of
    // 30 seconds, in microseconds, is there to end a hung test and says nothing about the pace.
    void AwaitCompletions(int count)
    {
        for (int i = 0; i < count; i++)
            ASSERT_EQ(acquire_sem_etc(fSem, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK) << "completion " << i;
    }

    std::string fWav;
    sem_id fSem = -1;
    int fFD = -1;
};

TEST_F(SoundDeviceTest, ParameterBlockRoundTrip)
{
    Open();
    SoundParams params;
    ASSERT_EQ(sys_ioctl(fFD, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
    // The values expected of an untouched device: the later tests that set no format rely on code
    // 13, 16-bit stereo, and on code 11 for 44100 Hz.
    EXPECT_EQ(params.rateCode, 11);
    EXPECT_EQ(params.playbackFormat, 13);
    params.rateCode = 7;
    params.monoGain = 12;
    ASSERT_EQ(sys_ioctl(fFD, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);
    // Kept in the root for every team, and by a descriptor opened later.
    sys_close(fFD);
    // Cleared so that TearDown does not close the same number a second time if the test ends
    // before the device is open again.
    fFD = -1;
    Open();
    SoundParams again;
    ASSERT_EQ(sys_ioctl(fFD, SOUND_GET_PARAMS, &again, sizeof(again)), Y_OK);
    // Compares the entire block, so a field that was changed or lost on the way fails even if no
    // line above names it.
    EXPECT_EQ(memcmp(&params, &again, sizeof(params)), 0);
    EXPECT_EQ(read_file(hardware_state_folder() + "/sound/params").size(), sizeof(SoundParams));
    // Short blocks and unknown controls are refused.
    EXPECT_EQ(sys_ioctl(fFD, SOUND_GET_PARAMS, &again, 10), Y_BAD_VALUE);
    EXPECT_EQ(sys_ioctl(fFD, 12345, &again, sizeof(again)), Y_BAD_VALUE);
    // A buffer with a header and no sound: both writing and preparing it must be refused.
    Buffer tiny(0);
    EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, tiny.Data(), tiny.bytes.size()), Y_BAD_VALUE);
    EXPECT_EQ(sys_ioctl(fFD, SOUND_PREPARE_BUFFER, tiny.Data(), tiny.bytes.size()), Y_BAD_VALUE);
}

TEST_F(SoundDeviceTest, RealClockCompletesAtTheRatesPace)
{
    Open();
    SetFormat(13, 0);   // 16-bit stereo at 8000 Hz: 512 frames are 64 ms
    std::vector<Buffer> buffers;
    // Each buffer is filled with its own number, 1 to 4, so the file can show their order, and
    // none of them is silence.
    for (int i = 0; i < 4; i++)
        buffers.emplace_back(2048, uint8(i + 1));
    const bigtime_t start = system_time();
    for (Buffer& buffer : buffers)
        ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffer.Data(), buffer.bytes.size()), Y_OK);
    AwaitCompletions(4);
    // Four buffers of 64 ms take 256 ms; with 20 ms of slack the test asks for at least 236. There
    // is no upper limit, since a loaded machine may finish late.
    EXPECT_GE(system_time() - start, 4 * 64000 - 20000);
    int32 count;
    get_sem_count(fSem, &count);
    // A count left over would mean that some buffer had completed more than once.
    EXPECT_EQ(count, 0);
    int64 frames = 0;
    ASSERT_EQ(sys_ioctl(fFD, SOUND_GET_PLAYBACK_FRAMES, &frames, sizeof(frames)), Y_OK);
    // 2048 bytes of 4-byte frames are 512 frames per buffer, 2048 in all.
    EXPECT_EQ(frames, 4 * 512);
    // The WAV file holds the four buffers' data in order.
    std::string wav = read_file(fWav);
    ASSERT_EQ(wav.size(), 44u + 4 * 2048);
    // Looks at byte 100 of each buffer's stretch, at offsets 144, 2192, 4240 and 6288, past the
    // 44-byte header.
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(uint8(wav[44 + i * 2048 + 100]), i + 1);
    uint32 rate;
    memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(rate, 8000u);
}

TEST_F(SoundDeviceTest, WavHeaderPerFormat)
{
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    Open();
    // Each row gives the card's format code and the WAV fields it must produce: the kind (1 for
    // PCM, 3 for float), channels and bits per sample.
    struct Case {
        int32 format;
        uint16 kind, channels, bits;
    } cases[] = {{0, 1, 1, 8}, {1, 1, 2, 8}, {2, 3, 1, 32}, {3, 3, 2, 32}, {4, 1, 1, 16}, {5, 1, 2, 16},
        {12, 1, 1, 16}, {13, 1, 2, 16}};
    // All passes share one descriptor and one file name. Expecting exactly 44 + 64 bytes each time
    // also checks that a changed format starts the file anew instead of adding to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SetFormat(c.format, 3);   // 11025 Hz
        Buffer buffer(64);
        // The bytes run 1, 2, 3 and so on, so no buffer counts as silence and swapped neighbours
        // are visible.
        for (size_t i = 0; i < 64; i++)
            buffer.bytes[32 + i] = uint8(i + 1);
        ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffer.Data(), buffer.bytes.size()), Y_OK);
        AwaitCompletions(1);
        std::string wav = read_file(fWav);
        ASSERT_EQ(wav.size(), 44u + 64);
        // Read at their fixed places in the 44-byte header. Copying them into integers this way
        // expects a little-endian host.
        uint16 kind, channels, bits;
        uint32 rate, dataSize;
        memcpy(&kind, wav.data() + 20, 2);
        memcpy(&channels, wav.data() + 22, 2);
        memcpy(&rate, wav.data() + 24, 4);
        memcpy(&bits, wav.data() + 34, 2);
        memcpy(&dataSize, wav.data() + 40, 4);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(rate, 11025u);
        EXPECT_EQ(dataSize, 64u);
        // Big-endian samples are stored little-endian, as WAV has them.
        if (c.format == 4 || c.format == 5) {
            // The card's first sample is the bytes 1, 2, so the file has to begin with 2, 1.
            EXPECT_EQ(uint8(wav[44]), 2);
            EXPECT_EQ(uint8(wav[45]), 1);
        } else {
            EXPECT_EQ(uint8(wav[44]), 1);
        }
    }
}

TEST_F(SoundDeviceTest, FastClockHoldsSilenceBack)
{
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    Open();
    Buffer silence(2048), sound(2048, 7);
    // Four buffers are played and two are stored: the first silence is released by the sound
    // behind it, while the last two have nothing after them.
    for (Buffer* buffer : {&silence, &sound, &silence, &silence}) {
        ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffer->Data(), buffer->bytes.size()), Y_OK);
        // Waiting after each buffer means that its completion has arrived before the next one is
        // handed over.
        AwaitCompletions(1);
    }
    // The leading silence is written once sound follows; the tail is not.
    std::string wav = read_file(fWav);
    ASSERT_EQ(wav.size(), 44u + 2 * 2048);
    EXPECT_EQ(wav[44], 0);
    EXPECT_EQ(wav[44 + 2048], 7);
}

TEST_F(SoundDeviceTest, NullSinkAndSinkChanges)
{
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "sink", "null"), Y_OK);
    Open();
    Buffer sound(512, 9);
    ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, sound.Data(), sound.bytes.size()), Y_OK);
    AwaitCompletions(1);
    // The buffer still completes with the null sink, but nothing is left under the default WAV
    // name.
    EXPECT_EQ(read_file(fWav), "");
    // A new WAV file, named by the setting, from the next buffer on.
    const std::string other = root_path() + "/render.wav";
    // The name is set before the sink is switched, so the WAV sink has its new file name when the
    // next buffer arrives. The descriptor stays open throughout.
    ASSERT_EQ(set_device_setting(kNode, "wav_file", other), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "sink", "wav"), Y_OK);
    ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, sound.Data(), sound.bytes.size()), Y_OK);
    AwaitCompletions(1);
    // Just the second buffer is there; what went to the null sink is not written afterwards.
    EXPECT_EQ(read_file(other).size(), 44u + 512);
}

TEST_F(SoundDeviceTest, BusyAndFailureInjection)
{
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    Open();
    Buffer sound(512, 1);
    // The setting is a countdown: 2 refuses the next two writes, the third goes through, and the
    // setting then reads as empty.
    ASSERT_EQ(set_device_setting(kNode, "busy", "2"), Y_OK);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, sound.Data(), sound.bytes.size()), AUDIO_BUSY);
        // The refusal has to arrive both as the return value and in errno.
        EXPECT_EQ(errno, AUDIO_BUSY);
    }
    EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, sound.Data(), sound.bytes.size()), Y_OK);
    AwaitCompletions(1);
    EXPECT_EQ(device_setting(kNode, "busy"), "");
    ASSERT_EQ(set_device_setting(kNode, "fail", "on"), Y_OK);
    // One switch covers both directions, so recording and playing fail alike.
    EXPECT_EQ(sys_ioctl(fFD, SOUND_READ_BUFFER, sound.Data(), sound.bytes.size()), Y_IO_ERROR);
    EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, sound.Data(), sound.bytes.size()), Y_IO_ERROR);
    // Cleared first, so that the parameter error below can come only from its own switch.
    ASSERT_EQ(set_device_setting(kNode, "fail", ""), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "params_fail", "on"), Y_OK);
    SoundParams params;
    EXPECT_EQ(sys_ioctl(fFD, SOUND_GET_PARAMS, &params, sizeof(params)), Y_IO_ERROR);
    ASSERT_EQ(set_device_setting(kNode, "open_fail", "on"), Y_OK);
    // Affects new opens; the descriptor opened earlier is still there for TearDown to close.
    EXPECT_LT(sys_open(kNode, O_RDWR), 0);
}

TEST_F(SoundDeviceTest, QueueHoldsEightAtMost)
{
    Open();
    SetFormat(13, 1);   // 5510 Hz: slow enough that nothing completes meanwhile
    // Each buffer holds 512 frames, which last about 93 ms at 5510 Hz, and 2080 is its size with
    // the header.
    std::vector<Buffer> buffers(9, Buffer(2048));
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffers[i].Data(), 2080), Y_OK);
    // The ninth may find one completed already under load; then a tenth
    // is refused at the latest.
    status_t status = sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffers[8].Data(), 2080);
    // If the ninth is accepted, one place had become free, and this write tries to go beyond the
    // limit again.
    if (status == Y_OK)
        status = sys_ioctl(fFD, SOUND_WRITE_BUFFER, buffers[8].Data(), 2080);
    EXPECT_EQ(status, AUDIO_BUSY);
    // Flushing completes what was queued.
    ASSERT_EQ(sys_ioctl(fFD, SOUND_FLUSH_PLAYBACK, nullptr, 0), Y_OK);
    // At least the eight buffers accepted in the loop must signal. A ninth completion may remain
    // on the semaphore if that write was accepted too.
    AwaitCompletions(8);
}

TEST_F(SoundDeviceTest, CaptureSources)
{
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    // A WAV file of mono samples 1, 2, 3 ... becomes stereo frames.
    const std::string input = root_path() + "/input.wav";
    {
        std::vector<uint8> wav(44 + 200);
        memcpy(wav.data(), "RIFF", 4);
        // The RIFF size leaves out the first 8 bytes of the file: 36 header bytes and 200 of data
        // make 236.
        uint32 riff = 36 + 200;
        memcpy(wav.data() + 4, &riff, 4);
        memcpy(wav.data() + 8, "WAVEfmt ", 8);
        // The file's rate equals the card's default, so each file frame becomes one card frame
        // with no blending. 88200 is 44100 frames of 2 bytes.
        uint32 fmtSize = 16, rate = 44100, byteRate = 88200, dataSize = 200;
        uint16 kind = 1, channels = 1, align = 2, bits = 16;
        memcpy(wav.data() + 16, &fmtSize, 4);
        memcpy(wav.data() + 20, &kind, 2);
        memcpy(wav.data() + 22, &channels, 2);
        memcpy(wav.data() + 24, &rate, 4);
        memcpy(wav.data() + 28, &byteRate, 4);
        memcpy(wav.data() + 32, &align, 2);
        memcpy(wav.data() + 34, &bits, 2);
        memcpy(wav.data() + 36, "data", 4);
        memcpy(wav.data() + 40, &dataSize, 4);
        for (int16 i = 0; i < 100; i++) {
            int16 sample = int16(i + 1);
            memcpy(wav.data() + 44 + 2 * i, &sample, 2);
        }
        FILE* out = fopen(input.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(wav.data(), 1, wav.size(), out);
        fclose(out);
    }
    ASSERT_EQ(set_device_setting(kNode, "capture", "wav"), Y_OK);
    ASSERT_EQ(set_device_setting(kNode, "capture_file", input), Y_OK);
    Open();
    // Room for 128 stereo frames of 4 bytes. The 0xEE fill makes any byte the device leaves
    // untouched stand out.
    Buffer buffer(4 * 128, 0xEE);
    ASSERT_EQ(sys_ioctl(fFD, SOUND_READ_BUFFER, buffer.Data(), buffer.bytes.size()), Y_OK);
    AwaitCompletions(1);
    const int16* frames = reinterpret_cast<const int16*>(buffer.bytes.data() + 32);
    for (int i = 0; i < 128; i++) {
        SCOPED_TRACE(i);
        // The file ends after 100 frames; the remaining 28 have to be silence, not the start of
        // the file again.
        int16 expected = i < 100 ? int16(i + 1) : 0;
        EXPECT_EQ(frames[2 * i], expected);
        EXPECT_EQ(frames[2 * i + 1], expected);
    }
    // Silence.
    ASSERT_EQ(set_device_setting(kNode, "capture", "silence"), Y_OK);
    Buffer quiet(256, 0xEE);
    ASSERT_EQ(sys_ioctl(fFD, SOUND_READ_BUFFER, quiet.Data(), quiet.bytes.size()), Y_OK);
    AwaitCompletions(1);
    // Starts at byte 32 to skip the header, which is not silent.
    for (size_t i = 32; i < quiet.bytes.size(); i++)
        EXPECT_EQ(quiet.bytes[i], 0);
}

// sox-made capture files at rates other than the card's keep their length
// in time and their pitch: half a second of a 440 Hz square wave (1000 Hz
// on the right of stereo files) is half a second of it at the card's rate.
TEST_F(SoundDeviceTest, CaptureFilesKeepTheirSpeedAtTheCardsRate)
{
    if (!have_tool("sox", "sox"))
        GTEST_SKIP() << "no sox";
    ASSERT_EQ(set_device_setting(kNode, "clock", "fast"), Y_OK);
    Open();
    // Files slower and faster than the card, in mono and stereo; the last row has equal rates,
    // where nothing needs to be blended.
    struct Case {
        int32 fileRate, channels, rateCode;
    } cases[] = {{8000, 1, 11}, {48000, 2, 11}, {192000, 2, 11}, {44100, 1, 7}, {11025, 2, 11}, {44100, 2, 11}};
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileRate << " Hz, " << c.channels << " channels, card at "
                                        << audio_rate_for_code(c.rateCode) << " Hz");
        // Each case writes its own file, so none can pass on the recording of the one before.
        const std::string input = root_path() + "/capture" + std::to_string(serial++) + ".wav";
        int status = -1;
        // -R makes sox repeat the same output on each run, and -n means that it generates the
        // sound without an input file. Half volume keeps the wave away from the limits of 16 bits.
        std::string out = run_command("sox -R -n -r " + std::to_string(c.fileRate) + " -c "
            + std::to_string(c.channels) + " -b 16 -e signed " + input + " synth 0.5 square 440"
            + (c.channels == 2 ? " square 1000" : "") + " vol 0.5", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_EQ(set_device_setting(kNode, "capture", "wav"), Y_OK);
        ASSERT_EQ(set_device_setting(kNode, "capture_file", input), Y_OK);
        SetFormat(13, c.rateCode);
        const int32 rate = audio_rate_for_code(c.rateCode);
        // A new file (or format) is read from its start.
        std::vector<int16> recorded;
        const size_t kFrames = 4096;
        // recorded counts single samples, two per frame. A second is twice the length of the
        // sound, so the silence after it is recorded as well: at 44100 Hz the loop takes 11
        // buffers.
        while (recorded.size() < size_t(rate) * 2) {   // a second
            Buffer buffer(4 * kFrames, 0xEE);
            ASSERT_EQ(sys_ioctl(fFD, SOUND_READ_BUFFER, buffer.Data(), buffer.bytes.size()), Y_OK);
            AwaitCompletions(1);
            const int16* frames = reinterpret_cast<const int16*>(buffer.bytes.data() + 32);
            recorded.insert(recorded.end(), frames, frames + 2 * kFrames);
        }
        ASSERT_EQ(set_device_setting(kNode, "capture", "silence"), Y_OK);
        // Counts frames, then steps back over the silent tail; a frame counts as silent only when
        // both channels are zero.
        size_t sound = recorded.size() / 2;
        while (sound > 0 && recorded[2 * sound - 2] == 0 && recorded[2 * sound - 1] == 0)
            sound--;
        // The file's frames span these card frames (rounded up).
        const size_t fileFrames = size_t(c.fileRate) / 2;
        // Card frame n has sound while n * file rate / card rate is below the file's frame count,
        // hence the rounding up. At 11025 Hz the file counts as 5512 frames, which become 22048 at
        // 44100 Hz; at 48000 Hz, 24000 become 22050.
        EXPECT_EQ(sound, (fileFrames * size_t(rate) + size_t(c.fileRate) - 1) / size_t(c.fileRate));
        // Counts the steps from negative to non-negative, one per period, so the count over half a
        // second is half the frequency: 220 for 440 Hz and 500 for 1000 Hz.
        auto crossings = [&](int channel) {
            int count = 0;
            for (size_t i = 1; i < sound; i++)
                count += recorded[2 * (i - 1) + channel] < 0 && recorded[2 * i + channel] >= 0;
            return count;
        };
        // Half a second of each tone.
        EXPECT_NEAR(crossings(0), 220, 1);
        // A mono file is copied to both sides, so its right channel has the same 220. The
        // tolerance of 1 allows for a period cut at either end.
        EXPECT_NEAR(crossings(1), c.channels == 2 ? 500 : 220, 1);
        // At the file's level.
        int channels = 0;
        std::vector<int16> samples;
        const std::string bytes = read_file(input);
        // The same parser gives the file's own samples to compare with; the rate is not needed
        // here and is left out.
        ASSERT_TRUE(parse_pcm16_wav(reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), &channels, &samples));
        int filePeak = 0, peak = 0;
        for (int16 sample : samples)
            filePeak = std::max(filePeak, std::abs(int(sample)));
        for (size_t i = 0; i < 2 * sound; i++)
            peak = std::max(peak, std::abs(int(recorded[i])));
        EXPECT_GT(filePeak, 8000);
        // A blended sample lies between its two neighbours, so it cannot exceed the file's peak.
        // The flat tops of a square wave keep the recorded peak close to it.
        EXPECT_LE(peak, filePeak);
        EXPECT_GE(peak, filePeak * 9 / 10);
    }
}

// A stream left open on the real clock plays silence without end (an idle
// player): of each silent stretch the WAV file keeps only the start, and
// sound after it follows at once.
TEST(WavSink, AnIdleStreamKeepsOnlyTheStartOfItsSilence)
{
    SoundFormat format;
    format.rate = 8000;
    const size_t second = size_t(format.rate) * size_t(format.FrameSize());
    // At 8000 Hz with 4-byte frames a second is 32000 bytes, so 320000 bytes of each silent
    // stretch are kept.
    const size_t kept = size_t(kSilenceKeptSeconds) * second;
    const std::string path = scratch_path("idle.wav");
    // holdSilence is false, the mode in which silence is written as it comes, up to the limit.
    std::unique_ptr<SoundSink> sink = make_wav_sink(path, format, false);
    ASSERT_NE(sink, nullptr);
    // Buffers of a quarter second, 8000 bytes each; hence the factor 4 in the counts below.
    const std::vector<uint8> silence(second / 4, 0), sound(second / 4, 7);
    auto play = [&](const std::vector<uint8>& buffer, int count) {
        for (int i = 0; i < count; i++)
            sink->Write(buffer.data(), buffer.size());
    };
    // 240 buffers are a minute of silence, of which ten seconds may reach the file.
    play(silence, 4 * 6 * kSilenceKeptSeconds);
    EXPECT_EQ(read_file(path).size(), 44 + kept);
    play(sound, 2);
    play(silence, 4 * 3 * kSilenceKeptSeconds);
    play(sound, 1);
    const std::string wav = read_file(path);
    // 320000 bytes of silence, 16000 of sound, 320000 of silence and 8000 of sound, plus the
    // header, make 664044. The second stretch gets its full allowance because sound came between.
    ASSERT_EQ(wav.size(), 44 + kept + 2 * sound.size() + kept + sound.size());
    // The bytes on both sides of each change show that sound follows the kept silence directly,
    // with no gap for the part left out.
    EXPECT_EQ(wav[44 + kept - 1], 0);
    EXPECT_EQ(wav[44 + kept], 7);
    EXPECT_EQ(wav[44 + kept + 2 * sound.size()], 0);
    EXPECT_EQ(wav[wav.size() - sound.size()], 7);
    uint32 dataBytes = 0;
    memcpy(&dataBytes, &wav[40], 4);
    // The header has to match the file while the sink is still open.
    EXPECT_EQ(dataBytes, wav.size() - 44);
}

TEST(CaptureReader, CorruptFilesAreRefused)
{
    // Builds a 44-byte header and zeroed samples. The stated data size and the real one are
    // separate, so that they can disagree, and fmtKind can rename the format chunk. The RIFF size
    // and the rate stay 0, which the parser accepts.
    auto wav = [](const char* fmtKind, uint16 kind, uint16 channels, uint16 bits, uint32 dataSize,
                   size_t dataBytes) {
        std::vector<uint8> bytes(44 + dataBytes, 0);
        memcpy(bytes.data(), "RIFF", 4);
        memcpy(bytes.data() + 8, "WAVE", 4);
        memcpy(bytes.data() + 12, fmtKind, 4);
        uint32 fmtSize = 16;
        memcpy(bytes.data() + 16, &fmtSize, 4);
        memcpy(bytes.data() + 20, &kind, 2);
        memcpy(bytes.data() + 22, &channels, 2);
        memcpy(bytes.data() + 34, &bits, 2);
        memcpy(bytes.data() + 36, "data", 4);
        memcpy(bytes.data() + 40, &dataSize, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        bool ok;
        // Counts single samples, not frames: 8 bytes of 16-bit stereo are 4. Refused files must
        // leave none.
        size_t samples;
    } cases[] = {
        {"good", wav("fmt ", 1, 2, 16, 8, 8), true, 4},
        {"data size beyond the file", wav("fmt ", 1, 2, 16, 0xFFFFFFF0, 8), true, 4},
        {"8-bit", wav("fmt ", 1, 1, 8, 8, 8), false, 0},
        {"float", wav("fmt ", 3, 1, 16, 8, 8), false, 0},
        {"three channels", wav("fmt ", 1, 3, 16, 8, 8), false, 0},
        {"no format chunk", wav("junk", 1, 1, 16, 8, 8), false, 0},
        {"empty", {}, false, 0},
        {"not RIFF", std::vector<uint8>(64, 'x'), false, 0},
        {"truncated header", wav("fmt ", 1, 2, 16, 8, 8), false, 0},
    };
    // Cuts the last case to 20 bytes: the format chunk's name and length remain but none of its 16
    // bytes, so the parser finds no format and runs out of data.
    cases[std::size(cases) - 1].bytes.resize(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int channels = 0;
        std::vector<int16> samples;
        EXPECT_EQ(parse_pcm16_wav(c.bytes.data(), c.bytes.size(), &channels, &samples), c.ok);
        EXPECT_EQ(samples.size(), c.samples);
    }
}

}   // namespace

namespace {

TEST(SoundDeviceInfo, HwctlShowsTheCard)
{
    // The clock is the one setting changed here; the other values looked for below are the
    // defaults.
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    int status = -1;
    std::string list = run_command(bin_path("hwctl") + " list", &status);
    ASSERT_EQ(status, 0) << list;
    // The path and the device kind are separated by a tab in the listing.
    EXPECT_NE(list.find("/dev/old/sound\tsound"), std::string::npos) << list;
    std::string info = run_command(bin_path("hwctl") + " info /dev/old/sound", &status);
    ASSERT_EQ(status, 0) << info;
    for (const char* line : {"sink=wav", "clock=fast", "rate=44100", "playback_format=13"})
        EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
}

// Sound through the machine's own card, only where it has one.
TEST(SoundDeviceInfo, AlsaSinkOnTheCard)
{
    // A machine without ALSA gives an empty text here, and one with ALSA but no card says so in
    // words; both skip the test.
    std::string cards = read_file("/proc/asound/cards");
    if (cards.empty() || cards.find("no soundcards") != std::string::npos)
        GTEST_SKIP() << "this machine has no sound card";
    SoundFormat format;
    std::unique_ptr<SoundSink> sink = make_alsa_sink("default", format);
    ASSERT_NE(sink, nullptr);
    // 4410 stereo frames, a tenth of a second at 44100 Hz, and silent, so that running the test is
    // not heard.
    std::vector<int16> silence(2 * 4410, 0);
    // The size is given in bytes, two per sample. Write returns nothing, so the test checks that
    // the device opens with the default format and that playing to it comes to an end.
    sink->Write(silence.data(), silence.size() * 2);
}

}   // namespace
