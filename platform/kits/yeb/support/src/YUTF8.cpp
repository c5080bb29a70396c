/*
 * Converts text between UTF-8 and the encodings of a table through iconv, and counts UTF-8
 * characters. Both public converters go through convert(), which looks up the iconv name, takes a
 * reset converter from a per-thread cache and reports through the two length arguments how much it
 * read and wrote. Long text may come in pieces: the caller moves on by the consumed length and
 * passes the same state again, because ISO-2022-JP shifts and the guessed Japanese encoding are
 * kept there between calls.
 */
#include "YUTF8.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

struct EncodingName {
    uint32 encoding;
    const char* name;
};

constexpr EncodingName kEncodings[] = {
    {Y_ISO1_CONVERSION, "ISO-8859-1"},
    {Y_ISO2_CONVERSION, "ISO-8859-2"},
    {Y_ISO3_CONVERSION, "ISO-8859-3"},
    {Y_ISO4_CONVERSION, "ISO-8859-4"},
    {Y_ISO5_CONVERSION, "ISO-8859-5"},
    {Y_ISO6_CONVERSION, "ISO-8859-6"},
    {Y_ISO7_CONVERSION, "ISO-8859-7"},
    {Y_ISO8_CONVERSION, "ISO-8859-8"},
    {Y_ISO9_CONVERSION, "ISO-8859-9"},
    {Y_ISO10_CONVERSION, "ISO-8859-10"},
    {Y_MAC_ROMAN_CONVERSION, "MACINTOSH"},
    {Y_SJIS_CONVERSION, "SHIFT_JIS"},
    {Y_EUC_CONVERSION, "EUC-JP"},
    {Y_JIS_CONVERSION, "ISO-2022-JP"},
    {Y_MS_WINDOWS_CONVERSION, "CP1252"},
    {Y_UNICODE_CONVERSION, "UCS-2BE"},
    {Y_KOI8R_CONVERSION, "KOI8-R"},
    {Y_MS_WINDOWS_1251_CONVERSION, "CP1251"},
    {Y_MS_DOS_866_CONVERSION, "CP866"},
    {Y_MS_DOS_CONVERSION, "CP437"},
    {Y_EUC_KR_CONVERSION, "EUC-KR"},
    {Y_ISO13_CONVERSION, "ISO-8859-13"},
    {Y_ISO14_CONVERSION, "ISO-8859-14"},
    {Y_ISO15_CONVERSION, "ISO-8859-15"},
    {Y_ISO2022JP_CONVERSION, "ISO-2022-JP"},
};

bool is_iso2022(uint32 encoding)
{
    return encoding == Y_JIS_CONVERSION || encoding == Y_ISO2022JP_CONVERSION;
}

// ISO-2022-JP shift states kept in the low byte of *state between calls.
enum JisShift : int32 { kJisAscii = 0, kJisX0208 = 1, kJisRoman = 2, kJisKatakana = 3 };

// The escape that puts a fresh converter back into the given shift. ASCII needs none, and
// convert() takes the empty string as a plain reset.
const char* jis_escape(int32 shift)
{
    switch (shift) {
        case kJisX0208: return "\x1b$B";
        case kJisRoman: return "\x1b(J";
        case kJisKatakana: return "\x1b(I";
        default: return "";
    }
}

// Follows the escape sequences in consumed ISO-2022-JP input.
int32 track_jis_shift(const char* data, size_t length, int32 shift)
{
    // Only complete three-byte escapes count; the last one found decides the shift handed to the
    // next call.
    for (size_t i = 0; i + 2 < length; i++) {
        if (data[i] != '\x1b')
            continue;
        char a = data[i + 1], b = data[i + 2];
        if (a == '(' && b == 'B')
            shift = kJisAscii;
        else if (a == '(' && b == 'J')
            shift = kJisRoman;
        else if (a == '(' && b == 'I')
            shift = kJisKatakana;
        else if (a == '$' && (b == 'B' || b == '@'))
            shift = kJisX0208;
    }
    return shift;
}

// Tells Shift-JIS, EUC-JP and ISO-2022-JP apart by which reading of the
// bytes is valid more often.
uint32 guess_japanese(const uint8* data, size_t length)
{
    // Bytes a4 a2 are a EUC pair (+2) and also one half-width kana (+1), so EUC-JP wins 2 to 1.
    // Bytes 82 a0 are a Shift-JIS pair (+2) and cost EUC 4, so Shift-JIS wins. A tie, as with pure
    // ASCII, goes to EUC-JP.
    int sjis = 0, euc = 0;
    for (size_t i = 0; i < length; i++) {
        uint8 c = data[i];
        if (c == 0x1b && i + 1 < length && (data[i + 1] == '$' || data[i + 1] == '('))
            return Y_ISO2022JP_CONVERSION;
        if (c < 0x80)
            continue;
        uint8 next = i + 1 < length ? data[i + 1] : 0;
        bool sjisLead = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
        bool sjisTrail = next >= 0x40 && next <= 0xfc && next != 0x7f;
        bool sjisKana = c >= 0xa1 && c <= 0xdf;
        bool eucPair = (c >= 0xa1 && c <= 0xfe && next >= 0xa1 && next <= 0xfe)
            || (c == 0x8e && next >= 0xa1 && next <= 0xdf);
        if (sjisLead && sjisTrail)
            sjis += 2;
        else if (sjisKana)
            sjis += 1;
        if (eucPair)
            euc += 2;
        if (c >= 0x80 && c <= 0xa0 && c != 0x8e && c != 0x8f)
            euc -= 4;   // never an EUC-JP lead byte
        // Step over the trail byte as well, or it would be scored as a lead byte of its own.
        if (eucPair || (sjisLead && sjisTrail))
            i++;
    }
    return euc >= sjis ? Y_EUC_CONVERSION : Y_SJIS_CONVERSION;
}

// Writes *length only on success, so the skip of 1 that convert() starts with stands for a
// malformed sequence.
bool valid_utf8_at(const uint8* p, size_t left, size_t* length)
{
    int32 n = utf8_char_length(p[0]);
    if (n == 1 && p[0] >= 0x80)
        return false;
    if ((size_t)n > left)
        return false;
    for (int32 i = 1; i < n; i++) {
        if ((p[i] & 0xc0) != 0x80)
            return false;
    }
    *length = n;
    return true;
}

enum class Direction { ToUTF8, FromUTF8 };

// Opening an iconv converter costs more than most conversions (callers such
// as the HTML tokenizer convert a few kilobytes at a time), so each thread
// keeps the converters it has used and resets one before each use.
class ConverterCache {
public:
    ~ConverterCache()
    {
        for (const Entry& entry : fEntries)
            iconv_close(entry.cd);
    }

    iconv_t Get(Direction direction, const char* name)
    {
        for (const Entry& entry : fEntries) {
            if (entry.direction == direction && entry.name == name) {
                // Null buffers return the converter to its initial state, so nothing left from an
                // earlier conversion leaks into this one.
                iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
                return entry.cd;
            }
        }
        iconv_t cd = direction == Direction::ToUTF8 ? iconv_open("UTF-8", name) : iconv_open(name, "UTF-8");
        // A failed open is not cached and is tried again on the next request.
        if (cd != (iconv_t)-1)
            fEntries.push_back({direction, name, cd});
        return cd;
    }

private:
    struct Entry {
        Direction direction;
        const char* name;   // from the encoding table, so compared by address
        iconv_t cd;
    };
    std::vector<Entry> fEntries;
};

iconv_t cached_converter(Direction direction, const char* name)
{
    // An iconv descriptor carries conversion state and must not be used by two threads at once;
    // one cache per thread needs no lock.
    thread_local ConverterCache cache;
    return cache.Get(direction, name);
}

// On entry the lengths give the sizes available, on return the bytes consumed and written. Y_OK
// may mean that only part of the source was converted, so callers must check the consumed length.
status_t convert(Direction direction, uint32 encoding, const char* source, int32* sourceLength,
    char* dest, int32* destLength, int32* state, char substitute)
{
    if (source == nullptr || sourceLength == nullptr || dest == nullptr || destLength == nullptr
        || *sourceLength < 0 || *destLength < 0)
        return Y_BAD_VALUE;
    int32 localState = 0;
    if (state == nullptr)
        state = &localState;

    if (encoding == Y_JAPANESE_AUTO_CONVERSION) {
        // The guess is kept in the upper bits so later pieces use the same one.
        uint32 guessed = (uint32)(*state >> 8) & 0xffff;
        if (guessed == 0) {
            guessed = direction == Direction::ToUTF8
                ? guess_japanese((const uint8*)source, *sourceLength)
                : Y_SJIS_CONVERSION;
        }
        // The low byte belongs to the inner call, which uses it for its shift. A guess of 7 with
        // shift 1 is stored as 0x701.
        int32 inner = *state & 0xff;
        status_t status = convert(direction, guessed, source, sourceLength, dest, destLength,
            &inner, substitute);
        *state = (int32)(guessed << 8) | (inner & 0xff);
        return status;
    }

    const char* name = encoding_iconv_name(encoding);
    if (name == nullptr)
        return Y_BAD_VALUE;
    iconv_t cd = cached_converter(direction, name);
    if (cd == (iconv_t)-1)
        return Y_BAD_VALUE;

    char* in = const_cast<char*>(source);
    size_t inLeft = *sourceLength;
    char* out = dest;
    size_t outLeft = *destLength;
    bool jis = is_iso2022(encoding);
    if (jis && direction == Direction::ToUTF8) {
        // A fresh converter starts in ASCII: replay the shift we were in.
        const char* escape = jis_escape(*state & 0xff);
        char* e = const_cast<char*>(escape);
        size_t eLeft = std::strlen(escape);
        char* o = out;
        size_t oLeft = outLeft;
        // The escape goes through its own pointers and yields no UTF-8 bytes, so neither the
        // consumed nor the written count includes it.
        iconv(cd, eLeft > 0 ? &e : nullptr, &eLeft, &o, &oLeft);
    }
    // Room for the escape that returns an ISO-2022-JP output to ASCII.
    size_t reserve = jis && direction == Direction::FromUTF8 ? 3 : 0;
    // Without room for the closing escape nothing is consumed and Y_OK is returned; the caller has
    // to offer a larger buffer to get on.
    if (outLeft < reserve) {
        *sourceLength = 0;
        *destLength = 0;
        return Y_OK;
    }
    outLeft -= reserve;

    bool invalid = false;
    while (inLeft > 0) {
        size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        if (result != (size_t)-1)
            break;
        // The output is full, or the source ends inside a character. Both leave the remaining
        // bytes unconsumed for the next call.
        if (errno == E2BIG || errno == EINVAL)
            break;
        if (errno != EILSEQ)
            break;
        // Either a byte sequence invalid in the source, or (from UTF-8) a
        // character the target cannot hold.
        size_t skip = 1;
        // A valid character missing from the target is skipped whole: the three bytes of a euro
        // sign bound for ISO-8859-1 become one substitute, not three. With no substitute it is
        // dropped, whereas malformed input stops the loop.
        bool unrepresentable = direction == Direction::FromUTF8
            && valid_utf8_at((const uint8*)in, inLeft, &skip);
        if (substitute == 0 && !unrepresentable) {
            invalid = true;
            break;
        }
        if (substitute != 0) {
            // Stopping before the input pointer moves means the character is met again in the next
            // call instead of being lost.
            if (outLeft < 1)
                break;
            *out++ = substitute;
            outLeft--;
        }
        in += skip;
        inLeft -= skip;
    }
    // Give back the reserved bytes and let iconv write the return to ASCII. Each piece of output
    // thus ends in ASCII, which is where the reset converter of the next call starts.
    if (jis && direction == Direction::FromUTF8) {
        outLeft += reserve;
        iconv(cd, nullptr, nullptr, &out, &outLeft);
    }

    int32 consumed = (int32)(in - source);
    if (jis && direction == Direction::ToUTF8)
        *state = (*state & ~0xff) | track_jis_shift(source, consumed, *state & 0xff);
    *sourceLength = consumed;
    *destLength = (int32)(out - dest);
    // Malformed input is an error only when it stands at the very start. After some progress the
    // call succeeds, and the next one, starting at the bad byte, reports it.
    if (consumed == 0 && invalid)
        return Y_ERROR;
    return Y_OK;
}

}   // namespace

const char* encoding_iconv_name(uint32 encoding)
{
    for (const EncodingName& entry : kEncodings) {
        if (entry.encoding == encoding)
            return entry.name;
    }
    return nullptr;
}

status_t convert_to_utf8(uint32 sourceEncoding, const char* source, int32* sourceLength,
    char* dest, int32* destLength, int32* state, char substitute)
{
    return convert(Direction::ToUTF8, sourceEncoding, source, sourceLength, dest, destLength, state,
        substitute);
}

status_t convert_from_utf8(uint32 destEncoding, const char* source, int32* sourceLength,
    char* dest, int32* destLength, int32* state, char substitute)
{
    return convert(Direction::FromUTF8, destEncoding, source, sourceLength, dest, destLength, state,
        substitute);
}

int32 utf8_char_count(const char* text, int32 length)
{
    if (text == nullptr)
        return 0;
    int32 count = 0;
    // A negative length means NUL-terminated text. Counting the bytes that are not continuation
    // bytes counts characters: 61 c3 a9 gives 2.
    for (int32 i = 0; length < 0 ? text[i] != '\0' : i < length; i++) {
        if (((uint8)text[i] & 0xc0) != 0x80)
            count++;
    }
    return count;
}
