/*
 * Holds one socket address in a record that the socket calls read directly, and zeroes it at the
 * start of each SetTo, so a failed host lookup leaves it all zero.
 */
#include "manager/YTSAddress.h"

#include <cstring>

#include "ground/Status.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

YTSAddress::YTSAddress()
{
    memset(&fRecord, 0, sizeof fRecord);
}

YTSAddress::YTSAddress(uint16 port, uint32 address, int32 family)
    : YTSAddress()
{
    SetTo(port, address, family);
}

YTSAddress::YTSAddress(uint16 port, const char* host, int32 family)
    : YTSAddress()
{
    SetTo(port, host, family);
}

status_t YTSAddress::SetTo(uint16 port, uint32 address, int32 family)
{
    memset(&fRecord, 0, sizeof fRecord);
    fRecord.family = (uint16)family;
    fRecord.port = htons(port);
    // The address goes in as given while the port passes through htons, so callers supply it in
    // network byte order, as inet_addr returns it.
    fRecord.address = address;
    return Y_OK;
}

status_t YTSAddress::SetTo(uint16 port, const char* host, int32 family)
{
    memset(&fRecord, 0, sizeof fRecord);
    if (!host)
        return Y_EHOSTUNREACH;
    // Four dot-separated numbers need no lookup.
    int dots = 0;
    bool digits = true;
    for (const char* p = host; *p; p++) {
        if (*p == '.')
            dots++;
        else if (*p < '0' || *p > '9')
            digits = false;
    }
    if (dots == 3 && digits && *host) {
        fRecord.address = inet_addr(host);
    } else {
        hostent* entry = gethostbyname(host);
        if (!entry || !entry->h_addr_list || !entry->h_addr_list[0])
            return Y_EHOSTUNREACH;
        // Takes the first address of the lookup; its four bytes are an IPv4 address, already in
        // network order.
        memcpy(&fRecord.address, entry->h_addr_list[0], 4);
    }
    fRecord.family = (uint16)family;
    fRecord.port = htons(port);
    return Y_OK;
}

const ts_address_record* YTSAddress::SockAddr() const
{
    return &fRecord;
}
