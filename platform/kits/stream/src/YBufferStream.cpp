/*
 * A buffer stream that lives in this process: it creates its own StreamCore and passes nearly all
 * calls straight to it. The optional manager makes and recycles the buffers and holds their size
 * and count; without one, the calls that set parameters or start and stop streaming return
 * Y_NO_INIT. Sizes at the parameter calls leave out the header, while sizes at the buffer calls
 * include it. The constructor brings in the manager first, then the fixed first and last
 * subscribers, and StreamID tells whether a core came about.
 */
#include "stream/YBufferStream.h"

#include "StreamCore.h"
#include "stream/AudioProtocol.h"
#include "stream/YBufferStreamManager.h"
#include "stream/YSubscriber.h"

#include <cstdio>

using stream_internal::StreamCore;

YAbstractBufferStream::~YAbstractBufferStream() = default;

YBufferStream::YBufferStream(size_t headerSize, YBufferStreamManager* manager, YSubscriber* firstSubscriber,
    YSubscriber* lastSubscriber)
    : fCore(new StreamCore), fManager(manager), fHeaderSize(headerSize)
{
    // Each step below runs only if the one before it worked. The object exists even after a
    // failure, with the first error kept in fInitStatus.
    fInitStatus = fCore->Create(manager != nullptr ? manager->Name() : "stream", int32(headerSize));
    if (fInitStatus != Y_OK)
        return;
    if (manager != nullptr) {
        fInitStatus = manager->AttachStream(this);
        if (fInitStatus != Y_OK)
            return;
    }
    // The fixed places are known by id before the subscribers enter, so
    // EnterStream keeps them there.
    if (firstSubscriber != nullptr) {
        fInitStatus = firstSubscriber->Subscribe(this, false);
        if (fInitStatus != Y_OK)
            return;
        fFirstID = firstSubscriber->ID();
        // The last argument asks for a background thread; without it the constructor would run the
        // subscriber's loop itself and return only when that ended.
        fInitStatus = firstSubscriber->EnterStream(nullptr, true, nullptr, nullptr, nullptr, true);
        if (fInitStatus != Y_OK)
            return;
    }
    if (lastSubscriber != nullptr) {
        fInitStatus = lastSubscriber->Subscribe(this, false);
        if (fInitStatus != Y_OK)
            return;
        fLastID = lastSubscriber->ID();
        fInitStatus = lastSubscriber->EnterStream(nullptr, false, nullptr, nullptr, nullptr, true);
    }
}

YBufferStream::~YBufferStream()
{
    // The manager goes first: DetachStream waits for its loop, which uses fCore until it ends. A
    // manager destroyed earlier has already set fManager to null.
    if (fManager != nullptr)
        fManager->DetachStream();
    delete fCore;
}

status_t YBufferStream::GetStreamParameters(size_t* bufferSize, int32* bufferCount, bool* isRunning,
    int32* subscriberCount) const
{
    if (fManager == nullptr)
        return Y_NO_INIT;
    // Takes off the header that SetStreamBuffers added. With a 16 byte header, a request for 4096
    // is held as 4112 and reported as 4096. A held size smaller than the header gives 0, not a
    // wrapped value.
    if (bufferSize != nullptr)
        *bufferSize = fManager->BufferSize() >= fHeaderSize ? fManager->BufferSize() - fHeaderSize : 0;
    if (bufferCount != nullptr)
        *bufferCount = fManager->BufferCount();
    if (isRunning != nullptr)
        *isRunning = fManager->State() == Y_RUNNING;
    if (subscriberCount != nullptr)
        *subscriberCount = fCore->CountSubscribers();
    return Y_OK;
}

status_t YBufferStream::SetStreamBuffers(size_t bufferSize, int32 bufferCount)
{
    if (fManager == nullptr)
        return Y_NO_INIT;
    // The limit applies to the whole buffer, so a larger header leaves less room for data.
    if (bufferSize + fHeaderSize > stream_internal::kMaxBufferSize || bufferCount < 1
        || bufferCount > stream_internal::kMaxBuffers)
        return Y_BAD_VALUE;
    // Both values change under one hold of the manager's lock. StreamLoop creates buffers under
    // the same lock, so it does not see a new size with an old count.
    fManager->Lock();
    fManager->SetBufferSize(bufferSize + fHeaderSize);
    fManager->SetBufferCount(bufferCount);
    fManager->Unlock();
    return Y_OK;
}

status_t YBufferStream::StartStreaming()
{
    return fManager != nullptr ? fManager->StartProcessing() : Y_NO_INIT;
}

status_t YBufferStream::StopStreaming()
{
    return fManager != nullptr ? fManager->StopProcessing() : Y_NO_INIT;
}

area_id YBufferStream::StreamID()
{
    // The condition groups as (status is Y_OK or the core has an id). If the core was created but
    // a later step failed, the caller still gets the core's id, and the init error only when there
    // is no id.
    return fInitStatus == Y_OK || fCore->ID() >= 0 ? fCore->ID() : fInitStatus;
}

// The unnamed last parameter, willWait, has no effect on this kind of stream.
status_t YBufferStream::Subscribe(const char* name, subscriber_id* id, sem_id semaphore, bool)
{
    // The team recorded is the one that owns the semaphore, which need not be the calling team. An
    // invalid semaphore is refused here, before the core is touched.
    sem_info info;
    status_t status = get_sem_info(semaphore, &info);
    if (status != Y_OK)
        return status;
    return fCore->Subscribe(name, semaphore, info.team, stream_internal::kClient, id);
}

status_t YBufferStream::Unsubscribe(subscriber_id id)
{
    return fCore->Unsubscribe(id);
}

status_t YBufferStream::EnterStream(subscriber_id id, subscriber_id neighbor, bool before)
{
    // The place is worked out from the id on each entry, so a fixed subscriber that enters again
    // or asks to move is still sent with its own place.
    int32 place = id == fFirstID ? stream_internal::kFirst
        : id == fLastID          ? stream_internal::kLast
                                 : stream_internal::kAnywhere;
    return fCore->Enter(id, neighbor, before, place);
}

status_t YBufferStream::ExitStream(subscriber_id id)
{
    return fCore->Exit(id);
}

bool YBufferStream::IsSubscribed(subscriber_id id)
{
    return fCore->IsSubscribed(id);
}

bool YBufferStream::IsEntered(subscriber_id id)
{
    return fCore->IsEntered(id);
}

status_t YBufferStream::GetSubscriberInfo(subscriber_id id, std::string* name, int32* position)
{
    return fCore->Info(id, name, position);
}

int32 YBufferStream::CountSubscribers()
{
    return fCore->CountSubscribers();
}

int32 YBufferStream::CountEnteredSubscribers()
{
    return fCore->CountEntered();
}

int32 YBufferStream::RemoveDeadSubscribers()
{
    return fCore->Sweep();
}

status_t YBufferStream::AcquireBuffer(subscriber_id id, buffer_id* buffer, bigtime_t timeout)
{
    return fCore->Take(id, buffer, timeout);
}

status_t YBufferStream::ReleaseBuffer(subscriber_id id)
{
    return fCore->Give(id);
}

char* YBufferStream::BufferData(buffer_id buffer)
{
    return fCore->BufferData(buffer);
}

size_t YBufferStream::BufferSize(buffer_id buffer)
{
    return size_t(fCore->BufferSize(buffer));
}

bool YBufferStream::IsFinalBuffer(buffer_id buffer)
{
    return fCore->IsFinal(buffer);
}

status_t YBufferStream::CreateBuffer(size_t size, bool final, buffer_id* buffer)
{
    // Checked while the value is still a size_t, before it is narrowed to int32.
    if (size > stream_internal::kMaxBufferSize)
        return Y_BAD_VALUE;
    return fCore->CreateBuffer(int32(size), final, buffer);
}

status_t YBufferStream::AddBuffer(buffer_id buffer)
{
    return fCore->AddBuffer(buffer);
}

status_t YBufferStream::RemoveBuffer(buffer_id buffer)
{
    return fCore->RemoveBuffer(buffer);
}

status_t YBufferStream::DestroyBuffer(buffer_id buffer)
{
    return fCore->DestroyBuffer(buffer);
}

int32 YBufferStream::CountBuffers()
{
    return fCore->CountBuffers();
}

bool YBufferStream::Lock()
{
    return fCore->Lock() == Y_OK;
}

status_t YBufferStream::LockWithTimeout(bigtime_t timeout)
{
    // A negative timeout is treated as 0.
    return fCore->Lock(timeout < 0 ? 0 : timeout);
}

void YBufferStream::Unlock()
{
    fCore->Unlock();
}

std::string YBufferStream::Description()
{
    return fCore->Describe();
}

void YBufferStream::PrintStream()
{
    fputs(Description().c_str(), stdout);
    // Flushed so that the text shows at once even when stdout is buffered.
    fflush(stdout);
}
