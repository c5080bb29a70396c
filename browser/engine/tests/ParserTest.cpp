// The tokenizer: tag, attribute, entity and text streams for small documents,
// the page encodings checked against iconv and Python's codecs, and feeding
// one byte at a time against feeding whole.

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "parser/HTMLNames.h"
#include "parser/Parser.h"
#include "resource/UResource.h"

using enginetest::RecordingBuilder;

namespace {

// Tokenizes a whole document through a finished resource, `chunk` bytes at a time.
std::string Tokenize(const std::string& document, int32_t encoding = 0, int32_t chunk = 4096)
{
    // The string is declared before the resource and the parser, so it is destroyed after them.
    // The recording builder writes through the pointer to it for as long as the parser runs.
    std::string out;
    std::unique_ptr<UResource> resource(
        NewUResourceFromData(document.data(), int32_t(document.size()), "http://h/page.html", "text/html"));
    Parser parser;
    parser.SetEncoding(encoding);
    parser.SetBuilder(new RecordingBuilder(&out));
    parser.SetChunkSize(chunk);
    parser.SetResource(resource.get());
    // At one byte a turn a document needs about as many turns as it has bytes. The two extra turns
    // leave room for the end of the data and give an empty document a chance to complete. The
    // bound also turns a parser that stops making progress into a failed check instead of an
    // endless loop.
    for (size_t turns = 0; turns < document.size() + 2; turns++) {
        parser.Consume();
        if (parser.IsComplete())
            break;
    }
    // The ASSERT macros return without a value, which does not compile in a function that returns
    // a string. The check is therefore the non-fatal kind, and the partial stream still reaches
    // the caller for its own comparison.
    EXPECT_TRUE(parser.IsComplete());
    return out;
}

// One document and the events it must give, written as one string. Text runs stand in square
// brackets, so "[a][b]" means two separate runs. Names are in upper case, a number follows "#",
// and a trailing "%" marks a relative value. BAD stands where an attribute was not recognised.
// Both strings end at their first NUL, so a document in this table cannot contain one.
struct StreamCase {
    const char* name;
    const char* document;
    const char* stream;
};

// Some results follow from small rules. A numeric reference stops before it would pass 255:
// "&#8217;" takes 82, the letter R, and leaves "17;" as text, while "&#100;" fits and gives d. A
// colour is printed in decimal, so red is 16711680 (0xFF0000) and "#f00" is 3840 (0xF00). An
// attribute without a value prints -1 where a number was expected. In PRE a tab fills up to column
// 8, so one letter is followed by seven blanks.
const StreamCase kStreams[] = {
    {"tags and text", "<b>bold</b> text", "<B>[bold]</B>[ text]"},
    {"end tag of unknown", "a<foo bar>b</foo>c", "[a][b][c]"},
    {"unknown tag cut by another", "a<foo<b>c", "[a][<foo]<B>[c]"},
    {"entities", "a &lt;b&gt; &amp;amp; &copy; &#65;&#169; &foo; &lt x",
        "[a <b> &amp; \xC2\xA9 A\xC2\xA9 &foo; < x]"},
    {"numeric reference above a byte", "&#8217;", "[R17;]"},
    {"numeric reference waits for its third digit", "&#100;x", "[dx]"},
    {"named reference without letters", "a & b", "[a & b]"},
    {"latin names", "&eacute;&Eacute;&szlig;&nbsp;", "[\xC3\xA9\xC3\x89\xC3\x9F\xC2\xA0]"},
    {"comment with hyphen pairs", "x<!-- a -- b -->y<!DOCTYPE html>z", "[x][y][z]"},
    {"comment holding a tag", "a<!-- <b>bold</b> -->c", "[a][c]"},
    {"comment left open with a >", "a<!-- b > c", "[a][ c]"},
    {"comment left open without >", "a<!-- b c", "[a]"},
    {"whitespace collapse", "<p>  a \n\t b  </p>", "<P>[a b ]</P>"},
    {"stray >", "a > b", "[a > b]"},
    {"font attributes", "<font color=red size=\"+1\" face='Arial'>x</font>",
        "<FONT COLOR=#16711680 SIZE=#1% FACE=\"Arial\">[x]</FONT>"},
    {"no three-digit colour shorthand", "<font color=#f00>", "<FONT COLOR=#3840>"},
    {"colour without value", "<body bgcolor>", "<BODY BAD=#0>"},
    {"value-less numeric", "<td nowrap>", "<TD NOWRAP=#-1>"},
    {"input type", "<input type=checkbox checked>", "<INPUT TYPE=#8 CHECKED=#-1>"},
    {"list type keeps its case", "<ol type=a><li type=I>", "<OL TYPE=\"a\"><LI TYPE=\"I\">"},
    {"frameset rows as text", "<frameset rows=\"50%,*\">", "<FRAMESET ROWS=\"50%,*\">"},
    {"percent width", "<img src=\"x.gif\" width=50% alt=\"a b\">",
        "<IMG SRC=\"x.gif\" WIDTH=#50% ALT=\"a b\">"},
    {"align value", "<p align=center><div align=nonsense>", "<P ALIGN=#7><DIV ALIGN=#0>"},
    {"quoted value with ampersand", "<a href=\"x?a&b\">t</a>", "<A HREF=\"x?a&b\">[t]</A>"},
    {"entity inside a value", "<a href=\"x?a&amp;b=1\">", "<A HREF=\"x?a&b=1\">"},
    {"unknown attribute", "<b foo=1 bar>", "<B BAD=\"1\" BAD=\"\">"},
    {"quoted > inside a tag", "<a title=\"1 > 0\">x</a>", "<A TITLE=\"1 > 0\">[x]</A>"},
    {"bracket value", "<embed src=[a b]>", "<EMBED SRC=\"a b\">"},
    {"line ends inside a quoted value", "<a href=\"a\r\nb\">", "<A HREF=\"ab\">"},
    {"pre tab and line end", "<pre>a\tb\r\nc</pre>", "<PRE>[a       b ]<BR>[c]</PRE>"},
    {"pre keeps blanks", "<pre>  x  y\n</pre>", "<PRE>[  x  y ]<BR></PRE>"},
    {"a head's script and style start no text run",
        "<head><title>t</title>\n<style>\np{}\n</style>\n<script>\nvar a = b<c;\n</script>\n</head><p>x",
        "<HEAD><TITLE>[t]</TITLE><STYLE>[p{} ]</STYLE><SCRIPT>[var a = b][<c;\n]</SCRIPT></HEAD><P>[x]"},
    {"blanks around a script in the text stay", "a <script>s</script> b<script>t</script> c",
        "[a ]<SCRIPT>[s]</SCRIPT>[ b]<SCRIPT>[t]</SCRIPT>[ c]"},
    {"textarea keeps tags as text", "<textarea>x<b>y</b>\nz</textarea>",
        "<TEXTAREA>[x][<b>][y][</b>][\nz]</TEXTAREA>"},
    {"textarea line ends without a blank", "<textarea>a\r\nb \nc\n</textarea>", "<TEXTAREA>[a\rb \nc\n]</TEXTAREA>"},
    {"style content is text", "<style>p<b></style>x", "<STYLE>[p][<b>]</STYLE>[x]"},
    {"script is not special", "<script>if (a<b) x=1;</script>", "<SCRIPT>[if (a][<b) x=1;]</SCRIPT>"},
    {"long tag name", "<aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa>x", "[x]"},
    {"end of data inside a tag", "x<b", "[x]<B>"},
    {"end of data inside an entity", "a &am", "[a &am]"},
    {"mixed case tag names", "<Hr><h1>T</H1>", "<HR><H1>[T]</H1>"},
    {"select turns off preformatting", "<pre><select><option>a\nb</select></pre>",
        "<PRE><SELECT><OPTION>[a b]</SELECT></PRE>"},
};

// The empty fixture ties the two tests below to the rows of the table, so a new row is run both
// against its expected stream and in single bytes.
class ParserStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(ParserStreamTest, GivesTheStream)
{
    EXPECT_EQ(Tokenize(GetParam().document), GetParam().stream);
}

// With a chunk of one byte, tags, entities, comments and line ends are all cut between writes, and
// the parser has to carry its state across. The two runs are compared with each other rather than
// with the table, so a failure here points at the chunking and not at the expected stream.
TEST_P(ParserStreamTest, ByteAtATimeEqualsWhole)
{
    EXPECT_EQ(Tokenize(GetParam().document, 0, 1), Tokenize(GetParam().document, 0, 4096));
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so other characters
// become underscores: "stray >" turns into "stray__". The results must also be unique, so two rows
// must not differ in punctuation alone.
std::string CaseName(const testing::TestParamInfo<StreamCase>& info)
{
    std::string name;
    // The cast matters because isalnum is undefined for a negative char, which a byte above 0x7F
    // would be where char is signed.
    for (const char* p = info.param.name; *p; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, ParserStreamTest, testing::ValuesIn(kStreams), CaseName);

// One tag of 60,000 attributes: every one is kept, in source order (each
// is linked after the last, never by walking the chain).
TEST(ParserTest, ManyAttributesKeepTheirOrder)
{
    const int count = 60000;
    std::string document = "<b";
    for (int i = 0; i < count; i++)
        document += " title=" + std::to_string(i);
    document += ">x";
    std::string stream = Tokenize(document);
    // This is the end of the previous match, and the next attribute has to start exactly there.
    // The first one starts at 2, just after "<B". A dropped, repeated or misplaced attribute moves
    // the match or loses it, and the fatal check stops at the first such place instead of
    // reporting thousands.
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        // The closing quote is part of the pattern, so the search for 1 cannot be satisfied by 10
        // or 100.
        std::string attribute = " TITLE=\"" + std::to_string(i) + "\"";
        size_t found = stream.find(attribute, at);
        ASSERT_EQ(at == 0 ? 2u : at, found) << i;
        at = found + attribute.size();
    }
    // What is left after the last attribute must be the end of the tag and the text, which rules
    // out surplus attributes at the end.
    EXPECT_EQ(">[x]", stream.substr(at));
}

// ----- encodings -----

// The bytes of `utf8` in a Python codec.
std::string Encode(const std::string& utf8, const std::string& codec)
{
    // The directory object has to live until the command has run, since the input file is inside
    // it.
    enginetest::TempDir dir;
    enginetest::WriteFile(dir.Path("in"), utf8);
    int status = 0;
    // Python writes to the binary side of stdout, so the encoded bytes are not converted a second
    // time. Its text-mode read turns CR and CRLF into LF, so the text passed in must not depend on
    // carriage returns. The path and the codec stand unquoted in the command and must not contain
    // blanks. A character the codec lacks raises an exception and shows up as a non-zero status.
    std::string out = enginetest::Run("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], "
                                      "encoding='utf-8').read().encode(sys.argv[2]))\" " +
            dir.Path("in") + " " + codec,
        &status);
    EXPECT_EQ(status, 0) << "python3 could not encode with " << codec;
    return out;
}

// This is the way back from Encode, done by a different program. If both agree on the bytes, a
// mistake in one program's table cannot pass for a tokenizer error.
std::string IconvToUTF8(const std::string& bytes, const std::string& charset)
{
    enginetest::TempDir dir;
    enginetest::WriteFile(dir.Path("in"), bytes);
    int status = 0;
    std::string out = enginetest::Run("iconv -f " + charset + " -t UTF-8 " + dir.Path("in"), &status);
    EXPECT_EQ(status, 0) << "iconv could not read " << charset;
    return out;
}

// One text in one encoding. Python and iconv need separate names because they do not share them:
// Mac Roman is "mac_roman" to one and "MACINTOSH" to the other.
struct EncodingCase {
    const char* name;
    int32_t encoding;
    const char* codec;   // Python's name
    const char* charset; // iconv's name
    const char* text;    // UTF-8
    const char* detected; // the {enc N} note expected from detection, or ""
};

// The Japanese rows share one text of eight characters, 24 bytes in UTF-8. Three of them name the
// encoding outright or ask for detection with 256, and the note then tells what was found: 11, 12
// or 257. The UTF-8 row mixes sequences of two, three and four bytes, so the different lengths are
// tried in one run.
const EncodingCase kEncodings[] = {
    {"ISO8859_1", 0, "latin-1", "ISO-8859-1", "caf\xC3\xA9 na\xC3\xAFve \xC3\xBF \xC2\xB1 \xC3\x98", ""},
    {"MacRoman", 10, "mac_roman", "MACINTOSH", "caf\xC3\xA9 \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D \xC6\x92 \xC3\x9F", ""},
    {"ShiftJIS", 11, "shift_jis", "SHIFT_JIS",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", ""},
    {"EUCJP", 12, "euc_jp", "EUC-JP",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", ""},
    {"AutoShiftJIS", 256, "shift_jis", "SHIFT_JIS",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", "{enc 11}"},
    {"AutoEUCJP", 256, "euc_jp", "EUC-JP",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", "{enc 12}"},
    {"AutoJIS", 256, "iso2022_jp", "ISO-2022-JP",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", "{enc 257}"},
    {"UTF8", 258, "utf-8", "UTF-8",
        "caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xD0\x96", ""},
};

class ParserEncodingTest : public testing::TestWithParam<EncodingCase> {};

// The text goes through Python into the page's encoding, is checked through iconv, and then has to
// come out of the tokenizer as the original UTF-8.
TEST_P(ParserEncodingTest, TextMatchesIconvAndPython)
{
    REQUIRE_TOOL("/usr/bin/python3", "python3");
    REQUIRE_TOOL("/usr/bin/iconv", "libc-bin");
    const EncodingCase& c = GetParam();
    std::string bytes = Encode(c.text, c.codec);
    // Encode reports a failed command without stopping the test, so an empty result ends it here,
    // before the later comparisons add misleading failures.
    ASSERT_FALSE(bytes.empty());
    // The conversion tables agree with each other before they judge the tokenizer.
    ASSERT_EQ(IconvToUTF8(bytes, c.charset), c.text);
    // The text appears twice so that detection is tested for lasting. The note is expected before
    // the first run only, and the second run must be converted the same way without another one.
    std::string document = "<p>" + bytes + "</p><b>" + bytes + "</b>";
    std::string expected = "<P>" + std::string(c.detected) + "[" + c.text + "]</P><B>[" + c.text + "]</B>";
    EXPECT_EQ(Tokenize(document, c.encoding), expected);
    // In single bytes, two-byte characters and the JIS escape sequences are split between writes,
    // and detection sees them piece by piece.
    EXPECT_EQ(Tokenize(document, c.encoding, 1), expected);
}

TEST_P(ParserEncodingTest, AttributeValuesAreConverted)
{
    REQUIRE_TOOL("/usr/bin/python3", "python3");
    const EncodingCase& c = GetParam();
    std::string bytes = Encode(c.text, c.codec);
    std::string document = "<img alt=\"" + bytes + "\">";
    std::string out = Tokenize(document, c.encoding);
    // A search is used instead of a full comparison, so the result does not depend on whether or
    // where a detection note is recorded around the tag.
    EXPECT_NE(out.find("ALT=\"" + std::string(c.text) + "\""), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Encodings, ParserEncodingTest, testing::ValuesIn(kEncodings),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// The page is one long run between two tags. The builder may receive it in several pieces, and the
// test fixes what the pieces add up to, not where they are divided.
TEST(ParserEncoding, LongRunsKeepTheirCharacters)
{
    // 12 000 bytes of two-byte characters without a tag: the text buffer
    // fills at an odd place, and no character is cut in two.
    REQUIRE_TOOL("/usr/bin/python3", "python3");
    std::string text;
    for (int i = 0; i < 2000; i++)
        text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // three kanji
    // The single letter in front moves the two-byte characters to odd offsets, so a boundary at an
    // even offset falls inside a character. The run is 12001 bytes in Shift JIS and EUC, and 18001
    // in UTF-8.
    text = "a" + text;
    for (auto [encoding, codec] : {std::pair{11, "shift_jis"}, std::pair{12, "euc_jp"}, std::pair{258, "utf-8"}}) {
        SCOPED_TRACE(codec);
        std::string out = Tokenize("<p>" + Encode(text, codec) + "</p>", encoding);
        std::string joined;
        // This joins what stands between the brackets. The text has no bracket of its own, since
        // the bytes of its kanji are above 0x7F in UTF-8. The increment steps past the bracket
        // just found; without it the search would return the same one for ever.
        for (size_t at = 0; (at = out.find('[', at)) != std::string::npos; at++)
            joined += out.substr(at + 1, out.find(']', at) - at - 1);
        EXPECT_EQ(joined, text);
    }
}

TEST(ParserEncoding, UTF8DeclarationsAreRead)
{
    // The declaration may come from a content type or from the inside of a META tag, so letter
    // case, blanks around the equals sign and either kind of quote are accepted. An answer of -1
    // means that no switch is asked for, and it covers a missing value and an empty string as well
    // as charsets such as utf-16.
    const std::pair<const char*, int32_t> cases[] = {
        {"text/html;charset=utf-8", kEncodingUTF8},
        {"text/html; charset=UTF-8", kEncodingUTF8},
        {"text/plain;charset=\"utf8\"", kEncodingUTF8},
        {"meta charset = 'Utf-8'", kEncodingUTF8},
        {"META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\"", kEncodingUTF8},
        {"text/html;charset=iso-8859-1", -1},
        {"text/html;charset=utf-16", -1},
        {"text/html;charset", -1},
        {"text/html", -1},
        {"", -1},
    };
    for (auto [text, encoding] : cases)
        EXPECT_EQ(DeclaredEncoding(text), encoding) << text;
    EXPECT_EQ(DeclaredEncoding(nullptr), -1);
}

// A page's META naming UTF-8 turns the rest of the page to UTF-8, whatever
// the encoding it was opened with; text before it stays as it was read.
TEST(ParserEncoding, MetaCharsetTurnsThePageToUTF8)
{
    const std::string cafe = "caf\xC3\xA9";
    for (const std::string meta : {"<meta charset=\"utf-8\">",
             "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"}) {
        SCOPED_TRACE(meta);
        // The page is opened in ISO 8859-1, Mac Roman and Japanese detection in turn, and the
        // declaration has to win over each of the three.
        for (int32_t encoding : {0, 10, 256}) {
            SCOPED_TRACE(encoding);
            std::string out = Tokenize("<title>" + cafe + "</title>" + meta + "<p>" + cafe + " &eacute;</p>", encoding);
            // The note stands in front of the META tag, so the switch has already been made when
            // the builder receives that tag.
            size_t turned = out.find("{enc 258}<META");
            ASSERT_NE(std::string::npos, turned) << out;
            // The title holds the same two bytes, C3 A9, but was read before the switch. In ISO
            // 8859-1 they are two characters, so finding the accented word here would mean that
            // the earlier text had been converted again.
            EXPECT_EQ(std::string::npos, out.substr(0, turned).find(cafe)) << out;
            // The raw bytes and the entity must both give the same character after the switch. The
            // search starts at the note, so the title cannot satisfy it.
            EXPECT_NE(std::string::npos, out.find("<P>[" + cafe + " \xC3\xA9]</P>", turned)) << out;
        }
    }
    // Other charsets leave the page's encoding alone.
    EXPECT_EQ(Tokenize("<meta charset=\"iso-8859-1\"><p>\xE9", 0), "<META BAD=\"iso-8859-1\"><P>[\xC3\xA9]");
}

// A page that says it is Windows-1252 shows the euro, the curly quotes and
// the dashes where ISO 8859-1 has control codes; a META says so for an ISO
// 8859-1 page only, never over UTF-8 or an encoding the user chose.
TEST(ParserEncoding, Windows1252PagesShowTheirSigns)
{
    for (const char* type : {"text/html; charset=windows-1252", "text/html;charset=CP1252", "meta charset=x-cp1252"})
        EXPECT_EQ(DeclaredEncoding(type), kEncodingWindows1252) << type;
    // The five unassigned bytes are marked and the text after them is kept.
    EXPECT_EQ(Tokenize("<p>\x80 \x93q\x94 \x96 caf\xE9 \x81\x8D\x8F\x90\x9D end</p>", kEncodingWindows1252),
        "<P>[\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93 caf\xC3\xA9 ????? end]</P>");
    // The declaration is placed ahead of the text it governs. After the switch byte 0x80 is the
    // euro sign, and 0xE9 is the same letter as in ISO 8859-1.
    const std::string meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
    std::string out = Tokenize(meta + "<p>\x80\xE9</p>", kEncodingISOLatin1);
    EXPECT_NE(std::string::npos, out.find("{enc 14}<META")) << out;
    EXPECT_NE(std::string::npos, out.find("<P>[\xE2\x82\xAC\xC3\xA9]</P>")) << out;
    // The page is opened in an encoding that must not give way. The first check sees this through
    // the whole tokenizer, the second asks the deciding function directly.
    for (int32_t encoding : {int32_t(kEncodingMacRoman), int32_t(kEncodingUTF8), int32_t(kEncodingJapaneseAuto)}) {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(std::string::npos, Tokenize(meta + "<p>x</p>", encoding).find("{enc 14}"));
        EXPECT_EQ(EncodingForDeclaration(encoding, kEncodingWindows1252), encoding);
    }
    // The first argument is the encoding in use, the second the declared one. UTF-8 replaces even
    // Windows-1252, and -1 leaves the encoding as it is.
    EXPECT_EQ(EncodingForDeclaration(kEncodingISOLatin1, kEncodingWindows1252), kEncodingWindows1252);
    EXPECT_EQ(EncodingForDeclaration(kEncodingWindows1252, kEncodingUTF8), kEncodingUTF8);
    EXPECT_EQ(EncodingForDeclaration(kEncodingMacRoman, -1), kEncodingMacRoman);
}

// The marks are counted per byte: FF gives one, the lone C3 one, C0 AF two and ED A0 80 three. The
// literal is split into pieces because a hex escape takes in any hex digit that follows, and the
// letters b to e would become part of the number.
TEST(ParserEncoding, UTF8PagesKeepWhatIsNotUTF8AsMarks)
{
    // A stray byte, a lead byte without its follower, an overlong form and
    // a surrogate each become "?"; entities are characters of ISO 8859-1.
    EXPECT_EQ(Tokenize("<p>a\xFF" "b\xC3" "c\xC0\xAF" "d\xED\xA0\x80" "e</p>", kEncodingUTF8),
        "<P>[a?b?c??d???e]</P>");
    // A reference names a character, not a byte to copy. The result for 233 is therefore the pair
    // C3 A9, as it is for the named form; a bare E9 would not be valid UTF-8.
    EXPECT_EQ(Tokenize("&eacute;&#233;&copy;&lt;", kEncodingUTF8), "[\xC3\xA9\xC3\xA9\xC2\xA9<]");
    EXPECT_EQ(Tokenize("<img alt=\"&eacute;\xC3\xA9\">", kEncodingUTF8), "<IMG ALT=\"\xC3\xA9\xC3\xA9\">");
    // A character cut by the end of the data leaves a mark per byte.
    EXPECT_EQ(Tokenize("ab\xE2\x80", kEncodingUTF8), "[ab??]");
    EXPECT_TRUE(IsWellFormedUTF8("caf\xC3\xA9", 5));
    // E9 opens a three-byte sequence in UTF-8, and here nothing follows it.
    EXPECT_FALSE(IsWellFormedUTF8("caf\xE9", 4));
}

TEST(ParserEncoding, ShiftJISPairSwitchesAutoDetection)
{
    // The length is passed separately, so the terminating NUL of the literal is not examined.
    EXPECT_EQ(DetectJapaneseEncoding(reinterpret_cast<const uint8_t*>("\x82\xA0"), 2), kEncodingShiftJIS);
    // Plain ASCII decides nothing, and the answer stays at automatic so that later bytes can still
    // settle it.
    EXPECT_EQ(DetectJapaneseEncoding(reinterpret_cast<const uint8_t*>("abc"), 3), kEncodingJapaneseAuto);
    EXPECT_EQ(DetectJapaneseEncoding(reinterpret_cast<const uint8_t*>("\x1B$B"), 3), kEncodingJIS);
    // The bytes A4, A2 and B0 could also be half-width katakana in Shift JIS, but F5 could not, so
    // the four together must come out as EUC.
    EXPECT_EQ(DetectJapaneseEncoding(reinterpret_cast<const uint8_t*>("\xA4\xA2\xB0\xF5"), 4), kEncodingEUCJP);
}

TEST(ParserEncoding, MacRomanEntitiesAreMapped)
{
    // &eacute; is 233 in Latin-1 and 142 in Mac Roman; &nbsp; becomes a blank.
    EXPECT_EQ(Tokenize("x&eacute;&nbsp;y", 10), "[x\xC3\xA9 y]");
    // The reference is passed without its ampersand and semicolon, and the answer is a byte of the
    // page's encoding. The number is mapped, not copied: 149 becomes 225, the middle dot of Mac
    // Roman.
    EXPECT_EQ(ParseEntity("#149", 10), 225);
}

// ----- tables and helpers -----

TEST(ParserTables, NamesAreSortedAndRoundTrip)
{
    // Numbers start at 1, so the first comparison is between 1 and 2. The strict less-than rules
    // out duplicates as well as wrong order.
    for (int32_t n = 2; n <= T_LAST; n++)
        EXPECT_LT(strcmp(TagName(n - 1), TagName(n)), 0) << TagName(n);
    for (int32_t n = 2; n <= A_LAST; n++)
        EXPECT_LT(strcmp(AttributeName(n - 1), AttributeName(n)), 0) << AttributeName(n);
    for (int32_t n = 2; n <= AV_LAST; n++)
        EXPECT_LT(strcmp(AttributeValueName(n - 1), AttributeValueName(n)), 0) << AttributeValueName(n);
    // The names are stored in upper case and looked up in lower case here, so the round trip also
    // shows that the lookup ignores case.
    for (int32_t n = 1; n <= T_LAST; n++) {
        std::string name = TagName(n);
        for (char& c : name)
            c = char(tolower(c));
        EXPECT_EQ(TagNumber(name.data()), n);
    }
    EXPECT_STREQ(TagName(82), "BAD TAG (Out of range)");
    // A negative number is accepted and gives a tag's name, not the out of range text.
    EXPECT_STREQ(TagName(-5), "B");
    EXPECT_STREQ(AttributeName(77), "BAD ATTRIBUTE (Out of range)");
    EXPECT_EQ(TagNumber(nullptr), 0);
    // These pin the last number of each table. A name inserted anywhere moves those behind it, so
    // these values and the out of range checks at 82 and 77 have to move along.
    EXPECT_EQ(T_XMP, 81);
    EXPECT_EQ(A_WRAP, 76);
    EXPECT_EQ(AV_YES, 36);
}

TEST(ParserHelpers, ColoursAndNumbers)
{
    EXPECT_EQ(ParseColor("red"), 0xFF0000);
    EXPECT_EQ(ParseColor("\"NavyBlue\""), 0x000080);
    EXPECT_EQ(ParseColor("mediumgreen"), 0x00FA9A);
    EXPECT_EQ(ParseColor("#f00"), 0xF00);
    // The two kinds of failure differ. Bad digits after "#" give -1, while an unknown name gives
    // 0, which is also the value of black, so a caller cannot tell those two apart.
    EXPECT_EQ(ParseColor("#zz"), -1);
    EXPECT_EQ(ParseColor("00ff00"), 0x00FF00);
    EXPECT_EQ(ParseColor("nosuchcolour"), 0);
    int32_t value = 0;
    bool relative = false;
    // Relative covers both a percentage and a signed number, which is why "-2" sets it although it
    // has no percent sign.
    EXPECT_TRUE(ParseNumber("50%", &value, &relative));
    EXPECT_EQ(value, 50);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(ParseNumber("-2", &value, &relative));
    EXPECT_EQ(value, -2);
    EXPECT_TRUE(relative);
    // A "#" makes the number hexadecimal, so the value is 31.
    EXPECT_TRUE(ParseNumber("#1f", &value, &relative));
    EXPECT_EQ(value, 0x1f);
    // Trailing letters make the whole number invalid; the 12 in front is not accepted on its own.
    EXPECT_FALSE(ParseNumber("12px", &value, &relative));
}

TEST(ParserHelpers, SVGColourNamesMatchImageMagick)
{
    REQUIRE_TOOL("/usr/bin/convert", "imagemagick");
    std::string list = enginetest::Run("/usr/bin/convert -list color");
    std::istringstream lines(list);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        if (line.find("SVG") == std::string::npos)
            continue;
        char name[64];
        int r, g, b;
        // The width of 63 leaves room for the NUL in the 64-byte buffer. Lines whose colour is not
        // written as three whole numbers give fewer than four conversions and are skipped.
        if (sscanf(line.c_str(), "%63s srgb(%d,%d,%d)", name, &r, &g, &b) != 4)
            continue;
        std::string lower = name;
        for (char& c : lower)
            c = char(tolower(c));
        // ImageMagick's SVG grey values are its own; the keyword table says 128.
        if (lower == "gray" || lower == "grey" || (lower.find("grey") == 0 && lower.size() > 4))
            continue;
        // Zero means black or an unknown name, so other names with that result are passed over. A
        // name lost from the table would go unnoticed here; the count at the end limits how many
        // can.
        int32_t ours = ParseColor(lower.c_str());
        if (ours == 0 && lower != "black")
            continue; // a name ImageMagick adds (none, fractal ...)
        SCOPED_TRACE(lower);
        // The shifts bind tighter than the bitwise or, so 255, 165, 0 becomes 0xFFA500.
        EXPECT_EQ(ours, r << 16 | g << 8 | b);
        checked++;
    }
    // Without a minimum the test would pass with nothing compared, for example if the listing were
    // empty or had another format.
    EXPECT_GT(checked, 130);
}

TEST(ParserPlainText, StartsPreformatted)
{
    std::string out;
    Parser parser;
    parser.SetBuilder(new RecordingBuilder(&out));
    parser.SetPlainText();
    const char text[] = "a <b>\n";
    // The bytes are written straight to the parser, with no resource and no end of data. The
    // closing line end is enough to bring out the last run, so the comparison needs no further
    // call.
    parser.Write(reinterpret_cast<const uint8_t*>(text), int32_t(strlen(text)));
    EXPECT_EQ(out, "<PRE>{style 0x410 on}[a ][<b> ]<BR>"); // "<" flushes first
}

TEST(ParserLimits, HugeDocumentsStayLinear)
{
    // A 4 MB run of text and a tag of 2 MB: no quadratic growth, nothing lost in text.
    std::string text(4 << 20, 'x');
    // The address is made of y and the recorded names are in upper case, so a lower-case x in the
    // output can only come from the text.
    std::string document = "<p>" + text + "</p><a href=\"" + std::string(2 << 20, 'y') + "\">z</a>";
    std::string out = Tokenize(document);
    size_t letters = 0;
    for (char c : out)
        letters += c == 'x';
    EXPECT_EQ(letters, text.size());
    // This shows that the parser found its way out of the oversized tag and went on with the
    // link's text and end tag. The address itself is not compared.
    EXPECT_NE(out.find("[z]</A>"), std::string::npos);
}

} // namespace
