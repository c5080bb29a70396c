// The DHCP client engine against dnsmasq on the far side of the simulated
// card: the lease, the 548-octet DISCOVER with the broadcast flag, a
// unicast renewal with ciaddr after the net server took the address up,
// and the RELEASE in dnsmasq's log.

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

}   // namespace

TEST(DhcpClientTest, LeaseRenewalAndReleaseAgainstDnsmasq)
{
    for (const char* p : {"dnsmasq", "tshark"})
        ASSERT_TRUE(NetNamespace::HaveProgram(p)) << p << " is missing: install the package "
                                                  << (std::string(p) == "dnsmasq" ? "dnsmasq-base" : p);
    NetNamespace peer, server;
    ASSERT_TRUE(peer.Ok() && server.Ok()) << "cannot make network namespaces (needs root and iproute2)";
    std::ofstream(hardware_state_folder() + "/ether") << "netns " << peer.Name()
                                                      << "\ntap ethw0\naddress 02:00:5e:10:00:01\n";
    std::string wirehold;
    ASSERT_EQ(find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &wirehold, true), Y_OK);
    std::filesystem::create_directories(wirehold + "/Wirehold");
    std::filesystem::create_symlink(add_on_path("ether2000"), wirehold + "/Wirehold/ether2000");
    auto settings = [](const std::string& address, const std::string& mask) {
        FILE* f = fopen(_netconfig_path(), "w");
        fprintf(f, "GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n"
                   "\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = %s\n\tNETMASK = %s\n",
            address.c_str(), mask.c_str());
        fclose(f);
    };
    settings("0.0.0.1", "0.0.0.0");
    auto services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return peer.Run("ip link show ethw0 >/dev/null 2>&1") == 0; }, 20000000));
    ASSERT_EQ(peer.Run("ip addr add 10.8.0.1/24 dev ethw0 && ip link set ethw0 up"), 0);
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
    YMessage record(0x5001);
    record.AddString("interface", "interface0");
    record.AddString("hwaddr_s", "02005e100001");
    record.AddData("hwaddr", 'RAWT', "\x02\x00\x5e\x10\x00\x01", 6);
    record.AddInt32("sktaddr", (int32)htonl(1));
    dhcp::Client* client = new dhcp::Client(record, YMessenger(collector, collector), -1);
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
