#pragma once
// UTF-8 character helpers and the line-breaking rules: where a run of text may
// be wrapped (spaces and some punctuation in Latin text, after any ideograph
// or kana in CJK text, with the Japanese kinsoku exceptions), and how a run is
// cut into unbreakable pieces for line filling and minimum widths.

#include <cstdint>

// 1 for 0x00-0xBF (a continuation byte counts 1), 2, 3 or 4 for lead bytes.
int32_t UTF8CharLength(uint8_t first);
bool IsUTF8LeadByte(uint8_t byte);
// The character's bytes packed big-endian from the top (E3 80 81 → 0xE3808100).
uint32_t PackUTF8(const char* bytes, int32_t length);
// Whether a line may end after the character whose first byte is at `position`.
bool CanBreakAfter(int32_t position, const char* text, int32_t length);
// The byte count of the piece that starts at `start`: up to and including the
// next break character and the spaces after it (at least 1 byte).
int32_t PieceLength(const char* text, int32_t length, int32_t start);
// The bytes of a piece that are measured for its minimum width: without the
// single-byte break characters at its end.
int32_t MeasuredPieceLength(const char* text, int32_t length, int32_t start, int32_t pieceLength);
