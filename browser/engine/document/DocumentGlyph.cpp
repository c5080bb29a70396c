/*
 * Lays out and draws the root page around two rectangles, the part on view and the part to
 * repaint. SetVisibleRect has to come before a layout pass, since it also empties the invalid
 * rectangle; layout then grows that rectangle by the lines that reach into view, and
 * GetInvalidRect reports the union. A completion flag lets later Layout calls return at once until
 * ResetLayout clears it.
 */
#include "document/DocumentGlyph.h"

#include <algorithm>

#include "draw/DrawPort.h"

namespace {

// An inside-out rectangle is the neutral start for the min and max in Invalidate. Adding a span of
// 10 to 50 gives left 10 and right 50, whereas a start of zeros would have pinned left at 0.
void MakeEmpty(OrdRect& rect)
{
    rect.top = rect.left = 0x7FFFFFFF;
    rect.bottom = rect.right = int32_t(0x80000001);
}

} // namespace

DocumentGlyph::DocumentGlyph()
{
    MakeEmpty(fInvalidRect);
}

DocumentGlyph::~DocumentGlyph() = default;

bool DocumentGlyph::IsDocument()
{
    return true;
}

void DocumentGlyph::SetVisibleRect(const OrdRect& rect)
{
    fVisibleRect = rect;
    MakeEmpty(fInvalidRect);
}

void DocumentGlyph::Invalidate(const OrdRect& rect)
{
    fInvalidRect.top = std::min(fInvalidRect.top, rect.top);
    fInvalidRect.left = std::min(fInvalidRect.left, rect.left);
    fInvalidRect.bottom = std::max(fInvalidRect.bottom, rect.bottom);
    fInvalidRect.right = std::max(fInvalidRect.right, rect.right);
}

bool DocumentGlyph::GetInvalidRect(OrdRect* rect) const
{
    *rect = fInvalidRect;
    // The output is filled in even when the answer is false, and its edges may then be inside out.
    return fInvalidRect.left < fInvalidRect.right;
}

void DocumentGlyph::SetBackgroundImage(Glyph* image)
{
    fBackgroundImage = image;
    // Assigned rather than merged, and it lasts only until the next SetVisibleRect empties it.
    fInvalidRect.Set(0, 0, 0x7FFFF, 0x7FFFF);
}

void DocumentGlyph::ResetLayout()
{
    fComplete = false;
    ForgetLayout();
}

int32_t DocumentGlyph::LayoutLine(int32_t top, int32_t slack, int16_t alignment, Glyph* first, Glyph* last)
{
    int32_t bottom = PageGlyph::LayoutLine(top, slack, alignment, first, last);
    // Touching an edge is not enough: with 100 to 200 visible, a line from 80 to 100 adds nothing.
    if (top < fVisibleRect.bottom && bottom > fVisibleRect.top) {
        Glyph* end = last ? last->NextGlyph() : nullptr;
        for (Glyph* g = first; g && g != end; g = g->NextGlyph()) {
            OrdRect line(g->GetLeft(), top, g->GetLeft() + g->GetWidth(), bottom);
            Invalidate(line);
        }
    }
    return bottom;
}

void DocumentGlyph::Layout(DrawPort* port)
{
    // Nothing to do when the last layout placed everything and no child came
    // (an open page), or when the closed page is laid out completely.
    if (fComplete || (fOpen && !fResume && fLastLaidOut && !fLastLaidOut->NextGlyph()))
        return;
    // Measuring needs the port too, but without an update rectangle as nothing is painted.
    port->BeginDrawing(nullptr);
    PageGlyph::Layout(port);
    port->EndDrawing();
    fComplete = !fOpen && !fResume;
}

void DocumentGlyph::Draw(DrawPort* port)
{
    port->BeginDrawing(&fVisibleRect);
    DrawBackground(port);
    PageGlyph::Draw(port);
    port->EndDrawing();
}

void DocumentGlyph::DrawBackground(DrawPort* port)
{
    if (!fDrawBackground || !fBackgroundImage)
        return;
    fBackgroundImage->Layout(port);
    int32_t width = fBackgroundImage->GetWidth();
    int32_t height = fBackgroundImage->GetHeight();
    // An image without a size would divide by zero below, and the loops would not advance.
    if (width <= 0 || height <= 0)
        return;
    // Rounds down to a whole tile so the pattern stays fixed to the page while scrolling: top 130
    // with height 50 starts at 100.
    int32_t rowStart = (fVisibleRect.top / height) * height;
    int32_t columnStart = (fVisibleRect.left / width) * width;
    for (int32_t y = rowStart; y < fVisibleRect.bottom; y += height) {
        for (int32_t x = columnStart; x < fVisibleRect.right; x += width) {
            fBackgroundImage->SetTop(y);
            fBackgroundImage->SetLeft(x);
            fBackgroundImage->Draw(port);
        }
    }
}
