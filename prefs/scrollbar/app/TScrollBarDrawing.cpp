// TScrollBarView's drawing: the sample bars with their arrow images and
// knobs, the knob-style pieces, the minimum-size picture with its handle,
// group borders, selection frames and the focus mark.

#include "TScrollBarView.h"

#include "ScrollBarSamples.h"

#include "Bitmap.h"

#include <cmath>
#include <cstring>

using namespace scrollbar;

namespace {

// Each image is 13 rows of 16 one-byte pixels, the same size as the destinations
// DrawScrollBarSample passes, so the arrows are not stretched. Both tables need this shape because
// DrawArrow reaches them through one pointer type.
const uint8 kLeftArrow[13][16] = {
    {0x13, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x1a, 0x13},
    {0x13, 0x3f, 0x1c, 0x1c, 0x1c, 0x1b, 0x1c, 0x1c, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1b, 0x17, 0x16, 0x18, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x17, 0x15, 0x10, 0x0f, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x18, 0x14, 0x12, 0x14, 0x1c, 0x0e, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x17, 0x15, 0x11, 0x15, 0x1d, 0x3f, 0x1c, 0x10, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x19, 0x17, 0x0e, 0x11, 0x1a, 0x3f, 0x1c, 0x1c, 0x1b, 0x0f, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1c, 0x3f, 0x1c, 0x12, 0x13, 0x18, 0x1a, 0x1d, 0x0f, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1c, 0x1c, 0x3f, 0x1c, 0x15, 0x12, 0x15, 0x0e, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x1c, 0x1d, 0x3f, 0x1d, 0x13, 0x0d, 0x3f, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1c, 0x1c, 0x3f, 0x3f, 0x1e, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x18, 0x13},
    {0x13, 0x1a, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x13},
};

const uint8 kRightArrow[13][16] = {
    {0x15, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x3f, 0x1a, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1c, 0x1a, 0x1c, 0x1c, 0x1b, 0x1c, 0x1c, 0x1b, 0x1c, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1a, 0x17, 0x17, 0x17, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1a, 0x17, 0x0d, 0x11, 0x15, 0x17, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1a, 0x17, 0x11, 0x1c, 0x15, 0x11, 0x15, 0x17, 0x1b, 0x1b, 0x1a, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x17, 0x0f, 0x1e, 0x3f, 0x1d, 0x14, 0x12, 0x15, 0x16, 0x1c, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x17, 0x0f, 0x1b, 0x1b, 0x1d, 0x3f, 0x19, 0x11, 0x0e, 0x1d, 0x1b, 0x18, 0x13},
    {0x13, 0x1e, 0x1c, 0x17, 0x0f, 0x1d, 0x1a, 0x18, 0x13, 0x12, 0x1d, 0x1e, 0x1d, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x17, 0x10, 0x16, 0x13, 0x14, 0x1d, 0x3f, 0x1c, 0x1b, 0x1b, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x16, 0x0b, 0x15, 0x1d, 0x3f, 0x1c, 0x1c, 0x1b, 0x1a, 0x1b, 0x1b, 0x18, 0x13},
    {0x13, 0x3f, 0x1a, 0x19, 0x3f, 0x1e, 0x1d, 0x1c, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x18, 0x13},
    {0x13, 0x3f, 0x1b, 0x1b, 0x1b, 0x1c, 0x1b, 0x1b, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a, 0x1b, 0x18, 0x13},
    {0x13, 0x1b, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x13},
};

const rgb_color kWhite = {255, 255, 255, 255};
// Also serves as the erasing colour: DrawSelectionFrame and DrawFocusMark paint with it to hide
// what they drew earlier.
const rgb_color kFace = {216, 216, 216, 255};
const rgb_color kTrough = {200, 200, 200, 255};
const rgb_color kShadow = {184, 184, 184, 255};
const rgb_color kOuter = {152, 152, 152, 255};

void Line(YView* view, float x1, float y1, float x2, float y2, rgb_color color)
{
    // The colour stays set on the view afterwards, so code that fills or strokes after a call has
    // to set its own. Both end points are painted, which lets callers use equal ends for a single
    // pixel.
    view->SetHighColor(color);
    view->StrokeLine(YPoint(x1, y1), YPoint(x2, y2));
}

// Steps 1 to 4 of a knob: face and edges, no marks.
void KnobEdges(YView* view, YRect r)
{
    view->SetHighColor(kFace);
    view->FillRect(r);
    // The order and the shortened ends decide the corners. The white top stops at right - 2 to
    // keep the shadow column whole, and the white left column stops at bottom - 2 so that the
    // bottom shadow survives. The two outermost columns go last and touch none of the inner lines.
    Line(view, r.right - 1, r.top, r.right - 1, r.bottom, kShadow);
    Line(view, r.left + 1, r.bottom, r.right - 1, r.bottom, kShadow);
    Line(view, r.left + 1, r.top, r.left + 1, r.bottom - 2, kWhite);
    Line(view, r.left + 1, r.top, r.right - 2, r.top, kWhite);
    Line(view, r.right, r.top, r.right, r.bottom, make_color(96, 96, 96));
    Line(view, r.left, r.top, r.left, r.bottom, kOuter);
}

}   // namespace

void TScrollBarView::DrawArrow(bool left, YRect destination)
{
    const uint8(*image)[16] = left ? kLeftArrow : kRightArrow;
    uint8* bits = static_cast<uint8*>(fArrowBitmap->Bits());
    // Rows are copied one at a time because the bitmap's row stride may be larger than the 16
    // bytes of an image row. Both arrows share this one bitmap, so its contents last only until
    // the next call.
    for (int row = 0; row < 13; row++)
        memcpy(bits + row * fArrowBitmap->BytesPerRow(), image[row], 16);
    DrawBitmap(fArrowBitmap, fArrowBitmap->Bounds(), destination);
}

void TScrollBarView::DrawGroupBorder(YRect box)
{
    // The white rectangle lies one pixel right of and below the grey one, giving an etched line.
    // Grey is stroked second so that it wins at the two points where they cross.
    SetHighColor(kWhite);
    StrokeRect(YRect(box.left + 1, box.top + 1, box.right, box.bottom));
    SetHighColor(136, 136, 136);
    StrokeRect(YRect(box.left, box.top, box.right - 1, box.bottom - 1));
}

void TScrollBarView::DrawCutTrough(YView* view, float l, float t, float r)
{
    struct Row {
        int dy;
        rgb_color color;
        int from;   // offset from l
        int to;     // offset from r
    };
    // Every row has the same length, r - l - 3, and is only shifted sideways, so both ends show
    // the same jagged cut. With l = 0 and r = 128, row 6 runs from 3 to 128 and row 10 from 0 to
    // 125.
    const Row rows[] = {
        {0, kOuter, 1, -2}, {1, kShadow, 1, -2}, {2, kShadow, 1, -2}, {3, kTrough, 1, -2},
        {4, kTrough, 2, -1}, {5, kTrough, 2, -1}, {6, kTrough, 3, 0}, {7, kTrough, 2, -1},
        {8, kTrough, 2, -1}, {9, kTrough, 1, -2}, {10, kTrough, 0, -3}, {11, kTrough, 0, -3},
        {12, kTrough, 0, -3}, {13, kFace, 1, -2}, {14, kOuter, 1, -2},
    };
    for (const Row& row : rows)
        Line(view, l + row.from, t + row.dy, r + row.to, t + row.dy, row.color);
}

void TScrollBarView::DrawScrollBarSample(YRect rect, bool doubleArrows, bool proportional, int32 minKnobSize,
    int32 knobStyle)
{
    // Only the top of the rectangle sets the height; the bar is 15 rows, from t to t + 14.
    float l = rect.left, t = rect.top, r = rect.right, b = rect.top + 14;
    DrawArrow(true, YRect(l, t + 1, l + 15, t + 13));
    // The paired arrows overlap by one column, at l + 15 and r - 15. A pair therefore covers 31
    // columns, not 32, which is the inset SampleTrough uses for double arrows; the two must change
    // together.
    if (doubleArrows)
        DrawArrow(false, YRect(l + 15, t + 1, l + 30, t + 13));
    DrawArrow(false, YRect(r - 15, t + 1, r, t + 13));
    if (doubleArrows)
        DrawArrow(true, YRect(r - 30, t + 1, r - 15, t + 13));
    YRect trough = SampleTrough(rect, doubleArrows);
    SetHighColor(kTrough);
    FillRect(trough);
    Line(this, trough.left, trough.top, trough.left, trough.bottom, kShadow);
    Line(this, trough.left + 1, trough.top, trough.left + 1, trough.bottom, kShadow);
    Line(this, trough.left, trough.top, trough.right, trough.top, kShadow);
    Line(this, trough.left, trough.top + 1, trough.right, trough.top + 1, kShadow);
    // Drawn after the shadows so that it also covers the lower ends of the two left shadow
    // columns.
    Line(this, trough.left, trough.bottom, trough.right, trough.bottom, kFace);
    Line(this, l, t, r, t, kOuter);
    Line(this, l, b, r, b, kOuter);
    // The knob comes last because it covers part of the trough's shading.
    DrawKnob(SampleKnob(trough, proportional, minKnobSize), knobStyle);
}

void TScrollBarView::DrawKnob(YRect r, int32 style)
{
    KnobEdges(this, r);
    float w = r.right - r.left;
    // Marks appear only on a knob longer than the minimum. With double arrows the trough is 66
    // wide and 75% gives 49, so a minimum of 50 stretches the knob to 50 and it stays plain. The
    // test reads the member, not the size given to DrawScrollBarSample, so callers should pass the
    // same value.
    if (!(float(fMinKnobSize) < w))
        return;
    // For a knob from 24 to 132 this gives cx = 77. Truncation keeps the marks on whole pixels
    // even when a centred knob starts at a half.
    float cx = std::trunc(w / 2 + r.left - 1);
    float cy = std::trunc(r.top + 4);
    if (style == 1) {
        // Three raised squares of 5 by 5 pixels, 7 apart, which leaves two columns of face between
        // them.
        const float xs[3] = {cx - 7, cx, cx + 7};
        for (float x : xs) {
            Line(this, x, cy, x, cy + 3, kWhite);
            Line(this, x + 1, cy, x + 3, cy, kWhite);
        }
        for (float x : xs) {
            Line(this, x, cy + 4, x + 4, cy + 4, kShadow);
            Line(this, x + 4, cy, x + 4, cy + 3, kShadow);
        }
    } else if (style == 2) {
        // Three upright ridges, 3 wide and 7 high, 4 apart, so one column of face separates them.
        // Any style other than 1 and 2 leaves the knob without marks.
        const float xs[3] = {cx - 3, cx + 1, cx + 5};
        for (float x : xs) {
            Line(this, x, cy - 1, x + 1, cy - 1, kWhite);
            Line(this, x, cy, x, cy + 5, kWhite);
        }
        for (float x : xs) {
            Line(this, x + 2, cy - 1, x + 2, cy + 5, kShadow);
            Line(this, x + 1, cy + 5, x + 1, cy + 5, kShadow);
        }
    }
}

void TScrollBarView::DrawKnobStyleSample(YRect rect, int32 style)
{
    DrawCutTrough(this, rect.left, rect.top, rect.right);
    // The knob is 108 wide here, well over the 50 allowed as a minimum, so DrawKnob does reach the
    // marks that this sample exists to show.
    DrawKnob(YRect(rect.left + 10, rect.top + 1, rect.right - 10, rect.top + 13), style);
}

void TScrollBarView::DrawMinKnobSizeSample()
{
    // If the bitmap can't be locked, the view keeps its previous picture.
    if (!fOffscreen->Lock())
        return;
    YView* v = fOffscreenView;
    v->SetHighColor(kFace);
    // The bitmap is reused, so the old knob and handle must be wiped before new ones are drawn.
    v->FillRect(YRect(0, 0, 128, 24));
    DrawCutTrough(v, 0, 0, 128);
    // The knob's left edge is fixed and its right edge follows the size. Size 15 gives r = 54,
    // which lands at x 219 in the view, just where HandleSize computes 219 - 204 = 15. Moving the
    // knob or the destination means changing that 204 and the 209 in TargetRect too.
    float r = 39 + float(fMinKnobSize);
    KnobEdges(v, YRect(39, 1, r, 13));
    const rgb_color outline = {80, 80, 80, 255}, green = {0, 255, 0, 255};
    Line(v, r, 15, r - 5, 20, outline);
    Line(v, r - 5, 20, r + 5, 20, outline);
    Line(v, r + 5, 20, r, 15, outline);
    // Fills the triangle row by row, 1, 3, 5 and 7 pixels wide, inside the outline whose tip is at
    // y 15.
    Line(v, r, 16, r, 16, green);
    Line(v, r - 1, 17, r + 1, 17, green);
    Line(v, r - 2, 18, r + 2, 18, green);
    Line(v, r - 3, 19, r + 3, 19, green);
    // Waits until the drawing has reached the bitmap; without it the copy below could show an
    // unfinished picture.
    v->Sync();
    fOffscreen->Unlock();
    DrawBitmap(fOffscreen, fOffscreen->Bounds(), YRect(165, 148, 293, 172));
}

void TScrollBarView::DrawSelectionFrame(YRect rect, int16 mode)
{
    // Mode 1 marks the choice in black, 0 removes a frame by painting it in the face colour, and
    // any other value gives grey.
    if (mode == 1)
        SetHighColor(0, 0, 0);
    else if (mode == 0)
        SetHighColor(kFace);
    else
        SetHighColor(128, 128, 128);
    // Negative insets grow the rectangle. The two outlines form a frame two pixels thick with a
    // one-pixel gap around the sample: left edge 14 gives columns 11 and 12.
    StrokeRect(rect.InsetByCopy(-3, -3));
    StrokeRect(rect.InsetByCopy(-2, -2));
}

void TScrollBarView::DrawFocusMark(bool show)
{
    // Groups count from 1, and any value outside 1 to 4 draws nothing. The position comes from
    // fFocusGroup, so the old mark has to be hidden before that field changes.
    if (fFocusGroup < 1 || fFocusGroup > 4)
        return;
    YPoint at = kFocusMarks[fFocusGroup - 1];
    // Measured in the view's current font, so the underline fits only if the title is drawn in
    // that same font.
    float width = StringWidth(kGroupTitles[fFocusGroup - 1]);
    SetHighColor(show ? make_color(0, 0, 229) : kFace);
    StrokeLine(at, YPoint(at.x + width, at.y));
    SetHighColor(show ? kWhite : kFace);
    StrokeLine(YPoint(at.x, at.y + 1), YPoint(at.x + width, at.y + 1));
}

void TScrollBarView::DrawArrowStyleGroup(YRect box)
{
    DrawGroupBorder(box);
    // Each sample fixes the arrow style and takes the other settings from the current fields, so a
    // change to any of them calls for redrawing this group as well.
    DrawScrollBarSample(kArrowSamples[0], true, fProportional, fMinKnobSize, fKnobStyle);
    DrawScrollBarSample(kArrowSamples[1], false, fProportional, fMinKnobSize, fKnobStyle);
    // Frames the current choice but erases no earlier frame. Index 0 is the double-arrow sample.
    DrawSelectionFrame(kArrowSamples[fDoubleArrows ? 0 : 1], 1);
}

void TScrollBarView::DrawKnobTypeGroup(YRect box)
{
    DrawGroupBorder(box);
    DrawScrollBarSample(kKnobTypeSamples[0], fDoubleArrows, true, fMinKnobSize, fKnobStyle);
    // This knob is exactly fMinKnobSize long, so DrawKnob gives it no marks whatever the style.
    DrawScrollBarSample(kKnobTypeSamples[1], fDoubleArrows, false, fMinKnobSize, fKnobStyle);
    DrawSelectionFrame(kKnobTypeSamples[fProportional ? 0 : 1], 1);
}

void TScrollBarView::DrawKnobStyleGroup(YRect box)
{
    DrawGroupBorder(box);
    // The array index is the style number, so the order of kKnobStyleSamples must follow the
    // styles.
    for (int s = 0; s < 3; s++)
        DrawKnobStyleSample(kKnobStyleSamples[s], s);
    // An unknown style leaves all three samples unframed instead of indexing past the array.
    if (fKnobStyle >= 0 && fKnobStyle <= 2)
        DrawSelectionFrame(kKnobStyleSamples[fKnobStyle], 1);
}

void TScrollBarView::DrawMinKnobSizeGroup(YRect box)
{
    // The box places only the border; the picture goes to fixed view coordinates, so moving the
    // box alone would separate them.
    DrawGroupBorder(box);
    DrawMinKnobSizeSample();
}
