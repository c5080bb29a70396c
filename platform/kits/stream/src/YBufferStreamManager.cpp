/*
 * Feeds a YBufferStream from a thread of its own: the manager is itself a subscriber in the
 * stream, takes back buffers that have gone round, destroys them and adds fresh ones.
 * StartProcessing and StopProcessing only change flags under the lock (the first also spawns the
 * thread when none runs), and StreamLoop acts on them. A stop sends one last buffer marked final
 * and lets the stream drain. fState, fStartPending and fLoopRunning are shared between callers and
 * the loop and belong to that lock.
 */
#include "stream/YBufferStreamManager.h"

#include "StreamCore.h"

#include <cstdio>
#include <cstring>

YBufferStreamManager::YBufferStreamManager(const char* name) : fLock(name != nullptr ? name : "stream manager")
{
    strncpy(fName, name != nullptr ? name : "stream manager", sizeof(fName) - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
    fName[sizeof(fName) - 1] = '\0';
}

YBufferStreamManager::~YBufferStreamManager()
{
    if (fStream != nullptr) {
        // Kept in a local because DetachStream clears fStream. Clearing the stream's pointer back
        // to us keeps its destructor from calling a manager that is gone.
        YBufferStream* stream = fStream;
        DetachStream();
        stream->fManager = nullptr;
    }
    // Deleted only after the detach, since the loop waits with this semaphore.
    if (fSemaphore >= 0)
        delete_sem(fSemaphore);
}

status_t YBufferStreamManager::AttachStream(YBufferStream* stream)
{
    if (fStream != nullptr)
        return Y_NOT_ALLOWED;
    fSemaphore = create_sem(0, fName);
    if (fSemaphore < 0)
        return fSemaphore;
    status_t status = stream->Core()->Subscribe(fName, fSemaphore, current_team(), stream_internal::kManager, &fID);
    if (status == Y_OK)
        status = stream->Core()->Enter(fID, -1, false);
    if (status != Y_OK)
        return status;
    // Set last, so after a failed attach the other methods still see no stream and return
    // Y_NO_INIT.
    fStream = stream;
    return Y_OK;
}

void YBufferStreamManager::StopAndWait()
{
    StopProcessing();
    thread_id thread = -1;
    Lock();
    // Read under the lock, but waited for outside it: the loop needs the lock to finish. The
    // loop's own thread must not wait, as it would wait for itself.
    thread = fLoopRunning ? fThread : -1;
    Unlock();
    if (thread >= 0 && thread != find_thread(nullptr)) {
        // The loop drains: it ends once every buffer is back.
        status_t exitValue;
        wait_for_thread(thread, &exitValue);
    }
}

void YBufferStreamManager::DetachStream()
{
    StopAndWait();
    fStream = nullptr;
}

status_t YBufferStreamManager::StartProcessing()
{
    if (fStream == nullptr)
        return Y_NO_INIT;
    Lock();
    SetState(Y_RUNNING);
    status_t status = Y_OK;
    if (fLoopRunning) {
        // The loop may be running normally or be past its last look at fState. The flag covers the
        // second case: ThreadBody checks it before it ends.
        fStartPending = true;
    } else {
        fThread = spawn_thread(ThreadEntry, fName, Y_URGENT_PRIORITY, this);
        if (fThread < 0) {
            status = fThread;
            SetState(Y_IDLE);
        } else {
            // Set before the thread is resumed and under the lock, so a second start finds the
            // loop running and spawns no other.
            fLoopRunning = true;
            resume_thread(fThread);
        }
    }
    Unlock();
    return status;
}

// Only asks; it returns while the loop may still be draining. It also cancels a start that has not
// been taken up yet.
status_t YBufferStreamManager::StopProcessing()
{
    Lock();
    fStartPending = false;
    if (fState == Y_RUNNING)
        SetState(Y_IDLE);
    Unlock();
    return Y_OK;
}

void YBufferStreamManager::SetState(int32 state)
{
    fState = state;
}

int32 YBufferStreamManager::ThreadEntry(void* data)
{
    static_cast<YBufferStreamManager*>(data)->ThreadBody();
    return 0;
}

void YBufferStreamManager::ThreadBody()
{
    for (;;) {
        StreamLoop();
        Lock();
        // A start that came while the loop was ending runs it again.
        if (fStartPending) {
            fStartPending = false;
            SetState(Y_RUNNING);
            Unlock();
            continue;
        }
        // Cleared in the same hold of the lock as the check above. A start thus either sets the
        // flag in time or finds no loop and spawns a new thread.
        fLoopRunning = false;
        Unlock();
        return;
    }
}

status_t YBufferStreamManager::AcquireBuffer(buffer_id* buffer, bigtime_t timeout)
{
    return fStream != nullptr ? fStream->Core()->Take(fID, buffer, timeout) : Y_NO_INIT;
}

status_t YBufferStreamManager::ReleaseBuffer()
{
    return fStream != nullptr ? fStream->Core()->Give(fID) : Y_NO_INIT;
}

// Keeps up to fBufferCount buffers in the stream. With a count of 3 it fills to 3, takes one back,
// destroys it, sees 2 and creates another.
status_t YBufferStreamManager::StreamLoop()
{
    if (fStream == nullptr)
        return Y_NO_INIT;
    status_t status = Y_OK;
    bool stopping = false;
    Lock();
    for (;;) {
        while (!stopping && fStream->CountBuffers() < fBufferCount) {
            // Once a stop is seen, the buffer created here is marked final and the fill ends: 2
            // buffers plus the final one, then 3, 2, 1, 0 as they come back.
            stopping = fState != Y_RUNNING;
            buffer_id buffer;
            status = fStream->CreateBuffer(fBufferSize, stopping, &buffer);
            if (status != Y_OK)
                goto end;
            status = fStream->AddBuffer(buffer);
            if (status != Y_OK) {
                fStream->DestroyBuffer(buffer);
                goto end;
            }
        }
        while (fStream->CountBuffers() > 0) {
            buffer_id buffer;
            // The lock is let go during the wait so that starts, stops and new parameters can get
            // in. It is taken again before the status check, as the code at the end expects to
            // hold it.
            Unlock();
            status = AcquireBuffer(&buffer, 0);
            Lock();
            if (status != Y_OK)
                goto end;
            status = ReleaseBuffer();
            if (status != Y_OK)
                goto end;
            fStream->RemoveBuffer(buffer);
            fStream->DestroyBuffer(buffer);
            // A start during the drain takes the stop back, and the loop goes on to fill again.
            if (stopping && fState == Y_RUNNING)
                stopping = false;
            // After the count is lowered, say from 8 to 4, buffers are only destroyed until 3 are
            // left; then filling resumes.
            if (!stopping && fStream->CountBuffers() < fBufferCount)
                break;
        }
        if (stopping)
            break;
    }
end:
    if (!stopping)
        printf("%s quitting with status %x\n", fName, (unsigned)status);
    SetState(Y_IDLE);
    Unlock();
    return status;
}

void YBufferStreamManager::_ReservedManager1() {}
void YBufferStreamManager::_ReservedManager2() {}
void YBufferStreamManager::_ReservedManager3() {}
