// Counting semaphores in the shared tables.

#include "Shared.h"

#include <cstring>

using namespace ground;

// The index comes from the id, but the whole id must match, so a stale id for a reused slot finds
// nothing. No lock is held here: callers lock the slot and compare the id again before relying on
// it.
static SemSlot* sem_slot(sem_id id)
{
    int32 i = index_of(id, kMaxSems);
    if (i < 0)
        return nullptr;
    SemSlot* s = &kernel().sems()[i];
    return s->id.load() == id ? s : nullptr;
}

// The count as callers see it: negative by what waiting threads still want.
static int32 visible_count(const SemSlot& s)
{
    // With a count of 1 and one thread waiting for 3, callers see 1 - 3 = -2.
    int32 demand = __atomic_load_n(&s.waitDemand, __ATOMIC_ACQUIRE);
    return demand > 0 ? s.count - demand : s.count;
}

sem_id create_sem(int32 count, const char* name)
{
    if (count < 0)
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    team_id team = my_team();
    SegmentHeader* h = seg.header();
    const int32 i = claim_slot(seg.sems(), kMaxSems, &h->semCursor, team);
    if (i >= 0) {
        SemSlot& s = seg.sems()[i];
        Locker sl(s.lock);
        uint32 g = (uint32)s.generation + 1;
        // The generation must fit 16 bits and the resulting id must fit int32; otherwise it starts
        // over at 1, never 0. If kMaxSems were 65536, generation 32768 would already be too large,
        // as 32768 * 65536 is one more than INT32_MAX.
        if (g > 0xFFFF || (int64)g * kMaxSems + i > INT32_MAX)
            g = 1;
        s.generation = (uint16)g;
        s.team = team;
        s.count = count;
        s.waitDemand = 0;
        s.waiters = 0;
        s.latestHolder = -1;
        copy_name(s.name, name ? name : "unnamed semaphore");
        int32 id = make_id(i, s.generation, kMaxSems);
        // The id is stored after the other fields because sem_slot looks it up without the lock; a
        // match therefore means the slot has been filled in.
        s.id = id;
        h->usedSems++;
        return id;
    }
    return Y_NO_MORE_SEMS;
}

status_t delete_sem(sem_id id)
{
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    delete_sem_slot(kernel(), index_of(id, kMaxSems), id);
    return Y_OK;
}

status_t acquire_sem(sem_id id)
{
    return acquire_sem_etc(id, 1, 0, 0);
}

// Takes the whole count or nothing: a request for 3 with 2 available leaves the 2 in place and
// waits. Each round checks the id and count under the lock, registers the wait, sleeps on seq
// without the lock, deregisters and starts over.
status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
    if (count < 1)
        return Y_BAD_VALUE;
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    check_thread_requests();
    bool poll = is_poll(flags, timeout);
    bigtime_t deadline = deadline_for(flags, timeout);
    ThreadSlot* me = my_thread_slot();
    thread_id meId = my_thread_id();
    if (!lock_until(s->lock, deadline))
        return poll ? Y_WOULD_BLOCK : Y_TIMED_OUT;
    for (;;) {
        // Checked on every round, since the semaphore can be deleted, and its slot reused, while
        // this thread sleeps.
        if (s->id.load() != id) {
            unlock(s->lock);
            return Y_BAD_SEM_ID;
        }
        if (s->count >= count) {
            // Every release wakes all waiters to compete for the count.
            s->count -= count;
            s->latestHolder = meId;
            unlock(s->lock);
            return Y_OK;
        }
        // A poll or a passed deadline leaves before the waiter counts are touched, so there is
        // nothing to undo.
        if (status_t refusal = wait_refusal(poll, deadline); refusal != Y_OK) {
            unlock(s->lock);
            return refusal;
        }
        // The waiter counts change atomically: a waiter that cannot get the
        // lock back before its deadline still takes itself off.
        __atomic_fetch_add(&s->waiters, 1, __ATOMIC_ACQ_REL);
        __atomic_fetch_add(&s->waitDemand, count, __ATOMIC_ACQ_REL);
        if (me) {
            // Lets the kernel take the wait back if this team dies waiting.
            me->blockedCount = count;
            // Set after blockedCount, so that whoever finds the id here also finds the amount to
            // take back.
            me->blockedOn = id;
            me->blockState = Y_THREAD_WAITING;
        }
        // Read under the lock, where releases also change it. A release between the unlock and the
        // wait makes the value differ, so the wait returns at once instead of missing the wake.
        uint32 seq = s->seq.load();
        unlock(s->lock);
        status_t r = wait_on(s->seq, seq, deadline, flags);
        // Whoever clears blockedOn (this thread, or the kernel cleaning up
        // after a dead team) takes the wait off.
        bool mine = true;
        if (me) {
            int32 expected = id;
            mine = me->blockedOn.compare_exchange_strong(expected, -1);
            me->blockState = 0;
        }
        // Taking the wait off twice would push waiters too low, and release_sem_etc would then
        // skip the wake for threads still asleep.
        if (mine) {
            __atomic_fetch_sub(&s->waiters, 1, __ATOMIC_ACQ_REL);
            __atomic_fetch_sub(&s->waitDemand, count, __ATOMIC_ACQ_REL);
        }
        // No lock is held and the wait is already taken off, so returning directly is enough. A
        // timeout is not returned here: the loop looks at the count once more first.
        if (r == Y_INTERRUPTED)
            return Y_INTERRUPTED;
        if (me && (me->killRequested.load() || me->suspendRequested.load()))
            check_thread_requests();
        if (!lock_until(s->lock, deadline))
            return Y_TIMED_OUT;
    }
}

status_t release_sem(sem_id id)
{
    return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    // A count of 0 makes sense only with Y_RELEASE_ALL, which works out its own amount.
    if (count < 0 || (count == 0 && !(flags & Y_RELEASE_ALL)))
        return Y_BAD_VALUE;
    bool wake;
    {
        Locker l(s->lock);
        if (s->id.load() != id)
            return Y_BAD_SEM_ID;
        // The passed count is replaced by what the waiters lack: with a count of 1 and threads
        // waiting for 2 and 3, it adds 5 - 1 = 4, enough for both.
        if (flags & Y_RELEASE_ALL) {
            int32 demand = __atomic_load_n(&s->waitDemand, __ATOMIC_ACQUIRE);
            count = demand > s->count ? demand - s->count : 0;
        }
        // Summed in 64 bits so that the check itself cannot overflow; a refused release changes
        // nothing.
        if ((int64)s->count + count > INT32_MAX)
            return Y_BAD_VALUE;
        s->count += count;
        wake = __atomic_load_n(&s->waiters, __ATOMIC_ACQUIRE) > 0;
        if (wake)
            s->seq++;
    }
    // Woken after the lock is released, as each waiter needs that lock to try for the count.
    if (wake)
        futex_wake_all(s->seq);
    return Y_OK;
}

status_t get_sem_count(sem_id id, int32* threadCount)
{
    if (!threadCount)
        return Y_BAD_VALUE;
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    Locker l(s->lock);
    if (s->id.load() != id)
        return Y_BAD_SEM_ID;
    *threadCount = visible_count(*s);
    return Y_OK;
}

status_t set_sem_owner(sem_id id, team_id team)
{
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    Locker l(s->lock);
    if (s->id.load() != id)
        return Y_BAD_SEM_ID;
    s->team = team;
    return Y_OK;
}

// The caller holds the slot's lock, so the fields belong to one semaphore at one moment.
static void fill(const SemSlot& s, sem_info* info)
{
    memset(info, 0, sizeof *info);
    info->sem = s.id.load();
    info->team = s.team;
    memcpy(info->name, s.name, sizeof info->name);
    info->count = visible_count(s);
    info->latest_holder = s.latestHolder;
}

status_t _get_sem_info(sem_id id, sem_info* info, size_t size)
{
    if (!info || size < sizeof(sem_info))
        return Y_BAD_VALUE;
    SemSlot* s = sem_slot(id);
    if (!s)
        return Y_BAD_SEM_ID;
    Locker l(s->lock);
    if (s->id.load() != id)
        return Y_BAD_SEM_ID;
    fill(*s, info);
    return Y_OK;
}

// The cookie is the next slot index to look at, so a walk starts at 0 and passes the same variable
// back each time. Team 0 stands for the caller's own team.
status_t _get_next_sem_info(team_id team, int32* cookie, sem_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(sem_info))
        return Y_BAD_VALUE;
    if (team == 0)
        team = my_team();
    else if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    const Segment& seg = kernel();
    for (int32 i = *cookie < 0 ? 0 : *cookie; i < kMaxSems; i++) {
        SemSlot& s = seg.sems()[i];
        // This look without the lock passes over foreign and empty slots cheaply; the same test is
        // repeated under the lock because the slot may have changed in between.
        if (no_object(s.id.load()) || s.team != team)
            continue;
        Locker l(s.lock);
        if (no_object(s.id.load()) || s.team != team)
            continue;
        fill(s, info);
        *cookie = i + 1;
        return Y_OK;
    }
    *cookie = kMaxSems;
    // The end of the walk gives the same status as bad arguments, and the cookie stays at the end,
    // so further calls also find nothing.
    return Y_BAD_VALUE;
}
