// The negotiation layers on any control packet: LCP, PAP and IPCP frames
// of any content, in every state the bytes drive them to.

#include "IPCP.h"
#include "tests/PppTestLink.h"

namespace {
struct Receiver : YIpReceiver {
    uint32 address = 0;
    void Deliver(YNetPacket* p) override { delete p; }
    uint32 Address() override { return address; }
    void SetAddress(uint32 a) override { address = a; }
};
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TestLink link;
    Receiver receiver;
    LCP lcp;
    IPCP ipcp;
    lcp.Init(&link, nullptr);
    lcp.SetCredentials("user", "password");
    ipcp.Init(&lcp, &receiver);
    lcp.Up();
    // Each chunk: a protocol selector octet, a length octet, the frame body.
    static const uint16 protocols[] = {kProtocolLCP, kProtocolPAP, kProtocolIPCP, kProtocolIP, 0x8057};
    size_t at = 0;
    while (at + 2 <= size) {
        uint16 protocol = protocols[data[at] % 5];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        std::vector<uint8> frame = {0xFF, 0x03, (uint8)(protocol >> 8), (uint8)protocol};
        frame.insert(frame.end(), data + at, data + at + length);
        at += length;
        link.Raw(frame);
        link.Take();
    }
    lcp.Down();
    return 0;
}
