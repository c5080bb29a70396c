/*
 * Implements the start and end markers of a link. When placed directly in a page, the start marker
 * registers itself as the page's open anchor and the end marker clears it; glyphs handed to
 * AddGlyph extend the link's region or become its picture. Contains and Hilite work from that
 * region and picture, and GetURL turns the link or a click on its image map into an address.
 */
#include "anchor/AnchorGlyph.h"

#include <cstdio>
#include <cstring>

#include "draw/DrawPort.h"
#include "draw/Region.h"
#include "glyph/TextGlyph.h"
#include "image/ImageGlyph.h"
#include "image/ImageMap.h"
#include "page/PageGlyph.h"
#include "parser/HTMLNames.h"
#include "platform/Platform.h"

AnchorEndGlyph::~AnchorEndGlyph() = default;

void AnchorEndGlyph::Draw(DrawPort* port)
{
    port->Reserved2();
}

void AnchorEndGlyph::Placed(DrawPort*)
{
    if (fOwnParent && fOwnParent->IsPage())
        static_cast<PageGlyph*>(fOwnParent)->SetOpenAnchor(nullptr);
}

bool AnchorEndGlyph::IsAnchorEnd()
{
    return true;
}

Glyph* AnchorEndGlyph::GetParent()
{
    return fOwnParent;
}

// The parent is only referenced; the destructor does not delete it.
void AnchorEndGlyph::SetParent(Glyph* parent)
{
    fOwnParent = parent;
}

AnchorGlyph::AnchorGlyph()
{
    // Without a platform there is no region; the anchor then hits nothing.
    fRegion = gPlatform ? gPlatform->NewRegion() : nullptr;
}

AnchorGlyph::~AnchorGlyph()
{
    delete fRegion;
}

void AnchorGlyph::SetTop(int32_t top)
{
    // The region moves by the difference, so fTop must still hold the old value here: going from
    // 100 to 130 shifts it by 30.
    if (fRegion)
        fRegion->OffsetBy(0, top - fTop);
    fTop = top;
}

// Unlike SetTop, this treats its argument as a distance to move, so two calls with 5 shift the
// region by 10.
void AnchorGlyph::SetLeft(int32_t left)
{
    if (fRegion && left)
        fRegion->OffsetBy(left, 0);
}

int32_t AnchorGlyph::GetTop()
{
    return fTop;
}

void AnchorGlyph::Draw(DrawPort* port)
{
    if (fHREF.Length())
        port->Reserved1();
}

void AnchorGlyph::Layout(DrawPort*)
{
    // Drops the areas gathered by an earlier layout, which would otherwise still answer hits.
    if (fRegion)
        fRegion->MakeEmpty();
}

void AnchorGlyph::Placed(DrawPort*)
{
    if (fOwnParent && fOwnParent->IsPage())
        static_cast<PageGlyph*>(fOwnParent)->SetOpenAnchor(this);
}

bool AnchorGlyph::IsAnchor()
{
    return true;
}

void AnchorGlyph::SetAttributeStr(int32_t attribute, const char* text)
{
    switch (attribute) {
    case A_HREF:
        fHREF = text;
        break;
    case A_NAME:
        fName = text;
        break;
    case A_ONMOUSEOVER:
        fOnMouseOver = text;
        break;
    case A_TARGET:
        fTarget = text;
        break;
    default:
        break;
    }
}

bool AnchorGlyph::Contains(int32_t x, int32_t y)
{
    if (fImage && fImage->Contains(x, y))
        return true;
    // The text beside a link's picture is the link too (a folder listing's
    // names follow their icons); a map's point comes from its picture only.
    if (fImage && IsImageMapLink())
        return false;
    return fRegion && fRegion->Contains(x, y);
}

void AnchorGlyph::Hilite(bool on, DrawPort* port)
{
    if (fImage) {
        if (IsImageMapLink())
            return;
        fImage->Hilite(on, port);
    }
    if (fRegion)
        fRegion->SetHilite(port, on ? 1 : 0);
}

// A picture is remembered instead of being added to the region, and a later one replaces it. Other
// glyphs count only when the anchor has an HREF and their bounds are not empty.
void AnchorGlyph::AddGlyph(Glyph* glyph)
{
    if (glyph == this)
        return;
    if (glyph->IsImage()) {
        fImage = glyph;
        return;
    }
    if (!fHREF.Length() || !fRegion)
        return;
    OrdRect bounds;
    glyph->GetBounds(&bounds);
    if (bounds.right > bounds.left && bounds.bottom > bounds.top)
        fRegion->Include(bounds);
}

void AnchorGlyph::SetTarget(const char* target)
{
    fTarget = target ? target : "";
}

// Walks the glyphs after the anchor, passing over anything that is not text, and stops at the
// first text without the link style.
void AnchorGlyph::SetVisited(bool visited)
{
    fVisited = visited;
    for (Glyph* g = NextGlyph(); g; g = g->NextGlyph()) {
        if (!g->IsText())
            continue;
        TextGlyph* text = static_cast<TextGlyph*>(g);
        if (!(text->GetStyle().bits & kStyleLink))
            break;
        text->SetVisited(visited);
    }
}

bool AnchorGlyph::IsImageMapLink()
{
    // The cast relies on fImage being an image glyph: AddGlyph checks this, and callers of
    // SetImage must ensure it.
    return fImage && static_cast<ImageGlyph*>(fImage)->IsMap();
}

// Tries a matching client-side map area first, then the HREF with the click point for a map, or
// the plain HREF for an ordinary link. Both outputs are cleared first, so they are empty on
// failure.
bool AnchorGlyph::GetURL(CString& url, CString* target, CLinkedList* maps)
{
    url = "";
    if (target)
        *target = "";
    if (IsImageMapLink()) {
        auto* image = static_cast<ImageGlyph*>(fImage);
        int32_t x = 0, y = 0;
        image->GetClickPoint(&x, &y);
        const char* useMap = image->GetUseMap();
        if (useMap && useMap[0] == '#' && maps) {
            for (CLinkable* m = maps->First(); m; m = m->Next()) {
                auto* map = static_cast<ImageMap*>(m);
                // The leading # is skipped, so "#nav" matches a map named "nav". A match with no
                // area at the point does not end the search.
                if (!map->GetName() || strcmp(map->GetName(), useMap + 1) != 0)
                    continue;
                const char* href = map->FindHREF(x, y);
                if (!href)
                    continue;
                url = href;
                if (target) {
                    const char* t = map->FindTarget(x, y);
                    *target = t ? t : "";
                }
                return true;
            }
        }
        if (!fHREF.Length())
            return false;
        char buffer[64];
        // A click at 12, 34 appends "?12,34". Two 32-bit numbers need at most 25 bytes with
        // punctuation and terminator, so 64 suffice.
        int32_t n = snprintf(buffer, sizeof(buffer), "?%d,%d", x, y);
        url = fHREF;
        url.Append(buffer, n);
    } else {
        if (!fHREF.Length())
            return false;
        url = fHREF;
    }
    // Reached only for addresses built from the HREF; a map area has already returned with its own
    // target.
    if (target && fTarget.Length())
        *target = fTarget;
    return true;
}
