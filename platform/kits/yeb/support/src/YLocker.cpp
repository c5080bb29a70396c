#include "YLocker.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "SupportInternal.h"

using yeb_internal::current_thread;

YLocker::YLocker()
    : YLocker(nullptr, true)
{
}

YLocker::YLocker(const char* name)
    : YLocker(name, true)
{
}

YLocker::YLocker(bool benaphoreStyle)
    : YLocker(nullptr, benaphoreStyle)
{
}

YLocker::YLocker(const char* name, bool)
{
    std::snprintf(fName, sizeof(fName), "%s", name != nullptr ? name : "some YLocker");
}

YLocker::~YLocker()
{
    std::unique_lock lock(fMutex);
    fDeleting = true;
    fFree.notify_all();
    // Waiters hold a reference to this object only while fWaiting counts them.
    while (fWaiting > 0) {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
    }
}

status_t YLocker::InitCheck() const
{
    return Y_OK;
}

bool YLocker::Lock()
{
    return LockWithTimeout(Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YLocker::LockWithTimeout(bigtime_t timeout)
{
    thread_id self = current_thread();
    std::unique_lock lock(fMutex);
    if (fDeleting)
        return Y_BAD_SEM_ID;
    if (fOwner == self) {
        fDepth++;
        return Y_OK;
    }
    if (fOwner != -1) {
        if (timeout <= 0)
            return Y_WOULD_BLOCK;
        fWaiting++;
        auto ready = [&] { return fOwner == -1 || fDeleting; };
        bool got = true;
        if (timeout == Y_INFINITE_TIMEOUT)
            fFree.wait(lock, ready);
        else
            got = fFree.wait_for(lock, std::chrono::microseconds(timeout), ready);
        fWaiting--;
        if (fDeleting)
            return Y_BAD_SEM_ID;
        if (!got)
            return Y_TIMED_OUT;
    }
    fOwner = self;
    fDepth = 1;
    return Y_OK;
}

void YLocker::Unlock()
{
    std::lock_guard lock(fMutex);
    if (fOwner != current_thread() || fDepth <= 0) {
        std::fprintf(stderr, "YLocker \"%s\": Unlock by a thread that does not hold it\n", fName);
        return;
    }
    if (--fDepth == 0) {
        fOwner = -1;
        if (fWaiting > 0)
            fFree.notify_one();
    }
}

thread_id YLocker::LockingThread() const
{
    std::lock_guard lock(fMutex);
    return fOwner;
}

bool YLocker::IsLocked() const
{
    std::lock_guard lock(fMutex);
    return fOwner == current_thread();
}

int32 YLocker::CountLocks() const
{
    std::lock_guard lock(fMutex);
    return fDepth;
}

int32 YLocker::CountLockRequests() const
{
    std::lock_guard lock(fMutex);
    return fWaiting + (fOwner != -1 ? 1 : 0);
}
