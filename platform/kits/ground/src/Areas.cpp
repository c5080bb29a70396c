// Areas: memfd-backed shared memory. The creating team maps the memory and
// gives the kernel service a copy of its descriptor, so that any team can
// clone the area by id; the shared table holds names, sizes and owners.

#include "Shared.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace ground;

namespace {

// Keeps two records in step: gAreas, with this team's own address, size and descriptor for an
// area, and the shared slots, which other teams can read. create_area and clone_area map first
// through map_area, then hand mapping and descriptor to finish_area, which claims a slot,
// registers it with the service and only then adds the local entry. Changing an area needs that
// local entry, so a team alters only its own mappings. The last part gives a team's whole address
// space a slot without a mapping, reached through the host's process_vm calls.
struct LocalArea {
    char* address;
    size_t size;
    int fd;
};

// This team's mappings, by area id.
std::mutex gAreaLock;
std::map<area_id, LocalArea> gAreas;

// Write access brings read access with it; with neither bit the result is 0 (PROT_NONE), so
// touching the memory faults.
int protection_flags(uint32 protection)
{
    int prot = 0;
    if (protection & Y_READ_AREA)
        prot |= PROT_READ;
    if (protection & Y_WRITE_AREA)
        prot |= PROT_WRITE | PROT_READ;
    return prot;
}

// Goes to the slot by the id's index, then compares the whole id, so that a deleted area's id is
// not taken for the area now in its slot.
AreaSlot* area_slot(area_id id)
{
    int32 i = index_of(id, kMaxAreas);
    if (i < 0)
        return nullptr;
    AreaSlot* a = &kernel().areas()[i];
    return a->id.load() == id ? a : nullptr;
}

// The caller keeps the descriptor whether this succeeds or not. *address is an input for the
// placed kinds and receives the final place on success.
status_t map_area(int fd, size_t size, uint32 addressSpec, void** address, uint32 protection, char** result)
{
    int prot = protection_flags(protection);
    int flags = MAP_SHARED;
    void* want = address ? *address : nullptr;
    void* p = MAP_FAILED;
    switch (addressSpec) {
    case Y_ANY_ADDRESS:
    case Y_ANY_KERNEL_ADDRESS:
        p = mmap(nullptr, size, prot, flags, fd, 0);
        break;
    case Y_EXACT_ADDRESS:
    case Y_CLONE_ADDRESS:
        if (((uintptr_t)want % Y_PAGE_SIZE) != 0)
            return Y_BAD_VALUE;
        // MAP_FIXED_NOREPLACE fails when something is already mapped there, where plain MAP_FIXED
        // would silently replace it.
        p = mmap(want, size, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
        if (p != MAP_FAILED && p != want) {
            munmap(p, size);   // an old kernel that only took the hint
            p = MAP_FAILED;
        }
        break;
    case Y_BASE_ADDRESS: {
        // Rounds up to a page: 0x10001 becomes 0x11000, and an aligned address stays as it is.
        uintptr_t base = ((uintptr_t)want + Y_PAGE_SIZE - 1) / Y_PAGE_SIZE * Y_PAGE_SIZE;
        // A free place at or near the base, in 16 MB steps; else anywhere
        // above it.
        for (int i = 0; i < 64 && p == MAP_FAILED; i++) {
            void* at = (void*)(base + (uintptr_t)i * 16 * 1024 * 1024);
            p = mmap(at, size, prot, flags | MAP_FIXED_NOREPLACE, fd, 0);
            if (p != MAP_FAILED && p != at) {
                munmap(p, size);
                p = MAP_FAILED;
            }
        }
        if (p == MAP_FAILED) {
            p = mmap(nullptr, size, prot, flags, fd, 0);
            if (p != MAP_FAILED && (uintptr_t)p < base) {
                munmap(p, size);
                p = MAP_FAILED;
            }
        }
        break;
    }
    default:
        return Y_BAD_VALUE;
    }
    if (p == MAP_FAILED)
        return Y_NO_MEMORY;
    *result = (char*)p;
    if (address)
        *address = p;
    return Y_OK;
}

// `source` is the id of the source for a clone, -1 for a fresh area and -2 for an address-space
// pseudo-area.
area_id allocate_area_slot(const char* name, size_t size, uint32 lockKind, uint32 protection, char* address,
    area_id source)
{
    const Segment& seg = kernel();
    team_id team = my_team();
    SegmentHeader* h = seg.header();
    const int32 i = claim_slot(seg.areas(), kMaxAreas, &h->areaCursor, team);
    if (i >= 0) {
        AreaSlot& a = seg.areas()[i];
        // The generation rises with each reuse of the slot, so that ids of its former areas stop
        // matching. After 0xFFFF comes 1, since 0x10000 would be stored as 0 in 16 bits; it also
        // restarts when the id would pass INT32_MAX.
        uint32 g = (uint32)a.generation + 1;
        if (g > 0xFFFF || (int64)g * kMaxAreas + i > INT32_MAX)
            g = 1;
        a.generation = (uint16)g;
        a.team = team;
        a.size = size;
        a.lock = lockKind;
        a.protection = protection;
        a.address = (uint64)(uintptr_t)address;
        a.source = source;
        copy_name(a.name, name ? name : "unnamed area");
        int32 id = make_id(i, a.generation, kMaxAreas);
        // Lookups go by the id, so it is stored after the other fields; stored sooner, another
        // team could find the slot half filled.
        a.id = id;
        h->usedAreas++;
        return id;
    }
    return Y_NO_MORE_AREAS;
}

void free_area_slot(area_id id)
{
    const Segment& seg = kernel();
    AreaSlot* a = area_slot(id);
    // The exchange succeeds once for an id, so two racing frees lower usedAreas only once.
    int32 expected = id;
    if (a && a->id.compare_exchange_strong(expected, 0))
        seg.header()->usedAreas--;
}

// Registers the new area with the service so other teams can clone it.
status_t publish(area_id id, int fd)
{
    if (!has_service())
        return Y_OK;
    ServiceRequest req {};
    req.op = kOpAreaRegister;
    req.a = id;
    return service_call(req, {}, &fd, 1, nullptr);
}

// Takes over the mapping and the descriptor: on failure both are released here, and the callers
// return the result without cleaning up.
area_id finish_area(const char* name, int fd, char* address, size_t size, uint32 lockKind, uint32 protection,
    area_id source)
{
    area_id id = allocate_area_slot(name, size, lockKind, protection, address, source);
    if (id < 0) {
        munmap(address, size);
        close(fd);
        return id;
    }
    status_t r = publish(id, fd);
    if (r != Y_OK) {
        free_area_slot(id);
        munmap(address, size);
        close(fd);
        return r;
    }
    if (lockKind == Y_FULL_LOCK || lockKind == Y_CONTIGUOUS || lockKind == Y_LOMEM)
        madvise(address, size, MADV_WILLNEED);
    std::lock_guard<std::mutex> g(gAreaLock);
    gAreas[id] = LocalArea {address, size, fd};
    return id;
}

}   // namespace

area_id create_area(const char* name, void** address, uint32 addressSpec, size_t size, uint32 lockKind,
    uint32 protection)
{
    // The 1 TB limit is tested before the rounding below, which therefore cannot overflow.
    if (!address || size == 0 || size > ((size_t)1 << 40) || lockKind > Y_LOMEM)
        return Y_BAD_VALUE;
    // Whole pages: 5000 bytes become 8192, while 4096 stays 4096.
    size = (size + Y_PAGE_SIZE - 1) / Y_PAGE_SIZE * Y_PAGE_SIZE;
    int fd = memfd_create(name && *name ? name : "area", MFD_CLOEXEC);
    if (fd < 0)
        return status_from_errno(errno);
    if (ftruncate(fd, (off_t)size) != 0) {
        status_t r = status_from_errno(errno);
        close(fd);
        return r == Y_DEVICE_FULL ? Y_NO_MEMORY : r;
    }
    char* mapped;
    status_t r = map_area(fd, size, addressSpec, address, protection, &mapped);
    if (r != Y_OK) {
        close(fd);
        return r;
    }
    return finish_area(name, fd, mapped, size, lockKind, protection, -1);
}

area_id clone_area(const char* name, void** address, uint32 addressSpec, uint32 protection, area_id source)
{
    if (!address)
        return Y_BAD_VALUE;
    AreaSlot* src = area_slot(source);
    if (!src)
        return Y_BAD_AREA_ID;
    size_t size = src->size;
    uint32 lockKind = src->lock;
    void* sourceAddress = (void*)(uintptr_t)src->address;
    int fd = -1;
    {
        std::lock_guard<std::mutex> g(gAreaLock);
        auto it = gAreas.find(source);
        if (it != gAreas.end()) {
            // The clone gets a descriptor of its own, so either area can be deleted first.
            // Duplicating under the lock keeps delete_area in another thread from closing the
            // original midway.
            fd = fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
            size = it->second.size;
        }
    }
    if (fd < 0) {
        if (!has_service())
            return Y_BAD_AREA_ID;
        ServiceRequest req {};
        req.op = kOpAreaGetFd;
        req.a = source;
        ServiceReply reply {};
        status_t r = service_call(req, {}, nullptr, 0, &reply, &fd);
        if (r != Y_OK) {
            if (fd >= 0)
                close(fd);
            return r;
        }
        if (fd < 0)
            return Y_NO_MORE_FDS;   // the service sent it, but no descriptor was left to take it
    }
    // map_area takes the wanted place from *address, so the source's address has to be put there
    // first.
    if (addressSpec == Y_CLONE_ADDRESS)
        *address = sourceAddress;
    char* mapped;
    status_t r = map_area(fd, size, addressSpec, address, protection, &mapped);
    if (r != Y_OK) {
        close(fd);
        return r;
    }
    return finish_area(name, fd, mapped, size, lockKind, protection, source);
}

area_id find_area(const char* name)
{
    if (!name)
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    for (int32 i = 0; i < kMaxAreas; i++) {
        AreaSlot& a = seg.areas()[i];
        int32 id = a.id.load();
        // Only the first 31 characters count. The id is read again because the slot may have been
        // freed or reused during the comparison.
        if (!no_object(id) && strncmp(a.name, name, Y_OS_NAME_LENGTH - 1) == 0 && a.id.load() == id)
            return id;
    }
    return Y_NAME_NOT_FOUND;
}

// Searches this team's mappings only. The end is exclusive: 4096 bytes at 0x10000 cover 0x10000 to
// 0x10FFF.
area_id area_for(void* address)
{
    std::lock_guard<std::mutex> g(gAreaLock);
    for (const auto& [id, local] : gAreas)
        if ((char*)address >= local.address && (char*)address < local.address + local.size)
            return id;
    return Y_BAD_VALUE;
}

// A live area that this team has not mapped gives Y_NOT_ALLOWED, a dead id Y_BAD_AREA_ID. Clones
// live on, because the host keeps the memory while any mapping or descriptor refers to it.
status_t delete_area(area_id id)
{
    LocalArea local;
    {
        std::lock_guard<std::mutex> g(gAreaLock);
        auto it = gAreas.find(id);
        if (it == gAreas.end())
            return area_slot(id) ? Y_NOT_ALLOWED : Y_BAD_AREA_ID;
        local = it->second;
        // Taken out under the lock before anything is released, so a second delete of the id
        // cannot unmap or close twice.
        gAreas.erase(it);
    }
    munmap(local.address, local.size);
    close(local.fd);
    free_area_slot(id);
    if (has_service()) {
        ServiceRequest req {};
        req.op = kOpAreaRelease;
        req.a = id;
        service_call(req, {}, nullptr, 0, nullptr);
    }
    return Y_OK;
}

// Touching a mapped page beyond the file's end raises SIGBUS. Growing therefore extends the file
// before the mapping, and shrinking cuts the mapping before the file.
status_t resize_area(area_id id, size_t newSize)
{
    if (newSize == 0)
        return Y_BAD_VALUE;
    newSize = (newSize + Y_PAGE_SIZE - 1) / Y_PAGE_SIZE * Y_PAGE_SIZE;
    std::lock_guard<std::mutex> g(gAreaLock);
    auto it = gAreas.find(id);
    if (it == gAreas.end())
        return area_slot(id) ? Y_NOT_ALLOWED : Y_BAD_AREA_ID;
    LocalArea& local = it->second;
    AreaSlot* a = area_slot(id);
    if (!a)
        return Y_BAD_AREA_ID;
    if (a->source >= 0)
        return Y_NOT_ALLOWED;   // a clone keeps the size of its source
    if (newSize > local.size && ftruncate(local.fd, (off_t)newSize) != 0)
        return Y_NO_MEMORY;
    void* p = mremap(local.address, local.size, newSize, 0);
    if (p == MAP_FAILED)
        return Y_NO_MEMORY;   // the memory after the area is taken; areas do not move
    if (newSize < local.size && ftruncate(local.fd, (off_t)newSize) != 0)
        return Y_ERROR;
    local.size = newSize;
    a->size = newSize;
    return Y_OK;
}

status_t set_area_protection(area_id id, uint32 newProtection)
{
    std::lock_guard<std::mutex> g(gAreaLock);
    auto it = gAreas.find(id);
    if (it == gAreas.end())
        return area_slot(id) ? Y_NOT_ALLOWED : Y_BAD_AREA_ID;
    if (mprotect(it->second.address, it->second.size, protection_flags(newProtection)) != 0)
        return status_from_errno(errno);
    if (AreaSlot* a = area_slot(id))
        a->protection = newProtection;
    return Y_OK;
}

static void fill(const AreaSlot& a, area_info* info)
{
    memset(info, 0, sizeof *info);
    info->area = a.id.load();
    memcpy(info->name, a.name, sizeof info->name);
    info->size = a.size;
    info->lock = a.lock;
    info->protection = a.protection;
    info->team = a.team;
    info->ram_size = (uint32)a.size;
    info->address = (void*)(uintptr_t)a.address;
}

status_t _get_area_info(area_id id, area_info* info, size_t size)
{
    if (!info || size < sizeof(area_info))
        return Y_BAD_VALUE;
    AreaSlot* a = area_slot(id);
    if (!a)
        return Y_BAD_AREA_ID;
    fill(*a, info);
    return info->area == id ? Y_OK : Y_BAD_AREA_ID;
}

// The cookie is the slot index to go on from: start with 0, and a match in slot 7 leaves 8. The
// end of the table returns Y_BAD_VALUE, just as bad arguments do.
status_t _get_next_area_info(team_id team, ssize_t* cookie, area_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(area_info))
        return Y_BAD_VALUE;
    if (team == 0)
        team = my_team();
    const Segment& seg = kernel();
    for (ssize_t i = *cookie < 0 ? 0 : *cookie; i < kMaxAreas; i++) {
        const AreaSlot& a = seg.areas()[i];
        if (no_object(a.id.load()) || a.team != team)
            continue;
        fill(a, info);
        *cookie = i + 1;
        return Y_OK;
    }
    *cookie = kMaxAreas;
    return Y_BAD_VALUE;
}

namespace ground {
// After fork the child's copies are no areas of its new team.
void forget_local_areas()
{
    // Another thread may have held the lock at the fork and does not exist in the child, so a new
    // mutex is built in place rather than the old one locked.
    new (&gAreaLock) std::mutex();
    for (auto& [id, local] : gAreas)
        close(local.fd);
    gAreas.clear();
}

// The caller owns the returned descriptors and must close them. An area whose descriptor cannot be
// duplicated is left out.
std::vector<std::pair<area_id, int>> local_area_descriptors()
{
    std::vector<std::pair<area_id, int>> out;
    std::lock_guard<std::mutex> g(gAreaLock);
    for (const auto& [id, local] : gAreas) {
        int fd = fcntl(local.fd, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0)
            out.emplace_back(id, fd);
    }
    return out;
}
}   // namespace ground

// ---- address-space pseudo-areas

namespace {

constexpr uint32 kAddressSpaceLock = 0x100;   // marks the pseudo-area in the table
constexpr uint64 kAddressSpaceSize = (uint64)1 << 47;

std::mutex gSpaceLock;
// A forked child inherits the remembered area; comparing the team makes it claim one of its own.
team_id gSpaceTeam = -1;
area_id gSpaceArea = -1;

// The pid of the team that owns a pseudo-area; 0 when it is none.
pid_t address_space_owner(area_id id)
{
    AreaSlot* a = area_slot(id);
    if (!a || a->lock != kAddressSpaceLock || a->source != -2)
        return 0;
    team_id team = a->team;
    // The id is checked again after the team was read, since the slot may have changed hands in
    // between.
    if (a->id.load() != id || !team_alive(team))
        return 0;
    const TeamSlot& tm = kernel().teams()[index_of(team, kMaxThreads)];
    return tm.pid;
}

}   // namespace

area_id _kget_address_space_area_()
{
    std::lock_guard<std::mutex> g(gSpaceLock);
    team_id team = my_team();
    if (gSpaceTeam == team && area_slot(gSpaceArea))
        return gSpaceArea;
    // Only a slot is taken: no memory is mapped and gAreas gets no entry, so delete_area answers
    // Y_NOT_ALLOWED for this id.
    area_id id = allocate_area_slot("address space", kAddressSpaceSize, kAddressSpaceLock,
        Y_READ_AREA | Y_WRITE_AREA, nullptr, -2);
    if (id < 0)
        return id;
#ifdef PR_SET_PTRACER
    // Where the host lets only relatives read a process's memory, let the
    // system's other teams (the net server) do so: they run as our user.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
#endif
    gSpaceTeam = team;
    gSpaceArea = id;
    return id;
}

bool _kis_address_space_area_(area_id area)
{
    AreaSlot* a = area_slot(area);
    return a && a->lock == kAddressSpaceLock && a->source == -2;
}

// `address` is an address in the owning team's space, not an offset into an area.
static ssize_t copy_area_memory(area_id area, uint64 address, void* buffer, size_t size, bool write)
{
    pid_t pid = address_space_owner(area);
    if (pid <= 0)
        return Y_BAD_AREA_ID;
    if (size == 0)
        return 0;
    size_t done = 0;
    // A call may move only part of the range, so the loop continues behind it. An error after some
    // progress returns the count so far: if 4096 of 8192 bytes were copied before the failure, the
    // result is 4096.
    while (done < size) {
        struct iovec local = {(char*)buffer + done, size - done};
        struct iovec remote = {(void*)(uintptr_t)(address + done), size - done};
        ssize_t n = write ? process_vm_writev(pid, &local, 1, &remote, 1, 0)
                          : process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (done > 0)
                break;
            return errno == EFAULT ? Y_BAD_ADDRESS : status_from_errno(errno);
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    return (ssize_t)done;
}

ssize_t _kread_area_memory_(area_id area, uint64 address, void* buffer, size_t size)
{
    return copy_area_memory(area, address, buffer, size, false);
}

ssize_t _kwrite_area_memory_(area_id area, uint64 address, const void* buffer, size_t size)
{
    return copy_area_memory(area, address, (void*)buffer, size, true);
}
