#pragma once
// TPulseWindow: "CPU Monitor", the processor monitor's window at the bottom
// right of the screen, pulsing five times a second.

#include "Window.h"

class TPulseView;

class TPulseWindow : public YWindow {
public:
    TPulseWindow();
    bool QuitRequested() override;
    TPulseView* View() const { return fView; }

private:
    TPulseView* fView;
};
