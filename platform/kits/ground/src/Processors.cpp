// The simulated machine's processors and identity from its description,
// and the system's teams kept off processors that are switched off.

#include "Shared.h"

#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cstdint>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A machine whose description names no memory has 128 MB.
constexpr int64 kDefaultMemoryKB = 131072;
}   // namespace

// Takes the count from the "cpus" device of the description, then falls back to the host, and
// keeps the result within 1 to Y_MAX_CPU_COUNT, so callers may use any number below it as an index
// into per-processor arrays.
int32 machine_cpu_count()
{
    MachineDescription machine;
    long count = 0;
    if (load_machine_description(&machine) == Y_OK)
        if (const MachineDevice* cpus = machine.Find("processors", "cpus"))
            count = long(cpus->GetNumber("count", 0));
    // The count is still 0 here when the description cannot be loaded, has no such device or gives
    // no number; a zero or negative number in it ends up here too.
    if (count < 1)
        count = sysconf(_SC_NPROCESSORS_ONLN);
    return int32(count < 1 ? 1 : count > Y_MAX_CPU_COUNT ? Y_MAX_CPU_COUNT : count);
}

// Overwrites only what the description settles and leaves the caller's other values as they are;
// without a loadable description nothing changes at all.
void apply_machine_to_system_info(system_info* info)
{
    MachineDescription machine;
    if (load_machine_description(&machine) != Y_OK)
        return;
    info->cpu_count = machine_cpu_count();
    if (const MachineDevice* cpus = machine.Find("processors", "cpus")) {
        int64 clock = cpus->GetNumber("clock", 0);
        int64 bus = cpus->GetNumber("bus", 0);
        int64 type = cpus->GetNumber("type", 0);
        if (type > 0 && type <= INT32_MAX)
            info->cpu_type = int32(type);
        if (clock > 0)
            info->cpu_clock_speed = clock;
        if (bus > 0)
            info->bus_clock_speed = bus;
    }
    // The machine's memory is its description's (in KB), never the host's.
    int64 memory = kDefaultMemoryKB;
    // Only the first "machine" device counts, hence the break; with none, the default stays.
    for (const MachineDevice* device : machine.OfKind("machine")) {
        memory = device->GetNumber("memory", kDefaultMemoryKB);
        break;
    }
    if (memory <= 0)
        memory = kDefaultMemoryKB;
    // Memory is in KB, so the page size is divided down to KB first: with 4096-byte pages, 131072
    // KB become 131072 / 4 = 32768 pages. The minimum keeps a huge description within int32.
    int64 pages = std::min<int64>(memory / (Y_PAGE_SIZE / 1024), INT32_MAX);
    info->max_pages = int32(pages);
    // The used pages were filled in by the caller and may exceed the described memory, so they are
    // cut to the new maximum.
    info->used_pages = std::min(info->used_pages, info->max_pages);
    for (const MachineDevice* device : machine.OfKind("machine")) {
        info->platform_type = int32(device->GetNumber("platform", info->platform_type));
        unsigned long long first, second;
        // Both halves must parse as hexadecimal or the id stays untouched. Each keeps its low 32
        // bits, so "1,ffffffff" gives 1 and -1.
        if (sscanf(device->Get("id").c_str(), "%llx,%llx", &first, &second) == 2) {
            info->id[0] = int32(uint32(first));
            info->id[1] = int32(uint32(second));
        }
        break;
    }
    for (int32 i = info->cpu_count; i < Y_MAX_CPU_COUNT; i++)
        info->cpu_infos[i].active_time = 0;
}

// Builds one host processor mask from the enabled simulated processors and applies it to each live
// thread in the shared table. It must run again after a change to cpuDisabled, since the mask is
// worked out only here.
void apply_cpu_affinity()
{
    using namespace ground;
    // Simulated processor i runs on host processor i modulo the host's count.
    long hostCount = sysconf(_SC_NPROCESSORS_ONLN);
    if (hostCount < 1)
        return;
    int32 count = machine_cpu_count();
    SegmentHeader* header = kernel().header();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Several simulated processors can share a host one: with 8 on a host of 4, processors 1 and 5
    // both map to host processor 1, which drops out only when both are disabled.
    for (int32 i = 0; i < count; i++)
        if (!header->cpuDisabled[i].load())
            CPU_SET(int(i % hostCount), &allowed);
    if (CPU_COUNT(&allowed) == 0 || count >= hostCount * 2) {
        // Every host processor serves some enabled one.
        bool all = true;
        for (int32 i = 0; i < count; i++)
            all = all && !header->cpuDisabled[i].load();
        // An empty mask would be refused by sched_setaffinity, so with every simulated processor
        // disabled the threads may run on all host processors.
        if (CPU_COUNT(&allowed) == 0 || all)
            for (long h = 0; h < hostCount && h < CPU_SETSIZE; h++)
                CPU_SET(int(h), &allowed);
    }
    ThreadSlot* threads = kernel().threads();
    for (int32 i = 0; i < kMaxThreads; i++) {
        ThreadSlot& slot = threads[i];
        uint32 state = slot.state.load();
        if (state != kThreadRunning && state != kThreadSuspended && state != kThreadNew)
            continue;
        // A tid of 0 would mean the calling thread to sched_setaffinity, so slots without a host
        // thread id are passed over.
        pid_t tid = slot.tid.load();
        if (tid > 0)
            sched_setaffinity(tid, sizeof(allowed), &allowed);   // threads of our own teams only
    }
}

status_t install_timezones()
{
    // The system's zone folders ("<etc>/timezones/<region>/<city>") are the
    // host's tzdata regions, linked read-only.
    const char* source = "/usr/share/zoneinfo";
    std::string folder = map_system_path(std::string("/etc/timezones"));
    if (status_t made = make_folders(folder); made != Y_OK)
        return made;
    const char* regions[] = {"Africa", "America", "Antarctica", "Arctic", "Asia", "Atlantic", "Australia",
        "Europe", "Indian", "Pacific"};
    struct stat info;
    if (stat(source, &info) != 0)
        return Y_ENTRY_NOT_FOUND;
    for (const char* region : regions) {
        std::string from = std::string(source) + "/" + region;
        std::string to = folder + "/" + region;
        if (stat(from.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // lstat sees the link itself, so an entry from an earlier boot is kept even if its target
        // is gone, and repeated calls do not fail on existing names.
        if (lstat(to.c_str(), &info) == 0)
            continue;
        if (symlink(from.c_str(), to.c_str()) != 0)
            return status_from_errno(errno);
    }
    return Y_OK;
}

// A description that cannot be loaded stops the boot before any folder or link is made.
status_t boot_machine()
{
    MachineDescription machine;
    status_t status = load_machine_description(&machine);
    if (status != Y_OK)
        return status;
    install_timezones();   // a host without tzdata has no zones to offer
    DIR* dev = sys_opendir("/dev");
    if (dev != nullptr)
        sys_closedir(dev);
    return Y_OK;
}
