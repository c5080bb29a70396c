// Leasewell with the net server, the simulated card and dnsmasq: an
// interface put under DHCP gets its lease into the settings file, the net
// server comes back with the address, and quitting gives the address back
// in the settings and leaves the restart attribute; the net server tells of
// an interface that comes up after it was asked.

#include "Collector.h"
#include "SimulatedCard.h"

#include "sockit/NetSettings.h"
#include "sockit/socket.h"

#include "Node.h"
#include "YMessage.h"
#include "YMessenger.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/FindDirectory.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace verdan_test;

namespace {

// A datagram socket of the DHCP client's port bound to `address` (host
// order); the bind's result goes to *bound.
int client_port_socket(uint32 address, int* bound)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(68);
    local.sin_addr.s_addr = htonl(address);
    *bound = fd >= 0 ? bind(fd, (sockaddr*)&local, sizeof local) : -1;
    return fd;
}

}   // namespace

TEST(LeasewellTest, LeaseReachesTheSettingsAndTheNetServer)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "", "dnsmasq.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=option:router,10.8.0.1 "
        "--dhcp-option=option:dns-server,10.8.0.1 --dhcp-leasefile=" + root_path() + "/leases"));
    NetNamespace& server = net.server;
    team_id first = net_server_team();

    const std::string program = leasewell_copy();
    team_id leasewell = start_team(program);
    ASSERT_GE(leasewell, 0);
    LeasewellCleanup cleanup {leasewell, net.services.NetServerTeam()};
    YMessenger daemon;
    ASSERT_NO_FATAL_FAILURE(ask_for_lease(&daemon, net.log));
    std::string leased = setting("interface0", "IPADDRESS");
    EXPECT_EQ(setting("interface0", "NETMASK"), "255.255.255.0");
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.1");
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "10.8.0.1");
    // The net server was restarted and took the address up.
    ASSERT_TRUE(wait_until([&] { team_id t = net_server_team(); return t >= 0 && t != first; }, 30000000));
    bool up = wait_until([&] { return server.Run("ip addr show yeth0 | grep -q " + leased) == 0; }, 30000000);
    if (!up) {
        server.Run("ip addr > " + root_path() + "/addr; ps aux | grep net_serve[r] >> " + root_path() + "/addr");
        ADD_FAILURE() << read_file(root_path() + "/addr") << read_file(_netconfig_path())
                      << read_file(root_path() + "/net_server.log");
    }
    // The lease's router became the default route of the server's namespace.
    EXPECT_TRUE(wait_until([&] { return server.Run("ip route show default | grep -q 'via 10.8.0.1 dev yeth0'") == 0; },
        20000000));

    // Quitting writes 0.0.0.0 and keeps the address for the next run.
    ASSERT_EQ(daemon.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(leasewell, 60000000, &exitValue), Y_OK);
    EXPECT_EQ(setting("interface0", "IPADDRESS"), "0.0.0.0");
    YNode node(program.c_str());
    char bytes[1024];
    ssize_t n = node.ReadAttr("restart", 'RAWT', 0, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    YMessage restart;
    ASSERT_EQ(restart.Unflatten(bytes, n), Y_OK);
    int32 last = 0;
    EXPECT_EQ(restart.FindInt32("02005e100001", &last), Y_OK);
    EXPECT_NE(last, 0);
}

// The restart after a lease runs the start-up script of a root whose path
// has quotes in it, as a home folder's may (/home/o'brien).
TEST(LeasewellTest, RestartsTheNetServerOfARootWhosePathHasQuotes)
{
    const std::string quoted = root_path() + "/o'brien's \"root\"";
    std::filesystem::create_directories(quoted);
    setenv("VERDAN_ROOT", quoted.c_str(), 1);
    ASSERT_EQ(system_path("/boot"), quoted + "/boot");
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "", "dnsmasq-quoted.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-leasefile=" + root_path() + "/leases-quoted"));
    team_id first = net_server_team();
    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, net.services.NetServerTeam(), net.log));
    EXPECT_TRUE(wait_until([&] { team_id t = net_server_team(); return t >= 0 && t != first; }, 30000000))
        << "the net server was not started again";
}

// The net server answers 0x5000 with the interfaces up so far and tells
// the asker of each one that comes up later with 0x5004.
TEST(LeasewellTest, NetServerTellsOfAnInterfaceThatComesUpLater)
{
    NetNamespace peer, server;
    ASSERT_NO_FATAL_FAILURE(install_card(peer, server,
        "interface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
        "\tIPADDRESS = 0.0.0.1\n\tNETMASK = 0.0.0.0\n"));
    // The card refuses its first openings: it comes up a few seconds late.
    ASSERT_EQ(set_device_setting("/dev/net/ether", "open_fail", "16"), Y_OK);
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    Collector* asker = new Collector;
    asker->Run();
    YMessage request(0x5000), reply;
    request.AddMessenger("msgr", YMessenger(asker, asker));
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NETS").SendMessage(&request, &reply), Y_OK);
    const char* name = nullptr;
    EXPECT_NE(reply.FindString("02005e100001", &name), Y_OK) << "the card came up too early for this test";
    ASSERT_TRUE(wait_until([&] { return asker->Find(0x5004) >= 0; }, 30000000));
    YMessage told = asker->At(asker->Find(0x5004));
    const char* text = nullptr;
    EXPECT_EQ(told.FindString("interface", &text), Y_OK);
    EXPECT_STREQ(text ? text : "", "interface0");
    EXPECT_EQ(told.FindString("hwaddr", &text), Y_OK);
    EXPECT_STREQ(text ? text : "", "02005e100001");
    // Asked now, the answer has it.
    YMessage again(0x5000), answer;
    again.AddMessenger("msgr", YMessenger(asker, asker));
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NETS").SendMessage(&again, &answer), Y_OK);
    EXPECT_EQ(answer.FindString("02005e100001", &name), Y_OK);
    EXPECT_STREQ(name ? name : "", "interface0");
    asker->Lock();
    asker->Quit();
}

// A renewal binds the lease's address: to a net server just started, whose
// card is still coming up, that bind must wait for the card rather than
// fail (which the client takes for a manual change of address).
TEST(LeasewellTest, NetServerHoldsABindToAnAddressOfACardStillComingUp)
{
    NetNamespace peer, server;
    ASSERT_NO_FATAL_FAILURE(install_card(peer, server,
        "interface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
        "\tIPADDRESS = 10.8.0.57\n\tNETMASK = 255.255.255.0\n"));
    ASSERT_EQ(set_device_setting("/dev/net/ether", "open_fail", "16"), Y_OK);
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    YMessage request(0x5000), reply;
    request.AddMessenger("msgr", YMessenger());
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NETS").SendMessage(&request, &reply), Y_OK);
    const char* name = nullptr;
    EXPECT_NE(reply.FindString("02005e100001", &name), Y_OK) << "the card came up too early for this test";

    int bound = -1;
    int fd = client_port_socket(0x0A080039, &bound);   // 10.8.0.57
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bound, 0) << status_string(errno);
    closesocket(fd);
    // An address that no interface has is still refused once they are up.
    fd = client_port_socket(0x0A090909, &bound);   // 10.9.9.9
    ASSERT_GE(fd, 0);
    EXPECT_NE(bound, 0);
    closesocket(fd);
}

// A renewal binds the lease's address, and a server that refuses it
// answers by broadcast (a NAK): a datagram socket bound to a card's own
// address hears the card's broadcasts as well as what is sent to the
// address, and its name stays that address.
TEST(LeasewellTest, ASocketBoundToACardsAddressHearsItsBroadcasts)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    NetNamespace peer, server;
    ASSERT_NO_FATAL_FAILURE(install_card(peer, server,
        "interface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
        "\tIPADDRESS = 10.8.0.57\n\tNETMASK = 255.255.255.0\n"));
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    ASSERT_NO_FATAL_FAILURE(raise_far_side(peer));
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q 10.8.0.57") == 0; }, 20000000));

    int bound = -1;
    int fd = client_port_socket(0x0A080039, &bound);   // 10.8.0.57
    ASSERT_GE(fd, 0);
    ASSERT_EQ(bound, 0) << status_string(errno);
    sockaddr_in name {};
    int size = sizeof name;
    ASSERT_EQ(getsockname(fd, (sockaddr*)&name, &size), 0);
    EXPECT_EQ(ntohl(name.sin_addr.s_addr), 0x0A080039u);
    EXPECT_EQ(ntohs(name.sin_port), 68);

    ASSERT_EQ(peer.Run("python3 -c \"import socket\n"
                       "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                       "s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)\n"
                       "s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b'ethw0')\n"
                       "s.sendto(b'to everyone', ('255.255.255.255', 68))\n"
                       "s.sendto(b'to the card', ('10.8.0.57', 68))\""),
        0);
    std::vector<std::string> heard;
    while (heard.size() < 2) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait {20, 0};
        if (select(fd + 1, &readable, nullptr, nullptr, &wait) <= 0)
            break;
        char text[64];
        ssize_t n = recvfrom(fd, text, sizeof text, 0, nullptr, nullptr);
        if (n <= 0)
            break;
        heard.emplace_back(text, (size_t)n);
    }
    closesocket(fd);
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string> {"to everyone", "to the card"}));
}

// The DHCP program's renew and release go to the interface's client: a
// renewal acknowledged by dnsmasq reaches the window as a new record, a
// release reaches dnsmasq and puts the selector address back and takes
// back the IP forwarding the lease turned on.
TEST(LeasewellTest, RenewAndReleaseAskedThroughLeasewell)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "", "dnsmasq-renew.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=option:ip-forward-enable,1 "
        "--dhcp-leasefile=" + root_path() + "/leases-renew"));
    const std::string& log = net.log;
    team_id leasewell = start_team(leasewell_copy());
    ASSERT_GE(leasewell, 0);
    LeasewellCleanup cleanup {leasewell, net.services.NetServerTeam()};
    YMessenger daemon;
    ASSERT_TRUE(find_leasewell(&daemon));
    RunningCollector running;
    Collector* window = running.get();
    YMessage registration(0x5000);
    registration.AddMessenger("messenger", YMessenger(window, window));
    ASSERT_EQ(daemon.SendMessage(&registration), Y_OK);
    YMessage add(0x5006);
    add.AddString("interface", "interface0");
    ASSERT_EQ(daemon.SendMessage(&add), Y_OK);
    ASSERT_TRUE(wait_until([] { return setting("interface0", "IPADDRESS").rfind("10.8.0.", 0) == 0; }, 90000000))
        << read_file(_netconfig_path()) << read_file(log);
    EXPECT_EQ(setting("GLOBAL", "IP_FORWARD"), "1") << "the lease asks for IP forwarding";
    // The record with the lease, then renewal: a second DHCPACK, and a new
    // record for the window.
    auto leased = [&] {
        int n = 0;
        for (size_t i = 0; i < window->Size(); i++) {
            int32 address = 0;
            YMessage m = window->At((int)i);
            n += m.what == 0x5001 && m.FindInt32("ipaddr", &address) == Y_OK && address != 0;
        }
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return leased() == 1; }, 20000000));
    auto count = [&](const char* text) {
        std::string s = read_file(log);
        int n = 0;
        for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
            n++;
        return n;
    };
    int acks = count("DHCPACK(ethw0)");
    YMessage renew(0x5003);
    renew.AddString("interface", "interface0");
    ASSERT_EQ(daemon.SendMessage(&renew), Y_OK);
    EXPECT_TRUE(wait_until([&] { return count("DHCPACK(ethw0)") > acks; }, 30000000)) << read_file(log);
    EXPECT_TRUE(wait_until([&] { return leased() == 2; }, 30000000));
    // Release: dnsmasq hears of it, the section gets the selector back and
    // the window a record without an address.
    YMessage release(0x5002);
    release.AddString("interface", "interface0");
    ASSERT_EQ(daemon.SendMessage(&release), Y_OK);
    EXPECT_TRUE(wait_until([&] { return count("DHCPRELEASE(ethw0)") == 1; }, 30000000)) << read_file(log);
    EXPECT_TRUE(wait_until([] { return setting("interface0", "IPADDRESS") == "0.0.0.1"; }, 30000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("interface0", "NETMASK"), "0.0.0.0");
    // The forwarding went with the lease; the host name stays.
    EXPECT_EQ(setting("GLOBAL", "IP_FORWARD"), "");
    EXPECT_EQ(setting("GLOBAL", "HOSTNAME"), "box");
    ASSERT_EQ(daemon.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(leasewell, 60000000, &exitValue), Y_OK);
}

// A renewal whose acknowledgement brings another router, other name
// servers and another domain (the server was set up anew) puts them into
// the settings, and the net server is restarted on them; a renewal that
// changes nothing leaves the net server running.
TEST(LeasewellTest, RenewalThatChangesTheLeaseReachesTheSettingsAndTheNetServer)
{
    LeaseNetwork net;
    const std::string leases = root_path() + "/leases-changed";
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "", "dnsmasq-before.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=option:router,10.8.0.1 "
        "--dhcp-option=option:dns-server,10.8.0.1 --dhcp-option=option:domain-name,one.test --dhcp-leasefile="
            + leases));
    NetNamespace& server = net.server;
    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, net.services.NetServerTeam(), net.log));
    const std::string leased = setting("interface0", "IPADDRESS");
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.1");
    EXPECT_EQ(setting("GLOBAL", "DNS_DOMAIN"), "one.test");
    ASSERT_TRUE(wait_until(
        [&] { return server.Run("ip route show default | grep -q 'via 10.8.0.1 dev yeth0'") == 0; }, 30000000));
    auto acks = [](const std::string& log) {
        std::string s = read_file(log);
        int n = 0;
        for (size_t at = s.find("DHCPACK(ethw0)"); at != std::string::npos; at = s.find("DHCPACK(ethw0)", at + 1))
            n++;
        return n;
    };
    auto renew = [&] {
        YMessage m(0x5003);
        m.AddString("interface", "interface0");
        return daemon.messenger.SendMessage(&m);
    };

    // A window registered: each lease report reaches it.
    RunningCollector running;
    Collector* window = running.get();
    auto registration = [&] {
        YMessage m(0x5000);
        m.AddMessenger("messenger", YMessenger(window, window));
        return daemon.messenger.SendMessage(&m);
    };
    ASSERT_EQ(registration(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5001) == 1; }, 30000000));

    // A renewal with the same lease: the net server stays as it is. A
    // registration after the renewal's record is answered once Leasewell
    // has done all it does for that record.
    team_id leasedServer = net_server_team();
    int before = acks(net.log);
    ASSERT_EQ(renew(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return acks(net.log) > before; }, 30000000)) << read_file(net.log);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5001) == 2; }, 30000000));
    ASSERT_EQ(registration(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5001) == 3; }, 30000000));
    EXPECT_EQ(net_server_team(), leasedServer);

    // The server set up anew, on the same leases, with other options.
    net.peer.Stop(net.dnsmasq);
    const std::string after = root_path() + "/dnsmasq-after.log";
    ASSERT_NO_FATAL_FAILURE(start_dnsmasq(net.peer, after,
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=option:router,10.8.0.254 "
        "--dhcp-option=option:dns-server,10.8.0.53,10.8.0.54 --dhcp-option=option:domain-name,two.test "
        "--dhcp-leasefile=" + leases));
    ASSERT_EQ(renew(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return acks(after) > 0; }, 30000000)) << read_file(after);
    EXPECT_TRUE(wait_until([] { return setting("GLOBAL", "ROUTER") == "10.8.0.254"; }, 30000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "10.8.0.53");
    EXPECT_EQ(setting("GLOBAL", "DNS_SECONDARY"), "10.8.0.54");
    EXPECT_EQ(setting("GLOBAL", "DNS_DOMAIN"), "two.test");
    EXPECT_EQ(setting("interface0", "IPADDRESS"), leased);
    // The net server came back with the new router as its default route.
    EXPECT_TRUE(wait_until(
        [&] { return server.Run("ip route show default | grep -q 'via 10.8.0.254 dev yeth0'") == 0; }, 30000000));
    EXPECT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q " + leased) == 0; }, 30000000));
    ASSERT_EQ(daemon.messenger.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(daemon.team, 60000000, &exitValue), Y_OK);
}

// The net server names the leased card anew: the lease reports of its
// client still carry the card's hardware address, so the window finds the
// interface by it and the restart attribute keeps the interface under it.
TEST(LeasewellTest, ARenamedInterfaceKeepsItsHardwareAddress)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "", "dnsmasq-renamed.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-leasefile=" + root_path() + "/leases-renamed"));
    const std::string program = leasewell_copy();
    team_id leasewell = start_team(program);
    ASSERT_GE(leasewell, 0);
    LeasewellCleanup cleanup {leasewell, net.services.NetServerTeam()};
    YMessenger daemon;
    ASSERT_NO_FATAL_FAILURE(ask_for_lease(&daemon, net.log));
    RunningCollector running;
    Collector* window = running.get();
    YMessage registration(0x5000);
    registration.AddMessenger("messenger", YMessenger(window, window));
    ASSERT_EQ(daemon.SendMessage(&registration), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5001) == 1; }, 30000000));

    YMessage renamed(0x5004);
    renamed.AddString("interface", "interface5");
    renamed.AddString("hwaddr", "02005e100001");
    ASSERT_EQ(daemon.SendMessage(&renamed), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5008) == 1; }, 30000000));
    YMessage renew(0x5003);
    renew.AddString("interface", "interface5");
    ASSERT_EQ(daemon.SendMessage(&renew), Y_OK);
    ASSERT_TRUE(wait_until([&] { return window->Count(0x5001) == 2; }, 30000000)) << read_file(net.log);
    YMessage record = window->At(window->Find(0x5001, (size_t)window->Find(0x5008)));
    const char* name = nullptr;
    const char* text = nullptr;
    const void* hardware = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(record.FindString("interface", &name), Y_OK);
    EXPECT_STREQ(name, "interface5");
    ASSERT_EQ(record.FindString("hwaddr_s", &text), Y_OK);
    EXPECT_STREQ(text, "02005e100001");
    ASSERT_EQ(record.FindData("hwaddr", 'RAWT', &hardware, &size), Y_OK);
    ASSERT_EQ(size, 6);
    EXPECT_EQ(memcmp(hardware, "\x02\x00\x5e\x10\x00\x01", 6), 0);
    int32 address = 0;
    EXPECT_EQ(record.FindInt32("ipaddr", &address), Y_OK);
    EXPECT_NE(address, 0);

    ASSERT_EQ(daemon.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(leasewell, 60000000, &exitValue), Y_OK);
    YNode node(program.c_str());
    char bytes[1024];
    ssize_t n = node.ReadAttr("restart", 'RAWT', 0, bytes, sizeof bytes);
    ASSERT_GT(n, 0);
    YMessage restart;
    ASSERT_EQ(restart.Unflatten(bytes, n), Y_OK);
    int32 last = 0;
    EXPECT_EQ(restart.FindInt32("02005e100001", &last), Y_OK);
    EXPECT_EQ(last, address);
}
