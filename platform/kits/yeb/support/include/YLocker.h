#pragma once
// YLocker: a recursive lock that may be named, with time-outs. The thread
// that holds it may lock it again; each Lock needs its Unlock. A lock that
// is deleted while other threads wait wakes them with a failure.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "ground/Status.h"
#include "ground/Types.h"

class YLocker {
public:
    YLocker();
    explicit YLocker(const char* name);
    explicit YLocker(bool benaphoreStyle);
    YLocker(const char* name, bool benaphoreStyle);
    YLocker(const YLocker&) = delete;
    YLocker& operator=(const YLocker&) = delete;
    virtual ~YLocker();

    status_t InitCheck() const;
    bool Lock();                                  // false only when the lock was deleted
    status_t LockWithTimeout(bigtime_t timeout);  // Y_OK, Y_TIMED_OUT, Y_BAD_SEM_ID
    void Unlock();                                // by the holder only

    thread_id LockingThread() const;              // -1 when free
    bool IsLocked() const;                        // held by the calling thread
    int32 CountLocks() const;                     // nesting depth of the holder
    int32 CountLockRequests() const;              // holder plus waiters
    const char* Name() const { return fName; }

private:
    // A thread waiting for the lock, on its own stack while it waits.
    struct Waiter {
        thread_id thread;
        bool granted = false;
        std::condition_variable wake;
    };

    mutable std::mutex fMutex;
    char fName[Y_OS_NAME_LENGTH];
    thread_id fOwner = -1;     // guarded by fMutex
    int32 fDepth = 0;          // guarded by fMutex
    // Waiters in the order they came: an Unlock hands the lock to the first,
    // so a holder that locks again at once waits its turn (never free while
    // one waits). Guarded by fMutex.
    std::deque<Waiter*> fWaiters;
    int32 fWaiting = 0;        // threads in a wait, queued or handed the lock; guarded by fMutex
    bool fDeleting = false;    // guarded by fMutex
};
