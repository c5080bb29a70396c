/*
 * Implements an owned byte string whose text pointer is never null, so methods can use fText
 * without testing it. Constructors get their block from CopyBlock, and every later change ends in
 * Assemble, which joins up to three pieces in a new block and then swaps it in. Null text is taken
 * as empty throughout. Running out of memory aborts, so no caller has an allocation failure to
 * handle.
 */
#include "VString.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Text may be null when length is 0, since nothing is copied then; the constructors rely on this
// for null input.
char* CopyBlock(const char* text, int32 length)
{
    char* block = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (block == nullptr)
        std::abort();   // the application's out-of-memory handler
    if (length > 0)
        std::memcpy(block, text, size_t(length));
    block[length] = '\0';
    return block;
}

// The longest result, "-2147483648", takes 11 characters and a NUL, so callers' 16-byte buffers
// suffice. Returns the length without the NUL.
int32 Format(char* buffer, int32 number)
{
    return std::snprintf(buffer, 16, "%ld", long(number));
}

}  // namespace

VString::VString() : fText(CopyBlock("", 0)), fLength(0) {}

VString::VString(const char* text)
{
    fLength = text == nullptr ? 0 : int32(std::strlen(text));
    fText = CopyBlock(text, fLength);
}

VString::VString(const VString& other) : fText(CopyBlock(other.fText, other.fLength)), fLength(other.fLength) {}

VString::VString(int32 number)
{
    char buffer[16];
    fLength = Format(buffer, number);
    fText = CopyBlock(buffer, fLength);
}

// The caller vouches for length readable bytes; the text is not searched for a NUL. A negative
// length gives an empty string.
VString::VString(const char* text, int32 length)
{
    fLength = text == nullptr || length < 0 ? 0 : length;
    fText = CopyBlock(text, fLength);
}

VString::~VString()
{
    std::free(fText);
}

bool VString::operator==(const VString& other) const
{
    return std::strcmp(fText, other.fText) == 0;
}

bool VString::operator==(const char* text) const
{
    return std::strcmp(fText, text == nullptr ? "" : text) == 0;
}

// The pieces may point into the current fText, as they do for Append and Replace, because the old
// block is freed only after all three are copied. Freeing it earlier would make them dangle.
void VString::Assemble(const char* a, int32 aLength, const char* b, int32 bLength, const char* c,
    int32 cLength)
{
    const int32 length = aLength + bLength + cLength;
    char* block = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (block == nullptr)
        std::abort();
    if (aLength > 0)
        std::memcpy(block, a, size_t(aLength));
    if (bLength > 0)
        std::memcpy(block + aLength, b, size_t(bLength));
    if (cLength > 0)
        std::memcpy(block + aLength + bLength, c, size_t(cLength));
    block[length] = '\0';
    std::free(fText);
    fText = block;
    fLength = length;
}

VString& VString::Append(const VString& other)
{
    // A copy first: other may be this string.
    VString copy(other);
    Assemble(fText, fLength, copy.fText, copy.fLength, nullptr, 0);
    return *this;
}

// The temporary string turns null into empty text, so appending null changes nothing.
VString& VString::Append(const char* text)
{
    return Append(VString(text));
}

VString& VString::Append(int32 number)
{
    char buffer[16];
    const int32 length = Format(buffer, number);
    Assemble(fText, fLength, buffer, length, nullptr, 0);
    return *this;
}

VString& VString::Append(char byte)
{
    Assemble(fText, fLength, &byte, 1, nullptr, 0);
    return *this;
}

VString& VString::SetTo(const VString& other)
{
    if (&other != this)
        Assemble(other.fText, other.fLength, nullptr, 0, nullptr, 0);
    return *this;
}

VString& VString::SetTo(const char* text)
{
    VString copy(text);
    return SetTo(copy);
}

VString& VString::SetTo(int32 number)
{
    return SetTo(VString(number));
}

VString& VString::SetTo(const char* text, int32 length)
{
    return SetTo(VString(text, length));
}

VString& VString::Insert(const char* text, int32 offset)
{
    return Replace(text, offset, 0);
}

// Out-of-range arguments are clamped, not refused. The offset must be settled first, because the
// count is limited by what follows it: for "abcdef" with offset 2 and count 10, the count becomes
// 4 and the result is "ab" plus the new text. Null text just deletes the range.
VString& VString::Replace(const char* text, int32 offset, int32 count)
{
    if (offset < 0)
        offset = 0;
    if (offset > fLength)
        offset = fLength;
    if (count < 0)
        count = 0;
    if (count > fLength - offset)
        count = fLength - offset;
    VString insert(text);
    Assemble(fText, offset, insert.fText, insert.fLength, fText + offset + count,
        fLength - offset - count);
    return *this;
}

VString& VString::ReplaceAll(char from, char to)
{
    VString copy(*this);
    for (int32 i = 0; i < copy.fLength; i++) {
        if (copy.fText[i] == from)
            copy.fText[i] = to;
    }
    return SetTo(copy);
}

int32 VString::FindLast(char byte) const
{
    for (int32 i = fLength - 1; i >= 0; i--) {
        if (fText[i] == byte)
            return i;
    }
    return -1;
}

VString& VString::ToUpper()
{
    VString copy(*this);
    for (int32 i = 0; i < copy.fLength; i++) {
        const uint8 b = uint8(copy.fText[i]);
        // Only ASCII is changed, so the bytes of multi-byte UTF-8 characters stay intact and the
        // length stays the same.
        if (b != 0xFF && b < 0x80)
            copy.fText[i] = char(std::toupper(b));
    }
    return SetTo(copy);
}

// Judges by the byte at offset alone, or by the one before it when offset falls on a continuation
// byte. An offset outside the text, including one equal to the length, gives 0. For the bytes E2
// 82 AC, offset 0 gives 3; if the text ends after 82, the limit cuts that to 2.
int32 VString::CharLengthAt(int32 offset) const
{
    if (offset < 0 || offset >= fLength)
        return 0;
    const uint8 b = uint8(fText[offset]);
    int32 length;
    if (b < 0x80)
        length = 1;
    else if (b >= 0xE0)
        length = 3;
    else if (b >= 0xC0)
        length = 2;
    else if (offset == 0)
        length = 1;   // a stray continuation byte: take it alone
    else {
        const uint8 before = uint8(fText[offset - 1]);
        if (before >= 0xE0)
            length = 3;
        else if (before >= 0xC0)
            length = 2;
        else if (before >= 0x80)
            length = 3;
        else
            length = 1;
    }
    // Never more than the bytes present: the rest of the text for a lead
    // byte, the bytes up to and including it for a continuation byte.
    const int32 limit = (b < 0x80 || b >= 0xC0) ? fLength - offset : offset + 1;
    return length < limit ? length : limit;
}

// With size 4 and a source of 5 then "hello", the length is cut to 3 and "hel" is stored. A size
// of 0 or less writes nothing, not even the NUL.
int32 CopyLengthPrefixedString(char* destination, const uint8* source, int32 size)
{
    if (size <= 0)
        return 0;
    int32 length = source[0];
    if (length > size - 1)
        length = size - 1;
    std::memcpy(destination, source + 1, size_t(length));
    destination[length] = '\0';
    return length;
}
