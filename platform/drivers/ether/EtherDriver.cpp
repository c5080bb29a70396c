// "/dev/net/ether": the simulated Ethernet card. Its wire, named by the
// file "ether" of the hardware state folder, is either a TAP device in a
// network namespace ("netns NAME", "tap NAME"), so every frame stays inside
// a namespace a test made, or an in-memory hub ("hub NAME"): every card
// opened on the hub is a port, and a frame one card sends reaches every
// other card of the hub, in whatever team it was opened. "address
// 02:00:00:00:00:01" sets the station address. A read gives one whole
// frame, a write sends one.
//
// Controls: 9999 station address (6 bytes), 10000 init block (port,
// interrupt, memory; kept in "ether.init" of the state folder), 10001
// reads return at once (1) or wait (0), 10002/10003 join and leave a
// multicast address, 10004 promiscuous, 10005 largest frame (1514).
//
// Faults, set with hwctl (device settings of the node, read at each use):
// "carrier" 0 takes the link down (frames either way are lost until it is
// 1 again); "drop_rx", "drop_tx", "corrupt_rx" (the frame's last byte
// inverted), "read_error", "write_error" (the call fails with an I/O
// error, the frame is kept or not sent), "init_fail" (the init control is
// refused) and "open_fail" take a count of frames or calls, or "on".

#include "ground/DeviceDriver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
constexpr const char* kNode = "/dev/net/ether";

struct Wire {
    std::string netns;
    std::string tap = "yether0";
    std::string hub;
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
        else if (key == "hub")
            wire->hub = value;
        else if (key == "address") {
            unsigned v[6];
            if (sscanf(value.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
                for (int i = 0; i < 6; i++)
                    wire->address[i] = (unsigned char)v[i];
        }
    }
    if (!wire->hub.empty())
        return valid_name(wire->hub) ? Y_OK : Y_BAD_VALUE;
    if (!valid_name(wire->netns) || !valid_name(wire->tap))
        return Y_BAD_VALUE;
    return Y_OK;
}

// ---- faults

struct Faults {
    bool carrierOff = false;
    std::string dropRx, dropTx, corruptRx, readError, writeError, initFail, openFail;
};

Faults parse_faults(const std::vector<std::pair<std::string, std::string>>& settings)
{
    Faults f;
    for (const auto& [key, value] : settings) {
        if (key == "carrier")
            f.carrierOff = value == "0" || value == "off";
        else if (key == "drop_rx")
            f.dropRx = value;
        else if (key == "drop_tx")
            f.dropTx = value;
        else if (key == "corrupt_rx")
            f.corruptRx = value;
        else if (key == "read_error")
            f.readError = value;
        else if (key == "write_error")
            f.writeError = value;
        else if (key == "init_fail")
            f.initFail = value;
        else if (key == "open_fail")
            f.openFail = value;
    }
    return f;
}

// The node's faults, read again only when its settings file has changed.
DeviceSettingsCache<Faults> gFaults(kNode, parse_faults);
std::mutex gCountLock;

// A fault of `count` (N or "on") that is due: a count goes down by one,
// shared by every team through the settings file.
bool due(const char* key, const std::string& value)
{
    if (value.empty() || value == "0" || value == "off")
        return false;
    if (value == "on")
        return true;
    std::lock_guard<std::mutex> g(gCountLock);
    long count = atol(device_setting(kNode, key).c_str());
    if (count <= 0)
        return false;
    set_device_setting(kNode, key, count > 1 ? std::to_string(count - 1) : "");
    return true;
}

// ---- the wires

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

std::string hub_folder(const std::string& hub) { return hardware_state_folder() + "/hubs/" + hub; }

bool unix_address(const std::string& path, sockaddr_un* address)
{
    if (path.size() >= sizeof address->sun_path)
        return false;
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// A port of the hub: a datagram socket bound in the hub's folder, where
// the other ports find it.
status_t open_hub_port(const Wire& wire, int* result, std::string* path)
{
    static std::atomic<int> sPorts {0};
    std::string folder = hub_folder(wire.hub);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    *path = folder + "/" + std::to_string(getpid()) + "-" + std::to_string(++sPorts);
    sockaddr_un address;
    if (!unix_address(*path, &address))
        return Y_NAME_TOO_LONG;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return status_from_errno(errno);
    unlink(path->c_str());
    if (bind(fd, (sockaddr*)&address, sizeof address) != 0) {
        status_t r = status_from_errno(errno);
        close(fd);
        return r;
    }
    int room = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    *result = fd;
    return Y_OK;
}

// Hands a frame to every other port of the hub. A port whose card has
// gone is removed; a port that has no room loses the frame, as on a wire.
void hub_send(int fd, const std::string& own, const void* frame, size_t size)
{
    std::string folder = own.substr(0, own.rfind('/'));
    std::string self = own.substr(own.rfind('/') + 1);
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' || self == e->d_name)
            continue;
        std::string path = folder + "/" + e->d_name;
        sockaddr_un address;
        if (!unix_address(path, &address))
            continue;
        ssize_t n;
        do
            n = sendto(fd, frame, size, MSG_DONTWAIT, (sockaddr*)&address, sizeof address);
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno == ECONNREFUSED)
            unlink(path.c_str());
    }
    closedir(dir);
}

class EtherHandle : public DeviceHandle {
public:
    EtherHandle(int fd, const Wire& wire, const std::string& hubPort)
        : DeviceHandle(fd), fWire(wire), fHubPort(hubPort)
    {
    }

    ~EtherHandle() override
    {
        if (!fHubPort.empty())
            unlink(fHubPort.c_str());
    }

    ssize_t Read(off_t, void* buffer, size_t size) override
    {
        for (;;) {
            Faults f = gFaults.Current();
            // A failing read leaves the frame for the next one.
            if (due("read_error", f.readError))
                return Y_IO_ERROR;
            ssize_t n = fHubPort.empty() ? read(fFD, buffer, size) : recv(fFD, buffer, size, MSG_TRUNC);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return fNonBlocking ? 0 : Y_WOULD_BLOCK;
                if (errno == EINTR)
                    continue;
                return status_from_errno(errno);
            }
            if ((size_t)n > size)
                n = (ssize_t)size;   // a frame larger than the buffer is cut
            if (f.carrierOff || due("drop_rx", f.dropRx))
                continue;            // lost on the wire
            if (n > 0 && due("corrupt_rx", f.corruptRx))
                ((unsigned char*)buffer)[n - 1] ^= 0xFF;
            return n;
        }
    }

    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        if (size > (size_t)kFrameSize || size < 14)
            return Y_BAD_VALUE;
        Faults f = gFaults.Current();
        if (due("write_error", f.writeError))
            return Y_IO_ERROR;
        if (f.carrierOff || due("drop_tx", f.dropTx))
            return (ssize_t)size;   // sent into a dead or lossy wire
        if (!fHubPort.empty()) {
            hub_send(fFD, fHubPort, buffer, size);
            return (ssize_t)size;
        }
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
            if (due("init_fail", gFaults.Current().initFail))
                return Y_IO_ERROR;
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
            return buffer ? Y_OK : Y_BAD_VALUE;   // both wires hand over every frame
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
    std::string fHubPort;
    bool fNonBlocking = false;
};

class EtherDriver : public DeviceDriver {
public:
    const char* Name() const override { return "ether"; }
    std::vector<std::string> Paths() const override { return {kNode}; }
    void Publish() override { publish_device_node(kNode); }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != kNode)
            return Y_ENTRY_NOT_FOUND;
        Wire wire;
        status_t r = read_wire(&wire);
        if (r != Y_OK)
            return r;
        if (due("open_fail", gFaults.Current().openFail))
            return Y_IO_ERROR;
        int fd = -1;
        std::string port;
        r = wire.hub.empty() ? open_tap(wire, &fd) : open_hub_port(wire, &fd, &port);
        if (r != Y_OK)
            return r;
        handle->reset(new EtherHandle(fd, wire, port));
        return Y_OK;
    }

    // The wire, the station address, the init block the add-on gave, and
    // the faults set.
    std::vector<std::pair<std::string, std::string>> Describe(const std::string&) override
    {
        std::vector<std::pair<std::string, std::string>> out;
        Wire wire;
        if (read_wire(&wire) != Y_OK) {
            out.emplace_back("wire", "none");
        } else if (!wire.hub.empty()) {
            out.emplace_back("wire", "hub " + wire.hub);
            int ports = 0;
            if (DIR* dir = opendir(hub_folder(wire.hub).c_str())) {
                while (dirent* e = readdir(dir))
                    ports += e->d_name[0] != '.';
                closedir(dir);
            }
            out.emplace_back("hub_ports", std::to_string(ports));
        } else {
            out.emplace_back("wire", "tap " + wire.tap + " netns " + wire.netns);
        }
        char address[18];
        snprintf(address, sizeof address, "%02x:%02x:%02x:%02x:%02x:%02x", wire.address[0], wire.address[1],
            wire.address[2], wire.address[3], wire.address[4], wire.address[5]);
        out.emplace_back("address", address);
        std::ifstream init(hardware_state_folder() + "/ether.init");
        std::string key, value;
        bool any = false;
        while (init >> key >> value) {
            out.emplace_back("init_" + key, value);
            any = true;
        }
        if (!any)
            out.emplace_back("init", "none");
        for (const auto& setting : device_settings(kNode))
            out.push_back(setting);
        return out;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static EtherDriver driver;
    return &driver;
}
