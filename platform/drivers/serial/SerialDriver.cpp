// The serial ports ("/dev/ports/serialN") over host ptys, and the port
// table device "/dev/serconfig".

#include "SerialPorts.h"

#include "ground/DeviceDriver.h"
#include "ground/SaveFile.h"
#include "ground/TtyControls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char* kPortsFolder = "/dev/ports";

// Without a setting the carrier is up; only the exact value "0" takes it down.
bool carrier_present(const std::string& name)
{
    return device_setting(std::string(kPortsFolder) + "/" + name, "carrier", "1") != "0";
}

// The port's read fault, set with hwctl ("read_error" N or "on"): whether
// this read fails; a count goes down by one, shared by every team.
bool read_fails(const std::string& name)
{
    // Keeps threads of this process from reading the same count before one of them has written it
    // back.
    static std::mutex countLock;
    std::string node = std::string(kPortsFolder) + "/" + name;
    std::string value = device_setting(node, "read_error");
    if (value.empty() || value == "0" || value == "off")
        return false;
    if (value == "on")
        return true;
    std::lock_guard<std::mutex> g(countLock);
    // The value is read again under the lock, as another thread may have used up the count since
    // the first look. Text that is not a number gives 0 and so no fault.
    long count = atol(device_setting(node, "read_error").c_str());
    if (count <= 0)
        return false;
    // A count of 3 becomes 2, while 1 becomes the empty string, which the test above takes as no
    // fault.
    set_device_setting(node, "read_error", count > 1 ? std::to_string(count - 1) : "");
    return true;
}

// One open port. The program reads and writes the pty master, while the far end reaches the slave
// through a link. The program's termios record is kept in fSettings and not in the pty, so the two
// can differ.
class SerialHandle : public DeviceHandle {
public:
    SerialHandle(int master, int slave, int claim, const std::string& name)
        : DeviceHandle(master), fSlave(slave), fClaim(claim), fName(name)
    {
        memset(&fSettings, 0, sizeof(fSettings));
        // The starting line is 9600 baud, 8 data bits, no parity and 1 stop bit, the rate that
        // Open also gives the slave.
        fSettings.c_cflag = uint32(TTY_B9600) | TTY_CS8 | TTY_CREAD | TTY_HUPCL | TTY_CLOCAL;
        // Comes last because it formats fSettings; the name and the raised DTR and RTS are already
        // set by the member initializers.
        WriteLines();
    }

    ~SerialHandle() override
    {
        // The link and the lines file go while the claim is still held. After its release a new
        // opener could have made its own, and these calls would delete them.
        unlink(serial_far_end_link(fName).c_str());
        unlink(serial_lines_file(fName).c_str());
        if (fSlave >= 0)
            close(fSlave);
        if (fClaim >= 0)
            close(fClaim);   // the claim goes with the lock's descriptor
    }

    // Does not take fLock, so a read that waits for data does not hold up Control.
    ssize_t Read(off_t position, void* buffer, size_t size) override
    {
        // A failing read leaves the bytes for the next one.
        if (read_fails(fName))
            return Y_IO_ERROR;
        return DeviceHandle::Read(position, buffer, size);
    }

    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        std::lock_guard<std::mutex> locked(fLock);
        switch (op) {
        case TTY_GET_ATTRIBUTES:
            if (buffer == nullptr || size < sizeof(tty_termios))
                return Y_BAD_VALUE;
            // Gives back the record last set, including flags that were never passed on to the
            // pty.
            memcpy(buffer, &fSettings, sizeof(fSettings));
            return Y_OK;
        case TTY_SET_ATTRIBUTES:
        case TTY_SET_ATTRIBUTES_DRAIN:
        case TTY_SET_ATTRIBUTES_FLUSH: {
            if (buffer == nullptr || size < sizeof(tty_termios))
                return Y_BAD_VALUE;
            tty_termios wanted;
            memcpy(&wanted, buffer, sizeof(wanted));
            uint32 code = wanted.c_cflag & TTY_CBAUD;
            // Checked before anything changes, so a refused request leaves the record and the line
            // as they were. Rate 0 has no bit rate but is let through as the hang-up.
            if (code != TTY_B0 && tty_rate_bits(code) == 0)
                return Y_BAD_VALUE;
            // The drain and flush forms both wait for output before the new record takes effect.
            if (op != TTY_SET_ATTRIBUTES)
                tcdrain(fFD);
            if (op == TTY_SET_ATTRIBUTES_FLUSH)
                tcflush(fSlave, TCOFLUSH);   // what the far end has sent us
            // Stored whole even for rate 0, so a later TTY_GET_ATTRIBUTES shows the rate 0 as
            // well.
            fSettings = wanted;
            if (code == TTY_B0) {
                // The pty stays open and keeps its rate. A later request with a real rate does not
                // raise DTR again; TTY_SET_DTR does.
                fDTR = false;   // rate 0 hangs the line up
            } else {
                // The pty stays raw: only its rate follows, so that the far
                // end's own settings (socat, pppd) are kept.
                struct termios line;
                // If the pty refuses, the request still succeeds: the record and the lines file
                // carry the new rate regardless.
                if (tcgetattr(fSlave, &line) == 0) {
                    cfsetispeed(&line, tty_rate_to_host(code));
                    cfsetospeed(&line, tty_rate_to_host(code));
                    tcsetattr(fSlave, TCSANOW, &line);
                }
            }
            WriteLines();
            return Y_OK;
        }
        case TTY_FLUSH: {
            // Without an argument both directions are flushed, as for 2. Values other than 0, 1
            // and 2 flush nothing and still give Y_OK.
            int32 which = buffer != nullptr && size >= sizeof(int32) ? *static_cast<int32*>(buffer) : 2;
            // The directions are turned round because the flush is made on the slave: what the
            // slave side has output is the input of this handle, and the reverse for 1.
            if (which == 0 || which == 2)
                tcflush(fSlave, TCOFLUSH);
            if (which == 1 || which == 2)
                tcflush(fSlave, TCIFLUSH);
            return Y_OK;
        }
        case TTY_WAITING_INPUT: {
            if (buffer == nullptr || size < sizeof(int32))
                return Y_BAD_VALUE;
            int count = 0;
            if (ioctl(fFD, FIONREAD, &count) != 0)
                return status_from_errno(errno);
            *static_cast<int32*>(buffer) = count;
            return Y_OK;
        }
        case TTY_SET_DTR:
        case TTY_SET_RTS: {
            if (buffer == nullptr || size < sizeof(int32))
                return Y_BAD_VALUE;
            bool raised = *static_cast<int32*>(buffer) != 0;
            (op == TTY_SET_DTR ? fDTR : fRTS) = raised;
            WriteLines();
            return Y_OK;
        }
        case TTY_GET_LINES: {
            if (buffer == nullptr || size < sizeof(uint32))
                return Y_BAD_VALUE;
            // CTS and DSR are reported as up at all times. Carrier follows the port's setting, and
            // DTR and RTS repeat what was last set here.
            uint32 lines = TTY_LINE_CTS | TTY_LINE_DSR;
            if (carrier_present(fName))
                lines |= TTY_LINE_DCD;
            if (fDTR)
                lines |= TTY_LINE_DTR;
            if (fRTS)
                lines |= TTY_LINE_RTS;
            *static_cast<uint32*>(buffer) = lines;
            return Y_OK;
        }
        default:
            return Y_BAD_VALUE;
        }
    }

private:
    // The line state for the far end and hwctl. fLock held (or construction).
    void WriteLines()
    {
        // A newly opened port gives data_bits=8, stop_bits=1, parity=none, flow=none, dtr=1 and
        // rts=1. The odd flag counts only when parity is on, and hardware flow control wins when
        // both kinds are set.
        uint32 cflag = fSettings.c_cflag;
        char text[256];
        int length = snprintf(text, sizeof(text),
            "rate=%u\ndata_bits=%d\nstop_bits=%d\nparity=%s\nflow=%s\ndtr=%d\nrts=%d\n",
            tty_rate_bits(cflag & TTY_CBAUD), (cflag & TTY_CS8) ? 8 : 7, (cflag & TTY_CSTOPB) ? 2 : 1,
            !(cflag & TTY_PARENB) ? "none" : (cflag & TTY_PARODD) ? "odd" : "even",
            (cflag & (TTY_CTSFLOW | TTY_RTSFLOW)) ? "hardware"
                : (fSettings.c_iflag & (TTY_IXON | TTY_IXOFF)) ? "software" : "none",
            fDTR ? 1 : 0, fRTS ? 1 : 0);
        // snprintf returns the length it needed, so a text that did not fit is not saved and the
        // previous file stays.
        if (length > 0 && size_t(length) < sizeof(text))
            save_file_whole(serial_lines_file(fName), std::string_view(text, size_t(length)), 0666, nullptr, false);
    }

    // Guards fSettings, fDTR and fRTS, and keeps the lines file in step with them.
    std::mutex fLock;
    int fSlave;
    // Holds the lock that keeps other openers out, so it must stay open as long as the handle
    // lives.
    int fClaim;
    std::string fName;
    tty_termios fSettings;
    bool fDTR = true;
    bool fRTS = true;
};

// "/dev/serconfig": reads give the table in force, writes replace it.
class SerconfigHandle : public DeviceHandle {
public:
    // The descriptor holds no table data; Read and Write work on the table file instead.
    explicit SerconfigHandle(int fd) : DeviceHandle(fd) {}
    bool IsStream() const override { return false; }
    off_t Size() const override { return SERCONFIG_SIZE; }

    ssize_t Read(off_t position, void* buffer, size_t size) override
    {
        // Starts as zeros, so a missing or short file still reads as a table of full size.
        unsigned char table[SERCONFIG_SIZE] = {};
        std::ifstream in(serconfig_table_file(), std::ios::binary);
        if (in)
            in.read(reinterpret_cast<char*>(table), sizeof(table));
        // Must come before the subtraction below, which would otherwise wrap to a huge count.
        if (position >= SERCONFIG_SIZE)
            return 0;
        size_t count = std::min<size_t>(size, SERCONFIG_SIZE - position);
        memcpy(buffer, table + position, count);
        return ssize_t(count);
    }

    ssize_t Write(off_t position, const void* buffer, size_t size) override
    {
        if (position >= SERCONFIG_SIZE)
            return Y_DEVICE_FULL;
        // A write that runs past the end is cut, and the smaller count is returned.
        size_t count = std::min<size_t>(size, SERCONFIG_SIZE - position);
        unsigned char table[SERCONFIG_SIZE] = {};
        // A write at 0 begins a new table: if it is short, the rest becomes zeros. A write further
        // on keeps the other bytes of the stored table.
        if (position > 0) {
            std::ifstream in(serconfig_table_file(), std::ios::binary);
            if (in)
                in.read(reinterpret_cast<char*>(table), sizeof(table));
        }
        memcpy(table + position, buffer, count);
        // The full table is saved whatever the length of the write.
        status_t saved = save_file_whole(serconfig_table_file(),
            std::string_view(reinterpret_cast<const char*>(table), sizeof(table)), 0666);
        if (saved != Y_OK)
            return saved;
        // The ports show anew at the next opening of "/dev".
        request_device_republish();
        return ssize_t(count);
    }
};

class SerialDriver : public DeviceDriver {
public:
    const char* Name() const override { return "serial"; }
    std::vector<std::string> Paths() const override { return {kPortsFolder, "/dev/serconfig"}; }

    // Can be run again after the table changes: current ports are published first, then nodes
    // under the ports folder that no longer match a port are taken away.
    void Publish() override
    {
        publish_device_node("/dev/serconfig");
        std::vector<std::string> wanted;
        for (const SerialPortInfo& port : current_serial_ports()) {
            std::string node = std::string(kPortsFolder) + "/" + port.name;
            publish_device_node(node);
            wanted.push_back(node);
        }
        for (const std::string& node : published_device_nodes(kPortsFolder)) {
            if (std::find(wanted.begin(), wanted.end(), node) == wanted.end())
                unpublish_device_node(node);
        }
    }

    // Joins the port table with what an open handle leaves on disk, so it needs no access to the
    // handle itself. Paths outside the ports folder, "/dev/serconfig" among them, give no records.
    std::vector<std::pair<std::string, std::string>> Describe(const std::string& path) override
    {
        std::vector<std::pair<std::string, std::string>> records;
        std::string prefix = std::string(kPortsFolder) + "/";
        if (path.compare(0, prefix.size(), prefix) != 0)
            return records;
        std::string name = path.substr(prefix.size());
        for (const SerialPortInfo& port : current_serial_ports()) {
            if (port.name != name)
                continue;
            char io[16];
            snprintf(io, sizeof(io), "0x%X", port.io);
            records.emplace_back("io", io);
            records.emplace_back("irq", std::to_string(port.irq));
        }
        std::string link = serial_far_end_link(name);
        char target[256];
        // Open makes the link and the handle's destructor removes it, so its presence stands for
        // an open port. The target is not zero-ended by readlink; only its length is used.
        ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        records.emplace_back("open", length > 0 ? "1" : "0");
        if (length > 0)
            records.emplace_back("far_end", link);
        // The file WriteLines saved; when there is none the loop adds nothing.
        std::ifstream in(serial_lines_file(name));
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first equals sign: "parity=none" gives the record "parity" with the
            // value "none".
            size_t equals = line.find('=');
            if (equals != std::string::npos)
                records.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        records.emplace_back("carrier", carrier_present(name) ? "1" : "0");
        return records;
    }

    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path == "/dev/serconfig") {
            // An empty memory file that only gives the handle a descriptor.
            int fd = memfd_create("serconfig", MFD_CLOEXEC);
            if (fd < 0)
                return status_from_errno(errno);
            handle->reset(new SerconfigHandle(fd));
            return Y_OK;
        }
        std::string prefix = std::string(kPortsFolder) + "/";
        if (path.compare(0, prefix.size(), prefix) != 0)
            return Y_ENTRY_NOT_FOUND;
        std::string name = path.substr(prefix.size());
        bool known = false;
        // Checks the ports in force now, so a node still published for a removed port does not
        // open.
        for (const SerialPortInfo& port : current_serial_ports())
            known = known || port.name == name;
        if (!known)
            return Y_ENTRY_NOT_FOUND;

        // One opener at a time, in every team of the system.
        std::string claimPath = serial_far_end_link(name) + ".lock";
        int claim = open(claimPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (claim < 0)
            return status_from_errno(errno);
        // The lock is the claim, not the file, which stays behind after closing. It belongs to
        // this one open call, so a second open in the same process gets Y_BUSY too.
        if (flock(claim, LOCK_EX | LOCK_NB) != 0) {
            close(claim);
            return Y_BUSY;
        }
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        char slaveName[128];
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
            || ptsname_r(master, slaveName, sizeof(slaveName)) != 0) {
            // Taken before the close calls, which may change errno.
            status_t status = status_from_errno(errno);
            if (master >= 0)
                close(master);
            close(claim);
            return status;
        }
        // The driver holds the slave too, so the line stays up (and reads
        // wait) while no far end is attached.
        int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            status_t status = status_from_errno(errno);
            close(master);
            close(claim);
            return status;
        }
        struct termios line;
        // A new pty would echo input and translate line ends. Raw mode lets bytes through
        // unchanged in both directions.
        if (tcgetattr(slave, &line) == 0) {
            cfmakeraw(&line);
            line.c_cflag |= CLOCAL | CREAD;
            cfsetispeed(&line, B9600);
            cfsetospeed(&line, B9600);
            tcsetattr(slave, TCSANOW, &line);
        }
        std::string link = serial_far_end_link(name);
        // A process that ended without running the destructor leaves its link, and symlink fails
        // on an existing name. Removing it is right only because the claim is already held.
        unlink(link.c_str());
        if (symlink(slaveName, link.c_str()) != 0) {
            status_t status = status_from_errno(errno);
            close(slave);
            close(master);
            close(claim);
            return status;
        }
        // From here the handle owns the slave and the claim and closes them in its destructor; the
        // error paths above had to close each descriptor themselves.
        handle->reset(new SerialHandle(master, slave, claim, name));
        return Y_OK;
    }
};

}   // namespace

// One driver object serves all callers and stays alive until the process ends, so it must not be
// deleted.
extern "C" DeviceDriver* verdan_device_driver()
{
    static SerialDriver driver;
    return &driver;
}
