#include "LiteralFind.h"

#include <algorithm>
#include <cctype>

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

inline uint8 Read(const char* text, int32 index, bool fold)
{
    return fold ? FoldCaseAt(text, index) : uint8(text[index]);
}

int32 Forward(const uint8* pattern, int32 m, const char* text, int32 end, int32 start, bool fold)
{
    uint8 table[256];
    std::fill(table, table + 256, uint8(m));
    for (int32 j = 0; j < m; ++j)
        table[pattern[j]] = uint8(m - j - 1);
    int32 p = start + m - 1;
    if (p >= end)
        return -1;
    int32 k = m - 1;
    do {
        uint8 c = Read(text, p, fold);
        if (c == pattern[k]) {
            --p;
            --k;
        } else {
            int32 s = table[c];
            p += m - k > s ? m - k : s;
            k = m - 1;
        }
    } while (k >= 0 && p < end);
    return k < 0 ? p + 1 : -1;
}

int32 Backward(const uint8* pattern, int32 m, const char* text, int32 start, bool fold)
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
        uint8 c = Read(text, p, fold);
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
    int32 m = std::min<int32>(patternLength, 255);
    if (m <= 0 || text == nullptr)
        return -1;
    bool fold = !caseSensitive;
    if (fold)
        FoldCase(pattern, m);
    const uint8* p = reinterpret_cast<const uint8*>(pattern);
    if (entireWord && !IsLiteralWordChar(p[0]) && !IsLiteralWordChar(p[m - 1]))
        entireWord = false;
    for (;;) {
        int32 r = forward ? Forward(p, m, text, end, start, fold) : Backward(p, m, text, start, fold);
        if (r < 0 || !entireWord)
            return r;
        bool before = r == 0 || !IsLiteralWordChar(uint8(text[r - 1]));
        bool after = !IsLiteralWordChar(uint8(text[r + m]));
        if (before && after)
            return r;
        start = forward ? r + m : r;
    }
}
