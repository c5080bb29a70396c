/*
 * Converts the engine's font descriptions to platform fonts and back, merges styles, and takes in
 * run arrays from outside. The metrics depend on one step: SetSize builds the platform font
 * through ToFont and stores the heights that font reports. So FromFont and CopyChecked fill in the
 * other fields first and call SetSize last, and ApplyStyle takes the family before the size.
 */
#include "STStyle.h"

#include "Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

STFont STFont::Fixed(float size)
{
    STFont font;
    font.spacing = 2;
    font.SetSize(size);
    return font;
}

void STFont::SetSize(float newSize)
{
    if (newSize <= 0)
        newSize = 1;
    size = newSize;
    font_height height;
    ToFont().GetHeight(&height);
    ascent = height.ascent;
    descent = height.descent;
    leading = height.leading;
}

YFont STFont::ToFont() const
{
    YFont font(*yeb_fixed_font);
    if (familyId != 0)
        font.SetFamilyAndStyle((uint32(familyId - 1) << 16) | styleId);
    font.SetSize(size);
    font.SetShear(shear);
    font.SetRotation(rotation);
    font.SetSpacing(spacing);
    font.SetEncoding(encoding);
    font.SetFlags(flags);
    return font;
}

STFont STFont::FromFont(const YFont& font)
{
    STFont result;
    uint32 code = font.FamilyAndStyle();
    // The family is stored one higher so that 0 stays free for the fixed font: code 0x00030002
    // gives familyId 4 and styleId 2, which ToFont turns back into 0x00030002.
    result.familyId = uint16((code >> 16) + 1);
    result.styleId = uint16(code & 0xffff);
    result.shear = font.Shear();
    result.rotation = font.Rotation();
    result.spacing = font.Spacing();
    result.encoding = font.Encoding();
    result.face = font.Face();
    result.flags = font.Flags();
    result.SetSize(font.Size());
    return result;
}

uint32 STFont::FamilyAndStyle() const
{
    if (familyId != 0)
        return (uint32(familyId - 1) << 16) | styleId;
    static const uint32 fixed = yeb_fixed_font->FamilyAndStyle();
    return fixed;
}

bool STFont::operator==(const STFont& other) const
{
    return familyId == other.familyId && styleId == other.styleId && size == other.size
        && shear == other.shear && rotation == other.rotation && spacing == other.spacing
        && encoding == other.encoding && face == other.face && flags == other.flags;
}

void ApplyStyle(STStyle& to, const STStyle& from, uint32 mode)
{
    if (mode & ST_FONT_FAMILY_AND_STYLE) {
        to.font.familyId = from.font.familyId;
        to.font.styleId = from.font.styleId;
        to.font.face = from.font.face;
        to.font.spacing = from.font.spacing;
    }
    if (mode & ST_FONT_SIZE) {
        float size = from.font.size;
        // The given size is a difference here: 12 with 2 becomes 14, while 12 with -20 comes to
        // -8, which SetSize raises to 1.
        if (mode & ST_FONT_ADD_SIZE)
            size += to.font.size;
        to.font.SetSize(size);
    }
    if (mode & ST_FONT_SHEAR)
        to.font.shear = from.font.shear;
    if (mode & ST_FONT_COLOR)
        to.color = from.color;
    if (mode & ST_FONT_TAG)
        to.tag = from.tag;
}

STRunArray* STRunArray::Allocate(int32 count)
{
    size_t size = SizeFor(count < 1 ? 1 : count);
    auto* array = static_cast<STRunArray*>(std::calloc(1, size));
    array->count = count;
    return array;
}

STRunArray* STRunArray::CopyChecked(const void* data, ssize_t size, int32 textLength, bool fromOtherTeam)
{
    if (fromOtherTeam || data == nullptr || size < 4)
        return nullptr;
    int32 count;
    std::memcpy(&count, data, 4);
    // The byte size must match the count exactly: 2 entries need 4 + 2 * 60 = 124 bytes.
    if (count < 1 || size_t(size) != SizeFor(count))
        return nullptr;
    STRunArray* copy = Allocate(count);
    std::memcpy(copy, data, SizeFor(count));
    int32 previous = -1;
    for (int32 i = 0; i < count; ++i) {
        STRunArrayEntry& entry = copy->runs[i];
        // Offsets must start at 0, rise strictly and stay inside the text: for 10 bytes 0, 4, 9
        // pass, while 0, 4, 4 and 0, 10 fail. An empty text still accepts one run at 0.
        if (entry.offset < 0 || entry.offset >= std::max(textLength, 1) || entry.offset <= previous
            || (i == 0 && entry.offset != 0)) {
            std::free(copy);
            return nullptr;
        }
        previous = entry.offset;
        STFont font;
        font.familyId = entry.font.familyId;
        font.styleId = entry.font.styleId;
        font.spacing = entry.font.spacing;
        font.face = entry.font.face;
        // The finite test has to come before the clamp, since a NaN passes through std::clamp
        // unchanged.
        float size = std::isfinite(entry.font.size) ? entry.font.size : 12.0f;
        font.SetSize(std::clamp(size, 1.0f, 10000.0f));
        entry.font = font;
    }
    return copy;
}
