// The DHCP client engine against dnsmasq on the far side of the simulated
// card: the lease, the 548-octet DISCOVER with the broadcast flag, a
// unicast renewal with ciaddr after the net server took the address up,
// and the RELEASE in dnsmasq's log; against scripted servers, a stray OFFER
// passed over and a lease lost while rebinding.

#include "DhcpClient.h"

#include "sockit/NetSettings.h"
#include "sockit/socket.h"

#include "YLooper.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <filesystem>
#include <csignal>
#include <fstream>
#include <mutex>
#include <vector>

using namespace verdan_test;

namespace {

class Collector : public YLooper {
public:
    Collector() : YLooper("dhcp collector") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> g(fLock);
        fMessages.push_back(*message);
    }
    // The first message with `what` after `from` (its index), or -1.
    int Find(uint32 what, size_t from = 0)
    {
        std::lock_guard<std::mutex> g(fLock);
        for (size_t i = from; i < fMessages.size(); i++)
            if (fMessages[i].what == what)
                return (int)i;
        return -1;
    }
    YMessage At(int i)
    {
        std::lock_guard<std::mutex> g(fLock);
        return fMessages[(size_t)i];
    }

private:
    std::mutex fLock;
    std::vector<YMessage> fMessages;
};

std::string dotted(uint32 a)
{
    const uint8* b = (const uint8*)&a;
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

void write_settings(const std::string& address, const std::string& mask)
{
    FILE* f = fopen(_netconfig_path(), "w");
    fprintf(f, "GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n"
               "\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = %s\n\tNETMASK = %s\n",
        address.c_str(), mask.c_str());
    fclose(f);
}

// The simulated card with its far side "ethw0" (10.8.0.1) in `peer` and the
// net server in `server`, the card not yet configured.
void start_card(NetNamespace& peer, NetNamespace& server, std::unique_ptr<Services>* services)
{
    ASSERT_TRUE(peer.Ok() && server.Ok()) << "cannot make network namespaces (needs root and iproute2)";
    std::ofstream(hardware_state_folder() + "/ether") << "netns " << peer.Name()
                                                      << "\ntap ethw0\naddress 02:00:5e:10:00:01\n";
    std::string wirehold;
    ASSERT_EQ(find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &wirehold, true), Y_OK);
    std::filesystem::create_directories(wirehold + "/Wirehold");
    std::error_code ec;   // tests of one process share a root
    std::filesystem::remove(wirehold + "/Wirehold/ether2000", ec);
    std::filesystem::create_symlink(add_on_path("ether2000"), wirehold + "/Wirehold/ether2000");
    write_settings("0.0.0.1", "0.0.0.0");
    *services = std::make_unique<Services>();
    ASSERT_EQ((*services)->StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return peer.Run("ip link show ethw0 >/dev/null 2>&1") == 0; }, 20000000));
    ASSERT_EQ(peer.Run("ip addr add 10.8.0.1/24 dev ethw0 && ip link set ethw0 up"), 0);
}

dhcp::Client* new_client(Collector* collector)
{
    YMessage record(0x5001);
    record.AddString("interface", "interface0");
    record.AddString("hwaddr_s", "02005e100001");
    record.AddData("hwaddr", 'RAWT', "\x02\x00\x5e\x10\x00\x01", 6);
    record.AddInt32("sktaddr", (int32)htonl(1));
    return new dhcp::Client(record, YMessenger(collector, collector), -1);
}

}   // namespace

TEST(DhcpClientTest, LeaseRenewalAndReleaseAgainstDnsmasq)
{
    for (const char* p : {"dnsmasq", "tshark"})
        ASSERT_TRUE(NetNamespace::HaveProgram(p)) << p << " is missing: install the package "
                                                  << (std::string(p) == "dnsmasq" ? "dnsmasq-base" : p);
    NetNamespace peer, server;
    std::unique_ptr<Services> services;
    start_card(peer, server, &services);
    if (HasFatalFailure())
        return;
    auto settings = write_settings;
    std::string log = root_path() + "/dnsmasq.log", capture = root_path() + "/dhcp.pcap";
    peer.Spawn("exec dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=0 --interface=ethw0 --bind-dynamic "
               "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,2m --dhcp-option=option:T1,15 "
               "--dhcp-option=option:T2,100 --dhcp-option=option:router,10.8.0.1 "
               "--dhcp-option=option:dns-server,10.8.0.1 --dhcp-leasefile=" + root_path() + "/leases "
               "--log-dhcp --log-facility=" + log);
    pid_t tshark = peer.Spawn("exec tshark -q -i ethw0 -w " + capture + " udp 2>/dev/null");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(capture) && std::filesystem::exists(log); }, 20000000));
    snooze(1000000);

    Collector* collector = new Collector;
    collector->Run();
    dhcp::Client* client = new_client(collector);
    client->SetExchangeWaits(2, 3, 4);
    ASSERT_EQ(client->Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1001) >= 0; }, 60000000)) << read_file(log);
    YMessage lease = collector->At(collector->Find(0x1001));
    int32 address = 0, mask = 0, router = 0;
    EXPECT_EQ(lease.FindInt32("ipaddr", &address), Y_OK);
    lease.FindInt32("netmask", &mask);
    lease.FindInt32("router", &router);
    std::string leased = dotted((uint32)address);
    EXPECT_EQ(leased.rfind("10.8.0.", 0), 0u) << leased;
    EXPECT_EQ(dotted((uint32)mask), "255.255.255.0");
    EXPECT_EQ(dotted((uint32)router), "10.8.0.1");

    // What Leasewell does with a lease: the settings, then a restarted net
    // server that takes the address up.
    settings(leased, dotted((uint32)mask));
    peer.Stop(tshark, SIGINT);   // the capture ends when the card goes away
    std::string out = root_path() + "/frames";
    peer.Run("tshark -r " + capture + " -Y 'dhcp.option.dhcp == 1 && dhcp.flags.bc == 1 && udp.length == 556' "
             "2>/dev/null | wc -l > " + out);
    EXPECT_NE(read_file(out), "0\n") << "no 548-octet DISCOVER with the broadcast flag";
    services.reset();
    services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q " + leased) == 0; }, 20000000));
    // At T1 (15 seconds) the renewal goes to the server with ciaddr set.
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x5001) >= 0; }, 60000000)) << read_file(log);
    client->Release();
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1000) >= 0; }, 30000000));
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("DHCPRELEASE") != std::string::npos; }, 20000000))
        << read_file(log);
    // The renewal carried the leased address as ciaddr without the
    // broadcast flag: dnsmasq answered it directly, not by broadcast.
    std::string text = read_file(log);
    size_t second = text.find("DHCPREQUEST", text.find("DHCPREQUEST") + 1);
    ASSERT_NE(second, std::string::npos) << text;
    size_t ack = text.find("DHCPACK(ethw0) " + leased, second);
    ASSERT_NE(ack, std::string::npos) << text;
    EXPECT_EQ(text.substr(second, text.find("DHCPRELEASE") - second).find("broadcast response"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DHCPREQUEST(ethw0) " + leased), std::string::npos) << text;
    delete client;
    collector->Lock();
    collector->Quit();
}

// A server that answers a REQUEST with a stray copy of its OFFER before the
// ACK, as happens when a repeated DISCOVER was answered twice: the client
// waits on for the ACK instead of giving up for five minutes.
TEST(DhcpClientTest, AStrayOfferDuringTheRequestIsPassedOver)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    NetNamespace peer, server;
    std::unique_ptr<Services> services;
    start_card(peer, server, &services);
    if (HasFatalFailure())
        return;
    std::string script = root_path() + "/stray_offer.py", log = root_path() + "/stray.log";
    std::ofstream(script) << R"(import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"ethw0")
s.bind(("", 67))
log = open(sys.argv[1], "w", buffering=1)
def reply(request, kind):
    options = bytes([53, 1, kind, 54, 4, 10, 8, 0, 1, 51, 4, 0, 0, 0x0e, 0x10, 1, 4, 255, 255, 255, 0, 255])
    m = bytearray(548)
    m[0:4] = bytes([2, 1, 6, 0])
    m[4:8] = request[4:8]
    m[10:12] = request[10:12]
    m[16:20] = bytes([10, 8, 0, 55])
    m[20:24] = bytes([10, 8, 0, 1])
    m[28:44] = request[28:44]
    m[236:240] = bytes([99, 130, 83, 99])
    m[240:240 + len(options)] = options
    s.sendto(bytes(m), ("255.255.255.255", 68))
log.write("ready\n")
while True:
    request, _ = s.recvfrom(2048)
    if len(request) < 244 or request[0] != 1:
        continue
    kind = 0
    i = 240
    while i + 1 < len(request) and request[i] != 255:
        if request[i] == 0:
            i += 1
            continue
        if request[i] == 53:
            kind = request[i + 2]
        i += 2 + request[i + 1]
    if kind == 1:
        log.write("discover\n")
        reply(request, 2)
    elif kind == 3:
        log.write("request\n")
        reply(request, 2)
        reply(request, 5)
)";
    peer.Spawn("exec python3 " + script + " " + log);
    ASSERT_TRUE(wait_for_line(log, "ready", 20000000));

    Collector* collector = new Collector;
    collector->Run();
    dhcp::Client* client = new_client(collector);
    client->SetExchangeWaits(4, 4, 4);
    ASSERT_EQ(client->Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1001) >= 0; }, 60000000)) << read_file(log);
    int32 address = 0;
    EXPECT_EQ(collector->At(collector->Find(0x1001)).FindInt32("ipaddr", &address), Y_OK);
    EXPECT_EQ(dotted((uint32)address), "10.8.0.55");
    delete client;
    collector->Lock();
    collector->Quit();
}

// A server that gives one lease of 18 seconds (T1 8, T2 9) and then falls
// silent: the renewal goes to it, the rebinding to everyone, and at the
// lease's end the client reports the lease lost and starts over.
TEST(DhcpClientTest, ALeaseLostWhileRebindingIsReported)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    NetNamespace peer, server;
    std::unique_ptr<Services> services;
    start_card(peer, server, &services);
    if (HasFatalFailure())
        return;
    std::string script = root_path() + "/one_lease.py", log = root_path() + "/one_lease.log";
    std::ofstream(script) << R"(import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"ethw0")
s.setsockopt(socket.IPPROTO_IP, 8, 1)   # IP_PKTINFO: the destination of each request
s.bind(("", 67))
log = open(sys.argv[1], "w", buffering=1)
def reply(request, kind):
    options = bytes([53, 1, kind, 54, 4, 10, 8, 0, 1, 51, 4, 0, 0, 0, 18, 58, 4, 0, 0, 0, 8, 59, 4, 0, 0, 0, 9,
                     1, 4, 255, 255, 255, 0, 255])
    m = bytearray(548)
    m[0:4] = bytes([2, 1, 6, 0])
    m[4:8] = request[4:8]
    m[10:12] = request[10:12]
    m[16:20] = bytes([10, 8, 0, 55])
    m[20:24] = bytes([10, 8, 0, 1])
    m[28:44] = request[28:44]
    m[236:240] = bytes([99, 130, 83, 99])
    m[240:240 + len(options)] = options
    s.sendto(bytes(m), ("255.255.255.255", 68))
log.write("ready\n")
leased = False
while True:
    request, ancillary, _, _ = s.recvmsg(2048, 256)
    if len(request) < 244 or request[0] != 1:
        continue
    to = "?"
    for level, kind, data in ancillary:
        if level == socket.IPPROTO_IP and kind == 8:
            to = socket.inet_ntoa(data[8:12])
    kind = 0
    i = 240
    while i + 1 < len(request) and request[i] != 255:
        if request[i] == 0:
            i += 1
            continue
        if request[i] == 53:
            kind = request[i + 2]
        i += 2 + request[i + 1]
    ciaddr = socket.inet_ntoa(request[12:16])
    log.write("%s to %s ciaddr %s\n" % ({1: "discover", 3: "request"}.get(kind, str(kind)), to, ciaddr))
    if leased:
        continue
    if kind == 1:
        reply(request, 2)
    elif kind == 3:
        reply(request, 5)
        leased = True
)";
    peer.Spawn("exec python3 " + script + " " + log);
    ASSERT_TRUE(wait_for_line(log, "ready", 20000000));

    Collector* collector = new Collector;
    collector->Run();
    dhcp::Client* client = new_client(collector);
    client->SetExchangeWaits(1, 1, 1);
    ASSERT_EQ(client->Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1001) >= 0; }, 60000000)) << read_file(log);
    YMessage lease = collector->At(collector->Find(0x1001));
    int32 address = 0, acquired = 0, expires = 0;
    lease.FindInt32("ipaddr", &address);
    lease.FindInt32("acquired", &acquired);
    lease.FindInt32("expires", &expires);
    ASSERT_EQ(dotted((uint32)address), "10.8.0.55");
    EXPECT_EQ((int32)ntohl((uint32)expires) - (int32)ntohl((uint32)acquired), 18);
    // What Leasewell does with a lease: the net server comes back with the
    // address, to which the client binds from now on (before T1).
    write_settings("10.8.0.55", "255.255.255.0");
    services.reset();
    services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q 10.8.0.55") == 0; }, 20000000));

    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1002) >= 0; }, 60000000)) << read_file(log);
    int64 lost = (int64)real_time_clock();
    EXPECT_GE(lost, (int64)ntohl((uint32)expires)) << "not before the lease's end";
    std::string text = read_file(log);
    size_t renew = text.find("request to 10.8.0.1 ciaddr 10.8.0.55\n");
    size_t rebind = text.find("request to 255.255.255.255 ciaddr 10.8.0.55\n");
    ASSERT_NE(renew, std::string::npos) << "no renewal sent to the server\n" << text;
    ASSERT_NE(rebind, std::string::npos) << "no rebinding broadcast\n" << text;
    EXPECT_LT(renew, rebind) << text;
    // Then it starts over with a DISCOVER of its own.
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("discover", rebind) != std::string::npos; }, 20000000))
        << read_file(log);
    // Failures after the first cycle are not told to the user.
    EXPECT_EQ(collector->Find(0x5005), -1);
    delete client;
    collector->Lock();
    collector->Quit();
}
