/*
 * Walks the records of a browse-data block one after another and answers with the first that
 * carries the wanted name and counts for this file. Reader is the cursor: its reads compare with
 * the remaining size before they touch a byte, and a read that fails makes FindInBrowseData leave
 * its loop without a match. The walk has no record length to go by, so the fields are taken in
 * order, even those of a record that cannot match, to reach the next one.
 */
#include "FindInBrowseData.h"

#include "Demangler.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

constexpr uint32 kMagic = 0x7EABBAE7;

class Reader {
public:
    Reader(const uint8* data, size_t size) : fData(data), fSize(size) {}
    bool Skip(size_t n)
    {
        // Written as a subtraction because fSize - fAt cannot wrap while fAt stays within fSize,
        // whereas fAt + n could for a large n.
        if (n > fSize - fAt)
            return false;
        fAt += n;
        return true;
    }
    bool U8(uint8* v)
    {
        if (fAt + 1 > fSize)
            return false;
        *v = fData[fAt++];
        return true;
    }
    bool I16(int16* v)
    {
        if (fAt + 2 > fSize)
            return false;
        std::memcpy(v, fData + fAt, 2);
        fAt += 2;
        return true;
    }
    bool I32(int32* v)
    {
        if (fAt + 4 > fSize)
            return false;
        std::memcpy(v, fData + fAt, 4);
        fAt += 4;
        return true;
    }
    // int16 length L; L > 0: L bytes and a NUL; -1: an int32 index; else empty.
    bool String(std::string* out, size_t limit)
    {
        out->clear();
        int16 length;
        if (!I16(&length))
            return false;
        if (length == -1) {
            int32 index;
            return I32(&index);
        }
        if (length <= 0)
            return true;
        if (size_t(length) + 1 > fSize - fAt)
            return false;
        // At most limit bytes are kept, but the cursor passes the whole text and its NUL: a length
        // of 5 takes 2 + 5 + 1 = 8 bytes.
        out->assign(reinterpret_cast<const char*>(fData + fAt), std::min<size_t>(size_t(length), limit));
        fAt += size_t(length) + 1;
        return true;
    }
    void Seek(size_t at) { fAt = at; }

private:
    const uint8* fData;
    size_t fSize;
    size_t fAt = 0;
};

}  // namespace

bool FindInBrowseData(const void* data, size_t size, const char* name, bool ownFile, int32* offset,
    bool* definition)
{
    *offset = -1;
    // The first record starts at byte 76, so this also covers the header fields copied out below.
    if (data == nullptr || size < 76)
        return false;
    const uint8* bytes = static_cast<const uint8*>(data);
    uint32 magic;
    int32 version;
    int16 tableCount;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&version, bytes + 4, 4);
    std::memcpy(&tableCount, bytes + 10, 2);
    if (magic != kMagic || version != 2 || tableCount != 0)
        return false;
    Reader reader(bytes, size);
    reader.Seek(76);
    for (;;) {
        uint8 kind;
        if (!reader.U8(&kind) || kind == 0xFF)
            break;
        int16 language;
        int32 at;
        std::string recordName, mangled;
        // With the kind byte, 17 fixed bytes come before the two strings: 1 + 2 skipped + 2 + 4 +
        // 8 skipped.
        if (!reader.Skip(2) || !reader.I16(&language) || !reader.I32(&at) || !reader.Skip(8)
            || !reader.String(&recordName, 255) || !reader.String(&mangled, 2047))
            break;
        bool matches = false;
        if (language == 1) {
            matches = strcasecmp(recordName.c_str(), name) == 0;
            if (!matches && !mangled.empty()) {
                char demangled[2048];
                DemangleSymbol(mangled.c_str(), demangled, sizeof demangled);
                matches = strcasecmp(demangled, name) == 0;
            }
        }
        int32 flags = 0;
        bool counts = false;
        bool isDefinition = false;
        // The kind decides what follows the strings: eight bytes for 0, four for 1, none for 6.
        // After another kind the next record's place is unknown, so the walk ends there.
        if (kind == 0) {
            if (!reader.I32(&flags) || !reader.Skip(4))
                break;
            counts = ownFile || (flags & 2) == 0;
            isDefinition = true;
        } else if (kind == 1) {
            if (!reader.I32(&flags))
                break;
            counts = ownFile || (flags & 2) == 0;
        } else if (kind == 6) {
            counts = ownFile;
        } else {
            *offset = -1;
            return false;
        }
        if (matches && counts) {
            *offset = at;
            *definition = isDefinition;
            return true;
        }
    }
    *offset = -1;
    return false;
}
