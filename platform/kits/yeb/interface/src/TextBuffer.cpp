/*
 * Keeps text in one allocation with an unused gap inside: bytes before fGapStart sit at their own
 * offset, later ones Gap() bytes further on. Edits clamp their offsets, bring the gap to the edit
 * and then adjust the counters. Contiguous reads may move the gap too, which is why Text and
 * RangeAt are not const while CopyOut is.
 */
#include "TextBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace yeb::text {

TextBuffer::~TextBuffer()
{
    std::free(fData);
}

// Grows by half beyond the need so that repeated inserts seldom reallocate: a need of 300 bytes
// gives 450, a need of 10 gives the minimum of 256.
bool TextBuffer::Reserve(int32 extra)
{
    if (extra <= Gap())
        return true;
    // The sum is taken in 64 bits because two int32 values could overflow before the limit is
    // checked.
    int64 needed = int64(fLength) + extra;
    if (needed > INT32_MAX - 4096)
        return false;
    int64 grown = std::min<int64>(INT32_MAX - 4096, std::max<int64>(needed + needed / 2, 256));
    // The gap moves to the end first so the bytes after it keep their place.
    MoveGapTo(fLength);
    char* data = static_cast<char*>(std::realloc(fData, size_t(grown) + 1));
    if (data == nullptr)
        return false;
    // A failed realloc leaves the old block valid, so the members change only after the null
    // check.
    fData = data;
    fCapacity = int32(grown);
    return true;
}

// Expects an offset from 0 to fLength. With "abcde", the gap at 3 and 5 bytes wide, moving to 1
// copies "bc" from index 1 to index 6.
void TextBuffer::MoveGapTo(int32 offset)
{
    if (offset == fGapStart || fData == nullptr)
        return;
    int32 gap = Gap();
    if (offset < fGapStart)
        std::memmove(fData + offset + gap, fData + offset, size_t(fGapStart - offset));
    else
        std::memmove(fData + fGapStart, fData + fGapStart + gap, size_t(offset - fGapStart));
    fGapStart = offset;
}

bool TextBuffer::Insert(int32 offset, const char* text, int32 length)
{
    if (length <= 0)
        return true;
    offset = std::clamp(offset, 0, fLength);
    if (!Reserve(length))
        return false;
    // This must follow Reserve, which leaves the gap at the end when it reallocates.
    MoveGapTo(offset);
    std::memcpy(fData + fGapStart, text, size_t(length));
    fGapStart += length;
    fLength += length;
    return true;
}

void TextBuffer::Remove(int32 start, int32 end)
{
    start = std::clamp(start, 0, fLength);
    // A reversed range becomes empty here and removes nothing.
    end = std::clamp(end, start, fLength);
    if (start == end)
        return;
    // Removing widens the gap: put it at the end of the range, then grow it
    // backwards over the range.
    MoveGapTo(end);
    fGapStart = start;
    fLength -= end - start;
}

// Keeps the allocation, so the whole capacity becomes the gap.
void TextBuffer::Clear()
{
    fGapStart = 0;
    fLength = 0;
}

const char* TextBuffer::Text()
{
    if (fData == nullptr) {
        static const char kEmpty[] = "";
        return kEmpty;
    }
    MoveGapTo(fLength);
    // In a full buffer this is the one byte Reserve allocates beyond fCapacity.
    fData[fLength] = '\0';
    return fData;
}

const char* TextBuffer::RangeAt(int32 offset, int32 length)
{
    offset = std::clamp(offset, 0, fLength);
    length = std::clamp(length, 0, fLength - offset);
    if (fData == nullptr)
        return Text();
    if (offset < fGapStart && offset + length > fGapStart) {
        // Move the gap to whichever end of the range moves fewer bytes.
        if (fGapStart - offset < offset + length - fGapStart)
            MoveGapTo(offset);
        else
            MoveGapTo(offset + length);
    }
    return offset < fGapStart ? fData + offset : fData + offset + Gap();
}

void TextBuffer::CopyOut(int32 offset, int32 length, char* out) const
{
    offset = std::clamp(offset, 0, fLength);
    length = std::clamp(length, 0, fLength - offset);
    // Counts the bytes in front of the gap: offset 2, length 6 and a gap at 5 give 3, and the
    // other 3 come from behind it.
    int32 before = std::clamp(fGapStart - offset, 0, length);
    if (before > 0)
        std::memcpy(out, fData + offset, size_t(before));
    if (length > before)
        std::memcpy(out + before, fData + offset + before + Gap(), size_t(length - before));
}

std::string TextBuffer::Substring(int32 offset, int32 length) const
{
    offset = std::clamp(offset, 0, fLength);
    length = std::clamp(length, 0, fLength - offset);
    std::string out(size_t(length), '\0');
    CopyOut(offset, length, out.data());
    return out;
}

}   // namespace yeb::text
