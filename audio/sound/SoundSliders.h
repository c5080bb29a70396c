#pragma once
// The level controls of the Sound window: a vertical slider view with a
// drawn track and knob, and the owners that place one (mono) or a split
// pair (stereo) of them with a label and a "Mute" box on a parent view.
// Each change of a value goes at once, as a message with the float
// "value", to the target's MessageReceived.

#include "Bitmap.h"
#include "CheckBox.h"
#include "View.h"

#include <memory>
#include <string>

class TSliderView : public YView {
public:
    enum Kind : int32 { kMono = 0, kLeft = 1, kRight = 2 };

    TSliderView(YPoint where, const char* name, float value, YHandler* target, int32 code, int32 kind);
    ~TSliderView() override;

    void SetPartner(TSliderView* partner) { fPartner = partner; }
    TSliderView* Partner() const { return fPartner; }
    // Draws the split line into the knob picture (once).
    void MarkSplit();

    float Value() const { return fValue; }
    // Clamps, stores, reports to the target and, linked, sets the partner.
    void SetValue(float value, bool linked);
    // The label centred over the 28-pixel slider, on the parent.
    void DrawLabel(const char* label);
    // The knob's top edge in the picture for the current value.
    float KnobTop() const;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;

private:
    void Compose();

    int32 fCode;
    TSliderView* fPartner = nullptr;
    float fValue;
    YHandler* fTarget;
    int32 fKind;
    float fXOffset;
    std::unique_ptr<YBitmap> fTrack;
    std::unique_ptr<YBitmap> fKnob;
    YView* fDrawing = nullptr;
    std::unique_ptr<YBitmap> fOffscreen;
    bool fSplitMarked = false;
};

class TMonoSlider {
public:
    TMonoSlider(YPoint where, const char* label, float value, YView* parent, int32 code, int32 muteCode, bool muted);
    virtual ~TMonoSlider();
    virtual void SetValue(float value);
    virtual void SetMute(bool muted);
    virtual void DrawLabel();

    TSliderView* View() const { return fView; }
    YCheckBox* MuteBox() const { return fMute; }

private:
    TSliderView* fView;
    YCheckBox* fMute = nullptr;
    std::string fLabel;
    bool fHasLabel;
};

class TStereoSlider {
public:
    TStereoSlider(YPoint where, const char* label, float left, float right, YView* parent, int32 leftCode,
        int32 rightCode, int32 muteCode, bool muted);
    virtual ~TStereoSlider();
    virtual void SetRight(float value);
    virtual void SetLeft(float value);
    virtual void SetMute(bool muted);
    virtual void DrawLabels();

    TSliderView* LeftView() const { return fLeft; }
    TSliderView* RightView() const { return fRight; }
    YCheckBox* MuteBox() const { return fMute; }

private:
    TSliderView* fRight;
    TSliderView* fLeft;
    YCheckBox* fMute = nullptr;
    std::string fLabel;
    bool fHasLabel;
};

// The "Mute" box every slider owner places below its slider (none for
// mute code -1), shared by both owners.
YCheckBox* make_mute_box(YPoint where, const char* label, YView* parent, int32 muteCode, bool muted);
