#pragma once
// The game window: the mine field view of one level, its command-key
// shortcuts (handed on to the application), the automatic pause while the
// window is in the background, and saving the settings when it closes.

#include "Window.h"

class MinesSettings;
class TMinesFieldView;

class TMinesWindow : public YWindow {
public:
    // `settings` (the application's, may be null) is written on close.
    TMinesWindow(YRect frame, MinesSettings* settings);
    ~TMinesWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

    TMinesFieldView* FieldView() const { return fView; }

private:
    MinesSettings* fSettings;
    bool fAutoPaused = false;
    TMinesFieldView* fView;
};
