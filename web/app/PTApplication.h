#pragma once
// PTApplication: Porterly's application object. It makes the status window,
// which runs the server, and answers About.

#include "YApplication.h"
#include "YMessenger.h"


class PTApplication : public YApplication {
public:
    // `folder`: the "-d" web folder, or none.
    explicit PTApplication(const char* folder);

    void AboutRequested() override;
    // After Run: asks the status window to quit (when the application was
    // asked first, the window still runs) and waits until its thread has
    // ended, so that the window writes its settings and is not still being
    // torn down while the process exits.
    void QuitWindow();

private:
    YMessenger fWindow;
    thread_id fWindowThread = -1;
};
