#pragma once
// VThread: the named worker thread under every background task of the IDE.
// It is spawned suspended by the constructor; Resume starts it. After
// Execute, the thread marks itself ended and calls LastCall, which by default
// deletes the object, so a task is made with new, resumed and never touched
// again by its creator (fire and forget).
//
// Stopping is cooperative: Kill sets the cancel flag that Execute polls and
// waits for the thread to end; the thread is never torn down while it may
// hold a lock. A subclass that can be deleted while its thread runs calls
// Kill in its own destructor, before its members go away.

#include "YLocker.h"
#include "ground/Types.h"

class VThread {
public:
    VThread(const char* name, int32 priority = 10);
    virtual ~VThread();

    VThread(const VThread&) = delete;
    VThread& operator=(const VThread&) = delete;

    status_t Resume();
    void Cancel();
    bool IsCancelled();
    // Cancels and waits for the thread to end (at once when it never ran).
    void Kill();

    thread_id Thread();

protected:
    virtual int32 Execute();
    virtual void LastCall();

private:
    static int32 ThreadEntry(void* data);

    thread_id fThread;      // guarded by fLock; -1 once ended or killed
    bool fCancelled;        // guarded by fLock
    bool fResumed;          // guarded by fLock
    bool fKilled;           // guarded by fLock: Kill waits, LastCall must not run
    status_t fSpawnStatus;
    YLocker fLock;
};
