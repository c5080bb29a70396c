#pragma once
// A one-shot time-out of the device kit's event thread that posts a message
// to a window. Each start makes a handler of its own that deletes itself
// after firing; a cancel deletes it only when it took the time-out off the
// list. So a tick that fires while its window goes away reaches a messenger
// (which fails harmlessly), never a deleted window.

#include "iface/NetDevice.h"

#include "YMessenger.h"

class YWindow;

class WindowTick {
public:
    WindowTick() = default;
    WindowTick(const WindowTick&) = delete;
    WindowTick& operator=(const WindowTick&) = delete;
    ~WindowTick() { Cancel(); }

    // Cancels a pending tick, then posts `what` to the window after
    // `delayMs` milliseconds.
    void Start(YWindow* window, uint32 what, int64 delayMs);
    void Cancel();
    // Whether a tick message is the one last started and not cancelled (a
    // tick already queued when the timer was restarted or cancelled is
    // stale); a current one leaves nothing to cancel.
    bool Take(YMessage* message);

private:
    class Handler;
    uint32 fId = 0;
    Handler* fHandler = nullptr;
    int32 fGeneration = 0;
};
