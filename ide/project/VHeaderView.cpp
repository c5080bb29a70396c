/*
 * Paints a grey strip with a bold label font and a darker line at the bottom, measured from the
 * current bounds at each draw.
 */
#include "VHeaderView.h"

#include "Font.h"

VHeaderView::VHeaderView(YRect frame) : YView(frame, "infoview", Y_FOLLOW_LEFT_RIGHT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    SetViewColor(235, 235, 235);
    SetLowColor(235, 235, 235);
    SetHighColor(144, 144, 144);
    YFont font(yeb_bold_font);
    font.SetSize(10);
    SetFont(&font);
}

void VHeaderView::Draw(YRect)
{
    const YRect b = Bounds();
    SetHighColor(144, 144, 144);
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.right, b.bottom));
}
