#pragma once
// A boundary-tag pool allocator over one region of memory (the file cache's
// shared area): 4-byte tags in front of every block (size in bits 2 to 31,
// bit 0 this block in use, bit 1 the block before it in use), free blocks on
// a circular doubly-linked list with their size repeated in their last word,
// fences of 0xFFFFFFFC at both ends of the region. Offsets, not pointers,
// link the free list, so the region may lie at any address. Every free-list
// operation checks the block it works on and stops the program with the
// broken invariant when the pool is corrupt.

#include "ground/Types.h"

#include <cstddef>

class PoolAlloc {
public:
    static constexpr uint32 kOverhead = 16;   // the smallest block

    PoolAlloc();
    // The whole region; false when it is too small (23 bytes or less).
    bool AddRegion(void* base, size_t size);
    void* Allocate(size_t size);
    void Free(void* block);
    // Checks every block of the region and the free list (tests).
    bool Check() const;
    size_t FreeBytes() const;

private:
    uint32& Tag(uint32 offset) const;
    uint32 Size(uint32 offset) const { return Tag(offset) & ~3u; }
    uint32& Next(uint32 offset) const;
    uint32& Prev(uint32 offset) const;
    void Link(uint32 offset);
    void Unlink(uint32 offset);
    bool InList(uint32 offset) const;
    void Fail(const char* what, int line) const;

    uint8* fBase;
    uint32 fSize;
    uint32 fRover;   // offset of a free block, or 0
    uint32 fHead;    // offset of the first free block, or 0
};
