#pragma once
// The style of a run of text in the styled text engine: a font, a colour and
// a tag the engine carries along without interpreting it.

#include <GraphicsDefs.h>
#include <ground/Types.h>

class YFont;

// The engine's font description: what the run array exchanges and what a style
// record measures. It holds the face, size and shear the style modes change,
// and the font's vertical metrics at that size. Exactly 48 bytes, the size of
// a font entry in a run array.
struct STFont {
    uint16 familyId = 0;     // the platform's family id + 1; 0 = the fixed-width font
    uint16 styleId = 0;      // the platform's style id (with a family id)
    float size = 12.0f;
    float shear = 90.0f;
    float rotation = 0.0f;
    uint8 spacing = 0;       // 0 char, 1 string, 2 bitmap, 3 fixed
    uint8 encoding = 0;      // 0 = UTF-8
    uint16 face = 0;
    uint32 flags = 0;
    float ascent = 0;        // metrics at this size, in pixels
    float descent = 0;
    float leading = 0;
    uint8 reserved[12] = {};

    // The platform's fixed-width font at a size, with bitmap spacing.
    static STFont Fixed(float size);
    // Changes the size and takes the metrics of the font at that size.
    void SetSize(float newSize);

    // The platform font this describes, and back.
    YFont ToFont() const;
    static STFont FromFont(const YFont& font);
    // The family-and-style code the width cache keys by (the fixed font's
    // when no family is set).
    uint32 FamilyAndStyle() const;

    bool operator==(const STFont& other) const;
    bool operator!=(const STFont& other) const { return !(*this == other); }
};
static_assert(sizeof(STFont) == 48, "a run array entry holds a 48-byte font");

struct STStyle {
    STFont font = STFont::Fixed(12.0f);
    rgb_color color = {0, 0, 0, 255};
    int32 tag = 0;

    bool operator==(const STStyle& other) const
    {
        return tag == other.tag && color == other.color && font == other.font;
    }
    bool operator!=(const STStyle& other) const { return !(*this == other); }
};

// Which parts of a style to apply (a bit mask).
enum : uint32 {
    ST_FONT_FAMILY_AND_STYLE = 0x1,
    ST_FONT_SIZE = 0x2,
    ST_FONT_SHEAR = 0x4,
    ST_FONT_COLOR = 0x10,
    ST_FONT_TAG = 0x20,
    ST_FONT_ADD_SIZE = 0x10000, // with ST_FONT_SIZE: add to the current size
    ST_FONT_ALL = 0x3f,
};

// Applies the parts of `from` that `mode` names to `to`.
void ApplyStyle(STStyle& to, const STStyle& from, uint32 mode);

// A shared style: one per distinct style in use, counted by its runs.
struct STStyleRecord {
    int32 refCount = 0;
    float ascent = 0;
    float descent = 0;   // descent plus leading, each rounded up
    STStyle style;
};

struct STRun {
    int32 offset = 0;
    int32 styleIndex = 0;
};

// The exchange format for styled text: a count and that many 60-byte entries.
struct STRunArrayEntry {
    int32 offset;
    STFont font;
    rgb_color color;
    int32 tag;
};
static_assert(sizeof(STRunArrayEntry) == 60, "run array entries are 60 bytes");

struct STRunArray {
    int32 count;
    STRunArrayEntry runs[1];

    static size_t SizeFor(int32 count) { return 4 + 60 * size_t(count > 0 ? count : 0); }
    // malloc'ed, count entries, zeroed; the caller frees it with free().
    static STRunArray* Allocate(int32 count);
    // A copy of outside run array bytes for a text of textLength bytes, its
    // fonts rebuilt from family, style and size; nullptr (the null style)
    // when the bytes came from another team or their count or offsets are
    // out of range. malloc'ed; the caller frees it.
    static STRunArray* CopyChecked(const void* data, ssize_t size, int32 textLength, bool fromOtherTeam);
};
