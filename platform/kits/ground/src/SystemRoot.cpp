// The system root and the mapping of the system's absolute paths into it.

#include "ground/SystemRoot.h"
#include "ground/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// System prefixes and where they live below the root.
struct Prefix {
    const char* system;
    const char* inRoot;
};
const Prefix kPrefixes[] = {
    {"/boot", "/boot"},
    {"/dev", "/dev"},
    {"/pnp", "/pnp"},
    {"/etc", "/boot/verdan/etc"},
    {"/system", "/boot/verdan/system"},
    {"/var", "/boot/var"},
    // "/tmp" stays the host's: host programs, build trees and test folders
    // live there, and the system's own temporary folder is /boot/var/tmp.
};

// Makes the folders of the path past its first `from` characters (those
// stand already, or must not be made); the last gets `mode`.
status_t make_folders_from(const std::string& path, size_t from, mode_t mode)
{
    size_t pos = from;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string partial = path.substr(0, pos);
        if (partial.size() <= from)
            continue;
        if (mkdir(partial.c_str(), pos == std::string::npos ? mode : 0755) != 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return status_from_errno(errno);
    return S_ISDIR(info.st_mode) ? Y_OK : Y_NOT_A_DIRECTORY;
}

const Prefix* prefix_of(const std::string& normal)
{
    for (const Prefix& p : kPrefixes) {
        size_t n = strlen(p.system);
        if (normal.compare(0, n, p.system) == 0 && (normal.size() == n || normal[n] == '/'))
            return &p;
    }
    return nullptr;
}

}   // namespace

std::string normalize_path(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? std::string("/") : out;
}

const std::string& system_root()
{
    // Never destroyed: threads that outlive main (the kernel watcher) ask
    // for the root while the process exits.
    static std::mutex& lock = *new std::mutex;
    static std::string& cachedFor = *new std::string;
    static std::string& root = *new std::string;
    std::lock_guard<std::mutex> guard(lock);
    // The usual case, asked on every path the kits resolve: the same root.
    if (const char* e = getenv("VERDAN_ROOT"); e && *e && !root.empty() && cachedFor == e)
        return root;
    std::string wanted;
    if (const char* e = getenv("VERDAN_ROOT"); e && *e) {
        wanted = e;
    } else if (const char* x = getenv("XDG_DATA_HOME"); x && *x) {
        wanted = std::string(x) + "/verdan";
    } else if (const char* h = getenv("HOME"); h && *h) {
        wanted = std::string(h) + "/.local/share/verdan";
    } else {
        wanted = "/tmp/verdan-" + std::to_string(getuid());
    }
    if (wanted == cachedFor && !root.empty())
        return root;
    cachedFor = wanted;
    std::string absolute = wanted;
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            absolute = std::string(cwd) + "/" + absolute;
    }
    absolute = normalize_path(absolute);
    // A new root is open to its owner only: it holds the user's files, their
    // attributes and the kernel's socket.
    if (make_folders_from(absolute, 0, 0700) != Y_OK) {
        root.clear();
        return root;
    }
    // Another user's folder is never used as a root (its owner could read
    // and change everything in it), and nothing is made in it; a root of
    // our own that others may write into is closed up like a new one (one
    // the owner opened for reading, as for a mail server's maildir, stays).
    struct stat info;
    if (stat(absolute.c_str(), &info) != 0 || info.st_uid != geteuid()) {
        static bool& said = *new bool(false);
        if (!said) {
            said = true;
            fprintf(stderr, "libground: not using the system root \"%s\": it belongs to another user\n",
                absolute.c_str());
        }
        root.clear();
        return root;
    }
    if ((info.st_mode & 022) != 0)
        chmod(absolute.c_str(), 0700);
    char real[PATH_MAX];
    root = realpath(absolute.c_str(), real) ? real : absolute;
    // The folders every program expects on the boot volume.
    for (const char* sub : {"/boot/home", "/boot/var/tmp", "/dev"})
        make_folders_from(root + sub, root.size(), 0755);
    return root;
}

status_t make_folders(const std::string& hostPath, unsigned mode)
{
    // The links on the way lead where the system means them, never out of
    // the root from a mounted volume; the folders are made past them.
    std::string path;
    if (status_t status = resolve_in_root(normalize_path(hostPath), LeafLink::Followed, &path); status != Y_OK)
        return status;
    // The root and what lies above it are never made here.
    size_t from = 0;
    const std::string& root = system_root();
    if (!root.empty() && path.compare(0, root.size(), root) == 0
        && (path.size() == root.size() || path[root.size()] == '/'))
        from = root.size();
    return make_folders_from(path, from, mode);
}

namespace {

std::string mount_point_file(const std::string& root)
{
    return root + "/.mounts";
}

// The first part of a normalised absolute path ("/disk/a" -> "disk").
std::string first_part(const std::string& normal)
{
    size_t slash = normal.find('/', 1);
    return normal.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
}

struct MountPointCache {
    std::mutex lock;
    std::string root;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime = {0, 0};
    std::vector<std::string> names;
};

MountPointCache& mount_points()
{
    static MountPointCache* cache = new MountPointCache;   // never destroyed
    return *cache;
}

// The kernel service's pid and whether this process shares its mount
// namespace, from the service's notes in the root.
struct MachineView {
    std::mutex lock;
    std::string root;
    struct timespec mtime = {0, 0};
    ino_t noteIno = 0;
    std::string prefix;   // "" inside the namespace, else "/proc/<pid>/root"
    bool known = false;
};

MachineView& machine_view()
{
    static MachineView* view = new MachineView;   // never destroyed
    return *view;
}

std::string read_small_file(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "re");
    if (f == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1 << 20))
        text.append(buffer, n);
    fclose(f);
    return text;
}

}   // namespace

bool is_mount_point_name(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const std::string& root = system_root();
    if (root.empty())
        return false;
    MountPointCache& cache = mount_points();
    struct stat st;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (stat(mount_point_file(root).c_str(), &st) != 0) {
        cache.names.clear();
        cache.size = -1;
        return false;
    }
    if (cache.root != root || cache.ino != st.st_ino || cache.size != st.st_size
        || cache.mtime.tv_sec != st.st_mtim.tv_sec || cache.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        cache.root = root;
        cache.ino = st.st_ino;
        cache.size = st.st_size;
        cache.mtime = st.st_mtim;
        cache.names.clear();
        std::string text = read_small_file(mount_point_file(root));
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                cache.names.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const std::string& known : cache.names)
        if (known == name)
            return true;
    return false;
}

status_t write_mount_point_names(const std::vector<std::string>& names)
{
    const std::string& root = system_root();
    if (root.empty())
        return Y_NO_INIT;
    std::string text;
    for (const std::string& name : names) {
        if (name.empty() || name.find('/') != std::string::npos || name.find('\n') != std::string::npos)
            return Y_BAD_VALUE;
        text += name + "\n";
    }
    return save_file_whole(mount_point_file(root), text, 0666);
}

std::string machine_view_of(const std::string& hostPathInRoot)
{
    const std::string& root = system_root();
    if (root.empty())
        return hostPathInRoot;
    MachineView& view = machine_view();
    std::string note = root + "/.kernel/namespace";
    std::string record = root + "/.kernel/tables";
    struct stat st;
    std::lock_guard<std::mutex> guard(view.lock);
    if (stat(record.c_str(), &st) != 0) {
        view.known = false;
        return hostPathInRoot;
    }
    struct stat noteSt;
    ino_t noteIno = stat(note.c_str(), &noteSt) == 0 ? noteSt.st_ino : 0;
    // The record changes with every team; the service's pid only with a new
    // service, which writes a new namespace note too.
    if (!view.known || view.root != root || view.noteIno != noteIno) {
        view.root = root;
        view.noteIno = noteIno;
        view.prefix.clear();
        view.known = true;
        std::string text = read_small_file(record);
        long pid = 0;
        if (noteIno != 0 && sscanf(text.c_str(), "service %ld", &pid) == 1 && pid > 0) {
            char own[64];
            snprintf(own, sizeof own, "/proc/%ld/ns/mnt", pid);
            struct stat theirs, mine;
            unsigned long long recorded = strtoull(read_small_file(note).c_str(), nullptr, 10);
            if (stat(own, &theirs) == 0 && theirs.st_ino == recorded && stat("/proc/self/ns/mnt", &mine) == 0
                && mine.st_ino != theirs.st_ino)
                view.prefix = "/proc/" + std::to_string(pid) + "/root";
        }
    }
    return view.prefix + hostPathInRoot;
}

bool is_system_path(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::string normal = normalize_path(path);
    return prefix_of(normal) != nullptr || (normal.size() > 1 && is_mount_point_name(first_part(normal)));
}

std::string map_system_path(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    std::string normal = normalize_path(path);
    const Prefix* p = prefix_of(normal);
    if (!p) {
        if (normal.size() <= 1 || !is_mount_point_name(first_part(normal)))
            return path;
        const std::string& root = system_root();
        if (root.empty())
            return path;
        return machine_view_of(root + normal);
    }
    const std::string& root = system_root();
    if (root.empty())
        return path;
    // A host path inside the root (a root under /var, say) is already mapped.
    if (normal.compare(0, root.size(), root) == 0 && (normal.size() == root.size() || normal[root.size()] == '/'))
        return path;
    return root + p->inRoot + normal.substr(strlen(p->system));
}

std::string unmap_system_path(const std::string& viewPath)
{
    const std::string& root = system_root();
    // A path through the kernel service's view is the root's own.
    std::string hostPath = viewPath;
    if (viewPath.compare(0, 6, "/proc/") == 0) {
        size_t end = viewPath.find("/root/", 6);
        if (end != std::string::npos && end > 6
            && viewPath.find_first_not_of("0123456789", 6) == end
            && viewPath.compare(end + 5, root.size(), root) == 0)
            hostPath = viewPath.substr(end + 5);
    }
    if (root.empty() || hostPath.compare(0, root.size(), root) != 0)
        return viewPath;
    if (hostPath.size() > root.size() && hostPath[root.size()] != '/')
        return viewPath;
    std::string inRoot = normalize_path(hostPath.substr(root.size()));
    // The longest matching place wins ("/boot/verdan/etc" is "/etc").
    const Prefix* best = nullptr;
    size_t bestLength = 0;
    for (const Prefix& p : kPrefixes) {
        size_t n = strlen(p.inRoot);
        if (inRoot.compare(0, n, p.inRoot) == 0 && (inRoot.size() == n || inRoot[n] == '/') && n > bestLength) {
            best = &p;
            bestLength = n;
        }
    }
    if (!best)
        return inRoot;
    return std::string(best->system) + inRoot.substr(bestLength);
}

namespace {

// The host's own limit on links met along one path.
constexpr int kMaxLinks = 40;

// The length of the part of a normalised host path that stands for the
// root's top: the root itself, or its view through the kernel service
// ("/proc/<pid>/root<root>"); 0 for a path outside the root.
size_t root_top_length(const std::string& path, const std::string& root)
{
    auto rootAt = [&](size_t at) {
        return path.compare(at, root.size(), root) == 0
            && (path.size() == at + root.size() || path[at + root.size()] == '/');
    };
    if (root.empty())
        return 0;
    if (rootAt(0))
        return root.size();
    if (path.compare(0, 6, "/proc/") != 0)
        return 0;
    size_t end = path.find('/', 6);
    if (end == std::string::npos || end == 6 || path.find_first_not_of("0123456789", 6) != end
        || path.compare(end, 6, "/root/") != 0 || !rootAt(end + 5))
        return 0;
    return end + 5 + root.size();
}

// Whether the host meets no link along the path below its top (nor at its
// end when that is followed): one look-up, all that most paths take. A path
// the host cannot look up at all (a part missing, no right to search) is
// left to fail, or be made, as it is.
bool free_of_links(const std::string& path, size_t top, const std::string& root, LeafLink leaf)
{
    if (path.size() <= top + 1)
        return true;
    struct open_how how = {};
    how.flags = O_PATH | O_CLOEXEC | (leaf == LeafLink::Kept ? O_NOFOLLOW : 0);
    how.resolve = RESOLVE_NO_SYMLINKS;
    // The root's own path has no links (it is the real path); a view's top
    // is a link of /proc, opened first.
    int topFd = AT_FDCWD;
    const char* below = path.c_str();
    if (top != root.size()) {
        topFd = open(path.substr(0, top).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (topFd < 0)
            return true;
        below = path.c_str() + top + 1;
    }
    long fd = syscall(SYS_openat2, topFd, below, &how, sizeof how);
    int error = errno;
    if (topFd != AT_FDCWD)
        close(topFd);
    if (fd >= 0) {
        close(int(fd));
        return true;
    }
    // ELOOP: a link on the way. A kernel without openat2 (or a filter that
    // forbids it) leaves the walk below to find out.
    return error != ELOOP && error != ENOSYS && error != EINVAL && error != E2BIG && error != EPERM;
}

// Whether an absolute path is normalised already: no empty, "." or ".."
// part, no trailing slash (most paths are, and are taken as they stand).
bool is_normal(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return false;
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] != '/')
            continue;
        size_t end = path.find('/', i + 1);
        std::string_view part = std::string_view(path).substr(i + 1, (end == std::string::npos ? path.size() : end) - i - 1);
        if ((part.empty() && path.size() > 1) || part == "." || part == "..")
            return false;
    }
    return true;
}

void push_parts_front(std::deque<std::string>& todo, std::string_view path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string_view::npos)
            j = path.size();
        if (j > i)
            parts.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

std::string with_rest(std::string path, const std::deque<std::string>& rest)
{
    for (const std::string& part : rest)
        path += "/" + part;
    return path;
}

// The walk behind resolve_in_root, one part at a time, for a path the host
// would meet a link on.
status_t walk_in_root(const std::string& path, size_t top, LeafLink leaf, std::string* resolved)
{
    const std::string& root = system_root();
    std::deque<std::string> todo;
    push_parts_front(todo, std::string_view(path).substr(top));
    std::string at = path.substr(0, top);
    // `at` is the system's "/", come to through a link: only the system's
    // own folders and the mount points stand there.
    bool atSystemTop = false;
    int links = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            if (at.size() > top)
                at.erase(at.rfind('/'));
            atSystemTop = at.size() <= top;
            continue;
        }
        if (atSystemTop) {
            std::string system = "/" + part;
            if (!is_system_path(system))
                return Y_ENTRY_NOT_FOUND;
            std::string mapped = map_system_path(system);
            size_t mappedTop = root_top_length(mapped, root);
            if (mappedTop == 0)
                return Y_ENTRY_NOT_FOUND;
            // The mapped folders are walked like any others.
            push_parts_front(todo, std::string_view(mapped).substr(mappedTop));
            at = mapped.substr(0, mappedTop);
            top = mappedTop;
            atSystemTop = false;
            continue;
        }
        std::string next = at + "/" + part;
        if (todo.empty() && leaf == LeafLink::Kept) {
            at = std::move(next);
            break;
        }
        char target[PATH_MAX];
        ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
        if (n < 0) {
            at = std::move(next);
            if (errno == EINVAL)
                continue;   // no link
            break;   // missing or unreadable: the host refuses, or makes, the rest
        }
        if (++links > kMaxLinks)
            return Y_LINK_LIMIT;
        std::string text(target, size_t(n));
        if (text[0] != '/') {
            push_parts_front(todo, text);   // from the link's folder, `at`
            continue;
        }
        if (size_t textTop = root_top_length(normalize_path(text), root); textTop != 0) {
            // A host path into the root is walked there like the rest.
            std::string normal = normalize_path(text);
            push_parts_front(todo, std::string_view(normal).substr(textTop));
            at = normal.substr(0, textTop);
            top = textTop;
            continue;
        }
        if (!is_system_path(text)) {
            // A host file: the root's own links lead there, a medium's never.
            std::string folder = at.size() > top ? first_part(at.substr(top)) : std::string();
            if (is_mount_point_name(folder))
                return Y_ENTRY_NOT_FOUND;
            *resolved = normalize_path(with_rest(text, todo));
            return Y_OK;
        }
        push_parts_front(todo, normalize_path(text));
        at.erase(top);
        atSystemTop = true;
    }
    if (atSystemTop)
        return Y_ENTRY_NOT_FOUND;   // the system's "/" is no folder of the host's
    *resolved = with_rest(std::move(at), todo);
    return Y_OK;
}

}   // namespace

status_t resolve_in_root(const std::string& hostPath, LeafLink leaf, std::string* resolved)
{
    if (hostPath.empty() || hostPath[0] != '/') {
        *resolved = hostPath;
        return Y_OK;
    }
    std::string normal = is_normal(hostPath) ? hostPath : normalize_path(hostPath);
    const std::string& root = system_root();
    size_t top = root_top_length(normal, root);
    if (top == 0 || free_of_links(normal, top, root, leaf)) {
        *resolved = top == 0 ? hostPath : std::move(normal);
        return Y_OK;
    }
    return walk_in_root(normal, top, leaf, resolved);
}

status_t map_path_in_root(const std::string& path, LeafLink leaf, std::string* hostPath)
{
    return resolve_in_root(map_system_path(path), leaf, hostPath);
}

status_t map_system_path(const char* path, char* buffer, size_t bufferSize)
{
    if (!path || !buffer)
        return Y_BAD_VALUE;
    std::string mapped = map_system_path(std::string(path));
    if (mapped.size() + 1 > bufferSize)
        return Y_NAME_TOO_LONG;
    memcpy(buffer, mapped.c_str(), mapped.size() + 1);
    return Y_OK;
}
