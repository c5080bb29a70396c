/*
 * Hands out memory from one region supplied by the caller, addressed by 32-bit offsets from its
 * base. A block starts with a tag that holds its size, a multiple of 8, and two flags in the low
 * bits; a free block also carries list links and a copy of its size in its last word. Allocate
 * searches the circular free list and splits what it finds, and Free merges neighbours. AddRegion
 * has to come first; until then Allocate returns null.
 */
#include "PoolAlloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32 kInUse = 1;
constexpr uint32 kPrevInUse = 2;
// Both flag bits are clear here, so a fence would pass for a free block; compare a neighbour's tag
// with kFence before testing or changing its flags.
constexpr uint32 kFence = 0xFFFFFFFC;

}  // namespace

PoolAlloc::PoolAlloc() : fBase(nullptr), fSize(0), fRover(0), fHead(0) {}

void PoolAlloc::Fail(const char* what, int line) const
{
    std::fprintf(stderr, "pool_alloc:%d: %s\n", line, what);
    std::abort();
}

uint32& PoolAlloc::Tag(uint32 offset) const
{
    return *reinterpret_cast<uint32*>(fBase + offset);
}

uint32& PoolAlloc::Next(uint32 offset) const
{
    return *reinterpret_cast<uint32*>(fBase + offset + 4);
}

uint32& PoolAlloc::Prev(uint32 offset) const
{
    return *reinterpret_cast<uint32*>(fBase + offset + 8);
}

bool PoolAlloc::AddRegion(void* base, size_t size)
{
    size &= ~size_t(7);
    if (size <= 23 || size > 0x7FFFFFF0)
        return false;
    fBase = static_cast<uint8*>(base);
    fSize = uint32(size);
    // Fence, one free block, fence. Blocks start at offset 4 and 8-byte
    // steps keep sizes multiples of 8.
    Tag(0) = kFence;
    Tag(fSize - 4) = kFence;
    // A 64-byte region has fences at 0 and 60 and one block of 56 bytes at offset 4.
    const uint32 blockSize = fSize - 8;
    if (blockSize < kOverhead)
        Fail("size >= block_overhead", 707);
    Tag(4) = blockSize | kPrevInUse;   // the fence before counts as used
    *reinterpret_cast<uint32*>(fBase + 4 + blockSize - 4) = blockSize;
    // Offset 0 holds a fence, so 0 can stand for "no block".
    fHead = 0;
    Link(4);
    fRover = 4;
    return true;
}

bool PoolAlloc::InList(uint32 offset) const
{
    if (fHead == 0)
        return false;
    uint32 at = fHead;
    do {
        if (at == offset)
            return true;
        at = Next(at);
    } while (at != fHead);
    return false;
}

void PoolAlloc::Link(uint32 offset)
{
    if ((Tag(offset) & kInUse) != 0 || InList(offset))
        Fail("block_ok(free_list, block, !block_used | !block_in_list)", 726);
    if (fHead == 0) {
        fHead = offset;
        Next(offset) = Prev(offset) = offset;
        return;
    }
    // Appended before the head (at the end of the list).
    const uint32 last = Prev(fHead);
    Next(last) = offset;
    Prev(offset) = last;
    Next(offset) = fHead;
    Prev(fHead) = offset;
}

void PoolAlloc::Unlink(uint32 offset)
{
    if ((Tag(offset) & kInUse) != 0 || !InList(offset))
        Fail("block_ok(free_list, block, !block_used | block_in_list)", 748);
    if (Next(offset) == offset) {
        fHead = 0;
    } else {
        Next(Prev(offset)) = Next(offset);
        Prev(Next(offset)) = Prev(offset);
        if (fHead == offset)
            fHead = Next(offset);
    }
    // A rover left on a removed block would start the next search outside the list.
    if (fRover == offset)
        fRover = fHead;
}

void* PoolAlloc::Allocate(size_t n)
{
    if (fBase == nullptr || n == 0 || n > 0xFFFFFFF4u)
        return nullptr;
    // Adds 4 bytes for the tag and rounds up to 8: 20 gives 24, 21 gives 32. The limit above keeps
    // the sum within 32 bits: 0xFFFFFFF4 + 11 = 0xFFFFFFFF.
    uint32 size = uint32((n + 4 + 7) & ~size_t(7));
    if (size < kOverhead)
        size = kOverhead;
    if (fHead == 0)
        return nullptr;
    uint32 start = fRover != 0 ? fRover : fHead;
    uint32 at = start;
    bool found = false;
    do {
        if (Size(at) >= size) {
            found = true;
            break;
        }
        at = Next(at);
    } while (at != start);
    if (!found)
        return nullptr;
    Unlink(at);
    // This is 0 if the list is now empty; the next search then starts at fHead.
    fRover = fHead;
    const uint32 blockSize = Size(at);
    const uint32 rest = blockSize - size;
    uint32 next = at + blockSize;
    // A rest too small to be a block stays with the allocation.
    if (rest >= kOverhead) {
        Tag(at) = size | (Tag(at) & kPrevInUse);
        const uint32 remainder = at + size;
        uint32 remainderSize = rest;
        // A free block after it joins the remainder.
        if (Tag(next) != kFence && (Tag(next) & kInUse) == 0) {
            const uint32 nextSize = Size(next);
            Unlink(next);
            remainderSize += nextSize;
            next += nextSize;
        }
        Tag(remainder) = remainderSize;   // the block before it is free here, taken below
        *reinterpret_cast<uint32*>(fBase + remainder + remainderSize - 4) = remainderSize;
        if (Tag(next) != kFence)
            Tag(next) &= ~kPrevInUse;
        Link(remainder);
        // The remainder now follows the allocated block, so its tag is the one that gets
        // kPrevInUse below.
        next = remainder;
    }
    Tag(at) |= kInUse;
    if (Tag(next) != kFence)
        Tag(next) |= kPrevInUse;
    return fBase + at + 4;
}

void PoolAlloc::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    uint32 at = uint32(static_cast<uint8*>(pointer) - fBase) - 4;
    if (at < 4 || at >= fSize || (Tag(at) & kInUse) == 0 || InList(at))
        Fail("block_ok(free_list, block, block_used | !block_in_list)", 659);
    uint32 size = Size(at);
    Tag(at) &= ~kInUse;
    uint32 next = at + size;
    if (Tag(next) != kFence)
        Tag(next) &= ~kPrevInUse;
    // Merge with the following block, then with the preceding one.
    if (Tag(next) != kFence && (Tag(next) & kInUse) == 0) {
        Unlink(next);
        size += Size(next);
    }
    if ((Tag(at) & kPrevInUse) == 0) {
        // With kPrevInUse clear, the word before this tag is the free neighbour's size copy: a
        // free block of 24 at offset 4 keeps it at 24, where the block at 28 looks.
        const uint32 prevSize = *reinterpret_cast<uint32*>(fBase + at - 4);
        if (prevSize != kFence && prevSize >= kOverhead && prevSize <= at) {
            const uint32 prev = at - prevSize;
            Unlink(prev);
            size += prevSize;
            at = prev;
        }
    }
    // After a merge backwards, at is the previous block, so the flag kept is that block's own.
    Tag(at) = size | (Tag(at) & kPrevInUse);
    *reinterpret_cast<uint32*>(fBase + at + size - 4) = size;
    Link(at);
}

bool PoolAlloc::Check() const
{
    if (fBase == nullptr)
        return true;
    uint32 at = 4;
    bool prevUsed = true;
    // Steps from tag to tag by size and has to land exactly on the closing fence. Flags, size
    // copies and list membership must agree on the way.
    while (at < fSize - 4) {
        const uint32 tag = Tag(at);
        const uint32 size = tag & ~3u;
        if (size < kOverhead || at + size > fSize - 4)
            return false;
        if (((tag & kPrevInUse) != 0) != prevUsed)
            return false;
        const bool used = (tag & kInUse) != 0;
        if (!used) {
            if (*reinterpret_cast<const uint32*>(fBase + at + size - 4) != size || !InList(at))
                return false;
        } else if (InList(at)) {
            return false;
        }
        prevUsed = used;
        at += size;
    }
    return at == fSize - 4;
}

size_t PoolAlloc::FreeBytes() const
{
    size_t total = 0;
    if (fHead == 0)
        return 0;
    uint32 at = fHead;
    do {
        // Counts whole blocks, tags included, so a request for the full total can't succeed.
        total += Size(at);
        at = Next(at);
    } while (at != fHead);
    return total;
}
