#pragma once
// The pieces the Syntax Styling and Editor Settings panels build their
// swatch rows from.
//
// VBoxControl: a framed container that takes the keyboard focus for a group
// of rows and moves the selection among them with the arrow keys (wrapping).
// VBoxControlChild: one selectable row in it; a row that becomes selected
// posts its message to its target (the panel), which makes it current.
// ColorDropFilter: on a colour control, a colour dragged over it takes the
// focus and a dropped colour becomes its value and invokes it.

#include "VTargeter.h"

#include "AppDefs.h"
#include "ColorControl.h"
#include "View.h"
#include "YMessage.h"
#include "YMessageFilter.h"

class VBoxControl : public YView {
public:
    VBoxControl(YRect frame, const char* name);
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focused = true) override;
    void DrawFocusFrame(bool on);
    void MoveSelection(char key);
};

class VBoxControlChild : public YView, public VTargeter {
public:
    VBoxControlChild(YRect frame, const char* name);
    void MouseDown(YPoint where) override;
    void MakeFocus(bool focused = true) override;

    void SetSelected(bool on);
    bool IsSelected() const { return fSelected; }
    void SelectAndInvoke();
    void DrawSelection();

private:
    bool fSelected = false;
};

// The colour a dragged or dropped message carries ("RGBColor", 'RGBC').
bool DroppedColor(const YMessage* message, rgb_color* color);

// A row with a colour swatch: its message is 'VwCk' with "source"; a colour
// dragged over it selects it, a colour dropped on it becomes its colour.
class VColorRowChild : public VBoxControlChild {
public:
    VColorRowChild(YRect frame, const char* name);
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MessageReceived(YMessage* message) override;
    virtual void SetColor(rgb_color color) = 0;

protected:
    // The row's name and ":" on its baseline, and the swatch from x 65 to
    // `swatchRight`, outlined in the high colour and filled with `color`.
    void DrawNameAndSwatch(float swatchRight, rgb_color color);
};

template <typename Control>
class ColorDropFilter : public YMessageFilter {
public:
    explicit ColorDropFilter(Control* control)
        : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fControl(control)
    {
    }
    filter_result Filter(YMessage* message, YHandler**) override
    {
        rgb_color color;
        if (message->what == Y_MOUSE_MOVED) {
            YMessage drag;
            if (message->FindMessage("_drag_message", &drag) == Y_OK && DroppedColor(&drag, &color)
                && !fControl->IsFocus())
                fControl->MakeFocus(true);
            return Y_DISPATCH_MESSAGE;
        }
        if (message->WasDropped() && fControl->IsEnabled() && DroppedColor(message, &color)) {
            fControl->SetValue(int32(uint32(color.red) << 24 | uint32(color.green) << 16 | uint32(color.blue) << 8));
            fControl->Invoke();
            return Y_SKIP_MESSAGE;
        }
        return Y_DISPATCH_MESSAGE;
    }

private:
    Control* fControl;
};

// A colour control that takes dropped colours: the window hands drops and
// pointer moves straight to the view under the pointer, so the control
// runs its drop filter itself.
class VColorDropControl : public YColorControl {
public:
    VColorDropControl(YPoint leftTop, const char* name, YMessage* message)
        : YColorControl(leftTop, Y_CELLS_32x8, 8, name, message), fFilter(this)
    {
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->WasDropped() && fFilter.Filter(message, nullptr) == Y_SKIP_MESSAGE)
            return;
        YColorControl::MessageReceived(message);
    }
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override
    {
        rgb_color color;
        if (dragMessage != nullptr && DroppedColor(dragMessage, &color) && !IsFocus())
            MakeFocus(true);
        YColorControl::MouseMoved(where, transit, dragMessage);
    }
    ColorDropFilter<YColorControl>& DropFilter() { return fFilter; }

private:
    ColorDropFilter<YColorControl> fFilter;
};
