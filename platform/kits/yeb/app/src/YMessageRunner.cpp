/*
 * Sends copies of one message to a target at a steady interval from a thread of its own. The
 * constructor checks its arguments and starts the thread, which sleeps in Run until fNext and
 * sends until the count reaches zero or the destructor asks it to quit. fLock guards the schedule
 * shared with the setters, and a change signals fChanged so that the sleeping thread looks again.
 */
#include "YMessageRunner.h"

#include <chrono>

#include "ground/Kernel.h"

YMessageRunner::YMessageRunner(const YMessenger& target, const YMessage* message,
    bigtime_t interval, int32 count)
    : fTarget(target), fInterval(interval), fCount(count)
{
    if (message != nullptr)
        fMessage = *message;
    // A negative count is accepted: Run does not count it down, so sending goes on until the
    // runner is told otherwise.
    fStatus = message == nullptr || interval <= 0 || count == 0 ? Y_BAD_VALUE : Y_OK;
    if (fStatus != Y_OK)
        return;
    fNext = system_time() + interval;
    fThread = spawn_thread(ThreadEntry, "message runner", Y_NORMAL_PRIORITY, this);
    if (fThread < 0 || resume_thread(fThread) != Y_OK) {
        fStatus = fThread < 0 ? fThread : Y_ERROR;
        fThread = -1;
    }
}

YMessageRunner::YMessageRunner(const YMessenger& target, const YMessage* message,
    bigtime_t interval, int32 count, const YMessenger& replyTo)
    : YMessageRunner(target, message, interval, count)
{
    // The delegated constructor has already started the thread, so the reply address is written
    // under the lock Run holds when it reads it.
    std::lock_guard lock(fLock);
    fReplyTo = replyTo;
    fHasReplyTo = true;
}

YMessageRunner::~YMessageRunner()
{
    {
        std::lock_guard lock(fLock);
        fQuit = true;
        fChanged.notify_all();
    }
    // The lock must be free by now, because Run has to take it again before it can see fQuit and
    // end.
    if (fThread >= 0) {
        status_t exitValue;
        wait_for_thread(fThread, &exitValue);
    }
}

int32 YMessageRunner::ThreadEntry(void* data)
{
    ((YMessageRunner*)data)->Run();
    return 0;
}

void YMessageRunner::Run()
{
    std::unique_lock lock(fLock);
    while (!fQuit && fCount != 0) {
        bigtime_t now = system_time();
        if (now < fNext) {
            fChanged.wait_for(lock, std::chrono::microseconds(fNext - now));
            continue;
        }
        // Everything the send needs is copied under the lock, since the send itself runs unlocked
        // and must not hold up the setters.
        YMessage copy(fMessage);
        YMessenger target = fTarget;
        YMessenger replyTo = fReplyTo;
        bool hasReplyTo = fHasReplyTo;
        if (fCount > 0)
            fCount--;
        // Stepping from the planned time keeps small delays from adding up. With an interval of
        // 100, fNext at 1000 and now at 1250, the step gives 1100, which is already past, so the
        // next send is set to 1350.
        fNext += fInterval;
        // Late (the target was slow): keep the rhythm, do not send a burst.
        if (fNext < now)
            fNext = now + fInterval;
        lock.unlock();
        // A target that cannot take a message now misses this one.
        if (hasReplyTo)
            target.SendMessage(&copy, replyTo, 0);
        else
            target.SendMessage(&copy, (YHandler*)nullptr, 0);
        lock.lock();
    }
}

status_t YMessageRunner::SetInterval(bigtime_t interval)
{
    if (fStatus != Y_OK)
        return fStatus;
    if (interval <= 0)
        return Y_BAD_VALUE;
    std::lock_guard lock(fLock);
    fInterval = interval;
    // The new interval counts from now; what was left of the old one is dropped.
    fNext = system_time() + interval;
    fChanged.notify_all();
    return Y_OK;
}

status_t YMessageRunner::SetCount(int32 count)
{
    if (fStatus != Y_OK)
        return fStatus;
    std::lock_guard lock(fLock);
    fCount = count;
    fChanged.notify_all();
    return Y_OK;
}

status_t YMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
    if (fStatus != Y_OK)
        return fStatus;
    std::lock_guard lock(fLock);
    if (interval != nullptr)
        *interval = fInterval;
    if (count != nullptr)
        *count = fCount;
    return Y_OK;
}
