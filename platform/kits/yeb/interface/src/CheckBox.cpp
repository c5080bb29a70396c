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
    float size = yeb::look::Ascent() + 2;
    YRect bounds = Bounds();
    float top = std::floor(bounds.top + (bounds.Height() + 1 - size) / 2);
    return YRect(bounds.left + 1, top, bounds.left + size, top + size - 1);
}

void YCheckBox::Draw(YRect)
{
    bool enabled = IsEnabled();
    YRect box = BoxRect();
    YRect inner = box;
    yeb::look::DrawSunkenFrame(this, &inner, enabled);
    SetHighColor(enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : tint_color(BackgroundColor(), Y_DARKEN_2_TINT));
    StrokeRect(inner);
    inner.InsetBy(1, 1);
    bool pressed = IsTracking() && fPressedInside;
    rgb_color fill = pressed ? tint_color(ui_color(Y_CONTROL_BACKGROUND_COLOR), Y_DARKEN_1_TINT)
                             : (enabled ? ui_color(Y_DOCUMENT_BACKGROUND_COLOR) : BackgroundColor());
    SetHighColor(fill);
    FillRect(inner);
    if (Value() != Y_CONTROL_OFF)
        yeb::look::DrawCheckMark(this, YRect(inner.left + 1, inner.top, inner.right - 1, inner.bottom - 1), enabled);

    const char* label = Label();
    if (label == nullptr)
        return;
    font_height height;
    GetFontHeight(&height);
    float x = box.right + 6;
    float baseline = std::floor(box.top + (box.Height() + 1 + height.ascent - height.descent) / 2);
    yeb::look::DrawLabel(this, label, YPoint(x, baseline), enabled, BackgroundColor());
    if (IsFocusShown())
        yeb::look::DrawFocusLine(this, x, x + StringWidth(label) - 1, baseline);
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
    if (Bounds().Contains(where)) {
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
    const char* label = Label();
    float box = yeb::look::Ascent() + 2;
    if (width != nullptr)
        *width = 1 + box + 6 + (label != nullptr ? std::ceil(StringWidth(label)) : 0) + 2;
    if (height != nullptr)
        *height = std::max(yeb::look::LineHeight(), box) + 3;
}
