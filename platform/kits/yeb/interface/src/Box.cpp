/*
 * Draws a border around a group of child views, with an optional label across its top edge. The
 * label is either text or a view, and setting one replaces the other. TopOffset lowers the
 * border's top line to the middle of the label, while InnerFrame tells where content can go below
 * the whole label. Draw strokes the border first and then paints the text label over it; a label
 * view draws itself as an ordinary child.
 */
#include "Box.h"

#include "ControlLook.h"
#include "Font.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

YBox::YBox(YRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : YView(frame, name, resizingMode, flags),
      fBorder(border)
{
    SetViewColor(ui_color(Y_PANEL_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

YBox::YBox(YMessage* archive)
    : YView(archive),
      fBorder(Y_FANCY_BORDER)
{
    if (archive == nullptr)
        return;
    int32 style = 0;
    // The range test relies on the border styles being numbered from plain to none; anything
    // outside keeps the fancy border.
    if (archive->FindInt32("_style", &style) == Y_OK && style >= Y_PLAIN_BORDER && style <= Y_NO_BORDER)
        fBorder = static_cast<border_style>(style);
    const char* label = nullptr;
    bool labelView = false;
    if (archive->FindString("_label", &label) == Y_OK) {
        fHasLabel = true;
        fLabel = label;
    } else if (archive->FindBool("_lblview", &labelView) == Y_OK && labelView && CountChildren() > 0) {
        // SetLabel inserts the label view ahead of the other children, so after unarchiving it is
        // child 0. That order must be kept for archives to load correctly.
        fLabelView = ChildAt(0);
    }
}

YBox::~YBox() = default;

status_t YBox::Archive(YMessage* into, bool deep) const
{
    status_t status = YView::Archive(into, deep);
    if (status != Y_OK)
        return status;
    // A label view is itself archived as a child, so only a marker is stored, and only for a deep
    // archive.
    if (fHasLabel)
        into->AddString("_label", fLabel.c_str());
    else if (fLabelView != nullptr && deep)
        into->AddBool("_lblview", true);
    into->AddInt32("_style", fBorder);
    return Y_OK;
}

YArchivable* YBox::Instantiate(YMessage* from)
{
    if (!validate_instantiation(from, "YBox"))
        return nullptr;
    return new YBox(from);
}

void YBox::AttachedToWindow()
{
    // Takes over the parent's color, which Draw also uses to blank the border behind the text.
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(ViewColor());
    }
}

void YBox::SetBorder(border_style border)
{
    if (border == fBorder)
        return;
    fBorder = border;
    Invalidate();
}

void YBox::SetLabel(const char* label)
{
    // The box owns its label view: replacing the label deletes it, so callers must not keep the
    // pointer.
    if (fLabelView != nullptr) {
        YView* old = fLabelView;
        fLabelView = nullptr;
        old->RemoveSelf();
        delete old;
    }
    // Null means no label. An empty string counts as a label: nothing is drawn, but it still takes
    // room at the top.
    fHasLabel = label != nullptr;
    fLabel = label != nullptr ? label : "";
    Invalidate();
}

status_t YBox::SetLabel(YView* labelView)
{
    // Requiring a parentless view also refuses the current label view, which the next step would
    // delete.
    if (labelView == nullptr || labelView->Parent() != nullptr)
        return Y_BAD_VALUE;
    // The cast selects the text overload, which removes any earlier label of either kind.
    SetLabel(static_cast<const char*>(nullptr));
    fLabelView = labelView;
    labelView->MoveTo(10, 0);
    AddChild(labelView, ChildAt(0));
    Invalidate();
    return Y_OK;
}

float YBox::TopOffset() const
{
    // Half the label's height: a view 20 high gives 10; a font with ascent 12 and descent 3 gives
    // 7.5, rounded up to 8.
    if (fLabelView != nullptr)
        return std::floor(fLabelView->Frame().Height() / 2);
    if (fHasLabel) {
        font_height height;
        GetFontHeight(&height);
        return std::ceil((height.ascent + height.descent) / 2);
    }
    return 0;
}

YRect YBox::InnerFrame() const
{
    YRect bounds = Bounds();
    float border = fBorder == Y_FANCY_BORDER ? 2 : (fBorder == Y_PLAIN_BORDER ? 1 : 0);
    float top = TopOffset();
    // Content must clear the full label, not just the border line. With bounds (0, 0, 100, 100), a
    // fancy border and a label view whose bottom is 15, the result is (2, 16, 98, 98).
    if (fLabelView != nullptr)
        top = fLabelView->Frame().bottom + 1;
    else if (fHasLabel)
        top = std::ceil(yeb::look::LineHeight());
    return YRect(bounds.left + border, std::max(top, bounds.top + border), bounds.right - border,
        bounds.bottom - border);
}

void YBox::Draw(YRect)
{
    YRect bounds = Bounds();
    YRect frame = bounds;
    frame.top += TopOffset();
    rgb_color dark = ui_color(Y_CONTROL_BORDER_COLOR);
    rgb_color light = ui_color(Y_SHINE_COLOR);
    switch (fBorder) {
        case Y_FANCY_BORDER:
            // An etched frame: a dark line with a light one inside it.
            SetHighColor(dark);
            // Stops one short at the right and bottom, leaving that edge for the light lines
            // there.
            StrokeRect(YRect(frame.left, frame.top, frame.right - 1, frame.bottom - 1));
            SetHighColor(light);
            BeginLineArray(4);
            AddLine(YPoint(frame.left + 1, frame.top + 1), YPoint(frame.right - 2, frame.top + 1), light);
            AddLine(YPoint(frame.left + 1, frame.top + 1), YPoint(frame.left + 1, frame.bottom - 2), light);
            AddLine(YPoint(frame.left, frame.bottom), YPoint(frame.right, frame.bottom), light);
            AddLine(YPoint(frame.right, frame.top), YPoint(frame.right, frame.bottom), light);
            EndLineArray();
            break;
        case Y_PLAIN_BORDER:
            SetHighColor(dark);
            StrokeRect(frame);
            break;
        case Y_NO_BORDER:
            break;
    }
    // Must follow the border: the gap erases the part of the line behind the text. A text 40 wide,
    // starting at 10, clears from 8 to 51.
    if (fHasLabel && !fLabel.empty()) {
        font_height height;
        GetFontHeight(&height);
        float width = StringWidth(fLabel.c_str());
        YRect gap(10 - 2, bounds.top, 10 + width + 1, bounds.top + std::ceil(height.ascent + height.descent));
        SetHighColor(ViewColor());
        FillRect(gap);
        yeb::look::DrawLabel(this, fLabel.c_str(), YPoint(10, bounds.top + std::ceil(height.ascent)), true,
            ViewColor());
    }
}

void YBox::FrameResized(float, float)
{
    // The right and bottom lines move with the size, so the whole box is redrawn.
    Invalidate();
}

void YBox::GetPreferredSize(float* width, float* height)
{
    float w = 0, h = 0;
    if (fLabelView != nullptr) {
        fLabelView->GetPreferredSize(&w, &h);
        // Ten on each side of the label, matching its left position of 10.
        w += 20;
    } else if (fHasLabel) {
        w = std::ceil(StringWidth(fLabel.c_str())) + 20;
        h = yeb::look::LineHeight();
    }
    // Never less than the current size: a label 60 wide asks for 80, but a box 100 wide still
    // reports 100.
    if (width != nullptr)
        *width = std::max(w, Bounds().Width());
    if (height != nullptr)
        *height = std::max(h + 4, Bounds().Height());
}
