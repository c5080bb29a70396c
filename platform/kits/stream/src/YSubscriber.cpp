/*
 * One member of a stream, with an optional thread that handles its buffers. The order is
 * Subscribe, EnterStream, ExitStream, Unsubscribe; a subscriber may enter and exit repeatedly in
 * between. EnterStream runs RunLoop in a new thread or in the caller's, RunLoop calls ProcessLoop,
 * and that passes each buffer to the stream function until an exit is requested, the function
 * returns false or a call fails. Registration goes through the stream object, but buffers are
 * taken and given back directly on its StreamCore.
 */
#include "stream/YSubscriber.h"

#include "StreamCore.h"

#include <cstring>

YSubscriber::YSubscriber(const char* name)
{
    strncpy(fName, name != nullptr ? name : "subscriber", sizeof(fName) - 1);
    fName[sizeof(fName) - 1] = '\0';
}

YSubscriber::~YSubscriber()
{
    // A derived class whose ProcessLoop uses its own fields unsubscribes in
    // its own destructor; this is the last resort.
    Unsubscribe();
}

status_t YSubscriber::Subscribe(YAbstractBufferStream* stream, bool willWait)
{
    if (stream == nullptr)
        return Y_BAD_VALUE;
    if (fStream != nullptr)
        return Y_NOT_ALLOWED;
    // A semaphore left from a failed attempt is used again.
    if (fSemaphore < 0) {
        fSemaphore = create_sem(0, fName);
        if (fSemaphore < 0)
            return fSemaphore;
    }
    subscriber_id id = -1;
    status_t status = stream->Subscribe(fName, &id, fSemaphore, willWait);
    if (status != Y_OK)
        return status;
    // Recorded only on success, so a failed call leaves the subscriber free to try again.
    fStream = stream;
    fID = id;
    return Y_OK;
}

status_t YSubscriber::Unsubscribe()
{
    if (fStream == nullptr)
        return Y_NO_INIT;
    ExitStream(true);
    // ExitStream does not wait when fInStream is already false, yet the loop's thread may still be
    // in the completion function. This wait covers that case, and is skipped in the loop's own
    // thread.
    if (fThread >= 0 && fThread != find_thread(nullptr)) {
        status_t exitValue;
        wait_for_thread(fThread, &exitValue);
    }
    fThread = -1;
    status_t status = fStream->Unsubscribe(fID);
    // The local state is cleared even if the stream reported an error. A second call, such as the
    // destructor's, then just returns Y_NO_INIT.
    fStream = nullptr;
    fID = -1;
    if (fSemaphore >= 0) {
        delete_sem(fSemaphore);
        fSemaphore = -1;
    }
    return status;
}

status_t YSubscriber::EnterStream(const YSubscriber* neighbor, bool before, void* userData,
    enter_stream_hook streamFunction, exit_stream_hook completionFunction, bool background)
{
    if (fStream == nullptr)
        return Y_NO_INIT;
    subscriber_id neighborID = neighbor != nullptr ? neighbor->ID() : -1;
    // On this path the user data, the functions and the background flag are ignored; the running
    // loop keeps those it started with.
    if (fInStream.load()) {
        // Already in: only the place changes.
        return fStream->EnterStream(fID, neighborID, before);
    }
    if (fThread >= 0 && fThread != find_thread(nullptr)) {
        // A loop that was asked to end is still leaving.
        status_t exitValue;
        wait_for_thread(fThread, &exitValue);
        fThread = -1;
    }
    // Asks for the core before anything changes, since the loop could not take a buffer without
    // one.
    if (fStream->Core() == nullptr)
        return Y_NO_INIT;
    // Everything the loop reads is set before it can start. fExitRequested is still true from an
    // earlier exit and would end the new loop at once.
    fUserData = userData;
    fStreamFunction = streamFunction;
    fCompletionFunction = completionFunction;
    fExitRequested = false;
    fHeld = 0;
    status_t status = fStream->EnterStream(fID, neighborID, before);
    if (status != Y_OK)
        return status;
    fInStream = true;
    // In the foreground this returns only when the loop has ended, with the loop's status.
    if (!background)
        return RunLoop();
    fThread = spawn_thread(ThreadEntry, fName, Y_REAL_TIME_PRIORITY, this);
    if (fThread < 0) {
        status = fThread;
        fThread = -1;
        // Without a thread nobody would pass the buffers on, so the entry is undone.
        fStream->ExitStream(fID);
        fInStream = false;
        return status;
    }
    return resume_thread(fThread);
}

status_t YSubscriber::ExitStream(bool synchronous)
{
    if (fStream == nullptr)
        return Y_NO_INIT;
    if (!fInStream.load())
        return Y_OK;
    // Set before the semaphore is released, so that the woken loop finds the request.
    fExitRequested = true;
    if (fSemaphore >= 0)
        release_sem(fSemaphore);   // wakes the loop's wait
    thread_id self = find_thread(nullptr);
    if (fThread >= 0 && fThread != self) {
        // Without synchronous the call returns while the loop is still leaving; a later
        // EnterStream or Unsubscribe waits for it.
        if (synchronous) {
            status_t exitValue;
            wait_for_thread(fThread, &exitValue);
            fThread = -1;
        }
        return Y_OK;
    }
    if (fThread < 0) {
        // No loop of ours: a loop run in the caller's thread that ended, or
        // a subscriber that takes its buffers itself.
        fInStream = false;
        return fStream->ExitStream(fID);
    }
    return Y_OK;   // the loop itself: it leaves when it returns
}

int32 YSubscriber::ThreadEntry(void* data)
{
    return static_cast<YSubscriber*>(data)->RunLoop();
}

status_t YSubscriber::RunLoop()
{
    status_t status = ProcessLoop();
    // Whatever the loop still holds goes on as it leaves.
    fStream->ExitStream(fID);
    fHeld = 0;
    fInStream = false;
    // Called last, when the subscriber is already out of the stream, with the status ProcessLoop
    // returned.
    if (fCompletionFunction != nullptr)
        fCompletionFunction(fUserData, status);
    return status;
}

status_t YSubscriber::ProcessLoop()
{
    status_t status = Y_OK;
    const size_t header = HeaderSize();
    while (!ExitRequested()) {
        buffer_id buffer;
        status = AcquireBuffer(&buffer, 0);
        if (status != Y_OK)
            break;
        bool stay = true;
        char* data = BufferData(buffer);
        size_t size = BufferSize(buffer);
        // The function gets the data behind the header, its size, and the header's address: a
        // buffer of 4112 bytes with a 16 byte header gives data + 16 and 4096. A buffer too small
        // for the header skips the function but is still released.
        if (fStreamFunction != nullptr && data != nullptr && size >= header)
            stay = fStreamFunction(fUserData, data + header, size - header, data);
        status = ReleaseBuffer();
        if (status != Y_OK || !stay)
            break;
    }
    // A canceled wait is the normal way out after an exit request, so it counts as success.
    return status == Y_CANCELED ? Y_OK : status;
}

status_t YSubscriber::AcquireBuffer(buffer_id* buffer, bigtime_t timeout)
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    if (core == nullptr)
        return Y_NO_INIT;
    // The core is given the address of the exit flag, so a request made during the wait can end
    // it.
    status_t status = core->Take(fID, buffer, timeout, &fExitRequested);
    if (status == Y_OK)
        fHeld++;
    return status;
}

status_t YSubscriber::ReleaseBuffer()
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    if (core == nullptr)
        return Y_NO_INIT;
    status_t status = core->Give(fID);
    // fHeld counts buffers taken and not yet given back; the test keeps it from going below 0.
    if (status == Y_OK && fHeld > 0)
        fHeld--;
    return status;
}

// This and the calls below give null, 0 or false when there is no stream or no core, which
// ProcessLoop relies on to skip the function.
char* YSubscriber::BufferData(buffer_id buffer)
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    return core != nullptr ? core->BufferData(buffer) : nullptr;
}

size_t YSubscriber::BufferSize(buffer_id buffer)
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    return core != nullptr ? size_t(core->BufferSize(buffer)) : 0;
}

size_t YSubscriber::HeaderSize()
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    return core != nullptr ? size_t(core->HeaderSize()) : 0;
}

bool YSubscriber::IsFinalBuffer(buffer_id buffer)
{
    stream_internal::StreamCore* core = fStream != nullptr ? fStream->Core() : nullptr;
    return core != nullptr && core->IsFinal(buffer);
}

void YSubscriber::_ReservedSubscriber1() {}
void YSubscriber::_ReservedSubscriber2() {}
void YSubscriber::_ReservedSubscriber3() {}
