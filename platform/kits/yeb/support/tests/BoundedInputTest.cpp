// Small hostile inputs must cost little: the largest single allocation a
// reader makes is bounded by the bytes it was given, and readers are linear
// in the counts the input chooses. The test program counts allocations by
// replacing operator new, so it is not built with the sanitizers.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../../app/src/AppInternal.h"
#include "../../interface/src/PictureFormat.h"
#include "Bitmap.h"
#include "DrawingContext.h"
#include "Picture.h"
#include "MessageFormat.h"
#include "YByteOrder.h"
#include "YMemoryIO.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

namespace {

std::atomic<size_t> gLargest {0};

void note(size_t size)
{
    size_t seen = gLargest.load(std::memory_order_relaxed);
    while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

// The largest allocation while `work` runs.
template <typename Work>
size_t largest_allocation(Work work)
{
    gLargest = 0;
    work();
    return gLargest.load();
}

}   // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// calloc too (bitmaps take their bits from it), on top of the C library's.
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    note(count * size);
    return __libc_calloc(count, size);
}

void* operator new(size_t size)
{
    note(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    note(size);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr size_t kMiB = 1024 * 1024;

// A flattened header that claims `total` bytes, followed by `extra` bytes.
std::vector<char> claiming_header(uint32 total, size_t extra)
{
    YMessage message('Hdr!');
    std::vector<char> bytes(message.FlattenedSize());
    EXPECT_EQ(message.Flatten(bytes.data(), bytes.size()), Y_OK);
    write_le32(bytes.data() + 8, total);
    bytes.resize(bytes.size() + extra, 'x');
    return bytes;
}

TEST(BoundedInput, StreamUnflattenAllocatesWhatTheStreamHolds)
{
    for (uint32 claim : {uint32(2000u * kMiB), uint32(kMiB * 200), uint32(4 * kMiB)}) {
        SCOPED_TRACE(claim);
        const std::vector<char> bytes = claiming_header(claim, 0);
        ASSERT_LE(bytes.size(), 100u);
        YMessage message;
        status_t status = Y_OK;
        const size_t largest = largest_allocation([&] {
            YMemoryIO stream(bytes.data(), bytes.size());
            status = message.Unflatten(&stream);
        });
        EXPECT_NE(status, Y_OK);
        EXPECT_LT(largest, kMiB) << "a " << bytes.size() << "-byte stream asked for " << largest << " bytes";
    }
}

TEST(BoundedInput, StreamUnflattenStillReadsLargeMessages)
{
    YMessage message('Big!');
    std::string big(3 * kMiB, 'b');
    ASSERT_EQ(message.AddData("big", Y_RAW_TYPE, big.data(), big.size()), Y_OK);
    std::vector<char> bytes(message.FlattenedSize());
    ASSERT_EQ(message.Flatten(bytes.data(), bytes.size()), Y_OK);
    YMemoryIO stream(bytes.data(), bytes.size());
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(&stream), Y_OK);
    const void* data;
    ssize_t size;
    ASSERT_EQ(copy.FindData("big", Y_RAW_TYPE, &data, &size), Y_OK);
    EXPECT_EQ(size, (ssize_t)big.size());
}

TEST(BoundedInput, FirstPiecesOfHugeMessagesHoldOnlyThemselves)
{
    using namespace app_internal;
    PortAssembler assembler;
    // Eight first pieces of one byte each, each announcing the largest size.
    const size_t largest = largest_allocation([&] {
        for (uint32 serial = 1; serial <= 8; serial++) {
            char piece[kChunkHeaderSize + 1] = {};
            write_le32(piece, 77);
            write_le32(piece + 4, serial);
            write_le32(piece + 8, (uint32)kMaxAssembledSize);
            write_le32(piece + 12, 0);
            size_t whole = 0;
            EXPECT_EQ(assembler.Add(kPortChunkCode, piece, sizeof piece, &whole), nullptr);
        }
    });
    EXPECT_LT(largest, kMiB);
    // Real pieces still make their message.
    std::string data(200000, 'p');
    const char* done = nullptr;
    size_t whole = 0;
    for (size_t offset = 0; offset < data.size(); offset += 60000) {
        size_t length = std::min<size_t>(60000, data.size() - offset);
        std::vector<char> piece(kChunkHeaderSize + length);
        write_le32(piece.data(), 78);
        write_le32(piece.data() + 4, 1);
        write_le32(piece.data() + 8, (uint32)data.size());
        write_le32(piece.data() + 12, (uint32)offset);
        memcpy(piece.data() + kChunkHeaderSize, data.data() + offset, length);
        done = assembler.Add(kPortChunkCode, piece.data(), piece.size(), &whole);
    }
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(std::string(done, whole), data);
}

// Many fields: adding, flattening, unflattening and finding each stay
// linear (quadratic work would take minutes here).
TEST(BoundedInput, ManyFieldsAreAddedAndFoundInLinearTime)
{
    constexpr int kFields = 200000;
    YMessage message('Many');
    for (int i = 0; i < kFields; i++)
        ASSERT_EQ(message.AddInt32(("f" + std::to_string(i)).c_str(), i), Y_OK);
    // A second value joins its own name, not a new field.
    ASSERT_EQ(message.AddInt32("f12345", -1), Y_OK);
    std::vector<char> bytes(message.FlattenedSize());
    ASSERT_EQ(message.Flatten(bytes.data(), bytes.size()), Y_OK);
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), Y_OK);
    EXPECT_EQ(copy.CountNames(Y_ANY_TYPE), kFields);
    for (int i = 0; i < kFields; i += 997) {
        int32 value = -7;
        ASSERT_EQ(copy.FindInt32(("f" + std::to_string(i)).c_str(), &value), Y_OK);
        EXPECT_EQ(value, i);
    }
    int32 second = 0;
    EXPECT_EQ(copy.FindInt32("f12345", 1, &second), Y_OK);
    EXPECT_EQ(second, -1);
    // Removing and renaming keep the look-ups right.
    EXPECT_EQ(copy.RemoveName("f10"), Y_OK);
    EXPECT_EQ(copy.Rename("f11", "eleven"), Y_OK);
    int32 value;
    EXPECT_NE(copy.FindInt32("f10", &value), Y_OK);
    EXPECT_NE(copy.FindInt32("f11", &value), Y_OK);
    EXPECT_EQ(copy.FindInt32("eleven", &value), Y_OK);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(copy.FindInt32("f199999", &value), Y_OK);
    EXPECT_EQ(value, 199999);
    // A duplicate name in flattened bytes is still refused.
    YMessage twice('Twic');
    for (int i = 0; i < 40; i++)
        twice.AddInt32(("n" + std::to_string(i)).c_str(), i);
    std::vector<char> flat(twice.FlattenedSize());
    ASSERT_EQ(twice.Flatten(flat.data(), flat.size()), Y_OK);
    std::string text(flat.begin(), flat.end());
    size_t at = text.find(std::string("n39\0", 4));
    ASSERT_NE(at, std::string::npos);
    flat[at + 2] = '8';   // "n38" twice
    YMessage refused;
    EXPECT_EQ(refused.Unflatten(flat.data(), flat.size()), Y_BAD_DATA);
}

// A picture's bitmap record whose bounds and row length promise far more
// than its bytes hold is refused before its bitmap is made.
TEST(BoundedInput, PictureBitmapRecordsAreCheckedAgainstTheirBytes)
{
    YBitmap sprite(YRect(0, 0, 1, 1), Y_RGB32);
    YBitmap scratch(YRect(0, 0, 9, 9), Y_RGB32);
    YPicture picture;
    {
        YDrawingContext recorder(&scratch);
        recorder.BeginPicture(&picture);
        recorder.DrawBitmap(&sprite, YPoint(1, 1));
        recorder.EndPicture();
    }
    std::vector<uint8> data = picture.Data();
    // Find the bitmap record.
    size_t at = 0;
    while (at + 6 <= data.size() && (data[at] | data[at + 1] << 8) != yeb::picture::kDrawBitmap)
        at += 6 + (data[at + 2] | data[at + 3] << 8 | data[at + 4] << 16 | uint32(data[at + 5]) << 24);
    ASSERT_LT(at + 6, data.size());
    auto putFloat = [&](size_t offset, float v) { memcpy(&data[offset], &v, 4); };
    const size_t bounds = at + 6 + 32;
    putFloat(bounds + 8, 19999);    // right
    putFloat(bounds + 12, 19999);   // bottom
    const uint32 rowBytes = 20000 * 4;
    memcpy(&data[bounds + 16 + 4], &rowBytes, 4);
    YPicture hostile;
    ASSERT_EQ(hostile.SetData(data.data(), data.size()), Y_OK);
    YBitmap target(YRect(0, 0, 9, 9), Y_RGB32);
    YDrawingContext c(&target);
    status_t status = Y_OK;
    const size_t largest = largest_allocation([&] { status = hostile.Play(&c); });
    EXPECT_EQ(status, Y_BAD_DATA);
    EXPECT_LT(largest, kMiB) << "a " << data.size() << "-byte picture asked for " << largest << " bytes";
    // The record as made still plays.
    EXPECT_EQ(picture.Play(&c), Y_OK);
}

// A deep state stack (each state with clipping of its own) plays in time
// linear in its depth (quadratic work would take minutes here).
TEST(BoundedInput, PicturesPlayLinearlyInTheirStateStackDepth)
{
    constexpr int kDepth = 60000;
    YBitmap scratch(YRect(0, 0, 63, 63), Y_RGB32);
    YPicture picture;
    {
        YDrawingContext recorder(&scratch);
        recorder.BeginPicture(&picture);
        for (int i = 0; i < kDepth; i++) {
            recorder.PushState();
            YRegion clip;
            clip.Set(YRect(i % 7, 0, 63, 63));
            recorder.ConstrainClippingRegion(&clip);
        }
        recorder.SetHighColor(10, 20, 30);
        recorder.FillRect(YRect(0, 0, 63, 63));
        for (int i = 0; i < kDepth; i++)
            recorder.PopState();
        recorder.FillRect(YRect(0, 0, 0, 0));
        recorder.EndPicture();
    }
    YBitmap target(YRect(0, 0, 63, 63), Y_RGB32);
    YDrawingContext c(&target);
    ASSERT_EQ(picture.Play(&c), Y_OK);
    // The deepest clipping was the intersection of all: from x = 6 on.
    const uint8* row = static_cast<const uint8*>(target.Bits());
    EXPECT_NE(row[4 * 5 + 0], 30);
    EXPECT_EQ(row[4 * 6 + 0], 30);
}

}   // namespace
