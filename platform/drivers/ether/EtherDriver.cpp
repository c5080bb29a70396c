// "/dev/net/ether": the simulated Ethernet card. Its wire is a TAP device
// in a network namespace named by the file "ether" of the hardware state
// folder (lines "netns NAME", "tap NAME", "address 02:00:00:00:00:01"), so
// every frame stays inside a namespace a test made. A read gives one whole
// frame, a write sends one.
//
// Controls: 9999 station address (6 bytes), 10000 init block (port,
// interrupt, memory; kept in "ether.init" of the state folder), 10001
// reads return at once (1) or wait (0), 10002/10003 join and leave a
// multicast address, 10004 promiscuous, 10005 largest frame (1514).

#include "ground/DeviceDriver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32 kStationAddress = 9999;
constexpr uint32 kInit = 10000;
constexpr uint32 kNonBlocking = 10001;
constexpr uint32 kJoinMulticast = 10002;
constexpr uint32 kLeaveMulticast = 10003;
constexpr uint32 kPromiscuous = 10004;
constexpr uint32 kMaxFrame = 10005;
constexpr int32 kFrameSize = 1514;

struct Wire {
    std::string netns;
    std::string tap = "yether0";
    unsigned char address[6] = {0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
};

bool valid_name(const std::string& name)
{
    if (name.empty() || name.size() >= IFNAMSIZ)
        return false;
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_' && c != '.')
            return false;
    return name != "." && name != "..";
}

status_t read_wire(Wire* wire)
{
    std::ifstream in(hardware_state_folder() + "/ether");
    if (!in)
        return Y_ENTRY_NOT_FOUND;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "netns")
            wire->netns = value;
        else if (key == "tap")
            wire->tap = value;
        else if (key == "address") {
            unsigned v[6];
            if (sscanf(value.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
                for (int i = 0; i < 6; i++)
                    wire->address[i] = (unsigned char)v[i];
        }
    }
    if (!valid_name(wire->netns) || !valid_name(wire->tap))
        return Y_BAD_VALUE;
    return Y_OK;
}

// Opens the TAP inside the wire's namespace, from a thread of its own (a
// namespace change holds for the calling thread only).
status_t open_tap(const Wire& wire, int* result)
{
    status_t status = Y_OK;
    int fd = -1;
    std::thread([&] {
        int ns = open(("/var/run/netns/" + wire.netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) {
            status = Y_ENTRY_NOT_FOUND;
            return;
        }
        if (setns(ns, CLONE_NEWNET) != 0) {
            status = status_from_errno(errno);
            close(ns);
            return;
        }
        close(ns);
        fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            status = status_from_errno(errno);
            return;
        }
        struct ifreq request {};
        request.ifr_flags = IFF_TAP | IFF_NO_PI;
        strncpy(request.ifr_name, wire.tap.c_str(), IFNAMSIZ - 1);
        if (ioctl(fd, TUNSETIFF, &request) != 0) {
            status = status_from_errno(errno);
            close(fd);
            fd = -1;
            return;
        }
        // The wire stays (with the peer's settings on it) while the card is
        // closed and opened again, as when the net server restarts.
        ioctl(fd, TUNSETPERSIST, 1);
    }).join();
    *result = fd;
    return status;
}

class EtherHandle : public DeviceHandle {
public:
    EtherHandle(int fd, const Wire& wire) : DeviceHandle(fd), fWire(wire) {}

    ssize_t Read(off_t, void* buffer, size_t size) override
    {
        ssize_t n = read(fFD, buffer, size);
        if (n >= 0)
            return n;
        if (errno == EAGAIN)
            return fNonBlocking ? 0 : Y_WOULD_BLOCK;
        return status_from_errno(errno);
    }

    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        if (size > (size_t)kFrameSize || size < 14)
            return Y_BAD_VALUE;
        ssize_t n = write(fFD, buffer, size);
        return n >= 0 ? n : status_from_errno(errno);
    }

    status_t Control(uint32 op, void* buffer, size_t size) override
    {
        switch (op) {
        case kStationAddress:
            if (!buffer)
                return Y_BAD_VALUE;
            memcpy(buffer, fWire.address, 6);
            return Y_OK;
        case kInit: {
            if (!buffer)
                return Y_BAD_VALUE;
            uint16 port, irq;
            uint32 memory;
            memcpy(&port, buffer, 2);
            memcpy(&irq, (char*)buffer + 2, 2);
            memcpy(&memory, (char*)buffer + 4, 4);
            FILE* f = fopen((hardware_state_folder() + "/ether.init").c_str(), "w");
            if (f) {
                fprintf(f, "port %x\nirq %d\nmemory %x\n", port, irq, memory);
                fclose(f);
            }
            return Y_OK;
        }
        case kNonBlocking:
        case kPromiscuous: {
            if (!buffer || (size != 0 && size < 4))
                return Y_BAD_VALUE;
            int32 value;
            memcpy(&value, buffer, 4);
            if (op == kNonBlocking)
                fNonBlocking = value != 0;
            return Y_OK;
        }
        case kJoinMulticast:
        case kLeaveMulticast:
            return buffer ? Y_OK : Y_BAD_VALUE;   // the TAP hands over every frame
        case kMaxFrame:
            if (!buffer)
                return Y_BAD_VALUE;
            memcpy(buffer, &kFrameSize, 4);
            return Y_OK;
        default:
            return Y_BAD_VALUE;
        }
    }

    // The non-blocking control decides; the router's poll waits otherwise.
    bool WaitsInPoll() const override { return true; }

private:
    Wire fWire;
    bool fNonBlocking = false;
};

class EtherDriver : public DeviceDriver {
public:
    const char* Name() const override { return "ether"; }
    std::vector<std::string> Paths() const override { return {"/dev/net/ether"}; }
    void Publish() override { publish_device_node("/dev/net/ether"); }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != "/dev/net/ether")
            return Y_ENTRY_NOT_FOUND;
        Wire wire;
        status_t r = read_wire(&wire);
        if (r != Y_OK)
            return r;
        int fd;
        r = open_tap(wire, &fd);
        if (r != Y_OK)
            return r;
        handle->reset(new EtherHandle(fd, wire));
        return Y_OK;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static EtherDriver driver;
    return &driver;
}
