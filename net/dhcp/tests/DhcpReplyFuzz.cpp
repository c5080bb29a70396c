// The DHCP reply reader on any bytes.

#include "DhcpMessage.h"

#include <cstring>

// Runs parse_reply on the input, cut to kMessageSize, with the expected xid and hardware address
// taken from the message so both match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8 message[dhcp::kMessageSize] = {};
    memcpy(message, data, size < sizeof message ? size : sizeof message);
    uint32 xid;
    memcpy(&xid, message + 4, 4);
    dhcp::Reply reply;
    dhcp::parse_reply(message, size < sizeof message ? size : sizeof message, xid, message + 28, 6, &reply);
    return 0;
}
