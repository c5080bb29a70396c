// Sound's sliders and view in one team: the sliders' values and messages,
// and the view's handlers and poll against a running Soundhub, seen in the
// server's answers to another stream handle and in the card's parameter
// block.

#include "SoundSliders.h"
#include "TSoundView.h"

#include "Bitmap.h"
#include "YHandler.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/DeviceDriver.h"
#include "stream/YAudioStream.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

using namespace verdan_test;

namespace {

// Records the value messages a slider hands it.
class Recorder : public YHandler {
public:
    Recorder() : YHandler("recorder") {}
    void MessageReceived(YMessage* message) override
    {
        float value = -1;
        message->FindFloat("value", &value);
        got.emplace_back(message->what, value);
    }
    std::vector<std::pair<uint32, float>> got;
};

TEST(SoundSliderTest, ValuesAreClampedAndRepeatsSendNothing)
{
    Recorder target;
    TSliderView view(YPoint(0, 0), "s", 0.5f, &target, 8, TSliderView::kMono);
    view.SetValue(1.3f, false);
    view.SetValue(1.0f, false);
    view.SetValue(-0.2f, false);
    ASSERT_EQ(target.got.size(), 2u);
    EXPECT_EQ(target.got[0], std::make_pair(uint32(8), 1.0f));
    EXPECT_EQ(target.got[1], std::make_pair(uint32(8), 0.0f));
    EXPECT_EQ(view.Value(), 0.0f);
    // The knob's top: 1 at full level, 101 at zero.
    EXPECT_EQ(view.KnobTop(), 101);
    view.SetValue(1.0f, false);
    EXPECT_EQ(view.KnobTop(), 1);
}

TEST(SoundSliderTest, StereoHalvesLinkedAndApart)
{
    YView parent(YRect(0, 0, 100, 200), "parent", Y_FOLLOW_NONE, 0);
    Recorder target;
    TStereoSlider slider(YPoint(10, 40), "DAC", 0.2f, 0.4f, &parent, 10, 11, 2, true);
    // The two halves' frames: the left 12 wide, the right 15 wide, 13 on.
    EXPECT_EQ(slider.LeftView()->Frame(), YRect(10, 40, 22, 166));
    EXPECT_EQ(slider.RightView()->Frame(), YRect(23, 40, 38, 166));
    ASSERT_NE(slider.MuteBox(), nullptr);
    EXPECT_EQ(slider.MuteBox()->Frame(), YRect(1, 176, 47, 192));
    EXPECT_EQ(slider.MuteBox()->Value(), 1);
    slider.SetMute(false);
    EXPECT_EQ(slider.MuteBox()->Value(), 0);

    // The parent is the target; here a recorder stands in for it.
    TSliderView left(YPoint(0, 0), "l", 0.2f, &target, 10, TSliderView::kLeft);
    TSliderView right(YPoint(0, 0), "r", 0.4f, &target, 11, TSliderView::kRight);
    left.SetPartner(&right);
    right.SetPartner(&left);
    left.SetValue(0.7f, true);
    ASSERT_EQ(target.got.size(), 2u);
    EXPECT_EQ(target.got[0], std::make_pair(uint32(10), 0.7f));
    EXPECT_EQ(target.got[1], std::make_pair(uint32(11), 0.7f));
    right.SetValue(0.1f, false);
    ASSERT_EQ(target.got.size(), 3u);
    EXPECT_EQ(target.got[2], std::make_pair(uint32(11), 0.1f));
    EXPECT_EQ(left.Value(), 0.7f);
}

TEST(SoundSliderTest, WithoutAMuteCodeThereIsNoBox)
{
    YView parent(YRect(0, 0, 100, 200), "parent", Y_FOLLOW_NONE, 0);
    TMonoSlider mono(YPoint(10, 40), nullptr, 0.5f, &parent, 18, -1, false);
    TStereoSlider stereo(YPoint(50, 40), nullptr, 0.5f, 0.5f, &parent, 14, 15, -1, false);
    EXPECT_EQ(mono.MuteBox(), nullptr);
    EXPECT_EQ(stereo.MuteBox(), nullptr);
    mono.SetMute(true);
    stereo.SetMute(true);
    EXPECT_EQ(parent.CountChildren(), 3);
}

// ---- the view against the server

SoundParams ReadParams()
{
    SoundParams params;
    memset(&params, 0xEE, sizeof(params));
    std::ifstream in(hardware_state_folder() + "/sound/params", std::ios::binary);
    in.read(reinterpret_cast<char*>(&params), sizeof(params));
    return params;
}

class SoundViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sServices = new Services;
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
        ASSERT_EQ(sServices->StartSoundhub(), Y_OK);
    }
    static void TearDownTestSuite()
    {
        delete sServices;
        sServices = nullptr;
    }
    void SetUp() override
    {
        // Every test starts from the server's defaults.
        YMessenger server(AUDIO_SERVER_SIGNATURE);
        YMessage defaults{uint32(AUDIO_DEFAULT_SETTINGS)};
        ASSERT_EQ(server.SendMessage(&defaults), Y_OK);
        ASSERT_TRUE(wait_until([] { return ReadParams().left.dacAttenuation != 0xEE; }, 20000000));
    }
    // A view of that layout standing in a bitmap, attached and polled once.
    TSoundView* MakeView(int32 platform)
    {
        YRect frame = platform == 1 ? YRect(0, 0, 369, 217) : YRect(0, 0, 369, 440);
        fBitmap = std::make_unique<YBitmap>(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        auto* view = new TSoundView(frame, platform);
        fBitmap->AddChild(view);
        fBitmap->Lock();
        view->AttachedToWindow();
        view->Poll();
        fBitmap->Unlock();
        return view;
    }
    static Services* sServices;
    std::unique_ptr<YBitmap> fBitmap;
    YDACStream fDAC;
    YADCStream fADC;
};
Services* SoundViewTest::sServices = nullptr;

struct Volume {
    float left = -1, right = -1;
    bool enabled = false;
};

Volume Read(YDACStream& dac, int32 device)
{
    Volume v;
    EXPECT_EQ(dac.GetVolume(device, &v.left, &v.right, &v.enabled), Y_OK);
    return v;
}

TEST_F(SoundViewTest, SliderMessagesAndMutesReachTheServer)
{
    TSoundView* view = MakeView(0);
    // Device 4's left half, then its right: the card's DAC attenuation.
    YMessage left{uint32(kDACLeft)};
    left.AddFloat("value", 0.0f);
    view->MessageReceived(&left);
    Volume dac = Read(fDAC, AUDIO_DAC_DEVICE);
    EXPECT_EQ(dac.left, 0.0f);
    EXPECT_GT(dac.right, 0.0f);
    EXPECT_EQ(ReadParams().left.dacAttenuation, 63);
    // The speaker's one level sets both sides.
    YMessage speaker{uint32(kSpeakerLevel)};
    speaker.AddFloat("value", 1.0f);
    view->MessageReceived(&speaker);
    Volume s = Read(fDAC, AUDIO_SPEAKER_DEVICE);
    EXPECT_EQ(s.left, 1.0f);
    // A mute box toggles its device.
    bool before = Read(fDAC, AUDIO_CD_DEVICE).enabled;
    YMessage mute{uint32(kMuteCD)};
    view->MessageReceived(&mute);
    EXPECT_EQ(Read(fDAC, AUDIO_CD_DEVICE).enabled, !before);
    EXPECT_EQ(ReadParams().left.cdMute, before ? 1 : 0);
    view->MessageReceived(&mute);
    EXPECT_EQ(Read(fDAC, AUDIO_CD_DEVICE).enabled, before);
}

TEST_F(SoundViewTest, RecordingSourceAndBoost)
{
    TSoundView* view = MakeView(0);
    auto choose = [&](uint32 code) {
        YMessage m(code);
        view->MessageReceived(&m);
        view->Poll();
    };
    choose(kSourceMicBoost);
    int32 source = -1;
    ASSERT_EQ(fADC.ADCInput(&source), Y_OK);
    EXPECT_EQ(source, AUDIO_INPUT_MICROPHONE);
    EXPECT_TRUE(fADC.IsMicBoosted());
    EXPECT_EQ(view->SourceButton(AUDIO_INPUT_MICROPHONE, true)->Value(), 1);
    // "Mic" while boosted: the boost goes, the source stays.
    choose(kSourceMic);
    ASSERT_EQ(fADC.ADCInput(&source), Y_OK);
    EXPECT_EQ(source, AUDIO_INPUT_MICROPHONE);
    EXPECT_FALSE(fADC.IsMicBoosted());
    EXPECT_EQ(view->SourceButton(AUDIO_INPUT_MICROPHONE, false)->Value(), 1);
    // "CD" from a boosted microphone: the source, then the boost off.
    choose(kSourceMicBoost);
    choose(kSourceCD);
    ASSERT_EQ(fADC.ADCInput(&source), Y_OK);
    EXPECT_EQ(source, AUDIO_INPUT_CD);
    EXPECT_FALSE(fADC.IsMicBoosted());
    EXPECT_EQ(ReadParams().left.inputSource, 1);   // the card's code for CD
    EXPECT_EQ(view->SourceButton(AUDIO_INPUT_CD, false)->Value(), 1);
    // "Mic+20dB" twice: the second time sends nothing, so a boost taken
    // off elsewhere in between stays off until the next poll shows it.
    choose(kSourceMicBoost);
    ASSERT_EQ(fADC.BoostMic(false), Y_OK);
    YMessage again{uint32(kSourceMicBoost)};
    view->MessageReceived(&again);
    EXPECT_FALSE(fADC.IsMicBoosted());
    view->Poll();
    EXPECT_EQ(view->SourceButton(AUDIO_INPUT_MICROPHONE, false)->Value(), 1);
}

TEST_F(SoundViewTest, ThePollShowsChangesMadeElsewhere)
{
    TSoundView* view = MakeView(0);
    ASSERT_EQ(fDAC.SetVolume(AUDIO_MASTER_DEVICE, 0.0f, 1.0f), Y_OK);
    ASSERT_EQ(fDAC.EnableDevice(AUDIO_MASTER_DEVICE, false), Y_OK);
    ASSERT_EQ(fDAC.SetVolume(AUDIO_LOOPBACK_DEVICE, 0.0f, 0.0f), Y_OK);
    view->Poll();
    EXPECT_EQ(view->Stereo(AUDIO_MASTER_DEVICE)->LeftView()->Value(), 0.0f);
    EXPECT_EQ(view->Stereo(AUDIO_MASTER_DEVICE)->RightView()->Value(), 1.0f);
    EXPECT_EQ(view->Stereo(AUDIO_MASTER_DEVICE)->MuteBox()->Value(), 1);
    EXPECT_EQ(view->Mono(AUDIO_LOOPBACK_DEVICE)->View()->Value(), 0.0f);
    // The halves' messages set the same levels once more.
    Volume master = Read(fDAC, AUDIO_MASTER_DEVICE);
    EXPECT_EQ(master.left, 0.0f);
    EXPECT_EQ(master.right, 1.0f);
    EXPECT_FALSE(master.enabled);
}

TEST_F(SoundViewTest, CompactLayoutFeedthroughAndGainWithoutMute)
{
    TSoundView* view = MakeView(1);
    EXPECT_EQ(view->Stereo(AUDIO_CD_DEVICE), nullptr);
    EXPECT_EQ(view->Mono(AUDIO_LOOPBACK_DEVICE), nullptr);
    ASSERT_NE(view->Stereo(AUDIO_ADC_GAIN_DEVICE), nullptr);
    EXPECT_EQ(view->Stereo(AUDIO_ADC_GAIN_DEVICE)->MuteBox(), nullptr);
    ASSERT_NE(view->Feedthrough(), nullptr);
    EXPECT_EQ(std::string(view->SourceButton(AUDIO_INPUT_LINE_IN, false)->Label()), "Aux");
    EXPECT_EQ(std::string(view->SourceButton(AUDIO_INPUT_LINE_IN, false)->Name()), "Line In");
    // The box follows device 3's enabled flag both ways.
    bool enabled = Read(fDAC, AUDIO_LOOPBACK_DEVICE).enabled;
    EXPECT_EQ(view->Feedthrough()->Value(), enabled ? 1 : 0);
    ASSERT_EQ(fDAC.EnableDevice(AUDIO_LOOPBACK_DEVICE, !enabled), Y_OK);
    view->Poll();
    EXPECT_EQ(view->Feedthrough()->Value(), enabled ? 0 : 1);
    YMessage toggle{uint32(kMuteLoopback)};
    view->MessageReceived(&toggle);
    EXPECT_EQ(Read(fDAC, AUDIO_LOOPBACK_DEVICE).enabled, enabled);
    EXPECT_EQ(ReadParams().loopEnable, enabled ? 1 : 0);
    // A change of device 2's mute made elsewhere: nothing to show, nothing
    // breaks.
    ASSERT_EQ(fDAC.EnableDevice(AUDIO_ADC_GAIN_DEVICE, false), Y_OK);
    view->Poll();
    EXPECT_EQ(view->Stereo(AUDIO_ADC_GAIN_DEVICE)->MuteBox(), nullptr);
}

}   // namespace
