/*
 * Gives each configured Ethernet card a TAP and two detached threads, each copying frames one way
 * between the device and the TAP. A device with an IP side is handed to start_ip_link instead and
 * is not listed here. start_interfaces takes the sections one at a time; stop_interfaces sets the
 * stop, closes the devices, waits for the carriers and only then frees. gLock guards the lists and
 * the carrier count, and gCarrierEnded signals both a carrier's end and the end of the bringing
 * up.
 */
#include "Interfaces.h"

#include "HostNamespace.h"

#include "IpLinks.h"
#include "ServerStop.h"
#include "SocketServer.h"

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include "ground/FileCalls.h"
#include "ground/FindDirectory.h"
#include "ground/Image.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <linux/route.h>
#include <mutex>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace netserver {

namespace {

// One Ethernet card with its TAP. Once it is in gInterfaces both carriers use it without a lock,
// so its fields must not change until they have ended.
struct Interface {
    std::string section;
    std::string tapName;
    YNetDevice* device = nullptr;
    int tap = -1;
    unsigned char address[6] = {};
};

std::mutex gLock;
std::condition_variable gCarrierEnded;
int gCarriers = 0;   // carrier threads running, guarded by gLock
// Whether the interfaces are being brought up, guarded by gLock: a quit
// meanwhile waits for the card in hand, which is closed or taken in.
bool gBringingUp = false;
// Guarded by gLock. Entries are added but not removed, so a pointer copied from here stays good
// after the lock is released.
std::vector<Interface*> gInterfaces;
std::vector<YMessenger> gDhcp;   // who asked for the interfaces (0x5000)

std::string hardware_text(const Interface& i)
{
    // Twelve digits and the terminator: 00 05 02 0a 0b 0c becomes "0005020a0b0c".
    char text[13];
    snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x", i.address[0], i.address[1], i.address[2], i.address[3],
        i.address[4], i.address[5]);
    return text;
}

std::string setting(net_settings* m, const std::string& section, const char* key)
{
    char buffer[257];
    // A missing key gives an empty string, so callers treat missing and empty alike.
    return find_net_setting(m, section.c_str(), key, buffer, sizeof buffer) ? buffer : "";
}

bool set_address(int sock, const char* name, unsigned long request, const std::string& text)
{
    struct ifreq r {};
    // The structure starts zeroed and one byte less than its size is copied, so a long name is cut
    // but still terminated.
    strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    sockaddr_in* in = (sockaddr_in*)&r.ifr_addr;
    in->sin_family = AF_INET;
    if (inet_pton(AF_INET, text.c_str(), &in->sin_addr) != 1)
        return false;
    return ioctl(sock, request, &r) == 0;
}

// Makes the TAP with the card's address and the section's IP settings.
int make_tap(Interface& i, net_settings* m)
{
    int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct ifreq r {};
    // IFF_NO_PI leaves out the packet information header, so each read and write on the descriptor
    // is a bare Ethernet frame.
    r.ifr_flags = IFF_TAP | IFF_NO_PI;
    strncpy(r.ifr_name, i.tapName.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &r) != 0) {
        close(fd);
        return -1;
    }
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct ifreq hw {};
    strncpy(hw.ifr_name, i.tapName.c_str(), IFNAMSIZ - 1);
    hw.ifr_hwaddr.sa_family = ARPHRD_ETHER;
    memcpy(hw.ifr_hwaddr.sa_data, i.address, 6);
    ioctl(sock, SIOCSIFHWADDR, &hw);
    std::string address = setting(m, i.section, "IPADDRESS");
    std::string mask = setting(m, i.section, "NETMASK");
    // A selector address 0.0.0.N only names the interface (DHCP binds to
    // it); the interface then has no address of its own yet.
    in_addr parsed {};
    bool selector = inet_pton(AF_INET, address.c_str(), &parsed) == 1 && ntohl(parsed.s_addr) <= 255;
    if (!address.empty() && !selector)
        set_address(sock, i.tapName.c_str(), SIOCSIFADDR, address);
    if (!mask.empty() && !selector && mask != "0.0.0.0")
        set_address(sock, i.tapName.c_str(), SIOCSIFNETMASK, mask);
    struct ifreq up {};
    strncpy(up.ifr_name, i.tapName.c_str(), IFNAMSIZ - 1);
    // SIOCSIFFLAGS replaces the whole set of flags, so the present ones are read first and kept.
    ioctl(sock, SIOCGIFFLAGS, &up);
    up.ifr_flags |= IFF_UP | IFF_RUNNING;
    ioctl(sock, SIOCSIFFLAGS, &up);
    std::string router = setting(m, i.section, "ROUTER");
    if (router.empty())
        router = setting(m, "GLOBAL", "ROUTER");
    if (!router.empty() && router != "0.0.0.0") {
        struct rtentry route {};
        sockaddr_in* gw = (sockaddr_in*)&route.rt_gateway;
        gw->sin_family = AF_INET;
        inet_pton(AF_INET, router.c_str(), &gw->sin_addr);
        ((sockaddr_in*)&route.rt_dst)->sin_family = AF_INET;
        ((sockaddr_in*)&route.rt_genmask)->sin_family = AF_INET;
        route.rt_flags = RTF_UP | RTF_GATEWAY;
        route.rt_dev = (char*)i.tapName.c_str();
        ioctl(sock, SIOCADDRT, &route);
    }
    close(sock);
    // The TAP is not made persistent, so it lasts as long as this descriptor is open.
    return fd;
}

// Must be a carrier's last act: when the count reaches 0, stop_interfaces may free the device and
// close the TAP.
void carrier_ended()
{
    std::lock_guard<std::mutex> g(gLock);
    gCarriers--;
    gCarrierEnded.notify_all();
}

void carry_to_tap(Interface* i)
{
    // A null packet only leads back to this test, so the stop must be set before the device is
    // closed; otherwise the loop would go on reading a closed device.
    while (!stopping()) {
        YNetPacket* p = i->device->ReceivePacket();
        if (!p)
            continue;
        if (char* data = p->Data())
            (void)!write(i->tap, data, p->Size());
        delete p;
    }
    carrier_ended();
}

void carry_from_tap(Interface* i)
{
    std::vector<char> frame(65536);
    for (;;) {
        // One read gives one whole frame. A result of 0 or less, as on the stop, ends the carrier.
        ssize_t n = read_unless_stopped(i->tap, frame.data(), frame.size());
        if (n <= 0)
            break;
        // A frame larger than the card takes is dropped, not split.
        if ((size_t)n > i->device->MaxPacketSize())
            continue;
        YNetPacket* p = i->device->NewPacket();
        p->SetSize((uint32)n);
        p->Write(0, frame.data(), (uint32)n);
        i->device->SendPacket(p);
    }
    carrier_ended();
}

// "interface3" is interface 3; other names take the next free number.
int interface_number(const std::string& section, int fallback)
{
    // The first run of digits counts: "card2b7" gives 2.
    size_t digits = section.find_first_of("0123456789");
    if (digits == std::string::npos)
        return fallback;
    return atoi(section.c_str() + digits);
}

}   // namespace

int start_interfaces(bool enteredNamespace)
{
    {
        std::lock_guard<std::mutex> g(gLock);
        // stop_interfaces sets the stop before it takes gLock. So either the stop is seen here, or
        // the quit finds gBringingUp set and waits.
        if (stopping())
            return 0;
        gBringingUp = true;
    }
    // Clears the flag on every way out of the function, including the breaks, and wakes a quit
    // that waits for it.
    struct Done {
        ~Done()
        {
            std::lock_guard<std::mutex> g(gLock);
            gBringingUp = false;
            gCarrierEnded.notify_all();
        }
    } done;
    net_settings* m = _net_settings_open(nullptr);
    std::string folder;
    find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false);
    folder += "/Wirehold/";
    bool hostNamespace = in_host_namespace(enteredNamespace);
    int count = 0;
    for (int s = 0; s < _net_settings_section_count(m); s++) {
        std::string section = _net_settings_section_name(m, s);
        std::string addOn = setting(m, section, "DEVICECONFIG");
        // The value is appended to the folder's path, so a name with a slash or a leading dot is
        // skipped: "../x" would lead out of the folder.
        if (addOn.empty() || addOn.find('/') != std::string::npos || addOn[0] == '.')
            continue;
        if (hostNamespace) {
            fprintf(stderr, "net_server: %s is not brought up in the host's network namespace\n", section.c_str());
            continue;
        }
        image_id image = load_add_on((folder + addOn).c_str());
        if (image < 0) {
            fprintf(stderr, "net_server: cannot load the add-on %s\n", addOn.c_str());
            continue;
        }
        void* entry = nullptr;
        if (get_image_symbol(image, "open_device", 2, &entry) != Y_OK || !entry) {
            unload_add_on(image);
            continue;
        }
        // A server that is being replaced may still hold the card for a
        // moment: try again for a few seconds.
        YNetDevice* device = nullptr;
        for (int attempt = 0; attempt < 40 && !device && !stopping(); attempt++) {
            device = ((open_device_func)entry)(section.c_str());
            if (!device)
                snooze(250000);
        }
        // A card that did open as the stop came goes on from here, and is closed where the stop is
        // tested again.
        if (!device && stopping())
            break;
        if (!device) {
            // When the section names a link, it is opened once just for the message: its error
            // tells why the device failed, or "opens now" that it has come free.
            std::string link = setting(m, section, "DEVICELINK");
            int fd = link.empty() ? -1 : sys_open(link.c_str(), O_RDWR);
            fprintf(stderr, "net_server: %s: the device did not open (%s)\n", section.c_str(),
                fd < 0 ? status_string(errno) : "opens now");
            if (fd >= 0)
                sys_close(fd);
            continue;
        }
        // start_ip_link takes charge of the device even when it fails, so it is not touched again
        // here.
        if (YIpDevice* ip = device->IpDevice()) {
            // A point-to-point link (PPP): its datagrams go to a TUN.
            if (start_ip_link(section, "yppp" + std::to_string(interface_number(section, 100 + count)), device, ip, m))
                count++;
            continue;
        }
        Interface* i = new Interface;
        i->section = section;
        i->device = device;
        // With two interfaces up, a section without digits gets 102 and the TAP "yeth102".
        int number = interface_number(section, 100 + count);
        i->tapName = "yeth" + std::to_string(number);
        // Needed before make_tap, which gives the TAP this same address.
        device->HardwareAddress((char*)i->address);
        i->tap = make_tap(*i, m);
        // Only a name still held by another is worth waiting for; errno is the one make_tap left.
        for (int attempt = 0; attempt < 40 && i->tap < 0 && errno == EBUSY && !stopping(); attempt++) {
            snooze(250000);
            i->tap = make_tap(*i, m);
        }
        if (i->tap < 0) {
            fprintf(stderr, "net_server: %s: cannot make %s: %s\n", section.c_str(), i->tapName.c_str(),
                strerror(errno));
            device->Close();
            delete device;
            delete i;
            continue;
        }
        // An interface whose address is the selector 0.0.0.N is reached by
        // sockets bound to that selector (DHCP before it has a lease).
        in_addr selector {};
        std::string address = setting(m, section, "IPADDRESS");
        if (inet_pton(AF_INET, address.c_str(), &selector) == 1 && ntohl(selector.s_addr) >= 1
            && ntohl(selector.s_addr) <= 255)
            set_interface_device((int)ntohl(selector.s_addr), i->tapName);
        std::vector<YMessenger> told;
        {
            std::lock_guard<std::mutex> g(gLock);
            // Tested under the lock that also covers the push: a card is either in the list before
            // the quit copies it, or closed here.
            if (stopping()) {
                // The server ended while this card was being brought up.
                device->Close();
                close(i->tap);
                delete device;
                delete i;
                break;
            }
            gInterfaces.push_back(i);
            // Counted before the threads start, so a quit cannot find 0 while they are about to
            // run.
            gCarriers += 2;
            // Copied under the same lock as the push, so an asker either found this interface in
            // describe_interfaces or is told below. The messages then go out without the lock.
            told = gDhcp;
        }
        // Who asked before this interface came up learns of it now.
        YMessage added(0x5004);
        added.AddString("interface", i->section.c_str());
        added.AddString("hwaddr", hardware_text(*i).c_str());
        for (const YMessenger& m : told)
            m.SendMessage(&added);
        std::thread(carry_to_tap, i).detach();
        std::thread(carry_from_tap, i).detach();
        count++;
    }
    _net_settings_close(m);
    return count;
}

// The order matters: stop, wait for the bringing up, close, wait for the carriers, free.
void stop_interfaces()
{
    begin_stopping();
    std::vector<Interface*> interfaces;
    {
        // A card being brought up is either taken in or closed first.
        std::unique_lock<std::mutex> g(gLock);
        // The wait releases gLock, which the bringing up needs in order to finish.
        if (!gCarrierEnded.wait_for(g, std::chrono::seconds(15), [] { return !gBringingUp; }))
            fprintf(stderr, "net_server: the interfaces were still coming up at the quit\n");
        interfaces = gInterfaces;
    }
    // Closing a card wakes its carrier's read; the other carrier wakes on
    // the stop.
    for (Interface* i : interfaces)
        i->device->Close();
    stop_ip_links();
    std::unique_lock<std::mutex> g(gLock);
    // After ten seconds without the last carrier nothing is freed, since a carrier may still be
    // using its device and TAP.
    if (!gCarrierEnded.wait_for(g, std::chrono::seconds(10), [] { return gCarriers == 0; })) {
        fprintf(stderr, "net_server: %d carriers did not end after their devices closed\n", gCarriers);
        return;
    }
    // Nothing uses them now.
    for (Interface* i : interfaces) {
        // Closed only now, because the number of a closed descriptor can be reused while a carrier
        // still reads from it. The Interface itself stays, as gInterfaces still points to it.
        close(i->tap);
        delete i->device;
        i->device = nullptr;
    }
}

int describe_interfaces(YMessage* message, const YMessenger* asker)
{
    std::lock_guard<std::mutex> g(gLock);
    for (Interface* i : gInterfaces)
        message->AddString(hardware_text(*i).c_str(), i->section.c_str());
    // Added under the same lock as the listing, so no interface can come up unnoticed between the
    // two.
    if (asker && asker->IsValid())
        gDhcp.push_back(*asker);
    // Counts the Ethernet cards only; links given to start_ip_link are not in this list.
    return (int)gInterfaces.size();
}

}   // namespace netserver
