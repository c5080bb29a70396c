// Time, the simulated real-time clock, system information and debugger().

#include "Shared.h"

#include "ground/SystemRoot.h"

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

bigtime_t system_time()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (bigtime_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

status_t snooze_etc(bigtime_t amount, int timeBase, uint32 flags)
{
    if (timeBase != Y_SYSTEM_TIMEBASE)
        return Y_BAD_VALUE;
    bigtime_t until = (flags & Y_ABSOLUTE_TIMEOUT) ? amount : system_time() + (amount < 0 ? 0 : amount);
    check_thread_requests();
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
        if (r != EINTR)
            return status_from_errno(r);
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

void set_real_time_clock(uint32 secsSinceJan1970)
{
    std::string path = rtc_file();
    if (path.empty())
        return;
    mkdir((system_root() + "/.kernel").c_str(), 0700);
    int64 offset = (int64)secsSinceJan1970 - (int64)time(nullptr);
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "we");
    if (!f)
        return;
    fprintf(f, "%lld\n", (long long)offset);
    fclose(f);
    rename(tmp.c_str(), path.c_str());
}

// ---- system information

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
    for (int32 i = 0; i < info->cpu_count; i++)
        if (h->cpuDisabled[i].load())
            info->cpu_infos[i].active_time = 0;
    return Y_OK;
}

bool _kget_cpu_state_(int32 cpu)
{
    if (cpu < 0 || cpu >= Y_MAX_CPU_COUNT)
        return false;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpu >= cpus)
        return false;
    return kernel().header()->cpuDisabled[cpu].load() == 0;
}

status_t _kset_cpu_state_(int32 cpu, bool enabled)
{
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpu < 0 || cpu >= Y_MAX_CPU_COUNT || cpu >= cpus)
        return Y_BAD_VALUE;
    SegmentHeader* h = kernel().header();
    if (!enabled) {
        // The last processor running stays on.
        int32 on = 0;
        for (int32 i = 0; i < cpus && i < Y_MAX_CPU_COUNT; i++)
            if (!h->cpuDisabled[i].load())
                on++;
        if (on <= 1 && !h->cpuDisabled[cpu].load())
            return Y_NOT_ALLOWED;
    }
    h->cpuDisabled[cpu] = enabled ? 0 : 1;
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
    setrlimit(RLIMIT_CORE, &none);
    abort();
}
