#pragma once
// An array of entries sorted by a byte offset (the display lines, the style
// runs), kept in blocks, each with an offset (and, for entries that have one,
// an origin) added to all of its entries: an edit shifts the entries after it
// by touching the entries of one block and every later block's deltas, and
// inserting or removing an entry moves the entries of one block, not every
// entry after it.

#include <ground/Types.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

template <typename T>
class STBlockedArray {
public:
    static constexpr bool kHasOrigin = requires(T entry) { entry.origin; };

    STBlockedArray()
    {
        fBlocks.resize(1);
        fFirst.assign(1, 0);
    }

    int32 CountItems() const { return fCount; }

    // The entry at index (clamped to the entries there are; none: a blank one).
    T ItemAt(int32 index) const
    {
        if (fCount == 0)
            return T{};
        index = std::clamp(index, 0, fCount - 1);
        size_t b, i;
        Locate(index, &b, &i);
        return Absolute(fBlocks[b], fBlocks[b].items[i]);
    }
    T operator[](int32 index) const { return ItemAt(index); }
    int32 OffsetAt(int32 index) const { return ItemAt(index).offset; }

    void SetItem(int32 index, const T& entry)
    {
        if (index < 0 || index >= fCount)
            throw std::out_of_range("STBlockedArray::SetItem");
        size_t b, i;
        Locate(index, &b, &i);
        fBlocks[b].items[i] = Relative(fBlocks[b], entry);
    }

    void InsertItem(int32 index, const T& entry)
    {
        index = std::clamp(index, 0, fCount);
        size_t b, i;
        if (index == fCount) {
            b = fBlocks.size() - 1;
            i = fBlocks[b].items.size();
        } else {
            Locate(index, &b, &i);
        }
        Block& block = fBlocks[b];
        block.items.insert(block.items.begin() + long(i), Relative(block, entry));
        ++fCount;
        if (block.items.size() > 2 * kBlockSize) {
            Block tail;
            tail.offsetDelta = block.offsetDelta;
            tail.originDelta = block.originDelta;
            tail.items.assign(block.items.begin() + long(kBlockSize), block.items.end());
            block.items.resize(kBlockSize);
            fBlocks.insert(fBlocks.begin() + long(b) + 1, std::move(tail));
        }
        Renumber(b);
    }

    void RemoveItems(int32 index, int32 count)
    {
        if (index < 0 || count <= 0 || index >= fCount)
            return;
        count = std::min(count, fCount - index);
        size_t b, i;
        Locate(index, &b, &i);
        size_t firstBlock = b;
        int32 left = count;
        while (left > 0) {
            Block& block = fBlocks[b];
            size_t n = std::min(size_t(left), block.items.size() - i);
            block.items.erase(block.items.begin() + long(i), block.items.begin() + long(i + n));
            left -= int32(n);
            if (block.items.empty() && fBlocks.size() > 1)
                fBlocks.erase(fBlocks.begin() + long(b));
            else
                ++b;
            i = 0;
        }
        fCount -= count;
        if (firstBlock >= fBlocks.size())
            firstBlock = fBlocks.size() - 1;
        // A block left small joins the next one, so that removals never
        // leave more blocks than the entries need.
        if (firstBlock + 1 < fBlocks.size() && fBlocks[firstBlock].items.size() < kBlockSize / 4
            && fBlocks[firstBlock].items.size() + fBlocks[firstBlock + 1].items.size() <= 2 * kBlockSize) {
            Block& block = fBlocks[firstBlock];
            for (const T& entry : fBlocks[firstBlock + 1].items)
                block.items.push_back(Relative(block, Absolute(fBlocks[firstBlock + 1], entry)));
            fBlocks.erase(fBlocks.begin() + long(firstBlock) + 1);
        }
        Renumber(firstBlock > 0 ? firstBlock - 1 : 0);
    }

    // Adds delta to the offsets of the entries from index on.
    void ShiftOffsets(int32 fromIndex, int32 delta) { Shift(fromIndex, delta, &T::offset, &Block::offsetDelta); }

    // Adds delta to the origins of the entries from index on.
    void ShiftOrigins(int32 fromIndex, float delta)
        requires kHasOrigin
    {
        Shift(fromIndex, delta, &T::origin, &Block::originDelta);
    }

    // The last entry whose offset is at or before offset (0 when none).
    int32 IndexOfOffset(int32 offset) const { return LastAtOrBefore(offset, &T::offset, &Block::offsetDelta); }

    // The last entry whose origin is at or before y (0 when none).
    int32 IndexOfOrigin(float y) const
        requires kHasOrigin
    {
        return LastAtOrBefore(y, &T::origin, &Block::originDelta);
    }

    // Every entry, in order.
    std::vector<T> Items() const
    {
        std::vector<T> all;
        all.reserve(size_t(fCount));
        for (const Block& block : fBlocks) {
            for (const T& entry : block.items)
                all.push_back(Absolute(block, entry));
        }
        return all;
    }

private:
    static constexpr size_t kBlockSize = 512;

    struct Block {
        std::vector<T> items;   // stored relative to the deltas below
        int32 offsetDelta = 0;
        float originDelta = 0;
    };

    static T Absolute(const Block& block, T entry)
    {
        entry.offset += block.offsetDelta;
        if constexpr (kHasOrigin)
            entry.origin += block.originDelta;
        return entry;
    }
    static T Relative(const Block& block, T entry)
    {
        entry.offset -= block.offsetDelta;
        if constexpr (kHasOrigin)
            entry.origin -= block.originDelta;
        return entry;
    }

    template <typename V>
    void Shift(int32 fromIndex, V delta, V T::*field, V Block::*blockDelta)
    {
        if (delta == 0 || fromIndex >= fCount)
            return;
        fromIndex = std::max(fromIndex, 0);
        size_t b, i;
        Locate(fromIndex, &b, &i);
        for (; i < fBlocks[b].items.size(); ++i)
            fBlocks[b].items[i].*field += delta;
        for (++b; b < fBlocks.size(); ++b)
            fBlocks[b].*blockDelta += delta;
    }

    // The last block whose first entry is at or before value, then the last
    // entry in it at or before value.
    template <typename V>
    int32 LastAtOrBefore(V value, V T::*field, V Block::*blockDelta) const
    {
        if (fCount == 0)
            return 0;
        size_t lo = 0, hi = fBlocks.size();
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (fBlocks[mid].items.front().*field + fBlocks[mid].*blockDelta <= value)
                lo = mid;
            else
                hi = mid;
        }
        const Block& block = fBlocks[lo];
        V relative = value - block.*blockDelta;
        auto it = std::upper_bound(block.items.begin(), block.items.end(), relative,
            [field](V v, const T& entry) { return v < entry.*field; });
        int32 inBlock = int32(it - block.items.begin()) - 1;
        return std::max(fFirst[lo] + inBlock, 0);
    }

    // Block and position inside it of a global index.
    void Locate(int32 index, size_t* block, size_t* inBlock) const
    {
        auto it = std::upper_bound(fFirst.begin(), fFirst.end(), index);
        size_t b = size_t(it - fFirst.begin()) - 1;
        *block = b;
        *inBlock = size_t(index - fFirst[b]);
    }

    void Renumber(size_t fromBlock)
    {
        fFirst.resize(fBlocks.size());
        int32 first = fromBlock > 0 ? fFirst[fromBlock - 1] + int32(fBlocks[fromBlock - 1].items.size()) : 0;
        for (size_t b = fromBlock; b < fBlocks.size(); ++b) {
            fFirst[b] = first;
            first += int32(fBlocks[b].items.size());
        }
    }

    std::vector<Block> fBlocks;
    std::vector<int32> fFirst;   // global index of each block's first entry
    int32 fCount = 0;
};
