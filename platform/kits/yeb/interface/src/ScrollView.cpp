/*
 * Wraps a target view in a border with optional scroll bars along its right and bottom edges. One
 * border width feeds the outer frame, the placing of the children and the preferred size, so these
 * have to agree. A view is either built around a target or rebuilt from an archive, where the
 * target and bars are picked out of the restored children. On both paths, and when the target is
 * swapped, the target is told of its scroll view last, once the bars are in place. Border changes
 * lay the children out again inside an unchanged outer frame.
 */
#include "ScrollView.h"

#include "ControlLook.h"
#include "ScrollBar.h"
#include "YMessage.h"

#include <algorithm>

float YScrollView::BorderSize(border_style border)
{
    switch (border) {
        case Y_FANCY_BORDER: return 2;
        case Y_PLAIN_BORDER: return 1;
        case Y_NO_BORDER: return 0;
    }
    // Reached only by a value outside the three styles, which then counts as no border.
    return 0;
}

// Grows the target's frame to the right and down only, so the scroll view takes over the target's
// top left corner in its parent. Rect edges are inclusive, hence the extra 1 for each bar. With a
// fancy border and no bars, a target from 0 to 99 gives a frame from 0 to 103: two border pixels,
// the target at 2 to 101, two more border pixels.
YRect YScrollView::FrameFor(YRect target, bool horizontal, bool vertical, border_style border)
{
    float b = BorderSize(border);
    YRect frame = target;
    frame.right += 2 * b + (vertical ? Y_V_SCROLL_BAR_WIDTH + 1 : 0);
    frame.bottom += 2 * b + (horizontal ? Y_H_SCROLL_BAR_HEIGHT + 1 : 0);
    return frame;
}

YScrollView::YScrollView(const char* name, YView* target, uint32 resizingMode, uint32 flags,
    bool horizontal, bool vertical, border_style border)
    : YView(FrameFor(target != nullptr ? target->Frame() : YRect(0, 0, 0, 0), horizontal, vertical, border),
          name, resizingMode, flags | Y_WILL_DRAW | Y_FRAME_EVENTS),
      fBorder(border)
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    // The base class was given its frame from the target's old position, so only now may the
    // target be moved into this view's own coordinates.
    float b = BorderSize(border);
    YRect inner = target != nullptr ? target->Bounds() : YRect(0, 0, 0, 0);
    inner.OffsetTo(b, b);
    if (target != nullptr) {
        fTarget = target;
        target->MoveTo(b, b);
        target->SetResizingMode(Y_FOLLOW_ALL_SIDES);
        AddChild(target);
    }
    if (vertical) {
        YRect frame(inner.right + 1, inner.top, inner.right + 1 + Y_V_SCROLL_BAR_WIDTH, inner.bottom);
        fVertical = new YScrollBar(frame, "_VSB_", target, 0, 0, Y_VERTICAL);
        AddChild(fVertical);
    }
    if (horizontal) {
        YRect frame(inner.left, inner.bottom + 1, inner.right, inner.bottom + 1 + Y_H_SCROLL_BAR_HEIGHT);
        fHorizontal = new YScrollBar(frame, "_HSB_", target, 0, 0, Y_HORIZONTAL);
        AddChild(fHorizontal);
    }
    // Comes after the bars are stored, so a target that asks for them through ScrollBar() in this
    // call finds them.
    if (target != nullptr)
        target->TargetedByScrollView(this);
}

YScrollView::YScrollView(YMessage* archive)
    : YView(archive),
      fBorder(Y_FANCY_BORDER)
{
    int32 style = Y_FANCY_BORDER;
    // A missing or out of range style leaves the fancy border chosen above.
    if (archive != nullptr && archive->FindInt32("_style", &style) == Y_OK
        && style >= Y_PLAIN_BORDER && style <= Y_NO_BORDER)
        fBorder = static_cast<border_style>(style);
    bool highlighted = false;
    if (archive != nullptr && archive->FindBool("_highlighted", &highlighted) == Y_OK)
        fHighlighted = highlighted;
    // The children came back with the view: the bars and the target.
    for (int32 i = 0; i < CountChildren(); i++) {
        YView* child = ChildAt(i);
        if (auto* bar = dynamic_cast<YScrollBar*>(child)) {
            // The slot is a reference to the matching field, so the first bar of each orientation
            // is kept and later ones are ignored. The first child that is not a bar becomes the
            // target.
            YScrollBar*& slot = bar->Orientation() == Y_VERTICAL ? fVertical : fHorizontal;
            if (slot == nullptr)
                slot = bar;
        } else if (fTarget == nullptr) {
            fTarget = child;
        }
    }
    if (fTarget != nullptr) {
        if (fVertical != nullptr)
            fVertical->SetTarget(fTarget);
        if (fHorizontal != nullptr)
            fHorizontal->SetTarget(fTarget);
        fTarget->TargetedByScrollView(this);
    }
}

YScrollView::~YScrollView() = default;

status_t YScrollView::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    into->AddInt32("_style", fBorder);
    // Written only when set; the archive constructor leaves the field alone when the name is
    // missing.
    if (fHighlighted)
        into->AddBool("_highlighted", true);
    return Y_OK;
}

YArchivable* YScrollView::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YScrollView"))
        return nullptr;
    return new YScrollView(from);
}

YScrollBar* YScrollView::ScrollBar(orientation posture) const
{
    // Null when the view has no bar of that orientation.
    return posture == Y_VERTICAL ? fVertical : fHorizontal;
}

void YScrollView::SetTarget(YView* target)
{
    if (target == fTarget)
        return;
    // Read before the old target is removed, so that the new one can take over its exact place.
    YRect place = fTarget != nullptr ? fTarget->Frame() : YRect();
    if (fTarget != nullptr) {
        fTarget->TargetedByScrollView(nullptr);
        // The old target is detached but not deleted here.
        RemoveChild(fTarget);
    }
    fTarget = target;
    if (target != nullptr) {
        if (!place.IsValid())
            place = Bounds().InsetByCopy(BorderSize(fBorder), BorderSize(fBorder));
        target->MoveTo(place.LeftTop());
        target->ResizeTo(place.Width(), place.Height());
        target->SetResizingMode(Y_FOLLOW_ALL_SIDES);
        // Goes in before the first child, ahead of the bars in child order.
        AddChild(target, ChildAt(0));
    }
    // The bars are switched over even for a null target, so they do not keep pointing at the
    // removed view.
    if (fVertical != nullptr)
        fVertical->SetTarget(target);
    if (fHorizontal != nullptr)
        fHorizontal->SetTarget(target);
    if (target != nullptr)
        target->TargetedByScrollView(this);
}

void YScrollView::SetBorder(border_style border)
{
    if (border == fBorder)
        return;
    fBorder = border;
    // The outer frame stays as it is, so the target takes up the difference: in bounds from 0 to
    // 103 without bars it spans 1 to 102 with a plain border and 2 to 101 with a fancy one.
    Layout();
    Invalidate();
}

status_t YScrollView::SetBorderHighlighted(bool highlighted)
{
    // The highlight is drawn only as part of the fancy border; other styles refuse the call and
    // leave the state unchanged.
    if (fBorder != Y_FANCY_BORDER)
        return Y_ERROR;
    if (highlighted != fHighlighted) {
        fHighlighted = highlighted;
        Invalidate();
    }
    return Y_OK;
}

// Places the target and bars inside the border (after a border change).
void YScrollView::Layout()
{
    float b = BorderSize(fBorder);
    YRect bounds = Bounds();
    YRect inner(b, b, bounds.right - b, bounds.bottom - b);
    // The bars' room comes off before the target is sized, and the bars are then placed from what
    // is left, one pixel beyond its edge. This is the same arithmetic as in FrameFor().
    if (fVertical != nullptr)
        inner.right -= Y_V_SCROLL_BAR_WIDTH + 1;
    if (fHorizontal != nullptr)
        inner.bottom -= Y_H_SCROLL_BAR_HEIGHT + 1;
    if (fTarget != nullptr) {
        fTarget->MoveTo(inner.LeftTop());
        fTarget->ResizeTo(inner.Width(), inner.Height());
    }
    if (fVertical != nullptr) {
        fVertical->MoveTo(inner.right + 1, inner.top);
        fVertical->ResizeTo(Y_V_SCROLL_BAR_WIDTH, inner.Height());
    }
    if (fHorizontal != nullptr) {
        fHorizontal->MoveTo(inner.left, inner.bottom + 1);
        fHorizontal->ResizeTo(inner.Width(), Y_H_SCROLL_BAR_HEIGHT);
    }
}

void YScrollView::FrameResized(float, float)
{
    // The border and corner are drawn from the current bounds and bar frames, so a resize would
    // leave the old lines standing without a full redraw. The constructor sets Y_FRAME_EVENTS to
    // get this call.
    Invalidate();
}

void YScrollView::GetPreferredSize(float* width, float* height)
{
    float targetWidth = 0, targetHeight = 0;
    if (fTarget != nullptr)
        fTarget->GetPreferredSize(&targetWidth, &targetHeight);
    // With a target that prefers 100 by 50, a plain border and no bars, the result is 102 by 52.
    // Without a target the sizes start from 0.
    YRect frame = FrameFor(YRect(0, 0, targetWidth, targetHeight), fHorizontal != nullptr,
        fVertical != nullptr, fBorder);
    if (width != nullptr)
        *width = frame.Width();
    if (height != nullptr)
        *height = frame.Height();
}

void YScrollView::Draw(YRect)
{
    YRect bounds = Bounds();
    switch (fBorder) {
        case Y_FANCY_BORDER: {
            if (fHighlighted) {
                yeb::look::DrawFocusFrame(this, bounds);
                // The second frame, one pixel further in, fills the other half of the two pixel
                // border.
                yeb::look::DrawFocusFrame(this, bounds.InsetByCopy(1, 1));
                break;
            }
            YRect rect = bounds;
            // The call gets the address of a copy, so the stroke below uses the rect as the call
            // leaves it while bounds stays intact.
            yeb::look::DrawSunkenFrame(this, &rect, true);
            SetHighColor(ui_color(Y_CONTROL_BORDER_COLOR));
            StrokeRect(rect);
            break;
        }
        case Y_PLAIN_BORDER:
            SetHighColor(ui_color(Y_CONTROL_BORDER_COLOR));
            StrokeRect(bounds);
            break;
        case Y_NO_BORDER:
            break;
    }
    // Neither bar covers the square where their strips meet, so it is painted here, spanning the
    // vertical bar's width and the horizontal bar's height.
    if (fVertical != nullptr && fHorizontal != nullptr) {
        // The corner between the two bars.
        YRect corner(fVertical->Frame().left, fHorizontal->Frame().top, fVertical->Frame().right,
            fHorizontal->Frame().bottom);
        SetHighColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
        FillRect(corner);
        SetHighColor(ui_color(Y_CONTROL_BORDER_COLOR));
        StrokeRect(corner);
    }
}
