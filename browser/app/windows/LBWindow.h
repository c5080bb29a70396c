#pragma once
// LBWindow: the base of the browser's own windows. It tells the application
// when it becomes active ('wact') and when it closes ('wdel'), so that the
// application's window list stays in activation order, and answers
// CanClose before the application quits.

#include <Window.h>

class LBWindow : public YWindow {
public:
    LBWindow(YRect frame, const char* title, window_type type, uint32 flags);
    ~LBWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;
    virtual bool CanClose();
};
