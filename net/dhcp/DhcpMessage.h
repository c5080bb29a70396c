#pragma once
// DHCP messages as the client sends and reads them: 548 octets in the
// layout of RFC 2131, options of RFC 2132.

#include "ground/Status.h"
#include "ground/Types.h"

#include <string>
#include <vector>

namespace dhcp {

constexpr size_t kMessageSize = 548;
constexpr size_t kOptionsOffset = 236;
constexpr size_t kOptionsSize = 312;

enum MessageType : uint8 { kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kNak = 6, kRelease = 7 };

// A message being built.
class Message {
public:
    Message();
    // The fixed part: op 1, htype 1, the hardware address and xid.
    void Begin(MessageType type, uint32 xid, const uint8* hardware, uint8 hardwareLength, bool broadcast,
        uint32 ciaddr);
    // Appends an option padded to four octets; Y_NO_MEMORY when it does
    // not fit.
    status_t AddOption(uint8 code, const void* value, uint8 length);
    status_t AddAddress(uint8 code, uint32 address);   // network byte order
    status_t End();
    const uint8* Bytes() const { return fBytes; }
    uint32 Xid() const;

private:
    uint8 fBytes[kMessageSize];
    size_t fOptionEnd;   // from the magic cookie
};

// What a reply holds.
struct Reply {
    uint8 type = 0;
    uint32 yiaddr = 0;
    bool hasServer = false;
    uint32 server = 0;
    bool hasLease = false;
    uint64 lease = 0;   // seconds; 0xFFFFFFFF infinite
    bool hasT1 = false, hasT2 = false;
    uint64 t1 = 0, t2 = 0;
    bool hasMask = false;
    uint32 mask = 0;
    bool hasRouter = false;
    uint32 router = 0;
    std::vector<uint32> dns;
    bool hasDomain = false, hasHost = false;
    std::string domain, hostName;
    bool forward = false;
};

// Reads a reply: only op 2 with our chaddr and xid counts, and an OFFER or
// ACK needs a server identifier, an ACK a lease time. Names holding control
// characters (they would end up in the settings file) make it no answer.
bool parse_reply(const uint8* bytes, size_t size, uint32 xid, const uint8* hardware, uint8 hardwareLength,
    Reply* reply);

}   // namespace dhcp
