#include "PngFile.h"
#include "ground/SystemRoot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <vector>

status_t write_png_file(const char* path, int32 width, int32 height, PngKind kind, const uint8* palette,
    const std::function<void(int32 y, uint8* row)>& fill)
{
    if (width <= 0 || height <= 0 || (kind == PngKind::Palette && palette == nullptr))
        return Y_BAD_VALUE;
    // The links on the way lead where the system means them.
    std::string host;
    status_t found = map_path_in_root(path, LeafLink::Followed, &host);
    if (found != Y_OK)
        return found;
    FILE* file = std::fopen(host.c_str(), "wb");
    if (file == nullptr)
        return status_from_errno(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return Y_ERROR;
    }
    png_init_io(png, file);
    int type = kind == PngKind::Palette ? PNG_COLOR_TYPE_PALETTE
        : kind == PngKind::RGB           ? PNG_COLOR_TYPE_RGB
                                         : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, type, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind == PngKind::Palette) {
        png_color colors[256];
        for (int i = 0; i < 256; i++)
            colors[i] = png_color{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        png_set_PLTE(png, info, colors, 256);
    }
    // The fastest compression, with one filter for every row: a rendered page
    // of 30,000 rows took 2 s to write with zlib's default level and libpng's
    // adaptive filters, 0.6 s so.
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    size_t channels = kind == PngKind::Palette ? 1 : kind == PngKind::RGB ? 3 : 4;
    std::vector<uint8> row(size_t(width) * channels);
    for (int32 y = 0; y < height; y++) {
        fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full disk shows when the last bytes go out.
    return std::fclose(file) == 0 ? Y_OK : status_from_errno(errno);
}
