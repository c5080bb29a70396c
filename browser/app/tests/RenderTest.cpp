// The drawing port, region and pixels on the platform kit, and whole pages
// rendered by lbrender against golden PNGs at 32 and 8 bits.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <Bitmap.h>
#include <GraphicsDefs.h>
#include <View.h>

#include "YebDrawPort.h"
#include "YebPlatform.h"
#include "testing/PngGolden.h"

namespace {

Style Sized(uint32_t bits)
{
    Style s;
    s.bits = bits;
    return s;
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two sets differ in their proportional family, serif against sans, so a test can tell
        // from the family name which set a font came from.
        SetFontsForEncoding(0, "DejaVu Serif", 12, "DejaVu Sans Mono", 12);
        SetFontsForEncoding(1, "DejaVu Sans", 12, "DejaVu Sans Mono", 12);
    }
};

} // namespace

TEST_F(PortTest, FontSlotsAndSizes)
{
    // A style without size bits shares the slot of size 3, the default size.
    EXPECT_EQ(YebDrawPort::FontIndex(Sized(0)), YebDrawPort::FontIndex(Sized(3)));
    // Seven sizes times the eight combinations of fixed, bold and italic make 56 slots, so the
    // largest size with all three flags lands in the last one, 55.
    EXPECT_EQ(7 * 8 - 1, YebDrawPort::FontIndex(Sized(7 | kStyleFixed | kStyleBold | kStyleItalic)));
    int32_t size;
    const char* family;
    const char* style;
    // With the base size of 12 set in SetUp, size 7 gives 36 and size 1 gives 10, while an unset
    // size gives the base itself.
    GetFontForStyle(Sized(7), 0, &size, &family, &style);
    EXPECT_EQ(36, size);
    GetFontForStyle(Sized(1), 0, &size, &family, &style);
    EXPECT_EQ(10, size);
    GetFontForStyle(Sized(0), 0, &size, &family, &style);
    EXPECT_EQ(12, size);
    GetFontForStyle(Sized(kStyleFixed | kStyleBold | kStyleItalic), 0, &size, &family, &style);
    EXPECT_STREQ("DejaVu Sans Mono", family);
    char styles[4][64];
    // The four results come in a fixed order: plain, bold, italic, bold italic. An empty string
    // stands for the plain face.
    FindFontStyles("DejaVu Serif", styles);
    EXPECT_STREQ("", styles[0]); // its plain face is called "Book"
    EXPECT_STREQ("Bold", styles[1]);
    EXPECT_STREQ("Italic", styles[2]);
    EXPECT_STREQ("Bold Italic", styles[3]);
}

TEST_F(PortTest, FontSetsFollowTheEncoding)
{
    YebDrawPort port;
    port.SetStyle(Sized(3));
    int32_t slot = YebDrawPort::FontIndex(Sized(3));
    const PortFont* western = port.CachedFont(slot);
    ASSERT_NE(nullptr, western);
    port.SetEncoding(10); // Mac Roman: the same font set
    // Comparing pointers rather than families shows that the cached font itself was kept when the
    // encoding changed within one set.
    EXPECT_EQ(western, port.CachedFont(slot));
    port.SetEncoding(11); // Shift-JIS: the other set, a new font
    EXPECT_EQ(1, port.FontSet());
    ASSERT_NE(nullptr, port.CachedFont(slot));
    // The slot number is the same in both sets, so only the family shows that the slot was filled
    // anew from set 1.
    EXPECT_STREQ("DejaVu Sans", port.CachedFont(slot)->family);
    EXPECT_GT(port.TextWidth("abc", 3), 0);
}

TEST_F(PortTest, RegionsXorAndBounds)
{
    YebRegion a, b;
    a.Include(OrdRect(0, 0, 20, 20));
    b.Include(OrdRect(10, 10, 30, 30));
    // NewXor hands over a new region that the caller must delete. Of the points below, (5, 5) and
    // (15, 5) lie only in a, since b starts at row 10, and (25, 25) lies only in b.
    std::unique_ptr<Region> x(a.NewXor(&b));
    EXPECT_TRUE(x->Contains(5, 5));
    EXPECT_TRUE(x->Contains(25, 25));
    EXPECT_TRUE(x->Contains(15, 5));
    EXPECT_FALSE(x->Contains(15, 15)); // the overlap
    OrdRect bounds;
    a.GetBounds(&bounds);
    EXPECT_EQ(20, bounds.right); // exclusive, as given to Include
    EXPECT_EQ(20, bounds.bottom);
    // Moved right by 5, the region covers columns 5 to 24: column 2 drops out and column 22,
    // outside before, comes in.
    a.OffsetBy(5, 0);
    EXPECT_FALSE(a.Contains(2, 2));
    EXPECT_TRUE(a.Contains(22, 2));
}

TEST_F(PortTest, TrueColourRowsAreCopiedExactly)
{
    YebPixels pixels(false);
    ASSERT_TRUE(pixels.Create(3, 1, 32));
    uint8_t* row = pixels.GetRow(0);
    // Rows are filled as alpha, red, green, blue and the bitmap holds them reversed, so 0x80, 1,
    // 2, 3 becomes 3, 2, 1, 0x80. The third pixel has alpha 0 and must still keep its colours 9,
    // 8, 7, which shows that they are neither multiplied by alpha nor replaced.
    const uint8_t argb[12] = {0x80, 1, 2, 3, 0xFF, 250, 128, 7, 0x00, 9, 8, 7};
    memcpy(row, argb, sizeof(argb));
    pixels.EndRow(0);
    const uint8* out = pixels.GetBitmap()->RowAt(0);
    const uint8_t bgra[12] = {3, 2, 1, 0x80, 7, 128, 250, 0xFF, 7, 8, 9, 0x00};
    EXPECT_EQ(0, memcmp(out, bgra, sizeof(bgra)));
    OrdRect dirty;
    // Taking the dirty rectangle also clears it, so a second call with no row written in between
    // reports nothing.
    EXPECT_TRUE(pixels.TakeDirtyRect(&dirty));
    EXPECT_FALSE(pixels.TakeDirtyRect(&dirty));
}

TEST_F(PortTest, PaletteTransparencySurvivesConversion)
{
    for (bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        YebPixels pixels(dither);
        ASSERT_TRUE(pixels.Create(4, 1, 8));
        uint8_t table[768] = {};
        // The table holds three bytes for each index, red first, so index 1 starts at byte 3.
        table[3] = 255; // index 1 red
        pixels.SetColorTable(table);
        pixels.SetTransparentIndex(0);
        pixels.Erase(0);
        // The row takes one palette index per pixel: the first and third pixels are red, the
        // second and fourth transparent.
        uint8_t* row = pixels.GetRow(0);
        row[0] = 1;
        row[1] = 0;
        row[2] = 1;
        row[3] = 0;
        pixels.EndRow(0);
        const uint8* out = pixels.GetBitmap()->RowAt(0);
        // The dithered bitmap has one byte per pixel, so out[1] is the second pixel. The other has
        // four, in the order blue, green, red, alpha, so the second pixel is out[4] to out[7] and
        // out[2] is the red of the first.
        if (dither) {
            EXPECT_EQ(Y_TRANSPARENT_8_BIT, out[1]);
            EXPECT_EQ(Y_TRANSPARENT_8_BIT, out[3]);
            EXPECT_EQ(index_for_color(make_color(255, 0, 0)), out[0]);
        } else {
            EXPECT_EQ(Y_TRANSPARENT_32_BIT.blue, out[4]);
            EXPECT_EQ(Y_TRANSPARENT_32_BIT.alpha, out[7]);
            EXPECT_EQ(255, out[2]); // red
        }
    }
}

TEST_F(PortTest, DitheringAveragesToTheWantedGrey)
{
    const int w = 32, h = 32;
    YebPixels pixels(true);
    ASSERT_TRUE(pixels.Create(w, h, 32));
    for (int y = 0; y < h; y++) {
        uint8_t* row = pixels.GetRow(y);
        for (int x = 0; x < w; x++) {
            // Alpha comes first and is opaque; the three colour bytes are all 100, which makes a
            // neutral grey.
            row[4 * x] = 255;
            row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 100;
        }
        pixels.EndRow(y);
    }
    const color_map* map = system_colors();
    double sum = 0;
    int distinct = 0;
    int seen[256] = {};
    for (int y = 0; y < h; y++) {
        const uint8* row = pixels.GetBitmap()->RowAt(y);
        for (int x = 0; x < w; x++) {
            // Each output byte is a palette index, so it is turned back into a colour before
            // brightness is averaged.
            const rgb_color& c = map->color_list[row[x]];
            sum += (c.red + c.green + c.blue) / 3.0;
            // The count is tested before it is raised, so an index adds to distinct only the first
            // time it is seen.
            if (!seen[row[x]]++)
                distinct++;
        }
    }
    // Single pixels may be far from 100; only the mean over all 1024 has to stay within 3 of it.
    EXPECT_NEAR(100.0, sum / (w * h), 3.0);
    EXPECT_GE(distinct, 2); // 100 is not in the palette: a pattern of neighbours
}

TEST_F(PortTest, LinksAreUnderlinedBelowTheBaseline)
{
    YBitmap bitmap(YRect(0, 0, 199, 39), Y_RGB32, true);
    auto* view = new YView(bitmap.Bounds(), "v", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    bitmap.Lock();
    // On a white ground red is 255, so a red of 0 in the checks below can only come from the
    // link's underline.
    view->SetHighColor(255, 255, 255);
    view->FillRect(view->Bounds());
    YebDrawPort port;
    port.SetView(view);
    port.BeginDrawing(nullptr);
    port.SetStyle(Sized(kStyleLink));
    int32_t width = port.TextWidth("link", 4);
    port.DrawText(10, 5, "link", 4, false);
    // The text is placed by its top, row 5, so adding the ascent gives the baseline and one more
    // row the underline.
    int32_t line = 5 + port.GetFontAscent() + 1;
    // The drawing is synced before the bitmap is unlocked, so that the pixels read afterwards are
    // the finished ones.
    view->Sync();
    bitmap.Unlock();
    // The range includes 10 + width, so the line must run one pixel beyond the measured text; two
    // pixels further on the ground must still be white.
    for (int32_t x = 10; x <= 10 + width; x++) {
        rgb_color c = bitmap.ColorAt(x, line);
        EXPECT_EQ(0, c.red) << x;
        EXPECT_EQ(255, c.blue) << x; // the link colour
    }
    EXPECT_EQ(255, bitmap.ColorAt(12 + width, line).red);
}

TEST_F(PortTest, InvertedShapesInvert)
{
    YBitmap bitmap(YRect(0, 0, 99, 49), Y_RGB32, true);
    auto* view = new YView(bitmap.Bounds(), "v", Y_FOLLOW_NONE, Y_WILL_DRAW);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->SetHighColor(255, 255, 255);
    view->FillRect(view->Bounds());
    YebDrawPort port;
    port.SetView(view);
    // Both shapes invert a white ground, so a red of 0 means inside and 255 untouched. The corner
    // point (1, 1) lies in the oval's bounding box but outside its curve, which tells an oval from
    // a plain rectangle.
    port.InvertOval(OrdRect(0, 0, 40, 40));
    port.InvertRoundRect(OrdRect(50, 0, 90, 40), 5, 5);
    view->Sync();
    bitmap.Unlock();
    EXPECT_EQ(0, bitmap.ColorAt(20, 20).red);   // inside the oval
    EXPECT_EQ(255, bitmap.ColorAt(1, 1).red);   // outside it, in the corner
    EXPECT_EQ(0, bitmap.ColorAt(70, 20).red);   // inside the rounded rectangle
    EXPECT_EQ(255, bitmap.ColorAt(95, 20).red); // beside it
}

TEST(RenderTest, PageGoldensAt32And8Bits)
{
    std::string page = std::string(TEST_DATA_DIR) + "/page.html";
    // The depth goes into both the output name and the golden's name, so page32 and page8 are
    // compared separately.
    for (int depth : {32, 8}) {
        SCOPED_TRACE(depth);
        std::string out = verdan_test::root_path() + "/page" + std::to_string(depth) + ".png";
        int status = -1;
        verdan_test::run_command(verdan_test::bin_path("lbrender") + " --width 640 --depth " + std::to_string(depth)
                + " " + page + " -o " + out,
            &status);
        ASSERT_EQ(0, status);
        std::string error;
        std::unique_ptr<YBitmap> rendered = ReadPng(out, &error);
        ASSERT_NE(nullptr, rendered) << error;
        EXPECT_TRUE(CompareWithGolden(*rendered, "page" + std::to_string(depth)));
    }
}

namespace {

// Writes a page into the test root, replacing one of the same name, and returns its path. The
// temporary stream is closed at the end of its statement, so the file is complete before lbrender
// is started on it.
std::string WritePage(const std::string& name, const std::string& html)
{
    std::string path = verdan_test::root_path() + "/" + name;
    std::ofstream(path) << html;
    return path;
}

// The rows of an RGB PNG of any height, read with libpng itself: the kit's
// bitmaps stop at 65,536 rows.
bool ReadRgbRows(const std::string& path, int32_t* width, std::vector<std::vector<uint8_t>>* rows)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, from any call below, so this branch frees the
    // reader and closes the file for all of them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    // libpng refuses images beyond its built-in width and height limits; raising both to the
    // largest value it allows leaves the height to the file.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    *width = int32_t(png_get_image_width(png, info));
    uint32_t height = png_get_image_height(png, info);
    // Only 8-bit RGB is read, because the row buffers hold exactly three bytes per pixel. Any
    // other format returns false with rows unchanged, though width is already set.
    bool rgb = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
    if (rgb) {
        rows->assign(height, std::vector<uint8_t>(size_t(*width) * 3));
        for (uint32_t y = 0; y < height; y++)
            png_read_row(png, (*rows)[y].data(), nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return rgb;
}

// A row has ink when any channel is below 100. White is 255, so the pale edges of smoothed letters
// do not count by themselves.
bool HasInk(const std::vector<uint8_t>& row)
{
    for (uint8_t v : row) {
        if (v < 100)
            return true;
    }
    return false;
}

} // namespace

// A page taller than a bitmap may be is drawn band by band: every row is
// written, the text at its end too, and --max-height still cuts it.
TEST(RenderTest, TallPagesAreWrittenWhole)
{
    std::string html = "<body bgcolor=white>";
    // To pass 65,536 rows, the 3000 paragraphs have to take about 22 rows each.
    for (int i = 0; i < 3000; i++)
        html += "<p>line " + std::to_string(i) + "\n";
    html += "<p>END</body>";
    std::string page = WritePage("tall.html", html);
    std::string out = verdan_test::root_path() + "/tall.png";
    int status = -1;
    std::string said = verdan_test::run_command(
        verdan_test::bin_path("lbrender") + " --width 64 --max-height 1000000 " + page + " -o " + out, &status);
    ASSERT_EQ(0, status) << said;
    int32_t width = 0;
    std::vector<std::vector<uint8_t>> rows;
    ASSERT_TRUE(ReadRgbRows(out, &width, &rows));
    EXPECT_EQ(64, width);
    ASSERT_GT(rows.size(), 65536u);
    // Each paragraph is a line of ink and a gap; the last one is near the end.
    size_t inkRows = 0, lastInk = 0;
    for (size_t y = 0; y < rows.size(); y++) {
        if (HasInk(rows[y])) {
            inkRows++;
            lastInk = y;
        }
    }
    // Ink within the last 60 rows shows that the end of the page was drawn and not just left as
    // white rows.
    EXPECT_GT(lastInk, rows.size() - 60);
    // At least five inked rows per paragraph, 15,000 in all, are asked for as well, since a page
    // with large blank stretches in the middle could still have ink at its end.
    EXPECT_GT(inkRows, 3000u * 5);

    // The cut at 70,000 is still above the bitmap limit, so it is tested on a page that needs more
    // than one band.
    said = verdan_test::run_command(
        verdan_test::bin_path("lbrender") + " --width 64 --max-height 70000 " + page + " -o " + out, &status);
    ASSERT_EQ(0, status) << said;
    ASSERT_TRUE(ReadRgbRows(out, &width, &rows));
    EXPECT_EQ(70000u, rows.size());
}

// An encoding lbrender does not know, or a font set not given whole, is
// refused with the usage and writes nothing.
TEST(RenderTest, EncodingAndFontSetOptionsAreChecked)
{
    std::string page = WritePage("plain.html", "<body>text</body>");
    std::string out = verdan_test::root_path() + "/refused.png";
    // Each entry breaks one thing: an encoding number that is not known or not a number, a set
    // other than those accepted, a missing last size, an empty family, a size of zero and a size
    // that is not a number. The quotes in '' are for the shell, which passes on an empty argument.
    const char* refused[] = {"--encoding 5", "--encoding 258", "--encoding x", "--font-set 2 A 12 B 12",
        "--font-set 1 A 12 B", "--font-set 1 '' 12 B 12", "--font-set 1 A 0 B 12", "--font-set 1 A 12 B x"};
    for (const char* options : refused) {
        SCOPED_TRACE(options);
        int status = -1;
        std::string said = verdan_test::run_command(
            verdan_test::bin_path("lbrender") + " " + options + " " + page + " -o " + out + " 2>&1", &status);
        EXPECT_EQ(2, status);
        EXPECT_NE(std::string::npos, said.find("usage: lbrender")) << said;
        // The file must not exist after any refusal. This holds only because the accepted run,
        // which uses the same output path, comes after the loop.
        EXPECT_NE(0, access(out.c_str(), F_OK));
    }
    int status = -1;
    // Valid values for the same two options are accepted, which shows that the refusals above come
    // from the values and not from the options.
    std::string said = verdan_test::run_command(verdan_test::bin_path("lbrender")
            + " --encoding 256 --font-set 1 IPAPGothic 14 IPAGothic 14 " + page + " -o " + out + " 2>&1",
        &status);
    EXPECT_EQ(0, status) << said;
}

namespace {

// One page for the text dump, with the column limit it is dumped at. The name also becomes part of
// the test's name, so it has to stay unique after its punctuation is replaced.
struct DumpCase {
    const char* name;
    const char* html;
    int columns;
    // Words that the dump holds, in this order.
    std::vector<std::string> words;
};

// Words are listed as they appear after wrapping: one too long for a line is cut at the limit, so
// its pieces are separate entries here.
const DumpCase kDumps[] = {
    {"preformatted line with tabs", "<pre>a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tEND</pre><p>after", 40,
        {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "END", "after"}},
    {"long prototype line",
        "<pre>int sqlite3_prepare_v2(sqlite3 *db, const char *zSql, int nByte, sqlite3_stmt **ppStmt, "
        "const char **pzTail);</pre>",
        40,
        {"int", "sqlite3_prepare_v2(sqlite3", "*db,", "const", "char", "*zSql,", "int", "nByte,", "sqlite3_stmt",
            "**ppStmt,", "const", "char", "**pzTail);"}},
    {"wide table",
        "<table><tr><td>alpha_alpha_alpha\n<td>beta_beta_beta\n<td>gamma_gamma_gamma\n<td>delta_delta\n"
        "<td>epsilon_epsilon\n</table><p>below",
        30, {"alpha_alpha_alpha", "beta_beta_beta", "gamma_gamma_gamma", "delta_delta", "epsilon_epsilon", "below"}},
    {"word longer than a line", "<pre>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx END</pre>",
        50, {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "END"}},
    {"rule of an enormous size", "<p>before<hr size=999999999><p>after", 40, {"before", "after"}},
    {"cell of an enormous height", "<p>before<table><tr><td height=2000000000>in</table><p>after", 40,
        {"before", "in", "after"}},
};

class TextDumpTest : public testing::TestWithParam<DumpCase> {};

} // namespace

// Text right of the last column is wrapped onto lines of its own, at a blank
// where there is one; sizes past any sense neither empty the dump nor lose
// what follows.
TEST_P(TextDumpTest, KeepsEveryWordWithinTheColumns)
{
    const DumpCase& c = GetParam();
    std::string page = WritePage("dump.html", c.html);
    int status = -1;
    std::string dump = verdan_test::run_command(
        verdan_test::bin_path("lbrender") + " --text " + std::to_string(c.columns) + " " + page, &status);
    ASSERT_EQ(0, status) << dump;
    std::istringstream in(dump);
    std::vector<std::string> words;
    for (std::string line; std::getline(in, line);) {
        // size() counts bytes, which equals columns for the plain ASCII text of these pages.
        EXPECT_LE(line.size(), size_t(c.columns)) << line;
        std::istringstream split(line);
        for (std::string word; split >> word;) {
            // Pieces made up only of -, | and + are taken as rules and table borders and skipped.
            // A word that merely contains one of them is kept.
            if (word.find_first_not_of("-|+") != std::string::npos)
                words.push_back(word);
        }
    }
    // Comparing the whole list catches words that are lost, repeated, out of order or split in the
    // wrong place.
    EXPECT_EQ(c.words, words) << dump;
}

INSTANTIATE_TEST_SUITE_P(Pages, TextDumpTest, testing::ValuesIn(kDumps),
    [](const testing::TestParamInfo<DumpCase>& info) {
        // GoogleTest does not accept blanks in a parameter's name, so each character that is not a
        // letter or digit becomes an underscore: "wide table" turns into wide_table.
        std::string name;
        for (const char* p = info.param.name; *p; p++)
            name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });
