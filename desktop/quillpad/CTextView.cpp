#include "CTextView.h"

#include "Window.h"
#include "YMessage.h"

#include <string>

CTextView::CTextView(YRect frame, const char* name, YRect textRect)
    : YTextView(frame, name, textRect, Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_FRAME_EVENTS)
{
}

void CTextView::InsertText(const char* text, int32 length, int32 offset, const text_run_array* runs)
{
    YTextView::InsertText(text, length, offset, runs);
    if (fChanged)
        fChanged();
}

void CTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
    YTextView::DeleteText(fromOffset, toOffset);
    if (fChanged)
        fChanged();
}

void CTextView::GetDragParameters(YMessage* drag, YBitmap** bitmap, YPoint* point, YHandler** handler)
{
    YTextView::GetDragParameters(drag, bitmap, point, handler);
    std::string name = std::string("Clipping from ") + (Window() != nullptr ? Window()->Title() : "");
    drag->AddString("yeb:clip_name", name.c_str());
}
