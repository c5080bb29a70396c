// The IP control protocol over an open link: the address learnt from the
// peer, compression answered by Nak and Reject in turn, silence before the
// link is open, and unknown codes.

#include "IPCP.h"
#include "PppTestLink.h"

#include <testing/TestRoot.h>

#include <arpa/inet.h>
#include <atomic>

using namespace verdan_test;

namespace {

struct Receiver : YIpReceiver {
    uint32 address = 0;
    std::vector<uint32> set;
    void Deliver(YNetPacket* p) override { delete p; }
    uint32 Address() override { return address; }
    void SetAddress(uint32 a) override
    {
        address = a;
        set.push_back(a);
    }
};

struct Counter : UpDown {
    std::atomic<int> ups {0}, downs {0};
    void Up() override { ups++; }
    void Down() override { downs++; }
};

uint32 ip(const char* text)
{
    in_addr a {};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

std::vector<uint8> ip_option(const char* text)
{
    uint32 a = ip(text);
    const uint8* b = (const uint8*)&a;
    return {3, 6, b[0], b[1], b[2], b[3]};
}

class IpcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fLcp.Init(&fLink, nullptr);
        fLink.Take();
    }
    // The link's LCP to Opened, then IPCP made and started.
    void OpenLink(uint32 address)
    {
        fReceiver.address = address;
        fIpcp.Init(&fLcp, &fReceiver);
        fIpcp.SetOwner(&fOwner);
        fLcp.Up();
        fLink.Control(kProtocolLCP, 1, 1, {});
        auto sent = fLink.Take();
        fLink.Control(kProtocolLCP, 2, sent[0][5], {});
        ASSERT_EQ(fLcp.State(), LCP::kOpened);
    }
    // The options of the only IPCP frame sent.
    std::vector<uint8> Request()
    {
        auto sent = fLink.Take();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1)
            return {};
        EXPECT_EQ(sent[0][2], 0x80);
        EXPECT_EQ(sent[0][3], 0x21);
        EXPECT_EQ(sent[0][4], 1);
        return std::vector<uint8>(sent[0].begin() + 8, sent[0].end());
    }
    TestLink fLink;
    LCP fLcp;
    IPCP fIpcp;
    Receiver fReceiver;
    Counter fOwner;
};

}   // namespace

TEST_F(IpcpTest, AddressLearntFromTheNak)
{
    OpenLink(0);
    EXPECT_EQ(Request(), ip_option("0.0.0.0"));
    fLink.Control(kProtocolIPCP, 3, 0, ip_option("10.0.0.5"));
    EXPECT_EQ(fReceiver.set, (std::vector<uint32> {ip("10.0.0.5")}));
    EXPECT_EQ(Request(), ip_option("10.0.0.5"));
    // The peer's request and our Ack: Opened, the owner told Up.
    fLink.Control(kProtocolIPCP, 1, 4, ip_option("10.0.0.1"));
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 2);
    fLink.Control(kProtocolIPCP, 2, 1, ip_option("10.0.0.5"));
    EXPECT_EQ(fIpcp.State(), LCP::kOpened);
    EXPECT_EQ(fOwner.ups, 1);
    // The link going down takes IPCP down with it.
    fLcp.Down();
    EXPECT_EQ(fIpcp.State(), LCP::kStarting);
    EXPECT_EQ(fOwner.downs, 1);
}

TEST_F(IpcpTest, ConfiguredAddressIsKept)
{
    OpenLink(ip("192.168.9.9"));
    EXPECT_EQ(Request(), ip_option("192.168.9.9"));
    fLink.Control(kProtocolIPCP, 3, 0, ip_option("10.0.0.5"));
    EXPECT_TRUE(fReceiver.set.empty());
    EXPECT_EQ(Request(), ip_option("192.168.9.9"));
    // A Reject: the request sent at once still names the address, later
    // ones do not.
    fLink.Control(kProtocolIPCP, 4, 1, ip_option("192.168.9.9"));
    EXPECT_EQ(Request(), ip_option("192.168.9.9"));
    fLink.Control(kProtocolIPCP, 3, 2, {});
    EXPECT_EQ(Request(), (std::vector<uint8> {}));
}

TEST_F(IpcpTest, CompressionIsNakedAndRejectedInTurn)
{
    OpenLink(0);
    fLink.Take();
    const std::vector<uint8> vj = {2, 6, 0x00, 0x2D, 0x0F, 0x01};
    struct Step {
        uint8 code;
        std::vector<uint8> options;
    };
    const Step steps[] = {
        {3, {2, 6, 0x00, 0x21, 0x0F, 0x01}},
        {4, vj},
        {3, {2, 6, 0x00, 0x21, 0x0F, 0x01}},
    };
    uint8 id = 10;
    for (const Step& s : steps) {
        fLink.Control(kProtocolIPCP, 1, id, vj);
        auto sent = fLink.Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][4], s.code);
        EXPECT_EQ(sent[0][5], id);
        EXPECT_EQ(std::vector<uint8>(sent[0].begin() + 8, sent[0].end()), s.options);
        id++;
    }
    // Plain IP compression 0x0021 and an address are acknowledged; the
    // IP-Addresses option and unknown ones are rejected; a short address
    // makes the request ignored.
    fLink.Control(kProtocolIPCP, 1, 20, {2, 4, 0x00, 0x21, 3, 6, 10, 0, 0, 1});
    EXPECT_EQ(fLink.Take()[0][4], 2);
    fLink.Control(kProtocolIPCP, 1, 21, {1, 10, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 6, 1, 2, 3, 4});
    auto sent = fLink.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][4], 4);
    EXPECT_EQ(std::vector<uint8>(sent[0].begin() + 8, sent[0].end()),
        (std::vector<uint8> {1, 10, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 6, 1, 2, 3, 4}));
    fLink.Control(kProtocolIPCP, 1, 22, {3, 5, 10, 0, 0});
    EXPECT_TRUE(fLink.Take().empty());
}

TEST_F(IpcpTest, SilentUntilTheLinkIsOpen)
{
    fIpcp.Init(&fLcp, &fReceiver);
    fIpcp.SetOwner(&fOwner);
    fIpcp.Up();
    EXPECT_EQ(fIpcp.State(), LCP::kStarting);
    fLink.Control(kProtocolIPCP, 1, 1, ip_option("10.0.0.1"));
    EXPECT_TRUE(fLink.Take().empty());
}

TEST_F(IpcpTest, UnknownCodesAreCodeRejected)
{
    OpenLink(ip("10.1.1.1"));
    auto request = fLink.Take();
    ASSERT_EQ(request.size(), 1u);
    fLink.Control(kProtocolIPCP, 9, 1, {});
    EXPECT_EQ(codes_of(fLink.Take()), (std::vector<int> {7}));
    // Opened: Code-Reject, a new request, Req-Sent and the owner told Down.
    fLink.Control(kProtocolIPCP, 1, 2, ip_option("10.1.1.2"));
    fLink.Control(kProtocolIPCP, 2, request[0][5], ip_option("10.1.1.1"));
    ASSERT_EQ(fIpcp.State(), LCP::kOpened);
    fLink.Take();
    fLink.Control(kProtocolIPCP, 9, 3, {});
    EXPECT_EQ(codes_of(fLink.Take()), (std::vector<int> {7, 1}));
    EXPECT_EQ(fIpcp.State(), LCP::kReqSent);
    EXPECT_EQ(fOwner.downs, 1);
}
