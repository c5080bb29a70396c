/*
 * Draws a round mark with a label and, whenever it is switched on, switches off the other radio
 * buttons beside it. Membership is not stored: Group() reads it from the view tree on each call,
 * and SetValue(), AttachedToWindow() and KeyDown() build on it. A mouse press only arms the button
 * through tracking and fPressedInside; the release over the button sets the value and then
 * invokes. Arrow keys pass both focus and choice to another member of the group.
 */
#include "RadioButton.h"

#include "ControlLook.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YRadioButton::YRadioButton(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

YRadioButton::YRadioButton(YMessage* archive) : YControl(archive) {}

YRadioButton::~YRadioButton() = default;

YArchivable* YRadioButton::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YRadioButton"))
        return nullptr;
    return new YRadioButton(from);
}

// Direct children of the same parent form the group, or the window's top-level children when there
// is no parent. The list keeps child order, which KeyDown() uses as its stepping order, and it
// includes this button. A button with neither parent nor window is a group of one.
std::vector<YRadioButton*> YRadioButton::Group() const
{
    std::vector<YRadioButton*> group;
    auto consider = [&](YView* view) {
        if (auto* radio = dynamic_cast<YRadioButton*>(view))
            group.push_back(radio);
    };
    if (Parent() != nullptr) {
        for (int32 i = 0; i < Parent()->CountChildren(); i++)
            consider(Parent()->ChildAt(i));
    } else if (Window() != nullptr) {
        for (int32 i = 0; i < Window()->CountChildren(); i++)
            consider(Window()->ChildAt(i));
    } else {
        group.push_back(const_cast<YRadioButton*>(this));
    }
    return group;
}

void YRadioButton::SetValue(int32 value)
{
    // Any nonzero value counts as on, so 5 is stored as Y_CONTROL_ON. Switching off touches no
    // other button, so a group may end up with none on.
    value = value != Y_CONTROL_OFF ? Y_CONTROL_ON : Y_CONTROL_OFF;
    if (value == Value())
        return;
    YControl::SetValue(value);
    if (value == Y_CONTROL_ON) {
        for (YRadioButton* other : Group()) {
            if (other != this && other->Value() != Y_CONTROL_OFF)
                other->YControl::SetValue(Y_CONTROL_OFF);
        }
    }
}

void YRadioButton::AttachedToWindow()
{
    YControl::AttachedToWindow();
    // One on per group: a button that comes in on turns the rest off.
    if (Value() != Y_CONTROL_OFF) {
        for (YRadioButton* other : Group()) {
            if (other != this && other->Value() != Y_CONTROL_OFF)
                other->YControl::SetValue(Y_CONTROL_OFF);
        }
    }
}

YRect YRadioButton::CircleRect() const
{
    return yeb::look::MarkRect(Bounds());
}

void YRadioButton::Draw(YRect)
{
    bool enabled = IsEnabled();
    YRect circle = CircleRect();
    SetHighColor(yeb::look::MarkFillColor(BackgroundColor(), IsTracking() && fPressedInside, enabled));
    FillEllipse(circle);
    SetHighColor(yeb::look::MarkBorderColor(BackgroundColor(), enabled));
    StrokeEllipse(circle);
    if (Value() != Y_CONTROL_OFF) {
        SetHighColor(enabled ? ui_color(Y_CONTROL_MARK_COLOR) : ui_color(Y_DISABLED_TEXT_COLOR));
        // The dot is inset by a quarter of the circle's pixel width but by at least 2: a Width()
        // of 11 gives floor(12 / 4) = 3 on each side.
        float inset = std::max(2.0f, std::floor((circle.Width() + 1) / 4));
        FillEllipse(circle.InsetByCopy(inset, inset));
    }
    yeb::look::DrawMarkLabel(this, Label(), circle, enabled, IsFocusShown(), BackgroundColor());
}

void YRadioButton::MouseDown(YPoint)
{
    if (!IsEnabled())
        return;
    fPressedInside = true;
    SetTracking(true);
    Invalidate();
}

void YRadioButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    bool inside = Bounds().Contains(where);
    if (inside != fPressedInside) {
        fPressedInside = inside;
        Invalidate();
    }
}

void YRadioButton::MouseUp(YPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    fPressedInside = false;
    Invalidate();
    // Releasing outside cancels the press. The value is set before Invoke() so that whoever
    // receives the message finds the button already on.
    if (Bounds().Contains(where)) {
        SetValue(Y_CONTROL_ON);
        Invoke();
    }
}

void YRadioButton::KeyActivate()
{
    SetValue(Y_CONTROL_ON);
    Invoke();
}

void YRadioButton::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsEnabled() && numBytes == 1
        && (bytes[0] == Y_UP_ARROW || bytes[0] == Y_DOWN_ARROW || bytes[0] == Y_LEFT_ARROW
            || bytes[0] == Y_RIGHT_ARROW)) {
        // The next (or previous) enabled button of the group takes the
        // focus and the choice.
        std::vector<YRadioButton*> group = Group();
        auto it = std::find(group.begin(), group.end(), this);
        int64 count = static_cast<int64>(group.size());
        int64 index = it - group.begin();
        int64 step = bytes[0] == Y_UP_ARROW || bytes[0] == Y_LEFT_ARROW ? -1 : 1;
        for (int64 n = 1; n < count; n++) {
            // Adding count before the second modulo keeps the index positive: with three buttons,
            // index 0 and step -1, (-1 % 3 + 3) % 3 gives 2, the last one. As n stops at count -
            // 1, this button is not tried itself.
            YRadioButton* next = group[((index + step * n) % count + count) % count];
            if (next->IsEnabled() && !next->IsHidden()) {
                next->MakeFocus(true);
                next->SetValue(Y_CONTROL_ON);
                next->Invoke();
                return;
            }
        }
        // The arrow key is used up even if no other button could take the choice.
        return;
    }
    YControl::KeyDown(bytes, numBytes);
}

void YRadioButton::GetPreferredSize(float* width, float* height)
{
    yeb::look::GetMarkPreferredSize(this, Label(), width, height);
}
