#pragma once
// What the parts of libtalkara share: the pool of packet buffers, the ATP
// endpoint's record and the name-lookup reply reader.

#include "talkara/ATP.h"
#include "talkara/NBP.h"

// A packet buffer: a link for whatever list it is on, the packet length
// (from the DDP type byte) and the peer's address, then the packet.
struct PacketBuffer {
    PacketBuffer* next;
    int16 length;
    AtAddress peer;
    uint8 bytes[kAtMaxPacket];
};

// Takes a buffer from the process-wide free list (the pool grows ten
// buffers at a time and never shrinks): none with errno ENOBUFS.
PacketBuffer* get_buffer();
void put_buffer(PacketBuffer* buffer);
// Returns a whole list.
void put_list(PacketBuffer* list);
// Buffers made so far and buffers free (for tests).
void pool_counts(int* made, int* free);

// Responses kept for a duplicate of an XO request, until its release.
struct ATPKeptResponse {
    ATPKeptResponse* next;
    AtAddress requester;
    uint16 tid;
    bigtime_t transmitted;
    int32 release;   // seconds
    PacketBuffer* packets[8];
};

struct ATPEndpoint {
    int32 channel;
    AtAddress local;
    uint16 nextTid;
    uint16 answerTid;
    uint8 answerXO;
    int32 answerRelease;
    ATPKeptResponse* kept;
    PacketBuffer* held;
    int32 retriesLeft;
    int32 retryInterval;
    int32 outstanding;
    uint8 wanted;
    PacketBuffer* lastRequest;
    bigtime_t transmitted;
    PacketBuffer* responses[8];
    int64 budget;
    int64 savedBudget;
};
static_assert(sizeof(ATPEndpoint) <= sizeof(PacketBuffer), "an endpoint lives in a packet buffer");
static_assert(sizeof(ATPKeptResponse) <= sizeof(PacketBuffer), "a kept response lives in a packet buffer");

// Receives one packet with the endpoint's time budget: its length, or -1
// (errno EINTR when the budget ran out).
int atp_receive_packet(ATPEndpoint* endpoint, PacketBuffer* buffer);

// Reads the tuples of an NBP lookup reply and appends the entries whose
// object and type are not collected yet: false when the maximum is reached.
bool nbp_collect_reply(const uint8* packet, size_t length, NBPEntry* entries, int* count, int maximum);

constexpr uint8 kDdpNbp = 2;
constexpr uint8 kDdpAtp = 3;
