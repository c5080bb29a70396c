#pragma once
// TEmailWindow: the E-mail preferences' window. It holds the view, runs
// "Check Now" with the values on screen, asks about unsaved changes at quit
// and writes its position into the program's position file.

#include "Window.h"

class TEmailView;

class TEmailWindow : public YWindow {
public:
    // `positionFile` is the open "Email_data" descriptor, or -1.
    TEmailWindow(YRect frame, int positionFile);
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    void CheckNow();

    TEmailView* fView;
    int fPositionFile;
};
