/*
 * Keeps the selection and the arrow valid while lines come and go, and turns clicks and openings
 * into messages. Both are indexes into fLines, with -1 for none, so each removal has to correct
 * them. Messages are built on the stack and handed over by pointer for the length of the call.
 */
#include "VMultiFileListView.h"

#include "YMessage.h"

void VMultiFileListView::RemoveLine(int32 index)
{
    if (fLines.RemoveIndex(index) == nullptr)
        return;
    if (fSelection == index)
        fSelection = -1;
    else if (fSelection > index)
        --fSelection;
    // The arrow keeps its index unless that falls off the end: with three lines and the arrow at
    // 2, a removal puts it at 1.
    if (fCurrentFile >= CountLines())
        fCurrentFile = CountLines() - 1;
}

void VMultiFileListView::RemoveAllLines()
{
    fLines.MakeEmpty();
    fSelection = -1;
    fCurrentFile = -1;
}

void VMultiFileListView::SetCurrentFile(int32 index)
{
    if (index == fCurrentFile)
        return;
    if (CountLines() == 0)
        fCurrentFile = -1;
    else if (index >= CountLines())
        fCurrentFile = CountLines() - 1;
    else
        fCurrentFile = index;
}

bool VMultiFileListView::ClickLine(float x, int32 index)
{
    if (x > 12 || index < 0 || index >= CountLines())
        return false;
    SetCurrentFile(index);
    if (fTarget) {
        YMessage message('BLue');
        message.AddPointer("source", this);
        fTarget(&message);
    }
    return true;
}

void VMultiFileListView::Select(int32 index)
{
    fSelection = index >= 0 && index < CountLines() ? index : -1;
}

void VMultiFileListView::InvokeLine(int32 index, const std::function<void(YMessage*)>& toApplication)
{
    VSourceFile* file = FileAt(index);
    entry_ref ref;
    // A line without a file or a usable ref sends nothing.
    if (file == nullptr || file->GetRef(&ref) != Y_OK)
        return;
    YMessage message('OpFi');
    message.AddRef("refs", &ref);
    toApplication(&message);
}
