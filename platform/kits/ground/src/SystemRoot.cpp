// The system root and the mapping of the system's absolute paths into it.

#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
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

// Creates the folder and its parents; the folder itself gets `mode`.
bool make_dirs(const std::string& path, mode_t mode = 0755)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), pos == std::string::npos ? mode : 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    if (!make_dirs(absolute, 0700)) {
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
        make_dirs(root + sub);
    return root;
}

bool is_system_path(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    return prefix_of(normalize_path(path)) != nullptr;
}

std::string map_system_path(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return path;
    std::string normal = normalize_path(path);
    const Prefix* p = prefix_of(normal);
    if (!p)
        return path;
    const std::string& root = system_root();
    if (root.empty())
        return path;
    // A host path inside the root (a root under /var, say) is already mapped.
    if (normal.compare(0, root.size(), root) == 0 && (normal.size() == root.size() || normal[root.size()] == '/'))
        return path;
    return root + p->inRoot + normal.substr(strlen(p->system));
}

std::string unmap_system_path(const std::string& hostPath)
{
    const std::string& root = system_root();
    if (root.empty() || hostPath.compare(0, root.size(), root) != 0)
        return hostPath;
    if (hostPath.size() > root.size() && hostPath[root.size()] != '/')
        return hostPath;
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
