// Time, the simulated real-time clock, system information and debugger().

#include "Shared.h"

#include "ground/SystemRoot.h"
#include "ground/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

using namespace ground;

// Microseconds on the monotonic clock, which setting the host's date doesn't move, so differences
// between two calls are usable as durations. The nanoseconds are cut, not rounded: 12 s and
// 345678901 ns give 12345678.
bigtime_t system_time()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// Sleeps towards one fixed deadline on the system_time() clock. Since the deadline is worked out
// once, before the loop, a sleep that signals interrupt several times still ends at the planned
// moment and doesn't start its full length again.
status_t snooze_etc(bigtime_t amount, int timeBase, uint32 flags)
{
    if (timeBase != Y_SYSTEM_TIMEBASE)
        return Y_BAD_VALUE;
    // A negative relative amount counts as zero, so the deadline is now. An absolute amount is
    // taken as it is, and one already past returns at once.
    bigtime_t until = (flags & Y_ABSOLUTE_TIMEOUT) ? amount : system_time() + (amount < 0 ? 0 : amount);
    check_thread_requests();
    // The slot can be null, hence the tests around blockState. The state is set just before the
    // sleep and cleared right after it, before any return, so it can't stay marked asleep.
    ThreadSlot* me = my_thread_slot();
    for (;;) {
        timespec ts;
        ts.tv_sec = until / 1000000;
        ts.tv_nsec = (until % 1000000) * 1000;
        if (me)
            me->blockState = Y_THREAD_ASLEEP;
        int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (me)
            me->blockState = 0;
        if (r == 0)
            return Y_OK;
        // clock_nanosleep returns its error number and doesn't set errno, so r is what gets
        // translated.
        if (r != EINTR)
            return status_from_errno(r);
        // Requests are handled before the interrupt flag is looked at, so they are served whether
        // the sleep then ends with Y_INTERRUPTED or goes on to the same deadline.
        check_thread_requests();
        if (flags & Y_CAN_INTERRUPT)
            return Y_INTERRUPTED;
    }
}

status_t snooze(bigtime_t microseconds)
{
    return snooze_etc(microseconds, Y_SYSTEM_TIMEBASE, Y_RELATIVE_TIMEOUT);
}

status_t snooze_until(bigtime_t time, int timeBase)
{
    return snooze_etc(time, timeBase, Y_ABSOLUTE_TIMEOUT);
}

// ---- the real-time clock: the host's clock plus an offset kept in the root

static std::string rtc_file()
{
    const std::string& root = system_root();
    return root.empty() ? std::string() : root + "/.kernel/rtc_offset";
}

// Seconds to add to the host's clock, read afresh on each call so that a change made by another
// process is seen. Without a root, a file or a readable number the offset is 0, which leaves the
// host's time.
static int64 rtc_offset()
{
    std::string path = rtc_file();
    if (path.empty())
        return 0;
    FILE* f = fopen(path.c_str(), "re");
    if (!f)
        return 0;
    long long v = 0;
    if (fscanf(f, "%lld", &v) != 1)
        v = 0;
    fclose(f);
    return v;
}

bigtime_t real_time_clock_usecs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ((bigtime_t)ts.tv_sec + rtc_offset()) * 1000000 + ts.tv_nsec / 1000;
}

uint32 real_time_clock()
{
    return (uint32)(real_time_clock_usecs() / 1000000);
}

// Leaves the host's clock alone and stores the difference: if the host says 1000 and the caller
// wants 1500, the file gets 500, and real_time_clock() ten seconds later returns 1010 + 500 =
// 1510. A time in the past gives a negative offset. Without a root nothing happens.
void set_real_time_clock(uint32 secsSinceJan1970)
{
    std::string path = rtc_file();
    if (path.empty())
        return;
    mkdir((system_root() + "/.kernel").c_str(), 0700);
    int64 offset = (int64)secsSinceJan1970 - (int64)time(nullptr);
    save_file_whole(path, std::to_string((long long)offset) + "\n", 0666);
}

// ---- time zone and hardware-clock mode: "<gmt|local>\n<zone file>\n"

// A team that takes the system's zone notes it here too, beside TZ: its
// children inherit both, and take the system's zone afresh (it may have
// changed since) where TZ is still the one noted, not one the user gave.
static const char* const kSystemZoneVariable = "VERDAN_SYSTEM_TZ";

static std::string tz_file()
{
    const std::string& root = system_root();
    return root.empty() ? std::string() : root + "/.kernel/timezone";
}

// Returns false and leaves both outputs untouched when there is no file, so callers set their
// defaults first. A missing second line gives true with an empty zone, which callers must check
// for themselves.
static bool read_tz(std::string* zone, bool* isGMT)
{
    std::string path = tz_file();
    FILE* f = path.empty() ? nullptr : fopen(path.c_str(), "re");
    if (!f)
        return false;
    char mode[16] = "", name[Y_PATH_NAME_LENGTH] = "";
    if (!fgets(mode, sizeof mode, f))
        mode[0] = '\0';
    if (!fgets(name, sizeof name, f))
        name[0] = '\0';
    fclose(f);
    name[strcspn(name, "\n")] = '\0';
    *isGMT = strncmp(mode, "gmt", 3) == 0;
    *zone = name;
    return true;
}

static status_t write_tz(const std::string& zone, bool isGMT)
{
    std::string path = tz_file();
    if (path.empty())
        return Y_NO_INIT;
    mkdir((system_root() + "/.kernel").c_str(), 0700);
    return save_file_whole(path, std::string(isGMT ? "gmt" : "local") + "\n" + zone + "\n", 0666);
}

// A null name keeps the stored zone and changes only the clock mode. The name needn't be
// terminated within length. A newline in it is refused because it would break the two-line file,
// and the length limit keeps it within read_tz's buffer.
status_t _kset_tzfilename_(const char* name, size_t length, bool isGMT)
{
    std::string zone;
    bool oldGMT = false;
    read_tz(&zone, &oldGMT);
    if (name) {
        zone.assign(name, strnlen(name, length));
        if (zone.find('\n') != std::string::npos || zone.size() >= Y_PATH_NAME_LENGTH)
            return Y_BAD_VALUE;
    }
    return write_tz(zone, isGMT);
}

status_t _kget_tzfilename_(char* name, size_t length, bool* isGMT)
{
    if (!name || length == 0)
        return Y_BAD_VALUE;
    std::string zone;
    bool gmt = false;
    if (!read_tz(&zone, &gmt) || zone.empty())
        return Y_NO_INIT;
    // The terminating zero counts: a zone of 13 characters needs a length of at least 14.
    if (zone.size() + 1 > length)
        return Y_NAME_TOO_LONG;
    memcpy(name, zone.c_str(), zone.size() + 1);
    if (isGMT)
        *isGMT = gmt;
    return Y_OK;
}

status_t _kget_rtc_info_(rtc_info* info)
{
    if (!info)
        return Y_BAD_VALUE;
    std::string zone;
    bool gmt = false;
    read_tz(&zone, &gmt);
    info->time = real_time_clock();
    info->is_gmt = gmt;
    return Y_OK;
}

status_t set_timezone(const char* zoneFile)
{
    if (!zoneFile || !*zoneFile)
        return Y_BAD_VALUE;
    struct stat st;
    if (stat(zoneFile, &st) != 0)
        return status_from_errno(errno);
    std::string zone;
    bool gmt = false;
    // Fetches the stored clock mode so that writing the new zone doesn't change it. The
    // environment is updated only after the save succeeds, so a failure leaves this process in its
    // old zone.
    read_tz(&zone, &gmt);
    status_t r = _kset_tzfilename_(zoneFile, strlen(zoneFile), gmt);
    if (r != Y_OK)
        return r;
    setenv("TZ", zoneFile, 1);
    setenv(kSystemZoneVariable, zoneFile, 1);
    tzset();
    return Y_OK;
}

int stime(const time_t* when)
{
    // The limit is what set_real_time_clock's unsigned 32-bit argument can hold; a larger value
    // would be cut by the cast below.
    if (!when || *when < 0 || *when > (time_t)UINT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    set_real_time_clock((uint32)*when);
    return 0;
}

namespace ground {
// At a team's first kernel call: the system's zone, unless TZ says otherwise
// (a TZ inherited from a team that took the system's zone does not).
void adopt_system_timezone()
{
    const char* given = getenv("TZ");
    const char* noted = getenv(kSystemZoneVariable);
    // With TZ unset the system's zone is taken; with TZ equal to the noted value it is read again;
    // with TZ different, or set with nothing noted, TZ stays.
    if (given && !(noted && strcmp(given, noted) == 0))
        return;
    std::string zone;
    bool gmt;
    if (read_tz(&zone, &gmt) && !zone.empty()) {
        setenv("TZ", zone.c_str(), 1);
        setenv(kSystemZoneVariable, zone.c_str(), 1);
        tzset();
    }
}
}   // namespace ground

// ---- system information

// From the machine description (Processors.cpp).
int32 machine_cpu_count();
void apply_machine_to_system_info(system_info* info);
void apply_cpu_affinity();

// Needs info->cpu_count to be set already, since it bounds the index into cpu_infos.
static void read_cpu_times(system_info* info)
{
    FILE* f = fopen("/proc/stat", "re");
    if (!f)
        return;
    char line[512];
    long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0)
        hz = 100;
    while (fgets(line, sizeof line, f)) {
        int cpu;
        unsigned long long user, nice, sys, idle, iowait, irq, softirq;
        if (sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &sys, &idle, &iowait,
                &irq, &softirq)
            != 8)
            continue;
        if (cpu < 0 || cpu >= info->cpu_count)
            continue;
        // Idle and iowait ticks are left out. At 100 ticks a second, 250 active ticks become
        // 2500000 microseconds.
        unsigned long long active = user + nice + sys + irq + softirq;
        info->cpu_infos[cpu].active_time = (bigtime_t)(active * 1000000ULL / hz);
    }
    fclose(f);
}

static int64 cpu_clock()
{
    FILE* f = fopen("/proc/cpuinfo", "re");
    if (!f)
        return 0;
    char line[256];
    double mhz = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "cpu MHz : %lf", &mhz) == 1)
            break;
    fclose(f);
    return (int64)(mhz * 1000000.0);
}

status_t _get_system_info(system_info* info, size_t size)
{
    if (!info || size < sizeof(system_info))
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    SegmentHeader* h = seg.header();
    memset(info, 0, sizeof *info);
    info->id[0] = (int32)gethostid();
    info->id[1] = h->servicePid;
    // Now minus the time since boot, so the result follows the simulated clock when its offset
    // changes.
    info->boot_time = real_time_clock_usecs() - (system_time() - h->bootTime);
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->cpu_count = cpus < 1 ? 1 : cpus > Y_MAX_CPU_COUNT ? Y_MAX_CPU_COUNT : (int32)cpus;
    info->cpu_type = Y_CPU_X86;
    info->cpu_revision = 0;
    read_cpu_times(info);
    info->cpu_clock_speed = cpu_clock();
    info->bus_clock_speed = 100000000;
    info->platform_type = Y_AT_CLONE_PLATFORM;
    long pages = sysconf(_SC_PHYS_PAGES);
    long avail = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // Converts host pages to pages of Y_PAGE_SIZE: with host pages four times as large, 1000
    // become 4000. The counts are then capped at INT32_MAX.
    double scale = pageSize > 0 ? (double)pageSize / Y_PAGE_SIZE : 1.0;
    info->max_pages = (int32)(pages * scale > INT32_MAX ? INT32_MAX : pages * scale);
    info->used_pages = (int32)((pages - avail) * scale > INT32_MAX ? INT32_MAX : (pages - avail) * scale);
    rusage ru;
    if (getrusage(RUSAGE_SELF, &ru) == 0)
        info->page_faults = (int32)(ru.ru_minflt + ru.ru_majflt);
    info->max_sems = kMaxSems;
    info->used_sems = h->usedSems.load();
    info->max_ports = kMaxPorts;
    info->used_ports = h->usedPorts.load();
    info->max_threads = kMaxThreads;
    info->used_threads = h->usedThreads.load();
    info->max_teams = kMaxThreads;
    info->used_teams = h->usedTeams.load();
    snprintf(info->kernel_name, sizeof info->kernel_name, "kernel_intel");
    snprintf(info->kernel_build_date, sizeof info->kernel_build_date, "%s", __DATE__);
    snprintf(info->kernel_build_time, sizeof info->kernel_build_time, "%s", __TIME__);
    info->kernel_version = 1 * 1000000 + 0;
    apply_machine_to_system_info(info);
    // Runs after apply_machine_to_system_info so that disabled processors end with zero active
    // time whatever was filled in before.
    for (int32 i = 0; i < info->cpu_count; i++)
        if (h->cpuDisabled[i].load())
            info->cpu_infos[i].active_time = 0;
    return Y_OK;
}

bool _kget_cpu_state_(int32 cpu)
{
    if (cpu < 0 || cpu >= Y_MAX_CPU_COUNT)
        return false;
    long cpus = machine_cpu_count();
    if (cpu >= cpus)
        return false;
    return kernel().header()->cpuDisabled[cpu].load() == 0;
}

status_t _kset_cpu_state_(int32 cpu, bool enabled)
{
    long cpus = machine_cpu_count();
    if (cpu < 0 || cpu >= Y_MAX_CPU_COUNT || cpu >= cpus)
        return Y_BAD_VALUE;
    SegmentHeader* h = kernel().header();
    if (!enabled) {
        // The last processor running stays on.
        int32 on = 0;
        for (int32 i = 0; i < cpus && i < Y_MAX_CPU_COUNT; i++)
            if (!h->cpuDisabled[i].load())
                on++;
        // Refuses only to stop the last running processor; disabling one that is already off
        // passes.
        if (on <= 1 && !h->cpuDisabled[cpu].load())
            return Y_NOT_ALLOWED;
    }
    // The flag is stored before the affinity is applied.
    h->cpuDisabled[cpu] = enabled ? 0 : 1;
    apply_cpu_affinity();
    return Y_OK;
}

void debugger(const char* message)
{
    char name[Y_OS_NAME_LENGTH] = "";
    thread_info info;
    thread_id me = find_thread(nullptr);
    if (get_thread_info(me, &info) == Y_OK)
        memcpy(name, info.name, sizeof name);
    fprintf(stderr, "debugger() called in team %d, thread %d (%s): %s\n", (int)current_team(), (int)me, name,
        message ? message : "");
    fflush(stderr);
    // Only this team ends; no core file is left behind in the host.
    rlimit none = {0, 0};
    // Must come before abort(), whose SIGABRT could otherwise write a core file.
    setrlimit(RLIMIT_CORE, &none);
    abort();
}
