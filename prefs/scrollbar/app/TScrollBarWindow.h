#pragma once
// ScrollBar's window: the samples view and the "Defaults" button; it saves
// its place in "ScrollBar_data" when it quits.

#include "Window.h"

class TScrollBarView;
class YButton;

class TScrollBarWindow : public YWindow {
public:
    TScrollBarWindow(YRect frame, const char* title);

    void DispatchMessage(YMessage* message, YHandler* handler) override;
    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;

private:
    YButton* fDefaultsButton;
    TScrollBarView* fView;
};
