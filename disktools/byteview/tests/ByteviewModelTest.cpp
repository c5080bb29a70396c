// Byteview's numbers, the selection read as a block, and the search over
// chunks, against grep on the same bytes.

#include "ByteviewModel.h"
#include "TAttributesWindow.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using namespace byteview;

namespace {

// A date typed into a 32-bit time attribute: read in the team's zone, and
// refused (not wrapped round to another date) when 32 bits cannot hold it.
TEST(ByteviewDates, TimeAttributesHoldOnlyWhatFits)
{
    const char* saved = getenv("TZ");
    std::string old = saved ? saved : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    const struct {
        const char* text;
        bool ok;
        int32 seconds;
    } cases[] = {
        {"1970-01-01 00:00:00", true, 0},
        {"2038-01-19 03:14:07", true, INT32_MAX},
        {"1901-12-13 20:45:52", true, INT32_MIN},
        {"1960-06-01", true, -302486400},
        {"2038-01-19 03:14:08", false, 0},
        {"2040-01-01", false, 0},
        {"1901-12-13 20:45:51", false, 0},
        {"no date", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8> value;
        ASSERT_EQ(ParseAttribute('TIME', c.text, &value), c.ok);
        if (!c.ok)
            continue;
        ASSERT_EQ(value.size(), 4u);
        int32 seconds;
        memcpy(&seconds, value.data(), 4);
        EXPECT_EQ(seconds, c.seconds);
        // Shown again, it reads back as the same second.
        std::string text;
        ASSERT_TRUE(ShowAttribute('TIME', value, &text));
        std::vector<uint8> again;
        ASSERT_TRUE(ParseAttribute('TIME', text, &again)) << text;
        EXPECT_EQ(again, value) << text;
    }
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ByteviewNumbers, BlockNumbersAndOffsetsInEitherBase)
{
    EXPECT_EQ(FormatNumber(26, 16), "0x1a");
    EXPECT_EQ(FormatNumber(26, 10), "26");
    EXPECT_EQ(FormatTotal(100, 16), "of 0x64");
    EXPECT_EQ(FormatTotal(100, 10), "of 100");
    EXPECT_EQ(FormatNumber(1040, 10), "1040");
    EXPECT_EQ(FormatNumber(1040, 16), "0x410");
    const struct {
        const char* text;
        int32 base;
        bool ok;
        int64 value;
    } cases[] = {{"0x1A", 16, true, 26}, {"1a", 16, true, 26}, {"26", 10, true, 26}, {"1a", 10, false, 0},
        {"", 10, false, 0}, {"-3", 10, false, 0}, {"0x", 16, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64 value = -1;
        EXPECT_EQ(ParseNumber(c.text, c.base, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ByteviewSelection, SelectedBytesReadAsABlockNumber)
{
    const struct {
        std::vector<uint8> bytes;
        int64 blocks;
        uint64 native, swapped;
        int bits;
    } cases[] = {
        {{0x00, 0x00, 0x01, 0x2C}, 1000, 0x12c, 0x2c010000, 1},
        {{0x05}, 2000, 0x5, 0x500, 3},
        {{0x05}, 1000, 0x5, 0x500, 1},
        {{0x01, 0x02}, 0x10000, 0x102, 0x201, 3},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 100, 0x0102030405060708, 0x0807060504030201, 0},
    };
    for (const auto& c : cases) {
        uint64 native = 0, swapped = 0;
        EXPECT_EQ(SelectionAsBlock(c.bytes.data(), int32(c.bytes.size()), c.blocks, &native, &swapped), c.bits);
        EXPECT_EQ(native, c.native);
        EXPECT_EQ(swapped, c.swapped);
    }
}

TEST(ByteviewSearch, CaseFoldsOnlyTheLettersAToZ)
{
    const uint8 upper[] = {'A', 'B', 'C'}, mixed[] = {'a', 'B', 'c'}, accent[] = {0xE0, 'B', 'C'};
    const uint8 needle[] = {'a', 'b', 'c'}, grave[] = {0xC0, 'b', 'c'};
    EXPECT_TRUE(MatchesAt(upper, needle, 3, false));
    EXPECT_TRUE(MatchesAt(mixed, needle, 3, false));
    EXPECT_FALSE(MatchesAt(upper, needle, 3, true));
    EXPECT_FALSE(MatchesAt(accent, grave, 3, false));
}

// Every occurrence, found one after the other from each one's next byte,
// equals what grep reports of the same file; one needle crosses the end of
// the first chunk.
TEST(ByteviewSearch, EveryOccurrenceLikeGrepAcrossChunks)
{
    std::mt19937 random(7);
    std::vector<uint8> data(300000);
    for (uint8& b : data)
        b = uint8('a' + random() % 3);   // plenty of near misses
    const std::string needle = "cabbage";
    const std::vector<size_t> planted = {0, 65536 - 3, 131072, 299993};
    for (size_t at : planted)
        memcpy(&data[at], needle.data(), needle.size());
    const std::string path = verdan_test::root_path() + "/random.bin";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
    std::string grep = verdan_test::run_command("LC_ALL=C grep -obaF " + needle + " " + path + " | cut -d: -f1");
    std::vector<int64> expected;
    std::istringstream lines(grep);
    for (int64 at; lines >> at;)
        expected.push_back(at);
    ASSERT_GE(expected.size(), planted.size());

    auto read = [&](int64 position, uint8* into, size_t size) -> ssize_t {
        if (position >= int64(data.size()))
            return 0;
        size_t n = std::min(size, data.size() - size_t(position));
        memcpy(into, &data[size_t(position)], n);
        return ssize_t(n);
    };
    std::vector<int64> found;
    int64 from = 0;
    for (;;) {
        int64 at = Search(read, int64(data.size()), from, needle, true);
        ASSERT_GE(at, 0);
        if (!found.empty() && at <= found.back())
            break;   // wrapped round to the first again
        found.push_back(at);
        from = at + 1;
    }
    EXPECT_EQ(found, expected);
}

TEST(ByteviewSearch, WrapsOnceAndEndsWhereItBegan)
{
    std::vector<uint8> data(20 * 512, 'x');
    memcpy(&data[3 * 512 + 10], "here", 4);
    auto read = [&](int64 position, uint8* into, size_t size) -> ssize_t {
        if (position >= int64(data.size()))
            return 0;
        size_t n = std::min(size, data.size() - size_t(position));
        memcpy(into, &data[size_t(position)], n);
        return ssize_t(n);
    };
    int chunks = 0;
    auto progress = [&](int64) { return ++chunks > 1000; };
    // From block 10: wraps to the start and finds it in block 3.
    EXPECT_EQ(Search(read, int64(data.size()), 10 * 512, "here", false, progress), 3 * 512 + 10);
    // A match at the very start point is found after the wrap, last.
    EXPECT_EQ(Search(read, int64(data.size()), 3 * 512 + 10, "here", false, progress), 3 * 512 + 10);
    EXPECT_EQ(Search(read, int64(data.size()), 0, "nowhere", false, progress), -1);
    // A click stops it.
    EXPECT_EQ(Search(read, int64(data.size()), 3 * 512 + 11, "here", false, [](int64) { return true; }), -1);
    EXPECT_EQ(Search(read, 0, 0, "here", false), -1);
}

}   // namespace
