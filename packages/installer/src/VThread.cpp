#include "installer/VThread.h"

namespace installer {

VThread::VThread(const char* name, int32 priority)
{
    fThread = spawn_thread(ThreadEntry, name, priority, this);
}

VThread::~VThread()
{
    Kill();
}

status_t VThread::ThreadEntry(void* data)
{
    VThread* self = static_cast<VThread*>(data);
    {
        std::lock_guard<std::mutex> lock(self->fLock);
        // Started only so that it can end: no work.
        if (self->fStopping)
            return Y_CANCELED;
    }
    int32 result = self->Execute();
    {
        std::lock_guard<std::mutex> lock(self->fLock);
        // The owner is stopping the worker and will delete it.
        if (self->fStopping)
            return result;
        self->fThread = -1;
    }
    self->Done(result);
    return result;
}

int32 VThread::Execute()
{
    return 0;
}

void VThread::Done(int32)
{
    delete this;
}

status_t VThread::Resume()
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fThread < 0)
        return fThread;
    fResumed = true;
    return resume_thread(fThread);
}

void VThread::Cancel()
{
    std::lock_guard<std::mutex> lock(fLock);
    fCancelled = true;
}

bool VThread::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fCancelled;
}

thread_id VThread::Thread() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fThread;
}

void VThread::Kill()
{
    thread_id thread;
    bool resumed;
    {
        std::lock_guard<std::mutex> lock(fLock);
        thread = fThread;
        if (thread < 0 || thread == find_thread(nullptr))
            return;
        fStopping = true;
        fCancelled = true;
        resumed = fResumed;
    }
    if (!resumed)
        resume_thread(thread);
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    std::lock_guard<std::mutex> lock(fLock);
    fThread = -1;
}

}   // namespace installer
