/*
 * Keeps the focus and the selection of a framed group of rows. The container handles the arrow
 * keys: MoveSelection unmarks the current row and calls SelectAndInvoke on the next, which sends
 * that row's message through VTargeter. Clicks and dragged colours reach SelectAndInvoke from the
 * row itself and leave the other rows marked, so clearing those is up to the receiver of the
 * message.
 */
#include "VBoxControl.h"

#include "ControlLook.h"
#include "InterfaceDefs.h"

#include "ground/TypeCodes.h"

#include <cstring>
#include <string>
#include <vector>

// Writes color only on success. A null message counts as no colour, so MouseMoved can pass its
// drag message unchecked.
bool DroppedColor(const YMessage* message, rgb_color* color)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message == nullptr || message->FindData("RGBColor", Y_RGB_COLOR_TYPE, &data, &size) != Y_OK
        || size != ssize_t(sizeof(rgb_color)))
        return false;
    std::memcpy(color, data, sizeof(rgb_color));
    return true;
}

VBoxControl::VBoxControl(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE)
{
}

void VBoxControl::Draw(YRect)
{
    if (IsFocus())
        DrawFocusFrame(true);
}

// Turning the frame off paints over it in the parent's low colour, which avoids a redraw of the
// whole view.
void VBoxControl::DrawFocusFrame(bool on)
{
    const rgb_color high = HighColor();
    if (on)
        SetHighColor(keyboard_navigation_color());
    else
        SetHighColor(Parent() != nullptr ? Parent()->LowColor() : LowColor());
    StrokeRect(Bounds());
    SetHighColor(high);
}

void VBoxControl::MouseDown(YPoint)
{
    MakeFocus(true);
}

void VBoxControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (IsFocus() && numBytes > 0
        && (bytes[0] == Y_LEFT_ARROW || bytes[0] == Y_RIGHT_ARROW || bytes[0] == Y_UP_ARROW
            || bytes[0] == Y_DOWN_ARROW)) {
        MoveSelection(bytes[0]);
        return;
    }
    YView::KeyDown(bytes, numBytes);
}

void VBoxControl::MakeFocus(bool focused)
{
    // Drawing needs a window, so before attachment only the focus itself changes.
    if (Window() != nullptr)
        DrawFocusFrame(focused);
    YView::MakeFocus(focused);
}

void VBoxControl::MoveSelection(char key)
{
    std::vector<VBoxControlChild*> rows;
    for (int32 i = 0; i < CountChildren(); i++)
        if (auto* row = dynamic_cast<VBoxControlChild*>(ChildAt(i)))
            rows.push_back(row);
    if (rows.empty())
        return;
    const int32 count = int32(rows.size());
    // The value count means that no row is selected. Example with 4 rows: Up from row 0 or from
    // none goes to row 3, Down from row 3 or from none goes to row 0, and Down from row 1 goes to
    // row 2.
    int32 at = count;
    for (int32 i = 0; i < count; i++)
        if (rows[size_t(i)]->IsSelected()) {
            at = i;
            rows[size_t(i)]->SetSelected(false);
            break;
        }
    int32 next;
    if (key == Y_LEFT_ARROW || key == Y_UP_ARROW)
        next = at <= 0 || at >= count ? count - 1 : at - 1;
    else
        next = at >= count - 1 ? 0 : at + 1;
    rows[size_t(next)]->SelectAndInvoke();
}

// ---- VBoxControlChild ----

VBoxControlChild::VBoxControlChild(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_BOTTOM, Y_WILL_DRAW), VTargeter(0)
{
}

// Outside a window only the flag changes; DrawSelection can paint the frame later from it.
void VBoxControlChild::SetSelected(bool on)
{
    if (on == fSelected)
        return;
    fSelected = on;
    if (Window() == nullptr)
        return;
    const rgb_color high = HighColor();
    if (on)
        SetHighColor(keyboard_navigation_color());
    else
        SetHighColor(Parent() != nullptr ? Parent()->ViewColor() : rgb_color{255, 255, 255, 255});
    StrokeRect(Bounds());
    SetHighColor(high);
}

void VBoxControlChild::SelectAndInvoke()
{
    SetSelected(true);
    Invoke();
}

void VBoxControlChild::DrawSelection()
{
    if (!fSelected)
        return;
    const rgb_color high = HighColor();
    SetHighColor(keyboard_navigation_color());
    StrokeRect(Bounds());
    SetHighColor(high);
}

void VBoxControlChild::MouseDown(YPoint)
{
    if (!fSelected)
        SelectAndInvoke();
}

// The row passes the focus to its container, where the arrow keys are handled. Losing the focus is
// ignored, so the selection survives it.
void VBoxControlChild::MakeFocus(bool focused)
{
    if (!focused)
        return;
    if (Parent() != nullptr && !Parent()->IsFocus())
        Parent()->MakeFocus(true);
    if (!fSelected)
        SelectAndInvoke();
}

// ---- VColorRowChild ----

VColorRowChild::VColorRowChild(YRect frame, const char* name) : VBoxControlChild(frame, name)
{
    auto* message = new YMessage('VwCk');
    // The rows share one code, so "source" tells the target which of them was chosen.
    message->AddPointer("source", this);
    SetMessage(message);
}

void VColorRowChild::MouseMoved(YPoint, uint32 transit, const YMessage* dragMessage)
{
    rgb_color color;
    if (transit == Y_ENTERED_VIEW && DroppedColor(dragMessage, &color))
        MakeFocus(true);
}

void VColorRowChild::MessageReceived(YMessage* message)
{
    rgb_color color;
    if (message->WasDropped() && DroppedColor(message, &color)) {
        // The colour is set first, so the target finds the new value when the message arrives.
        // Unlike a click, a drop invokes even a row that is already selected.
        SetColor(color);
        SelectAndInvoke();
        return;
    }
    VBoxControlChild::MessageReceived(message);
}

void VColorRowChild::DrawNameAndSwatch(float swatchRight, rgb_color color)
{
    const YRect bounds = Bounds();
    SetHighColor(0, 0, 0);
    DrawString((std::string(Name()) + ":").c_str(), YPoint(bounds.left + 2, bounds.bottom - 2));
    const YRect swatch(bounds.left + 65, bounds.bottom - 14, bounds.left + swatchRight, bounds.bottom - 2);
    StrokeRect(swatch);
    const rgb_color high = HighColor();
    SetHighColor(color);
    // The inset of 1 keeps the black outline visible around the fill.
    FillRect(swatch.InsetByCopy(1, 1));
    SetHighColor(high);
}
