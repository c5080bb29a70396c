#pragma once
// YScrollBar: a bar with arrows and a knob that scrolls its target view.
// The value runs over a range (the knob's position); small steps come from
// the arrows, large steps from clicks beside the knob, and the proportion
// (the visible part of the whole, 0 to 1) sizes a proportional knob.
// Changing the value calls ValueChanged, which scrolls the target; the
// target scrolling by itself moves the knob.
//
// How every bar of the system looks comes from the scroll bar settings the
// display server keeps (get_scroll_bar_info / set_scroll_bar_info): a
// proportional or fixed knob, one or two arrows at each end, the knob's
// style (0 flat, 1 dots, 2 lines) and its minimum size.

#include "Control.h"
#include "View.h"

#include <ground/Status.h>

class YMessageRunner;

// The settings record: 12 bytes, host byte order.
struct scroll_bar_info {
    bool proportional;
    bool double_arrows;
    int32 knob;            // 0 flat, 1 dots, 2 lines
    int32 min_knob_size;   // in pixels
};
static_assert(sizeof(scroll_bar_info) == 12, "scroll_bar_info is 12 bytes");

// The settings in force; without a display server the factory settings
// (proportional, double arrows, dots, 15) and Y_NO_INIT.
status_t get_scroll_bar_info(scroll_bar_info* info);
// Y_BAD_VALUE for a knob style outside 0-2 or a minimum size outside 4-256.
status_t set_scroll_bar_info(scroll_bar_info* info);

inline constexpr float Y_V_SCROLL_BAR_WIDTH = 14.0f;
inline constexpr float Y_H_SCROLL_BAR_HEIGHT = 14.0f;

class YScrollBar : public YView {
public:
    YScrollBar(YRect frame, const char* name, YView* target, float min, float max,
        orientation posture);
    explicit YScrollBar(YMessage* archive);
    ~YScrollBar() override;

    // "_range" (point: min, max), "_steps" (point: small, large), "_val"
    // (float), "_orient" (int32), "_prop" (float).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void MessageReceived(YMessage* message) override;
    void FrameResized(float width, float height) override;
    void GetPreferredSize(float* width, float* height) override;

    // Scrolls the target to the new value (the default).
    virtual void ValueChanged(float newValue);

    // Clamped to the range; calls ValueChanged when it changes.
    void SetValue(float value);
    float Value() const { return fValue; }
    void SetProportion(float proportion);   // clamped to 0 .. 1
    float Proportion() const { return fProportion; }
    // max < min is taken as min .. min; the value is clamped into it.
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    void SetSteps(float smallStep, float largeStep);
    void GetSteps(float* smallStep, float* largeStep) const;
    void SetTarget(YView* target);
    void SetTarget(const char* targetName);
    YView* Target() const { return fTarget; }
    orientation Orientation() const { return fOrientation; }

    // Reads the settings again (the bar does so when attached).
    void UpdateSettings();

    // Geometry for drawing and tests, in the bar's coordinates: the trough
    // between the arrows and the knob in it.
    YRect TroughRect() const;
    YRect KnobRect() const;

private:
    friend class YView;
    enum class Part { kNone, kArrowDown, kArrowUp, kPageDown, kPageUp, kKnob };

    Part PartAt(YPoint where) const;
    YRect ArrowRect(int32 index) const;   // 0 .. 3, along the bar
    int32 ArrowCount() const { return fInfo.double_arrows ? 4 : 2; }
    Part ArrowPart(int32 index) const;
    void DrawArrow(YRect rect, bool towardsMin, bool pressed);
    void DrawKnob(YRect rect);
    void MoveKnob(float value);
    void StepPart(Part part);
    void Unlink();
    void TargetScrolled(float value);

    YView* fTarget = nullptr;
    orientation fOrientation;
    float fMin;
    float fMax;
    float fValue = 0;
    float fSmallStep = 1;
    float fLargeStep = 10;
    float fProportion = 0;
    scroll_bar_info fInfo;
    Part fPressed = Part::kNone;
    bool fPressedInside = false;
    float fGrabOffset = 0;   // pointer to knob start, while dragging
    YPoint fPressPoint;
    int32 fRepeatTicks = 0;
    YMessageRunner* fRepeater = nullptr;   // steps while an arrow is held
    bool fSettingTarget = false;
};
