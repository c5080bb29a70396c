/*
 * Stores and edits the text as a row of gap buffers and hands out its bytes as contiguous pieces.
 * An edit finds its chunk by the start offsets, moves that chunk's gap to the place and then
 * adjusts the starts of the chunks after it. Readers go through the same lookup, which remembers
 * the chunk it found last. There is at least one chunk at all times, even for an empty text, and
 * the lookups rely on that.
 */
#include "STTextBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

char* Reallocate(char* buffer, size_t size)
{
    // A size of 0 is asked for as 1 byte, because realloc may answer null for 0 and that would be
    // taken for a failed allocation.
    char* result = static_cast<char*>(std::realloc(buffer, size > 0 ? size : 1));
    if (result == nullptr)
        throw std::bad_alloc();
    return result;
}

} // namespace

STTextBuffer::STTextBuffer()
{
    Chunk chunk;
    chunk.buffer = Reallocate(nullptr, kExtraCount);
    chunk.bufferCount = kExtraCount;
    chunk.gapCount = kExtraCount;
    fChunks.push_back(chunk);
    fStarts.push_back(0);
    fScratch = Reallocate(nullptr, 0);
}

STTextBuffer::~STTextBuffer()
{
    for (Chunk& chunk : fChunks)
        std::free(chunk.buffer);
    std::free(fScratch);
}

void STTextBuffer::MoveGapTo(Chunk& chunk, int32 offset)
{
    if (offset == chunk.gapIndex)
        return;
    // Only the bytes between the old and new gap positions move. With "abcdef", the gap at 2 and 3
    // bytes wide, moving it to 4 copies "cd" from buffer position 5 to 2.
    if (offset > chunk.gapIndex) {
        std::memmove(chunk.buffer + chunk.gapIndex, chunk.buffer + chunk.gapIndex + chunk.gapCount,
            size_t(offset - chunk.gapIndex));
    } else {
        std::memmove(chunk.buffer + offset + chunk.gapCount, chunk.buffer + offset,
            size_t(chunk.gapIndex - offset));
    }
    chunk.gapIndex = offset;
}

void STTextBuffer::SizeGap(Chunk& chunk, int32 size)
{
    if (size == chunk.gapCount)
        return;
    int32 tail = chunk.itemCount - chunk.gapIndex;
    char* tailNow = chunk.buffer + chunk.gapIndex + chunk.gapCount;
    // When the gap shrinks, the tail has to move down before the block is cut, or its last bytes
    // would be lost. When it grows, the block has to be enlarged first to make room for the tail.
    if (size < chunk.gapCount) {
        std::memmove(chunk.buffer + chunk.gapIndex + size, tailNow, size_t(tail));
        chunk.buffer = Reallocate(chunk.buffer, size_t(chunk.itemCount + size));
    } else {
        chunk.buffer = Reallocate(chunk.buffer, size_t(chunk.itemCount + size));
        std::memmove(chunk.buffer + chunk.gapIndex + size,
            chunk.buffer + chunk.gapIndex + chunk.gapCount, size_t(tail));
    }
    chunk.gapCount = size;
    chunk.bufferCount = chunk.itemCount + size;
}

void STTextBuffer::ChunkInsert(Chunk& chunk, const char* text, int32 length, int32 offset)
{
    if (length <= 0)
        return;
    offset = std::clamp(offset, 0, chunk.itemCount);
    MoveGapTo(chunk, offset);
    // Keep at least one byte of gap after the insertion for Text()'s NUL.
    if (chunk.gapCount <= length)
        SizeGap(chunk, length + kExtraCount);
    std::memcpy(chunk.buffer + chunk.gapIndex, text, size_t(length));
    chunk.gapCount -= length;
    chunk.gapIndex += length;
    chunk.itemCount += length;
}

void STTextBuffer::ChunkRemove(Chunk& chunk, int32 start, int32 end)
{
    start = std::clamp(start, 0, chunk.itemCount);
    end = std::clamp(end, start, chunk.itemCount);
    if (end <= start)
        return;
    MoveGapTo(chunk, start);
    // Removed bytes are not erased; the gap simply widens over them.
    chunk.gapCount += end - start;
    chunk.itemCount -= end - start;
    // A gap above 2048 bytes is cut to 1024, so a large removal gives its memory back while some
    // room for typing remains.
    if (chunk.gapCount > kExtraCount)
        SizeGap(chunk, kExtraCount / 2);
}

int32 STTextBuffer::ChunkIndexFor(int32 offset) const
{
    size_t last = size_t(fLastChunk);
    if (last < fChunks.size() && fStarts[last] <= offset && offset < fStarts[last] + fChunks[last].itemCount)
        return fLastChunk;
    // Picks the last chunk starting at or before offset. With starts 0 and 40000, offset 39999
    // gives chunk 0 and 40000 gives chunk 1; the text length itself gives the last chunk.
    auto it = std::upper_bound(fStarts.begin(), fStarts.end(), offset);
    int32 index = std::max(int32(it - fStarts.begin()) - 1, 0);
    fLastChunk = index;
    return index;
}

void STTextBuffer::RecomputeStarts(int32 from)
{
    fStarts.resize(fChunks.size());
    // Builds on the start of the chunk before `from`, so that one must already be right.
    int32 offset = from > 0 ? fStarts[size_t(from - 1)] + fChunks[size_t(from - 1)].itemCount : 0;
    for (size_t i = size_t(std::max(from, 0)); i < fChunks.size(); ++i) {
        fStarts[i] = offset;
        offset += fChunks[i].itemCount;
    }
}

void STTextBuffer::SplitChunk(int32 index)
{
    Chunk& big = fChunks[size_t(index)];
    // With the gap at the end the text bytes lie in one stretch, and each piece can be copied with
    // a single memcpy.
    MoveGapTo(big, big.itemCount);
    const int32 piece = kMaxChunk / 2;
    std::vector<Chunk> pieces;
    // The chunk keeps its first 32768 bytes and the rest moves to new chunks: 100000 bytes become
    // 32768, 32768, 32768 and 1696.
    for (int32 from = piece; from < big.itemCount; from += piece) {
        Chunk chunk;
        int32 count = std::min(piece, big.itemCount - from);
        chunk.bufferCount = count + kExtraCount;
        chunk.buffer = Reallocate(nullptr, size_t(chunk.bufferCount));
        std::memcpy(chunk.buffer, big.buffer + from, size_t(count));
        chunk.itemCount = count;
        chunk.gapIndex = count;
        chunk.gapCount = kExtraCount;
        pieces.push_back(chunk);
    }
    int32 keep = std::min(piece, big.itemCount);
    // The bytes copied out are counted as gap, which keeps items plus gap equal to the block size
    // until SizeGap trims it.
    big.gapCount += big.itemCount - keep;
    big.itemCount = keep;
    big.gapIndex = keep;
    SizeGap(big, kExtraCount);
    // The insertion can move the vector's storage, after which `big` no longer refers to the
    // chunk, so it comes after the last use of it.
    fChunks.insert(fChunks.begin() + index + 1, pieces.begin(), pieces.end());
    RecomputeStarts(index);
}

void STTextBuffer::Join()
{
    if (fChunks.size() == 1)
        return;
    Chunk joined;
    joined.bufferCount = fItemCount + kExtraCount;
    joined.buffer = Reallocate(nullptr, size_t(joined.bufferCount));
    int32 at = 0;
    for (Chunk& chunk : fChunks) {
        std::memcpy(joined.buffer + at, chunk.buffer, size_t(chunk.gapIndex));
        std::memcpy(joined.buffer + at + chunk.gapIndex,
            chunk.buffer + chunk.gapIndex + chunk.gapCount, size_t(chunk.itemCount - chunk.gapIndex));
        at += chunk.itemCount;
        std::free(chunk.buffer);
    }
    joined.itemCount = fItemCount;
    joined.gapIndex = fItemCount;
    joined.gapCount = kExtraCount;
    // The joined chunk may be larger than kMaxChunk; the next insertion that lands in it splits it
    // again.
    fChunks.assign(1, joined);
    fStarts.assign(1, 0);
}

void STTextBuffer::InsertText(const char* text, int32 length, int32 offset)
{
    if (length <= 0)
        return;
    offset = std::clamp(offset, 0, fItemCount);
    int32 index = ChunkIndexFor(offset);
    // Text that lands at a chunk's start goes at the end of the chunk before.
    if (index > 0 && offset == fStarts[size_t(index)])
        --index;
    // The size is tested before the insertion, so one long insertion can take a chunk past the
    // limit. It stays whole until the next insertion there.
    if (fChunks[size_t(index)].itemCount >= kMaxChunk) {
        SplitChunk(index);
        // The split changed the starts, so the chunk for this offset has to be looked up again.
        index = ChunkIndexFor(offset);
        if (index > 0 && offset == fStarts[size_t(index)])
            --index;
    }
    ChunkInsert(fChunks[size_t(index)], text, length, offset - fStarts[size_t(index)]);
    fItemCount += length;
    for (size_t i = size_t(index) + 1; i < fStarts.size(); ++i)
        fStarts[i] += length;
}

void STTextBuffer::RemoveRange(int32 start, int32 end)
{
    start = std::clamp(start, 0, fItemCount);
    end = std::clamp(end, start, fItemCount);
    if (end <= start)
        return;
    int32 first = ChunkIndexFor(start);
    int32 last = ChunkIndexFor(end - 1);
    // Goes from the last chunk to the first, so that erasing an emptied chunk leaves the indices
    // and starts still to be visited unchanged. With starts 0 and 100, removing 90 to 110 takes 0
    // to 10 from chunk 1, then 90 to 100 from chunk 0.
    for (int32 i = last; i >= first; --i) {
        Chunk& chunk = fChunks[size_t(i)];
        int32 base = fStarts[size_t(i)];
        ChunkRemove(chunk, std::max(start, base) - base, std::min(end, base + chunk.itemCount) - base);
        // The last remaining chunk is kept even when it is empty.
        if (chunk.itemCount == 0 && fChunks.size() > 1) {
            std::free(chunk.buffer);
            fChunks.erase(fChunks.begin() + i);
        }
    }
    fItemCount -= end - start;
    RecomputeStarts(first);
}

uint8 STTextBuffer::RealCharAtSlow(int32 offset) const
{
    if (offset < 0 || offset >= fItemCount)
        return 0;
    int32 index = ChunkIndexFor(offset);
    return ChunkByte(fChunks[size_t(index)], offset - fStarts[size_t(index)]);
}

const char* STTextBuffer::Span(int32 offset, int32* length) const
{
    if (offset < 0 || offset >= fItemCount) {
        *length = 0;
        return "";
    }
    int32 index = ChunkIndexFor(offset);
    const Chunk& chunk = fChunks[size_t(index)];
    int32 local = offset - fStarts[size_t(index)];
    // A piece ends at the gap or at the chunk's end, so walking a whole chunk can take two calls.
    if (local < chunk.gapIndex) {
        *length = chunk.gapIndex - local;
        return chunk.buffer + local;
    }
    *length = chunk.itemCount - local;
    return chunk.buffer + local + chunk.gapCount;
}

const char* STTextBuffer::GetString(int32 offset, int32 length)
{
    if (length <= 0)
        return "";
    offset = std::clamp(offset, 0, fItemCount);
    // Near the end of the text the range is cut short, so fewer bytes than asked for may be valid.
    length = std::min(length, fItemCount - offset);
    if (length <= 0)
        return "";
    int32 span = 0;
    const char* first = Span(offset, &span);
    if (span >= length)
        return first;
    // The scratch buffer only grows and is shared by all calls: a later call that needs it
    // overwrites what an earlier one returned.
    if (fScratchSize < length) {
        fScratch = Reallocate(fScratch, size_t(length));
        fScratchSize = length;
    }
    int32 copied = 0;
    while (copied < length) {
        const char* piece = Span(offset + copied, &span);
        int32 n = std::min(span, length - copied);
        std::memcpy(fScratch + copied, piece, size_t(n));
        copied += n;
    }
    return fScratch;
}

bool STTextBuffer::FindChar(uint8 byte, int32 fromOffset, int32* length) const
{
    // A start at or past the end leaves nothing to search and answers false; *length is left alone
    // whenever the byte isn't found.
    int32 limit = std::min(*length, fItemCount - fromOffset);
    int32 done = 0;
    while (done < limit) {
        int32 span = 0;
        const char* piece = Span(fromOffset + done, &span);
        int32 n = std::min(span, limit - done);
        if (const void* hit = std::memchr(piece, byte, size_t(n))) {
            *length = done + int32(static_cast<const char*>(hit) - piece);
            return true;
        }
        done += n;
    }
    return false;
}

const char* STTextBuffer::Text()
{
    Join();
    Chunk& chunk = fChunks[0];
    // Moving the gap to the end makes the text contiguous and leaves room behind it for the NUL,
    // which lies in the gap and isn't counted as text.
    MoveGapTo(chunk, chunk.itemCount);
    if (chunk.gapCount < 1)
        SizeGap(chunk, kExtraCount);
    chunk.buffer[chunk.itemCount] = '\0';
    return chunk.buffer;
}

int32 STTextBuffer::GapCountAt(int32 offset) const
{
    return fChunks[size_t(ChunkIndexFor(offset))].gapCount;
}

int32 STTextBuffer::BufferCountAt(int32 offset) const
{
    return fChunks[size_t(ChunkIndexFor(offset))].bufferCount;
}
