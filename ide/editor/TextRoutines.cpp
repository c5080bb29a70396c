/*
 * Compares, scans and converts plain bytes in memory and keeps no state between calls. The line
 * scans return pointers into the caller's text, and the search for a previous line builds on the
 * one for a line start. The sub-word scans step from byte to byte and look for a boundary between
 * two neighbours. Line-end detection answers the kind that the conversion takes, so it has to run
 * first.
 */
#include "TextRoutines.h"

#include "YUTF8.h"

#include <cctype>
#include <cstring>

namespace {

// The ctype functions accept only EOF and values that fit an unsigned char; where char is signed,
// a byte such as 0xC3 would reach them as -61.
inline uint8 U(char c)
{
    return static_cast<uint8>(c);
}

inline bool IsLetter(uint8 c)
{
    return std::isalpha(c) != 0;
}

inline bool IsUpper(uint8 c)
{
    return std::isupper(c) != 0;
}

inline bool IsLower(uint8 c)
{
    return std::islower(c) != 0;
}

// Folding table of CompareTextFolded: controls and DEL to 0, small letters to
// capitals, other printable ASCII bytes to themselves. High bytes are left
// as they are so that they sort after every ASCII byte.
int FoldByte(uint8 c)
{
    if (c >= 0x80)
        return c;
    if (c < 32 || c == 127)
        return 0;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    return c;
}

} // namespace

int32 Utf8SequenceLength(const uint8* bytes, int32 left)
{
    if (left < 1)
        return 0;
    const int32 length = utf8_char_length(bytes[0]);
    // A sequence cut off by the end counts byte by byte: for E2 82 with left at 2 the lead byte
    // gives 3, so the answer is 1.
    if (length > left)
        return 1;
    for (int32 i = 1; i < length; i++) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

int CompareText(const char* a, const char* b)
{
    // Testing a alone for the NUL is enough: if b ends first, its NUL differs from *a and stops
    // the loop.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return int(U(*a)) - int(U(*b));
}

int CompareTextNoCase(const char* a, const char* b)
{
    while (*a != '\0' && std::toupper(U(*a)) == std::toupper(U(*b))) {
        ++a;
        ++b;
    }
    return std::toupper(U(*a)) - std::toupper(U(*b));
}

int CompareTextNoCaseN(const char* a, const char* b, int32 n)
{
    for (int32 i = 0; i < n; ++i) {
        int ca = std::tolower(U(a[i]));
        int cb = std::tolower(U(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both strings end here, so nothing behind their NULs is read.
        if (ca == 0)
            break;
    }
    return 0;
}

int CompareTextFolded(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int fa = FoldByte(U(*a));
        int fb = FoldByte(U(*b));
        if (*a == '\0' || fa != fb)
            return fa - fb;
    }
}

bool IsIdentifierChar(uint8 c)
{
    return std::isalnum(c) != 0 || c == '_';
}

bool IsSubWordChar(uint8 c)
{
    return std::isalnum(c) != 0 || c == '_' || c == '#' || c == '$' || c == '~';
}

bool MatchWord(const char* word, const char* text)
{
    size_t n = std::strlen(word);
    if (std::strncmp(word, text, n) != 0)
        return false;
    // Reached only when all n bytes matched, so text[n] is at worst the text's NUL. "int" matches
    // "int x" but not "integer", where text[3] is 'e'.
    return !IsIdentifierChar(U(text[n]));
}

const char* FindLineEnd(const char* text, int32 length)
{
    for (int32 i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\0' || c == '\n' || c == '\r')
            return text + i;
    }
    return text + (length > 0 ? length : 0);
}

const char* FindLineStart(const char* position, const char* textStart)
{
    // The byte before position is tested, so a position on a line feed still belongs to the line
    // which that feed ends.
    while (position > textStart && position[-1] != '\n')
        --position;
    return position;
}

const char* FindNextLineStart(const char* position, const char* end)
{
    while (position < end && *position != '\0' && *position != '\n')
        ++position;
    if (position < end && *position == '\n')
        ++position;
    return position;
}

const char* FindPreviousLineStart(const char* position, const char* textStart)
{
    const char* lineStart = FindLineStart(position, textStart);
    if (lineStart <= textStart)
        return textStart;
    // lineStart - 1 is the line feed ending the previous line. In "ab\ncd" from offset 4 the line
    // starts at 3, and scanning back from 2 gives 0.
    return FindLineStart(lineStart - 1, textStart);
}

const char* FindPreviousSubWordStart(const char* p, const char* start)
{
    while (p > start && !IsSubWordChar(U(p[-1])))
        --p;
    if (p <= start)
        return p;
    const char* r = p - 1;
    while (r > start) {
        uint8 a = U(r[-1]);
        uint8 b = U(r[0]);
        if ((IsLower(a) && IsUpper(b)) || (IsLetter(a) != IsLetter(b)))
            break;
        // A capital followed by a small letter starts the word, so r steps onto it: from the end
        // of "HTTPServer" the answer is 4, the S.
        if (IsUpper(a) && IsLower(b)) {
            --r;
            break;
        }
        --r;
    }
    return r;
}

const char* FindNextSubWordEnd(const char* p, const char* end)
{
    while (p < end && !IsSubWordChar(U(*p)))
        ++p;
    if (p >= end - 1)
        return p;
    // Set once two capitals have met. It makes "HTTPServer" end at 4, before the S, while in
    // "Server" the leading S does not end the word.
    bool capitals = false;
    while (p < end - 1 && *p != '\0') {
        uint8 a = U(p[0]);
        uint8 b = U(p[1]);
        if (IsUpper(a) && IsUpper(b))
            capitals = true;
        if (capitals && IsUpper(a) && IsLower(b))
            break;
        bool stop = (IsLetter(a) != IsLetter(b)) || (IsLower(a) && IsUpper(b))
            || !(std::isalnum(b) != 0 || b == '_');
        // The boundary lies behind a, so p moves before the loop ends: in "fooBar" o and B meet at
        // p = 2 and the answer is 3.
        ++p;
        if (stop)
            break;
    }
    return p;
}

int32 GetLineEndKind(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n')
            return 0;
        if (*p == '\r')
            return p[1] == '\n' ? 2 : 1;
    }
    return 0;
}

void ConvertLineEnds(char* text, int64* length, int32 kind)
{
    if (kind == 1) {
        for (int64 i = 0; i < *length; ++i) {
            if (text[i] == '\r')
                text[i] = '\n';
        }
    } else if (kind == 2) {
        // The write index never overtakes the read index, so one buffer is enough: the 6 bytes
        // "a\r\nb\rc" become the 5 bytes "a\nb\nc".
        int64 to = 0;
        for (int64 from = 0; from < *length; ++from) {
            if (text[from] == '\r') {
                if (from + 1 < *length && text[from + 1] == '\n')
                    ++from;
                text[to++] = '\n';
            } else {
                text[to++] = text[from];
            }
        }
        *length = to;
        // Without any CR LF pair this writes at the old length, so the buffer needs room for one
        // byte more than *length.
        text[to] = '\0';
    }
}
