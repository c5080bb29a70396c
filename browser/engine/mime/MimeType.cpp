/*
 * Names a resource's content type from its first bytes, its file name or, failing both, whether
 * the bytes look like text. MatchMime walks one shared table in row order, first comparing magic
 * and then extensions, and the first row that fits wins, so row order is part of the behaviour.
 * The plain text and generic types stand outside that list and serve as fallbacks.
 * NormalizeMimeType is separate and works on type names alone.
 */
#include "mime/MimeType.h"

#include <cstring>
#include <mutex>
#include <strings.h>

#include "base/Debug.h"
#include "base/Utils.h"

MimeType::MimeType(const char* type, const char* description, const char* extension, const void* magic,
    int32_t magicLength, int32_t magicOffset)
    : fType(type), fDescription(description), fExtension(extension), fMagicLength(magicLength),
      fMagicOffset(magicOffset)
{
    // Lengths above the 8-byte array are cut, so a longer signature would be compared by its first
    // 8 bytes only.
    if (fMagicLength > int32_t(sizeof(fMagic)))
        fMagicLength = int32_t(sizeof(fMagic));
    // A row without magic ends with length 0, which MatchMagic treats as no match rather than as a
    // match with everything.
    if (magic && fMagicLength > 0)
        memcpy(fMagic, magic, size_t(fMagicLength));
    else
        fMagicLength = 0;
}

bool MimeType::MatchExtension(const char* extension) const
{
    // A substring test, so .htm also accepts .html and .tif accepts .tiff. It is case-sensitive;
    // MatchMime lowers the name first.
    return extension && fExtension.Length() > 0 && strstr(extension, fExtension.mStr) != nullptr;
}

bool MimeType::MatchMagic(const void* data, int32_t length) const
{
    // The data must reach the end of the signature: the tar row needs 257 + 5 = 262 bytes.
    if (fMagicLength == 0 || !data || length < fMagicOffset + fMagicLength)
        return false;
    return memcmp(static_cast<const uint8_t*>(data) + fMagicOffset, fMagic, size_t(fMagicLength)) == 0;
}

namespace {

struct Row {
    const char* type;
    const char* description;
    const char* extension;
    const char* magic;
    int32_t magicLength;
    int32_t offset;
};

// Lengths are explicit because a signature may hold a zero byte, as the first TIFF row does. Keep
// .zip ahead of .z: the extension .zip contains .z, and the first match wins.
const Row kRows[] = {
    {"image/gif", "GIF Image", ".gif", "GIF8", 4, 0},
    {"image/jpeg", "JPEG Image", ".jpg", "\xFF\xD8\xFF\xE0", 4, 0},
    {"image/png", "PNG Image", ".png", "\x89PNG", 4, 0},
    {"image/tiff", "TIFF Image", ".tif", "MM\x00\x2A", 4, 0},
    {"image/tiff", "TIFF Image", ".tif", "II\x2A", 3, 0},
    {"text/html", "HTML File", ".htm", "<", 1, 0},
    {"video/quicktime", "QuickTime Movie", ".mov", "mdat", 4, 4},
    {"video/quicktime", "QuickTime Movie", ".mov", "moov", 4, 4},
    {"video/x-msvideo", "Microsoft Movie", ".avi", "AVI ", 4, 8},
    {"video/mpeg", "MPEG System Movie", ".mpg", "\x01\xBA", 2, 2},
    {"video/mpeg", "MPEG Movie", ".mpg", "\x01\xB3", 2, 2},
    {"audio/x-wav", "WAVE Sound File", ".wav", "WAVE", 4, 8},
    {"application/x-postscript", "Postscript File", ".ps", "%!", 2, 0},
    {"application/x-pdf", "PDF File", ".pdf", "%PDF", 4, 0},
    {"application/x-tar", "Tar Archive", ".tar", "ustar", 5, 257},
    {"application/x-mac-binhex40", "Macintosh Binhex File", ".hqx", nullptr, 0, 0},
    {"application/x-macbinary", "Macintosh File", ".bin", nullptr, 0, 0},
    {"application/zip", "Zip File", ".zip", "PK", 2, 0},
    {"application/x-gzip", "GZip File", ".gz", "\x1F\x8B", 2, 0},
    {"application/x-compress", "Compress File", ".z", "\x1F\x9D", 2, 0},
};

struct MimeTable {
    CLinkedList list;
    MimeType text{"text/plain", "Text File", ".txt", nullptr, 0, 0};
    MimeType generic{"application/octet-stream", "Generic File", ".dat", nullptr, 0, 0};

    MimeTable()
    {
        for (const Row& row : kRows)
            list.Add(new MimeType(row.type, row.description, row.extension, row.magic, row.magicLength, row.offset));
    }
};

// Built once on first use; the table is read-only afterwards, so threads may share it.
MimeTable& InitMimeTable()
{
    static MimeTable table;
    return table;
}

const struct {
    const char* received;
    const char* becomes;
} kAliases[] = {
    {"application/gzip", "application/x-gzip"},
    {"application/tar", "application/x-tar"},
    {"application/x-zip", "application/zip"},
    {"application/x-zip-compressed", "application/zip"},
};

} // namespace

const MimeType* MimeTableFirst()
{
    return static_cast<const MimeType*>(InitMimeTable().list.First());
}

const MimeType* TextMimeType()
{
    return &InitMimeTable().text;
}

const MimeType* GenericMimeType()
{
    return &InitMimeTable().generic;
}

bool IsTextData(const void* data, int32_t length)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    // No data counts as text, so MatchMime gives text/plain, not the generic type, when there are
    // no bytes and the name is unknown.
    if (!bytes || length <= 0)
        return true;
    if (length >= 4 && memcmp(bytes, "Joy!", 4) == 0)
        return false;
    int32_t n = length < 1024 ? length : 1024;
    return memchr(bytes, 0, size_t(n)) == nullptr;
}

const MimeType* MatchMime(const char* name, const void* data, int32_t length)
{
    MimeTable& table = InitMimeTable();
    if (data && length > 0) {
        for (CLinkable* node = table.list.First(); node; node = node->Next()) {
            auto* row = static_cast<const MimeType*>(node);
            if (row->MatchMagic(data, length))
                return row;
        }
    }
    if (name) {
        CString lower(name);
        lower.ToLower();
        // The search starts at the last dot, and whatever follows the extension is tolerated:
        // pic.GIF?x=1 becomes .gif?x=1 and still matches .gif.
        if (const char* dot = lower.mStr ? strrchr(lower.mStr, '.') : nullptr) {
            for (CLinkable* node = table.list.First(); node; node = node->Next()) {
                auto* row = static_cast<const MimeType*>(node);
                if (row->MatchExtension(dot))
                    return row;
            }
        }
    }
    if (IsTextData(data, length))
        return &table.text;
    DebugTrace("MatchMime Failed for '%s", name ? name : "");
    return &table.generic;
}

// Returns either the caller's own pointer or a string literal from kAliases, so there is nothing
// to free and the result may live only as long as the argument.
const char* NormalizeMimeType(const char* type)
{
    if (!type)
        return type;
    for (const auto& alias : kAliases) {
        if (strcasecmp(type, alias.received) == 0) {
            DebugTrace("Changing MIME type %s to %s", type, alias.becomes);
            return alias.becomes;
        }
    }
    return type;
}
