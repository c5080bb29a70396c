/*
 * Keeps bytes in a ring: puts write at the tail, reads advance the head, and both wrap by masking
 * with the capacity minus one. Equal indices mean empty, so a put that would make them meet grows
 * the storage first. Growing and block reads can move the content, so earlier pointers into it go
 * stale.
 */
#include "YByteQueue.h"

#include <cstdlib>
#include <cstring>

YByteQueue::YByteQueue()
    : fData(static_cast<uint8*>(malloc(1))),
      fCapacity(1),
      fTail(0),
      fHead(0)
{
}

YByteQueue::~YByteQueue()
{
    free(fData);
}

bool YByteQueue::Grow()
{
    // Past 2 GiB the doubled capacity would not fit in 32 bits.
    if (fCapacity >= 0x80000000u)
        return false;
    uint32 oldCapacity = fCapacity;
    uint8* grown = static_cast<uint8*>(realloc(fData, size_t(oldCapacity) * 2));
    // A failed realloc leaves the old block intact, so fData keeps it and the queued bytes
    // survive.
    if (grown == nullptr)
        return false;
    fData = grown;
    fCapacity = oldCapacity * 2;
    // With capacity 4, head 3 and tail 1, the byte at 0 goes to 4 and the tail becomes 5.
    if (fTail < fHead) {
        // The wrapped start moves behind the old end.
        memcpy(fData + oldCapacity, fData, fTail);
        fTail += oldCapacity;
    }
    return true;
}

bool YByteQueue::Put(uint8 byte)
{
    if (fData == nullptr)
        return false;
    uint32 next = (fTail + 1) & (fCapacity - 1);
    if (next == fHead) {
        if (!Grow())
            return false;
        next = (fTail + 1) & (fCapacity - 1);
    }
    fData[fTail] = byte;
    fTail = next;
    return true;
}

bool YByteQueue::Put(const uint8* bytes, uint32 count)
{
    if (fData == nullptr)
        return false;
    // Grow once for the whole stretch, then copy in at most two pieces; the
    // result is the same as putting the bytes one by one.
    while (Count() + uint64(count) > fCapacity - 1) {
        if (!Grow()) {
            // Store what fits, as the byte-by-byte form would.
            uint32 room = fCapacity - 1 - Count();
            for (uint32 i = 0; i < room; i++)
                Put(bytes[i]);
            return false;
        }
    }
    uint32 first = fCapacity - fTail;
    if (first > count)
        first = count;
    memcpy(fData + fTail, bytes, first);
    memcpy(fData, bytes + first, count - first);
    fTail = (fTail + count) & (fCapacity - 1);
    return true;
}

uint8* YByteQueue::ReadBlock(uint32 count)
{
    if (fData == nullptr)
        return nullptr;
    if (count > Count())
        count = Count();
    if (fTail < fHead) {
        // A tail of 0 still asks for one byte, since malloc(0) may return null, which would pass
        // for failure.
        uint8* aside = static_cast<uint8*>(malloc(fTail ? fTail : 1));
        if (aside == nullptr)
            return nullptr;
        memcpy(aside, fData, fTail);
        // With capacity 8, head 6 and tail 3, upper is 2: two bytes move to 0, three follow at 2,
        // and the tail becomes 5.
        uint32 upper = fCapacity - fHead;
        memmove(fData, fData + fHead, upper);
        memcpy(fData + upper, aside, fTail);
        free(aside);
        fTail += upper;
        fHead = 0;
    }
    uint8* block = fData + fHead;
    fHead = (fHead + count) & (fCapacity - 1);
    return block;
}

// Wrapped content is reported only up to the storage's end; skipping that stretch lets a second
// peek give the rest.
const uint8* YByteQueue::Peek(uint32* count) const
{
    if (fData == nullptr || fHead == fTail) {
        *count = 0;
        return fData;
    }
    *count = fTail >= fHead ? fTail - fHead : fCapacity - fHead;
    return fData + fHead;
}

void YByteQueue::Skip(uint32 count)
{
    if (count > Count())
        count = Count();
    fHead = (fHead + count) & (fCapacity - 1);
}

int32 YByteQueue::TakeLast()
{
    if (fData == nullptr || fHead == fTail)
        return -1;
    // At tail 0 the unsigned subtraction wraps and the mask gives the last index, 7 for capacity
    // 8.
    fTail = (fTail - 1) & (fCapacity - 1);
    return fData[fTail];
}
