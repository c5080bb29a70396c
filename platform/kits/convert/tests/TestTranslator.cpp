// The tests' translator add-on: binary PPM ("P6 W H 255\n" and RGB bytes)
// to the bitmap stream (32-bit), and "TXT1\n"-tagged text to plain text.

#include "TranslationDefs.h"
#include "YPositionIO.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {

// Exposes a name, two zero-terminated format tables and C entry points for a host to look up.
// Identify looks at the first bytes of the source and fills a translator_info from the input
// table; Translate then branches on that info's type, but parses the PPM header again for itself.
// Nothing is kept between calls. Input is read at explicit offsets with ReadAt, while output is
// written strictly in sequence.
extern __attribute__((visibility("default"))) const char translatorName[] = "Test Translator";
// A const at namespace scope has internal linkage in C++, so the explicit extern is what lets
// these symbols be found from outside.
extern __attribute__((visibility("default"))) const char translatorInfo[] = "PPM and tagged text for the tests v1.0";
extern __attribute__((visibility("default"))) const int32 translatorVersion = 100;

// The all-zero row ends the table. Identify picks rows by index, 0 for PPM and 1 for tagged text,
// so the order must stay.
extern __attribute__((visibility("default"))) const translation_format inputFormats[] = {
    {'PPM ', 'bits', 0.6f, 0.8f, "image/x-portable-pixmap", "PPM image", {}},
    {'TXT1', 'TEXT', 0.5f, 0.5f, "text/x-tagged", "Tagged text", {}},
    {0, 0, 0, 0, "", "", {}},
};
extern __attribute__((visibility("default"))) const translation_format outputFormats[] = {
    {'bits', 'bits', 0.4f, 0.6f, "image/x-yeb-bitmap", "Yeb Bitmap Format", {}},
    {'TEXT', 'TEXT', 0.4f, 0.6f, "text/plain", "Plain text", {}},
    {0, 0, 0, 0, "", "", {}},
};

}   // extern "C"

namespace {

struct Ppm {
    uint32 width = 0, height = 0;
    // Offset of the first pixel byte in the source.
    off_t data = 0;
};

// Parses "P6 W H 255" and one white-space byte.
bool ReadPpm(YPositionIO* source, Ppm* ppm)
{
    // At most 63 bytes are read into the zeroed array, so sscanf gets a terminated string.
    char head[64] = {};
    ssize_t got = source->ReadAt(0, head, sizeof(head) - 1);
    // The shortest header, "P6 1 1 255\n", has 11 bytes; a negative read result fails here too.
    if (got < 11 || memcmp(head, "P6", 2) != 0)
        return false;
    unsigned width, height, depth;
    int used = 0;
    // The count is tested first because depth is set only after a full match. The 16384 limit
    // keeps the data size at 2^30 at most, within uint32.
    if (sscanf(head, "P6 %u %u %u%n", &width, &height, &depth, &used) != 3 || depth != 255 || used >= got
        || width == 0 || height == 0 || width > 16384 || height > 16384)
        return false;
    ppm->width = width;
    ppm->height = height;
    // "P6 5 3 255\n" gives used 10, so pixels start at 11.
    ppm->data = used + 1;
    return true;
}

void PutBig(uint8* p, uint32 v)
{
    p[0] = uint8(v >> 24), p[1] = uint8(v >> 16), p[2] = uint8(v >> 8), p[3] = uint8(v);
}

void PutBigFloat(uint8* p, float f)
{
    // Copies the float's bits, not its value: 4.0f goes out as 40 80 00 00.
    uint32 v;
    memcpy(&v, &f, 4);
    PutBig(p, v);
}

void Describe(translator_info* info, const translation_format& format)
{
    memset(info, 0, sizeof(*info));
    info->type = format.type;
    info->group = format.group;
    info->quality = format.quality;
    info->capability = format.capability;
    snprintf(info->name, sizeof(info->name), "%s", format.name);
    snprintf(info->MIME, sizeof(info->MIME), "%s", format.MIME);
}

}   // namespace

extern "C" __attribute__((visibility("default"))) status_t Identify(YPositionIO* source,
    const translation_format*, YMessage*, translator_info* info, uint32 outType)
{
    char tag[5] = {};
    if (source->ReadAt(0, tag, 5) == 5 && memcmp(tag, "TXT1\n", 5) == 0) {
        // An outType of 0 accepts whatever output the data leads to. Tagged text wanted as
        // anything else is refused here and not tried as PPM.
        if (outType != 0 && outType != 'TEXT')
            return Y_NO_TRANSLATOR;
        Describe(info, inputFormats[1]);
        return Y_OK;
    }
    Ppm ppm;
    if (!ReadPpm(source, &ppm) || (outType != 0 && outType != 'bits'))
        return Y_NO_TRANSLATOR;
    Describe(info, inputFormats[0]);
    return Y_OK;
}

extern "C" __attribute__((visibility("default"))) status_t Translate(YPositionIO* source,
    const translator_info* info, YMessage*, uint32 outType, YPositionIO* destination)
{
    if (info->type == 'TXT1') {
        if (outType != 'TEXT')
            return Y_NO_TRANSLATOR;
        std::vector<char> buffer(4096);
        // Skips the five-byte tag.
        off_t at = 5;
        for (;;) {
            ssize_t got = source->ReadAt(at, buffer.data(), buffer.size());
            if (got < 0)
                return static_cast<status_t>(got);
            if (got == 0)
                return Y_OK;
            if (destination->Write(buffer.data(), got) != got)
                return Y_ERROR;
            at += got;
        }
    }
    Ppm ppm;
    if (info->type != 'PPM ' || outType != 'bits')
        return Y_NO_TRANSLATOR;
    // The info carries no dimensions, hence the second parse.
    if (!ReadPpm(source, &ppm))
        return Y_ILLEGAL_DATA;
    uint8 header[32];
    memcpy(header, "bits", 4);
    PutBigFloat(header + 4, 0);
    PutBigFloat(header + 8, 0);
    // Bounds are inclusive: 5 by 3 pixels give right 4 and bottom 2, with rows of 20 bytes and 60
    // bytes of data.
    PutBigFloat(header + 12, float(ppm.width - 1));
    PutBigFloat(header + 16, float(ppm.height - 1));
    PutBig(header + 20, ppm.width * 4);
    PutBig(header + 24, 0x0008);
    PutBig(header + 28, ppm.width * 4 * ppm.height);
    if (destination->Write(header, 32) != 32)
        return Y_ERROR;
    std::vector<uint8> in(size_t(ppm.width) * 3), out(size_t(ppm.width) * 4);
    for (uint32 y = 0; y < ppm.height; y++) {
        // A short row ends the translation after the header and earlier rows have already been
        // written.
        if (source->ReadAt(ppm.data + off_t(y) * in.size(), in.data(), in.size()) != ssize_t(in.size()))
            return Y_ILLEGAL_DATA;
        for (uint32 x = 0; x < ppm.width; x++) {
            // Reverses red, green, blue to blue, green, red and fills the fourth byte with 255.
            out[x * 4 + 0] = in[x * 3 + 2];
            out[x * 4 + 1] = in[x * 3 + 1];
            out[x * 4 + 2] = in[x * 3 + 0];
            out[x * 4 + 3] = 255;
        }
        if (destination->Write(out.data(), out.size()) != ssize_t(out.size()))
            return Y_ERROR;
    }
    return Y_OK;
}

extern "C" __attribute__((visibility("default"))) status_t GetConfigMessage(YMessage*)
{
    return Y_OK;
}
