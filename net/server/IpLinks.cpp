#include "IpLinks.h"

#include "ServerStop.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <linux/route.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace netserver {

namespace {

// Whether the namespace has a default route through an interface other
// than `except` (/proc/net/route: destination and mask 0, up).
bool other_default_route(const std::string& except)
{
    FILE* f = fopen("/proc/net/route", "r");
    if (!f)
        return false;
    char line[256];
    bool found = false;
    if (fgets(line, sizeof line, f)) {   // the heading
        while (!found && fgets(line, sizeof line, f)) {
            char name[IFNAMSIZ + 1];
            unsigned destination, gateway, flags, mask;
            int refs, use, metric;
            if (sscanf(line, "%16s %x %x %x %d %d %d %x", name, &destination, &gateway, &flags, &refs, &use, &metric,
                    &mask)
                    == 8
                && destination == 0 && mask == 0 && (flags & RTF_UP) && except != name)
                found = true;
        }
    }
    fclose(f);
    return found;
}

bool set_address(int sock, const std::string& name, unsigned long request, uint32 address)
{
    struct ifreq r {};
    strncpy(r.ifr_name, name.c_str(), IFNAMSIZ - 1);
    sockaddr_in* in = (sockaddr_in*)&r.ifr_addr;
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = address;
    return ioctl(sock, request, &r) == 0;
}

// The TUN as the IP device's receiver: datagrams from the link are written
// to it; the address the link learns is given to it.
class TunLink : public YIpReceiver {
public:
    TunLink(int tun, const std::string& name, uint32 address, uint32 netmask)
        : fTun(tun), fName(name), fAddress(address), fNetmask(netmask)
    {
    }

    void Deliver(YNetPacket* packet) override
    {
        uint32 size = packet->Size();
        if (char* data = packet->Data())
            (void)!write(fTun, data, size);
        else if (size) {
            std::vector<char> copy(size);
            packet->Read(0, copy.data(), size);
            (void)!write(fTun, copy.data(), size);
        }
        delete packet;
    }

    uint32 Address() override { return fAddress; }

    void SetAddress(uint32 address) override
    {
        fAddress = address;
        Configure();
    }

    // Up, with the address (when there is one) and a default route through
    // the link when the namespace has none.
    void Configure()
    {
        std::lock_guard<std::mutex> g(fLock);
        int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock < 0)
            return;
        if (fAddress != 0) {
            set_address(sock, fName, SIOCSIFADDR, fAddress);
            set_address(sock, fName, SIOCSIFNETMASK, fNetmask ? fNetmask : 0xFFFFFFFF);
        }
        struct ifreq up {};
        strncpy(up.ifr_name, fName.c_str(), IFNAMSIZ - 1);
        ioctl(sock, SIOCGIFFLAGS, &up);
        up.ifr_flags |= IFF_UP | IFF_RUNNING;
        ioctl(sock, SIOCSIFFLAGS, &up);
        // A router of another interface (an Ethernet card's) stays the way
        // out; the link's own route is there already when it is set again.
        if (!other_default_route(fName)) {
            struct rtentry route {};
            ((sockaddr_in*)&route.rt_dst)->sin_family = AF_INET;
            ((sockaddr_in*)&route.rt_genmask)->sin_family = AF_INET;
            ((sockaddr_in*)&route.rt_gateway)->sin_family = AF_INET;
            route.rt_flags = RTF_UP;
            route.rt_dev = (char*)fName.c_str();
            ioctl(sock, SIOCADDRT, &route);   // EEXIST when there is one
        }
        close(sock);
    }

    int Tun() const { return fTun; }

private:
    int fTun;
    std::string fName;
    std::atomic<uint32> fAddress;
    uint32 fNetmask;
    std::mutex fLock;
};

void carry_from_tun(TunLink* link, YIpDevice* ip)
{
    std::vector<char> datagram(65536);
    for (;;) {
        ssize_t n = read_unless_stopped(link->Tun(), datagram.data(), datagram.size());
        if (n <= 0)
            return;
        if ((size_t)n > ip->MaxPacketSize())
            continue;
        YNetPacket* p = ip->NewPacket();
        p->SetSize((uint32)n);
        p->Write(0, datagram.data(), (uint32)n);
        ip->SendPacket(0, p);   // a link that is down drops it
    }
}

std::string setting(net_settings* m, const std::string& section, const char* key)
{
    char buffer[257];
    return find_net_setting(m, section.c_str(), key, buffer, sizeof buffer) ? buffer : "";
}

struct Link {
    YNetDevice* device;
    YIpDevice* ip;
};

std::mutex gLinksLock;
std::vector<Link> gLinks;   // guarded by gLinksLock

}   // namespace

bool start_ip_link(const std::string& section, const std::string& tunName, YNetDevice* device, YIpDevice* ip,
    net_settings* settings)
{
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    struct ifreq r {};
    r.ifr_flags = IFF_TUN | IFF_NO_PI;
    strncpy(r.ifr_name, tunName.c_str(), IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, TUNSETIFF, &r) != 0) {
        fprintf(stderr, "net_server: %s: cannot make %s: %s\n", section.c_str(), tunName.c_str(), strerror(errno));
        if (fd >= 0)
            close(fd);
        ip->Close();
        delete device;
        return false;
    }
    in_addr address {}, netmask {};
    inet_pton(AF_INET, setting(settings, section, "IPADDRESS").c_str(), &address);
    inet_pton(AF_INET, setting(settings, section, "NETMASK").c_str(), &netmask);
    {
        std::lock_guard<std::mutex> g(gLinksLock);
        if (stopping()) {
            // The server ended while this link was being brought up.
            ip->Close();
            device->Close();
            close(fd);
            return false;
        }
        gLinks.push_back({device, ip});
    }
    TunLink* link = new TunLink(fd, tunName, address.s_addr, netmask.s_addr);
    link->Configure();
    status_t started = ip->Start(link);
    if (started < 0)
        fprintf(stderr, "net_server: %s: the link did not start (%d)\n", section.c_str(), (int)started);
    std::thread(carry_from_tun, link, ip).detach();
    return true;
}

void stop_ip_links()
{
    std::vector<Link> links;
    {
        std::lock_guard<std::mutex> g(gLinksLock);
        links = gLinks;
    }
    // The IP side first, so no datagram goes out on a line being hung up.
    for (const Link& l : links) {
        l.ip->Close();
        l.device->Close();
    }
}

}   // namespace netserver
