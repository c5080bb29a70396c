#pragma once
// UTF-8 checks of the text view and its run arrays: strict validation
// (no overlong forms, no surrogates, nothing above U+10FFFF) and repair of
// text from outside, each bad byte sequence becoming U+FFFD.

#include <ground/Types.h>

#include <cstddef>
#include <string>

namespace yeb::text {

// Length of the valid UTF-8 character at text[0] (of `left` bytes), or 0
// when no valid character starts there. *code receives its code point.
int32 DecodeValid(const char* text, size_t left, uint32* code = nullptr);
bool IsValidUTF8(const char* text, size_t length);
// The text with every invalid sequence replaced by U+FFFD.
std::string RepairUTF8(const char* text, size_t length);

// Whether the character is a letter or a digit of any script (the
// Unicode classes of the C.UTF-8 locale; every character past ASCII when
// the host has no such locale).
bool IsLetterOrDigit(uint32 code);

// Whether the character joins the one before it into what a reader sees
// as one character: a combining mark (an accent written after its letter,
// a vowel sign), a variation selector or the zero-width joiner; the
// zero-width characters of the C.UTF-8 locale past U+02FF, without the
// format characters that stand between characters (zero-width space,
// direction marks, word joiner, byte order mark). False for everything
// when the host has no such locale.
bool IsCombining(uint32 code);

inline bool IsContinuation(uint8 byte)
{
    return (byte & 0xc0) == 0x80;
}

}   // namespace yeb::text
