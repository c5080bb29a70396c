// The DHCP client engine against dnsmasq on the far side of the simulated
// card: the lease, the 548-octet DISCOVER with the broadcast flag, a
// unicast renewal with ciaddr after the net server took the address up,
// and the RELEASE in dnsmasq's log; against scripted servers, a stray OFFER
// passed over, another server's ACK and NAK passed over, a lease lost
// while rebinding, a lease refused (NAK) while
// renewing or rebinding, the default renewal and
// rebinding times, an infinite lease, a lease too long for 32-bit times,
// the reboot request, a silent server and a release without a lease; and a
// client without a net server; and Leasewell taking a lost lease's address
// out of the settings before the client asks again.

#include "Collector.h"
#include "DhcpClient.h"
#include "SimulatedCard.h"

#include "sockit/NetSettings.h"
#include "sockit/socket.h"

#include "YLooper.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

using namespace verdan_test;

namespace {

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

dhcp::Client* new_client(Collector* collector)
{
    YMessage record(0x5001);
    record.AddString("interface", "interface0");
    record.AddString("hwaddr_s", "02005e100001");
    record.AddData("hwaddr", 'RAWT', "\x02\x00\x5e\x10\x00\x01", 6);
    record.AddInt32("sktaddr", (int32)htonl(1));
    return new dhcp::Client(record, YMessenger(collector, collector), -1);
}

// A collector and a client of the card reporting to it, started with the
// given waits between the exchanges.
struct ClientRun {
    Collector* collector = nullptr;
    dhcp::Client* client = nullptr;

    void Start(int first, int second, int third)
    {
        collector = new Collector;
        collector->Run();
        client = new_client(collector);
        client->SetExchangeWaits(first, second, third);
        ASSERT_EQ(client->Start(), Y_OK);
    }
    // Waits for the first lease (0x1001); `log` is shown when none comes.
    void WaitForLease(const std::string& log)
    {
        ASSERT_TRUE(wait_until([&] { return collector->Find(0x1001) >= 0; }, 60000000)) << read_file(log);
    }
    // The client goes first, then its collector.
    void Stop()
    {
        delete client;
        collector->Lock();
        collector->Quit();
    }
};


// A scripted DHCP server on the peer's side of the card. Its log has one
// line per message received: seconds since the server started, the type,
// the destination, ciaddr and option 50 ("ready" first). Modes: "silent"
// never answers; "nak-first" answers the first REQUEST with a NAK, then
// offers and acknowledges; "once" offers and acknowledges until its first
// ACK, then answers every REQUEST with a NAK and DISCOVERs not at all;
// "then-silent" likewise, but after its first ACK answers nothing;
// "stray-offer" answers each REQUEST with a stray copy of its OFFER before
// the ACK; "rival" has a second server (10.8.0.2) answer each REQUEST
// first, the one that takes the lease with an ACK of 10.8.0.66, a renewal
// with a NAK. `lease` is the lease time (4294967295 infinite); T1 and T2 are
// sent when not negative. True once the server is ready.
bool start_scripted_server(NetNamespace& peer, const std::string& log, const std::string& mode, uint32 lease,
    int t1 = -1, int t2 = -1)
{
    std::string script = root_path() + "/scripted_server.py";
    std::ofstream(script) << R"(import socket, struct, sys, time
log_path, mode, lease, t1, t2 = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"ethw0")
s.setsockopt(socket.IPPROTO_IP, 8, 1)   # IP_PKTINFO: the destination of each message
s.bind(("", 67))
log = open(log_path, "w", buffering=1)
start = time.monotonic()
def reply(request, kind, server=1, address=55):
    options = bytes([53, 1, kind, 54, 4, 10, 8, 0, server])
    if kind != 6:
        options += bytes([51, 4]) + struct.pack(">I", lease) + bytes([1, 4, 255, 255, 255, 0])
        if t1 >= 0:
            options += bytes([58, 4]) + struct.pack(">I", t1)
        if t2 >= 0:
            options += bytes([59, 4]) + struct.pack(">I", t2)
    options += bytes([255])
    m = bytearray(548)
    m[0:4] = bytes([2, 1, 6, 0])
    m[4:8] = request[4:8]
    m[10:12] = request[10:12]
    if kind != 6:
        m[16:20] = bytes([10, 8, 0, address])
        m[20:24] = bytes([10, 8, 0, 1])
    m[28:44] = request[28:44]
    m[236:240] = bytes([99, 130, 83, 99])
    m[240:240 + len(options)] = options
    # A client with an address (renewing, rebinding) is answered directly.
    to = socket.inet_ntoa(request[12:16])
    s.sendto(bytes(m), ("255.255.255.255" if to == "0.0.0.0" else to, 68))
log.write("ready\n")
requests = 0
leased = False
while True:
    request, ancillary, _, _ = s.recvmsg(2048, 256)
    if len(request) < 244 or request[0] != 1:
        continue
    to = "?"
    for level, kind, data in ancillary:
        if level == socket.IPPROTO_IP and kind == 8:
            to = socket.inet_ntoa(data[8:12])
    kind, requested = 0, "none"
    i = 240
    while i + 1 < len(request) and request[i] != 255:
        if request[i] == 0:
            i += 1
            continue
        if request[i] == 53:
            kind = request[i + 2]
        if request[i] == 50:
            requested = socket.inet_ntoa(request[i + 2:i + 6])
        i += 2 + request[i + 1]
    log.write("%.2f %s to %s ciaddr %s requested %s\n" % (time.monotonic() - start,
        {1: "discover", 3: "request", 7: "release"}.get(kind, str(kind)), to, socket.inet_ntoa(request[12:16]),
        requested))
    if mode == "silent" or (mode == "then-silent" and leased):
        continue
    if kind == 1 and not leased:
        reply(request, 2)
    elif kind == 3:
        requests += 1
        if (mode == "nak-first" and requests == 1) or leased:
            reply(request, 6)
        else:
            if mode == "stray-offer":
                reply(request, 2)
            if mode == "rival":
                reply(request, 5 if request[12:16] == bytes(4) else 6, server=2, address=66)
            reply(request, 5)
            leased = mode in ("once", "then-silent")
)";
    peer.Spawn("exec python3 " + script + " " + log + " " + mode + " " + std::to_string(lease) + " "
        + std::to_string(t1) + " " + std::to_string(t2));
    return wait_for_line(log, "ready", 20000000);
}

// The log's lines of one type ("discover", "request", "release"): their
// times and the rest of each line.
std::vector<std::pair<double, std::string>> logged(const std::string& log, const std::string& type)
{
    std::vector<std::pair<double, std::string>> lines;
    std::istringstream in(read_file(log));
    std::string line;
    while (std::getline(in, line)) {
        size_t blank = line.find(' ');
        if (blank == std::string::npos || line.compare(blank + 1, type.size() + 1, type + " ") != 0)
            continue;
        lines.emplace_back(atof(line.c_str()), line.substr(blank + 2 + type.size()));
    }
    return lines;
}

// The simulated card with its far side "ethw0" (10.8.0.1) in `peer` and the
// net server in `server`, for one test.
struct Card {
    NetNamespace peer, server;
    std::unique_ptr<Services> services;

    // The card, not yet configured, its net server and its far side up.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(install_card(peer, server, kUnconfiguredCard));
        services = std::make_unique<Services>();
        ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
        ASSERT_NO_FATAL_FAILURE(raise_far_side(peer));
    }
    // Restarts the net server on settings that give the card `address`, as
    // Leasewell does after a lease.
    void TakeAddressUp(const std::string& address)
    {
        write_settings(address, "255.255.255.0");
        services.reset();
        services = std::make_unique<Services>();
        ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
        ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q " + address) == 0; }, 20000000));
    }
    // Restarts the net server on settings that give the card its selector
    // address only, as Leasewell does once a lease is lost.
    void TakeAddressDown(const std::string& address)
    {
        write_settings("0.0.0.1", "0.0.0.0");
        services.reset();
        services = std::make_unique<Services>();
        ASSERT_EQ(services->StartNetServer(server.Name()), Y_OK);
        ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q " + address) != 0; }, 20000000));
    }
};

}   // namespace

TEST(DhcpClientTest, LeaseRenewalAndReleaseAgainstDnsmasq)
{
    for (const char* p : {"dnsmasq", "tshark"})
        ASSERT_TRUE(NetNamespace::HaveProgram(p)) << p << " is missing: install the package "
                                                  << (std::string(p) == "dnsmasq" ? "dnsmasq-base" : p);
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    auto settings = write_settings;
    std::string log = root_path() + "/dnsmasq.log", capture = root_path() + "/dhcp.pcap";
    card.peer.Spawn("exec dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=0 --interface=ethw0 --bind-dynamic "
               "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,2m --dhcp-option=option:T1,15 "
               "--dhcp-option=option:T2,100 --dhcp-option=option:router,10.8.0.1 "
               "--dhcp-option=option:dns-server,10.8.0.1 --dhcp-leasefile=" + root_path() + "/leases "
               "--pid-file=" + log + ".pid --log-dhcp --log-facility=" + log);
    pid_t tshark = card.peer.Spawn("exec tshark -q -i ethw0 -w " + capture + " udp 2>/dev/null");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(capture) && std::filesystem::exists(log); }, 20000000));
    snooze(1000000);

    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 3, 4));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    dhcp::Client* client = run.client;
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
    card.peer.Stop(tshark, SIGINT);   // the capture ends when the card goes away
    std::string out = root_path() + "/frames";
    card.peer.Run("tshark -r " + capture + " -Y 'dhcp.option.dhcp == 1 && dhcp.flags.bc == 1 && udp.length == 556' "
             "2>/dev/null | wc -l > " + out);
    EXPECT_NE(read_file(out), "0\n") << "no 548-octet DISCOVER with the broadcast flag";
    card.services.reset();
    card.services = std::make_unique<Services>();
    ASSERT_EQ(card.services->StartNetServer(card.server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return card.server.Run("ip addr show yeth0 | grep -q " + leased) == 0; }, 20000000));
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
    run.Stop();
}

// A server that answers a REQUEST with a stray copy of its OFFER before the
// ACK, as happens when a repeated DISCOVER was answered twice: the client
// waits on for the ACK instead of giving up for five minutes.
TEST(DhcpClientTest, AStrayOfferDuringTheRequestIsPassedOver)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/stray.log";
    ASSERT_TRUE(start_scripted_server(card.peer, log, "stray-offer", 3600));

    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(4, 4, 4));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    int32 address = 0;
    EXPECT_EQ(collector->At(collector->Find(0x1001)).FindInt32("ipaddr", &address), Y_OK);
    EXPECT_EQ(dotted((uint32)address), "10.8.0.55");
    run.Stop();
}

// A second server on the segment answers the client's REQUESTs ahead of
// the one they name: with an ACK of another address when the lease is
// taken, with a NAK when it is renewed. The client passes over both: its
// lease is the named server's, and the renewal keeps it.
TEST(DhcpClientTest, AnotherServersAnswerToARequestIsPassedOver)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/rival.log";
    ASSERT_TRUE(start_scripted_server(card.peer, log, "rival", 3600));

    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    int32 address = 0;
    EXPECT_EQ(collector->At(collector->Find(0x1001)).FindInt32("ipaddr", &address), Y_OK);
    EXPECT_EQ(dotted((uint32)address), "10.8.0.55");
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressUp("10.8.0.55"));
    run.client->Renew();
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x5001) >= 0 || collector->Find(0x1002) >= 0; }, 60000000))
        << read_file(log);
    EXPECT_EQ(collector->Find(0x1002), -1) << "the other server's NAK took the lease away";
    run.Stop();
}

// A server that gives one lease of 18 seconds (T1 8, T2 10) and then falls
// silent: the renewal goes to it, the rebinding to everyone, and at the
// lease's end the client reports the lease lost and starts over. The
// client sleeps whole seconds from the moment its cycle ended, so it wakes
// for T1 anywhere in T1's second: two seconds to T2 leave it a whole
// second for the renewal (with one, a cycle that ended late in its second
// woke past T2 and went straight to rebinding).
// The waits between the exchanges: short ones, and a last one far longer
// than what is left of the lease when the rebinding starts, which the
// lease's end cuts short.
class LeaseLost : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(DhcpClientTest, LeaseLost, ::testing::Values(1, 300));

TEST_P(LeaseLost, ALeaseLostWhileRebindingIsReportedAtItsEnd)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/one_lease.log";
    ASSERT_TRUE(start_scripted_server(card.peer, log, "then-silent", 18, 8, 10));

    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(1, 1, GetParam()));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    YMessage lease = collector->At(collector->Find(0x1001));
    int32 address = 0, acquired = 0, expires = 0;
    lease.FindInt32("ipaddr", &address);
    lease.FindInt32("acquired", &acquired);
    lease.FindInt32("expires", &expires);
    ASSERT_EQ(dotted((uint32)address), "10.8.0.55");
    EXPECT_EQ((int32)ntohl((uint32)expires) - (int32)ntohl((uint32)acquired), 18);
    // What Leasewell does with a lease: the net server comes back with the
    // address, to which the client binds from now on (before T1).
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressUp("10.8.0.55"));

    // Told at the lease's end (18 s), even when the rebinding's waits
    // would run on for minutes.
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1002) >= 0; }, 120000000)) << read_file(log);
    int64 lost = (int64)real_time_clock();
    EXPECT_GE(lost, (int64)ntohl((uint32)expires)) << "not before the lease's end";
    std::string text = read_file(log);
    size_t renew = text.find("request to 10.8.0.1 ciaddr 10.8.0.55 requested none\n");
    size_t rebind = text.find("request to 255.255.255.255 ciaddr 10.8.0.55 requested none\n");
    ASSERT_NE(renew, std::string::npos) << "no renewal sent to the server\n" << text;
    ASSERT_NE(rebind, std::string::npos) << "no rebinding broadcast\n" << text;
    EXPECT_LT(renew, rebind) << text;
    // Woken, as the daemon does once the address is out of its settings and
    // the net server, it starts over with a DISCOVER of its own.
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressDown("10.8.0.55"));
    run.client->Resume();
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("discover", rebind) != std::string::npos; }, 20000000))
        << read_file(log);
    // Failures after the first cycle are not told to the user.
    EXPECT_EQ(collector->Find(0x5005), -1);
    run.Stop();
}

// A lease whose T1 is its T2 (as for a client asleep through its renewal):
// the client wakes straight into rebinding, and its broadcast REQUEST
// carries the leased address as ciaddr and asks for no address, as after a
// renewal; the REQUEST that took the lease named the old server, and other
// servers pass it over.
TEST(DhcpClientTest, ARebindingWithNoRenewalBeforeItCarriesTheLeasedAddress)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/no_renewal.log";
    ASSERT_TRUE(start_scripted_server(card.peer, log, "then-silent", 10, 4, 4));
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(1, 1, 1));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressUp("10.8.0.55"));
    // Lost at the lease's end, after the rebinding went unanswered.
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1002) >= 0; }, 60000000)) << read_file(log);
    bool rebound = false;
    for (const auto& line : logged(log, "request")) {
        EXPECT_NE(line.second, "to 10.8.0.1 ciaddr 10.8.0.55 requested none") << "no renewal\n" << read_file(log);
        rebound |= line.second == "to 255.255.255.255 ciaddr 10.8.0.55 requested none";
    }
    EXPECT_TRUE(rebound) << read_file(log);
    run.Stop();
}

// Without T1 and T2 in the acknowledgement they are half and seven eighths
// of the lease (16 s: 8 and 14).
TEST(DhcpClientTest, RenewalAndRebindingTimesFollowTheLease)
{
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/times.log";
    start_scripted_server(card.peer, log, "then-silent", 16);
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    card.TakeAddressUp("10.8.0.55");
    if (HasFatalFailure())
        return;
    // The time of the acknowledged REQUEST, then the first renewal and the
    // first rebinding.
    auto at = [&](const std::string& what) {
        for (const auto& line : logged(log, "request"))
            if (line.second == what)
                return line.first;
        return -1.0;
    };
    double acknowledged = at("to 255.255.255.255 ciaddr 0.0.0.0 requested 10.8.0.55");
    ASSERT_GE(acknowledged, 0) << read_file(log);
    const std::string renewal = "to 10.8.0.1 ciaddr 10.8.0.55 requested none";
    const std::string rebinding = "to 255.255.255.255 ciaddr 10.8.0.55 requested none";
    ASSERT_TRUE(wait_until([&] { return at(rebinding) >= 0; }, 40000000)) << read_file(log);
    EXPECT_NEAR(at(renewal) - acknowledged, 8, 1.5) << read_file(log);
    EXPECT_NEAR(at(rebinding) - acknowledged, 14, 1.5) << read_file(log);
    EXPECT_EQ(collector->Find(0x5001), -1) << "an unanswered renewal renews nothing";
    run.Stop();
}

// A server that refuses the lease it gave (a NAK) when it is renewed, or
// when it is rebound: the client gives the address up at once, long before
// the lease's end, without telling of a failed renewal, and once woken
// starts over with a DISCOVER.
struct RefusedLease {
    const char* name;
    uint32 lease;
    int t1, t2;
    bool renewNow;            // the renewal asked for at once (Renew)
    const char* refused;      // the logged REQUEST that the NAK answered
};

void PrintTo(const RefusedLease& c, std::ostream* out) { *out << c.name; }

class LeaseRefused : public ::testing::TestWithParam<RefusedLease> {};

INSTANTIATE_TEST_SUITE_P(DhcpClientTest, LeaseRefused,
    ::testing::Values(RefusedLease {"Renewing", 3600, -1, -1, true, "to 10.8.0.1 ciaddr 10.8.0.55 requested none"},
        RefusedLease {"Rebinding", 600, 4, 4, false, "to 255.255.255.255 ciaddr 10.8.0.55 requested none"}),
    [](const ::testing::TestParamInfo<RefusedLease>& info) { return std::string(info.param.name); });

TEST_P(LeaseRefused, ANakDropsTheLeaseAtOnceAndTheClientDiscoversAgain)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    const RefusedLease& c = GetParam();
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/refused.log";
    ASSERT_TRUE(start_scripted_server(card.peer, log, "once", c.lease, c.t1, c.t2));
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    int32 expires = 0;
    collector->At(collector->Find(0x1001)).FindInt32("expires", &expires);
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressUp("10.8.0.55"));
    if (c.renewNow)
        run.client->Renew();

    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1002) >= 0; }, 60000000)) << read_file(log);
    EXPECT_LT((int64)real_time_clock(), (int64)ntohl((uint32)expires)) << "given up before the lease's end";
    std::string text = read_file(log);
    size_t refused = text.find(std::string("request ") + c.refused + "\n");
    ASSERT_NE(refused, std::string::npos) << text;
    EXPECT_EQ(collector->Find(0x5001), -1) << "nothing renewed";
    EXPECT_EQ(collector->Find(0x5005), -1) << "the lost lease is told, not a failed renewal";
    // Nothing more is asked for until the daemon has taken the address
    // down and wakes the client: then a DISCOVER of its own.
    EXPECT_EQ(text.find("discover", refused), std::string::npos) << text;
    ASSERT_NO_FATAL_FAILURE(card.TakeAddressDown("10.8.0.55"));
    run.client->Resume();
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("discover", refused) != std::string::npos; }, 20000000))
        << read_file(log);
    run.Stop();
}

// An infinite lease: "expires" is "Never" and the client sleeps until it
// is woken.
TEST(DhcpClientTest, InfiniteLeaseWaitsUntilWoken)
{
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/infinite.log";
    start_scripted_server(card.peer, log, "once", 0xFFFFFFFF);
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    dhcp::Client* client = run.client;
    YMessage lease = collector->At(collector->Find(0x1001));
    const char* expires = nullptr;
    EXPECT_EQ(lease.FindString("expires", &expires), Y_OK);
    EXPECT_STREQ(expires ? expires : "", "Never");
    bigtime_t acknowledged = system_time();
    std::string atAcknowledgement = read_file(log);
    card.TakeAddressUp("10.8.0.55");
    if (HasFatalFailure())
        return;
    snooze(std::max<bigtime_t>(0, acknowledged + 4000000 - system_time()));
    std::string quiet = read_file(log);
    EXPECT_EQ(quiet, atAcknowledgement) << "nothing sent after an infinite lease";
    client->Renew();
    EXPECT_TRUE(wait_until([&] { return read_file(log).size() > quiet.size(); }, 20000000)) << "Renew wakes it";
    run.Stop();
}

// A client that knows its last address asks for it first, with one
// broadcast REQUEST carrying it as option 50 and no ciaddr; after a NAK it
// discovers at once.
TEST(DhcpClientTest, RebootAsksForTheLastAddressThenDiscovers)
{
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/reboot.log";
    start_scripted_server(card.peer, log, "nak-first", 3600);
    Collector* collector = new Collector;
    collector->Run();
    YMessage record(0x5001);
    record.AddString("interface", "interface0");
    record.AddData("hwaddr", 'RAWT', "\x02\x00\x5e\x10\x00\x01", 6);
    record.AddInt32("sktaddr", (int32)htonl(1));
    uint32 last = 0;
    memcpy(&last, "\x0a\x08\x00\x4d", 4);   // 10.8.0.77
    record.AddInt32("lastipaddr", (int32)last);
    dhcp::Client* client = new dhcp::Client(record, YMessenger(collector, collector), -1);
    EXPECT_EQ(client->State(), 0);
    client->SetExchangeWaits(4, 4, 4);
    ASSERT_EQ(client->Start(), Y_OK);
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x1001) >= 0; }, 60000000)) << read_file(log);
    auto requests = logged(log, "request");
    auto discovers = logged(log, "discover");
    ASSERT_GE(requests.size(), 2u) << read_file(log);
    ASSERT_GE(discovers.size(), 1u) << read_file(log);
    EXPECT_EQ(requests[0].second, "to 255.255.255.255 ciaddr 0.0.0.0 requested 10.8.0.77");
    EXPECT_LE(requests[0].first, discovers[0].first) << read_file(log);
    EXPECT_LT(read_file(log).find("requested 10.8.0.77"), read_file(log).find("discover")) << read_file(log);
    EXPECT_LT(discovers[0].first - requests[0].first, 3.0) << "the DISCOVER follows the NAK at once";
    int32 address = 0;
    collector->At(collector->Find(0x1001)).FindInt32("ipaddr", &address);
    EXPECT_EQ(dotted((uint32)address), "10.8.0.55");
    delete client;
    collector->Lock();
    collector->Quit();
}

// A server that never answers gets three DISCOVERs, after the first and
// second waits (here 2 and 4 seconds, each give or take one), and after
// the third the failure is told once and nothing more is sent; a release
// without a lease is told and sends nothing.
TEST(DhcpClientTest, SilentServerAndReleaseWithoutLease)
{
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    std::string log = root_path() + "/silent.log";
    start_scripted_server(card.peer, log, "silent", 3600);
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 4, 6));
    Collector* collector = run.collector;
    dhcp::Client* client = run.client;
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x5005) >= 0; }, 60000000)) << read_file(log);
    YMessage told = collector->At(collector->Find(0x5005));
    const char* text = nullptr;
    told.FindString("message", &text);
    EXPECT_STREQ(text ? text : "", "DHCP was unable to acquire an address for interface0.");
    auto discovers = logged(log, "discover");
    ASSERT_EQ(discovers.size(), 3u) << read_file(log);
    EXPECT_NEAR(discovers[1].first - discovers[0].first, 2, 1.5) << read_file(log);
    EXPECT_NEAR(discovers[2].first - discovers[1].first, 4, 1.5) << read_file(log);
    // The next cycle is five minutes away.
    snooze(3000000);
    EXPECT_EQ(logged(log, "discover").size(), 3u) << read_file(log);
    int first = collector->Find(0x5005);
    client->Release();
    ASSERT_TRUE(wait_until([&] { return collector->Find(0x5005, (size_t)first + 1) >= 0; }, 20000000));
    told = collector->At(collector->Find(0x5005, (size_t)first + 1));
    told.FindString("message", &text);
    EXPECT_STREQ(text ? text : "", "The address for adapter interface0 was already released");
    EXPECT_EQ(collector->Find(0x1000), -1);
    snooze(1000000);
    EXPECT_TRUE(logged(log, "release").empty()) << read_file(log);
    EXPECT_EQ(logged(log, "discover").size(), 3u) << read_file(log);
    run.Stop();
}

// Without a net server the socket cannot be made and the client pauses 15
// seconds before it tries again; the daemon dropping the client (or waking
// it) does not wait out the pause.
TEST(DhcpClientTest, ClientPausingForASocketGoesAtOnce)
{
    Collector* collector = new Collector;
    collector->Run();
    dhcp::Client* client = new_client(collector);
    ASSERT_EQ(client->Start(), Y_OK);
    snooze(1000000);   // well into the pause
    bigtime_t start = system_time();
    delete client;
    EXPECT_LT(system_time() - start, 5000000);
    EXPECT_EQ(collector->Size(), 0u) << "nothing to report";
    collector->Lock();
    collector->Quit();
}

// A lease of about 19 years, for which seven times the lease no longer fits
// 32 bits: the rebinding time stays seven eighths of it, so a renewal asked
// for now goes to the server rather than to everyone.
TEST(DhcpClientTest, LongLeaseKeepsItsProportions)
{
    Card card;
    ASSERT_NO_FATAL_FAILURE(card.Start());
    const uint32 lease = 613566757;   // 7 x lease = 2^32 + 3
    std::string log = root_path() + "/long.log";
    start_scripted_server(card.peer, log, "once", lease);
    ClientRun run;
    ASSERT_NO_FATAL_FAILURE(run.Start(2, 2, 2));
    ASSERT_NO_FATAL_FAILURE(run.WaitForLease(log));
    Collector* collector = run.collector;
    dhcp::Client* client = run.client;
    YMessage report = collector->At(collector->Find(0x1001));
    int32 acquired = 0, expires = 0;
    report.FindInt32("acquired", &acquired);
    report.FindInt32("expires", &expires);
    EXPECT_EQ(ntohl((uint32)expires) - ntohl((uint32)acquired), lease);
    card.TakeAddressUp("10.8.0.55");
    if (HasFatalFailure())
        return;
    client->Renew();
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& line : logged(log, "request"))
                if (line.second.find("ciaddr 10.8.0.55") != std::string::npos)
                    return true;
            return false;
        },
        20000000))
        << read_file(log);
    std::string first;
    for (const auto& line : logged(log, "request"))
        if (first.empty() && line.second.find("ciaddr 10.8.0.55") != std::string::npos)
            first = line.second;
    EXPECT_EQ(first, "to 10.8.0.1 ciaddr 10.8.0.55 requested none") << read_file(log);
    run.Stop();
}

// Leasewell with a server that gives one lease of 20 seconds and then falls
// silent: once the lease is lost, the interface's address leaves the
// settings (and with them the net server) before the client asks anyone
// for an address again, not after that DISCOVER's half minute of waits.
TEST(LeasewellTest, ALostLeaseLeavesTheSettingsBeforeTheClientAsksAgain)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    NetNamespace peer, server;
    ASSERT_NO_FATAL_FAILURE(install_card(peer, server, kUnconfiguredCard));
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);   // for the lost lease's alert
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    ASSERT_NO_FATAL_FAILURE(raise_far_side(peer));
    std::string log = root_path() + "/lost_lease.log";
    ASSERT_TRUE(start_scripted_server(peer, log, "then-silent", 20, 8, 9));
    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, services.NetServerTeam(), log));
    EXPECT_EQ(setting("interface0", "IPADDRESS"), "10.8.0.55");

    // The renewal and the rebinding go unanswered; at the lease's end the
    // client starts over.
    ASSERT_TRUE(wait_until(
        [&] {
            std::string text = read_file(log);
            size_t rebind = text.find("request to 255.255.255.255 ciaddr 10.8.0.55");
            return rebind != std::string::npos && text.find("discover", rebind) != std::string::npos;
        },
        120000000))
        << read_file(log);
    EXPECT_EQ(setting("interface0", "IPADDRESS"), "0.0.0.1") << read_file(_netconfig_path());
    EXPECT_EQ(setting("interface0", "NETMASK"), "0.0.0.0");
    ASSERT_EQ(daemon.messenger.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(daemon.team, 60000000, &exitValue), Y_OK);
}
