/*
 * Shows mixer levels, mutes and the recording source as controls, and turns the messages of those
 * controls into calls on the two audio streams. Attaching the view first reads the devices into
 * fDevices and then builds the controls from those values. After that, state moves both ways: a
 * level or mute message updates the cached device and is passed on, while each pulse reads the
 * streams back and corrects what differs from the cache. The recording source is cached by that
 * poll alone, not by the click. Drawing puts a fixed diagram under the slider labels, with
 * coordinates that must agree with the chosen layout.
 */
#include "TSoundView.h"

#include "SoundPictures.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Used for the view's own colours, the fill in Draw and the patch behind box titles. These have to
// stay equal, or the patches would show as rectangles of another shade.
const rgb_color kViewColor = make_color(216, 216, 216);

// A mono device has one level, so the left value stands for both halves wherever the cache is
// filled or sent.
bool is_mono(int32 device)
{
    return device == AUDIO_LOOPBACK_DEVICE || device == AUDIO_SPEAKER_DEVICE;
}

// The device a slider code sets, and whether it is the right half.
bool device_of_level_code(uint32 code, int32* device, bool* right)
{
    // Indexed by pairs of slider codes, so the order must follow the enum: CD, DAC, Line In, gain,
    // master, with each left code directly before its right one.
    static const int32 kStereo[] = {AUDIO_CD_DEVICE, AUDIO_DAC_DEVICE, AUDIO_LINE_IN_DEVICE, AUDIO_ADC_GAIN_DEVICE,
        AUDIO_MASTER_DEVICE};
    // kGainRight is 15: (15 - 8) / 2 gives index 3, the ADC gain, and the remainder 1 marks the
    // right half.
    if (code >= kCDLeft && code <= kMasterRight) {
        *device = kStereo[(code - kCDLeft) / 2];
        *right = (code - kCDLeft) % 2 == 1;
        return true;
    }
    if (code == kSpeakerLevel || code == kLoopbackLevel) {
        *device = code == kSpeakerLevel ? AUDIO_SPEAKER_DEVICE : AUDIO_LOOPBACK_DEVICE;
        *right = false;
        return true;
    }
    // The outputs are left untouched when the code belongs to no slider.
    return false;
}

// Relies on the mute codes being consecutive and in the table's order: kMuteSpeaker, 6, gives
// index 5. Any other code gives -1, which the caller takes as "not a mute".
int32 device_of_mute_code(uint32 code)
{
    static const int32 kDevices[] = {AUDIO_CD_DEVICE, AUDIO_DAC_DEVICE, AUDIO_LINE_IN_DEVICE, AUDIO_ADC_GAIN_DEVICE,
        AUDIO_MASTER_DEVICE, AUDIO_SPEAKER_DEVICE, AUDIO_LOOPBACK_DEVICE};
    return code >= kMuteCD && code <= kMuteLoopback ? kDevices[code - kMuteCD] : -1;
}

// Sends a bare request and does not look at the result. Nothing in the view changes here; new
// levels reach the controls through a later Poll.
void send_to_server(uint32 code)
{
    YMessenger server(AUDIO_SERVER_SIGNATURE);
    YMessage request(code);
    server.SendMessage(&request);
}

}   // namespace

// An unknown type gets the full layout, and so does the 0 that the application passes when the
// system information cannot be read.
SoundLayout sound_layout_for_platform(int32 platform)
{
    return platform == 1 ? SoundLayout::Compact : platform == 2 ? SoundLayout::Second : SoundLayout::Full;
}

// Creates no controls, because their starting values are read only on attachment. The pulse flag
// is what makes Pulse, and with it Poll, run.
TSoundView::TSoundView(YRect frame, int32 platform)
    : YView(frame, "SoundView", Y_FOLLOW_ALL,
          Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS | Y_FULL_UPDATE_ON_RESIZE),
      fJack(make_jack_picture()), fLayout(sound_layout_for_platform(platform))
{
}

TSoundView::~TSoundView() = default;

void TSoundView::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetViewColor(kViewColor);
    SetLowColor(kViewColor);
    // Must run before BuildLayout, which hands these cached levels and flags to the new sliders.
    // Devices without a control in this layout are read as well.
    for (int32 device : {0, 1, 2, 4, 5, 6, 3}) {
        Device& d = fDevices[device];
        float right = 0;
        fDAC.GetVolume(device, &d.left, &right, &d.enabled);
        d.right = is_mono(device) ? d.left : right;
    }
    // No real source is negative, so the first Poll that reads one finds a difference and marks
    // its radio button.
    fSource = -1;
    BuildLayout();
}

// The view is passed to the slider as the one to receive its codes. The mute box shows the
// opposite of the cached flag, hence !d.enabled; a muteCode of -1 gives a slider without a box.
void TSoundView::AddStereo(int32 device, YPoint where, const char* label, int32 leftCode, int32 rightCode,
    int32 muteCode)
{
    const Device& d = fDevices[device];
    fStereo[device]
        = std::make_unique<TStereoSlider>(where, label, d.left, d.right, this, leftCode, rightCode, muteCode, !d.enabled);
}

void TSoundView::AddMono(int32 device, YPoint where, const char* label, int32 code, int32 muteCode)
{
    const Device& d = fDevices[device];
    fMono[device] = std::make_unique<TMonoSlider>(where, label, d.left, this, code, muteCode, !d.enabled);
}

// The four radio buttons, placed in the order given (codes 20-23), each
// `step` below the one before.
void TSoundView::AddRadios(YPoint first, float width, float height, float step, const uint32* order)
{
    for (int i = 0; i < 4; i++) {
        YRect frame(first.x, first.y + step * float(i), first.x + width, first.y + step * float(i) + height);
        const char* name = "";
        const char* label = "";
        YRadioButton** slot = nullptr;
        switch (order[i]) {
        case kSourceCD: name = label = "CD"; slot = &fCD; break;
        case kSourceLineIn:
            name = "Line In";
            // Only the visible label differs in the compact layout; the control's name stays "Line
            // In".
            label = fLayout == SoundLayout::Compact ? "Aux" : "Line In";
            slot = &fLineIn;
            break;
        case kSourceMic: name = label = "Mic"; slot = &fMic; break;
        default: name = label = "Mic+20dB"; slot = &fMicBoosted; break;
        }
        *slot = new YRadioButton(frame, name, label, new YMessage(order[i]));
        AddChild(*slot);
        (*slot)->SetTarget(this);
    }
}

void TSoundView::AddButtons(YPoint revert, YPoint defaults, float width)
{
    // Wide enough for "Defaults" whole in the buttons' font (the face and
    // the label's margins take 14 pixels); the second button moves along.
    float need = std::ceil(YFont(yeb_plain_font).StringWidth("Defaults")) + 16;
    // With a need of 70 in the full layout, the second button moves from x 83 to 12 + 70 + 4 = 86,
    // which keeps a gap of 4 between the two. Both buttons then take the wider size.
    if (need > width) {
        defaults.x = std::max(defaults.x, revert.x + need + 4);
        width = need;
    }
    fRevertButton = new YButton(YRect(revert.x, revert.y, revert.x + width, revert.y + 16), "Revert", "Revert",
        new YMessage(uint32(kRevert)));
    fDefaultsButton = new YButton(YRect(defaults.x, defaults.y, defaults.x + width, defaults.y + 16), "Defaults",
        "Defaults", new YMessage(uint32(kDefaults)));
    for (YButton* button : {fRevertButton, fDefaultsButton}) {
        AddChild(button);
        button->SetTarget(this);
    }
}

// A device that a layout leaves out keeps a null slider pointer, which Poll and Draw test for. The
// positions here belong with the boxes of DrawDiagram: a slider moved here needs its box moved
// there.
void TSoundView::BuildLayout()
{
    static const uint32 kUsualOrder[] = {kSourceCD, kSourceLineIn, kSourceMic, kSourceMicBoost};
    static const uint32 kCompactOrder[] = {kSourceMic, kSourceMicBoost, kSourceCD, kSourceLineIn};
    switch (fLayout) {
    case SoundLayout::Full:
        AddButtons(YPoint(12, 10), YPoint(83, 10), 63);
        AddRadios(YPoint(33, 74), 72, 16, 30, kUsualOrder);
        AddStereo(AUDIO_DAC_DEVICE, YPoint(192, 38), "DAC", kDACLeft, kDACRight, kMuteDAC);
        AddStereo(AUDIO_CD_DEVICE, YPoint(252, 38), "CD", kCDLeft, kCDRight, kMuteCD);
        AddStereo(AUDIO_LINE_IN_DEVICE, YPoint(312, 38), "Line In", kLineInLeft, kLineInRight, kMuteLineIn);
        AddStereo(AUDIO_ADC_GAIN_DEVICE, YPoint(25, 236), nullptr, kGainLeft, kGainRight, kMuteGain);
        AddMono(AUDIO_LOOPBACK_DEVICE, YPoint(105, 236), nullptr, kLoopbackLevel, kMuteLoopback);
        AddMono(AUDIO_SPEAKER_DEVICE, YPoint(202, 236), nullptr, kSpeakerLevel, kMuteSpeaker);
        AddStereo(AUDIO_MASTER_DEVICE, YPoint(302, 236), nullptr, kMasterLeft, kMasterRight, kMuteMaster);
        break;
    case SoundLayout::Second:
        AddRadios(YPoint(31, 246), 72, 16, 30, kUsualOrder);
        AddButtons(YPoint(14, 394), YPoint(72, 394), 52);
        AddStereo(AUDIO_DAC_DEVICE, YPoint(72, 38), "DAC", kDACLeft, kDACRight, kMuteDAC);
        AddStereo(AUDIO_CD_DEVICE, YPoint(138, 38), "CD", kCDLeft, kCDRight, kMuteCD);
        AddStereo(AUDIO_LINE_IN_DEVICE, YPoint(204, 38), "Line In", kLineInLeft, kLineInRight, kMuteLineIn);
        AddMono(AUDIO_LOOPBACK_DEVICE, YPoint(270, 38), "Mic", kLoopbackLevel, kMuteLoopback);
        AddStereo(AUDIO_ADC_GAIN_DEVICE, YPoint(151, 236), nullptr, kGainLeft, kGainRight, kMuteGain);
        AddMono(AUDIO_SPEAKER_DEVICE, YPoint(232, 236), nullptr, kSpeakerLevel, kMuteSpeaker);
        AddStereo(AUDIO_MASTER_DEVICE, YPoint(313, 236), nullptr, kMasterLeft, kMasterRight, kMuteMaster);
        break;
    case SoundLayout::Compact:
        AddButtons(YPoint(12, 10), YPoint(71, 10), 51);
        AddRadios(YPoint(33, 68), 72, 11, 26, kCompactOrder);
        fFeedthrough = new YCheckBox(YRect(33, 187, 33 + 132, 187 + 11), "Loopback", "Feedthrough to output",
            new YMessage(uint32(kMuteLoopback)));
        // Checked means enabled, the reverse of a mute box, though its message is the same
        // kMuteLoopback toggle.
        fFeedthrough->SetValue(fDevices[AUDIO_LOOPBACK_DEVICE].enabled ? Y_CONTROL_ON : Y_CONTROL_OFF);
        AddChild(fFeedthrough);
        fFeedthrough->SetTarget(this);
        // The -1 leaves the gain without a mute box in this layout, so its enabled flag is still
        // polled but has nowhere to show.
        AddStereo(AUDIO_ADC_GAIN_DEVICE, YPoint(160, 27), nullptr, kGainLeft, kGainRight, -1);
        AddStereo(AUDIO_DAC_DEVICE, YPoint(250, 27), nullptr, kDACLeft, kDACRight, kMuteDAC);
        AddMono(AUDIO_SPEAKER_DEVICE, YPoint(320, 27), nullptr, kSpeakerLevel, kMuteSpeaker);
        break;
    }
}

// Flips the cached flag instead of reading the box, since the message carries no state. If the
// device does not end up in that state, the next successful Poll finds the difference and sets the
// box back.
void TSoundView::ToggleMute(int32 device)
{
    Device& d = fDevices[device];
    d.enabled = !d.enabled;
    fDAC.EnableDevice(device, d.enabled);
}

// A slider message brings one half, but SetVolume takes both, so the other comes from the cache.
// With the DAC at 0.25 and 0.75, a left message of 0 sends 0 and 0.75.
void TSoundView::SetHalf(int32 device, bool right, float value)
{
    Device& d = fDevices[device];
    if (is_mono(device)) {
        d.left = d.right = value;
        fDAC.SetVolume(device, value, value);
        return;
    }
    (right ? d.right : d.left) = value;
    fDAC.SetVolume(device, d.left, d.right);
}

// Compares with the source and boost last seen by Poll and does not update them itself. A repeated
// choice is therefore dropped only once a poll has confirmed the first; until then it is sent
// again.
void TSoundView::ChooseSource(int32 source, bool boost)
{
    if (source != AUDIO_INPUT_MICROPHONE) {
        if (fSource != source) {
            fADC.SetADCInput(source);
            // The boost belongs to the microphone, so leaving that input also turns it off.
            fADC.BoostMic(false);
        }
        return;
    }
    if (fSource == AUDIO_INPUT_MICROPHONE && fMicBoost == boost)
        return;
    // Also reached when only the boost differs, as on going from "Mic+20dB" to "Mic"; the input is
    // then set to the same source again.
    fADC.BoostMic(boost);
    fADC.SetADCInput(AUDIO_INPUT_MICROPHONE);
}

void TSoundView::MessageReceived(YMessage* message)
{
    uint32 code = message->what;
    int32 device = -1;
    bool right = false;
    float value = 0;
    // The three groups of codes do not overlap, so the order of the tests does not matter. The -1
    // left in device by a failed mute lookup is overwritten by the level lookup when that one
    // succeeds.
    if ((device = device_of_mute_code(code)) >= 0) {
        ToggleMute(device);
    } else if (device_of_level_code(code, &device, &right)) {
        // A level message without a float "value" is dropped, leaving both cache and device as
        // they were.
        if (message->FindFloat("value", &value) == Y_OK)
            SetHalf(device, right, value);
    } else if (code == kSourceCD) {
        ChooseSource(AUDIO_INPUT_CD, false);
    } else if (code == kSourceLineIn) {
        ChooseSource(AUDIO_INPUT_LINE_IN, false);
    } else if (code == kSourceMic) {
        ChooseSource(AUDIO_INPUT_MICROPHONE, false);
    } else if (code == kSourceMicBoost) {
        ChooseSource(AUDIO_INPUT_MICROPHONE, true);
    } else if (code == kRevert) {
        send_to_server(AUDIO_LOAD_SETTINGS);
    } else if (code == kDefaults) {
        send_to_server(AUDIO_DEFAULT_SETTINGS);
    } else {
        YView::MessageReceived(message);
    }
}

void TSoundView::Pulse()
{
    Poll();
}

// Compares each device with the cache and touches a slider only on a difference, so an idle pulse
// sends no level messages back. A device that cannot be read keeps its last shown state.
void TSoundView::Poll()
{
    for (int32 device = 0; device < AUDIO_DEVICE_COUNT; device++) {
        TStereoSlider* stereo = fStereo[device].get();
        TMonoSlider* mono = fMono[device].get();
        if (stereo == nullptr && mono == nullptr)
            continue;
        float left = 0, right = 0;
        bool enabled = true;
        if (fDAC.GetVolume(device, &left, &right, &enabled) != Y_OK)
            continue;
        Device& d = fDevices[device];
        if (mono != nullptr) {
            if (left != d.left) {
                // Stored before SetValue, whose message comes back through SetHalf and then sends
                // the same level again.
                d.left = d.right = left;
                mono->SetValue(left);
            }
        } else {
            // Compared before the cache is overwritten. If the master went to 0 and 1 elsewhere
            // and only the left were stored first, the left slider's message would send 0 with the
            // old right level and undo the other half of the change.
            bool leftChanged = left != d.left, rightChanged = right != d.right;
            // Both stored first, so that each half's message sets both new levels.
            d.left = left;
            d.right = right;
            if (leftChanged)
                stereo->SetLeft(left);
            if (rightChanged)
                stereo->SetRight(right);
        }
        if (enabled != d.enabled) {
            d.enabled = enabled;
            if (mono != nullptr)
                mono->SetMute(!enabled);
            else
                stereo->SetMute(!enabled);
        }
    }
    // In the compact layout the loopback device has no slider, so the loop above skips it and its
    // flag is read here. The cache is refreshed too, because ToggleMute inverts that value.
    if (fFeedthrough != nullptr) {
        float left = 0, right = 0;
        bool enabled = true;
        if (fDAC.GetVolume(AUDIO_LOOPBACK_DEVICE, &left, &right, &enabled) == Y_OK) {
            fDevices[AUDIO_LOOPBACK_DEVICE].enabled = enabled;
            fFeedthrough->SetValue(enabled ? Y_CONTROL_ON : Y_CONTROL_OFF);
        }
    }
    int32 source = -1;
    if (fADC.ADCInput(&source) != Y_OK)
        return;
    bool boost = fADC.IsMicBoosted();
    // A negative source is ignored, which keeps -1 free to mean "not seen yet". The boost is
    // compared as well, since the two microphone buttons share one source.
    if (source >= 0 && (source != fSource || boost != fMicBoost)) {
        fSource = source;
        fMicBoost = boost;
        ShowSource();
    }
}

// Only switches a button on; clearing the previous one is left to the radio buttons, which are all
// children of this view.
void TSoundView::ShowSource()
{
    YRadioButton* on = SourceButton(fSource, fMicBoost);
    if (on != nullptr)
        on->SetValue(Y_CONTROL_ON);
}

// ---- drawing

void TSoundView::DrawBox(YRect box, const char* title)
{
    SetHighColor(255, 255, 255);
    StrokeRect(box.OffsetByCopy(1, 1));
    SetHighColor(100, 100, 100);
    StrokeRect(box);
    SetFont(yeb_bold_font);
    SetFontSize(12);
    float width = StringWidth(title);
    float x = float(int(box.left + (box.Width() - width) / 2));
    SetHighColor(kViewColor);
    FillRect(YRect(x - 3, box.top - 9, x + width + 2, box.top + 3));
    SetHighColor(0, 0, 0);
    DrawString(title, YPoint(x, box.top + 5));
}

// The tip lies exactly on `to`. From (40, 196) to (40, 210) d is -5, so the head's base is at y
// 205, from x 37 to 43. Any line whose ends differ in x gets a sideways head.
void TSoundView::DrawArrow(YPoint from, YPoint to)
{
    SetHighColor(0, 0, 0);
    StrokeLine(from, to);
    // The head: a small triangle pointing along the line's main direction.
    if (from.x == to.x) {
        float d = to.y > from.y ? -5 : 5;
        FillTriangle(to, YPoint(to.x - 3, to.y + d), YPoint(to.x + 3, to.y + d));
    } else {
        float d = to.x > from.x ? -5 : 5;
        FillTriangle(to, YPoint(to.x + d, to.y - 3), YPoint(to.x + d, to.y + 3));
    }
}

void TSoundView::DrawText(const char* text, YPoint where, float size)
{
    SetFont(yeb_bold_font);
    SetFontSize(size);
    SetHighColor(0, 0, 0);
    DrawString(text, where);
}

// A box is at least its title's width + 10 wide, so that its top edge
// shows on both sides of the title's gap; an arrow into a box's top from
// above stops short of the title, whose letters reach 4 above that edge
// (the boxes of the lower row have their tops at 216).
constexpr float kAboveTitle = 210;

void TSoundView::DrawDiagram()
{
    switch (fLayout) {
    case SoundLayout::Full:
        DrawBox(YRect(20, 56, 120, 195), "Input Source");
        DrawBox(YRect(180, 8, 357, 200), "Output Mix");
        DrawBox(YRect(12, 216, 70, 396), "Gain");
        DrawBox(YRect(81, 216, 157, 396), "Loopback");
        DrawBox(YRect(183, 216, 249, 396), "Speaker");
        DrawBox(YRect(288, 216, 346, 396), "Master");
        // Source to gain to the converter; the gain also loops back into
        // the mix; the mix to the master, the speaker and the outlets.
        DrawArrow(YPoint(40, 196), YPoint(40, kAboveTitle));
        DrawArrow(YPoint(41, 397), YPoint(41, 414));
        DrawText("ADC", YPoint(30, 428));
        // Arrows between neighbouring boxes start one pixel past the first and stop two short of
        // the next: here the edges are at 70 and 81.
        DrawArrow(YPoint(71, 300), YPoint(79, 300));
        DrawArrow(YPoint(158, 300), YPoint(181, 300));
        DrawText("DAC", YPoint(140, 120));
        DrawArrow(YPoint(164, 116), YPoint(178, 116));
        DrawArrow(YPoint(317, 201), YPoint(317, kAboveTitle));
        DrawArrow(YPoint(216, 397), YPoint(216, 414));
        DrawText("Speaker", YPoint(195, 428));
        DrawBitmap(fJack.get(), YPoint(252, 404));
        DrawText("Line Out", YPoint(256, 435), 9);
        DrawText("Phones", YPoint(316, 435), 9);
        DrawArrow(YPoint(317, 397), YPoint(317, 403));
        break;
    case SoundLayout::Second:
        DrawBox(YRect(60, 8, 310, 200), "Levels");
        DrawBox(YRect(18, 228, 115, 380), "Input Source");
        DrawBox(YRect(138, 216, 196, 396), "Input");
        DrawBox(YRect(215, 216, 281, 396), "Speaker");
        DrawBox(YRect(297, 216, 361, 396), "Output");
        DrawArrow(YPoint(116, 300), YPoint(136, 300));
        DrawArrow(YPoint(167, 397), YPoint(167, 414));
        DrawText("ADC", YPoint(156, 428));
        DrawArrow(YPoint(248, 201), YPoint(248, kAboveTitle));
        // Two arrows form a bend: right from the "Levels" box to x 329, the middle of the "Output"
        // box, then down to it.
        DrawArrow(YPoint(311, 100), YPoint(329, 100));
        DrawArrow(YPoint(329, 100), YPoint(329, kAboveTitle));
        DrawArrow(YPoint(248, 397), YPoint(248, 414));
        DrawText("Speaker", YPoint(226, 428));
        DrawArrow(YPoint(329, 397), YPoint(329, 414));
        DrawText("Line Out", YPoint(306, 428));
        break;
    case SoundLayout::Compact:
        DrawBox(YRect(22, 52, 117, 172), "Source");
        // The boxes end above the "Feedthrough to output" box at y 187.
        DrawBox(YRect(148, 12, 200, 184), "Input");
        DrawBox(YRect(238, 12, 292, 184), "Output");
        DrawBox(YRect(300, 12, 366, 184), "Speaker");
        DrawArrow(YPoint(118, 110), YPoint(146, 110));
        DrawArrow(YPoint(201, 110), YPoint(236, 110));
        DrawArrow(YPoint(293, 110), YPoint(298, 110));
        break;
    }
}

// Repaints everything, whatever rectangle is asked for. The labels come last so that neither the
// fill nor the diagram covers them.
void TSoundView::Draw(YRect)
{
    SetHighColor(kViewColor);
    FillRect(Bounds());
    DrawDiagram();
    for (int32 device = 0; device < AUDIO_DEVICE_COUNT; device++) {
        if (fStereo[device])
            fStereo[device]->DrawLabels();
        if (fMono[device])
            fMono[device]->DrawLabel();
    }
}
