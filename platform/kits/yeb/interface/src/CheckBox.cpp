/*
 * A two-state control that flips its value when the mouse is released inside it or when activated
 * from the keyboard. A press changes only the look: fPressedInside follows the pointer while
 * tracking, and Draw shades the box from it. Drawing measures and colors come from yeb::look.
 */
#include "CheckBox.h"

#include "ControlLook.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YCheckBox::YCheckBox(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

YCheckBox::YCheckBox(YMessage* archive) : YControl(archive) {}

YCheckBox::~YCheckBox() = default;

YArchivable* YCheckBox::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YCheckBox"))
        return nullptr;
    return new YCheckBox(from);
}

YRect YCheckBox::BoxRect() const
{
    return yeb::look::MarkRect(Bounds());
}

void YCheckBox::Draw(YRect)
{
    bool enabled = IsEnabled();
    YRect box = BoxRect();
    // A separate copy, since DrawSunkenFrame receives it by pointer and the box is then drawn in
    // what it leaves; the label is still placed from the full box.
    YRect inner = box;
    yeb::look::DrawSunkenFrame(this, &inner, enabled);
    SetHighColor(yeb::look::MarkBorderColor(BackgroundColor(), enabled));
    StrokeRect(inner);
    inner.InsetBy(1, 1);
    SetHighColor(yeb::look::MarkFillColor(BackgroundColor(), IsTracking() && fPressedInside, enabled));
    FillRect(inner);
    if (Value() != Y_CONTROL_OFF)
        yeb::look::DrawCheckMark(this, YRect(inner.left + 1, inner.top, inner.right - 1, inner.bottom - 1), enabled);
    yeb::look::DrawMarkLabel(this, Label(), box, enabled, IsFocusShown(), BackgroundColor());
}

void YCheckBox::MouseDown(YPoint)
{
    if (!IsEnabled())
        return;
    fPressedInside = true;
    SetTracking(true);
    Invalidate();
}

void YCheckBox::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    bool inside = Bounds().Contains(where);
    // Redraws only when the pointer crosses the edge, not on every move.
    if (inside != fPressedInside) {
        fPressedInside = inside;
        Invalidate();
    }
}

void YCheckBox::MouseUp(YPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    fPressedInside = false;
    Invalidate();
    // Releasing outside cancels: the value stays and nothing is invoked.
    if (Bounds().Contains(where)) {
        // Set before Invoke, so the new value is in place when the message goes out. Any value
        // other than off turns to off.
        SetValue(Value() == Y_CONTROL_OFF ? Y_CONTROL_ON : Y_CONTROL_OFF);
        Invoke();
    }
}

void YCheckBox::KeyActivate()
{
    SetValue(Value() == Y_CONTROL_OFF ? Y_CONTROL_ON : Y_CONTROL_OFF);
    Invoke();
}

void YCheckBox::GetPreferredSize(float* width, float* height)
{
    yeb::look::GetMarkPreferredSize(this, Label(), width, height);
}
