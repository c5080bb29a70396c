// RFC 1662 framing: the FCS, escaping by the control character map,
// compressed headers, aborted, empty, bad and overlong frames.

#include "AsyncFramer.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <vector>

namespace {

struct Line : RWStream {
    std::vector<uint8> written;
    ssize_t Read(void*, size_t) override { return 0; }
    ssize_t Write(const void* b, size_t n) override
    {
        written.insert(written.end(), (const uint8*)b, (const uint8*)b + n);
        return (ssize_t)n;
    }
    status_t Connect(const PPPWindowLink*, const char*) override { return 0; }
    void HangUp() override {}
    bool IsConnected() override { return true; }
    bool NeedsDialing() override { return false; }
    void SetDebug(int32) override {}
    void Close() override {}
    void ReleaseWindow() override {}
};

struct Sink : YPacketHandler {
    std::vector<std::vector<uint8>> frames;
    bool HandlePacket(YNetPacket* p, YNetDevice*) override
    {
        std::vector<uint8> bytes(p->Size());
        p->Read(0, (char*)bytes.data(), p->Size());
        frames.push_back(bytes);
        delete p;
        return true;
    }
};

YNetDevice* const kDevice = reinterpret_cast<YNetDevice*>(0x2000);

std::vector<uint8> encode(AsyncFramer& framer, Line& line, std::vector<uint8> data)
{
    line.written.clear();
    YStandardPacket* p = new YStandardPacket((uint32)data.size());
    p->Write(0, (const char*)data.data(), (uint32)data.size());
    framer.SendFrame(p);
    return line.written;
}

class FramerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        register_packet_handler(&fSink, kDevice, 1);
        fFramer.Init(&fLine);
    }
    void TearDown() override { unregister_packet_handler(&fSink, kDevice); }
    Line fLine;
    Sink fSink;
    AsyncFramer fFramer {kDevice};
};

}   // namespace

TEST_F(FramerTest, FcsOfTheRfcCheckString)
{
    const char* text = "123456789";
    EXPECT_EQ((uint16)~ppp_fcs16(kPppInitialFcs, (const uint8*)text, 9), 0x906E);
}

TEST_F(FramerTest, EscapingFollowsTheMap)
{
    fFramer.SetSendMap(0);
    auto bytes = encode(fFramer, fLine, {0xFF, 0x03, 0xC0, 0x21, 0x7D, 0x7E, 0x01, 0x1F});
    std::vector<uint8> expectedStart = {0x7E, 0xFF, 0x03, 0xC0, 0x21, 0x7D, 0x5D, 0x7D, 0x5E, 0x01, 0x1F};
    ASSERT_GE(bytes.size(), expectedStart.size());
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), bytes.begin()));
    EXPECT_EQ(bytes.back(), 0x7E);
    fFramer.SetSendMap(0xFFFFFFFF);
    std::vector<uint8> controls;
    for (uint8 c = 0; c < 0x20; c++)
        controls.push_back(c);
    bytes = encode(fFramer, fLine, controls);
    // Between the flags no raw control octet remains.
    for (size_t i = 1; i + 1 < bytes.size(); i++)
        EXPECT_GE(bytes[i], 0x20) << i;
    // Round trip through the receiver.
    fFramer.Receive(bytes.data(), bytes.size());
    ASSERT_EQ(fSink.frames.size(), 1u);
}

TEST_F(FramerTest, RoundTripAndCompressedHeaders)
{
    auto bytes = encode(fFramer, fLine, {0xFF, 0x03, 0x00, 0x21, 'd', 'a', 't', 'a'});
    fFramer.Receive(bytes.data(), bytes.size());
    ASSERT_EQ(fSink.frames.size(), 1u);
    EXPECT_EQ(fSink.frames[0], (std::vector<uint8> {0xFF, 0x03, 0x00, 0x21, 'd', 'a', 't', 'a'}));
    // Without address and control, with a one-octet protocol.
    std::vector<uint8> raw = {0x21, 'a', 'b', 'c'};
    uint16 fcs = (uint16)~ppp_fcs16(kPppInitialFcs, raw.data(), raw.size());
    std::vector<uint8> line = {0x7E, 0x21, 'a', 'b', 'c', (uint8)(fcs & 0xFF), (uint8)(fcs >> 8), 0x7E};
    fFramer.Receive(line.data(), line.size());
    ASSERT_EQ(fSink.frames.size(), 2u);
    EXPECT_EQ(fSink.frames[1], (std::vector<uint8> {0xFF, 0x03, 0x00, 0x21, 'a', 'b', 'c'}));
}

TEST_F(FramerTest, FramesThatAreDropped)
{
    auto good = encode(fFramer, fLine, {0xFF, 0x03, 0xC0, 0x21, 1, 2, 3, 4});
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        size_t delivered;
    };
    std::vector<uint8> bad = good;
    bad[5] ^= 1;
    std::vector<uint8> aborted = {0x7E, 0xFF, 0x03, 0x7D, 0x7E};
    aborted.insert(aborted.end(), good.begin(), good.end());   // the rest of the chunk goes too
    std::vector<uint8> wrongControl = {0xFF, 0x05, 0xC0, 0x21, 1, 2};
    uint16 fcs = (uint16)~ppp_fcs16(kPppInitialFcs, wrongControl.data(), wrongControl.size());
    wrongControl.insert(wrongControl.begin(), 0x7E);
    wrongControl.push_back((uint8)(fcs & 0xFF));
    wrongControl.push_back((uint8)(fcs >> 8));
    wrongControl.push_back(0x7E);
    std::vector<uint8> overlong = {0x7E};
    overlong.insert(overlong.end(), AsyncFramer::kMaxFrame + 10, 0x41);
    overlong.insert(overlong.end(), good.begin(), good.end());   // the next frame still arrives
    Case cases[] = {
        {"two flags", {0x7E, 0x7E}, 0},
        {"bad fcs", bad, 0},
        {"aborted", aborted, 0},
        {"wrong control", wrongControl, 0},
        {"short", {0x7E, 0x01, 0x7E}, 0},
        {"overlong", overlong, 1},
        {"good", good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fSink.frames.clear();
        fFramer.Init(&fLine);
        fFramer.Receive(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(fSink.frames.size(), c.delivered);
    }
}
