#pragma once
// YMessageQueue: a first-in first-out queue of messages, safe to use from
// several threads. The queue owns the messages it holds.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "ground/Types.h"

class YMessage;

class YMessageQueue {
public:
    YMessageQueue();
    YMessageQueue(const YMessageQueue&) = delete;
    YMessageQueue& operator=(const YMessageQueue&) = delete;
    virtual ~YMessageQueue();   // deletes the messages still queued

    void AddMessage(YMessage* message);
    bool RemoveMessage(YMessage* message);   // the caller owns it afterwards
    YMessage* NextMessage();                 // removes the oldest; nullptr when empty

    int32 CountMessages() const;
    bool IsEmpty() const;
    // The index'th message (oldest first), optionally among those of one
    // what code; the queue keeps it.
    YMessage* FindMessage(int32 index) const;
    YMessage* FindMessage(uint32 what, int32 index = 0) const;

    // Holds the queue still across several calls.
    bool Lock();
    void Unlock();

    // Waits for a message until `deadline` (a system_time() value, or
    // Y_INFINITE_TIMEOUT) or until Wake; removes and returns it, or nullptr.
    YMessage* WaitForMessage(bigtime_t deadline);
    void Wake();

private:
    mutable std::recursive_mutex fLock;
    std::condition_variable_any fArrived;
    std::deque<YMessage*> fMessages;   // guarded by fLock
    int32 fWaiters = 0;                // guarded by fLock
    bool fWoken = false;               // guarded by fLock
};
