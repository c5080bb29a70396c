// The readers of outside AppleTalk bytes: LLAP frames as the link takes
// them off the wire, and NBP lookup replies as the name lookup reads them.

#include "AppleTalkLink.h"
#include "Internal.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    atalk::Datagram d;
    if (atalk::parse_frame(data, size, &d)) {
        if (d.length > atalk::kMaxPacket)
            __builtin_trap();
        // What parses builds again into a frame that parses the same.
        uint8 frame[atalk::kMaxFrame];
        size_t n = atalk::build_frame(d.destinationNode, d.sourceNode, d.destinationSocket, d.sourceSocket,
            d.packet, d.length, frame);
        atalk::Datagram again;
        if (n == 0 || !atalk::parse_frame(frame, n, &again) || again.length != d.length
            || memcmp(again.packet, d.packet, d.length) != 0)
            __builtin_trap();
    }
    NBPEntry entries[8];
    int count = 0;
    nbp_collect_reply(data, size, entries, &count, 8);
    if (count < 0 || count > 8)
        __builtin_trap();
    for (int i = 0; i < count; i++)
        if (entries[i].objectLength > 32 || entries[i].typeLength > 32 || entries[i].zoneLength > 32)
            __builtin_trap();
    return 0;
}
