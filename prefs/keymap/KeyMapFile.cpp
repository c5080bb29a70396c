/*
 * Converts key maps between the binary file, an editable text dump and an unpacked form that holds
 * its strings by value. The record keeps strings as offsets into a KeyBlock, where a length byte
 * is followed by that many bytes, so a record and its block belong together. The file holds the
 * record, the block's length and the block, numbers in big-endian order, and reading checks the
 * offsets before handing anything out. The text parser starts from a copy of a base map and
 * overwrites what the lines name. Offset 0 as the first of a dead-key pair marks the pair as
 * unused, which shapes how strings are stored.
 */
#include "KeyMapFile.h"
#include "YHexDigit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdarg>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <strings.h>

namespace keymap {

namespace {

// The dump's columns: the tables in the order a "Key" line lists them.
const int kColumnTables[kTableCount] = {kNormalTable, kShiftTable, kControlTable, kOptionTable,
    kOptionShiftTable, kCapsTable, kCapsShiftTable, kOptionCapsTable, kOptionCapsShiftTable};

// Indexed by dead-key number, so the order must match the arrays in dead_key_table and
// dead_key_mask; the same goes for the mask names below.
const char* const kDeadKeyNames[kDeadKeyCount] = {"Acute", "Grave", "Circumflex", "Diaeresis", "Tilde"};
const char* const kDeadMaskNames[kDeadKeyCount] = {
    "AcuteTab", "GraveTab", "CircumflexTab", "DiaeresisTab", "TildeTab"};

// The words of a mask line, in the order the dump writes them.
struct MaskWord {
    // Compared with the text without regard to case.
    const char* word;
    // A word's own bit, which Words adds to the mask and dump_key_map tests.
    uint32 bit;
};
// The nine bits differ and together make 0x1ff, one for each key table. "Normal Shift" stands for
// 256 + 128 = 384.
const MaskWord kMaskWords[] = {
    {"Normal", 256},
    {"Shift", 128},
    {"Control", 1},
    {"Option", 16},
    {"Option-Shift", 8},
    {"CapsLock", 64},
    {"CapsLock-Shift", 32},
    {"CapsLock-Option", 4},
    {"CapsLock-Option-Shift", 2},
};
// Other spellings the parser takes.
const MaskWord kMaskAliases[] = {
    {"Shift-Option", 8},
    {"Shift-CapsLock", 32},
    {"Option-CapsLock", 4},
    {"Option-CapsLock-Shift", 2},
    {"Shift-CapsLock-Option", 2},
    {"CapsLock-Shift-Option", 2},
    {"Shift-Option-CapsLock", 2},
    {"Option-Shift-CapsLock", 2},
};

// The key-code fields, in record order, by their text keywords.
const char* const kFieldNames[] = {"Version", "CapsLock", "ScrollLock", "NumLock", "LShift", "RShift",
    "LCommand", "RCommand", "LControl", "RControl", "LOption", "ROption", "Menu"};
// Thirteen: index 0 is the version and 1 to 12 are key codes, which is why loops over the key
// codes start at 1.
constexpr int kFieldCount = sizeof(kFieldNames) / sizeof(kFieldNames[0]);

// Treats the record as an array of 32-bit words, so the names in kFieldNames must follow the order
// of the record's first members. The index is not checked.
uint32* field(key_map* map, int index) { return reinterpret_cast<uint32*>(map) + index; }
uint32 field(const key_map& map, int index) { return reinterpret_cast<const uint32*>(&map)[index]; }

// The comment picture of the 101-key numbering.
const char kKeyboardPicture[] =
    "#\n"
    "#\tRaw key numbering for 101 keyboard...\n"
    "#                                                                                        [sys]       [brk]\n"
    "#                                                                                         0x7e        0x7f\n"
    "# [esc]       [ f1] [ f2] [ f3] [ f4] [ f5] [ f6] [ f7] [ f8] [ f9] [f10] [f11] [f12]    [prn] [scr] [pau]\n"
    "#  0x01        0x02  0x03  0x04  0x05  0x06  0x07  0x08  0x09  0x0a  0x0b  0x0c  0x0d     0x0e  0x0f  0x10     K E Y P A D   K E Y S\n"
    "#\n"
    "# [ ` ] [ 1 ] [ 2 ] [ 3 ] [ 4 ] [ 5 ] [ 6 ] [ 7 ] [ 8 ] [ 9 ] [ 0 ] [ - ] [ = ] [bck]    [ins] [hme] [pup]    [num] [ / ] [ * ] [ - ]\n"
    "#  0x11  0x12  0x13  0x14  0x15  0x16  0x17  0x18  0x19  0x1a  0x1b  0x1c  0x1d  0x1e     0x1f  0x20  0x21     0x22  0x23  0x24  0x25\n"
    "#\n"
    "# [tab] [ q ] [ w ] [ e ] [ r ] [ t ] [ y ] [ u ] [ i ] [ o ] [ p ] [ [ ] [ ] ] [ \\ ]    [del] [end] [pdn]    [ 7 ] [ 8 ] [ 9 ] [ + ]\n"
    "#  0x26  0x27  0x28  0x29  0x2a  0x2b  0x2c  0x2d  0x2e  0x2f  0x30  0x31  0x32  0x33     0x34  0x35  0x36     0x37  0x38  0x39  0x3a\n"
    "#\n"
    "# [cap] [ a ] [ s ] [ d ] [ f ] [ g ] [ h ] [ j ] [ k ] [ l ] [ ; ] [ ' ] [  enter  ]                         [ 4 ] [ 5 ] [ 6 ]\n"
    "#  0x3b  0x3c  0x3d  0x3e  0x3f  0x40  0x41  0x42  0x43  0x44  0x45  0x46     0x47                              0x48  0x49  0x4a\n"
    "#\n"
    "# [shift]     [ z ] [ x ] [ c ] [ v ] [ b ] [ n ] [ m ] [ , ] [ . ] [ / ]     [shift]          [ up]          [ 1 ] [ 2 ] [ 3 ] [ent]\n"
    "#  0x4b        0x4c  0x4d  0x4e  0x4f  0x50  0x51  0x52  0x53  0x54  0x55      0x56             0x57           0x58  0x59  0x5a  0x5b\n"
    "#\n"
    "# [ctr]       [cmd]             [  space  ]             [cmd]       [ctr]    [lft] [dwn] [rgt]    [ 0 ] [ . ]\n"
    "#  0x5c        0x5d                 0x5e                 0x5f        0x60     0x61  0x62  0x63     0x64  0x65\n"
    "#\n"
    "#\tNOTE: On a Microsoft Natural Keyboard:\n"
    "#\t\t\tleft option  = 0x66\n"
    "#\t\t\tright option = 0x67\n"
    "#\t\t\tmenu key     = 0x68\n"
    "#\tNOTE: On an Apple Extended Keyboard:\n"
    "#\t\t\tleft option  = 0x66\n"
    "#\t\t\tright option = 0x67\n"
    "#\t\t\tkeypad '='   = 0x6a\n"
    "#\t\t\tpower key    = 0x6b\n";

// Appends through a buffer of 256 bytes, so one call adds at most 255 characters. vsnprintf
// returns the length the full text would have had, hence the min when appending. The attribute
// lets the compiler check the arguments against the format.
void append_format(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(std::string* out, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n > 0)
        out->append(buffer, std::min<size_t>(size_t(n), sizeof(buffer) - 1));
}

// One string field of the dump, padded to 8 characters and a blank.
void append_string_field(std::string* out, const std::string& text)
{
    // Padding is counted from here, as the line already holds earlier fields.
    size_t start = out->size();
    // A quoted run unless the first byte is not printable ASCII; a string
    // holding a line break or a NUL is written in hex too, since raw in
    // quotes it would not read back.
    bool quoted = !text.empty() && uint8(text[0]) >= 0x20 && uint8(text[0]) <= 0x7e
        && text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
    // An empty string still needs a mark of its own, because the parser expects nine values on a
    // "Key" line.
    if (text.empty()) {
        out->append("''");
    } else if (quoted) {
        out->push_back('\'');
        for (char c : text) {
            // Escaped so that the closing quote stays recognizable: a single quote is written as
            // '\'' and parse_string drops the backslash again.
            if (c == '\\' || c == '\'')
                out->push_back('\\');
            out->push_back(c);
        }
        out->push_back('\'');
    } else {
        // The bytes run together after one prefix: c3 a9 becomes 0xc3a9, which parse_string takes
        // apart two digits at a time.
        out->append("0x");
        for (char c : text)
            append_format(out, "%02x", uint8(c));
    }
    // 'a' takes three characters and gets five blanks here. A field of 8 or more gets just the
    // separating blank below, which shifts the columns but still reads back.
    while (out->size() - start < 8)
        out->push_back(' ');
    out->push_back(' ');
}

// For callers with no use for a failure: key_string_at clears the text before its checks, so an
// offset outside the block gives an empty string.
std::string string_or_empty(const char* block, size_t blockLength, int32 offset)
{
    std::string text;
    key_string_at(block, blockLength, offset, &text);
    return text;
}

// ---- the parser

class Parser {
public:
    // Owns none of the three. The map and block must already hold the base, since lines change
    // just the entries they name and add their strings to the block.
    Parser(key_map* map, KeyBlock* block, FILE* errors) : fMap(map), fBlock(block), fErrors(errors) {}

    // Whether the line is good; a bad line has printed its own message.
    bool ParseLine(const char* line);

private:
    bool Field(int index, const char* rest);
    bool LockSettings(const char* rest);
    bool Key(const char* rest);
    bool DeadKey(int deadKey, const char* rest);
    bool DeadMask(int deadKey, const char* rest);
    uint32 Words(const char* p, const MaskWord* table, size_t count, const MaskWord* aliases, size_t aliasCount);

    key_map* fMap;
    KeyBlock* fBlock;
    FILE* fErrors;
    int fDeadPairs[kDeadKeyCount] = {};   // pairs filled so far (-1: none yet)
    // Whether a line for this dead key has been met; the first one clears the pairs taken from the
    // base.
    bool fDeadSeen[kDeadKeyCount] = {};
};

// A pair's first offset 0 means "not in use": a used pair's key string
// gets a copy of its own when the equal string is the block's first.
int32 store_dead_key_string(KeyBlock* block, const char* bytes, uint8 length)
{
    // Offset 0 comes back when the string equals the block's first one or the block was empty.
    int32 offset = store_key_string(block, bytes, length);
    if (offset != 0)
        return offset;
    // Adds a second copy past the start. For "a" in an empty block the call above stores it at 0
    // as two bytes, and this copy gets offset 2.
    offset = int32(block->size());
    block->push_back(char(length));
    block->insert(block->end(), bytes, bytes + length);
    return offset;
}

void skip_blanks(const char** p)
{
    while (**p == ' ' || **p == '\t')
        (*p)++;
}

// Asked before a value is read, so a '#' there begins a trailing comment, while one inside quotes
// still belongs to its string.
bool at_argument_end(const char* p) { return *p == '\0' || *p == '#'; }

// A number: "0x" and one or two hex digits, "0" and octal digits, a quoted
// character, or decimal digits.
bool parse_number(const char** p, uint32* value)
{
    // Works on a copy, so the caller's pointer and value change only on success.
    const char* s = *p;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s += 2;
        if (hex_digit_value(*s) < 0)
            return false;
        uint32 v = uint32(hex_digit_value(*s++));
        if (hex_digit_value(*s) >= 0)
            v = v * 16 + uint32(hex_digit_value(*s++));
        *value = v;
        *p = s;
        return true;
    }
    if (s[0] == '\'') {
        s++;
        // The backslash is skipped and the character after it taken as it is, so '\'' is 39 and
        // 'a' is 97.
        if (*s == '\\')
            s++;
        if (*s == '\0')
            return false;
        // Through uint8, so that a byte above 127 doesn't turn into a huge number where char is
        // signed.
        uint32 v = uint8(*s++);
        if (*s != '\'')
            return false;
        *value = v;
        *p = s + 1;
        return true;
    }
    if (!isdigit(uint8(*s)))
        return false;
    // Wider than the result, so that a step past 32 bits can be seen before it wraps.
    uint64 v = 0;
    // A leading 0 means octal: 010 is 8. A lone 0 passes the loop without a turn and gives 0.
    if (s[0] == '0') {
        s++;
        while (*s >= '0' && *s <= '7') {
            v = v * 8 + uint64(*s++ - '0');
            if (v > 0xffffffffu)
                return false;
        }
    } else {
        while (isdigit(uint8(*s))) {
            v = v * 10 + uint64(*s++ - '0');
            if (v > 0xffffffffu)
                return false;
        }
    }
    *value = uint32(v);
    *p = s;
    return true;
}

// A string value: quoted runs, hex runs and decimal or octal bytes joined
// by ':'. At most 255 bytes.
bool parse_string(const char** p, std::string* out)
{
    // On failure the caller's pointer stays where it was, but the output has been cleared and may
    // hold the part read so far.
    const char* s = *p;
    out->clear();
    while (true) {
        if (*s == '\'') {
            s++;
            while (*s != '\'') {
                if (*s == '\\')
                    s++;
                // The line ended before the closing quote. The test comes after the backslash is
                // skipped, so a backslash as the last character is caught too.
                if (*s == '\0')
                    return false;
                out->push_back(*s++);
            }
            s++;
        } else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            s += 2;
            bool first = true;
            while (true) {
                // A ':' with a hex digit after it stays within the run: 0x41:42 gives the two
                // bytes of "AB".
                if (*s == ':' && hex_digit_value(s[1]) >= 0) {
                    s++;
                    continue;
                }
                if (hex_digit_value(*s) < 0)
                    break;
                if (hex_digit_value(s[1]) >= 0) {
                    out->push_back(char(hex_digit_value(s[0]) * 16 + hex_digit_value(s[1])));
                    // A lone digit is accepted as the first byte only: 0x9 is the byte 9, while
                    // 0x123 fails because its last digit has no partner.
                    s += 2;
                } else if (first) {
                    out->push_back(char(hex_digit_value(*s)));
                    s++;
                } else {
                    return false;
                }
                first = false;
            }
            // "0x" without a digit is no value.
            if (first)
                return false;
        } else if (isdigit(uint8(*s))) {
            uint32 v = 0;
            // A plain number is one byte, so 27 and 033 both give the escape character and 256
            // fails.
            if (!parse_number(&s, &v) || v > 255)
                return false;
            out->push_back(char(v));
        } else {
            return false;
        }
        // The block keeps a string's length in one byte, and callers cast the size to uint8, so
        // longer strings must stop here.
        if (out->size() > 255)
            return false;
        // Items joined by ':' form one string; anything else ends it.
        if (*s == ':' && s[1] != '\0' && s[1] != ' ' && s[1] != '\t' && s[1] != '#') {
            s++;
            continue;
        }
        break;
    }
    *p = s;
    return true;
}

// Moves past the sign on success and leaves the blanks after it to the caller.
bool expect_equal(const char** p)
{
    skip_blanks(p);
    if (**p != '=')
        return false;
    (*p)++;
    return true;
}

// Adds up the bits of the words up to the end of the line or a '#'. A word found in neither table
// adds nothing, and an empty list gives 0.
uint32 Parser::Words(const char* p, const MaskWord* table, size_t count, const MaskWord* aliases, size_t aliasCount)
{
    uint32 bits = 0;
    while (true) {
        skip_blanks(&p);
        if (at_argument_end(p))
            return bits;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '#')
            p++;
        std::string word(start, p);
        for (size_t i = 0; i < count; i++) {
            if (strcasecmp(word.c_str(), table[i].word) == 0)
                bits += table[i].bit;
        }
        // The two tables share no word, so a word counts once. Callers without other spellings
        // pass a count of 0.
        for (size_t i = 0; i < aliasCount; i++) {
            if (strcasecmp(word.c_str(), aliases[i].word) == 0)
                bits += aliases[i].bit;
        }
    }
}

bool Parser::Field(int index, const char* rest)
{
    const char* p = rest;
    if (!expect_equal(&p)) {
        fprintf(fErrors, "equal sign not found: %s\n", rest);
        return false;
    }
    skip_blanks(&p);
    uint32 value = 0;
    if (at_argument_end(p) || !parse_number(&p, &value))
        return false;
    // Every field but the version is a key code.
    if (index != 0 && value > 127)
        return false;
    *field(fMap, index) = value;
    return true;
}

bool Parser::LockSettings(const char* rest)
{
    const char* p = rest;
    if (!expect_equal(&p)) {
        fprintf(fErrors, "no equal sign found\n");
        return false;
    }
    // The same three bits that dump_key_map tests when it writes this line; "CapsLock NumLock"
    // gives 8 + 32 = 40.
    static const MaskWord kLocks[] = {{"CapsLock", 8}, {"NumLock", 32}, {"ScrollLock", 16}};
    // Replaces the whole setting, so a lock not named on the line is switched off whatever the
    // base had.
    fMap->lock_settings = Words(p, kLocks, 3, nullptr, 0);
    return true;
}

bool Parser::Key(const char* rest)
{
    const char* p = rest;
    skip_blanks(&p);
    if (at_argument_end(p)) {
        fprintf(fErrors, "premature end of line: %s\n", rest);
        return false;
    }
    uint32 code = 0;
    if (!parse_number(&p, &code) || code > 127)
        return false;
    if (!expect_equal(&p)) {
        fprintf(fErrors, "no equal sign found: %s\n", rest);
        return false;
    }
    // All nine strings are read before the first is stored, so a line that fails halfway leaves
    // the map and block as they were.
    std::string strings[kTableCount];
    for (std::string& text : strings) {
        skip_blanks(&p);
        if (at_argument_end(p) || !parse_string(&p, &text))
            return false;
    }
    // Columns follow the order of the dump, not that of the tables in the record, so they must go
    // through kColumnTables.
    for (int column = 0; column < kTableCount; column++) {
        key_table(fMap, kColumnTables[column])[code]
            = store_key_string(fBlock, strings[column].data(), uint8(strings[column].size()));
    }
    return true;
}

bool Parser::DeadKey(int deadKey, const char* rest)
{
    const char* p = rest;
    skip_blanks(&p);
    if (at_argument_end(p)) {
        fprintf(fErrors, "premature end of line: %s\n", rest);
        return false;
    }
    std::string key, result;
    if (!parse_string(&p, &key))
        return false;
    if (!expect_equal(&p)) {
        fprintf(fErrors, "no equal sign found: %s\n", rest);
        return false;
    }
    skip_blanks(&p);
    if (at_argument_end(p) || !parse_string(&p, &result))
        return false;
    int32* pairs = dead_key_table(fMap, deadKey);
    // The first good line for a dead key empties its 16 pairs, so the text replaces the base's
    // list instead of adding to it. A dead key that the text doesn't mention keeps the base's
    // pairs.
    if (!fDeadSeen[deadKey]) {
        fDeadSeen[deadKey] = true;
        fDeadPairs[deadKey] = 0;
        memset(pairs, 0, 32 * sizeof(int32));
    }
    // The record has room for 16 pairs; a further line is refused before it would write past the
    // table.
    if (fDeadPairs[deadKey] >= 16)
        return false;
    int pair = fDeadPairs[deadKey]++;
    // A pair's key is a single byte, so 'ab' is stored as "a". The helper keeps the offset from
    // being 0, which would mark the pair as unused.
    pairs[2 * pair] = store_dead_key_string(fBlock, key.data(), uint8(std::min<size_t>(key.size(), 1)));
    // The result may share any equal string, even the one at offset 0, because the first offset
    // alone tells whether a pair is in use.
    pairs[2 * pair + 1] = store_key_string(fBlock, result.data(), uint8(result.size()));
    return true;
}

bool Parser::DeadMask(int deadKey, const char* rest)
{
    // The mask is replaced as a whole: an empty list after the equal sign clears it.
    const char* p = rest;
    if (!expect_equal(&p))
        return false;
    *dead_key_mask(fMap, deadKey) = Words(p, kMaskWords, sizeof(kMaskWords) / sizeof(kMaskWords[0]),
        kMaskAliases, sizeof(kMaskAliases) / sizeof(kMaskAliases[0]));
    return true;
}

// Takes the leading run of letters as the keyword and hands the rest of the line to the matching
// method. Blank lines and comments count as good.
bool Parser::ParseLine(const char* line)
{
    const char* p = line;
    skip_blanks(&p);
    if (*p == '\0' || *p == '#')
        return true;
    const char* start = p;
    while (isalpha(uint8(*p)))
        p++;
    if (p == start) {
        fprintf(fErrors, "Can't parse: %s\n", line);
        return true;
    }
    std::string keyword(start, p);
    const char* rest = p;
    for (int i = 0; i < kFieldCount; i++) {
        if (strcasecmp(keyword.c_str(), kFieldNames[i]) == 0)
            return Field(i, rest);
    }
    if (strcasecmp(keyword.c_str(), "LockSettings") == 0)
        return LockSettings(rest);
    if (strcasecmp(keyword.c_str(), "Key") == 0)
        return Key(rest);
    // Whole keywords are compared, so "AcuteTab" doesn't match "Acute" and the order of the two
    // tests doesn't matter.
    for (int d = 0; d < kDeadKeyCount; d++) {
        if (strcasecmp(keyword.c_str(), kDeadKeyNames[d]) == 0)
            return DeadKey(d, rest);
        if (strcasecmp(keyword.c_str(), kDeadMaskNames[d]) == 0)
            return DeadMask(d, rest);
    }
    fprintf(fErrors, "Unknown variable: %s\n", keyword.c_str());
    return false;
}

}   // namespace

// The record consists of 32-bit words throughout, so they can be swapped one by one. Swapping
// twice restores the original, so reading and writing share this.
void swap_key_map(key_map* map)
{
    uint32* fields = reinterpret_cast<uint32*>(map);
    for (size_t i = 0; i < kRecordSize / 4; i++)
        fields[i] = __builtin_bswap32(fields[i]);
}

// Returns the offset of an equal string already in the block, or appends a new one. Existing
// strings stay put, so offsets handed out earlier remain valid. In a block holding "" at 0 and "a"
// at 1, storing "a" returns 1 and storing "b" returns 3.
int32 store_key_string(KeyBlock* block, const char* bytes, uint8 length)
{
    size_t offset = 0;
    while (offset < block->size()) {
        uint8 stored = uint8((*block)[offset]);
        // The size test comes before memcmp, so a last string cut short by the end of the block is
        // not read past it.
        if (stored == length && offset + 1 + stored <= block->size()
            && memcmp(block->data() + offset + 1, bytes, length) == 0)
            return int32(offset);
        // Steps over the length byte and the string. The offsets can only be found by walking from
        // the start, as nothing else marks where a string begins.
        offset += stored + 1u;
    }
    size_t end = block->size();
    block->push_back(char(length));
    block->insert(block->end(), bytes, bytes + length);
    return int32(end);
}

// Fetches one string and checks that it lies wholly within the block. On failure the output is
// empty, which callers that ignore the result rely on.
bool key_string_at(const char* block, size_t blockLength, int32 offset, std::string* out)
{
    out->clear();
    if (offset < 0 || size_t(offset) >= blockLength)
        return false;
    size_t length = uint8(block[offset]);
    // Subtracting is sound because the offset is below blockLength by now, so nothing wraps. A
    // length byte of 3 with two bytes left fails.
    if (blockLength - size_t(offset) - 1 < length)
        return false;
    out->assign(block + offset + 1, length);
    return true;
}

// The order of this array gives the table constants their meaning, as it does for the tables of an
// UnpackedKeyMap. The number is not checked.
int32* key_table(key_map* map, int table)
{
    int32* tables[kTableCount] = {map->control_map, map->option_caps_shift_map, map->option_caps_map,
        map->option_shift_map, map->option_map, map->caps_shift_map, map->caps_map, map->shift_map,
        map->normal_map};
    return tables[table];
}

// The cast only borrows the lookup above; nothing is written, and the caller gets a const pointer
// back.
const int32* key_table(const key_map& map, int table) { return key_table(const_cast<key_map*>(&map), table); }

// Returns 32 offsets that form 16 pairs, a key string followed by its result. The order must match
// kDeadKeyNames.
int32* dead_key_table(key_map* map, int deadKey)
{
    int32* tables[kDeadKeyCount] = {map->acute_dead_key, map->grave_dead_key, map->circumflex_dead_key,
        map->dieresis_dead_key, map->tilde_dead_key};
    return tables[deadKey];
}

const int32* dead_key_table(const key_map& map, int deadKey)
{
    return dead_key_table(const_cast<key_map*>(&map), deadKey);
}

// Same order as dead_key_table, so one number selects a dead key's pairs, mask and names.
uint32* dead_key_mask(key_map* map, int deadKey)
{
    uint32* masks[kDeadKeyCount] = {&map->acute_tables, &map->grave_tables, &map->circumflex_tables,
        &map->dieresis_tables, &map->tilde_tables};
    return masks[deadKey];
}

uint32 dead_key_mask(const key_map& map, int deadKey) { return *dead_key_mask(const_cast<key_map*>(&map), deadKey); }

namespace {

// Every offset of the record names a whole string of the block.
bool strings_fit(const key_map& map, const KeyBlock& block)
{
    std::string text;
    auto fits = [&](int32 offset) { return key_string_at(block.data(), block.size(), offset, &text); };
    for (int t = 0; t < kTableCount; t++) {
        for (int key = 0; key < 128; key++) {
            if (!fits(key_table(map, t)[key]))
                return false;
        }
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        for (int i = 0; i < 32; i++) {
            // An unused pair (first offset 0) may name nothing in an empty block.
            int32 offset = dead_key_table(map, d)[i];
            if (!(offset == 0 && block.empty()) && !fits(offset))
                return false;
        }
    }
    return true;
}

// The modifier-key fields hold key codes (0-127).
bool key_codes_fit(const key_map& map)
{
    // Starts past the version, which is no key code.
    for (int i = 1; i < kFieldCount; i++) {
        if (field(map, i) > 127)
            return false;
    }
    return true;
}

}   // namespace

// Reads into locals and hands the map and block over only after all checks have passed, so on
// failure the caller's own stay unchanged. The count of length bytes is set for kShortLength
// alone.
ReadResult read_key_map_file(const char* path, size_t limit, key_map* map, KeyBlock* block, size_t* lengthBytesRead)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return ReadResult::kCannotOpen;
    key_map record;
    uint32 length = 0;
    KeyBlock bytes;
    ReadResult result = ReadResult::kOk;
    size_t got = 0;
    if (fread(&record, 1, kRecordSize, file) != kRecordSize) {
        result = ReadResult::kShortRecord;
    } else if ((got = fread(&length, 1, 4, file)) != 4) {
        if (lengthBytesRead != nullptr)
            *lengthBytesRead = got;
        result = ReadResult::kShortLength;
    } else if ((length = ntohl(length)) > limit) {
        result = ReadResult::kBlockTooLarge;
    } else {
        bytes.resize(length);
        // An empty block is valid, and there is nothing to read for it.
        if (length > 0 && fread(bytes.data(), 1, length, file) != length)
            result = ReadResult::kShortBlock;
    }
    fclose(file);
    if (result != ReadResult::kOk)
        return result;
    // The checks below need the offsets and key codes in the machine's byte order, so the swap
    // comes first.
    swap_key_map(&record);
    if (!strings_fit(record, bytes) || !key_codes_fit(record))
        return ReadResult::kBadOffset;
    *map = record;
    *block = std::move(bytes);
    return ReadResult::kOk;
}

// Builds the bytes that read_key_map_file takes: the record, four bytes of length and the block.
// The record is swapped in a copy, leaving the caller's map alone.
std::string key_map_file_bytes(const key_map& map, const KeyBlock& block)
{
    key_map record = map;
    swap_key_map(&record);
    uint32 length = htonl(uint32(block.size()));
    std::string bytes(reinterpret_cast<const char*>(&record), kRecordSize);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    bytes.append(block.data(), block.size());
    return bytes;
}

// Writes text that parse_key_map_text can read back; the picture and legends begin with '#', so
// the parser passes over them.
std::string dump_key_map(const key_map& map, const char* block, size_t blockLength)
{
    std::string out = "#keymap\n";
    out += kKeyboardPicture;
    append_format(&out, "Version = %d\n", int(map.version));
    for (int i = 1; i < kFieldCount; i++)
        append_format(&out, "%s = 0x%02x\n", kFieldNames[i], unsigned(field(map, i)));
    out += "#\n# Lock settings\n# To set NumLock, do the following:\n#   LockSettings = NumLock\n#\n"
           "# To set everything, do the following:\n#   LockSettings = CapsLock NumLock ScrollLock\n#\n";
    out += "LockSettings = ";
    if (map.lock_settings & Y_CAPS_LOCK)
        out += "CapsLock ";
    if (map.lock_settings & Y_NUM_LOCK)
        out += "NumLock ";
    if (map.lock_settings & Y_SCROLL_LOCK)
        out += "ScrollLock";
    out += "\n";
    out += "# Legend:\n#   n = Normal\n#   s = Shift\n#   c = Control\n#   C = CapsLock\n#   o = Option\n";
    // The widths match append_string_field, 8 characters and a blank, and the start is as long as
    // "Key 0x00 = ", so the letters stand above their columns.
    append_format(&out, "# Key      %-8s %-8s %-8s %-8s %-8s %-8s %-8s %-8s %-8s\n", "n", "s", "c", "o", "os", "C",
        "Cs", "Co", "Cos");
    for (int key = 0; key < 128; key++) {
        append_format(&out, "Key 0x%02x = ", key);
        for (int table : kColumnTables)
            append_string_field(&out, string_or_empty(block, blockLength, key_table(map, table)[key]));
        out += "\n";
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        const int32* pairs = dead_key_table(map, d);
        for (int i = 0; i < 16; i++) {
            // A first offset of 0 marks an unused pair. Pairs in use may follow it, so the loop
            // goes on.
            if (pairs[2 * i] == 0)
                continue;
            append_format(&out, "%s ", kDeadKeyNames[d]);
            append_string_field(&out, string_or_empty(block, blockLength, pairs[2 * i]));
            out += " = ";
            append_string_field(&out, string_or_empty(block, blockLength, pairs[2 * i + 1]));
            out += "\n";
        }
        append_format(&out, "%s = ", kDeadMaskNames[d]);
        // A mask of 0 writes no word, and the parser reads the empty list back as 0.
        for (const MaskWord& word : kMaskWords) {
            if (dead_key_mask(map, d) & word.bit) {
                out += word.word;
                out += " ";
            }
        }
        out += "\n";
    }
    return out;
}

// Lays the text over a copy of the base and returns the number of bad lines; such a line is
// reported and reading goes on. baseBlock must not point into the output block, which is cleared
// before the base's strings are copied.
int parse_key_map_text(FILE* in, const key_map& base, const char* baseBlock, size_t baseBlockLength,
    key_map* map, KeyBlock* block, FILE* errors)
{
    // The base's strings go into a fresh block in the dump's order, each
    // distinct string once.
    *map = base;
    block->clear();
    // Turns an offset into the base's block into one in the new block. It must run once for an
    // entry, since afterwards the offset no longer refers to the base.
    auto copy = [&](int32* offset) {
        std::string text = string_or_empty(baseBlock, baseBlockLength, *offset);
        *offset = store_key_string(block, text.data(), uint8(text.size()));
    };
    for (int key = 0; key < 128; key++) {
        for (int table : kColumnTables)
            copy(&key_table(map, table)[key]);
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        int32* pairs = dead_key_table(map, d);
        for (int i = 0; i < 16; i++) {
            if (pairs[2 * i] == 0) {
                // The second offset of an unused pair still refers to the base's block, so it is
                // reset.
                pairs[2 * i + 1] = 0;
                continue;
            }
            std::string key = string_or_empty(baseBlock, baseBlockLength, pairs[2 * i]);
            // The key string goes through the dead-key helper: if it equals the new block's first
            // string, sharing offset 0 would make the pair look unused.
            pairs[2 * i] = store_dead_key_string(block, key.data(), uint8(key.size()));
            copy(&pairs[2 * i + 1]);
        }
    }

    Parser parser(map, block, errors);
    char line[512];
    int lineNumber = 0;
    int bad = 0;
    // Without an input the result is the base with its strings stored afresh.
    while (in != nullptr && fgets(line, sizeof(line), in) != nullptr) {
        lineNumber++;
        size_t length = strlen(line);
        // Strips both line-end characters, so files with CR LF endings parse alike.
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        if (!parser.ParseLine(line)) {
            bad++;
            fprintf(errors, "error on line %d: %s\n", lineNumber, line);
        }
    }
    return bad;
}

}   // namespace keymap

namespace keymap {

// Replaces offsets with the strings themselves, so entries can be changed without regard to the
// block. An offset that names no whole string gives an empty one.
void unpack_key_map(const key_map& map, const KeyBlock& block, UnpackedKeyMap* out)
{
    // The 13 words named in kFieldNames and the one after them; pack_key_map must copy the same
    // number.
    for (int i = 0; i < 14; i++)
        out->fields[i] = reinterpret_cast<const uint32*>(&map)[i];
    for (int t = 0; t < kTableCount; t++) {
        for (int key = 0; key < 128; key++)
            key_string_at(block.data(), block.size(), key_table(map, t)[key], &out->tables[t][key]);
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        for (int i = 0; i < 32; i++)
            key_string_at(block.data(), block.size(), dead_key_table(map, d)[i], &out->deadKeys[d][i]);
        out->masks[d] = dead_key_mask(map, d);
    }
}

// Builds a record and a fresh block from the unpacked form. Equal strings are not shared here:
// each entry gets a copy of its own, so the block can be larger than one built by
// store_key_string.
void pack_key_map(const UnpackedKeyMap& in, key_map* map, KeyBlock* block)
{
    memset(map, 0, sizeof(*map));
    block->clear();
    for (int i = 0; i < 14; i++)
        reinterpret_cast<uint32*>(map)[i] = in.fields[i];
    auto append = [block](const std::string& text) {
        int32 offset = int32(block->size());
        // The length is a single byte, so a longer string is cut to 255, here and in the copy
        // below alike.
        block->push_back(char(std::min<size_t>(text.size(), 255)));
        block->insert(block->end(), text.begin(), text.begin() + std::min<size_t>(text.size(), 255));
        return offset;
    };
    for (int t = 0; t < kTableCount; t++) {
        for (int key = 0; key < 128; key++)
            key_table(map, t)[key] = append(in.tables[t][key]);
    }
    for (int d = 0; d < kDeadKeyCount; d++) {
        for (int i = 0; i < 32; i++)
            dead_key_table(map, d)[i] = append(in.deadKeys[d][i]);
        *dead_key_mask(map, d) = in.masks[d];
    }
}

}   // namespace keymap
