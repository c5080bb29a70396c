#pragma once
// The kernel kit: threads, semaphores, ports, areas, teams, time, system
// information and atomics.
//
// Every program is a team (one Linux process); threads are pthreads. Ports,
// semaphores, areas, threads and teams carry system-wide ids and names that
// are valid in every team of the same system root (VERDAN_ROOT). The first
// kernel call of a process connects it to the kernel service of its root,
// starting the service when none runs. The service hands out the shared
// object tables and cleans up a team's objects when the team's process ends,
// however it ends. The data path of ports and semaphores runs in shared memory
// between the teams and never crosses the service.
//
// The service is the program verdan_kernel (found as ../bin/verdan_kernel
// beside libground, or named by VERDAN_KERNEL_SERVICE; without it the library
// serves from a forked copy of the first program). It listens on
// $VERDAN_ROOT/.kernel/socket, logs to $VERDAN_ROOT/.kernel/log and leaves by
// itself about two seconds after its last team has gone. A forked child
// becomes a new team at its first kernel call.
//
// Threads
// - spawn_thread creates a thread suspended; resume_thread starts it.
// - suspend_thread on the calling thread stops it until resumed. On another
//   thread it takes effect when that thread next enters a kernel call
//   (semaphore, port, thread data or snooze), where it waits until resumed.
// - kill_thread is cooperative, because a thread may hold locks: a thread
//   that has not started yet never runs; the calling thread exits at once;
//   any other thread is marked, woken from a blocking kernel call, and exits
//   (unwinding its stack, so scoped locks are released) when it next enters a
//   kernel call. A thread that never makes one is not stopped. Killing a
//   team's main thread kills the team. A killed thread's exit value is
//   Y_INTERRUPTED. The wake-up uses the signal SIGRTMIN + 4, which the kit
//   reserves.
// - wait_for_thread starts a thread that was spawned and never resumed, then
//   waits for its exit value. For a team's main thread (its id is the team
//   id) it waits for the team's end and returns the process's exit status.
// - Priorities are recorded and reported; the host scheduler is not changed.

#include "ground/Status.h"
#include "ground/Types.h"

#include <cstddef>
#include <ctime>

// ---- common flags of blocking calls
enum {
    Y_CAN_INTERRUPT = 0x01,        // a signal ends the wait with Y_INTERRUPTED
    Y_CHECK_PERMISSION = 0x04,
    Y_KILL_CAN_INTERRUPT = 0x20,
    Y_DO_NOT_RESCHEDULE = 0x02,    // release without yielding to a woken thread
    Y_TIMEOUT = 0x08,              // same as Y_RELATIVE_TIMEOUT
    Y_RELATIVE_TIMEOUT = 0x08,     // time-out in microseconds from now
    Y_ABSOLUTE_TIMEOUT = 0x10,     // time-out as a system_time() value
    Y_RELEASE_ALL = 0x08,          // release_sem_etc: wake every waiter
};

// ---- threads
typedef int32 (*thread_func)(void* data);

enum {
    Y_IDLE_PRIORITY = 0,
    Y_LOWEST_ACTIVE_PRIORITY = 1,
    Y_LOW_PRIORITY = 5,
    Y_NORMAL_PRIORITY = 10,
    Y_DISPLAY_PRIORITY = 15,
    Y_URGENT_DISPLAY_PRIORITY = 20,
    Y_REAL_TIME_DISPLAY_PRIORITY = 100,
    Y_URGENT_PRIORITY = 110,
    Y_REAL_TIME_PRIORITY = 120,
};

typedef enum {
    Y_THREAD_RUNNING = 1,
    Y_THREAD_READY,
    Y_THREAD_RECEIVING,
    Y_THREAD_ASLEEP,
    Y_THREAD_SUSPENDED,
    Y_THREAD_WAITING,
} thread_state;

typedef struct {
    thread_id thread;
    team_id team;
    char name[Y_OS_NAME_LENGTH];
    thread_state state;
    int32 priority;
    sem_id sem;             // the semaphore it waits on, or -1
    bigtime_t user_time;
    bigtime_t kernel_time;
    void* stack_base;       // only in the thread's own team, else null
    void* stack_end;
} thread_info;

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t suspend_thread(thread_id thread);
status_t kill_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exitValue);
[[noreturn]] void exit_thread(status_t status);
status_t rename_thread(thread_id thread, const char* newName);
status_t set_thread_priority(thread_id thread, int32 newPriority);   // returns the old priority
// The calling thread's id when name is null; else the thread of that name,
// looked up in the calling team first, then in every team.
thread_id find_thread(const char* name);
// Thread data: one pending block per thread. send_data blocks while the
// target still holds an unread block; receive_data blocks until one comes.
status_t send_data(thread_id thread, int32 code, const void* buffer, size_t bufferSize);
int32 receive_data(thread_id* sender, void* buffer, size_t bufferSize);
bool has_data(thread_id thread);
// Largest block send_data carries.
#define Y_MAX_THREAD_DATA_SIZE (64 * 1024)

status_t _get_thread_info(thread_id id, thread_info* info, size_t size);
status_t _get_next_thread_info(team_id team, int32* cookie, thread_info* info, size_t size);
inline status_t get_thread_info(thread_id id, thread_info* info)
{
    return _get_thread_info(id, info, sizeof(*info));
}
inline status_t get_next_thread_info(team_id team, int32* cookie, thread_info* info)
{
    return _get_next_thread_info(team, cookie, info, sizeof(*info));
}

// ---- semaphores
typedef struct {
    sem_id sem;
    team_id team;
    char name[Y_OS_NAME_LENGTH];
    int32 count;
    thread_id latest_holder;
} sem_info;

// A semaphore keeps no record of who took its count: a count acquired by a
// thread stays taken until some thread releases it, also when the thread or
// its team dies first (the platform's rule; a benaphore's lock held by a dead
// team stays held). Only a wait that had not yet succeeded ends with its
// team. A semaphore itself goes with the team that owns it.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// The count; negative when threads wait (minus the count they wait for).
status_t get_sem_count(sem_id sem, int32* threadCount);
status_t set_sem_owner(sem_id sem, team_id team);
status_t _get_sem_info(sem_id sem, sem_info* info, size_t size);
status_t _get_next_sem_info(team_id team, int32* cookie, sem_info* info, size_t size);
inline status_t get_sem_info(sem_id sem, sem_info* info)
{
    return _get_sem_info(sem, info, sizeof(*info));
}
inline status_t get_next_sem_info(team_id team, int32* cookie, sem_info* info)
{
    return _get_next_sem_info(team, cookie, info, sizeof(*info));
}

// ---- ports
// A port is a queue of messages (a 32-bit code and a block of bytes) with a
// capacity in messages. Writers block while it is full, readers while it is
// empty. close_port refuses further writes while the queued messages can
// still be read; delete_port wakes every waiter with Y_BAD_PORT_ID.
typedef struct {
    port_id port;
    team_id team;
    char name[Y_OS_NAME_LENGTH];
    int32 capacity;
    int32 queue_count;
    int32 total_count;      // messages ever written
} port_info;

#define Y_MAX_PORT_CAPACITY 4096
#define Y_MAX_PORT_MESSAGE_SIZE (256 * 1024)

port_id create_port(int32 capacity, const char* name);
port_id find_port(const char* name);
status_t write_port(port_id port, int32 code, const void* buffer, size_t bufferSize);
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t bufferSize,
    uint32 flags, bigtime_t timeout);
// Returns the size copied (at most bufferSize; the rest of a longer message
// is dropped) and stores the code.
ssize_t read_port(port_id port, int32* code, void* buffer, size_t bufferSize);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t bufferSize,
    uint32 flags, bigtime_t timeout);
// Size of the next message, waiting for one.
ssize_t port_buffer_size(port_id port);
ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout);
ssize_t port_count(port_id port);
status_t close_port(port_id port);
status_t delete_port(port_id port);
status_t set_port_owner(port_id port, team_id team);
status_t _get_port_info(port_id port, port_info* info, size_t size);
status_t _get_next_port_info(team_id team, int32* cookie, port_info* info, size_t size);
inline status_t get_port_info(port_id port, port_info* info)
{
    return _get_port_info(port, info, sizeof(*info));
}
inline status_t get_next_port_info(team_id team, int32* cookie, port_info* info)
{
    return _get_next_port_info(team, cookie, info, sizeof(*info));
}

// ---- areas
// Shared memory with a system-wide id. clone_area maps another area (of any
// team) into the calling team as a new area of its own.
enum {
    Y_ANY_ADDRESS = 0,
    Y_EXACT_ADDRESS = 1,
    Y_BASE_ADDRESS = 2,          // at or above *address
    Y_CLONE_ADDRESS = 3,         // where the source area sits in its team
    Y_ANY_KERNEL_ADDRESS = 4,
};
enum {
    Y_NO_LOCK = 0,
    Y_LAZY_LOCK = 1,
    Y_FULL_LOCK = 2,
    Y_CONTIGUOUS = 3,
    Y_LOMEM = 4,
};
enum {
    Y_READ_AREA = 1,
    Y_WRITE_AREA = 2,
};

typedef struct {
    area_id area;
    char name[Y_OS_NAME_LENGTH];
    size_t size;
    uint32 lock;
    uint32 protection;
    team_id team;
    uint32 ram_size;
    uint32 copy_count;
    uint32 in_count;
    uint32 out_count;
    void* address;          // in the owning team
} area_info;

area_id create_area(const char* name, void** address, uint32 addressSpec, size_t size,
    uint32 lock, uint32 protection);
area_id clone_area(const char* name, void** address, uint32 addressSpec, uint32 protection,
    area_id source);
area_id find_area(const char* name);
// The calling team's area that holds the address.
area_id area_for(void* address);
status_t delete_area(area_id area);
status_t resize_area(area_id area, size_t newSize);
status_t set_area_protection(area_id area, uint32 newProtection);
status_t _get_area_info(area_id area, area_info* info, size_t size);
status_t _get_next_area_info(team_id team, ssize_t* cookie, area_info* info, size_t size);
inline status_t get_area_info(area_id area, area_info* info)
{
    return _get_area_info(area, info, sizeof(*info));
}
inline status_t get_next_area_info(team_id team, ssize_t* cookie, area_info* info)
{
    return _get_next_area_info(team, cookie, info, sizeof(*info));
}

// A team's whole address space as a pseudo-area: an area id whose offsets
// are the team's own addresses. It has no memory of its own and cannot be
// cloned; another team (a server working on a caller's buffer in place)
// reads and writes it with _kread_area_memory_ and _kwrite_area_memory_.
// Made on the first call of a team and ended with it. The call also lets
// the team's memory be reached by the other teams of the system where the
// host restricts that to relatives.
area_id _kget_address_space_area_();
// Whether the area is an address-space pseudo-area.
bool _kis_address_space_area_(area_id area);
// Copies between the calling team and the memory of the team that owns the
// pseudo-area, at `address` in that team: the number of bytes copied, or a
// negative status (Y_BAD_AREA_ID, Y_BAD_ADDRESS for memory the team lacks).
ssize_t _kread_area_memory_(area_id area, uint64 address, void* buffer, size_t size);
ssize_t _kwrite_area_memory_(area_id area, uint64 address, const void* buffer, size_t size);

// ---- teams
// The kernel service's own team; objects given to it outlive their creator.
#define Y_SYSTEM_TEAM 2

typedef struct {
    team_id team;
    int32 thread_count;
    int32 image_count;
    int32 area_count;
    thread_id debugger_nub_thread;
    port_id debugger_nub_port;
    int32 argc;
    char args[64];          // the command line, arguments joined by spaces
    uid_t uid;
    gid_t gid;
} team_info;

// Starts a program as a new team, suspended: the result is its main thread
// (whose id is the team id); resume_thread starts it, wait_for_thread waits
// for its exit status. argv[0] is the program's path (searched in PATH when
// it has no slash); envp may be null for the caller's environment. The new
// team inherits the caller's working folder and descriptors 0-2; it runs in
// a session of its own, whose terminal is its standard input when that is a
// terminal of no other session. A team that is never resumed is killed when
// the team that loaded it ends.
thread_id load_image(int32 argc, const char** argv, const char** envp);
// Kills a team of this system (never a process outside it).
status_t kill_team(team_id team);
status_t _get_team_info(team_id team, team_info* info, size_t size);
status_t _get_next_team_info(int32* cookie, team_info* info, size_t size);
inline status_t get_team_info(team_id team, team_info* info)
{
    return _get_team_info(team, info, sizeof(*info));
}
inline status_t get_next_team_info(int32* cookie, team_info* info)
{
    return _get_next_team_info(cookie, info, sizeof(*info));
}
// The calling team.
team_id current_team();

// ---- signals (the platform's numbering)
enum {
    Y_SIGHUP = 1, Y_SIGINT = 2, Y_SIGQUIT = 3, Y_SIGILL = 4, Y_SIGCHLD = 5,
    Y_SIGABRT = 6, Y_SIGPIPE = 7, Y_SIGFPE = 8, Y_SIGKILL = 9, Y_SIGSTOP = 10,
    Y_SIGSEGV = 11, Y_SIGCONT = 12, Y_SIGTSTP = 13, Y_SIGALRM = 14, Y_SIGTERM = 15,
    Y_SIGTTIN = 16, Y_SIGTTOU = 17, Y_SIGUSR1 = 18, Y_SIGUSR2 = 19, Y_SIGWINCH = 20,
    Y_SIGKILLTHR = 21, Y_SIGTRAP = 22,
};
// Linux signal number for a platform one and back (0 when there is none).
int signal_to_linux(int32 platformSignal);
int32 signal_from_linux(int linuxSignal);
// Sends a platform signal to a thread of this system: Y_SIGKILLTHR kills the
// thread (as kill_thread); the others go to its team's process.
status_t send_signal(thread_id thread, uint32 platformSignal);

// ---- time
enum { Y_SYSTEM_TIMEBASE = 0 };

// Microseconds on a monotonic clock shared by every team (the host's
// CLOCK_MONOTONIC), so absolute time-outs mean the same in each.
bigtime_t system_time();
status_t snooze(bigtime_t microseconds);
status_t snooze_etc(bigtime_t amount, int timeBase, uint32 flags);
status_t snooze_until(bigtime_t time, int timeBase);
// The simulated machine's clock: the host's clock plus an offset kept in the
// system root. set_real_time_clock moves only the offset.
uint32 real_time_clock();
bigtime_t real_time_clock_usecs();
void set_real_time_clock(uint32 secsSinceJan1970);

// The simulated machine's time zone and hardware-clock mode, kept in the
// system root. _kset_tzfilename_ with a null name (length 0) changes only the
// mode; _kget_tzfilename_ gives Y_NO_INIT while no zone was ever set.
status_t _kset_tzfilename_(const char* name, size_t length, bool isGMT);
status_t _kget_tzfilename_(char* name, size_t length, bool* isGMT);

typedef struct {
    uint32 time;             // seconds since 1970, as real_time_clock()
    bool is_gmt;             // the hardware clock keeps GMT, not local time
} rtc_info;
status_t _kget_rtc_info_(rtc_info* info);
// Makes the zone file the system's zone and this team's (TZ), keeping the
// hardware-clock mode. Teams started later take it up at their first kernel
// call when their TZ is unset or only the system's zone their parent took.
status_t set_timezone(const char* zoneFile);
// Sets the simulated clock (never the host's); 0 or -1 with errno.
int stime(const time_t* when);

// ---- system information
#define Y_MAX_CPU_COUNT 8

typedef enum {
    Y_CPU_UNKNOWN = 0,
    Y_CPU_X86 = 0x1000,
} cpu_type;

typedef enum {
    Y_OSTREL_PLATFORM = 0,   // the platform maker's own machine
    Y_OTHER_MAKER_PLATFORM = 1,
    Y_AT_CLONE_PLATFORM = 2, // a PC
} platform_type;

typedef struct {
    bigtime_t active_time;   // microseconds the processor has not been idle
} cpu_info;

// The 508-byte record that programs read field by field; the platform type
// is the int32 at offset 108.
#pragma pack(push, 4)
typedef struct {
    int32 id[2];
    bigtime_t boot_time;
    int32 cpu_count;
    int32 cpu_type;
    int32 cpu_revision;
    cpu_info cpu_infos[Y_MAX_CPU_COUNT];
    int64 cpu_clock_speed;   // Hz
    int64 bus_clock_speed;   // Hz
    int32 platform_type;
    int32 max_pages;
    int32 used_pages;
    int32 page_faults;
    int32 max_sems;
    int32 used_sems;
    int32 max_ports;
    int32 used_ports;
    int32 max_threads;
    int32 used_threads;
    int32 max_teams;
    int32 used_teams;
    char kernel_name[Y_FILE_NAME_LENGTH];
    char kernel_build_date[Y_OS_NAME_LENGTH];
    char kernel_build_time[Y_OS_NAME_LENGTH];
    int64 kernel_version;    // release * 1,000,000 + version
    int32 _reserved[6];
} system_info;
#pragma pack(pop)
static_assert(sizeof(system_info) == 508, "system_info is a 508-byte record");
static_assert(offsetof(system_info, platform_type) == 108, "platform type at offset 108");

status_t _get_system_info(system_info* info, size_t size);
inline status_t get_system_info(system_info* info)
{
    return _get_system_info(info, sizeof(*info));
}
// The simulated machine's processors can be switched off and on; this only
// changes what the system reports, never the host.
bool _kget_cpu_state_(int32 cpu);
status_t _kset_cpu_state_(int32 cpu, bool enabled);

// ---- atomics (each returns the previous value)
inline int32 atomic_add(int32* value, int32 add) { return __atomic_fetch_add(value, add, __ATOMIC_SEQ_CST); }
inline int32 atomic_and(int32* value, int32 andValue) { return __atomic_fetch_and(value, andValue, __ATOMIC_SEQ_CST); }
inline int32 atomic_or(int32* value, int32 orValue) { return __atomic_fetch_or(value, orValue, __ATOMIC_SEQ_CST); }
inline int32 atomic_get(int32* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
inline int32 atomic_set(int32* value, int32 newValue) { return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST); }
inline int32 atomic_test_and_set(int32* value, int32 newValue, int32 testAgainst)
{
    __atomic_compare_exchange_n(value, &testAgainst, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return testAgainst;
}
inline int64 atomic_add64(int64* value, int64 add) { return __atomic_fetch_add(value, add, __ATOMIC_SEQ_CST); }
inline int64 atomic_and64(int64* value, int64 andValue) { return __atomic_fetch_and(value, andValue, __ATOMIC_SEQ_CST); }
inline int64 atomic_or64(int64* value, int64 orValue) { return __atomic_fetch_or(value, orValue, __ATOMIC_SEQ_CST); }
inline int64 atomic_get64(int64* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }
inline int64 atomic_set64(int64* value, int64 newValue) { return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST); }

// ---- debugging
// Prints the message with the team and thread to standard error and ends the
// calling team (only it) abnormally.
[[noreturn]] void debugger(const char* message);
