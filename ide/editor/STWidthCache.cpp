/*
 * Measures UTF-8 strings by adding up the escapement of each character times the font size, with
 * tabs counting as nothing. A string first tries the calling thread's ASCII tables, which need no
 * lock. If a character is missing there, the whole string is measured again under the lock from a
 * shared hash table for its family, style and size, and the font itself is asked only for
 * characters that table lacks. ASCII results are then copied back to the thread's table.
 */
#include "STWidthCache.h"

#include "STTextBuffer.h"
#include "TextRoutines.h"

#include "Font.h"

#include <algorithm>
#include <cstring>

namespace {

// Marks a free slot. The byte 0xFF does not occur in valid UTF-8, so no valid character packs to
// this code.
constexpr uint32 kEmptySlot = 0xFFFFFFFF;
// Table sizes must be powers of two, because the slot index is taken by masking with the size
// minus 1; Grow keeps this by doubling.
constexpr int32 kFirstTableSize = 128;

uint32 Hash(uint32 c)
{
    // For 'A' (65) this is 1 ^ 0 ^ 520 = 521, which is slot 9 in a table of 128.
    return ((c >> 6) - (c >> 24) * 22) ^ ((c >> 24) * 3 + (c >> 15)) ^ (c << 3);
}

// Layout measures every word: the escapements of the ASCII characters a
// thread has measured in a font are kept beside the shared cache for that
// thread, so that a word of them is measured without the lock. They are
// copies of the shared cache's (which measured them), so the widths are the
// same to the last bit.
struct AsciiEscapements {
    uint32 familyAndStyle = 0;
    // A negative size matches no font sized through SetSize, so an unused table is never found by
    // mistake.
    float size = -1;
    float escapement[128] = {};
    bool known[128] = {};
};
constexpr int32 kAsciiFonts = 4;
thread_local AsciiEscapements tAscii[kAsciiFonts];
thread_local int32 tAsciiNext = 0;

AsciiEscapements* AsciiFor(uint32 familyAndStyle, float size, bool create)
{
    for (AsciiEscapements& table : tAscii) {
        if (table.familyAndStyle == familyAndStyle && table.size == size)
            return &table;
    }
    if (!create)
        return nullptr;
    // The tables are reused in turn, so a fifth font replaces the one added first. Clearing the
    // table also clears its known flags, which keeps the old font's widths from being used for the
    // new one.
    AsciiEscapements& table = tAscii[tAsciiNext];
    tAsciiNext = (tAsciiNext + 1) % kAsciiFonts;
    table = AsciiEscapements{};
    table.familyAndStyle = familyAndStyle;
    table.size = size;
    return &table;
}

} // namespace

STWidthCache* STWidthCache::Shared()
{
    static STWidthCache cache;
    return &cache;
}

STWidthCache::STWidthCache() : fLock("widthslock"), fFonts(16, 0)
{
}

STWidthCache::~STWidthCache()
{
    for (int32 i = 0; i < fFonts.CountItems(); ++i)
        delete[] fFonts[i].table;
}

// Call this with the lock held. The returned pointer holds only until another font is added, since
// that may move the array.
STWidthCache::FontEntry* STWidthCache::EntryFor(const STFont& font, bool create)
{
    uint32 code = font.FamilyAndStyle();
    for (int32 i = 0; i < fFonts.CountItems(); ++i) {
        if (fFonts[i].familyAndStyle == code && fFonts[i].size == font.size)
            return &fFonts[i];
    }
    if (!create)
        return nullptr;
    FontEntry entry;
    entry.familyAndStyle = code;
    entry.size = font.size;
    entry.entryCount = 0;
    entry.tableSize = kFirstTableSize;
    entry.table = new Slot[kFirstTableSize];
    for (int32 i = 0; i < kFirstTableSize; ++i)
        entry.table[i] = Slot{kEmptySlot, 0};
    fFonts.InsertItem(entry, fFonts.CountItems());
    return &fFonts[fFonts.CountItems() - 1];
}

void STWidthCache::Grow(FontEntry* entry)
{
    int32 size = entry->tableSize * 2;
    Slot* table = new Slot[size];
    for (int32 i = 0; i < size; ++i)
        table[i] = Slot{kEmptySlot, 0};
    int32 count = 0;
    for (int32 i = 0; i < entry->tableSize; ++i) {
        const Slot& slot = entry->table[i];
        if (slot.code == kEmptySlot)
            continue;
        // The mask has changed with the size, so each character gets a new place instead of being
        // copied to its old index.
        uint32 index = Hash(slot.code) & uint32(size - 1);
        while (table[index].code != kEmptySlot)
            index = (index + 1) & uint32(size - 1);
        table[index] = slot;
        ++count;
    }
    delete[] entry->table;
    entry->table = table;
    entry->tableSize = size;
    entry->entryCount = count;
}

float STWidthCache::Escapement(FontEntry* entry, uint32 code, const char* bytes, int32 count,
    const STFont& font)
{
    uint32 mask = uint32(entry->tableSize - 1);
    uint32 index = Hash(code) & mask;
    // Probes slot after slot. The loop ends because the table is kept less than 70% full, and a
    // miss stops on the free slot where the new character is stored.
    while (entry->table[index].code != kEmptySlot) {
        if (entry->table[index].code == code)
            return entry->table[index].escapement;
        index = (index + 1) & mask;
    }
    // A miss: the font measures the one character.
    char character[5] = {};
    std::memcpy(character, bytes, size_t(count));
    float escapement = 0;
    font.ToFont().GetEscapements(character, 1, &escapement);
    entry->table[index] = Slot{code, escapement};
    ++entry->entryCount;
    // A table of 128 slots grows on its 90th entry, as 89 / 128 is about 0.695 and 90 / 128 about
    // 0.703.
    if (float(entry->entryCount) / float(entry->tableSize) >= 0.7f)
        Grow(entry);
    return escapement;
}

float STWidthCache::StringWidth(const char* bytes, int32 length, const STFont& font)
{
    if (length < 1)
        return 0;
    uint32 familyAndStyle = font.FamilyAndStyle();
    if (AsciiEscapements* ascii = AsciiFor(familyAndStyle, font.size, false)) {
        float width = 0;
        int32 i = 0;
        for (; i < length; ++i) {
            uint8 c = uint8(bytes[i]);
            if (c == '\t')
                continue;
            // One unknown character drops the partial sum, and the locked path below starts again
            // from the first byte.
            if (c >= 128 || !ascii->known[c])
                break;
            width += ascii->escapement[c] * font.size;
        }
        if (i == length)
            return width;
    }
    AsciiEscapements* ascii = AsciiFor(familyAndStyle, font.size, true);
    fLock.Lock();
    FontEntry* entry = EntryFor(font, true);
    float width = 0;
    int32 i = 0;
    while (i < length) {
        uint8 lead = uint8(bytes[i]);
        int32 n = Utf8SequenceLength(reinterpret_cast<const uint8*>(bytes + i), length - i);
        if (lead == '\t') {
            i += 1;
            continue;
        }
        uint32 code = 0;
        // Packs the bytes with the first one lowest: C3 A9 becomes 0xA9C3, and an ASCII character
        // is its own code.
        for (int32 k = 0; k < n; ++k)
            code |= uint32(uint8(bytes[i + k])) << (8 * k);
        float escapement = Escapement(entry, code, bytes + i, n, font);
        if (lead < 128) {
            ascii->escapement[lead] = escapement;
            ascii->known[lead] = true;
        }
        // Escapements are relative to the size: 0.5 at size 12 adds 6 pixels.
        width += escapement * font.size;
        i += n;
    }
    fLock.Unlock();
    return width;
}

float STWidthCache::StringWidth(STTextBuffer& text, int32 offset, int32 length, const STFont& font)
{
    if (length < 1)
        return 0;
    // The bytes may lie in the text's scratch buffer, so they are measured at once and the pointer
    // isn't kept.
    return StringWidth(text.GetString(offset, length), length, font);
}

void STWidthCache::GetTableInfo(const STFont& font, int32* tableSize, int32* entries)
{
    fLock.Lock();
    // Looks up without creating, so asking about a font not yet measured reports 0 and 0 and adds
    // no entry.
    FontEntry* entry = EntryFor(font, false);
    *tableSize = entry != nullptr ? entry->tableSize : 0;
    *entries = entry != nullptr ? entry->entryCount : 0;
    fLock.Unlock();
}
