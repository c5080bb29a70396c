// The built-in "lumbra:" resources: where they are looked for (the
// application file, then "Lumbra.rsrc", then the folder "Lumbra.res"), the
// set the build makes (listing icons, start page, button strip), and a
// folder listing that shows its icons.

#include <gtest/gtest.h>

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gif_lib.h>

#include <Bitmap.h>
#include <File.h>
#include <Resources.h>

#include "testing/PngGolden.h"
#include "YebPlatform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

using namespace verdan_test;

namespace {

// Reads a built-in resource whole into a string. A null from GetUResource gives "(none)", so a
// test can tell a missing resource from one without bytes, which gives an empty string.
std::string Fetch(const char* url, std::string* type = nullptr)
{
    std::unique_ptr<UResource> resource(GetUResource(CString(url), nullptr, false, nullptr));
    if (!resource)
        return "(none)";
    // The status is checked straight after the call, with no waiting: these resources have to be
    // complete as soon as they are handed out.
    EXPECT_EQ(kStoreComplete, resource->GetStatus()) << url;
    if (type)
        *type = resource->GetContentType() ? resource->GetContentType() : "";
    int32_t length = resource->GetImp()->GetLength();
    const void* data = resource->GetData(0, length);
    std::string bytes(data ? static_cast<const char*>(data) : "", data ? size_t(length) : 0);
    // The bytes are copied into the string first, since the data is given back here and the
    // resource itself goes at the end of the function.
    if (data)
        resource->ReleaseData(data, length);
    return bytes;
}

// Writes the named items into a new resource file, replacing one already there. All get the type
// 'data' and ids counting from 1, so only the name tells them apart.
void MakeResourceFile(const std::string& path, const std::vector<std::pair<const char*, std::string>>& items)
{
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    ASSERT_EQ(Y_OK, file.InitCheck());
    YResources resources(&file, true);
    int32 id = 1;
    for (const auto& [name, bytes] : items)
        ASSERT_EQ(Y_OK, resources.AddResource('data', id++, bytes.data(), bytes.size(), name));
    // Sync writes the added resources to the file; its result is checked so that a failed write
    // shows here and not as a missing resource later.
    ASSERT_EQ(Y_OK, resources.Sync());
}

// A read position in a string the struct does not own: the string must outlive the decoding. The
// position starts at 0 and stays at or below the string's size.
struct MemoryRead {
    const std::string* data;
    size_t at = 0;
};

// giflib's read callback. It hands out at most what is left: with 10 bytes remaining and 16 asked
// for, it copies 10 and returns 10, and at the end it returns 0.
int ReadGIFBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<MemoryRead*>(gif->UserData);
    size_t n = std::min(size_t(count), source->data->size() - source->at);
    memcpy(out, source->data->data() + source->at, n);
    source->at += n;
    return int(n);
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override { fPlatform = std::make_unique<YebPlatform>(); }
    void TearDown() override
    {
        // The platform goes before the application file is cleared, so it never outlives the
        // setting it was used with, and the next test starts without a file.
        fPlatform.reset();
        SetApplicationFile(nullptr);
    }
    std::unique_ptr<YebPlatform> fPlatform;
};

} // namespace

TEST_F(ResourceTest, LookedForInTheAppThenLumbraRsrcThenLumbraRes)
{
    std::string folder = root_path() + "/app-folder";
    run_command("mkdir -p '" + folder + "/Lumbra.res'");
    // Startup.html lies in all three places with a different text in each, and Only.rsrc in the
    // last two, so the text that comes back names the place that won.
    MakeResourceFile(folder + "/Browser", {{"Startup.html", "<P>from the app"}});
    MakeResourceFile(folder + "/Lumbra.rsrc", {{"Startup.html", "<P>from rsrc"}, {"Only.rsrc", "rsrc"}});
    std::ofstream(folder + "/Lumbra.res/Startup.html") << "<P>from res";
    std::ofstream(folder + "/Lumbra.res/Only.rsrc") << "res";
    std::ofstream(folder + "/Lumbra.res/Only.res") << "<P>res only";
    // This file lies beside Lumbra.res, where "../secret" would lead if the name were joined to
    // that folder as a path.
    std::ofstream(folder + "/secret") << "not a resource";
    SetApplicationFile((folder + "/Browser").c_str());

    std::string type;
    EXPECT_EQ("<P>from the app", Fetch("lumbra:Startup.html", &type));
    EXPECT_EQ("text/html", type);
    EXPECT_EQ("rsrc", Fetch("lumbra:Only.rsrc"));
    EXPECT_EQ("<P>res only", Fetch("lumbra:Only.res"));
    EXPECT_EQ("(none)", Fetch("lumbra:Missing.gif"));
    // A name, never a path out of the folder.
    EXPECT_EQ("(none)", Fetch("lumbra:../secret"));
    EXPECT_EQ("(none)", Fetch("lumbra:Lumbra.res/Only.res"));
    // The page goes by its whole URL, scheme and all.
    std::unique_ptr<UResource> page(GetUResource(CString("lumbra:Startup.html"), nullptr, false, nullptr));
    ASSERT_NE(nullptr, page);
    EXPECT_STREQ("lumbra:Startup.html", page->GetURL());
}

// A built-in page saved where it cannot be written (a folder of that name)
// is no resource, and the folder stays; the save was taken for made.
// Elsewhere the page is saved.
TEST_F(ResourceTest, ASaveThatCannotBeMadeIsNoResource)
{
    std::string folder = root_path() + "/save-folder";
    // A folder standing at the target path makes opening it as a file for writing fail.
    run_command("mkdir -p '" + folder + "/Startup.html'");
    MakeResourceFile(folder + "/Browser", {{"Startup.html", "<P>from the app"}});
    SetApplicationFile((folder + "/Browser").c_str());
    std::unique_ptr<UResource> saved(
        GetUResource(CString("lumbra:Startup.html"), nullptr, false, (folder + "/Startup.html").c_str()));
    EXPECT_EQ(nullptr, saved);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/Startup.html"));
    saved.reset(GetUResource(CString("lumbra:Startup.html"), nullptr, false, (folder + "/saved.html").c_str()));
    EXPECT_NE(nullptr, saved);
    EXPECT_EQ("<P>from the app", read_file(folder + "/saved.html"));
}

TEST_F(ResourceTest, TheBuiltInSetIsComplete)
{
    SetApplicationFile(LUMBRA_RESOURCES);
    struct Icon {
        const char* name;
        int width;
    };
    for (Icon icon : {Icon{"Folder.gif", 16}, Icon{"File.gif", 16}, Icon{"Image.gif", 16}, Icon{"HTML.gif", 16},
             Icon{"Text.gif", 16}, Icon{"Mov.gif", 16}, Icon{"Divider.gif", 10}, Icon{"UpArrow.gif", 16}}) {
        SCOPED_TRACE(icon.name);
        std::string type;
        std::string gif = Fetch((std::string("lumbra:") + icon.name).c_str(), &type);
        EXPECT_EQ("image/gif", type);
        // giflib reads each whole, with a transparent background.
        MemoryRead source{&gif};
        int error = 0;
        GifFileType* file = DGifOpen(&source, ReadGIFBytes, &error);
        ASSERT_NE(nullptr, file);
        // DGifSlurp decodes the whole file, which fills the ImageCount and SavedImages read below.
        ASSERT_EQ(GIF_OK, DGifSlurp(file));
        EXPECT_EQ(icon.width, file->SWidth);
        EXPECT_EQ(16, file->SHeight);
        ASSERT_EQ(1, file->ImageCount);
        GraphicsControlBlock control;
        // This call fails when the image has no graphics control extension, so it also proves that
        // the icon carries one.
        ASSERT_EQ(GIF_OK, DGifSavedExtensionToGCB(file, 0, &control));
        EXPECT_EQ(0, control.TransparentColor);
        EXPECT_EQ(0, file->SavedImages[0].RasterBits[0]); // the corner is transparent
        DGifCloseFile(file, &error);
    }
    std::string type;
    std::string page = Fetch("lumbra:Startup.html", &type);
    EXPECT_EQ("text/html", type);
    EXPECT_NE(std::string::npos, page.find("<TITLE>Lumbra</TITLE>"));
    // One byte for each pixel of a strip 256 wide and 160 high: 40960 bytes.
    EXPECT_EQ(size_t(256 * 160), Fetch("lumbra:ButtonBits.raw").size());
}

TEST_F(ResourceTest, ButtonStripAndItsRectangles)
{
    // The strip is loaded while the platform is constructed, so the one from SetUp, made before
    // the application file was set, has to be replaced.
    fPlatform.reset();
    SetApplicationFile(LUMBRA_RESOURCES);
    fPlatform = std::make_unique<YebPlatform>(); // loads the strip
    struct Case {
        int32_t index, state;
        YRect rect;
    };
    // Rectangle edges are inclusive. Index 2 in state 1 starts at 2 * 45 = 90 and 1 * 15 = 15, and
    // being 45 by 15 pixels ends at 134 and 29. Index 9 gives the same rectangle for states 0 and
    // 3.
    for (Case c : {Case{2, 1, YRect(90, 15, 134, 29)}, Case{5, 0, YRect(16, 115, 31, 127)},
             Case{9, 0, YRect(0, 90, 127, 97)}, Case{9, 3, YRect(0, 90, 127, 97)}, Case{0, 0, YRect(0, 0, 44, 14)},
             Case{8, 1, YRect(64, 100, 79, 114)}}) {
        YRect rect;
        YBitmap* strip = fPlatform->GetButtonBitmap(c.index, c.state, &rect);
        ASSERT_NE(nullptr, strip);
        EXPECT_EQ(c.rect, rect) << c.index << "," << c.state;
    }
    YRect rect;
    YBitmap* strip = fPlatform->GetButtonBitmap(0, 0, &rect);
    // With inclusive edges these bounds span 257 by 161 pixels, one more each way than the raw
    // data, so a bitmap row is longer than the 256 bytes of a raw row.
    EXPECT_EQ(YRect(0, 0, 256, 160), strip->Bounds());
    EXPECT_EQ(Y_CMAP8, strip->ColorSpace());
    // Row after row at the bitmap's own stride.
    std::string raw = Fetch("lumbra:ButtonBits.raw");
    const auto* bits = static_cast<const uint8_t*>(strip->Bits());
    // The samples include the first and last row and column of the raw data. A copy made in one
    // block would drift further with each row and fail from row 7 on.
    for (int y : {0, 7, 100, 159}) {
        for (int x : {0, 22, 200, 255})
            EXPECT_EQ(uint8_t(raw[size_t(y) * 256 + size_t(x)]), bits[y * strip->BytesPerRow() + x]) << x << "," << y;
    }
}

// lbrender carries the resources: a listing's icons are drawn, not boxes.
TEST_F(ResourceTest, ListingIconsAreDrawn)
{
    std::string folder = root_path() + "/listing";
    run_command("mkdir -p '" + folder + "/sub'");
    std::ofstream(folder + "/notes.txt") << "text";
    std::string png = root_path() + "/listing.png";
    int status = -1;
    run_command(bin_path("lbrender") + " --width 400 '" + folder + "/' -o '" + png + "'", &status);
    ASSERT_EQ(0, status);
    std::string error;
    std::unique_ptr<YBitmap> page = ReadPng(png, &error);
    ASSERT_NE(nullptr, page) << error;
    // The folder icon's yellow and the up arrow's blue are on the page.
    int yellow = 0, blue = 0;
    const auto* bits = static_cast<const uint8_t*>(page->Bits());
    // IntegerWidth is the distance between the edge pixels, one less than their number: 399 for a
    // page 400 wide.
    int width = page->Bounds().IntegerWidth() + 1, height = page->Bounds().IntegerHeight() + 1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint8_t* p = bits + y * page->BytesPerRow() + x * 4; // B, G, R, A
            // Only exact colours count, so a blended or scaled icon pixel is not taken for a
            // match.
            if (p[2] == 255 && p[1] == 204 && p[0] == 0)
                yellow++;
            if (p[2] == 0 && p[1] == 64 && p[0] == 200)
                blue++;
        }
    }
    // An icon has 16 * 16 = 256 pixels, so more than 50 of its colour can be asked for without
    // counting its exact shape.
    EXPECT_GT(yellow, 50);
    EXPECT_GT(blue, 50);
}
