// select over socket channels, and the pool of worker threads it uses.

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"
#include "sockit/socket.h"

#include "Direct.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace sockit;

namespace {

// ---- worker pool

struct Worker {
    // The next job for this thread. A starter overwrites it only after claiming the worker through
    // idle, so the running function never sees it change.
    void (*function)(void*);
    void* argument;
    sem_id wake;
    // 1 while the worker waits for a job. Whoever atomically turns it from 1 to 0 owns the
    // worker's next step: a starter handing over a job, or the worker itself giving up.
    int32 idle;
    thread_id thread;
    char name[36];
};

_LazyLock gPoolLock;
std::vector<Worker*>* gPool;

_LazyLock& pool_lock()
{
    // The static initialiser runs once, on the first call, and makes both the lock and the vector.
    // Code must therefore go through here before it touches gPool.
    static bool made = (gPoolLock.Create("thread"), gPool = new std::vector<Worker*>, true);
    (void)made;
    return gPoolLock;
}

void leave_pool(Worker* w)
{
    pool_lock().Lock();
    for (size_t i = 0; i < gPool->size(); i++) {
        if ((*gPool)[i] == w) {
            (*gPool)[i] = gPool->back();
            gPool->pop_back();
            break;
        }
    }
    pool_lock().Unlock();
    delete_sem(w->wake);
    delete w;
}

int32 worker_loop(void* data)
{
    Worker* w = (Worker*)data;
    for (;;) {
        w->function(w->argument);
        atomic_set(&w->idle, 1);
        // Waits up to 30 seconds (the value is in microseconds) for another job before the thread
        // ends.
        status_t r = acquire_sem_etc(w->wake, 1, Y_RELATIVE_TIMEOUT, 30000000);
        if (r == Y_OK) {
            rename_thread(find_thread(nullptr), w->name);
            continue;
        }
        // The timeout can race with a starter. An old value of 0 means a starter has already
        // claimed this worker and stored a job, so leaving now would lose it. An old value of 1
        // means the worker has claimed itself and no starter can pick it any more.
        if (r == Y_TIMED_OUT && atomic_and(&w->idle, 0) == 0) {
            // Claimed meanwhile: take the wake-up the claim released.
            while (acquire_sem(w->wake) == Y_INTERRUPTED) {
            }
            rename_thread(find_thread(nullptr), w->name);
            continue;
        }
        leave_pool(w);
        return 0;
    }
}

void copy_worker_name(Worker* w, const char* name)
{
    strncpy(w->name, name ? name : "", 35);
    w->name[35] = '\0';
}

// ---- readiness wait and select

int32 wait_ready(int fd, int32 events, int64 timeout)
{
    _Transacter* t = _any_socket_get_trans(fd);
    if (!t)
        return Y_EBADF;
    // The team's own wait is tried first; kUseChannel means the server has to be asked instead.
    int32 direct = direct_wait(t, events, timeout);
    if (direct != (int32)kUseChannel)
        return direct;
    char block[kWaitBlockSize];
    // The request is packed by hand: the timeout in bytes 0 to 7, the events in bytes 8 to 11.
    memcpy(block, &timeout, 8);
    memcpy(block + 8, &events, 4);
    WaitReply reply {};
    status_t r = t->Transact(kWait, block, sizeof block, nullptr, 0, &reply, sizeof reply);
    if (r != Y_OK)
        return r;
    if (reply.status < 0)
        return reply.status;
    return reply.events;
}

struct Entry {
    int fd;
    int32 events;
};

struct SelectJob {
    int fd;
    int32 events;
    port_id port;
    sem_id sem;
    thread_id caller;
    int32 count;
};

void select_worker(void* data)
{
    // The job lies on the caller's stack, so it is copied before the message below lets the caller
    // go on.
    SelectJob job = *(SelectJob*)data;
    int32 zero = 0;
    send_data(job.caller, 0, &zero, 4);
    int32 result = wait_ready(job.fd, job.events, -1);
    // The semaphore carries the caller's timed wait, the port the result. The port holds one
    // message, so workers finishing later block in write_port until the caller reads.
    release_sem(job.sem);
    write_port(job.port, result, &job.fd, 4);
}

void set_bits(int fd, int32 events, fd_set* readBits, fd_set* writeBits)
{
    uint32* r = (uint32*)readBits;
    uint32* w = (uint32*)writeBits;
    // Descriptor 37, for example, is bit 5 of word 1.
    if ((events & kEventRead) && r)
        r[fd / 32] |= 1u << (fd % 32);
    if ((events & kEventWrite) && w)
        w[fd / 32] |= 1u << (fd % 32);
}

}   // namespace

extern "C" {

thread_id _start_thread(void (*function)(void*), const char* name, void* argument)
{
    _LazyLock& lock = pool_lock();
    lock.Lock();
    for (Worker* w : *gPool) {
        if (atomic_and(&w->idle, 0) != 0) {
            w->function = function;
            w->argument = argument;
            copy_worker_name(w, name);
            release_sem(w->wake);
            // Read before unlocking: a worker needs the pool lock to leave and free itself.
            thread_id id = w->thread;
            lock.Unlock();
            return id;
        }
    }
    sem_id wake = create_sem(0, "thread");
    if (wake < 0) {
        lock.Unlock();
        return wake;
    }
    Worker* w = new Worker {function, argument, wake, 0, -1, {}};
    copy_worker_name(w, name);
    thread_id id = spawn_thread(worker_loop, w->name, Y_NORMAL_PRIORITY, w);
    if (id < 0) {
        delete_sem(wake);
        delete w;
        lock.Unlock();
        return id;
    }
    // The spawned thread stays suspended until resume_thread, so its id and pool entry are in
    // place before it runs.
    w->thread = id;
    gPool->push_back(w);
    lock.Unlock();
    resume_thread(id);
    return id;
}

int select(int count, fd_set* readBits, fd_set* writeBits, fd_set* exceptBits, struct timeval* timeout)
{
    std::vector<Entry> entries;
    entries.reserve(10);
    uint32* r = (uint32*)readBits;
    uint32* w = (uint32*)writeBits;
    uint32* e = (uint32*)exceptBits;
    // Rounds up to whole words: a count of 33 gives 2.
    int words = count <= 0 ? 0 : (count + 31) / 32;
    for (int i = 0; i < words; i++) {
        // The requests are copied out first because the caller's sets are cleared here and later
        // receive the results.
        uint32 rw = r ? r[i] : 0, ww = w ? w[i] : 0, ew = e ? e[i] : 0;
        if (r)
            r[i] = 0;
        if (w)
            w[i] = 0;
        if (e)
            e[i] = 0;
        for (int bit = 0; bit < 32 && (rw | ww | ew); bit++) {
            int fd = i * 32 + bit;
            if (fd >= count)
                break;
            uint32 m = 1u << bit;
            if (((ww | ew) & m) && !_any_socket_get_trans(fd)) {
                errno = Y_EBADF;
                return -1;
            }
            int32 events = ((rw & m) ? kEventRead : 0) | ((ww & m) ? kEventWrite : 0);
            if (events)
                entries.push_back(Entry {fd, events});
            rw &= ~m;
            ww &= ~m;
            ew &= ~m;
        }
    }
    if (entries.empty())
        return 0;
    // In microseconds: 2 s and 500000 us give 2500000. A null timeout gives -1, no limit.
    int64 limit = timeout ? (int64)timeout->tv_sec * 1000000 + timeout->tv_usec : -1;
    if (limit == 0) {
        int ready = 0;
        for (const Entry& entry : entries) {
            int32 events = wait_ready(entry.fd, entry.events, 0);
            if (events > 0) {
                set_bits(entry.fd, events, readBits, writeBits);
                ready++;
            }
        }
        return ready;
    }
    // A single descriptor is waited for in this thread, without port, semaphore or workers.
    if (entries.size() == 1) {
        int32 events = wait_ready(entries[0].fd, entries[0].events, limit);
        if (events > 0) {
            set_bits(entries[0].fd, events, readBits, writeBits);
            return 1;
        }
        if (events == 0 || events == Y_WOULD_BLOCK || events == Y_TIMED_OUT)
            return 0;
        errno = events;
        return -1;
    }
    port_id port = create_port(1, "select port");
    if (port < 0) {
        errno = port;
        return -1;
    }
    sem_id sem = create_sem(0, "select sem");
    if (sem < 0) {
        delete_port(port);
        errno = sem;
        return -1;
    }
    std::vector<int> started;
    for (const Entry& entry : entries) {
        SelectJob job {entry.fd, entry.events, port, sem, find_thread(nullptr), (int32)entries.size()};
        if (_start_thread(select_worker, "select-thread", &job) < 0)
            continue;
        thread_id sender;
        int32 ack;
        // The job must outlive the worker's copying of it, so each start waits for the
        // acknowledgement.
        while (receive_data(&sender, &ack, sizeof ack) == Y_INTERRUPTED) {
        }
        started.push_back(entry.fd);
    }
    status_t waited = acquire_sem_etc(sem, 1, timeout ? Y_RELATIVE_TIMEOUT : 0, limit < 0 ? 0 : limit);
    int winner = -1;
    int32 result = -1;
    if (waited == Y_OK) {
        int32 code;
        int fd = -1;
        // The semaphore is released before the result is written, so this read may still have to
        // wait for it.
        while (read_port(port, &code, &fd, sizeof fd) == Y_INTERRUPTED) {
        }
        winner = fd;
        result = code;
    }
    // All losers are interrupted first, so that they wind down side by side.
    for (int fd : started)
        if (fd != winner)
            _socket_interrupt(fd);
    for (int fd : started) {
        if (fd == winner)
            continue;
        bigtime_t pause = 1000;
        // An interrupt can come before the worker has begun to wait, so it is repeated, with
        // pauses doubling from 1000 to 128000 us, until a result arrives.
        while (port_count(port) <= 0) {
            _socket_interrupt(fd);
            snooze(pause);
            if (pause < 100000)
                pause *= 2;
        }
        int32 code;
        int dropped;
        // Whose result this is does not matter: one is read per loser, and each read makes room
        // for the next blocked writer.
        read_port(port, &code, &dropped, sizeof dropped);
    }
    // Only now has every started worker delivered its result, so none still needs the port or
    // semaphore.
    delete_port(port);
    delete_sem(sem);
    if (waited == Y_OK && result > 0) {
        for (const Entry& entry : entries)
            if (entry.fd == winner)
                set_bits(winner, result & entry.events, readBits, writeBits);
        return 1;
    }
    if (waited == Y_TIMED_OUT || (waited == Y_OK && result == 0))
        return 0;
    errno = waited == Y_OK ? result : -1;
    return -1;
}

}   // extern "C"
