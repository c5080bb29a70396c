// Typed record reads and skips, bounded by the stream.

#include <cstring>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "installer/PackData.h"
#include "installer/Streams.h"

using namespace installer;

namespace {

// Builds test records in memory. Its methods return the object itself, so a record is written as
// one chain in the order of its bytes.
struct Bytes {
    std::string b;
    // Appends the low n bytes of v, highest first: be(0x01020304, 4) gives 01 02 03 04. n may be
    // at most 8, as a larger one would shift by more than the width of v.
    Bytes& be(uint64 v, int n)
    {
        for (int i = n - 1; i >= 0; i--)
            b += (char)(v >> (8 * i));
        return *this;
    }
    // A header is 4 + 2 + 1 = 7 bytes, the size that the position check for large records counts
    // on.
    Bytes& head(uint32 tag, uint16 count, uint8 type) { return be(tag, 4).be(count, 2).be(type, 1); }
    Bytes& raw(const std::string& s) { b += s; return *this; }
};

struct Stream {
    // The spare byte keeps the allocation from being of size zero for an empty string, where
    // malloc may return null. The stream is given s.size(), so the byte isn't part of its data.
    explicit Stream(const std::string& s) : io(malloc(s.size() + 1), s.size(), true)
    {
        memcpy(io.Buffer(), s.data(), s.size());
    }
    MMallocIO io;
};

}   // namespace

TEST(PackData, ReadsIntegersBigEndian)
{
    Stream s(Bytes().be(0x01020304, 4).be(0x1122334455667788ull, 8).b);
    PackData r;
    int32 a;
    int64 b;
    ASSERT_EQ(r.ReadInt32(&s.io, &a), Y_OK);
    ASSERT_EQ(r.ReadInt64(&s.io, &b), Y_OK);
    EXPECT_EQ(a, 0x01020304);
    EXPECT_EQ(b, 0x1122334455667788ll);
    // The 4 + 8 bytes are used up, so a further read must fail.
    EXPECT_EQ(r.ReadInt32(&s.io, &a), Y_ERROR);
}

TEST(PackData, Strings)
{
    struct Case {
        std::string bytes;
        // The maximum counts a terminating byte too: "abc" is accepted with 4 and refused with 3.
        uint64 maximum;
        status_t result;
        std::string value;
    } cases[] = {
        {Bytes().be(0, 4).b, UINT64_MAX, Y_OK, ""},
        {Bytes().be(3, 4).raw("abc").b, UINT64_MAX, Y_OK, "abc"},
        {Bytes().be(3, 4).raw("abc").b, 4, Y_OK, "abc"},
        {Bytes().be(3, 4).raw("abc").b, 3, Y_ERROR, ""},
        {Bytes().be(0xFFFFFFFF, 4).raw("abc").b, UINT64_MAX, Y_ERROR, ""},
        // A length past the end of the stream is refused before allocating.
        {Bytes().be(0x7FFFFFFF, 4).raw("abc").b, UINT64_MAX, Y_ERROR, ""},
        {Bytes().be(4, 4).raw("abc").b, UINT64_MAX, Y_ERROR, ""},
    };
    for (const Case& c : cases) {
        Stream s(c.bytes);
        PackData r;
        std::string value;
        EXPECT_EQ(r.ReadString(&s.io, &value, c.maximum), c.result) << c.bytes.size();
        // On failure the value isn't compared, so the test promises nothing about what it holds
        // then.
        if (c.result == Y_OK) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(PackData, StringIntoKeepsThePrefixAndSkipsTheRest)
{
    std::string long300(300, 'x');
    Stream s(Bytes().be(300, 4).raw(long300).be(7, 4).b);
    PackData r;
    char buffer[256];
    // Of the 300 bytes, 255 are kept and one place goes to the terminator. The other 45 must still
    // be consumed, or the next integer would be read from the middle of the string instead of
    // giving 7.
    ASSERT_EQ(r.ReadStringInto(&s.io, buffer, sizeof(buffer)), Y_OK);
    EXPECT_EQ(strlen(buffer), 255u);
    int32 after;
    ASSERT_EQ(r.ReadInt32(&s.io, &after), Y_OK);
    EXPECT_EQ(after, 7);
}

TEST(PackData, BlockLimits)
{
    Stream s(Bytes().be(21, 4).raw(std::string(21, 'v')).b);
    PackData r;
    char buffer[20];
    // A block that is one byte too large is an error, unlike a string read into a buffer, which is
    // cut.
    EXPECT_EQ(r.ReadBlock(&s.io, buffer, sizeof(buffer)), Y_ERROR);
}

TEST(PackData, SkipsEveryDefinedType)
{
    // A value of each type 0 to 5 followed by a marker.
    struct Case {
        // Type 0 has no data, and type 1 has count words of 4 bytes. Types 2 and 5 have a 4-byte
        // length and then the bytes. Type 3 starts with an 8-byte size, here 3 for "xyz", followed
        // by two more fields. Type 4 holds further records up to an all-zero header, so the nested
        // group needs two of them, one for each level.
        std::string record;
        status_t result;
    } cases[] = {
        {Bytes().head('AAAA', 0, 0).b, Y_OK},
        {Bytes().head('AAAA', 3, 1).be(1, 4).be(2, 4).be(3, 4).b, Y_OK},
        {Bytes().head('AAAA', 0, 2).be(2, 4).raw("hi").b, Y_OK},
        {Bytes().head('AAAA', 0, 3).be(3, 8).be(9, 8).be(2, 4).raw("xyz").b, Y_OK},
        {Bytes().head('AAAA', 0, 4).head('BBBB', 1, 1).be(5, 4).head('CCCC', 0, 4)
                .head(0, 0, 0).head(0, 0, 0).b, Y_OK},
        {Bytes().head('AAAA', 0, 5).be(1, 4).raw("z").b, Y_OK},
        {Bytes().head('AAAA', 0, 6).b, Y_ERROR},
        {Bytes().head('AAAA', 0, 255).b, Y_ERROR},
        // Lengths past the end.
        {Bytes().head('AAAA', 40000, 1).be(1, 4).b, Y_ERROR},
        {Bytes().head('AAAA', 0, 2).be(100, 4).raw("hi").b, Y_ERROR},
        {Bytes().head('AAAA', 0, 3).be(100, 8).be(9, 8).be(2, 4).raw("xyz").b, Y_ERROR},
        // A group that never closes.
        {Bytes().head('AAAA', 0, 4).head('BBBB', 1, 1).be(5, 4).b, Y_ERROR},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The marker shows that a skip stops exactly at the end of the record, neither short of it
        // nor beyond. Its 4 bytes are too few to make the overlong lengths fit or to form the
        // 7-byte header that would close a group.
        Stream s(c.record + "MARK");
        PackData r;
        AttrHeader h;
        ASSERT_EQ(r.ReadAttrHeader(&s.io, &h), Y_OK);
        // The skip starts right behind the header and takes the type and count from h, so the
        // header has to be read first.
        status_t result = r.SkipAttrData(&s.io, h);
        EXPECT_EQ(result, c.result) << "case " << index;
        if (c.result == Y_OK) {
            char mark[4];
            ASSERT_EQ(s.io.Read(mark, 4), 4) << "case " << index;
            EXPECT_EQ(std::string(mark, 4), "MARK") << "case " << index;
        }
        index++;
    }
}

TEST(PackData, SkipsLargeWordRecords)
{
    // A count of 40000 doesn't fit a signed 16-bit integer, and its 160000 bytes of data exceed
    // 65535, so both the count and the product need wider arithmetic.
    Stream s(Bytes().head('AAAA', 40000, 1).raw(std::string(160000, '\0')).raw("MARK").b);
    PackData r;
    AttrHeader h;
    ASSERT_EQ(r.ReadAttrHeader(&s.io, &h), Y_OK);
    ASSERT_EQ(r.SkipAttrData(&s.io, h), Y_OK);
    EXPECT_EQ(s.io.Position(), 7 + 160000);
}

TEST(PackData, DeepGroupNestingIsRefused)
{
    Bytes b;
    b.head('AAAA', 0, 4);
    // None of the 10001 groups is closed, so running out of data would be an error too. What
    // matters here is that the call returns at all instead of using up the stack.
    for (int i = 0; i < 10000; i++)
        b.head('AAAA', 0, 4);
    Stream s(b.b);
    PackData r;
    AttrHeader h;
    ASSERT_EQ(r.ReadAttrHeader(&s.io, &h), Y_OK);
    EXPECT_EQ(r.SkipAttrData(&s.io, h), Y_ERROR);
}

TEST(Streams, MemoryStreamGrowsAndReads)
{
    MMallocIO io;
    // Writing beyond the end extends the stream to 5001 bytes, and the gap before the written byte
    // reads as zeros.
    EXPECT_EQ(io.WriteAt(5000, "x", 1), 1);
    EXPECT_EQ(io.Length(), 5001u);
    char c = 1;
    EXPECT_EQ(io.ReadAt(10, &c, 1), 1);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(io.ReadAt(6000, &c, 1), 0);
    EXPECT_EQ(io.Seek(-1, Y_SEEK_SET), Y_BAD_VALUE);
    // One byte before the end of 5001 is position 5000, where the 'x' was written.
    EXPECT_EQ(io.Seek(-1, Y_SEEK_END), 5000);
    EXPECT_EQ(io.Read(&c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST(Streams, ResourceStreamStopsAtItsEnd)
{
    std::string path = verdan_test::system_path("/boot/home/res-file");
    {
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        SResIO io;
        ASSERT_EQ(io.SetTo(&file, 'info', 1), Y_OK);
        off_t size = -1;
        io.GetSize(&size);
        EXPECT_EQ(size, 0);
        char c;
        EXPECT_EQ(io.Read(&c, 1), 0);
        EXPECT_EQ(io.Write("record", 6), 6);
        EXPECT_EQ(io.Write("!", 1), 1);
    }
    YFile file(path.c_str(), Y_READ_WRITE);
    SResIO io;
    ASSERT_EQ(io.SetTo(&file, 'info', 1), Y_OK);
    char buffer[32] = {};
    // A read past the end gives only what the resource holds.
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 7);
    EXPECT_STREQ(buffer, "record!");
    // The resource holds 7 bytes, so from offset 5 only 2 are left.
    EXPECT_EQ(io.ReadAt(5, buffer, sizeof(buffer)), 2);
    EXPECT_EQ(io.ReadAt(100, buffer, sizeof(buffer)), 0);
    SResIO unset;
    // A stream that was never set gives an error, not the 0 that an empty resource gives.
    EXPECT_EQ(unset.Read(buffer, 1), Y_NO_INIT);
}

TEST(Streams, AttributeStreamWritesThroughTheNode)
{
    std::string path = verdan_test::system_path("/boot/home/attr-file");
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    ASSERT_EQ(file.InitCheck(), Y_OK);
    SAttrIO io(&file, "data", 'RAWT');
    EXPECT_EQ(io.Write("abc", 3), 3);
    // The seek goes past the 3 bytes written, and the single byte put at offset 10 makes the
    // attribute 11 bytes long.
    EXPECT_EQ(io.Seek(10, Y_SEEK_SET), 10);
    EXPECT_EQ(io.Write("z", 1), 1);
    attr_info info;
    // The size and type are asked of the file while the stream is still open, so the writes must
    // already have reached the node.
    ASSERT_EQ(file.GetAttrInfo("data", &info), Y_OK);
    EXPECT_EQ(info.size, 11);
    EXPECT_EQ(info.type, (uint32)'RAWT');
    char buffer[3];
    EXPECT_EQ(io.ReadAt(0, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}
