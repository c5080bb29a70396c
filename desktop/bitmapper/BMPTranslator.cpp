// Bitmapper: the BMP translator. Its exports are the translation kit's
// translator interface (TranslationDefs.h): BMP files to the kit's bitmap
// stream and back, and a stream copied unchanged when asked for its own type.

#include "BMPFormat.h"
#include "BMPTranslator.h"

#include "Font.h"
#include "GraphicsDefs.h"
#include "StringView.h"
#include "TranslationDefs.h"
#include "View.h"
#include "YByteOrder.h"
#include "ground/TypeCodes.h"
#include "YPositionIO.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace bitmapper;

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char translatorName[] = "Bitmapper";
EXPORT const char translatorInfo[] = "BMP file format handler v1.0.0";
EXPORT const int32 translatorVersion = 100;
// The order matters: Identify takes the BMP entry by index 0 and IdentifyBits the bitmap entry by
// index 1. The zero entry closes the list.
EXPORT const translation_format inputFormats[] = {
    {'BMP ', 'bits', 0.5f, 0.6f, "image/x-bmp", "BMP bitmap format", {}},
    {'bits', 'bits', 0.4f, 0.6f, "image/x-yeb-bitmap", "Yeb Bitmap Format", {}},
    {0, 0, 0, 0, "", "", {}},
};
EXPORT const translation_format outputFormats[] = {
    {'BMP ', 'bits', 0.5f, 0.6f, "image/x-bmp", "BMP bitmap format", {}},
    {'bits', 'bits', 0.4f, 0.6f, "image/x-yeb-bitmap", "Yeb Bitmap Format", {}},
    {0, 0, 0, 0, "", "", {}},
};

namespace {

constexpr uint32 kBMPType = 'BMP ';
constexpr uint32 kBitsType = 'bits';

std::atomic<bool> sDebug{false};

// Runs at the start of both Identify and Translate. The variable's presence is enough, whatever
// its value, and once the flag is on nothing here turns it off again.
void DebugSwitch()
{
    if (getenv("BMP_HANDLER_DEBUG") != nullptr)
        sDebug = true;
}

bool Debug()
{
    return sDebug.load(std::memory_order_relaxed);
}

// The bitmap stream's 32 header bytes, numbers in host order.
TranslatorBitmap StreamHeader(const uint8* bytes)
{
    TranslatorBitmap header;
    memcpy(&header, bytes, sizeof header);
    // All eight fields are four bytes wide, so the header can be swapped as one run of 32-bit
    // words, floats included. The magic is swapped along with them, which is why callers compare
    // the raw bytes with "bits" before coming here.
    swap_data(Y_UINT32_TYPE, &header, sizeof header, Y_SWAP_BENDIAN_TO_HOST);
    return header;
}

// Reads as much as the stream gives, up to `size` bytes.
ssize_t ReadFully(YPositionIO* io, void* buffer, size_t size)
{
    size_t total = 0;
    while (total < size) {
        ssize_t got = io->Read(static_cast<uint8*>(buffer) + total, size - total);
        // An error after some bytes have arrived is reported as a short count, so callers must
        // compare the count with what they need and not just test for a negative result.
        if (got < 0)
            return total > 0 ? ssize_t(total) : got;
        if (got == 0)
            break;
        total += size_t(got);
    }
    return ssize_t(total);
}

// Gives the bytes per pixel of a colour space; 0 doubles as the answer for a space that
// IdentifyBits refuses.
int32 StreamPixelBytes(uint32 space)
{
    switch (space) {
        case 0x0008:
        case 0x1008:
        case 0x2008:
        case 0x3008:
            return 4;
        case 0x0004:
            return 1;
        default:
            return 0;
    }
}

// The names are cut to the size of their arrays and stay terminated, so a long format name cannot
// run over the struct.
void FillInfo(translator_info* info, const translation_format& format, const char* name)
{
    info->type = format.type;
    info->translator = 0;
    info->group = format.group;
    info->quality = format.quality;
    info->capability = format.capability;
    snprintf(info->name, sizeof info->name, "%s", name);
    snprintf(info->MIME, sizeof info->MIME, "%s", format.MIME);
}

status_t IdentifyBits(const uint8* data, size_t length, translator_info* info)
{
    if (length < 32)
        return Y_NO_TRANSLATOR;
    const TranslatorBitmap header = StreamHeader(data);
    float left = header.left, top = header.top, right = header.right, bottom = header.bottom;
    uint32 rowBytes = header.rowBytes, space = header.colors, dataSize = header.dataSize;
    int32 pixelBytes = StreamPixelBytes(space);
    if (pixelBytes == 0) {
        if (Debug())
            fprintf(stderr, "buffer.bitmap.colors %d\n", int(space));
        return Y_NO_TRANSLATOR;
    }
    // Written as negated comparisons so that a NaN edge fails as well. The finite test catches
    // infinite edges and differences too large for a float.
    if (!(left < right) || !(top < bottom) || !std::isfinite(right - left) || !std::isfinite(bottom - top)) {
        if (Debug())
            fprintf(stderr, "bad bitmap bounds\n");
        return Y_NO_TRANSLATOR;
    }
    // This test and the next multiply in double, because a uint32 product of header values could
    // wrap and let a bad size through.
    if (double(rowBytes) < double(right - left) * pixelBytes) {
        if (Debug())
            fprintf(stderr, "too small rowBytes %d\n", int(rowBytes));
        return Y_NO_TRANSLATOR;
    }
    if (double(dataSize) < double(bottom - top) * rowBytes) {
        if (Debug())
            fprintf(stderr, "too small dataSize %d\n", int(dataSize));
        return Y_NO_TRANSLATOR;
    }
    char name[251];
    snprintf(name, sizeof name, "%s, type %d", inputFormats[1].name, int(space));
    FillInfo(info, inputFormats[1], name);
    return Y_OK;
}

status_t CopyData(YPositionIO* source, YPositionIO* destination)
{
    const size_t kBig = 65536;
    std::unique_ptr<uint8[]> heap(new (std::nothrow) uint8[kBig]);
    uint8 small[1024];
    // When the large buffer cannot be had, the copy still goes ahead in pieces of 1024 bytes from
    // the stack.
    uint8* buffer = heap ? heap.get() : small;
    size_t size = heap ? kBig : sizeof small;
    for (;;) {
        ssize_t got = source->Read(buffer, size);
        if (got < 0)
            return status_t(got);
        if (got > 0) {
            ssize_t put = destination->Write(buffer, size_t(got));
            if (Debug())
                printf("Write %d\n", int(got));
            if (put < 0)
                return status_t(put);
        }
        // A short read is taken as the end of the source. A source whose length is an exact
        // multiple of the buffer size needs one more read, which returns 0 and ends the loop here.
        if (size_t(got) < size)
            return Y_OK;
    }
}

// The pixel rows widened in place from the last pixel to the first, so that
// no packed byte is overwritten before it is read.
void ExpandBits1(uint8* row, uint32 width, const uint32* palette)
{
    uint32* out = reinterpret_cast<uint32*>(row);
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5. The output
    // for x starts at byte 4x, never before the byte it was read from, so the pixels still to come
    // are intact. The row buffer must hold width x 4 bytes.
    for (uint32 x = width; x-- > 0;)
        out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
}

void ExpandBits4(uint8* row, uint32 width, const uint32* palette)
{
    uint32* out = reinterpret_cast<uint32*>(row);
    // Even pixels sit in the high half of the byte, odd ones in the low half: x = 5 reads the low
    // half of byte 2.
    for (uint32 x = width; x-- > 0;)
        out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
}

void ExpandBits8(uint8* row, uint32 width, const uint32* palette)
{
    uint32* out = reinterpret_cast<uint32*>(row);
    for (uint32 x = width; x-- > 0;)
        out[x] = palette[row[x]];
}

void ExpandRGB24(uint8* row, uint32 width)
{
    for (uint32 x = width; x-- > 0;) {
        // All three bytes are read before the first is written, since source and target overlap
        // near the start of the row: pixel 1 reads bytes 3 to 5 and writes bytes 4 to 7.
        uint8 b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
        row[4 * x] = b;
        row[4 * x + 1] = g;
        row[4 * x + 2] = r;
        row[4 * x + 3] = 255;
    }
}

// Writes the stream header, loads the palette, then decodes one row at a time through a single
// buffer. The first read starts at the current position while the later seeks are absolute, so the
// source must stand at its beginning on entry.
status_t TranslateFromBMP(YPositionIO* source, YPositionIO* destination)
{
    uint8 head[256];
    ssize_t got = ReadFully(source, head, sizeof head);
    if (got < 0)
        return status_t(got);
    if (got < 2 || head[0] != 'B' || head[1] != 'M')
        return Y_NO_TRANSLATOR;
    BMPFileHeader file;
    BMPInfoHeader info;
    uint32 paletteOffset;
    status_t status = ReadBMPHeader(head, size_t(got), &file, &info, &paletteOffset, Debug());
    if (status != Y_OK)
        return status;
    const uint32 width = info.width, height = info.height, bits = info.bitCount;
    const uint32 rowBytes = width * 4;
    const uint32 dataSize = height * rowBytes;
    const uint64 bmpRow = BMPRowBytes(bits, width);
    // The rows must be there before a row's worth of memory is taken for
    // them: a header may claim any size.
    off_t sourceSize = 0;
    // The first comparison keeps the subtraction in the second from wrapping. If the source cannot
    // tell its size, the check is skipped and missing rows show up as a short read in the row
    // loop.
    if (source->GetSize(&sourceSize) == Y_OK
        && (uint64(sourceSize) < file.dataOffset || uint64(sourceSize) - file.dataOffset < bmpRow * height))
        return Y_ILLEGAL_DATA;

    // The bounds are inclusive: an image 100 pixels wide has its right edge at 99.
    TranslatorBitmap header = {Y_TRANSLATOR_BITMAP, 0, 0, float(width - 1), float(height - 1), rowBytes, 0x0008,
        dataSize};
    swap_data(Y_UINT32_TYPE, &header, sizeof header, Y_SWAP_HOST_TO_BENDIAN);
    // The full size is set up front because the rows are written from the end of the stream
    // towards its header.
    status = destination->SetSize(32 + off_t(dataSize));
    if (Debug())
        printf("SetSize bmheader returns %x\n", unsigned(status));
    if (status < 0)
        return status;
    if (Debug())
        printf("Write %d\n", 32);
    ssize_t put = destination->Write(&header, 32);
    if (Debug())
        printf("Write bmheader returns %x\n", unsigned(put));
    if (put < 0)
        return status_t(put);
    if (put != 32)
        return -1;

    uint32 palette[256];
    // Preset for all 256 indexes, so that a pixel naming a colour the file does not supply still
    // gets a defined value; index 0x80 becomes 0xFF808080.
    for (uint32 i = 0; i < 256; i++)
        palette[i] = i | i << 8 | i << 16 | 0xFF000000u;   // grey, bytes B, G, R, 255
    if (bits <= 8) {
        off_t at = source->Seek(paletteOffset, SEEK_SET);
        if (at < 0)
            return status_t(at);
        // Zero means as many colours as the bit count can name, 16 for 4 bits. The limit below
        // also keeps the read within the 1024 bytes of the raw buffer.
        uint32 entries = info.colorsUsed == 0 ? (1u << bits) : info.colorsUsed;
        if (entries > (1u << bits))
            entries = 1u << bits;   // more than the pixels can name
        uint8 raw[256 * 4];
        // OS/2 palettes store three bytes per colour, the Windows form four.
        size_t entrySize = info.size == 12 ? 3 : 4;
        ssize_t read = ReadFully(source, raw, entries * entrySize);
        if (read < 0)
            return status_t(read);
        // Only whole entries count; if the source ends inside the palette, the remaining colours
        // keep their grey.
        uint32 whole = uint32(read) / uint32(entrySize);
        for (uint32 i = 0; i < whole && i < entries; i++) {
            const uint8* e = raw + i * entrySize;
            // A stored fourth byte is passed through as it is; the three-byte form gets 255 in its
            // place.
            uint8 fourth = entrySize == 3 ? 255 : e[3];
            palette[i] = uint32(e[0]) | uint32(e[1]) << 8 | uint32(e[2]) << 16 | uint32(fourth) << 24;
        }
    }
    // The pixels are found by the offset in the file header, not by where the palette ended, so a
    // gap between the two does no harm.
    off_t at = source->Seek(file.dataOffset, SEEK_SET);
    if (at < 0)
        return status_t(at);
    // One buffer serves both the stored and the widened row. A stored row is rounded up to whole
    // 4-byte words, and at no more than 32 bits per pixel that is at most one word per pixel, so
    // it fits in width x 4 bytes.
    std::unique_ptr<uint8[]> row(new (std::nothrow) uint8[rowBytes]);
    if (!row)
        return Y_NO_MEMORY;
    for (uint32 i = 0; i < height; i++) {
        ssize_t read = ReadFully(source, row.get(), size_t(bmpRow));
        if (read != ssize_t(bmpRow))
            return read < 0 ? status_t(read) : Y_ILLEGAL_DATA;
        // Rows of 32 bits need no case of their own: stored and output rows have the same length
        // and byte order, so they go out unchanged.
        switch (bits) {
            case 1: ExpandBits1(row.get(), width, palette); break;
            case 4: ExpandBits4(row.get(), width, palette); break;
            case 8: ExpandBits8(row.get(), width, palette); break;
            case 24: ExpandRGB24(row.get(), width); break;
            default: break;
        }
        // BMP rows run from bottom to top, the stream's from top to bottom. With a height of 3 the
        // first row read lands at 32 + 2 x rowBytes.
        ssize_t wrote = destination->WriteAt(32 + off_t(height - 1 - i) * rowBytes, row.get(), rowBytes);
        if (wrote != ssize_t(rowBytes))
            return wrote < 0 ? status_t(wrote) : -1;
    }
    return Y_OK;
}

// Writes the BMP strictly in sequence: headers, palette for 8-bit pixels, then the rows. The
// destination is not positioned here, so it must stand where the file is to begin; the source must
// stand at its header, and its rows are fetched by absolute offset.
status_t TranslateToBMP(YPositionIO* source, YPositionIO* destination)
{
    uint8 head[32];
    ssize_t got = ReadFully(source, head, 32);
    if (got < 32)
        return got < 0 ? status_t(got) : Y_ILLEGAL_DATA;
    if (memcmp(head, "bits", 4) != 0) {
        if (Debug())
            fprintf(stderr, "bad bitmap magic\n");
        return Y_NO_TRANSLATOR;
    }
    const TranslatorBitmap header = StreamHeader(head);
    float left = header.left, top = header.top, right = header.right, bottom = header.bottom;
    uint32 rowBytes = header.rowBytes, space = header.colors;
    uint32 bits;
    if (space == 0x0008 || space == 0x2008)
        bits = 32;
    else if (space == 0x0004)
        bits = 8;
    else {
        if (Debug())
            fprintf(stderr, "unknown bitmap colors %d\n", int(space));
        return Y_NO_TRANSLATOR;
    }
    double w = double(right) - left, h = double(bottom) - top;
    // The negated tests also refuse NaN, and the upper limit keeps the conversion to uint32 below
    // in range.
    if (!(w >= 0) || !(h >= 0) || w > 1e6 || h > 1e6)
        return Y_NO_TRANSLATOR;   // no image, or one no BMP header can hold
    // Inclusive bounds again: edges 0 and 99 make 100 pixels, and a fraction in the difference is
    // dropped.
    const uint32 pixelWidth = uint32(w) + 1, pixelHeight = uint32(h) + 1;
    const uint64 bmpRow = BMPRowBytes(bits, pixelWidth);
    const uint32 paletteSize = bits == 8 ? 1024 : 0;
    // For 10 x 10 pixels at 8 bits a row is padded to 12 bytes, which gives 54 + 1024 + 120 =
    // 1198.
    const uint64 fileSize = 54 + paletteSize + uint64(pixelHeight) * bmpRow;
    if (fileSize > 0xFFFFFFFFull)
        return Y_NO_TRANSLATOR;
    // The rows must be in the source before memory is taken for them.
    off_t sourceSize = 0;
    if (source->GetSize(&sourceSize) == Y_OK
        && uint64(sourceSize) < 32 + uint64(pixelHeight - 1) * rowBytes + rowBytes)
        return -1;

    uint8 fileHeader[14] = {'B', 'M'};
    write_le32(fileHeader + 2, uint32(fileSize));
    write_le32(fileHeader + 6, 0);
    // The pixels start right after the headers and the palette: at 54 for 32-bit output, at 1078
    // for 8-bit.
    write_le32(fileHeader + 10, 54 + paletteSize);
    uint8 infoHeader[40] = {};
    // Offsets here count from the info header, 14 less than in ReadBMPHeader: the width at 4 is
    // read back from 18.
    write_le32(infoHeader, 40);
    write_le32(infoHeader + 4, pixelWidth);
    write_le32(infoHeader + 8, pixelHeight);
    write_le16(infoHeader + 12, 1);
    write_le16(infoHeader + 14, uint16(bits));
    write_le32(infoHeader + 16, 0);
    write_le32(infoHeader + 20, uint32(uint64(pixelHeight) * bmpRow));
    write_le32(infoHeader + 24, 2835);
    write_le32(infoHeader + 28, 2835);
    write_le32(infoHeader + 32, bits == 8 ? 256 : 0);
    write_le32(infoHeader + 36, bits == 8 ? 256 : 0);
    struct HeaderChunk {
        const uint8* data;
        size_t size;
        const char* what;
    } chunks[] = {{fileHeader, 2, "Write 2 returns %x\n"}, {fileHeader + 2, 12, "Write head returns %x\n"},
        {infoHeader, 40, "Write info returns %x\n"}};
    for (const HeaderChunk& chunk : chunks) {
        ssize_t put = destination->Write(chunk.data, chunk.size);
        if (put != ssize_t(chunk.size)) {
            if (Debug())
                fprintf(stderr, chunk.what, unsigned(put));
            return put < 0 ? status_t(put) : -1;
        }
    }
    if (bits == 8) {
        uint8 table[1024];
        // The 8-bit pixels are copied as indexes, so the system colour map they refer to has to
        // become the file's palette, in the order blue, green, red, alpha.
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            rgb_color c = map->color_list[i];
            table[4 * i] = c.blue;
            table[4 * i + 1] = c.green;
            table[4 * i + 2] = c.red;
            table[4 * i + 3] = c.alpha;
        }
        ssize_t put = destination->Write(table, sizeof table);
        if (put != ssize_t(sizeof table)) {
            if (Debug())
                fprintf(stderr, "Write palette returns %x\n", unsigned(put));
            return put < 0 ? status_t(put) : -1;
        }
    }
    // A row is read with the stream's length and written with the BMP's, so the buffer takes the
    // longer of the two. With 10 bytes per stream row and 12 per BMP row, the last two stay zero
    // from the memset because the reads never reach them.
    size_t bufferSize = size_t(std::max<uint64>(rowBytes, bmpRow));
    std::unique_ptr<uint8[]> row(new (std::nothrow) uint8[bufferSize]);
    if (!row)
        return Y_NO_MEMORY;
    memset(row.get(), 0, bufferSize);
    // Goes from the last row to the first, as the positive height in the info header calls for
    // bottom-up rows.
    for (uint32 y = pixelHeight; y-- > 0;) {
        ssize_t read = source->ReadAt(32 + off_t(y) * rowBytes, row.get(), rowBytes);
        if (read != ssize_t(rowBytes)) {
            if (Debug())
                fprintf(stderr, "Read data %x returns %x\n", unsigned(rowBytes), unsigned(read));
            return read < 0 ? status_t(read) : -1;
        }
        ssize_t put = destination->Write(row.get(), size_t(bmpRow));
        if (put != ssize_t(bmpRow)) {
            if (Debug())
                fprintf(stderr, "Write data %x returns %x\n", unsigned(bmpRow), unsigned(put));
            return put < 0 ? status_t(put) : -1;
        }
    }
    return Y_OK;
}

// On a little-endian host 0x0100 lies in memory as 00 01, so the second byte is 1. The expanders
// depend on this order: they store whole uint32 palette values that must come out as blue, green,
// red, alpha.
bool LittleEndianHost()
{
    uint16 value = 0x0100;
    uint8 bytes[2];
    memcpy(bytes, &value, 2);
    return bytes[1] == 1;
}

}   // namespace

// Recognises a source by its magic and fills outInfo on success; an outType of 0 accepts either
// output. The source is left behind the bytes read, so it has to be taken back to its start before
// Translate is given the same one.
EXPORT status_t Identify(YPositionIO* inSource, const translation_format*, YMessage*, translator_info* outInfo,
    uint32 outType)
{
    DebugSwitch();
    if (Debug())
        printf("BMPHandler::Identify()\n");
    if (!LittleEndianHost()) {
        fprintf(stderr, "Bitmapper compiled with wrong endian-ness!\n");
        return -1;
    }
    if (outType != 0 && outType != kBitsType && outType != kBMPType) {
        if (Debug())
            fprintf(stderr, "outType %c%c%c%c\n", char(outType >> 24), char(outType >> 16), char(outType >> 8),
                char(outType));
        return Y_NO_TRANSLATOR;
    }
    // Enough for both headers: 32 bytes for the bitmap stream, 54 for a BMP.
    uint8 data[100];
    ssize_t got = ReadFully(inSource, data, sizeof data);
    if (got < 0)
        return status_t(got);
    if (got >= 4 && memcmp(data, "bits", 4) == 0)
        return IdentifyBits(data, size_t(got), outInfo);
    if (got >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (Debug())
            printf("BMP magic\n");
        BMPFileHeader file;
        BMPInfoHeader info;
        uint32 paletteOffset;
        status_t status = ReadBMPHeader(data, size_t(got), &file, &info, &paletteOffset, Debug());
        if (status != Y_OK)
            return status;
        char name[251];
        // Gives for example "BMP bitmap format, MS format (24 bits)".
        snprintf(name, sizeof name, "%s, %s (%d bits)", inputFormats[0].name,
            info.size == 12 ? "OS/2 format" : "MS format", int(info.bitCount));
        FillInfo(outInfo, inputFormats[0], name);
        return Y_OK;
    }
    return Y_NO_TRANSLATOR;
}

// Chooses the conversion from the type in inInfo, without identifying the source again; the two
// conversions check the magic for themselves.
EXPORT status_t Translate(YPositionIO* inSource, const translator_info* inInfo, YMessage*, uint32 outType,
    YPositionIO* outDestination)
{
    DebugSwitch();
    if (outType == 0)
        outType = kBitsType;
    if (inInfo == nullptr || inSource == nullptr || outDestination == nullptr)
        return Y_BAD_VALUE;
    // Comes before the conversions and covers both known types. The data is copied without a look
    // at its header.
    if (outType == inInfo->type)
        return CopyData(inSource, outDestination);
    if (outType == kBMPType && inInfo->type == kBitsType)
        return TranslateToBMP(inSource, outDestination);
    if (outType == kBitsType && inInfo->type == kBMPType)
        return TranslateFromBMP(inSource, outDestination);
    if (Debug())
        fprintf(stderr, "Unknown format %c%c%c%c\n", char(outType >> 24), char(outType >> 16), char(outType >> 8),
            char(outType));
    return Y_NO_TRANSLATOR;
}

// Builds a new view on each call and hands it to the caller, along with the extent to size a
// window by. The labels are placed in the view's own coordinates.
EXPORT status_t MakeConfig(YMessage*, YView** outView, YRect* outExtent)
{
    YRect extent(0, 0, 200, 150);
    auto* view = new YView(extent, "Bitmapper Settings", 0, Y_WILL_DRAW);
    view->SetViewColor(222, 222, 222, 255);
    struct Line {
        const char* name;
        YRect frame;
        const char* text;
        const YFont* font;
    } lines[] = {
        {"title", YRect(10, 10, 190, 34), translatorName, yeb_bold_font},
        {"info", YRect(10, 44, 190, 68), "v1.0.0 May 21 1998", yeb_plain_font},
        {"author", YRect(10, 69, 190, 93), "Reads and writes BMP images", yeb_plain_font},
    };
    for (const Line& line : lines) {
        auto* string = new YStringView(line.frame, line.name, line.text, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        string->SetFont(line.font);
        view->AddChild(string);
    }
    *outView = view;
    *outExtent = extent;
    return Y_OK;
}

// There are no settings to store, so the message is left as it came and the call succeeds.
EXPORT status_t GetConfigMessage(YMessage*)
{
    return Y_OK;
}
