#pragma once
// YControl: a view that the user operates to change a value or to give a
// command: a label, an int32 value, enabled or not, and an invoker whose
// message goes to the target (the window when none is set) with "when",
// "source" and the value ("yeb:value"). Changing the value while the user
// works the control (a slider being dragged) sends the modification
// message, when one is set.
//
// Pressing tracks the pointer without blocking the window: MouseDown takes
// the press, MouseMoved follows it (the view gets the moves even outside
// itself while the button is held) and MouseUp inside invokes; released
// outside, nothing is sent.

#include "Invoker.h"
#include "View.h"

#include <string>

enum : int32 {
    Y_CONTROL_OFF = 0,
    Y_CONTROL_ON = 1,
};

class YControl : public YView, public YInvoker {
public:
    YControl(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode, uint32 flags);
    explicit YControl(YMessage* archive);
    ~YControl() override;

    // "_label" (string), "_msg" (message), "_val" (int32), "_disable" (bool).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void MakeFocus(bool focus = true) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void WindowActivated(bool active) override;
    void MessageReceived(YMessage* message) override;
    void GetPreferredSize(float* width, float* height) override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fHasLabel ? fLabel.c_str() : nullptr; }
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    // Disabled controls draw dimmed, take no input and leave the keyboard
    // navigation (their Y_NAVIGABLE flag is set aside until enabled).
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Takes ownership; nullptr sends none.
    virtual void SetModificationMessage(YMessage* message);
    YMessage* ModificationMessage() const { return fModificationMessage; }

    // Sends the control's message (or `message`) with "yeb:value" added.
    status_t Invoke(YMessage* message = nullptr) override;

    // The value without redrawing or invoking (for subclasses and archives).
    void SetValueNoUpdate(int32 value) { fValue = value; }

protected:
    void AddInvokeFields(YMessage* copy) override;
    const void* SourceObject() const override { return static_cast<const YView*>(this); }

    // Sends the modification message, if any.
    status_t InvokeModification();

    // Called for Space and Enter while focused (and for the default button's
    // Enter): the keyboard's way to operate the control. The default
    // invokes.
    virtual void KeyActivate();

    bool IsFocusShown() const;
    // The background the control draws on: its parent's view colour (or
    // the panel colour at the top).
    rgb_color BackgroundColor() const;

    // The press the control is tracking: SetTracking(true) in MouseDown
    // makes the window route the moves and the release here.
    void SetTracking(bool tracking);
    bool IsTracking() const { return fTracking; }

private:
    std::string fLabel;
    bool fHasLabel = false;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fTracking = false;
    bool fNavigableWhenEnabled = false;
    YMessage* fModificationMessage = nullptr;
};
