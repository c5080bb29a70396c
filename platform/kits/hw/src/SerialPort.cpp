/*
 * Drives a serial port through the tty controls of its descriptor. Setters store their value and
 * hand the whole set to ApplySettings, which does nothing while the port is closed; Open therefore
 * applies what was chosen beforehand. The descriptor is switched to non-blocking, and waiting is
 * done apart from reading, with the object's time-out. The atomic descriptor is the state shared
 * with a Close from another thread; -1 means closed. The port list is independent of it and is
 * read from the folder once, on first use.
 */
#include "hw/SerialPort.h"

#include "ground/FileCalls.h"
#include "ground/TtyControls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const char* kPortsFolder = "/dev/ports";

}   // namespace

YSerialPort::YSerialPort()
    : fTimeout(Y_INFINITE_TIMEOUT)
{
}

YSerialPort::~YSerialPort()
{
    Close();
}

status_t YSerialPort::Open(const char* portName)
{
    if (portName == nullptr || portName[0] == '\0')
        return Y_BAD_VALUE;
    // Reopening an object first releases the port it held.
    Close();
    std::string name = portName;
    // A bare name is looked up in the ports folder, so "serial1" becomes "/dev/ports/serial1"; a
    // name with a slash is taken as it stands.
    std::string path = name.find('/') == std::string::npos ? std::string(kPortsFolder) + "/" + name : name;
    int fd = sys_open(path.c_str(), O_RDWR);
    if (fd < 0)
        return errno;
    // Must be stored before ApplySettings, which takes a negative descriptor for a closed port and
    // would return Y_OK without setting anything.
    fFD = fd;
    // Reads wait here (with the time-out), never inside the descriptor.
    sys_fcntl(fd, Y_F_SETFL, Y_O_NONBLOCK);
    status_t status = ApplySettings();
    if (status < Y_OK) {
        Close();
        return status;
    }
    SetDTR(true);
    return fFD;
}

void YSerialPort::Close()
{
    // The exchange hands the descriptor to one caller only, so two Close calls at once, or the
    // destructor after a Close, don't close it twice.
    int fd = fFD.exchange(-1);
    if (fd >= 0)
        sys_close(fd);
}

ssize_t YSerialPort::Read(void* buffer, size_t size)
{
    // One copy serves the whole call, so the wait and the read use the same number even if Close
    // resets the field in between.
    int fd = fFD;
    if (fd < 0)
        return Y_FILE_ERROR;
    if (size == 0)
        return 0;
    if (fBlocking) {
        int ready = sys_wait_ready(fd, false, fTimeout);
        if (ready < 0)
            return errno;
        if (ready == 0)
            return 0;
    }
    ssize_t result = sys_read(fd, buffer, size);
    // Having nothing to read is not an error here: a non-blocking read of an empty port gives 0,
    // the same as a time-out.
    if (result < 0)
        return errno == Y_WOULD_BLOCK ? 0 : errno;
    return result;
}

ssize_t YSerialPort::Write(const void* buffer, size_t size)
{
    int fd = fFD;
    if (fd < 0)
        return Y_FILE_ERROR;
    size_t done = 0;
    while (done < size) {
        ssize_t result = sys_write(fd, static_cast<const char*>(buffer) + done, size - done);
        // Once some bytes are out, their count is returned instead of the error. If 100 of 256
        // went through before a failure, the caller gets 100.
        if (result < 0)
            return done > 0 ? ssize_t(done) : errno;
        done += size_t(result);
    }
    return ssize_t(done);
}

void YSerialPort::SetBlocking(bool blocking)
{
    fBlocking = blocking;
}

status_t YSerialPort::SetTimeout(bigtime_t microseconds)
{
    if (microseconds < 0)
        return Y_BAD_VALUE;
    fTimeout = microseconds;
    return Y_OK;
}

status_t YSerialPort::SetDataRate(data_rate rate)
{
    // Y_0_BPS is let through explicitly because tty_rate_bits gives 0 for it just as for an
    // unknown code.
    if (rate != Y_0_BPS && tty_rate_bits(uint32(rate)) == 0)
        return Y_BAD_VALUE;
    fRate = rate;
    return ApplySettings();
}

void YSerialPort::SetDataBits(data_bits bits)
{
    fDataBits = bits;
    ApplySettings();
}

void YSerialPort::SetStopBits(stop_bits bits)
{
    fStopBits = bits;
    ApplySettings();
}

void YSerialPort::SetParityMode(parity_mode mode)
{
    fParity = mode;
    ApplySettings();
}

void YSerialPort::SetFlowControl(uint32 method)
{
    // Bits other than the two known methods are dropped; both methods may be on together.
    fFlow = method & (Y_SOFTWARE_CONTROL | Y_HARDWARE_CONTROL);
    ApplySettings();
}

void YSerialPort::ClearInput()
{
    if (fFD >= 0) {
        // The flush control takes the direction as a number: 1 for input here, 0 for output in
        // ClearOutput.
        int32 which = 1;
        sys_ioctl(fFD, TTY_FLUSH, &which, sizeof(which));
    }
}

void YSerialPort::ClearOutput()
{
    if (fFD >= 0) {
        int32 which = 0;
        sys_ioctl(fFD, TTY_FLUSH, &which, sizeof(which));
    }
}

status_t YSerialPort::SetDTR(bool asserted)
{
    if (fFD < 0)
        return Y_FILE_ERROR;
    int32 value = asserted ? 1 : 0;
    return sys_ioctl(fFD, TTY_SET_DTR, &value, sizeof(value));
}

status_t YSerialPort::SetRTS(bool asserted)
{
    if (fFD < 0)
        return Y_FILE_ERROR;
    int32 value = asserted ? 1 : 0;
    return sys_ioctl(fFD, TTY_SET_RTS, &value, sizeof(value));
}

status_t YSerialPort::NumCharsAvailable(int32* count)
{
    if (count == nullptr)
        return Y_BAD_VALUE;
    if (fFD < 0)
        return Y_FILE_ERROR;
    return sys_ioctl(fFD, TTY_WAITING_INPUT, count, sizeof(*count));
}

ssize_t YSerialPort::WaitForInput()
{
    if (fFD < 0)
        return Y_FILE_ERROR;
    // Waits even when the port is set to non-blocking. After a time-out the count below is still
    // asked for and is normally 0.
    int ready = sys_wait_ready(fFD, false, fTimeout);
    if (ready < 0)
        return errno;
    int32 count = 0;
    status_t status = NumCharsAvailable(&count);
    if (status < Y_OK)
        return status;
    return count;
}

uint32 YSerialPort::Lines()
{
    uint32 lines = 0;
    // A closed port or a failed call reads as no line asserted, so the four Is... methods answer
    // false.
    if (fFD < 0 || sys_ioctl(fFD, TTY_GET_LINES, &lines, sizeof(lines)) < Y_OK)
        return 0;
    return lines;
}

bool YSerialPort::IsCTS()
{
    return (Lines() & TTY_LINE_CTS) != 0;
}

bool YSerialPort::IsDSR()
{
    return (Lines() & TTY_LINE_DSR) != 0;
}

bool YSerialPort::IsRI()
{
    return (Lines() & TTY_LINE_RI) != 0;
}

bool YSerialPort::IsDCD()
{
    return (Lines() & TTY_LINE_DCD) != 0;
}

// Sends all settings at once, starting from the driver's current attributes so that fields not set
// here keep their values.
status_t YSerialPort::ApplySettings()
{
    if (fFD < 0)
        return Y_OK;   // applied at Open
    tty_termios settings;
    memset(&settings, 0, sizeof(settings));
    status_t status = sys_ioctl(fFD, TTY_GET_ATTRIBUTES, &settings, sizeof(settings));
    if (status < Y_OK)
        return status;
    // The data_rate value itself is the rate field: Y_9600_BPS is 13 and goes into the control
    // flags unshifted.
    uint32 cflag = uint32(fRate) | TTY_CREAD | TTY_HUPCL | TTY_CLOCAL;
    if (fDataBits == Y_DATA_BITS_8)
        cflag |= TTY_CS8;
    if (fStopBits == Y_STOP_BITS_2)
        cflag |= TTY_CSTOPB;
    if (fParity != Y_NO_PARITY)
        cflag |= TTY_PARENB | (fParity == Y_ODD_PARITY ? TTY_PARODD : 0);
    if (fFlow & Y_HARDWARE_CONTROL)
        cflag |= TTY_CTSFLOW | TTY_RTSFLOW;
    settings.c_cflag = cflag;
    // Input, output and local flags are cleared apart from software flow control, which leaves the
    // line raw: no echo, no line editing, no translated bytes.
    settings.c_iflag = (fFlow & Y_SOFTWARE_CONTROL) ? (TTY_IXON | TTY_IXOFF) : 0;
    settings.c_oflag = 0;
    settings.c_lflag = 0;
    // With both at zero the tty itself does not wait for bytes; waiting is left to sys_wait_ready.
    settings.c_cc[TTY_VMIN] = 0;
    settings.c_cc[TTY_VTIME] = 0;
    return sys_ioctl(fFD, TTY_SET_ATTRIBUTES, &settings, sizeof(settings));
}

void YSerialPort::ScanDevices()
{
    if (fScanned)
        return;
    // Set before the folder is opened, so a missing folder gives an empty list for the life of the
    // object and is not tried again.
    fScanned = true;
    DIR* folder = sys_opendir(kPortsFolder);
    if (folder == nullptr)
        return;
    while (struct dirent* entry = sys_readdir(folder)) {
        if (entry->d_name[0] != '.')
            fDevices.push_back(entry->d_name);
    }
    sys_closedir(folder);
    std::sort(fDevices.begin(), fDevices.end(), [](const std::string& a, const std::string& b) {
        // serial2 before serial10.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
}

int32 YSerialPort::CountDevices()
{
    ScanDevices();
    return int32(fDevices.size());
}

status_t YSerialPort::GetDeviceName(int32 index, char* name, size_t bufferSize)
{
    ScanDevices();
    if (index < 0 || index >= int32(fDevices.size()))
        return Y_BAD_INDEX;
    if (name == nullptr)
        return Y_BAD_VALUE;
    const std::string& device = fDevices[size_t(index)];
    // The closing zero needs room as well: "serial1" has 7 characters, so a buffer of 7 is refused
    // and one of 8 fits.
    if (device.size() >= bufferSize)
        return Y_NAME_TOO_LONG;
    memcpy(name, device.c_str(), device.size() + 1);
    return Y_OK;
}
