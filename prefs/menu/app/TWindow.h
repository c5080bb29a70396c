#pragma once
// Menu's window: a sample menu bar whose items are the controls (font,
// size, click to open, triggers, colour scheme, separator style), with
// "Defaults" and "Revert". Every choice is applied system-wide at once.
// The colour messages (the colour scheme window, dropped colours) are
// handled in TWindowColors.cpp.

#include "Menu.h"
#include "Window.h"
#include "YMessenger.h"

class TMenuBar;
class YButton;

class TWindow : public YWindow {
public:
    TWindow(YRect frame, const char* title);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

    void UpdateRevertButton();
    void UpdateMenuMarks(const menu_info& info);
    void UpdateSampleMenu(YMenu* menu);

private:
    YMenuItem* ItemOf(const char* label) const;
    void ApplyInfo();
    // The colour messages; true when the message was one of them.
    bool ColorMessage(YMessage* message);
    void OpenColorWindow();
    void TakeColor(rgb_color color);
    bool LockColorWindow();
    void SetColorControl(rgb_color color);
    void SetColorRevert(bool enabled);

    TMenuBar* fMenuBar;
    YButton* fRevertButton;
    menu_info fInfo;
    menu_info fSavedInfo;
    YWindow* fColorWindow = nullptr;
    YMessenger fColorMessenger;   // tells whether fColorWindow still exists
    rgb_color fSavedColor = {219, 219, 219, 0};
};
