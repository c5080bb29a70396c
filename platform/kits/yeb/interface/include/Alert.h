#pragma once
// YAlert: a small modal window with a text, up to three buttons and an icon
// for its kind (information, idea, warning, stop). Go() shows it, waits
// until a button is pressed and returns the button's index (0 is the
// leftmost); Go(invoker) returns at once and later sends the invoker's
// message with the index in "which". Enter presses the rightmost button
// (the default button); a button can have a key of its own (SetShortcut),
// such as Escape for a Cancel button. The text wraps at the window's width
// and the window grows to fit it; a text too long for the screen scrolls.
// The text is shown by a text view named "_tv_".

#include "InterfaceDefs.h"
#include "Window.h"

#include <condition_variable>
#include <mutex>
#include <string>

class YButton;
class YInvoker;
class YTextView;

enum alert_type : int32 {
    Y_EMPTY_ALERT = 0,
    Y_INFO_ALERT = 1,
    Y_IDEA_ALERT = 2,
    Y_WARNING_ALERT = 3,
    Y_STOP_ALERT = 4,
};

enum button_spacing : int32 {
    Y_EVEN_SPACING = 0,
    Y_OFFSET_SPACING = 1,
};

class YAlert : public YWindow {
public:
    YAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
        const char* button2 = nullptr, button_width width = Y_WIDTH_AS_USUAL,
        alert_type type = Y_INFO_ALERT);
    YAlert(const char* title, const char* text, const char* button0, const char* button1,
        const char* button2, button_width width, button_spacing spacing, alert_type type = Y_INFO_ALERT);
    ~YAlert() override;

    // Shows the alert and waits: the index of the pressed button (the alert
    // is deleted before it returns), or -1 when it was closed otherwise.
    // From a window's thread that window keeps drawing while it waits.
    int32 Go();
    // Shows the alert and returns Y_OK at once; the press sends a copy of
    // the invoker's message with "which" (the invoker is taken over and
    // deleted, nullptr sends nothing).
    status_t Go(YInvoker* invoker);

    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    YButton* ButtonAt(int32 index) const;
    int32 CountButtons() const { return fButtonCount; }
    YTextView* TextView() const { return fTextView; }
    alert_type Type() const { return fType; }

    void MessageReceived(YMessage* message) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;
    bool QuitRequested() override;

private:
    void Build(const char* text, const char* const labels[3], button_width width, button_spacing spacing);
    void Pressed(int32 index);

    alert_type fType;
    YButton* fButtons[3] = {nullptr, nullptr, nullptr};
    char fKeys[3] = {0, 0, 0};
    int32 fButtonCount = 0;
    YTextView* fTextView = nullptr;
    YInvoker* fInvoker = nullptr;
    bool fAsync = false;
    // Go()'s wait.
    std::mutex fLock;
    std::condition_variable fDone;
    bool fAnswered = false;
    int32 fAnswer = -1;
    bool fWaiting = false;
};
