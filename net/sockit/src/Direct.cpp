// Connected stream sockets on the team's own descriptor (see Direct.h).

#include "Direct.h"

#include "sockit/SocketProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace sockit;

struct _DirectSocket {
    int fd = -1;
    int serverFd = -1;          // the net server's number for the same socket
    std::atomic<int32> users {0};
    std::atomic<bool> closing {false};
    std::mutex lock;            // guards waiters
    std::vector<int> waiters;   // wake descriptors of threads blocked on fd
};

namespace {

// ---- taking the server's descriptor

std::mutex gServerLock;
pid_t gServerPid = -1;
int gServerPidfd = -1;

int take_descriptor(pid_t pid, int remote)
{
    std::lock_guard<std::mutex> g(gServerLock);
    if (gServerPid != pid || gServerPidfd < 0) {
        if (gServerPidfd >= 0)
            close(gServerPidfd);
        gServerPidfd = (int)syscall(SYS_pidfd_open, pid, 0);
        gServerPid = pid;
        if (gServerPidfd < 0)
            return -1;
    }
    return (int)syscall(SYS_pidfd_getfd, gServerPidfd, remote, 0);
}

// Takes the named descriptor: it, or -1.
int take_checked(const HandOverFields& f)
{
    if (f.pid <= 0 || f.fd < 0)
        return -1;
    int fd = take_descriptor(f.pid, f.fd);
    struct stat st {};
    // The server may have closed that number meanwhile (a close from
    // another thread): only the very socket is taken.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || (uint64)st.st_ino != f.inode
            || (uint64)st.st_dev != f.device)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

_DirectSocket* install(_Transacter* t, int fd, int serverFd)
{
    _DirectSocket* d = new _DirectSocket;
    d->fd = fd;
    d->serverFd = serverFd;
    direct_destroy(t->fDirect.exchange(d));
    t->fDirectState.store(_Transacter::kDirectOn);
    return d;
}

_DirectSocket* hand_over(_Transacter* t)
{
    int32 expected = _Transacter::kDirectEligible;
    if (!t->fDirectState.compare_exchange_strong(expected, _Transacter::kDirectTrying))
        return t->fDirect.load(std::memory_order_acquire);
    HandOverReply reply {};
    status_t r = t->QuickTransact(kHandOver, nullptr, 0, &reply, sizeof reply);
    int fd = r == Y_OK && reply.status == 0 ? take_checked(reply.fields) : -1;
    if (fd < 0) {
        // Not connected yet (a connect under way) or interrupted: later.
        bool later = r != Y_OK || reply.status == Y_ENOTCONN;
        t->fDirectState.store(later ? _Transacter::kDirectEligible : _Transacter::kDirectNo);
        return nullptr;
    }
    return install(t, fd, reply.fields.fd);
}

// The socket for one call, counted as a user; null to use the channel.
// *closed is set when the socket is being closed.
_DirectSocket* enter(_Transacter* t, bool* closed)
{
    *closed = false;
    _DirectSocket* d = t->fDirect.load(std::memory_order_acquire);
    if (!d) {
        if (t->fDirectState.load() != _Transacter::kDirectEligible)
            return nullptr;
        d = hand_over(t);
        if (!d)
            return nullptr;
    }
    d->users.fetch_add(1);
    if (d->closing.load()) {
        d->users.fetch_sub(1);
        *closed = true;
        return nullptr;
    }
    return d;
}

void leave(_DirectSocket* d) { d->users.fetch_sub(1); }

// ---- the blocking wait

// A thread's wake descriptor and its signal descriptor for the held signals.
struct ThreadWait {
    int wake = -1;
    int signals = -1;
    sigset_t set {};   // the signals `signals` watches
    ~ThreadWait()
    {
        if (wake >= 0)
            close(wake);
        if (signals >= 0)
            close(signals);
    }
};
thread_local ThreadWait tWait;

bool ignored_by_default(int sig)
{
    return sig == SIGCHLD || sig == SIGURG || sig == SIGWINCH || sig == SIGCONT;
}

// Looks at the held signals now pending: the ones the program ignores are
// dropped; whether one it handles is among them (it then arrives when the
// mask is restored, once however often it came).
bool handled_signal_pending(const sigset_t& held)
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return false;
    bool handled = false;
    for (int sig = 1; sig < 32; sig++) {
        if (!sigismember(&held, sig) || !sigismember(&pending, sig))
            continue;
        struct sigaction a {};
        sigaction(sig, nullptr, &a);
        bool ignored = !(a.sa_flags & SA_SIGINFO)
            && (a.sa_handler == SIG_IGN || (a.sa_handler == SIG_DFL && ignored_by_default(sig)));
        if (!ignored) {
            handled = true;
            continue;
        }
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        timespec zero {0, 0};
        sigtimedwait(&one, nullptr, &zero);
    }
    return handled;
}

bool add_waiter(_DirectSocket* d, int wake)
{
    std::lock_guard<std::mutex> g(d->lock);
    if (d->closing.load())
        return false;
    d->waiters.push_back(wake);
    return true;
}

void remove_waiter(_DirectSocket* d, int wake)
{
    std::lock_guard<std::mutex> g(d->lock);
    for (size_t i = 0; i < d->waiters.size(); i++) {
        if (d->waiters[i] == wake) {
            d->waiters[i] = d->waiters.back();
            d->waiters.pop_back();
            break;
        }
    }
}

// Waits until the descriptor has one of the events: its poll bits, 0 when
// the deadline (system_time, -1 none) passed, or a status.
//
// The held signals are blocked during the wait and watched through a signal
// descriptor (never read: they stay pending), so one the program handles
// ends the wait and is delivered, once, when the mask is restored. Signals
// the program itself blocks are left alone, as they would be without us.
int32 block_on(_DirectSocket* d, short events, bigtime_t deadline)
{
    if (tWait.wake < 0) {
        tWait.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (tWait.wake < 0)
            return status_from_errno(errno);
    }
    int32 mask = _socket_signals;
    sigset_t held;
    linux_signal_set(mask, &held);
    for (;;) {
        if (!add_waiter(d, tWait.wake))
            return Y_EBADF;
        sigset_t old, watched;
        bool watching = false;
        if (mask != 0) {
            pthread_sigmask(SIG_BLOCK, &held, &old);
            // sigemptyset clears only the words the host uses: the whole set
            // is cleared so that it compares with memcmp.
            memset(&watched, 0, sizeof watched);
            sigemptyset(&watched);
            for (int sig = 1; sig < 32; sig++) {
                if (sigismember(&held, sig) && !sigismember(&old, sig)) {
                    sigaddset(&watched, sig);
                    watching = true;
                }
            }
            if (watching && (tWait.signals < 0 || memcmp(&watched, &tWait.set, sizeof watched) != 0)) {
                int fd = signalfd(tWait.signals, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
                if (fd < 0) {
                    int e = errno;
                    remove_waiter(d, tWait.wake);
                    pthread_sigmask(SIG_SETMASK, &old, nullptr);
                    return status_from_errno(e);
                }
                tWait.signals = fd;
                tWait.set = watched;
            }
        }
        int32 result = 1;
        bool again = false;
        for (;;) {
            int ms = -1;
            if (deadline >= 0) {
                bigtime_t left = deadline - system_time();
                if (left <= 0) {
                    result = 0;
                    break;
                }
                ms = (int)std::min<bigtime_t>((left + 999) / 1000, 0x7FFFFFFF);
            }
            pollfd fds[3] = {{d->fd, events, 0}, {tWait.wake, POLLIN, 0}, {tWait.signals, POLLIN, 0}};
            int n = poll(fds, watching ? 3 : 2, ms);
            if (n < 0) {
                if (errno == EINTR) {
                    again = true;   // the kernel kit's wake-up: see below
                    break;
                }
                result = status_from_errno(errno);
                break;
            }
            if (n == 0)
                continue;   // the deadline is checked above
            if (fds[1].revents) {
                uint64 drained;
                (void)!read(tWait.wake, &drained, sizeof drained);
                result = d->closing.load() ? (int32)Y_EBADF : (int32)Y_INTERRUPTED;
                break;
            }
            if (watching && fds[2].revents && handled_signal_pending(watched)) {
                result = Y_INTERRUPTED;
                break;
            }
            if (fds[0].revents) {
                result = fds[0].revents;
                break;
            }
        }
        remove_waiter(d, tWait.wake);
        if (mask != 0)
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!again)
            return result;
        // A signal outside the held ones, or a kill or suspend request of
        // the kernel kit: a zero snooze honours the request, then wait on.
        snooze(0);
    }
}

int32 ready_events(int32 asked, short revents)
{
    int32 events = 0;
    if (revents & (POLLIN | POLLHUP | POLLERR))
        events |= asked & kEventRead;
    if (revents & (POLLOUT | POLLERR | POLLHUP))
        events |= asked & kEventWrite;
    return events;
}

// The host calls below leave their errno behind even when the call
// succeeds; the socket calls' callers may read errno after a success (as
// the platform's calls leave it untouched), so it is put back.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

}   // namespace

bool direct_adopt(_Transacter* t, const HandOverFields& fields)
{
    KeepErrno keep;
    if (!t || atomic_get(&_socket_direct) == 0)
        return false;
    int fd = take_checked(fields);
    if (fd < 0)
        return false;
    install(t, fd, fields.fd);
    return true;
}

ssize_t direct_connect(_Transacter* t, uint32 address, uint16 port)
{
    KeepErrno keep;
    _DirectSocket* d = t->fDirect.load(std::memory_order_acquire);
    if (!d)
        return kUseChannel;
    bool closed;
    d = enter(t, &closed);
    if (!d)
        return closed ? (ssize_t)Y_EBADF : kUseChannel;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = port;
    to.sin_addr.s_addr = address;
    int32 result = 0;
    if (::connect(d->fd, (const sockaddr*)&to, sizeof to) != 0) {
        if (errno != EINPROGRESS) {
            result = status_from_errno(errno);
        } else if (t->fNonBlocking.load()) {
            result = Y_EINPROGRESS;
        } else {
            int32 r = block_on(d, POLLOUT, -1);
            if (r < 0) {
                result = r;
            } else {
                int error = 0;
                socklen_t n = sizeof error;
                getsockopt(d->fd, SOL_SOCKET, SO_ERROR, &error, &n);
                result = error == 0 ? 0 : status_from_errno(error);
            }
        }
    }
    leave(d);
    return result;
}

int32 direct_accept_wait(_Transacter* t, int32* serverFd)
{
    KeepErrno keep;
    bool closed;
    _DirectSocket* d = enter(t, &closed);
    if (!d)
        return closed ? (int32)Y_EBADF : (int32)kUseChannel;
    if (d->serverFd < 0) {
        // A listener of the team's own: the server knows it by no number
        // here, so its accepts are the channel's.
        leave(d);
        return (int32)kUseChannel;
    }
    *serverFd = d->serverFd;
    int32 result = 0;
    pollfd now = {d->fd, POLLIN, 0};
    if (poll(&now, 1, 0) <= 0) {
        if (t->fNonBlocking.load()) {
            result = Y_WOULD_BLOCK;
        } else {
            int32 r = block_on(d, POLLIN, -1);
            result = r < 0 ? r : 0;
        }
    }
    leave(d);
    return result;
}

// ---- stream sockets of the team's own

namespace {

// The server teams known to take (or to refuse) this team's descriptors.
std::atomic<int32> gTakingServer {-1};
std::atomic<int32> gRefusingServer {-1};
// A server that takes them but lives in another network namespace: the
// team's fresh sockets would be in the wrong one, so only accepted
// connections are the team's own there.
std::atomic<int32> gForeignServer {-1};

// A random word the server reads twice to see that the process named is
// the team (see the adopt block), and the team's address-space area.
uint64 gProof = 0;
int32 gSpace = -1;
std::once_flag gProofOnce;

bool proof_ready()
{
    std::call_once(gProofOnce, [] {
        uint64 word = 0;
        while (word == 0)
            if (getrandom(&word, sizeof word, 0) != (ssize_t)sizeof word)
                return;
        __atomic_store_n(&gProof, word, __ATOMIC_RELEASE);
        int32 space = _kget_address_space_area_();
        __atomic_store_n(&gSpace, space, __ATOMIC_RELEASE);
    });
    return __atomic_load_n(&gSpace, __ATOMIC_ACQUIRE) >= 0 && __atomic_load_n(&gProof, __ATOMIC_ACQUIRE) != 0;
}

// Whether the channel's server takes the team's descriptors, whatever
// `_socket_direct` says.
int32 server_takes(_Transacter* t)
{
    team_id server = t->PeerTeam();
    if (server < 0)
        return -1;
    if (gTakingServer.load() == server)
        return 1;
    return gRefusingServer.load() == server ? -1 : 0;
}

// Names the team's descriptor fd on the channel; with wait, the server's
// answer (a status), else Y_OK once the request is sent. *answered tells
// whether a status is the server's.
status_t name_descriptor(_Transacter* t, int fd, bool connected, bool wait, bool* answered)
{
    *answered = false;
    struct stat st {};
    if (!proof_ready() || fstat(fd, &st) != 0)
        return Y_ERROR;
    AdoptBlock b {fd, (connected ? kAdoptConnected : 0) | (wait ? kAnswerWanted : 0), (uint64)st.st_ino,
        (uint64)st.st_dev, (int32)getpid(), gSpace, (uint64)(uintptr_t)&gProof};
    if (!wait)
        return direct_post(t, kAdopt, &b, sizeof b);
    StatusReply reply {Y_ERROR};
    status_t r = t->QuickTransact(kAdopt, &b, sizeof b, &reply, sizeof reply);
    if (r != Y_OK)
        return r;
    *answered = true;
    return reply.status;
}

// Writes the named socket in the mailbox's second page (see NamedSocket):
// whether the channel has the page.
bool write_named(_Transacter* t, int fd, int32 flags, const struct stat& st)
{
    char* page = t->ClientExtra();
    if (!page)
        return false;
    NamedSocket n {0, fd, flags, (int32)getpid(), (uint64)st.st_ino, (uint64)st.st_dev, gSpace, 0,
        (uint64)(uintptr_t)&gProof};
    uint32* seq = (uint32*)page;
    uint32 next = __atomic_load_n(seq, __ATOMIC_RELAXED) + 1;
    __atomic_store_n(seq, next, __ATOMIC_RELAXED);   // odd: being written
    __atomic_thread_fence(__ATOMIC_RELEASE);
    memcpy(page + sizeof n.seq, (const char*)&n + sizeof n.seq, sizeof n - sizeof n.seq);
    __atomic_store_n(seq, next + 1, __ATOMIC_RELEASE);
    t->fNamed = fd >= 0;
    return true;
}

// Names fd, learning the server's stand when it is not known yet. Once it
// is known the socket is named in the mailbox page: no exchange at all.
status_t name_and_learn(_Transacter* t, int fd, bool connected)
{
    int32 known = server_takes(t);
    if (known < 0)
        return Y_NOT_ALLOWED;
    // A socket made here for a server in another network namespace would
    // reach this namespace's addresses. Another thread may have learnt that
    // while this one made its socket (the check before it passed); the
    // server is known to take sockets only after it is known to be foreign.
    if (!connected && gForeignServer.load() == t->PeerTeam())
        return Y_ENETUNREACH;
    struct stat st {};
    if (known == 1 && proof_ready() && fstat(fd, &st) == 0
        && write_named(t, fd, connected ? kAdoptConnected : 0, st))
        return Y_OK;
    bool answered;
    status_t r = name_descriptor(t, fd, connected, known == 0, &answered);
    if (known == 0 && answered) {
        team_id server = t->PeerTeam();
        if (r == Y_OK && connected) {
            // A connection accepted on a listener the server made (one
            // that outlived the server before it) says nothing of where
            // the team's fresh sockets would live: it is learnt from the
            // connection's own namespace, or left to the first fresh socket.
            int32 here = in_own_network_namespace(fd);
            if (here == 0)
                gForeignServer.store(server);
            if (here >= 0)
                gTakingServer.store(server);
            return r;
        }
        if (r == Y_ENETUNREACH)
            gForeignServer.store(server);
        (r == Y_OK || r == Y_ENETUNREACH ? gTakingServer : gRefusingServer).store(server);
    }
    return r;
}

}   // namespace

// The namespace of a socket, by the kernel's cookie for it.
int32 sockit::in_own_network_namespace(int fd)
{
    static const uint64 own = [] {
        uint64 cookie = 0;
        socklen_t n = sizeof cookie;
        int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0 && getsockopt(probe, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &n) != 0)
            cookie = 0;
        if (probe >= 0)
            close(probe);
        return cookie;
    }();
    uint64 cookie = 0;
    socklen_t n = sizeof cookie;
    if (own == 0 || getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &n) != 0)
        return -1;
    return cookie == own ? 1 : 0;
}

void direct_unname(_Transacter* t)
{
    if (!t->fNamed)
        return;
    struct stat none {};
    write_named(t, -1, 0, none);
}

status_t direct_post(_Transacter* t, int32 code, const void* block, size_t length)
{
    ssize_t r;
    while ((r = t->ClientSend(code, block, length, nullptr, 0)) == Y_INTERRUPTED) {
    }
    return r < 0 ? (status_t)r : Y_OK;
}

int32 direct_team_sockets(_Transacter* t)
{
    if (!t || atomic_get(&_socket_direct) == 0)
        return -1;
    return server_takes(t);
}

bool direct_fresh_socket(_Transacter* t)
{
    KeepErrno keep;
    if (direct_team_sockets(t) < 0 || gForeignServer.load() == t->PeerTeam())
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (name_and_learn(t, fd, false) != Y_OK) {
        close(fd);
        return false;
    }
    install(t, fd, -1);
    return true;
}

status_t direct_accepted_socket(_Transacter* t, int fd)
{
    KeepErrno keep;
    status_t r = name_and_learn(t, fd, true);
    if (r == Y_OK)
        install(t, fd, -1);
    return r;
}

int32 direct_accept_here(_Transacter* listener, uint32* address, uint16* port)
{
    KeepErrno keep;
    // A listener that has outlived its server (networking was restarted)
    // accepts here all the same: its channel serves nothing any more, and
    // the connection is named to the server now running.
    int32 takes = server_takes(listener);
    if (takes < 0 || (takes == 0 && listener->PeerAlive()))
        return (int32)kUseChannel;
    bool closed;
    _DirectSocket* d = enter(listener, &closed);
    if (!d)
        return closed ? (int32)Y_EBADF : (int32)kUseChannel;
    int32 result;
    for (;;) {
        sockaddr_in peer {};
        socklen_t n = sizeof peer;
        int fd = accept4(d->fd, (sockaddr*)&peer, &n, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            *address = peer.sin_addr.s_addr;
            *port = peer.sin_port;
            result = fd;
            break;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result = status_from_errno(errno);
            break;
        }
        if (listener->fNonBlocking.load()) {
            result = Y_WOULD_BLOCK;
            break;
        }
        int32 r = block_on(d, POLLIN, -1);
        if (r < 0) {
            result = r;
            break;
        }
    }
    leave(d);
    return result;
}

void direct_local_name(_DirectSocket* d, uint32* address, uint16* port)
{
    KeepErrno keep;
    sockaddr_in local {};
    socklen_t n = sizeof local;
    if (d && d->fd >= 0)
        getsockname(d->fd, (sockaddr*)&local, &n);
    *address = local.sin_addr.s_addr;
    *port = local.sin_port;
}

void linux_signal_set(int32 mask, sigset_t* set)
{
    sigemptyset(set);
    for (int32 n = 1; n <= 32; n++) {
        if (!(mask & (int32)(1u << (n - 1))))
            continue;
        int sig = signal_to_linux(n);
        if (sig > 0 && sig != SIGKILL && sig != SIGSTOP)
            sigaddset(set, sig);
    }
}

void direct_mark_eligible(_Transacter* t)
{
    if (!t || atomic_get(&_socket_direct) == 0)
        return;
    int32 expected = _Transacter::kDirectNo;
    t->fDirectState.compare_exchange_strong(expected, _Transacter::kDirectEligible);
}

ssize_t direct_send(_Transacter* t, const void* buffer, size_t size)
{
    KeepErrno keep;
    if (size > 0x7FFFFFFF)
        return kUseChannel;
    bool closed;
    _DirectSocket* d = enter(t, &closed);
    if (!d)
        return closed ? (ssize_t)Y_EBADF : kUseChannel;
    bool blocking = !t->fNonBlocking.load();
    const char* bytes = (const char*)buffer;
    size_t done = 0;
    ssize_t result = 0;
    while (done < size) {
        ssize_t n = ::send(d->fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            done += (size_t)n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!blocking) {
                result = done > 0 ? (ssize_t)done : (ssize_t)Y_WOULD_BLOCK;
                break;
            }
            int32 r = block_on(d, POLLOUT, -1);
            if (r < 0) {
                result = done > 0 ? (ssize_t)done : (ssize_t)r;
                break;
            }
            continue;
        }
        int e = errno;
        result = done > 0 ? (ssize_t)done : (ssize_t)status_from_errno(e);
        break;
    }
    if (done == size)
        result = (ssize_t)done;
    leave(d);
    return result;
}

ssize_t direct_recv(_Transacter* t, void* buffer, size_t size)
{
    KeepErrno keep;
    if (size == 0)
        return kUseChannel;
    if (size > 0x7FFFFFFF)
        size = 0x7FFFFFFF;
    bool closed;
    _DirectSocket* d = enter(t, &closed);
    if (!d)
        return closed ? (ssize_t)Y_EBADF : kUseChannel;
    bool blocking = !t->fNonBlocking.load();
    ssize_t result;
    for (;;) {
        ssize_t n = ::recv(d->fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) {
            result = n;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!blocking) {
                result = Y_WOULD_BLOCK;
                break;
            }
            int32 r = block_on(d, POLLIN, -1);
            if (r < 0) {
                result = r;
                break;
            }
            continue;
        }
        result = status_from_errno(errno);
        break;
    }
    leave(d);
    return result;
}

int32 direct_wait(_Transacter* t, int32 events, int64 timeout)
{
    KeepErrno keep;
    bool closed;
    _DirectSocket* d = enter(t, &closed);
    if (!d)
        return closed ? (int32)Y_EBADF : (int32)kUseChannel;
    short want = (short)(((events & kEventRead) ? POLLIN : 0) | ((events & kEventWrite) ? POLLOUT : 0));
    int32 result;
    if (want == 0) {
        result = Y_BAD_VALUE;
    } else {
        pollfd now = {d->fd, want, 0};
        int n = poll(&now, 1, 0);
        if (n > 0) {
            result = ready_events(events, now.revents);
        } else if (timeout == 0) {
            result = 0;
        } else {
            int32 r = block_on(d, want, timeout < 0 ? -1 : system_time() + timeout);
            result = r > 0 ? ready_events(events, (short)r) : r;
        }
    }
    leave(d);
    return result;
}

void direct_interrupt(_Transacter* t)
{
    KeepErrno keep;
    _DirectSocket* d = t->fDirect.load(std::memory_order_acquire);
    if (!d)
        return;
    std::lock_guard<std::mutex> g(d->lock);
    uint64 one = 1;
    for (int wake : d->waiters)
        (void)!write(wake, &one, sizeof one);
}

void direct_close(_Transacter* t)
{
    KeepErrno keep;
    _DirectSocket* d = t->fDirect.load(std::memory_order_acquire);
    if (!d || d->closing.exchange(true))
        return;
    // No new waiter registers once closing is set; the ones there are woken,
    // and calls in progress end promptly (they never block but in a wait).
    while (d->users.load() > 0) {
        direct_interrupt(t);
        snooze(200);
    }
    close(d->fd);
    d->fd = -1;
}

void direct_destroy(_DirectSocket* d)
{
    KeepErrno keep;
    if (!d)
        return;
    if (d->fd >= 0)
        close(d->fd);
    delete d;
}
