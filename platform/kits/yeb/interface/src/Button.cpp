/*
 * A push button that invokes its message on release inside its bounds or on keyboard activation.
 * While it is in a window, the window alone records which button is the default; outside one,
 * fDefaultWhenAttached holds that state, and attaching and detaching hand it over. FaceFrame
 * decides where the bevel lies, and both Draw and ButtonLabelRoom build on it, so the label is
 * truncated to the face actually drawn.
 */
#include "Button.h"

#include "ControlLook.h"
#include "ViewReport.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

namespace {
// Room around the bevel for the default button's ring.
constexpr float kRing = 3;

// The bevel, inside the room kept for the ring; a button that is not the
// default one and is too low for its label there (its label's height
// inside the bevel's frame lines) is all bevel, so the label shows whole.
YRect FaceFrame(const YButton& button)
{
    YRect bounds = button.Bounds();
    YRect face = bounds.InsetByCopy(kRing, kRing);
    font_height height;
    button.GetFontHeight(&height);
    // With a label 15 high, bounds of height 24 give a face of 18, and 17 is enough; height 20
    // gives 14, and 13 is not, so the bevel takes the whole bounds. A default button keeps the
    // inset, as its ring is drawn there.
    if (!button.IsDefault() && face.Height() - 1 < std::ceil(height.ascent + height.descent))
        return bounds;
    return face;
}
}   // namespace

YButton::YButton(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YControl(frame, name, label, message, resizingMode, flags)
{
}

YButton::YButton(YMessage* archive)
    : YControl(archive)
{
    bool isDefault = false;
    // There is no window yet, so the state waits here until AttachedToWindow.
    if (archive != nullptr && archive->FindBool("_default", &isDefault) == Y_OK)
        fDefaultWhenAttached = isDefault;
}

YButton::~YButton() = default;

status_t YButton::Archive(YMessage* into, bool deep) const
{
    status_t status = YControl::Archive(into, deep);
    // Written only when true; a missing field means not the default.
    if (status == Y_OK && IsDefault())
        into->AddBool("_default", true);
    return status;
}

YArchivable* YButton::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YButton"))
        return nullptr;
    return new YButton(from);
}

void YButton::AttachedToWindow()
{
    YControl::AttachedToWindow();
    if (fDefaultWhenAttached && Window() != nullptr) {
        // Cleared as the window takes over, so that the state isn't kept in two places.
        fDefaultWhenAttached = false;
        MakeDefault(true);
    }
}

void YButton::DetachedFromWindow()
{
    // Relies on Window() still being set during this hook. The flag is remembered so that
    // attaching again makes the button the default once more.
    if (Window() != nullptr && IsDefault()) {
        Window()->SetDefaultButton(nullptr);
        fDefaultWhenAttached = true;
    }
    YControl::DetachedFromWindow();
}

bool YButton::IsDefault() const
{
    // Offscreen (in no window) a button made default shows as one.
    if (Window() == nullptr)
        return fDefaultWhenAttached;
    return Window()->DefaultButton() == this;
}

void YButton::MakeDefault(bool makeDefault)
{
    if (Window() == nullptr) {
        fDefaultWhenAttached = makeDefault;
        return;
    }
    // Turning it off acts only if this button is the default, so another button's default state is
    // left alone.
    if (makeDefault)
        Window()->SetDefaultButton(this);
    else if (IsDefault())
        Window()->SetDefaultButton(nullptr);
}

void YButton::Draw(YRect)
{
    YRect bounds = Bounds();
    rgb_color background = BackgroundColor();
    bool enabled = IsEnabled();
    if (IsDefault()) {
        SetHighColor(enabled ? ui_color(Y_CONTROL_BORDER_COLOR) : tint_color(background, Y_DARKEN_2_TINT));
        // The two outlines fill the outer two pixels of the ring's three, leaving one clear before
        // the face.
        StrokeRoundRect(bounds, 3, 3);
        StrokeRoundRect(bounds.InsetByCopy(1, 1), 2, 2);
    }
    YRect face = FaceFrame(*this);
    yeb::look::DrawBevel(this, face, ui_color(Y_CONTROL_BACKGROUND_COLOR), Value() == Y_CONTROL_ON,
        enabled);

    const char* label = Label();
    if (label == nullptr)
        return;
    font_height height;
    GetFontHeight(&height);
    // A copy, because TruncateString shortens the string in place.
    std::string text = label;
    YFont font;
    GetFont(&font);
    // On a very narrow button the label room has a negative width, so it is raised to 0.
    font.TruncateString(&text, Y_TRUNCATE_END, std::max(0.0f, yeb::display::ButtonLabelRoom(*this).Width()));
    float width = StringWidth(text.c_str());
    // Centers the text on the face: left 3, face width 74 and text width 40 give 3 + 17 + 1 = 21.
    float x = std::floor(face.left + (face.Width() - width) / 2 + 1);
    // Centers ascent and descent together: top 3, height 18, ascent 12 and descent 3 give 3 + 13.5
    // + 1, floored to 17.
    float baseline = std::floor(face.top + (face.Height() + height.ascent - height.descent) / 2 + 1);
    // The label is drawn for the color it lies on, which is darker while the button is pressed.
    rgb_color faceColor = Value() == Y_CONTROL_ON
        ? tint_color(ui_color(Y_CONTROL_BACKGROUND_COLOR), Y_DARKEN_1_TINT)
        : ui_color(Y_CONTROL_BACKGROUND_COLOR);
    yeb::look::DrawLabel(this, text.c_str(), YPoint(x, baseline), enabled, faceColor);
    if (IsFocusShown())
        yeb::look::DrawFocusLine(this, x, x + width - 1, baseline);
}

namespace yeb::display {

// On the face: across, 4 clear of the bevel on each side; down, inside the
// bevel's frame lines.
YRect ButtonLabelRoom(const YButton& button)
{
    YRect face = FaceFrame(button);
    return YRect(face.left + 4, face.top + 1, face.right - 4, face.bottom - 1);
}

}   // namespace yeb::display

void YButton::MouseDown(YPoint)
{
    if (!IsEnabled())
        return;
    // Value() serves only as the pressed look here; the message waits for MouseUp.
    SetValue(Y_CONTROL_ON);
    SetTracking(true);
}

void YButton::MouseMoved(YPoint where, uint32, const YMessage*)
{
    if (!IsTracking())
        return;
    // Dragging out releases the look and dragging back presses it again, while tracking goes on.
    SetValue(Bounds().Contains(where) ? Y_CONTROL_ON : Y_CONTROL_OFF);
}

void YButton::MouseUp(YPoint where)
{
    if (!IsTracking())
        return;
    SetTracking(false);
    // Back to off before Invoke, so whatever the message sets off finds the button released.
    SetValue(Y_CONTROL_OFF);
    if (Bounds().Contains(where))
        Invoke();
}

void YButton::KeyActivate()
{
    SetValue(Y_CONTROL_OFF);
    Invoke();
}

void YButton::GetPreferredSize(float* width, float* height)
{
    const char* label = Label();
    float labelWidth = label != nullptr ? std::ceil(StringWidth(label)) : 0;
    if (width != nullptr)
        *width = std::max(labelWidth + 20 + 2 * kRing, 75.0f);
    if (height != nullptr)
        *height = yeb::look::LineHeight() + 8 + 2 * kRing;
}
