#pragma once
// Mouse's window: the preference window with the mouse views; it keeps
// the settings record and its place in "Mouse_settings".

#include "TPreferenceWindow.h"

class TMouseView;

class TMouseWindow : public TPreferenceWindow {
public:
    TMouseWindow(YRect frame, const char* title, const char* settingsFile);
    ~TMouseWindow() override;

    void MessageReceived(YMessage* message) override;
    void LoadPosition() override;
    void SavePosition() override;
    void Defaults() override;
    void Revert() override;

private:
    TMouseView* fView;
};
