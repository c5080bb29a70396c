#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

// When this process began, near enough: a temporary file written since then
// may be one a process of another pid namespace is still writing.
const time_t gStarted = time(nullptr);

std::atomic<unsigned> gSaveNumber {0};

// How much of the saved file's name a temporary's name keeps: room for the
// prefix, a process id and a number within a folder's 255 bytes a name.
constexpr size_t kShortenedLeaf = 255 - 40;

// The file a link names, through every link on the way; the path itself
// when it is no link or names nothing yet.
status_t final_path(const std::string& path, std::string* result)
{
    std::string at = path;
    for (int links = 0; links < 40; links++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *result = at;
            return Y_OK;
        }
        char target[4096];
        ssize_t length = readlink(at.c_str(), target, sizeof(target));
        if (length < 0)
            return status_from_errno(errno);
        if (size_t(length) == sizeof(target))
            return status_from_errno(ENAMETOOLONG);
        std::string named(target, size_t(length));
        if (named.empty() || named[0] != '/') {
            size_t slash = at.rfind('/');
            named = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + named;
        }
        at = named;
    }
    return status_from_errno(ELOOP);
}

// The saved file's name cut to leave room for the temporary's own part,
// at a character's edge.
std::string shortened(std::string name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        end--;
    return name.substr(0, end);
}

bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The process id of a temporary file's name, or 0 when the name is not one
// of that naming (with `leaf` given: not one made for a file of that name).
pid_t temporary_owner(std::string_view name, std::string_view prefix, std::string_view leaf = {})
{
    if (prefix.empty() || name.substr(0, prefix.size()) != prefix)
        return 0;
    name.remove_prefix(prefix.size());
    size_t separator = name.find_first_of("-_");
    if (separator == std::string_view::npos || separator > 9 || !all_digits(name.substr(0, separator)))
        return 0;
    std::string_view number = name.substr(separator + 1);
    size_t dot = number.find('.');
    if (!all_digits(number.substr(0, dot)))
        return 0;
    if (!leaf.empty() && (dot == std::string_view::npos || number.substr(dot + 1) != leaf))
        return 0;
    return pid_t(std::stol(std::string(name.substr(0, separator))));
}

// Removes what remove_stale_temporaries says, of the names that
// temporary_owner takes.
int remove_stale(const std::string& folder, std::string_view prefix, std::string_view leaf)
{
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return 0;
    int removed = 0;
    const pid_t self = getpid();
    while (dirent* entry = readdir(entries)) {
        pid_t owner = temporary_owner(entry->d_name, prefix, leaf);
        if (owner <= 0 || owner == self)
            continue;
        // Only a process that surely is gone; one that runs under another
        // user (EPERM) runs all the same.
        if (kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= gStarted)
            continue;
        if (unlink(path.c_str()) == 0)
            removed++;
    }
    closedir(entries);
    return removed;
}

}   // namespace

status_t write_whole(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        if (written == 0)
            return status_from_errno(ENOSPC);
        done += size_t(written);
    }
    return Y_OK;
}

status_t save_file_whole(const std::string& path, std::string_view bytes, mode_t mode,
    const std::function<status_t(const std::string& temporary)>& prepare, bool flush)
{
    return save_file_written(path, [bytes](int fd) { return write_whole(fd, bytes); }, mode, prepare, flush);
}

status_t save_file_written(const std::string& path, const std::function<status_t(int fd)>& write, mode_t mode,
    const std::function<status_t(const std::string& temporary)>& prepare, bool flush)
{
    // Inside the root the links lead where the system means them (never out
    // of it from a mounted volume); outside it the host follows them.
    std::string inRoot;
    status_t status = resolve_in_root(path, LeafLink::Followed, &inRoot);
    if (status != Y_OK)
        return status;
    std::string target;
    status = final_path(inRoot, &target);
    if (status != Y_OK)
        return status;
    size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
    if (leaf.empty())
        return status_from_errno(EISDIR);

    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0;
    const mode_t permissions = replacing ? (old.st_mode & 07777) : (mode & 07777);

    // What earlier saves of this file cut short left goes first.
    remove_stale(folder, kSaveTemporaryPrefix, shortened(leaf, kShortenedLeaf));
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        std::string own = std::string(kSaveTemporaryPrefix) + std::to_string(getpid()) + "-"
            + std::to_string(gSaveNumber.fetch_add(1)) + ".";
        temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + own
            + shortened(leaf, kShortenedLeaf);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd < 0 && errno != EEXIST)
            return status_from_errno(errno);
    }
    if (fd < 0)
        return status_from_errno(EEXIST);

    status = write(fd);
    // The umask took bits from a new file; a replaced file's are kept whole.
    if (status == Y_OK && replacing && fchmod(fd, permissions) != 0)
        status = status_from_errno(errno);
    if (status == Y_OK && flush && fsync(fd) != 0)
        status = status_from_errno(errno);
    if (status == Y_OK && prepare)
        status = prepare(temporary);
    if (status == Y_OK && rename(temporary.c_str(), target.c_str()) != 0)
        status = status_from_errno(errno);
    // Removed while still open: a FUSE volume that is told of the removal
    // only after the close may keep the file under a hidden name for good.
    if (status != Y_OK)
        unlink(temporary.c_str());
    close(fd);
    if (status != Y_OK)
        return status;
    if (!flush)
        return Y_OK;
    // The rename itself on the disk too; the save has happened either way.
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return Y_OK;
}

int remove_stale_temporaries(const std::string& folder, std::string_view prefix)
{
    return remove_stale(folder, prefix, {});
}

int rename_no_replace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}
