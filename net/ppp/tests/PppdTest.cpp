// The PPP device against a real pppd (in user-mode Linux) on the far side
// of a serial port: LCP, PAP and IPCP up to a learnt address, the user
// script on link up and down, the password masked in the raw logs, failing
// port reads retried after a pause while the link carries on, and the
// net server carrying TCP through the link's TUN to an echo in the guest.

#include "PPP.h"
#include "FakeModem.h"
#include "PppdPeer.h"

#include "sockit/NetSettings.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

struct Receiver : YIpReceiver {
    std::atomic<uint32> address {0};
    std::atomic<int> delivered {0};
    std::atomic<uint32> echoReplies {0};   // bit N: the ICMP echo reply with sequence N (identifier 0x5EED)
    void Deliver(YNetPacket* p) override
    {
        uint8 d[28] = {};
        if (p->Size() >= sizeof d) {
            p->Read(0, (char*)d, sizeof d);
            if (d[9] == 1 && d[20] == 0 && d[24] == 0x5E && d[25] == 0xED && d[26] == 0 && d[27] < 32)
                echoReplies |= 1u << d[27];
        }
        delivered++;
        delete p;
    }
    uint32 Address() override { return address; }
    void SetAddress(uint32 a) override { address = a; }
};

std::string dotted(uint32 a)
{
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

void write_settings(const std::string& text)
{
    std::ofstream(_netconfig_path()) << text;
}

std::string script_log()
{
    return root_path() + "/script.log";
}

void install_script()
{
    std::string etc;
    ASSERT_EQ(find_directory(Y_COMMON_ETC_DIRECTORY, &etc, true), Y_OK);
    std::ofstream(etc + "/ppp-script") << "echo \"$@\" >> " << script_log() << "\n";
}

uint16 checksum(const uint8* bytes, size_t length)
{
    uint32 sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += (uint32)(bytes[i] << 8 | bytes[i + 1]);
    if (length & 1)
        sum += (uint32)(bytes[length - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16)~sum;
}

// An ICMP echo request from us to the guest, identifier 0x5EED.
YNetPacket* echo_request(YIpDevice* ip, uint16 sequence)
{
    uint8 d[36] = {0x45, 0, 0, sizeof d, 0, 1, 0, 0, 64, 1, 0, 0};
    inet_pton(AF_INET, PppdPeer::kOurAddress, d + 12);
    inet_pton(AF_INET, PppdPeer::kGuestAddress, d + 16);
    uint16 sum = checksum(d, 20);
    d[10] = (uint8)(sum >> 8), d[11] = (uint8)sum;
    uint8* icmp = d + 20;
    icmp[0] = 8;
    icmp[4] = 0x5E, icmp[5] = 0xED, icmp[6] = (uint8)(sequence >> 8), icmp[7] = (uint8)sequence;
    memcpy(icmp + 8, "verdan!!", 8);
    sum = checksum(icmp, 16);
    icmp[2] = (uint8)(sum >> 8), icmp[3] = (uint8)sum;
    YNetPacket* p = ip->NewPacket();
    p->SetSize(sizeof d);
    p->Write(0, (const char*)d, sizeof d);
    return p;
}

std::string hwctl(const std::string& arguments)
{
    return run_command(bin_path("hwctl") + " " + arguments);
}

const char kSection[] = "interface0:\n\tDEVICELINK = /dev/ports/serial1\n\tDEVICESPEED = 115200\n"
                        "\tIPADDRESS = 0.0.0.0\n\tSERVER_USERNAME = verdan\n\tSERVER_PASSWORD = open sesame\n";

}   // namespace

TEST(PppdTest, DirectLineNegotiatesWithPppd)
{
    std::string missing = PppdPeer::Missing();
    ASSERT_TRUE(missing.empty()) << missing;
    write_settings(std::string(kSection) + "\tPPP_DEBUG = 1\n");
    install_script();
    PPP ppp;
    ASSERT_TRUE(ppp.Setup("interface0"));
    YIpDevice* ip = ppp.IpDevice();
    Receiver receiver;
    EXPECT_GT(ip->Start(&receiver), 1) << "a direct line starts its reader at once";
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty());
    PppdPeer peer(root_path() + "/peer", tty, "verdan", "open sesame");
    ASSERT_TRUE(wait_until([&] { return ppp.State() == PPP::kUp; }, 120000000))
        << "pppd:\n" << peer.Log() << "\nguest:\n" << peer.Console();
    EXPECT_EQ(dotted(receiver.address), PppdPeer::kOurAddress) << "the address learnt from the peer";
    EXPECT_TRUE(peer.WaitForLog("PAP peer authentication succeeded for verdan", 10000000)) << peer.Log();
    EXPECT_TRUE(peer.WaitForLog(std::string("remote IP address ") + PppdPeer::kOurAddress, 10000000)) << peer.Log();
    ASSERT_TRUE(wait_until(
        [] {
            std::string text = read_file(script_log());
            return text.rfind("up ", 0) == 0 && text.back() == '\n';
        },
        20000000))
        << read_file(script_log());
    std::string up = read_file(script_log());
    std::string connectTime = up.substr(up.find("interface0 ") + 11);
    connectTime = connectTime.substr(0, connectTime.find(' '));
    EXPECT_EQ(up, "up interface0 " + connectTime + " " + PppdPeer::kOurAddress + "\n");
    EXPECT_GT(atol(connectTime.c_str()), 1000000000L);
    // The password went over the line, never into the raw log.
    std::string logs;
    find_directory(Y_COMMON_LOG_DIRECTORY, &logs, false);
    std::string written = read_file(logs + "/ppp-write.log");
    EXPECT_NE(written.find("verdan"), std::string::npos);
    EXPECT_EQ(written.find("sesame"), std::string::npos);
    EXPECT_NE(written.find("***********"), std::string::npos);
    // pppd ends the link: the link goes down and the script says so.
    ASSERT_TRUE(peer.StopPppd(60000000));
    ASSERT_TRUE(wait_until([&] { return ppp.State() == PPP::kDown; }, 30000000));
    ASSERT_TRUE(wait_for_line(script_log(), "down interface0 " + connectTime + " " + PppdPeer::kOurAddress, 20000000))
        << read_file(script_log());
    // A datagram now restarts negotiation, which finds nobody: the sender
    // is released with the network-down error instead of waiting forever.
    ppp.Lcp()->SetRestartTime(100);
    YNetPacket* datagram = ip->NewPacket();
    datagram->SetSize(20);
    EXPECT_EQ(ip->SendPacket(0, datagram), kNetworkDown);
    EXPECT_EQ(ppp.State(), PPP::kDown);
    ip->Close();
    EXPECT_EQ(ip->SendPacket(0, ip->NewPacket()), -1) << "closed";
}

TEST(PppdTest, NetServerCarriesTcpThroughTheLink)
{
    std::string missing = PppdPeer::Missing();
    ASSERT_TRUE(missing.empty()) << missing;
    NetNamespace server;
    ASSERT_TRUE(server.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_TRUE(install_net_add_on("ppp"));
    write_settings(std::string("GLOBAL:\n\tHOSTNAME = box\n") + kSection + "\tDEVICECONFIG = ppp\n");
    Services services;
    // The login window counts down on a screen: a windowed program with no
    // display server ends.
    ASSERT_EQ(services.StartDisplay("1024x768"), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty()) << "the net server did not open the port";
    PppdPeer peer(root_path() + "/peer", tty, "verdan", "open sesame");
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yppp0 2>/dev/null | grep -q 10.9.0.2") == 0; },
        120000000))
        << "pppd:\n" << peer.Log() << "\nguest:\n" << peer.Console();
    ASSERT_TRUE(peer.WaitForLog("remote IP address 10.9.0.2", 10000000)) << peer.Log();
    // Bytes of every value, both ways through the echo in the guest.
    std::string in = root_path() + "/in", out = root_path() + "/out";
    {
        std::mt19937 random(14);
        std::ofstream f(in, std::ios::binary);
        for (int i = 0; i < 200000; i++)
            f.put((char)(random() & 0xFF));
    }
    int status = server.Run(std::string("socat -t 20 -T 60 - TCP:") + PppdPeer::kGuestAddress + ":"
        + std::to_string(PppdPeer::kEchoPort) + " < " + in + " > " + out);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(out).size(), 200000u);
    EXPECT_TRUE(read_file(out) == read_file(in)) << "the echo differs";
    // And through libsockit, the system's own sockets: the guest sends.
    std::filesystem::copy_file(in, root_path() + "/peer/send-file");
    std::string out2 = root_path() + "/out2";
    run_command("timeout 90 " + bin_path("sockcat") + " " + PppdPeer::kGuestAddress + " "
            + std::to_string(PppdPeer::kSendPort) + " < /dev/null > " + out2,
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(read_file(out2) == read_file(in)) << "sockcat got " << read_file(out2).size() << " bytes";
}

TEST(PppdTest, DialUpLineThroughTheModemAndCarrierLoss)
{
    std::string missing = PppdPeer::Missing();
    ASSERT_TRUE(missing.empty()) << missing;
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, true), Y_OK);
    std::ofstream(etc + "/servers.ppp") << "Login \\e ogin: \\u assword: \\w PPP \\S\n";
    write_settings(std::string(kSection) + "\tPHONE_NUMBER = 555\n\tSERVER_TYPE = Login\n");
    std::string peerPty = root_path() + "/peer-pty";
    FakeModem modem("serial1", root_path() + "/modem.log",
        {"--peer-pty", peerPty, "--user", "verdan", "--password", "open sesame"});
    ASSERT_TRUE(wait_until([&] { return !read_file(peerPty).empty(); }, 20000000));
    PppdPeer peer(root_path() + "/peer", read_file(peerPty), "verdan", "open sesame");
    ASSERT_TRUE(peer.WaitReady(60000000)) << peer.Console();
    PPP ppp;
    ASSERT_TRUE(ppp.Setup("interface0"));
    YIpDevice* ip = ppp.IpDevice();
    Receiver receiver;
    EXPECT_EQ(ip->Start(&receiver), 1) << "a dial-up line waits for the first datagram";
    EXPECT_EQ(ppp.State(), PPP::kDown);
    // The first datagram dials, logs in, negotiates and then goes out.
    YNetPacket* datagram = ip->NewPacket();
    datagram->SetSize(20);
    EXPECT_EQ(ip->SendPacket(0, datagram), 0) << "modem:\n" << modem.Log() << "pppd:\n" << peer.Log();
    EXPECT_EQ(ppp.State(), PPP::kUp);
    EXPECT_EQ(dotted(receiver.address), PppdPeer::kOurAddress);
    EXPECT_TRUE(peer.WaitForLog("PAP peer authentication succeeded for verdan", 10000000)) << peer.Log();
    EXPECT_NE(modem.Log().find("DIAL 555\nLOGIN ok\nDATA\n"), std::string::npos) << modem.Log();
    // The carrier goes: the modem is hung up and the link is down.
    ASSERT_TRUE(set_carrier("serial1", false));
    ASSERT_TRUE(wait_until([&] { return ppp.State() == PPP::kDown; }, 60000000));
    EXPECT_TRUE(modem.WaitFor("HANGUP", 20000000)) << modem.Log();
    EXPECT_FALSE(ppp.Stream()->IsConnected());
}

TEST(PppdTest, FailingReadsAreRetriedAndTheLinkCarriesOn)
{
    std::string missing = PppdPeer::Missing();
    ASSERT_TRUE(missing.empty()) << missing;
    write_settings(kSection);
    PPP ppp;
    ASSERT_TRUE(ppp.Setup("interface0"));
    YIpDevice* ip = ppp.IpDevice();
    Receiver receiver;
    ASSERT_GT(ip->Start(&receiver), 1);
    thread_id reader = find_thread("tty_thread");
    ASSERT_GE(reader, 0);
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty());
    PppdPeer peer(root_path() + "/peer-faults", tty, "verdan", "open sesame");
    ASSERT_TRUE(wait_until([&] { return ppp.State() == PPP::kUp; }, 120000000))
        << "pppd:\n" << peer.Log() << "\nguest:\n" << peer.Console();
    ASSERT_TRUE(peer.WaitForLog(std::string("remote IP address ") + PppdPeer::kOurAddress, 30000000)) << peer.Log();
    // The link works: the guest answers a ping (asked again until its side
    // of the link is configured).
    auto replied = [&](uint16 sequence) { return (receiver.echoReplies & (1u << sequence)) != 0; };
    ASSERT_TRUE(wait_until(
        [&] {
            ip->SendPacket(0, echo_request(ip, 1));
            return wait_until([&] { return replied(1); }, 1000000);
        },
        30000000));

    // Every read of the port fails now; the reply waits in the port.
    hwctl("set /dev/ports/serial1 read_error 1000");
    auto failed = [] { return 1000 - atol(hwctl("get /dev/ports/serial1 read_error").c_str()); };
    bigtime_t start = system_time();
    ASSERT_EQ(ip->SendPacket(0, echo_request(ip, 2)), 0);
    ASSERT_TRUE(wait_until([&] { return failed() >= 3; }, 30000000));
    // Read again after a pause, not at once: three failures take at least
    // two pauses, and no more reads fail than the pauses allow.
    bigtime_t elapsed = system_time() - start;
    EXPECT_GE(elapsed, 900000);
    long count = failed();
    EXPECT_LE(count, (system_time() - start) / 500000 + 2) << "failed reads in " << elapsed << " us";
    EXPECT_FALSE(replied(2));
    EXPECT_EQ(ppp.State(), PPP::kUp);

    // The fault clears: the same reader goes on and the reply arrives.
    hwctl("set /dev/ports/serial1 read_error ''");
    ASSERT_TRUE(wait_until([&] { return replied(2); }, 30000000));
    EXPECT_EQ(find_thread("tty_thread"), reader);
    ASSERT_EQ(ip->SendPacket(0, echo_request(ip, 3)), 0);
    EXPECT_TRUE(wait_until([&] { return replied(3); }, 30000000));
    EXPECT_EQ(ppp.State(), PPP::kUp);
    ip->Close();
}
