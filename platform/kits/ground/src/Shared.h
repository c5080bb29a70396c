#pragma once
// The kernel's shared object tables and the process's link to the kernel
// service. Private to libground and the kernel service.
//
// One shared-memory segment per system root holds every table. The service
// creates it and hands its descriptor to each team when the team connects;
// every team maps it and works on ports, semaphores, threads and their data
// directly, under a robust process-shared mutex per object, waiting on
// futex words in the segment. The service only starts teams, keeps area
// descriptors, and cleans up after a team whose process has ended.
//
// Every team keeps the segment's descriptor and watches its connection on a
// thread of its own: when the service is lost, the team starts a new one (or
// finds the one another team started), hands it the segment and registers
// its areas again; the new service takes the tables over (Service.cpp).

#include "ground/Kernel.h"

#include <atomic>
#include <pthread.h>
#include <string>
#include <sys/types.h>
#include <sys/un.h>
#include <vector>

struct msghdr;

namespace ground {

constexpr int32 kMaxSems = 65536;
constexpr int32 kMaxPorts = 4096;
constexpr int32 kMaxThreads = 4096;   // teams share the table: a team's id is its main thread's
constexpr int32 kMaxAreas = 4096;
constexpr size_t kPortRingSize = 512 * 1024;
constexpr size_t kPortRingKeep = 32 * 1024;   // ring bytes a deleted port may leave in memory
constexpr uint32 kSegmentMagic = 0x59474b31;   // 'YGK1'
constexpr int32 kSystemTeamIndex = Y_SYSTEM_TEAM;

// A robust, process-shared mutex: a holder that dies leaves it usable.
struct SharedLock {
    pthread_mutex_t mutex;
};
void init_lock(SharedLock& lock);
void lock(SharedLock& lock);
void unlock(SharedLock& lock);
// Locks by an absolute system_time() deadline (Y_INFINITE_TIMEOUT: no
// limit; a deadline that has passed, or is about to, still gets a couple of
// milliseconds); false when it passed. A call with a time-out takes an object's
// lock this way, so a team stopped while it holds the lock (SIGSTOP, a
// debugger) cannot hold the caller past its deadline.
bool lock_until(SharedLock& lock, bigtime_t deadline);

struct Locker {
    explicit Locker(SharedLock& l) : fLock(l) { lock(fLock); }
    ~Locker() { unlock(fLock); }
    SharedLock& fLock;
};

// Futex words shared between processes. wait returns 0 (woken or the value
// changed), ETIMEDOUT or EINTR. deadline is an absolute system_time() value,
// or Y_INFINITE_TIMEOUT.
int futex_wait(std::atomic<uint32>& word, uint32 expected, bigtime_t deadline);
void futex_wake_all(std::atomic<uint32>& word);
void futex_wake_one(std::atomic<uint32>& word);
// Unlocks after a change that sleepers on `word` wait for (a message came
// or went, data was sent or taken): the word is bumped and they are woken
// when any sleep on it.
// Waiter counts are changed with atomic operations: a waiter whose time-out
// passes while it cannot get the lock still takes itself off.
inline uint32 waiting_count(const uint32& waiting)
{
    return __atomic_load_n(&waiting, __ATOMIC_ACQUIRE);
}
inline void unlock_and_wake(SharedLock& l, std::atomic<uint32>& word, const uint32& waiting)
{
    bool wake = waiting_count(waiting) > 0;
    if (wake)
        word++;
    unlock(l);
    if (wake)
        futex_wake_all(word);
}
// The same for a change that one sleeper can use (a freed port slot): one
// is woken, not all of them.
inline void unlock_and_wake_one(SharedLock& l, std::atomic<uint32>& word, const uint32& waiting)
{
    bool wake = waiting_count(waiting) > 0;
    if (wake)
        word++;
    unlock(l);
    if (wake)
        futex_wake_one(word);
}

struct SemSlot {
    std::atomic<int32> id;       // 0 when free
    int32 team;
    int32 count;
    int32 waitDemand;            // counts waited for
    std::atomic<uint32> seq;     // bumped on every change a waiter could want
    uint32 waiters;
    int32 latestHolder;
    uint16 generation;
    char name[Y_OS_NAME_LENGTH];
    SharedLock lock;
};

struct PortSlot {
    std::atomic<int32> id;
    int32 team;
    int32 capacity;
    int32 count;
    int32 totalCount;
    bool closed;
    uint16 generation;
    uint64 head;                 // ring byte offsets, growing
    uint64 tail;
    std::atomic<uint32> readSeq;   // bumped when a message arrives or the port goes
    std::atomic<uint32> writeSeq;  // bumped when a message leaves or the port goes
    uint32 readersWaiting;
    uint32 writersWaiting;
    uint32 ringWaiting;            // of them, those waiting for ring bytes, not a slot
    char name[Y_OS_NAME_LENGTH];
    SharedLock lock;
};

enum ThreadState : uint32 {
    kThreadFree = 0,
    kThreadNew,          // spawned, never resumed
    kThreadRunning,
    kThreadSuspended,
    kThreadExited,       // kept with its exit value until the slot is reused
    kThreadClaimed,      // taken by an allocation that is setting it up
};

struct ThreadSlot {
    std::atomic<int32> id;
    int32 team;
    std::atomic<uint32> state;
    int32 priority;
    std::atomic<pid_t> pid;
    std::atomic<pid_t> tid;
    uint16 generation;
    bool isMain;
    std::atomic<uint32> resumeSeq;     // bumped by resume_thread
    std::atomic<uint32> exitSeq;       // bumped when the thread ends
    status_t exitValue;
    std::atomic<uint32> killRequested;
    std::atomic<uint32> suspendRequested;
    std::atomic<int32> blockedOn;      // semaphore id or -1 (set under the semaphore's lock)
    int32 blockedCount;                // the count it waits for there
    std::atomic<uint32> blockState;    // thread_state while blocked, else 0
    char name[Y_OS_NAME_LENGTH];       // guarded by dataLock once the slot is in use
    // thread data
    SharedLock dataLock;
    std::atomic<uint32> dataSeq;
    uint32 dataWaiters;
    bool hasData;
    int32 dataCode;
    int32 dataSender;
    uint32 dataSize;
};

enum TeamState : uint32 {
    kTeamFree = 0,
    kTeamAlive,
    kTeamDead,
};

struct TeamSlot {
    std::atomic<int32> id;
    std::atomic<uint32> state;
    pid_t pid;
    int32 argc;
    uid_t uid;
    gid_t gid;
    char args[64];
};

struct AreaSlot {
    std::atomic<int32> id;
    int32 team;
    uint64 size;
    uint32 lock;
    uint32 protection;
    uint64 address;              // in the owning team
    int32 source;                // the area it was cloned from, or -1
    uint16 generation;
    char name[Y_OS_NAME_LENGTH];
};

struct SegmentHeader {
    uint32 magic;
    uint32 headerSize;
    uint64 size;
    bigtime_t bootTime;
    pid_t servicePid;
    // Where each table's next allocation starts looking (atomic words: a
    // slot is claimed by compare-and-swap, with no table-wide lock that a
    // stopped team could hold).
    int32 semCursor, portCursor, threadCursor, areaCursor;
    std::atomic<int32> usedSems, usedPorts, usedThreads, usedTeams, usedAreas;
    std::atomic<uint32> cpuDisabled[Y_MAX_CPU_COUNT];
};

// Where each table sits in the segment.
struct Layout {
    size_t sems, ports, threads, teams, areas, threadData, portRings, total;
};
const Layout& layout();

struct Segment {
    char* base = nullptr;
    SegmentHeader* header() const { return (SegmentHeader*)base; }
    SemSlot* sems() const { return (SemSlot*)(base + layout().sems); }
    PortSlot* ports() const { return (PortSlot*)(base + layout().ports); }
    ThreadSlot* threads() const { return (ThreadSlot*)(base + layout().threads); }
    TeamSlot* teams() const { return (TeamSlot*)(base + layout().teams); }
    AreaSlot* areas() const { return (AreaSlot*)(base + layout().areas); }
    char* threadData(int32 index) const { return base + layout().threadData + (size_t)index * Y_MAX_THREAD_DATA_SIZE; }
    char* portRing(int32 index) const { return base + layout().portRings + (size_t)index * kPortRingSize; }
};

// Creates and initialises a new segment: returns its memfd (or -1) and maps
// it into *segment.
int create_segment(Segment* segment);
// Maps an existing segment's descriptor.
bool map_segment(int fd, Segment* segment);

// Slot allocation: an id is index + generation * tableSize.
inline int32 make_id(int32 index, uint16 generation, int32 tableSize) { return index + (int32)generation * tableSize; }

// A free slot (id 0) claimed for a team while it is set up holds -team as
// its id: no lookup matches it and every walk passes over it; the team's
// clean-up frees a claim it left. Answers the slot's index, or -1 when the
// table is full.
template <typename Slot>
int32 claim_slot(Slot* slots, int32 tableSize, int32* cursor, team_id team)
{
    const int32 start = __atomic_load_n(cursor, __ATOMIC_RELAXED);
    for (int32 n = 0; n < tableSize; n++) {
        const int32 i = (start + n) % tableSize;
        int32 expected = 0;
        if (slots[i].id.load(std::memory_order_relaxed) != 0
            || !slots[i].id.compare_exchange_strong(expected, -team))
            continue;
        __atomic_store_n(cursor, (i + 1) % tableSize, __ATOMIC_RELAXED);
        return i;
    }
    return -1;
}
// A claim marker (or a free slot): no object lives there.
inline bool no_object(int32 id) { return id <= 0; }
inline int32 index_of(int32 id, int32 tableSize) { return id > 0 ? id % tableSize : -1; }
// Whether the team is in the table and alive.
bool team_alive(team_id team);

// ---- the process's kernel context

// The segment, connecting to (or starting) the kernel service on first use.
const Segment& kernel();
team_id my_team();
// The calling thread's slot, registering a thread not made by spawn_thread.
ThreadSlot* my_thread_slot();
thread_id my_thread_id();

void set_current_thread_slot(ThreadSlot* slot, int32 id);
// Interrupts the thread's blocking call (it then checks its requests).
void send_wake_signal(const ThreadSlot& slot);
// A blocking call's prologue and checks: honour a pending kill or suspend
// request of the calling thread (cooperative kill_thread/suspend_thread).
void check_thread_requests();
// Deadline from flags and timeout; Y_INFINITE_TIMEOUT when none.
bigtime_t deadline_for(uint32 flags, bigtime_t timeout);
// Whether a zero relative time-out was asked (try once, Y_WOULD_BLOCK).
bool is_poll(uint32 flags, bigtime_t timeout);
// Why a blocking call stops instead of sleeping: Y_WOULD_BLOCK for a poll,
// Y_TIMED_OUT once the deadline has passed; Y_OK while it may wait.
status_t wait_refusal(bool poll, bigtime_t deadline);

// Requests to the kernel service.
enum ServiceOp : uint32 {
    kOpHello = 1,
    kOpAreaRegister,     // fd attached; a = area id
    kOpAreaRelease,      // a = area id
    kOpAreaGetFd,        // a = area id; reply carries the fd
    kOpLoadImage,        // fds 0-2 and a memory file attached; b = argc, c = envc, d = its
                         // length; it holds cwd \0 argv \0 ... env \0 ...
    kOpKillTeam,         // a = team
    kOpSignalTeam,       // a = team, b = linux signal
    kOpThreadGone,       // a = thread id: a registered thread ended without cleaning up
    kOpSignalProcesses,  // b = linux signal (0: none) to every process of the root but the
                         // caller's; reply a = how many there were
};

// kOpHello's c: 0 for a new connection; kHelloResume when a team of a
// service that ended reconnects (a = pid, b = its team, the tables' memfd
// attached).
constexpr int32 kHelloResume = 1;

struct ServiceRequest {
    uint32 op;
    int32 a;
    int32 b;
    int32 c;
    int64 d;
    uint32 textLength;   // bytes following the record
};

struct ServiceReply {
    status_t status;
    int32 a;
    int32 b;
    uint32 textLength;
};

// Sends one request and waits for its reply (serialised per process). fds
// to pass may be given; a descriptor in the reply lands in *replyFd.
status_t service_call(const ServiceRequest& request, const std::string& text, const int* fds,
    int fdCount, ServiceReply* reply, int* replyFd = nullptr);
// Whether this process talks to a kernel service (false when it fell back
// to a private segment because no service could be started).
bool has_service();

// Object cleanup shared by the kit's calls and the service.
void delete_sem_slot(const Segment& seg, int32 index, int32 expectedId);
void delete_port_slot(const Segment& seg, int32 index, int32 expectedId);
void end_thread_slot(const Segment& seg, ThreadSlot& slot, status_t exitValue, bool keepZombie);
// Frees everything the team owns (threads other than the main one, ports,
// semaphores, areas). The caller releases area descriptors itself.
void cleanup_team_objects(const Segment& seg, team_id team, std::vector<area_id>* areasFreed);
// The team has ended: its main thread becomes an exited slot with the status.
void mark_team_dead(const Segment& seg, team_id team, status_t exitStatus);

// Allocates a thread slot (and, for a team, the team slot at the same index).
ThreadSlot* allocate_thread_slot(const Segment& seg, team_id team, const char* name, int32 priority,
    bool asTeam);

// The address of a root's kernel socket, "<root>/.kernel/socket". A path
// too long for a socket address is reached through a descriptor of the
// folder ("/proc/self/fd/N/socket"), never by an abstract name, which any
// user could take first. The folder descriptor stays open while the address
// is used.
struct KernelSocketAddress {
    sockaddr_un address {};
    socklen_t length = 0;
    int folderFd = -1;
    KernelSocketAddress() = default;
    KernelSocketAddress(const KernelSocketAddress&) = delete;
    KernelSocketAddress& operator=(const KernelSocketAddress&) = delete;
    ~KernelSocketAddress();
};
bool kernel_socket_address(const std::string& root, KernelSocketAddress* out);
// How long one call towards the service may take before it fails.
constexpr bigtime_t kServiceCallLimit = 10000000;

// The kernel service's loop (runs in the service process).
int run_kernel_service(const std::string& root);

// Sets TZ from the system's zone when the team has none of its own.
void adopt_system_timezone();
// Drops the area table a forked child inherited.
void forget_local_areas();
// Copies of the descriptors of this team's areas, by id (the caller closes
// them), to register them again with a service that replaced a lost one.
std::vector<std::pair<area_id, int>> local_area_descriptors();

// Local helpers.
void copy_name(char* dest, const char* src);
// Attaches descriptors to a message about to be sent; control holds at
// least CMSG_SPACE(count * sizeof(int)) bytes. None: nothing attached.
void attach_fds(msghdr& msg, char* control, const int* fds, int count);
// The descriptors a received message carries, in order; the caller owns them.
std::vector<int> received_fds(msghdr& msg);
status_t wait_on(std::atomic<uint32>& word, uint32 expected, bigtime_t deadline, uint32 flags);

}   // namespace ground
