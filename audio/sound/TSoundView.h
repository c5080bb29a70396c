#pragma once
// The Sound window's view: the mixer's sliders, mute boxes, the recording
// source and the diagram of the signal path behind them, in one of three
// layouts chosen by the machine's platform type. Levels, mutes, the source
// and the microphone boost are read and set through the stream library;
// every change made elsewhere shows at the next pulse.

#include "SoundSliders.h"

#include "Button.h"
#include "CheckBox.h"
#include "RadioButton.h"
#include "View.h"

#include "stream/YAudioStream.h"

#include <memory>

// The view's message codes (the controls' and the sliders').
enum sound_view_code : uint32 {
    kMuteCD = 1,
    kMuteDAC = 2,
    kMuteLineIn = 3,
    kMuteGain = 4,
    kMuteMaster = 5,
    kMuteSpeaker = 6,
    kMuteLoopback = 7,
    kCDLeft = 8,
    kCDRight = 9,
    kDACLeft = 10,
    kDACRight = 11,
    kLineInLeft = 12,
    kLineInRight = 13,
    kGainLeft = 14,
    kGainRight = 15,
    kMasterLeft = 16,
    kMasterRight = 17,
    kSpeakerLevel = 18,
    kLoopbackLevel = 19,
    kSourceCD = 20,
    kSourceLineIn = 21,
    kSourceMic = 22,
    kSourceMicBoost = 23,
    kRevert = 24,
    kDefaults = 25,
};

// The three layouts: platform type 1 the compact one, 2 the second, any
// other the full one.
enum class SoundLayout { Full, Second, Compact };
SoundLayout sound_layout_for_platform(int32 platform);

class TSoundView : public YView {
public:
    TSoundView(YRect frame, int32 platform);
    ~TSoundView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void Pulse() override;
    void MessageReceived(YMessage* message) override;

    // The poll of every pulse: the server's state into the controls.
    void Poll();

    // The controls of a device (none when the layout lacks it).
    TStereoSlider* Stereo(int32 device) const { return fStereo[device].get(); }
    TMonoSlider* Mono(int32 device) const { return fMono[device].get(); }
    YCheckBox* Feedthrough() const { return fFeedthrough; }
    // The radio button of a source (AUDIO_INPUT_*; the microphone boosted or not).
    YRadioButton* SourceButton(int32 source, bool boost) const
    {
        return source == AUDIO_INPUT_CD ? fCD : source == AUDIO_INPUT_LINE_IN ? fLineIn : boost ? fMicBoosted : fMic;
    }

private:
    struct Device {
        float left = 0;
        float right = 0;
        bool enabled = true;
    };
    void BuildLayout();
    void AddStereo(int32 device, YPoint where, const char* label, int32 leftCode, int32 rightCode, int32 muteCode);
    void AddMono(int32 device, YPoint where, const char* label, int32 code, int32 muteCode);
    void AddRadios(YPoint first, float width, float height, float step, const uint32* order);
    void AddButtons(YPoint revert, YPoint defaults, float width);
    void ToggleMute(int32 device);
    void SetHalf(int32 device, bool right, float value);
    void ChooseSource(int32 source, bool boost);
    void ShowSource();
    void DrawDiagram();
    void DrawBox(YRect box, const char* title);
    void DrawArrow(YPoint from, YPoint to);
    void DrawText(const char* text, YPoint where, float size = 10);

    YDACStream fDAC;
    YADCStream fADC;
    std::unique_ptr<YBitmap> fJack;
    Device fDevices[AUDIO_DEVICE_COUNT];
    bool fMicBoost = false;
    int32 fSource = -1;
    std::unique_ptr<TStereoSlider> fStereo[AUDIO_DEVICE_COUNT];
    std::unique_ptr<TMonoSlider> fMono[AUDIO_DEVICE_COUNT];
    YCheckBox* fFeedthrough = nullptr;
    YRadioButton* fCD = nullptr;
    YRadioButton* fLineIn = nullptr;
    YRadioButton* fMic = nullptr;
    YRadioButton* fMicBoosted = nullptr;
    YButton* fRevertButton = nullptr;
    YButton* fDefaultsButton = nullptr;
    SoundLayout fLayout;
};
