/*
 * Keeps messages in arrival order behind one lock and lets threads take them, search them or sleep
 * until one arrives. AddMessage appends and wakes a sleeper; NextMessage and WaitForMessage unlink
 * the front message and hand it to the caller, while messages still queued are deleted with the
 * queue. FindMessage only looks, so what it returns stays queued.
 */
#include "YMessageQueue.h"

#include <algorithm>
#include <chrono>

#include "YMessage.h"
#include "ground/Kernel.h"

YMessageQueue::YMessageQueue() = default;

YMessageQueue::~YMessageQueue()
{
    // The messages are moved out under the lock but deleted after it is released, so an answer
    // sent by a deletion does not run with fLock held.
    std::deque<YMessage*> messages;
    {
        std::lock_guard lock(fLock);
        messages.swap(fMessages);
    }
    // Deleting a message may answer its waiting sender.
    for (YMessage* message : messages)
        delete message;
}

void YMessageQueue::AddMessage(YMessage* message)
{
    if (message == nullptr)
        return;
    std::lock_guard lock(fLock);
    fMessages.push_back(message);
    if (fWaiters > 0)
        fArrived.notify_one();
}

bool YMessageQueue::RemoveMessage(YMessage* message)
{
    std::lock_guard lock(fLock);
    auto it = std::find(fMessages.begin(), fMessages.end(), message);
    if (it == fMessages.end())
        return false;
    fMessages.erase(it);
    return true;
}

YMessage* YMessageQueue::NextMessage()
{
    std::lock_guard lock(fLock);
    if (fMessages.empty())
        return nullptr;
    YMessage* message = fMessages.front();
    fMessages.pop_front();
    return message;
}

int32 YMessageQueue::CountMessages() const
{
    std::lock_guard lock(fLock);
    return (int32)fMessages.size();
}

bool YMessageQueue::IsEmpty() const
{
    std::lock_guard lock(fLock);
    return fMessages.empty();
}

YMessage* YMessageQueue::FindMessage(int32 index) const
{
    std::lock_guard lock(fLock);
    if (index < 0 || (size_t)index >= fMessages.size())
        return nullptr;
    return fMessages[index];
}

YMessage* YMessageQueue::FindMessage(uint32 what, int32 index) const
{
    std::lock_guard lock(fLock);
    if (index < 0)
        return nullptr;
    // index counts only messages with this what: with A, B, A queued, asking for A at index 1
    // gives the third message.
    for (YMessage* message : fMessages) {
        if (message->what == what && index-- == 0)
            return message;
    }
    return nullptr;
}

bool YMessageQueue::Lock()
{
    fLock.lock();
    return true;
}

void YMessageQueue::Unlock()
{
    fLock.unlock();
}

// deadline is an absolute system_time() value, so the time left is worked out again after each
// wake-up and early wake-ups do not lengthen the wait.
YMessage* YMessageQueue::WaitForMessage(bigtime_t deadline)
{
    std::unique_lock lock(fLock);
    fWaiters++;
    while (fMessages.empty() && !fWoken) {
        if (deadline == Y_INFINITE_TIMEOUT) {
            fArrived.wait(lock);
            continue;
        }
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            break;
        fArrived.wait_for(lock, std::chrono::microseconds(left));
    }
    fWaiters--;
    // The wait that ends here uses up the wake. A Wake sent while nobody waits is remembered and
    // makes the next wait return at once, with null if the queue is empty.
    fWoken = false;
    if (fMessages.empty())
        return nullptr;
    YMessage* message = fMessages.front();
    fMessages.pop_front();
    return message;
}

void YMessageQueue::Wake()
{
    std::lock_guard lock(fLock);
    fWoken = true;
    fArrived.notify_all();
}
