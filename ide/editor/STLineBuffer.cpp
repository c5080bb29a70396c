/*
 * Keeps an ordered list of line records, each with an offset and an origin, in a sequence of
 * blocks so that edits and shifts need not rewrite every record. A record's real values are its
 * stored ones plus its block's two deltas, so reads add the deltas and writes subtract them.
 * fFirst holds the index of each block's first record; insertion and removal rebuild it from the
 * affected area, and index lookups depend on it. Insertion and removal leave the values of other
 * records alone; moving those takes a separate shift call.
 */
#include "STLineBuffer.h"

#include <algorithm>
#include <stdexcept>

STLineBuffer::STLineBuffer()
{
    fBlocks.resize(1);
    fBlocks[0].lines.resize(2);
    fFirst.assign(1, 0);
    fCount = 2;
}

// Needs a non-negative index, which fFirst[0] == 0 then guarantees a block for. With fFirst {0, 5,
// 9}, index 7 stops at the 9, giving block 1 and position 2.
void STLineBuffer::Locate(int32 index, size_t* block, size_t* inBlock) const
{
    auto it = std::upper_bound(fFirst.begin(), fFirst.end(), index);
    size_t b = size_t(it - fFirst.begin()) - 1;
    *block = b;
    *inBlock = size_t(index - fFirst[b]);
}

// Entries of fFirst before fromBlock must already be right, since counting resumes from the
// preceding block.
void STLineBuffer::Renumber(size_t fromBlock)
{
    fFirst.resize(fBlocks.size());
    int32 first = fromBlock > 0 ? fFirst[fromBlock - 1] + int32(fBlocks[fromBlock - 1].lines.size()) : 0;
    for (size_t b = fromBlock; b < fBlocks.size(); ++b) {
        fFirst[b] = first;
        first += int32(fBlocks[b].lines.size());
    }
}

STLine STLineBuffer::ItemAt(int32 index) const
{
    index = std::clamp(index, 0, fCount - 1);
    size_t b, i;
    Locate(index, &b, &i);
    STLine line = fBlocks[b].lines[i];
    line.offset += fBlocks[b].offsetDelta;
    line.origin += fBlocks[b].originDelta;
    return line;
}

int32 STLineBuffer::OffsetAt(int32 index) const
{
    return ItemAt(index).offset;
}

float STLineBuffer::OriginAt(int32 index) const
{
    return ItemAt(index).origin;
}

void STLineBuffer::SetItem(int32 index, const STLine& line)
{
    // Unlike ItemAt, which clamps, a bad index throws here.
    if (index < 0 || index >= fCount)
        throw std::out_of_range("STLineBuffer::SetItem");
    size_t b, i;
    Locate(index, &b, &i);
    STLine stored = line;
    stored.offset -= fBlocks[b].offsetDelta;
    stored.origin -= fBlocks[b].originDelta;
    fBlocks[b].lines[i] = stored;
}

void STLineBuffer::InsertItem(int32 index, const STLine& line)
{
    index = std::clamp(index, 0, fCount);
    size_t b, i;
    if (index == fCount) {
        b = fBlocks.size() - 1;
        i = fBlocks[b].lines.size();
    } else {
        Locate(index, &b, &i);
    }
    Block& block = fBlocks[b];
    STLine stored = line;
    stored.offset -= block.offsetDelta;
    stored.origin -= block.originDelta;
    block.lines.insert(block.lines.begin() + long(i), stored);
    ++fCount;
    // The tail inherits both deltas because its records are copied in stored form. The insertion
    // into fBlocks may invalidate the block reference, so only the index b is used afterwards.
    if (block.lines.size() > 2 * kBlockSize) {
        Block tail;
        tail.offsetDelta = block.offsetDelta;
        tail.originDelta = block.originDelta;
        tail.lines.assign(block.lines.begin() + long(kBlockSize), block.lines.end());
        block.lines.resize(kBlockSize);
        fBlocks.insert(fBlocks.begin() + long(b) + 1, std::move(tail));
    }
    Renumber(b);
}

void STLineBuffer::RemoveItems(int32 index, int32 count)
{
    if (index < 0 || count <= 0 || index >= fCount)
        return;
    count = std::min(count, fCount - index);
    size_t b, i;
    Locate(index, &b, &i);
    size_t firstBlock = b;
    int32 left = count;
    // With blocks of 4, 4 and 4, removing 7 from index 2 takes 2 from the first, erases the second
    // and takes 1 from the third.
    while (left > 0) {
        Block& block = fBlocks[b];
        size_t n = std::min(size_t(left), block.lines.size() - i);
        block.lines.erase(block.lines.begin() + long(i), block.lines.begin() + long(i + n));
        left -= int32(n);
        // Erasing moves the next block into position b, so b stays put. One block is always kept,
        // even if empty; with several, none may be empty because the searches call front().
        if (block.lines.empty() && fBlocks.size() > 1) {
            fBlocks.erase(fBlocks.begin() + long(b));
        } else {
            ++b;
        }
        i = 0;
    }
    fCount -= count;
    // Removing whole blocks at the end can leave firstBlock past the last one.
    if (firstBlock >= fBlocks.size())
        firstBlock = fBlocks.size() - 1;
    Renumber(firstBlock > 0 ? firstBlock - 1 : 0);
}

void STLineBuffer::ShiftOffsets(int32 fromIndex, int32 delta)
{
    if (delta == 0 || fromIndex >= fCount)
        return;
    fromIndex = std::max(fromIndex, 0);
    size_t b, i;
    Locate(fromIndex, &b, &i);
    // Only the block containing fromIndex is changed record by record; later blocks move as a
    // whole through their delta.
    for (; i < fBlocks[b].lines.size(); ++i)
        fBlocks[b].lines[i].offset += delta;
    for (++b; b < fBlocks.size(); ++b)
        fBlocks[b].offsetDelta += delta;
}

void STLineBuffer::ShiftOrigins(int32 fromIndex, float delta)
{
    if (delta == 0 || fromIndex >= fCount)
        return;
    fromIndex = std::max(fromIndex, 0);
    size_t b, i;
    Locate(fromIndex, &b, &i);
    for (; i < fBlocks[b].lines.size(); ++i)
        fBlocks[b].lines[i].origin += delta;
    for (++b; b < fBlocks.size(); ++b)
        fBlocks[b].originDelta += delta;
}

// Relies on offsets that never decrease; among equal offsets the last index wins.
int32 STLineBuffer::IndexOfOffset(int32 offset) const
{
    // The last block whose first entry starts at or before offset, then the
    // last entry in it at or before offset.
    size_t lo = 0, hi = fBlocks.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (fBlocks[mid].lines.front().offset + fBlocks[mid].offsetDelta <= offset)
            lo = mid;
        else
            hi = mid;
    }
    const Block& block = fBlocks[lo];
    // With a delta of 10 and stored offsets 20 and 25, offset 33 becomes 23 and selects the first
    // record.
    int32 relative = offset - block.offsetDelta;
    auto it = std::upper_bound(block.lines.begin(), block.lines.end(), relative,
        [](int32 value, const STLine& line) { return value < line.offset; });
    int32 inBlock = int32(it - block.lines.begin()) - 1;
    // An offset before the first record, or an empty buffer, gives -1 here, which becomes 0.
    return std::max(fFirst[lo] + inBlock, 0);
}

// Same search over origins, which must also be in ascending order; a y beyond the last origin
// yields the last index.
int32 STLineBuffer::IndexOfOrigin(float y) const
{
    size_t lo = 0, hi = fBlocks.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (fBlocks[mid].lines.front().origin + fBlocks[mid].originDelta <= y)
            lo = mid;
        else
            hi = mid;
    }
    const Block& block = fBlocks[lo];
    float relative = y - block.originDelta;
    auto it = std::upper_bound(block.lines.begin(), block.lines.end(), relative,
        [](float value, const STLine& line) { return value < line.origin; });
    int32 inBlock = int32(it - block.lines.begin()) - 1;
    return std::max(fFirst[lo] + inBlock, 0);
}
