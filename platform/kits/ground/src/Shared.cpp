// The shared segment, its locks and futexes, and the process's connection to
// the kernel service.

#include "Shared.h"

#include "ground/SystemRoot.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace ground {

// ---- locks and futexes

void init_lock(SharedLock& l)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&l.mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

void lock(SharedLock& l)
{
    int r = pthread_mutex_lock(&l.mutex);
    if (r == EOWNERDEAD)
        pthread_mutex_consistent(&l.mutex);   // the holder's team died; the object stays usable
}

bool lock_until(SharedLock& l, bigtime_t deadline)
{
    if (deadline == Y_INFINITE_TIMEOUT) {
        lock(l);
        return true;
    }
    // A lock is held for microseconds: a poll, or a call whose time is up,
    // still waits that long for it, so that it is not refused while another
    // thread only passes through.
    constexpr bigtime_t kLockGrace = 2000;
    const bigtime_t now = system_time();
    if (deadline < now + kLockGrace)
        deadline = now + kLockGrace;
    timespec ts;
    ts.tv_sec = deadline / 1000000;
    ts.tv_nsec = (deadline % 1000000) * 1000;
    int r = pthread_mutex_clocklock(&l.mutex, CLOCK_MONOTONIC, &ts);
    if (r == EOWNERDEAD)
        pthread_mutex_consistent(&l.mutex);
    return r == 0 || r == EOWNERDEAD;
}

void unlock(SharedLock& l)
{
    pthread_mutex_unlock(&l.mutex);
}

int futex_wait(std::atomic<uint32>& word, uint32 expected, bigtime_t deadline)
{
    timespec ts;
    timespec* tsp = nullptr;
    if (deadline != Y_INFINITE_TIMEOUT) {
        if (deadline < 0)
            deadline = 0;
        ts.tv_sec = deadline / 1000000;
        ts.tv_nsec = (deadline % 1000000) * 1000;
        tsp = &ts;
    }
    long r = syscall(SYS_futex, (uint32*)&word, FUTEX_WAIT_BITSET, expected, tsp, nullptr,
        FUTEX_BITSET_MATCH_ANY);
    if (r == 0)
        return 0;
    if (errno == ETIMEDOUT || errno == EINTR)
        return errno;
    return 0;   // EAGAIN: the word changed already
}

void futex_wake_all(std::atomic<uint32>& word)
{
    syscall(SYS_futex, (uint32*)&word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void futex_wake_one(std::atomic<uint32>& word)
{
    syscall(SYS_futex, (uint32*)&word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void copy_name(char* dest, const char* src)
{
    if (!src)
        src = "";
    strncpy(dest, src, Y_OS_NAME_LENGTH - 1);
    dest[Y_OS_NAME_LENGTH - 1] = '\0';
}

// ---- layout

static size_t align_up(size_t v, size_t a)
{
    return (v + a - 1) / a * a;
}

const Layout& layout()
{
    static const Layout l = [] {
        Layout r;
        size_t off = align_up(sizeof(SegmentHeader), 4096);
        r.sems = off;
        off = align_up(off + sizeof(SemSlot) * kMaxSems, 4096);
        r.ports = off;
        off = align_up(off + sizeof(PortSlot) * kMaxPorts, 4096);
        r.threads = off;
        off = align_up(off + sizeof(ThreadSlot) * kMaxThreads, 4096);
        r.teams = off;
        off = align_up(off + sizeof(TeamSlot) * kMaxThreads, 4096);
        r.areas = off;
        off = align_up(off + sizeof(AreaSlot) * kMaxAreas, 4096);
        r.threadData = off;
        off = align_up(off + (size_t)Y_MAX_THREAD_DATA_SIZE * kMaxThreads, 4096);
        r.portRings = off;
        off += kPortRingSize * kMaxPorts;
        r.total = off;
        return r;
    }();
    return l;
}

static bigtime_t monotonic_now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

bool map_segment(int fd, Segment* seg)
{
    void* p = mmap(nullptr, layout().total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    if (p == MAP_FAILED)
        return false;
    seg->base = (char*)p;
    if (seg->header()->magic != kSegmentMagic || seg->header()->size != layout().total) {
        munmap(p, layout().total);
        seg->base = nullptr;
        return false;
    }
    return true;
}

int create_segment(Segment* seg)
{
    int fd = memfd_create("verdan-kernel", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, (off_t)layout().total) != 0) {
        close(fd);
        return -1;
    }
    void* p = mmap(nullptr, layout().total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_NORESERVE, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return -1;
    }
    seg->base = (char*)p;
    SegmentHeader* h = seg->header();
    h->headerSize = sizeof(SegmentHeader);
    h->size = layout().total;
    h->bootTime = monotonic_now();
    h->servicePid = getpid();
    h->semCursor = 1;
    h->portCursor = 1;
    h->threadCursor = kSystemTeamIndex + 1;
    h->areaCursor = 1;
    for (int32 i = 0; i < kMaxSems; i++) {
        init_lock(seg->sems()[i].lock);
        seg->sems()[i].latestHolder = -1;
    }
    for (int32 i = 0; i < kMaxPorts; i++)
        init_lock(seg->ports()[i].lock);
    for (int32 i = 0; i < kMaxThreads; i++) {
        init_lock(seg->threads()[i].dataLock);
        seg->threads()[i].blockedOn = -1;
    }
    // The system team: the kernel itself, owner of objects that outlive
    // their creators.
    ThreadSlot& k = seg->threads()[kSystemTeamIndex];
    k.team = Y_SYSTEM_TEAM;
    k.isMain = true;
    k.pid = getpid();
    k.tid = getpid();
    k.priority = Y_NORMAL_PRIORITY;
    copy_name(k.name, "kernel_team");
    k.state = kThreadRunning;
    k.id = Y_SYSTEM_TEAM;
    TeamSlot& kt = seg->teams()[kSystemTeamIndex];
    kt.pid = getpid();
    kt.argc = 1;
    copy_name(kt.args, "kernel_team");
    kt.uid = getuid();
    kt.gid = getgid();
    kt.state = kTeamAlive;
    kt.id = Y_SYSTEM_TEAM;
    h->usedThreads = 1;
    h->usedTeams = 1;
    h->magic = kSegmentMagic;
    return fd;
}

// ---- allocation and cleanup

static uint16 next_generation(uint16 g, int32 index, int32 tableSize)
{
    uint32 n = (uint32)g + 1;
    if ((int64)n * tableSize + index > INT32_MAX || n > 0xFFFF)
        n = 1;
    return (uint16)n;
}

ThreadSlot* allocate_thread_slot(const Segment& seg, team_id team, const char* name, int32 priority,
    bool asTeam)
{
    SegmentHeader* h = seg.header();
    const int32 start = __atomic_load_n(&h->threadCursor, __ATOMIC_RELAXED);
    for (int32 n = 0; n < kMaxThreads; n++) {
        int32 i = (start + n) % kMaxThreads;
        if (i <= kSystemTeamIndex)
            continue;
        ThreadSlot& t = seg.threads()[i];
        uint32 st = t.state.load();
        if (st != kThreadFree && st != kThreadExited)
            continue;
        TeamSlot& tm = seg.teams()[i];
        if (tm.state.load() == kTeamAlive)
            continue;
        // Claimed by compare-and-swap: no table-wide lock, so a team stopped
        // here holds this slot only.
        if (!t.state.compare_exchange_strong(st, kThreadClaimed))
            continue;
        __atomic_store_n(&h->threadCursor, (i + 1) % kMaxThreads, __ATOMIC_RELAXED);
        // A late caller holding the old id must not see the new thread; the
        // claiming team's clean-up frees a claim it leaves.
        t.id = 0;
        t.team = team;
        t.generation = next_generation(t.generation, i, kMaxThreads);
        int32 id = make_id(i, t.generation, kMaxThreads);
        t.team = asTeam ? id : team;
        t.priority = priority;
        t.pid = 0;
        t.tid = 0;
        t.isMain = asTeam;
        t.exitValue = 0;
        t.killRequested = 0;
        t.suspendRequested = 0;
        t.blockedOn = -1;
        t.blockState = 0;
        copy_name(t.name, name);
        {
            Locker dl(t.dataLock);
            t.hasData = false;
            t.dataWaiters = 0;
            t.dataSeq++;
        }
        t.state = kThreadNew;
        t.id = id;
        if (asTeam) {
            tm.pid = 0;
            tm.argc = 0;
            tm.args[0] = '\0';
            tm.uid = getuid();
            tm.gid = getgid();
            tm.state = kTeamAlive;
            tm.id = id;
            h->usedTeams++;
        }
        h->usedThreads++;
        return &t;
    }
    return nullptr;
}

void end_thread_slot(const Segment& seg, ThreadSlot& t, status_t exitValue, bool keepZombie)
{
    uint32 st = t.state.load();
    if (st == kThreadFree || st == kThreadExited)
        return;
    t.exitValue = exitValue;
    if (t.state.exchange(keepZombie ? kThreadExited : kThreadFree) != kThreadExited)
        seg.header()->usedThreads--;
    if (!keepZombie)
        t.id = 0;
    t.exitSeq++;
    futex_wake_all(t.exitSeq);
    t.resumeSeq++;
    futex_wake_all(t.resumeSeq);
    {
        Locker dl(t.dataLock);
        t.hasData = false;
        t.dataSeq++;
    }
    futex_wake_all(t.dataSeq);
}

void delete_sem_slot(const Segment& seg, int32 index, int32 expectedId)
{
    SemSlot& s = seg.sems()[index];
    {
        Locker l(s.lock);
        if (s.id.load() != expectedId)
            return;
        s.id = 0;
        s.name[0] = '\0';
        s.count = 0;
        s.seq++;
    }
    seg.header()->usedSems--;
    futex_wake_all(s.seq);
}

void delete_port_slot(const Segment& seg, int32 index, int32 expectedId)
{
    PortSlot& p = seg.ports()[index];
    {
        Locker l(p.lock);
        if (p.id.load() != expectedId)
            return;
        // Give a much-used ring's pages back before the slot can be reused.
        // A ring that only ever held a few pages keeps them: freeing costs
        // every team mapping the tables a TLB flush, and short-lived reply
        // ports are common.
        if (p.tail > kPortRingKeep)
            madvise(seg.portRing(index), kPortRingSize, MADV_REMOVE);
        p.head = p.tail = 0;
        __atomic_store_n(&p.count, 0, __ATOMIC_RELAXED);
        p.name[0] = '\0';
        p.id = 0;
        p.readSeq++;
        p.writeSeq++;
    }
    seg.header()->usedPorts--;
    futex_wake_all(p.readSeq);
    futex_wake_all(p.writeSeq);
}

void cleanup_team_objects(const Segment& seg, team_id team, std::vector<area_id>* areasFreed)
{
    // Waits of the team's threads on other teams' semaphores end with them.
    for (int32 i = 0; i < kMaxThreads; i++) {
        ThreadSlot& t = seg.threads()[i];
        int32 sem = t.blockedOn.load();
        if (t.id.load() == 0 || t.team != team || sem < 0)
            continue;
        SemSlot& s = seg.sems()[index_of(sem, kMaxSems)];
        int32 expected = sem;
        if (!t.blockedOn.compare_exchange_strong(expected, -1))
            continue;
        if (s.id.load() == sem) {
            __atomic_fetch_sub(&s.waiters, 1, __ATOMIC_ACQ_REL);
            __atomic_fetch_sub(&s.waitDemand, t.blockedCount, __ATOMIC_ACQ_REL);
        }
    }
    // Slots the team claimed and never finished setting up are free again.
    auto release_claim = [team](std::atomic<int32>& id) {
        int32 claim = -team;
        id.compare_exchange_strong(claim, 0);
    };
    for (int32 i = 0; i < kMaxSems; i++) {
        SemSlot& s = seg.sems()[i];
        int32 id = s.id.load();
        if (id > 0 && s.team == team)
            delete_sem_slot(seg, i, id);
        else if (id == -team)
            release_claim(s.id);
    }
    for (int32 i = 0; i < kMaxPorts; i++) {
        PortSlot& p = seg.ports()[i];
        int32 id = p.id.load();
        if (id > 0 && p.team == team)
            delete_port_slot(seg, i, id);
        else if (id == -team)
            release_claim(p.id);
    }
    for (int32 i = 0; i < kMaxAreas; i++) {
        AreaSlot& a = seg.areas()[i];
        int32 id = a.id.load();
        if (id > 0 && a.team == team) {
            if (a.id.compare_exchange_strong(id, 0)) {
                seg.header()->usedAreas--;
                if (areasFreed)
                    areasFreed->push_back(id);
            }
        } else if (id == -team) {
            release_claim(a.id);
        }
    }
    for (int32 i = 0; i < kMaxThreads; i++) {
        ThreadSlot& t = seg.threads()[i];
        if (t.id.load() != 0 && t.team == team && !t.isMain)
            end_thread_slot(seg, t, Y_INTERRUPTED, true);
        uint32 claimed = kThreadClaimed;
        if (t.id.load() == 0 && t.team == team)
            t.state.compare_exchange_strong(claimed, kThreadFree);
    }
}

void mark_team_dead(const Segment& seg, team_id team, status_t exitStatus)
{
    int32 i = index_of(team, kMaxThreads);
    if (i < 0)
        return;
    TeamSlot& tm = seg.teams()[i];
    if (tm.id.load() != team)
        return;
    if (tm.state.exchange(kTeamDead) == kTeamAlive)
        seg.header()->usedTeams--;
    ThreadSlot& t = seg.threads()[i];
    if (t.id.load() == team)
        end_thread_slot(seg, t, exitStatus, true);
}

// ---- the process's context

namespace {

struct Context {
    Segment seg;
    int segmentFd = -1;   // kept to hand the tables to a service that replaces a lost one
    team_id team = -1;
    int sock = -1;        // guarded by callLock once connected
    bool service = false;
    std::mutex callLock;
    int staleReplies = 0;   // replies of calls that timed out, still to come (guarded by callLock)
    std::vector<int> retired;   // lost connections, closed by the watcher (guarded by callLock)
    bool watching = false;
    // The root's folder when the team connected: one removed (or removed
    // and made again) is no longer the team's, and gets no new service.
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
};

// The context is never destroyed: the watcher thread and calls from other
// threads may still use it while the process exits and runs its static
// destructors.
template <class T>
union Immortal {
    constexpr Immortal() : value() {}
    ~Immortal() {}
    T value;
};
constinit Immortal<Context> gContextStorage;
Context& gContext = gContextStorage.value;
std::atomic<bool> gReady{false};
std::mutex gInitLock;
thread_local ThreadSlot* tSelf = nullptr;
thread_local int32 tSelfId = -1;

int wake_signal()
{
    return SIGRTMIN + 4;
}

void on_wake_signal(int)
{
    // Only interrupts a blocking call, which then checks the thread's requests.
}

// The root's kernel folder: a real folder (no link), owned by this user and
// open to no one else. A folder of our own with a looser mode is closed up.
bool check_kernel_folder(const std::string& root, bool create)
{
    std::string dir = root + "/.kernel";
    if (create)
        mkdir(dir.c_str(), 0700);
    struct stat rootInfo, st;
    if (stat(root.c_str(), &rootInfo) != 0 || lstat(dir.c_str(), &st) != 0)
        return false;
    const char* problem = nullptr;
    if (rootInfo.st_uid != geteuid())
        problem = "the system root belongs to another user";
    else if (!S_ISDIR(st.st_mode))
        problem = "its kernel folder is not a folder";
    else if (st.st_uid != geteuid())
        problem = "its kernel folder belongs to another user";
    else if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0)
        problem = "its kernel folder cannot be closed to other users";
    if (!problem)
        return true;
    static std::once_flag said;
    std::call_once(said, [&] {
        fprintf(stderr, "libground: not using the kernel of \"%s\": %s\n", root.c_str(), problem);
    });
    return false;
}

int try_connect(const std::string& root)
{
    KernelSocketAddress address;
    if (!kernel_socket_address(root, &address))
        return -1;
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    // Calls towards the service end with an error instead of hanging on a
    // stopped or overloaded service.
    timeval limit = {kServiceCallLimit / 1000000, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(s, (const sockaddr*)&address.address, address.length) != 0) {
        close(s);
        return -1;
    }
    // Whoever listens there must be this user's own service: a process of
    // another user that got there first would see command lines and areas.
    ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
        fprintf(stderr, "libground: the kernel socket of \"%s\" belongs to user %d, not to this user; "
            "not using it\n", root.c_str(), (int)cred.uid);
        close(s);
        return -1;
    }
    return s;
}

std::string service_binary()
{
    if (const char* e = getenv("VERDAN_KERNEL_SERVICE"); e && *e)
        return e;
    Dl_info info;
    if (dladdr((void*)&service_binary, &info) && info.dli_fname) {
        std::string lib = info.dli_fname;
        size_t slash = lib.rfind('/');
        if (slash != std::string::npos) {
            std::string candidate = lib.substr(0, slash) + "/../bin/verdan_kernel";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return {};
}

void start_service(const std::string& root)
{
    std::string binary = service_binary();
    std::string log = root + "/.kernel/log";
    pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        int devNull = open("/dev/null", O_RDWR);
        int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        dup2(devNull, 0);
        dup2(logFd >= 0 ? logFd : devNull, 1);
        dup2(logFd >= 0 ? logFd : devNull, 2);
        syscall(SYS_close_range, 3, ~0U, 0);
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        if (!binary.empty()) {
            execl(binary.c_str(), binary.c_str(), root.c_str(), (char*)nullptr);
        }
        // No service program next to the library: serve from this copy.
        _exit(run_kernel_service(root));
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

int connect_or_start(const std::string& root)
{
    // The socket gives full control of the root's kernel objects: its folder
    // must be this user's own and closed to everyone else before any use.
    if (!check_kernel_folder(root, true))
        return -1;
    int s = try_connect(root);
    if (s >= 0)
        return s;
    std::string dir = root + "/.kernel";
    int lockFd = open((dir + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return -1;
    flock(lockFd, LOCK_EX);
    s = try_connect(root);
    if (s < 0) {
        start_service(root);
        for (int i = 0; i < 2500 && s < 0; i++) {
            s = try_connect(root);
            if (s < 0)
                usleep(2000);
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return s;
}

bool send_message(int sock, const void* head, size_t headSize, const std::string& text, const int* fds,
    int fdCount)
{
    iovec iov[2] = {{(void*)head, headSize}, {(void*)text.data(), text.size()}};
    msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = text.empty() ? 1 : 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    attach_fds(msg, control, fds, fdCount);
    for (;;) {
        ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
        if (n >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool receive_reply(int sock, ServiceReply* reply, int* fd)
{
    iovec iov = {reply, sizeof(*reply)};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    std::vector<int> got = n > 0 ? received_fds(msg) : std::vector<int>();
    if (n < (ssize_t)sizeof(*reply)) {
        // A short reply is refused; descriptors that came with it are not kept.
        const int error = n < 0 ? errno : EPIPE;
        for (int descriptor : got)
            close(descriptor);
        errno = error;
        return false;
    }
    for (size_t i = 0; i < got.size(); i++) {
        if (i == 0 && fd)
            *fd = got[i];
        else
            close(got[i]);
    }
    return true;
}

std::string own_command_line()
{
    std::string s;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return s;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n > 0)
        s.assign(buf, n);
    return s;
}

void after_fork_in_child()
{
    // The child is a new team: it connects on its next kernel call.
    if (gContext.sock >= 0)
        close(gContext.sock);
    if (gContext.segmentFd >= 0)
        close(gContext.segmentFd);
    for (int fd : gContext.retired)
        close(fd);
    new (&gContext.retired) std::vector<int>();
    gContext.segmentFd = -1;
    gContext.watching = false;
    if (gContext.seg.base)
        munmap(gContext.seg.base, layout().total);
    new (&gContext.callLock) std::mutex();
    new (&gInitLock) std::mutex();
    gContext.seg.base = nullptr;
    gContext.sock = -1;
    gContext.team = -1;
    gContext.rootInode = 0;
    gContext.service = false;
    tSelf = nullptr;
    tSelfId = -1;
    forget_local_areas();
    gReady = false;
}

// ---- a lost service

// The root folder this team connected to is no longer there (removed, or
// another folder made in its place).
bool connected_root_gone()
{
    ino_t inode = gContext.rootInode;
    if (inode == 0)
        return false;
    struct stat now;
    return stat(system_root().c_str(), &now) != 0 || now.st_ino != inode || now.st_dev != gContext.rootDevice;
}

// Connects to the root's service again (starting one if none runs) as the
// same team, handing it the tables, and registers this team's areas with it
// again. callLock is held.
bool reconnect_locked()
{
    const std::string& root = system_root();
    if (connected_root_gone())
        return false;
    int s = connect_or_start(root);
    if (s < 0)
        return false;
    ServiceRequest req {};
    req.op = kOpHello;
    req.a = getpid();
    req.b = gContext.team;
    req.c = kHelloResume;
    ServiceReply reply {};
    int fd = -1;
    if (!send_message(s, &req, sizeof req, {}, &gContext.segmentFd, 1) || !receive_reply(s, &reply, &fd)
        || reply.status != Y_OK || reply.a != gContext.team) {
        if (fd >= 0)
            close(fd);
        close(s);
        return false;
    }
    if (fd >= 0)
        close(fd);   // the same tables we have
    if (gContext.sock >= 0)
        gContext.retired.push_back(gContext.sock);
    gContext.sock = s;
    gContext.staleReplies = 0;
    for (const auto& [id, areaFd] : local_area_descriptors()) {
        ServiceRequest reg {};
        reg.op = kOpAreaRegister;
        reg.a = id;
        ServiceReply answer {};
        int none = -1;
        if (!send_message(s, &reg, sizeof reg, {}, &areaFd, 1) || !receive_reply(s, &answer, &none)) {
            close(areaFd);
            continue;
        }
        if (none >= 0)
            close(none);
        close(areaFd);
    }
    return true;
}

// Waits for the service's end on a thread of its own and reconnects at once,
// so that areas stay clonable and the new service watches this team.
std::atomic<bool> gExiting{false};
// Set by end_with_system_root: the watcher checks the root now and then.
std::atomic<bool> gEndsWithRoot{false};

// A server whose root is gone is asked to end once; its watcher stops.
bool ended_with_root()
{
    if (!gEndsWithRoot.load() || !connected_root_gone())
        return false;
    kill(getpid(), SIGTERM);
    return true;
}

void* watch_service(void*)
{
    useconds_t pause = 10000;
    for (;;) {
        int s;
        {
            std::lock_guard<std::mutex> guard(gContext.callLock);
            for (int fd : gContext.retired)
                close(fd);
            gContext.retired.clear();
            s = gContext.sock;
        }
        pollfd p = {s, POLLRDHUP, 0};
        // A server looks at its root every second; others wake seldom
        // (the flag may have been set after this wait began).
        int r = poll(&p, 1, gEndsWithRoot.load() ? 1000 : 30000);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return nullptr;
        // An exiting process starts no service again.
        if (gExiting.load())
            return nullptr;
        if (ended_with_root())
            return nullptr;
        if (r == 0)
            continue;
        std::unique_lock<std::mutex> guard(gContext.callLock);
        if (gContext.sock != s)
            continue;   // a call reconnected already
        if (reconnect_locked()) {
            pause = 10000;
            continue;
        }
        // No service to be had now (the root may be gone): try again later.
        guard.unlock();
        if (ended_with_root())
            return nullptr;
        usleep(pause);
        pause = pause < 1000000 ? pause * 2 : pause;
    }
}

void start_watcher()
{
    if (gContext.watching)
        return;
    static bool registered = [] {
        atexit([] { gExiting = true; });
        return true;
    }();
    (void)registered;
    // Signals meant for the program never land on this thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    gContext.watching = pthread_create(&thread, &attr, watch_service, nullptr) == 0;
    if (gContext.watching)
        pthread_setname_np(thread, "kernel watch");
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void initialise()
{
    std::lock_guard<std::mutex> guard(gInitLock);
    if (gReady.load())
        return;
    static bool once = [] {
        pthread_atfork(nullptr, nullptr, after_fork_in_child);
        struct sigaction sa {};
        sa.sa_handler = on_wake_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;   // no SA_RESTART: a blocked call must see the interruption
        sigaction(wake_signal(), &sa, nullptr);
        rlimit rl;
        if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max && rl.rlim_cur < 65536) {
            rl.rlim_cur = rl.rlim_max < 65536 ? rl.rlim_max : 65536;
            setrlimit(RLIMIT_NOFILE, &rl);
        }
        return true;
    }();
    (void)once;

    const std::string& root = system_root();
    int claimed = 0;
    if (const char* e = getenv("VERDAN_TEAM_ID"))
        claimed = atoi(e);
    for (int attempt = 0; attempt < 5 && !root.empty(); attempt++) {
        int s = connect_or_start(root);
        if (s < 0 && !check_kernel_folder(root, false))
            break;
        if (s < 0)
            break;
        ServiceRequest req {};
        req.op = kOpHello;
        req.a = getpid();
        req.b = claimed;
        std::string text = own_command_line();
        req.textLength = text.size();
        ServiceReply reply {};
        int fd = -1;
        if (!send_message(s, &req, sizeof req, text, nullptr, 0) || !receive_reply(s, &reply, &fd)
            || reply.status != Y_OK || fd < 0) {
            const bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
            if (fd >= 0)
                close(fd);
            close(s);
            if (timedOut) {
                // A stopped or overloaded service. Objects private to this
                // process would pass for the system's (a port that exists
                // would not be found), so the program does not go on.
                fprintf(stderr, "libground: the kernel service of \"%s\" does not answer\n", root.c_str());
                fflush(nullptr);
                _exit(1);
            }
            // The service was just going away; try again.
            usleep(10000);
            continue;
        }
        Segment seg;
        bool mapped = map_segment(fd, &seg);
        if (!mapped) {
            close(fd);
            close(s);
            break;
        }
        gContext.seg = seg;
        gContext.segmentFd = fd;
        gContext.sock = s;
        gContext.team = reply.a;
        gContext.service = true;
        struct stat rootInfo;
        if (stat(root.c_str(), &rootInfo) == 0) {
            gContext.rootDevice = rootInfo.st_dev;
            gContext.rootInode = rootInfo.st_ino;
        }
        unsetenv("VERDAN_TEAM_ID");
        gReady = true;
        start_watcher();
        adopt_system_timezone();
        return;
    }
    // No service: this team keeps a private segment of its own, so every
    // call still works within the process.
    fprintf(stderr, "libground: no kernel service for the system root \"%s\"; "
        "kernel objects are private to this process\n", root.c_str());
    Segment seg;
    if (create_segment(&seg) < 0) {
        fprintf(stderr, "libground: cannot create the kernel tables\n");
        abort();
    }
    ThreadSlot* main = allocate_thread_slot(seg, -1, "main", Y_NORMAL_PRIORITY, true);
    main->pid = getpid();
    main->tid = getpid();
    main->state = kThreadRunning;
    seg.teams()[index_of(main->id, kMaxThreads)].pid = getpid();
    gContext.seg = seg;
    gContext.team = main->id;
    gContext.service = false;
    gReady = true;
}

struct RegisteredThread {
    ThreadSlot* slot = nullptr;
    int32 id = -1;
    ~RegisteredThread()
    {
        if (slot && gReady.load() && slot->id.load() == id)
            end_thread_slot(gContext.seg, *slot, 0, false);
    }
};
thread_local RegisteredThread tRegistered;

}   // namespace

KernelSocketAddress::~KernelSocketAddress()
{
    if (folderFd >= 0)
        close(folderFd);
}

bool kernel_socket_address(const std::string& root, KernelSocketAddress* out)
{
    std::string path = root + "/.kernel/socket";
    if (path.size() >= sizeof(out->address.sun_path)) {
        out->folderFd = open((root + "/.kernel").c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (out->folderFd < 0)
            return false;
        path = "/proc/self/fd/" + std::to_string(out->folderFd) + "/socket";
    }
    out->address.sun_family = AF_UNIX;
    memcpy(out->address.sun_path, path.c_str(), path.size() + 1);
    out->length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

void attach_fds(msghdr& msg, char* control, const int* fds, int count)
{
    if (count <= 0)
        return;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * count);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * count);
    memcpy(CMSG_DATA(c), fds, sizeof(int) * count);
}

std::vector<int> received_fds(msghdr& msg)
{
    std::vector<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (int i = 0; i < count; i++)
                fds.push_back(((int*)CMSG_DATA(c))[i]);
        }
    }
    return fds;
}


const Segment& kernel()
{
    if (!gReady.load(std::memory_order_acquire))
        initialise();
    return gContext.seg;
}

team_id my_team()
{
    kernel();
    return gContext.team;
}

bool has_service()
{
    kernel();
    return gContext.service;
}

void set_current_thread_slot(ThreadSlot* slot, int32 id)
{
    tSelf = slot;
    tSelfId = id;
}

ThreadSlot* my_thread_slot()
{
    if (tSelf && tSelf->id.load() == tSelfId)
        return tSelf;
    const Segment& seg = kernel();
    pid_t tid = (pid_t)syscall(SYS_gettid);
    if (tid == getpid()) {
        int32 i = index_of(gContext.team, kMaxThreads);
        ThreadSlot& t = seg.threads()[i];
        t.tid = tid;
        t.pid = getpid();
        if (t.state.load() == kThreadNew)
            t.state = kThreadRunning;
        tSelf = &t;
        tSelfId = gContext.team;
        return tSelf;
    }
    // A thread the kit did not start (std::thread, a library's worker):
    // it gets an id of its own on first use.
    char name[Y_OS_NAME_LENGTH] = "thread";
    pthread_getname_np(pthread_self(), name, sizeof name);
    ThreadSlot* t = allocate_thread_slot(seg, gContext.team, name, Y_NORMAL_PRIORITY, false);
    if (!t)
        return nullptr;
    t->pid = getpid();
    t->tid = tid;
    t->state = kThreadRunning;
    tSelf = t;
    tSelfId = t->id;
    tRegistered.slot = t;
    tRegistered.id = t->id;
    return t;
}

thread_id my_thread_id()
{
    ThreadSlot* t = my_thread_slot();
    return t ? tSelfId : Y_NO_MORE_THREADS;
}

void send_wake_signal(const ThreadSlot& t)
{
    pid_t pid = t.pid.load(), tid = t.tid.load();
    if (pid > 0 && tid > 0)
        syscall(SYS_tgkill, pid, tid, wake_signal());
}

void check_thread_requests()
{
    ThreadSlot* t = tSelf;
    if (!t || t->id.load() != tSelfId)
        return;
    if (t->killRequested.load())
        exit_thread(Y_INTERRUPTED);
    if (t->suspendRequested.exchange(0)) {
        uint32 expected = kThreadRunning;
        t->state.compare_exchange_strong(expected, kThreadSuspended);
    }
    while (t->state.load() == kThreadSuspended) {
        uint32 seq = t->resumeSeq.load();
        if (t->state.load() != kThreadSuspended)
            break;
        futex_wait(t->resumeSeq, seq, Y_INFINITE_TIMEOUT);
        if (t->killRequested.load())
            exit_thread(Y_INTERRUPTED);
    }
}

bigtime_t deadline_for(uint32 flags, bigtime_t timeout)
{
    if (flags & Y_ABSOLUTE_TIMEOUT)
        return timeout;
    if (flags & Y_RELATIVE_TIMEOUT) {
        if (timeout == Y_INFINITE_TIMEOUT)
            return Y_INFINITE_TIMEOUT;
        if (timeout < 0)
            timeout = 0;
        bigtime_t now = monotonic_now();
        if (timeout > Y_INFINITE_TIMEOUT - now)
            return Y_INFINITE_TIMEOUT;
        return now + timeout;
    }
    return Y_INFINITE_TIMEOUT;
}

bool is_poll(uint32 flags, bigtime_t timeout)
{
    // A negative relative time-out counts as none left: try once.
    return (flags & Y_RELATIVE_TIMEOUT) && !(flags & Y_ABSOLUTE_TIMEOUT) && timeout <= 0;
}

bool team_alive(team_id team)
{
    int32 i = index_of(team, kMaxThreads);
    if (i < 0)
        return false;
    const TeamSlot& t = kernel().teams()[i];
    return t.id.load() == team && t.state.load() == kTeamAlive;
}

status_t wait_refusal(bool poll, bigtime_t deadline)
{
    if (poll)
        return Y_WOULD_BLOCK;
    if (deadline != Y_INFINITE_TIMEOUT && system_time() >= deadline)
        return Y_TIMED_OUT;
    return Y_OK;
}

status_t wait_on(std::atomic<uint32>& word, uint32 expected, bigtime_t deadline, uint32 flags)
{
    int r = futex_wait(word, expected, deadline);
    if (r == ETIMEDOUT)
        return Y_TIMED_OUT;
    if (r == EINTR) {
        ThreadSlot* t = tSelf;
        if (t && (t->killRequested.load() || t->suspendRequested.load()))
            return Y_OK;   // the caller checks the requests
        if (flags & Y_CAN_INTERRUPT)
            return Y_INTERRUPTED;
    }
    return Y_OK;
}

status_t service_call(const ServiceRequest& request, const std::string& text, const int* fds, int fdCount,
    ServiceReply* reply, int* replyFd)
{
    kernel();
    if (!gContext.service)
        return Y_NO_INIT;
    std::lock_guard<std::mutex> guard(gContext.callLock);
    // The service answers in order: replies of calls that timed out come
    // first and are dropped.
    while (gContext.staleReplies > 0) {
        ServiceReply stale {};
        int staleFd = -1;
        if (!receive_reply(gContext.sock, &stale, &staleFd))
            return errno == EAGAIN || errno == EWOULDBLOCK ? Y_TIMED_OUT : Y_NO_INIT;
        if (staleFd >= 0)
            close(staleFd);
        gContext.staleReplies--;
    }
    ServiceRequest req = request;
    req.textLength = text.size();
    // A lost service is replaced and the call made again, except starting a
    // team, which the lost service may have done already.
    for (int attempt = 0;; attempt++) {
        const bool retry = attempt == 0 && request.op != kOpLoadImage;
        if (!send_message(gContext.sock, &req, sizeof req, text, fds, fdCount)) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Y_TIMED_OUT;
            if (attempt == 0 && reconnect_locked())
                continue;
            return Y_NO_INIT;
        }
        ServiceReply r {};
        if (!receive_reply(gContext.sock, &r, replyFd)) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                gContext.staleReplies++;
                return Y_TIMED_OUT;
            }
            if (reconnect_locked() && retry)
                continue;
            return Y_NO_INIT;
        }
        if (reply)
            *reply = r;
        return r.status;
    }
}

}   // namespace ground

void end_with_system_root()
{
    ground::gEndsWithRoot = true;
    ground::has_service();
}
