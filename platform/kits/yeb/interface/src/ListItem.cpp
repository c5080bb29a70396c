/*
 * Keeps the state of one list row, namely its outline level, its expanded, enabled and selected
 * flags, and the size that Update measures from a font and the owner view.
 */
#include "ListItem.h"

#include "Font.h"
#include "View.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YListItem::YListItem(uint32 outlineLevel, bool expanded)
    : fLevel(outlineLevel),
      fExpanded(expanded)
{
}

YListItem::YListItem(YMessage* archive)
    : YArchivable(archive),
      fLevel(0),
      fExpanded(true)
{
    if (archive == nullptr)
        return;
    bool flag = false;
    if (archive->FindBool("_sel", &flag) == Y_OK)
        fSelected = flag;
    if (archive->FindBool("_disable", &flag) == Y_OK)
        fEnabled = !flag;
    if (archive->FindBool("_li_expanded", &flag) == Y_OK)
        fExpanded = flag;
    int32 level = 0;
    // Levels beyond any sane depth are taken as the deepest we draw.
    if (archive->FindInt32("_li_outline_level", &level) == Y_OK && level >= 0)
        fLevel = static_cast<uint32>(std::min<int32>(level, 64));
}

YListItem::~YListItem() = default;

// The archive constructor starts from level 0 and expanded, so those values are left out here and
// still read back the same.
status_t YListItem::Archive(YMessage* into, bool deep) const
{
    status_t status = YArchivable::Archive(into, deep);
    if (status != Y_OK)
        return status;
    if (fSelected)
        into->AddBool("_sel", true);
    if (!fEnabled)
        into->AddBool("_disable", true);
    if (!fExpanded)
        into->AddBool("_li_expanded", false);
    if (fLevel != 0)
        into->AddInt32("_li_outline_level", static_cast<int32>(fLevel));
    return Y_OK;
}

void YListItem::SetHeight(float height)
{
    // NaN, infinite and negative values are dropped and the old height stays, since a list places
    // its rows by summing heights.
    if (std::isfinite(height) && height >= 0)
        fHeight = height;
}

void YListItem::SetWidth(float width)
{
    if (std::isfinite(width) && width >= 0)
        fWidth = width;
}

void YListItem::Update(YView* owner, const YFont* font)
{
    font_height height;
    font->GetHeight(&height);
    // Ascent 9.5, descent 2.5 and leading 0.5 make 12.5, which rounds up to 13 and gives 14.
    fHeight = std::ceil(height.ascent + height.descent + height.leading) + 1;
    if (owner != nullptr)
        fWidth = owner->Bounds().Width();
}
