// Sound as a person uses it, across processes: the program runs in the
// headless display server beside Soundhub, the test drives it with the
// display controls only and reads the result as another team of the audio
// server and in the card's parameter block; changes the test makes show in
// the window at the next poll.

#include "TSoundView.h"
#include "TSoundWindow.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include "InterfaceDefs.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "stream/YAudioStream.h"

#include <testing/KillAtWrite.h>
#include <testing/LabelFits.h>
#include <testing/LiveDisplay.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

SoundParams ReadParams()
{
    SoundParams params;
    memset(&params, 0xEE, sizeof(params));
    std::ifstream in(hardware_state_folder() + "/sound/params", std::ios::binary);
    in.read(reinterpret_cast<char*>(&params), sizeof(params));
    return params;
}

struct Volume {
    float left = -1, right = -1;
    bool enabled = false;
    bool operator==(const Volume&) const = default;
};

Volume Read(int32 device)
{
    YDACStream dac;
    Volume v;
    dac.GetVolume(device, &v.left, &v.right, &v.enabled);
    return v;
}

class SoundWindowTest : public ::testing::Test {
protected:
    // The layout follows the machine's platform type (0 the full one).
    void Start(bool withServer = true, int platform = 0, const std::function<void()>& before = nullptr)
    {
        add_machine_devices("machine verdan platform=" + std::to_string(platform) + "\n");
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        if (withServer) {
            ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
        }
        if (before)
            before();
        fTeam = start_team(bin_path("Sound"));
        ASSERT_GE(fTeam, 0);
    }
    void OpenWindow(int platform = 0, const std::function<void()>& before = nullptr)
    {
        Start(true, platform, before);
        ASSERT_EQ(fControl.WaitForWindow("Sound", 20000000, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    // A point of the view in screen coordinates.
    YPoint At(float x, float y) const { return YPoint(fWindow.frame.left + x, fWindow.frame.top + y); }
    void Click(float x, float y, uint32 buttons = 1)
    {
        ASSERT_EQ(fControl.Click(At(x, y), buttons), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    bool WaitFor(const std::function<bool()>& condition) { return wait_until(condition, 30000000); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

TEST_F(SoundWindowTest, OpensWhereTheLayoutSays)
{
    OpenWindow();
    // The full layout at its default place.
    EXPECT_EQ(fWindow.frame, YRect(82, 25, 82 + 369, 25 + 440));
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    int mutes = 0;
    bool revert = false;
    for (const ViewInfo& v : views) {
        mutes += v.label == "Mute";
        revert |= v.label == "Revert";
    }
    EXPECT_EQ(mutes, 7);
    EXPECT_TRUE(revert);
}

TEST_F(SoundWindowTest, TheCompactLayoutOnPlatformOne)
{
    OpenWindow(1);
    EXPECT_EQ(fWindow.frame, YRect(82, 25, 82 + 369, 25 + 217));
    // "Feedthrough to output" switches the loopback on and off.
    bool enabled = Read(AUDIO_LOOPBACK_DEVICE).enabled;
    Click(33 + 6, 187 + 5);
    EXPECT_TRUE(WaitFor([&] { return Read(AUDIO_LOOPBACK_DEVICE).enabled != enabled; }));
    EXPECT_TRUE(WaitFor([&] { return ReadParams().loopEnable == (enabled ? 0 : 1); }));
}

// The arrow keys on a focused slider half: a twentieth up or down, the
// level kept within 0..1; with the option key the partner follows.
TEST_F(SoundWindowTest, ArrowKeysOnAFocusedSlider)
{
    OpenWindow(1, [] { ASSERT_EQ(YDACStream().SetVolume(AUDIO_ADC_GAIN_DEVICE, 0.98f, 0.5f), Y_OK); });
    // Tab through the controls until the up arrow reaches the gain's left
    // half (the first slider in the order).
    bool found = false;
    for (int i = 0; i < 20 && !found; i++) {
        ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
        ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        found = Read(AUDIO_ADC_GAIN_DEVICE).left == 1.0f;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(Read(AUDIO_ADC_GAIN_DEVICE).right, 0.5f);
    // Once more: nothing above 1.
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Read(AUDIO_ADC_GAIN_DEVICE).left, 1.0f);
    // Down, then option and up: both halves at the new level.
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(WaitFor([] { return Read(AUDIO_ADC_GAIN_DEVICE).left < 1.0f; }));
    EXPECT_EQ(Read(AUDIO_ADC_GAIN_DEVICE).right, 0.5f);
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY, Y_OPTION_KEY), Y_OK);
    EXPECT_TRUE(WaitFor([] {
        Volume v = Read(AUDIO_ADC_GAIN_DEVICE);
        return v.left == 1.0f && v.right == 1.0f;
    }));
}

TEST_F(SoundWindowTest, SlidersMutesAndSourceChangeTheServer)
{
    OpenWindow();
    // The DAC slider at (192, 38): a primary press low on the track moves
    // both halves to the pointer, a secondary press only the half pressed.
    Click(192 + 6, 38 + 113);
    ASSERT_TRUE(WaitFor([] { return Read(AUDIO_DAC_DEVICE).left == 0.0f && Read(AUDIO_DAC_DEVICE).right == 0.0f; }));
    EXPECT_TRUE(WaitFor([] { return ReadParams().left.dacAttenuation == 63 && ReadParams().right.dacAttenuation == 63; }));
    Click(192 + 20, 38 + 13, 2);
    ASSERT_TRUE(WaitFor([] { return Read(AUDIO_DAC_DEVICE).right == 1.0f; }));
    EXPECT_EQ(Read(AUDIO_DAC_DEVICE).left, 0.0f);
    // A drag of the master's knob from the middle to the top.
    Volume master = Read(AUDIO_MASTER_DEVICE);
    ASSERT_EQ(fControl.Drag(At(302 + 3, 38 + 198 + 101 - 100 * master.left + 12), At(302 + 3, 236 + 1), 1), Y_OK);
    EXPECT_TRUE(WaitFor([] { return Read(AUDIO_MASTER_DEVICE).left == 1.0f && Read(AUDIO_MASTER_DEVICE).right == 1.0f; }));
    // The CD "Mute" box at (252 - 9, 38 + 136).
    Click(252 - 9 + 8, 38 + 136 + 8);
    EXPECT_TRUE(WaitFor([] { return !Read(AUDIO_CD_DEVICE).enabled && ReadParams().left.cdMute == 1; }));
    // "Mic+20dB", the fourth radio button.
    Click(33 + 8, 74 + 90 + 8);
    EXPECT_TRUE(WaitFor([] {
        YADCStream adc;
        int32 source = -1;
        return adc.ADCInput(&source) == Y_OK && source == AUDIO_INPUT_MICROPHONE && adc.IsMicBoosted()
            && ReadParams().left.micBoost == 1 && ReadParams().left.inputSource == 2;
    }));
}

TEST_F(SoundWindowTest, ChangesElsewhereShowAtTheNextPoll)
{
    OpenWindow();
    YDACStream dac;
    ASSERT_EQ(dac.SetVolume(AUDIO_LINE_IN_DEVICE, 0.0f, 1.0f), Y_OK);
    ASSERT_EQ(dac.EnableDevice(AUDIO_SPEAKER_DEVICE, false), Y_OK);
    YADCStream adc;
    ASSERT_EQ(adc.SetADCInput(AUDIO_INPUT_LINE_IN), Y_OK);
    // The window shows what the same view drawn here in that state shows.
    YRect bounds(0, 0, 369, 440);
    YBitmap expected(bounds, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    auto* view = new TSoundView(bounds, 0);
    expected.AddChild(view);
    expected.Lock();
    view->AttachedToWindow();
    view->Poll();
    expected.Unlock();
    gallery::DrawOffscreen(&expected);
    auto same = [&] {
        fControl.Sync(fWindow);
        Screenshot shot;
        if (fControl.TakeScreenshot(fWindow.id, &shot) != Y_OK)
            return false;
        int ox = int(fWindow.frame.left - shot.frame.left), oy = int(fWindow.frame.top - shot.frame.top);
        for (int y = 0; y <= 440; y++)
            for (int x = 0; x <= 369; x++) {
                const uint8* got = &shot.pixels[size_t(((y + oy) * shot.width + x + ox) * 4)];
                const uint8* want = static_cast<const uint8*>(expected.Bits()) + y * expected.BytesPerRow() + x * 4;
                if (memcmp(got, want, 3) != 0)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(WaitFor(same));
}

TEST_F(SoundWindowTest, RevertAndDefaultsShowAtTheNextPoll)
{
    OpenWindow();
    YDACStream dac;
    // A fresh root's server starts at its defaults.
    Volume defaults = Read(AUDIO_DAC_DEVICE);
    ASSERT_NE(defaults.left, 0.5f);
    // Saved: DAC at 0.5 both sides.
    ASSERT_EQ(dac.SetVolume(AUDIO_DAC_DEVICE, 0.5f, 0.5f), Y_OK);
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    YMessage save{uint32(AUDIO_SAVE_SETTINGS)};
    ASSERT_EQ(server.SendMessage(&save), Y_OK);
    Volume saved = Read(AUDIO_DAC_DEVICE);
    ASSERT_EQ(dac.SetVolume(AUDIO_DAC_DEVICE, 1.0f, 0.0f), Y_OK);
    Click(12 + 30, 10 + 8);   // "Revert"
    EXPECT_TRUE(WaitFor([&] { return Read(AUDIO_DAC_DEVICE) == saved; }));
    Click(83 + 30, 10 + 8);   // "Defaults"
    EXPECT_TRUE(WaitFor([&] { return Read(AUDIO_DAC_DEVICE) == defaults; }));
}

TEST_F(SoundWindowTest, ClosingSavesThePositionAndTheSettings)
{
    OpenWindow();
    std::string settings = system_path("/boot/home/config/settings/Sound_settings");
    std::remove(settings.c_str());
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exitValue, 0);
    std::string panel = read_file(system_path("/boot/home/config/settings/Sound_panel"));
    ASSERT_EQ(panel.size(), 8u);
    float corner[2];
    memcpy(corner, panel.data(), 8);
    EXPECT_EQ(corner[0], 82);
    EXPECT_EQ(corner[1], 25);
    EXPECT_TRUE(WaitFor([&] { return !read_file(settings).empty(); }));
}

// The program killed as it saves its place (the machine stops as the
// window closes): "Sound_panel" keeps the place saved before, whole.
TEST_F(SoundWindowTest, APlaceCutShortWhileItIsSavedKeepsThePlaceBefore)
{
    std::string folder;
    ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true), Y_OK);
    const std::string panel = folder + "/Sound_panel";
    const float corner[2] = {100, 60};
    const std::string before(reinterpret_cast<const char*>(corner), sizeof corner);
    std::ofstream(panel, std::ios::binary) << before;
    ASSERT_EQ(read_file(panel), before);
    {
        verdan_test::KillAtWrite kill("Sound_panel");
        OpenWindow();
    }
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    team_info info;
    ASSERT_TRUE(WaitFor([&] { return get_team_info(fTeam, &info) != Y_OK; }));
    fTeam = -1;
    EXPECT_EQ(read_file(panel), before);
}

// Once live: the display server in an Xvfb window, a real click from
// xdotool on the DAC slider's track (the second layout, the machine's
// default), the level seen by the server and the card.
TEST(SoundLive, ClickedWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "640x480", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartSoundhub(), Y_OK);
    add_machine_devices("machine verdan platform=2\n");
    team_id app = start_team(bin_path("Sound"));
    ASSERT_GE(app, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Sound", 30000000, &window), Y_OK);
    ASSERT_EQ(control.Sync(window), Y_OK);
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    // The DAC slider stands at (72, 38): its track's lowest point.
    YPoint low = window.frame.LeftTop() + YPoint(72 + 6, 38 + 113);
    EXPECT_EQ(x_click(display, id, low), 0);
    EXPECT_TRUE(wait_until(
        [] {
            Volume v = Read(AUDIO_DAC_DEVICE);
            return v.left == 0.0f && v.right == 0.0f && ReadParams().left.dacAttenuation == 63;
        },
        30000000));
    stop_team(app);
}

// A saved position is taken when it and the point 8 pixels further lie on
// the screen, with room for the title tab above it; otherwise the default
// place.
TEST(SoundPanelPosition, SavedPointsOnAndOffTheScreen)
{
    struct Case {
        float x, y;
        YPoint expected;
    };
    const YRect screen(0, 0, 639, 479);
    const Case cases[] = {
        {200, 100, YPoint(200, 100)},
        {635, 100, YPoint(82, 25)},   // on the screen, but not 8 further
        {-5, 100, YPoint(82, 25)},
        {631, 471, YPoint(631, 471)},
        {200, 0, YPoint(82, 25)},   // the tab would stand above the screen
        {200, 18, YPoint(82, 25)},
        {200, 19, YPoint(200, 19)},
    };
    std::string path = sound_panel_path(true);
    for (const Case& c : cases) {
        float corner[2] = {c.x, c.y};
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char*>(corner), 8);
        YRect frame = sound_window_frame(0, screen);
        EXPECT_EQ(frame.LeftTop(), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(frame.Width(), 369);
    }
    // A file shorter than a point holds no place: empty, or a left without
    // its top.
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    EXPECT_EQ(sound_window_frame(1, screen), YRect(82, 25, 451, 242));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write("\0\0\x48\x43", 4);
    EXPECT_EQ(sound_window_frame(1, screen), YRect(82, 25, 451, 242));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write("\0\0\x48\x43\0\0\x48", 7);
    EXPECT_EQ(sound_window_frame(1, screen), YRect(82, 25, 451, 242));
    std::remove(path.c_str());
    EXPECT_EQ(sound_window_frame(1, screen), YRect(82, 25, 451, 242));
}

TEST_F(SoundWindowTest, WithoutAServerAnAlertAndNoWindow)
{
    Start(false);
    WindowInfo alert;
    ASSERT_EQ(fControl.WaitForWindow("Sound", 20000000, &alert), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(alert, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    bool text = false, quit = false;
    YRect quitFrame;
    for (const ViewInfo& v : views) {
        text |= v.text.find("Sound preferences panel:\nFailed to connect to server.") != std::string::npos;
        if (v.label == "Quit") {
            quit = true;
            quitFrame = v.frame;
        }
    }
    EXPECT_TRUE(text);
    ASSERT_TRUE(quit);
    ASSERT_EQ(fControl.Click(YPoint(alert.frame.left + (quitFrame.left + quitFrame.right) / 2,
                                 alert.frame.top + (quitFrame.top + quitFrame.bottom) / 2)),
        Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, 30000000, &exitValue), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exitValue, 0);
}

}   // namespace
