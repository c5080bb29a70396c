// The framer's receiver on any line octets.

#include "AsyncFramer.h"

namespace {
struct Sink : YPacketHandler {
    bool HandlePacket(YNetPacket* p, YNetDevice*) override
    {
        delete p;
        return true;
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sink sink;
    static YNetDevice* device = reinterpret_cast<YNetDevice*>(0x2000);
    // Static, so the handler is registered once per process and not for each input; the comma
    // expression yields true whatever the call returns.
    static bool registered = (register_packet_handler(&sink, device, 1), true);
    (void)registered;
    // A new framer per input, so no half-received frame carries over.
    AsyncFramer framer(device);
    framer.Init(nullptr);
    framer.Receive(data, size);
    return 0;
}
