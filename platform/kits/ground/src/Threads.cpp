// Threads: pthreads with a slot in the shared thread table, so that their
// ids, names, states and thread data are visible to every team.

#include "Shared.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace ground;

namespace {

// Runs threads on pthreads and keeps their public side in shared slots that are looked up by id.
// spawn_thread claims a slot and creates the pthread, which waits in thread_start until its state
// changes; ThreadEnd later hands the exit value to the slot for wait_for_thread. Requests to kill
// or suspend another thread are flags in its slot followed by a wake. Each slot also has one
// message buffer, filled by send_data and emptied by receive_data under dataLock. Because a slot
// can pass to another id, ids are compared again after waits.
thread_local status_t tExitValue = 0;

// Exited threads are found too, as long as the slot still carries their id, which lets
// wait_for_thread collect the exit value.
ThreadSlot* thread_slot(thread_id id)
{
    int32 i = index_of(id, kMaxThreads);
    if (i < 0)
        return nullptr;
    ThreadSlot* t = &kernel().threads()[i];
    return t->id.load() == id ? t : nullptr;
}

bool is_live(const ThreadSlot& t)
{
    uint32 st = t.state.load();
    return st == kThreadNew || st == kThreadRunning || st == kThreadSuspended;
}

// The answer holds only for the moment of the call; send_data, has_data and _get_thread_info
// therefore compare the id again later.
ThreadSlot* live_thread(thread_id id)
{
    ThreadSlot* t = thread_slot(id);
    return t && is_live(*t) ? t : nullptr;
}

// Handed from spawn_thread to the new thread, which copies and deletes it. spawn_thread deletes it
// only when no thread was created.
struct StartInfo {
    thread_func func;
    void* data;
    ThreadSlot* slot;
    int32 id;
};

// Records the exit value and frees the slot's thread even when the thread
// leaves through exit_thread (an unwinding pthread_exit).
struct ThreadEnd {
    ThreadSlot* slot;
    int32 id;
    ~ThreadEnd()
    {
        // If the slot has passed to another id, that thread's state must not be ended here.
        if (slot->id.load() == id)
            end_thread_slot(kernel(), *slot, tExitValue, true);
        set_current_thread_slot(nullptr, -1);
    }
};

void* thread_start(void* arg)
{
    StartInfo start = *(StartInfo*)arg;
    delete (StartInfo*)arg;
    ThreadSlot* t = start.slot;
    t->tid = (pid_t)syscall(SYS_gettid);
    set_current_thread_slot(t, start.id);
    char shortName[16];
    {
        Locker l(t->dataLock);
        // The host takes thread names of at most 15 characters and a NUL, so only the first 15
        // bytes are copied.
        memcpy(shortName, t->name, sizeof shortName - 1);
    }
    shortName[sizeof shortName - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
    // Declared before the wait, so that a thread killed before it ever ran also gets its slot
    // ended. Y_INTERRUPTED remains the exit value unless func returns or exit_thread stores
    // another.
    ThreadEnd end {t, start.id};
    tExitValue = Y_INTERRUPTED;
    // Wait for resume_thread.
    while (t->state.load() == kThreadNew) {
        // The counter is read before the state is tested again. If resume_thread comes in between,
        // the counter no longer equals seq and futex_wait returns at once instead of missing the
        // wake.
        uint32 seq = t->resumeSeq.load();
        if (t->state.load() != kThreadNew)
            break;
        futex_wait(t->resumeSeq, seq, Y_INFINITE_TIMEOUT);
    }
    // kill_thread also lets a new thread out of the loop, with killRequested set; it then ends
    // without calling func.
    if (t->killRequested.load() || t->id.load() != start.id)
        return nullptr;
    check_thread_requests();
    tExitValue = start.func(start.data);
    return nullptr;
}

// Takes the processor times from the thread's stat line under /proc. If that cannot be read, the
// times keep the zeros written by fill.
void fill_times(const ThreadSlot& t, thread_info* info)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/stat", t.pid.load(), t.tid.load());
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buf[1024];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return;
    buf[n] = '\0';
    // The command name stands in parentheses and may itself contain spaces or parentheses, so
    // counting starts after the last closing one.
    const char* p = strrchr(buf, ')');
    if (!p)
        return;
    // Fields after the command: state(3) ... utime(14) stime(15).
    unsigned long long utime = 0, stime = 0;
    int field = 2;
    // The space right after the parenthesis opens field 3 and each further one the next field; the
    // loop stops once field 15 is read.
    for (const char* q = p + 1; *q && field < 15; q++) {
        if (*q == ' ') {
            field++;
            if (field == 14)
                utime = strtoull(q + 1, nullptr, 10);
            else if (field == 15)
                stime = strtoull(q + 1, nullptr, 10);
        }
    }
    long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0)
        hz = 100;
    // Clock ticks become microseconds: 250 ticks at 100 a second give 2500000. Multiplying first
    // keeps the fractions of a second.
    info->user_time = (bigtime_t)(utime * 1000000ULL / hz);
    info->kernel_time = (bigtime_t)(stime * 1000000ULL / hz);
}

void fill(const ThreadSlot& t, thread_info* info)
{
    memset(info, 0, sizeof *info);
    info->thread = t.id.load();
    info->team = t.team;
    {
        Locker l(const_cast<SharedLock&>(t.dataLock));
        memcpy(info->name, t.name, sizeof info->name);
    }
    uint32 st = t.state.load();
    uint32 blocked = t.blockState.load();
    // A thread not yet started counts as suspended, and suspension hides a blocked state.
    // blockState already holds a thread_state value, such as Y_THREAD_WAITING, so it is passed on
    // by a cast.
    if (st == kThreadNew || st == kThreadSuspended)
        info->state = Y_THREAD_SUSPENDED;
    else if (blocked)
        info->state = (thread_state)blocked;
    else
        info->state = Y_THREAD_RUNNING;
    info->priority = t.priority;
    info->sem = t.blockedOn.load();
    if (t.pid > 0 && t.tid > 0)
        fill_times(t, info);
    // Only the calling thread's own stack is looked up; for others both bounds stay null. base is
    // the lowest address, so the end is base + size.
    if (t.id.load() == find_thread(nullptr)) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* base;
            size_t size;
            if (pthread_attr_getstack(&attr, &base, &size) == 0) {
                info->stack_base = base;
                info->stack_end = (char*)base + size;
            }
            pthread_attr_destroy(&attr);
        }
    }
}

}   // namespace

// On success the thread exists but does not call func until resume_thread or wait_for_thread
// starts it.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
    if (!func)
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    ThreadSlot* t = allocate_thread_slot(seg, my_team(), name ? name : "unnamed thread", priority, false);
    if (!t)
        return Y_NO_MORE_THREADS;
    t->pid = getpid();
    int32 id = t->id.load();
    StartInfo* start = new StartInfo {func, data, t, id};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins the pthread: its end is reported through the slot.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Threads start with every signal but the kit's wake signal blocked
    // through the creator's mask, as pthreads do; nothing to change here.
    pthread_t thread;
    int r = pthread_create(&thread, &attr, thread_start, start);
    pthread_attr_destroy(&attr);
    if (r != 0) {
        delete start;
        end_thread_slot(seg, *t, Y_NO_MORE_THREADS, false);
        return Y_NO_MORE_THREADS;
    }
    return id;
}

status_t resume_thread(thread_id id)
{
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    t->suspendRequested = 0;
    uint32 st = t->state.load();
    if (st == kThreadNew || st == kThreadSuspended) {
        // Of two callers resuming at once, only one exchange succeeds; the other gets
        // Y_BAD_THREAD_STATE.
        if (!t->state.compare_exchange_strong(st, kThreadRunning))
            return Y_BAD_THREAD_STATE;
        // The state changes first, then the counter, then comes the wake, so a waiter that sees
        // the new counter also finds the new state.
        t->resumeSeq++;
        futex_wake_all(t->resumeSeq);
        return Y_OK;
    }
    return Y_BAD_THREAD_STATE;
}

status_t suspend_thread(thread_id id)
{
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    if (id == find_thread(nullptr)) {
        t->state = kThreadSuspended;
        check_thread_requests();
        return Y_OK;
    }
    uint32 st = t->state.load();
    if (st == kThreadNew || st == kThreadSuspended)
        return Y_OK;
    if (t->isMain && t->team != my_team())
        return Y_NOT_ALLOWED;
    // Another thread is only asked to stop, so Y_OK does not mean that it has stopped yet. The
    // flag is set before the signal so that the woken thread finds it.
    t->suspendRequested = 1;
    send_wake_signal(*t);
    return Y_OK;
}

status_t kill_thread(thread_id id)
{
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    if (t->isMain)
        return kill_team(t->team);
    if (id == find_thread(nullptr))
        exit_thread(Y_INTERRUPTED);
    // Set before the state changes, so a thread released from its start wait sees the kill and
    // does not run func. New and suspended threads have to be released through resumeSeq before
    // they can notice it.
    t->killRequested = 1;
    uint32 st = t->state.load();
    if (st == kThreadNew || st == kThreadSuspended) {
        t->state.compare_exchange_strong(st, kThreadRunning);
        t->resumeSeq++;
        futex_wake_all(t->resumeSeq);
    }
    send_wake_signal(*t);
    return Y_OK;
}

status_t wait_for_thread(thread_id id, status_t* exitValue)
{
    ThreadSlot* t = thread_slot(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    if (id == find_thread(nullptr))
        return Y_BAD_THREAD_ID;   // waiting for oneself never ends
    // A thread nobody has resumed would never exit, so waiting for it also starts it.
    if (t->state.load() == kThreadNew)
        resume_thread(id);
    ThreadSlot* me = my_thread_slot();
    for (;;) {
        // Read before the state, so that an exit after the test below changes the counter and
        // keeps futex_wait from sleeping.
        uint32 seq = t->exitSeq.load();
        if (t->id.load() != id)
            return Y_BAD_THREAD_ID;
        if (t->state.load() == kThreadExited) {
            status_t v = t->exitValue;
            // The value was read before this test, so a matching id shows that it came from the
            // thread asked for and not from a later owner of the slot.
            if (t->id.load() != id)
                return Y_BAD_THREAD_ID;
            if (exitValue)
                *exitValue = v;
            return Y_OK;
        }
        // Lets fill report this thread as waiting to anyone who asks during the sleep.
        if (me)
            me->blockState = Y_THREAD_WAITING;
        futex_wait(t->exitSeq, seq, Y_INFINITE_TIMEOUT);
        if (me)
            me->blockState = 0;
        check_thread_requests();
    }
}

// The main thread ends the whole process through exit. Any other thread stores its value and
// unwinds, which runs ThreadEnd in thread_start.
void exit_thread(status_t status)
{
    ThreadSlot* me = my_thread_slot();
    if (me && me->isMain)
        exit(status);
    tExitValue = status;
    pthread_exit(nullptr);
}

status_t rename_thread(thread_id id, const char* newName)
{
    if (!newName)
        return Y_BAD_VALUE;
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    {
        // find_thread and fill copy the name under the same lock, so they cannot read a
        // half-written one.
        Locker l(t->dataLock);
        copy_name(t->name, newName);
    }
    if (id == find_thread(nullptr)) {
        // The host's copy is changed only when a thread renames itself, and is cut to 15
        // characters: background_indexer becomes background_inde.
        char shortName[16];
        strncpy(shortName, newName, sizeof shortName - 1);
        shortName[sizeof shortName - 1] = '\0';
        pthread_setname_np(pthread_self(), shortName);
    }
    return Y_OK;
}

status_t set_thread_priority(thread_id id, int32 newPriority)
{
    if (newPriority < 0 || newPriority > 120)
        return Y_BAD_VALUE;
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    int32 old = t->priority;
    t->priority = newPriority;
    // Success returns the previous priority, not Y_OK.
    return old;
}

thread_id find_thread(const char* name)
{
    if (!name)
        return my_thread_id();
    const Segment& seg = kernel();
    team_id team = my_team();
    // The first pass looks only at the caller's team and the second at every team, so a thread of
    // one's own wins over a foreign one of the same name.
    for (int pass = 0; pass < 2; pass++) {
        for (int32 i = 0; i < kMaxThreads; i++) {
            ThreadSlot& t = seg.threads()[i];
            int32 id = t.id.load();
            if (id == 0 || !is_live(t) || (pass == 0 && t.team != team))
                continue;
            char copy[Y_OS_NAME_LENGTH];
            {
                Locker l(t.dataLock);
                memcpy(copy, t.name, sizeof copy);
            }
            copy[Y_OS_NAME_LENGTH - 1] = '\0';
            if (strcmp(copy, name) == 0 && t.id.load() == id)
                return id;
        }
    }
    return Y_NAME_NOT_FOUND;
}

// Leaves one message in the target's buffer and sleeps while an earlier one is still unread. The
// target is checked again on each round, since it may exit during the wait.
status_t send_data(thread_id id, int32 code, const void* buffer, size_t bufferSize)
{
    if (bufferSize > Y_MAX_THREAD_DATA_SIZE || (bufferSize > 0 && !buffer))
        return Y_BAD_VALUE;
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    check_thread_requests();
    thread_id me = find_thread(nullptr);
    ThreadSlot* mine = my_thread_slot();
    char* data = kernel().threadData(index_of(id, kMaxThreads));
    lock(t->dataLock);
    for (;;) {
        if (t->id.load() != id || !is_live(*t)) {
            unlock(t->dataLock);
            return Y_BAD_THREAD_ID;
        }
        if (!t->hasData) {
            if (bufferSize)
                memcpy(data, buffer, bufferSize);
            t->dataSize = (uint32)bufferSize;
            t->dataCode = code;
            t->dataSender = me;
            t->hasData = true;
            unlock_and_wake(t->dataLock, t->dataSeq, t->dataWaiters);
            return Y_OK;
        }
        t->dataWaiters++;
        // Taken while the lock is held, so a change made between the unlock and the wait is
        // noticed. Senders and the receiver share this counter, so a wake proves nothing and the
        // loop tests hasData again.
        uint32 seq = t->dataSeq.load();
        unlock(t->dataLock);
        status_t r = wait_on(t->dataSeq, seq, Y_INFINITE_TIMEOUT, 0);
        lock(t->dataLock);
        t->dataWaiters--;
        (void)r;
        // The lock is given up before a kill or suspend is dealt with; otherwise a stopped sender
        // would block everyone who needs the target's dataLock.
        if (mine && (mine->killRequested.load() || mine->suspendRequested.load())) {
            unlock(t->dataLock);
            check_thread_requests();
            lock(t->dataLock);
        }
    }
}

// Waits for a message to the calling thread and returns its code, not its size.
int32 receive_data(thread_id* sender, void* buffer, size_t bufferSize)
{
    ThreadSlot* t = my_thread_slot();
    if (!t)
        return Y_NO_MORE_THREADS;
    if (bufferSize > 0 && !buffer)
        return Y_BAD_VALUE;
    check_thread_requests();
    int32 index = index_of(find_thread(nullptr), kMaxThreads);
    const char* data = kernel().threadData(index);
    lock(t->dataLock);
    for (;;) {
        if (t->hasData) {
            // A smaller buffer gets only the beginning: of 100 bytes sent, a 40-byte buffer
            // receives 40 and the other 60 are dropped, as hasData is cleared.
            size_t n = t->dataSize < bufferSize ? t->dataSize : bufferSize;
            if (n)
                memcpy(buffer, data, n);
            int32 code = t->dataCode;
            if (sender)
                *sender = t->dataSender;
            t->hasData = false;
            unlock_and_wake(t->dataLock, t->dataSeq, t->dataWaiters);
            return code;
        }
        t->dataWaiters++;
        uint32 seq = t->dataSeq.load();
        unlock(t->dataLock);
        t->blockState = Y_THREAD_RECEIVING;
        wait_on(t->dataSeq, seq, Y_INFINITE_TIMEOUT, 0);
        t->blockState = 0;
        lock(t->dataLock);
        t->dataWaiters--;
        if (t->killRequested.load() || t->suspendRequested.load()) {
            unlock(t->dataLock);
            check_thread_requests();
            lock(t->dataLock);
        }
    }
}

bool has_data(thread_id id)
{
    ThreadSlot* t = live_thread(id);
    if (!t)
        return false;
    Locker l(t->dataLock);
    return t->id.load() == id && t->hasData;
}

status_t _get_thread_info(thread_id id, thread_info* info, size_t size)
{
    if (!info || size < sizeof(thread_info))
        return Y_BAD_VALUE;
    ThreadSlot* t = live_thread(id);
    if (!t)
        return Y_BAD_THREAD_ID;
    fill(*t, info);
    // The slot may have changed hands while it was copied, so the id that was filled in is
    // compared with the one asked for.
    if (info->thread != id)
        return Y_BAD_THREAD_ID;
    return Y_OK;
}

status_t _get_next_thread_info(team_id team, int32* cookie, thread_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(thread_info))
        return Y_BAD_VALUE;
    if (team == 0)
        team = my_team();
    const Segment& seg = kernel();
    if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    int32 ti = index_of(team, kMaxThreads);
    // The main thread first, then the others in table order.
    for (int32 n = *cookie < 0 ? 0 : *cookie; n <= kMaxThreads; n++) {
        // Step 0 is the team's own index, and step n looks at slot n - 1. For a team at index 5
        // the order is 5, then 0 to 4, then 6 onwards; step 6 would repeat slot 5 and is skipped.
        int32 i = n == 0 ? ti : n - 1;
        if (n > 0 && i == ti)
            continue;
        ThreadSlot& t = seg.threads()[i];
        if (t.id.load() == 0 || t.team != team || !is_live(t))
            continue;
        fill(t, info);
        *cookie = n + 1;
        return Y_OK;
    }
    *cookie = kMaxThreads + 1;
    return Y_BAD_VALUE;
}
