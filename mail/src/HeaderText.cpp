// Received header values made readable.

#include "HeaderText.h"

#include "YUTF8.h"
#include "YHexDigit.h"

#include <cstring>
#include <strings.h>

namespace {

bool is_blank(char c)
{
    // Space and tab are the blanks that can separate encoded words; header_text and encoded_word
    // both rely on this test.
    return c == ' ' || c == '\t';
}

// Undoes the Q form: '_' is a space, "=E9" is the byte 14 * 16 + 9 = 233, and other characters
// stand for themselves. On false, out may already hold part of the text, so the caller passes a
// string it can throw away.
bool decode_q(const std::string& text, std::string* out)
{
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '_') {
            *out += ' ';
        } else if (c == '=') {
            // The length test comes first, so a '=' with fewer than two characters after it gives
            // -1 and fails the word instead of reading past the text.
            int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
            int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
            if (low < 0)
                return false;
            *out += (char)(high * 16 + low);
            i += 2;
        } else {
            *out += c;
        }
    }
    return true;
}

// Gathers 6 bits per character and writes three bytes for every four characters. Characters
// outside the alphabet fail the word, but missing padding does not: "TQ" decodes as "TQ==" does.
bool decode_b(const std::string& text, std::string* out)
{
    uint32 bits = 0;
    int count = 0;
    size_t padding = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            padding++;
            continue;
        } else
            return false;
        if (padding > 0)
            return false;   // text after the padding
        bits = (bits << 6) | (uint32)v;
        if (++count == 4) {
            *out += (char)(bits >> 16);
            *out += (char)(bits >> 8);
            *out += (char)bits;
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (count == 1)
        return false;
    // Two characters hold 12 bits, the last 4 of them filler: "TQ" gives 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 77, 'M'.
    if (count == 2)
        *out += (char)(bits >> 4);
    // Three characters hold 18 bits: two bytes and 2 bits of filler.
    if (count == 3) {
        *out += (char)(bits >> 10);
        *out += (char)(bits >> 2);
    }
    return true;
}

// The platform's conversion for a MIME character set name; false when
// there is none. UTF-8 and US-ASCII need none (*direct).
bool conversion_for(std::string name, uint32* conversion, bool* direct)
{
    // A language suffix ("iso-8859-1*de") says nothing of the bytes.
    size_t star = name.find('*');
    if (star != std::string::npos)
        name.resize(star);
    *direct = strcasecmp(name.c_str(), "utf-8") == 0 || strcasecmp(name.c_str(), "utf8") == 0
        || strcasecmp(name.c_str(), "us-ascii") == 0;
    if (*direct)
        return true;
    static const struct {
        const char* alias;
        uint32 conversion;
    } kAliases[] = {
        {"latin1", Y_ISO1_CONVERSION},
        {"iso8859-1", Y_ISO1_CONVERSION},
        {"windows-1252", Y_MS_WINDOWS_CONVERSION},
        {"windows-1251", Y_MS_WINDOWS_1251_CONVERSION},
        {"ibm866", Y_MS_DOS_866_CONVERSION},
        {"ibm437", Y_MS_DOS_CONVERSION},
        {"shift-jis", Y_SJIS_CONVERSION},
        {"sjis", Y_SJIS_CONVERSION},
        {"x-sjis", Y_SJIS_CONVERSION},
        {"mac", Y_MAC_ROMAN_CONVERSION},
    };
    // Names listed here are tried before the platform's own, and case does not matter in either
    // search.
    for (const auto& a : kAliases) {
        if (strcasecmp(name.c_str(), a.alias) == 0) {
            *conversion = a.conversion;
            return true;
        }
    }
    for (uint32 c = Y_ISO1_CONVERSION; c <= Y_ISO15_CONVERSION; c++) {
        const char* known = encoding_iconv_name(c);
        // A conversion without a name is passed over, and Y_UNICODE_CONVERSION is left out even
        // when its name matches.
        if (known && c != Y_UNICODE_CONVERSION && strcasecmp(name.c_str(), known) == 0) {
            *conversion = c;
            return true;
        }
    }
    return false;
}

// Converts in pieces of up to 1024 output bytes. Each call takes the lengths as limits and hands
// back what it consumed and produced; state carries the conversion from one piece to the next. A
// call that consumes nothing counts as failure, since the loop would otherwise not end.
bool to_utf8(uint32 conversion, const std::string& bytes, std::string* out)
{
    int32 state = 0;
    size_t at = 0;
    char buffer[1024];
    while (at < bytes.size()) {
        int32 sourceLength = (int32)(bytes.size() - at);
        int32 destLength = sizeof buffer;
        if (convert_to_utf8(conversion, bytes.data() + at, &sourceLength, buffer, &destLength, &state, '?') != Y_OK
            || sourceLength <= 0)
            return false;
        out->append(buffer, (size_t)destLength);
        at += (size_t)sourceLength;
    }
    return true;
}

// Decodes the encoded word at `at` ("=?" there); false when there is none.
bool encoded_word(const std::string& value, size_t at, size_t* end, std::string* out)
{
    size_t charsetEnd = value.find('?', at + 2);
    // An empty character set is refused, and the kind must be one character followed by '?'. In
    // "=?utf-8?Q?a?=" charsetEnd is 7, the kind is at 8 and the text starts at 10.
    if (charsetEnd == std::string::npos || charsetEnd == at + 2 || charsetEnd + 2 >= value.size()
        || value[charsetEnd + 2] != '?')
        return false;
    char kind = value[charsetEnd + 1];
    size_t textStart = charsetEnd + 3;
    // The search starts behind the '?' that follows the kind, so in "?Q?=41?=" the "?=" before 41
    // is not taken for the end.
    size_t textEnd = value.find("?=", textStart);
    if (textEnd == std::string::npos)
        return false;
    std::string charset = value.substr(at + 2, charsetEnd - at - 2);
    std::string text = value.substr(textStart, textEnd - textStart);
    // Blanks, control characters and 8-bit bytes cannot be part of an encoded word, so a stray
    // "=?" in ordinary text does not swallow the words up to some later "?=".
    for (char c : charset + text) {
        if (is_blank(c) || (unsigned char)c < 32 || (unsigned char)c >= 127)
            return false;
    }
    std::string bytes;
    bool decoded = (kind == 'Q' || kind == 'q') ? decode_q(text, &bytes)
        : (kind == 'B' || kind == 'b')          ? decode_b(text, &bytes)
                                                : false;
    uint32 conversion = 0;
    bool direct = false;
    if (!decoded || !conversion_for(charset, &conversion, &direct))
        return false;
    std::string readable;
    if (direct)
        readable = bytes;
    else if (!to_utf8(conversion, bytes, &readable))
        return false;
    // Done after decoding, so "=0D=0A" cannot put a line break into the value. Bytes of multi-byte
    // UTF-8 characters are 128 or more and are not touched.
    for (char& c : readable) {
        if ((unsigned char)c < 32 || c == 127)
            c = ' ';
    }
    *out += readable;
    *end = textEnd + 2;
    return true;
}

// Valid UTF-8 stays; every other byte is read as ISO 8859-1.
std::string valid_utf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        size_t n = (size_t)utf8_char_length(c);
        // A sequence that would run past the end of the text is not valid, which also keeps the
        // loop below within bounds.
        bool valid = c < 0x80 || (n > 1 && i + n <= text.size());
        // Shortest forms and code points up to U+10FFFF only.
        if (valid && n > 1) {
            for (size_t k = 1; k < n; k++)
                valid = valid && ((unsigned char)text[i + k] & 0xc0) == 0x80;
            unsigned char second = valid ? (unsigned char)text[i + 1] : 0;
            // Lead bytes c0 and c1, e0 before a second byte under a0, and f0 before one under 90
            // are overlong forms; ed before one above 9f is a surrogate; f4 before one above 8f,
            // and leads above f4, exceed U+10FFFF.
            valid = valid && c >= 0xc2 && !(c == 0xe0 && second < 0xa0) && !(c == 0xf0 && second < 0x90)
                && c <= 0xf4 && !(c == 0xf4 && second > 0x8f) && !(c == 0xed && second > 0x9f);
        }
        if (valid) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        // The byte becomes its two-byte UTF-8 form: e9 gives c3 a9. The scan moves on by one byte,
        // so a valid character right after a bad one is still recognised.
        out += (char)(0xc0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3f));
        i++;
    }
    return out;
}

}   // namespace

std::string header_text(const std::string& value)
{
    // Pure ASCII without "=?" has nothing to decode or repair and is returned unchanged.
    if (value.find("=?") == std::string::npos) {
        bool plain = true;
        for (unsigned char c : value)
            plain = plain && c < 0x80;
        if (plain)
            return value;
    }
    // Blanks are held back until it is known what follows them: "=?utf-8?Q?a?= =?utf-8?Q?b?="
    // gives "ab", while "=?utf-8?Q?a?= b" gives "a b".
    std::string out, blanks;
    bool afterWord = false;
    for (size_t i = 0; i < value.size();) {
        size_t end = 0;
        std::string word;
        if (value.compare(i, 2, "=?") == 0 && encoded_word(value, i, &end, &word)) {
            // Blanks between two encoded words are not part of the text.
            if (!afterWord)
                out += blanks;
            blanks.clear();
            out += word;
            afterWord = true;
            i = end;
            continue;
        }
        if (is_blank(value[i])) {
            blanks += value[i++];
            continue;
        }
        // Ordinary text, or the '=' of a word that did not decode: the held blanks belong to the
        // text, and the scan goes on with the next character.
        out += blanks;
        blanks.clear();
        out += value[i++];
        afterWord = false;
    }
    // Blanks at the end of the value have no word after them and are kept.
    out += blanks;
    // Checked over the joined text, not word by word, so a character whose bytes are split between
    // two UTF-8 words, "=C3" in one and "=A9" in the next, comes out whole.
    return valid_utf8(out);
}
