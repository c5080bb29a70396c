/*
 * Compares bitmaps that tests have drawn with reference images kept as PNG files.
 * CompareWithGoldenIn reads the reference with ReadPng and hands both bitmaps to SameBits; on a
 * difference it saves the drawn image for a person to look at. With VERDAN_UPDATE_GOLDENS set to 1
 * it writes the reference through WritePng instead. Indexed bitmaps stay indexed all the way, so
 * they are compared by palette index and not by colour.
 */
#include "testing/PngGolden.h"

#include <GraphicsDefs.h>

#include "PngFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Closes the file on whichever path ReadPng returns, including the one reached from a libpng
// error.
struct File {
    FILE* f;
    ~File()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};

}   // namespace

// Returns false with the reason in *error when the file cannot be written.
bool WritePng(const YBitmap& bitmap, const std::string& path, std::string* error)
{
    int32 w = bitmap.Width(), h = bitmap.Height();
    status_t status;
    if (bitmap.ColorSpace() == Y_CMAP8) {
        uint8 palette[768];
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            // Three bytes for each of the 256 entries, in R, G, B order: entry 2 fills bytes 6 to
            // 8.
            palette[3 * i] = map->color_list[i].red;
            palette[3 * i + 1] = map->color_list[i].green;
            palette[3 * i + 2] = map->color_list[i].blue;
        }
        // The pixel bytes are stored unchanged as indices into the palette. Only `w` bytes are
        // copied, so any padding at the end of a bitmap row stays out of the file.
        status = write_png_file(path.c_str(), w, h, PngKind::Palette, palette,
            [&bitmap, w](int32 y, uint8* row) { std::memcpy(row, bitmap.RowAt(y), size_t(w)); });
    } else {
        // Spaces with an alpha channel keep it; the others are stored as RGB.
        bool alpha = (bitmap.ColorSpace() & 0x2000) != 0;
        int channels = alpha ? 4 : 3;
        status = write_png_file(path.c_str(), w, h, alpha ? PngKind::RGBA : PngKind::RGB, nullptr,
            [&bitmap, w, channels, alpha](int32 y, uint8* row) {
                for (int32 x = 0; x < w; x++) {
                    rgb_color c = bitmap.ColorAt(x, y);
                    // With four channels pixel 2 starts at byte 8, with three at byte 6.
                    uint8* p = row + size_t(x) * channels;
                    p[0] = c.red;
                    p[1] = c.green;
                    p[2] = c.blue;
                    if (alpha)
                        p[3] = c.alpha;
                }
            });
    }
    if (status != Y_OK) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Returns null with the reason in *error when the file is missing, broken or of a kind that
// WritePng does not make.
std::unique_ptr<YBitmap> ReadPng(const std::string& path, std::string* error)
{
    File file{std::fopen(path.c_str(), "rb")};
    if (file.f == nullptr) {
        *error = "missing " + path + " (run with VERDAN_UPDATE_GOLDENS=1 to make it)";
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::unique_ptr<YBitmap> bitmap;
    // libpng reports an error by jumping back here, where setjmp then returns non-zero; a failure
    // in any read call below ends in this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = "libpng failed reading " + path;
        return nullptr;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    // At 8 bits each index or channel takes exactly one byte, which the copying below counts on.
    // Grey images are turned away as well.
    if (png_get_bit_depth(png, info) != 8
        || (type != PNG_COLOR_TYPE_PALETTE && type != PNG_COLOR_TYPE_RGBA
            && type != PNG_COLOR_TYPE_RGB)) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = path + " is not an 8-bit palette, RGB or RGBA PNG";
        return nullptr;
    }
    bool indexed = type == PNG_COLOR_TYPE_PALETTE;
    int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    // YRect includes its right and bottom edges, so an image 4 pixels wide spans 0 to 3.
    bitmap = std::make_unique<YBitmap>(YRect(0, 0, w - 1, h - 1),
        indexed ? Y_CMAP8 : (channels == 4 ? Y_RGBA32 : Y_RGB32));
    std::vector<uint8> row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < h; y++) {
        png_read_row(png, row.data(), nullptr);
        // The palette in the file is not looked at: the indices are taken as entries of the system
        // palette, which is the one WritePng stores.
        if (indexed) {
            std::memcpy(bitmap->RowAt(y), row.data(), w);
            continue;
        }
        for (png_uint_32 x = 0; x < w; x++) {
            const uint8* p = &row[size_t(x) * channels];
            // A file without alpha gives opaque pixels.
            bitmap->SetColorAt(x, y, rgb_color{p[0], p[1], p[2], channels == 4 ? p[3] : uint8(255)});
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return bitmap;
}

::testing::AssertionResult SameBits(const YBitmap& a, const YBitmap& b)
{
    // Equal sizes come first because the loop below uses the coordinates of `a` to read from `b`
    // as well.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "sizes differ: " << a.Width() << "x" << a.Height()
                                             << " and " << b.Width() << "x" << b.Height();
    // An index and a colour cannot be compared directly, so an indexed bitmap matches only another
    // indexed one.
    bool indexed = a.ColorSpace() == Y_CMAP8;
    if (indexed != (b.ColorSpace() == Y_CMAP8))
        return ::testing::AssertionFailure() << "one bitmap is indexed, the other is not";
    // Alpha counts only where both bitmaps have an alpha channel.
    bool alpha = (a.ColorSpace() & 0x2000) && (b.ColorSpace() & 0x2000);
    auto same = [alpha](rgb_color x, rgb_color y) {
        return x.red == y.red && x.green == y.green && x.blue == y.blue
            && (!alpha || x.alpha == y.alpha);
    };
    int32 differ = 0, fx = -1, fy = -1;
    for (int32 y = 0; y < a.Height(); y++) {
        for (int32 x = 0; x < a.Width(); x++) {
            // Two indices count as different even if the palette gives both the same colour.
            bool equal = indexed ? a.RowAt(y)[x] == b.RowAt(y)[x] : same(a.ColorAt(x, y), b.ColorAt(x, y));
            // Counts every difference but keeps the place of the first alone, going row by row
            // from the top.
            if (!equal && differ++ == 0) {
                fx = x;
                fy = y;
            }
        }
    }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    rgb_color ca = a.ColorAt(fx, fy), cb = b.ColorAt(fx, fy);
    char text[200];
    std::snprintf(text, sizeof(text),
        "%d pixels differ; first at (%d, %d): (%d,%d,%d,%d) against (%d,%d,%d,%d)", differ, fx, fy,
        ca.red, ca.green, ca.blue, ca.alpha, cb.red, cb.green, cb.blue, cb.alpha);
    return ::testing::AssertionFailure() << text;
}

::testing::AssertionResult CompareWithGoldenIn(const std::string& folder, const YBitmap& bitmap,
    const std::string& name)
{
    std::string path = folder + "/" + name + ".png";
    std::string error;
    const char* update = std::getenv("VERDAN_UPDATE_GOLDENS");
    // Only the exact value "1" switches to updating. The test then passes without any comparison,
    // as the bitmap has just become the reference.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        if (!WritePng(bitmap, path, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    std::unique_ptr<YBitmap> golden = ReadPng(path, &error);
    if (golden == nullptr)
        return ::testing::AssertionFailure() << error;
    ::testing::AssertionResult result = SameBits(bitmap, *golden);
    if (!result) {
        // Goes to the build folder, so that a failing run leaves the reference as it was.
        std::string actual = std::string(VERDAN_BINARY_DIR) + "/" + name + ".actual.png";
        WritePng(bitmap, actual, &error);
        return ::testing::AssertionFailure()
            << name << ": " << result.message() << " (this run's image: " << actual << ")";
    }
    return result;
}
