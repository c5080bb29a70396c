#pragma once
// YMessageRunner: sends a copy of a message to a target at a fixed interval,
// `count` times (or until deleted when count < 0). The first copy goes out
// one interval after construction.

#include "YMessage.h"
#include "YMessenger.h"

#include <condition_variable>
#include <mutex>

class YMessageRunner {
public:
    YMessageRunner(const YMessenger& target, const YMessage* message, bigtime_t interval,
        int32 count = -1);
    YMessageRunner(const YMessenger& target, const YMessage* message, bigtime_t interval,
        int32 count, const YMessenger& replyTo);
    YMessageRunner(const YMessageRunner&) = delete;
    YMessageRunner& operator=(const YMessageRunner&) = delete;
    virtual ~YMessageRunner();

    status_t InitCheck() const { return fStatus; }
    // Restarts the interval from now.
    status_t SetInterval(bigtime_t interval);
    status_t SetCount(int32 count);
    status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
    static int32 ThreadEntry(void* data);
    void Run();

    YMessenger fTarget;
    YMessenger fReplyTo;
    bool fHasReplyTo = false;
    YMessage fMessage;
    mutable std::mutex fLock;
    std::condition_variable fChanged;
    bigtime_t fInterval;    // guarded by fLock
    int32 fCount;           // guarded by fLock; < 0 for no end
    bigtime_t fNext = 0;    // guarded by fLock
    bool fQuit = false;     // guarded by fLock
    status_t fStatus = Y_NO_INIT;
    thread_id fThread = -1;
};
