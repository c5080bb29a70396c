// The key map file and its text form without a machine: the parser's lines
// on top of the built-in map, the dump's string fields, round trips, the
// two file readers' limits and corrupt files, and the fuzz target's checks
// over seeds and mutated files.

#include "KeyMapCompare.h"
#include "KeyMapFile.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>

// The fuzz target from KeyMapTextFuzz.cpp, called directly here. On a failed round trip it calls
// abort(), so such a failure ends the whole test program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace keymap;

namespace {

// A record and the block that its offsets point into; the offsets mean nothing with another block.
struct BaseMap {
    key_map map;
    KeyBlock block;
};

const BaseMap& Base()
{
    // Built once and shared by the tests, so it is const, and a test that changes something works
    // on a copy. The block is copied out of the allocated buffer, which is then freed.
    static const BaseMap base = [] {
        BaseMap b;
        char* keys = nullptr;
        int32 length = 0;
        get_default_key_map(&b.map, &keys, &length);
        b.block.assign(keys, keys + length);
        free(keys);
        return b;
    }();
    return base;
}

// What one parse gave: the map, the number of bad lines and the text written to the error stream.
struct Parsed {
    key_map map;
    KeyBlock block;
    int bad = 0;
    std::string errors;

    std::string At(int table, int key) const
    {
        // The table holds an offset into the block and not the string, so tests compare what the
        // offset leads to, wherever the parser placed it.
        std::string text;
        key_string_at(block.data(), block.size(), key_table(map, table)[key], &text);
        return text;
    }
    // A dead key has 16 pairs, held as 32 offsets with the first string of each pair at the even
    // index; an offset of 0 there counts as an unused pair.
    int UsedPairs(int deadKey) const
    {
        int used = 0;
        for (int i = 0; i < 16; i++)
            used += dead_key_table(map, deadKey)[2 * i] != 0;
        return used;
    }
    // which is 0 for the string before the equal sign and 1 for the one after it: pair 3 with
    // which 1 is offset 2 * 3 + 1 = 7.
    std::string Pair(int deadKey, int pair, int which) const
    {
        std::string text;
        key_string_at(block.data(), block.size(), dead_key_table(map, deadKey)[2 * pair + which], &text);
        return text;
    }
};

Parsed Parse(const std::string& text, const key_map& base, const KeyBlock& baseBlock)
{
    Parsed result;
    // fmemopen() takes a non-const buffer, but the stream is opened for reading only, so the text
    // is not changed.
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    char* errors = nullptr;
    size_t errorsSize = 0;
    FILE* err = open_memstream(&errors, &errorsSize);
    result.bad = parse_key_map_text(in, base, baseBlock.data(), baseBlock.size(), &result.map, &result.block, err);
    fclose(in);
    fclose(err);
    // open_memstream() settles the buffer and its size when the stream is closed, so they are read
    // only after fclose(). The buffer then belongs to the caller and is freed here.
    result.errors.assign(errors, errorsSize);
    free(errors);
    return result;
}

Parsed Parse(const std::string& text) { return Parse(text, Base().map, Base().block); }

// Comparing contents instead of raw bytes lets two maps match when their strings lie at different
// offsets, as they may after a parse.
std::string Content(const key_map& map, const KeyBlock& block)
{
    return key_map_content(map, block.data(), block.size());
}

// The part of a Key line after the key code, in the order of the nine tables from normal to
// option-caps-shift. Neighbours differ, so a string stored one table off would show. The first six
// characters are " = 'q'", so substr(6) leaves the last eight strings for the case that supplies
// its own first one.
const std::string kNine = " = 'q' 'Q' 0x11 'o' 'O' 'Q' 'q' 'O' 'o'";

}   // namespace

// The lines of the text form and what each changes; every case starts from
// the built-in map.
TEST(KeyMapTextTest, LinesChangeWhatTheyNameAndReportTheirErrors)
{
    // One text and its expected effect: bad is the number of lines refused, and check may be null
    // when the errors say enough.
    struct Case {
        const char* name;
        std::string text;
        int bad;
        std::string errors;   // what standard error gets, in full
        std::function<void(const Parsed&)> check;
    };
    // Lock words add up as bits: the three together give 56 = 8 + 16 + 32. Mask words do the same:
    // the nine together give 511, which is 2^9 - 1.
    const Case cases[] = {
        {"all three locks", "LockSettings = CapsLock NumLock ScrollLock\n", 0, "",
            [](const Parsed& p) { EXPECT_EQ(p.map.lock_settings, 56u); }},
        {"no lock word", "LockSettings = \n", 0, "", [](const Parsed& p) { EXPECT_EQ(p.map.lock_settings, 0u); }},
        {"small letters", "locksettings = capslock numlock scrolllock\n", 0, "",
            [](const Parsed& p) { EXPECT_EQ(p.map.lock_settings, 56u); }},
        {"mask words in any spelling and case", "AcuteTab = Shift-Option normal\nGraveTab = Bogus\n", 0, "",
            [](const Parsed& p) {
                // 264 is 256 + 8, one bit for each of the two words, so both were known in spite
                // of their spelling and case. The unknown word sets no bit and is not counted as a
                // bad line, which leaves the grave mask at 0.
                EXPECT_EQ(p.map.acute_tables, 264u);
                EXPECT_EQ(p.map.grave_tables, 0u);
            }},
        {"every mask word", "TildeTab = Normal Shift Control Option Option-Shift CapsLock CapsLock-Shift "
                            "CapsLock-Option Shift-Option-CapsLock\n", 0, "",
            [](const Parsed& p) { EXPECT_EQ(p.map.tilde_tables, 511u); }},
        {"a key with a trailing blank", "Key 0x3c" + kNine + " \n", 0, "",
            [](const Parsed& p) {
                EXPECT_EQ(p.At(kNormalTable, 0x3c), "q");
                EXPECT_EQ(p.At(kShiftTable, 0x3c), "Q");
                EXPECT_EQ(p.At(kControlTable, 0x3c), "\x11");
                EXPECT_EQ(p.At(kOptionTable, 0x3c), "o");
                EXPECT_EQ(p.At(kOptionShiftTable, 0x3c), "O");
                EXPECT_EQ(p.At(kCapsTable, 0x3c), "Q");
                EXPECT_EQ(p.At(kCapsShiftTable, 0x3c), "q");
                EXPECT_EQ(p.At(kOptionCapsTable, 0x3c), "O");
                EXPECT_EQ(p.At(kOptionCapsShiftTable, 0x3c), "o");
                // A key the text never names is as in the base.
                EXPECT_EQ(p.At(kNormalTable, 0x3d), "s");
            }},
        {"a key ending the line", "Key 0x3c" + kNine + "\n", 0, "",
            [](const Parsed& p) { EXPECT_EQ(p.At(kOptionCapsShiftTable, 0x3c), "o"); }},
        {"string forms", "Key 0x3c = 0xc3a9 '\\'' '\\\\' 195:169 'a':0x41 '' 0x9 'a b' 0xc3:a9 # comment\n", 0, "",
            [](const Parsed& p) {
                // A hex number may hold several bytes, and a colon joins parts of any form:
                // 195:169 is 0xc3 0xa9, and 'a':0x41 is "aA". After a hex part the next one may go
                // on in hex without a prefix, as in 0xc3:a9.
                EXPECT_EQ(p.At(kNormalTable, 0x3c), "\xc3\xa9");
                EXPECT_EQ(p.At(kShiftTable, 0x3c), "'");
                EXPECT_EQ(p.At(kControlTable, 0x3c), "\\");
                EXPECT_EQ(p.At(kOptionTable, 0x3c), "\xc3\xa9");
                EXPECT_EQ(p.At(kOptionShiftTable, 0x3c), "aA");
                EXPECT_EQ(p.At(kCapsTable, 0x3c), "");
                EXPECT_EQ(p.At(kCapsShiftTable, 0x3c), "\x09");
                EXPECT_EQ(p.At(kOptionCapsTable, 0x3c), "a b");
                EXPECT_EQ(p.At(kOptionCapsShiftTable, 0x3c), "\xc3\xa9");
            }},
        {"key codes as numbers", "Key 'a' = 'x' 'x' 'x' 'x' 'x' 'x' 'x' 'x' 'x'\nKey 074 = 'y' 'y' 'y' 'y' 'y' 'y' 'y' 'y' 'y'\n"
                                 "Key 77 = 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z'\nLShift = 0x4c\nMenu = 010\n", 0, "",
            [](const Parsed& p) {
                // Key codes follow C's number forms: 'a' is 97, 074 is octal for 60 (0x3c), 77 is
                // decimal, and the 010 given for Menu is 8.
                EXPECT_EQ(p.At(kNormalTable, 'a'), "x");
                EXPECT_EQ(p.At(kNormalTable, 074), "y");
                EXPECT_EQ(p.At(kNormalTable, 77), "z");
                EXPECT_EQ(p.map.left_shift_key, 0x4cu);
                EXPECT_EQ(p.map.menu_key, 8u);
            }},
        {"a field past the key codes", "NumLock = 300\nVersion = 300\n", 1, "error on line 1: NumLock = 300\n",
            [](const Parsed& p) {
                // 300 does not fit a key code, so NumLock keeps the base's 0x22, while Version has
                // no such limit and takes it. This also shows that parsing goes on after a bad
                // line.
                EXPECT_EQ(p.map.num_key, 0x22u);
                EXPECT_EQ(p.map.version, 300u);
            }},
        {"eight strings", "Key 0x1e = 'a' 'a' 'a' 'a' 'a' 'a' 'a' 'a'\n", 1,
            "error on line 1: Key 0x1e = 'a' 'a' 'a' 'a' 'a' 'a' 'a' 'a'\n",
            [](const Parsed& p) { EXPECT_EQ(p.At(kNormalTable, 0x1e), "\x08"); }},
        {"key code past 127", "Key 0x80" + kNine + "\n", 1, "error on line 1: Key 0x80" + kNine + "\n", nullptr},
        {"one grave line leaves one grave pair", "Grave 'x' = 'y'\n", 0, "",
            [](const Parsed& p) {
                // The base's grave pairs are gone: naming a dead key replaces its list instead of
                // adding to it. In these checks acute is number 0, grave 1 and tilde 4.
                EXPECT_EQ(p.UsedPairs(1), 1);
                EXPECT_EQ(p.Pair(1, 0, 0), "x");
                EXPECT_EQ(p.Pair(1, 0, 1), "y");
                // The other dead keys keep the base's pairs.
                EXPECT_EQ(p.UsedPairs(0), 13);
            }},
        {"a dead key's first string keeps one byte", "Acute 'ab' = 0xc3a1\n", 0, "",
            [](const Parsed& p) {
                // The b is dropped and the line still counts as good; the string after the equal
                // sign keeps both its bytes.
                EXPECT_EQ(p.Pair(0, 0, 0), "a");
                EXPECT_EQ(p.Pair(0, 0, 1), "\xc3\xa1");
            }},
        {"a seventeenth pair", [] {
             std::string text;
             // The first sixteen lines fill the pairs; the seventeenth finds no room and is
             // reported under its own line number.
             for (int i = 0; i < 17; i++)
                 text += "Tilde 'a' = 'b'\n";
             return text;
         }(), 1, "error on line 17: Tilde 'a' = 'b'\n",
            [](const Parsed& p) { EXPECT_EQ(p.UsedPairs(4), 16); }},
        {"comments, blank lines and other characters", "# a comment\n\n   \t\n  = 3\n", 0, "Can't parse:   = 3\n",
            nullptr},
        {"unknown keyword", "Frobnicate = 1\n", 1, "Unknown variable: Frobnicate\nerror on line 1: Frobnicate = 1\n",
            nullptr},
        {"premature end", "Key\nAcute   \n", 2,
            "premature end of line: \nerror on line 1: Key\npremature end of line:    \nerror on line 2: Acute   \n",
            nullptr},
        {"no equal sign after the key code", "Key 0x3c 'a'\n", 1,
            "no equal sign found:  0x3c 'a'\nerror on line 1: Key 0x3c 'a'\n", nullptr},
        {"no equal sign after a dead key's string", "Grave 'a' 'b'\n", 1,
            "no equal sign found:  'a' 'b'\nerror on line 1: Grave 'a' 'b'\n", nullptr},
        {"no equal sign after a field", "Version 3\n", 1, "equal sign not found:  3\nerror on line 1: Version 3\n",
            nullptr},
        {"no equal sign after the locks", "LockSettings NumLock\n", 1,
            "no equal sign found\nerror on line 1: LockSettings NumLock\n", nullptr},
        {"errors without a message of their own", "AcuteTab Normal\nVersion =\nKey 0x3c = 'a\n", 3,
            "error on line 1: AcuteTab Normal\nerror on line 2: Version =\nerror on line 3: Key 0x3c = 'a\n", nullptr},
        {"a string past 255 bytes", "Key 0x3c = '" + std::string(300, 'x') + "'" + kNine.substr(6) + "\n", 1, "",
            [](const Parsed& p) { EXPECT_EQ(p.At(kNormalTable, 0x3c), "a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = Parse(c.text);
        EXPECT_EQ(p.bad, c.bad);
        // A case that expects bad lines but gives no error text leaves that text unchecked, as the
        // one with 300 characters does. A case without bad lines is compared even when its text is
        // empty, so an unexpected message fails it.
        if (!c.errors.empty() || c.bad == 0) {
            EXPECT_EQ(p.errors, c.errors);
        }
        if (c.check)
            c.check(p);
    }
}

// The dump's string fields: quoted from a printable first byte (raw bytes
// after it), hex otherwise, blanks padding each to 8 and one more.
TEST(KeyMapTextTest, DumpWritesStringFieldsAsTheyReadBack)
{
    // The line expected below shows the padding: '\'' has 4 characters and gets 5 blanks, to fill
    // 8 and one more, while the 12 characters of 'abcdefghij' get just one. 'x' followed by 0x0a
    // comes out as 0x780a, since a raw newline within quotes would end the line.
    Parsed p = Parse("Key 0x3c = '\\'' '\\\\' 0xc3a9 'a':0xc3a9 '' 0x0a 'abcdefghij' 'x':0x0a 'ok'\n");
    ASSERT_EQ(p.bad, 0);
    std::string text = dump_key_map(p.map, p.block.data(), p.block.size());
    // rfind() with position 0 can match only at the very start, so this checks how the dump
    // begins.
    EXPECT_EQ(text.rfind("#keymap\n#\n#\tRaw key numbering for 101 keyboard...\n", 0), 0u);
    EXPECT_NE(text.find("Key 0x3c = '\\''     '\\\\'     0xc3a9   'a\xc3\xa9'    ''       0x0a     'abcdefghij' "
                        "0x780a   'ok'     \n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("K E Y P A D   K E Y S"), std::string::npos);
    EXPECT_NE(text.find("#\tNOTE: On a Microsoft Natural Keyboard:\n#\t\t\tleft option  = 0x66\n"), std::string::npos);
    // The parsed text named none of these fields, so the values are the base's.
    EXPECT_NE(text.find("\nVersion = 3\nCapsLock = 0x3b\nScrollLock = 0x0f\nNumLock = 0x22\n"), std::string::npos);
    // With no lock set the keyword and its equal sign are still written, and the parser reads such
    // a line as 0.
    EXPECT_NE(text.find("\nLockSettings = \n# Legend:\n"), std::string::npos);
    EXPECT_NE(text.find("# Key      n        s        c        o        os       C        Cs       Co       Cos     \n"),
        std::string::npos);
    EXPECT_NE(text.find("\nAcute ' '" + std::string(6, ' ') + " = 0xc2b4   \n"), std::string::npos);
    EXPECT_NE(text.find("\nAcuteTab = Option Option-Shift CapsLock-Option CapsLock-Option-Shift \n"), std::string::npos);
    // Every line of the picture is a comment.
    size_t end = text.find("Version =");
    // Steps from one line start to the next and ends at "Version =", the first line that is a
    // setting.
    for (size_t at = 0; at < end; at = text.find('\n', at) + 1)
        EXPECT_EQ(text[at], '#');

    // Changed on a copy, so p keeps its own lock settings.
    key_map locked = p.map;
    locked.lock_settings = 56;
    EXPECT_NE(dump_key_map(locked, p.block.data(), p.block.size()).find("\nLockSettings = CapsLock NumLock ScrollLock\n"),
        std::string::npos);
}

// A dump read back gives the same content; only the version becomes 3 and
// the block may be laid out anew.
TEST(KeyMapTextTest, DumpAndLoadRoundTrip)
{
    // Mixes the less usual string forms: 1:2 is the bytes 1 and 2, 65 is "A" and 0X41:'x' is "Ax".
    // Version 7 differs from the 3 that a dump writes, so this map can compare equal only because
    // the content leaves the version out.
    Parsed edited = Parse("Key 0x3c = 0xc3a9 'B' 1:2 '\\'' 0x1 '' 65 0X41:'x' 195:169\nAcute 'e' = 0xc3a9\n"
                          "LockSettings = NumLock\nAcuteTab = Normal Shift-Option\nVersion = 7\n");
    ASSERT_EQ(edited.bad, 0);
    BaseMap editedMap{edited.map, edited.block};
    // The cast only adds const: the loop's list needs both pointers to have one type, and Base()
    // gives a const one.
    for (const BaseMap* map : {&Base(), const_cast<const BaseMap*>(&editedMap)}) {
        std::string text = dump_key_map(map->map, map->block.data(), map->block.size());
        // Read on top of a map with nothing in it, so everything comes from the text.
        key_map empty;
        memset(&empty, 0, sizeof(empty));
        // The zeroed offsets point at byte 0, which is read as a length of 0, so every string of
        // this base is empty.
        KeyBlock emptyBlock(1, '\0');
        Parsed back = Parse(text, empty, emptyBlock);
        EXPECT_EQ(back.bad, 0) << back.errors;
        EXPECT_EQ(Content(back.map, back.block), Content(map->map, map->block));
    }
    // The parser did take the 7, so the 3 in the text comes from the dump.
    EXPECT_EQ(edited.map.version, 7u);
}

// Both readers: the length word's limits, short files and (a mend) offsets
// whose strings run past the block.
TEST(KeyMapTextTest, FileReadersRefuseShortLargeAndCorruptFiles)
{
    std::string path = verdan_test::root_path() + "/Key_map";
    const BaseMap& base = Base();
    // Pads the block with zero bytes up to length. The offsets are left alone, so length must not
    // be below the size of the base's block.
    auto withBlock = [&](size_t length) {
        KeyBlock block = base.block;
        block.resize(length, '\0');
        return key_map_file_bytes(base.map, block);
    };
    // Makes one change to a copy of the record and leaves the block as it is, so a refusal can be
    // laid to that change.
    auto changed = [&](std::function<void(key_map*)> change) {
        key_map map = base.map;
        change(&map);
        return key_map_file_bytes(map, base.block);
    };
    std::string good = key_map_file_bytes(base.map, base.block);
    struct Case {
        const char* name;
        std::string bytes;
        ReadResult tool;
        ReadResult editor;
    };
    // The whole record, but only 2 of the length word's 4 bytes.
    std::string oneShort = good.substr(0, kRecordSize + 2);
    std::string lying = good;
    // The last byte is the lowest of the length word, so the file now claims one byte more than
    // follows.
    lying[kRecordSize + 3] = char(lying[kRecordSize + 3] + 1);
    // The editor's limit includes 5000 itself and the tool's lies higher, so 5001 bytes tell the
    // two apart. A string starts with its length byte: an offset to the block's last byte is good
    // only if that byte is 0, so that result depends on the base. Key codes end at 127, so 0x122
    // (290) is none.
    const Case cases[] = {
        {"the built-in map", good, ReadResult::kOk, ReadResult::kOk},
        {"a 5000-byte block", withBlock(5000), ReadResult::kOk, ReadResult::kOk},
        {"a 5001-byte block", withBlock(5001), ReadResult::kOk, ReadResult::kBlockTooLarge},
        {"a block past the tool's limit", withBlock(346065), ReadResult::kBlockTooLarge, ReadResult::kBlockTooLarge},
        {"a short record", good.substr(0, 100), ReadResult::kShortRecord, ReadResult::kShortRecord},
        {"a short length word", oneShort, ReadResult::kShortLength, ReadResult::kShortLength},
        {"a block shorter than its word", lying, ReadResult::kShortBlock, ReadResult::kShortBlock},
        {"an offset past the block",
            changed([&](key_map* m) { m->normal_map[0x3c] = int32(base.block.size()); }), ReadResult::kBadOffset,
            ReadResult::kBadOffset},
        {"a string running out of the block",
            changed([&](key_map* m) { m->shift_map[0x3c] = int32(base.block.size()) - 1; }),
            base.block.back() == 0 ? ReadResult::kOk : ReadResult::kBadOffset,
            base.block.back() == 0 ? ReadResult::kOk : ReadResult::kBadOffset},
        {"a negative offset", changed([](key_map* m) { m->control_map[2] = -1; }), ReadResult::kBadOffset,
            ReadResult::kBadOffset},
        {"a modifier key no key code", changed([](key_map* m) { m->num_key = 0x122; }), ReadResult::kBadOffset,
            ReadResult::kBadOffset},
        {"a dead-key offset past the block", changed([](key_map* m) { m->grave_dead_key[5] = 1 << 30; }),
            ReadResult::kBadOffset, ReadResult::kBadOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the reader opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        for (auto [limit, expected] : {std::pair{kToolBlockLimit, c.tool}, std::pair{kEditorBlockLimit, c.editor}}) {
            key_map map;
            // The outputs start with marker values, so that anything a refusing reader writes to
            // the map or block can be seen.
            memset(&map, 0x5a, sizeof(map));
            KeyBlock block{'k'};
            size_t lengthBytes = 99;
            EXPECT_EQ(read_key_map_file(path.c_str(), limit, &map, &block, &lengthBytes), expected);
            if (expected == ReadResult::kOk) {
                // A known field shows that the accepted record has replaced the markers.
                EXPECT_EQ(map.left_shift_key, 0x4bu);
            } else {
                // Nothing of a refused file is used.
                EXPECT_EQ(map.version, 0x5a5a5a5au);
                EXPECT_EQ(block, KeyBlock{'k'});
            }
            // The count is how much of the length word was there: 2 bytes in the file made for
            // this case.
            if (expected == ReadResult::kShortLength) {
                EXPECT_EQ(lengthBytes, 2u);
            }
        }
    }
    key_map map;
    KeyBlock block;
    // Kept out of the table, because each case there writes its file first.
    EXPECT_EQ(read_key_map_file((path + ".missing").c_str(), kToolBlockLimit, &map, &block), ReadResult::kCannotOpen);
}

// The fuzz target's own checks (no crash, round trips of what is accepted)
// over its seeds and over mutations of a real file and a real dump.
TEST(KeyMapTextTest, FuzzTargetHoldsOverSeedsAndMutations)
{
    std::vector<std::string> inputs;
    std::ifstream seed(std::string(TEST_DATA_DIR) + "/fuzz/seed-text.txt");
    inputs.emplace_back(std::istreambuf_iterator<char>(seed), std::istreambuf_iterator<char>());
    std::string file = key_map_file_bytes(Base().map, Base().block);
    std::string dump = dump_key_map(Base().map, Base().block.data(), Base().block.size());
    // The fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(40);
    // Even rounds change the file and odd ones the dump, 75 inputs of each, with 1 to 8 bytes
    // overwritten. A byte may be hit twice or get the value it had.
    for (int i = 0; i < 150; i++) {
        std::string mutated = i % 2 == 0 ? file : dump;
        int flips = 1 + int(random() % 8);
        for (int f = 0; f < flips; f++) {
            size_t at = random() % mutated.size();
            // In a file, the record's offsets and the length word are the
            // bytes worth changing most.
            if (i % 2 == 0 && f == 0)
                at = random() % (kHeaderSize);
            mutated[at] = char(random());
        }
        inputs.push_back(mutated);
    }
    // The target gives the same bytes to the file reader and to the text parser, so mutated files
    // also reach the parser and mutated dumps the reader. Nothing is compared here: the test
    // passes when every call returns.
    for (const std::string& input : inputs)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Keymap's unpacked form: every string its own copy, packed afresh in
// record order; a map packed and unpacked again holds the same strings.
TEST(KeyMapTextTest, UnpackAndPackKeepEveryString)
{
    UnpackedKeyMap unpacked;
    unpack_key_map(Base().map, Base().block, &unpacked);
    EXPECT_EQ(unpacked.tables[kNormalTable][0x3c], "a");
    // The fifth field is the left shift key, the same 0x4b that the file readers' test finds in
    // left_shift_key.
    EXPECT_EQ(unpacked.fields[4], 0x4bu);
    key_map packed;
    KeyBlock block;
    pack_key_map(unpacked, &packed, &block);
    // One copy per offset: 9 x 128 + 5 x 32 strings, in record order.
    EXPECT_EQ(packed.control_map[0], 0);
    // That makes 1152 + 160 = 1312 strings. The control table starts the block, and the normal
    // table comes after the last string of the shift table.
    EXPECT_GT(packed.normal_map[0], packed.shift_map[127]);
    // Every pair is written, used or not (a dump then lists the unused
    // ones too): the strings are what they were.
    UnpackedKeyMap again;
    // Packing gives the strings new offsets, so the comparison is made between the unpacked forms.
    unpack_key_map(packed, block, &again);
    for (int t = 0; t < kTableCount; t++) {
        // ASSERT stops at the first wrong string; a mistake in packing could otherwise report up
        // to 9 x 128 = 1152 of them.
        for (int key = 0; key < 128; key++)
            ASSERT_EQ(again.tables[t][key], unpacked.tables[t][key]);
    }
    // The 32 strings of a dead key are its 16 pairs, first and second string in turn, and its mask
    // must survive along with them.
    for (int d = 0; d < kDeadKeyCount; d++) {
        EXPECT_EQ(again.masks[d], unpacked.masks[d]);
        for (int i = 0; i < 32; i++)
            ASSERT_EQ(again.deadKeys[d][i], unpacked.deadKeys[d][i]);
    }
}
