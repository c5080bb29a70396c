// The PPP device without a peer: the add-on's entry points, the device's
// fixed answers, raw logging switched by PPP_DEBUG, and datagrams refused
// while the link negotiates or is closed.

#include "PPP.h"

#include "sockit/NetSettings.h"

#include "ground/FindDirectory.h"
#include "ground/Image.h"

#include <testing/TestRoot.h>

#include <fstream>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

// Stands in for the IP layer: it frees what Deliver hands it, so packets that arrive do not leak,
// reports address 0 and drops any address the link assigns.
struct Receiver : YIpReceiver {
    void Deliver(YNetPacket* p) override { delete p; }
    uint32 Address() override { return 0; }
    void SetAddress(uint32) override {}
};

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}   // namespace

TEST(PppDeviceTest, EntryPoints)
{
    image_id image = load_add_on(add_on_path("ppp").c_str());
    ASSERT_GE(image, 0);
    void* device = nullptr;
    void* config = nullptr;
    ASSERT_EQ(get_image_symbol(image, "open_device", 2, &device), Y_OK);
    ASSERT_EQ(get_image_symbol(image, "open_config", 2, &config), Y_OK);
    // One file serves three openings: interface0 has a speed but no port, and interface1 and
    // interface2 differ in the port alone, so the results below depend on DEVICELINK.
    std::ofstream(_netconfig_path()) << "interface0:\n\tDEVICESPEED = 9600\n"
                                     << "interface1:\n\tDEVICELINK = /dev/ports/serial9\n"
                                     << "interface2:\n\tDEVICELINK = /dev/ports/serial1\n";
    EXPECT_EQ(((open_device_func)device)("interface0"), nullptr) << "no DEVICELINK";
    EXPECT_EQ(((open_device_func)device)("interface1"), nullptr) << "a port that does not open";
    YNetDevice* ppp = ((open_device_func)device)("interface2");
    ASSERT_NE(ppp, nullptr);
    EXPECT_EQ(ppp->InterfaceType(), 23u);
    EXPECT_EQ(ppp->MaxPacketSize(), 1500u);
    char hardware[6] = {};
    ppp->HardwareAddress(hardware);
    EXPECT_EQ(hardware[0], 1);
    EXPECT_EQ(hardware[1], 0);
    EXPECT_EQ(ppp->SetPromiscuous(true), -1);
    EXPECT_EQ(ppp->SetPromiscuous(false), 0);
    EXPECT_EQ(ppp->AddMulticast("x"), -1);
    EXPECT_EQ(ppp->ReceivePacket(), nullptr);
    YNetPacket* p = ppp->NewPacket();
    EXPECT_EQ(p->Size(), 0u);
    // The four octets are 0xFF, 0x03 and the two of the protocol number, which can then be put in
    // front of the data without moving it.
    EXPECT_EQ(p->Base(), 4u) << "room for the PPP header";
    delete p;
    ppp->Close();
    delete ppp;
    YNetConfig* c = ((open_config_func)config)(nullptr);
    ASSERT_NE(c, nullptr);
    char name[16] = {};
    EXPECT_EQ(c->GetName(name, sizeof name), 3);
    EXPECT_STREQ(name, "PPP");
    EXPECT_TRUE(c->IsFullConfig());
    delete c;
}

TEST(PppDeviceTest, DebugSettingSwitchesTheRawLogs)
{
    std::string logs;
    ASSERT_EQ(find_directory(Y_COMMON_LOG_DIRECTORY, &logs, true), Y_OK);
    struct Case {
        const char* value;
        bool logged;
    };
    for (const Case& c : {Case {"0", false}, Case {"", false}, Case {"1", true}}) {
        SCOPED_TRACE(c.value);
        // Removed in each round, so that a log left by an earlier run or case cannot pass for one
        // written now.
        unlink((logs + "/ppp-write.log").c_str());
        std::ofstream(_netconfig_path()) << "interface0:\n\tDEVICELINK = /dev/ports/serial1\n\tPPP_DEBUG = " << c.value
                                         << "\n";
        PPP ppp;
        ASSERT_TRUE(ppp.Setup("interface0"));
        YNetPacket* frame = new YStandardPacket(8);
        // An LCP Discard-Request: address and control octets, protocol 0xC021, code 11, identifier
        // 1, length 4. The length 8 is given outright because the data holds a zero octet.
        frame->Write(0, "\xFF\x03\xC0\x21\x0B\x01\x00\x04", 8);
        ppp.SendPacket(frame);
        // Looked for while the device still exists, so the log has to be there by the time
        // SendPacket returns.
        EXPECT_EQ(exists(logs + "/ppp-write.log"), c.logged);
    }
}

TEST(PppDeviceTest, DatagramsWhileNegotiatingOrClosedAreRefused)
{
    std::ofstream(_netconfig_path()) << "interface0:\n\tDEVICELINK = /dev/ports/serial1\n";
    PPP ppp;
    ASSERT_TRUE(ppp.Setup("interface0"));
    EXPECT_EQ(ppp.State(), PPP::kDown);
    YIpDevice* ip = ppp.IpDevice();
    Receiver receiver;
    EXPECT_GT(ip->Start(&receiver), 1);
    EXPECT_EQ(ppp.State(), PPP::kNegotiating) << "a direct line negotiates at once";
    EXPECT_EQ(ip->Flags(), 1);
    YNetPacket* datagram = ip->NewPacket();
    // Twenty octets is the length of an IPv4 header without options.
    datagram->SetSize(20);
    EXPECT_EQ(ip->SendPacket(0, datagram), kNetworkDown);
    ip->Close();
    // After Close the answer is -1 and no longer kNetworkDown, which tells a closed device from
    // one still negotiating.
    EXPECT_EQ(ip->SendPacket(0, ip->NewPacket()), -1);
}
