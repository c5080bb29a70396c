#pragma once
// YSubscriber: one member of a buffer stream's chain. It subscribes to a
// stream (getting an id and handing the stream its semaphore, which the
// stream releases once for every buffer that reaches it), enters the chain
// at a place, and then ProcessLoop takes each buffer, works on it and gives
// it on, in a thread of its own (background) or the caller's.
//
// The default ProcessLoop calls the stream function for every buffer with
// the sound data after the header; returning false leaves the stream. The
// completion function is called when the loop has ended and the subscriber
// has left the stream. A subscriber's team may die at any moment: the
// stream then removes it and passes its buffers on.

#include "stream/YBufferStream.h"

#include <atomic>

typedef bool (*enter_stream_hook)(void* userData, char* buffer, size_t count, void* header);
typedef status_t (*exit_stream_hook)(void* userData, status_t error);

class YSubscriber {
public:
    explicit YSubscriber(const char* name = nullptr);
    virtual ~YSubscriber();
    YSubscriber(const YSubscriber&) = delete;
    YSubscriber& operator=(const YSubscriber&) = delete;

    // With willWait a full stream keeps the call waiting until a place
    // frees; otherwise AUDIO_BUSY.
    virtual status_t Subscribe(YAbstractBufferStream* stream, bool willWait = true);
    virtual status_t Unsubscribe();
    // neighbor null: at the front (before) or the back of the chain.
    virtual status_t EnterStream(const YSubscriber* neighbor, bool before, void* userData,
        enter_stream_hook streamFunction, exit_stream_hook completionFunction, bool background);
    // Asks the loop to end; synchronous waits until it has (not when called
    // from the loop itself).
    virtual status_t ExitStream(bool synchronous = false);

    const char* Name() const { return fName; }
    subscriber_id ID() const { return fID; }
    YAbstractBufferStream* Stream() const { return fStream; }
    sem_id Semaphore() const { return fSemaphore; }
    bool IsInStream() const { return fInStream.load(); }

protected:
    virtual status_t ProcessLoop();

    // For ProcessLoop implementations.
    status_t AcquireBuffer(buffer_id* buffer, bigtime_t timeout);
    status_t ReleaseBuffer();
    char* BufferData(buffer_id buffer);      // the header's first byte
    size_t BufferSize(buffer_id buffer);     // header included
    size_t HeaderSize();
    bool IsFinalBuffer(buffer_id buffer);
    int32 CountHeldBuffers() const { return fHeld; }
    bool ExitRequested() const { return fExitRequested.load(); }
    void* UserData() const { return fUserData; }

private:
    static int32 ThreadEntry(void* data);
    status_t RunLoop();

    virtual void _ReservedSubscriber1();
    virtual void _ReservedSubscriber2();
    virtual void _ReservedSubscriber3();

    char fName[Y_OS_NAME_LENGTH];
    YAbstractBufferStream* fStream = nullptr;
    subscriber_id fID = -1;
    sem_id fSemaphore = -1;
    void* fUserData = nullptr;
    enter_stream_hook fStreamFunction = nullptr;
    exit_stream_hook fCompletionFunction = nullptr;
    thread_id fThread = -1;
    int32 fHeld = 0;
    std::atomic<bool> fInStream {false};
    std::atomic<bool> fExitRequested {false};
};
