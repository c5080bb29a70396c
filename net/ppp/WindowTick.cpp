/*
 * Numbers each start of the timer; the number travels in the posted message and must still match
 * in Take. Cancel and a successful Take raise it, so after two starts numbered 1 and 2 a queued
 * tick 1 is refused.
 */
#include "WindowTick.h"

#include "Window.h"
#include "YMessage.h"

class WindowTick::Handler : public YTimeoutHandler {
public:
    Handler(YWindow* window, uint32 what, int32 generation) : fTarget(window), fWhat(what), fGeneration(generation) {}
    void Timeout(uint32) override
    {
        YMessage tick(fWhat);
        tick.AddInt32("tick", fGeneration);
        fTarget.SendMessage(&tick);
        delete this;
    }

private:
    YMessenger fTarget;
    uint32 fWhat;
    int32 fGeneration;
};

void WindowTick::Start(YWindow* window, uint32 what, int64 delayMs)
{
    Cancel();
    auto* handler = new Handler(window, what, fGeneration);
    uint32 id = set_timeout(handler, delayMs);
    // A time-out that was not accepted never fires, so its handler cannot delete itself.
    if (id == 0xFFFFFFFF) {
        delete handler;
        return;
    }
    fId = id;
    fHandler = handler;
}

void WindowTick::Cancel()
{
    // If the time-out was no longer on the list, its handler deletes itself in Timeout; deleting
    // it here too would free it twice.
    if (fId != 0 && cancel_timeout(fId))
        delete fHandler;
    fId = 0;
    fHandler = nullptr;
    fGeneration++;
}

bool WindowTick::Take(YMessage* message)
{
    int32 generation = -1;
    if (message->FindInt32("tick", &generation) != Y_OK || generation != fGeneration || fId == 0)
        return false;
    fId = 0;
    fHandler = nullptr;
    fGeneration++;
    return true;
}
