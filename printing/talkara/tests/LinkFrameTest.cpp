// The LLAP frames of the simulated wire: what the link reads and what it
// refuses.

#include "AppleTalkLink.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

TEST(LinkFrameTest, ShortAndLongDatagramsAndDamagedFrames)
{
    uint8 packet[] = {3, 0x40, 1, 0, 7, 'a', 'b', 'c', 'd'};
    uint8 frame[atalk::kMaxFrame];
    size_t n = atalk::build_frame(9, 4, 130, 200, packet, sizeof packet, frame);
    // Three bytes of LLAP header, five of short DDP header, then the data. The packet's first byte
    // is the DDP type and already sits in that header, hence the -1: 3 + 5 + 9 - 1 = 16.
    ASSERT_EQ(n, 3 + 5 + sizeof packet - 1);
    atalk::Datagram d;
    ASSERT_TRUE(atalk::parse_frame(frame, n, &d));
    EXPECT_EQ(d.destinationNode, 9);
    EXPECT_EQ(d.sourceNode, 4);
    EXPECT_EQ(d.destinationSocket, 130);
    EXPECT_EQ(d.sourceSocket, 200);
    ASSERT_EQ(d.length, sizeof packet);
    EXPECT_EQ(memcmp(d.packet, packet, sizeof packet), 0);

    // A long DDP header carries networks and the nodes itself.
    std::vector<uint8> longFrame = {0, 0, 2, 0, 13 + 2, 0, 0, 0x12, 0x34, 0x56, 0x78, 7, 8, 2, 3, 2, 0x21, 0};
    ASSERT_TRUE(atalk::parse_frame(longFrame.data(), longFrame.size(), &d));
    EXPECT_EQ(d.destinationNetwork, 0x1234);
    EXPECT_EQ(d.sourceNetwork, 0x5678);
    // The nodes come from the DDP header, not from the LLAP header, where both are 0.
    EXPECT_EQ(d.destinationNode, 7);
    EXPECT_EQ(d.sourceNode, 8);
    // The length field says 15, a header of 13 and 2 bytes of data; the type byte in front makes
    // 3.
    EXPECT_EQ(d.length, 3u);
    EXPECT_EQ(d.packet[0], 2);

    struct Bad {
        const char* what;
        std::vector<uint8> bytes;
    } bad[] = {
        {"no header", {1, 2}},
        {"unknown LLAP type", {1, 2, 0x81, 0, 5, 1, 1, 3}},
        {"short DDP header cut", {1, 2, 1, 0, 5, 1}},
        {"length past the frame", {1, 2, 1, 0, 9, 1, 1, 3, 'x'}},
        {"length below the header", {1, 2, 1, 0, 4, 1, 1, 3}},
        {"long header cut", {1, 2, 2, 0, 13, 0, 0, 0, 0}},
    };
    // The lengths are wrong in both directions: one claims 9 bytes where 6 follow, another 4 where
    // the header alone takes 5.
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(atalk::parse_frame(b.bytes.data(), b.bytes.size(), &d));
    }
    // Bytes after the datagram's length are not part of it.
    std::vector<uint8> padded = {1, 2, 1, 0, 6, 1, 1, 3, 'y', 'z', 'z'};
    ASSERT_TRUE(atalk::parse_frame(padded.data(), padded.size(), &d));
    // The field says 6: five of header and the 'y', so type and 'y' remain.
    EXPECT_EQ(d.length, 2u);

    std::vector<uint8> big(atalk::kMaxPacket + 1, 3);
    EXPECT_EQ(atalk::build_frame(1, 2, 3, 4, big.data(), big.size(), frame), 0u);
    // An empty packet lacks even the type byte, so it is refused like one that is too long.
    EXPECT_EQ(atalk::build_frame(1, 2, 3, 4, big.data(), 0, frame), 0u);
    EXPECT_GT(atalk::build_frame(1, 2, 3, 4, big.data(), atalk::kMaxPacket, frame), 0u);
}
