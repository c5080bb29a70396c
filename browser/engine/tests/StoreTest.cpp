// Stores, the ring buffer, the platform base and resources.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "image/Pixels.h"
#include "platform/Platform.h"
#include "resource/Consumer.h"
#include "resource/UResource.h"
#include "store/Store.h"
#include "url/URLParser.h"

namespace {

// Once the ring has been filled and 100 bytes read, the free space is at the start of the memory.
// The write pointer is back there, with the unread 4096 - 100 = 3996 bytes beginning 100 further
// on.
TEST(Buffer, OffersContiguousSpace)
{
    Buffer ring(4096);
    uint32_t n = 0;
    ring.GetWritePtr(&n);
    EXPECT_EQ(n, 4096u);
    ring.WriteDone(4096);
    ring.GetWritePtr(&n);
    EXPECT_EQ(n, 0u);
    ring.ReadDone(100);
    uint8_t* write = ring.GetWritePtr(&n);
    EXPECT_EQ(n, 100u);
    const uint8_t* read = ring.GetReadPtr(&n);
    EXPECT_EQ(n, 3996u);
    EXPECT_EQ(read, write + 100);
}

TEST(Buffer, RoundsToAPowerOfTwo)
{
    Buffer ring(3000);
    EXPECT_EQ(ring.Size(), 4096u);
}

// Bytes go in one at a time because GetWritePtr offers contiguous space, which can end at the edge
// of the ring before the text does. The fatal check leaves this helper only; the calling test
// carries on.
void Put(Buffer& ring, const std::string& bytes)
{
    for (char c : bytes) {
        uint32_t n = 0;
        uint8_t* p = ring.GetWritePtr(&n);
        ASSERT_GT(n, 0u);
        *p = uint8_t(c);
        ring.WriteDone(1);
    }
}

TEST(Buffer, LinesNeedAByteAfterTheirEnd)
{
    Buffer ring(16);
    char line[64];
    Put(ring, "abc\r");
    // A result of 1 means that no line is ready, 0 that one was delivered. After a CR the next
    // byte may be the LF that belongs to it, so the line is held back.
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 1);
    Put(ring, "\n");
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 0);
    EXPECT_STREQ(line, "abc");
    EXPECT_EQ(ring.Buffered(), 0u); // the tail is past the LF
    Put(ring, "d\n");
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 1); // the LF is the last byte
    // The unfinished "d" is still in the ring and would otherwise become the start of the next
    // line.
    ring.Reset();
    // Two LFs in a row are two line ends, so an empty line comes out between a and b. The Z is the
    // byte that lets the line before it be delivered.
    Put(ring, "a\n\nb\nZ");
    std::vector<std::string> lines;
    while (ring.GetLine(line, sizeof(line)) == 0)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
}

TEST(Buffer, LongLinesAreCutNotOverflowed)
{
    Buffer ring(64);
    Put(ring, std::string(40, 'q') + "\r\nnext");
    char line[8];
    // The buffer is filled first so that a missing terminator would show up in the string
    // comparison.
    memset(line, '#', sizeof(line));
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 0);
    EXPECT_STREQ(line, "qqqqqqq");
    uint32_t n = 0;
    const uint8_t* rest = ring.GetReadPtr(&n);
    // The 33 characters that did not fit are consumed with the line, so the next read starts at
    // the following one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest), n), "next");
}

TEST(Buffer, WrapsAround)
{
    Buffer ring(8);
    Put(ring, "123456");
    // Six bytes written and read move both positions to 6. Of the next seven, a and b take the
    // last two places and the LF lands at the start, so the first line crosses the edge.
    ring.ReadDone(6);
    Put(ring, "ab\ncd\nx");
    char line[16];
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 0);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(ring.GetLine(line, sizeof(line)), 0);
    EXPECT_STREQ(line, "cd");
}

TEST(BucketStore, ReadThroughGetData)
{
    BucketStore store;
    EXPECT_EQ(store.GetStatus(), kStoreIdle);
    // Write answers 0 for success, not the number of bytes taken.
    EXPECT_EQ(store.Write("hello", 5), 0);
    EXPECT_EQ(store.Write(" world", 6), 0);
    EXPECT_EQ(store.GetLength(), 11);
    char copy[16] = {};
    store.Read(copy, 5);
    EXPECT_EQ(copy[0], 0); // a bucket store is read only through GetData
    auto* data = static_cast<const char*>(store.GetData(6, 5));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(data, 5), "world");
    // Six bytes from offset 6 would end at 12, one past the length of 11. The request is refused
    // as a whole, not shortened.
    EXPECT_EQ(store.GetData(6, 6), nullptr);
    store.SetStatus(kStoreComplete);
    EXPECT_EQ(store.GetStatus(), kStoreComplete);
    // The string starts with a value so that the null afterwards shows GetURL has cleared it.
    CString url("x");
    store.GetURL(url);
    EXPECT_EQ(url.mStr, nullptr);
}

// A file-like store that counts how it is used.
class CountingStore : public Store {
public:
    explicit CountingStore(size_t size) : fData(size, 'f') {}
    int32_t Open(bool) override
    {
        opens++;
        return openResult;
    }
    int32_t GetLength() override { return int32_t(fData.size()); }
    int32_t SetPos(int32_t p) override
    {
        fPos = p;
        return 0;
    }
    // Counting the reads lets a test tell whether data was fetched from the file on request.
    int32_t Read(void* destination, int32_t count) override
    {
        reads++;
        memcpy(destination, fData.data() + fPos, size_t(count));
        return count;
    }
    std::string fData;
    int32_t fPos = 0;
    int opens = 0;
    int reads = 0;
    int32_t openResult = 0;
};

TEST(BufferedStore, LargeFileStaysAFile)
{
    // The plain pointer is kept to look at the counters; it is used only while the buffered store
    // is alive.
    auto* file = new CountingStore(40000);
    BufferedStore store(file);
    EXPECT_EQ(store.Open(true), 0);
    EXPECT_EQ(file->opens, 1);
    // The range is read from the file for this request, hence exactly one read, and the pointer is
    // given back through ReleaseData with the same length.
    const void* scratch = store.GetData(100, 50);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(file->reads, 1);
    EXPECT_EQ(static_cast<const char*>(scratch)[0], 'f');
    EXPECT_EQ(store.ReleaseData(scratch, 50), 0);
    EXPECT_EQ(store.GetStatus(), kStoreComplete);
}

TEST(BufferedStore, SmallFileIsPulledIntoMemory)
{
    BufferedStore store(new CountingStore(100));
    EXPECT_EQ(store.Open(true), 0);
    auto* a = static_cast<const char*>(store.GetData(0, 10));
    auto* b = static_cast<const char*>(store.GetData(10, 10));
    ASSERT_NE(a, nullptr);
    // Two requests giving neighbouring addresses means both point into one block in memory, not
    // into separate buffers.
    EXPECT_EQ(b, a + 10); // pointers into the copy
    EXPECT_EQ(store.SetPos(500), 0);
    // A position past the end is set back to the length, 100, and SetPos still reports success.
    EXPECT_EQ(store.GetPos(), 100);
    store.SetPos(95);
    char out[10] = {};
    // Five bytes remain after position 95. A read of ten fills those five and still answers 0, so
    // the result does not tell how much was delivered.
    EXPECT_EQ(store.Read(out, 10), 0);
    EXPECT_EQ(std::string(out, 5), "fffff");
}

TEST(BufferedStore, FailedReadHandsOutNothing)
{
    auto* file = new CountingStore(100);
    file->openResult = -1;
    BufferedStore store(file);
    EXPECT_EQ(store.Open(true), -1);
    // After a failed open the caller gets null instead of a pointer to bytes that were not read.
    EXPECT_EQ(store.GetData(0, 10), nullptr);
}

// The lock is a recursive mutex, so one thread may take it repeatedly but must release it as many
// times, and from that same thread.
class ThreadedPlatform : public Platform {
public:
    void ResLock(bool lock) override
    {
        if (lock)
            fLock.lock();
        else
            fLock.unlock();
    }
    std::recursive_mutex fLock;
};

TEST(Platform, BaseImplementsNothing)
{
    Platform platform;
    EXPECT_EQ(platform.NewDrawPort(), nullptr);
    EXPECT_EQ(platform.NewRegion(), nullptr);
    EXPECT_EQ(platform.NewPixels(8), nullptr);
    EXPECT_EQ(platform.CreateInput(8, false), nullptr);
    EXPECT_FALSE(platform.DebugDraw());
    URLParser url;
    url.SetURL("http://h/");
    EXPECT_EQ(platform.ReadFromNet(url, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(platform.ReadFromDisk(url, nullptr, nullptr), nullptr);
    EXPECT_EQ(platform.ReadFromResource(url, nullptr, nullptr), nullptr);
    EXPECT_EQ(platform.ReadCacheData("LB-1"), nullptr);
    CString name;
    // Unlike the calls above, this one has a working base version: it gives a name of "LB-"
    // followed by a number.
    platform.NewCacheName(name);
    EXPECT_EQ(strncmp(name.mStr, "LB-", 3), 0);
    EXPECT_TRUE(isdigit(name.mStr[3]));
}

TEST(Platform, ResLockIsRecursive)
{
    ThreadedPlatform platform;
    platform.ResLock(true);
    platform.ResLock(true);
    std::atomic<bool> got{false};
    // The other thread has to wait until the two locks taken above are both released. The flag is
    // atomic because both threads use it.
    std::thread other([&] {
        platform.ResLock(true);
        got = true;
        platform.ResLock(false);
    });
    platform.ResLock(false);
    // This holds however the threads are scheduled, since the flag cannot be set while the lock is
    // held here. The check after the join shows that the second release did let the other thread
    // in.
    EXPECT_FALSE(got.load()); // still held once
    platform.ResLock(false);
    other.join();
    EXPECT_TRUE(got.load());
}

TEST(Pixels, RowsMasksAndDirtyRects)
{
    Pixels p;
    ASSERT_TRUE(p.Create(5, 3, 8));
    // Rows are padded to a multiple of four bytes: 5 pixels of one byte take 8, while 5 of four
    // bytes take 20 and need no padding.
    EXPECT_EQ(p.BytesPerRow(), 8);
    Pixels q;
    ASSERT_TRUE(q.Create(5, 3, 32));
    EXPECT_EQ(q.BytesPerRow(), 20);
    Pixels t;
    t.SetTransparentIndex(7); // before the size is known
    ASSERT_TRUE(t.Create(10, 2, 8));
    uint8_t* row = t.GetRow(1);
    const uint8_t values[10] = {7, 0, 7, 0, 0, 0, 0, 0, 7, 7};
    memcpy(row, values, 10);
    // The mask is made from the finished row, so this follows the copy. Indexes 0 and 2 set 0x80
    // and 0x20, giving 0xA0, and 8 and 9 give 0xC0. A mask row has two bytes, so those of row 1
    // are at 2 and 3.
    t.EndRow(1);
    EXPECT_EQ(t.MaskBytesPerRow(), 2);
    EXPECT_EQ(t.Mask()[2], 0xA0);
    EXPECT_EQ(t.Mask()[3], 0xC0);
    EXPECT_EQ(t.TransparentCount(), 4);
    OrdRect dirty;
    EXPECT_TRUE(t.TakeDirtyRect(&dirty));
    EXPECT_EQ(dirty.top, 1);
    // Taking the rectangle also clears it, so a second call has nothing to report.
    EXPECT_FALSE(t.TakeDirtyRect(&dirty));
    EXPECT_EQ(t.GetRow(2), nullptr);
    EXPECT_FALSE(Pixels().Create(70000, 70000, 8)); // over the cap
}

TEST(Resource, ConsumerTakesChunks)
{
    std::string body(40000, 'r');
    std::unique_ptr<UResource> resource(NewUResourceFromData(body.data(), int32_t(body.size()), "http://h/a#frag", "text/plain"));
    ASSERT_NE(resource, nullptr);
    EXPECT_STREQ(resource->GetURL(), "http://h/a");
    EXPECT_STREQ(resource->GetFragment(), "frag");
    EXPECT_EQ(resource->GetStatus(), kStoreComplete);
    struct Counter : Consumer {
        // Returning the full count tells the caller that the whole chunk was taken.
        int32_t Write(const uint8_t*, int32_t count) override
        {
            calls.push_back(count);
            return count;
        }
        std::vector<int32_t> calls;
    } consumer;
    consumer.SetResource(resource.get());
    int32_t consumed = 0, expected = 0;
    // The resource is complete, but the consumer reports idle until it has taken the bytes itself.
    EXPECT_EQ(consumer.GetProgress(&consumed, &expected), kStoreIdle); // bytes not yet consumed
    int turns = 0;
    // The turn limit keeps a consumer that does not finish from hanging the test. The chunks are
    // at most 16384 bytes, so 40000 comes as two full ones and 7232.
    while (!consumer.IsComplete() && turns++ < 10)
        consumer.Consume();
    EXPECT_EQ(consumer.calls, (std::vector<int32_t>{16384, 16384, 7232}));
    EXPECT_EQ(consumer.GetProgress(&consumed, &expected), kStoreComplete);
    EXPECT_EQ(consumed, 40000);
}

} // namespace
