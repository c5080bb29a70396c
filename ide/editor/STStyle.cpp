#include "STStyle.h"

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
    ascent = newSize * 0.928f;
    descent = newSize * 0.236f;
    leading = 0;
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
