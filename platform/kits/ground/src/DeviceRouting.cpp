// Device routing: the platform's file calls over system paths, with "/dev"
// and "/pnp" handed to the simulated drivers.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <ctime>
#include <unistd.h>
#include <unordered_map>

namespace {

// Sends the file calls either to a driver or to the host's libc. Absolute paths are normalised and
// tested against the device tree; opening a device puts an Entry into a table keyed by descriptor
// number, and a descriptor absent from that table goes to the host. Use holds an entry for the
// length of a call, so that a close in another thread does not take the handle away under it.
// Drivers load and publish on first need. One lock guards the driver lists, another the table and
// the entries' state. The sys_ calls report failures as platform status codes in errno.
int fail(status_t status)
{
    errno = status;
    return -1;
}

// Translates the host's errno in place, so it must run right after the failed call, before another
// call can overwrite errno.
int fail_errno()
{
    errno = status_from_errno(errno);
    return -1;
}

// Matches whole path parts: "/dev/null" lies under "/dev", but "/devices" does not, because the
// character after the prefix is not a slash.
bool has_prefix(const std::string& path, const std::string& prefix)
{
    return path == prefix
        || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0
            && path[prefix.size()] == '/');
}

bool is_device_path(const std::string& normalized)
{
    return has_prefix(normalized, "/dev") || has_prefix(normalized, "/pnp");
}

// ---- drivers

struct Drivers {
    std::mutex lock;
    bool loaded = false;
    std::vector<DeviceDriver*> modules;     // loaded from the drivers folders
    std::vector<DeviceDriver*> registered;  // by the team itself
    bool published = false;
    long generation = -1;                   // the republish counter last seen
};

Drivers& drivers()
{
    static Drivers* d = new Drivers;   // never destroyed: handles may outlive statics
    return *d;
}

// A non-empty VERDAN_DRIVERS replaces the default folder rather than adding to it. Empty items are
// skipped: "/a::/b" gives "/a" and "/b".
std::vector<std::string> driver_folders()
{
    std::vector<std::string> folders;
    if (const char* list = getenv("VERDAN_DRIVERS"); list && *list) {
        std::string all = list;
        size_t start = 0;
        while (start <= all.size()) {
            size_t colon = all.find(':', start);
            if (colon == std::string::npos)
                colon = all.size();
            if (colon > start)
                folders.push_back(all.substr(start, colon - start));
            start = colon + 1;
        }
        return folders;
    }
    Dl_info info;
    // dladdr finds the library that contains this very function, so the default drivers folder is
    // located relative to the installed library and not to the working folder.
    if (dladdr((void*)&driver_folders, &info) && info.dli_fname) {
        std::string lib = info.dli_fname;
        size_t slash = lib.rfind('/');
        if (slash != std::string::npos)
            folders.push_back(lib.substr(0, slash) + "/../drivers");
    }
    return folders;
}

// Loads every module once. Drivers lock held.
void load_drivers(Drivers& d)
{
    if (d.loaded)
        return;
    // Set before the scan, so a folder or module that fails to load is not tried again in this
    // process.
    d.loaded = true;
    for (const std::string& folder : driver_folders()) {
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        std::vector<std::string> names;
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                names.push_back(name);
        }
        closedir(dir);
        // readdir gives no fixed order. Sorting keeps the order of modules the same from run to
        // run, which matters in driver_for, where the first of two equal matches wins.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            void* image = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (image == nullptr) {
                fprintf(stderr, "device routing: cannot load %s: %s\n", path.c_str(), dlerror());
                continue;
            }
            auto entry = (device_driver_entry)dlsym(image, VERDAN_DRIVER_ENTRY);
            // The module's entry function runs with the drivers lock held, so it must not call
            // back into functions here that take the lock, such as register_device_driver. The
            // image stays loaded for good, because the driver's code lives in it.
            DeviceDriver* driver = entry != nullptr ? entry() : nullptr;
            if (driver == nullptr) {
                dlclose(image);
                continue;
            }
            d.modules.push_back(driver);
        }
    }
}

// Registered drivers come first, so in driver_for they win over loaded modules that serve the same
// path.
std::vector<DeviceDriver*> all_drivers(Drivers& d)
{
    std::vector<DeviceDriver*> all = d.registered;
    all.insert(all.end(), d.modules.begin(), d.modules.end());
    return all;
}

std::string generation_file()
{
    return hardware_state_folder() + "/publish-generation";
}

// A missing or unreadable counter counts as 0, which still differs from the -1 a fresh Drivers
// starts with.
long read_generation()
{
    FILE* file = fopen(generation_file().c_str(), "re");
    if (file == nullptr)
        return 0;
    long value = 0;
    if (fscanf(file, "%ld", &value) != 1)
        value = 0;
    fclose(file);
    return value;
}

// Lets the drivers publish: always the first time, and again when a folder
// is opened after a republish request.
void ensure_published(bool openingFolder)
{
    Drivers& d = drivers();
    std::vector<DeviceDriver*> list;
    {
        std::lock_guard<std::mutex> locked(d.lock);
        load_drivers(d);
        long generation = read_generation();
        // The counter matters only when a folder is opened: other calls stay with the nodes
        // already published, and a republish request takes effect at the next listing.
        if (d.published && (!openingFolder || generation == d.generation))
            return;
        d.published = true;
        d.generation = generation;
        // Publish is called on this copy after the lock is released, so that a driver may use
        // routing functions that take the same lock.
        list = all_drivers(d);
    }
    std::string dev = map_system_path(std::string("/dev"));
    mkdir(dev.c_str(), 0755);
    for (DeviceDriver* driver : list)
        driver->Publish();
}

// The longest served path wins: for "/dev/disk/x/raw", a driver serving "/dev/disk/x" is chosen
// over one serving "/dev/disk". Null when nobody serves the path. Paths() runs under the drivers
// lock and must not take it again.
DeviceDriver* driver_for(const std::string& path)
{
    Drivers& d = drivers();
    std::lock_guard<std::mutex> locked(d.lock);
    load_drivers(d);
    DeviceDriver* best = nullptr;
    size_t bestLength = 0;
    for (DeviceDriver* driver : all_drivers(d)) {
        for (const std::string& served : driver->Paths()) {
            if (has_prefix(path, served) && served.size() > bestLength) {
                best = driver;
                bestLength = served.size();
            }
        }
    }
    return best;
}

// ---- open device descriptors

struct Entry {
    // Shared between the entries of duplicated descriptors; the handle goes when the last of them
    // lets go.
    std::shared_ptr<DeviceHandle> handle;
    int fd = -1;             // the caller's descriptor
    bool ownsFd = false;     // a duplicate: fd is not the handle's own
    int wake = -1;           // eventfd signalled by sys_close
    int users = 0;           // calls inside
    bool closing = false;
    bool nonBlocking = false;
    // Used only for devices that are not streams; the host's own file offset plays no part.
    off_t position = 0;
};

std::mutex gTableLock;
std::unordered_map<int, std::shared_ptr<Entry>>& table()
{
    static auto* t = new std::unordered_map<int, std::shared_ptr<Entry>>;
    return *t;
}

// Lets go of an entry's resources. gTableLock held.
void finish(const std::shared_ptr<Entry>& entry)
{
    // The number may already belong to a newer entry (see add_entry), so the table is cleared only
    // when it still holds this one.
    auto found = table().find(entry->fd);
    if (found != table().end() && found->second == entry)
        table().erase(found);
    if (entry->wake >= 0)
        close(entry->wake);
    entry->wake = -1;
    if (entry->ownsFd)
        close(entry->fd);
    entry->handle.reset();   // the last reference closes the handle's descriptor
}

// The open entry of a descriptor, counted as in use; null when the
// descriptor is no device. *closed is set for a device being closed.
std::shared_ptr<Entry> acquire(int fd, bool* closed)
{
    *closed = false;
    std::lock_guard<std::mutex> locked(gTableLock);
    auto found = table().find(fd);
    if (found == table().end())
        return nullptr;
    if (found->second->closing) {
        *closed = true;
        return nullptr;
    }
    found->second->users++;
    return found->second;
}

// The counterpart of acquire. When the descriptor was closed during the call, the last call to
// leave frees the entry.
void release(const std::shared_ptr<Entry>& entry)
{
    std::lock_guard<std::mutex> locked(gTableLock);
    if (--entry->users == 0 && entry->closing)
        finish(entry);
}

// Keeps an entry in use for one call and releases it on every way out. A null entry, meaning an
// ordinary or closing descriptor, needs no release.
struct Use {
    explicit Use(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
    ~Use()
    {
        // Letting go of the last use may close the device; the caller's
        // errno stays as the call set it.
        int saved = errno;
        if (entry)
            release(entry);
        errno = saved;
    }
    std::shared_ptr<Entry> entry;
};

// Waits until the device is ready for `events` or the descriptor is closed.
// false: closed.
bool wait_ready(Entry& entry, short events)
{
    // Three things end the wait: the device itself, sys_close through the entry's eventfd, and the
    // driver through WakeFD. Nothing reads the eventfd, so after a close it stays readable and
    // wakes every waiting call, not just one.
    struct pollfd fds[3] = {
        {entry.handle->FD(), events, 0}, {entry.wake, POLLIN, 0}, {entry.handle->WakeFD(), POLLIN, 0}};
    for (;;) {
        int result = poll(fds, 3, -1);
        if (result < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> locked(gTableLock);
        // True does not promise data, only that the descriptor is still open; device_transfer
        // simply tries the device again.
        return !entry.closing;
    }
}

// Enters a descriptor into the table and returns it. If no eventfd can be made, a duplicate is
// closed here, while a handle's own descriptor goes with the handle.
int add_entry(std::shared_ptr<DeviceHandle> handle, int fd, bool ownsFd)
{
    auto entry = std::make_shared<Entry>();
    entry->handle = std::move(handle);
    entry->fd = fd;
    entry->ownsFd = ownsFd;
    entry->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (entry->wake < 0) {
        if (ownsFd)
            close(fd);
        return fail_errno();
    }
    std::lock_guard<std::mutex> locked(gTableLock);
    auto stale = table().find(fd);
    if (stale != table().end()) {
        // The number was closed behind the router's back (libc close) and
        // has been handed out again: forget the old device without closing
        // the number a second time.
        std::shared_ptr<Entry> old = stale->second;
        table().erase(stale);
        if (!old->ownsFd && old->handle.use_count() == 1)
            old->handle->ForgetDescriptor();
        old->ownsFd = false;
        // Calls still inside the old entry see it as closed; the last of them frees it through
        // release. With ownsFd cleared, that does not close the number, which now belongs to the
        // new entry.
        old->closing = true;
        if (old->users == 0) {
            if (old->wake >= 0)
                close(old->wake);
            old->wake = -1;
            old->handle.reset();
        }
    }
    table()[fd] = entry;
    return fd;
}

int open_device(const std::string& path, int openMode)
{
    ensure_published(false);
    DeviceDriver* driver = driver_for(path);
    if (driver == nullptr) {
        // Folders of the dev tree open as folders; nothing else is there.
        std::string host = map_system_path(path);
        struct stat info;
        // A folder opens for reading only; any other mode falls through to Y_ENTRY_NOT_FOUND, as a
        // missing path does.
        if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (openMode & O_ACCMODE) == O_RDONLY) {
            ensure_published(true);
            int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return fd < 0 ? fail_errno() : fd;
        }
        return fail(Y_ENTRY_NOT_FOUND);
    }
    std::unique_ptr<DeviceHandle> handle;
    status_t status = driver->Open(path, openMode, &handle);
    if (status < Y_OK)
        return fail(status);
    if (handle == nullptr || handle->FD() < 0)
        return fail(Y_ERROR);
    int fd = handle->FD();
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The host descriptor is made non-blocking even when the caller wants to block. An empty
    // device then reports Y_WOULD_BLOCK and device_transfer waits in poll, where sys_close can
    // wake it; a blocking read could not be interrupted that way.
    if (handle->WaitsInPoll()) {
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    // The caller's own wish is kept in the entry, since the host flag may have been set above for
    // another reason.
    bool nonBlocking = (openMode & O_NONBLOCK) != 0;
    int result = add_entry(std::shared_ptr<DeviceHandle>(handle.release()), fd, false);
    if (result >= 0 && nonBlocking) {
        std::lock_guard<std::mutex> locked(gTableLock);
        table()[fd]->nonBlocking = true;
    }
    return result;
}

enum class Direction { Read, Write };

// The common path of the four read and write calls. Driver code runs without the table lock, so a
// slow device does not hold up calls on other descriptors.
ssize_t device_transfer(Entry& entry, Direction direction, bool positioned, off_t position,
    void* buffer, size_t size)
{
    DeviceHandle& handle = *entry.handle;
    bool stream = handle.IsStream();
    // A stream has no positions, so a positioned call is refused before the driver is asked.
    if (positioned && stream)
        return fail(Y_ESPIPE);
    off_t at = 0;
    if (!stream) {
        std::lock_guard<std::mutex> locked(gTableLock);
        at = positioned ? position : entry.position;
    }
    for (;;) {
        ssize_t result = direction == Direction::Read ? handle.Read(at, buffer, size)
                                                      : handle.Write(at, buffer, size);
        // Only streams wait. Y_WOULD_BLOCK from any other device goes back to the caller as an
        // error.
        if (result == Y_WOULD_BLOCK && stream) {
            bool nonBlocking;
            {
                std::lock_guard<std::mutex> locked(gTableLock);
                nonBlocking = entry.nonBlocking;
            }
            if (!nonBlocking) {
                // Waits for the matching direction and then repeats the transfer. A close during
                // the wait ends the call with Y_FILE_ERROR.
                if (!wait_ready(entry, direction == Direction::Read ? POLLIN : POLLOUT))
                    return fail(Y_FILE_ERROR);
                continue;
            }
        }
        if (result < 0)
            return fail(status_t(result));
        // Positioned calls leave the position alone. Otherwise it moves by what was really
        // transferred: 40 bytes read at 512 leave 552, however many were asked for.
        if (!stream && !positioned) {
            std::lock_guard<std::mutex> locked(gTableLock);
            entry.position = at + result;
        }
        return result;
    }
}

// The host path of a system path, its links resolved inside the root;
// empty (so the host's call fails, not found) when a link leads out of it.
std::string host_path(const char* path, LeafLink leaf = LeafLink::Kept)
{
    std::string host;
    if (map_path_in_root(path, leaf, &host) != Y_OK)
        host.clear();
    return host;
}

// The dev-tree folders for DIR* handles that come from sys_opendir.
}   // namespace

// ---- DeviceHandle and DeviceDriver defaults

DeviceHandle::~DeviceHandle()
{
    // A negative fFD means there is no descriptor to close.
    if (fFD >= 0)
        close(fFD);
}

// The default for drivers backed by a host descriptor. Devices with positions use pread, so
// duplicates that share the descriptor do not disturb each other's offset.
ssize_t DeviceHandle::Read(off_t position, void* buffer, size_t size)
{
    ssize_t result = IsStream() ? read(fFD, buffer, size) : pread(fFD, buffer, size, position);
    // "Not ready" has to come back as exactly Y_WOULD_BLOCK, since device_transfer compares with
    // that value to decide whether to wait.
    if (result < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Y_WOULD_BLOCK : status_from_errno(errno);
    return result;
}

ssize_t DeviceHandle::Write(off_t position, const void* buffer, size_t size)
{
    ssize_t result = IsStream() ? write(fFD, buffer, size) : pwrite(fFD, buffer, size, position);
    if (result < 0)
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? Y_WOULD_BLOCK : status_from_errno(errno);
    return result;
}

status_t DeviceHandle::Control(uint32, void*, size_t)
{
    return Y_BAD_VALUE;
}

// A published node is an empty regular file on the host. It is shown as a character device of size
// 0 with its permission bits kept, so 0644 stays 0644; folders pass through unchanged.
status_t DeviceDriver::Stat(const std::string& path, struct stat* info)
{
    std::string host = map_system_path(path);
    if (lstat(host.c_str(), info) != 0)
        return status_from_errno(errno);
    if (S_ISREG(info->st_mode)) {
        info->st_mode = S_IFCHR | (info->st_mode & 0777);
        info->st_size = 0;
    }
    return Y_OK;
}

status_t DeviceDriver::Unlink(const std::string&)
{
    return Y_NOT_ALLOWED;
}

std::vector<std::pair<std::string, std::string>> DeviceDriver::Describe(const std::string&)
{
    return {};
}

std::string DeviceDriver::CheckDevice(const std::string&, const std::string&, const std::string&)
{
    return std::string();
}

// Loads the modules without letting them publish; that waits for the first call that goes through
// ensure_published.
void load_device_drivers()
{
    Drivers& d = drivers();
    std::lock_guard<std::mutex> locked(d.lock);
    load_drivers(d);
}

DeviceDriver* device_driver_for(const std::string& systemPath)
{
    std::string normalized = normalize_path(systemPath);
    if (!is_device_path(normalized))
        return nullptr;
    ensure_published(false);
    return driver_for(normalized);
}

// The pointer is kept and nothing here removes or deletes it, so the driver must live as long as
// the process uses devices. The newest goes in front and wins when two serve the same path.
void register_device_driver(DeviceDriver* driver)
{
    if (driver == nullptr)
        return;
    Drivers& d = drivers();
    std::lock_guard<std::mutex> locked(d.lock);
    d.registered.insert(d.registered.begin(), driver);
    d.published = false;   // let it publish at the next call
}

// Made on each call when missing, and open to the owner only. A failure shows up later, when a
// file inside it is used.
std::string hardware_state_folder()
{
    const std::string& root = system_root();
    std::string folder = root + "/.hw";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// Publishing a node twice is harmless: one that exists is left as it is and gives Y_OK.
status_t publish_device_node(const std::string& systemPath)
{
    std::string normalized = normalize_path(systemPath);
    if (!is_device_path(normalized))
        return Y_BAD_VALUE;
    std::string host = map_system_path(normalized);
    std::string root = system_root();
    // Make the folders on the way.
    for (size_t slash = root.size() + 1; (slash = host.find('/', slash)) != std::string::npos; slash++) {
        std::string folder = host.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    struct stat info;
    if (lstat(host.c_str(), &info) == 0)
        return Y_OK;
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return status_from_errno(errno);
    close(fd);
    return Y_OK;
}

// Removes the node and then the folders it leaves empty, from the innermost outwards.
void unpublish_device_node(const std::string& systemPath)
{
    std::string normalized = normalize_path(systemPath);
    if (!is_device_path(normalized) || normalized == "/dev" || normalized == "/pnp")
        return;
    std::string host = map_system_path(normalized);
    if (unlink(host.c_str()) != 0)
        return;
    // Both "/dev" and "/pnp" are four characters long, so this cuts out the tree's top folder,
    // which the loop never removes.
    std::string top = map_system_path(normalized.substr(0, 4));
    for (size_t slash = host.rfind('/'); slash != std::string::npos && slash > top.size();
         slash = host.rfind('/', slash - 1)) {
        std::string folder = host.substr(0, slash);
        // rmdir refuses a folder that still holds something, which marks the point where other
        // nodes begin.
        if (rmdir(folder.c_str()) != 0)
            break;
    }
}

// Walks the tree with a list of folders still to visit instead of recursion, and returns full
// system paths in sorted order. A folder that cannot be opened adds nothing.
std::vector<std::string> published_device_nodes(const std::string& systemFolder)
{
    std::vector<std::string> nodes;
    std::string folder = normalize_path(systemFolder);
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        std::string current = pending.back();
        pending.pop_back();
        DIR* dir = opendir(map_system_path(current).c_str());
        if (dir == nullptr)
            continue;
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::string child = current + "/" + name;
            struct stat info;
            // lstat does not follow links, so a link to a folder is listed as a node and cannot
            // lead the walk in a circle.
            if (lstat(map_system_path(child).c_str(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                pending.push_back(child);
            else
                nodes.push_back(child);
        }
        closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

// Only raises the number in the shared file. Each process compares it with the one it last saw
// when it next opens a device folder, and publishes again if they differ.
void request_device_republish()
{
    long next = read_generation() + 1;
    save_file_whole(generation_file(), std::to_string(next) + "\n", 0666, nullptr, false);
}

// ---- the file calls

int sys_open(const char* path, int openMode, mode_t permissions)
{
    if (path == nullptr)
        return fail(Y_BAD_VALUE);
    // Only absolute paths can name devices; a relative one leaves this string empty and goes on to
    // the host.
    std::string normalized = path[0] == '/' ? normalize_path(path) : std::string();
    if (!normalized.empty() && is_device_path(normalized))
        return open_device(normalized, openMode);
    // With O_NOFOLLOW the last link is left unresolved, so the host's open meets the link itself
    // and refuses it; otherwise it is resolved inside the root first.
    LeafLink leaf = (openMode & O_NOFOLLOW) != 0 ? LeafLink::Kept : LeafLink::Followed;
    int fd = open(host_path(path, leaf).c_str(), openMode | O_CLOEXEC, permissions);
    return fd < 0 ? fail_errno() : fd;
}

int sys_close(int fd)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard<std::mutex> locked(gTableLock);
        auto found = table().find(fd);
        if (found != table().end()) {
            entry = found->second;
            if (entry->closing)
                return fail(Y_FILE_ERROR);
            // From here on acquire turns new calls on this descriptor away, while those already
            // inside keep their entry.
            entry->closing = true;
        }
    }
    if (!entry)
        return close(fd) == 0 ? 0 : fail_errno();
    entry->handle->Closing();
    uint64_t one = 1;
    if (write(entry->wake, &one, sizeof(one)) < 0) {
        // An eventfd write fails only on overflow, which cannot happen here.
    }
    std::lock_guard<std::mutex> locked(gTableLock);
    if (entry->users == 0)
        finish(entry);
    return 0;
}

// The pattern of the calls that take a descriptor: refuse one that is being closed, give a device
// to its driver and anything else to the host.
ssize_t sys_read(int fd, void* buffer, size_t size)
{
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (use.entry)
        return device_transfer(*use.entry, Direction::Read, false, 0, buffer, size);
    ssize_t result = read(fd, buffer, size);
    return result < 0 ? fail_errno() : result;
}

ssize_t sys_write(int fd, const void* buffer, size_t size)
{
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (use.entry)
        return device_transfer(*use.entry, Direction::Write, false, 0, const_cast<void*>(buffer), size);
    ssize_t result = write(fd, buffer, size);
    return result < 0 ? fail_errno() : result;
}

ssize_t sys_read_at(int fd, off_t position, void* buffer, size_t size)
{
    if (position < 0)
        return fail(Y_BAD_VALUE);
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (use.entry)
        return device_transfer(*use.entry, Direction::Read, true, position, buffer, size);
    ssize_t result = pread(fd, buffer, size, position);
    return result < 0 ? fail_errno() : result;
}

ssize_t sys_write_at(int fd, off_t position, const void* buffer, size_t size)
{
    if (position < 0)
        return fail(Y_BAD_VALUE);
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (use.entry)
        return device_transfer(*use.entry, Direction::Write, true, position, const_cast<void*>(buffer), size);
    ssize_t result = pwrite(fd, buffer, size, position);
    return result < 0 ? fail_errno() : result;
}

off_t sys_lseek(int fd, off_t offset, int whence)
{
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (!use.entry) {
        off_t result = lseek(fd, offset, whence);
        return result < 0 ? fail_errno() : result;
    }
    Entry& entry = *use.entry;
    if (entry.handle->IsStream())
        return fail(Y_ESPIPE);
    // Size() is driver code, so it is asked before the table lock is taken.
    off_t size = entry.handle->Size();
    std::lock_guard<std::mutex> locked(gTableLock);
    off_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = entry.position; break;
    case SEEK_END: base = size; break;
    default: return fail(Y_BAD_VALUE);
    }
    // The overflow test comes first, so that the sum is not computed when it would pass INT64_MAX.
    // A result below 0, such as offset -20 from position 10, is refused; one beyond the end is
    // allowed.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return fail(Y_BAD_VALUE);
    entry.position = base + offset;
    return entry.position;
}

// Unlike the other calls this returns the status itself, not -1, and sets errno as well on
// failure.
status_t sys_ioctl(int fd, uint32 op, void* buffer, size_t size)
{
    bool closed;
    Use use(acquire(fd, &closed));
    // An ordinary descriptor has no entry either, so fcntl tells an open file (Y_ENOTTY below)
    // from a number that is not open at all.
    if (closed || (!use.entry && fcntl(fd, F_GETFD) < 0)) {
        errno = Y_FILE_ERROR;
        return Y_FILE_ERROR;
    }
    if (!use.entry) {
        errno = Y_ENOTTY;
        return Y_ENOTTY;
    }
    status_t status = use.entry->handle->Control(op, buffer, size);
    if (status < Y_OK)
        errno = status;
    return status;
}

int sys_fcntl(int fd, int command, long argument)
{
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    switch (command) {
    case Y_F_DUPFD: {
        int copy = fcntl(fd, F_DUPFD_CLOEXEC, argument);
        if (copy < 0)
            return fail_errno();
        if (!use.entry)
            return copy;
        // The copy gets an entry of its own that shares the handle. It owns its number, so closing
        // the copy closes that number and leaves the device open for the original.
        int result = add_entry(use.entry->handle, copy, true);
        if (result >= 0) {
            std::lock_guard<std::mutex> locked(gTableLock);
            table()[copy]->nonBlocking = use.entry->nonBlocking;
        }
        return result;
    }
    case Y_F_GETFD: {
        int flags = fcntl(fd, F_GETFD);
        if (flags < 0)
            return fail_errno();
        return (flags & FD_CLOEXEC) ? Y_FD_CLOEXEC : 0;
    }
    case Y_F_SETFD:
        if (fcntl(fd, F_SETFD, (argument & Y_FD_CLOEXEC) ? FD_CLOEXEC : 0) < 0)
            return fail_errno();
        return 0;
    case Y_F_GETFL: {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0)
            return fail_errno();
        int result = flags & O_ACCMODE;
        bool nonBlocking = (flags & O_NONBLOCK) != 0;
        if (use.entry) {
            std::lock_guard<std::mutex> locked(gTableLock);
            // The host flag may have been set by open_device for waiting in poll, so for a device
            // the answer comes from the entry.
            nonBlocking = use.entry->nonBlocking;
        }
        return result | (nonBlocking ? Y_O_NONBLOCK : 0);
    }
    // Only Y_O_NONBLOCK is taken from the argument; other bits are ignored.
    case Y_F_SETFL: {
        bool nonBlocking = (argument & Y_O_NONBLOCK) != 0;
        if (use.entry) {
            {
                std::lock_guard<std::mutex> locked(gTableLock);
                use.entry->nonBlocking = nonBlocking;
            }
            // The host descriptor must stay non-blocking for such a device, or its reads would
            // block outside poll; changing the entry is enough.
            if (use.entry->handle->WaitsInPoll())
                return 0;
            // A blocking descriptor underneath takes the flag itself.
        }
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0)
            return fail_errno();
        flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return fcntl(fd, F_SETFL, flags) < 0 ? fail_errno() : 0;
    }
    default:
        return fail(Y_BAD_VALUE);
    }
}

namespace {

int stat_path(const char* path, struct stat* info, bool follow)
{
    if (path == nullptr || info == nullptr)
        return fail(Y_BAD_VALUE);
    std::string normalized = path[0] == '/' ? normalize_path(path) : std::string();
    if (!normalized.empty() && is_device_path(normalized)) {
        ensure_published(false);
        // A device-tree path that no driver serves, such as a folder on the way to a node, is
        // looked up on the host below.
        if (DeviceDriver* driver = driver_for(normalized)) {
            status_t status = driver->Stat(normalized, info);
            return status < Y_OK ? fail(status) : 0;
        }
    }
    std::string host = host_path(path, follow ? LeafLink::Followed : LeafLink::Kept);
    int result = follow ? stat(host.c_str(), info) : lstat(host.c_str(), info);
    return result != 0 ? fail_errno() : 0;
}

}   // namespace

int sys_stat(const char* path, struct stat* info)
{
    return stat_path(path, info, true);
}

int sys_lstat(const char* path, struct stat* info)
{
    return stat_path(path, info, false);
}

int sys_fstat(int fd, struct stat* info)
{
    if (info == nullptr)
        return fail(Y_BAD_VALUE);
    bool closed;
    Use use(acquire(fd, &closed));
    if (closed)
        return fail(Y_FILE_ERROR);
    if (fstat(fd, info) != 0)
        return fail_errno();
    if (use.entry) {
        // The host reports whatever lies behind the handle, perhaps a file or a socket, so the
        // type is replaced and only the permission bits are kept.
        info->st_mode = S_IFCHR | (info->st_mode & 0777);
        info->st_size = use.entry->handle->IsStream() ? 0 : use.entry->handle->Size();
    }
    return 0;
}

DIR* sys_opendir(const char* path)
{
    if (path == nullptr) {
        errno = Y_BAD_VALUE;
        return nullptr;
    }
    std::string normalized = path[0] == '/' ? normalize_path(path) : std::string();
    // Done before the host folder is opened, so that the listing already holds newly published
    // nodes.
    if (!normalized.empty() && is_device_path(normalized))
        ensure_published(true);
    DIR* folder = opendir(host_path(path, LeafLink::Followed).c_str());
    if (folder == nullptr)
        errno = status_from_errno(errno);
    return folder;
}

struct dirent* sys_readdir(DIR* folder)
{
    if (folder == nullptr) {
        errno = Y_BAD_VALUE;
        return nullptr;
    }
    int saved = errno;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared first, and the earlier value is put back at the end of the folder.
    errno = 0;
    struct dirent* entry = readdir(folder);
    if (entry == nullptr && errno != 0)
        errno = status_from_errno(errno);
    else if (entry == nullptr)
        errno = saved;
    return entry;
}

void sys_rewinddir(DIR* folder)
{
    if (folder != nullptr)
        rewinddir(folder);
}

int sys_closedir(DIR* folder)
{
    if (folder == nullptr)
        return fail(Y_BAD_VALUE);
    return closedir(folder) == 0 ? 0 : fail_errno();
}

namespace {

// Entries of the dev tree belong to the drivers.
bool refused_in_dev(const char* path)
{
    return path != nullptr && path[0] == '/' && is_device_path(normalize_path(path));
}

}   // namespace

int sys_mkdir(const char* path, mode_t permissions)
{
    if (path == nullptr)
        return fail(Y_BAD_VALUE);
    if (refused_in_dev(path))
        return fail(Y_NOT_ALLOWED);
    return mkdir(host_path(path).c_str(), permissions) == 0 ? 0 : fail_errno();
}

int sys_unlink(const char* path)
{
    if (path == nullptr)
        return fail(Y_BAD_VALUE);
    if (refused_in_dev(path)) {
        std::string normalized = normalize_path(path);
        DeviceDriver* driver = device_driver_for(normalized);
        status_t status = driver != nullptr ? driver->Unlink(normalized) : Y_ENTRY_NOT_FOUND;
        return status < Y_OK ? fail(status) : 0;
    }
    return unlink(host_path(path).c_str()) == 0 ? 0 : fail_errno();
}

int sys_rename(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return fail(Y_BAD_VALUE);
    // Either end in the device tree is enough to refuse, so nothing can be moved in or out of it.
    if (refused_in_dev(from) || refused_in_dev(to))
        return fail(Y_NOT_ALLOWED);
    return rename(host_path(from).c_str(), host_path(to).c_str()) == 0 ? 0 : fail_errno();
}

// Returns 1 when ready, 0 when the time is up and -1 on an error. The timeout is in microseconds;
// a negative one or Y_INFINITE_TIMEOUT waits without limit, and 0 just looks once.
int sys_wait_ready(int fd, bool forWriting, bigtime_t timeout)
{
    bool closed;
    Use use(acquire(fd, &closed));
    // poll would report a descriptor that is not open as an event, which would count as ready
    // below, so it is caught here.
    if (closed || fcntl(fd, F_GETFD) < 0)
        return fail(Y_FILE_ERROR);
    short events = forWriting ? POLLOUT : POLLIN;
    struct pollfd fds[3] = {{fd, events, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    int count = 1;
    if (use.entry) {
        fds[0].fd = use.entry->handle->FD();
        fds[1].fd = use.entry->wake;
        fds[2].fd = use.entry->handle->WakeFD();
        count = 3;
    }
    bool forever = timeout < 0 || timeout == Y_INFINITE_TIMEOUT;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int wait = -1;
        if (!forever) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            bigtime_t passed = (now.tv_sec - start.tv_sec) * 1000000LL + (now.tv_nsec - start.tv_nsec) / 1000;
            // Measured from the start each time round, so that interrupting signals do not
            // lengthen the wait.
            bigtime_t left = timeout - passed;
            if (left < 0)
                left = 0;
            // poll counts in milliseconds. Rounding up, 1500 microseconds become 2 ms; rounding
            // down would return before the time was up.
            wait = int(std::min<bigtime_t>((left + 999) / 1000, 1 << 30));
        }
        int result = poll(fds, count, wait);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return fail_errno();
        if (use.entry) {
            std::lock_guard<std::mutex> locked(gTableLock);
            if (use.entry->closing)
                return fail(Y_FILE_ERROR);
        }
        if (result == 0)
            return 0;
        // Any event counts, including a hang-up or error on the descriptor, so that the caller
        // goes on to read or write and learns the details there.
        if (fds[0].revents != 0 || (count == 3 && fds[2].revents != 0))
            return 1;
    }
}

bool sys_is_device(int fd)
{
    std::lock_guard<std::mutex> locked(gTableLock);
    auto found = table().find(fd);
    return found != table().end() && !found->second->closing;
}
