#pragma once
// The platform's file calls for the system's own paths, with device routing.
//
// System code reaches files and devices through these calls instead of
// libc's. A path under "/dev" or "/pnp" goes to the simulated driver that
// publishes the node (platform/drivers); another system path ("/boot/...",
// "/etc/...", ...) is mapped into the system root, and the links along it
// are resolved inside the root (resolve_in_root); any other path is the
// host's own file and is used as it stands. The host's /dev is never
// reached through a "/dev" path.
//
// A descriptor is a real Linux descriptor (the driver's image file, pty,
// FIFO or eventfd), so select and poll work on it. Reads and writes on a
// device that can block wait in poll, where a sys_close from another thread
// wakes them: the waiting call then fails with Y_FILE_ERROR, and the
// descriptor is let go when the last call inside it has left.
//
// Failures return -1 and set errno to the platform's value (Y_ENTRY_NOT_FOUND,
// Y_FILE_ERROR, Y_BAD_VALUE, Y_DEV_UNREADABLE, ...), never a Linux one.
// sys_ioctl returns the driver's status itself (0 or more on success; the
// negative status, also stored in errno, on failure).
//
// Device nodes are real entries of the root's dev folder, so folder walks
// see them. Opening a folder under "/dev" (sys_opendir) or any device first
// lets every driver publish its nodes.

#include "ground/Status.h"
#include "ground/Types.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// Open modes are libc's (O_RDONLY, O_WRONLY, O_RDWR, O_CREAT, O_TRUNC,
// O_APPEND, O_EXCL, O_NONBLOCK); descriptors are always close-on-exec
// unless fcntl clears it.
int sys_open(const char* path, int openMode, mode_t permissions = 0644);
int sys_close(int fd);
ssize_t sys_read(int fd, void* buffer, size_t size);
ssize_t sys_write(int fd, const void* buffer, size_t size);
ssize_t sys_read_at(int fd, off_t position, void* buffer, size_t size);
ssize_t sys_write_at(int fd, off_t position, const void* buffer, size_t size);
off_t sys_lseek(int fd, off_t offset, int whence);
// Device control with the size of the argument block.
status_t sys_ioctl(int fd, uint32 op, void* buffer = nullptr, size_t size = 0);

// fcntl with the platform's command numbers and flag values.
enum {
    Y_F_DUPFD = 0x0001,
    Y_F_GETFD = 0x0002,
    Y_F_SETFD = 0x0004,
    Y_F_GETFL = 0x0008,
    Y_F_SETFL = 0x0010,
};
enum {
    Y_FD_CLOEXEC = 0x0800,      // descriptor flag of Y_F_GETFD / Y_F_SETFD
    Y_O_NONBLOCK = 0x0080,      // status flag of Y_F_GETFL / Y_F_SETFL
};
int sys_fcntl(int fd, int command, long argument = 0);

int sys_stat(const char* path, struct stat* info);
int sys_lstat(const char* path, struct stat* info);
int sys_fstat(int fd, struct stat* info);

// Folder reads. Entries are libc's dirent records.
DIR* sys_opendir(const char* path);
struct dirent* sys_readdir(DIR* folder);
void sys_rewinddir(DIR* folder);
int sys_closedir(DIR* folder);

int sys_mkdir(const char* path, mode_t permissions = 0755);
int sys_unlink(const char* path);
int sys_rename(const char* from, const char* to);

// Waits until the descriptor can be read (or written), at most `timeout`
// microseconds (negative or Y_INFINITE_TIMEOUT: no limit): 1 when ready, 0
// after the time-out, -1 with Y_FILE_ERROR when it is closed meanwhile.
int sys_wait_ready(int fd, bool forWriting, bigtime_t timeout);

// Whether the descriptor is a device of a simulated driver.
bool sys_is_device(int fd);
