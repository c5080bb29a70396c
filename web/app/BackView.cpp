// The status window's background view.

#include "BackView.h"

#include "TextView.h"

// Refits the console's text rectangle when the view is resized; fConsole points at the window's
// own pointer, so a resize before the console exists finds null and stops there.
BackView::BackView(YRect frame, YTextView** console)
    : YView(frame, "background", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_FRAME_EVENTS), fConsole(console)
{
}

BackView::~BackView() = default;

void BackView::FrameResized(float width, float height)
{
    YView::FrameResized(width, height);
    if (*fConsole == nullptr)
        return;
    YRect area = Bounds();
    area.left += 5;
    area.top += 36;
    area.right -= 19;
    area.bottom -= 5;
    area.OffsetTo(0, 0);
    (*fConsole)->SetTextRect(area);
}
