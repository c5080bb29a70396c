#include "FlightPool.h"

#include "ground/Kernel.h"

#include <cstdlib>
#include <new>

void (*FlPool::gInternalError)(const char*) = [](const char* message) { debugger(message); };

namespace {

size_t round4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// Blocks keep their headers' real pointers aligned: sizes in steps of 8 (the
// platform's 4 would misalign them).
size_t round_block(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// The header in the pool: int32 size and two links, kept as a record of its
// own size (wider than the 12 bytes of 32-bit links).
constexpr size_t kHeader = sizeof(int32_t) + 4 + 2 * sizeof(void*);

}   // namespace

FlPool::FlPool()
    : fBase(static_cast<uint8_t*>(malloc(kSize))),
      fMark(fBase),
      fLowest(nullptr)
{
    if (fBase == nullptr)
        throw std::bad_alloc();
    Header* sentinel = reinterpret_cast<Header*>(fBase + kSize - kHeader);
    sentinel->size = 0;
    sentinel->down = nullptr;
    sentinel->up = nullptr;
    fLowest = reinterpret_cast<uint8_t*>(sentinel);
}

FlPool::~FlPool()
{
    free(fBase);
}

void FlPool::Fail() const
{
    gInternalError("Erreur");
}

FlPool::Header* FlPool::Sentinel() const
{
    return reinterpret_cast<Header*>(fBase + kSize - kHeader);
}

bool FlPool::Check() const
{
    const Header* h = reinterpret_cast<const Header*>(fLowest);
    const Header* previous = nullptr;
    while (h != nullptr) {
        if (reinterpret_cast<const uint8_t*>(h) < fBase || reinterpret_cast<const uint8_t*>(h) >= fBase + kSize)
            return false;
        if (h->down != previous)
            return false;
        if (h == Sentinel())
            return h->size == 0 && h->up == nullptr;
        int32_t size = h->size < 0 ? -h->size : h->size;
        if (size < 1 || size > kMaxBlock)
            return false;
        const Header* next = reinterpret_cast<const Header*>(reinterpret_cast<const uint8_t*>(h) + kHeader + size_t(size));
        if (h->up != next)
            return false;
        previous = h;
        h = h->up;
    }
    return false;
}

void FlPool::Validate() const
{
    if (!Check())
        Fail();
}

void* FlPool::MarkAllocate(size_t n)
{
    uint8_t* p = fMark;
    if (n > kSize || fMark + round4(n) > fLowest) {
        Fail();
        return nullptr;
    }
    fMark += round4(n);
    return p;
}

void FlPool::MarkRelease(void* pointer)
{
    uint8_t* p = static_cast<uint8_t*>(pointer);
    if (p < fBase || p >= fLowest) {
        Fail();
        return;
    }
    if (p < fMark)
        fMark = p;
}

void* FlPool::BlockAllocate(int32_t n)
{
    Validate();
    if (n < 1 || n > kMaxBlock) {
        Fail();
        return nullptr;
    }
    int32_t size = int32_t(round_block(size_t(n)));
    // From the end of the pool: an exact fit at once, else the free block
    // that leaves the largest remainder.
    Header* chosen = nullptr;
    for (Header* h = Sentinel()->down; h != nullptr; h = h->down) {
        if (h->size >= 0 || -h->size < size)
            continue;
        if (-h->size == size) {
            chosen = h;
            break;
        }
        if (chosen == nullptr || -h->size > -chosen->size)
            chosen = h;
    }
    if (chosen != nullptr && -chosen->size != size && -chosen->size - size < 40)
        chosen = nullptr;
    if (chosen == nullptr) {
        // A fresh block below the heap's lowest block.
        uint8_t* at = fLowest - kHeader - size_t(size);
        if (at < fMark) {
            Fail();
            return nullptr;
        }
        Header* h = reinterpret_cast<Header*>(at);
        Header* lowest = reinterpret_cast<Header*>(fLowest);
        h->size = size;
        h->down = nullptr;
        h->up = lowest;
        lowest->down = h;
        fLowest = at;
        Validate();
        return at + kHeader;
    }
    int32_t total = -chosen->size;
    if (total > size + int32_t(kHeader)) {
        // Split: the used part, then a free remainder above it.
        Header* rest = reinterpret_cast<Header*>(reinterpret_cast<uint8_t*>(chosen) + kHeader + size_t(size));
        rest->size = -(total - size - int32_t(kHeader));
        rest->down = chosen;
        rest->up = chosen->up;
        chosen->up->down = rest;
        chosen->up = rest;
        chosen->size = size;
    } else {
        chosen->size = total;
    }
    Validate();
    return reinterpret_cast<uint8_t*>(chosen) + kHeader;
}

void FlPool::BlockFree(void* pointer)
{
    Validate();
    Header* h = reinterpret_cast<Header*>(static_cast<uint8_t*>(pointer) - kHeader);
    if (reinterpret_cast<uint8_t*>(h) < fLowest || h >= Sentinel() || h->size < 1 || h->size > kMaxBlock) {
        Fail();
        return;
    }
    h->size = -h->size;
    // Merge with a free neighbour above, then below.
    Header* up = h->up;
    if (up != Sentinel() && up->size < 0) {
        h->size -= -up->size + int32_t(kHeader);
        h->up = up->up;
        up->up->down = h;
    }
    Header* down = h->down;
    if (down != nullptr && down->size < 0) {
        down->size -= -h->size + int32_t(kHeader);
        down->up = h->up;
        h->up->down = down;
        h = down;
    }
    // Free blocks at the bottom of the heap go back to the pool.
    while (reinterpret_cast<uint8_t*>(h) == fLowest && h->size < 0) {
        Header* next = h->up;
        next->down = nullptr;
        fLowest = reinterpret_cast<uint8_t*>(next);
        h = next;
    }
    Validate();
}
