// The platform's termios record and the host's.

#include "ground/TtyControls.h"

#include <cstring>
#include <termios.h>

namespace {

// Translates terminal settings between the platform's tty_termios and the host's termios, one
// function for each direction, with baud codes looked up in a shared constant table. Both
// directions clear the target first and build it from the source alone, so nothing the target held
// before survives. The trip is not lossless: flags outside the masks are dropped, and host
// character sizes other than CS8 come back as CS7.
struct Rate {
    uint32 code;
    speed_t host;
    uint32 bits;
};

// The 31250 row shares B38400 with the 38400 row, so going out and back is not symmetric:
// TTY_B31250 becomes B38400, which returns as TTY_B38400.
const Rate kRates[] = {
    {TTY_B0, B0, 0}, {TTY_B50, B50, 50}, {TTY_B75, B75, 75}, {TTY_B110, B110, 110},
    {TTY_B134, B134, 134}, {TTY_B150, B150, 150}, {TTY_B200, B200, 200}, {TTY_B300, B300, 300},
    {TTY_B600, B600, 600}, {TTY_B1200, B1200, 1200}, {TTY_B1800, B1800, 1800},
    {TTY_B2400, B2400, 2400}, {TTY_B4800, B4800, 4800}, {TTY_B9600, B9600, 9600},
    {TTY_B19200, B19200, 19200}, {TTY_B38400, B38400, 38400}, {TTY_B57600, B57600, 57600},
    {TTY_B115200, B115200, 115200}, {TTY_B230400, B230400, 230400},
    // 31250 (MIDI) has no host code: the host line runs at 38400.
    {TTY_B31250, B38400, 31250},
};

}   // namespace

uint32 tty_rate_bits(uint32 code)
{
    for (const Rate& rate : kRates)
        if (rate.code == code)
            return rate.bits;
    return 0;
}

unsigned tty_rate_to_host(uint32 code)
{
    for (const Rate& rate : kRates)
        if (rate.code == code)
            return rate.host;
    return B0;
}

// Skips the 31250 row so that B38400 has one answer whatever the row order. A host speed with no
// row reads as TTY_B9600.
uint32 tty_rate_from_host(unsigned speed)
{
    for (const Rate& rate : kRates)
        if (rate.host == speed && rate.code != TTY_B31250)
            return rate.code;
    return TTY_B9600;
}

void tty_to_host(const tty_termios& from, struct termios* to)
{
    memset(to, 0, sizeof(*to));
    // Input and output flags share System V's values with Linux.
    to->c_iflag = from.c_iflag & 0x1FFF;
    to->c_oflag = from.c_oflag & 0xFF;
    uint32 cflag = from.c_cflag;
    to->c_cflag = (cflag & TTY_CS8) ? CS8 : CS7;
    if (cflag & TTY_CSTOPB)
        to->c_cflag |= CSTOPB;
    if (cflag & TTY_CREAD)
        to->c_cflag |= CREAD;
    if (cflag & TTY_PARENB)
        to->c_cflag |= PARENB;
    if (cflag & TTY_PARODD)
        to->c_cflag |= PARODD;
    if (cflag & TTY_HUPCL)
        to->c_cflag |= HUPCL;
    if (cflag & TTY_CLOCAL)
        to->c_cflag |= CLOCAL;
    // The host has one bit for both directions, so a record with only one of the two set comes
    // back from tty_from_host with both.
    if (cflag & (TTY_CTSFLOW | TTY_RTSFLOW))
        to->c_cflag |= CRTSCTS;
    uint32 lflag = from.c_lflag;
    to->c_lflag = lflag & 0x1FF;
    // IEXTEN sits elsewhere in the host's word than 0x200, so it is moved by hand; the mask above
    // covers just the low nine bits.
    if (lflag & 0x200)
        to->c_lflag |= IEXTEN;
    const uint8* cc = from.c_cc;
    to->c_cc[VINTR] = cc[TTY_VINTR];
    to->c_cc[VQUIT] = cc[TTY_VQUIT];
    to->c_cc[VERASE] = cc[TTY_VERASE];
    to->c_cc[VKILL] = cc[TTY_VKILL];
    to->c_cc[VSTART] = cc[TTY_VSTART];
    to->c_cc[VSTOP] = cc[TTY_VSTOP];
    to->c_cc[VSUSP] = cc[TTY_VSUSP];
    // The record's VEOF, VEOL and VEOL2 count only in canonical mode, its VMIN and VTIME only
    // outside it. Each branch gives the host fixed values for the other group or leaves them zero
    // from the memset.
    if (lflag & TTY_ICANON) {
        to->c_cc[VEOF] = cc[TTY_VEOF];
        to->c_cc[VEOL] = cc[TTY_VEOL];
        to->c_cc[VEOL2] = cc[TTY_VEOL2];
        to->c_cc[VMIN] = 1;
        to->c_cc[VTIME] = 0;
    } else {
        to->c_cc[VEOF] = 0x04;
        to->c_cc[VMIN] = cc[TTY_VMIN];
        to->c_cc[VTIME] = cc[TTY_VTIME];
    }
    speed_t speed = tty_rate_to_host(cflag & TTY_CBAUD);
    cfsetispeed(to, speed);
    cfsetospeed(to, speed);
}

void tty_from_host(const struct termios& from, tty_termios* to)
{
    memset(to, 0, sizeof(*to));
    to->c_iflag = from.c_iflag & 0x1FFF;
    to->c_oflag = from.c_oflag & 0xFF;
    // Only the host's output speed is read; a different input speed is lost.
    uint32 cflag = tty_rate_from_host(cfgetospeed(&from));
    if ((from.c_cflag & CSIZE) == CS8)
        cflag |= TTY_CS8;
    if (from.c_cflag & CSTOPB)
        cflag |= TTY_CSTOPB;
    if (from.c_cflag & CREAD)
        cflag |= TTY_CREAD;
    if (from.c_cflag & PARENB)
        cflag |= TTY_PARENB;
    if (from.c_cflag & PARODD)
        cflag |= TTY_PARODD;
    if (from.c_cflag & HUPCL)
        cflag |= TTY_HUPCL;
    if (from.c_cflag & CLOCAL)
        cflag |= TTY_CLOCAL;
    if (from.c_cflag & CRTSCTS)
        cflag |= TTY_CTSFLOW | TTY_RTSFLOW;
    to->c_cflag = cflag;
    to->c_lflag = from.c_lflag & 0x1FF;
    if (from.c_lflag & IEXTEN)
        to->c_lflag |= 0x200;
    uint8* cc = to->c_cc;
    cc[TTY_VINTR] = from.c_cc[VINTR];
    cc[TTY_VQUIT] = from.c_cc[VQUIT];
    cc[TTY_VERASE] = from.c_cc[VERASE];
    cc[TTY_VKILL] = from.c_cc[VKILL];
    cc[TTY_VSTART] = from.c_cc[VSTART];
    cc[TTY_VSTOP] = from.c_cc[VSTOP];
    cc[TTY_VSUSP] = from.c_cc[VSUSP];
    if (from.c_lflag & ICANON) {
        cc[TTY_VEOF] = from.c_cc[VEOF];
        cc[TTY_VEOL] = from.c_cc[VEOL];
        cc[TTY_VEOL2] = from.c_cc[VEOL2];
    } else {
        cc[TTY_VMIN] = from.c_cc[VMIN];
        cc[TTY_VTIME] = from.c_cc[VTIME];
    }
}
