// One-shot timeouts run on the shared "event thread", and the registry
// that offers received packets to handlers by priority.

#include "iface/NetDevice.h"

#include "sockit/Transacter.h"
#include "sockit/netdb.h"

#include <atomic>
#include <vector>

namespace {

struct Entry {
    uint32 id;
    YTimeoutHandler* handler;
    int64 due;   // milliseconds since the system started
    Entry* next;
};

// The timeout state; guarded by its lock, made by the event thread.
struct TimeoutState {
    _LazyLock lock;
    _YSem wake;
    uint32 nextId = 1;
    Entry* pending = nullptr;
    Entry* expired = nullptr;
    Entry* spare = nullptr;
    Entry* running = nullptr;
    bool waiting = false;
    int64 wakeAt = 0;   // 0: none planned
};

std::atomic<TimeoutState*> gState {nullptr};
int32 gStarted = 0;
thread_id gEventThread = -1;

int64 now_ms() { return system_time() / 1000; }

void wake_if_needed(TimeoutState& s)
{
    if (!s.waiting || !s.pending)
        return;
    if (s.wakeAt != 0 && s.pending->due >= s.wakeAt)
        return;
    s.waiting = false;
    s.wake.Release();
}

int32 event_loop(void*)
{
    TimeoutState* s = new TimeoutState;
    s->lock.Create("timeout-lock");
    s->wake = _YSem(0, "timeout-cancel");
    gState.store(s);
    s->lock.Lock();
    for (;;) {
        int64 sleep;
        s->wakeAt = 0;
        if (s->pending) {
            int64 left = s->pending->due - now_ms();
            if (left <= 0) {
                sleep = 0;
            } else {
                sleep = left;
                s->wakeAt = s->pending->due;
            }
        } else {
            sleep = 86400000;
        }
        if (sleep >= 1) {
            s->waiting = true;
            s->lock.Unlock();
            status_t r = s->wake.Acquire(Y_RELATIVE_TIMEOUT, sleep * 1000);
            s->lock.Lock();
            if (r == Y_OK && s->waiting)
                _wprintf("unexpected semaphore release\n");
            s->waiting = false;
        }
        if (s->pending && s->pending->due - now_ms() < 1) {
            Entry* e = s->pending;
            s->pending = e->next;
            e->next = nullptr;
            Entry** tail = &s->expired;
            while (*tail)
                tail = &(*tail)->next;
            *tail = e;
            while (s->expired) {
                Entry* run = s->expired;
                s->expired = run->next;
                s->running = run;
                s->lock.Unlock();
                run->handler->Timeout(run->id);
                s->lock.Lock();
                s->running = nullptr;
                run->next = s->spare;
                s->spare = run;
            }
        }
    }
    return 0;
}

TimeoutState* state()
{
    if (atomic_test_and_set(&gStarted, 1, 0) == 0) {
        gEventThread = spawn_thread(event_loop, "event thread", Y_NORMAL_PRIORITY, nullptr);
        if (gEventThread < 0) {
            atomic_set(&gStarted, 0);
            return nullptr;
        }
        resume_thread(gEventThread);
    }
    bigtime_t pause = 10000;
    while (!gState.load()) {
        snooze(pause);
        if (pause < 1000000)
            pause *= 2;
    }
    return gState.load();
}

struct HandlerRecord {
    YPacketHandler* handler;
    YNetDevice* device;
    int32 priority;
};
std::vector<HandlerRecord> gHandlers;

}   // namespace

uint32 set_timeout(YTimeoutHandler* handler, int64 delayMs)
{
    TimeoutState* s = state();
    if (!s)
        return 0xFFFFFFFF;
    s->lock.Lock();
    int64 due = now_ms() + delayMs;
    uint32 id = s->nextId++;
    if (id == 0)
        id = s->nextId++;
    Entry* e = s->spare;
    if (e)
        s->spare = e->next;
    else
        e = new Entry;
    e->id = id;
    e->handler = handler;
    e->due = due;
    Entry** at = &s->pending;
    while (*at && (*at)->due < due)
        at = &(*at)->next;
    e->next = *at;
    *at = e;
    wake_if_needed(*s);
    s->lock.Unlock();
    return id;
}

bool cancel_timeout(uint32 id)
{
    TimeoutState* s = gState.load();
    if (!s)
        return false;
    s->lock.Lock();
    for (Entry** list : {&s->pending, &s->expired}) {
        for (Entry** at = list; *at; at = &(*at)->next) {
            if ((*at)->id != id)
                continue;
            Entry* e = *at;
            *at = e->next;
            e->next = s->spare;
            s->spare = e;
            wake_if_needed(*s);
            s->lock.Unlock();
            return true;
        }
    }
    s->lock.Unlock();
    return false;
}

void _RunLoop()
{
    if (atomic_test_and_set(&gStarted, 1, 0) == 0) {
        gEventThread = find_thread(nullptr);
        event_loop(nullptr);
    }
    status_t ignored;
    wait_for_thread(gEventThread, &ignored);
}

void register_packet_handler(YPacketHandler* handler, YNetDevice* device, int32 priority)
{
    auto at = gHandlers.begin();
    while (at != gHandlers.end() && at->priority >= priority)
        ++at;
    gHandlers.insert(at, HandlerRecord {handler, device, priority});
}

void unregister_packet_handler(YPacketHandler* handler, YNetDevice* device)
{
    std::erase_if(gHandlers, [&](const HandlerRecord& r) { return r.handler == handler && r.device == device; });
}

void deliver_packet(YNetPacket* packet, YNetDevice* device)
{
    for (const HandlerRecord& r : gHandlers)
        if (r.device == device && r.handler->HandlePacket(packet, device))
            return;
    delete packet;
}
