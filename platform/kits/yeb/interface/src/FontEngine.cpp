/*
 * Lists the installed scalable fonts through fontconfig, opens them with FreeType on first use,
 * and turns text into code points, widths and coverage bitmaps. A font is named by one 32-bit
 * code, the family's index in the upper half and the style's in the lower, so Rescan never removes
 * or reorders an entry. Families, glyph and run caches and the standard settings share one
 * recursive mutex, which a GlyphLock holds for as long as it lives. Glyph and run pointers last
 * only until their cache is emptied. The settings file is read once, when a setting is first asked
 * for or changed, and before the functions here take that mutex.
 */
#include "FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <YMessage.h>
#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace yeb::font {

namespace {

// One installed font file and face index. Rescan may add styles and so move these objects, so a
// Style pointer is good only while the engine's lock is held.
struct Style {
    std::string name;
    std::string file;
    int index = 0;
    uint16 face = 0;
    bool fixed = false;
    FT_Face ftFace = nullptr;   // opened on first use
    // Set when FreeType refuses the file or Rescan no longer finds the style; Open then gives up
    // at once. Rescan clears it when the style turns up under another file or index.
    bool openFailed = false;
    std::unordered_map<uint32, int32> advances;   // code -> font units
    // The same for the first 128 codes, read without hashing (kNoAdvance
    // until known); emptied with `advances`.
    static constexpr int32 kNoAdvance = INT32_MIN;
    std::array<int32, 128> asciiAdvances = MakeNoAdvances();

    // Zero cannot mark an unknown entry, because 0 is a width Advance really stores, for instance
    // when the font fails to open.
    static std::array<int32, 128> MakeNoAdvances()
    {
        std::array<int32, 128> a;
        a.fill(kNoAdvance);
        return a;
    }
    // Both tables have to go together: Advance looks in the array first and would go on returning
    // widths of the old file.
    void ForgetAdvances()
    {
        advances.clear();
        asciiAdvances.fill(kNoAdvance);
    }
};

struct Family {
    std::string name;
    std::vector<Style> styles;
};

// Everything that makes one bitmap differ from another. Size is in 1/64 units and the angles in
// 1/100 degrees, so 12 points upright is size64 768 and shear100 9000. Being integers, nearly
// equal sizes share one glyph: 12.001 also rounds to 768.
struct GlyphKey {
    uint32 fontCode;
    uint32 charCode;
    int32 size64;
    int32 shear100;
    int32 rotation100;
    bool mono;

    bool operator==(const GlyphKey& o) const
    {
        return fontCode == o.fontCode && charCode == o.charCode && size64 == o.size64
            && shear100 == o.shear100 && rotation100 == o.rotation100 && mono == o.mono;
    }
};

// Covers the same fields as RunKey's equality, and the floats by their bits as it does, so equal
// keys give equal hashes. A field added to one must be added to the other.
struct RunKeyHash {
    size_t operator()(const RunKey& k) const
    {
        uint64 h = std::hash<std::string_view>()(k.text);
        auto mix = [&h](uint64 v) { h = (h ^ v) * 0x100000001b3ull; };
        mix(k.blend);
        mix(k.fontCode);
        mix(uint32(k.size64));
        // The shift leaves bit 0 free for the mono flag: shear 9000 with mono gives 18001.
        mix(uint32(k.shear100) << 1 | uint32(k.mono));
        mix(uint32(k.spacing) << 8 | k.encoding);
        uint32 bits[3];
        std::memcpy(&bits[0], &k.size, 4);
        std::memcpy(&bits[1], &k.scale, 4);
        std::memcpy(&bits[2], &k.x, 4);
        mix(bits[0]);
        mix(uint64(bits[1]) << 32 | bits[2]);
        // Multiplying carries differences upwards only, so the high half is folded back into the
        // low bits a table picks its bucket from.
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// Takes in each field that GlyphKey compares. The products may wrap, which is well defined for
// unsigned numbers.
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const
    {
        uint64 h = k.fontCode;
        h = h * 1000003 ^ k.charCode;
        h = h * 1000003 ^ uint32(k.size64);
        h = h * 1000003 ^ uint32(k.shear100);
        h = h * 1000003 ^ uint32(k.rotation100);
        h = h * 2 + k.mono;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Names the system's programs and documents use, mapped to the families
// that stand in for them, in order of preference.
struct Alias {
    const char* name;
    // FindFamily stops at the first null, so a gap would hide the names behind it.
    const char* targets[3];
};
const Alias kAliases[] = {
    {"Swis721 BT", {"DejaVu Sans", nullptr, nullptr}},
    {"Swiss", {"DejaVu Sans", nullptr, nullptr}},
    {"Helvetica", {"DejaVu Sans", nullptr, nullptr}},
    {"Arial", {"DejaVu Sans", nullptr, nullptr}},
    {"sans-serif", {"DejaVu Sans", nullptr, nullptr}},
    {"Dutch801 Rm BT", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"Dutch", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"Baskerville", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"Times", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"Times New Roman", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"serif", {"DejaVu Serif", "DejaVu Sans", nullptr}},
    {"Courier10 BT", {"DejaVu Sans Mono", nullptr, nullptr}},
    // The system's Japanese face: a family that has the kana and kanji.
    {"NOWGothic Bd BT", {"IPAPGothic", "IPAGothic", "DejaVu Sans"}},
    {"Courier", {"DejaVu Sans Mono", nullptr, nullptr}},
    {"Courier New", {"DejaVu Sans Mono", nullptr, nullptr}},
    {"Monaco", {"DejaVu Sans Mono", nullptr, nullptr}},
    {"monospace", {"DejaVu Sans Mono", nullptr, nullptr}},
};

// Style names that mean the same thing in different families.
const char* const kRegularNames[] = {"Regular", "Roman", "Book", "Normal", "Medium", "Plain"};
const char* const kItalicNames[] = {"Italic", "Oblique"};
const char* const kBoldNames[] = {"Bold"};
const char* const kBoldItalicNames[] = {"Bold Italic", "Bold Oblique"};

// Fontconfig's weight and slant decide; the style's name plays no part. Bold weight with an
// oblique slant gives both bits, while a semi-bold upright lies below FC_WEIGHT_BOLD and counts as
// regular. The regular bit is set only when neither of the others is.
uint16 FaceOfStyle(const std::string& style, int weight, int slant)
{
    uint16 face = 0;
    if (weight >= FC_WEIGHT_BOLD)
        face |= Y_BOLD_FACE;
    if (slant != FC_SLANT_ROMAN)
        face |= Y_ITALIC_FACE;
    if (face == 0)
        face = Y_REGULAR_FACE;
    (void)style;
    return face;
}

// Sorts the regular face to the front of a scanned family, so that callers falling back to style 0
// get the plainest style there is.
int StyleRank(const Style& s)
{
    switch (s.face) {
    case Y_REGULAR_FACE:
        return 0;
    case Y_ITALIC_FACE:
        return 1;
    case Y_BOLD_FACE:
        return 2;
    case Y_BOLD_FACE | Y_ITALIC_FACE:
        return 3;
    default:
        return 4;
    }
}

// Holds the fonts and the caches. Its methods take no lock themselves; whoever calls them on the
// shared instance must hold `mutex`.
class Engine {
public:
    static Engine& Get()
    {
        // The language makes this initialization safe between threads. As the object is never
        // deleted, code that runs during process exit can still use it.
        static Engine* engine = new Engine;   // lives for the process
        return *engine;
    }

    // Recursive because functions that hold it call others that take it again: StandardFont calls
    // FindFamily and FindStyle, and FindStyle calls StyleForFace.
    std::recursive_mutex mutex;
    std::vector<Family> families;
    FT_Library library = nullptr;
    // The table's nodes stay put when it grows, so a Glyph pointer survives later insertions and
    // dies only when the cache is emptied.
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
    // Pointers into `glyphs` for the first 128 codes of the last few fonts
    // drawn, so that text finds its glyphs without hashing; valid while
    // their generation is the cache's (it moves on whenever the cache is
    // emptied).
    struct AsciiGlyphs {
        GlyphKey font{};   // charCode unused
        // Zero never equals the engine's generation, which starts at 1, so a new or reassigned
        // table is wiped before its first use.
        uint64 generation = 0;
        std::array<const Glyph*, 128> glyphs{};
    };
    std::array<AsciiGlyphs, 4> ascii;
    // The table to reassign next, going round in turn regardless of which was used last.
    int32 nextAscii = 0;
    uint64 generation = 1;
    size_t glyphBytes = 0;

    // Composed strings (GlyphLock::FindRun), keyed into their own text.
    std::unordered_map<RunKey, std::unique_ptr<Run>, RunKeyHash> runs;
    // Counted apart from glyphBytes but held to the same glyphLimit, so both caches together can
    // take about twice that.
    size_t runBytes = 0;
    // The hashes of the last keys missed (GlyphLock::RunRecurs), by slot:
    // a few hundred, about as many runs as the budget holds.
    std::array<uint64, 256> missedRuns{};

    // Ends the life of every Glyph and Run pointer handed out. Moving the generation on is enough
    // to make the ascii tables stale, without visiting them.
    void ClearGlyphs()
    {
        glyphs.clear();
        glyphBytes = 0;
        generation++;
        runs.clear();
        runBytes = 0;
    }
    // The same, but `kept` (a glyph being drawn) stays where it is.
    void ClearGlyphsBut(const Glyph* kept)
    {
        // The caller has only the glyph's address, not its key, hence the search through the whole
        // table.
        for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
            if (&it->second != kept)
                continue;
            // Extracting takes the node itself out of the table, so the glyph is neither copied
            // nor moved and `kept` is still valid after it is put back.
            auto node = glyphs.extract(it);
            ClearGlyphs();
            // ClearGlyphs has set the count to zero; it starts again from what the kept glyph
            // holds now, blends included.
            glyphBytes = HeldBytes(node.mapped());
            glyphs.insert(std::move(node));
            return;
        }
        // `kept` is not in the cache, so there is nothing to spare.
        ClearGlyphs();
    }
    // What a cached glyph counts against the limit: its coverage and its
    // blends, with the table's own share.
    static size_t HeldBytes(const Glyph& glyph)
    {
        // Coverage takes a byte per pixel: a 10 by 12 glyph without blends counts 120 plus the
        // fixed share.
        size_t bytes = glyph.coverage.size() + sizeof(Glyph) + 32;
        for (const Glyph::Blend& b : glyph.blends)
            bytes += b.rows.size();
        return bytes;
    }
    size_t glyphLimit = Y_DEFAULT_FONT_CACHE_SIZE;
    // Indexed by id minus Y_SCREEN_FONT_CACHE. Of these fields only cache_size has an effect here
    // or goes into the settings file; the others are just stored and handed back.
    font_cache_info caches[2] = {
        {0, 0, 48, 0, Y_DEFAULT_FONT_CACHE_SIZE, 12},
        {0, 0, 48, 0, Y_DEFAULT_FONT_CACHE_SIZE, 12},
    };

    Engine()
    {
        FT_Init_FreeType(&library);
        Scan(&families);
    }

    // Touches no engine state, so Rescan can run it without the lock. Families come out sorted by
    // name and styles by rank and then name, so the same set of fonts gets the same indices in
    // each new process.
    static void Scan(std::vector<Family>* out)
    {
        out->clear();
        // Loads a fresh configuration instead of using the process's current one, so a rescan sees
        // fonts installed since. It is ours to destroy.
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (config == nullptr)
            return;
        FcPattern* pattern = FcPatternCreate();
        // Bitmap-only fonts are left out: the layout and metrics code relies on outlines measured
        // in units per em.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX,
            FC_SPACING, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr);
        FcFontSet* set = FcFontList(config, pattern, objects);
        std::map<std::string, Family> byName;
        if (set != nullptr) {
            for (int i = 0; i < set->nfont; i++) {
                FcPattern* font = set->fonts[i];
                FcChar8* family = nullptr;
                FcChar8* style = nullptr;
                FcChar8* file = nullptr;
                FcChar8* format = nullptr;
                // These values stand when a font's pattern lacks the property, since the results
                // of the integer lookups below are not checked.
                int index = 0, spacing = FC_PROPORTIONAL, weight = FC_WEIGHT_REGULAR,
                    slant = FC_SLANT_ROMAN;
                // Only the first of a font's family and style names is used; a font without a name
                // or a file cannot be listed.
                if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch
                    || FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch
                    || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
                    continue;
                // Type 1 copies of fonts that also come as OpenType only
                // duplicate them; FreeType draws both, the first one wins.
                FcPatternGetString(font, FC_FONTFORMAT, 0, &format);
                FcPatternGetInteger(font, FC_INDEX, 0, &index);
                FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
                FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
                FcPatternGetInteger(font, FC_SLANT, 0, &slant);
                // The looked-up strings belong to the pattern and go away with the font set, so
                // they are copied.
                std::string familyName(reinterpret_cast<char*>(family));
                std::string styleName(reinterpret_cast<char*>(style));
                // Names of exactly the limit still pass. LoadSettings applies the same two limits.
                if (familyName.size() > Y_FONT_FAMILY_LENGTH
                    || styleName.size() > Y_FONT_STYLE_LENGTH)
                    continue;
                Family& f = byName[familyName];
                f.name = familyName;
                bool isType1 = format != nullptr
                    && std::strcmp(reinterpret_cast<char*>(format), "Type 1") == 0;
                auto existing = std::find_if(f.styles.begin(), f.styles.end(),
                    [&](const Style& s) { return s.name == styleName; });
                if (existing != f.styles.end()) {
                    // A .pfb found first gives way to a later copy in another format, whatever
                    // order fontconfig lists them in; between other duplicates the first stays.
                    // Only file and index are taken over, while face and spacing remain those of
                    // the first entry.
                    if (!isType1 && existing->file.ends_with(".pfb")) {
                        existing->file = reinterpret_cast<char*>(file);
                        existing->index = index;
                    }
                    continue;
                }
                Style s;
                s.name = styleName;
                s.file = reinterpret_cast<char*>(file);
                s.index = index;
                // Takes in character-cell fonts, whose value is above FC_MONO, but not dual-width
                // ones, which lie below it.
                s.fixed = spacing >= FC_MONO;
                s.face = FaceOfStyle(styleName, weight, slant);
                f.styles.push_back(std::move(s));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
        for (auto& [name, family] : byName) {
            std::stable_sort(family.styles.begin(), family.styles.end(),
                [](const Style& a, const Style& b) {
                    int ra = StyleRank(a), rb = StyleRank(b);
                    return ra != rb ? ra < rb : a.name < b.name;
                });
            out->push_back(std::move(family));
        }
    }

    // Returns null for any index out of range, so a stale or invalid font code is harmless to look
    // up.
    Style* StyleAt(int32 family, int32 style)
    {
        if (family < 0 || family >= int32(families.size()))
            return nullptr;
        Family& f = families[family];
        if (style < 0 || style >= int32(f.styles.size()))
            return nullptr;
        return &f.styles[style];
    }

    // Accepts null so that it can be wrapped around StyleAt. The face stays open and belongs to
    // the Style; only Rescan closes it. A failure is remembered, so a bad file is not tried again
    // for each character.
    FT_Face Open(Style* s)
    {
        if (s == nullptr || s->openFailed)
            return nullptr;
        if (s->ftFace == nullptr) {
            if (FT_New_Face(library, s->file.c_str(), s->index, &s->ftFace) != 0) {
                s->ftFace = nullptr;
                s->openFailed = true;
                return nullptr;
            }
            // Makes FT_Get_Char_Index take Unicode code points, which is what the rest of the code
            // passes.
            FT_Select_Charmap(s->ftFace, FT_ENCODING_UNICODE);
        }
        return s->ftFace;
    }

    // Advance of a character in font units, or of the missing glyph.
    int32 Advance(Style* s, uint32 code)
    {
        // Plain text is answered here without hashing; other codes, and ASCII ones not yet known,
        // go through the map and then the font.
        if (code < 128 && s->asciiAdvances[code] != Style::kNoAdvance)
            return s->asciiAdvances[code];
        auto it = s->advances.find(code);
        if (it != s->advances.end())
            return it->second;
        FT_Face face = Open(s);
        int32 advance = 0;
        if (face != nullptr) {
            FT_UInt index = FT_Get_Char_Index(face, code);
            FT_Fixed value = 0;
            // Unscaled units do not depend on the size FindGlyph last set on this shared face, so
            // one cached value serves all sizes.
            if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &value) == 0)
                advance = static_cast<int32>(value);
        }
        // A width of 0 from a failed lookup is stored as well and stays until ForgetAdvances.
        s->advances.emplace(code, advance);
        if (code < 128)
            s->asciiAdvances[code] = advance;
        return advance;
    }

    // The fallback of 1000 keeps LayoutLocked from dividing by zero when the font cannot be
    // opened.
    float UnitsPerEm(Style* s)
    {
        FT_Face face = Open(s);
        return face != nullptr && face->units_per_EM > 0 ? float(face->units_per_EM) : 1000.f;
    }
};

// Ignores case, so "dejavu sans" finds "DejaVu Sans". Returns -1 when nothing matches.
int32 IndexOfFamily(Engine& e, const char* name)
{
    for (size_t i = 0; i < e.families.size(); i++) {
        if (strcasecmp(e.families[i].name.c_str(), name) == 0)
            return static_cast<int32>(i);
    }
    return -1;
}

bool SameStyleName(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// The length comes from the array's type, so the name lists need no terminator.
template <size_t N>
bool InList(const char* const (&list)[N], const char* name)
{
    for (const char* entry : list) {
        if (SameStyleName(entry, name))
            return true;
    }
    return false;
}

// Standard font settings: family and style names and size.
struct StandardSetting {
    std::string family;
    std::string style;
    float size;
};
// The current settings, indexed by id 0 to 2 and guarded by the engine's mutex. They start out
// equal to kFactory until LoadSettings or SetStandardSetting replaces them.
StandardSetting gStandard[3] = {
    {"DejaVu Sans", "Book", 10},
    {"DejaVu Sans", "Bold", 12},
    {"DejaVu Sans Mono", "Book", 12},
};
// Never changed: reported under ids -100 to -98, and used by StandardFont when the chosen font is
// not installed.
const StandardSetting kFactory[3] = {
    {"DejaVu Sans", "Book", 10},
    {"DejaVu Sans", "Bold", 12},
    {"DejaVu Sans Mono", "Book", 12},
};

}   // namespace

// Returns how many bytes were used, at least 1, so a caller's loop always moves on. `left` must be
// at least 1, as the first byte is read unchecked. E2 82 AC starts with value 2, becomes 0x82 and
// then 0x20AC, and returns 3.
int32 DecodeUTF8(const char* text, int32 left, uint32* code)
{
    const uint8* p = reinterpret_cast<const uint8*>(text);
    uint8 c = p[0];
    if (c < 0x80) {
        *code = c;
        return 1;
    }
    int32 length = 0;
    uint32 value = 0;
    if ((c & 0xe0) == 0xc0) {
        length = 2;
        value = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        length = 3;
        value = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        length = 4;
        value = c & 0x07;
    } else {
        *code = 0xfffd;
        return 1;
    }
    // A sequence cut off by the end of the text uses up one byte only; any continuation bytes
    // after it then each become U+FFFD too.
    if (length > left) {
        *code = 0xfffd;
        return 1;
    }
    for (int32 i = 1; i < length; i++) {
        if ((p[i] & 0xc0) != 0x80) {
            *code = 0xfffd;
            return 1;
        }
        value = (value << 6) | (p[i] & 0x3f);
    }
    // The smallest value each length may encode, which rejects overlong forms: C0 80 gives 0,
    // below 0x80, and becomes U+FFFD. Here the whole sequence is used up, unlike in the error
    // cases above.
    static const uint32 kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMinimum[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        value = 0xfffd;
    *code = value;
    return length;
}

namespace {

// LoadSettings takes the engine's mutex, so it must run before the caller locks it. Otherwise one
// thread could hold the mutex while waiting for the load, and the loading thread wait for the
// mutex.
std::once_flag gSettingsOnce;

void LoadSettings();

}   // namespace

// Tries the chosen names, then the factory ones. The size is always the chosen one, even if the
// family had to be replaced.
void StandardFont(int32 which, int32* family, int32* style, float* size)
{
    Engine& e = Engine::Get();
    std::call_once(gSettingsOnce, LoadSettings);
    std::lock_guard lock(e.mutex);
    // An unknown id is moved to the nearest valid one instead of being refused.
    which = std::clamp(which, 0, 2);
    const StandardSetting& s = gStandard[which];
    int32 f = FindFamily(s.family.c_str());
    int32 st = f >= 0 ? FindStyle(f, s.style.c_str()) : -1;
    if (f < 0 || st < 0) {
        f = FindFamily(kFactory[which].family.c_str());
        st = f >= 0 ? FindStyle(f, kFactory[which].style.c_str()) : -1;
    }
    // With no fonts installed at all the family stays -1, which StyleAt turns into null, and the
    // style is reported as 0.
    if (f < 0 && !e.families.empty()) {
        f = 0;   // no DejaVu at all: the first installed family
        st = 0;
    }
    *family = f;
    *style = st < 0 ? 0 : st;
    *size = s.size;
}

// Includes families that have since been uninstalled, as Rescan keeps their places.
int32 CountFamilies()
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    return static_cast<int32>(e.families.size());
}

bool FamilyName(int32 family, std::string* name, uint32* flags)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    if (family < 0 || family >= int32(e.families.size()))
        return false;
    const Family& f = e.families[family];
    *name = f.name;
    if (flags != nullptr) {
        // all_of is true for an empty list, so a family without styles needs the separate test to
        // count as not fixed.
        bool fixed = !f.styles.empty()
            && std::all_of(f.styles.begin(), f.styles.end(), [](const Style& s) { return s.fixed; });
        *flags = fixed ? uint32(Y_IS_FIXED) : 0u;
    }
    return true;
}

int32 CountStyles(int32 family)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    if (family < 0 || family >= int32(e.families.size()))
        return 0;
    return static_cast<int32>(e.families[family].styles.size());
}

// Leaves the outputs untouched when the style does not exist. `face` and `flags` may be null,
// `name` may not.
bool StyleName(int32 family, int32 style, std::string* name, uint16* face, uint32* flags)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    Style* s = e.StyleAt(family, style);
    if (s == nullptr)
        return false;
    *name = s->name;
    if (face != nullptr)
        *face = s->face;
    if (flags != nullptr)
        *flags = s->fixed ? uint32(Y_IS_FIXED) : 0u;
    return true;
}

int32 FindFamily(const char* name)
{
    if (name == nullptr)
        return -1;
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    int32 index = IndexOfFamily(e, name);
    if (index >= 0)
        return index;
    for (const Alias& alias : kAliases) {
        if (strcasecmp(alias.name, name) != 0)
            continue;
        for (const char* target : alias.targets) {
            if (target == nullptr)
                break;
            // Looks up installed names only, so one alias never leads to another.
            index = IndexOfFamily(e, target);
            if (index >= 0)
                return index;
        }
    }
    return -1;
}

// An exact name, ignoring case, comes first; null or empty means regular. A name known only as a
// synonym may still give a neighbouring face, since StyleForFace settles for the nearest. Any
// other name gives -1.
int32 FindStyle(int32 family, const char* style)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    if (family < 0 || family >= int32(e.families.size()))
        return -1;
    const std::vector<Style>& styles = e.families[family].styles;
    if (style == nullptr || *style == '\0')
        return StyleForFace(family, Y_REGULAR_FACE);
    for (size_t i = 0; i < styles.size(); i++) {
        if (SameStyleName(styles[i].name.c_str(), style))
            return static_cast<int32>(i);
    }
    // A style name of another family ("Roman" for "Book", "Oblique" for
    // "Italic") picks the style of the same face.
    if (InList(kRegularNames, style))
        return StyleForFace(family, Y_REGULAR_FACE);
    if (InList(kItalicNames, style))
        return StyleForFace(family, Y_ITALIC_FACE);
    if (InList(kBoldNames, style))
        return StyleForFace(family, Y_BOLD_FACE);
    if (InList(kBoldItalicNames, style))
        return StyleForFace(family, Y_BOLD_FACE | Y_ITALIC_FACE);
    return -1;
}

int32 StyleForFace(int32 family, uint16 face)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    if (family < 0 || family >= int32(e.families.size()))
        return -1;
    const std::vector<Style>& styles = e.families[family].styles;
    // Bits other than bold and italic are dropped so that the plain comparison below works, and no
    // bits at all means regular.
    uint16 wanted = face & (Y_BOLD_FACE | Y_ITALIC_FACE);
    if (wanted == 0)
        wanted = Y_REGULAR_FACE;
    for (size_t i = 0; i < styles.size(); i++) {
        if (styles[i].face == wanted)
            return static_cast<int32>(i);
    }
    // Nearest: keep the weight before the slant, then anything.
    for (size_t i = 0; i < styles.size(); i++) {
        // For a regular face in a family with only Italic and Bold, this picks Italic, because its
        // weight is right.
        if ((styles[i].face & Y_BOLD_FACE) == (wanted & Y_BOLD_FACE))
            return static_cast<int32>(i);
    }
    return styles.empty() ? -1 : 0;
}

// Returns whether the installed fonts differ from the list. With checkOnly the engine is left as
// it was; otherwise the differences are merged in.
bool Rescan(bool checkOnly)
{
    std::vector<Family> fresh;
    // Scanning reads font configuration and can take a while, so it is done before the lock is
    // taken.
    Engine::Scan(&fresh);
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    auto findFamily = [](std::vector<Family>& list, const std::string& name) -> Family* {
        for (Family& f : list) {
            if (f.name == name)
                return &f;
        }
        return nullptr;
    };
    auto findStyle = [](Family& family, const std::string& name) -> Style* {
        for (Style& s : family.styles) {
            if (s.name == name)
                return &s;
        }
        return nullptr;
    };
    bool changed = false;
    for (Family& f : fresh) {
        Family* old = findFamily(e.families, f.name);
        for (Style& s : f.styles) {
            Style* os = old != nullptr ? findStyle(*old, s.name) : nullptr;
            // A style that is new, or that now comes from another file or index, counts as a
            // change.
            changed = changed || os == nullptr || os->file != s.file || os->index != s.index;
        }
    }
    for (Family& f : e.families) {
        Family* now = findFamily(fresh, f.name);
        // Styles already marked as gone are passed over; otherwise one removed font would be
        // reported as a change on every later call.
        for (Style& s : f.styles)
            changed = changed || (!s.openFailed && (now == nullptr || findStyle(*now, s.name) == nullptr));
    }
    if (checkOnly || !changed)
        return changed;
    // Fonts made before keep meaning the same font: families and styles keep
    // their indices (the codes fonts hold), new ones are added after them,
    // and those that went away stay listed but can no longer be opened.
    for (Family& f : e.families) {
        Family* now = findFamily(fresh, f.name);
        for (Style& s : f.styles) {
            Style* ns = now != nullptr ? findStyle(*now, s.name) : nullptr;
            if (ns != nullptr && ns->file == s.file && ns->index == s.index)
                continue;
            // Open returns an existing face without looking at the file, so the old one has to be
            // closed for the new file to be used.
            if (s.ftFace != nullptr) {
                FT_Done_Face(s.ftFace);
                s.ftFace = nullptr;
            }
            s.ForgetAdvances();
            if (ns == nullptr) {
                s.openFailed = true;
                continue;
            }
            s.file = ns->file;
            s.index = ns->index;
            // Lets Open try the new file even if the old one had failed.
            s.openFailed = false;
        }
    }
    for (Family& f : fresh) {
        // Looked up afresh on each pass, because adding a family below can move the whole vector.
        Family* old = findFamily(e.families, f.name);
        if (old == nullptr) {
            e.families.push_back(std::move(f));
            continue;
        }
        for (Style& s : f.styles) {
            // Appended without sorting again, since sorting would change the indices of the styles
            // already there.
            if (findStyle(*old, s.name) == nullptr)
                old->styles.push_back(std::move(s));
        }
    }
    // The font codes are unchanged, so glyphs and runs made from replaced files would otherwise
    // still be found under the same keys.
    e.ClearGlyphs();
    return true;
}

// Scales the font's design units linearly: with 2048 units per em, an ascender of 1901 and a
// descender of -483, size 10 gives an ascent of 9.28 and a descent of 2.36. FreeType's descender
// is negative below the baseline, hence the sign change.
void Metrics(int32 family, int32 style, float size, font_height* height)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    Style* s = e.StyleAt(family, style);
    FT_Face face = e.Open(s);
    // A font that will not open still gets a usable line height, split 80 to 20.
    if (face == nullptr) {
        *height = font_height{size * 0.8f, size * 0.2f, 0};
        return;
    }
    float upem = float(face->units_per_EM);
    float ascent = float(face->ascender) / upem;
    float descent = float(-face->descender) / upem;
    // The font's line height can be smaller than ascent plus descent, and leading must not go
    // negative.
    float leading = std::max(0.f, float(face->height) / upem - ascent - descent);
    *height = font_height{ascent * size, descent * size, leading * size};
}

YRect BoundingBox(int32 family, int32 style)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    FT_Face face = e.Open(e.StyleAt(family, style));
    // Without a font, the box is one em square standing on the baseline. The result is in
    // fractions of the font size either way.
    if (face == nullptr)
        return YRect(0, -1, 1, 0);
    float upem = float(face->units_per_EM);
    // Our y grows downwards.
    return YRect(face->bbox.xMin / upem, -face->bbox.yMax / upem, face->bbox.xMax / upem,
        -face->bbox.yMin / upem);
}

bool IsFixed(int32 family, int32 style)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    Style* s = e.StyleAt(family, style);
    return s != nullptr && s->fixed;
}

bool HasGlyph(int32 family, int32 style, uint32 code)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    FT_Face face = e.Open(e.StyleAt(family, style));
    // Index 0 is the missing-glyph box, so it means the font lacks the character.
    return face != nullptr && FT_Get_Char_Index(face, code) != 0;
}

namespace {

// Null for an encoding not listed, which leaves the upper half of its table at U+FFFD. ISO 8859-1
// and UTF-8 are handled before it comes to this.
const char* IconvName(uint8 encoding)
{
    switch (encoding) {
    case Y_ISO_8859_2:
        return "ISO-8859-2";
    case Y_ISO_8859_3:
        return "ISO-8859-3";
    case Y_ISO_8859_4:
        return "ISO-8859-4";
    case Y_ISO_8859_5:
        return "ISO-8859-5";
    case Y_ISO_8859_6:
        return "ISO-8859-6";
    case Y_ISO_8859_7:
        return "ISO-8859-7";
    case Y_ISO_8859_8:
        return "ISO-8859-8";
    case Y_ISO_8859_9:
        return "ISO-8859-9";
    case Y_ISO_8859_10:
        return "ISO-8859-10";
    case Y_MACINTOSH_ROMAN:
        return "MACINTOSH";
    default:
        return nullptr;
    }
}

// One byte of a single-byte encoding as a code point (U+FFFD when the
// encoding has no character there).
uint32 DecodeSingleByte(uint8 encoding, uint8 byte)
{
    // ISO 8859-1 bytes are the first 256 code points, so no table is needed.
    if (byte < 0x80 || encoding == Y_ISO_8859_1)
        return byte;
    // The tables have a lock of their own and do not depend on the engine's. Each is built the
    // first time its encoding is used and then kept.
    static std::mutex tableLock;
    static std::map<uint8, std::vector<uint32>> tables;
    std::lock_guard lock(tableLock);
    auto it = tables.find(encoding);
    if (it == tables.end()) {
        std::vector<uint32> table(256, 0xfffd);
        const char* name = IconvName(encoding);
        iconv_t cd = name != nullptr ? iconv_open("UTF-32LE", name) : iconv_t(-1);
        for (int b = 0; b < 256; b++) {
            if (b < 0x80) {
                table[b] = b;
                continue;
            }
            if (cd == iconv_t(-1))
                continue;
            char in = static_cast<char>(b);
            uint8 out[4];
            char* inp = &in;
            char* outp = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = 4;
            // Puts the converter back in its initial state, so a byte that failed cannot affect
            // the next one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Only a full four-byte result counts. In ISO 8859-5, D0 comes out as 30 04 00 00,
            // which is put together as 0x0430.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 0)
                table[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (uint32(out[3]) << 24);
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        it = tables.emplace(encoding, std::move(table)).first;
    }
    return it->second[byte];
}

bool IsSpaceCode(uint32 code)
{
    return code == ' ' || code == 0xa0 || code == '\t';
}

}   // namespace

namespace {

// Layout with the engine's lock held.
void LayoutLocked(const YFont& font, const char* text, int32 length, int32 maxChars,
    std::vector<Char>* out)
{
    // Cleared before the null test, so null text gives an empty list and not the caller's old
    // contents.
    out->clear();
    if (text == nullptr)
        return;
    uint32 code = font.FamilyAndStyle();
    // For example, code 0x00030001 is family 3, style 1.
    int32 family = int32(code >> 16), style = int32(code & 0xffff);
    Engine& e = Engine::Get();
    Style* s = e.StyleAt(family, style);
    float upem = s != nullptr ? e.UnitsPerEm(s) : 1000.f;
    float size = font.Size();
    // Asked once, not once a character.
    const uint8 encoding = font.Encoding();
    const uint8 spacing = font.Spacing();
    float fixedWidth = 0;
    if (spacing == Y_FIXED_SPACING && s != nullptr) {
        fixedWidth = float(e.Advance(s, '0')) / upem;
        // Rounds the width of '0' to a whole pixel at this size and turns it back into a fraction
        // of the size. With 1233 of 2048 units at size 12, 7.22 becomes 7, and 7 / 12 is 0.583.
        fixedWidth = std::round(fixedWidth * size) / size;
    }
    int32 at = 0;
    // Ends at the length, at the character limit or at a NUL, whichever comes first; a negative
    // limit means none. The limit counts characters, not bytes.
    while (at < length && (maxChars < 0 || int32(out->size()) < maxChars)) {
        if (text[at] == '\0')
            break;
        uint32 c = static_cast<uint8>(text[at]);
        if (c < 0x80) {
            at++;   // the same in every encoding
        } else if (encoding == Y_UNICODE_UTF8) {
            at += DecodeUTF8(text + at, length - at, &c);
        } else {
            c = DecodeSingleByte(encoding, static_cast<uint8>(text[at]));
            at++;
        }
        float escapement = 0;
        // Without a valid style the characters are still listed, each with zero width.
        if (s != nullptr) {
            switch (spacing) {
            case Y_BITMAP_SPACING:
                // Each character is rounded to whole pixels by itself, unlike fixed spacing, where
                // they all share one width.
                escapement = std::round(float(e.Advance(s, c)) / upem * size) / size;
                break;
            case Y_FIXED_SPACING:
                escapement = fixedWidth;
                break;
            default:
                escapement = float(e.Advance(s, c)) / upem;
                break;
            }
        }
        out->push_back(Char{c, escapement, IsSpaceCode(c)});
    }
}

}   // namespace

void Layout(const YFont& font, const char* text, int32 length, int32 maxChars,
    std::vector<Char>* out)
{
    if (text != nullptr)
        font.FamilyAndStyle();   // a standard font found before the lock is taken
    std::lock_guard lock(Engine::Get().mutex);
    LayoutLocked(font, text, length, maxChars, out);
}

// Takes no lock, since the GlyphLock has held it from its constructor on.
void GlyphLock::Layout(const YFont& font, const char* text, int32 length, int32 maxChars,
    std::vector<Char>* out)
{
    LayoutLocked(font, text, length, maxChars, out);
}

// Holding the mutex for the object's whole life keeps other threads from emptying the caches while
// pointers from them are in use. This thread can still empty them itself, by asking for a glyph
// that does not fit.
GlyphLock::GlyphLock()
{
    Engine::Get().mutex.lock();
}

GlyphLock::~GlyphLock()
{
    Engine::Get().mutex.unlock();
}

namespace {

// The cached glyph of a key, rendered and cached when missing; the engine's
// lock is held.
const Glyph* FindGlyph(const GlyphKey& key, float shearAngle, float rotationAngle)
{
    Engine& e = Engine::Get();
    auto it = e.glyphs.find(key);
    if (it != e.glyphs.end())
        return &it->second;
    // Null is returned only when the font cannot be opened. A glyph that fails to load or render
    // is cached without coverage, so it is not tried again.
    Style* s = e.StyleAt(int32(key.fontCode >> 16), int32(key.fontCode & 0xffff));
    FT_Face face = e.Open(s);
    if (face == nullptr)
        return nullptr;
    // A width of 0 means the same as the height, and at 72 dpi a point is a pixel: 768 gives 12
    // pixels per em.
    FT_Set_Char_Size(face, 0, key.size64, 72, 72);
    double shear = (90.0 - shearAngle) * M_PI / 180.0;
    double rotation = rotationAngle * M_PI / 180.0;
    // Decided from the rounded key, so angles within rounding of upright take the plain path.
    bool transformed = key.shear100 != 9000 || key.rotation100 != 0;
    if (transformed) {
        // Shear (slant to the right for angles below 90) then rotate.
        double k = std::tan(shear);
        double c = std::cos(rotation), sn = std::sin(rotation);
        FT_Matrix m;
        // Rotation applied after shear, in 16.16 fixed point. For a shear of 75 without rotation,
        // k is tan 15 degrees or 0.268, so xx and yy are 65536 and xy is 17560: points move right
        // by 0.268 of their height.
        m.xx = FT_Fixed(c * 65536.0);
        m.xy = FT_Fixed((c * k - sn) * 65536.0);
        m.yx = FT_Fixed(sn * 65536.0);
        m.yy = FT_Fixed((sn * k + c) * 65536.0);
        FT_Set_Transform(face, &m, nullptr);
    } else {
        FT_Set_Transform(face, nullptr, nullptr);
    }
    Glyph glyph;
    FT_UInt index = FT_Get_Char_Index(face, key.charCode);
    // The hinting has to suit the render mode asked for below, one-bit or grey.
    FT_Int32 loadFlags = key.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
    if (FT_Load_Glyph(face, index, loadFlags) == 0
        && FT_Render_Glyph(face->glyph, key.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)
            == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph.left = face->glyph->bitmap_left;
        glyph.top = face->glyph->bitmap_top;
        glyph.width = int32(bitmap.width);
        glyph.height = int32(bitmap.rows);
        // Stored as one byte per pixel with no padding, whereas FreeType's rows are `pitch` bytes
        // apart and may be padded.
        glyph.coverage.resize(size_t(glyph.width) * glyph.height);
        for (int32 y = 0; y < glyph.height; y++) {
            const uint8* row = bitmap.buffer + int64(y) * bitmap.pitch;
            uint8* dst = glyph.coverage.data() + size_t(y) * glyph.width;
            for (int32 x = 0; x < glyph.width; x++) {
                // One bit per pixel with the leftmost on top: x = 10 is bit 5 of byte 1.
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    dst[x] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                else
                    dst[x] = row[x];
            }
        }
    }
    // The face is shared by all sizes and angles, and a transform stays set on it until replaced.
    if (transformed)
        FT_Set_Transform(face, nullptr, nullptr);
    size_t bytes = Engine::HeldBytes(glyph);
    // The cache is emptied as a whole, not glyph by glyph, and before the new one goes in, so that
    // the returned pointer is valid. A glyph bigger than the limit is still kept, alone.
    if (e.glyphBytes + bytes > e.glyphLimit)
        e.ClearGlyphs();
    e.glyphBytes += bytes;
    return &e.glyphs.emplace(key, std::move(glyph)).first->second;
}

}   // namespace

void GlyphLock::Use(const YFont& font)
{
    Use(font, font.Size());
}

// Works out the font's part of the key once, so that Get(code) can be called for each character
// without asking the font again. It must be called before Get(code).
void GlyphLock::Use(const YFont& font, float size)
{
    fFontCode = font.FamilyAndStyle();
    fMono = (font.Flags() & Y_DISABLE_ANTIALIASING) != 0;
    fSize64 = int32(std::lround(size * 64));
    fShear100 = int32(std::lround(font.Shear() * 100));
    fRotation100 = int32(std::lround(font.Rotation() * 100));
    // The exact angles are kept for rendering, while the key has them in hundredths; of two angles
    // that round alike, the first one drawn decides the bitmap.
    fShear = font.Shear();
    fRotation = font.Rotation();
    // The remembered table belongs to the previous font, so Get has to choose again.
    fAscii = nullptr;
}

bool RunKey::operator==(const RunKey& o) const
{
    // The floats by their bits: a run is for one exact pen column.
    return text == o.text && blend == o.blend && fontCode == o.fontCode && size64 == o.size64
        && shear100 == o.shear100 && mono == o.mono && spacing == o.spacing
        && encoding == o.encoding && std::memcmp(&size, &o.size, 4) == 0
        && std::memcmp(&scale, &o.scale, 4) == 0 && std::memcmp(&x, &o.x, 4) == 0;
}

// Lets a holder of Glyph pointers see whether the cache was emptied since; a changed number means
// they are no longer valid.
uint64 GlyphLock::Generation() const
{
    return Engine::Get().generation;
}

const Run* GlyphLock::FindRun(const RunKey& key)
{
    Engine& e = Engine::Get();
    auto it = e.runs.find(key);
    return it != e.runs.end() ? it->second.get() : nullptr;
}

// Tells whether this key was missed before, and notes it if not, so a string is reported as
// recurring only from its second miss. Another key in the same slot overwrites the note, which
// merely delays the answer.
bool GlyphLock::RunRecurs(const RunKey& key)
{
    Engine& e = Engine::Get();
    // Never 0, the empty slot's value.
    uint64 h = uint64(RunKeyHash()(key)) | 1;
    // Bit 0 of h is always set, so it is shifted out first; otherwise only the odd half of the 256
    // slots would be used.
    uint64& slot = e.missedRuns[(h >> 1) % e.missedRuns.size()];
    if (slot == h)
        return true;
    slot = h;
    return false;
}

// Returns the kept run, or null when it is too big. Adding may drop all runs kept before, so
// pointers to them must not be used afterwards.
const Run* GlyphLock::AddRun(const RunKey& key, Run&& run)
{
    Engine& e = Engine::Get();
    size_t bytes = run.rows.size() + run.text.size() + sizeof(Run) + 64;
    // With the smallest limit, 16384 bytes, a run above 2048 is refused, so no single string can
    // crowd out the rest.
    if (bytes > e.glyphLimit / 8)
        return nullptr;   // too big to keep: drawn glyph by glyph
    // Only runs are dropped here; glyphs and their generation stay.
    if (e.runBytes + bytes > e.glyphLimit) {
        e.runs.clear();
        e.runBytes = 0;
    }
    // The key's text must point into the stored run, not into the caller's string. Keeping the run
    // behind a pointer holds it, and so its text, at one address while the table grows.
    auto owned = std::make_unique<Run>(std::move(run));
    RunKey stored = key;
    stored.text = owned->text;
    auto [it, added] = e.runs.emplace(stored, std::move(owned));
    // If the key is already there, the older run stays and is returned, and the new one is not
    // counted.
    if (added)
        e.runBytes += bytes;
    return it->second.get();
}

// Sets the font up again on every call, so for a whole string it is cheaper to call Use once and
// then Get(code).
const Glyph* GlyphLock::Get(const YFont& font, uint32 code)
{
    Use(font);
    return Get(code);
}

const Glyph* GlyphLock::Get(uint32 code)
{
    Engine& e = Engine::Get();
    GlyphKey key{fFontCode, code, fSize64, fShear100, fRotation100, fMono};
    if (code >= 128)
        return FindGlyph(key, fShear, fRotation);
    GlyphKey font = key;
    // The character is blanked so that the comparison covers the font's part alone, as in the
    // stored tables.
    font.charCode = 0;
    auto* a = static_cast<Engine::AsciiGlyphs*>(fAscii);
    // Found again when another lock of this thread took the table over.
    if (a == nullptr || !(a->font == font)) {
        a = nullptr;
        for (Engine::AsciiGlyphs& t : e.ascii) {
            if (t.font == font)
                a = &t;
        }
        if (a == nullptr) {
            a = &e.ascii[size_t(e.nextAscii)];
            e.nextAscii = (e.nextAscii + 1) % int32(e.ascii.size());
            a->font = font;
            // Marks the reassigned table as stale, so the previous font's glyph pointers are wiped
            // just below.
            a->generation = 0;
        }
        fAscii = a;
    }
    if (a->generation != e.generation) {
        a->glyphs.fill(nullptr);
        a->generation = e.generation;
    }
    // FindGlyph may empty the cache and move the generation on. The pointer stored here is still
    // right for this return, and the next call sees the table as stale and wipes it.
    if (a->glyphs[code] == nullptr)
        a->glyphs[code] = FindGlyph(key, fShear, fRotation);
    return a->glyphs[code];
}

// Makes room for bytes about to be added to a cached glyph. It has to be called before they are
// added: if the cache is emptied, the glyph is measured again, and bytes already in it would count
// twice.
void GlyphLock::Reserve(const Glyph* glyph, size_t bytes)
{
    Engine& e = Engine::Get();
    if (e.glyphBytes + bytes > e.glyphLimit)
        e.ClearGlyphsBut(glyph);
    e.glyphBytes += bytes;
}

void SetGlyphCacheLimit(size_t bytes)
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    // The floor of 16 KiB leaves room for at least some glyphs, however small the request.
    e.glyphLimit = std::max<size_t>(bytes, 16 * 1024);
    if (e.glyphBytes > e.glyphLimit) {
        e.ClearGlyphs();
    }
}

size_t KeptRunCount()
{
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    return e.runs.size();
}

size_t GlyphCacheBytes()
{
    // Counted again from the glyphs, not taken from the running count.
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    size_t bytes = 0;
    for (const auto& [key, glyph] : e.glyphs)
        bytes += Engine::HeldBytes(glyph);
    return bytes;
}

status_t GetStandardSetting(int32 id, std::string* family, std::string* style, float* size)
{
    Engine& e = Engine::Get();
    std::call_once(gSettingsOnce, LoadSettings);
    std::lock_guard lock(e.mutex);
    const StandardSetting* s = nullptr;
    if (id >= 0 && id <= 2)
        s = &gStandard[id];
    else if (id >= -100 && id <= -98)
        s = &kFactory[id + 100];
    if (s == nullptr)
        return Y_BAD_VALUE;
    *family = s->family;
    *style = s->style;
    *size = s->size;
    return Y_OK;
}

status_t SetStandardSetting(int32 id, const char* family, const char* style, float size)
{
    // The size test is written as a negated range so that NaN is refused as well.
    if (id < 0 || id > 2 || family == nullptr || style == nullptr || !(size >= 1 && size <= 10000))
        return Y_BAD_VALUE;
    // An alias is accepted here, and it is the name as given that is stored, not the family it
    // leads to.
    int32 f = FindFamily(family);
    if (f < 0 || FindStyle(f, style) < 0)
        return Y_NAME_NOT_FOUND;
    Engine& e = Engine::Get();
    // The file has to be read before the new value is stored; a later first load would overwrite
    // it, and saving would write defaults over the user's other settings.
    std::call_once(gSettingsOnce, LoadSettings);
    {
        std::lock_guard lock(e.mutex);
        gStandard[id] = StandardSetting{std::string(family).substr(0, Y_FONT_FAMILY_LENGTH),
            std::string(style).substr(0, Y_FONT_STYLE_LENGTH), size};
    }
    // Applied to the system: programs started from now on use it.
    return SaveSettings();
}

status_t GetCacheInfo(uint32 id, font_cache_info* info)
{
    if (info == nullptr || (id != Y_SCREEN_FONT_CACHE && id != Y_PRINTING_FONT_CACHE))
        return Y_BAD_VALUE;
    Engine& e = Engine::Get();
    std::call_once(gSettingsOnce, LoadSettings);
    std::lock_guard lock(e.mutex);
    *info = e.caches[id - Y_SCREEN_FONT_CACHE];
    return Y_OK;
}

// Stores the whole record but writes no file; the size reaches the disk with the next
// SaveSettings. A size under 16 KiB is reported back as given, although the cache itself uses the
// floor.
status_t SetCacheInfo(uint32 id, const font_cache_info& info)
{
    if ((id != Y_SCREEN_FONT_CACHE && id != Y_PRINTING_FONT_CACHE) || info.cache_size <= 0)
        return Y_BAD_VALUE;
    Engine& e = Engine::Get();
    std::call_once(gSettingsOnce, LoadSettings);
    {
        std::lock_guard lock(e.mutex);
        e.caches[id - Y_SCREEN_FONT_CACHE] = info;
    }
    // Our glyph cache serves the screen; printing renders through the same
    // glyphs, so its cache only keeps its setting.
    if (id == Y_SCREEN_FONT_CACHE)
        SetGlyphCacheLimit(size_t(info.cache_size));
    return Y_OK;
}

// An empty string means there is no settings folder; LoadSettings then keeps the defaults and
// SaveSettings fails.
std::string SettingsPath()
{
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, false) != Y_OK || folder.empty())
        return std::string();
    return folder + "/font_settings";
}

namespace {

// Marks the message as font settings; LoadSettings ignores a file with any other value.
const uint32 kSettingsWhat = 'FnSt';

void LoadSettings()
{
    std::string path = SettingsPath();
    if (path.empty())
        return;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::vector<char> data;
    char buffer[4096];
    size_t n;
    // Stops at 1 MiB, so an oversized file cannot fill memory.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && data.size() < (1 << 20))
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(file);
    YMessage settings;
    if (settings.Unflatten(data.data(), ssize_t(data.size())) != Y_OK
        || settings.what != kSettingsWhat)
        return;   // a damaged file leaves the defaults
    Engine& e = Engine::Get();
    std::lock_guard lock(e.mutex);
    // Each entry stands alone: a missing, oversized or out-of-range one leaves its default in
    // place and the others still load.
    for (int32 i = 0; i < 3; i++) {
        const char* family = nullptr;
        const char* style = nullptr;
        float size = 0;
        if (settings.FindString("family", i, &family) != Y_OK
            || settings.FindString("style", i, &style) != Y_OK
            || settings.FindFloat("size", i, &size) != Y_OK || !(size >= 1 && size <= 10000)
            || std::strlen(family) > Y_FONT_FAMILY_LENGTH
            || std::strlen(style) > Y_FONT_STYLE_LENGTH)
            continue;
        gStandard[i] = StandardSetting{family, style, size};
    }
    for (int32 i = 0; i < 2; i++) {
        int32 cacheSize = 0;
        if (settings.FindInt32("cache_size", i, &cacheSize) == Y_OK && cacheSize > 0)
            e.caches[i].cache_size = cacheSize;
    }
    // Set directly with the same floor as SetGlyphCacheLimit, so a small saved size cannot shrink
    // the cache below it.
    e.glyphLimit = std::max<size_t>(size_t(e.caches[0].cache_size), 16 * 1024);
}

}   // namespace

status_t SaveSettings()
{
    std::string path = SettingsPath();
    if (path.empty())
        return Y_ERROR;
    YMessage settings(kSettingsWhat);
    {
        // The lock covers only the copying into the message, so this function does not hold it
        // while writing the file.
        Engine& e = Engine::Get();
        std::lock_guard lock(e.mutex);
        // The order matters: LoadSettings reads family, style and size back by position, so entry
        // i must belong to id i in all three.
        for (const StandardSetting& s : gStandard) {
            settings.AddString("family", s.family.c_str());
            settings.AddString("style", s.style.c_str());
            settings.AddFloat("size", s.size);
        }
        for (const font_cache_info& info : e.caches)
            settings.AddInt32("cache_size", info.cache_size);
    }
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) != Y_OK)
        return Y_ERROR;
    // The size has to be taken after the last field is added, or the buffer would be too small.
    std::vector<char> flat(settings.FlattenedSize());
    status_t status = settings.Flatten(flat.data(), ssize_t(flat.size()));
    if (status != Y_OK)
        return status;
    // Written whole or not at all, so a reader never sees half a file.
    status = save_file_whole(path, std::string_view(flat.data(), flat.size()), 0666);
    return status == Y_OK ? Y_OK : Y_IO_ERROR;
}

}   // namespace yeb::font
