// CD audio through the sound card: a disc of two sox-made noise tracks
// played, paused, resumed at another volume and stopped while the card plays
// silence; the card's WAV file (read back with sox) then holds the tracks'
// samples where the drive played them.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "stream/AudioProtocol.h"

#include <testing/TestRoot.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace verdan_test;

namespace {

const char* kDrive = "/dev/disk/ide/1/master/raw";
const uint32 kFramesPerBlock = 588;

std::vector<int16> samples_of(const std::string& bytes)
{
    std::vector<int16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Plays silence into the card from a thread, two buffers of 100 ms queued
// at a time, until told to stop.
class SilenceFeeder {
public:
    explicit SilenceFeeder(int fd) : fFD(fd), fSem(create_sem(0, "completion"))
    {
        sem_id sem = fSem;
        EXPECT_EQ(sys_ioctl(fFD, SOUND_SET_PLAYBACK_COMPLETION_SEM, &sem, sizeof(sem)), Y_OK);
        for (auto& buffer : fBuffers) {
            buffer.assign(sizeof(AudioBufferHeader) + 4410 * 4, 0);
            AudioBufferHeader header = {};
            header.size = int32(buffer.size());
            memcpy(buffer.data(), &header, sizeof(header));
        }
        fThread = std::thread([this] { Run(); });
    }
    ~SilenceFeeder()
    {
        fQuit = true;
        fThread.join();
        sys_ioctl(fFD, SOUND_FLUSH_PLAYBACK, nullptr, 0);
        delete_sem(fSem);
    }
    int64 Played()
    {
        int64 frames = 0;
        sys_ioctl(fFD, SOUND_GET_PLAYBACK_FRAMES, &frames, sizeof(frames));
        return frames;
    }
    // Waits until the card has played `frames` more frames.
    bool AwaitPlayed(int64 frames)
    {
        int64 until = Played() + frames;
        return wait_until([&] { return Played() >= until; }, 30000000);
    }

private:
    void Run()
    {
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, fBuffers[i].data(), fBuffers[i].size()), Y_OK);
        for (int next = 0; !fQuit; next ^= 1) {
            if (acquire_sem_etc(fSem, 1, Y_RELATIVE_TIMEOUT, 30000000) != Y_OK) {
                ADD_FAILURE() << "the card completes no buffer";
                return;
            }
            if (!fQuit) {
                EXPECT_EQ(sys_ioctl(fFD, SOUND_WRITE_BUFFER, fBuffers[next].data(), fBuffers[next].size()), Y_OK);
            }
        }
    }

    int fFD;
    sem_id fSem;
    std::vector<char> fBuffers[2];
    std::atomic<bool> fQuit {false};
    std::thread fThread;
};

// Sets the card to record 16-bit stereo at 44.1 kHz from `source` (1 the
// CD, 2 the microphone).
void set_capture(int card, int32 source)
{
    SoundParams params;
    ASSERT_EQ(sys_ioctl(card, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
    params.left.inputSource = params.right.inputSource = source;
    params.captureFormat = 13;
    params.rateCode = 11;
    ASSERT_EQ(sys_ioctl(card, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);
}

// One buffer of `frames` stereo frames recorded by the card, whose capture
// completion semaphore is `sem`; the buffer's bytes are first set to `fill`.
std::vector<int16> record_buffer(int card, sem_id sem, size_t frames, char fill)
{
    std::vector<char> buffer(sizeof(AudioBufferHeader) + frames * 4, fill);
    AudioBufferHeader header = {};
    header.size = int32(buffer.size());
    memcpy(buffer.data(), &header, sizeof(header));
    EXPECT_EQ(sys_ioctl(card, SOUND_READ_BUFFER, buffer.data(), buffer.size()), Y_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK);
    std::vector<int16> samples(frames * 2);
    memcpy(samples.data(), buffer.data() + sizeof(header), samples.size() * 2);
    return samples;
}

struct Segment {
    size_t first, length;   // in frames
};

// The runs of sound in stereo frames, split by at least a block of silence.
std::vector<Segment> sounding(const std::vector<int16>& samples)
{
    std::vector<Segment> segments;
    const size_t frames = samples.size() / 2;
    size_t at = 0;
    while (at < frames) {
        while (at < frames && samples[2 * at] == 0 && samples[2 * at + 1] == 0)
            at++;
        if (at == frames)
            break;
        size_t first = at, last = at, quiet = 0;
        for (; at < frames && quiet < kFramesPerBlock; at++) {
            if (samples[2 * at] == 0 && samples[2 * at + 1] == 0) {
                quiet++;
            } else {
                quiet = 0;
                last = at;
            }
        }
        segments.push_back({first, last + 1 - first});
        at = last + 1;
    }
    return segments;
}

// The card on a fast clock, its playback or capture completion (`which`)
// given to `sem`.
void open_fast_card(uint32 which, int* card, sem_id* sem)
{
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    *card = sys_open("/dev/old/sound", O_RDWR);
    ASSERT_GE(*card, 0);
    *sem = create_sem(0, "completion");
    ASSERT_EQ(sys_ioctl(*card, which, sem, sizeof(*sem)), Y_OK);
}

class CdAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tool("sox", "sox")) {
            fSkip = true;
            return;
        }
        fFolder = root_path() + "/scratch";
        mkdir(fFolder.c_str(), 0700);
        // Noise, so that every stretch of the tracks is found in one place.
        int status = -1;
        std::string out = run_command("sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + fFolder
            + "/t1.raw synth 1 whitenoise vol 0.5 && sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + fFolder
            + "/t2.raw synth 4 pinknoise vol 0.5", &status);
        ASSERT_EQ(status, 0) << out;
        fTrack1 = samples_of(read_file(fFolder + "/t1.raw"));
        fTrack2 = samples_of(read_file(fFolder + "/t2.raw"));
        ASSERT_EQ(fTrack1.size(), 75u * kFramesPerBlock * 2);
        ASSERT_EQ(fTrack2.size(), 300u * kFramesPerBlock * 2);
        ASSERT_EQ(run_command("cat " + fFolder + "/t1.raw " + fFolder + "/t2.raw > " + fFolder + "/disc.bin", &status), "");
        FILE* cue = fopen((fFolder + "/disc.cue").c_str(), "w");
        fputs("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n", cue);
        fclose(cue);
        out = run_command(bin_path("hwctl") + " add-cd " + fFolder + "/disc.cue /dev/disk/ide/1/master", &status);
        ASSERT_EQ(status, 0) << out;
    }

    // The card's WAV file as 16-bit stereo samples, converted by sox.
    std::vector<int16> Recorded()
    {
        int status = -1;
        std::string out = run_command("sox " + system_path("/var/sound/output.wav") + " -t raw -e signed -b 16 -c 2 "
            + fFolder + "/out.raw", &status);
        EXPECT_EQ(status, 0) << out;
        return samples_of(read_file(fFolder + "/out.raw"));
    }

    uint32 PausedBlock(int drive)
    {
        unsigned char record[16] = {};
        EXPECT_EQ(sys_ioctl(drive, 10205, record, sizeof(record)), Y_OK);
        EXPECT_EQ(record[1], 0x12);
        return uint32(record[9]) * 4500 + record[10] * 75u + record[11] - 150;
    }

    void SetVolume(int drive, uint8 volume)
    {
        unsigned char record[9] = {0x0A, 0, volume, 1, volume, 0, 0, 0, 0};
        ASSERT_EQ(sys_ioctl(drive, 10206, record, sizeof(record)), Y_OK);
    }

    // The drive, its volume at `volume`.
    void OpenDrive(uint8 volume, int* drive)
    {
        *drive = sys_open(kDrive, O_RDONLY);
        ASSERT_GE(*drive, 0);
        ASSERT_NO_FATAL_FAILURE(SetVolume(*drive, volume));
    }

    // The card on a real clock playing 16-bit stereo at 44.1 kHz, and the
    // drive at full volume.
    void OpenPlaying(int* card, int* drive)
    {
        ASSERT_NO_FATAL_FAILURE(OpenRealCard(card));
        ASSERT_NO_FATAL_FAILURE(OpenDrive(255, drive));
    }

    void OpenRealCard(int* card)
    {
        ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "real"), Y_OK);
        *card = sys_open("/dev/old/sound", O_RDWR);
        ASSERT_GE(*card, 0);
        SoundParams params;
        ASSERT_EQ(sys_ioctl(*card, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
        params.playbackFormat = 13;
        params.rateCode = 11;
        ASSERT_EQ(sys_ioctl(*card, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);
    }

    bool fSkip = false;
    std::string fFolder;
    std::vector<int16> fTrack1, fTrack2;
};

}   // namespace

TEST_F(CdAudio, PlayedFramesReachTheCardsWavFile)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    ASSERT_NO_FATAL_FAILURE(OpenPlaying(&card, &drive));
    uint32 pausedAt = 0;
    // The card's frames when the play, the pause and the resume were asked.
    int64 playedAtPlay = 0, playedAtPause = 0, playedAtResume = 0;
    {
        SilenceFeeder feeder(card);
        ASSERT_TRUE(feeder.AwaitPlayed(4410));
        unsigned char play[4] = {2, 1, 99, 1};
        playedAtPlay = feeder.Played();
        ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
        ASSERT_TRUE(feeder.AwaitPlayed(44100));
        ASSERT_EQ(sys_ioctl(drive, 10203), Y_OK);
        playedAtPause = feeder.Played();
        pausedAt = PausedBlock(drive);
        ASSERT_TRUE(feeder.AwaitPlayed(22050));   // a pause is silence
        SetVolume(drive, 128);
        playedAtResume = feeder.Played();
        ASSERT_EQ(sys_ioctl(drive, 10204), Y_OK);
        ASSERT_TRUE(feeder.AwaitPlayed(22050));
        ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
        ASSERT_TRUE(feeder.AwaitPlayed(22050));   // nothing after a stop
    }
    sys_close(drive);
    sys_close(card);

    // The card took a second of frames, less what it held when play began.
    ASSERT_GE(pausedAt, 75u + 60u);
    const uint32 resumeFrame = (pausedAt - 75) * kFramesPerBlock;   // within track 2
    std::vector<int16> recorded = Recorded();
    std::vector<Segment> segments = sounding(recorded);
    ASSERT_EQ(segments.size(), 2u);
    // Until the pause: track 2 from its first frame, at full volume.
    const Segment& before = segments[0];
    EXPECT_GE(before.length, 44100u - 2 * 4410u);
    ASSERT_LE(before.length * 2, fTrack2.size());
    EXPECT_TRUE(std::equal(fTrack2.begin(), fTrack2.begin() + long(before.length * 2),
        recorded.begin() + long(before.first * 2)));
    // The pause left silence: the frames the card played meanwhile (at
    // least 0.5 s) less a buffer on either side, and less what the card,
    // behind the drive's clock, had still to take of the play before the
    // pause (on a busy machine it falls behind the clock).
    const Segment& after = segments[1];
    const int64 behind = std::max<int64>(0, int64(resumeFrame) - (playedAtPause - playedAtPlay));
    EXPECT_GE(int64(after.first - (before.first + before.length)),
        (playedAtResume - playedAtPause) - behind - 2 * 4410)
        << "the card was " << behind << " frames behind the drive at the pause";
    // From the paused block on, at half volume, until the stop.
    EXPECT_GE(after.length, 22050u - 4410u);
    ASSERT_LE(resumeFrame * 2 + after.length * 2, fTrack2.size());
    size_t wrong = 0;
    for (size_t i = 0; i < after.length * 2; i++) {
        int32 expected = int32(fTrack2[resumeFrame * 2 + i]) * 128 / 255;
        if (std::abs(int32(recorded[after.first * 2 + i]) - expected) > 1)
            wrong++;
    }
    EXPECT_EQ(wrong, 0u);
    // The stop ended it: silence to the end of the file.
    EXPECT_GE(recorded.size() / 2 - (after.first + after.length), 22050u - 2 * 4410u);
}

// Offline (fast clock): the CD frames follow the card's frames one to one,
// summed into what the card plays, in each playback format and at half the
// CD's rate, scaled by the drive's volume; a stop ends them.
TEST_F(CdAudio, SummedIntoEachPlaybackFormat)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_PLAYBACK_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(OpenDrive(200, &drive));

    struct Case {
        int32 format, rateCode;
    } cases[] = {{13, 11}, {12, 11}, {5, 11}, {4, 11}, {1, 11}, {0, 11}, {3, 11}, {2, 11}, {13, 7}};
    const size_t kFrames = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", rate code " << c.rateCode);
        int32 bytes, channels;
        bool isFloat, big;
        ASSERT_TRUE(audio_format_layout(c.format, &bytes, &channels, &isFloat, &big));
        const int32 rate = audio_rate_for_code(c.rateCode);
        SoundParams params;
        ASSERT_EQ(sys_ioctl(card, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
        params.playbackFormat = c.format;
        params.rateCode = c.rateCode;
        ASSERT_EQ(sys_ioctl(card, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);

        // What the card is given: a constant, a quarter of full scale.
        const size_t sampleCount = kFrames * size_t(channels);
        std::vector<char> buffer(sizeof(AudioBufferHeader) + sampleCount * size_t(bytes));
        AudioBufferHeader header = {};
        header.size = int32(buffer.size());
        memcpy(buffer.data(), &header, sizeof(header));
        for (size_t i = 0; i < sampleCount; i++) {
            char* at = buffer.data() + sizeof(header) + i * size_t(bytes);
            if (bytes == 1) {
                *at = char(0xA0);
            } else if (isFloat) {
                float quarter = 0.25f;
                memcpy(at, &quarter, 4);
            } else {
                at[big ? 0 : 1] = 0x20;
                at[big ? 1 : 0] = 0;
            }
        }
        unsigned char play[4] = {2, 1, 99, 1};
        ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
        for (int i = 0; i < 2; i++) {
            ASSERT_EQ(sys_ioctl(card, SOUND_WRITE_BUFFER, buffer.data(), buffer.size()), Y_OK);
            ASSERT_EQ(acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK);
        }
        ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
        ASSERT_EQ(sys_ioctl(card, SOUND_WRITE_BUFFER, buffer.data(), buffer.size()), Y_OK);
        ASSERT_EQ(acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK);

        // The WAV file holds little-endian samples.
        std::string wav = read_file(system_path("/var/sound/output.wav"));
        ASSERT_EQ(wav.size(), 44 + 3 * sampleCount * size_t(bytes));
        const uint8* data = reinterpret_cast<const uint8*>(wav.data()) + 44;
        const size_t step = size_t(44100 / rate);
        size_t wrong = 0;
        for (size_t frame = 0; frame < 3 * kFrames; frame++) {
            const size_t source = frame * step;
            const bool playing = frame < 2 * kFrames;
            for (int32 channel = 0; channel < channels; channel++) {
                int32 cd = 0;
                if (playing) {
                    const int32 left = int32(fTrack2[2 * source]) * 200 / 255;
                    const int32 right = int32(fTrack2[2 * source + 1]) * 200 / 255;
                    cd = channels == 2 ? (channel == 0 ? left : right) : (left + right) / 2;
                }
                const uint8* at = data + (frame * size_t(channels) + size_t(channel)) * size_t(bytes);
                bool right;
                if (bytes == 1) {
                    const int32 expected = (std::clamp(0x2000 + cd, -32768, 32767) >> 8) + 128;
                    right = std::abs(int32(*at) - expected) <= 1;
                } else if (isFloat) {
                    float got;
                    memcpy(&got, at, 4);
                    right = std::abs(got - std::clamp(0.25f + float(cd) / 32768.0f, -1.0f, 1.0f)) < 1e-4f;
                } else {
                    const int32 expected = std::clamp(0x2000 + cd, -32768, 32767);
                    right = std::abs(int32(int16(uint16(at[0] | at[1] << 8))) - expected) <= 1;
                }
                if (!right)
                    wrong++;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
    sys_close(drive);
    sys_close(card);
    delete_sem(sem);
}

// With the CD as the card's input source, recording hears the drive; with
// the microphone it does not.
TEST_F(CdAudio, RecordedWhenTheCdIsTheInputSource)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_CAPTURE_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(OpenDrive(255, &drive));
    unsigned char play[4] = {2, 1, 99, 1};
    ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);

    const size_t kFrames = 2048;
    auto record = [&](int32 source) {
        set_capture(card, source);
        return record_buffer(card, sem, kFrames, char(0x55));
    };
    std::vector<int16> microphone = record(2);
    EXPECT_TRUE(std::all_of(microphone.begin(), microphone.end(), [](int16 s) { return s == 0; }));
    std::vector<int16> cd = record(1);
    EXPECT_TRUE(std::equal(cd.begin(), cd.end(), fTrack2.begin()));
    cd = record(1);   // and on from there
    EXPECT_TRUE(std::equal(cd.begin(), cd.end(), fTrack2.begin() + long(kFrames * 2)));
    ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
    cd = record(1);
    EXPECT_TRUE(std::all_of(cd.begin(), cd.end(), [](int16 s) { return s == 0; }));
    sys_close(drive);
    sys_close(card);
    delete_sem(sem);
}

// Cue sheets whose audio is a WAVE file (its header skipped) and a
// big-endian MOTOROLA file: the table of contents counts their samples and
// the drive plays them as they are.
TEST(CdAudioFiles, WaveAndMotorolaFiles)
{
    if (!have_tool("sox", "sox"))
        return;
    const std::string folder = root_path() + "/files";
    mkdir(folder.c_str(), 0700);
    int status = -1;
    std::string out = run_command("sox -R -n -r 44100 -c 2 -b 16 -e signed " + folder
        + "/t1.wav synth 1.6 whitenoise vol 0.5 && sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + folder
        + "/t1.raw synth 1.6 whitenoise vol 0.5 && sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + folder
        + "/t2.raw synth 2 pinknoise vol 0.5 && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder
        + "/t2.raw -t raw -B " + folder + "/t2.be", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<int16> track1 = samples_of(read_file(folder + "/t1.raw"));
    std::vector<int16> track2 = samples_of(read_file(folder + "/t2.raw"));
    ASSERT_EQ(track1.size(), 120u * kFramesPerBlock * 2);
    FILE* cue = fopen((folder + "/mixed.cue").c_str(), "w");
    fputs("FILE \"t1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
          "FILE t2.be MOTOROLA\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", cue);
    fclose(cue);
    out = run_command(bin_path("hwctl") + " add-cd " + folder + "/mixed.cue /dev/disk/ide/1/slave", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);

    int drive = sys_open("/dev/disk/ide/1/slave/raw", O_RDONLY);
    ASSERT_GE(drive, 0);
    unsigned char toc[804] = {};
    ASSERT_EQ(sys_ioctl(drive, 10199, toc, sizeof(toc)), Y_OK);
    EXPECT_EQ(toc[3], 2);
    // Track 2 at 00:02:00 + 120 blocks, the lead-out 150 blocks later.
    EXPECT_EQ(toc[4 + 8 + 5] * 4500 + toc[4 + 8 + 6] * 75 + toc[4 + 8 + 7], 150 + 120);
    EXPECT_EQ(toc[4 + 16 + 5] * 4500 + toc[4 + 16 + 6] * 75 + toc[4 + 16 + 7], 150 + 120 + 150);

    int card = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_CAPTURE_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(set_capture(card, 1));
    const size_t kFrames = 4096;
    auto record = [&] { return record_buffer(card, sem, kFrames, 0); };
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        unsigned char play[4] = {uint8(number), 1, 99, 1};
        ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
        std::vector<int16> heard = record();
        const std::vector<int16>& expected = number == 1 ? track1 : track2;
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
    }
    ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
    sys_close(card);
    sys_close(drive);
    delete_sem(sem);
}

// A cue sheet whose audio is an AIFF file (its header skipped, its
// big-endian samples read as such) plays the file's sound, as WAVE and
// lower-case type names do; compressed audio (MP3) is no CD audio and
// the cue sheet is refused rather than played as noise.
TEST(CdAudioFiles, AiffFilesAndTypesThatAreNoCdAudio)
{
    if (!have_tool("sox", "sox"))
        return;
    const std::string folder = root_path() + "/aiff";
    mkdir(folder.c_str(), 0700);
    int status = -1;
    std::string out = run_command("sox -R -n -r 44100 -c 2 -b 16 -e signed -t raw " + folder
        + "/t1.raw synth 1.6 whitenoise vol 0.5 && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder
        + "/t1.raw " + folder + "/t1.aiff && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder + "/t1.raw "
        + folder + "/t1.wav && sox -n -r 22050 -c 2 -b 16 " + folder + "/slow.aiff synth 1 sine 440", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<int16> track1 = samples_of(read_file(folder + "/t1.raw"));
    ASSERT_EQ(track1.size(), 120u * kFramesPerBlock * 2);
    auto write_cue = [&](const std::string& name, const std::string& text) {
        FILE* cue = fopen((folder + "/" + name).c_str(), "w");
        fputs(text.c_str(), cue);
        fclose(cue);
        return folder + "/" + name;
    };
    const std::string good = write_cue("good.cue",
        "FILE \"t1.aiff\" AIFF\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
        "FILE t1.wav wave\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    out = run_command(bin_path("hwctl") + " add-cd " + good + " /dev/disk/ide/1/slave", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    int drive = sys_open("/dev/disk/ide/1/slave/raw", O_RDONLY);
    ASSERT_GE(drive, 0);
    unsigned char toc[804] = {};
    ASSERT_EQ(sys_ioctl(drive, 10199, toc, sizeof(toc)), Y_OK);
    EXPECT_EQ(toc[3], 2);
    // Each file's 120 blocks of sound, and no more.
    EXPECT_EQ(toc[4 + 8 + 5] * 4500 + toc[4 + 8 + 6] * 75 + toc[4 + 8 + 7], 150 + 120);
    EXPECT_EQ(toc[4 + 16 + 5] * 4500 + toc[4 + 16 + 6] * 75 + toc[4 + 16 + 7], 150 + 240);
    int card = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_CAPTURE_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(set_capture(card, 1));
    for (int number : {1, 2}) {
        SCOPED_TRACE(number);
        unsigned char play[4] = {uint8(number), 1, 99, 1};
        ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
        std::vector<int16> heard = record_buffer(card, sem, 4096, 0);
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), track1.begin()));
    }
    ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
    sys_close(card);
    sys_close(drive);
    delete_sem(sem);

    struct Case {
        const char* what;
        std::string cue;
    } refused[] = {
        {"the type MP3 of",
            write_cue("mp3.cue", "FILE \"t1.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")},
        {"slow.aiff is not CD audio",
            write_cue("slow.cue", "FILE slow.aiff AIFF\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")},
        {"t1.wav is not CD audio",
            write_cue("named.cue", "FILE t1.wav AIFF\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")},
    };
    run_command("cp " + folder + "/t1.raw " + folder + "/t1.mp3");
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        out = run_command(bin_path("hwctl") + " add-cd " + c.cue + " /dev/disk/ide/0/slave 2>&1", &status);
        EXPECT_NE(status, 0) << out;
        EXPECT_NE(out.find(c.what), std::string::npos) << out;
    }
}

// WAVE, AIFF and raw audio files whose sound does not fill their last
// block (sox makes them any length): the block is on the disc, it plays the file's
// last frames and then silence, not the chunk that follows the sound, and
// the next file's track begins after it.
TEST(CdAudioFiles, ThePartBlockAtTheEndOfAFileIsPlayed)
{
    if (!have_tool("sox", "sox"))
        return;
    const std::string folder = root_path() + "/part";
    mkdir(folder.c_str(), 0700);
    const size_t kFrames = 120 * kFramesPerBlock + 100;
    int status = -1;
    std::string out = run_command("sox -R -r 44100 -c 2 -n -r 44100 -c 2 -b 16 -e signed -t raw " + folder
        + "/t.raw synth " + std::to_string(kFrames) + "s whitenoise vol 0.5 && sox -t raw -r 44100 -c 2 -b 16 -e signed "
        + folder + "/t.raw " + folder + "/t.wav && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder + "/t.raw "
        + folder + "/t.aiff", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<int16> track = samples_of(read_file(folder + "/t.raw"));
    ASSERT_EQ(track.size(), kFrames * 2);
    // A chunk of loud bytes after the WAVE file's sound, as tagging tools add.
    {
        FILE* wav = fopen((folder + "/t.wav").c_str(), "ab");
        ASSERT_NE(wav, nullptr);
        std::string chunk = "LIST";
        const uint32 length = 4000;
        chunk.append(reinterpret_cast<const char*>(&length), 4);
        chunk.append(length, char(0x7F));
        fwrite(chunk.data(), 1, chunk.size(), wav);
        fclose(wav);
    }
    FILE* cue = fopen((folder + "/part.cue").c_str(), "w");
    fputs("FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
          "FILE \"t.aiff\" AIFF\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
          "FILE \"t.raw\" BINARY\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n", cue);
    fclose(cue);
    out = run_command(bin_path("hwctl") + " add-cd " + folder + "/part.cue /dev/disk/ide/1/slave", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    int drive = sys_open("/dev/disk/ide/1/slave/raw", O_RDONLY);
    ASSERT_GE(drive, 0);
    unsigned char toc[804] = {};
    ASSERT_EQ(sys_ioctl(drive, 10199, toc, sizeof(toc)), Y_OK);
    EXPECT_EQ(toc[3], 3);
    for (int entry = 1; entry <= 3; entry++) {   // tracks 2 and 3 and the lead-out
        const unsigned char* msf = toc + 4 + 8 * entry + 5;
        EXPECT_EQ(msf[0] * 4500 + msf[1] * 75 + msf[2], 150 + 121 * entry) << entry;
    }
    int card = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_CAPTURE_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(set_capture(card, 1));
    const size_t blockEnd = 121 * kFramesPerBlock;
    for (int number : {1, 2, 3}) {
        SCOPED_TRACE(number);
        unsigned char play[4] = {uint8(number), 1, uint8(number), 1};
        ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
        std::vector<int16> heard = record_buffer(card, sem, blockEnd + 1000, 0x55);
        EXPECT_TRUE(std::equal(track.begin(), track.end(), heard.begin()));
        EXPECT_TRUE(std::all_of(heard.begin() + long(track.size()), heard.end(), [](int16 s) { return s == 0; }));
    }
    ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
    sys_close(card);
    sys_close(drive);
    delete_sem(sem);
}

// A WAVE file saved anew over the one a playing track reads (its header
// now longer): the drive goes on in the new file's sound, where the new
// header says it begins.
TEST(CdAudioFiles, AFileReplacedWhileItPlaysIsReadAnew)
{
    if (!have_tool("sox", "sox"))
        return;
    const std::string folder = root_path() + "/replaced";
    mkdir(folder.c_str(), 0700);
    int status = -1;
    std::string out = run_command("sox -R -r 44100 -c 2 -n -r 44100 -c 2 -b 16 -e signed -t raw " + folder
        + "/old.raw synth 1.6 whitenoise vol 0.5 && sox -R -r 44100 -c 2 -n -r 44100 -c 2 -b 16 -e signed -t raw "
        + folder + "/new.raw synth 1.6 pinknoise vol 0.5 && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder
        + "/old.raw " + folder + "/t.wav && sox -t raw -r 44100 -c 2 -b 16 -e signed " + folder + "/new.raw "
        + folder + "/new.wav", &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<int16> before = samples_of(read_file(folder + "/old.raw"));
    std::vector<int16> after = samples_of(read_file(folder + "/new.raw"));
    FILE* cue = fopen((folder + "/disc.cue").c_str(), "w");
    fputs("FILE \"t.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", cue);
    fclose(cue);
    out = run_command(bin_path("hwctl") + " add-cd " + folder + "/disc.cue /dev/disk/ide/1/slave", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    int drive = sys_open("/dev/disk/ide/1/slave/raw", O_RDONLY);
    ASSERT_GE(drive, 0);
    int card = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_CAPTURE_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(set_capture(card, 1));
    unsigned char play[4] = {1, 1, 1, 1};
    ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
    const size_t kFrames = 4096;
    std::vector<int16> heard = record_buffer(card, sem, kFrames, 0);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), before.begin()));

    // The new file, with a 'junk' chunk of 14 bytes before its sound,
    // renamed over the old one.
    std::string bytes = read_file(folder + "/new.wav");
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(36, 4), "data");
    std::string junk("junk\x0e\0\0\0", 8);
    junk.append(14, char(0x7F));
    bytes.insert(36, junk);
    {
        FILE* file = fopen((folder + "/t.wav.new").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    ASSERT_EQ(rename((folder + "/t.wav.new").c_str(), (folder + "/t.wav").c_str()), 0);
    heard = record_buffer(card, sem, kFrames, 0);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), after.begin() + long(kFrames * 2)));
    ASSERT_EQ(sys_ioctl(drive, 10202), Y_OK);
    sys_close(card);
    sys_close(drive);
    delete_sem(sem);
}

// Offline (fast clock) the card takes the drive's frames only as it plays
// buffers, far behind the drive's clock: a pause, and the end of the play,
// still give it every frame up to them, and the resume goes on from the
// paused frame, so the card holds the whole track without a gap.
TEST_F(CdAudio, ACardBehindTheDriveLosesNoFrameAtAPauseOrTheEnd)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    sem_id sem = -1;
    ASSERT_NO_FATAL_FAILURE(open_fast_card(SOUND_SET_PLAYBACK_COMPLETION_SEM, &card, &sem));
    ASSERT_NO_FATAL_FAILURE(OpenDrive(255, &drive));
    SoundParams params;
    ASSERT_EQ(sys_ioctl(card, SOUND_GET_PARAMS, &params, sizeof(params)), Y_OK);
    params.playbackFormat = 13;
    params.rateCode = 11;
    ASSERT_EQ(sys_ioctl(card, SOUND_SET_PARAMS, &params, sizeof(params)), Y_OK);
    const size_t kFrames = 4410;
    std::vector<char> buffer(sizeof(AudioBufferHeader) + kFrames * 4, 0);
    AudioBufferHeader header = {};
    header.size = int32(buffer.size());
    memcpy(buffer.data(), &header, sizeof(header));
    auto play_buffers = [&](size_t count) {
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(sys_ioctl(card, SOUND_WRITE_BUFFER, buffer.data(), buffer.size()), Y_OK);
            ASSERT_EQ(acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 30000000), Y_OK);
        }
    };
    unsigned char record[16] = {};
    auto status = [&] {
        EXPECT_EQ(sys_ioctl(drive, 10205, record, sizeof(record)), Y_OK);
        return record[1];
    };

    unsigned char play[4] = {2, 1, 2, 1};   // track 2 alone: four seconds
    ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
    ASSERT_NO_FATAL_FAILURE(play_buffers(1));
    ASSERT_TRUE(wait_until([&] {
        status();
        return record[13] * 4500 + record[14] * 75 + record[15] >= 30;   // 0.4 s into the track
    }, 30000000));
    ASSERT_EQ(sys_ioctl(drive, 10203), Y_OK);
    const size_t pausedFrame = (PausedBlock(drive) - 75) * kFramesPerBlock;
    ASSERT_GT(pausedFrame, kFrames);
    // Past the paused frame, then two buffers of the pause's silence.
    ASSERT_NO_FATAL_FAILURE(play_buffers((pausedFrame - kFrames + kFrames - 1) / kFrames + 2));
    ASSERT_EQ(sys_ioctl(drive, 10204), Y_OK);
    ASSERT_NO_FATAL_FAILURE(play_buffers(1));
    ASSERT_TRUE(wait_until([&] { return status() == 0x13; }, 30000000));   // completed
    ASSERT_NO_FATAL_FAILURE(play_buffers(fTrack2.size() / 2 / kFrames + 2));
    sys_close(drive);
    sys_close(card);
    delete_sem(sem);

    std::vector<int16> recorded = Recorded();
    std::vector<Segment> segments = sounding(recorded);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].length, pausedFrame);
    EXPECT_EQ(segments[1].length, fTrack2.size() / 2 - pausedFrame);
    ASSERT_LE((segments[0].length + segments[1].length) * 2, fTrack2.size());
    EXPECT_TRUE(std::equal(fTrack2.begin(), fTrack2.begin() + long(segments[0].length * 2),
        recorded.begin() + long(segments[0].first * 2)));
    EXPECT_TRUE(std::equal(fTrack2.begin() + long(pausedFrame * 2),
        fTrack2.begin() + long((pausedFrame + segments[1].length) * 2), recorded.begin() + long(segments[1].first * 2)));
}

// The CD input does not go through the DAC: with nothing queued for
// playback the card's sink still gets what the drive plays, at the rate's
// pace, every frame of it, and nothing once it has ended.
TEST_F(CdAudio, TheDrivePlaysIntoAnIdleCard)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    ASSERT_NO_FATAL_FAILURE(OpenPlaying(&card, &drive));
    // The play starts between two of the idle card's looks, well after
    // the one before: the card must not give it ahead of the drive.
    snooze(150000);
    unsigned char play[4] = {1, 1, 1, 1};   // track 1 alone: one second
    const bigtime_t started = system_time();
    ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
    const std::string wav = system_path("/var/sound/output.wav");
    const size_t whole = 44 + fTrack1.size() * 2;
    ASSERT_TRUE(wait_until([&] { return read_file(wav).size() >= whole / 2; }, 30000000));
    // Half of it came no sooner than half a second into the play.
    EXPECT_GE(system_time() - started, 450000);
    unsigned char record[16] = {};
    ASSERT_TRUE(wait_until([&] {
        sys_ioctl(drive, 10205, record, sizeof(record));
        return record[1] == 0x13;   // completed
    }, 30000000));
    wait_until([&] { return read_file(wav).size() >= whole; }, 5000000);
    snooze(200000);   // nothing more comes
    sys_close(drive);
    sys_close(card);

    // The track from its first frame, then at most the silence of the
    // stretch of time it ended in.
    std::vector<int16> recorded = Recorded();
    std::vector<Segment> segments = sounding(recorded);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].first, 0u);
    ASSERT_EQ(segments[0].length * 2, fTrack1.size());
    EXPECT_TRUE(std::equal(fTrack1.begin(), fTrack1.end(), recorded.begin()));
    EXPECT_LT(recorded.size() - fTrack1.size(), 2 * 4410u);
}

// A card that starts long after the drive began hears the drive where it
// is by then, not the start of the track; an ejected disc is silent.
TEST_F(CdAudio, LateCardJoinsAtThePlayHeadAndEjectSilences)
{
    if (fSkip)
        return;
    int card = -1, drive = -1;
    ASSERT_NO_FATAL_FAILURE(OpenDrive(255, &drive));
    unsigned char play[4] = {2, 1, 99, 1};
    ASSERT_EQ(sys_ioctl(drive, 10200, play, sizeof(play)), Y_OK);
    const bigtime_t started = system_time();
    unsigned char record[16] = {};
    ASSERT_TRUE(wait_until([&] {
        sys_ioctl(drive, 10205, record, sizeof(record));
        return record[13] * 60 + record[14] >= 2;   // two seconds into the track
    }, 30000000));
    ASSERT_NO_FATAL_FAILURE(OpenRealCard(&card));
    {
        SilenceFeeder feeder(card);
        ASSERT_TRUE(feeder.AwaitPlayed(8820));
        ASSERT_EQ(sys_ioctl(drive, 10100), Y_OK);   // eject
        ASSERT_TRUE(feeder.AwaitPlayed(22050));
    }
    sys_close(card);

    std::vector<int16> recorded = Recorded();
    std::vector<Segment> segments = sounding(recorded);
    ASSERT_EQ(segments.size(), 1u);
    // Where in the track the card came in: its first block of sound found
    // in the track.
    const size_t first = segments[0].first;
    ASSERT_GE(segments[0].length, kFramesPerBlock);
    size_t at = 0;
    for (; at + kFramesPerBlock <= fTrack2.size() / 2; at++)
        if (std::equal(recorded.begin() + long(first * 2), recorded.begin() + long((first + kFramesPerBlock) * 2),
                fTrack2.begin() + long(at * 2)))
            break;
    ASSERT_LT(at + kFramesPerBlock, fTrack2.size() / 2) << "the sound is not the track's";
    // Not before the two seconds the drive had played when the card began,
    // nor after the time the card's first buffer came.
    EXPECT_GE(at, 2 * 44100u);
    EXPECT_LE(at, size_t((system_time() - started) * 44100 / 1000000));
    // After the eject, silence (the segment ended well before the file).
    EXPECT_GE(recorded.size() / 2 - (first + segments[0].length), 22050u - 2 * 4410u);

    int status = -1;
    std::string out = run_command(bin_path("hwctl") + " insert " + kDrive + " " + fFolder + "/disc.cue", &status);
    EXPECT_EQ(status, 0) << out;
    sys_close(drive);
}
