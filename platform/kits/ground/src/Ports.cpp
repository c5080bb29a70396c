// Message ports: a ring of messages per port in the shared segment, read and
// written directly by every team.

#include "Shared.h"

#include <cstring>
#include <unistd.h>

using namespace ground;

namespace {

struct MessageHeader {
    int32 code;
    uint32 size;
};

size_t record_size(size_t dataSize)
{
    return sizeof(MessageHeader) + ((dataSize + 7) & ~(size_t)7);
}

void ring_write(char* ring, uint64 offset, const void* src, size_t len)
{
    size_t at = offset % kPortRingSize;
    size_t first = len < kPortRingSize - at ? len : kPortRingSize - at;
    memcpy(ring + at, src, first);
    if (first < len)
        memcpy(ring, (const char*)src + first, len - first);
}

void ring_read(const char* ring, uint64 offset, void* dest, size_t len)
{
    size_t at = offset % kPortRingSize;
    size_t first = len < kPortRingSize - at ? len : kPortRingSize - at;
    memcpy(dest, ring + at, first);
    if (first < len)
        memcpy((char*)dest + first, ring, len - first);
}

PortSlot* port_slot(port_id id, int32* index)
{
    int32 i = index_of(id, kMaxPorts);
    if (i < 0)
        return nullptr;
    PortSlot* p = &kernel().ports()[i];
    if (p->id.load() != id)
        return nullptr;
    if (index)
        *index = i;
    return p;
}

// Waits on one of the port's words with the port locked on entry. Returns
// Y_OK with the port locked again to retry, or the status to give up with,
// the port then unlocked. `me` is looked up before the port is locked: a
// first look-up registers the calling thread.
status_t wait_port(PortSlot* p, ThreadSlot* me, std::atomic<uint32>& word, uint32& waiting, bigtime_t deadline,
    uint32 flags)
{
    __atomic_fetch_add(&waiting, 1, __ATOMIC_ACQ_REL);
    uint32 seq = word.load();
    unlock(p->lock);
    if (me)
        me->blockState = Y_THREAD_WAITING;
    status_t r = wait_on(word, seq, deadline, flags);
    if (me)
        me->blockState = 0;
    __atomic_fetch_sub(&waiting, 1, __ATOMIC_ACQ_REL);
    if (r == Y_INTERRUPTED)
        return r;
    if (me && (me->killRequested.load() || me->suspendRequested.load()))
        check_thread_requests();
    if (!lock_until(p->lock, deadline))
        return Y_TIMED_OUT;
    return Y_OK;
}

// A writer that gives up, or cannot use the room a reader made, hands its
// wake-up on to another waiting writer.
void pass_on_writer_wake(PortSlot* p)
{
    if (waiting_count(p->writersWaiting) == 0 || p->count >= p->capacity)
        return;
    p->writeSeq++;
    futex_wake_one(p->writeSeq);
}

}   // namespace

port_id create_port(int32 capacity, const char* name)
{
    if (capacity < 1 || capacity > Y_MAX_PORT_CAPACITY)
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    team_id team = my_team();
    SegmentHeader* h = seg.header();
    const int32 i = claim_slot(seg.ports(), kMaxPorts, &h->portCursor, team);
    if (i >= 0) {
        PortSlot& p = seg.ports()[i];
        Locker pl(p.lock);
        uint32 g = (uint32)p.generation + 1;
        if (g > 0xFFFF || (int64)g * kMaxPorts + i > INT32_MAX)
            g = 1;
        p.generation = (uint16)g;
        p.team = team;
        p.capacity = capacity;
        __atomic_store_n(&p.count, 0, __ATOMIC_RELAXED);
        p.totalCount = 0;
        p.closed = false;
        p.head = p.tail = 0;
        p.readersWaiting = p.writersWaiting = p.ringWaiting = 0;
        copy_name(p.name, name ? name : "unnamed port");
        int32 id = make_id(i, p.generation, kMaxPorts);
        p.id = id;
        h->usedPorts++;
        return id;
    }
    return Y_NO_MORE_PORTS;
}

port_id find_port(const char* name)
{
    if (!name)
        return Y_BAD_VALUE;
    PortSlot* ports = kernel().ports();
    for (int32 i = 0; i < kMaxPorts; i++) {
        PortSlot& p = ports[i];
        int32 id = p.id.load();
        if (no_object(id))
            continue;
        Locker l(p.lock);
        if (p.id.load() == id && strncmp(p.name, name, Y_OS_NAME_LENGTH - 1) == 0)
            return id;
    }
    return Y_NAME_NOT_FOUND;
}

status_t write_port(port_id port, int32 code, const void* buffer, size_t bufferSize)
{
    return write_port_etc(port, code, buffer, bufferSize, 0, 0);
}

status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t bufferSize, uint32 flags,
    bigtime_t timeout)
{
    int32 index;
    PortSlot* p = port_slot(port, &index);
    if (!p)
        return Y_BAD_PORT_ID;
    if (bufferSize > Y_MAX_PORT_MESSAGE_SIZE || (bufferSize > 0 && !buffer))
        return Y_BAD_VALUE;
    check_thread_requests();
    bool poll = is_poll(flags, timeout);
    bigtime_t deadline = deadline_for(flags, timeout);
    size_t need = record_size(bufferSize);
    char* ring = kernel().portRing(index);
    ThreadSlot* me = my_thread_slot();
    if (!lock_until(p->lock, deadline))
        return poll ? Y_WOULD_BLOCK : Y_TIMED_OUT;
    for (;;) {
        if (p->id.load() != port || p->closed) {
            unlock(p->lock);
            return Y_BAD_PORT_ID;
        }
        if (p->count < p->capacity && p->tail - p->head + need <= kPortRingSize) {
            MessageHeader mh = {code, (uint32)bufferSize};
            ring_write(ring, p->tail, &mh, sizeof mh);
            if (bufferSize)
                ring_write(ring, p->tail + sizeof mh, buffer, bufferSize);
            p->tail += need;
            __atomic_fetch_add(&p->count, 1, __ATOMIC_RELEASE);
            p->totalCount++;
            unlock_and_wake(p->lock, p->readSeq, p->readersWaiting);
            return Y_OK;
        }
        if (status_t refusal = wait_refusal(poll, deadline); refusal != Y_OK) {
            unlock(p->lock);
            return refusal;
        }
        // A writer held back by the ring's bytes, not by a slot, is counted
        // apart: a message taken then wakes all of them, as any may fit.
        const bool forRing = p->count < p->capacity;
        if (forRing)
            __atomic_fetch_add(&p->ringWaiting, 1, __ATOMIC_ACQ_REL);
        status_t r = wait_port(p, me, p->writeSeq, p->writersWaiting, deadline, flags);
        if (forRing)
            __atomic_fetch_sub(&p->ringWaiting, 1, __ATOMIC_ACQ_REL);
        if (r != Y_OK) {
            if (lock_until(p->lock, system_time())) {
                pass_on_writer_wake(p);
                unlock(p->lock);
            }
            return r;
        }
    }
}

// Waits for a message; with the lock held on success, returns its header.
static status_t wait_for_message(port_id port, PortSlot* p, const char* ring, uint32 flags, bigtime_t timeout,
    MessageHeader* mh)
{
    check_thread_requests();
    bool poll = is_poll(flags, timeout);
    bigtime_t deadline = deadline_for(flags, timeout);
    ThreadSlot* me = my_thread_slot();
    if (!lock_until(p->lock, deadline))
        return poll ? Y_WOULD_BLOCK : Y_TIMED_OUT;
    for (;;) {
        if (p->id.load() != port) {
            unlock(p->lock);
            return Y_BAD_PORT_ID;
        }
        if (p->count > 0) {
            ring_read(ring, p->head, mh, sizeof *mh);
            return Y_OK;
        }
        if (p->closed) {
            unlock(p->lock);
            return Y_BAD_PORT_ID;
        }
        if (status_t refusal = wait_refusal(poll, deadline); refusal != Y_OK) {
            unlock(p->lock);
            return refusal;
        }
        status_t r = wait_port(p, me, p->readSeq, p->readersWaiting, deadline, flags);
        if (r != Y_OK)
            return r;
    }
}

ssize_t read_port(port_id port, int32* code, void* buffer, size_t bufferSize)
{
    return read_port_etc(port, code, buffer, bufferSize, 0, 0);
}

ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t bufferSize, uint32 flags,
    bigtime_t timeout)
{
    int32 index;
    PortSlot* p = port_slot(port, &index);
    if (!p)
        return Y_BAD_PORT_ID;
    if (!code || (bufferSize > 0 && !buffer))
        return Y_BAD_VALUE;
    const char* ring = kernel().portRing(index);
    MessageHeader mh;
    status_t r = wait_for_message(port, p, ring, flags, timeout, &mh);
    if (r != Y_OK)
        return r;
    size_t copied = mh.size < bufferSize ? mh.size : bufferSize;
    if (copied)
        ring_read(ring, p->head + sizeof mh, buffer, copied);
    *code = mh.code;
    // Writers waiting for a slot: the one slot freed wakes one of them, not
    // all (however full the port is now, as another writer may have taken
    // a slot before the last one woken did). Writers that wait for ring
    // bytes instead all look, since any of them may fit now.
    p->head += record_size(mh.size);
    __atomic_fetch_sub(&p->count, 1, __ATOMIC_RELEASE);
    if (waiting_count(p->ringWaiting) == 0)
        unlock_and_wake_one(p->lock, p->writeSeq, p->writersWaiting);
    else
        unlock_and_wake(p->lock, p->writeSeq, p->writersWaiting);
    return (ssize_t)copied;
}

ssize_t port_buffer_size(port_id port)
{
    return port_buffer_size_etc(port, 0, 0);
}

ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout)
{
    int32 index;
    PortSlot* p = port_slot(port, &index);
    if (!p)
        return Y_BAD_PORT_ID;
    MessageHeader mh;
    status_t r = wait_for_message(port, p, kernel().portRing(index), flags, timeout, &mh);
    if (r != Y_OK)
        return r;
    unlock(p->lock);
    return (ssize_t)mh.size;
}

// Without the port's lock: the count changes only under it, once a record
// is whole or once it has been read, so the value read is one the port had
// (every record it counts can be read). The id is looked at again so that
// a port made anew in the same slot is not counted instead.
ssize_t port_count(port_id port)
{
    PortSlot* p = port_slot(port, nullptr);
    if (!p)
        return Y_BAD_PORT_ID;
    ssize_t count = __atomic_load_n(&p->count, __ATOMIC_ACQUIRE);
    if (p->id.load() != port)
        return Y_BAD_PORT_ID;
    return count;
}

status_t close_port(port_id port)
{
    PortSlot* p = port_slot(port, nullptr);
    if (!p)
        return Y_BAD_PORT_ID;
    {
        Locker l(p->lock);
        if (p->id.load() != port)
            return Y_BAD_PORT_ID;
        p->closed = true;
        p->readSeq++;
        p->writeSeq++;
    }
    futex_wake_all(p->readSeq);
    futex_wake_all(p->writeSeq);
    return Y_OK;
}

status_t delete_port(port_id port)
{
    int32 index;
    PortSlot* p = port_slot(port, &index);
    if (!p)
        return Y_BAD_PORT_ID;
    delete_port_slot(kernel(), index, port);
    return Y_OK;
}

status_t set_port_owner(port_id port, team_id team)
{
    PortSlot* p = port_slot(port, nullptr);
    if (!p)
        return Y_BAD_PORT_ID;
    if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    Locker l(p->lock);
    if (p->id.load() != port)
        return Y_BAD_PORT_ID;
    p->team = team;
    return Y_OK;
}

static void fill(const PortSlot& p, port_info* info)
{
    memset(info, 0, sizeof *info);
    info->port = p.id.load();
    info->team = p.team;
    memcpy(info->name, p.name, sizeof info->name);
    info->capacity = p.capacity;
    info->queue_count = p.count;
    info->total_count = p.totalCount;
}

status_t _get_port_info(port_id port, port_info* info, size_t size)
{
    if (!info || size < sizeof(port_info))
        return Y_BAD_VALUE;
    PortSlot* p = port_slot(port, nullptr);
    if (!p)
        return Y_BAD_PORT_ID;
    Locker l(p->lock);
    if (p->id.load() != port)
        return Y_BAD_PORT_ID;
    fill(*p, info);
    return Y_OK;
}

status_t _get_next_port_info(team_id team, int32* cookie, port_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(port_info))
        return Y_BAD_VALUE;
    if (team == 0)
        team = my_team();
    else if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    const Segment& seg = kernel();
    for (int32 i = *cookie < 0 ? 0 : *cookie; i < kMaxPorts; i++) {
        PortSlot& p = seg.ports()[i];
        if (no_object(p.id.load()) || p.team != team)
            continue;
        Locker l(p.lock);
        if (no_object(p.id.load()) || p.team != team)
            continue;
        fill(p, info);
        *cookie = i + 1;
        return Y_OK;
    }
    *cookie = kMaxPorts;
    return Y_BAD_VALUE;
}
