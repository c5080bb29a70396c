#pragma once
// Conversions between UTF-8 and the platform's other text encodings, over
// iconv. The converters work piecewise: on return *sourceLength holds the
// source bytes consumed and *destLength the bytes written. A character that
// the target cannot hold becomes `substitute` (or is dropped when it is 0);
// a byte sequence that is not valid in the source encoding ends the
// conversion there. `state` carries a stateful encoding's shift state
// between calls (start with 0).

#include "ground/Status.h"
#include "ground/Types.h"

#include <cstddef>

enum : uint32 {
    Y_ISO1_CONVERSION = 0,            // ISO 8859-1
    Y_ISO2_CONVERSION = 1,
    Y_ISO3_CONVERSION = 2,
    Y_ISO4_CONVERSION = 3,
    Y_ISO5_CONVERSION = 4,
    Y_ISO6_CONVERSION = 5,
    Y_ISO7_CONVERSION = 6,
    Y_ISO8_CONVERSION = 7,
    Y_ISO9_CONVERSION = 8,
    Y_ISO10_CONVERSION = 9,
    Y_MAC_ROMAN_CONVERSION = 10,
    Y_SJIS_CONVERSION = 11,           // Shift-JIS
    Y_EUC_CONVERSION = 12,            // EUC-JP
    Y_JIS_CONVERSION = 13,            // JIS X 0208 (ISO-2022-JP)
    Y_MS_WINDOWS_CONVERSION = 14,     // Windows-1252
    Y_UNICODE_CONVERSION = 15,        // UCS-2, big-endian
    Y_KOI8R_CONVERSION = 16,
    Y_MS_WINDOWS_1251_CONVERSION = 17,
    Y_MS_DOS_866_CONVERSION = 18,
    Y_MS_DOS_CONVERSION = 19,         // code page 437
    Y_EUC_KR_CONVERSION = 20,
    Y_ISO13_CONVERSION = 21,
    Y_ISO14_CONVERSION = 22,
    Y_ISO15_CONVERSION = 23,
    Y_JAPANESE_AUTO_CONVERSION = 256, // Shift-JIS, EUC-JP or ISO-2022-JP, told from the data
    Y_ISO2022JP_CONVERSION = 257,
};

// Y_OK; Y_BAD_VALUE for an unknown encoding or bad arguments; Y_ERROR when
// the source holds an invalid sequence at its very start.
status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength,
    char* dest, int32* destLength, int32* state, char substitute = 0);
status_t convert_from_utf8(uint32 destEncoding, const char* source, int32* sourceLength,
    char* dest, int32* destLength, int32* state, char substitute = 0);

// The iconv name of an encoding, or nullptr.
const char* encoding_iconv_name(uint32 encoding);

// Number of UTF-8 characters in `length` bytes (or up to the NUL when length < 0).
int32 utf8_char_count(const char* text, int32 length = -1);
// Bytes of the UTF-8 character that starts with `first` (1 for a stray byte).
inline int32 utf8_char_length(uint8 first)
{
    if (first < 0x80)
        return 1;
    if ((first & 0xe0) == 0xc0)
        return 2;
    if ((first & 0xf0) == 0xe0)
        return 3;
    if ((first & 0xf8) == 0xf0)
        return 4;
    return 1;
}
// Bytes at the end of `length` bytes of `text` that begin a UTF-8 character
// without all of it (text cut in the middle of one), or 0.
inline int32 utf8_incomplete_tail(const char* text, int32 length)
{
    int32 start = length;
    while (start > 0 && length - start < 3 && (uint8(text[start - 1]) & 0xc0) == 0x80)
        start--;
    if (start == 0)
        return 0;
    int32 have = length - start + 1;
    return utf8_char_length(uint8(text[start - 1])) > have ? have : 0;
}
// How many of the `length` bytes of `text` to keep so that at most `limit`
// are kept and the cut never falls inside a UTF-8 character (a name or a
// label shortened to fit a field).
inline size_t utf8_cut_length(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    while (cut > 0 && (uint8(text[cut]) & 0xc0) == 0x80)
        cut--;
    return cut;
}
