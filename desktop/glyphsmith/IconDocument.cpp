/*
 * Moves icons between a file's attributes and an in-memory list of records, each pairing a 32x32
 * and a 16x16 bitmap. The list starts with one default record and RemoveAt refuses index 0, so
 * Read can fill that record without testing for it. Read collects pixels in scratch bitmaps and
 * touches a record once both sizes have arrived. Attributes it cannot turn into a record go into
 * fUnreadable, which RemoveTypeIcons consults when Write clears the old type icons, so the set has
 * to be filled before the file is written.
 */
#include "IconDocument.h"

#include "AppFileInfo.h"
#include "File.h"
#include "Node.h"
#include "YUTF8.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace {

// What follows the prefix is the type passed to GetIconForType: "VERDAN:L:text/plain" gives
// "text/plain".
constexpr const char* kLargePrefix = "VERDAN:L:";

// Both the reading and the removing loop skip these two names, so the file's own icon is not taken
// for a type icon.
bool is_standard_icon(const char* name)
{
    return strcmp(name, Y_LARGE_ICON_ATTR) == 0 || strcmp(name, Y_MINI_ICON_ATTR) == 0;
}

void set_name(IconRecord* record, const char* name)
{
    // A longer name is truncated to 255 bytes plus the terminator. Going through "%s" keeps a
    // percent sign in a name from acting as a format.
    snprintf(record->name, sizeof record->name, "%s", name);
}

// The longest start of `name` of at most `limit` bytes that ends on a
// character boundary.
std::string cut_name(const char* name, size_t limit)
{
    return std::string(name, utf8_cut_length(name, strlen(name), limit));
}

}   // namespace

std::unique_ptr<YBitmap> make_icon_bitmap(int16 size, bool acceptsViews)
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, size - 1, size - 1), Y_CMAP8, acceptsViews);
    // BitsLength rather than size * size, so that any row padding is cleared too.
    memset(bitmap->Bits(), Y_TRANSPARENT_8_BIT, size_t(bitmap->BitsLength()));
    return bitmap;
}

IconRecord::IconRecord() : large(make_icon_bitmap(32)), mini(make_icon_bitmap(16)) {}

void IconDocument::DefaultPicture(int16 size, uint8* bits)
{
    // A sheet of paper with its top right corner folded down, and three
    // lines of writing. Rows of 32 and 16 bytes are not padded.
    constexpr uint8 kBlack = 0, kPaper = 63, kShade = 24, kInk = 17;
    memset(bits, Y_TRANSPARENT_8_BIT, size_t(size) * size);
    // For size 32 the sheet spans x 4 to 27 and y 2 to 29, with fold 8 and corner 19; for size 16
    // it spans 2 to 13 and 1 to 14, with fold 4 and corner 9.
    int32 left = size / 8, right = size - 1 - size / 8, top = size / 16, bottom = size - 1 - size / 16;
    int32 fold = size / 4, corner = right - fold;
    for (int32 y = top; y <= bottom; y++)
        for (int32 x = left; x <= right; x++) {
            // The cut runs one pixel right for each row down. At size 32 it starts at x 19 in row
            // 2 and meets the right edge, x 27, in row 10. Skipped pixels keep the transparent
            // fill.
            int32 past = (x - corner) - (y - top);   // > 0 in the torn-off corner
            if (past > 0)
                continue;
            bool edge = x == left || x == right || y == top || y == bottom || past == 0;
            bool flap = x >= corner && y <= top + fold;
            bool flapEdge = flap && (x == corner || y == top + fold);
            bits[y * size + x] = edge || flapEdge ? kBlack : flap ? kShade : kPaper;
        }
    // At size 32 the lines fall on rows 14, 18 and 22 and run from x 6 to 25; the third stops at
    // 20, as 32 / 6 is 5.
    for (int32 line = 1; line <= 3; line++) {
        int32 y = top + fold + line * (size / 8);
        if (y >= bottom - 1)
            break;
        for (int32 x = left + 2; x <= right - 2 - (line == 3 ? size / 6 : 0); x++)
            bits[y * size + x] = kInk;
    }
}

IconDocument::IconDocument()
{
    auto record = std::make_unique<IconRecord>();
    record->typeIndex = 0;
    DefaultPicture(32, record->Bits(32));
    DefaultPicture(16, record->Bits(16));
    fRecords.push_back(std::move(record));
}

IconRecord* IconDocument::RecordAt(int32 index) const
{
    return index >= 0 && index < CountRecords() ? fRecords[size_t(index)].get() : nullptr;
}

// Records are allocated singly, so growing the list does not move them and earlier RecordAt
// pointers stay valid until their record is removed.
IconRecord* IconDocument::AppendTransparent()
{
    if (CountRecords() >= kMaxRecords)
        return nullptr;
    fRecords.push_back(std::make_unique<IconRecord>());
    return fRecords.back().get();
}

// Later records move down by one, so an index held for any of them has to be adjusted by the
// caller.
bool IconDocument::RemoveAt(int32 index)
{
    if (index <= 0 || index >= CountRecords())
        return false;
    fRecords.erase(fRecords.begin() + index);
    return true;
}

// Takes ownership of the bitmap, which is therefore destroyed on refusal as well as on success.
bool IconDocument::ReplaceIcon(int32 index, std::unique_ptr<YBitmap> icon)
{
    IconRecord* record = RecordAt(index);
    if (record == nullptr || icon == nullptr || !icon->IsValid() || icon->ColorSpace() != Y_CMAP8)
        return false;
    // The old bitmap of this size is freed here, so pointers from an earlier Icon or Bits call for
    // it become invalid. The other size is left alone.
    if (icon->Width() == 32 && icon->Height() == 32)
        record->large = make_icon_bitmap(32);
    else if (icon->Width() == 16 && icon->Height() == 16)
        record->mini = make_icon_bitmap(16);
    else
        return false;
    // Copied row by row: the dropped bitmap may pad its rows differently.
    YBitmap* target = record->Icon(int16(icon->Width()));
    for (int32 y = 0; y < icon->Height(); y++)
        memcpy(target->RowAt(y), icon->RowAt(y), size_t(icon->Width()));
    return true;
}

IconDocument::ReadResult IconDocument::Read(const entry_ref& ref, std::unique_ptr<YFile>* file, std::string* name)
{
    YEntry entry(&ref, false);
    if (entry.InitCheck() != Y_OK)
        return ReadResult::NoEntry;
    char leaf[Y_FILE_NAME_LENGTH] = {};
    // The name is handed over before the file is opened, so the caller has it for a NotOpened
    // result too.
    entry.GetName(leaf);
    *name = leaf;
    auto opened = std::make_unique<YFile>(&entry, Y_READ_WRITE);
    if (opened->InitCheck() != Y_OK)
        return ReadResult::NotOpened;

    // Scratch space: a read that succeeds in one size and fails in the other must not leave half
    // an icon in a record.
    std::unique_ptr<YBitmap> large = make_icon_bitmap(32), mini = make_icon_bitmap(16);
    uint8* largeBits = static_cast<uint8*>(large->Bits());
    uint8* miniBits = static_cast<uint8*>(mini->Bits());
    YAppFileInfo info(opened.get());
    char signature[Y_MIME_TYPE_LENGTH] = {};
    if (info.GetSignature(signature) != Y_OK)
        signature[0] = '\0';

    int32 next = 0;
    int32 typeIndex = 0;
    // Both sizes must be present, otherwise next stays 0 and record 0 is still free for the first
    // type icon.
    if (info.GetIcon(largeBits, Y_LARGE_ICON) == Y_OK && info.GetIcon(miniBits, Y_MINI_ICON) == Y_OK) {
        IconRecord* first = fRecords[0].get();
        memcpy(first->Bits(32), largeBits, 32 * 32);
        memcpy(first->Bits(16), miniBits, 16 * 16);
        first->typeIndex = typeIndex++;
        set_name(first, signature);
        next = 1;
    }
    // Without a standard icon the first type icon takes record 0's place
    // rather than leaving a spare transparent record at the end.
    std::vector<std::string> names;
    char attr[Y_ATTR_NAME_LENGTH];
    opened->RewindAttrs();
    while (opened->GetNextAttrName(attr) == Y_OK)
        names.push_back(attr);
    for (const std::string& attrName : names) {
        attr_info attrInfo;
        // Only the large attribute starts a record. Its mini partner is fetched by the same type,
        // so a pair of attributes yields one record and not two.
        if (is_standard_icon(attrName.c_str()) || opened->GetAttrInfo(attrName.c_str(), &attrInfo) != Y_OK
            || attrInfo.type != Y_LARGE_ICON_TYPE)
            continue;
        const char* type = attrName.compare(0, strlen(kLargePrefix), kLargePrefix) == 0
            ? attrName.c_str() + strlen(kLargePrefix) : nullptr;
        IconRecord* record = nullptr;
        // AppendTransparent is reached only after both reads succeed, so a failure adds no empty
        // record.
        if (type != nullptr && info.GetIconForType(type, largeBits, Y_LARGE_ICON) == Y_OK
            && info.GetIconForType(type, miniBits, Y_MINI_ICON) == Y_OK)
            record = next < CountRecords() ? RecordAt(next) : AppendTransparent();
        // Null has three causes: the name lacks the prefix, one size could not be read, or the
        // list is full. In each case the attribute is remembered, so type icons beyond kMaxRecords
        // also survive a save.
        if (record == nullptr) {
            // Kept as it is: the file's data are not the document's to drop.
            fUnreadable.insert(attrName);
            if (type != nullptr)
                fUnreadable.insert(std::string("VERDAN:M:") + type);
            printf("! problem occurred getting icon - %s\n", attrName.c_str());
            fflush(stdout);
            continue;
        }
        set_name(record, type);
        // Counts from 1 when the standard icon took 0, otherwise from 0.
        record->typeIndex = typeIndex++;
        memcpy(record->Bits(32), largeBits, 32 * 32);
        memcpy(record->Bits(16), miniBits, 16 * 16);
        next++;
    }
    if (next == 0)
        fRecords[0]->typeIndex = 0;
    *file = std::move(opened);
    return ReadResult::Read;
}

void IconDocument::RemoveTypeIcons(YFile* file) const
{
    // The names are listed in full first, because removing attributes during the walk could
    // disturb it.
    std::vector<std::string> names;
    char attr[Y_ATTR_NAME_LENGTH];
    file->RewindAttrs();
    while (file->GetNextAttrName(attr) == Y_OK)
        names.push_back(attr);
    for (const std::string& name : names) {
        attr_info info;
        if (is_standard_icon(name.c_str()) || fUnreadable.count(name) != 0
            || file->GetAttrInfo(name.c_str(), &info) != Y_OK)
            continue;
        if (info.type == Y_LARGE_ICON_TYPE || info.type == Y_MINI_ICON_TYPE)
            file->RemoveAttr(name.c_str());
    }
}

status_t IconDocument::Write(YFile* file)
{
    status_t result = Y_OK;
    YAppFileInfo info(file);
    RemoveTypeIcons(file);
    // An unnamed record takes the next "Untitled-" number that no other
    // record is written under: a record read back under such a name (an
    // earlier save's) would otherwise be overwritten by a new one.
    std::set<std::string> taken;
    // Names are compared as they will be written: two long names that differ only after the cut
    // end up as the same attribute.
    for (const auto& record : fRecords)
        if (record->name[0] != '\0')
            taken.insert(cut_name(record->name, kMaxWrittenName));
    int32 untitled = 1;
    for (auto& record : fRecords) {
        // With a record already called "Untitled-1", the first unnamed record becomes
        // "Untitled-2", and the search for the next one resumes at 3.
        if (record->name[0] == '\0') {
            do
                snprintf(record->name, sizeof record->name, "Untitled-%i", int(untitled++));
            while (taken.count(record->name) != 0);
            taken.insert(record->name);
        }
        std::string name = cut_name(record->name, kMaxWrittenName);
        // A failure does not stop the other records from being written.
        for (int16 size : {int16(32), int16(16)}) {
            status_t status = info.SetIconForType(name.c_str(), record->Bits(size), size == 32 ? Y_LARGE_ICON : Y_MINI_ICON);
            // Keeps the first error; later ones do not replace it.
            if (result == Y_OK && status != Y_OK)
                result = status;
        }
    }
    return result;
}
