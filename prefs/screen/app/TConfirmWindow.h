#pragma once
// The window that asks for a change of the display to be kept: an "OK"
// button over a line of text. It lives for one confirmation.

#include "View.h"
#include "Window.h"

#include <atomic>

class TConfirmWindow : public YWindow {
public:
    TConfirmWindow(YRect frame, const char* title);
    ~TConfirmWindow() override;

    void MessageReceived(YMessage* message) override;
    bool Confirmed() const { return fConfirmed; }

private:
    std::atomic<bool> fConfirmed{false};   // written by this window's thread, polled by the caller
};

class TConfirmView : public YView {
public:
    TConfirmView(YRect frame, const char* name);
    ~TConfirmView() override;

    // The width the window and its line need.
    static float Width();
    void Draw(YRect updateRect) override;
};
