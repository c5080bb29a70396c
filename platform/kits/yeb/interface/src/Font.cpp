/*
 * Holds a font as a small value (family, style, size, shear, rotation, spacing, encoding, flags)
 * and leaves glyph and font-list work to the yeb::font engine. A standard font starts with a
 * negative family number and looks up its real family, style and size on first need through
 * Resolve(), so methods that use those three go through it first. Measuring lays text out in
 * fractions of the font size and multiplies by the size at the end; truncation builds on that
 * measuring to cut strings to a pixel width. Archive and Unarchive carry a font through a message
 * by name, since family numbers belong to the engine's list. The free functions at the end list
 * families and styles and pass cache and standard font settings to the engine.
 */
#include "Font.h"

#include "FontEngine.h"
#include "TextUTF8.h"

#include <YMessage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

using yeb::font::Char;

// Builds a font from a standard index. The result is returned as a temporary and so constructed in
// place; a copy would run operator=, which resolves its source and would ask the engine during
// static initialization.
struct YFontStandard {
    static YFont Make(int32 which) { return YFont(which); }
};

namespace {

// These are const, yet Resolve() still fills in their family, style and size later. The number
// given here is kept as fStandard and is what the engine is asked for.
const YFont gPlain = YFontStandard::Make(0);
const YFont gBold = YFontStandard::Make(1);
const YFont gFixed = YFontStandard::Make(2);

// Cuts the name to Y_FONT_FAMILY_LENGTH bytes and always terminates it, so the buffer must hold
// one byte more than that. Style names are copied with the same limit, so a style buffer needs the
// same room.
void CopyName(char* out, const std::string& name)
{
    size_t n = std::min<size_t>(name.size(), Y_FONT_FAMILY_LENGTH);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

}   // namespace

const YFont* yeb_plain_font = &gPlain;
const YFont* yeb_bold_font = &gBold;
const YFont* yeb_fixed_font = &gFixed;

// Copying resolves the plain font, so a default font starts with a real family and size, unlike
// one made from a standard index.
YFont::YFont()
    : YFont(*yeb_plain_font)
{
}

YFont::YFont(const YFont& font)
{
    *this = font;
}

YFont& YFont::operator=(const YFont& font)
{
    if (this == &font)
        return *this;
    // The source is resolved even though it is const. Without this the copy could take over the
    // negative family and the provisional size, and each copy would have to repeat the lookup.
    font.Resolve();
    // Plain stores, the family last (it tells a resolved font): the
    // sequentially consistent ones were a full barrier each, and views copy
    // their font for every string they measure or cut.
    fStyleID.store(font.fStyleID.load(std::memory_order_relaxed), std::memory_order_relaxed);
    fStandard = font.fStandard;
    fSize.store(font.fSize.load(std::memory_order_relaxed), std::memory_order_relaxed);
    fFamilyID.store(font.fFamilyID.load(std::memory_order_acquire), std::memory_order_release);
    fShear = font.fShear;
    fRotation = font.fRotation;
    fSpacing = font.fSpacing;
    fEncoding = font.fEncoding;
    fFlags = font.fFlags;
    return *this;
}

YFont::YFont(const YFont* font)
    : YFont(font != nullptr ? *font : *yeb_plain_font)
{
}

// The standard fonts are made before anything may ask fontconfig; they
// find their family, style and size on first use.
YFont::YFont(int32 standardFont)
    : fStandard(standardFont)
{
    // Provisional size only: Resolve() replaces it with the engine's answer, so read it through
    // Size() and not directly.
    fSize = standardFont == 0 ? 10 : 12;
}

// Turns a standard font into a concrete one, once. A family of zero or more marks the work as
// done, and later calls return at the first test.
void YFont::Resolve() const
{
    if (fFamilyID >= 0)
        return;
    int32 family = 0, style = 0;
    float size = 0;
    yeb::font::StandardFont(fStandard, &family, &style, &size);
    fSize = size;
    fStyleID = std::max(style, 0);
    // Stored last, so a thread that sees a valid family also sees the size and style written
    // before it. Negative results become 0; otherwise a failed lookup would leave the font
    // unresolved and be repeated on every use.
    fFamilyID = std::max(family, 0);
}

float YFont::Size() const
{
    Resolve();
    return fSize;
}

// A null name stands for the font's current family, which lets a caller change the style alone. An
// unknown name comes back negative, and the callers turn that into Y_NAME_NOT_FOUND.
int32 YFont::FamilyFor(const char* family) const
{
    if (family != nullptr)
        return yeb::font::FindFamily(family);
    Resolve();
    return fFamilyID;
}

status_t YFont::SetFamilyAndStyle(const char* family, const char* style)
{
    int32 familyID = FamilyFor(family);
    if (familyID < 0)
        return Y_NAME_NOT_FOUND;
    // Both lookups finish before either field is stored, so a failed call leaves the font as it
    // was and never pairs the new family with the old style.
    int32 styleID = yeb::font::FindStyle(familyID, style);
    if (styleID < 0)
        return Y_NAME_NOT_FOUND;
    fFamilyID = familyID;
    fStyleID = styleID;
    return Y_OK;
}

// Takes the form FamilyAndStyle() returns: family in the upper 16 bits, style in the lower.
// 0x00030002 selects family 3, style 2. A code outside the current lists is ignored without
// notice.
void YFont::SetFamilyAndStyle(uint32 code)
{
    int32 family = int32(code >> 16), style = int32(code & 0xffff);
    // The family is tested first, so styles are counted only for a family number within the list.
    if (family >= yeb::font::CountFamilies() || style >= yeb::font::CountStyles(family))
        return;
    fFamilyID = family;
    fStyleID = style;
}

status_t YFont::SetFamilyAndFace(const char* family, uint16 face)
{
    int32 familyID = FamilyFor(family);
    if (familyID < 0)
        return Y_NAME_NOT_FOUND;
    int32 styleID = yeb::font::StyleForFace(familyID, face);
    if (styleID < 0)
        return Y_NAME_NOT_FOUND;
    fFamilyID = familyID;
    fStyleID = styleID;
    return Y_OK;
}

// Either pointer may be null to skip that name. A number the engine doesn't know yields an empty
// name, not an error.
void YFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
    Resolve();
    std::string name;
    if (family != nullptr) {
        if (!yeb::font::FamilyName(fFamilyID, &name, nullptr))
            name.clear();
        CopyName(*family, name);
    }
    if (style != nullptr) {
        if (!yeb::font::StyleName(fFamilyID, fStyleID, &name, nullptr, nullptr))
            name.clear();
        CopyName(*style, name);
    }
}

// Family 3 with style 2 gives 0x00030002, or 196610. The style is masked to 16 bits so that it
// cannot spill into the family.
uint32 YFont::FamilyAndStyle() const
{
    Resolve();
    return (uint32(fFamilyID) << 16) | uint32(fStyleID & 0xffff);
}

int32 YFont::FaceIndex() const
{
    return static_cast<int32>(FamilyAndStyle());
}

void YFont::SetSize(float size)
{
    // NaN must be turned away here because std::clamp would let it through: every comparison with
    // NaN is false.
    if (!std::isfinite(size))
        return;
    Resolve();   // so that a standard font's own size cannot come later
    fSize = std::clamp(size, 1.f, 10000.f);
}

void YFont::SetShear(float shear)
{
    if (!std::isfinite(shear))
        return;
    // No Resolve() is needed: shear, like rotation, spacing and encoding, is not among the fields
    // it overwrites.
    fShear = std::clamp(shear, 45.f, 135.f);
}

void YFont::SetRotation(float rotation)
{
    if (!std::isfinite(rotation))
        return;
    // fmod keeps the sign of its argument, so negative angles need one more turn: -450 becomes -90
    // and then 270, while 450 becomes 90 directly.
    fRotation = std::fmod(rotation, 360.f);
    if (fRotation < 0)
        fRotation += 360;
}

void YFont::SetSpacing(uint8 spacing)
{
    if (spacing <= Y_FIXED_SPACING)
        fSpacing = spacing;
}

void YFont::SetEncoding(uint8 encoding)
{
    if (encoding <= Y_MACINTOSH_ROMAN)
        fEncoding = encoding;
}

// Looks for a style with this face inside the current family; if the engine finds none, the style
// stays and the caller is not told. SetFamilyAndFace() reports that case.
void YFont::SetFace(uint16 face)
{
    Resolve();
    int32 style = yeb::font::StyleForFace(fFamilyID, face);
    if (style >= 0)
        fStyleID = style;
}

uint16 YFont::Face() const
{
    Resolve();
    std::string name;
    // The answer that stands if the engine has no such style and leaves the variable alone.
    uint16 face = Y_REGULAR_FACE;
    yeb::font::StyleName(fFamilyID, fStyleID, &name, &face, nullptr);
    return face;
}

bool YFont::IsFixed() const
{
    Resolve();
    return yeb::font::IsFixed(fFamilyID, fStyleID);
}

void YFont::GetHeight(font_height* height) const
{
    if (height == nullptr)
        return;
    Resolve();
    yeb::font::Metrics(fFamilyID, fStyleID, Size(), height);
}

float YFont::StringWidth(const char* string) const
{
    if (string == nullptr)
        return 0;
    return StringWidth(string, static_cast<int32>(std::strlen(string)));
}

float YFont::StringWidth(const char* string, int32 length) const
{
    if (string == nullptr || length <= 0)
        return 0;
    thread_local std::vector<Char> chars;   // kept: widths are asked for often
    yeb::font::Layout(*this, string, length, -1, &chars);
    float width = 0;
    for (const Char& c : chars)
        width += c.escapement;
    return width * Size();
}

void YFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
    float widths[]) const
{
    for (int32 i = 0; i < count; i++)
        widths[i] = StringWidth(strings[i], lengths[i]);
}

void YFont::GetEscapements(const char chars[], int32 numChars, float escapements[]) const
{
    GetEscapements(chars, numChars, nullptr, escapements);
}

// Fills all numChars entries, in fractions of the font size; entries past the end of the text
// become 0. Null text, a null result array or a count below one returns with nothing written.
void YFont::GetEscapements(const char chars[], int32 numChars, escapement_delta* delta,
    float escapements[]) const
{
    if (chars == nullptr || escapements == nullptr || numChars <= 0)
        return;
    // Only the bytes of the first numChars characters are read, so the
    // text needs no terminator when it has that many.
    int32 bytes = 0;
    for (int32 i = 0; i < numChars && chars[bytes] != '\0'; i++) {
        int32 n = 1;
        if (fEncoding == Y_UNICODE_UTF8) {
            uint8 lead = static_cast<uint8>(chars[bytes]);
            // The lead byte announces the length: 0xe2 means 3 bytes, 0xc3 means 2. A stray
            // continuation byte such as 0x80 falls through to 1, so the walk always moves forward.
            // For 0xe2 0x80 followed by NUL, the check below shortens the step to 2 and the outer
            // loop then stops at the NUL.
            n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
            for (int32 k = 1; k < n; k++) {
                if ((static_cast<uint8>(chars[bytes + k]) & 0xc0) != 0x80) {
                    n = k;   // a short sequence ends early (a NUL stops it too)
                    break;
                }
            }
        }
        bytes += n;
    }
    std::vector<Char> laid;
    yeb::font::Layout(*this, chars, bytes, numChars, &laid);
    for (int32 i = 0; i < numChars; i++) {
        if (i >= int32(laid.size())) {
            escapements[i] = 0;
            continue;
        }
        float e = laid[i].escapement;
        // The delta is in pixels while escapements are relative to the size, hence the division: a
        // delta of 3 at size 12 adds 0.25.
        if (delta != nullptr)
            e += (laid[i].isSpace ? delta->space : delta->nonspace) / Size();
        escapements[i] = e;
    }
}

namespace {

// The smallest piece truncation may keep or drop: one character with the combining marks that
// follow it.
struct Segment {
    int32 offset;   // byte offset in the string
    int32 length;   // bytes
    float width;    // pixels
};

// Splits the text into pieces that cover every byte in order, each with its own width. The loop
// advances by what DecodeUTF8 returns, so that must be at least 1 even for malformed bytes. In
// other encodings each byte is a piece and code stays 0, so nothing is joined.
std::vector<Segment> Segments(const YFont& font, const char* s, int32 length)
{
    std::vector<Segment> segments;
    int32 at = 0;
    while (at < length) {
        int32 n = 1;
        uint32 code = 0;
        if (font.Encoding() == Y_UNICODE_UTF8)
            n = yeb::font::DecodeUTF8(s + at, length - at, &code);
        // A combining mark stays with its letter: a cut never leaves the
        // letter without its accent or the accent on the ellipsis.
        if (!segments.empty() && code >= 0x300 && yeb::text::IsCombining(code)) {
            // The letter is measured again together with its mark instead of adding two widths.
            // For "e" followed by U+0301 (2 bytes) the piece grows from 1 byte to 3. A mark at the
            // very start has no letter to join and becomes a piece of its own.
            Segment& letter = segments.back();
            letter.length += n;
            letter.width = font.StringWidth(s + letter.offset, letter.length);
        } else {
            segments.push_back(Segment{at, n, font.StringWidth(s + at, n)});
        }
        at += n;
    }
    return segments;
}

// The ellipsis in the font's encoding.
std::string Ellipsis(const YFont& font)
{
    switch (font.Encoding()) {
    case Y_UNICODE_UTF8:
        return "\xe2\x80\xa6";
    case Y_MACINTOSH_ROMAN:
        return "\xc9";
    default:
        return "...";
    }
}

// Returns the text unchanged if it fits, an empty string if not even the ellipsis fits, and
// otherwise the kept ends around an ellipsis. The text must be NUL-terminated, because the kept
// tail is copied up to the terminator.
std::string Truncate(const YFont& font, const char* s, uint32 mode, float width)
{
    int32 length = static_cast<int32>(std::strlen(s));
    if (font.StringWidth(s, length) <= width)
        return std::string(s, length);
    std::string ellipsis = Ellipsis(font);
    float ellipsisWidth = font.StringWidth(ellipsis.c_str());
    std::vector<Segment> chars = Segments(font, s, length);
    float room = width - ellipsisWidth;
    if (room < 0)
        return std::string();
    if (mode == Y_TRUNCATE_SMART) {
        // Keep the ends of a path or a long name and drop its middle.
        mode = Y_TRUNCATE_MIDDLE;
    }
    size_t n = chars.size();
    size_t head = 0, tail = 0;   // characters kept at the start and the end
    float used = 0;
    switch (mode) {
    case Y_TRUNCATE_BEGINNING:
        while (tail < n && used + chars[n - 1 - tail].width <= room)
            used += chars[n - 1 - tail++].width;
        break;
    case Y_TRUNCATE_MIDDLE: {
        // Takes pieces from the two ends in turn, starting at the front, and stops at the first
        // that doesn't fit, even if the other end has a narrower one. With "abcde" at 10 pixels
        // each, a 10-pixel ellipsis and a width of 40, the room is 30: a, e and b are kept, giving
        // "ab", the ellipsis and "e". The loop condition keeps the two ends from overlapping.
        bool takeHead = true;
        while (head + tail < n) {
            const Segment& p = takeHead ? chars[head] : chars[n - 1 - tail];
            if (used + p.width > room)
                break;
            used += p.width;
            (takeHead ? head : tail)++;
            takeHead = !takeHead;
        }
        break;
    }
    default:   // Y_TRUNCATE_END
        while (head < n && used + chars[head].width <= room)
            used += chars[head++].width;
        break;
    }
    std::string out;
    if (head > 0)
        out.append(s, chars[head - 1].offset + chars[head - 1].length);
    out += ellipsis;
    if (tail > 0)
        out.append(s + chars[n - tail].offset);
    return out;
}

}   // namespace

// Each output buffer needs the string's length plus 4 bytes: 3 for the ellipsis and 1 for the
// terminator copied below. Input and output may be the same buffer, since the result is complete
// before anything is written. Pairs with a null pointer are skipped and their output is left
// untouched.
void YFont::GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
    char* out[]) const
{
    for (int32 i = 0; i < count; i++) {
        if (in[i] == nullptr || out[i] == nullptr)
            continue;
        // The result is never longer than the string plus the 3-byte
        // ellipsis, which is the room callers give.
        std::string t = Truncate(*this, in[i], mode, width);
        std::memcpy(out[i], t.c_str(), t.size() + 1);
    }
}

void YFont::GetTruncatedStrings(const char* in[], int32 count, uint32 mode, float width,
    std::string out[]) const
{
    for (int32 i = 0; i < count; i++)
        out[i] = in[i] != nullptr ? Truncate(*this, in[i], mode, width) : std::string();
}

void YFont::TruncateString(std::string* string, uint32 mode, float width) const
{
    if (string != nullptr)
        *string = Truncate(*this, string->c_str(), mode, width);
}

YRect YFont::BoundingBox() const
{
    Resolve();
    return yeb::font::BoundingBox(fFamilyID, fStyleID);
}

// Writes one flag for each character the layout yields, so the caller's array must have room for
// that many, which is not the byte length in multi-byte text.
bool YFont::HasGlyphs(const char* string, int32 length, bool* hasGlyph) const
{
    if (string == nullptr || hasGlyph == nullptr)
        return false;
    Resolve();
    std::vector<Char> chars;
    yeb::font::Layout(*this, string, length, -1, &chars);
    for (size_t i = 0; i < chars.size(); i++)
        hasGlyph[i] = yeb::font::HasGlyph(fFamilyID, fStyleID, chars[i].code);
    return true;
}

bool YFont::operator==(const YFont& other) const
{
    // FamilyAndStyle() resolves both sides, so a standard font equals an ordinary one with the
    // same settings. The standard index itself is not compared.
    return FamilyAndStyle() == other.FamilyAndStyle() && Size() == other.Size()
        && fShear == other.fShear && fRotation == other.fRotation
        && fSpacing == other.fSpacing && fEncoding == other.fEncoding
        && fFlags == other.fFlags;
}

void YFont::PrintToStream() const
{
    font_family family;
    font_style style;
    GetFamilyAndStyle(&family, &style);
    std::printf("YFont(\"%s\" \"%s\", %.1f, shear %.1f, rotation %.1f, spacing %d)\n", family,
        style, Size(), fShear, fRotation, fSpacing);
}

// Stores each setting under the prefix plus a suffix, such as "menu_size" for the prefix "menu"; a
// null prefix leaves just "_size". The first failure ends the writing and is returned, but fields
// added before it stay in the message.
status_t YFont::Archive(YMessage* into, const char* prefix) const
{
    if (into == nullptr)
        return Y_BAD_VALUE;
    std::string p = prefix != nullptr ? prefix : "";
    font_family family;
    font_style style;
    GetFamilyAndStyle(&family, &style);
    status_t status = into->AddString((p + "_family").c_str(), family);
    if (status == Y_OK)
        status = into->AddString((p + "_style").c_str(), style);
    if (status == Y_OK)
        status = into->AddFloat((p + "_size").c_str(), Size());
    if (status == Y_OK)
        status = into->AddFloat((p + "_shear").c_str(), fShear);
    if (status == Y_OK)
        status = into->AddFloat((p + "_rotation").c_str(), fRotation);
    if (status == Y_OK)
        status = into->AddInt8((p + "_spacing").c_str(), int8(fSpacing));
    if (status == Y_OK)
        status = into->AddInt8((p + "_encoding").c_str(), int8(fEncoding));
    if (status == Y_OK)
        status = into->AddInt16((p + "_face").c_str(), int16(Face()));
    if (status == Y_OK)
        status = into->AddInt32((p + "_flags").c_str(), int32(fFlags));
    return status;
}

// Applies whatever fields are present and keeps the current value for the rest, so a message with
// none of them still returns Y_OK. Values go through the setters and meet the same limits: an
// archived size of 0 becomes 1. Family and style are used only if both are found.
status_t YFont::Unarchive(const YMessage* from, const char* prefix)
{
    if (from == nullptr)
        return Y_BAD_VALUE;
    std::string p = prefix != nullptr ? prefix : "";
    const char* family = nullptr;
    const char* style = nullptr;
    if (from->FindString((p + "_family").c_str(), &family) == Y_OK
        && from->FindString((p + "_style").c_str(), &style) == Y_OK) {
        // A family this machine lacks keeps the current one.
        SetFamilyAndStyle(family, style);
    }
    float value;
    int8 small;
    int32 flags;
    if (from->FindFloat((p + "_size").c_str(), &value) == Y_OK)
        SetSize(value);
    if (from->FindFloat((p + "_shear").c_str(), &value) == Y_OK)
        SetShear(value);
    if (from->FindFloat((p + "_rotation").c_str(), &value) == Y_OK)
        SetRotation(value);
    if (from->FindInt8((p + "_spacing").c_str(), &small) == Y_OK)
        SetSpacing(uint8(small));
    if (from->FindInt8((p + "_encoding").c_str(), &small) == Y_OK)
        SetEncoding(uint8(small));
    if (from->FindInt32((p + "_flags").c_str(), &flags) == Y_OK)
        SetFlags(uint32(flags));
    return Y_OK;
}

int32 count_font_families()
{
    return yeb::font::CountFamilies();
}

status_t get_font_family(int32 index, font_family* name, uint32* flags)
{
    if (name == nullptr)
        return Y_BAD_VALUE;
    std::string family;
    if (!yeb::font::FamilyName(index, &family, flags))
        return Y_BAD_INDEX;
    CopyName(*name, family);
    return Y_OK;
}

int32 count_font_styles(const char* family)
{
    // An unknown family counts as having no styles, so a loop over the count simply does nothing.
    int32 index = yeb::font::FindFamily(family);
    return index < 0 ? 0 : yeb::font::CountStyles(index);
}

status_t get_font_style(const char* family, int32 index, font_style* name, uint32* flags)
{
    return get_font_style(family, index, name, nullptr, flags);
}

// The two errors tell the cases apart: Y_NAME_NOT_FOUND for an unknown family, Y_BAD_INDEX for a
// style index outside it. A caller can therefore step the index up until Y_BAD_INDEX.
status_t get_font_style(const char* family, int32 index, font_style* name, uint16* face,
    uint32* flags)
{
    if (name == nullptr)
        return Y_BAD_VALUE;
    int32 familyIndex = yeb::font::FindFamily(family);
    if (familyIndex < 0)
        return Y_NAME_NOT_FOUND;
    std::string style;
    if (!yeb::font::StyleName(familyIndex, index, &style, face, flags))
        return Y_BAD_INDEX;
    CopyName(*name, style);
    return Y_OK;
}

bool update_font_families(bool checkOnly)
{
    return yeb::font::Rescan(checkOnly);
}

// The untyped buffer must hold a whole font_cache_info. It is filled by memcpy from a local copy,
// so it needs no particular alignment and stays untouched on failure.
status_t get_font_cache_info(uint32 id, void* set)
{
    if (set == nullptr)
        return Y_BAD_VALUE;
    font_cache_info info;
    status_t status = yeb::font::GetCacheInfo(id, &info);
    if (status == Y_OK)
        std::memcpy(set, &info, sizeof(info));
    return status;
}

status_t set_font_cache_info(uint32 id, void* set)
{
    if (set == nullptr)
        return Y_BAD_VALUE;
    font_cache_info info;
    std::memcpy(&info, set, sizeof(info));
    return yeb::font::SetCacheInfo(id, info);
}

void _save_font_cache_state_(int32 flags)
{
    (void)flags;   // every state is saved, whatever is asked for
    yeb::font::SaveSettings();
}

// All three outputs are required. The names are copied only on success, while the size pointer
// goes straight to the engine.
status_t _get_standard_font_setting_(int32 id, font_family family, font_style style, float* size)
{
    if (family == nullptr || style == nullptr || size == nullptr)
        return Y_BAD_VALUE;
    std::string f, s;
    status_t status = yeb::font::GetStandardSetting(id, &f, &s, size);
    if (status != Y_OK)
        return status;
    CopyName(family, f);
    CopyName(style, s);
    return Y_OK;
}

status_t _set_standard_font_setting_(int32 id, const char* family, const char* style, float size)
{
    return yeb::font::SetStandardSetting(id, family, style, size);
}
