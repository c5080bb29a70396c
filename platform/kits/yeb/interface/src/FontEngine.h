#pragma once
// The font registry and glyph cache behind YFont and the renderer: every
// installed scalable font found through fontconfig, grouped into families
// and styles, opened through FreeType on first use. One lock guards it all.
// Internal to the interface kit.

#include "Font.h"

#include <ground/Types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yeb::font {

// A rendered glyph: 8-bit coverage rows, placed relative to the pen.
struct Glyph {
    int32 left = 0;    // from the pen to the first column
    int32 top = 0;     // from the baseline up to the first row
    int32 width = 0;
    int32 height = 0;
    std::vector<uint8> coverage;   // width x height
    // The glyph blended for the last two pairs of colours that drew it in
    // copy mode on 8 bits (see Painter::BlendGlyph8); made and used under
    // the glyph lock, which the renderer holds while it draws. Their rows
    // count against the cache's limit (GlyphLock::Reserve).
    struct Blend {
        uint64 key = 0;
        bool made = false;
        std::vector<uint8> rows;
    };
    mutable Blend blends[2];
    mutable uint8 nextBlend = 0;
};

// One character of laid-out text.
struct Char {
    uint32 code;
    float escapement;   // in ems, after the spacing mode; deltas not included
    bool isSpace;
};

// The standard fonts (0 plain, 1 bold, 2 fixed) as family and style ids.
void StandardFont(int32 which, int32* family, int32* style, float* size);

int32 CountFamilies();
bool FamilyName(int32 family, std::string* name, uint32* flags);
int32 CountStyles(int32 family);
bool StyleName(int32 family, int32 style, std::string* name, uint16* face, uint32* flags);
// -1 when unknown; the family lookup also knows the names the system's
// programs ask for and maps them onto installed families.
int32 FindFamily(const char* name);
int32 FindStyle(int32 family, const char* style);
int32 StyleForFace(int32 family, uint16 face);
bool Rescan(bool checkOnly);

void Metrics(int32 family, int32 style, float size, font_height* height);
YRect BoundingBox(int32 family, int32 style);
bool IsFixed(int32 family, int32 style);

// Decodes `length` bytes (or up to `maxChars` characters, or a NUL) of text in
// `encoding` and gives each character its escapement under `font`'s spacing.
void Layout(const YFont& font, const char* text, int32 length, int32 maxChars,
    std::vector<Char>* out);
bool HasGlyph(int32 family, int32 style, uint32 code);

// A string drawn in copy mode on 8 bits, its glyphs composed once for a
// pair of colours and a pen column: each later drawing of it there is a
// masked copy of rows, not a layout and a blend of each glyph. Everything
// the pixels depend on is in the key.
struct RunKey {
    std::string_view text;
    uint64 blend;      // the painter's pair of colours (Painter::BlendKey)
    uint32 fontCode;
    int32 size64;      // the glyphs' size on the device
    int32 shear100;
    bool mono;
    uint8 spacing;
    uint8 encoding;
    float size;        // the font's own size, for the escapements
    float scale;
    float x;           // the pen's device column, as a float
    bool operator==(const RunKey& o) const;
};

struct Run {
    std::string text;   // the key's text points here
    int32 x = 0;        // device column of the first pixel
    int32 dy = 0;       // the first row, from the baseline's row
    int32 width = 0;    // a multiple of 16
    int32 columns = 0;  // of those, the glyphs' own
    int32 height = 0;
    float advance = 0;  // the pen's move, in the font's units of size
    // `height` rows of `width` palette indices then `width` mask bytes
    // (0xff where a glyph covers the pixel).
    std::vector<uint8> rows;
};

// Renders a glyph at the font's size, shear and rotation; the result lives
// in the cache until the cache is emptied, so the caller copies what it
// needs under `GlyphLock`.
class GlyphLock {
public:
    GlyphLock();
    ~GlyphLock();
    GlyphLock(const GlyphLock&) = delete;
    GlyphLock& operator=(const GlyphLock&) = delete;
    const Glyph* Get(const YFont& font, uint32 code);
    // Layout (above) under this lock; the font is resolved first (any of
    // its getters does that), since resolving a standard font takes the lock.
    void Layout(const YFont& font, const char* text, int32 length, int32 maxChars,
        std::vector<Char>* out);
    // The same for many glyphs of one font: Use it once, then Get each code.
    void Use(const YFont& font);
    // The same at another size (the font's size scaled for the device).
    void Use(const YFont& font, float size);
    const Glyph* Get(uint32 code);
    // Counts `bytes` more that `glyph` (a cached glyph being drawn) is to
    // hold, its blends, against the cache's limit: a cache they would
    // overfill is emptied as a new glyph empties it, all but `glyph`. As
    // with Get, glyphs got before are no longer valid then.
    void Reserve(const Glyph* glyph, size_t bytes);
    // Moves on whenever the glyph cache is emptied (glyphs got before are
    // then gone).
    uint64 Generation() const;
    // A composed string, or null; AddRun keeps one (runs have a budget of
    // their own, the glyph cache's size, and are dropped with the glyphs).
    const Run* FindRun(const RunKey& key);
    const Run* AddRun(const RunKey& key, Run&& run);
    // Whether a string not kept composed is worth composing: true when the
    // same key was missed a short while ago. A string drawn once (a row of
    // a long list passing by) is drawn glyph by glyph and does not push
    // the strings drawn again and again out of the runs' budget.
    bool RunRecurs(const RunKey& key);

private:
    uint32 fFontCode = 0;
    int32 fSize64 = 0;
    int32 fShear100 = 0;
    int32 fRotation100 = 0;
    bool fMono = false;
    float fShear = 90;
    float fRotation = 0;
    void* fAscii = nullptr;   // the engine's direct table for this font
};

// Limits the glyph cache (bytes); the screen font cache's size.
void SetGlyphCacheLimit(size_t bytes);
// What the cached glyphs hold now, their blends included.
size_t GlyphCacheBytes();
// How many strings are kept composed now.
size_t KeptRunCount();

// Standard font settings (see _get_standard_font_setting_).
status_t GetStandardSetting(int32 id, std::string* family, std::string* style, float* size);
status_t SetStandardSetting(int32 id, const char* family, const char* style, float size);

// Font cache settings (Y_SCREEN_FONT_CACHE, Y_PRINTING_FONT_CACHE).
status_t GetCacheInfo(uint32 id, font_cache_info* info);
status_t SetCacheInfo(uint32 id, const font_cache_info& info);

// The standard fonts and cache settings are kept in the user's settings
// folder ("font_settings", a flattened message), read when the engine
// starts and written when a standard font is set or the caches are saved.
status_t SaveSettings();
std::string SettingsPath();

// Decodes one UTF-8 character at `p` (of at most `left` bytes); returns its
// length in bytes (1 for an invalid byte, which decodes as U+FFFD).
int32 DecodeUTF8(const char* p, int32 left, uint32* code);

}   // namespace yeb::font
