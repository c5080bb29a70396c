#pragma once
// Literal text search: a Boyer-Moore-Horspool search forward and backward,
// with optional case folding and an optional whole-word rule. The function
// scanner and the search engine use it.
//
// Case folding is safe for UTF-8: ASCII letters fold to capitals, and the
// two-byte Latin-1 letters (U+00E0-U+00FE but U+00F7) fold to their capitals
// by their second byte only when it follows the lead byte 0xC3. No other byte
// of a multi-byte character changes, so a fold never joins unrelated
// characters and never breaks a character apart.

#include <ground/Types.h>

// The folded value of text[index], looking at the byte before it.
uint8 FoldCaseAt(const char* text, int32 index);
// Folds a buffer in place (what LiteralFind does to its pattern).
void FoldCase(char* text, int32 length);
// Word characters of the literal search: ASCII letters and digits, "_", and
// every byte of a multi-byte UTF-8 character.
bool IsLiteralWordChar(uint8 c);

// The longest pattern LiteralFind takes; a longer one finds nothing.
constexpr int32 kLiteralFindMaxPattern = 255;

// Searches text for the pattern: forward, the first occurrence in
// start ... end - 1; backward, the last one that ends at or before start.
// Answers its offset or -1. When not case sensitive the pattern buffer is
// folded in place, so callers pass a copy. text[end] (forward) or
// text[start] (backward) must be readable, as in a NUL-terminated text.
int32 LiteralFind(char* pattern, int32 patternLength, const char* text, int32 end, int32 start,
    bool forward, bool entireWord, bool caseSensitive);
