// The translation kit with the tests' translator installed in the user's
// translator folder: the roster finds it, identifies data with and without
// a hint, translates images into bitmaps and tagged text into text, and
// refuses what no translator reads; the bitmap stream checks its header.

#include "BitmapStream.h"
#include "TranslatorRoster.h"

#include "Bitmap.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"

#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drives the roster end to end with a real add-on file, then feeds hand-built headers straight to
// a bitmap stream. The suite's set-up fills the translator folder before the first fixture test
// asks for the default roster. Sources are built in memory, and the PPM pixels carry their column
// and row in their colours, so a misplaced or swapped byte shows up. The last test needs neither
// the roster nor the folder.
std::string Ppm(uint32 width, uint32 height)
{
    std::string data = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    for (uint32 y = 0; y < height; y++) {
        for (uint32 x = 0; x < width; x++) {
            // Red is 40 times the column and green 40 times the row, with blue fixed. Values stay
            // distinct up to index 6 (240); 7 would give 280 and wrap in the byte.
            data += char(x * 40);
            data += char(y * 40);
            data += char(200);
        }
    }
    return data;
}

class TranslationTest : public testing::Test {
protected:
    // Runs once for the whole suite, so its tests share one set of installed files.
    static void SetUpTestSuite()
    {
        char path[Y_PATH_NAME_LENGTH];
        // The last argument has the add-ons folder made when it is missing.
        ASSERT_EQ(find_directory(Y_USER_ADDONS_DIRECTORY, path, sizeof(path), true), Y_OK);
        std::string folder = std::string(path) + "/Translators";
        fs::create_directories(folder);
        // Without overwrite_existing, copy_file would fail on a file left by an earlier run.
        fs::copy_file(verdan_test::add_on_path("test_translator.so"), folder + "/test_translator.so",
            fs::copy_options::overwrite_existing);
        // Files that are no translator are passed over.
        std::ofstream(folder + "/junk.so") << "not an add-on";
        // Unlike junk.so this is a real shared library, so the folder holds both a file that
        // cannot be loaded and a library that is not a translator.
        fs::copy_file(std::string(VERDAN_BINARY_DIR) + "/lib/libconvert.so", folder + "/libconvert.so",
            fs::copy_options::overwrite_existing);
    }
};

}   // namespace

TEST_F(TranslationTest, DefaultRosterLoadsTheTranslatorsOfTheFolders)
{
    YTranslatorRoster* roster = YTranslatorRoster::Default();
    ASSERT_NE(roster, nullptr);
    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(roster->GetAllTranslators(&ids, &count), Y_OK);
    // Three .so files were installed, and just one may count as a translator.
    ASSERT_EQ(count, 1);
    const char* name = nullptr;
    const char* info = nullptr;
    int32 version = 0;
    ASSERT_EQ(roster->GetTranslatorInfo(ids[0], &name, &info, &version), Y_OK);
    EXPECT_STREQ(name, "Test Translator");
    EXPECT_EQ(version, 100);
    const translation_format* formats = nullptr;
    ASSERT_EQ(roster->GetInputFormats(ids[0], &formats, &count), Y_OK);
    // The add-on's table has three rows; the terminating zero row is not counted.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(formats[0].type, uint32('PPM '));
    EXPECT_STREQ(formats[1].MIME, "text/x-tagged");
    ASSERT_EQ(roster->GetOutputFormats(ids[0], &formats, &count), Y_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(roster->GetConfigurationMessage(ids[0], nullptr), Y_OK);
    // The add-on exports nothing that makes a view.
    EXPECT_EQ(roster->MakeConfigurationView(ids[0], nullptr, nullptr, nullptr), Y_UNSUPPORTED);
    // An id the roster never gave out yields an error status.
    EXPECT_EQ(roster->GetTranslatorInfo(999, &name, &info, &version), Y_NO_TRANSLATOR);
    // The id array belongs to the caller; the names and format tables obtained above are not freed
    // here.
    delete[] ids;

    int32 current = 0, minimum = 0;
    EXPECT_NE(translation_kit_version(&current, &minimum), nullptr);
    EXPECT_GE(current, 161);
    EXPECT_LE(minimum, 170);
}

TEST_F(TranslationTest, ImagesBecomeBitmapsThroughTheBitmapStream)
{
    std::string data = Ppm(5, 3);
    YMemoryIO source(data.data(), data.size());
    YTranslatorRoster* roster = YTranslatorRoster::Default();
    translator_info info;
    ASSERT_EQ(roster->Identify(&source, nullptr, &info, 0, "image/x-portable-pixmap"), Y_OK);
    EXPECT_EQ(info.type, uint32('PPM '));
    EXPECT_EQ(info.group, uint32('bits'));
    EXPECT_STREQ(info.name, "PPM image");
    // Identifying must leave the source's position where it was.
    EXPECT_EQ(source.Position(), 0);
    YBitmapStream stream;
    ASSERT_EQ(roster->Translate(&source, &info, nullptr, &stream, 'bits'), Y_OK);
    YBitmap* bitmap = nullptr;
    ASSERT_EQ(stream.DetachBitmap(&bitmap), Y_OK);
    ASSERT_NE(bitmap, nullptr);
    // Inclusive bounds: 5 by 3 pixels end at 4 and 2.
    EXPECT_EQ(bitmap->Bounds(), YRect(0, 0, 4, 2));
    EXPECT_EQ(bitmap->ColorSpace(), Y_RGB32);
    const uint8* pixel = bitmap->RowAt(2) + 3 * 4;   // x 3, y 2: red 120, green 80, blue 200
    // Bytes lie in memory as blue, green, red.
    EXPECT_EQ(pixel[0], 200);
    EXPECT_EQ(pixel[1], 80);
    EXPECT_EQ(pixel[2], 120);
    // The bitmap goes back into a stream and comes out the same.
    YBitmapStream again(bitmap);
    YBitmap* copy = nullptr;
    ASSERT_EQ(again.DetachBitmap(&copy), Y_OK);
    // Compares the pixel memory of two separate bitmaps; each is deleted on its own below.
    EXPECT_EQ(memcmp(copy->Bits(), bitmap->Bits(), bitmap->BitsLength()), 0);
    delete copy;
    delete bitmap;

    // Without information the roster identifies first; a truncated image
    // is bad data.
    std::string cut = data.substr(0, data.size() - 4);
    // The full image has 11 header bytes and three rows of 15, 56 in all. Cut to 52, the last row
    // starts at 41 and has only 11 bytes left, so the header is still recognised and the failure
    // comes from the row read.
    YMemoryIO truncated(cut.data(), cut.size());
    YBitmapStream out;
    EXPECT_EQ(roster->Translate(&truncated, nullptr, nullptr, &out, 'bits'), Y_ILLEGAL_DATA);
}

TEST_F(TranslationTest, TextAndWhatNoTranslatorReads)
{
    YTranslatorRoster* roster = YTranslatorRoster::Default();
    std::string text = "TXT1\nhello, kit";
    YMemoryIO source(text.data(), text.size());
    translator_info info;
    // No hint and no wanted output are given, so the data alone decides.
    ASSERT_EQ(roster->Identify(&source, nullptr, &info), Y_OK);
    EXPECT_EQ(info.group, uint32('TEXT'));
    YMallocIO out;
    ASSERT_EQ(roster->Translate(&source, &info, nullptr, &out, 'TEXT'), Y_OK);
    // The length is passed because the translator writes no terminating zero; the tag must be gone
    // from the result.
    EXPECT_EQ(std::string(static_cast<const char*>(out.Buffer()), out.BufferLength()), "hello, kit");
    // Asked for an output the translator does not make from it.
    EXPECT_EQ(roster->Identify(&source, nullptr, &info, 0, nullptr, 'bits'), Y_NO_TRANSLATOR);

    // The first has an unknown signature, the second has no bytes at all, and the third is a
    // well-formed header whose zero size ReadPpm refuses.
    for (std::string unknown : {std::string("GIF89a...."), std::string(""), std::string("P6 0 0 255\n")}) {
        SCOPED_TRACE(unknown);
        YMemoryIO in(unknown.data(), unknown.size());
        EXPECT_EQ(roster->Identify(&in, nullptr, &info), Y_NO_TRANSLATOR);
        YMallocIO sink;
        // With no info given, identification fails first, so the status is Y_NO_TRANSLATOR and not
        // the Y_ILLEGAL_DATA of the truncated image.
        EXPECT_EQ(roster->Translate(&in, nullptr, nullptr, &sink, 'bits'), Y_NO_TRANSLATOR);
    }
}

TEST(BitmapStreamTest, HeadersThatDoNotHoldTheirRowsAreRefused)
{
    // Builds the 32-byte big-endian header. Left and top at offsets 4 and 8 are never set and stay
    // 0 from the fill.
    auto header = [](const char* magic, float right, float bottom, uint32 rowBytes, uint32 space, uint32 dataSize) {
        std::string h(32, '\0');
        memcpy(h.data(), magic, 4);
        auto put = [&](int at, uint32 v) {
            h[at] = char(v >> 24), h[at + 1] = char(v >> 16), h[at + 2] = char(v >> 8), h[at + 3] = char(v);
        };
        auto putFloat = [&](int at, float f) {
            uint32 v;
            memcpy(&v, &f, 4);
            put(at, v);
        };
        putFloat(12, right);
        putFloat(16, bottom);
        put(20, rowBytes);
        put(24, space);
        put(28, dataSize);
        return h;
    };
    struct Case {
        const char* name;
        std::string bytes;
        status_t status;
    };
    // The good case is the base: right and bottom 1 mean 2 by 2 pixels, so 8 bytes a row and 16 of
    // data. Most refused cases change one aspect of it; "rows too short" gives 4 bytes to a row of
    // two 4-byte pixels. The 8-bit case has four one-byte pixels in a single row.
    const Case cases[] = {
        {"good", header("bits", 1, 1, 8, Y_RGB32, 16) + std::string(16, 'x'), Y_OK},
        {"short header", std::string("bits", 4), Y_ILLEGAL_DATA},
        {"wrong magic", header("bitz", 1, 1, 8, Y_RGB32, 16) + std::string(16, 'x'), Y_ILLEGAL_DATA},
        {"rows missing", header("bits", 1, 1, 8, Y_RGB32, 16) + std::string(8, 'x'), Y_ILLEGAL_DATA},
        {"rows too short", header("bits", 1, 1, 4, Y_RGB32, 8) + std::string(8, 'x'), Y_ILLEGAL_DATA},
        {"inverted bounds", header("bits", -5, 1, 8, Y_RGB32, 16) + std::string(16, 'x'), Y_ILLEGAL_DATA},
        {"huge bounds", header("bits", 1e9f, 1e9f, 8, Y_RGB32, 16) + std::string(16, 'x'), Y_ILLEGAL_DATA},
        {"unknown space", header("bits", 1, 1, 8, 0x7777, 16) + std::string(16, 'x'), Y_ILLEGAL_DATA},
        {"8-bit", header("bits", 3, 0, 4, Y_CMAP8, 4) + std::string(4, 'x'), Y_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YBitmapStream stream;
        // Write must take every byte even of a bad header; the verdict is expected only from
        // DetachBitmap.
        ASSERT_EQ(stream.Write(c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        YBitmap* bitmap = nullptr;
        EXPECT_EQ(stream.DetachBitmap(&bitmap), c.status);
        // A refusal must leave the pointer null, which also makes the delete below harmless.
        EXPECT_EQ(bitmap != nullptr, c.status == Y_OK);
        delete bitmap;
    }
}
