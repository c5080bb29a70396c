#include "installer/LabelView.h"

namespace installer {

LabelView::LabelView(YRect frame, const char* text)
    :
    YTextView(frame, "", YRect(0, 0, 100, 10), Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS)
{
    SetText(text != nullptr ? text : "");
}

LabelView::~LabelView() = default;

void LabelView::AttachedToWindow()
{
    YTextView::AttachedToWindow();
    rgb_color colour = Parent() != nullptr ? Parent()->ViewColor() : make_color(230, 230, 230);
    SetViewColor(colour);
    SetLowColor(ViewColor());
    SetTextRect(Bounds().InsetByCopy(2, 2));
    SetWordWrap(true);
    MakeSelectable(false);
    MakeEditable(false);
}

void LabelView::FrameResized(float width, float height)
{
    YTextView::FrameResized(width, height);
    SetTextRect(Bounds().InsetByCopy(2, 2));
}

}   // namespace installer
