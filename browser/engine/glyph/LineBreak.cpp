/*
 * Decides where UTF-8 text may wrap and cuts it into pieces. Characters are compared as their
 * bytes packed into one 32-bit number, so the text is never decoded to code points. PieceLength
 * scans forward asking CanBreakAfter at each character, and MeasuredPieceLength trims the end of a
 * piece already found. No state is kept between calls; offsets are in bytes and must lie inside
 * the text.
 */
#include "glyph/LineBreak.h"

#include <algorithm>
#include <iterator>

namespace {

// Characters that must not end a line (opening brackets, currency signs).
constexpr uint32_t kNoLineEnd[] = {
    0x2018, 0x201C, 0xFF08, 0x3014, 0xFF3B, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E,
    0x3010, 0xFFE5, 0xFF04, 0x00A2, 0x00A3, 0xFF20, 0x00A7, 0x3012, 0xFF03, 0xFF62,
};

// Characters that must not start a line (closing punctuation, small kana).
constexpr uint32_t kNoLineStart[] = {
    0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x2019, 0x201D, 0xFF09,
    0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3005, 0x30FC, 0x3041,
    0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x309B,
    0x309C, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x2015, 0x2010, 0x00B0, 0x2032, 0x2033, 0x2103,
    0xFF05, 0xFF61, 0xFF63, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F,
};

// The packed UTF-8 form of a code point below U+10000, as PackUTF8 gives it.
constexpr uint32_t Packed(uint32_t code)
{
    // For example, U+3000 becomes E3 80 80 and so 0xE3808000, while U+00A7 becomes C2 A7 and so
    // 0xC2A70000.
    if (code < 0x80)
        return code << 24;
    if (code < 0x800)
        return ((0xC0 | (code >> 6)) << 24) | ((0x80 | (code & 0x3F)) << 16);
    return ((0xE0 | (code >> 12)) << 24) | ((0x80 | ((code >> 6) & 0x3F)) << 16) | ((0x80 | (code & 0x3F)) << 8);
}

template <size_t N>
bool InPackedList(const uint32_t (&list)[N], uint32_t packed)
{
    return std::any_of(std::begin(list), std::end(list), [packed](uint32_t code) { return Packed(code) == packed; });
}

// UTF-8 bytes sort in the same order as code points, so comparing packed values is a valid range
// test. Both ends are included.
bool InPackedRange(uint32_t packed, uint32_t first, uint32_t last)
{
    return packed >= Packed(first) && packed <= Packed(last);
}

bool IsBreakByte(uint8_t c)
{
    switch (c) {
    case 0:
    case '\t':
    case '\n':
    case ' ':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t UTF8CharLength(uint8_t first)
{
    if (first < 0xC0)
        return 1;
    if (first < 0xE0)
        return 2;
    if (first < 0xF0)
        return 3;
    return 4;
}

// ASCII bytes count as lead bytes too; only 0x80 to 0xBF do not.
bool IsUTF8LeadByte(uint8_t byte)
{
    return (byte & 0xC0) != 0x80;
}

uint32_t PackUTF8(const char* bytes, int32_t length)
{
    uint32_t packed = 0;
    // The limit of 4 keeps the shift from going negative, and the uint8_t cast stops a signed char
    // from spreading its sign bit over the other bytes.
    for (int32_t i = 0; i < length && i < 4; i++)
        packed |= uint32_t(uint8_t(bytes[i])) << (24 - 8 * i);
    return packed;
}

bool CanBreakAfter(int32_t position, const char* text, int32_t length)
{
    int32_t n = UTF8CharLength(uint8_t(text[position]));
    // A character cut off by the end of the text allows a break, and its missing bytes are not
    // read.
    if (position + n > length)
        return true;
    if (n == 1)
        return IsBreakByte(uint8_t(text[position]));
    // Below U+0800 no character allows a break after it (the lists only
    // forbid ones, and the ranges that allow them lie above).
    if (n == 2)
        return false;
    uint32_t packed = PackUTF8(text + position, n);
    if (InPackedList(kNoLineEnd, packed))
        return false;
    int32_t next = position + n;
    // The following character can veto the break: hiragana U+3042 before the full stop U+3002
    // gives false, but before another U+3042 gives true.
    if (next < length) {
        int32_t m = UTF8CharLength(uint8_t(text[next]));
        if (next + m > length)
            return true;
        if (InPackedList(kNoLineStart, PackUTF8(text + next, m)))
            return false;
    }
    // Four-byte characters pack to 0xF0000000 or more, above all these ranges, so they give false
    // here.
    return InPackedRange(packed, 0x3000, 0x303F) || InPackedRange(packed, 0xFF00, 0xFFEF)
        || InPackedRange(packed, 0x3040, 0x309F) || InPackedRange(packed, 0x30A0, 0x30FF)
        || InPackedRange(packed, 0x4E00, 0x9FFF) || InPackedRange(packed, 0xF900, 0xFAFF);
}

// With "ab cd" from 0, the space at 2 allows a break and is taken, giving 3. With U+65E5 U+3001
// U+672C, the comma may not start a line, so the first piece holds two characters, 6 bytes.
int32_t PieceLength(const char* text, int32_t length, int32_t start)
{
    // If no break is found, the piece is the rest of the text.
    int32_t k = length - start;
    for (int32_t i = start; i < length; i++) {
        uint8_t c = uint8_t(text[i]);
        if (!IsUTF8LeadByte(c) || !CanBreakAfter(i, text, length))
            continue;
        k = (i - start) + UTF8CharLength(c) - 1;
        // Take the break character's trailing bytes and the spaces after it.
        while (start + k < length) {
            uint8_t t = uint8_t(text[start + k]);
            if (!IsUTF8LeadByte(t) || (t == ' ' && CanBreakAfter(start + k, text, length))) {
                k++;
                continue;
            }
            break;
        }
        break;
    }
    // Keeps a caller that advances by the result moving while text remains.
    if (k < 1)
        k = 1;
    // A cut-off last character can push k past the end: a lone E3 gives 2, cut here to 1. At the
    // end of the text the result is 0.
    return std::min(k, length - start);
}

// "ab " with length 3 gives 2. A piece made up only of break bytes gives 0, which callers must
// accept.
int32_t MeasuredPieceLength(const char* text, int32_t, int32_t start, int32_t pieceLength)
{
    int32_t n = pieceLength;
    while (n > 0) {
        uint8_t c = uint8_t(text[start + n - 1]);
        // Stops at the last byte of a multi-byte character, so CJK text and its punctuation stay
        // in the measured width.
        if (c >= 0x80 || !IsBreakByte(c))
            break;
        n--;
    }
    return n;
}
