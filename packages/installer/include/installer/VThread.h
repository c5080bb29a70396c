#pragma once
// Base of named worker threads: spawned suspended, started by Resume, asked
// to stop by Cancel (the work polls IsCancelled). By default the object
// deletes itself when the work is done.
//
// Stopping is cooperative: Kill (and the destructor) set the cancelled flag,
// start a thread that was never resumed (it then does no work) and wait for
// the thread to end. A thread is never killed while it may hold locks. A
// subclass whose work uses its own members calls Kill in its destructor, so
// the work has ended before those members go.

#include <mutex>

#include "ground/Kernel.h"

namespace installer {

class VThread {
public:
    VThread(const char* name, int32 priority);
    virtual ~VThread();
    VThread(const VThread&) = delete;
    VThread& operator=(const VThread&) = delete;

    status_t Resume();
    void Cancel();
    bool IsCancelled() const;
    void Kill();
    thread_id Thread() const;

protected:
    virtual int32 Execute();
    // Called on the worker thread with Execute's result; deletes the object.
    virtual void Done(int32 result);

private:
    static status_t ThreadEntry(void* data);

    mutable std::mutex fLock;
    thread_id fThread;
    bool fCancelled = false;
    bool fStopping = false;
    bool fResumed = false;
};

}   // namespace installer
