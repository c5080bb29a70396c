#pragma once
// YTimer: posts a message through a node after a delay. One global instance
// with its own looper thread ("YTimer"), started on the first Post and
// stopped at process exit (entries still pending are then dropped).
//
// The timer never waits less than 5 ms for a future entry, so a shorter
// delay is rounded up unless another Post wakes it. Entries due together are
// posted one per pass, most recently scheduled first.

#include "RNode.h"
#include "YLocker.h"
#include "ground/Types.h"

class YLooper;
class YMessage;

class YTimer : public YLocker {
public:
    YTimer();
    ~YTimer() override;

    // After `delay` microseconds the message (owned from here on) is posted
    // through the node as RNode::PostMessage does.
    static void Post(const RNode& node, YMessage* message, bigtime_t delay);

    struct Entry {
        Entry* next;
        YMessage* message;
        bigtime_t due;
        RNode node;
    };
    class looper;

private:
    void Start();
    void WaitLoop();
    static YTimer& Instance();

    Entry* fHead = nullptr;     // guarded by the timer's lock
    sem_id fSem = -1;
    bool fStarted = false;
    looper* fLooper = nullptr;

    friend class looper;
};
