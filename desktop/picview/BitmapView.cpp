/*
 * Shows a bitmap at the view's own origin, so its margin lies at negative coordinates and past the
 * far edges. The constructor settles the margin and the caption's first place; the scroll bar
 * ranges are then worked out from image and margin together when the view is attached, resized or
 * activated. The caption is kept as a baseline point, and its box is measured from that point for
 * painting and for clicks.
 */
#include "BitmapView.h"

#include "Bitmap.h"
#include "Font.h"
#include "ScrollBar.h"
#include "Window.h"
#include "YUTF8.h"

#include <algorithm>
#include <cstring>

namespace {

// A scroll bar over `data` pixels shown `visible` at a time, from `start`.
void UpdateScrollBar(YScrollBar* bar, float visible, float data, float start)
{
    if (bar == nullptr)
        return;
    // With 120 pixels of data, 99 visible and a start of -20 the range is -20 to 1. When
    // everything fits, both ends are the start and nothing scrolls.
    if (data > visible)
        bar->SetRange(start, start + data - visible);
    else
        bar->SetRange(start, start);
    bar->SetSteps(4, std::max<float>(16, visible - 4));
}

}   // namespace

BitmapView::BitmapView(YBitmap* bitmap, const char* caption)
    : YView(bitmap->Bounds(), "bitmap", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS),
      fMargin(-20, -20, 20, 20),
      fBitmap(bitmap)
{
    SetViewColor(220, 220, 220, 0);
    // Cut at 255 bytes, never inside a UTF-8 character.
    size_t length = caption != nullptr ? utf8_cut_length(caption, strlen(caption), 255) : 0;
    // At most 255 bytes leave room for the terminator in fCaption's 256; a null caption copies
    // nothing and ends up empty.
    memcpy(fCaption, caption != nullptr ? caption : "", length);
    fCaption[length] = '\0';
    font_height height;
    GetFontHeight(&height);
    float line = height.ascent + height.descent + height.leading;
    if (fCaption[0] != '\0') {
        fMargin.bottom = std::max(fMargin.bottom, line + 8);
        PlaceCaption();
        fCaptionShown = true;
    }
}

BitmapView::~BitmapView()
{
    if (fOwnsBitmap)
        delete fBitmap;
}

// Centres the caption under the image. One wider than the image starts left of it: 100 pixels
// under a right edge of 79 give x = -10.5.
void BitmapView::PlaceCaption()
{
    font_height height;
    GetFontHeight(&height);
    YRect bounds = fBitmap->Bounds();
    fCaptionPosition.Set((bounds.right - StringWidth(fCaption)) / 2, bounds.bottom + height.ascent + height.leading + 4);
}

YRect BitmapView::CaptionBox() const
{
    font_height height;
    GetFontHeight(&height);
    float x = fCaptionPosition.x, y = fCaptionPosition.y;
    return YRect(x - 2, y - height.ascent - height.leading - 1, x + StringWidth(fCaption) + 1,
        y + height.descent + 1);
}

void BitmapView::AttachedToWindow()
{
    SetLowColor(255, 255, 222, 0);
    FixScrollBars();
}

void BitmapView::Draw(YRect updateRect)
{
    YRect bounds = fBitmap->Bounds();
    YRect part = bounds & updateRect;
    if (part.IsValid())
        DrawBitmap(fBitmap, part, part);
    SetHighColor(0, 0, 0, 0);
    StrokeRect(bounds.InsetByCopy(-1, -1));
    if (fCaptionShown) {
        YRect box = CaptionBox();
        SetLowColor(255, 255, 222, 0);
        FillRect(box, Y_SOLID_LOW);
        SetHighColor(0, 0, 0, 0);
        StrokeRect(box);
        SetDrawingMode(Y_OP_COPY);
        DrawString(fCaption, fCaptionPosition);
    }
}

void BitmapView::MouseDown(YPoint where)
{
    if (fCaption[0] == '\0')
        return;
    font_height height;
    GetFontHeight(&height);
    float x = fCaptionPosition.x, y = fCaptionPosition.y;
    YRect hit(x - 1, y - height.ascent - height.leading, x + StringWidth(fCaption) + 1, y + height.descent);
    if (fCaptionShown && hit.Contains(where)) {
        fCaptionShown = false;
        Invalidate(CaptionBox());
        return;
    }
    // CaptionBox works from the current position, so the old box is invalidated before the
    // position changes; otherwise the old caption would stay on screen.
    if (fCaptionShown)
        Invalidate(CaptionBox());
    fCaptionShown = true;
    fCaptionPosition.Set(where.x - StringWidth(fCaption) / 2, where.y);
    Invalidate(CaptionBox());
}

void BitmapView::FrameResized(float, float)
{
    if (fFixScrollBars)
        FixScrollBars();
}

void BitmapView::WindowActivated(bool active)
{
    if (active && fFixScrollBars)
        FixScrollBars();
}

void BitmapView::FixScrollBars()
{
    YRect bounds = Bounds();
    YRect image = fBitmap->Bounds();
    UpdateScrollBar(ScrollBar(Y_HORIZONTAL), bounds.Width(), image.Width() + fMargin.Width() + 1, fMargin.left);
    UpdateScrollBar(ScrollBar(Y_VERTICAL), bounds.Height(), image.Height() + fMargin.Height() + 1, fMargin.top);
}
