#pragma once
// Fonts: a family and style of an installed font (found through fontconfig,
// drawn through FreeType), a size in points (one point = one pixel on
// screen), shear, rotation, spacing mode, encoding, face and flags.
//
// Escapements are per-character advances in ems (multiply by the size for
// pixels); StringWidth is always the sum of a string's escapements times the
// size. The platform's plain, bold and fixed fonts are DejaVu Sans 10,
// DejaVu Sans Bold 12 and DejaVu Sans Mono 12 unless the standard font
// settings say otherwise. YFont objects are plain values and thread-safe to
// use from any thread; the shared face and glyph caches are locked inside.

#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <atomic>
#include <string>

class YMessage;

enum { Y_FONT_FAMILY_LENGTH = 63, Y_FONT_STYLE_LENGTH = 63 };
typedef char font_family[Y_FONT_FAMILY_LENGTH + 1];
typedef char font_style[Y_FONT_STYLE_LENGTH + 1];

struct font_height {
    float ascent;
    float descent;
    float leading;
};

struct escapement_delta {
    float nonspace;   // added to every character but spaces, in pixels
    float space;      // added to every space, in pixels
};

enum : uint8 {
    Y_CHAR_SPACING = 0,     // fractional advances, as designed
    Y_STRING_SPACING = 1,   // fractional advances; glyphs placed on whole pixels
    Y_BITMAP_SPACING = 2,   // every advance rounded to whole pixels at the size
    Y_FIXED_SPACING = 3,    // every character as wide as the font's digits
};

enum : uint8 {
    Y_UNICODE_UTF8 = 0,
    Y_ISO_8859_1 = 1,
    Y_ISO_8859_2 = 2,
    Y_ISO_8859_3 = 3,
    Y_ISO_8859_4 = 4,
    Y_ISO_8859_5 = 5,
    Y_ISO_8859_6 = 6,
    Y_ISO_8859_7 = 7,
    Y_ISO_8859_8 = 8,
    Y_ISO_8859_9 = 9,
    Y_ISO_8859_10 = 10,
    Y_MACINTOSH_ROMAN = 11,
};

enum : uint32 {
    Y_TRUNCATE_END = 0,
    Y_TRUNCATE_BEGINNING = 1,
    Y_TRUNCATE_MIDDLE = 2,
    Y_TRUNCATE_SMART = 3,
};

// Faces.
enum : uint16 {
    Y_ITALIC_FACE = 0x0001,
    Y_UNDERSCORE_FACE = 0x0002,
    Y_NEGATIVE_FACE = 0x0004,
    Y_OUTLINED_FACE = 0x0008,
    Y_STRIKEOUT_FACE = 0x0010,
    Y_BOLD_FACE = 0x0020,
    Y_REGULAR_FACE = 0x0040,
};

// Font flags.
enum : uint32 {
    Y_DISABLE_ANTIALIASING = 0x00000001,
    Y_FORCE_ANTIALIASING = 0x00000002,
};

// Family and style flags.
enum : uint32 {
    Y_IS_FIXED = 0x00000001,
    Y_HAS_TUNED_FONT = 0x00000002,
};

enum font_direction { Y_FONT_LEFT_TO_RIGHT = 0, Y_FONT_RIGHT_TO_LEFT = 1 };

// What a YFont setter changes (for views and pictures that copy fonts).
enum : uint32 {
    Y_FONT_FAMILY_AND_STYLE = 0x0001,
    Y_FONT_SIZE = 0x0002,
    Y_FONT_SHEAR = 0x0004,
    Y_FONT_ROTATION = 0x0008,
    Y_FONT_SPACING = 0x0010,
    Y_FONT_ENCODING = 0x0020,
    Y_FONT_FACE = 0x0040,
    Y_FONT_FLAGS = 0x0080,
    Y_FONT_ALL = 0x00FF,
};

class YFont {
public:
    YFont();   // the plain font
    YFont(const YFont& font);
    explicit YFont(const YFont* font);
    YFont& operator=(const YFont& font);

    // Y_NAME_NOT_FOUND (font unchanged) when no installed or mapped family
    // has that name or the family has no such style. A null style picks the
    // family's regular style.
    status_t SetFamilyAndStyle(const char* family, const char* style);
    // The platform's family-and-style code: family index << 16 | style index.
    void SetFamilyAndStyle(uint32 code);
    status_t SetFamilyAndFace(const char* family, uint16 face);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;
    uint32 FamilyAndStyle() const;

    void SetSize(float size);   // clamped to 1 .. 10000
    float Size() const;
    void SetShear(float shear);   // degrees, 45 .. 135, 90 upright
    float Shear() const { return fShear; }
    void SetRotation(float rotation);   // degrees counter-clockwise
    float Rotation() const { return fRotation; }
    void SetSpacing(uint8 spacing);
    uint8 Spacing() const { return fSpacing; }
    void SetEncoding(uint8 encoding);
    uint8 Encoding() const { return fEncoding; }
    // Picks the family's style for the face (bold, italic, regular).
    void SetFace(uint16 face);
    uint16 Face() const;
    void SetFlags(uint32 flags) { fFlags = flags; }
    uint32 Flags() const { return fFlags; }
    font_direction Direction() const { return Y_FONT_LEFT_TO_RIGHT; }
    bool IsFixed() const;

    void GetHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
        float widths[]) const;
    // One escapement per character (not per byte) of the first numChars
    // characters of `chars`, in ems.
    void GetEscapements(const char chars[], int32 numChars, float escapements[]) const;
    void GetEscapements(const char chars[], int32 numChars, escapement_delta* delta,
        float escapements[]) const;
    // Shortens each string to fit `width` pixels, putting an ellipsis ("…")
    // where characters were taken out. Each result buffer needs room for
    // the string's length plus 3 bytes.
    void GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
        char* out[]) const;
    void GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
        std::string out[]) const;
    void TruncateString(std::string* string, uint32 mode, float width) const;
    // The union of every glyph's box, in ems, relative to the origin.
    YRect BoundingBox() const;
    // Whether every character of the string has a glyph in this font.
    bool HasGlyphs(const char* string, int32 length, bool* hasGlyph) const;

    bool operator==(const YFont& other) const;
    bool operator!=(const YFont& other) const { return !(*this == other); }
    void PrintToStream() const;

    // Stores the font as "_family", "_style" (strings), "_size", "_shear",
    // "_rotation" (floats), "_spacing", "_encoding" (int8), "_face" (int16)
    // and "_flags" (int32) into `into`, under `prefix` when given.
    status_t Archive(YMessage* into, const char* prefix = "") const;
    status_t Unarchive(const YMessage* from, const char* prefix = "");

    // Internal: the index of the face in the font registry.
    int32 FaceIndex() const;

private:
    friend struct YFontStandard;
    explicit YFont(int32 standardFont);
    void Resolve() const;
    // The family named, or the font's own for none; -1 when there is no such.
    int32 FamilyFor(const char* family) const;

    // -1: not resolved yet (see fStandard). Atomic because the standard
    // fonts are shared by every thread and resolve on first use.
    mutable std::atomic<int32> fFamilyID{-1};
    mutable std::atomic<int32> fStyleID{-1};
    int32 fStandard = 0;            // standard font the unresolved font starts as
    mutable std::atomic<float> fSize{10};   // a standard font takes its size on first use
    float fShear = 90;
    float fRotation = 0;
    uint8 fSpacing = Y_BITMAP_SPACING;
    uint8 fEncoding = Y_UNICODE_UTF8;
    uint32 fFlags = 0;
};

extern const YFont* yeb_plain_font;
extern const YFont* yeb_bold_font;
extern const YFont* yeb_fixed_font;

int32 count_font_families();
status_t get_font_family(int32 index, font_family* name, uint32* flags = nullptr);
int32 count_font_styles(const char* family);
status_t get_font_style(const char* family, int32 index, font_style* name,
    uint32* flags = nullptr);
status_t get_font_style(const char* family, int32 index, font_style* name, uint16* face,
    uint32* flags);
// Rescans the installed fonts; true when the list changed. With checkOnly
// the lists are left as they are.
bool update_font_families(bool checkOnly);

// Font cache settings: Y_SCREEN_FONT_CACHE and Y_PRINTING_FONT_CACHE.
enum : uint32 {
    Y_SCREEN_FONT_CACHE = 5,
    Y_PRINTING_FONT_CACHE = 6,
    Y_DEFAULT_FONT_CACHE_SIZE = 256 * 1024,
};
struct font_cache_info {
    int32 sheared_font_penalty;
    int32 rotated_font_penalty;
    float oversize_threshold;
    int32 oversize_penalty;
    int32 cache_size;   // bytes
    float spacing_size_threshold;
};
// Y_BAD_VALUE for another id or a null record.
status_t get_font_cache_info(uint32 id, void* set);
status_t set_font_cache_info(uint32 id, void* set);
// Writes the caches' settings (flags are ignored beyond being accepted).
void _save_font_cache_state_(int32 flags);

// Standard fonts: 0 plain, 1 bold, 2 fixed; id - 100 reads the factory
// default of font id. Families and styles hold at most 63 bytes.
status_t _get_standard_font_setting_(int32 id, font_family family, font_style style,
    float* size);
status_t _set_standard_font_setting_(int32 id, const char* family, const char* style,
    float size);
