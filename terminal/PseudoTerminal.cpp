#include "PseudoTerminal.h"

#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const int kPairs = 176;

struct Pair {
    int master = -1;        // the host master, while open
    int claim = -1;         // the lock file that reserves the name
    int wake[2] = {-1, -1}; // a hang-up wakes readers and writers
    int users = 0;          // threads inside a read or write
    bool hungUp = false;
    bool released = false;  // the host master has been let go
    std::string slaveName;  // the host's name of the slave
};

std::mutex gLock;
Pair gPairs[kPairs];        // guarded by gLock

// "/dev/pt/p0" -> 0 ... "/dev/tt/zf" -> 175; -1 when the name is no device.
int PairIndex(const char* path, bool* master)
{
    if (strncmp(path, "/dev/pt/", 8) == 0)
        *master = true;
    else if (strncmp(path, "/dev/tt/", 8) == 0)
        *master = false;
    else
        return -1;
    const char* name = path + 8;
    if (strlen(name) != 2 || name[0] < 'p' || name[0] > 'z')
        return -1;
    int digit;
    if (name[1] >= '0' && name[1] <= '9')
        digit = name[1] - '0';
    else if (name[1] >= 'a' && name[1] <= 'f')
        digit = name[1] - 'a' + 10;
    else
        return -1;
    return (name[0] - 'p') * 16 + digit;
}

int PairForMaster(int fd)
{
    for (int i = 0; i < kPairs; i++) {
        if (gPairs[i].master == fd && fd >= 0)
            return i;
    }
    return -1;
}

// Reserves the name in the system root, so other teams skip it.
int Claim(int index)
{
    const std::string& root = system_root();
    if (root.empty())
        return -2;   // no root: names are only unique within this team
    char name[16];
    snprintf(name, sizeof(name), "/dev/pt/%c%x", 'p' + index / 16, index % 16);
    std::string path = map_system_path(name);
    std::string folder = path.substr(0, path.rfind('/'));
    std::string dev = folder.substr(0, folder.rfind('/'));
    mkdir(dev.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -2;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Lets go of the host master, keeping the descriptor number valid (on
// /dev/null) so that it is not reused under a late reader. gLock held.
void Release(Pair& pair)
{
    if (pair.released || pair.users > 0)
        return;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup3(null, pair.master, O_CLOEXEC);
        close(null);
    }
    pair.released = true;
}

void FreePair(Pair& pair)
{
    if (pair.claim >= 0)
        close(pair.claim);
    for (int& fd : pair.wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    pair = Pair();
}

// Platform termios to the host's.
void ToHost(const pty_termios& from, struct termios* to)
{
    memset(to, 0, sizeof(*to));
    // Input and output flags share System V's values with Linux.
    to->c_iflag = from.c_iflag & 0x1FFF;
    to->c_oflag = from.c_oflag & 0xFF;
    uint32 cflag = from.c_cflag;
    to->c_cflag = (cflag & 0x0F) | (cflag & (0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800));
    to->c_cflag |= (cflag & PTY_CS8) ? CS8 : CS7;
    uint32 lflag = from.c_lflag;
    to->c_lflag = lflag & 0x1FF;
    if (lflag & 0x200)
        to->c_lflag |= IEXTEN;
    const uint8* cc = from.c_cc;
    to->c_cc[VINTR] = cc[PTY_VINTR];
    to->c_cc[VQUIT] = cc[PTY_VQUIT];
    to->c_cc[VERASE] = cc[PTY_VERASE];
    to->c_cc[VKILL] = cc[PTY_VKILL];
    to->c_cc[VSTART] = cc[PTY_VSTART];
    to->c_cc[VSTOP] = cc[PTY_VSTOP];
    to->c_cc[VSUSP] = cc[PTY_VSUSP];
    if (lflag & PTY_ICANON) {
        to->c_cc[VEOF] = cc[PTY_VEOF];
        to->c_cc[VEOL] = cc[PTY_VEOL];
        to->c_cc[VEOL2] = cc[PTY_VEOL2];
        to->c_cc[VMIN] = 1;
        to->c_cc[VTIME] = 0;
    } else {
        to->c_cc[VEOF] = 0x04;
        to->c_cc[VMIN] = cc[PTY_VMIN];
        to->c_cc[VTIME] = cc[PTY_VTIME];
    }
    speed_t speed = cflag & 0x0F;
    cfsetispeed(to, speed);
    cfsetospeed(to, speed);
}

}   // namespace

int pty_open(const char* path, int mode)
{
    bool master = false;
    int index = path != nullptr ? PairIndex(path, &master) : -1;
    if (index < 0) {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard<std::mutex> locked(gLock);
    Pair& pair = gPairs[index];
    if (!master) {
        if (pair.master < 0 || pair.released) {
            errno = EIO;
            return -1;
        }
        int fd = open(pair.slaveName.c_str(), (mode & O_ACCMODE) | O_NOCTTY | O_CLOEXEC);
        return fd;
    }
    if (pair.master >= 0) {
        errno = EBUSY;
        return -1;
    }
    int claim = Claim(index);
    if (claim == -1) {
        errno = EBUSY;
        return -1;
    }
    // Non-blocking underneath: reads and writes wait in poll, where a
    // hang-up can wake them.
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0 || pipe2(pair.wake, O_CLOEXEC) != 0) {
        int error = errno;
        if (fd >= 0)
            close(fd);
        if (claim >= 0)
            close(claim);
        pair.wake[0] = pair.wake[1] = -1;
        errno = error;
        return -1;
    }
    char name[128];
    if (ptsname_r(fd, name, sizeof(name)) != 0) {
        close(fd);
        FreePair(pair);
        if (claim >= 0)
            close(claim);
        errno = EIO;
        return -1;
    }
    pair.master = fd;
    pair.claim = claim;
    pair.slaveName = name;
    return fd;
}

int pty_ioctl(int fd, uint32 request, const void* argument)
{
    if (argument == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::unique_lock<std::mutex> locked(gLock);
    int index = PairForMaster(fd);
    bool isMaster = index >= 0;
    if (isMaster && gPairs[index].released) {
        errno = EIO;
        return -1;
    }
    switch (request) {
    case PTY_SET_ATTRIBUTES: {
        const pty_termios* record = static_cast<const pty_termios*>(argument);
        if ((record->c_cflag & 0x0F) == 0 && isMaster) {
            // Speed 0: the line is hung up.
            Pair& pair = gPairs[index];
            pair.hungUp = true;
            if (write(pair.wake[1], "h", 1) < 0) {
                // The pipe is never full: one byte per hang-up.
            }
            Release(pair);
            return 0;
        }
        struct termios host;
        ToHost(*record, &host);
        return tcsetattr(fd, TCSANOW, &host);
    }
    case PTY_SET_PROCESS_GROUP: {
        pid_t group = *static_cast<const int32*>(argument);
        pid_t current = tcgetpgrp(fd);
        if (current == group)
            return 0;
        return tcsetpgrp(fd, group);
    }
    case PTY_SET_WINDOW_SIZE: {
        const pty_winsize* size = static_cast<const pty_winsize*>(argument);
        struct winsize host = {size->ws_row, size->ws_col, size->ws_xpixel, size->ws_ypixel};
        return ioctl(fd, TIOCSWINSZ, &host);
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

int pty_hangup(int fd)
{
    pty_termios zero;
    memset(&zero, 0, sizeof(zero));
    return pty_ioctl(fd, PTY_SET_ATTRIBUTES, &zero);
}

namespace {

// Waits until the master is ready or the line is hung up. false: hung up.
bool WaitReady(int fd, int index, short events)
{
    int wake;
    {
        std::lock_guard<std::mutex> locked(gLock);
        Pair& pair = gPairs[index];
        if (pair.hungUp)
            return false;
        pair.users++;
        wake = pair.wake[0];
    }
    struct pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int result;
    do {
        result = poll(fds, 2, -1);
    } while (result < 0 && errno == EINTR);
    std::lock_guard<std::mutex> locked(gLock);
    Pair& pair = gPairs[index];
    pair.users--;
    if (pair.hungUp) {
        Release(pair);
        return false;
    }
    return true;
}

}   // namespace

ssize_t pty_read(int fd, void* buffer, size_t size)
{
    int index;
    {
        std::lock_guard<std::mutex> locked(gLock);
        index = PairForMaster(fd);
    }
    for (;;) {
        if (index >= 0 && !WaitReady(fd, index, POLLIN))
            return 0;
        ssize_t result = read(fd, buffer, size);
        if (result < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return result;
    }
}

ssize_t pty_write(int fd, const void* buffer, size_t size)
{
    int index;
    {
        std::lock_guard<std::mutex> locked(gLock);
        index = PairForMaster(fd);
    }
    size_t done = 0;
    while (done < size) {
        if (index >= 0 && !WaitReady(fd, index, POLLOUT)) {
            errno = EIO;
            return done > 0 ? ssize_t(done) : -1;
        }
        ssize_t result = write(fd, static_cast<const char*>(buffer) + done, size - done);
        if (result < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (result <= 0)
            return done > 0 ? ssize_t(done) : result;
        done += size_t(result);
    }
    return ssize_t(done);
}

int pty_close(int fd)
{
    std::unique_lock<std::mutex> locked(gLock);
    int index = PairForMaster(fd);
    if (index < 0) {
        locked.unlock();
        return close(fd);
    }
    Pair& pair = gPairs[index];
    if (pair.users > 0) {
        // Wake whoever is inside; the last one out lets go of the master.
        pair.hungUp = true;
        if (write(pair.wake[1], "c", 1) < 0) {
        }
        // The descriptor is closed by a later close, once nobody uses it.
        errno = EBUSY;
        return -1;
    }
    close(pair.master);
    FreePair(pair);
    return 0;
}

pid_t pty_session(int masterFd)
{
    pid_t session = -1;
    if (ioctl(masterFd, TIOCGSID, &session) != 0)
        return -1;
    return session;
}
