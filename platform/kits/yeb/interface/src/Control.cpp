/*
 * Keeps the label, integer value, enabled state and tracking flag shared by the kit's controls,
 * and turns user action into messages. Setters compare first and redraw only on a real change. A
 * finished action goes out through Invoke and a change on the way through InvokeModification; both
 * end in YInvoker::Invoke, while AddInvokeFields puts the current value into a message copy.
 * Archive and the archive constructor must agree on field names.
 */
#include "Control.h"

#include "ControlLook.h"
#include "Navigable.h"
#include "Window.h"
#include "YMessage.h"

#include <cmath>

YControl::YControl(YRect frame, const char* name, const char* label, YMessage* message,
    uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags),
      YInvoker(message, nullptr, nullptr)
{
    SetLabel(label);
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

YControl::YControl(YMessage* archive)
    : YView(archive)
{
    if (archive == nullptr)
        return;
    const char* label = nullptr;
    if (archive->FindString("_label", &label) == Y_OK)
        SetLabel(label);
    YMessage message;
    if (archive->FindMessage("_msg", &message) == Y_OK)
        SetMessage(new YMessage(message));
    int32 value = 0;
    if (archive->FindInt32("_val", &value) == Y_OK)
        fValue = value;
    bool disabled = false;
    // Goes through SetEnabled, not straight to the field, because the archive holds the flags of
    // the enabled state and navigation has to be adjusted again.
    if (archive->FindBool("_disable", &disabled) == Y_OK && disabled)
        SetEnabled(false);
}

YControl::~YControl()
{
    delete fModificationMessage;
}

status_t YControl::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // A null label and an empty one differ: the empty one is written and comes back as a label,
    // the null one is left out.
    if (fHasLabel)
        into->AddString("_label", fLabel.c_str());
    if (Message() != nullptr)
        into->AddMessage("_msg", Message());
    into->AddInt32("_val", fValue);
    if (!fEnabled) {
        into->AddBool("_disable", true);
        // The flags as they are when enabled, so the copy navigates again
        // once enabled.
        if (fNavigableWhenEnabled)
            into->ReplaceInt32("_flags", static_cast<int32>(Flags() | Y_NAVIGABLE));
    }
    return Y_OK;
}

YArchivable* YControl::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YControl"))
        return nullptr;
    return new YControl(from);
}

void YControl::AttachedToWindow()
{
    // The parent's colour replaces the view colour at each attachment, so a colour set earlier
    // does not last.
    if (Parent() != nullptr)
        SetViewColor(Parent()->ViewColor());
    SetLowColor(ViewColor());
    // The window is the target until another is set.
    if (!HasTarget() && Window() != nullptr)
        SetTarget(Window());
}

void YControl::DetachedFromWindow()
{
    // A press under way ends here, so tracking does not resume if the control is attached again.
    fTracking = false;
}

rgb_color YControl::BackgroundColor() const
{
    rgb_color color = ViewColor();
    if (color == Y_TRANSPARENT_32_BIT && Parent() != nullptr)
        color = Parent()->ViewColor();
    if (color == Y_TRANSPARENT_32_BIT)
        color = ui_color(Y_PANEL_BACKGROUND_COLOR);
    return color;
}

void YControl::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    // A disabled control refuses the focus but can still give it up.
    if (focus && !fEnabled)
        return;
    YView::MakeFocus(focus);
    Invalidate();
}

bool YControl::IsFocusShown() const
{
    // Offscreen (in a bitmap) the focus always shows.
    return IsFocus() && (Window() == nullptr || Window()->IsActive());
}

void YControl::WindowActivated(bool)
{
    if (IsFocus())
        Invalidate();
}

void YControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (fEnabled && numBytes == 1 && (bytes[0] == Y_SPACE || bytes[0] == Y_ENTER)) {
        KeyActivate();
        return;
    }
    YView::KeyDown(bytes, numBytes);
}

void YControl::KeyActivate()
{
    Invoke();
}

void YControl::MessageReceived(YMessage* message)
{
    YView::MessageReceived(message);
}

void YControl::GetPreferredSize(float* width, float* height)
{
    float labelWidth = fHasLabel ? std::ceil(StringWidth(fLabel.c_str())) : 0;
    if (width != nullptr)
        *width = labelWidth + 4;
    if (height != nullptr)
        *height = yeb::look::LineHeight() + 4;
}

void YControl::SetLabel(const char* label)
{
    bool has = label != nullptr;
    std::string text = has ? label : "";
    if (has == fHasLabel && text == fLabel)
        return;
    fHasLabel = has;
    fLabel = text;
    Invalidate();
}

void YControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void YControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    follow_enabled_in_navigation(this, enabled, &fNavigableWhenEnabled);
    // A press in progress is dropped, so later moves and the release find no tracking.
    if (!enabled)
        fTracking = false;
    Invalidate();
}

void YControl::SetModificationMessage(YMessage* message)
{
    // The control owns this message and deletes it. Setting the same pointer again has to be a
    // no-op, or the message would be freed and then kept.
    if (message == fModificationMessage)
        return;
    delete fModificationMessage;
    fModificationMessage = message;
}

void YControl::AddInvokeFields(YMessage* copy)
{
    YInvoker::AddInvokeFields(copy);
    copy->AddInt32("yeb:value", fValue);
}

status_t YControl::Invoke(YMessage* message)
{
    return YInvoker::Invoke(message);
}

status_t YControl::InvokeModification()
{
    // With no modification message set nothing is sent; the ordinary message does not stand in for
    // it.
    if (fModificationMessage == nullptr)
        return Y_BAD_VALUE;
    return YInvoker::Invoke(fModificationMessage);
}

void YControl::SetTracking(bool tracking)
{
    fTracking = tracking;
    // The event mask is asked for when tracking starts; ending it just clears the flag.
    if (tracking)
        SetMouseEventMask(Y_POINTER_EVENTS);
}
