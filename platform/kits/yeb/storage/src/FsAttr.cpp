// Attribute calls on descriptors and the copy calls.

#include "FsAttr.h"

#include "StoragePrivate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// Reads, writes, removes, describes and copies a node's attributes by descriptor, and copies whole
// files along with their attributes. The descriptor calls first check access with node_access,
// then have node_of turn the descriptor into a device and NodeKey, which the attr_ functions take.
// Changes made by writing or removing are announced only after they succeed. The path form of
// fs_copy_attrs opens both ends and hands over to the descriptor form, and copy_file uses both
// forms: paths for symbolic links, descriptors for file contents.
std::string fd_path(int fd)
{
    char buf[Y_PATH_NAME_LENGTH * 4];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(proc.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, (size_t)n);
}

status_t node_of(int fd, dev_t* device, NodeKey* key)
{
    if (fd < 0)
        return Y_FILE_ERROR;
    return node_for_fd(fd, fd_path(fd), device, key);
}

} // namespace

// Answers from the descriptor's open mode when it can and otherwise asks the kernel about the node
// behind it. So a read-only descriptor can still pass for W_OK when the effective user may write
// the file.
status_t storage::node_access(int fd, int mode)
{
    // A descriptor opened for the access has it already.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return status_from_errno(errno);
    const int access = flags & O_ACCMODE;
    // O_PATH has to be ruled out first: such a descriptor shows access bits equal to O_RDONLY,
    // which is zero, yet grants no reading. The zero value is also why the access is compared and
    // not tested as a bit.
    if ((flags & O_PATH) == 0 && (access == O_RDWR || (mode == R_OK && access == O_RDONLY)
            || (mode == W_OK && access == O_WRONLY)))
        return Y_OK;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // AT_EACCESS checks with the effective user and group, as a real open would, where plain
    // access() uses the real ones.
    if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0)
        return Y_OK;
    // A read-only file system counts as denied permission too, so callers meet one code for every
    // refusal of this kind.
    return errno == EACCES || errno == EPERM || errno == EROFS ? Y_PERMISSION_DENIED : status_from_errno(errno);
}

// The type argument is unnamed because it plays no part in the look-up; the attribute is found by
// name alone. The result is a byte count or an error.
ssize_t fs_read_attr(int fd, const char* name, uint32, off_t pos, void* buffer, size_t size)
{
    if (status_t access = node_access(fd, R_OK); access != Y_OK)
        return access;
    dev_t device;
    NodeKey key;
    status_t status = node_of(fd, &device, &key);
    if (status != Y_OK)
        return status;
    return attr_read(device, key, name, pos, buffer, size);
}

ssize_t fs_write_attr(int fd, const char* name, uint32 type, off_t pos, const void* buffer,
    size_t size)
{
    if (status_t access = node_access(fd, W_OK); access != Y_OK)
        return access;
    dev_t device;
    NodeKey key;
    status_t status = node_of(fd, &device, &key);
    if (status != Y_OK)
        return status;
    // The key is passed by address and the write below uses it as it stands after this call, so
    // this step has to stay between node_of and attr_write.
    ensure_node_identity("/proc/self/fd/" + std::to_string(fd), true, &key);
    ssize_t n = attr_write(device, key, name, type, pos, buffer, size);
    // Zero counts as success, so a write of no bytes is announced as well.
    if (n >= 0) {
        dev_t d;
        ino_t parent;
        // The device and inode that come back are not needed here; the call is made for its effect
        // on the parent folder of the node.
        note_directory(parent_of(fd_path(fd)), &d, &parent);
        signal_attr_change(device, fd, name);
    }
    return n;
}

status_t fs_remove_attr(int fd, const char* name)
{
    if (status_t access = node_access(fd, W_OK); access != Y_OK)
        return access;
    dev_t device;
    NodeKey key;
    status_t status = node_of(fd, &device, &key);
    if (status != Y_OK)
        return status;
    status = attr_remove(device, key, name);
    if (status == Y_OK)
        signal_attr_change(device, fd, name);
    return status;
}

status_t fs_stat_attr(int fd, const char* name, attr_info* info)
{
    if (status_t access = node_access(fd, R_OK); access != Y_OK)
        return access;
    dev_t device;
    NodeKey key;
    status_t status = node_of(fd, &device, &key);
    if (status != Y_OK)
        return status;
    return attr_stat(device, key, name, info);
}

status_t fs_copy_attrs(int fromFd, int toFd)
{
    if (status_t access = node_access(fromFd, R_OK); access != Y_OK)
        return access;
    // Both ends are checked before either node is looked up, so a refused destination leaves
    // everything untouched.
    if (status_t access = node_access(toFd, W_OK); access != Y_OK)
        return access;
    dev_t fromDevice, toDevice;
    NodeKey from, to;
    status_t status = node_of(fromFd, &fromDevice, &from);
    if (status == Y_OK)
        status = node_of(toFd, &toDevice, &to);
    if (status != Y_OK)
        return status;
    // Only the destination goes through this step, as it is the one about to receive attributes;
    // the source is just read.
    ensure_node_identity("/proc/self/fd/" + std::to_string(toFd), true, &to);
    status = attr_copy_all(fromDevice, from, toDevice, to);
    if (status == Y_OK) {
        dev_t d;
        ino_t parent;
        note_directory(parent_of(fd_path(toFd)), &d, &parent);
    }
    return status;
}

status_t fs_copy_attrs(const char* fromPath, const char* toPath)
{
    if (fromPath == nullptr || toPath == nullptr)
        return Y_BAD_VALUE;
    // O_PATH with O_NOFOLLOW gives a descriptor for a symbolic link itself, so a link's own
    // attributes are copied and not those of its target. It also needs no read permission to open;
    // node_access makes that decision later.
    int from = open(host_path(fromPath).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return status_from_errno(errno);
    int to = open(host_path(toPath).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (to < 0) {
        // errno is saved first because close() may overwrite it.
        int e = errno;
        close(from);
        return status_from_errno(e);
    }
    status_t status = fs_copy_attrs(from, to);
    close(from);
    close(to);
    return status;
}

status_t copy_file(const char* fromPath, const char* toPath, Overwrite overwrite)
{
    if (fromPath == nullptr || toPath == nullptr)
        return Y_BAD_VALUE;
    std::string from = host_path(fromPath);
    std::string to = host_path(toPath);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return status_from_errno(errno);
    if (S_ISDIR(st.st_mode))
        return Y_IS_A_DIRECTORY;
    struct stat tst;
    if (lstat(to.c_str(), &tst) == 0) {
        if (overwrite == Overwrite::No)
            return Y_FILE_EXISTS;
        // Two names with the same device and inode are one file, as with hard links. Opening it
        // with O_TRUNC would empty the source before it was read.
        if (tst.st_dev == st.st_dev && tst.st_ino == st.st_ino)
            return Y_BAD_VALUE;   // copying a file onto itself
    }
    if (S_ISLNK(st.st_mode)) {
        char target[Y_PATH_NAME_LENGTH * 4];
        ssize_t n = readlink(from.c_str(), target, sizeof(target) - 1);
        if (n < 0)
            return status_from_errno(errno);
        // readlink writes no terminator; the size passed above leaves one byte free for it.
        target[n] = '\0';
        // symlink() never replaces an existing name, so an old destination must go first. When
        // there is none, unlink fails harmlessly and its result is ignored.
        if (overwrite == Overwrite::Yes)
            unlink(to.c_str());
        if (symlink(target, to.c_str()) != 0)
            return status_from_errno(errno);
        return fs_copy_attrs(from.c_str(), to.c_str());
    }
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return status_from_errno(errno);
    // O_EXCL makes open itself refuse a destination that appeared after the lstat check above,
    // which keeps Overwrite::No true even then.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite == Overwrite::Yes ? O_TRUNC : O_EXCL);
    std::string written = to;
    if (status_t status = contain_path(&written, LeafLink::Followed); status != Y_OK) {
        close(in);
        return status;
    }
    int out = open(written.c_str(), flags, st.st_mode & 07777);
    if (out < 0) {
        int e = errno;
        close(in);
        return status_from_errno(e);
    }
    status_t status = Y_OK;
    char buf[64 * 1024];
    while (true) {
        ssize_t n = read(in, buf, sizeof(buf));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status = status_from_errno(errno);
            break;
        }
        if (n == 0)
            break;
        // write() may take only part of the buffer. If 65536 bytes were read and 40000 written,
        // done becomes 40000 and the next round offers the remaining 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, (size_t)(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                status = status_from_errno(errno);
                break;
            }
            done += w;
        }
        // The break above leaves only the inner loop, so the error has to be tested again to stop
        // reading.
        if (status != Y_OK)
            break;
    }
    if (status == Y_OK) {
        // The mode given to open() is reduced by the umask and ignored for an existing file. With
        // umask 022 a 0666 source would yield 0644; this restores 0666.
        fchmod(out, st.st_mode & 07777);
        // Times are set after the last write, since each write would bring the modification time
        // up to now.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        // The descriptors were opened for reading and writing, so node_access accepts them at
        // once, even if the mode just set forbids writing.
        status = fs_copy_attrs(in, out);
    }
    close(in);
    close(out);
    if (status != Y_OK)
        unlink(to.c_str());
    return status;
}
