/*
 * Converts numbers to and from text in base 10 or 16, reads selected bytes as a block number in
 * both byte orders, and searches data it reaches only through a reader callback. Search runs
 * SearchRange from the start position to the end and, if that finds nothing, again from the
 * beginning, with a progress callback that can end the work. No state is kept between calls.
 */
#include "ByteviewModel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace byteview {

// Base 16 prints the 64 bits as unsigned, so -1 becomes 0xffffffffffffffff; another base prints
// signed decimal.
std::string FormatNumber(int64 value, int32 base)
{
    char text[32];
    if (base == 16)
        snprintf(text, sizeof text, "0x%" PRIx64, uint64(value));
    else
        snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

std::string FormatTotal(int64 total, int32 base)
{
    return "of " + FormatNumber(total, base);
}

// `value` is written only on success. A sign is no digit, so "-5" fails; a bare "0x" is too short
// to count as a prefix and fails on its "x".
bool ParseNumber(const std::string& text, int32 base, int64* value)
{
    std::string digits = text;
    while (!digits.empty() && digits.front() == ' ')
        digits.erase(0, 1);
    while (!digits.empty() && digits.back() == ' ')
        digits.pop_back();
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    if (digits.empty() || digits.size() > 18)
        return false;
    for (char c : digits)
        if (base == 16 ? !isxdigit(static_cast<unsigned char>(c)) : !isdigit(static_cast<unsigned char>(c)))
            return false;
    *value = int64(strtoull(digits.c_str(), nullptr, base));
    return true;
}

int SelectionAsBlock(const uint8* bytes, int32 count, int64 blocks, uint64* native, uint64* swapped)
{
    *native = *swapped = 0;
    if (count <= 0)
        return 0;
    int32 n = std::min<int32>(count, 8);
    uint64 value = 0;
    for (int32 i = 0; i < n; i++)
        value = value * 256 + bytes[i];
    uint64 turned;
    // The swap width follows the count: bytes 12 34 give 0x1234 and 0x3412, while 01 02 03 are
    // swapped at 32 bits, from 0x00010203 to 0x03020100.
    if (n <= 2)
        turned = uint64(__builtin_bswap16(uint16(value)));
    else if (n <= 4)
        turned = uint64(__builtin_bswap32(uint32(value)));
    else
        turned = __builtin_bswap64(value);
    *native = value;
    *swapped = turned;
    int bits = 0;
    if (value < uint64(blocks))
        bits |= 1;
    if (turned < uint64(blocks))
        bits |= 2;
    return bits;
}

bool MatchesAt(const uint8* at, const uint8* needle, size_t length, bool caseSensitive)
{
    for (size_t i = 0; i < length; i++) {
        uint8 a = at[i], b = needle[i];
        if (!caseSensitive) {
            if (a >= 'a' && a <= 'z')
                a = uint8(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z')
                b = uint8(b - 'a' + 'A');
        }
        if (a != b)
            return false;
    }
    return true;
}

namespace {

// The first match starting in [from, to), or -1; `stopped` when progress
// asked to stop.
int64 SearchRange(const ChunkReader& read, int64 size, int64 from, int64 to, const std::string& needle,
    bool caseSensitive, const SearchProgress& progress, bool* stopped)
{
    const size_t length = needle.size();
    const auto* wanted = reinterpret_cast<const uint8*>(needle.data());
    // The last start must leave room for the whole needle: 100 bytes and a needle of 4 allow
    // starts up to 96. A needle longer than the data makes `to` zero or less, and the loop does
    // not run.
    to = std::min(to, size - int64(length) + 1);
    std::vector<uint8> chunk(kChunkSize + length - 1);
    for (int64 position = from; position < to;) {
        // Each chunk holds the starts [position, position + kChunkSize)
        // and the length - 1 bytes after them.
        ssize_t got = read(position, chunk.data(), chunk.size());
        // The end of the data and a read error both end this pass with `stopped` still false, so
        // Search goes on to its second pass.
        if (got <= 0)
            return -1;
        int64 starts = std::min<int64>(int64(got) - int64(length) + 1, to - position);
        if (caseSensitive && starts > 0) {
            // The C library's byte search, far quicker than a byte at a time.
            const void* at = memmem(chunk.data(), size_t(starts) + length - 1, wanted, length);
            if (at != nullptr)
                return position + (static_cast<const uint8*>(at) - chunk.data());
        } else {
            for (int64 p = 0; p < starts; p++)
                if (MatchesAt(&chunk[size_t(p)], wanted, length, caseSensitive))
                    return position + p;
        }
        position += int64(kChunkSize);
        if (progress && position < to && progress(position)) {
            *stopped = true;
            return -1;
        }
    }
    return -1;
}

}   // namespace

int64 Search(const ChunkReader& read, int64 size, int64 start, const std::string& needle, bool caseSensitive,
    const SearchProgress& progress)
{
    if (needle.empty() || size <= 0)
        return -1;
    start = std::clamp<int64>(start, 0, size);
    bool stopped = false;
    int64 found = SearchRange(read, size, start, size, needle, caseSensitive, progress, &stopped);
    if (found >= 0 || stopped)
        return found;
    // The wrap is announced as position 0, so the search can also be stopped between the passes. A
    // match found in the second pass starts before `start` but may run on past it.
    if (progress && progress(0))
        return -1;
    return SearchRange(read, size, 0, start, needle, caseSensitive, progress, &stopped);
}

}   // namespace byteview
