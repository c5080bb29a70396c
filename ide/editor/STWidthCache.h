#pragma once
// STWidthCache: the process-wide cache of character widths every styled
// text engine measures through. Per font (family-and-style code and size)
// an open-addressing table maps a character (its UTF-8 bytes packed into a
// uint32, first byte lowest) to its escapement for a font of size 1, so
// that no character's width is asked of the font twice. Guarded by the
// lock "widthslock": engines in every window thread share it.

#include "STStyle.h"
#include "STStyleBuffer.h"

#include "YLocker.h"

#include <ground/Types.h>

class STTextBuffer;

class STWidthCache {
public:
    static STWidthCache* Shared();

    // Width in pixels of length bytes from offset of the text; tabs have no
    // width here.
    float StringWidth(STTextBuffer& text, int32 offset, int32 length, const STFont& font);
    float StringWidth(const char* bytes, int32 length, const STFont& font);

    // For tests: the table size and entry count of the font's entry (0, 0
    // when the font has none yet).
    void GetTableInfo(const STFont& font, int32* tableSize, int32* entries);

    ~STWidthCache();

private:
    struct Slot {
        uint32 code;
        float escapement;
    };
    struct FontEntry {
        uint32 familyAndStyle;
        float size;
        int32 entryCount;
        int32 tableSize;
        Slot* table;
    };

    STWidthCache();
    FontEntry* EntryFor(const STFont& font, bool create);
    float Escapement(FontEntry* entry, uint32 code, const char* bytes, int32 count, const STFont& font);
    static void Grow(FontEntry* entry);

    YLocker fLock;
    STSupportBuffer<FontEntry> fFonts;
};
