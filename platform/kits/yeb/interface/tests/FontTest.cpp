// Fonts: families and styles from fontconfig, the standard fonts, metrics,
// escapements, widths and truncation.

#include <Font.h>

#include <YMessage.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The font settings live in the system root: the whole program gets a
// fresh one, made before any font is used.
class TemporaryRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
        // array rather than a pointer to a literal.
        char pattern[] = "/tmp/fonttest-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        fRoot = made;
        // The last argument replaces a value inherited from the shell. Global environments are set
        // up before the first test runs, and SettingsAreKeptInTheSystemRoot reads this variable
        // back to find its file.
        setenv("VERDAN_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override
    {
        // The path is still empty if mkdtemp failed, and then there is nothing to remove.
        if (!fRoot.empty())
            std::filesystem::remove_all(fRoot);
    }

    std::string fRoot;
};

::testing::Environment* const gRoot = ::testing::AddGlobalTestEnvironment(new TemporaryRoot);

// The call fills family and style together, so both arrays are needed although one is returned;
// the result is copied into a string before the arrays go out of scope.
std::string Family(const YFont& font)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    return family;
}

std::string Style(const YFont& font)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    return style;
}

class FontTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so a machine without the font reports
    // the package to install instead of a run of mismatched names and widths.
    void SetUp() override
    {
        if (count_font_styles("DejaVu Sans") == 0)
            GTEST_FAIL() << "DejaVu Sans is not installed (package fonts-dejavu-core)";
    }
};

TEST_F(FontTest, StandardFonts)
{
    EXPECT_EQ(Family(*yeb_plain_font), "DejaVu Sans");
    EXPECT_EQ(Style(*yeb_plain_font), "Book");
    EXPECT_EQ(yeb_plain_font->Size(), 10);
    EXPECT_EQ(Family(*yeb_bold_font), "DejaVu Sans");
    EXPECT_EQ(Style(*yeb_bold_font), "Bold");
    EXPECT_EQ(yeb_bold_font->Face(), Y_BOLD_FACE);
    EXPECT_EQ(Family(*yeb_fixed_font), "DejaVu Sans Mono");
    EXPECT_TRUE(yeb_fixed_font->IsFixed());
    EXPECT_FALSE(yeb_plain_font->IsFixed());
    YFont font;   // the plain font
    EXPECT_EQ(font, *yeb_plain_font);
    EXPECT_NE(font, *yeb_bold_font);
}

TEST_F(FontTest, FamiliesAndStyles)
{
    int32 count = count_font_families();
    ASSERT_GT(count, 0);
    bool sawMono = false;
    std::string last;
    for (int32 i = 0; i < count; i++) {
        font_family family;
        uint32 flags = 0;
        ASSERT_EQ(get_font_family(i, &family, &flags), Y_OK);
        // The comparison is strict, so it rules out duplicate families as well as wrong order. As
        // the first family is compared with an empty string, it also needs a name that is not
        // empty.
        EXPECT_LT(last, std::string(family)) << "families come sorted";
        last = family;
        if (std::strcmp(family, "DejaVu Sans Mono") == 0) {
            sawMono = true;
            EXPECT_TRUE(flags & Y_IS_FIXED);
        }
        int32 styles = count_font_styles(family);
        EXPECT_GT(styles, 0) << family;
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            ASSERT_EQ(get_font_style(family, j, &style), Y_OK);
            YFont font;
            EXPECT_EQ(font.SetFamilyAndStyle(family, style), Y_OK) << family << " " << style;
            // The code packs the family index into the upper 16 bits and the style index into the
            // lower 16: family 3, style 2 gives 0x00030002. Setting a font by name must therefore
            // lead back to the same indexes the enumeration used.
            EXPECT_EQ(font.FamilyAndStyle(), (uint32(i) << 16) | uint32(j));
        }
    }
    EXPECT_TRUE(sawMono);
    font_family family;
    // Indexes run from 0 to count - 1, so count itself is the first one out of range.
    EXPECT_EQ(get_font_family(count, &family), Y_BAD_INDEX);
    font_style style;
    // An unknown family and a style index past the end are told apart by their error codes.
    EXPECT_EQ(get_font_style("No Such Family", 0, &style), Y_NAME_NOT_FOUND);
    EXPECT_EQ(get_font_style("DejaVu Sans", 99, &style), Y_BAD_INDEX);
    EXPECT_EQ(get_font_style("DejaVu Sans", 0, &style), Y_OK);
    EXPECT_STREQ(style, "Book");   // the regular style comes first
}

TEST_F(FontTest, FamilyAndStyleCodesAndNames)
{
    YFont font;
    uint32 code = yeb_fixed_font->FamilyAndStyle();
    font.SetFamilyAndStyle(code);
    EXPECT_EQ(Family(font), "DejaVu Sans Mono");
    EXPECT_EQ(font.SetFamilyAndStyle("No Such Family", "Bold"), Y_NAME_NOT_FOUND);
    EXPECT_EQ(Family(font), "DejaVu Sans Mono");   // unchanged
    EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Regular"), Y_OK);   // "Book" in DejaVu
    EXPECT_EQ(Style(font), "Book");
    EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Bold Italic"), Y_OK);   // "Bold Oblique"
    EXPECT_EQ(font.Face(), Y_BOLD_FACE | Y_ITALIC_FACE);
    // An unknown style in a known family is refused; it does not fall back to the regular one,
    // although "Regular" and "Bold Italic" above are matched to differently named styles.
    EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Wobbly"), Y_NAME_NOT_FOUND);
    EXPECT_EQ(font.SetFamilyAndFace("DejaVu Sans", Y_BOLD_FACE), Y_OK);
    EXPECT_EQ(Style(font), "Bold");
    // Changing the face alone has to pick the matching style again, here from Bold back to Book.
    font.SetFace(Y_REGULAR_FACE);
    EXPECT_EQ(Style(font), "Book");
}

TEST_F(FontTest, NamesTheSystemsProgramsUseAreMapped)
{
    struct {
        const char* family;
        const char* style;
        const char* installed;
    } cases[] = {
        {"Baskerville", "Roman", "DejaVu Serif"},
        {"Baskerville", "Bold", "DejaVu Serif"},
        {"Dutch801 Rm BT", "Roman", "DejaVu Serif"},
        {"Courier10 BT", "Regular", "DejaVu Sans Mono"},
        {"Swis721 BT", "Roman", "DejaVu Sans"},
        {"NOWGothic Bd BT", "Regular", "IPAPGothic"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.family);
        YFont font;
        ASSERT_EQ(font.SetFamilyAndStyle(k.family, k.style), Y_OK);
        std::string expected = k.installed;
        // No styles means the family is not installed; the mapping must then still succeed and end
        // at DejaVu Sans.
        if (count_font_styles(k.installed) == 0)
            expected = "DejaVu Sans";   // the serif and Japanese faces are optional
        EXPECT_EQ(Family(font), expected);
    }
}

// The Japanese face draws Japanese text (its stand-in was none, and a
// Japanese page in the browser's default fonts showed only boxes).
TEST_F(FontTest, TheJapaneseFaceHasKanaAndKanji)
{
    // NamesTheSystemsProgramsUseAreMapped accepts a fallback when this family is missing. Here its
    // glyphs are what is tested, so its absence is a failure.
    ASSERT_GT(count_font_styles("IPAPGothic"), 0) << "no IPA fonts: install the Debian package fonts-ipafont";
    YFont font;
    ASSERT_EQ(font.SetFamilyAndStyle("NOWGothic Bd BT", nullptr), Y_OK);
    EXPECT_EQ(Family(font), "IPAPGothic");
    // Nihon no: two kanji and a kana.
    for (const char* character : {"\xe6\x97\xa5", "\xe6\x9c\xac", "\xe3\x81\xae"}) {
        SCOPED_TRACE(character);
        bool has = false;
        // HasGlyphs writes one bool per character, not per byte, so a single bool is enough for
        // the three bytes.
        ASSERT_TRUE(font.HasGlyphs(character, 3, &has)); // its three bytes
        EXPECT_TRUE(has);
        YFont western;
        ASSERT_EQ(western.SetFamilyAndStyle("Dutch801 Rm BT", nullptr), Y_OK);
        // The flag is still true from the check above, so the expectation below holds only if this
        // call really writes false.
        western.HasGlyphs(character, 3, &has);
        EXPECT_FALSE(has); // what the test tells apart
    }
}

TEST_F(FontTest, Metrics)
{
    font_height height;
    yeb_plain_font->GetHeight(&height);
    // DejaVu Sans: ascender 1901, descender 483 of 2048 units.
    EXPECT_NEAR(height.ascent, 10 * 1901.0 / 2048, 1e-3);
    // At size 10 this is about 2.358 and the ascent above about 9.282. The tolerance of 0.001
    // would not accept heights rounded to whole pixels.
    EXPECT_NEAR(height.descent, 10 * 483.0 / 2048, 1e-3);
    EXPECT_GE(height.leading, 0);
    YFont big(yeb_plain_font);
    big.SetSize(20);
    font_height bigHeight;
    big.GetHeight(&bigHeight);
    EXPECT_NEAR(bigHeight.ascent, 2 * height.ascent, 1e-3);
    YRect box = yeb_plain_font->BoundingBox();
    // Coordinates grow downwards from the baseline, so the part of the box above it has a negative
    // top.
    EXPECT_LT(box.top, 0);
    EXPECT_GT(box.bottom, 0);
}

TEST_F(FontTest, FixedFontEscapementsAreAllEqual)
{
    const char* text = "iiWW.,MM  0189\xc3\xa9\xe2\x82\xac";   // with é and €
    // This counts characters, not bytes: 14 ASCII ones plus é and €, which take 2 and 3 bytes,
    // make 16 characters in 19 bytes.
    int32 n = 16;
    std::vector<float> esc(n);
    yeb_fixed_font->GetEscapements(text, n, esc.data());
    for (int32 i = 0; i < n; i++)
        EXPECT_FLOAT_EQ(esc[i], esc[0]) << "character " << i;
    // Escapements are fractions of the font size, so these limits hold at any size; at size 10
    // they mean an advance between 5 and 7 pixels.
    EXPECT_GT(esc[0], 0.5f);
    EXPECT_LT(esc[0], 0.7f);
}

TEST_F(FontTest, StringWidthIsTheSumOfEscapementsTimesSize)
{
    const char* strings[] = {"Hello, world", "iiiiMMMM", "Caf\xc3\xa9 \xe2\x80\x94 ok", "", "W"};
    const uint8 spacings[] = {Y_CHAR_SPACING, Y_STRING_SPACING, Y_BITMAP_SPACING, Y_FIXED_SPACING};
    const YFont* fonts[] = {yeb_plain_font, yeb_bold_font, yeb_fixed_font};
    for (const YFont* base : fonts) {
        for (uint8 spacing : spacings) {
            for (float size : {9.f, 12.f, 17.5f}) {
                YFont font(base);
                font.SetSpacing(spacing);
                font.SetSize(size);
                for (const char* s : strings) {
                    SCOPED_TRACE(testing::Message() << s << " spacing " << int(spacing) << " size " << size);
                    // Characters, not bytes.
                    int32 chars = 0;
                    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted. The
                    // third string has 12 bytes but 9 characters, as é takes two bytes and the
                    // dash three.
                    for (const char* p = s; *p; p++)
                        chars += (*p & 0xc0) != 0x80;
                    // The extra element keeps the buffer from being empty for the string "", where
                    // chars is 0.
                    std::vector<float> esc(chars + 1);
                    font.GetEscapements(s, chars, esc.data());
                    double sum = 0;
                    for (int32 i = 0; i < chars; i++)
                        sum += esc[i];
                    EXPECT_NEAR(font.StringWidth(s), sum * size, 1e-3);
                    // With bitmap spacing each character must advance by a whole number of pixels,
                    // so escapement times size has to lie next to an integer, even at size 17.5.
                    if (spacing == Y_BITMAP_SPACING) {
                        for (int32 i = 0; i < chars; i++)
                            EXPECT_NEAR(esc[i] * size, std::round(esc[i] * size), 1e-4);
                    }
                }
            }
        }
    }
    // Deltas are added per character, in pixels.
    escapement_delta delta{1, 3};
    // The letter gets the first delta and the space the second. Escapements are fractions of the
    // size, so a difference is multiplied by the plain font's size, 10, to give pixels: 1 for "a"
    // and 3 for the space.
    float plain[3], spaced[3];
    yeb_plain_font->GetEscapements("a b", 3, plain);
    yeb_plain_font->GetEscapements("a b", 3, &delta, spaced);
    EXPECT_NEAR((spaced[0] - plain[0]) * 10, 1, 1e-4);
    EXPECT_NEAR((spaced[1] - plain[1]) * 10, 3, 1e-4);
    EXPECT_EQ(yeb_plain_font->StringWidth("abc", 0), 0);
    EXPECT_EQ(yeb_plain_font->StringWidth(nullptr), 0);
    // The second argument limits how much of the string is measured, so only "ab" counts here.
    EXPECT_NEAR(yeb_plain_font->StringWidth("abcdef", 2), yeb_plain_font->StringWidth("ab"), 1e-5);
}

TEST_F(FontTest, Encodings)
{
    YFont latin(yeb_plain_font);
    latin.SetEncoding(Y_ISO_8859_1);
    // The byte 0xe9 is é in ISO 8859-1, which UTF-8 writes as c3 a9. Equal widths show that the
    // bytes are converted by the font's encoding before they are measured; the Macintosh and Greek
    // cases below work the same way.
    EXPECT_NEAR(latin.StringWidth("caf\xe9"), yeb_plain_font->StringWidth("caf\xc3\xa9"), 1e-4);
    YFont mac(yeb_plain_font);
    mac.SetEncoding(Y_MACINTOSH_ROMAN);
    EXPECT_NEAR(mac.StringWidth("caf\x8e"), yeb_plain_font->StringWidth("caf\xc3\xa9"), 1e-4);
    YFont greek(yeb_plain_font);
    greek.SetEncoding(Y_ISO_8859_7);
    EXPECT_NEAR(greek.StringWidth("\xe1"), yeb_plain_font->StringWidth("\xce\xb1"), 1e-4);
    // Invalid UTF-8 counts as one replacement character a byte.
    float esc[2];
    // The literal is split because a hex escape takes every hex digit that follows, and "a" is
    // one. The call asks for two characters: the invalid byte and the letter.
    yeb_plain_font->GetEscapements("\xff" "a", 2, esc);
    EXPECT_GT(esc[0], 0);
}

TEST_F(FontTest, TruncatedStrings)
{
    YFont font(yeb_plain_font);
    const char* in[] = {"A rather long file name.txt", "short", "/boot/home/config/settings/x"};
    // The limit is measured with the same font rather than fixed in pixels. It is narrower than
    // the first name, which must be cut, while "short" fits and has to come back unchanged.
    float width = font.StringWidth("A rather long");
    struct {
        uint32 mode;
        const char* first;
    } cases[] = {
        {Y_TRUNCATE_END, nullptr},
        {Y_TRUNCATE_BEGINNING, nullptr},
        {Y_TRUNCATE_MIDDLE, nullptr},
        {Y_TRUNCATE_SMART, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        std::vector<std::vector<char>> buffers(3);
        char* out[3];
        for (int i = 0; i < 3; i++) {
            // Room for the whole input, a three-byte ellipsis and the terminating zero: "short"
            // gets 5 + 3 + 1 = 9 bytes.
            buffers[i].resize(std::strlen(in[i]) + 3 + 1);
            out[i] = buffers[i].data();
        }
        font.GetTruncatedStrings(in, 3, k.mode, width, out);
        for (int i = 0; i < 3; i++) {
            EXPECT_LE(font.StringWidth(out[i]), width) << out[i];
            EXPECT_LE(std::strlen(out[i]), std::strlen(in[i]) + 3);
        }
        EXPECT_STREQ(out[1], "short");
        EXPECT_NE(std::strstr(out[0], "\xe2\x80\xa6"), nullptr) << out[0];
        std::string s0 = out[0];
        // Each mode is checked by the part of the name it must keep. Y_TRUNCATE_SMART has no such
        // check and is held only to the width, length and ellipsis tests above.
        if (k.mode == Y_TRUNCATE_END) {
            EXPECT_EQ(s0.rfind("A rather", 0), 0u) << s0;
        }
        if (k.mode == Y_TRUNCATE_BEGINNING) {
            EXPECT_TRUE(s0.ends_with("name.txt")) << s0;
        }
        if (k.mode == Y_TRUNCATE_MIDDLE) {
            EXPECT_EQ(s0.rfind("A ", 0), 0u) << s0;
            EXPECT_TRUE(s0.ends_with("txt")) << s0;
        }
    }
    std::string s = "Truncate me please";
    font.TruncateString(&s, Y_TRUNCATE_END, 1);
    EXPECT_EQ(s, "");   // not even the ellipsis fits
}

// A name of letters with combining accents after them is cut between
// letters: no letter loses its accent and no accent is left on the ellipsis.
TEST_F(FontTest, TruncationKeepsCombiningMarksWithTheirLetters)
{
    YFont font(yeb_plain_font);
    std::string name;
    for (int i = 0; i < 12; i++)
        name += "e\xcc\x81\xcc\xa3";   // e, acute, dot below
    float full = font.StringWidth(name.c_str());
    for (uint32 mode : {Y_TRUNCATE_END, Y_TRUNCATE_BEGINNING, Y_TRUNCATE_MIDDLE}) {
        // Every width is below the full one, so the name is always cut; steps of 3 move the cut
        // through different places in the letters and their marks.
        for (float width = 10; width < full; width += 3) {
            std::string s = name;
            font.TruncateString(&s, mode, width);
            SCOPED_TRACE(testing::Message() << mode << " " << width << " " << s);
            // Every letter is followed by both its marks; the marks follow
            // only a letter.
            for (size_t at = 0; at < s.size();) {
                if (s.compare(at, 3, "\xe2\x80\xa6") == 0) {
                    at += 3;
                    continue;
                }
                // A letter with its marks is 1 + 2 + 2 = 5 bytes. A cut inside one leaves either a
                // letter without both marks or a mark straight after the ellipsis, and both fail
                // here. The assertion stops the test because later offsets would no longer start
                // at a letter.
                ASSERT_EQ(s.compare(at, 5, "e\xcc\x81\xcc\xa3"), 0) << at;
                at += 5;
            }
        }
    }
}

TEST_F(FontTest, ShearRotationSizeLimitsAndArchive)
{
    YFont font;
    // Values out of range are brought to the nearest limit instead of being refused: size 0
    // becomes 1 and shear 10 becomes 45. A rotation wraps round instead, -90 + 360 = 270.
    font.SetSize(0);
    EXPECT_EQ(font.Size(), 1);
    font.SetShear(10);
    EXPECT_EQ(font.Shear(), 45);
    font.SetRotation(-90);
    EXPECT_EQ(font.Rotation(), 270);
    font.SetSize(13.5f);
    font.SetFamilyAndStyle("DejaVu Sans Mono", "Bold");
    font.SetSpacing(Y_FIXED_SPACING);
    YMessage archive('font');
    ASSERT_EQ(font.Archive(&archive, "f"), Y_OK);
    // Starts as the plain font, which differs from the archived one in family, style and size, so
    // the comparison passes only if Unarchive restores them.
    YFont back;
    ASSERT_EQ(back.Unarchive(&archive, "f"), Y_OK);
    EXPECT_EQ(back, font);
}

TEST_F(FontTest, CacheAndStandardSettings)
{
    // The size expected below is the one before any change. SettingsAreKeptInTheSystemRoot raises
    // it to 1024 * 1024 and does not put it back, so this test has to run first when both share a
    // process.
    font_cache_info info;
    ASSERT_EQ(get_font_cache_info(Y_SCREEN_FONT_CACHE, &info), Y_OK);
    EXPECT_EQ(info.cache_size, 256 * 1024);
    // The structure read from the screen cache is reused, so its other fields go to the printing
    // cache along with the new size.
    info.cache_size = 512 * 1024;
    ASSERT_EQ(set_font_cache_info(Y_PRINTING_FONT_CACHE, &info), Y_OK);
    font_cache_info printing;
    ASSERT_EQ(get_font_cache_info(Y_PRINTING_FONT_CACHE, &printing), Y_OK);
    EXPECT_EQ(printing.cache_size, 512 * 1024);
    EXPECT_EQ(get_font_cache_info(7, &info), Y_BAD_VALUE);
    EXPECT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, nullptr), Y_BAD_VALUE);

    font_family family;
    font_style style;
    float size = 0;
    ASSERT_EQ(_get_standard_font_setting_(2, family, style, &size), Y_OK);
    EXPECT_STREQ(family, "DejaVu Sans Mono");
    EXPECT_EQ(size, 12);
    ASSERT_EQ(_set_standard_font_setting_(2, "DejaVu Sans", "Bold", 14), Y_OK);
    ASSERT_EQ(_get_standard_font_setting_(2, family, style, &size), Y_OK);
    EXPECT_STREQ(style, "Bold");
    EXPECT_EQ(size, 14);
    // An index lowered by 100 asks for the factory value of that font: -98 still gives DejaVu Sans
    // Mono while the current setting is DejaVu Sans Bold 14.
    ASSERT_EQ(_get_standard_font_setting_(2 - 100, family, style, &size), Y_OK);   // factory
    EXPECT_STREQ(family, "DejaVu Sans Mono");
    EXPECT_EQ(_set_standard_font_setting_(2, "No Such Family", "Bold", 14), Y_NAME_NOT_FOUND);
    EXPECT_EQ(_set_standard_font_setting_(5, "DejaVu Sans", "Bold", 14), Y_BAD_VALUE);
    // Puts the setting back to the family and size found at the start, as it is shared by the
    // whole process.
    ASSERT_EQ(_set_standard_font_setting_(2, "DejaVu Sans Mono", "Book", 12), Y_OK);
    EXPECT_FALSE(update_font_families(true));
}

TEST_F(FontTest, SettingsAreKeptInTheSystemRoot)
{
    // Family, style and size all differ from the plain font's usual DejaVu Sans Book 10, so a file
    // holding just the defaults would not pass.
    ASSERT_EQ(_set_standard_font_setting_(0, "DejaVu Sans Mono", "Bold", 11), Y_OK);
    font_cache_info info;
    ASSERT_EQ(get_font_cache_info(Y_SCREEN_FONT_CACHE, &info), Y_OK);
    info.cache_size = 1024 * 1024;
    ASSERT_EQ(set_font_cache_info(Y_SCREEN_FONT_CACHE, &info), Y_OK);
    // The settings must be saved before the file is opened below, since the test reads the bytes
    // on disk and not the values in memory.
    _save_font_cache_state_(3);
    std::string path = std::string(getenv("VERDAN_ROOT")) + "/boot/home/config/settings/font_settings";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file.good()) << path;
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    YMessage settings;
    ASSERT_EQ(settings.Unflatten(data.data(), data.size()), Y_OK);
    const char* family = nullptr;
    float size = 0;
    int32 cacheSize = 0;
    // The file is a flattened message with repeated fields; entry 0 of "family" and "size" belongs
    // to standard font 0, and entry 0 of "cache_size" to the screen cache set above.
    ASSERT_EQ(settings.FindString("family", 0, &family), Y_OK);
    EXPECT_STREQ(family, "DejaVu Sans Mono");
    ASSERT_EQ(settings.FindFloat("size", 0, &size), Y_OK);
    EXPECT_EQ(size, 11);
    ASSERT_EQ(settings.FindInt32("cache_size", 0, &cacheSize), Y_OK);
    EXPECT_EQ(cacheSize, 1024 * 1024);
    // Restores the plain font that StandardFonts expects.
    ASSERT_EQ(_set_standard_font_setting_(0, "DejaVu Sans", "Book", 10), Y_OK);
}

}   // namespace
