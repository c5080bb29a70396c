// Path helpers of the storage kit: joining and splitting, and the mapping between the
// system's paths and the host's.

#include "StoragePrivate.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "RootMapping.h"

namespace storage {

std::string join_path(std::string_view dir, std::string_view leaf)
{
    std::string out(dir);
    if (out.empty() || out.back() != '/')
        out += '/';
    out += leaf;
    return out;
}

std::string parent_of(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string leaf_of(std::string_view path)
{
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

status_t check_leaf_name(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return Y_BAD_VALUE;
    size_t len = strnlen(name, Y_FILE_NAME_LENGTH);
    if (len >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    if (memchr(name, '/', len) != nullptr)
        return Y_BAD_VALUE;
    return Y_OK;
}

std::string mapped_path(std::string_view path)
{
    if (path.empty())
        return std::string();
    if (path.front() != '/') {
        char cwd[Y_PATH_NAME_LENGTH * 4];
        if (getcwd(cwd, sizeof(cwd)) == nullptr)
            return std::string();
        return normalize_path(join_path(cwd, path));
    }
    std::string normal = normalize_path(path);
    return normalize_path(root_mapping::to_host(normal));
}

status_t contain_path(std::string* hostPath, LeafLink leaf)
{
    return resolve_in_root(*hostPath, leaf, hostPath);
}

status_t host_path(std::string_view path, std::string* hostPath)
{
    *hostPath = mapped_path(path);
    if (hostPath->empty())
        return Y_BAD_VALUE;
    status_t status = contain_path(hostPath);
    if (status != Y_OK)
        hostPath->clear();
    return status;
}

std::string host_path(std::string_view path)
{
    std::string hostPath;
    host_path(path, &hostPath);
    return hostPath;
}

std::string system_path(std::string_view hostPath)
{
    return root_mapping::to_system(std::string(hostPath));
}

std::string storage_dir()
{
    return join_path(root_mapping::root(), ".storage");
}

// The attribute stores live here: a folder open to the root's owner only.
status_t ensure_storage_dir()
{
    std::string dir = storage_dir();
    if (mkdir(dir.c_str(), 0700) == 0)
        return Y_OK;
    if (errno == EEXIST) {
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
            && (st.st_mode & 0077) != 0)
            chmod(dir.c_str(), 0700);
        return Y_OK;
    }
    // A root removed under a running program is not made again here: the
    // programs of that root are ending, and a new root is the kernel kit's
    // to make.
    return status_from_errno(errno);
}

} // namespace storage
