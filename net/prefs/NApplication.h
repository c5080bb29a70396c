#pragma once
// NApplication: the Network preferences program. It opens the main window
// where it was last left (when that is still on the screen) and passes the
// Save command on to it.

#include "YApplication.h"

class NWindow;

class NApplication : public YApplication {
public:
    NApplication();
    void MessageReceived(YMessage* message) override;

private:
    NWindow* fWindow = nullptr;
};
