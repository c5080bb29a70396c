#pragma once
// Device controls of the terminal-like devices (pseudo-terminals and serial
// ports) with the platform's numbers and records, and their translation to
// the host's termios.

#include "ground/Types.h"

struct termios;

enum {
    TTY_GET_ATTRIBUTES = 0x8000,
    TTY_SET_ATTRIBUTES = 0x8001,
    TTY_SET_ATTRIBUTES_DRAIN = 0x8002,   // after the output has gone
    TTY_SET_ATTRIBUTES_FLUSH = 0x8003,   // after the output has gone; input dropped
    TTY_FLUSH = 0x8004,                  // int32 argument: 0 input, 1 output, 2 both
    TTY_SET_PROCESS_GROUP = 'pgid',
    TTY_SET_WINDOW_SIZE = 'wsiz',
    // Serial lines.
    TTY_WAITING_INPUT = 0x8010,          // int32 out: bytes waiting to be read
    TTY_SET_DTR = 0x8011,                // int32 in: 0 drops, 1 raises
    TTY_SET_RTS = 0x8012,                // int32 in
    TTY_GET_LINES = 0x8013,              // uint32 out: TTY_LINE_* bits
};

enum {
    TTY_LINE_DCD = 0x01,
    TTY_LINE_CTS = 0x02,
    TTY_LINE_DSR = 0x04,
    TTY_LINE_RI = 0x08,
    TTY_LINE_DTR = 0x10,
    TTY_LINE_RTS = 0x20,
};

// The platform's termios record (32 bytes); flag values follow System V.
struct tty_termios {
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
static_assert(sizeof(tty_termios) == 32, "the termios record is 32 bytes");

// Control flags.
enum {
    TTY_CBAUD = 0x1F,       // the data-rate code
    TTY_CS8 = 0x20,         // 8 data bits (else 7)
    TTY_CSTOPB = 0x40,      // 2 stop bits
    TTY_CREAD = 0x80,
    TTY_PARENB = 0x100,
    TTY_PARODD = 0x200,
    TTY_HUPCL = 0x400,
    TTY_CLOCAL = 0x800,
    TTY_XLOBLK = 0x1000,
    TTY_CTSFLOW = 0x2000,
    TTY_RTSFLOW = 0x4000,
};
// Input, output and local flags used by the system.
enum {
    TTY_IXON = 0x400,
    TTY_IXOFF = 0x1000,
    TTY_ICRNL = 0x100,
    TTY_OPOST = 0x1,
    TTY_ONLCR = 0x4,
    TTY_ISIG = 0x1,
    TTY_ICANON = 0x2,
    TTY_ECHO = 0x8,
};
enum {
    TTY_VINTR = 0, TTY_VQUIT = 1, TTY_VERASE = 2, TTY_VKILL = 3, TTY_VEOF = 4, TTY_VEOL = 5,
    TTY_VEOL2 = 6, TTY_VSWTCH = 7, TTY_VSTART = 8, TTY_VSTOP = 9, TTY_VSUSP = 10,
    TTY_VMIN = 4, TTY_VTIME = 5,
};

// The platform's data-rate codes (the TTY_CBAUD field).
enum {
    TTY_B0 = 0, TTY_B50, TTY_B75, TTY_B110, TTY_B134, TTY_B150, TTY_B200, TTY_B300, TTY_B600,
    TTY_B1200 = 9, TTY_B1800 = 10, TTY_B2400 = 11, TTY_B4800 = 12, TTY_B9600 = 13,
    TTY_B19200 = 14, TTY_B38400 = 15, TTY_B57600 = 16, TTY_B115200 = 17, TTY_B230400 = 18,
    TTY_B31250 = 19,
};

struct tty_winsize {
    uint16 ws_row;
    uint16 ws_col;
    uint16 ws_xpixel;
    uint16 ws_ypixel;
};

// Bits per second of a data-rate code; 0 for an unknown code.
uint32 tty_rate_bits(uint32 code);
// The host's speed_t for a code (B0 for an unknown one).
unsigned tty_rate_to_host(uint32 code);
// The code for the host's speed_t (TTY_B9600 when it has none).
uint32 tty_rate_from_host(unsigned speed);
// Records both ways. to_host fills every field of the host record.
void tty_to_host(const tty_termios& from, struct termios* to);
void tty_from_host(const struct termios& from, tty_termios* to);
