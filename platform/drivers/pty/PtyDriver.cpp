// The pseudo-terminals: masters "/dev/pt/p0" ... "/dev/pt/zf" and their
// slaves "/dev/tt/p0" ... "/dev/tt/zf" (176 pairs) over host ptys.
//
// Opening a free master makes a new host pty pair; the name is claimed in
// every team of the system by a lock file in the root (.hw/pty/NAME), which
// also records the host's name of the slave, so a slave opens in any team
// while its master is open. The host's own /dev is never written: only the
// host's pty interface is used.
//
// Controls: TTY_SET_ATTRIBUTES with the platform's termios record (speed 0
// on a master hangs the line up: the host master is let go, so the slave's
// session gets SIGHUP and its reads end; later reads of the master give 0
// and writes fail), TTY_SET_PROCESS_GROUP (only the slave's own session may
// set it on Linux, so the request checks that the group already is the
// foreground one when it cannot set it) and TTY_SET_WINDOW_SIZE.

#include "ground/DeviceDriver.h"
#include "ground/TtyControls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int kPairs = 176;

std::string pair_name(int index)
{
    char name[4];
    snprintf(name, sizeof(name), "%c%x", 'p' + index / 16, index % 16);
    return name;
}

// "/dev/pt/p0" -> 0 ... "/dev/tt/zf" -> 175; -1 when the name is no device.
int pair_index(const std::string& path, bool* master)
{
    if (path.compare(0, 8, "/dev/pt/") == 0)
        *master = true;
    else if (path.compare(0, 8, "/dev/tt/") == 0)
        *master = false;
    else
        return -1;
    std::string name = path.substr(8);
    if (name.size() != 2 || name[0] < 'p' || name[0] > 'z')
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

std::string claim_file(int index)
{
    std::string folder = hardware_state_folder() + "/pty";
    mkdir(folder.c_str(), 0700);
    return folder + "/" + pair_name(index);
}

status_t set_attributes(int fd, const void* buffer, size_t size)
{
    if (buffer == nullptr || size < sizeof(tty_termios))
        return Y_BAD_VALUE;
    tty_termios record;
    memcpy(&record, buffer, sizeof(record));
    struct termios host;
    tty_to_host(record, &host);
    return tcsetattr(fd, TCSANOW, &host) == 0 ? Y_OK : status_from_errno(errno);
}

status_t common_control(int fd, uint32 op, void* buffer, size_t size)
{
    switch (op) {
    case TTY_GET_ATTRIBUTES: {
        if (buffer == nullptr || size < sizeof(tty_termios))
            return Y_BAD_VALUE;
        struct termios host;
        if (tcgetattr(fd, &host) != 0)
            return status_from_errno(errno);
        tty_from_host(host, static_cast<tty_termios*>(buffer));
        return Y_OK;
    }
    case TTY_SET_ATTRIBUTES:
    case TTY_SET_ATTRIBUTES_DRAIN:
    case TTY_SET_ATTRIBUTES_FLUSH:
        return set_attributes(fd, buffer, size);
    case TTY_SET_PROCESS_GROUP: {
        if (buffer == nullptr || size < sizeof(int32))
            return Y_BAD_VALUE;
        pid_t group = *static_cast<const int32*>(buffer);
        if (tcgetpgrp(fd) == group)
            return Y_OK;
        return tcsetpgrp(fd, group) == 0 ? Y_OK : status_from_errno(errno);
    }
    case TTY_SET_WINDOW_SIZE: {
        if (buffer == nullptr || size < sizeof(tty_winsize))
            return Y_BAD_VALUE;
        const tty_winsize* window = static_cast<const tty_winsize*>(buffer);
        struct winsize host = {window->ws_row, window->ws_col, window->ws_xpixel, window->ws_ypixel};
        return ioctl(fd, TIOCSWINSZ, &host) == 0 ? Y_OK : status_from_errno(errno);
    }
    default:
        return Y_BAD_VALUE;
    }
}

class MasterHandle : public DeviceHandle {
public:
    MasterHandle(int fd, int claim, int hangUp) : DeviceHandle(fd), fClaim(claim), fHangUp(hangUp) {}
    ~MasterHandle() override
    {
        if (fClaim >= 0) {
            // The claim file is left for the next opener; the lock goes with
            // its descriptor.
            if (ftruncate(fClaim, 0) != 0) {
            }
            close(fClaim);
        }
        close(fHangUp);
    }

    int WakeFD() const override { return fHangUp; }

    ssize_t Read(off_t position, void* buffer, size_t size) override
    {
        if (fHungUp)
            return 0;
        ssize_t result = DeviceHandle::Read(position, buffer, size);
        return fHungUp ? 0 : result;
    }

    ssize_t Write(off_t position, const void* buffer, size_t size) override
    {
        if (fHungUp)
            return Y_IO_ERROR;
        return DeviceHandle::Write(position, buffer, size);
    }

    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        std::lock_guard<std::mutex> locked(fLock);
        if (fHungUp)
            return Y_IO_ERROR;
        if ((op == TTY_SET_ATTRIBUTES || op == TTY_SET_ATTRIBUTES_DRAIN || op == TTY_SET_ATTRIBUTES_FLUSH)
            && buffer != nullptr && size >= sizeof(tty_termios)
            && (static_cast<const tty_termios*>(buffer)->c_cflag & TTY_CBAUD) == TTY_B0) {
            HangUp();
            return Y_OK;
        }
        return common_control(fFD, op, buffer, size);
    }

private:
    // Lets go of the host master, keeping the descriptor number valid (on
    // an idle eventfd) so it is not reused under a late caller. fLock held.
    void HangUp()
    {
        fHungUp = true;
        if (fClaim >= 0 && ftruncate(fClaim, 0) != 0) {
            // The slave's name goes: no slave opens any more.
        }
        int idle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (idle >= 0) {
            dup3(idle, fFD, O_CLOEXEC);
            close(idle);
        }
        uint64_t one = 1;
        if (write(fHangUp, &one, sizeof(one)) < 0) {
        }
    }

    std::mutex fLock;
    int fClaim;
    int fHangUp;   // signalled once at the hang-up: waiting calls end
    std::atomic<bool> fHungUp{false};
};

class SlaveHandle : public DeviceHandle {
public:
    explicit SlaveHandle(int fd) : DeviceHandle(fd) {}
    // The shell inherits the slave: it stays a blocking descriptor.
    bool WaitsInPoll() const override { return false; }
    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        return common_control(fFD, op, buffer, size);
    }
};

class PtyDriver : public DeviceDriver {
public:
    const char* Name() const override { return "pty"; }
    std::vector<std::string> Paths() const override { return {"/dev/pt", "/dev/tt"}; }

    void Publish() override
    {
        for (int i = 0; i < kPairs; i++) {
            publish_device_node("/dev/pt/" + pair_name(i));
            publish_device_node("/dev/tt/" + pair_name(i));
        }
    }

    status_t Open(const std::string& path, int openMode, std::unique_ptr<DeviceHandle>* handle) override
    {
        bool master = false;
        int index = pair_index(path, &master);
        if (index < 0)
            return Y_ENTRY_NOT_FOUND;
        return master ? OpenMaster(index, handle) : OpenSlave(index, openMode, handle);
    }

private:
    status_t OpenMaster(int index, std::unique_ptr<DeviceHandle>* handle)
    {
        int claim = open(claim_file(index).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (claim < 0)
            return status_from_errno(errno);
        if (flock(claim, LOCK_EX | LOCK_NB) != 0) {
            close(claim);
            return Y_BUSY;
        }
        int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char slave[128];
        int hangUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0 || hangUp < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0
            || ptsname_r(fd, slave, sizeof(slave)) != 0) {
            status_t status = status_from_errno(errno);
            if (fd >= 0)
                close(fd);
            if (hangUp >= 0)
                close(hangUp);
            close(claim);
            return status;
        }
        if (ftruncate(claim, 0) != 0 || pwrite(claim, slave, strlen(slave), 0) != ssize_t(strlen(slave))) {
            close(fd);
            close(hangUp);
            close(claim);
            return Y_IO_ERROR;
        }
        handle->reset(new MasterHandle(fd, claim, hangUp));
        return Y_OK;
    }

    status_t OpenSlave(int index, int openMode, std::unique_ptr<DeviceHandle>* handle)
    {
        int claim = open(claim_file(index).c_str(), O_RDONLY | O_CLOEXEC);
        if (claim < 0)
            return Y_IO_ERROR;   // no master has ever been open
        // A lock we can take means no master holds the pair.
        if (flock(claim, LOCK_SH | LOCK_NB) == 0) {
            close(claim);
            return Y_IO_ERROR;
        }
        char slave[128] = {};
        ssize_t length = pread(claim, slave, sizeof(slave) - 1, 0);
        close(claim);
        if (length <= 0)
            return Y_IO_ERROR;   // hung up
        int fd = open(slave, (openMode & O_ACCMODE) | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new SlaveHandle(fd));
        return Y_OK;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static PtyDriver driver;
    return &driver;
}
