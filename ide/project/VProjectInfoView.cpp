#include "VProjectInfoView.h"

#include "Font.h"

VProjectInfoView::VProjectInfoView(YRect frame, const char* text, uint32 resizingMode)
    : YStringView(frame, "infoview", text, resizingMode)
{
    SetViewColor(216, 216, 216);
    SetLowColor(216, 216, 216);
    SetFont(yeb_bold_font);
}

void VProjectInfoView::Draw(YRect)
{
    const YRect b = Bounds();
    SetHighColor(152, 152, 152);
    StrokeLine(YPoint(b.left, b.top), YPoint(b.right, b.top));
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.right, b.top + 1));
    StrokeLine(YPoint(b.left, b.top + 1), YPoint(b.left, b.bottom));
    SetHighColor(176, 176, 176);
    StrokeLine(YPoint(b.left + 1, b.bottom), YPoint(b.right, b.bottom));
    SetHighColor(216, 216, 216);
    StrokeLine(YPoint(b.left, b.bottom), YPoint(b.left, b.bottom));
    SetHighColor(0, 0, 0);
    if (Text() != nullptr)
        DrawString(Text(), YPoint(4, b.bottom - 2));
}
