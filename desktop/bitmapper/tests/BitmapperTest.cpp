// Bitmapper through the translation kit, against Debian's reference tools:
// BMP files that ImageMagick's convert and netpbm's ppmtobmp write (1, 4,
// 8, 24 and 32 bits, Windows forms with 40-, 108- and 124-byte headers and
// the OS/2 form, widths 1 to 17) read as the pixels `convert FILE bgra:-`
// gives (fourth bytes: 255 for 24-bit pixels and OS/2 palettes, the file's
// own for Windows palettes and 32-bit pixels);
// bitmap streams written as BMP read back by bmptopnm and identify; the
// files it must refuse; and translatectl.

#include "BMPFormat.h"
#include "BMPTranslator.h"

#include "Bitmap.h"
#include "BitmapStream.h"
#include "GraphicsDefs.h"
#include "TranslationDefs.h"
#include "TranslatorRoster.h"
#include "View.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

// The built add-on itself: the fixture loads it into a roster, and the translatectl test links it
// into the test root. Some tests also call its Translate directly, past the roster.
const std::string kLibrary = std::string(VERDAN_BINARY_DIR) + "/lib/libbitmapper.so";

// A file that cannot be opened gives an empty string and no failure here, so a caller that indexes
// the bytes relies on the tool before it having written them.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before a
// tool is started on it.
void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each byte goes through uint8 first: a plain char may be signed, and 0x80 and above would then
// fill the higher bits with ones. Bytes 10 27 00 00 give 0x2710, 10000. The caller must know that
// four bytes follow `at`.
uint32 LE32(const std::string& b, size_t at)
{
    return uint32(uint8(b[at])) | uint32(uint8(b[at + 1])) << 8 | uint32(uint8(b[at + 2])) << 16
        | uint32(uint8(b[at + 3])) << 24;
}

// Overwrites four bytes in place, lowest first, and never lengthens the string, so `at + 3` must
// already be inside it.
void PutLE32(std::string& b, size_t at, uint32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = char(v >> (8 * i));
}

// For the headers of bitmap streams, whose numbers stand highest byte first, unlike those of BMP
// files.
uint32 BE32(const std::string& b, size_t at)
{
    return uint32(uint8(b[at])) << 24 | uint32(uint8(b[at + 1])) << 16 | uint32(uint8(b[at + 2])) << 8
        | uint32(uint8(b[at + 3]));
}

// The four bytes are put in order as an integer and then copied bit for bit, not converted: 40 00
// 00 00 gives 2.0.
float BEFloat(const std::string& b, size_t at)
{
    uint32 bits = BE32(b, at);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A failing command is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value. The test therefore goes on with whatever output there was, and callers check
// its size or contents.
std::string Tool(const std::string& command)
{
    int status = -1;
    std::string out = run_command(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Each test gets its own roster, filled with this one library. The two helpers hide the library's
// functions of the same names inside the tests, which is why a direct call is written
// `::Translate`.
class BitmapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test's body from running, so no test goes on with an
        // empty roster.
        ASSERT_EQ(fRoster.AddTranslators(kLibrary.c_str()), Y_OK);
        fFolder = root_path() + "/images";
        fs::create_directories(fFolder);
    }
    status_t Identify(const std::string& bytes, translator_info* info)
    {
        YMemoryIO source(bytes.data(), bytes.size());
        return fRoster.Identify(&source, nullptr, info);
    }
    // The source translated into `type` by the kit.
    status_t Translate(const std::string& bytes, uint32 type, std::string* out)
    {
        YMemoryIO source(bytes.data(), bytes.size());
        YMallocIO destination;
        // No translator_info is passed, so the roster has to recognise the source from its bytes
        // before it can translate. A refused file thus fails here as well as in Identify.
        status_t status = fRoster.Translate(&source, nullptr, nullptr, &destination, type);
        // The output is handed over whatever the status, so callers look at the status before they
        // use the bytes.
        out->assign(static_cast<const char*>(destination.Buffer()), destination.BufferLength());
        return status;
    }

    YTranslatorRoster fRoster;
    std::string fFolder;
};

// One way to have convert write a BMP. `bits` is not passed to convert: it is the depth that the
// options should lead to, and the test checks it against the written header.
struct Kind {
    const char* options;
    const char* format;   // BMP3: Windows, BMP: Windows with a 108- or 124-byte header, BMP2: OS/2
    int bits;
};
// PALETTE12 and PALETTE100: pictures of that many colours that the image is
// mapped to, so that narrow images keep their depth.
const Kind kKinds[] = {
    {"-type bilevel", "BMP3", 1}, {"+dither -remap PALETTE12 -type palette", "BMP3", 4},
    {"+dither -remap PALETTE100 -type palette -compress none", "BMP3", 8}, {"-type truecolor", "BMP3", 24},
    {"-alpha set -channel A -fx 'rand()' +channel -define bmp3:alpha=true", "BMP3", 32},
    {"-type bilevel", "BMP2", 1}, {"+dither -remap PALETTE12 -type palette", "BMP2", 4},
    {"+dither -remap PALETTE100 -type palette", "BMP2", 8}, {"-type truecolor", "BMP2", 24},
    {"-type bilevel", "BMP", 1}, {"+dither -remap PALETTE12 -type palette", "BMP", 4},
    {"+dither -remap PALETTE100 -type palette -compress none", "BMP", 8}, {"-type truecolor", "BMP", 24},
};

// Works on its own copy of the options and puts the path of a real picture in place of a palette
// name. Options without such a name come back unchanged.
std::string WithPalettes(std::string options, const std::string& folder)
{
    for (const char* name : {"PALETTE12", "PALETTE100"}) {
        size_t at = options.find(name);
        if (at == std::string::npos)
            continue;
        // "PALETTE" has seven letters, so the rest is the number of colours: "PALETTE12" gives
        // "12" and a picture of 12 by 1 pixels, one for each colour.
        std::string count = std::string(name).substr(7);
        std::string path = folder + "/palette" + count + ".png";
        if (!fs::exists(path))
            Tool("/usr/bin/convert -size " + count + "x1 gradient:red-blue " + path);
        // Neither name is the beginning of the other, so a search for PALETTE12 cannot hit
        // PALETTE100 and cut it in two.
        options.replace(at, strlen(name), path);
    }
    return options;
}

}   // namespace

// The widths run through every case of row padding. At 24 bits, widths 1 to 4 need 3, 6, 9 and 12
// bytes, padded by 1, 2, 3 and 0 to a multiple of four; at 1 and 4 bits many widths also end
// inside a byte.
TEST_F(BitmapperTest, ConvertFilesReadAsConvertReadsThem)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    for (const Kind& kind : kKinds) {
        for (int width = 1; width <= 17; width++) {
            SCOPED_TRACE(std::string(kind.format) + " " + std::to_string(kind.bits) + " bits, width "
                + std::to_string(width));
            std::string path = fFolder + "/" + kind.format + "-" + std::to_string(kind.bits) + "-"
                + std::to_string(width) + ".bmp";
            // The seed is the width, so a failing width can be repeated with the same picture.
            Tool("/usr/bin/convert -size " + std::to_string(width) + "x3 -seed " + std::to_string(width)
                + " plasma:fractal " + WithPalettes(kind.options, fFolder) + " " + kind.format + ":" + path);
            std::string file = Slurp(path);
            // The second header starts after the 14-byte file header, with its own size. The OS/2
            // form has 12 bytes.
            const uint32 headerSize = LE32(file, 14);
            const bool os2 = headerSize == 12;
            // Without this check convert could write a 40-byte header here, and these kinds would
            // only repeat the BMP3 ones.
            if (std::string(kind.format) == "BMP") {
                ASSERT_GT(headerSize, 40u) << "convert wrote another header";
            }
            // The OS/2 header keeps width and height in two bytes each, the Windows headers in
            // four, so the depth stands at byte 24 in the one and at byte 28 in the others.
            int bits = os2 ? uint8(file[24]) : uint8(file[28]);
            ASSERT_EQ(bits, kind.bits) << "convert wrote another depth";

            translator_info info;
            ASSERT_EQ(Identify(file, &info), Y_OK);
            EXPECT_EQ(info.type, uint32('BMP '));
            EXPECT_EQ(info.group, uint32('bits'));
            EXPECT_STREQ(info.MIME, "image/x-bmp");
            EXPECT_EQ(std::string(info.name), std::string("BMP bitmap format, ") + (os2 ? "OS/2" : "MS")
                    + " format (" + std::to_string(kind.bits) + " bits)");

            std::string stream;
            ASSERT_EQ(Translate(file, 'bits', &stream), Y_OK);
            ASSERT_EQ(stream.substr(0, 4), "bits");
            // The header is 32 bytes: "bits", four floats for the bounds, then row bytes, colour
            // space and data length. The right edge is the last pixel's index, so width 5 gives
            // 4.0, rows of 20 bytes, 60 bytes of data and a stream of 92.
            EXPECT_EQ(BEFloat(stream, 12), float(width - 1));
            EXPECT_EQ(BEFloat(stream, 16), 2.0f);
            EXPECT_EQ(BE32(stream, 20), uint32(width * 4));
            EXPECT_EQ(BE32(stream, 24), 0x0008u);
            EXPECT_EQ(BE32(stream, 28), uint32(width * 4 * 3));
            ASSERT_EQ(stream.size(), size_t(32 + width * 4 * 3));

            std::string expected = Tool("/usr/bin/convert " + path + " -depth 8 bgra:-");
            // The exact size also shows that no message of convert got mixed into the pixels.
            ASSERT_EQ(expected.size(), size_t(width * 3 * 4));
            // The fourth bytes as the file holds them.
            uint8 paletteFourth = 255;
            // Windows palette entries have four bytes and follow the header: with a 40-byte header
            // the first starts at byte 54 and its fourth byte is byte 57. That one value is
            // expected for every pixel, which holds as long as convert writes the same in all
            // entries.
            if (kind.bits <= 8 && !os2)
                paletteFourth = uint8(file[14 + headerSize + 3]);
            for (size_t p = 0; p < size_t(width * 3); p++) {
                const char* ours = stream.data() + 32 + 4 * p;
                const char* theirs = expected.data() + 4 * p;
                // The colours are compared apart from the fourth byte, because convert gives its
                // own alpha there and only for 32-bit files is that the byte to expect.
                ASSERT_EQ(std::string(ours, 3), std::string(theirs, 3)) << "pixel " << p;
                uint8 fourth = kind.bits == 24 ? 255 : kind.bits == 32 ? uint8(theirs[3]) : paletteFourth;
                ASSERT_EQ(uint8(ours[3]), fourth) << "pixel " << p;
            }
        }
    }
}

TEST_F(BitmapperTest, PpmtobmpFilesReadAsTheirPixels)
{
    ASSERT_TRUE(have_tool("ppmtobmp", "netpbm"));
    // A PPM with few colours, so that every depth can hold it.
    const int width = 13, height = 5;
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::string pixels;
    const uint8 colours[2][3] = {{250, 10, 40}, {5, 200, 90}};
    for (int i = 0; i < width * height; i++) {
        // The integer division makes runs of three pixels, a pattern that repeats every six. As 13
        // is 2 * 6 + 1, each row starts one pixel further into it, so the five rows all differ and
        // a swapped or flipped row is noticed.
        const uint8* c = colours[(i * 7 / 3) % 2];
        pixels.append(reinterpret_cast<const char*>(c), 3);
    }
    Spit(fFolder + "/source.ppm", ppm + pixels);
    for (const char* form : {"-windows", "-os2"}) {
        for (int bpp : {1, 4, 8, 24}) {
            SCOPED_TRACE(std::string(form) + " " + std::to_string(bpp));
            std::string path = fFolder + "/ppm.bmp";
            // run_command adds the error output to the standard output.
            Tool("{ ppmtobmp " + std::string(form) + " -bpp " + std::to_string(bpp) + " " + fFolder
                + "/source.ppm 2>/dev/null; } > " + path);
            std::string stream;
            ASSERT_EQ(Translate(Slurp(path), 'bits', &stream), Y_OK);
            ASSERT_EQ(stream.size(), size_t(32 + width * height * 4));
            for (int i = 0; i < width * height; i++) {
                const uint8* px = reinterpret_cast<const uint8*>(stream.data() + 32 + 4 * i);
                const uint8* rgb = reinterpret_cast<const uint8*>(pixels.data() + 3 * i);
                // The stream has blue first and the PPM red first, so bytes 0 and 2 change places.
                ASSERT_EQ(px[0], rgb[2]) << i;
                ASSERT_EQ(px[1], rgb[1]) << i;
                ASSERT_EQ(px[2], rgb[0]) << i;
            }
        }
    }
}

TEST_F(BitmapperTest, StreamsWrittenAsBMPReadBackWithTheirPixels)
{
    ASSERT_TRUE(have_tool("bmptopnm", "netpbm"));
    ASSERT_TRUE(have_tool("identify", "imagemagick"));
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(7);
    for (color_space space : {Y_RGB32, Y_CMAP8}) {
        for (int width : {1, 2, 3, 5, 17}) {
            SCOPED_TRACE(std::to_string(int(space)) + " width " + std::to_string(width));
            const int height = 4;
            YBitmap bitmap(YRect(0, 0, width - 1, height - 1), space);
            for (int y = 0; y < height; y++) {
                uint8* row = bitmap.RowAt(y);
                // Only the bytes of real pixels are filled, row by row through RowAt, since a
                // bitmap's rows may be longer than its pixels. For Y_CMAP8 the remainder by 255
                // gives the indexes 0 to 254, so 255 does not occur.
                for (int x = 0; x < (space == Y_RGB32 ? width * 4 : width); x++)
                    row[x] = uint8(random() % (space == Y_CMAP8 ? 255 : 256));
            }
            YBitmapStream source(&bitmap);
            YMallocIO bmp;
            // At width 1 the right edge is 0, which Identify refuses, and so the roster cannot be
            // used for the translation.
            if (width > 1) {
                ASSERT_EQ(fRoster.Translate(&source, nullptr, nullptr, &bmp, 'BMP '), Y_OK);
            } else {
                // Identify takes no stream one pixel wide; the translation does.
                translator_info info;
                EXPECT_EQ(fRoster.Identify(&source, nullptr, &info), Y_NO_TRANSLATOR);
                // The attempt to identify may have moved the position, and the direct call has to
                // begin at the stream's header.
                source.Seek(0, SEEK_SET);
                info.type = 'bits';
                ASSERT_EQ(::Translate(&source, &info, nullptr, 'BMP ', &bmp), Y_OK);
            }
            std::string path = fFolder + "/written.bmp";
            Spit(path, std::string(static_cast<const char*>(bmp.Buffer()), bmp.BufferLength()));
            EXPECT_EQ(Tool("identify -format '%w %h %m' " + path), std::to_string(width) + " 4 BMP3");
            std::string pnm = Tool("{ bmptopnm " + path + " 2>/dev/null; }");
            std::string head = "P6\n" + std::to_string(width) + " 4\n255\n";
            // The head is checked before it is cut off; what remains must be exactly three bytes a
            // pixel, as a binary PPM has no row padding.
            ASSERT_EQ(pnm.substr(0, head.size()), head);
            std::string rgb = pnm.substr(head.size());
            ASSERT_EQ(rgb.size(), size_t(width * height * 3));
            const color_map* map = system_colors();
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++) {
                    // An 8-bit pixel is an index, so its expected colour comes from the system
                    // colour map; a 32-bit pixel holds blue, green and red itself.
                    const uint8* px = bitmap.RowAt(y) + (space == Y_RGB32 ? 4 * x : x);
                    uint8 r, g, b;
                    if (space == Y_RGB32) {
                        b = px[0], g = px[1], r = px[2];
                    } else {
                        rgb_color c = map->color_list[*px];
                        r = c.red, g = c.green, b = c.blue;
                    }
                    const uint8* theirs = reinterpret_cast<const uint8*>(rgb.data() + 3 * (y * width + x));
                    ASSERT_EQ(theirs[0], r) << x << "," << y;
                    ASSERT_EQ(theirs[1], g) << x << "," << y;
                    ASSERT_EQ(theirs[2], b) << x << "," << y;
                }
            // And back through Bitmapper: the same stream, row for row.
            std::string again;
            ASSERT_EQ(Translate(Slurp(path), 'bits', &again), Y_OK);
            // All four bytes must return, the random fourth one included. An 8-bit source comes
            // back with four bytes a pixel, so its rows cannot be compared this way and only the
            // status is checked.
            if (space == Y_RGB32) {
                for (int y = 0; y < height; y++)
                    EXPECT_EQ(again.substr(32 + y * width * 4, width * 4),
                        std::string(reinterpret_cast<const char*>(bitmap.RowAt(y)), width * 4));
            }
        }
    }
}

TEST_F(BitmapperTest, FilesItRefuses)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    // Every call writes over the same file; the cases stay apart because the bytes are returned as
    // a string.
    auto make = [&](const std::string& options, const std::string& format) {
        std::string path = fFolder + "/refused.bmp";
        Tool("/usr/bin/convert -size 9x4 plasma:fractal " + options + " " + format + ":" + path);
        return Slurp(path);
    };
    std::string good = make("-type truecolor", "BMP3");
    // The next cases each change header fields of a file that is otherwise good: the stored size
    // at byte 2, the data offset at 10, the width at 18 and the height at 22.
    std::string zeroSize = good;
    PutLE32(zeroSize, 2, 0);
    std::string pastEnd = good;
    // With the offset equal to the stored size, no room is left for rows.
    PutLE32(pastEnd, 10, LE32(good, 2));
    std::string topDown = good;
    // A negative height is how a BMP says that its rows run from the top down.
    PutLE32(topDown, 22, uint32(-4));
    std::string huge = good;
    // 65536 by 65536 pixels at three bytes is 3 * 2^32 bytes, which comes out as 0 in 32-bit
    // arithmetic. The stored size is set to its largest value, so that it is not left at that of
    // the small picture.
    PutLE32(huge, 18, 0x10000);
    PutLE32(huge, 22, 0x10000);
    PutLE32(huge, 2, 0xFFFFFFFF);
    const struct {
        const char* name;
        std::string bytes;
        int bits = 0;   // with the compression, what convert must have written; 0: not made by convert
        uint32 compression = 0;
    } cases[] = {
        {"RLE", make("-colors 100 -type palette -compress RLE", "BMP3"), 8, 1},
        {"16 bits", make("-define bmp:subtype=RGB565", "BMP"), 16, 3},
        {"bit fields", make("-alpha set", "BMP"), 32, 3},
        {"stored size 0", zeroSize},
        {"data offset at the stored size", pastEnd},
        {"top-down rows", topDown},
        {"sizes past 32 bits", huge},
        {"a header cut short", good.substr(0, 40)},
        {"not an image", "just some text, long enough to be read as a header by anyone who wants to"},
    };
    for (const auto& c : cases) {
        // Convert chooses depth and compression itself; if it chose others, the file might be
        // refused for a reason other than the one the case is named after.
        if (c.bits != 0) {
            EXPECT_EQ(uint8(c.bytes[28]), c.bits) << c.name << ": convert wrote another depth";
            EXPECT_EQ(LE32(c.bytes, 30), c.compression) << c.name << ": convert wrote another compression";
        }
        translator_info info;
        EXPECT_EQ(Identify(c.bytes, &info), Y_NO_TRANSLATOR) << c.name;
        std::string out;
        EXPECT_NE(Translate(c.bytes, 'bits', &out), Y_OK) << c.name;
    }

    // Rows missing after a whole header: recognised, but bad data.
    std::string truncated = good.substr(0, good.size() - 10);
    translator_info info;
    // A row here is 27 bytes padded to 28, so the cut falls inside the last one. The header still
    // describes the whole image, and only the translation, which needs the rows, finds them
    // missing.
    ASSERT_EQ(Identify(truncated, &info), Y_OK);
    std::string out;
    EXPECT_EQ(Translate(truncated, 'bits', &out), Y_ILLEGAL_DATA);

    // Streams: one pixel wide or high is refused by Identify; the big-endian
    // 32-bit spaces are recognised but not written as BMP.
    auto stream = [](float right, float bottom, uint32 space, uint32 rowBytes) {
        // Builds a whole stream by hand, header and rows. With right and bottom 5 and 24 bytes a
        // row it has 6 rows, 144 bytes of data and 176 in all.
        std::string s = "bits";
        auto put = [&](uint32 v) {
            for (int i = 3; i >= 0; i--)
                s += char(v >> (8 * i));
        };
        auto putf = [&](float f) {
            uint32 v;
            memcpy(&v, &f, 4);
            put(v);
        };
        putf(0), putf(0), putf(right), putf(bottom);
        put(rowBytes), put(space), put(rowBytes * uint32(bottom + 1));
        s += std::string(rowBytes * size_t(bottom + 1), '\x40');
        return s;
    };
    EXPECT_EQ(Identify(stream(0, 5, 0x0008, 4), &info), Y_NO_TRANSLATOR);
    EXPECT_EQ(Identify(stream(5, 0, 0x0008, 24), &info), Y_NO_TRANSLATOR);
    // This space is refused as soon as the stream is identified, while 0x1008 below passes
    // Identify and fails only when a BMP is asked for. The name shows the space in decimal: 0x1008
    // is 4104.
    EXPECT_EQ(Identify(stream(5, 5, 0x0010, 24), &info), Y_NO_TRANSLATOR);
    ASSERT_EQ(Identify(stream(5, 5, 0x1008, 24), &info), Y_OK);
    EXPECT_STREQ(info.name, "Yeb Bitmap Format, type 4104");
    EXPECT_EQ(Translate(stream(5, 5, 0x1008, 24), 'BMP ', &out), Y_NO_TRANSLATOR);
    ASSERT_EQ(Identify(stream(5, 5, 0x0008, 24), &info), Y_OK);
    EXPECT_STREQ(info.name, "Yeb Bitmap Format, type 8");
}

TEST_F(BitmapperTest, PalettesTakeAtMostWhatThePixelsName)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string path = fFolder + "/palette.bmp";
    // Twelve colours need four bits a pixel, so the palette can have at most 16 entries and each
    // byte of a row holds two pixels.
    Tool("/usr/bin/convert -size 6x2 plasma:fractal -colors 12 -type palette BMP3:" + path);
    std::string file = Slurp(path);
    std::string expected;
    ASSERT_EQ(Translate(file, 'bits', &expected), Y_OK);
    // A colours-used count far above 16: the 16 entries are read all the same.
    std::string many = file;
    // Byte 46 holds the colours-used count of the Windows header.
    PutLE32(many, 46, 100000);
    std::string out;
    ASSERT_EQ(Translate(many, 'bits', &out), Y_OK);
    EXPECT_EQ(out, expected);
    // Two entries only: pixels of the other indexes read the grey ramp.
    std::string two = file;
    PutLE32(two, 46, 2);
    ASSERT_EQ(Translate(two, 'bits', &out), Y_OK);
    ASSERT_EQ(out.size(), expected.size());
    std::string rows = file.substr(LE32(file, 10));
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 6; x++) {
            // Six pixels take three bytes, padded to four, and the bottom row comes first. The
            // pixel at x 3, y 0 is therefore in byte 4 + 1 = 5, and being odd it is the low half.
            uint8 byte = uint8(rows[size_t((1 - y) * 4 + x / 2)]);
            uint8 index = x % 2 == 0 ? byte >> 4 : byte & 15;
            const char* px = out.data() + 32 + 4 * (y * 6 + x);
            // An index with no entry becomes a grey of its own value: index 7 reads 7, 7, 7, 255.
            // Indexes 0 and 1 keep the colours of the unchanged file.
            if (index >= 2)
                EXPECT_EQ(std::string(px, 4), std::string({char(index), char(index), char(index), char(255)}));
            else
                EXPECT_EQ(std::string(px, 4), expected.substr(32 + 4 * (y * 6 + x), 4));
        }
}

TEST_F(BitmapperTest, SameTypeIsCopiedAndTheSettingsViewIsNamed)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string path = fFolder + "/copy.bmp";
    Tool("/usr/bin/convert -size 300x200 plasma:fractal -type truecolor BMP3:" + path);
    std::string file = Slurp(path);
    std::string out;
    ASSERT_EQ(Translate(file, 'BMP ', &out), Y_OK);
    EXPECT_EQ(out, file);

    YView* view = nullptr;
    YRect extent;
    ASSERT_EQ(MakeConfig(nullptr, &view, &extent), Y_OK);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(extent, YRect(0, 0, 200, 150));
    EXPECT_STREQ(view->Name(), "Bitmapper Settings");
    EXPECT_NE(view->FindView("title"), nullptr);
    EXPECT_NE(view->FindView("info"), nullptr);
    EXPECT_NE(view->FindView("author"), nullptr);
    // The view was never attached to a window, so the test still owns it.
    delete view;
    EXPECT_EQ(GetConfigMessage(nullptr), Y_OK);
    EXPECT_STREQ(translatorName, "Bitmapper");
    EXPECT_EQ(translatorVersion, 100);
}

TEST_F(BitmapperTest, TranslatectlThroughTheRootsTranslators)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string folder = system_path("/boot/verdan/system/add-ons/Translators");
    fs::create_directories(folder);
    // create_symlink fails if the name is already taken, while removing a name that does not exist
    // is no error.
    fs::remove(folder + "/Bitmapper");
    fs::create_symlink(kLibrary, folder + "/Bitmapper");
    std::string path = fFolder + "/tool.bmp";
    Tool("/usr/bin/convert -size 4x3 plasma:fractal -type truecolor BMP3:" + path);
    std::string tool = bin_path("translatectl");
    EXPECT_EQ(Tool(tool + " identify " + path),
        "BMP \tbits\t0.5\t0.6\tBMP bitmap format, MS format (24 bits)\timage/x-bmp\n");
    // Naming the MIME type as well must not change the answer.
    EXPECT_EQ(Tool(tool + " identify " + path + " image/x-bmp"),
        "BMP \tbits\t0.5\t0.6\tBMP bitmap format, MS format (24 bits)\timage/x-bmp\n");
    std::string stream = fFolder + "/tool.bits";
    Tool(tool + " translate " + path + " bits " + stream);
    EXPECT_EQ(Slurp(stream).substr(0, 4), "bits");
    EXPECT_EQ(Tool(tool + " identify " + stream),
        "bits\tbits\t0.4\t0.6\tYeb Bitmap Format, type 8\timage/x-yeb-bitmap\n");
    std::string back = fFolder + "/back.bmp";
    Tool(tool + " translate " + stream + " 'BMP ' " + back);
    EXPECT_EQ(Tool("identify -format '%w %h' " + back), "4 3");

    std::string text = fFolder + "/text.txt";
    Spit(text, "plain words, no picture here at all, but long enough for a header's worth of bytes.");
    int status = -1;
    // Called without Tool, which would count the expected exit status of 1 as a failure.
    std::string out = run_command(tool + " identify " + text, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "Y_NO_TRANSLATOR\n");
    out = run_command(tool + " translate " + text + " bits " + fFolder + "/none", &status);
    EXPECT_EQ(out, "Y_NO_TRANSLATOR\n");
    // A refused translation must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(fFolder + "/none"));
}

namespace {

// A destination that takes only the first `limit` bytes of each write.
class ShortWrites : public YMallocIO {
public:
    explicit ShortWrites(size_t limit) : fLimit(limit) {}
    // A short write is answered with the smaller count, not with an error, so the translator
    // notices it only by comparing the count with what it asked for.
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override
    {
        return YMallocIO::WriteAt(position, buffer, std::min(size, fLimit));
    }

private:
    size_t fLimit;
};

}   // namespace

TEST_F(BitmapperTest, ShortWritesAreFailures)
{
    ASSERT_TRUE(have_tool("convert", "imagemagick"));
    std::string path = fFolder + "/short.bmp";
    Tool("/usr/bin/convert -size 6x2 plasma:fractal -type truecolor BMP3:" + path);
    std::string file = Slurp(path);
    // The library is called directly, so only the type is filled in, and the -1 expected below is
    // its own answer and not the roster's.
    translator_info info = {};
    info.type = 'BMP ';
    {
        // The stream's header cut short.
        YMemoryIO source(file.data(), file.size());
        // 16 bytes are half of the stream's 32-byte header.
        ShortWrites destination(16);
        EXPECT_EQ(::Translate(&source, &info, nullptr, 'bits', &destination), -1);
    }
    std::string stream;
    ASSERT_EQ(Translate(file, 'bits', &stream), Y_OK);
    info.type = 'bits';
    // 1 and 10 are less than the 14-byte file header. 30 would hold that one but not the 40-byte
    // header after it, so something is cut short whether the two are written together or apart.
    for (size_t limit : {size_t(1), size_t(10), size_t(30)}) {
        YMemoryIO source(stream.data(), stream.size());
        ShortWrites destination(limit);
        EXPECT_EQ(::Translate(&source, &info, nullptr, 'BMP ', &destination), -1) << limit;
    }
}
