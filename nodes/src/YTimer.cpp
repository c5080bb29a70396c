// The delayed-message timer: a list of entries scanned by the timer thread,
// which sleeps on a semaphore until the earliest entry is due or a new entry
// arrives.

#include "YTimer.h"

#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <algorithm>

namespace {
// In microseconds, the floor for a timed wait: with 1000 left the thread waits 5000, so an entry
// may go out late but not early.
const bigtime_t kShortestWait = 5000;
const uint32 kEnterWaitLoop = 1;
}   // namespace

class YTimer::looper : public YLooper {
public:
    explicit looper(YTimer* timer)
        : YLooper(nullptr, Y_NORMAL_PRIORITY, 100),
          fTimer(timer)
    {
    }

    void MessageReceived(YMessage* message) override
    {
        if (message->what == kEnterWaitLoop)
            fTimer->WaitLoop();
        else
            YLooper::MessageReceived(message);
    }

private:
    YTimer* fTimer;
};

YTimer::YTimer()
    : YLocker("YTimer")
{
}

YTimer& YTimer::Instance()
{
    static YTimer timer;
    return timer;
}

void YTimer::Post(const RNode& node, YMessage* message, bigtime_t delay)
{
    YTimer& timer = Instance();
    // The node handle is taken before the timer lock: the two locks are
    // never held together.
    Entry* entry = new Entry{nullptr, message, system_time() + std::max<bigtime_t>(delay, 0), node};
    // The push and a first Start share one hold of the lock, so two first posts cannot both start
    // the thread, and WaitLoop finds the entry listed once it gets the lock.
    timer.Lock();
    entry->next = timer.fHead;
    timer.fHead = entry;
    if (!timer.fStarted)
        timer.Start();
    sem_id sem = timer.fSem;
    timer.Unlock();
    release_sem(sem);
}

void YTimer::Start()
{
    fStarted = true;
    fSem = create_sem(0, "YTimer");
    fLooper = new looper(this);
    thread_id thread = fLooper->Run();
    // Sent as a message so that WaitLoop runs on the looper's own thread; that handler returns
    // only when the semaphore fails.
    fLooper->PostMessage(kEnterWaitLoop);
    if (thread >= 0)
        rename_thread(thread, "YTimer");
}

void YTimer::WaitLoop()
{
    for (;;) {
        Lock();
        Entry* earliest = nullptr;
        for (Entry* entry = fHead; entry != nullptr; entry = entry->next) {
            // On equal times the one nearer the head wins.
            if (earliest == nullptr || entry->due < earliest->due)
                earliest = entry;
        }
        bigtime_t due = earliest != nullptr ? earliest->due : 0;
        sem_id sem = fSem;
        Unlock();

        status_t status = Y_OK;
        if (earliest == nullptr) {
            status = acquire_sem(sem);
        } else {
            bigtime_t remaining = due - system_time();
            // An entry already due skips the wait and leaves the count its Post released. A later
            // wait uses that count up at once, and the loop merely scans again.
            if (remaining > 0) {
                status = acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT,
                    std::max(remaining, kShortestWait));
            }
        }
        if (status != Y_OK && status != Y_TIMED_OUT && status != Y_INTERRUPTED) {
            // The semaphore is gone: the timer is being destroyed.
            Lock();
            Entry* entry = fHead;
            fHead = nullptr;
            Unlock();
            while (entry != nullptr) {
                Entry* next = entry->next;
                delete entry->message;
                delete entry;
                entry = next;
            }
            return;
        }

        // Posts may have changed the list during the wait, so it is scanned afresh. A wake with
        // nothing due finds no entry and goes back to waiting.
        Lock();
        bigtime_t now = system_time();
        Entry* found = fHead;
        while (found != nullptr && found->due > now)
            found = found->next;
        if (found == nullptr) {
            Unlock();
            continue;
        }
        YMessage* message = found->message;
        found->message = nullptr;
        Unlock();
        found->node.PostMessage(message);
        Lock();
        // PostMessage ran without the lock, so new entries may now stand ahead of this one; the
        // link to it is looked up again from the head.
        for (Entry** link = &fHead; *link != nullptr; link = &(*link)->next) {
            if (*link == found) {
                *link = found->next;
                break;
            }
        }
        Unlock();
        delete found;
    }
}

YTimer::~YTimer()
{
    if (!fStarted)
        return;
    // This makes the acquire in WaitLoop fail, the one way out of that loop. It comes before Quit
    // because the looper is busy inside that handler until then.
    delete_sem(fSem);
    if (fLooper != nullptr && fLooper->Lock())
        fLooper->Quit();
}
