/*
 * Decodes the headers at the start of a BMP file into two structs and turns away files that the
 * row decoding cannot handle. The work runs front to back: file header, info header in one of two
 * forms, then bit count, dimensions, size arithmetic and compression, where a check relies on
 * fields filled just before it. It looks at nothing but the bytes passed in, so a caller needs
 * just the beginning of the file. The structs are filled as parsing goes on and the palette offset
 * is set last, so the outputs count only when the result is Y_OK.
 */
#include "BMPFormat.h"

#include "TranslationDefs.h"
#include "YByteOrder.h"

#include <cstdio>

namespace bitmapper {

status_t ReadBMPHeader(const uint8* data, size_t length, BMPFileHeader* file, BMPInfoHeader* info,
    uint32* paletteOffset, bool debug)
{
    *paletteOffset = 0;
    // The OS/2 form needs 26 bytes, the Windows form 54: a file shorter
    // than its headers is not taken on trust.
    if (length < 26)
        return Y_NO_TRANSLATOR;
    file->fileSize = read_le32(data + 2);
    file->reserved = read_le32(data + 6);
    file->dataOffset = read_le32(data + 10);
    if (file->dataOffset >= file->fileSize) {
        if (debug)
            fprintf(stderr, "offset_bits %d, file_size %d\n", int(file->dataOffset), int(file->fileSize));
        return Y_NO_TRANSLATOR;
    }
    uint32 headerSize = read_le32(data + 14);
    if (headerSize < 12 || headerSize >= file->fileSize) {
        if (debug)
            fprintf(stderr, "header_size %d, file_size %d\n", int(headerSize), int(file->fileSize));
        return Y_NO_TRANSLATOR;
    }
    *info = BMPInfoHeader();
    info->size = headerSize;
    // The 12-byte form stores width and height in 16 bits, which moves the later fields. What it
    // lacks keeps the zeros of the fresh struct: compression 0 passes the last check, and
    // colorsUsed 0 later stands for a full palette.
    if (headerSize == 12) {
        info->width = read_le16(data + 18);
        info->height = read_le16(data + 20);
        info->planes = read_le16(data + 22);
        info->bitCount = read_le16(data + 24);
        info->xPixelsPerMeter = 72;
        info->yPixelsPerMeter = 72;
    } else {
        if (length < 54)
            return Y_NO_TRANSLATOR;
        info->width = read_le32(data + 18);
        info->height = read_le32(data + 22);
        info->planes = read_le16(data + 26);
        info->bitCount = read_le16(data + 28);
        info->compression = read_le32(data + 30);
        info->imageSize = read_le32(data + 34);
        info->xPixelsPerMeter = read_le32(data + 38);
        info->yPixelsPerMeter = read_le32(data + 42);
        info->colorsUsed = read_le32(data + 46);
        info->colorsImportant = read_le32(data + 50);
    }
    uint16 bits = info->bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        if (debug)
            fprintf(stderr, "bit_count %d\n", int(bits));
        return Y_NO_TRANSLATOR;
    }
    // Top-down rows (a negative height) and sizes past 32 bits are refused,
    // as are images without pixels.
    if ((info->height & 0x80000000u) != 0 || (info->width & 0x80000000u) != 0 || info->width == 0
        || info->height == 0) {
        if (debug)
            fprintf(stderr, "width %u, height %u\n", unsigned(info->width), unsigned(info->height));
        return Y_NO_TRANSLATOR;
    }
    // Both factors are below 2^31 here, so the 64-bit product cannot wrap. Four bytes per pixel is
    // the size of the widened output, and the test on it lets the translator compute its row and
    // data sizes in uint32.
    uint64 pixels = uint64(info->width) * info->height;
    uint64 calc = uint64(bits) * pixels / 8;
    if (pixels * 4 > 0xFFFFFFFFull || uint64(info->width) * 4 > 0xFFFFFFFFull || calc > 0xFFFFFFFFull) {
        if (debug)
            fprintf(stderr, "calc_size overflows\n");
        return Y_NO_TRANSLATOR;
    }
    // The figure leaves out row padding and is thus a lower bound: 3 x 2 pixels at 24 bits give 18
    // bytes, while the stored rows take 24.
    if (calc > file->fileSize) {
        if (debug)
            fprintf(stderr, "calc_size %d > file_size %d\n", int(calc), int(file->fileSize));
        return Y_NO_TRANSLATOR;
    }
    if (info->compression != 0) {
        if (debug)
            fprintf(stderr, "compression %d\n", int(info->compression));
        return Y_NO_TRANSLATOR;
    }
    *paletteOffset = 14 + headerSize;
    return Y_OK;
}

}   // namespace bitmapper
