// The file type sniffer: a sample for every rule, and the edge cases of the
// sniffing order, the text test and the recognisers.

#include "MimeTable.h"
#include "Sniffer.h"

#include "MimeType.h"
#include "YAutolock.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

using namespace registrar;

namespace {

// Empty data goes in as a null pointer with length 0, so such cases rest on the path and the table
// alone. The rule that sniff returns is dropped here; tests that need it call sniff directly.
std::string sniff_type(const char* path, const std::string& data, MimeTable* table = nullptr)
{
    std::string type;
    sniff(path, data.empty() ? nullptr : (const uint8*)data.data(), data.size(), table, &type);
    return type;
}

// Takes ints because a value such as 0x89 does not fit a signed char and would be refused as a
// narrowing in a braced list of chars. Zero bytes are kept too, where a string built from a plain
// literal would end at the first one.
std::string bytes(std::initializer_list<int> values)
{
    std::string result;
    for (int v : values)
        result.push_back((char)v);
    return result;
}

}   // namespace

TEST(Sniffer, HasTheRulesInOrderWithThePlatformRuleForElf)
{
    const std::vector<TSniffer*>& rules = sniffer_rules();
    // ASSERT rather than EXPECT: the fixed indexes below, up to 97, would read past the end of a
    // shorter list.
    ASSERT_EQ(rules.size(), 98u);   // the 97 rules and the one for our executables
    EXPECT_STREQ(rules[0]->Type(), "image/gif");
    EXPECT_STREQ(rules[72]->Type(), "text/plain");
    EXPECT_STREQ(rules[73]->Type(), Y_PE_APP_MIME_TYPE);
    EXPECT_STREQ(rules[74]->Type(), Y_APP_MIME_TYPE);
    EXPECT_STREQ(rules[75]->Type(), Y_RESOURCE_MIME_TYPE);
    EXPECT_STREQ(rules[97]->Type(), "application/octet-stream");
    EXPECT_STREQ(rules[97]->Extension(), ".dat");
}

// Every rule's own sample: its magic at its offset (within the 64 bytes
// sniffing reads), its recogniser's input, or else a name with its extension.
TEST(Sniffer, EveryRuleRecognisesItsSample)
{
    // Inputs for the types found by a recogniser function. The loop below cannot derive a sample
    // from such a rule, so these are written by hand and checked after it.
    const std::vector<std::pair<const char*, std::string>> recognised = {
        {"text/html", "<html><body>hello</body></html>"},
        {"image/x-pcx", bytes({0x0A, 5, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"image/x-targa", bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 24, 0})},
    };
    int byData = 0, byName = 0;
    for (const TSniffer* rule : sniffer_rules()) {
        SCOPED_TRACE(std::string(rule->Type()) + " " + (rule->Extension() ? rule->Extension() : "-"));
        // The magic must end within the sniffed bytes: with a limit of 64, a 4-byte magic at
        // offset 60 is tried by data, at offset 61 it is not and the rule falls through to the
        // branches below.
        if (rule->Magic() != nullptr && rule->Offset() + rule->MagicLength() <= kSniffBytes) {
            // Zero bytes fill the space before the magic, so a magic at offset 4 gets four of
            // them. The path has no dot, which leaves no extension to help the match.
            std::string data((size_t)rule->Offset(), '\0');
            data.append(rule->Magic(), rule->MagicLength());
            std::string type;
            const TSniffer* found = sniff("/x/noname", (const uint8*)data.data(), data.size(), nullptr, &type);
            EXPECT_STRCASEEQ(type.c_str(), rule->Type());
            EXPECT_NE(found, nullptr);
            byData++;
        } else if (rule->HasRecogniser()) {
            // Only counted here; the sample itself is checked in the last loop of this test.
            byData++;
        } else if (rule->Extension() != nullptr) {
            // By name: the first rule with that extension decides.
            const TSniffer* first = nullptr;
            // Several rules may share an extension, so the expected type is that of the first
            // match in list order, which need not be the rule being visited. The visited rule has
            // the extension itself, so first is expected to be set before it is used below.
            for (const TSniffer* other : sniffer_rules())
                if (other->MatchesExtension(rule->Extension()) && first == nullptr)
                    first = other;
            std::string path = std::string("/x/file") + rule->Extension();
            EXPECT_EQ(sniff_type(path.c_str(), ""), first->Type());
            byName++;
        }
    }
    // A lower bound for the rules tried by data but an exact count by name, so a rule that slips
    // from data to name matching shows up here.
    EXPECT_GT(byData, 60);
    EXPECT_EQ(byName, 18);   // the extension-only rules, and the two whose magic lies beyond 64 bytes
    for (const auto& [type, data] : recognised) {
        SCOPED_TRACE(type);
        EXPECT_EQ(sniff_type("/x/noname", data), type);
    }
}

TEST(Sniffer, EdgeCases)
{
    struct Case {
        const char* name;
        const char* path;
        std::string data;
        const char* type;
    };
    // Each case sets two sources of evidence against each other. For "/x/dir.d/file" the last dot
    // gives ".d/file", which names no type, so the content decides: text for "hello there",
    // octet-stream for 01 02. In "ab\xC3(cd" the lead byte C3 wants a continuation in 80..BF, but
    // "(" is 28. The 64 letters in a.tar would pass as text, yet the extension is asked first.
    const Case cases[] = {
        {"PNG whatever its name", "/x/photo.txt", bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), "image/png"},
        {"three bytes of GIF miss the four-byte magic, named .gif", "/x/a.gif", "GIF", "image/gif"},
        {"three bytes of GIF without a name are text", "/x/a", "GIF", "text/plain"},
        {"TIFF big-endian", "/x/a", bytes({0x4D, 0x4D, 0x00, 0x2A}), "image/tiff"},
        {"TIFF little-endian", "/x/a", bytes({0x49, 0x49, 0x2A}), "image/tiff"},
        {".TXT with binary data matches without regard to case", "/x/A.TXT", bytes({0x01, 0x02, 0xFF}), "text/plain"},
        {"the last dot of the whole path", "/x/dir.d/file", "hello there", "text/plain"},
        {"the last dot of the whole path, binary", "/x/dir.d/file", bytes({0x01, 0x02}), "application/octet-stream"},
        {"Joy! is never text", "/x/a", "Joy!abc", "application/octet-stream"},
        {"a cut-off UTF-8 lead byte at the end is text", "/x/a", "plain text \xC3", "text/plain"},
        {"well-formed UTF-8 is text", "/x/a", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", "text/plain"},
        {"a bad continuation byte is not text", "/x/a", "ab\xC3(cd", "application/octet-stream"},
        {"a lower-case tag ending at the very end is not HTML", "/x/a", "see <body", "text/plain"},
        {"a lower-case tag before the end is HTML", "/x/a", "see <body>", "text/html"},
        {"no dot, no data", "/x/a", "", "application/octet-stream"},
        {"an ELF executable is an application", "/x/prog", bytes({0x7F, 'E', 'L', 'F', 2, 1, 1}), Y_APP_MIME_TYPE},
        {"MZ stays the PE type", "/x/prog.exe", "MZ\x90", Y_PE_APP_MIME_TYPE},
        {"tar needs its magic beyond 64 bytes: by name", "/x/a.tar", std::string(64, 'a'), "application/x-tar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sniff_type(c.path, c.data), c.type);
    }
}

TEST(Sniffer, RecognisersAndTextTestAtTheirLimits)
{
    // The version byte 5 is an accepted one, so it is the length of 3 that fails. The temporary
    // string lives until the end of the full expression, which keeps the pointer valid during the
    // call.
    EXPECT_FALSE(is_pcx((const uint8*)bytes({0x0A, 5, 1}).data(), 3));
    std::string pcx = bytes({0x0A, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(is_pcx((const uint8*)pcx.data(), pcx.size()));   // version 4 is none of 0, 2, 3, 5
    // Byte 1 is the colour map type, byte 2 the image type and byte 16, the last of these 17, the
    // bits per pixel: here (1, 9) with 32.
    std::string targa = bytes({0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32});
    EXPECT_TRUE(is_targa((const uint8*)targa.data(), targa.size()));
    targa[16] = 12;
    EXPECT_FALSE(is_targa((const uint8*)targa.data(), targa.size()));
    // Replaces the refused depth 12 first, so that the next refusal is not owed to it.
    targa[16] = 8;
    targa[1] = 0;   // (0, 9) is not a valid pair
    EXPECT_FALSE(is_targa((const uint8*)targa.data(), targa.size()));
    EXPECT_TRUE(is_text((const uint8*)"tab\tand\nnewline", 15));
    // The length is given explicitly so that the zero byte, the fourth, is part of the tested
    // data.
    EXPECT_FALSE(is_text((const uint8*)"nul\0", 4));
}

// The table gives "txt" to a type of its own, although the rules would call a .txt name
// text/plain, so the answer shows which source was asked first.
TEST(Sniffer, ExtensionMapComesBeforeTheRules)
{
    MimeTable table(verdan_test::root_path() + "/table-for-sniffer");
    YMessage extensions;
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "txt");
    extensions.AddString(Y_FILE_EXTENSIONS_ENTRY, "weird");
    {
        // The lock is held just for the change; the inner block ends it before sniff is handed the
        // same table.
        YAutolock lock(&table);
        table.SetExtensions("text/x-mine", &extensions, nullptr);
    }
    std::string type;
    const TSniffer* rule = sniff("/x/a.txt", nullptr, 0, &table, &type);
    EXPECT_EQ(type, "text/x-mine");
    EXPECT_EQ(rule, nullptr);   // a type without a rule
    // The entry is "weird" and the name ends in ".WEIRD": the table's extensions match without
    // regard to case, as the rules' do.
    EXPECT_EQ(sniff_type("/x/a.WEIRD", "", &table), "text/x-mine");
    // Compares pointers: the lookup returns the entry of the shared rule list itself, and finds it
    // in spite of the upper-case spelling.
    EXPECT_EQ(rule_of_type("IMAGE/GIF"), sniffer_rules()[0]);
    EXPECT_EQ(rule_of_type("image/x-none"), nullptr);
}
