#pragma once
// TTestWindow: the surface test. Reads every block of a device once, in
// groups of 128 blocks, in a thread of its own, and reports each group
// that cannot be read in an alert (Cancel ends the test, Continue goes
// on). A progress bar shows the block reached; Stop ends the test. The
// window closes itself after the completion alert.
//
// Threads: the window's looper and the "test" thread. The stop flag is
// written by the window and read by the thread at each group; every bar
// change is made by the thread with the window locked.

#include "Window.h"

#include <atomic>

class YStatusBar;

class TTestWindow : public YWindow {
public:
    explicit TTestWindow(const char* devicePath);
    ~TTestWindow() override;
    void MessageReceived(YMessage* message) override;

private:
    static int32 SurfaceTestThread(void* data);
    void Test();

    std::atomic<bool> fStop {false};
    int fDevice = -1;
    YStatusBar* fBar = nullptr;
    thread_id fThread = -1;
    char fPath[257];
};
