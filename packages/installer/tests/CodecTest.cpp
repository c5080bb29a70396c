// The zlib codec against the standard zlib tools: pigz and Python's zlib.

#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "installer/Codec.h"
#include "installer/PackData.h"
#include "installer/Streams.h"
#include "TestSupport.h"

using namespace installer;
using namespace installer_test;

namespace {

// The generator is seeded explicitly, so the same size and seed give the same bytes on each run.
// Bytes 0 to 4095 are text-like, 4096 to 8191 random, and so on in turn.
std::string Bytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(size, '\0');
    // Half text-like, half random, so blocks both shrink and stay large.
    for (size_t i = 0; i < size; i++)
        s[i] = (i / 4096) % 2 == 0 ? "abcdefgh \n"[random() % 10] : (char)random();
    return s;
}

// Feeds the codec pieces of at most chunk bytes, the final one marked as last. With 8193 bytes and
// a chunk of 8192 that is a call with 8192 and one with 1. The loop tests at its end so that empty
// data still makes one call, which finishes the stream. A chunk of 0 would not advance.
std::string Compress(const std::string& data, size_t chunk)
{
    ZlCodec codec;
    MMallocIO out;
    EXPECT_EQ(codec.BeginCompress(), Y_OK);
    size_t at = 0;
    do {
        size_t length = std::min(chunk, data.size() - at);
        bool last = at + length == data.size();
        size_t taken = length;
        EXPECT_GE(codec.Compress(&out, &taken, data.data() + at, &last), 0);
        EXPECT_EQ(taken, length);
        at += length;
        if (last)
            break;
    } while (true);
    return std::string(out.Buffer() ? out.Buffer() : "", out.Length());
}

// A coded data block record value around zlib bytes.
std::string Block(const std::string& coded, int64 decoded, int32 codec = kZlibCodec)
{
    // The head is 20 big-endian bytes: coded length, decoded length, codec. A coded length of 300
    // ends in 01 2C, so byte 7 of the block is the lowest byte of that length.
    std::string b;
    auto be = [&](uint64 v, int n) {
        for (int i = n - 1; i >= 0; i--)
            b += (char)(v >> (8 * i));
    };
    be(coded.size(), 8);
    be((uint64)decoded, 8);
    be((uint32)codec, 4);
    return b + coded;
}

// Runs a block through the package reader, not the codec alone, so the head is parsed as well. The
// reporter passes codec errors to ShowAlert, where a test's AlertRecorder can count them. The
// spare byte in malloc is not part of the length the reader sees.
std::string Decode(const std::string& block, status_t* status)
{
    ZlCodec codec;
    codec.SetErrorReporter([](const char* m) { installer::ShowAlert(m); });
    PackData reader;
    reader.SetCodec(&codec);
    MMallocIO in(malloc(block.size() + 1), block.size(), true);
    memcpy(in.Buffer(), block.data(), block.size());
    MMallocIO out;
    *status = reader.ReadDataBlock(&out, &in, 0, nullptr);
    return std::string(out.Buffer() ? out.Buffer() : "", out.Length());
}

}   // namespace

// The sizes sit on, just below and just above multiples of 8192 and 16384, and the chunks include
// one that divides neither, so input pieces and boundaries meet in different ways.
TEST(ZlCodec, RoundTripsAtChunkEdges)
{
    for (size_t size : {0, 1, 8191, 8192, 8193, 16383, 16384, 16385, 32768, 100000}) {
        std::string data = Bytes(size, (unsigned)size);
        for (size_t chunk : {1000, 8192, 16384}) {
            status_t status;
            std::string decoded = Decode(Block(Compress(data, chunk), (int64)size), &status);
            EXPECT_EQ(status, Y_OK) << size << "/" << chunk;
            EXPECT_EQ(decoded, data) << size << "/" << chunk;
        }
    }
}

TEST(ZlCodec, BlocksDecodeWithPigz)
{
    ASSERT_TRUE(HaveProgram("pigz")) << "pigz is missing: install the Debian package pigz";
    // 70001 bytes make four full chunks of 16384 and a last one of 4465.
    for (size_t size : {0, 8192, 16384, 70001}) {
        std::string data = Bytes(size, 7);
        WriteFile(Home("z.zz"), Compress(data, 16384));
        int status = 0;
        std::string out = Shell("pigz -dz -c " + Home("z.zz"), &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, data) << size;
    }
}

TEST(ZlCodec, DecodesBlocksFromPigzAndPython)
{
    ASSERT_TRUE(HaveProgram("pigz")) << "pigz is missing: install the Debian package pigz";
    ASSERT_TRUE(HaveProgram("python3")) << "python3 is missing: install the Debian package python3";
    for (size_t size : {0, 16384, 50000}) {
        std::string data = Bytes(size, 11);
        WriteFile(Home("plain"), data);
        int status = 0;
        std::string fromPigz = Shell("pigz -z -c " + Home("plain"), &status);
        ASSERT_EQ(status, 0);
        std::string fromPython = Shell("python3 -c 'import sys,zlib; "
            "sys.stdout.buffer.write(zlib.compress(open(sys.argv[1],\"rb\").read(), 9))' "
            + Home("plain"), &status);
        ASSERT_EQ(status, 0);
        status_t result;
        EXPECT_EQ(Decode(Block(fromPigz, (int64)size), &result), data);
        EXPECT_EQ(result, Y_OK);
        EXPECT_EQ(Decode(Block(fromPython, (int64)size), &result), data);
        EXPECT_EQ(result, Y_OK);
    }
}

// The damage starts at byte 10, past the two byte zlib header, so the stream opens normally and
// fails while it is being decoded. Inverting guarantees that each of the 30 bytes really changes.
TEST(ZlCodec, CorruptStreamShowsDataErrorOnce)
{
    std::string data = Bytes(60000, 3);
    std::string coded = Compress(data, 16384);
    for (size_t i = 10; i < 40; i++)
        coded[i] = (char)~coded[i];
    AlertRecorder alerts;
    status_t status;
    Decode(Block(coded, (int64)data.size()), &status);
    EXPECT_LT(status, 0);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0], "Compression data error.");
}

// Block() takes the length of the shortened data, so the head is consistent and the failure comes
// from the stream ending early.
TEST(ZlCodec, TruncatedStreamFails)
{
    std::string data = Bytes(40000, 5);
    std::string coded = Compress(data, 16384);
    coded.resize(coded.size() / 2);
    AlertRecorder alerts;
    status_t status;
    Decode(Block(coded, (int64)data.size()), &status);
    EXPECT_LT(status, 0);
    EXPECT_EQ(alerts.texts.size(), 1u);
}

// Nothing starts a decompression before this call, so it must return -1 and raise no alert.
TEST(ZlCodec, DecompressWithoutBeginFailsQuietly)
{
    ZlCodec codec;
    AlertRecorder alerts;
    MMallocIO out;
    size_t length = 4;
    bool last = true;
    EXPECT_EQ(codec.Decompress(&out, &length, "abcd", &last), -1);
    EXPECT_TRUE(alerts.texts.empty());
}

// The status is Y_OK although nothing is written, so a caller that needs the data has to look at
// the output length too.
TEST(ZlCodec, StoredBlockUnderZlibIsSkippedByItsLength)
{
    // A stored block, then a record head: the reader must land on the head.
    std::string block = Block("plain bytes", 11, kStoredCodec) + "HEAD";
    ZlCodec codec;
    PackData reader;
    reader.SetCodec(&codec);
    MMallocIO in(malloc(block.size()), block.size(), true);
    memcpy(in.Buffer(), block.data(), block.size());
    MMallocIO out;
    EXPECT_EQ(reader.ReadDataBlock(&out, &in, 0, nullptr), Y_OK);
    EXPECT_EQ(out.Length(), 0u);
    char head[4];
    ASSERT_EQ(in.Read(head, 4), 4);
    EXPECT_EQ(std::string(head, 4), "HEAD");
}

TEST(ZlCodec, StoredLengthPastTheEndIsRefused)
{
    std::string coded = Compress("hello", 16384);
    std::string block = Block(coded, 5);
    // Byte 7 is the lowest byte of the coded length. Five letters compress to so few bytes that
    // adding 50 does not wrap it.
    block[7] = (char)(block[7] + 50);   // S larger than what is left
    status_t status;
    Decode(block, &status);
    EXPECT_LT(status, 0);
}

TEST(ZlCodec, BlockRunningToTheEnd)
{
    std::string data = Bytes(30000, 9);
    std::string block = Block(Compress(data, 16384), (int64)data.size());
    for (int i = 0; i < 8; i++)
        block[i] = (char)0xFF;   // S = -1: to the end of the input
    status_t status;
    EXPECT_EQ(Decode(block, &status), data);
    EXPECT_EQ(status, Y_OK);
}
