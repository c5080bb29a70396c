// The About box: its picture on screens of 8 and 32 bits, and its stamp
// sound on the simulated sound card (what the card was given is in
// /var/sound/output.wav of the test's root).

#include "AboutBox.h"
#include "TavikGoldens.h"

#include "stream/YAudioStream.h"
#include "stream/YSubscriber.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verdan_test {
namespace {

constexpr int32 kBoxWidth = 320;
constexpr int32 kBoxHeight = 240;
constexpr int32 kBandTop = 25;
constexpr int32 kBandBottom = 217;
// The credits are centred: the band's middle columns move, its margins
// show the last frame unless a stroke line crosses them.
constexpr int32 kMovingLeft = 40;
constexpr int32 kMovingRight = 279;

// Whether the box has reached its credits: a heading's colour (255, 203,
// 51, or the nearest the 8-bit palette has) inside the band.
bool CreditsShown(const yeb::display::Screenshot& shot, const WindowInfo& box)
{
    const int32 left = int32(box.frame.left - shot.frame.left), top = int32(box.frame.top - shot.frame.top);
    for (int32 y = top + kBandTop; y <= top + kBandBottom && y < shot.height; ++y)
        for (int32 x = left; x < left + kBoxWidth && x < shot.width; ++x) {
            const uint8* p = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
            if (p[2] >= 224 && p[1] >= 170 && p[1] <= 230 && p[0] <= 100)
                return true;
        }
    return false;
}

class AboutGolden : public TavikGoldens {
protected:
    // The box's content with the band's moving middle painted grey: the
    // last frame around the credits.
    std::unique_ptr<YBitmap> StillPart(const WindowInfo& box)
    {
        yeb::display::Screenshot shot;
        if (fControl.TakeScreenshot(box.id, &shot) != Y_OK || !CreditsShown(shot, box))
            return nullptr;
        std::unique_ptr<YBitmap> content = content_bitmap(shot, box);
        if (content == nullptr)
            return nullptr;
        for (int32 y = kBandTop; y <= kBandBottom; ++y) {
            auto* row = static_cast<uint8*>(content->RowAt(y));
            for (int32 x = kMovingLeft; x <= kMovingRight; ++x)
                row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 128, row[x * 4 + 3] = 255;
        }
        return content;
    }
};

// The box settles on the animation's last frame, which stays around the
// scrolling credits; a stroke crossing the margins makes two pictures
// taken apart differ, so the picture is taken again until two agree.
TEST_P(AboutGolden, LastFrameAroundTheCredits)
{
    Start();
    Menu(fWindow, {"File", "About Tavik"});
    WindowInfo about;
    ASSERT_TRUE(Window("About Tavik", &about));
    ASSERT_EQ(about.frame.Width() + 1, kBoxWidth);
    ASSERT_EQ(about.frame.Height() + 1, kBoxHeight);
    std::unique_ptr<YBitmap> still;
    ASSERT_TRUE(wait_until(
        [&] {
            std::unique_ptr<YBitmap> a = StillPart(about);
            snooze(300000);
            still = StillPart(about);
            return a != nullptr && still != nullptr && bool(SameBits(*a, *still));
        },
        90000000));
    EXPECT_TRUE(CompareWithGolden(*still, std::string("about_box_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Depths, AboutGolden, testing::Values("8", "32"));

// Keeps the card playing between sounds: a subscriber that adds nothing.
bool LeaveBuffer(void*, char*, size_t, void*)
{
    return true;
}

// What the card was given, as 16-bit stereo frames after the WAV header.
struct Recorded {
    std::vector<int16> left, right;
};
Recorded Played()
{
    const std::string data = read_file(system_path("/var/sound/output.wav"));
    Recorded played;
    for (size_t at = 44; at + 4 <= data.size(); at += 4) {
        played.left.push_back(int16(uint8(data[at]) | uint8(data[at + 1]) << 8));
        played.right.push_back(int16(uint8(data[at + 2]) | uint8(data[at + 3]) << 8));
    }
    return played;
}

// sox's own 16-bit reading of an AIFF file, channel by channel (a mono
// file gives the same samples for both).
Recorded SoxSamples(const std::string& aiff, int32 channels)
{
    const std::string raw = aiff + ".raw";
    int status = -1;
    run_command("sox '" + aiff + "' -t raw -e signed-integer -b 16 -L '" + raw + "'", &status);
    EXPECT_EQ(status, 0);
    const std::string data = read_file(raw);
    Recorded samples;
    for (size_t at = 0; at + 2 * size_t(channels) <= data.size(); at += 2 * size_t(channels)) {
        samples.left.push_back(int16(uint8(data[at]) | uint8(data[at + 1]) << 8));
        const size_t r = channels == 2 ? at + 2 : at;
        samples.right.push_back(int16(uint8(data[r]) | uint8(data[r + 1]) << 8));
    }
    return samples;
}

// Whether all of `sound` lies in what was played, sample for sample.
bool Heard(const Recorded& played, const Recorded& sound)
{
    const size_t length = sound.left.size();
    if (length == 0)
        return false;
    for (size_t at = 0; at + length <= played.left.size(); ++at) {
        size_t i = 0;
        while (i < length && played.left[at + i] == sound.left[i] && played.right[at + i] == sound.right[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

class AboutStampSound : public TavikTest {
protected:
    // The sound server (after the registrar), with a subscriber that keeps
    // the card playing between sounds.
    void StartSound()
    {
        ASSERT_TRUE(have_tool("sox", "sox"));
        ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        ASSERT_EQ(fDac.InitCheck(), Y_OK);
        ASSERT_EQ(fDac.SamplingRate(&fRate), Y_OK);
        ASSERT_EQ(fSilence.Subscribe(&fDac), Y_OK);
        ASSERT_EQ(fSilence.EnterStream(nullptr, true, nullptr, LeaveBuffer, nullptr, true), Y_OK);
    }

    YDACStream fDac;
    YSubscriber fSilence{"silence"};
    float fRate = 0;
};

struct SoundCase {
    const char* name;
    const char* soxFormat;   // sox's output options
    int32 channels;
    bool plays;
};

// Stamp sounds that sox makes: 8 and 16 bits, mono and stereo reach the
// card sample for sample (mono on both channels); 24 bits and AIFF-C are
// refused and the sound is not valid.
TEST_F(AboutStampSound, SoxMadeSoundsReachTheCardSampleForSample)
{
    const SoundCase cases[] = {
        {"mono16", "-t aiff -b 16 -c 1", 1, true},
        {"stereo16", "-t aiff -b 16 -c 2", 2, true},
        {"mono8", "-t aiff -b 8 -c 1", 1, true},
        {"stereo8", "-t aiff -b 8 -c 2", 2, true},
        {"mono24", "-t aiff -b 24 -c 1", 1, false},
        {"aifc16", "-t aifc -b 16 -c 1 -e signed-integer", 1, false},
    };
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    ASSERT_NO_FATAL_FAILURE(StartSound());
    const std::string rate = std::to_string(int(fRate));
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_path(std::string(c.name) + ".aiff");
        int status = -1;
        // A falling tone; a second channel holds a steady one.
        run_command("sox -n -r " + rate + " " + c.soxFormat + " '" + path + "' synth 0.2 sine 900-300"
                + (c.channels == 2 ? " sine 500" : "") + " vol 0.7 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        const std::string bytes = read_file(path);
        AiffSound sound(bytes.data(), bytes.size());
        ASSERT_EQ(sound.Valid(), c.plays);
        if (!c.plays) {
            EXPECT_EQ(sound.Play(), Y_BAD_VALUE);
            continue;
        }
        EXPECT_EQ(sound.Channels(), c.channels);
        const Recorded expected = SoxSamples(path, c.channels);
        ASSERT_GT(expected.left.size(), size_t(fRate / 10));
        ASSERT_EQ(sound.Play(), Y_OK);
        EXPECT_TRUE(wait_until([&] { return Heard(Played(), expected); }, 30000000));
    }
}

// Tavik's own stamp sound follows the animation when the About box opens.
TEST_F(AboutStampSound, TheAboutBoxStampsAfterItsAnimation)
{
    const std::string stamp = std::string(VERDAN_BINARY_DIR) + "/ide/framework/tavik-icons/stampsound.aiff";
    const std::string copy = scratch_path("stamp.aiff");
    run_command("cp '" + stamp + "' '" + copy + "'");
    const Recorded expected = SoxSamples(copy, 1);
    ASSERT_GT(expected.left.size(), size_t(1000));
    Start();
    ASSERT_NO_FATAL_FAILURE(StartSound());
    Menu(fWindow, {"File", "About Tavik"});
    WindowInfo about;
    ASSERT_TRUE(Window("About Tavik", &about));
    EXPECT_TRUE(wait_until([&] { return Heard(Played(), expected); }, 60000000));
}

}  // namespace
}  // namespace verdan_test
