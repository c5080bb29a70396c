#pragma once
// The platform's pseudo-terminal devices on Linux ptys.
//
// The system names a pair by a letter and a hexadecimal digit: the master
// "/dev/pt/p0" ... "/dev/pt/zf" and its slave "/dev/tt/p0" ... "/dev/tt/zf"
// (176 pairs). Opening a free master makes a new Linux pty pair; the name is
// claimed system-wide by the pty driver (a lock file in the root), so two
// teams never share a name. The slave opens only while its master is open.
// The host's own /dev is never written: only the host's pty interface is used.
//
// Requests, with the platform's numbers:
//   0x8001 'set attributes' with a platform termios record; a record with
//          speed 0 hangs the line up (on a pty: the master is let go, so the
//          slave's session gets SIGHUP and its reads end);
//   'pgid' the foreground process group; on Linux only the slave's own
//          session may set it, so a program that takes the slave as its
//          terminal makes its group the foreground one, and the request
//          checks that it is;
//   'wsiz' the window size (the slave's foreground group gets SIGWINCH).
// Reads and writes on a master can be woken by a hang-up from another
// thread, so a reader blocked on the master never holds the line open.

#include "ground/Types.h"

#include <sys/types.h>

enum {
    PTY_SET_ATTRIBUTES = 0x8001,
    PTY_SET_PROCESS_GROUP = 'pgid',
    PTY_SET_WINDOW_SIZE = 'wsiz',
};

// The platform's termios record (32 bytes); flag values follow System V.
struct pty_termios {
    uint32 c_iflag;
    uint32 c_oflag;
    uint32 c_cflag;
    uint32 c_lflag;
    uint8 c_line;
    uint8 c_ixxxxx;   // input speed
    uint8 c_oxxxxx;   // output speed
    uint8 c_cc[11];
    uint8 _pad[2];
};
static_assert(sizeof(pty_termios) == 32, "the termios record is 32 bytes");

// Platform flag values used by the terminal.
enum {
    PTY_ICRNL = 0x100,
    PTY_OPOST = 0x1,
    PTY_ONLCR = 0x4,
    PTY_CBAUD = 0x1F,
    PTY_CS8 = 0x20,
    PTY_ISIG = 0x1,
    PTY_ICANON = 0x2,
    PTY_ECHO = 0x8,
};
enum {
    PTY_VINTR = 0, PTY_VQUIT = 1, PTY_VERASE = 2, PTY_VKILL = 3, PTY_VEOF = 4, PTY_VEOL = 5,
    PTY_VEOL2 = 6, PTY_VSWTCH = 7, PTY_VSTART = 8, PTY_VSTOP = 9, PTY_VSUSP = 10,
    PTY_VMIN = 4, PTY_VTIME = 5,
};

struct pty_winsize {
    uint16 ws_row;
    uint16 ws_col;
    uint16 ws_xpixel;
    uint16 ws_ypixel;
};

// Open, request, read, write and close with the POSIX conventions (-1 and
// errno on failure). pty_open gives ENOENT for a name that is no device,
// EBUSY for a master already in use and EIO for a slave whose master is
// not open.
int pty_open(const char* path, int mode);
int pty_ioctl(int fd, uint32 request, const void* argument);
ssize_t pty_read(int fd, void* buffer, size_t size);
ssize_t pty_write(int fd, const void* buffer, size_t size);
int pty_close(int fd);
// Lets go of a master now (as a speed-0 'set attributes' does); later reads
// give 0 and writes fail.
int pty_hangup(int fd);

// The session whose terminal the master's slave is (its leader's process
// id), or -1 while the slave is no session's terminal.
pid_t pty_session(int masterFd);
