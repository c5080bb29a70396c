#pragma once
// The inkjet dialogs' own controls: three sliders (a percentage, the
// options dialog's quality, the colour adjustment), the disclosure
// triangle that opens the page setup's advanced panel, and a clickable
// text that lights up under the pointer or with the focus.

#include "Control.h"
#include "Slider.h"

#include <ground/Types.h>

class YFont;

namespace inkara {

// The window that follows a quality slider while it moves.
class QualityFollower {
public:
    virtual ~QualityFollower() = default;
    virtual void QualityChanged(int32 value) = 0;
};

// The dialogs' slider set-up: triangular thumb, following the left and
// top sides, drawing, frame events and keyboard navigation.
inline constexpr uint32 kSliderResizing = 0x1212;
inline constexpr uint32 kSliderFlags = 0x26000000;

// Shows its value as a percentage: " 50%".
class SSlider : public YSlider {
public:
    SSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
        int32 maxValue, thumb_style thumb = Y_TRIANGLE_THUMB, uint32 resizingMode = kSliderResizing,
        uint32 flags = kSliderFlags);
    ~SSlider() override;
    const char* ValueText() override;

private:
    char* fText;
};

// Tells its window (a QualityFollower) of every value it takes.
class QSlider : public YSlider {
public:
    QSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
        int32 maxValue, thumb_style thumb = Y_TRIANGLE_THUMB, uint32 resizingMode = kSliderResizing,
        uint32 flags = kSliderFlags);
    ~QSlider() override;
    const char* ValueText() override;
};

// A colour adjustment from -25 to 25 on a bar of the colour's own.
class ColorSlider : public YSlider {
public:
    ColorSlider(YMessage* message, rgb_color barColor);
    ~ColorSlider() override;
    void AttachedToWindow() override;
    const char* ValueText() override;
};

// A disclosure triangle with a label: pointing right when closed (0),
// down when open (1); it turns in 100 steps when clicked.
class MSpinButton : public YControl {
public:
    MSpinButton(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    ~MSpinButton() override;

    status_t Archive(YMessage* into, bool deep = true) const override;
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void GetPreferredSize(float* width, float* height) override;
    void SetValue(int32 value) override;
    status_t Invoke(YMessage* message = nullptr) override;
    virtual int32 GetValue() const;

    // The triangle's vertices at `angle` degrees (0 right, 90 down).
    void TriangleAt(float angle, YPoint points[3]) const;
    YRect TriangleFrame() const { return fTriangleFrame; }
    float TriangleWidth() const { return fTriangleWidth; }
    // The angles the last change passed through, first and last (tests).
    float FirstAngle() const { return fFirstAngle; }
    float LastAngle() const { return fLastAngle; }
    int32 Frames() const { return fFrames; }

private:
    void DrawTriangle(float angle);
    void Animate(bool opening);

    float fTriangleWidth = 0;
    float fBaseline = 0;
    float fSize = 0;
    YRect fTriangleFrame {0, 0, -1, -1};
    float fFirstAngle = 0;
    float fLastAngle = 0;
    int32 fFrames = 0;
};

// A text that invokes when clicked; highlighted under the pointer or with
// the focus.
class StringControl : public YControl {
public:
    StringControl(YRect frame, const char* name, const char* label, YMessage* message,
        const rgb_color* highlight = nullptr, const rgb_color* normal = nullptr, const YFont* font = nullptr,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP, uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE);
    ~StringControl() override;

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MakeFocus(bool focus = true) override;
    void GetPreferredSize(float* width, float* height) override;
    void SetEnabled(bool enabled) override;

    bool Hovered() const { return fHovered; }
    YPoint TextOrigin() const { return fTextOrigin; }

private:
    YFont* fFont;
    YPoint fTextOrigin;
    rgb_color* fNormal;
    rgb_color* fHighlight;
    bool fEnabled = true;
    bool fHovered = false;
    bool fFocused = false;
};

}   // namespace inkara
