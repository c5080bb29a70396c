/*
 * Runs a subclass's Execute on a kernel thread and settles who disposes of the object afterwards.
 * ThreadEntry calls LastCall when the thread ends by itself, but leaves the object alone once Kill
 * has claimed it. fLock guards the state through which the two sides agree.
 */
#include "VThread.h"

#include "ground/Kernel.h"

VThread::VThread(const char* name, int32 priority)
    : fThread(-1), fCancelled(false), fResumed(false), fKilled(false), fSpawnStatus(Y_OK),
      fLock(name)
{
    const thread_id thread = spawn_thread(&VThread::ThreadEntry, name, priority, this);
    if (thread < 0)
        fSpawnStatus = thread;
    else
        fThread = thread;
}

VThread::~VThread()
{
    Kill();
}

status_t VThread::Resume()
{
    if (fSpawnStatus < 0)
        return fSpawnStatus;
    fLock.Lock();
    const thread_id thread = fThread;
    fResumed = thread >= 0;
    fLock.Unlock();
    if (thread < 0)
        return Y_BAD_THREAD_ID;
    return resume_thread(thread);
}

void VThread::Cancel()
{
    fLock.Lock();
    fCancelled = true;
    fLock.Unlock();
}

bool VThread::IsCancelled()
{
    fLock.Lock();
    const bool cancelled = fCancelled;
    fLock.Unlock();
    return cancelled;
}

thread_id VThread::Thread()
{
    fLock.Lock();
    const thread_id thread = fThread;
    fLock.Unlock();
    return thread;
}

void VThread::Kill()
{
    fLock.Lock();
    const thread_id thread = fThread;
    const bool resumed = fResumed;
    if (thread >= 0) {
        fCancelled = true;
        fKilled = true;
    }
    // Released before waiting, since the ending thread needs this lock in IsCancelled and
    // ThreadEntry; holding it would deadlock.
    fLock.Unlock();
    // A thread cannot wait for itself, so Kill from inside Execute only sets the flags.
    if (thread < 0 || thread == find_thread(nullptr))
        return;
    if (!resumed)
        kill_thread(thread);   // a thread that never started never runs
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    fLock.Lock();
    fThread = -1;
    fLock.Unlock();
}

int32 VThread::Execute()
{
    return 0;
}

void VThread::LastCall()
{
    delete this;
}

int32 VThread::ThreadEntry(void* data)
{
    VThread* self = static_cast<VThread*>(data);
    const int32 result = self->Execute();
    // Clearing fThread and reading fKilled under one lock means that a Kill which found the thread
    // alive is noticed here.
    self->fLock.Lock();
    self->fThread = -1;
    const bool killed = self->fKilled;
    self->fLock.Unlock();
    // A thread that Kill waits for belongs to whoever called Kill: the
    // object is being deleted there.
    if (!killed)
        self->LastCall();
    return result;
}
