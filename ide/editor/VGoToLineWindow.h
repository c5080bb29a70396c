#pragma once
// VGoToLineWindow: the small "Go To Line…" dialog of one text window. The
// typed number, less one, goes to the window as 'GTLn'; closing or Cancel
// tells the window ('GTCo'), which makes the dialog quit.

#include "Window.h"

class YTextView;

class VGoToLineWindow : public YWindow {
public:
    VGoToLineWindow(YWindow* textWindow, YPoint topLeft);

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;

private:
    void BuildContents();
    void GoToLine();

    YWindow* fTextWindow;
    YTextView* fNumber = nullptr;
};
