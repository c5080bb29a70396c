// The volume table: the boot volume (the root's boot folder), volumes that the
// simulated drivers mount (folders inside the root), and the host's own file
// systems for files outside every volume.
//
// Mounted volumes are listed in a small text file in the storage folder,
// rewritten whole (temporary file + rename) under an flock, so every process
// sees the same table and watchers can follow it with inotify.

#include "FsInfo.h"
#include "StoragePrivate.h"

#include <ground/SaveFile.h>

#include <VolumeNames.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "RootMapping.h"

namespace storage {

namespace {

constexpr uint32 kBootFlags = kVolumeAttributes | kVolumeMime | kVolumeQueries | kVolumePersistent;

// The volume table as last read. Never destroyed: the node monitor's
// thread reads it while the process exits and its statics are destroyed.
struct VolumeTable {
    std::mutex lock;
    std::vector<VolumeInfo> volumes;   // mounted volumes other than boot
    struct timespec time = {0, 0};
    ino_t ino = 0;
    off_t size = -1;
    std::string root;
};

VolumeTable& cached_table()
{
    static VolumeTable* sTable = new VolumeTable;
    return *sTable;
}

VolumeInfo boot_volume()
{
    VolumeInfo info;
    info.device = Y_BOOT_DEVICE;
    info.root = join_path(root_mapping::root(), "boot");
    info.name = "Verdan";
    info.fsName = "vfs";
    info.flags = kBootFlags;
    info.database = join_path(storage_dir(), "boot.db");
    // The root and its boot folder are made by the launcher (or a test).
    struct stat st;
    info.linuxDev = stat(info.root.c_str(), &st) == 0 ? st.st_dev : 0;
    struct statvfs vfs;
    if (statvfs(info.root.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0)
        info.flags |= kVolumeReadOnly;
    return info;
}

std::string escape_field(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\t' || c == '\n' || c == '\\') {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\%03o", (unsigned char)c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape_field(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (size_t k = 1; ok && k <= 3; k++) {
                if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7')
                    ok = false;
                else
                    v = v * 8 + (s[i + k] - '0');
            }
            if (ok) {
                out += (char)v;
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::vector<VolumeInfo> parse_table(const std::string& text)
{
    std::vector<VolumeInfo> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t i = 0;
        while (true) {
            size_t j = line.find('\t', i);
            f.push_back(unescape_field(line.substr(i, j == std::string::npos ? std::string::npos : j - i)));
            if (j == std::string::npos)
                break;
            i = j + 1;
        }
        if (f.size() != 7 && f.size() != 8)
            continue;
        VolumeInfo v;
        char* end = nullptr;
        long dev = strtol(f[0].c_str(), &end, 10);
        if (*end != '\0' || dev <= (long)Y_BOOT_DEVICE || dev >= Y_HOST_DEVICE_BIT)
            continue;
        v.device = (dev_t)dev;
        v.flags = (uint32)strtoul(f[1].c_str(), nullptr, 10);
        v.name = f[2];
        v.fsName = f[3];
        v.root = f[4];
        v.devicePath = f[5];
        v.database = f[6];
        if (f.size() == 8) {
            long port = -1, pid = -1;
            unsigned long long start = 0;
            if (sscanf(f[7].c_str(), "%ld,%ld,%llu", &port, &pid, &start) != 3 || port < 0 || pid <= 0)
                continue;
            v.serverPort = (int32)port;
            v.serverPid = (int32)pid;
            v.serverStart = start;
            // A served volume whose server is gone (a machine that was
            // stopped hard) is no volume any more.
            if (process_start_time(v.serverPid) != v.serverStart)
                continue;
            // Reached through the machine's mount namespace.
            v.root = machine_view_of(v.root);
        }
        struct stat st;
        if (stat(v.root.c_str(), &st) == 0) {
            v.linuxDev = st.st_dev;
        } else if (v.serverPort >= 0) {
            // A served volume whose folder cannot be looked at (its file
            // server ended, or answers only errors as its medium went) is
            // still mounted until its mount server takes it out of the
            // table. Read as gone, watchers would hear of an unmount that
            // has not happened, and the next change of the table would
            // write it out of the table under its server. No path is on it.
            v.linuxDev = 0;
        } else {
            // A volume of folders whose folder is gone.
            continue;
        }
        out.push_back(v);
    }
    return out;
}

std::string format_table(const std::vector<VolumeInfo>& table)
{
    std::string text;
    for (const VolumeInfo& v : table) {
        // A served volume's folder is kept as the root's own path, whatever
        // view this process reaches it through.
        std::string root = v.serverPort >= 0 ? root_mapping::root() + unmap_system_path(v.root) : v.root;
        text += std::to_string((long)v.device) + "\t" + std::to_string(v.flags) + "\t"
            + escape_field(v.name) + "\t" + escape_field(v.fsName) + "\t" + escape_field(root)
            + "\t" + escape_field(v.devicePath) + "\t" + escape_field(v.database);
        if (v.serverPort >= 0)
            text += "\t" + std::to_string((long)v.serverPort) + "," + std::to_string((long)v.serverPid) + ","
                + std::to_string((unsigned long long)v.serverStart);
        text += "\n";
    }
    return text;
}

std::string read_file(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    fclose(f);
    return text;
}

// Caller holds the table's lock.
void reload_table_locked()
{
    VolumeTable& t = cached_table();
    std::string path = volume_table_path();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        t.volumes.clear();
        t.size = -1;
        t.root = root_mapping::root();
        return;
    }
    if (t.root == root_mapping::root() && st.st_ino == t.ino && st.st_size == t.size
        && st.st_mtim.tv_sec == t.time.tv_sec && st.st_mtim.tv_nsec == t.time.tv_nsec)
        return;
    t.volumes = parse_table(read_file(path));
    t.ino = st.st_ino;
    t.size = st.st_size;
    t.time = st.st_mtim;
    t.root = root_mapping::root();
}

bool host_device_for(uint64 linuxDev, dev_t* device)
{
    unsigned int ma = major(linuxDev);
    unsigned int mi = minor(linuxDev);
    if (ma > 0x3FF || mi > 0xFFFFF)
        return false;
    *device = (dev_t)(Y_HOST_DEVICE_BIT | (ma << 20) | mi);
    return true;
}

// Mount point of a host file system, from the process's mount table.
std::string host_mount_root_uncached(const std::string& text, uint64 linuxDev)
{
    std::istringstream in(text);
    std::string line;
    std::string best;
    char want[32];
    snprintf(want, sizeof(want), "%u:%u", major(linuxDev), minor(linuxDev));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devField, rootField, mountPoint;
        fields >> id >> parent >> devField >> rootField >> mountPoint;
        if (devField != want)
            continue;
        std::string decoded = unescape_field(mountPoint);
        struct stat st;
        if (stat(decoded.c_str(), &st) == 0 && st.st_dev == linuxDev) {
            if (best.empty() || decoded.size() < best.size())
                best = decoded;
        }
    }
    return best.empty() ? std::string("/") : best;
}

// Every node open asks for its volume, so the answers are kept until the
// mount table changes, which the kernel tells by POLLPRI on an open
// mountinfo that has been read to its end.
// Never destroyed, as the volume table.
struct MountTable {
    std::mutex lock;
    int fd = -1;
    std::string text;
    std::vector<std::pair<uint64, std::string>> roots;
};

MountTable& mounts()
{
    static MountTable* sMounts = new MountTable;
    return *sMounts;
}

bool read_mount_table_locked()
{
    MountTable& m = mounts();
    if (m.fd < 0)
        m.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m.fd < 0 || lseek(m.fd, 0, SEEK_SET) != 0)
        return false;
    m.text.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(m.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        m.text.append(buf, (size_t)n);
    }
    m.roots.clear();
    return true;
}

std::string host_mount_root(uint64 linuxDev)
{
    MountTable& m = mounts();
    std::lock_guard<std::mutex> lock(m.lock);
    struct pollfd p = {m.fd, POLLPRI, 0};
    bool current = m.fd >= 0 && poll(&p, 1, 0) == 0;
    if (!current && !read_mount_table_locked())
        return host_mount_root_uncached(read_file("/proc/self/mountinfo"), linuxDev);
    for (const auto& known : m.roots)
        if (known.first == linuxDev)
            return known.second;
    std::string root = host_mount_root_uncached(m.text, linuxDev);
    m.roots.emplace_back(linuxDev, root);
    return root;
}

VolumeInfo host_volume(dev_t device, uint64 linuxDev, const std::string& root)
{
    VolumeInfo info;
    info.device = device;
    info.host = true;
    info.linuxDev = linuxDev;
    info.root = root;
    info.name = root == "/" ? std::string("host") : leaf_of(root);
    info.fsName = "host";
    info.flags = kVolumeAttributes | kVolumeMime;
    char db[64];
    snprintf(db, sizeof(db), "host-%u-%u.db", major(linuxDev), minor(linuxDev));
    info.database = join_path(storage_dir(), db);
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0)
        info.flags |= kVolumeReadOnly;
    return info;
}

bool inside(const std::string& path, const std::string& root)
{
    if (root == "/")
        return true;
    return path.compare(0, root.size(), root) == 0
        && (path.size() == root.size() || path[root.size()] == '/');
}

} // namespace

uint64 process_start_time(int32 pid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
    std::string text = read_file(path);
    // "pid (name) state ppid ...": the name may hold anything, even ')'.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Fields 3 to 22 after the name; the start time is the 22nd.
    for (int i = 3; i <= 22; i++) {
        if (!(fields >> field))
            return 0;
        if (i == 3 && field == "Z")
            return 0;
    }
    return strtoull(field.c_str(), nullptr, 10);
}

std::string volume_table_path()
{
    return join_path(storage_dir(), "volumes");
}

status_t volume_for_host_path(const std::string& hostPath, uint64 linuxDev, VolumeInfo* info)
{
    VolumeInfo boot = boot_volume();
    const VolumeInfo* best = nullptr;
    std::lock_guard<std::mutex> lock(cached_table().lock);
    reload_table_locked();
    if (boot.linuxDev == linuxDev && inside(hostPath, boot.root))
        best = &boot;
    for (const VolumeInfo& v : cached_table().volumes) {
        if (v.linuxDev == linuxDev && inside(hostPath, v.root)
            && (best == nullptr || v.root.size() > best->root.size()))
            best = &v;
    }
    if (best != nullptr) {
        *info = *best;
        return Y_OK;
    }
    dev_t device;
    if (!host_device_for(linuxDev, &device))
        return Y_UNSUPPORTED;
    *info = host_volume(device, linuxDev, host_mount_root(linuxDev));
    return Y_OK;
}

status_t volume_for_device(dev_t device, VolumeInfo* info)
{
    if (device == Y_BOOT_DEVICE) {
        *info = boot_volume();
        return Y_OK;
    }
    if ((device & Y_HOST_DEVICE_BIT) != 0 && device > 0) {
        uint64 linuxDev = makedev((device >> 20) & 0x3FF, device & 0xFFFFF);
        std::string root = host_mount_root(linuxDev);
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || st.st_dev != linuxDev)
            return Y_BAD_VALUE;
        *info = host_volume(device, linuxDev, root);
        return Y_OK;
    }
    std::lock_guard<std::mutex> lock(cached_table().lock);
    reload_table_locked();
    for (const VolumeInfo& v : cached_table().volumes) {
        if (v.device == device) {
            *info = v;
            return Y_OK;
        }
    }
    return Y_BAD_VALUE;
}

std::vector<VolumeInfo> mounted_volumes()
{
    std::vector<VolumeInfo> out;
    out.push_back(boot_volume());
    std::lock_guard<std::mutex> lock(cached_table().lock);
    reload_table_locked();
    const std::vector<VolumeInfo>& volumes = cached_table().volumes;
    out.insert(out.end(), volumes.begin(), volumes.end());
    return out;
}

namespace {

// Runs `change` on the table under an exclusive flock and writes it back.
status_t change_table(const std::function<status_t(std::vector<VolumeInfo>&)>& change)
{
    std::string path = volume_table_path();
    std::string lockPath = path + ".lock";
    status_t made = ensure_storage_dir();
    if (made != Y_OK)
        return made;
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0)
        return status_from_errno(errno);
    flock(lockFd, LOCK_EX);
    std::vector<VolumeInfo> table = parse_table(read_file(path));
    status_t status = change(table);
    if (status == Y_OK) {
        // Every team maps the paths under a mount point into the root.
        std::vector<std::string> names;
        std::string root = root_mapping::root();
        for (const VolumeInfo& v : table) {
            std::string inRoot = unmap_system_path(v.root);
            if (v.serverPort >= 0 && inRoot.size() > 1 && inRoot.find('/', 1) == std::string::npos)
                names.push_back(inRoot.substr(1));
        }
        write_mount_point_names(names);
    }
    if (status == Y_OK)
        status = save_file_whole(path, format_table(table), 0666);
    flock(lockFd, LOCK_UN);
    close(lockFd);
    std::lock_guard<std::mutex> lock(cached_table().lock);
    cached_table().size = -1;   // force a reload
    return status;
}

} // namespace

} // namespace storage

using namespace storage;

status_t fs_mount_volume(const char* where, const char* name, uint32 flags, dev_t* device)
{
    if (where == nullptr || name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr)
        return Y_BAD_VALUE;
    std::string root = host_path(where);
    struct stat st;
    if (stat(root.c_str(), &st) != 0)
        return status_from_errno(errno);
    if (!S_ISDIR(st.st_mode))
        return Y_NOT_A_DIRECTORY;
    dev_t newDevice = -1;
    status_t status = change_table([&](std::vector<VolumeInfo>& table) -> status_t {
        VolumeInfo boot = boot_volume();
        if (root == boot.root)
            return Y_BUSY;
        dev_t next = Y_BOOT_DEVICE + 1;
        for (const VolumeInfo& v : table) {
            if (v.root == root)
                return Y_BUSY;
            if (v.device >= next)
                next = v.device + 1;
        }
        VolumeInfo v;
        v.device = next;
        uint32 own = 0;
        if (flags & Y_FS_IS_READONLY) own |= kVolumeReadOnly;
        if (flags & Y_FS_IS_REMOVABLE) own |= kVolumeRemovable;
        if (flags & Y_FS_IS_PERSISTENT) own |= kVolumePersistent;
        if (flags & Y_FS_HAS_ATTR) own |= kVolumeAttributes;
        if (flags & Y_FS_HAS_MIME) own |= kVolumeMime;
        if (flags & Y_FS_HAS_QUERY) own |= kVolumeQueries | kVolumeAttributes;
        v.flags = own;
        v.name = name;
        v.fsName = "vfs";
        v.root = root;
        // Named after the folder, so a volume mounted again finds its attributes.
        uint64 hash = 1469598103934665603ULL;
        for (unsigned char c : root)
            hash = (hash ^ c) * 1099511628211ULL;
        char db[40];
        snprintf(db, sizeof(db), "volume-%016llx.db", (unsigned long long)hash);
        v.database = join_path(storage_dir(), db);
        table.push_back(v);
        newDevice = next;
        return Y_OK;
    });
    if (status == Y_OK && device != nullptr)
        *device = newDevice;
    return status;
}

status_t fs_unmount_volume(dev_t device)
{
    if (device == Y_BOOT_DEVICE)
        return Y_NOT_ALLOWED;
    return change_table([&](std::vector<VolumeInfo>& table) -> status_t {
        for (size_t i = 0; i < table.size(); i++) {
            if (table[i].device == device) {
                table.erase(table.begin() + i);
                return Y_OK;
            }
        }
        return Y_BAD_VALUE;
    });
}

namespace storage {

status_t register_served_volume(VolumeInfo info, dev_t* device)
{
    if (info.serverPort < 0 || info.name.empty())
        return Y_BAD_VALUE;
    dev_t newDevice = -1;
    status_t status = change_table([&](std::vector<VolumeInfo>& table) -> status_t {
        dev_t next = Y_BOOT_DEVICE + 1;
        std::string wanted = unmap_system_path(info.root);
        for (const VolumeInfo& v : table) {
            if (unmap_system_path(v.root) == wanted)
                return Y_BUSY;
            if (v.device >= next)
                next = v.device + 1;
        }
        info.device = next;
        table.push_back(info);
        newDevice = next;
        return Y_OK;
    });
    if (status == Y_OK && device != nullptr)
        *device = newDevice;
    return status;
}

status_t mark_volume_leaving(dev_t device, bool leaving)
{
    return change_table([&](std::vector<VolumeInfo>& table) -> status_t {
        for (VolumeInfo& v : table) {
            if (v.device == device) {
                v.flags = leaving ? v.flags | kVolumeLeaving : v.flags & ~uint32(kVolumeLeaving);
                return Y_OK;
            }
        }
        return Y_BAD_VALUE;
    });
}

bool is_volume_store_name(std::string_view leaf)
{
    return leaf == kYfsStoreName || leaf == kYfsValuesName || leaf == kYfsStoreTemporaryName;
}

bool is_volume_store(const std::string& hostPath)
{
    if (!is_volume_store_name(leaf_of(hostPath)))
        return false;
    VolumeInfo volume;
    return volume_at_folder(parent_of(hostPath), &volume) == Y_OK && volume.serverPort >= 0
        && (volume.flags & kVolumeAttributes) != 0;
}

status_t volume_at_folder(const std::string& hostFolder, VolumeInfo* info)
{
    std::string wanted = unmap_system_path(hostFolder);
    for (const VolumeInfo& v : mounted_volumes()) {
        if (v.device != Y_BOOT_DEVICE && unmap_system_path(v.root) == wanted) {
            *info = v;
            return Y_OK;
        }
    }
    return Y_BAD_VALUE;
}

} // namespace storage
