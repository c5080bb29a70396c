// The packet calls and ATP, between channels of this machine's node on the
// simulated network: endpoints of the library on both sides, or a raw
// packet socket of the test on one side to send exactly the packets a case
// needs.

#include "AppleTalkPeer.h"
#include "Internal.h"

#include "talkara/ATP.h"

#include "sockit/Transacter.h"
#include "sockit/socket.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace talkara_test;
using namespace verdan_test;

namespace {

// A packet channel of the test, bound to any socket.
class RawSocket {
public:
    RawSocket()
    {
        // A constructor cannot use ASSERT, so a failed socket or bind only leaves fAddress zeroed.
        // Socket 0 in the bind asks the node to choose one, and at_getsockname tells which it was.
        fSocket = at_socket();
        AtAddress a {};
        a.family = AF_APPLETALK;
        int n = sizeof a;
        if (fSocket >= 0 && at_bind(fSocket, &a, n) == 0)
            at_getsockname(fSocket, &fAddress, &n);
    }
    ~RawSocket()
    {
        if (fSocket >= 0)
            closesocket(fSocket);
    }
    const AtAddress& Address() const { return fAddress; }

    void Send(const AtAddress& to, const std::vector<uint8>& packet)
    {
        ASSERT_EQ(at_sendto(fSocket, packet.data(), packet.size(), 0, &to, sizeof to), (ssize_t)packet.size());
    }
    // The next packet within `ms`, or an empty one.
    std::vector<uint8> Receive(int ms, AtAddress* from = nullptr)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fSocket, &set);
        // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
        timeval t {ms / 1000, (ms % 1000) * 1000};
        // A timeout gives 0 and an error -1; both become the empty packet, which tests also use to
        // show that nothing was sent.
        if (select(fSocket + 1, &set, nullptr, nullptr, &t) != 1)
            return {};
        uint8 buffer[kAtMaxPacket];
        AtAddress source {};
        int length = 0;
        ssize_t n = at_recvfrom(fSocket, buffer, sizeof buffer, 0, &source, &length);
        if (n < 0)
            return {};
        if (from)
            *from = source;
        return std::vector<uint8>(buffer, buffer + n);
    }

private:
    int fSocket = -1;
    AtAddress fAddress {};
};

// Lays out an ATP packet behind its DDP type byte, 3: control, bitmap, then the transaction id
// with its high byte first, so 4242 goes out as 0x10 0x92. In a response the bitmap byte holds the
// sequence number instead. The first four bytes of userAndData are the user bytes and the rest is
// data.
std::vector<uint8> atp(uint8 control, uint8 bitmap, uint16 tid, std::vector<uint8> userAndData)
{
    std::vector<uint8> p;
    p.reserve(5 + userAndData.size());
    for (uint8 b : {(uint8)3, control, bitmap, (uint8)(tid >> 8), (uint8)tid})
        p.push_back(b);
    for (uint8 b : userAndData)
        p.push_back(b);
    return p;
}

// Reads bytes 3 and 4 without a length check, so a test first asserts that the packet arrived.
uint16 tid_of(const std::vector<uint8>& p) { return (uint16)(p[3] << 8 | p[4]); }

class AtpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fNet.Start(), Y_OK); }

    // Sends a request of `n` responses from the endpoint to the address.
    void Request(ATPEndpoint* e, const AtAddress& to, int n, uint8 flags = 0, int32 interval = 5,
        int32 retries = 3, std::vector<uint8> data = {1, 2, 3, 4})
    {
        // The data starts with the four user bytes; the default is just those, which makes a
        // packet of 5 + 4 = 9 bytes.
        ATPRequestBlock block {&to, data.data(), (int32)data.size(), retries, interval, 0};
        ASSERT_EQ(ATPSendRequest(e, &block, n, flags), 0) << status_string(errno);
        // The call fills in the bitmap with one bit for each response wanted: n = 3 gives 0x07.
        EXPECT_EQ(block.bitmap, (uint8)((1u << n) - 1));
    }

    // Takes the response, of one packet, to the endpoint's request.
    void GetResponse(ATPEndpoint* e)
    {
        uint8 got[600];
        ATPBufferEntry entry {got, 600};
        AtAddress filter {};
        ATPResponseBlock block {&filter, &entry, 1};
        // A failed ASSERT returns only from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(ATPGetResponse(e, &block), 0);
    }

    AppleTalkNet fNet;
};

}   // namespace

TEST_F(AtpTest, PacketCallsBindSendReceiveAndName)
{
    int a = at_socket();
    int b = at_socket();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    AtAddress want {};
    // The socket is left 0, so the node picks one; the check further down expects it from 128 up,
    // the dynamic range.
    want.family = AF_APPLETALK;
    ASSERT_EQ(at_bind(a, &want, sizeof want), 0);
    want.socket = 77;
    ASSERT_EQ(at_bind(b, &want, sizeof want), 0);
    AtAddress name {};
    // Eight bytes cannot hold the address, so the call must refuse instead of filling in a part of
    // it.
    int length = 8;
    errno = 0;
    EXPECT_EQ(at_getsockname(a, &name, &length), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    length = sizeof name;
    ASSERT_EQ(at_getsockname(a, &name, &length), 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(name.family, AF_APPLETALK);
    EXPECT_GE(name.socket, 128);
    // Node 0 stands for no node and 0xFF for all of them, so neither can be this machine's own.
    EXPECT_NE(name.node, 0);
    EXPECT_NE(name.node, 0xFF);

    // A socket in use is refused; the names socket may be shared.
    int c = at_socket();
    ASSERT_GE(c, 0);
    errno = 0;
    EXPECT_EQ(at_bind(c, &want, sizeof want), -1);
    EXPECT_EQ(errno, Y_EADDRINUSE);

    AtAddress to = name;
    to.socket = 77;
    const char packet[] = "\x03hello";
    // Six bytes are the type byte and "hello"; the literal's closing zero is not sent.
    ASSERT_EQ(at_sendto(a, packet, 6, 0, &to, sizeof to), 6);
    char buffer[600];
    AtAddress from {};
    // Only an output in at_recvfrom: it goes in as 0 and the source is filled in all the same. It
    // comes back as 12, not the 16 of at_getsockname.
    int fromLength = 0;
    ASSERT_EQ(at_recvfrom(b, buffer, sizeof buffer, 0, &from, &fromLength), 6);
    EXPECT_EQ(memcmp(buffer, packet, 6), 0);
    EXPECT_EQ(from.socket, name.socket);
    EXPECT_EQ(from.node, name.node);
    EXPECT_EQ(fromLength, 12);

    // Node 0xFF reaches every node, this one included.
    to.node = 0xFF;
    ASSERT_EQ(at_sendto(a, packet, 6, 0, &to, sizeof to), 6);
    ASSERT_EQ(at_recvfrom(b, buffer, sizeof buffer, 0, &from, &fromLength), 6);

    // Too long for DDP.
    std::vector<char> big(588, 3);
    // DDP carries up to 586 bytes of data, 587 with the type byte in front, so 588 is the first
    // size to be refused.
    errno = 0;
    EXPECT_EQ(at_sendto(a, big.data(), big.size(), 0, &to, sizeof to), -1);
    EXPECT_EQ(errno, Y_EMSGSIZE);

    EXPECT_EQ(closesocket(c), 0);
    errno = 0;
    EXPECT_EQ(at_sendto(c, packet, 6, 0, &to, sizeof to), -1);
    EXPECT_EQ(errno, Y_EBADF);
    closesocket(a);
    closesocket(b);
}

TEST_F(AtpTest, RequestAndResponsesBetweenEndpoints)
{
    ATPEndpoint* requester = ATPOpen(0);
    ATPEndpoint* responder = ATPOpen(0);
    ASSERT_TRUE(requester && responder);
    Request(requester, *ATPLocalAddress(responder), 3, kATPXO, 5, 3, {9, 8, 7, 6, 'a', 'b'});

    AtAddress from {};
    uint8 data[600];
    ATPRequestInBlock in {&from, data, sizeof data, 0};
    int r;
    // A wait that ends with nothing for the caller fails with Y_INTERRUPTED and is simply
    // repeated; any other error ends the test.
    while ((r = ATPGetRequest(responder, &in)) != 0)
        ASSERT_EQ(errno, Y_INTERRUPTED);
    // The size counts the user bytes too: 4 + 2.
    EXPECT_EQ(in.size, 6);
    EXPECT_EQ(in.bitmap, 0x07);
    // The literal is in two pieces because a and b are hex digits and would otherwise be read as
    // part of the \x06 escape.
    EXPECT_EQ(memcmp(data, "\x09\x08\x07\x06" "ab", 6), 0);
    EXPECT_EQ(from.socket, ATPLocalAddress(requester)->socket);

    // Three different sizes show that each response keeps its own: one data byte, none, and a full
    // packet of 4 user bytes and 578 of data.
    std::vector<std::vector<uint8>> parts = {{0, 0, 0, 1, 'x'}, {0, 0, 0, 2}, std::vector<uint8>(582, 5)};
    ATPBufferEntry out[3];
    for (int i = 0; i < 3; i++)
        out[i] = {parts[i].data(), (int32)parts[i].size()};
    ATPResponseBlock response {&from, out, 3};
    ASSERT_EQ(ATPSendResponse(responder, &response), 0);

    uint8 got[3][582];
    // Each size goes in as the room in the buffer and comes back as the bytes received.
    ATPBufferEntry entries[3] = {{got[0], 582}, {got[1], 582}, {got[2], 582}};
    AtAddress filter {};
    ATPResponseBlock block {&filter, entries, 3};
    ASSERT_EQ(ATPGetResponse(requester, &block), 0);
    EXPECT_EQ(block.count, 3);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(entries[i].size, (int32)parts[i].size());
        EXPECT_EQ(memcmp(got[i], parts[i].data(), parts[i].size()), 0);
    }
    // The filter went in zeroed, which lets any sender match, and comes back as the address that
    // answered.
    EXPECT_EQ(filter.socket, ATPLocalAddress(responder)->socket);
    EXPECT_EQ(ATPClose(requester), 0);
    EXPECT_EQ(ATPClose(responder), 0);

    // Every buffer is back in the pool.
    int made, free;
    // Counted after both closes, because the responder of an XO transaction keeps its responses
    // for duplicates.
    pool_counts(&made, &free);
    EXPECT_EQ(made, free);
}

TEST_F(AtpTest, EndOfMessageCompletesEarlyAndStatusAsksAgain)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    // With an interval of 30 no timed repeat falls within the waits below, so a second request can
    // only come from the STS bit.
    Request(e, peer.Address(), 3, 0, 30);
    std::vector<uint8> request = peer.Receive(5000);
    // Type, control, bitmap, two bytes of transaction id and four user bytes make 9.
    ASSERT_EQ(request.size(), 9u);
    EXPECT_EQ(request[1], kATPTReq);
    EXPECT_EQ(request[2], 0x07);
    uint16 tid = tid_of(request);

    // Sequence 0 with STS: the request comes again at once, asking for the
    // rest; then sequence 1 with EOM ends the transaction without 2.
    AtAddress to = *ATPLocalAddress(e);
    peer.Send(to, atp(kATPTResp | kATPSTS, 0, tid, {1, 1, 1, 1, 'p'}));
    AtAddress filter {};
    EXPECT_EQ(ATPWait(e, &filter, kATPTResp), 0);
    std::vector<uint8> again = peer.Receive(5000);
    ASSERT_EQ(again.size(), 9u);
    EXPECT_EQ(tid_of(again), tid);
    // The bit of sequence 0 is cleared once that packet is in: 0x07 becomes 0x06.
    EXPECT_EQ(again[2], 0x06);

    peer.Send(to, atp(kATPTResp | kATPEOM, 1, tid, {2, 2, 2, 2}));
    uint8 got[2][600];
    // The count goes in as 3 and comes back as 2. The third entry is a spare that must stay
    // unused, so it may share the second one's buffer.
    ATPBufferEntry entries[3] = {{got[0], 600}, {got[1], 600}, {got[1], 600}};
    ATPResponseBlock block {&filter, entries, 3};
    ASSERT_EQ(ATPGetResponse(e, &block), 0);
    EXPECT_EQ(block.count, 2);
    EXPECT_EQ(entries[0].size, 5);
    EXPECT_EQ(got[0][4], 'p');
    EXPECT_EQ(entries[1].size, 4);
    // Not XO: no release follows.
    EXPECT_TRUE(peer.Receive(300).empty());
    ATPClose(e);
}

TEST_F(AtpTest, XoCompletionSendsTheRelease)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    // XO and the low bits, which hold the release timer code in ATP, must reach the control byte
    // unchanged.
    Request(e, peer.Address(), 1, kATPXO | 2, 30, 1, {5, 6, 7, 8, 9});
    std::vector<uint8> request = peer.Receive(5000);
    // One more than the bare request's 9, for the data byte after the user bytes.
    ASSERT_EQ(request.size(), 10u);
    EXPECT_EQ(request[1], kATPTReq | kATPXO | 2);
    peer.Send(*ATPLocalAddress(e), atp(kATPTResp | kATPEOM, 0, tid_of(request), {0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(GetResponse(e));
    std::vector<uint8> release = peer.Receive(5000);
    ASSERT_EQ(release.size(), 9u);
    EXPECT_EQ(release[1], kATPTRel);
    EXPECT_EQ(tid_of(release), tid_of(request));
    // The release repeats the user bytes 5, 6, 7, 8 but not the data byte 9, which is why it is 9
    // bytes long and not 10.
    EXPECT_EQ(memcmp(release.data() + 5, request.data() + 5, 4), 0);
    ATPClose(e);
}

TEST_F(AtpTest, DuplicateXoRequestIsAnsweredFromKeptResponsesUntilReleased)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    AtAddress to = *ATPLocalAddress(e);
    // The bitmap 0x03 asks for two responses. The packets further down use the same id from the
    // same socket, which makes them part of this transaction.
    peer.Send(to, atp(kATPTReq | kATPXO, 0x03, 4242, {1, 2, 3, 4}));
    AtAddress from {};
    uint8 data[16];
    ATPRequestInBlock in {&from, data, sizeof data, 0};
    while (ATPGetRequest(e, &in) != 0)
        ASSERT_EQ(errno, Y_INTERRUPTED);
    std::vector<uint8> a = {0, 0, 0, 0, 'A'}, b = {0, 0, 0, 0, 'B'};
    ATPBufferEntry out[2] = {{a.data(), 5}, {b.data(), 5}};
    ATPResponseBlock response {&from, out, 2};
    ASSERT_EQ(ATPSendResponse(e, &response), 0);
    ASSERT_EQ(peer.Receive(5000).size(), 10u);
    ASSERT_EQ(peer.Receive(5000).size(), 10u);

    // The duplicate asks for the second packet only; the caller does not see it.
    peer.Send(to, atp(kATPTReq | kATPXO, 0x02, 4242, {1, 2, 3, 4}));
    AtAddress any {};
    // The duplicate is answered inside the endpoint while it waits, so the test has to let it
    // handle the packet before looking for the answer.
    ASSERT_TRUE(wait_until([&] { return ATPWait(e, &any, kATPTReq) == 0; }, 5000000));
    // Were the duplicate kept for the caller, the next ATPGetRequest would hand out the same
    // request twice.
    EXPECT_FALSE(ATPHoldsPackets(e));
    std::vector<uint8> again = peer.Receive(5000);
    ASSERT_EQ(again.size(), 10u);
    // Byte 2 of a response is its sequence number, so 1 is the second packet. Byte 9 is the first
    // one after the user bytes.
    EXPECT_EQ(again[2], 1);
    EXPECT_EQ(again[9], 'B');
    // The repeated packet still carries EOM, being the last of the whole response although it is
    // sent alone.
    EXPECT_EQ(again[1], kATPTResp | kATPEOM);
    EXPECT_TRUE(peer.Receive(300).empty());

    // After the release the same request is a new one.
    peer.Send(to, atp(kATPTRel, 0, 4242, {1, 2, 3, 4}));
    peer.Send(to, atp(kATPTReq | kATPXO, 0x03, 4242, {1, 2, 3, 4}));
    // The first ATPGetRequest filled in the address and changed the size from 16 to 4, so both are
    // set up again to accept any sender and the full buffer.
    from = AtAddress {};
    in = ATPRequestInBlock {&from, data, sizeof data, 0};
    // A request still taken for a duplicate would never reach the caller; the deadline turns that
    // endless loop into a failure.
    bigtime_t until = system_time() + 10000000;
    int r;
    while ((r = ATPGetRequest(e, &in)) != 0 && system_time() < until)
        ASSERT_EQ(errno, Y_INTERRUPTED);
    EXPECT_EQ(r, 0);
    // A kept response going out now would mean that the release had not dropped the old
    // transaction.
    EXPECT_TRUE(peer.Receive(300).empty());
    ATPClose(e);
}

TEST_F(AtpTest, PacketsForNobodyYetAreHeldForTheNextCaller)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    AtAddress to = *ATPLocalAddress(e);
    Request(e, peer.Address(), 1, 0, 30);
    std::vector<uint8> request = peer.Receive(5000);
    ASSERT_FALSE(request.empty());
    // A request arrives while the endpoint waits for its response.
    peer.Send(to, atp(kATPTReq, 0x01, 77, {7, 7, 7, 7}));
    // Sent after the request, so the endpoint meets the request first and has to set it aside to
    // reach its response.
    peer.Send(to, atp(kATPTResp | kATPEOM, 0, tid_of(request), {0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(GetResponse(e));
    EXPECT_TRUE(ATPHoldsPackets(e));
    AtAddress from {};
    uint8 data[16];
    ATPRequestInBlock in {&from, data, sizeof data, 0};
    // One call is enough, without the usual loop, because the packet is already held.
    ASSERT_EQ(ATPGetRequest(e, &in), 0);
    EXPECT_EQ(in.size, 4);
    EXPECT_EQ(data[0], 7);
    EXPECT_FALSE(ATPHoldsPackets(e));
    ATPClose(e);
}

TEST_F(AtpTest, RequestWithoutIntervalIsSentOnceAndTidWraps)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    // The next id is set to the last 16-bit value, so the two requests take 65535 and then 0.
    e->nextTid = 65535;
    Request(e, peer.Address(), 1, 0, 0, 1);
    Request(e, peer.Address(), 2, 0, 0, 1);
    // The two declarators are evaluated from left to right, so first really is the earlier packet.
    std::vector<uint8> first = peer.Receive(5000), second = peer.Receive(5000);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(tid_of(first), 65535);
    EXPECT_EQ(tid_of(second), 0);
    AtAddress filter {};
    errno = 0;
    EXPECT_EQ(ATPWait(e, &filter, kATPTResp), -1);   // nothing awaited, nothing there
    // Silence after both packets shows that an interval of 0 starts no repeats.
    EXPECT_TRUE(peer.Receive(1500).empty());
    ATPClose(e);
}

TEST_F(AtpTest, RetriesRunOutAndBadArgumentsAreRefused)
{
    RawSocket peer;
    ATPEndpoint* e = ATPOpen(0);
    ASSERT_TRUE(e);
    // Two tries of one interval each. The request sends the first and the second ATPGetResponse
    // the other; the third finds no try left, so the peer holds two packets afterwards.
    Request(e, peer.Address(), 1, 0, 1, 2);
    uint8 got[600];
    ATPBufferEntry entry {got, 600};
    AtAddress filter {};
    ATPResponseBlock block {&filter, &entry, 1};
    // Each wait lasts one interval; the next one sends the request again.
    errno = 0;
    EXPECT_EQ(ATPGetResponse(e, &block), -1);
    EXPECT_EQ(errno, Y_INTERRUPTED);
    EXPECT_EQ(ATPGetResponse(e, &block), -1);
    EXPECT_EQ(errno, Y_INTERRUPTED);
    // The last try has had its interval: the transaction is over.
    EXPECT_EQ(ATPGetResponse(e, &block), -1);
    EXPECT_EQ(errno, Y_TIMED_OUT);
    EXPECT_EQ(peer.Receive(100).size(), 9u);
    EXPECT_EQ(peer.Receive(100).size(), 9u);

    // A response larger than the caller's buffer.
    Request(e, peer.Address(), 1, 0, 30);
    std::vector<uint8> request = peer.Receive(5000);
    ASSERT_EQ(request.size(), 9u);
    peer.Send(*ATPLocalAddress(e), atp(kATPTResp | kATPEOM, 0, tid_of(request), std::vector<uint8>(40, 1)));
    // The response brings 40 bytes for a buffer of 10. The call fails with errno set to plain -1,
    // not to one of the named errors.
    entry.size = 10;
    errno = 0;
    EXPECT_EQ(ATPGetResponse(e, &block), -1);
    EXPECT_EQ(errno, -1);

    // Three bytes cannot hold the four user bytes a request must start with.
    uint8 small[3] = {};
    ATPRequestBlock bad {&filter, small, 3, 1, 1, 0};
    errno = 0;
    EXPECT_EQ(ATPSendRequest(e, &bad, 1, 0), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    // The bitmap has eight bits, so nine responses cannot be asked for.
    ATPRequestBlock nine {&filter, got, 4, 1, 1, 0};
    EXPECT_EQ(ATPSendRequest(e, &nine, 9, 0), -1);
    // The count of tries includes the first transmission, so 0 would send nothing and is refused.
    ATPRequestBlock noRetries {&filter, got, 4, 0, 1, 0};
    EXPECT_EQ(ATPSendRequest(e, &noRetries, 1, 0), -1);
    block.count = 9;
    EXPECT_EQ(ATPGetResponse(e, &block), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    ATPClose(e);
}

TEST_F(AtpTest, MalformedRequestsGetAnError)
{
    int s = at_socket();
    ASSERT_GE(s, 0);
    // The channel under the socket is used directly, since the at_ calls would not produce blocks
    // as malformed as these.
    _Transacter* t = _any_socket_get_trans(s);
    ASSERT_TRUE(t);
    struct Case {
        int32 code;
        std::vector<uint8> block;
    } cases[] = {
        {3, {1, 0}},                 // a bind block too short
        {1, {1, 0, 9}},              // a send block too short
        {2, {}},                     // a receive without its size
        {2, {0xFF, 0xFF, 0xFF, 0xFF}},   // a negative size
        {99, {}},                    // no such request
        {3, {0xFF, 0, 0, 0, 0, 0}},  // socket 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Filled with 1 so that a reply left untouched cannot pass for an error code.
        int32 reply[3] = {1, 1, 1};
        // Transact itself succeeds in all cases; the refusal travels in the first word of the
        // reply.
        ASSERT_EQ(t->Transact(c.code, c.block.empty() ? nullptr : c.block.data(), c.block.size(), nullptr, 0,
                      reply, sizeof reply),
            Y_OK);
        EXPECT_EQ(reply[0], Y_BAD_VALUE);
    }
    // The channel still serves, and a second bind is refused.
    AtAddress a {};
    a.family = AF_APPLETALK;
    // This succeeds only if the refused bind blocks above left the socket unbound.
    EXPECT_EQ(at_bind(s, &a, sizeof a), 0);
    errno = 0;
    EXPECT_EQ(at_bind(s, &a, sizeof a), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    // A send to no socket at all.
    AtAddress nowhere {};
    // The node is valid as a broadcast, which leaves socket 0 as the part that has to be refused.
    nowhere.node = 0xFF;
    errno = 0;
    EXPECT_EQ(at_sendto(s, "\x03xxxx", 5, 0, &nowhere, sizeof nowhere), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    closesocket(s);
}
