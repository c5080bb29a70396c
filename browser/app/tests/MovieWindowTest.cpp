// The movie window as a person uses it, across processes: Lumbra runs in the
// headless display server against nginx on loopback, a page links to a
// movie ffmpeg made, and the test follows the link and drives the control
// bar with the display controls. What the window shows is compared with
// ffmpeg's own decoding of the movie (32 bits) or lbmovie's (8 bits); the
// sound is read back from the simulated card's output.

#include <gtest/gtest.h>

#include <ground/Kernel.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <YMessenger.h>
#include <stream/YAudioStream.h>
#include <stream/YSubscriber.h>

#include "DisplayControl.h"
#include "Install.h"
#include <testing/Nginx.h>
#include "testing/PngGolden.h"
#include "TestMovie.h"

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 60000000;
constexpr int kWidth = 160, kHeight = 120;
constexpr int kBar = 14;

const char kPage[] = "<HTML><HEAD><TITLE>Movie Page</TITLE></HEAD><BODY>"
                     "<P><A HREF=\"clip.mov\">the clip</A></P></BODY></HTML>";

std::string Cut(const Screenshot& shot, const WindowInfo& window, int left, int top, int width, int height)
{
    return lumbra_test::rgb_of(shot, window, left, top, width, height);
}

class MovieWindowTest : public NetServerSuite {
protected:
    void SetUp() override
    {
        std::string error;
        fDir = root_path() + "/www-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Below /slow/ a movie arrives over seconds.
        ASSERT_TRUE(fNginx.Start(fDir, "location /slow/ { limit_rate 40k; }", &error)) << error;
        std::ofstream(fNginx.Www() + "/index.html") << kPage;
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
        fServices.StopAll();
    }

    // clip.mov: `frames` frames of ffmpeg's counting test picture at 10 a
    // second, with a tone when `sound` is given (its ffmpeg source).
    void MakeMovie(int frames, const std::string& sound = "")
    {
        std::string movie = fNginx.Www() + "/clip.mov", error;
        ASSERT_TRUE(lumbra_test::make_test_movie(movie, frames, kWidth, kHeight, sound, &fFrames32, &error)) << error;
        int status = -1;
        run_command(bin_path("lbmovie") + " " + movie + " --depth 8 --rgb " + fDir + "/eight.rgb", &status);
        ASSERT_EQ(status, 0);
        fFrames8 = read_file(fDir + "/eight.rgb");
        ASSERT_EQ(fFrames32.size(), size_t(frames) * kWidth * kHeight * 3);
        ASSERT_EQ(fFrames8.size(), fFrames32.size());
    }

    // Lumbra on the page, then the link followed: the movie window.
    void Open(const std::string& screen = "1024x768")
    {
        ASSERT_EQ(Y_OK, fServices.StartDisplay(screen));
        fDepth = screen.find("x8") != std::string::npos ? 8 : 32;
        Launch();
    }
    void Launch()
    {
        fTeam = StartLumbra(fNginx.URL("/index.html"));
        ASSERT_GE(fTeam, 0);
        WindowInfo page;
        ASSERT_EQ(Y_OK, fControl.WaitForWindow("Movie Page", kWait, &page));
        ASSERT_EQ(Y_OK, fControl.Activate(page));
        fControl.Sync(page);
        // The link on the first line of the page area (below the menu bar
        // and the location strip).
        fClicked = system_time();
        ASSERT_EQ(Y_OK, fControl.Click(YPoint(page.frame.left + 30, page.frame.top + 48 + 16)));
        ASSERT_EQ(Y_OK, fControl.WaitForWindow("clip.mov", kWait, &fWindow));
    }

    // Lumbra as installed (it reads its pictures from its own file).
    team_id StartLumbra(const std::string& url)
    {
        install_entries(read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt"));
        return start_team(system_path("/boot/apps/Lumbra/Lumbra"), {url});
    }

    // Ends the program and waits until its windows are gone.
    bool StopLumbra()
    {
        stop_team(fTeam);
        fTeam = -1;
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            return windows.empty();
        }, kWait);
    }

    // Which frame of the movie the window shows now (-1: none).
    int ShownFrame(const Screenshot& shot)
    {
        std::string picture = Cut(shot, fWindow, 0, 0, kWidth, kHeight);
        size_t size = picture.size();
        if (fDepth == 32) {
            for (size_t i = 0; i * size < fFrames32.size(); i++)
                if (fFrames32.compare(i * size, size, picture) == 0)
                    return int(i);
            return -1;
        }
        // lbmovie dithers through the palette's inversion table it has on
        // its own, the window through the screen's: a few ties between
        // palette colours fall the other way. The frame is the one that
        // differs in under 1 % of the pixels (neighbouring frames differ in
        // several).
        int best = -1;
        size_t fewest = size / 3 / 100;
        for (size_t i = 0; i * size < fFrames8.size(); i++) {
            size_t differ = 0;
            for (size_t p = 0; p < size && differ <= fewest; p += 3)
                differ += fFrames8.compare(i * size + p, 3, picture, p, 3) != 0;
            if (differ < fewest) {
                fewest = differ;
                best = int(i);
            }
        }
        return best;
    }
    int SettledFrame()
    {
        return ShownFrame(settled_screenshot(fControl, fWindow.id, kWait));
    }
    YPoint Bar(float x)
    {
        return YPoint(fWindow.frame.left + x, fWindow.frame.top + kHeight + 7);
    }
    YPoint PlayButton() { return Bar(8); }
    YPoint StepForward() { return Bar(fWindow.frame.Width() - 6); }
    YPoint StepBack() { return Bar(fWindow.frame.Width() - 22); }
    // Paused, then stepped until frame 0 shows after a step.
    void PauseAtTheFirstFrame(int frames)
    {
        ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
        int shown = SettledFrame();
        for (int i = 0; i <= frames + 1 && !(i > 0 && shown == 0); i++) {
            ASSERT_EQ(Y_OK, fControl.Click(StepForward()));
            fControl.Sync(fWindow);
            shown = SettledFrame();
        }
        ASSERT_EQ(shown, 0);
    }

    std::string fDir;
    Nginx fNginx;
    Services fServices;
    DisplayControl fControl;
    team_id fTeam = -1;
    WindowInfo fWindow;
    int fDepth = 32;
    bigtime_t fClicked = 0;
    std::string fFrames32, fFrames8;
};

} // namespace

// The movie plays from the link: the window has the movie's size and the
// bar, each frame shown is ffmpeg's decoding of that frame, and none shows
// before its time.
TEST_F(MovieWindowTest, PlaysFromALinkAtTheFramesTimes)
{
    MakeMovie(100);
    Open();
    EXPECT_EQ(int(fWindow.frame.Width()) + 1, kWidth);
    EXPECT_EQ(int(fWindow.frame.Height()) + 1, kHeight + kBar);
    std::vector<int> seen;
    int unknown = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            Screenshot shot;
            fControl.TakeScreenshot(fWindow.id, &shot);
            bigtime_t elapsed = system_time() - fClicked;
            int frame = ShownFrame(shot);
            if (frame < 0) {
                unknown++;
                return false;
            }
            EXPECT_LE(frame * 100000, elapsed) << "frame " << frame << " early";
            if (seen.empty() || seen.back() != frame)
                seen.push_back(frame);
            return seen.size() >= 4;
        },
        kWait));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // A picture taken while a frame was being drawn may match none; most do.
    EXPECT_LT(unknown, 20);
}

// Play/pause stops the frames; step forward shows the next one each time;
// step back also advances one step; play goes on from there.
TEST_F(MovieWindowTest, PauseAndStepFromTheBar)
{
    MakeMovie(30);
    Open();
    ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
    int paused = SettledFrame();
    ASSERT_GE(paused, 0);
    // Still the same a while later.
    snooze(400000);
    EXPECT_EQ(SettledFrame(), paused);
    Screenshot before = settled_screenshot(fControl, fWindow.id, kWait);
    std::string barBefore = Cut(before, fWindow, 0, kHeight, kWidth, kBar);
    int expected = paused;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(Y_OK, fControl.Click(i == 1 ? StepBack() : StepForward()));
        // The last frame's step wraps the movie to its start first.
        int shown = SettledFrame();
        if (expected == 29 && shown == 29) {
            ASSERT_EQ(Y_OK, fControl.Click(StepForward()));
            shown = SettledFrame();
        }
        expected = (expected + 1) % 30;
        EXPECT_EQ(shown, expected);
    }
    // The thumb followed.
    Screenshot after = settled_screenshot(fControl, fWindow.id, kWait);
    EXPECT_TRUE(Cut(after, fWindow, 0, kHeight, kWidth, kBar) != barBefore);
    ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
    EXPECT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        int frame = ShownFrame(shot);
        return frame >= 0 && frame != expected;
    }, kWait));
}

// With Caps Lock on when the window opens, the movie plays unpaced: frames
// show long before their time.
TEST_F(MovieWindowTest, CapsLockPlaysUnpaced)
{
    MakeMovie(100);
    ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
    ASSERT_EQ(Y_OK, fControl.Key(Y_CAPS_LOCK_KEY, true));
    ASSERT_EQ(Y_OK, fControl.Key(Y_CAPS_LOCK_KEY, false));
    Launch();
    EXPECT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        int frame = ShownFrame(shot);
        return frame >= 0 && frame * 100000 > system_time() - fClicked + 1000000;
    }, kWait));
}

// Play after a pause keeps the clock of the start: the frames run at once
// until they have caught up with the time gone by, then at their pace.
TEST_F(MovieWindowTest, ResumeCatchesUpWithTheClock)
{
    MakeMovie(100);
    Open();
    ASSERT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        return ShownFrame(shot) >= 0;
    }, kWait));
    ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
    int paused = SettledFrame();
    ASSERT_GE(paused, 0);
    // Two seconds of pause (and more while the picture settled).
    bigtime_t until = system_time() + 2000000;
    while (system_time() < until)
        snooze(100000);
    ASSERT_EQ(SettledFrame(), paused);
    ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
    bigtime_t resumed = system_time();
    // Within a second of playing again the picture is 20 frames on or
    // more; paced from the pause it would be 10 at the most.
    int shown = -1;
    EXPECT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        shown = ShownFrame(shot);
        return shown >= paused + 20 || shown < paused;
    }, kWait));
    if (shown >= paused + 20) {
        EXPECT_LE(shown * 100000, system_time() - fClicked);
        EXPECT_LT(system_time() - resumed, bigtime_t(20) * 100000) << "frames paced after the pause";
    }
}

// Closing the window while it plays ends its looper; a program asked to
// quit with a paused movie open ends whole (its last looper too).
TEST_F(MovieWindowTest, ClosingAndQuittingEndTheLoopers)
{
    MakeMovie(30);
    ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    Launch();
    auto playing = [&] {
        return wait_until([&] {
            Screenshot shot;
            fControl.TakeScreenshot(fWindow.id, &shot);
            return ShownFrame(shot) > 0;
        }, kWait);
    };
    ASSERT_TRUE(playing());
    ASSERT_EQ(Y_OK, fControl.Close(fWindow));
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "clip.mov"; });
    }, kWait));
    // The link again: a second window, paused.
    WindowInfo page;
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("Movie Page", kWait, &page));
    ASSERT_EQ(Y_OK, fControl.Activate(page));
    ASSERT_EQ(Y_OK, fControl.Click(YPoint(page.frame.left + 30, page.frame.top + 48 + 16)));
    ASSERT_EQ(Y_OK, fControl.WaitForWindow("clip.mov", kWait, &fWindow));
    ASSERT_TRUE(playing());
    ASSERT_EQ(Y_OK, fControl.Click(PlayButton()));
    ASSERT_GE(SettledFrame(), 0);
    status_t result = -1;
    YMessenger app("application/x-vnd.Yeb-LMBR", fTeam, &result);
    ASSERT_EQ(Y_OK, result);
    ASSERT_EQ(Y_OK, app.SendMessage(Y_QUIT_REQUESTED));
    status_t exit = -1;
    ASSERT_EQ(Y_OK, wait_team(fTeam, 30000000, &exit));
    EXPECT_EQ(exit, 0);
    fTeam = -1;
}

// A movie still arriving when its type is known waits to be complete, its
// progress shown, and then plays in the movie window (not saved).
TEST_F(MovieWindowTest, SlowMovieOpensOnceComplete)
{
    MakeMovie(60);
    run_command("mkdir -p " + fNginx.Www() + "/slow && cp " + fNginx.Www() + "/clip.mov " + fNginx.Www() + "/slow/");
    const size_t size = read_file(fNginx.Www() + "/clip.mov").size();
    ASSERT_GT(size, size_t(80000)) << "the movie should take two seconds or more";
    std::ofstream(fNginx.Www() + "/index.html") << "<HTML><HEAD><TITLE>Movie Page</TITLE></HEAD><BODY>"
                                                   "<P><A HREF=\"slow/clip.mov\">the clip</A></P></BODY></HTML>";
    Open();
    EXPECT_GT(system_time() - fClicked, bigtime_t(size) * 1000000 / (40 * 1024) / 2);
    ASSERT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(fWindow.id, &shot);
        return ShownFrame(shot) >= 0;
    }, kWait));
    std::vector<WindowInfo> windows;
    fControl.ListWindows(&windows);
    for (const WindowInfo& w : windows)
        EXPECT_EQ(w.title.find("Save"), std::string::npos) << w.title;
}

// A movie that is not one, or one cut before its movie atom: the window is
// refused with the alert.
TEST_F(MovieWindowTest, NoMovieGivesTheAlert)
{
    MakeMovie(10);
    const std::string movie = read_file(fNginx.Www() + "/clip.mov");
    ASSERT_NE(movie.find("moov"), std::string::npos);
    std::ofstream(fNginx.Www() + "/junk.mov") << std::string(5000, 'x');
    std::ofstream(fNginx.Www() + "/cut.mov") << movie.substr(0, movie.find("moov") - 4);
    ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
    for (const char* name : {"/junk.mov", "/cut.mov"}) {
        SCOPED_TRACE(name);
        fTeam = StartLumbra(fNginx.URL(name));
        ASSERT_GE(fTeam, 0);
        WindowInfo oops;
        ASSERT_EQ(Y_OK, fControl.WaitForWindow("Oops!", kWait, &oops));
        std::vector<ViewInfo> views;
        fControl.ListViews(oops, &views, nullptr, DisplayControl::kWholeTexts);
        bool said = false;
        for (const ViewInfo& view : views)
            said |= view.text.find("This movie seems incomplete and can't be played") != std::string::npos;
        EXPECT_TRUE(said);
        ASSERT_TRUE(StopLumbra());
    }
}

// A movie of sound alone opens 256 x 32 with the bar (made 50 high, the
// window's least height); one whose video is not Cinepak opens at its own
// size and stays black.
TEST_F(MovieWindowTest, SoundOnlyAndForeignVideo)
{
    int status = -1;
    run_command("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a adpcm_ima_qt -f mov "
            + fNginx.Www() + "/sound.mov", &status);
    ASSERT_EQ(status, 0);
    MakeMovie(10);
    std::string foreign = read_file(fNginx.Www() + "/clip.mov");
    size_t cvid = foreign.find("cvid");
    ASSERT_NE(cvid, std::string::npos);
    foreign.replace(cvid, 4, "xxxx");
    std::ofstream(fNginx.Www() + "/foreign.mov", std::ios::binary) << foreign;
    ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"sound.mov", 256, 32}, {"foreign.mov", kWidth, kHeight}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fTeam = StartLumbra(fNginx.URL(std::string("/") + c.name));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(Y_OK, fControl.WaitForWindow(c.name, kWait, &fWindow));
        EXPECT_EQ(int(fWindow.frame.Width()) + 1, c.width);
        EXPECT_EQ(int(fWindow.frame.Height()), std::max(c.height + kBar - 1, 50));
        Screenshot shot = settled_screenshot(fControl, fWindow.id, kWait);
        std::string picture = Cut(shot, fWindow, 0, 0, c.width, c.height);
        EXPECT_EQ(picture.find_first_not_of('\0'), std::string::npos);
        ASSERT_TRUE(StopLumbra());
    }
}

// Made wider by its border, the window keeps the step buttons at the bar's
// right edge and the thumb at the same fraction of the longer track.
TEST_F(MovieWindowTest, ResizedBarFollowsTheRightEdge)
{
    MakeMovie(5);
    Open();
    PauseAtTheFirstFrame(5);
    Screenshot before = settled_screenshot(fControl, fWindow.id, kWait);
    const std::string steps = Cut(before, fWindow, kWidth - 32, kHeight, 32, kBar);
    // The window's right border, beside the picture.
    YPoint border(fWindow.frame.right + 1, fWindow.frame.top + 20);
    ASSERT_EQ(Y_OK, fControl.Drag(border, border + YPoint(100, 0)));
    WindowInfo wider;
    ASSERT_TRUE(wait_until([&] {
        fControl.WaitForWindow("clip.mov", kWait, &wider);
        return int(wider.frame.Width()) + 1 == kWidth + 100;
    }, 10000000)) << wider.frame.Width() << " " << wider.frame.left << "," << wider.frame.top;
    fWindow = wider;
    Screenshot after = settled_screenshot(fControl, fWindow.id, kWait);
    EXPECT_TRUE(Cut(after, fWindow, kWidth + 100 - 32, kHeight, 32, kBar) == steps);
    // The thumb's grip: its left edge at 16 + (track width - 15) / 5.
    auto thumbLeft = [&](const Screenshot& shot, int width) {
        std::string row = Cut(shot, fWindow, 0, kHeight + 6, width, 1);
        for (int x = 17; x < width - 32; x++)
            if (uint8(row[size_t(x) * 3]) == 0)
                return x;
        return -1;
    };
    int trackBefore = kWidth - 30 - 16, trackAfter = kWidth + 100 - 30 - 16;
    int gripBefore = thumbLeft(before, kWidth), gripAfter = thumbLeft(after, kWidth + 100);
    ASSERT_GT(gripBefore, 0);
    EXPECT_EQ(gripAfter - gripBefore, (trackAfter - 15) / 5 - (trackBefore - 15) / 5);
}

class MovieBarGolden : public MovieWindowTest, public testing::WithParamInterface<int> {};

// The bar on the first frame, stepped to, at each depth; the picture is
// lbmovie's 8-bit decoding on the 8-bit screen.
TEST_P(MovieBarGolden, BarOnTheFirstFrame)
{
    const int depth = GetParam();
    MakeMovie(5);
    Open(depth == 8 ? "1024x768x8" : "1024x768");
    PauseAtTheFirstFrame(5);
    Screenshot shot = settled_screenshot(fControl, fWindow.id, kWait);
    std::string bar = Cut(shot, fWindow, 0, kHeight, kWidth, kBar);
    YBitmap bitmap(YRect(0, 0, kWidth - 1, kBar - 1), Y_RGB32);
    for (int y = 0; y < kBar; y++) {
        auto* row = static_cast<uint8*>(bitmap.RowAt(y));
        for (int x = 0; x < kWidth; x++) {
            const char* p = &bar[size_t((y * kWidth + x) * 3)];
            row[x * 4] = uint8(p[2]), row[x * 4 + 1] = uint8(p[1]), row[x * 4 + 2] = uint8(p[0]), row[x * 4 + 3] = 255;
        }
    }
    EXPECT_TRUE(CompareWithGolden(bitmap, "movie_bar_" + std::to_string(depth)));
}

INSTANTIATE_TEST_SUITE_P(Depths, MovieBarGolden, testing::Values(8, 32));

// Keeps the card playing: a subscriber that adds nothing.
bool LeaveBuffer(void*, char*, size_t, void*)
{
    return true;
}

// The card's output file as left-channel samples after its 44-byte header.
std::vector<int16> RecordedLeft()
{
    const std::string data = read_file(system_path("/var/sound/output.wav"));
    std::vector<int16> left;
    for (size_t at = 44; at + 4 <= data.size(); at += 4)
        left.push_back(int16(uint8(data[at]) | uint8(data[at + 1]) << 8));
    return left;
}

// The movie's sound reaches the card: ffmpeg's decoding of it is found in
// what the card played, sample for sample within 127 (see MovieSound).
TEST_F(MovieWindowTest, SoundReachesTheCard)
{
    ASSERT_EQ(Y_OK, fServices.StartDisplay("1024x768"));
    ASSERT_EQ(Y_OK, fServices.StartRegistrar());
    ASSERT_EQ(Y_OK, fServices.StartSoundhub());
    YDACStream dac;
    ASSERT_EQ(Y_OK, dac.InitCheck());
    float rate = 0;
    ASSERT_EQ(Y_OK, dac.SamplingRate(&rate));
    YSubscriber silence("silence");
    ASSERT_EQ(Y_OK, silence.Subscribe(&dac));
    ASSERT_EQ(Y_OK, silence.EnterStream(nullptr, true, nullptr, LeaveBuffer, nullptr, true));
    MakeMovie(20, "aevalsrc=0.5*sin(2*PI*(200+300*t)*t):s=" + std::to_string(int(rate)));
    int status = -1;
    run_command("ffmpeg -nostdin -v error -y -threads 1 -i " + fNginx.Www() + "/clip.mov -map 0:a -f s16le -c:a pcm_s16le "
            + fDir + "/ffmpeg.pcm", &status);
    ASSERT_EQ(status, 0);
    std::string pcm = read_file(fDir + "/ffmpeg.pcm");
    std::vector<int16> reference;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        reference.push_back(int16(uint8(pcm[i]) | uint8(pcm[i + 1]) << 8));
    ASSERT_GT(reference.size(), size_t(rate));
    const size_t before = RecordedLeft().size();
    Launch();
    // A second of the tone from its middle.
    const size_t from = reference.size() / 4, length = size_t(rate);
    auto found = [&](const std::vector<int16>& played) {
        for (size_t at = before; at + length <= played.size(); at++) {
            size_t i = 0;
            while (i < length && std::abs(played[at + i] - reference[from + i]) <= 127)
                i++;
            if (i == length)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(wait_until([&] { return found(RecordedLeft()); }, kWait));
    silence.ExitStream(true);
    silence.Unsubscribe();
}
