#pragma once
// ScrollBar's view: four groups of drawn samples (arrow style, knob type,
// knob style, minimum knob size) chosen with the mouse or the keyboard;
// each change is applied system-wide at once.

#include "View.h"

class YBitmap;

class TScrollBarView : public YView {
public:
    TScrollBarView(YRect frame, const char* name);
    ~TScrollBarView() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focused = true) override;

    int16 FocusGroup() const { return fFocusGroup; }
    void SetSettings(bool proportional, bool doubleArrows, int16 knobStyle, int16 minKnobSize, int32 source);

    // The drawing of the samples.
    void DrawScrollBarSample(YRect rect, bool doubleArrows, bool proportional, int32 minKnobSize, int32 knobStyle);
    void DrawKnob(YRect rect, int32 style);
    void DrawKnobStyleSample(YRect rect, int32 style);
    void DrawMinKnobSizeSample();
    void DrawSelectionFrame(YRect rect, int16 mode);
    void DrawFocusMark(bool show);
    void DrawArrowStyleGroup(YRect box);
    void DrawKnobTypeGroup(YRect box);
    void DrawKnobStyleGroup(YRect box);
    void DrawMinKnobSizeGroup(YRect box);

private:
    void DrawGroupBorder(YRect box);
    void DrawCutTrough(YView* view, float l, float t, float r);
    void DrawArrow(bool left, YRect destination);

    bool fDoubleArrows = true;
    bool fProportional = true;
    int16 fKnobStyle = 1;
    int16 fFocusGroup = 0;
    int16 fMinKnobSize = 15;
    YBitmap* fArrowBitmap;
    YBitmap* fOffscreen;
    YView* fOffscreenView;   // owned by fOffscreen
};
