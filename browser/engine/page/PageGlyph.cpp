/*
 * Flows a page's children into lines, with floats along the sides. Layout feeds ready children to
 * AddGlyph, which places one and returns the glyph to take next: the following one, the rest of a
 * split text, or an earlier one that must start a new line. FinishLine closes a line through
 * LayoutLine, which turns baseline offsets into page positions. The pen, line edges and line start
 * persist between calls, so layout can stop at a child that is not ready and go on later. Draw
 * paints no further than fLastPlaced.
 */
#include "page/PageGlyph.h"

#include <algorithm>

#include "anchor/AnchorGlyph.h"
#include "base/CList.h"
#include "base/Debug.h"
#include "draw/DrawPort.h"
#include "glyph/TextGlyph.h"
#include "parser/HTMLNames.h"

PageGlyph::PageGlyph()
{
    fAlign = AV_LEFT;
}

PageGlyph::~PageGlyph()
{
    delete fFloats;
    delete fPendingFloats;
}

void PageGlyph::GetInfo(CString& info)
{
    Glyph::GetInfo(info);
    info.Append(" ", 1);
    const char* name = AttributeValueName(fAlign);
    int32_t length = 0;
    while (name[length])
        length++;
    info.Append(name, length);
}

int32_t PageGlyph::GetMaxWidth(DrawPort* port)
{
    int32_t widest = 0;
    int32_t run = 0;
    // Children that may not be parted are added up as one run, and the widest run wins: widths 30
    // and 20 with no break between them, then a breakable 40, give 50.
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph()) {
        run += child->GetMaxWidth(port);
        Glyph* next = child->NextGlyph();
        if (!next || next->CanBreakBefore()) {
            widest = std::max(widest, run);
            run = 0;
        }
    }
    return widest;
}

int32_t PageGlyph::GetStackMark3()
{
    return fMarks[2];
}

int32_t PageGlyph::GetStackMark2()
{
    return fMarks[1];
}

int32_t PageGlyph::GetStackMark1()
{
    return fMarks[0];
}

void PageGlyph::SetStackMarks(int32_t mark1, int32_t mark2, int32_t mark3, int32_t mark4)
{
    fMarks[0] = mark1;
    fMarks[1] = mark2;
    fMarks[2] = mark3;
    fMarks[3] = mark4;
}

void PageGlyph::GetStackMarks(int32_t* mark1, int32_t* mark2, int32_t* mark3, int32_t* mark4)
{
    *mark1 = fMarks[0];
    *mark2 = fMarks[1];
    *mark3 = fMarks[2];
    *mark4 = fMarks[3];
}

bool PageGlyph::IsPage()
{
    return true;
}

bool PageGlyph::IsReady()
{
    if (fOpen)
        return false;
    for (Glyph* child = GetChildren(); child; child = child->NextGlyph()) {
        if (!child->IsReady())
            return false;
    }
    return true;
}

void PageGlyph::AddChild(Glyph* child)
{
    // Floats are children like the others and are listed a second time here. The question is asked
    // once, so a glyph needs its alignment before it is added.
    if (child && child->IsFloating()) {
        if (!fFloats)
            fFloats = new CList;
        fFloats->Add(intptr_t(child));
    }
    CompositeGlyph::AddChild(child);
}

void PageGlyph::SetOpenAnchor(Glyph* anchor)
{
    fOpenAnchor = anchor;
}

int32_t PageGlyph::GetContentWidth()
{
    // fWidestLineEnd is an x position, not a width, hence the subtraction.
    int32_t widest = fWidestLineEnd - GetLeft();
    if (fFloats) {
        for (int32_t i = 0; i < fFloats->Count(); i++)
            widest = std::max(widest, reinterpret_cast<Glyph*>(fFloats->Get(i))->GetWidth());
    }
    return widest;
}

bool PageGlyph::HasFloats() const
{
    return fFloats && fFloats->Count() > 0;
}

void PageGlyph::ForgetLayout()
{
    // With these cleared, the next Layout starts from the first child and Draw paints nothing
    // until something has been placed again.
    fResume = nullptr;
    fLastLaidOut = nullptr;
    fLastPlaced = nullptr;
}

bool PageGlyph::IsPlacedFloat(Glyph* glyph) const
{
    return std::find(fPlacedFloats.begin(), fPlacedFloats.end(), glyph) != fPlacedFloats.end();
}

void PageGlyph::GetLineBounds(int32_t y, int32_t* left, int32_t* right)
{
    int32_t pageLeft = GetLeft();
    int32_t pageRight = pageLeft + GetWidth();
    *left = pageLeft + fIndent;
    *right = pageRight;
    if (!fFloats || fFloats->Count() == 0)
        return;
    // Only floats already placed count, and only those crossing y; a float's bottom row is
    // exclusive, so a line starting exactly there has the full width again.
    for (Glyph* f : fPlacedFloats) {
        OrdRect r;
        f->GetBounds(&r);
        if (!(r.top <= y && y < r.bottom))
            continue;
        if (f->GetAlign() == AV_LEFT)
            *left = std::max(*left, r.right);
        else
            *right = std::min(*right, r.left);
    }
    // A line beside floats is never narrower than 20 pixels.
    if (pageRight - *left < 20)
        *left = std::max(pageLeft, pageRight - 20);
    // On a page from 0 to 300 with floats ending at 120 and starting at 130, the right edge moves
    // from 130 to 140, over the second float.
    if (*right - *left < 20)
        *right = std::min(*left + 20, pageRight);
}

void PageGlyph::UpdateLineBounds()
{
    GetLineBounds(fLineTop, &fLineLeft, &fLineRight);
}

// Returns how far to move down from y to pass the floats that cross it on the side the break
// names, or 0 when there is nothing to pass.
int32_t PageGlyph::ClearFloats(int32_t y, BreakType type)
{
    if (type != kHardLeft && type != kHardRight && type != kHardAll)
        return 0;
    if (!fFloats || fFloats->Count() == 0 || GetAvailableWidth() <= GetLineWidth())
        return 0;
    int32_t leftBottom = -1;
    int32_t rightBottom = -1;
    for (Glyph* f : fPlacedFloats) {
        OrdRect r;
        f->GetBounds(&r);
        if (!(r.top <= y && y < r.bottom))
            continue;
        if (f->GetAlign() == AV_LEFT)
            leftBottom = std::max(leftBottom, r.bottom);
        else
            rightBottom = std::max(rightBottom, r.bottom);
    }
    if (leftBottom == -1 && rightBottom == -1)
        return 0;
    // At y 100, with a left float ending at 160 and a right one at 140, the result is 60 for left,
    // 40 for right and 60 for both. A side without a float still holds -1 and gives 0.
    int32_t value = type == kHardLeft ? leftBottom : type == kHardRight ? rightBottom : std::max(leftBottom, rightBottom);
    return value == -1 ? 0 : value - y;
}

// Puts the float at the top of the current line against its edge. The line bounds are not touched,
// so the caller must call UpdateLineBounds before placing anything else.
void PageGlyph::PlaceFloat(Glyph* glyph)
{
    glyph->Layout(fPort);
    glyph->SetTop(fLineTop);
    if (glyph->GetAlign() == AV_LEFT)
        glyph->SetLeft(fLineLeft);
    else
        glyph->SetLeft(fLineRight - glyph->GetWidth());
    // AddGlyph may go back to an earlier glyph and meet the same float again, so it is recorded
    // once.
    if (!IsPlacedFloat(glyph))
        fPlacedFloats.push_back(glyph);
    glyph->Placed(fPort);
    fLastPlaced = glyph;
}

void PageGlyph::DeferFloat(Glyph* glyph)
{
    if (!fPendingFloats)
        fPendingFloats = new CList;
    fPendingFloats->Add(intptr_t(glyph));
}

void PageGlyph::PlacePendingFloats()
{
    if (!fPendingFloats)
        return;
    for (int32_t i = 0; i < fPendingFloats->Count(); i++) {
        PlaceFloat(reinterpret_cast<Glyph*>(fPendingFloats->Get(i)));
        // Refreshed after each float so that the next one lands beside it and not on top of it.
        UpdateLineBounds();
        if (fPenX < fLineLeft)
            fPenX = fLineLeft;
    }
    delete fPendingFloats;
    fPendingFloats = nullptr;
}

void PageGlyph::SetIndent(int32_t amount)
{
    // The old indent must go before measuring, or it would be added to the new one: going from 40
    // to 80 would give 120. What remains in fLineLeft is the page edge or a float's edge, so
    // beside a float reaching 100 pixels in, an amount of 40 gives an indent of 140.
    fIndent = 0;
    if (amount != 0) {
        UpdateLineBounds();
        fIndent = (fLineLeft - GetLeft()) + amount;
    }
    UpdateLineBounds();
    // A DD margin can arrive here in mid-line, after a short term; the pen then jumps to the new
    // left edge, where the definition begins.
    fPenX = fLineLeft;
}

Glyph* PageGlyph::AddGlyph(Glyph* glyph)
{
    // Taken before FinishLine puts the pen back to the left edge, after which the test would be
    // true for any line.
    bool atLineStart = fPenX == fLineLeft;
    // A break glyph that already started this line can come back when the line was moved below
    // floats; it must not end its own line.
    if (glyph->IsBreak() && glyph != fLineStart)
        FinishLine(glyph->PreviousGlyph());

    if (!fLineStart) {
        PlacePendingFloats();
        int32_t dy = 0;
        if (glyph->IsBreak()) {
            dy = ClearFloats(fLineTop, glyph->GetBreakType());
            if (dy <= 0) {
                dy = 0;
                if (glyph->IsHardBreak()) {
                    Glyph* previous = glyph->PreviousGlyph();
                    // A break adds a blank line when the line before it was empty, as with two
                    // breaks in a row, unless the previous glyph is a kHardAlign one. A paragraph
                    // adds it regardless, but nothing is added when clearing floats has already
                    // moved the line down.
                    if ((atLineStart && !previous) || (atLineStart && previous && previous->GetBreakType() != kHardAlign)
                        || glyph->GetBreakType() == kParagraph)
                        dy = fPort->GetLineHeight();
                }
            }
        }
        fLineTop += dy;
        fLineStart = glyph;
        UpdateLineBounds();
        fPenX = fLineLeft;
    }

    if (glyph->IsText())
        static_cast<TextGlyph*>(glyph)->LayoutWithin(fPort, fLineRight - fPenX);
    else
        glyph->Layout(fPort);
    int32_t width = glyph->GetWidth();

    if (glyph->IsFloating()) {
        int16_t align = glyph->GetAlign();
        // A left float would push aside what already stands on the line, so it waits for the next
        // line once the pen is more than 3 pixels in. A right float waits when the room left is
        // too small.
        if (align == AV_LEFT && fPenX > fLineLeft + 3) {
            DebugWarning("Problem floating left image");
            DeferFloat(glyph);
        } else if (align != AV_LEFT && width > fLineRight - fPenX) {
            DebugWarning("Problem floating right image");
            DeferFloat(glyph);
        } else {
            PlaceFloat(glyph);
            int32_t oldLeft = fLineLeft;
            UpdateLineBounds();
            // The pen keeps its distance from the left edge: with a 100-pixel float placed at 0, a
            // pen at 2 moves to 102.
            fPenX += fLineLeft - oldLeft;
        }
        return glyph->NextGlyph();
    }

    glyph->SetLeft(fPenX);
    if (fPenX + width <= fLineRight) {
        fPenX += width;
        return glyph->NextGlyph();
    }

    // The line is full.
    if (glyph->IsText() && fPenX < fLineRight) {
        TextGlyph* text = static_cast<TextGlyph*>(glyph);
        // Text that may not wrap is left to run past the right edge.
        if (text->GetStyle().bits & kStyleNoWrap) {
            text->MeasureExactly(fPort);
            fPenX += text->GetWidth();
            return glyph->NextGlyph();
        }
        int32_t n = text->FindBreak(fLineRight - fPenX, fPenX != fLineLeft, fPort);
        // With n at 0 and a break allowed before the text, the split leaves an empty part here and
        // the whole text moves on as the rest.
        if (n > 0 || text->CanBreakBefore()) {
            TextGlyph* rest = text->Split(n, fPort);
            AddChildAfter(rest, text);
            fPenX += text->GetWidth();
            return rest;
        }
    }

    Glyph* current = glyph;
    // The glyph does not fit and may not start a line, so walk back to one that may, taking widths
    // off the pen until it stands at the start of current. A text met on the way is split if it
    // has a break inside; asking for one pixel less than its width keeps the break before its end.
    while (!current->CanBreakBefore() && current != fLineStart && current->PreviousGlyph() != fLineStart) {
        current = current->PreviousGlyph();
        fPenX -= current->GetWidth();
        if (current->IsText() && current->GetWidth() > 1) {
            TextGlyph* text = static_cast<TextGlyph*>(current);
            int32_t n = text->FindBreak(text->GetWidth() - 1, true, fPort);
            if (n > 0) {
                TextGlyph* rest = text->Split(n, fPort);
                AddChildAfter(rest, text);
                fPenX += text->GetWidth();
                return rest;
            }
        }
    }

    // Nothing precedes the glyph on this line, so floats may be what makes it too narrow. Retry
    // below them; each retry moves the line past every float that crossed it, so this cannot go on
    // forever.
    if (fPenX == fLineLeft) {
        int32_t dy = ClearFloats(fLineTop, kHardAll);
        if (dy > 0) {
            fLineTop += dy;
            UpdateLineBounds();
            fPenX = fLineLeft;
            return current;
        }
    }

    // Marking the glyph soft makes the next AddGlyph call finish the line before it. This is not
    // done when only a non-spatial glyph would be left behind on the line.
    if (current != fLineStart && (current->PreviousGlyph() != fLineStart || fLineStart->IsSpatial())) {
        current->SetBreakType(kSoft);
        return current;
    }

    // The glyph stays whole on this line.
    if (glyph->IsText())
        static_cast<TextGlyph*>(glyph)->MeasureExactly(fPort);
    // Counted from the glyph's own left edge, because the walk back has already reduced the pen.
    fPenX = glyph->GetLeft() + glyph->GetWidth();
    return glyph->NextGlyph();
}

void PageGlyph::FinishLine(Glyph* last)
{
    if (!fLineStart)
        return;
    // The pen still marks the end of this line here, both for the slack and for the widest line,
    // so it is reset only afterwards. A null last takes the line through to the last child.
    fLineTop = LayoutLine(fLineTop, fLineRight - fPenX, fAlign, fLineStart, last);
    if (!fLineStart->Reserved31())
        fWidestLineEnd = std::max(fWidestLineEnd, fPenX);
    fPenX = fLineLeft;
    fLineStart = nullptr;
}

// Until the last loop, tops are offsets from the baseline, negative upwards. Text-aligned glyphs
// must arrive that way, so a line cannot be run through here twice without laying out its glyphs
// again. Glyphs aligned to the whole line's extent come third, once the others have set ascent and
// descent. A text of height 16 at -12 beside a 40-pixel AV_MIDDLE image gives ascent 20 and
// descent 20, and the text ends up 8 pixels below the line's top.
int32_t PageGlyph::LayoutLine(int32_t top, int32_t slack, int16_t alignment, Glyph* first, Glyph* last)
{
    int32_t ascent = 0;
    int32_t descent = 0;
    Glyph* end = last ? last->NextGlyph() : nullptr;

    for (Glyph* g = first; g && g != end; g = g->NextGlyph()) {
        if (g->IsFloating() || g->GetAlign() != kAlignText)
            continue;
        ascent = std::max(ascent, -g->GetTop());
        descent = std::max(descent, g->GetHeight() + g->GetTop());
    }
    for (Glyph* g = first; g && g != end; g = g->NextGlyph()) {
        if (g->IsFloating())
            continue;
        int16_t align = g->GetAlign();
        int32_t height = g->GetHeight();
        if (align == AV_TEXTTOP || align == AV_TOP) {
            g->SetTop(-ascent);
            descent = std::max(descent, height - ascent);
        } else if (align == AV_MIDDLE) {
            g->SetTop(-(height / 2));
            ascent = std::max(ascent, height / 2);
            descent = std::max(descent, height - height / 2);
        } else if (align > AV_ABSMIDDLE && align != AV_LEFT && align != AV_RIGHT) {
            g->SetTop(-height);
            ascent = std::max(ascent, height);
        }
    }
    for (Glyph* g = first; g && g != end; g = g->NextGlyph()) {
        if (g->IsFloating())
            continue;
        int16_t align = g->GetAlign();
        int32_t height = g->GetHeight();
        if (align == AV_ABSMIDDLE || align == AV_LEFT || align == AV_RIGHT) {
            // Centres on the line's full extent: ascent 20, descent 10 and height 10 give t = 20 -
            // (30 - 10) / 2 = 10, so the glyph spans -10 to 0. A glyph taller than the line grows
            // it on both sides.
            int32_t t = ascent - ((ascent + descent) - height) / 2;
            g->SetTop(-t);
            ascent = std::max(ascent, t);
            descent = std::max(descent, height - t);
        } else if (align == AV_ABSBOTTOM) {
            int32_t t = height - descent;
            g->SetTop(-t);
            ascent = std::max(ascent, t);
        }
    }

    // A slack of 60 shifts a centred line by 30. Negative slack, from a line that overran, shifts
    // nothing, so its start stays visible.
    int32_t shift = 0;
    if (alignment == AV_CENTER)
        shift = std::max(0, slack / 2);
    else if (alignment == AV_RIGHT)
        shift = std::max(0, slack);

    for (Glyph* g = first; g && g != end; g = g->NextGlyph()) {
        if (!g->IsFloating()) {
            g->SetTop(top + ascent + g->GetTop());
            if (shift)
                g->SetLeft(g->GetLeft() + shift);
            fLastPlaced = g;
            g->Placed(fPort);
        }
        // Floats keep their own position but still join the open anchor.
        if (fOpenAnchor)
            static_cast<AnchorGlyph*>(fOpenAnchor)->AddGlyph(g);
    }
    return top + ascent + descent;
}

void PageGlyph::MergeSoftBreaks()
{
    Glyph* child = GetChildren();
    while (child) {
        // Fetched first because the child may be deleted below. A text split several times folds
        // back into its first part one piece at a time, since that part stays the previous glyph.
        Glyph* next = child->NextGlyph();
        if (child->StoredBreakType() == kSoft) {
            Glyph* previous = child->PreviousGlyph();
            TextGlyph* run = child->IsText() ? static_cast<TextGlyph*>(child) : nullptr;
            // Only runs that Split made are joined back: two runs of their
            // own (another style, another place in the text) stay apart.
            if (run && run->IsSplitPart() && previous && previous->IsText()
                && static_cast<TextGlyph*>(previous)->BufferOffset(static_cast<TextGlyph*>(previous)->GetLength())
                    == run->GetOffset()) {
                static_cast<TextGlyph*>(previous)->Append(run);
                DeleteChild(run);
            } else {
                child->SetBreakType(kNoBreak);
            }
        }
        child = next;
    }
}

void PageGlyph::LayoutFloats()
{
    if (!fFloats)
        return;
    for (int32_t i = 0; i < fFloats->Count(); i++)
        reinterpret_cast<Glyph*>(fFloats->Get(i))->Layout(fPort);
}

void PageGlyph::PrepareFullLayout(DrawPort* port)
{
    fPort = port;
    // Splits and soft breaks belong to the former line widths and must be undone before anything
    // is measured. fFloats survives, as it lists children; just their placements are dropped.
    MergeSoftBreaks();
    fPlacedFloats.clear();
    delete fPendingFloats;
    fPendingFloats = nullptr;
    LayoutFloats();
    fLineTop = GetTop();
    fWidestLineEnd = 0;
    fIndent = 0;
    fLineStart = nullptr;
    fAlign = AV_LEFT;
    fLineLeft = GetLeft();
    fLineRight = GetLeft() + GetWidth();
    fPenX = fLineLeft;
}

void PageGlyph::Layout(DrawPort* port)
{
    fPort = port;
    Glyph* current;
    if (fResume) {
        current = fResume;
    } else if (!fLastLaidOut) {
        PrepareFullLayout(port);
        current = GetChildren();
    } else {
        // The last pass ran out of children while the page was still open, so go on with those
        // added since.
        current = fLastLaidOut->NextGlyph();
    }
    fResume = nullptr;

    while (current && current->IsReady()) {
        fLastLaidOut = current;
        current = AddGlyph(current);
    }
    // A glyph left over here was not ready; the next call starts with it and keeps the line as it
    // stands.
    if (current)
        fResume = current;

    if (!current && !fOpen) {
        FinishLine(nullptr);
        PlacePendingFloats();
        // Cleared once the page is complete, so that another Layout starts afresh.
        fLastLaidOut = nullptr;
        // Placing the pending floats may have left this at a float early in child order, where
        // Draw would stop.
        if (fLastPlaced)
            fLastPlaced = GetLastChild();
    }

    int32_t height = fLineTop - GetTop();
    if (fFloats) {
        for (int32_t i = 0; i < fFloats->Count(); i++) {
            Glyph* f = reinterpret_cast<Glyph*>(fFloats->Get(i));
            // A float can hang below the last line: with lines ending at 200 and a 100-pixel float
            // at 150, the height is 250.
            height = std::max(height, f->GetTop() + f->GetHeight() - GetTop());
        }
    }
    SetHeight(height);
}

void PageGlyph::Draw(DrawPort* port)
{
    if (!fLastPlaced)
        return;
    const OrdRect& update = port->GetUpdateRect();
    Glyph* child = GetChildren();
    // The skip stops at fLastPlaced, so children without a position are not reached.
    while (child && child != fLastPlaced && child->GetTop() + child->GetHeight() <= update.top)
        child = child->NextGlyph();
    while (child) {
        // This does not prove that the rest of the line is out of view, as tops differ within a
        // line: with the edge at 105, a text at 108 may be followed by an image at 100. The last
        // loop therefore paints on to the next break.
        if (child->GetTop() >= update.bottom)
            break;
        child->Draw(port);
        if (child == fLastPlaced)
            return;
        child = child->NextGlyph();
    }
    // Finish the line that straddles the bottom edge.
    while (child) {
        child->Draw(port);
        if (child == fLastPlaced)
            return;
        child = child->NextGlyph();
        if (child && child->IsBreak())
            return;
    }
}
