#pragma once
// An IPv4 socket address in the socket library's 12-byte record, set from a
// number or from a host name. Exported by the installer library for the
// package manager and the transceiver.

#include "ground/Types.h"

// The socket library's internet address record (see sockit/socket.h); kept
// here so that users of the socket classes need not include that header.
struct ts_address_record {
    uint16 family;    // as given to SetTo (1, the platform's AF_INET)
    uint16 port;      // network byte order
    uint32 address;   // network byte order
    char zero[4];
};
static_assert(sizeof(ts_address_record) == 12, "the socket address record has 12 bytes");

class YTSAddress {
public:
    YTSAddress();
    YTSAddress(uint16 port, uint32 address, int32 family);
    YTSAddress(uint16 port, const char* host, int32 family);

    // Port in host order; the address is stored as given (network order).
    status_t SetTo(uint16 port, uint32 address, int32 family);
    // A text of four dot-separated numbers is taken as it is; anything else
    // is looked up. Y_EHOSTUNREACH when the name does not resolve.
    status_t SetTo(uint16 port, const char* host, int32 family);

    virtual const ts_address_record* SockAddr() const;

private:
    ts_address_record fRecord;
};
