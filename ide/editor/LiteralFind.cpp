#include "LiteralFind.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint8 FoldCaseAt(const char* text, int32 index)
{
    uint8 c = uint8(text[index]);
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? uint8(c - 'a' + 'A') : c;
    if (c >= 0xA0 && c <= 0xBE && c != 0xB7 && index > 0 && uint8(text[index - 1]) == 0xC3)
        return uint8(c - 0x20);
    return c;
}

void FoldCase(char* text, int32 length)
{
    // Folding from the end keeps each byte's context (the byte before it)
    // unchanged until it is itself folded; 0xC3 never changes anyway.
    for (int32 i = length - 1; i >= 0; --i)
        text[i] = char(FoldCaseAt(text, i));
}

bool IsLiteralWordChar(uint8 c)
{
    return c >= 0x80 || std::isalnum(c) != 0 || c == '_';
}

namespace {

template <bool Fold>
inline uint8 Read(const char* text, int32 index)
{
    if constexpr (Fold)
        return FoldCaseAt(text, index);
    return uint8(text[index]);
}

template <bool Fold>
int32 Forward(const uint8* pattern, int32 m, const char* text, int32 end, int32 start)
{
    uint8 table[256];
    std::fill(table, table + 256, uint8(m));
    for (int32 j = 0; j < m; ++j)
        table[pattern[j]] = uint8(m - j - 1);
    int32 p = start + m - 1;
    if (p >= end)
        return -1;
    const uint8 last = pattern[m - 1];
    int32 k = m - 1;
    for (;;) {
        if (k == m - 1) {
            // The window's last byte: skip by the table while it is not the
            // pattern's last byte (its entry is 0 only for that byte).
            uint8 c;
            while ((c = Read<Fold>(text, p)) != last) {
                p += table[c];
                if (p >= end)
                    return -1;
            }
        }
        uint8 c = Read<Fold>(text, p);
        if (c == pattern[k]) {
            --p;
            --k;
            if (k < 0)
                return p + 1;
        } else {
            int32 s = table[c];
            p += m - k > s ? m - k : s;
            k = m - 1;
        }
        if (p >= end)
            return -1;
    }
}

// Forward without folding: sixteen windows at a time compare their first and
// last bytes with the pattern's, and only windows where both agree are
// compared whole. The result is the same first occurrence; the end of the
// range is left to the skip-table search.
int32 ForwardExact(const uint8* pattern, int32 m, const char* text, int32 end, int32 start)
{
    if (start < 0 || start + m > end)
        return -1;
    if (m == 1) {
        const void* hit = std::memchr(text + start, pattern[0], size_t(end - start));
        return hit != nullptr ? int32(static_cast<const char*>(hit) - text) : -1;
    }
    int32 i = start;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(char(pattern[0]));
    const __m128i last = _mm_set1_epi8(char(pattern[m - 1]));
    for (; i + m - 1 + 16 <= end; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            int bit = __builtin_ctz(mask);
            if (std::memcmp(text + i + bit + 1, pattern + 1, size_t(m - 2)) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    return Forward<false>(pattern, m, text, end, i);
}

template <bool Fold>
int32 Backward(const uint8* pattern, int32 m, const char* text, int32 start)
{
    uint8 table[256];
    std::fill(table, table + 256, uint8(m));
    for (int32 j = m - 1; j >= 0; --j)
        table[pattern[j]] = uint8(j);
    int32 p = start - m;
    if (p < 0)
        return -1;
    int32 i = 0;
    do {
        uint8 c = Read<Fold>(text, p);
        if (c == pattern[i]) {
            ++p;
            ++i;
        } else {
            p -= std::max<int32>(i + 1, table[c]);
            i = 0;
        }
    } while (i < m && p >= 0);
    return i == m ? p - m : -1;
}

} // namespace

int32 LiteralFind(char* pattern, int32 patternLength, const char* text, int32 end, int32 start,
    bool forward, bool entireWord, bool caseSensitive)
{
    // The skip tables hold byte-sized shifts: a longer pattern is refused,
    // never cut (a cut pattern would find false occurrences).
    const int32 m = patternLength;
    if (m <= 0 || m > kLiteralFindMaxPattern || text == nullptr)
        return -1;
    bool fold = !caseSensitive;
    if (fold)
        FoldCase(pattern, m);
    const uint8* p = reinterpret_cast<const uint8*>(pattern);
    if (entireWord && !IsLiteralWordChar(p[0]) && !IsLiteralWordChar(p[m - 1]))
        entireWord = false;
    for (;;) {
        int32 r;
        if (forward)
            r = fold ? Forward<true>(p, m, text, end, start) : ForwardExact(p, m, text, end, start);
        else
            r = fold ? Backward<true>(p, m, text, start) : Backward<false>(p, m, text, start);
        if (r < 0 || !entireWord)
            return r;
        bool before = r == 0 || !IsLiteralWordChar(uint8(text[r - 1]));
        bool after = !IsLiteralWordChar(uint8(text[r + m]));
        if (before && after)
            return r;
        // A rejected candidate may overlap the next occurrence: go on one
        // byte past its start (forward) or before its end (backward).
        start = forward ? r + 1 : r + m - 1;
    }
}
