#pragma once
// TStatusWindow: one line of text, centred on the screen, while Partwright
// does something slow that cannot be interrupted. The owner shows it and
// ends it by locking it and calling Quit; the user cannot close it.

#include "Window.h"

class TStatusWindow : public YWindow {
public:
    explicit TStatusWindow(const char* text);
    ~TStatusWindow() override;
    bool QuitRequested() override;
};
