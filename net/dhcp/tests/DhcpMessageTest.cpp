// DHCP messages as built and read: layout, padding, overload, and the
// replies that do not count.

#include "DhcpMessage.h"

#include <testing/TestRoot.h>

#include <cstring>

using namespace dhcp;

namespace {

// Checks DHCP messages in both directions: Message's bytes against a literal layout, and
// parse_reply against hand-made replies. reply() lays down the fixed header and cookie and
// ack_options() the options of a valid ack, so a case can spoil one thing at a time. The replies
// that count carry xid 7 and kHw, which parse_reply is told to expect.
const uint8 kHw[6] = {2, 0, 0x5e, 0x10, 0, 1};

// A reply with the given options (code, length, value...) after the cookie.
std::vector<uint8> reply(uint8 op, uint32 xid, const uint8* hw, std::vector<uint8> options)
{
    std::vector<uint8> m(kMessageSize, 0);
    m[0] = op;
    memcpy(&m[4], &xid, 4);
    memcpy(&m[28], hw, 6);
    uint32 yiaddr = 0x3200080a;   // 10.8.0.50
    memcpy(&m[16], &yiaddr, 4);
    const uint8 cookie[4] = {99, 130, 83, 99};
    memcpy(&m[kOptionsOffset], cookie, 4);
    // The copy is unchecked, so the options must fit between the cookie and kMessageSize; the
    // bytes after them stay zero.
    memcpy(&m[kOptionsOffset + 4], options.data(), options.size());
    return m;
}

// The extra options go in before the end marker 255, because options after it would not be read.
std::vector<uint8> ack_options(std::vector<uint8> extra = {})
{
    std::vector<uint8> o = {53, 1, 5, 54, 4, 10, 8, 0, 1, 51, 4, 0, 0, 0x0e, 0x10, 1, 4, 255, 255, 255, 0};
    for (uint8 b : extra)
        o.push_back(b);
    o.push_back(255);
    return o;
}

}   // namespace

TEST(DhcpMessageTest, DiscoverLayout)
{
    Message m;
    m.Begin(kDiscover, 0x12345678, kHw, 6, true, 0);
    ASSERT_EQ(m.AddAddress(50, 0x0100a8c0), Y_OK);
    ASSERT_EQ(m.End(), Y_OK);
    const uint8* b = m.Bytes();
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 6);
    EXPECT_EQ(m.Xid(), 0x12345678u);
    EXPECT_EQ(b[10], 0x80);
    EXPECT_EQ(memcmp(b + 28, kHw, 6), 0);
    // Each option is padded with zeros to a multiple of four: 53, 1, 1 takes one zero and the six
    // bytes of option 50 take two, so 255 falls at offset 12 after the cookie.
    const uint8 expected[] = {99, 130, 83, 99, 53, 1, 1, 0, 50, 4, 0xc0, 0xa8, 0, 1, 0, 0, 255};
    EXPECT_EQ(memcmp(b + kOptionsOffset, expected, sizeof expected), 0);
    // Options that do not fit are refused.
    Message full;
    full.Begin(kRequest, 1, kHw, 6, false, 0);
    uint8 big[255] = {};
    EXPECT_EQ(full.AddOption(60, big, 255), Y_OK);
    EXPECT_EQ(full.AddOption(61, big, 100), Y_NO_MEMORY);
}

TEST(DhcpMessageTest, RepliesThatCountAndThoseThatDoNot)
{
    const uint8 otherHw[6] = {2, 0, 0, 0, 0, 9};
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        // An ack needs a type, a server identifier and a lease time to count; a nak is accepted
        // without the lease time.
        bool counts;
    } cases[] = {
        {"ack", reply(2, 7, kHw, ack_options()), true},
        {"request op", reply(1, 7, kHw, ack_options()), false},
        {"other xid", reply(2, 8, kHw, ack_options()), false},
        {"other chaddr", reply(2, 7, otherHw, ack_options()), false},
        {"newline in domain", reply(2, 7, kHw, ack_options({15, 5, 'a', '\n', 'x', ':', 'b'})), false},
        {"no server identifier", reply(2, 7, kHw, {53, 1, 5, 51, 4, 0, 0, 1, 0, 255}), false},
        {"ack without lease", reply(2, 7, kHw, {53, 1, 5, 54, 4, 10, 8, 0, 1, 255}), false},
        {"no type", reply(2, 7, kHw, {54, 4, 10, 8, 0, 1, 255}), false},
        {"nak", reply(2, 7, kHw, {53, 1, 6, 54, 4, 10, 8, 0, 1, 255}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r;
        EXPECT_EQ(parse_reply(c.bytes.data(), c.bytes.size(), 7, kHw, 6, &r), c.counts);
    }
    Reply r;
    // Two routers are sent and the first is kept; the domain's trailing zero is dropped, and the
    // host name "h.lan" comes out as "h".
    auto ack = reply(2, 7, kHw,
        ack_options({3, 8, 10, 8, 0, 1, 10, 8, 0, 2, 6, 8, 1, 1, 1, 1, 2, 2, 2, 2, 15, 4, 'l', 'a', 'n', 0, 12, 5,
            'h', '.', 'l', 'a', 'n', 19, 1, 1}));
    ASSERT_TRUE(parse_reply(ack.data(), ack.size(), 7, kHw, 6, &r));
    EXPECT_EQ(r.type, kAck);
    EXPECT_EQ(r.lease, 3600u);
    EXPECT_EQ(r.server, 0x0100080au);
    EXPECT_EQ(r.router, 0x0100080au);
    EXPECT_EQ(r.dns.size(), 2u);
    EXPECT_EQ(r.domain, "lan");
    EXPECT_EQ(r.hostName, "h");
    EXPECT_TRUE(r.forward);
    EXPECT_EQ(r.mask, 0x00ffffffu);
}

TEST(DhcpMessageTest, OverloadedFileFieldIsSearched)
{
    // Option 52 with value 1 says that the file field, at offset 108, holds options too. The
    // server identifier and the lease are only there, so this ack counts only if that field is
    // searched.
    auto m = reply(2, 7, kHw, {53, 1, 5, 52, 1, 1, 255});
    const uint8 inFile[] = {54, 4, 10, 8, 0, 1, 51, 4, 0, 0, 0, 60, 255};
    memcpy(&m[108], inFile, sizeof inFile);
    Reply r;
    ASSERT_TRUE(parse_reply(m.data(), m.size(), 7, kHw, 6, &r));
    EXPECT_EQ(r.lease, 60u);
    EXPECT_EQ(r.server, 0x0100080au);
    // Without the overload option the file field is not read.
    auto plain = reply(2, 7, kHw, {53, 1, 5, 255});
    memcpy(&plain[108], inFile, sizeof inFile);
    EXPECT_FALSE(parse_reply(plain.data(), plain.size(), 7, kHw, 6, &r));
}
