#pragma once
// YBufferStreamManager: makes a stream's buffers, starts and stops the flow,
// and takes every buffer back at the end of the chain. Its processing
// thread runs StreamLoop while the manager is running and through the drain
// after a stop. The manager's lock guards its state and settings; the loop
// holds it except while it sleeps or waits for a buffer. Lock order: the
// manager's lock before the stream's.

#include "stream/YBufferStream.h"
#include "YLocker.h"

enum stream_state {
    Y_IDLE = 100,
    Y_RUNNING = 101,
};

class YBufferStreamManager {
public:
    explicit YBufferStreamManager(const char* name);
    virtual ~YBufferStreamManager();
    YBufferStreamManager(const YBufferStreamManager&) = delete;
    YBufferStreamManager& operator=(const YBufferStreamManager&) = delete;

    virtual status_t StartProcessing();
    virtual status_t StopProcessing();

    const char* Name() const { return fName; }
    YBufferStream* Stream() const { return fStream; }
    // Whole buffer size, header included.
    size_t BufferSize() const { return fBufferSize; }
    void SetBufferSize(size_t size) { fBufferSize = size; }
    int32 BufferCount() const { return fBufferCount; }
    void SetBufferCount(int32 count) { fBufferCount = count; }
    bigtime_t BufferDelay() const { return fBufferDelay; }
    void SetBufferDelay(bigtime_t delay) { fBufferDelay = delay; }
    int32 State() const { return fState; }
    subscriber_id ID() const { return fID; }

    bool Lock() { return fLock.Lock(); }
    void Unlock() { fLock.Unlock(); }

protected:
    // The processing thread's body; the default fills the stream with zeroed
    // buffers and takes them back until the manager stops.
    virtual status_t StreamLoop();
    virtual void SetState(int32 state);
    // Stops the manager and waits until its loop has drained and ended. A
    // derived class whose StreamLoop uses its own fields calls it in its
    // destructor.
    void StopAndWait();

    // The manager as its stream's subscriber at the chain's end.
    status_t AcquireBuffer(buffer_id* buffer, bigtime_t timeout);
    status_t ReleaseBuffer();

private:
    friend class YBufferStream;
    status_t AttachStream(YBufferStream* stream);
    void DetachStream();
    static int32 ThreadEntry(void* data);
    void ThreadBody();

    virtual void _ReservedManager1();
    virtual void _ReservedManager2();
    virtual void _ReservedManager3();

    YLocker fLock;
    char fName[Y_OS_NAME_LENGTH];
    YBufferStream* fStream = nullptr;
    subscriber_id fID = -1;
    sem_id fSemaphore = -1;
    size_t fBufferSize = 2080;
    int32 fBufferCount = 8;
    bigtime_t fBufferDelay = 0;
    volatile int32 fState = Y_IDLE;
    // Guarded by fLock: whether the processing thread runs, and whether a
    // start came while it was ending.
    bool fLoopRunning = false;
    bool fStartPending = false;
    thread_id fThread = -1;
};
