// ATP endpoints: requests with their responses, requests taken and
// answered, exactly-once transactions, retransmission and release.

#include "Internal.h"

#include "ground/Kernel.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Moves DDP packets between an endpoint's channel and its callers in pooled buffers, from which
// endpoints and kept-response records are also taken. ATPWait and ATPGetRequest receive through
// atp_receive, which delivers a matching packet, acts on releases and parks other ATP packets on
// the held list. ATPWait drives the transactions: it retransmits, answers duplicate requests,
// gathers responses by sequence number and reports when ATPGetRequest or ATPGetResponse has
// something to take. ATPGetRequest leaves the TID and XO state in the endpoint for
// ATPSendResponse, so a request is answered before the next one is taken.
constexpr size_t kHeader = 5;   // DDP type, control, bitmap/sequence, TID
// Received packets held for later callers; beyond this the oldest go, so
// a peer that floods an endpoint cannot make it grow without end.
constexpr int kMaxHeld = 64;

uint16 tid_of(const PacketBuffer* b) { return (uint16)(b->bytes[3] << 8 | b->bytes[4]); }
// The top two bits alone give the function: a last response packet with control byte 0x90 yields
// 0x80.
uint8 function_of(const PacketBuffer* b) { return b->bytes[1] & 0xC0; }

// TRel is 0xC0, the request and response bits together, so a mask asking for both would match it;
// it is excluded because atp_receive handles releases itself.
bool in_mask(uint8 function, uint8 mask) { return function != kATPTRel && (mask & function) == function; }

// Leaves `next` alone, so copying to or from a held packet does not disturb the list.
void copy_buffer(PacketBuffer* to, const PacketBuffer* from)
{
    to->length = from->length;
    to->peer = from->peer;
    memcpy(to->bytes, from->bytes, (size_t)from->length);
}

bool send_buffer(ATPEndpoint* e, PacketBuffer* b)
{
    ssize_t n = at_sendto(e->channel, b->bytes, (size_t)b->length, 0, &b->peer, sizeof b->peer);
    return n >= b->length;
}

// The record is itself a pooled buffer, so its packets go back first, while the array can still be
// read.
void put_kept(ATPKeptResponse* k)
{
    for (PacketBuffer* p : k->packets)
        put_buffer(p);
    put_buffer((PacketBuffer*)k);
}

void put_responses(ATPEndpoint* e)
{
    for (PacketBuffer*& r : e->responses) {
        put_buffer(r);
        r = nullptr;
    }
}

// Puts the packet at the front, so the list runs from newest to oldest. With 64 already held, the
// new one makes 65, and the cut after the 64th drops the oldest.
void hold(ATPEndpoint* e, PacketBuffer* b)
{
    b->next = e->held;
    e->held = b;
    int n = 0;
    for (PacketBuffer* p = e->held; p; p = p->next) {
        if (++n == kMaxHeld && p->next) {
            put_list(p->next);
            p->next = nullptr;
            break;
        }
    }
}

bigtime_t now() { return system_time(); }

// Sends the last request again with its bitmap narrowed to the responses still missing. A send
// that fails with Y_INTERRUPTED still counts as a try, and retriesLeft of -1 is never counted
// down.
int retransmit(ATPEndpoint* e)
{
    PacketBuffer* r = e->lastRequest;
    r->bytes[2] = e->wanted;
    e->transmitted = now();
    if (!send_buffer(e, r) && errno != Y_INTERRUPTED)
        return -1;
    if (e->retriesLeft > 0)
        e->retriesLeft--;
    return 0;
}

// Delivers a packet: its function to the mask, its source to the filter,
// the packet into the buffer.
int deliver(PacketBuffer* packet, AtAddress* filter, uint8* mask, PacketBuffer* buffer)
{
    *mask = function_of(packet);
    *filter = packet->peer;
    if (packet != buffer)
        copy_buffer(buffer, packet);
    return buffer->length;
}

// Looks through the held packets and then receives: see ATPReceive.
int atp_receive(ATPEndpoint* e, AtAddress* filter, uint8* mask, PacketBuffer* buffer, bool wait)
{
    for (PacketBuffer** link = &e->held; *link; link = &(*link)->next) {
        PacketBuffer* p = *link;
        if (in_mask(function_of(p), *mask) && at_address_match(*filter, p->peer)) {
            *link = p->next;
            int n = deliver(p, filter, mask, buffer);
            put_buffer(p);
            return n;
        }
    }
    for (;;) {
        int n = atp_receive_packet(e, buffer);
        if (n < 0)
            return -1;
        // Packets without a full ATP header, or of another DDP type, are dropped here.
        if (n > 4 && buffer->bytes[0] == kDdpAtp) {
            uint8 function = function_of(buffer);
            // A release is acted on whatever the caller's mask and filter are: it frees the kept
            // response with the same requester and TID.
            if (function == kATPTRel) {
                for (ATPKeptResponse** link = &e->kept; *link; link = &(*link)->next) {
                    ATPKeptResponse* k = *link;
                    if (at_address_match(k->requester, buffer->peer) && k->tid == tid_of(buffer)) {
                        *link = k->next;
                        put_kept(k);
                        break;
                    }
                }
            } else if (in_mask(function, *mask) && at_address_match(*filter, buffer->peer)) {
                return deliver(buffer, filter, mask, buffer);
            } else if (PacketBuffer* copy = get_buffer()) {
                copy_buffer(copy, buffer);
                hold(e, copy);
            }
        }
        if (!wait)
            return 0;
    }
}

}   // namespace

// Waits at most the endpoint's remaining budget, in microseconds, and charges the time spent
// against it. Successive calls therefore share one allowance, and once it reaches 0 the select
// only polls. A budget of 2500000 becomes 2 seconds and 500000 microseconds.
int atp_receive_packet(ATPEndpoint* e, PacketBuffer* buffer)
{
    int64 budget = e->budget > 0 ? e->budget : 0;
    timeval timeout {(time_t)(budget / 1000000), (suseconds_t)(budget % 1000000)};
    fd_set set;
    FD_ZERO(&set);
    FD_SET(e->channel, &set);
    bigtime_t start = now();
    int r = select(e->channel + 1, &set, nullptr, nullptr, &timeout);
    int64 elapsed = now() - start;
    e->budget = e->budget > elapsed ? e->budget - elapsed : 0;
    if (r < 0)
        return -1;
    if (r == 0) {
        errno = Y_INTERRUPTED;   // the library's time-out
        return -1;
    }
    int length = 0;
    ssize_t n = at_recvfrom(e->channel, buffer->bytes, kAtMaxPacket, 0, &buffer->peer, &length);
    if (n < 0)
        return -1;
    buffer->length = (int16)n;
    return (int)n;
}

ATPEndpoint* ATPOpen(int socketNumber)
{
    if (socketNumber < 0 || socketNumber > 254) {
        errno = Y_BAD_VALUE;
        return nullptr;
    }
    int channel = at_socket();
    if (channel < 0)
        return nullptr;
    ATPEndpoint* e = (ATPEndpoint*)get_buffer();
    if (!e) {
        closesocket(channel);
        errno = Y_ENOBUFS;
        return nullptr;
    }
    // A pooled buffer may carry old contents, and the lists, response slots and counters must
    // start out empty.
    memset(e, 0, sizeof *e);
    e->channel = channel;
    e->local.family = AF_APPLETALK;
    e->local.socket = (uint8)socketNumber;
    int length = sizeof e->local;
    // Reading the address back replaces a requested socket of 0 with the number actually bound.
    if (at_bind(channel, &e->local, length) != 0 || at_getsockname(channel, &e->local, &length) != 0) {
        int saved = errno;
        closesocket(channel);
        put_buffer((PacketBuffer*)e);
        errno = saved;
        return nullptr;
    }
    e->retryInterval = -1;
    // The first TID mixes process id and time, so endpoints opened by different processes or at
    // different times tend to start apart. The pid's low two bytes are swapped first: 0x1234
    // enters as 0x3412.
    uint32 pid = (uint32)getpid();
    uint32 swapped = (pid & 0xFFFF0000u) | ((pid & 0xFF) << 8) | ((pid >> 8) & 0xFF);
    e->nextTid = (uint16)((swapped ^ (uint32)time(nullptr)) & 0xFFFF);
    return e;
}

int ATPClose(ATPEndpoint* e)
{
    if (!e) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    // When the close fails, nothing has been freed and the endpoint still belongs to the caller.
    if (closesocket(e->channel) != 0)
        return -1;
    put_list(e->held);
    while (ATPKeptResponse* k = e->kept) {
        e->kept = k->next;
        put_kept(k);
    }
    put_buffer(e->lastRequest);
    put_responses(e);
    put_buffer((PacketBuffer*)e);
    return 0;
}

int ATPSendRequest(ATPEndpoint* e, ATPRequestBlock* block, int n, uint8 flags)
{
    if (!e || !block || !block->destination || !block->data || block->length < 4 || block->length > kATPMaxData
        || n < 0 || n > 8 || block->interval < 0 || (block->retries < 1 && block->retries != -1)) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    // Responses of the previous request that were not collected are discarded here.
    put_responses(e);
    // One bit per expected response, from sequence 0 up: n = 3 gives 0x07, n = 8 gives 0xFF.
    uint8 bitmap = (uint8)((1u << n) - 1);
    block->bitmap = bitmap;
    PacketBuffer* b = get_buffer();
    if (!b)
        return -1;
    b->bytes[0] = kDdpAtp;
    b->bytes[1] = (uint8)(flags | kATPTReq);
    b->bytes[2] = bitmap;
    uint16 tid = e->nextTid++;
    b->bytes[3] = (uint8)(tid >> 8);
    b->bytes[4] = (uint8)tid;
    memcpy(b->bytes + kHeader, block->data, (size_t)block->length);
    b->length = (int16)(kHeader + block->length);
    b->peer = *block->destination;
    e->transmitted = now();
    if (!send_buffer(e, b)) {
        put_buffer(b);
        return -1;
    }
    // With an interval, the endpoint keeps the packet for retransmission and the first sending
    // uses up one try, so retries = 3 leaves 2. Without one, the buffer goes back at once and no
    // response is awaited.
    if (block->interval != 0) {
        put_buffer(e->lastRequest);
        e->lastRequest = b;
        e->retryInterval = block->interval;
        e->retriesLeft = block->retries == -1 ? -1 : block->retries - 1;
        e->wanted = bitmap;
        e->outstanding = n;
    } else {
        put_buffer(b);
        e->outstanding = 0;
    }
    return 0;
}

// Handles at most one packet per call, and 0 means call again. Retransmission happens only on
// entry, once the interval has passed, so a caller that gets the time-out error must call again
// for the request to be resent.
int ATPWait(ATPEndpoint* e, AtAddress* filter, uint8 mask)
{
    if (!e || !filter) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    if (mask == 0)
        mask = kATPTReq | kATPTResp;
    // The wait after the last transmission counts too: a request sent
    // with one try (no retries left) still waits for its responses.
    bool waiting = (mask & kATPTResp) && e->outstanding > 0 && e->lastRequest
        && (e->retriesLeft >= 0 || e->retriesLeft == -1);
    if (waiting && e->wanted == 0)
        return kATPTResp;
    if (waiting && now() - e->transmitted > (bigtime_t)e->retryInterval * 1000000) {
        if (e->retriesLeft == 0) {
            errno = Y_TIMED_OUT;   // the last try has had its interval
            return -1;
        }
        if (retransmit(e) != 0)
            return -1;
    }
    PacketBuffer* b = get_buffer();
    if (!b)
        return -1;
    // Works on a copy, so the caller's filter changes only when a request or a complete response
    // is reported.
    AtAddress from = *filter;
    uint8 function = mask;
    // While a response is awaited, the receive is limited by the retry interval; the caller's own
    // budget is put back afterwards, uncharged.
    if (waiting) {
        e->savedBudget = e->budget;
        e->budget = (int64)e->retryInterval * 1000000;
    }
    int r = atp_receive(e, &from, &function, b, false);
    if (waiting)
        e->budget = e->savedBudget;
    if (r <= 0) {
        put_buffer(b);
        return r;
    }
    if (function == kATPTReq) {
        bigtime_t t = now();
        // Kept responses whose release time has run out are dropped before the duplicate check, so
        // a later request with the same TID counts as new.
        for (ATPKeptResponse** link = &e->kept; *link;) {
            ATPKeptResponse* k = *link;
            if (t - k->transmitted > (bigtime_t)k->release * 1000000) {
                *link = k->next;
                put_kept(k);
            } else {
                link = &k->next;
            }
        }
        for (ATPKeptResponse* k = e->kept; k; k = k->next) {
            if (!at_address_match(k->requester, from) || k->tid != tid_of(b))
                continue;
            // A duplicate: answered again from the kept responses.
            k->transmitted = t;
            // Only the packets the requester still lacks are resent: a bitmap of 0x05 brings back
            // sequences 0 and 2.
            for (int i = 0; i < 8; i++)
                if ((b->bytes[2] & (1 << i)) && k->packets[i])
                    send_buffer(e, k->packets[i]);
            put_buffer(b);
            return 0;
        }
        b->peer = from;
        // The request goes back to the front of the held list, where ATPGetRequest, using the
        // source stored in the filter, finds it first.
        hold(e, b);
        *filter = from;
        return kATPTReq;
    }
    // A response.
    if (!waiting) {
        put_buffer(b);
        if (e->outstanding == 0)
            return 0;
    } else {
        uint8 seq = b->bytes[2];
        // Repeated packets, whose bit is already cleared, and answers to earlier transactions fail
        // this test and are dropped.
        bool wanted = seq < 8 && (e->wanted & (1 << seq)) && tid_of(b) == tid_of(e->lastRequest);
        if (!wanted) {
            put_buffer(b);
        } else {
            uint8 control = b->bytes[1];
            e->wanted &= (uint8)~(1 << seq);
            put_buffer(e->responses[seq]);
            e->responses[seq] = b;
            // The end of message cancels the sequences after it: EOM on sequence 2 masks with
            // 0x07, so bits 3 to 7 are no longer awaited. Lower missing ones still are.
            if (control & kATPEOM)
                e->wanted &= (uint8)((1u << (seq + 1)) - 1);
            // The responder asks for transaction status, so the request goes out at once with the
            // updated bitmap. This restarts the interval but uses up no retry.
            if ((control & kATPSTS) && e->wanted != 0) {
                e->lastRequest->bytes[2] = e->wanted;
                e->transmitted = now();
                if (!send_buffer(e, e->lastRequest))
                    return -1;
            }
            if (e->wanted == 0 && (e->lastRequest->bytes[1] & kATPXO)) {
                // The release: the request's header with TRel, no data.
                PacketBuffer* rel = get_buffer();
                // The release is sent on a best-effort basis: neither a missing buffer nor a
                // failed send spoils the completed transaction. Its 9 bytes are the 5 header bytes
                // and the 4 user bytes.
                if (rel) {
                    memcpy(rel->bytes, e->lastRequest->bytes, 9);
                    rel->bytes[1] = kATPTRel;
                    rel->length = 9;
                    rel->peer = e->lastRequest->peer;
                    send_buffer(e, rel);
                    put_buffer(rel);
                }
            }
        }
    }
    if (e->wanted != 0) {
        if (e->retriesLeft > 0 || e->retriesLeft == -1
            || (e->retriesLeft == 0 && now() - e->transmitted <= (bigtime_t)e->retryInterval * 1000000))
            return 0;
        errno = Y_TIMED_OUT;
        return -1;
    }
    *filter = from;
    return kATPTResp;
}

int ATPGetResponse(ATPEndpoint* e, ATPResponseBlock* block)
{
    if (!e || !block || !block->address || !block->buffers || block->count < 1 || block->count > 8) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    int r;
    while ((r = ATPWait(e, block->address, kATPTResp)) == 0) {
    }
    if (r != kATPTResp)
        return r;
    int delivered = 0;
    for (int seq = 0; seq < 8 && e->responses[seq]; seq++) {
        PacketBuffer* p = e->responses[seq];
        // Only the 5 header bytes are taken off, so the caller's data begins with the user bytes.
        int32 size = p->length - (int32)kHeader;
        // One packet beyond `count` or too large for its buffer fails the whole call and discards
        // the entire response, including the packets already copied out.
        if (seq >= block->count || size > block->buffers[seq].size) {
            put_responses(e);
            errno = -1;
            return -1;
        }
        memcpy(block->buffers[seq].data, p->bytes + kHeader, (size_t)size);
        block->buffers[seq].size = size;
        put_buffer(p);
        e->responses[seq] = nullptr;
        delivered++;
    }
    put_responses(e);
    block->count = delivered;
    return 0;
}

int ATPGetRequest(ATPEndpoint* e, ATPRequestInBlock* block)
{
    if (!e || !block || !block->address || (!block->data && block->size > 0)) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    int r;
    while ((r = ATPWait(e, block->address, kATPTReq)) == 0) {
    }
    if (r != kATPTReq)
        return r;
    PacketBuffer* b = get_buffer();
    if (!b)
        return -1;
    AtAddress from = *block->address;
    uint8 function = kATPTReq;
    // ATPWait has narrowed the address to the requester and held its request at the front, so this
    // normally takes that packet without touching the channel.
    if (atp_receive(e, &from, &function, b, true) < 0) {
        put_buffer(b);
        return -1;
    }
    e->answerTid = tid_of(b);
    e->answerXO = (b->bytes[1] & kATPXO) != 0;
    // 30 seconds times 2 to the release timer indicator (at most 8 minutes).
    int indicator = b->bytes[1] & 0x07;
    e->answerRelease = e->answerXO ? 30 << (indicator > 4 ? 4 : indicator) : 0;
    *block->address = from;
    int32 size = b->length - (int32)kHeader;
    // The request has already left the held list, so one that does not fit is lost to the caller
    // until the requester sends it again.
    if (size < 0 || size > block->size) {
        put_buffer(b);
        errno = -1;
        return -1;
    }
    memcpy(block->data, b->bytes + kHeader, (size_t)size);
    block->size = size;
    block->bitmap = b->bytes[2];
    put_buffer(b);
    return 0;
}

int ATPSendResponse(ATPEndpoint* e, ATPResponseBlock* block)
{
    if (!e || !block || !block->address || !block->buffers || block->count < 1 || block->count > 8) {
        errno = Y_BAD_VALUE;
        return -1;
    }
    // All buffers are checked before the first send, so a bad one cannot leave a response half
    // sent.
    for (int i = 0; i < block->count; i++) {
        if (block->buffers[i].size < 4 || block->buffers[i].size > kATPMaxData || !block->buffers[i].data) {
            errno = Y_BAD_VALUE;
            return -1;
        }
    }
    ATPKeptResponse* k = nullptr;
    if (e->answerXO) {
        k = (ATPKeptResponse*)get_buffer();
        if (!k)
            return -1;
        // The cleared packet slots let put_kept free a record that is only partly filled when a
        // later step fails.
        memset(k, 0, sizeof *k);
    }
    PacketBuffer* b = nullptr;
    for (int i = 0; i < block->count; i++) {
        if (!b && !(b = get_buffer())) {
            if (k)
                put_kept(k);
            return -1;
        }
        bool last = i == block->count - 1;
        b->bytes[0] = kDdpAtp;
        b->bytes[1] = (uint8)(kATPTResp | (last ? kATPEOM : 0));
        b->bytes[2] = (uint8)i;
        b->bytes[3] = (uint8)(e->answerTid >> 8);
        b->bytes[4] = (uint8)e->answerTid;
        memcpy(b->bytes + kHeader, block->buffers[i].data, (size_t)block->buffers[i].size);
        b->length = (int16)(kHeader + block->buffers[i].size);
        b->peer = *block->address;
        bool sent = send_buffer(e, b);
        // For an XO transaction the record takes over each packet and the next round gets a fresh
        // buffer; otherwise one buffer is reused for all of them. The handover comes before the
        // check of `sent`, so a failure frees each packet exactly once.
        if (k) {
            k->packets[i] = b;
            b = nullptr;
        }
        if (!sent) {
            put_buffer(b);
            if (k)
                put_kept(k);
            return -1;
        }
    }
    put_buffer(b);
    // The record joins the list only after every packet has gone out, so duplicates are answered
    // only from complete responses. Its release time counts from here.
    if (k) {
        k->transmitted = now();
        k->tid = e->answerTid;
        k->release = e->answerRelease;
        k->requester = *block->address;
        k->next = e->kept;
        e->kept = k;
    }
    return 0;
}

int ATPChannel(const ATPEndpoint* e) { return e->channel; }
// The pointer leads into the endpoint itself and is valid only until ATPClose.
const AtAddress* ATPLocalAddress(const ATPEndpoint* e) { return &e->local; }
// Held packets have already been read from the channel, so polling the channel alone does not
// reveal them.
bool ATPHoldsPackets(const ATPEndpoint* e) { return e->held != nullptr; }
