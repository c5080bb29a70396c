/*
 * Wraps the system's file calls so that the terminal can use pty devices with -1 and errno.
 * Opening checks the path first; requests, reads, writes and closing pass the descriptor straight
 * on. Failures of those calls go through one helper that turns the platform's status into a Linux
 * errno. The session query alone asks the host's ioctl directly.
 */
#include "PseudoTerminal.h"

#include "ground/FileCalls.h"
#include "ground/TtyControls.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

// The pairs are devices of the system's pty driver, reached through the
// device routing; these calls keep the POSIX conventions (Linux errno).

static_assert(sizeof(pty_termios) == sizeof(tty_termios), "one termios record");
// pty_ioctl hands its request on untranslated, so the two sets must stay equal.
static_assert(int(PTY_SET_ATTRIBUTES) == int(TTY_SET_ATTRIBUTES)
        && int(PTY_SET_PROCESS_GROUP) == int(TTY_SET_PROCESS_GROUP)
        && int(PTY_SET_WINDOW_SIZE) == int(TTY_SET_WINDOW_SIZE),
    "one set of control codes");

namespace {

// Must run right after the failed call, while errno still holds its status.
int posix_failure()
{
    errno = errno_from_status(errno);
    return -1;
}

}   // namespace

int pty_open(const char* path, int mode)
{
    if (path == nullptr || (strncmp(path, "/dev/pt/", 8) != 0 && strncmp(path, "/dev/tt/", 8) != 0)) {
        errno = ENOENT;
        return -1;
    }
    int fd = sys_open(path, mode);
    return fd < 0 ? posix_failure() : fd;
}

int pty_ioctl(int fd, uint32 request, const void* argument)
{
    if (argument == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Any request other than these two is taken to carry an int32, so the argument must point to
    // at least four bytes.
    size_t size = request == PTY_SET_ATTRIBUTES ? sizeof(pty_termios)
        : request == PTY_SET_WINDOW_SIZE        ? sizeof(pty_winsize)
                                                : sizeof(int32);
    status_t status = sys_ioctl(fd, request, const_cast<void*>(argument), size);
    return status < Y_OK ? posix_failure() : 0;
}

int pty_hangup(int fd)
{
    pty_termios zero;
    memset(&zero, 0, sizeof(zero));
    return pty_ioctl(fd, PTY_SET_ATTRIBUTES, &zero);
}

ssize_t pty_read(int fd, void* buffer, size_t size)
{
    ssize_t result = sys_read(fd, buffer, size);
    return result < 0 ? posix_failure() : result;
}

ssize_t pty_write(int fd, const void* buffer, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t result = sys_write(fd, static_cast<const char*>(buffer) + done, size - done);
        // Bytes already written win over a later error: if 60 of 100 go out and the next call
        // fails, the result is 60.
        if (result <= 0)
            return done > 0 ? ssize_t(done) : (result < 0 ? posix_failure() : result);
        done += size_t(result);
    }
    return ssize_t(done);
}

int pty_close(int fd)
{
    return sys_close(fd) < 0 ? posix_failure() : 0;
}

pid_t pty_session(int masterFd)
{
    pid_t session = -1;
    if (ioctl(masterFd, TIOCGSID, &session) != 0)
        return -1;
    return session;
}
