#pragma once
// The AppleTalk Transaction Protocol over the packet calls: endpoints that
// send a request and collect up to eight response packets, and that take
// requests and answer them, with exactly-once (XO) transactions,
// retransmission and release. The data of a request or response always
// starts with the four ATP user bytes (4 to 582 bytes in all).
//
// Threads: an endpoint is used by one thread at a time.

#include "talkara/AppleTalk.h"

struct ATPEndpoint;

// Function codes and flags of the ATP control byte.
constexpr uint8 kATPTReq = 0x40;
constexpr uint8 kATPTResp = 0x80;
constexpr uint8 kATPTRel = 0xC0;
constexpr uint8 kATPXO = 0x20;
constexpr uint8 kATPEOM = 0x10;
constexpr uint8 kATPSTS = 0x08;
constexpr int32 kATPMaxData = 582;

struct ATPRequestBlock {
    const AtAddress* destination;
    const void* data;      // the user bytes, then the data
    int32 length;          // 4 to 582
    int32 retries;         // >= 1, or -1 without end
    int32 interval;        // seconds; 0: no response is awaited
    uint8 bitmap;          // out: the bitmap that was sent
};

struct ATPBufferEntry {
    void* data;
    int32 size;
};

struct ATPResponseBlock {
    AtAddress* address;    // a filter in, the peer out
    ATPBufferEntry* buffers;
    int32 count;           // 1 to 8; out of ATPGetResponse: packets delivered
};

struct ATPRequestInBlock {
    AtAddress* address;    // a filter in, the requester out
    void* data;
    int32 size;            // buffer size in, data length out (user bytes included)
    uint8 bitmap;          // out: the requester's bitmap
};

ATPEndpoint* ATPOpen(int socketNumber);
int ATPClose(ATPEndpoint* endpoint);
int ATPSendRequest(ATPEndpoint* endpoint, ATPRequestBlock* block, int responses, uint8 flags);
int ATPGetResponse(ATPEndpoint* endpoint, ATPResponseBlock* block);
int ATPGetRequest(ATPEndpoint* endpoint, ATPRequestInBlock* block);
int ATPSendResponse(ATPEndpoint* endpoint, ATPResponseBlock* block);
// 0x40 a request is held for the caller, 0x80 the outstanding request is
// complete, 0 nothing for the caller yet, -1 an error (errno EINTR: the
// wait timed out).
int ATPWait(ATPEndpoint* endpoint, AtAddress* filter, uint8 mask);

// The endpoint's packet channel and bound address.
int ATPChannel(const ATPEndpoint* endpoint);
const AtAddress* ATPLocalAddress(const ATPEndpoint* endpoint);
// Whether received packets that no caller has taken yet are held.
bool ATPHoldsPackets(const ATPEndpoint* endpoint);
