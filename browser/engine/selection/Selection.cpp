/*
 * Keeps a stretch of page text as a start and an end text glyph with an offset into each, and
 * shows it as a highlighted region. The glyph tree is flattened into a list, and positions in that
 * list decide what lies between the two ends. A drag runs from MouseDown through MouseMoved to
 * Update, which derives the ends from the rectangle between anchor and pointer, while SelectRange
 * finds them from offsets in the page text. Both have BuildRegion make the shape to highlight, and
 * GetRange and GetText read the same ends back.
 */
#include "selection/Selection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/CBucket.h"
#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "draw/Region.h"
#include "glyph/TextGlyph.h"
#include "platform/Platform.h"

namespace {

// Null when there is no platform object, so callers test the result.
Region* NewRegion()
{
    return gPlatform ? gPlatform->NewRegion() : nullptr;
}

} // namespace

Selection::~Selection()
{
    delete fRegion;
    delete fGlyphs;
}

// Children go in before their parent: a parent P with children A and B is listed as A, B, P.
// FindGlyphAt and BuildRegion depend on this order.
void Selection::CollectGlyphs(Glyph* glyph)
{
    for (Glyph* child = glyph->GetChildren(); child; child = child->NextGlyph())
        CollectGlyphs(child);
    fGlyphs->Add(intptr_t(glyph));
}

// With a null page the list is empty but still exists, so the loops over it need no extra test.
void Selection::BuildGlyphList(Glyph* page)
{
    delete fGlyphs;
    fGlyphs = new CList;
    if (page)
        CollectGlyphs(page);
}

// Compares addresses without touching the glyph, so a remembered pointer can be looked up in a
// rebuilt list. A null glyph gives -1, as does one that is not listed.
int32_t Selection::IndexOf(Glyph* glyph) const
{
    if (!fGlyphs)
        return -1;
    for (int32_t i = 0; i < fGlyphs->Count(); i++) {
        if (reinterpret_cast<Glyph*>(fGlyphs->Get(i)) == glyph)
            return i;
    }
    return -1;
}

// The first match wins. As children precede parents in the list, a piece of text is found before
// the container around it.
Glyph* Selection::FindGlyphAt(int32_t x, int32_t y)
{
    if (!fGlyphs)
        return nullptr;
    for (int32_t i = 0; i < fGlyphs->Count(); i++) {
        Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
        if (g->Contains(x, y))
            return g;
    }
    return nullptr;
}

bool Selection::MouseDown(int32_t x, int32_t y, DrawPort* port, Glyph* page)
{
    // The old highlight has to go while its region still exists; the new one appears with the
    // first move that finds text.
    Clear(port);
    BuildGlyphList(page);
    fAnchorX = x;
    fAnchorY = y;
    fStartGlyph = fEndGlyph = nullptr;
    fDragging = true;
    return true;
}

void Selection::MouseMoved(int32_t x, int32_t y, DrawPort* port, Glyph* page)
{
    if (!fGlyphs)
        BuildGlyphList(page);
    // An x of -1 marks an unset anchor. Update sets it when a drag has found no text yet, and the
    // drag then starts again from the present pointer position.
    if (fAnchorX == -1) {
        fAnchorX = x;
        fAnchorY = y;
    }
    // The rectangle is put in order, so it no longer tells which corner was the anchor; Update
    // works that out from fAnchorX and fAnchorY. Anchor (100, 50) and pointer (40, 80) give left
    // 40, top 50, right 100, bottom 80.
    OrdRect rect(std::min(x, fAnchorX), std::min(y, fAnchorY), std::max(x, fAnchorX), std::max(y, fAnchorY));
    Update(rect, port);
}

// The glyph list, the anchor and the offsets stay as they were; null end glyphs are what tell
// GetRange and GetText that nothing is selected.
void Selection::Clear(DrawPort* port)
{
    if (port)
        port->BeginDrawing(nullptr);
    if (fRegion) {
        fRegion->SetHilite(port, -1);
        delete fRegion;
        fRegion = nullptr;
    }
    fStartGlyph = fEndGlyph = nullptr;
}

void Selection::Draw(DrawPort* port)
{
    if (fRegion)
        fRegion->SetHilite(port, -1);
}

// The length is the difference of two positions in the page text: a start at 103 and an end at 140
// give 37. Without a selection the outputs are left untouched.
bool Selection::GetRange(int32_t* start, int32_t* length)
{
    if (!fRegion || !fStartGlyph || !fEndGlyph)
        return false;
    *start = fStartGlyph->BufferOffset(fStartOffset);
    *length = fEndGlyph->BufferOffset(fEndOffset) - *start;
    LBAssert(*length >= 0, "*length >= 0", "SELECTION", __LINE__);
    return true;
}

int32_t Selection::GetTop()
{
    if (!fRegion)
        return -1;
    OrdRect bounds;
    fRegion->GetBounds(&bounds);
    return bounds.top;
}

// Walks the list from start to end, growing one rectangle per line. startX and endX trim the first
// and last glyph to the selected characters. The caller owns the region, which is empty when an
// end is not listed or the ends are out of order.
Region* Selection::BuildRegion(Glyph* start, Glyph* end, int32_t startX, int32_t endX)
{
    Region* region = NewRegion();
    if (!region || !fGlyphs)
        return region;
    // A line not begun yet: any glyph's bounds replace these, however far
    // down a long page (millions of pixels) it lies.
    OrdRect line;
    auto emptyLine = [&line]() {
        line.top = line.left = std::numeric_limits<int32_t>::max();
        line.bottom = line.right = std::numeric_limits<int32_t>::min();
    };
    // A line that gathered nothing fails this test, so closing twice in a row adds no rectangle.
    auto closeLine = [&]() {
        if (line.left < line.right && line.top < line.bottom)
            region->Include(line);
        emptyLine();
    };
    emptyLine();
    int32_t first = IndexOf(start);
    int32_t last = IndexOf(end);
    if (first < 0 || last < first)
        return region;
    for (int32_t i = first; i <= last; i++) {
        Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
        // Anything that is not text ends the line, including a container, which the list puts
        // after its children.
        if (!g->IsText()) {
            closeLine();
            continue;
        }
        // The line is closed before the bounds of this glyph are added, so a break glyph belongs
        // to the new line.
        if (g->IsBreak())
            closeLine();
        OrdRect b;
        g->GetBounds(&b);
        line.top = std::min(line.top, b.top);
        line.bottom = std::max(line.bottom, b.bottom);
        // If the start glyph spans 10 to 90 and startX is 34, the line begins at 34.
        line.left = g == start ? startX : std::min(line.left, b.left);
        line.right = g == end ? endX : std::max(line.right, b.right);
    }
    closeLine();
    return region;
}

// Snaps x to a character position: stores the offset and returns the pixel position of that
// offset. A negative answer from OffsetAtX is taken as the end of the text.
int32_t Selection::OffsetAtPoint(Glyph* glyph, int32_t x, int32_t* offset, DrawPort* port)
{
    if (glyph->IsText()) {
        auto* text = static_cast<TextGlyph*>(glyph);
        int32_t at = text->OffsetAtX(x, port);
        if (at < 0)
            at = text->GetLength();
        *offset = at;
        return text->XAtOffset(at, port);
    }
    *offset = 0;
    return glyph->GetLeft();
}

void Selection::Update(const OrdRect& rect, DrawPort* port)
{
    if (!fGlyphs)
        return;
    // True when the pointer is left of the anchor and not above it. With anchor (100, 50) and
    // pointer (40, 80) the start side is then x 100 and the end side x 40.
    bool backwards = rect.left < fAnchorX && fAnchorY <= rect.top;
    int32_t startSideX = backwards ? rect.right : rect.left;
    int32_t endSideX = backwards ? rect.left : rect.right;

    int32_t startX = 0;
    int32_t searchFrom = 0;
    // The glyph found by the previous move is tried first, which saves a walk through the list.
    Glyph* startHit = fStartGlyph && fStartGlyph->Contains(rect.left, rect.top) ? fStartGlyph
                                                                                : FindGlyphAt(rect.left, rect.top);
    if (startHit && startHit->IsText()) {
        fStartGlyph = static_cast<TextGlyph*>(startHit);
        startX = OffsetAtPoint(startHit, startSideX, &fStartOffset, port);
        searchFrom = IndexOf(startHit);
    } else {
        fStartGlyph = nullptr;
        // The corner is not over text: take the first text glyph lying between the top and bottom
        // of the rectangle, from its first character. For 50 to 80, a glyph at 52 of height 12
        // fits, one at 70 does not.
        for (int32_t i = 0; i < fGlyphs->Count(); i++) {
            Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
            if (g->IsText() && g->GetTop() >= rect.top && g->GetTop() + g->GetHeight() < rect.bottom) {
                fStartGlyph = static_cast<TextGlyph*>(g);
                fStartOffset = 0;
                startX = g->GetLeft();
                searchFrom = i;
                break;
            }
        }
        // No text in reach: unsetting the anchor makes the next MouseMoved begin afresh.
        if (!fStartGlyph) {
            fAnchorX = fAnchorY = -1;
            return;
        }
    }

    int32_t endX;
    Glyph* endHit = fEndGlyph && fEndGlyph->Contains(rect.right, rect.bottom) ? fEndGlyph
                                                                              : FindGlyphAt(rect.right, rect.bottom);
    if (endHit && endHit->IsText()) {
        fEndGlyph = static_cast<TextGlyph*>(endHit);
        endX = OffsetAtPoint(endHit, endSideX, &fEndOffset, port);
    } else {
        fEndGlyph = nullptr;
        // Takes the last text glyph from the start onwards that begins above the bottom edge, and
        // selects it to its end.
        for (int32_t i = searchFrom; i < fGlyphs->Count(); i++) {
            Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
            if (!g->IsText())
                continue;
            if (g->GetTop() >= rect.bottom)
                break;
            fEndGlyph = static_cast<TextGlyph*>(g);
        }
        if (!fEndGlyph)
            fEndGlyph = fStartGlyph;
        endX = fEndGlyph->GetLeft() + fEndGlyph->GetWidth();
        fEndOffset = fEndGlyph->GetLength();
    }
    // BuildRegion and GetText need the start first in list order. Glyph, offset and x describe one
    // end together, so all three are swapped.
    if (IndexOf(fEndGlyph) < IndexOf(fStartGlyph)) {
        std::swap(fStartGlyph, fEndGlyph);
        std::swap(fStartOffset, fEndOffset);
        std::swap(startX, endX);
    }
    // Within one glyph list order says nothing, so x decides: a drag from 100 back to 40 becomes
    // 40 to 100.
    if (fStartGlyph == fEndGlyph && endX < startX) {
        std::swap(startX, endX);
        std::swap(fStartOffset, fEndOffset);
    }
    Region* region = BuildRegion(fStartGlyph, fEndGlyph, startX, endX);
    if (fRegion && region) {
        // Just the difference between the old and new regions is passed on, so the part common to
        // both is not highlighted again.
        Region* changed = region->NewXor(fRegion);
        if (changed) {
            changed->SetHilite(port, 1);
            delete changed;
        }
        delete fRegion;
    } else if (region) {
        region->SetHilite(port, 1);
    }
    fRegion = region;
}

void Selection::SelectRange(int32_t offset, int32_t length, DrawPort* port, Glyph* page)
{
    Clear(port);
    BuildGlyphList(page);
    fStartGlyph = fEndGlyph = nullptr;
    int32_t i = 0;
    for (; i < fGlyphs->Count(); i++) {
        Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
        if (g->IsText() && static_cast<TextGlyph*>(g)->LocalOffset(offset) != -1) {
            fStartGlyph = static_cast<TextGlyph*>(g);
            break;
        }
    }
    // Goes on from the start glyph itself, as both ends may lie in one run.
    for (; fStartGlyph && i < fGlyphs->Count(); i++) {
        Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
        if (!g->IsText())
            continue;
        auto* t = static_cast<TextGlyph*>(g);
        // The end offset may be the run's own end.
        if (t->LocalOffset(offset + length) != -1 || t->BufferOffset(t->GetLength()) == offset + length) {
            fEndGlyph = t;
            break;
        }
    }
    // Half a match counts as none.
    if (!fStartGlyph || !fEndGlyph) {
        fStartGlyph = fEndGlyph = nullptr;
        return;
    }
    fStartOffset = fStartGlyph->LocalOffset(offset);
    // Subtraction also works at the end of the run, where LocalOffset may give -1: for a run
    // beginning at 100, offset 115 and length 5 give 20.
    fEndOffset = offset + length - fEndGlyph->BufferOffset(0);
    int32_t startX = fStartGlyph->XAtOffset(fStartOffset, port);
    int32_t endX = fEndGlyph->XAtOffset(fEndOffset, port);
    fRegion = BuildRegion(fStartGlyph, fEndGlyph, startX, endX);
    if (fRegion)
        fRegion->SetHilite(port, 1);
}

char* Selection::GetText(int32_t* length, Glyph* page)
{
    *length = 0;
    if (!fRegion || !fStartGlyph || !fEndGlyph)
        return nullptr;
    // The list is rebuilt from the page, so ends that are no longer part of it are noticed below
    // and give null.
    BuildGlyphList(page);
    int32_t first = IndexOf(fStartGlyph);
    int32_t last = IndexOf(fEndGlyph);
    if (first < 0 || last < first)
        return nullptr;
    CBucket bucket;
    for (int32_t i = first; i <= last; i++) {
        Glyph* g = reinterpret_cast<Glyph*>(fGlyphs->Get(i));
        // Tested before IsText, so a break that is not text adds its newline too. The first glyph
        // adds none.
        if (i > first && fStartGlyph != fEndGlyph && g->IsBreak())
            bucket.AddData("\n", 1);
        if (!g->IsText())
            continue;
        auto* t = static_cast<TextGlyph*>(g);
        int32_t from = g == fStartGlyph ? fStartOffset : 0;
        int32_t to = g == fEndGlyph ? fEndOffset : t->GetLength();
        if (to > from)
            bucket.AddData(t->GetText() + from, to - from);
    }
    if (bucket.GetCount() == 0)
        return nullptr;
    char* text = static_cast<char*>(malloc(size_t(bucket.GetCount())));
    if (!text)
        return nullptr;
    memcpy(text, bucket.GetData(), size_t(bucket.GetCount()));
    *length = bucket.GetCount();
    return text;
}
