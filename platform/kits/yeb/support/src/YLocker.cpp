/*
 * Implements a recursive lock that passes to waiting threads in the order they queued. fMutex
 * guards the owner, depth and queue for short steps only, and a blocked thread sleeps on a
 * condition variable in its own stack frame. Unlock makes the first waiter the owner directly, so
 * a newcomer cannot slip in between. The destructor wakes the waiters and stays until the last one
 * has left.
 */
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
    for (Waiter* waiter : fWaiters)
        waiter->wake.notify_one();
    // Waiters are on their own stacks and leave the queue themselves; one
    // handed the lock still reads this object until it returns.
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
    if (fOwner == -1) {
        fOwner = self;
        fDepth = 1;
        return Y_OK;
    }
    if (timeout <= 0)
        return Y_WOULD_BLOCK;
    // The queue holds the address of this stack object, so it must be off the queue before the
    // function returns.
    Waiter waiter{self};
    fWaiters.push_back(&waiter);
    // fWaiting also covers a waiter that Unlock has taken off the queue but that has not woken
    // yet; the destructor relies on that.
    fWaiting++;
    auto ready = [&] { return waiter.granted || fDeleting; };
    if (timeout == Y_INFINITE_TIMEOUT)
        waiter.wake.wait(lock, ready);
    else
        waiter.wake.wait_for(lock, std::chrono::microseconds(timeout), ready);
    fWaiting--;
    if (waiter.granted) {
        // Handed over by the Unlock that took us off the queue.
        if (!fDeleting)
            return Y_OK;
        // Ownership arrived while the lock was being destroyed, so it is given back and the caller
        // gets an error.
        fOwner = -1;
        fDepth = 0;
        return Y_BAD_SEM_ID;
    }
    std::erase(fWaiters, &waiter);
    return fDeleting ? Y_BAD_SEM_ID : Y_TIMED_OUT;
}

void YLocker::Unlock()
{
    std::lock_guard lock(fMutex);
    if (fOwner != current_thread() || fDepth <= 0) {
        std::fprintf(stderr, "YLocker \"%s\": Unlock by a thread that does not hold it\n", fName);
        return;
    }
    // Nested locks only count down; the owner changes when the outermost one is released.
    if (--fDepth > 0)
        return;
    if (fWaiters.empty()) {
        fOwner = -1;
        return;
    }
    Waiter* next = fWaiters.front();
    fWaiters.pop_front();
    fOwner = next->thread;
    fDepth = 1;
    next->granted = true;
    // Notifying under fMutex keeps the waiter from returning and destroying the condition variable
    // during the call.
    next->wake.notify_one();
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
    return int32(fWaiters.size()) + (fOwner != -1 ? 1 : 0);
}
