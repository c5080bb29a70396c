// The simulated card on its in-memory hub: frames between cards, the init
// block as hwctl shows it, and each fault hwctl injects as the Ethernet
// add-on sees it.

#include "iface/NetDevice.h"
#include "sockit/NetSettings.h"

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/FindDirectory.h"
#include "ground/Image.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>

using namespace verdan_test;

namespace {

constexpr uint32 kNonBlocking = 10001;

std::string frame(uint8 tag, size_t size = 60)
{
    std::string f(size, (char)tag);
    const char header[] = "\x02\x00\x5e\x10\x00\x01\x02\x00\x00\x00\x00\x09\x88\xb5";
    memcpy(f.data(), header, 14);
    return f;
}

// The next frame of a card within `ms`, or "".
std::string next_frame(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1)
        return "";
    char buffer[1600];
    ssize_t n = sys_read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, (size_t)n) : "";
}

int open_card()
{
    int fd = sys_open("/dev/net/ether", O_RDWR);
    EXPECT_GE(fd, 0) << status_string(fd < 0 ? errno : 0);
    return fd;
}

std::string hwctl(const std::string& arguments)
{
    int status = -1;
    std::string out = run_command("'" + bin_path("hwctl") + "' " + arguments, &status);
    EXPECT_EQ(status, 0) << arguments << ": " << out;
    return out;
}

class EtherHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(hardware_state_folder() + "/ether") << "hub lan0\naddress 02:00:5e:10:00:01\n";
        FILE* f = fopen(_netconfig_path(), "w");
        fputs("GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICELINK = /dev/net/ether\n", f);
        fclose(f);
    }

    // The add-on's device on the hub, as the net server would open it.
    YNetDevice* OpenDevice()
    {
        image_id image = load_add_on(add_on_path("ether503").c_str());
        EXPECT_GE(image, 0);
        void* entry = nullptr;
        EXPECT_EQ(get_image_symbol(image, "open_device", 2, &entry), Y_OK);
        return entry ? ((open_device_func)entry)("interface0") : nullptr;
    }

    static void Send(YNetDevice* device, const std::string& bytes)
    {
        YNetPacket* p = device->NewPacket();
        p->SetSize((uint32)bytes.size());
        p->Write(0, bytes.data(), (uint32)bytes.size());
        device->SendPacket(p);
    }

    static std::string Receive(YNetDevice* device)
    {
        YNetPacket* p = device->ReceivePacket();
        if (!p)
            return "";
        std::string bytes(p->Size(), '\0');
        p->Read(0, bytes.data(), p->Size());
        delete p;
        return bytes;
    }
};

}   // namespace

TEST_F(EtherHubTest, FramesCrossTheHubToEveryOtherCard)
{
    int a = open_card(), b = open_card(), c = open_card();
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    std::string one = frame(1), two = frame(2, 1514);
    ASSERT_EQ(sys_write(a, one.data(), one.size()), (ssize_t)one.size());
    EXPECT_EQ(next_frame(b, 5000), one);
    EXPECT_EQ(next_frame(c, 5000), one);
    EXPECT_EQ(next_frame(a, 200), "");   // not back to the sender
    ASSERT_EQ(sys_write(b, two.data(), two.size()), (ssize_t)two.size());
    EXPECT_EQ(next_frame(a, 5000), two);
    EXPECT_EQ(next_frame(c, 5000), two);

    // A card that has gone leaves the hub; the others go on.
    EXPECT_EQ(sys_close(c), 0);
    ASSERT_EQ(sys_write(a, one.data(), one.size()), (ssize_t)one.size());
    EXPECT_EQ(next_frame(b, 5000), one);
    EXPECT_NE(hwctl("info /dev/net/ether").find("hub_ports=2"), std::string::npos);

    // A frame too short or too long is refused; a non-blocking read with
    // nothing there returns at once.
    char tiny[10] = {};
    EXPECT_LT(sys_write(a, tiny, sizeof tiny), 0);
    std::string huge(1515, 'x');
    EXPECT_LT(sys_write(a, huge.data(), huge.size()), 0);
    int32 on = 1;
    ASSERT_EQ(sys_ioctl(b, kNonBlocking, &on, 4), 0);
    char buffer[1600];
    EXPECT_EQ(sys_read(b, buffer, sizeof buffer), 0);
    sys_close(a);
    sys_close(b);
}

TEST_F(EtherHubTest, HwctlShowsTheWireAndTheInitBlock)
{
    YNetDevice* device = OpenDevice();
    ASSERT_NE(device, nullptr);
    std::string info = hwctl("info /dev/net/ether");
    for (const char* line : {"driver=ether", "wire=hub lan0", "address=02:00:5e:10:00:01", "init_port=300",
             "init_irq=5", "init_memory=c8000"})
        EXPECT_NE(info.find(line), std::string::npos) << line << " in\n" << info;
    hwctl("set /dev/net/ether drop_rx 2");
    EXPECT_NE(hwctl("info /dev/net/ether").find("drop_rx=2"), std::string::npos);
    device->Close();
    delete device;
}

TEST_F(EtherHubTest, EachFaultAsTheAddOnSeesIt)
{
    // A refused init control: the add-on makes no device.
    hwctl("set /dev/net/ether init_fail 1");
    EXPECT_EQ(OpenDevice(), nullptr);
    hwctl("set /dev/net/ether open_fail 1");
    EXPECT_EQ(OpenDevice(), nullptr);
    YNetDevice* device = OpenDevice();
    ASSERT_NE(device, nullptr);
    int peer = open_card();
    ASSERT_GE(peer, 0);

    // Sent frames lost on the wire, or failing in the card: the add-on
    // does not know; the next frame goes through.
    for (const char* fault : {"drop_tx", "write_error"}) {
        SCOPED_TRACE(fault);
        hwctl(std::string("set /dev/net/ether ") + fault + " 1");
        Send(device, frame(3));
        EXPECT_EQ(next_frame(peer, 300), "");
        Send(device, frame(4));
        EXPECT_EQ(next_frame(peer, 5000), frame(4));
    }

    // A frame lost on its way in: the add-on reads the next one.
    hwctl("set /dev/net/ether drop_rx 1");
    sys_write(peer, frame(5).data(), 60);
    sys_write(peer, frame(6).data(), 60);
    EXPECT_EQ(Receive(device), frame(6));

    // A failing read is tried again and the frame still arrives.
    hwctl("set /dev/net/ether read_error 2");
    sys_write(peer, frame(7).data(), 60);
    EXPECT_EQ(Receive(device), frame(7));
    EXPECT_EQ(hwctl("get /dev/net/ether read_error"), "\n");

    // A damaged frame arrives damaged.
    hwctl("set /dev/net/ether corrupt_rx 1");
    sys_write(peer, frame(8).data(), 60);
    std::string damaged = frame(8);
    damaged[59] = (char)(damaged[59] ^ 0xFF);
    EXPECT_EQ(Receive(device), damaged);

    // With the carrier down nothing crosses either way, until it is back.
    hwctl("carrier /dev/net/ether off");
    Send(device, frame(9));
    sys_write(peer, frame(10).data(), 60);
    EXPECT_EQ(next_frame(peer, 300), "");
    hwctl("carrier /dev/net/ether on");
    sys_write(peer, frame(11).data(), 60);
    EXPECT_EQ(Receive(device), frame(11));
    Send(device, frame(12));
    EXPECT_EQ(next_frame(peer, 5000), frame(12));

    sys_close(peer);
    device->Close();
    delete device;
}

namespace {

uint16 checksum(const uint8* bytes, size_t size)
{
    uint32 sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += (uint32)(bytes[i] << 8 | bytes[i + 1]);
    if (size & 1)
        sum += (uint32)(bytes[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16)~sum;
}

void put16(std::string& f, size_t at, uint16 v)
{
    f[at] = (char)(v >> 8);
    f[at + 1] = (char)v;
}

const uint8 kPeerMac[6] = {0x02, 0, 0, 0, 0, 0x09};
const uint8 kPeerIp[4] = {10, 8, 0, 2};
const uint8 kServerIp[4] = {10, 8, 0, 1};

// Frames of the card until one passes the test, at most `ms`.
std::string wait_frame(int fd, int ms, const std::function<bool(const std::string&)>& wanted)
{
    bigtime_t until = system_time() + (bigtime_t)ms * 1000;
    while (system_time() < until) {
        std::string f = next_frame(fd, 200);
        if (!f.empty() && wanted(f))
            return f;
    }
    return "";
}

}   // namespace

TEST(EtherHubServerTest, NetServerAnswersArpAndPingAcrossTheHub)
{
    NetNamespace server;
    ASSERT_TRUE(server.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    std::ofstream(hardware_state_folder() + "/ether") << "hub lan1\naddress 02:00:5e:10:00:01\n";
    ASSERT_TRUE(install_net_add_on("ether2000"));
    FILE* f = fopen(_netconfig_path(), "w");
    fputs("GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
          "\tIPADDRESS = 10.8.0.1\n\tNETMASK = 255.255.255.0\n",
        f);
    fclose(f);
    // The peer's card joins the hub first, so it sees the server's card come up.
    int peer = open_card();
    ASSERT_GE(peer, 0);
    Services services;
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q 10.8.0.1") == 0; }, 20000000));

    // Who has 10.8.0.1? Asked until the server's card is on the hub.
    std::string arp(60, '\0');
    memset(arp.data(), 0xFF, 6);
    memcpy(arp.data() + 6, kPeerMac, 6);
    put16(arp, 12, 0x0806);
    put16(arp, 14, 1);
    put16(arp, 16, 0x0800);
    arp[18] = 6;
    arp[19] = 4;
    put16(arp, 20, 1);
    memcpy(arp.data() + 22, kPeerMac, 6);
    memcpy(arp.data() + 28, kPeerIp, 4);
    memcpy(arp.data() + 38, kServerIp, 4);
    std::string reply;
    for (int i = 0; i < 20 && reply.empty(); i++) {
        ASSERT_EQ(sys_write(peer, arp.data(), arp.size()), 60);
        reply = wait_frame(peer, 1000, [](const std::string& r) {
            return r.size() >= 42 && (uint8)r[12] == 0x08 && r[13] == 0x06 && r[21] == 2
                && memcmp(r.data() + 28, kServerIp, 4) == 0;
        });
    }
    ASSERT_FALSE(reply.empty()) << "no ARP answer across the hub";
    std::string serverMac = reply.substr(22, 6);
    EXPECT_EQ(serverMac, std::string("\x02\x00\x5e\x10\x00\x01", 6));

    // An echo request; the reply carries the same data back.
    const std::string payload = "across the hub";
    std::string ping(14 + 20 + 8 + payload.size(), '\0');
    memcpy(ping.data(), serverMac.data(), 6);
    memcpy(ping.data() + 6, kPeerMac, 6);
    put16(ping, 12, 0x0800);
    uint8* ip = (uint8*)ping.data() + 14;
    ip[0] = 0x45;
    put16(ping, 16, (uint16)(20 + 8 + payload.size()));
    put16(ping, 20, 0x4000);
    ip[8] = 64;
    ip[9] = 1;
    memcpy(ip + 12, kPeerIp, 4);
    memcpy(ip + 16, kServerIp, 4);
    put16(ping, 24, checksum(ip, 20));
    uint8* icmp = ip + 20;
    icmp[0] = 8;
    put16(ping, 38, 0x1234);
    put16(ping, 40, 1);
    memcpy(icmp + 8, payload.data(), payload.size());
    put16(ping, 36, checksum(icmp, 8 + payload.size()));
    ASSERT_EQ(sys_write(peer, ping.data(), ping.size()), (ssize_t)ping.size());
    std::string echo = wait_frame(peer, 10000, [&](const std::string& r) {
        return r.size() >= ping.size() && (uint8)r[12] == 0x08 && r[13] == 0x00 && r[23] == 1 && r[34] == 0;
    });
    ASSERT_FALSE(echo.empty()) << "no echo reply across the hub";
    EXPECT_EQ(echo.substr(42, payload.size()), payload);
    EXPECT_EQ(echo.substr(6, 6), serverMac);
    sys_close(peer);
}
