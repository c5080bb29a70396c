#pragma once
// Buffer streams: a chain of subscribers that every buffer passes in order.
//
// YAbstractBufferStream is what a YSubscriber subscribes to. YBufferStream is
// the stream itself, owned by the team that runs it (the audio server), with
// its YBufferStreamManager making and recycling the buffers. YDACStream and
// YADCStream (YAudioStream.h) are other teams' handles on the audio server's
// two streams; they reach the server by its requests and take buffers from
// the stream's shared areas directly.
//
// Time-outs of buffer waits are in microseconds; 0 or less waits without
// limit.

#include "ground/Kernel.h"

#include <cstddef>
#include <string>

namespace stream_internal {
class StreamCore;
}

class YBufferStreamManager;
class YSubscriber;

typedef int32 subscriber_id;
typedef int32 buffer_id;

class YAbstractBufferStream {
public:
    virtual ~YAbstractBufferStream();

    // Buffer size excludes the header.
    virtual status_t GetStreamParameters(size_t* bufferSize, int32* bufferCount, bool* isRunning,
        int32* subscriberCount) const = 0;
    virtual status_t SetStreamBuffers(size_t bufferSize, int32 bufferCount) = 0;
    virtual status_t StartStreaming() = 0;
    virtual status_t StopStreaming() = 0;

    // The stream's identifier (the id of its control area), or a negative
    // status when it cannot be found.
    virtual area_id StreamID() = 0;

protected:
    friend class YSubscriber;

    virtual status_t Subscribe(const char* name, subscriber_id* id, sem_id semaphore, bool willWait) = 0;
    virtual status_t Unsubscribe(subscriber_id id) = 0;
    virtual status_t EnterStream(subscriber_id id, subscriber_id neighbor, bool before) = 0;
    virtual status_t ExitStream(subscriber_id id) = 0;
    // The shared state that buffers are taken from; null when unavailable.
    virtual stream_internal::StreamCore* Core() = 0;
};

// The stream of the team that runs it. The constructor subscribes the
// manager (who takes every buffer back at the chain's end) and enters the
// optional first and last subscribers, which keep those places; they run
// their loops in threads of their own from then on.
class YBufferStream : public YAbstractBufferStream {
public:
    YBufferStream(size_t headerSize, YBufferStreamManager* manager, YSubscriber* firstSubscriber,
        YSubscriber* lastSubscriber);
    ~YBufferStream() override;
    YBufferStream(const YBufferStream&) = delete;
    YBufferStream& operator=(const YBufferStream&) = delete;

    status_t InitCheck() const { return fInitStatus; }

    status_t GetStreamParameters(size_t* bufferSize, int32* bufferCount, bool* isRunning,
        int32* subscriberCount) const override;
    status_t SetStreamBuffers(size_t bufferSize, int32 bufferCount) override;
    status_t StartStreaming() override;
    status_t StopStreaming() override;
    area_id StreamID() override;

    // Subscribers of this team (the beep) and the server's requests on
    // behalf of other teams' subscribers. Subscribe records the semaphore's
    // team as the subscriber's; AUDIO_BUSY when the table is full.
    status_t Subscribe(const char* name, subscriber_id* id, sem_id semaphore, bool willWait = false) override;
    status_t Unsubscribe(subscriber_id id) override;
    status_t EnterStream(subscriber_id id, subscriber_id neighbor, bool before) override;
    status_t ExitStream(subscriber_id id) override;
    bool IsSubscribed(subscriber_id id);
    bool IsEntered(subscriber_id id);
    status_t GetSubscriberInfo(subscriber_id id, std::string* name, int32* position);
    int32 CountSubscribers();
    int32 CountEnteredSubscribers();
    // Removes subscribers whose team has died; their buffers go on.
    int32 RemoveDeadSubscribers();

    status_t AcquireBuffer(subscriber_id id, buffer_id* buffer, bigtime_t timeout);
    status_t ReleaseBuffer(subscriber_id id);
    // The buffer's first byte (its header's) and whole size.
    char* BufferData(buffer_id buffer);
    size_t BufferSize(buffer_id buffer);
    size_t HeaderSize() const { return fHeaderSize; }
    bool IsFinalBuffer(buffer_id buffer);

    // The manager's: a new zeroed buffer (outside the stream until added,
    // when it enters the chain at its head); one that came back is removed
    // and destroyed. CountBuffers counts the buffers in the stream.
    status_t CreateBuffer(size_t size, bool final, buffer_id* buffer);
    status_t AddBuffer(buffer_id buffer);
    status_t RemoveBuffer(buffer_id buffer);
    status_t DestroyBuffer(buffer_id buffer);
    int32 CountBuffers();

    YBufferStreamManager* StreamManager() const { return fManager; }

    // The stream's lock (the idle check holds it across several reads).
    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();

    // The stream's own print, on standard output.
    void PrintStream();
    std::string Description();

protected:
    stream_internal::StreamCore* Core() override { return fCore; }

private:
    friend class YBufferStreamManager;

    stream_internal::StreamCore* fCore;
    YBufferStreamManager* fManager;   // cleared when the manager goes first
    size_t fHeaderSize;
    subscriber_id fFirstID = -1;
    subscriber_id fLastID = -1;
    status_t fInitStatus = Y_NO_INIT;
};
