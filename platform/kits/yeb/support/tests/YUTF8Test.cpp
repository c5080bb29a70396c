/*
 * Checks the text converters in both directions and the helpers that count and cut UTF-8. Two
 * wrappers call the converters repeatedly with a small output buffer, carrying one state value
 * from call to call, so the results also depend on resuming correctly. A table of encodings drives
 * the parameterized tests through these wrappers. The plain tests after it cover substitution, bad
 * input, bad arguments and cutting, in part by calling the converters directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "YUTF8.h"

namespace {

// Returns what was converted before a failure rather than reporting the error, so a failed call
// shows up as a shortened string in the comparison.
std::string to_utf8(uint32 encoding, const std::string& source, char substitute = 0)
{
    std::string result;
    // Must outlive each call: the six Japanese characters need 18 bytes of UTF-8, more than one
    // 16-byte buffer, and in ISO-2022-JP the later call no longer sees the opening escape
    // sequence.
    int32 state = 0;
    size_t at = 0;
    // In pieces of at most 16 output bytes, as the browser's loop does.
    while (at < source.size()) {
        char buffer[16];
        int32 sourceLength = (int32)(source.size() - at);
        int32 destLength = sizeof(buffer);
        // Both lengths go in as available bytes and come back as bytes used. A call that consumes
        // nothing would leave the position unchanged and loop forever, so it ends the loop too.
        if (convert_to_utf8(encoding, source.data() + at, &sourceLength, buffer, &destLength,
                &state, substitute) != Y_OK || sourceLength == 0)
            break;
        result.append(buffer, destLength);
        at += sourceLength;
    }
    return result;
}

std::string from_utf8(uint32 encoding, const std::string& source, char substitute = 0)
{
    std::string result;
    int32 state = 0;
    size_t at = 0;
    while (at < source.size()) {
        char buffer[16];
        int32 sourceLength = (int32)(source.size() - at);
        int32 destLength = sizeof(buffer);
        if (convert_from_utf8(encoding, source.data() + at, &sourceLength, buffer, &destLength,
                &state, substitute) != Y_OK || sourceLength == 0)
            break;
        result.append(buffer, destLength);
        at += sourceLength;
    }
    return result;
}

struct EncodingCase {
    const char* name;
    uint32 encoding;
    std::string encoded;
    std::string utf8;
};

// "カタカナ漢字" and Latin text in the encodings the browser names.
const std::string kJapanese = "\xe3\x82\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a\xe6\xbc\xa2\xe5\xad\x97";

// Copies kJapanese while initializing, so it has to stay below that string.
const EncodingCase kCases[] = {
    {"ISO 8859-1", Y_ISO1_CONVERSION, "caf\xe9 \xfc", "caf\xc3\xa9 \xc3\xbc"},
    {"Mac Roman", Y_MAC_ROMAN_CONVERSION, "caf\x8e \xa5", "caf\xc3\xa9 \xe2\x80\xa2"},
    {"Shift-JIS", Y_SJIS_CONVERSION, "\x83\x4a\x83\x5e\x83\x4a\x83\x69\x8a\xbf\x8e\x9a", kJapanese},
    {"EUC-JP", Y_EUC_CONVERSION, "\xa5\xab\xa5\xbf\xa5\xab\xa5\xca\xb4\xc1\xbb\xfa", kJapanese},
    {"ISO-2022-JP", Y_ISO2022JP_CONVERSION, "\x1b$B%+%?%+%J4A;z\x1b(B", kJapanese},
    {"Japanese auto (Shift-JIS)", Y_JAPANESE_AUTO_CONVERSION,
        "\x83\x4a\x83\x5e\x83\x4a\x83\x69\x8a\xbf\x8e\x9a", kJapanese},
    {"Japanese auto (EUC-JP)", Y_JAPANESE_AUTO_CONVERSION,
        "\xa5\xab\xa5\xbf\xa5\xab\xa5\xca\xb4\xc1\xbb\xfa", kJapanese},
    {"Japanese auto (ISO-2022-JP)", Y_JAPANESE_AUTO_CONVERSION, "\x1b$B%+%?%+%J4A;z\x1b(B",
        kJapanese},
    {"KOI8-R", Y_KOI8R_CONVERSION, "\xf0\xd2\xc9", "\xd0\x9f\xd1\x80\xd0\xb8"},
};

class ConversionTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(ConversionTest, ToUTF8InPieces)
{
    EXPECT_EQ(to_utf8(GetParam().encoding, GetParam().encoded), GetParam().utf8);
}

TEST_P(ConversionTest, FromUTF8RoundTrips)
{
    uint32 encoding = GetParam().encoding;
    std::string encoded = from_utf8(encoding, GetParam().utf8);
    // Back to UTF-8 in the same encoding (auto writes Shift-JIS).
    uint32 back = encoding == Y_JAPANESE_AUTO_CONVERSION ? Y_SJIS_CONVERSION : encoding;
    // Compares the decoded text, not the encoded bytes, so an encoder may place its escape
    // sequences differently and still pass.
    EXPECT_EQ(to_utf8(back, encoded), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ConversionTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<EncodingCase>& info) {
        // Test names may hold only letters, digits and underscores and must be unique: "Japanese
        // auto (EUC-JP)" becomes "Japanese_auto__EUC_JP_".
        std::string name = info.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative char values.
            if (!isalnum((unsigned char)c))
                c = '_';
        }
        return name;
    });

TEST(ConversionTest, UnrepresentableCharactersBecomeTheSubstitute)
{
    // The three bytes taken from kJapanese are one character, so one substitute appears, not
    // three; a zero substitute drops the character.
    EXPECT_EQ(from_utf8(Y_ISO1_CONVERSION, "a" + kJapanese.substr(0, 3) + "b", '?'), "a?b");
    EXPECT_EQ(from_utf8(Y_ISO1_CONVERSION, "a" + kJapanese.substr(0, 3) + "b"), "ab");
}

TEST(ConversionTest, InvalidInputStopsOrIsSubstituted)
{
    // 0x80 followed by a quote is not Shift-JIS.
    std::string bad = "ok\xff\xff";
    int32 state = 0;
    char buffer[32];
    int32 sourceLength = (int32)bad.size();
    int32 destLength = sizeof(buffer);
    // Without a substitute, good text before a bad byte still counts as success: two of the four
    // bytes are consumed.
    ASSERT_EQ(convert_to_utf8(Y_SJIS_CONVERSION, bad.data(), &sourceLength, buffer, &destLength,
                  &state), Y_OK);
    EXPECT_EQ(sourceLength, 2);
    EXPECT_EQ(std::string(buffer, destLength), "ok");
    // The previous call overwrote both lengths, so they are set again.
    sourceLength = 2;
    destLength = sizeof(buffer);
    // Here the bad byte comes first, so there is no progress to report and the call fails.
    EXPECT_EQ(convert_to_utf8(Y_SJIS_CONVERSION, bad.data() + 2, &sourceLength, buffer,
                  &destLength, &state), Y_ERROR);
    EXPECT_EQ(to_utf8(Y_SJIS_CONVERSION, bad, '?'), "ok??");
}

TEST(ConversionTest, BadArguments)
{
    int32 sourceLength = 1, destLength = 4, state = 0;
    char out[4];
    EXPECT_EQ(convert_to_utf8(9999, "a", &sourceLength, out, &destLength, &state), Y_BAD_VALUE);
    EXPECT_EQ(convert_to_utf8(Y_ISO1_CONVERSION, nullptr, &sourceLength, out, &destLength, &state),
        Y_BAD_VALUE);
    EXPECT_STREQ(encoding_iconv_name(Y_EUC_CONVERSION), "EUC-JP");
    // Counts characters, not bytes: the string is 18 bytes long.
    EXPECT_EQ(utf8_char_count(kJapanese.c_str()), 6);
}

// A cut to a limit backs off to the start of the character the limit
// falls in; text within the limit is kept whole.
TEST(ConversionTest, ACutNeverSplitsACharacter)
{
    const struct {
        std::string text;
        size_t limit;
        size_t kept;
    } cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abcdef", 4, 4},
        {"a\xC3\xA9z", 2, 1},            // in the middle of the two-byte letter
        {"a\xC3\xA9z", 3, 3},            // right after it
        {"\xE6\xBC\xA2\xE5\xAD\x97", 5, 3},   // the second CJK character cut
        {"\xF0\x9F\x98\x80!", 3, 0},   // an emoji at the start: nothing fits
        {"\xF0\x9F\x98\x80!", 4, 4},
        {"\xFF\xFEname", 1, 1},          // stray bytes count as characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " to " + std::to_string(c.limit));
        // With "a\xC3\xA9z" and limit 2, the byte at offset 2 continues a character, so the cut
        // moves back to 1. In the last case 0xFE at offset 1 is no continuation byte, so the cut
        // stays.
        EXPECT_EQ(utf8_cut_length(c.text.data(), c.text.size(), c.limit), c.kept);
    }
}

}   // namespace
