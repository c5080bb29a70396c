/*
 * Implements sliders that differ in the text they show for their value, a disclosure triangle and
 * a clickable text. The two controls compute their text positions when they are attached to a
 * window, since these depend on the view's height and the font, and drawing relies on them. A
 * change of the triangle's value runs its animation first, then stores the value and sends a
 * message that carries it.
 */
#include "Controls.h"

#include "ControlLook.h"
#include "Font.h"
#include "Window.h"
#include "YMessage.h"

#include <cmath>
#include <cstdio>

namespace inkara {

// ---- sliders

SSlider::SSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
    int32 maxValue, thumb_style thumb, uint32 resizingMode, uint32 flags)
    : YSlider(frame, name, label, message, minValue, maxValue, thumb, resizingMode, flags),
      fText(new char[8])
{
    fText[0] = '\0';
}

SSlider::~SSlider()
{
    delete[] fText;
}

// The text lives in the slider's own buffer and is overwritten by the next call. A value of 15
// gives " 15%", padded to three digits so that the width stays the same up to 100.
const char* SSlider::ValueText()
{
    snprintf(fText, 8, "%3d%%", int(Value()));
    return fText;
}

QSlider::QSlider(YRect frame, const char* name, const char* label, YMessage* message, int32 minValue,
    int32 maxValue, thumb_style thumb, uint32 resizingMode, uint32 flags)
    : YSlider(frame, name, label, message, minValue, maxValue, thumb, resizingMode, flags)
{
}

QSlider::~QSlider() = default;

// Shows no text, but uses the request for it to pass the current value to the window, if that is a
// QualityFollower. Code that asks for the text therefore has this side effect.
const char* QSlider::ValueText()
{
    YWindow* window = Window();
    if (window != nullptr && window->Lock()) {
        if (auto* follower = dynamic_cast<QualityFollower*>(window))
            follower->QualityChanged(Value());
        window->Unlock();
    }
    return nullptr;
}

// The range is even around 0, the neutral middle. The frame is empty, so the slider has to be
// given its size and place later.
ColorSlider::ColorSlider(YMessage* message, rgb_color barColor)
    : YSlider(YRect(0, 0, -1, -1), nullptr, nullptr, message, -25, 25, Y_TRIANGLE_THUMB, kSliderResizing,
          kSliderFlags)
{
    SetBarColor(barColor);
}

ColorSlider::~ColorSlider() = default;

void ColorSlider::AttachedToWindow()
{
    YSlider::AttachedToWindow();
}

const char* ColorSlider::ValueText()
{
    return nullptr;
}

// ---- the disclosure triangle

namespace {

constexpr rgb_color kTriangleColor = {0, 100, 200, 255};
constexpr int32 kAnimationFrames = 100;

}   // namespace

MSpinButton::MSpinButton(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

MSpinButton::~MSpinButton() = default;

status_t MSpinButton::Archive(YMessage* into, bool deep) const
{
    return YControl::Archive(into, deep);
}

int32 MSpinButton::GetValue() const
{
    return Value();
}

// Derives all measures from the view's height, then resizes the view. ResizeToPreferred has to
// come last because GetPreferredSize adds fTriangleWidth.
void MSpinButton::AttachedToWindow()
{
    YWindow* window = Window();
    bool locked = window != nullptr && window->Lock();
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    // DrawTriangle and Draw erase with the low colour, so it has to match the background taken
    // from the parent.
    SetLowColor(ViewColor());
    SetFont(yeb_plain_font);
    fSize = Bounds().Height();
    font_height height;
    yeb_plain_font->GetHeight(&height);
    // Centres the line of text in the height. With a height of 20, an ascent of 10 and a descent
    // of 4 the baseline is at (20 - 14) * 0.5 + 10 = 13.
    fBaseline = (fSize - (height.ascent + height.descent)) * 0.5f + height.ascent;
    fTriangleWidth = fSize * 1.1f;
    fTriangleFrame = YRect(0, 0, fSize, fSize);
    if (locked)
        window->Unlock();
    YControl::AttachedToWindow();
    ResizeToPreferred();
}

void MSpinButton::GetPreferredSize(float* width, float* height)
{
    const char* label = Label();
    *width = (label != nullptr ? yeb_plain_font->StringWidth(label) : 0) + fTriangleWidth;
    *height = Bounds().Height();
}

// Places three corners 120 degrees apart on a circle. As y grows downwards, angle 0 points right
// (closed) and 90 points down (open). With fSize 20 the centre is 10.5 and the radius 5, so the
// first corner is at (15.5, 10.5) for 0 and at (10.5, 15.5) for 90.
void MSpinButton::TriangleAt(float angle, YPoint points[3]) const
{
    float centre = fSize * 0.5f + 0.5f;
    float radius = fSize * 0.25f;
    for (int i = 0; i < 3; i++) {
        double a = (angle + 120.0 * i) * M_PI / 180.0;
        points[i] = YPoint(float(centre + radius * std::cos(a)), float(centre + radius * std::sin(a)));
    }
}

void MSpinButton::DrawTriangle(float angle)
{
    // Clears the whole square first, or the triangle of the previous animation step would remain
    // visible. The high colour is changed afterwards, so callers have to set their own again.
    SetHighColor(LowColor());
    FillRect(fTriangleFrame);
    YPoint p[3];
    TriangleAt(angle, p);
    SetHighColor(kTriangleColor);
    FillTriangle(p[0], p[1], p[2]);
}

void MSpinButton::Draw(YRect)
{
    YRect bounds = Bounds();
    SetHighColor(0, 0, 0, 255);
    if (const char* label = Label())
        DrawString(label, YPoint(fTriangleWidth, fBaseline));
    DrawTriangle(GetValue() == 1 ? 90 : 0);
    YPoint left(fTriangleWidth, bounds.bottom - 3), right(bounds.right, bounds.bottom - 3);
    // Without focus the two lines are drawn in the background colour, which removes the marks left
    // from when the control had it.
    if (IsFocus())
        SetHighColor(ui_color(Y_KEYBOARD_NAVIGATION_COLOR));
    else
        SetHighColor(LowColor());
    StrokeLine(left, right);
    if (IsFocus())
        SetHighColor(255, 255, 255, 255);
    StrokeLine(YPoint(left.x, left.y + 1), YPoint(right.x, right.y + 1));
    Flush();
}

// Turns the triangle by 100 steps of 0.9 degrees, 90 in all, and returns only when it is done.
// Outside a window the steps are counted but not drawn.
void MSpinButton::Animate(bool opening)
{
    float angle = opening ? 0 : 90;
    const float step = opening ? 0.9f : -0.9f;
    fFirstAngle = angle;
    fFrames = 0;
    for (int32 frame = 0; frame < kAnimationFrames; frame++) {
        angle += step;
        if (Window() != nullptr) {
            DrawTriangle(angle);
            Flush();
        }
        fFrames++;
    }
    fLastAngle = angle;
}

// An unchanged value causes neither animation nor message. The direction is taken from the old
// value, so Animate runs before the new one is stored, and Invoke comes last so that its message
// carries the new value. Calls from code send the message just as a click does.
void MSpinButton::SetValue(int32 value)
{
    if (value == GetValue())
        return;
    Animate(GetValue() != 1);
    YControl::SetValue(value);
    Invoke();
}

void MSpinButton::MouseDown(YPoint)
{
    MakeFocus(true);
    SetValue(GetValue() == 0 ? 1 : 0);
}

status_t MSpinButton::Invoke(YMessage* message)
{
    YMessage* source = message != nullptr ? message : Message();
    if (source == nullptr)
        return Y_BAD_VALUE;
    // The value goes into a copy. Added to the control's own message, it would pile up there as
    // one more "value" entry with each call.
    YMessage copy(*source);
    copy.AddInt32("value", GetValue());
    return YControl::Invoke(&copy);
}

// ---- the clickable text

namespace {

constexpr rgb_color kNormal = {0, 0, 0, 255};
constexpr rgb_color kHighlight = {0, 100, 255, 0};

}   // namespace

// Makes its own copies of the font and the colours, which the destructor deletes, so the caller's
// may go away after this call. Null picks the plain font, black text or the default highlight.
StringControl::StringControl(YRect frame, const char* name, const char* label, YMessage* message,
    const rgb_color* highlight, const rgb_color* normal, const YFont* font, uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags),
      fFont(new YFont(font != nullptr ? *font : *yeb_plain_font)),
      fNormal(new rgb_color(normal != nullptr ? *normal : kNormal)),
      fHighlight(new rgb_color(highlight != nullptr ? *highlight : kHighlight))
{
    SetFont(fFont, Y_FONT_ALL);
    SetHighColor(*fNormal);
}

StringControl::~StringControl()
{
    delete fFont;
    delete fNormal;
    delete fHighlight;
}

void StringControl::AttachedToWindow()
{
    YControl::AttachedToWindow();
    font_height height;
    fFont->GetHeight(&height);
    // The baseline lies one pixel plus the descent above the bottom edge. It matches the two extra
    // pixels in GetPreferredSize: with ascent 10 and descent 3 the height is 15 and the baseline
    // 11, which leaves one pixel above the text.
    fTextOrigin = YPoint(1, Bounds().Height() - (height.descent + 1));
}

void StringControl::Draw(YRect)
{
    if (const char* label = Label())
        DrawString(label, fTextOrigin);
}

void StringControl::MakeFocus(bool focus)
{
    YControl::MakeFocus(focus);
    if (focus != fFocused) {
        fFocused = focus;
        SetHighColor(focus ? *fHighlight : *fNormal);
        Invalidate();
    }
}

// Highlights the text under the pointer, except during a drag or while disabled. When the pointer
// leaves, a focused control keeps its highlight.
void StringControl::MouseMoved(YPoint, uint32 transit, const YMessage* dragMessage)
{
    if (dragMessage != nullptr || transit == Y_INSIDE_VIEW || !fEnabled)
        return;
    if (transit == Y_ENTERED_VIEW) {
        fHovered = true;
        SetHighColor(*fHighlight);
        Invalidate();
    } else if (transit == Y_EXITED_VIEW && !fFocused) {
        fHovered = false;
        SetHighColor(*fNormal);
        Invalidate();
    }
}

// Acts as soon as the button is pressed, without waiting for its release.
void StringControl::MouseDown(YPoint)
{
    Invoke();
}

void StringControl::GetPreferredSize(float* width, float* height)
{
    font_height h;
    fFont->GetHeight(&h);
    const char* label = Label();
    *width = (label != nullptr ? fFont->StringWidth(label) : 0) + 2;
    *height = h.ascent + h.descent + 2;
}

void StringControl::SetEnabled(bool enabled)
{
    YControl::SetEnabled(enabled);
    // Compares with the old state, so fEnabled is updated only afterwards. MouseMoved reads that
    // flag.
    if (enabled && !fEnabled)
        SetHighColor(*fNormal);
    fEnabled = enabled;
    Invalidate();
}

}   // namespace inkara
