/*
 * Wraps each caller's item in a Line row, so that the kit's list view handles the selection while
 * virtual methods here draw, open and drag by item or line index. VDLOGListView adds a focus frame
 * and posts messages to a target. VTriangleListView keeps its own records, of which only those
 * with a line of 0 or more have a kit row; records and rows must agree, because drawing and clicks
 * look a row up in the records. The list owns its rows, and the items stay with the caller unless
 * a subclass frees them in DeleteItem.
 */
#include "VDialogLists.h"

#include "VProjectLineDrawing.h"

#include "ControlLook.h"
#include "Font.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"

#include <algorithm>
#include <cmath>

// One row of the kit's list: the caller's item, drawn by the list.
class VLineListView::Line : public YListItem {
public:
    Line(VLineListView* list, void* item) : fList(list), fItem(item) {}
    void DrawItem(YView* owner, YRect frame, bool complete) override
    {
        const rgb_color low = owner->LowColor();
        if (IsSelected() || complete) {
            owner->SetLowColor(IsSelected() ? ui_color(Y_LIST_SELECTED_BACKGROUND_COLOR) : owner->ViewColor());
            owner->FillRect(frame, Y_SOLID_LOW);
        }
        owner->SetHighColor(0, 0, 0);
        fList->DrawLine(fItem, frame);
        owner->SetLowColor(low);
    }
    void Update(YView* owner, const YFont* font) override
    {
        YListItem::Update(owner, font);
        // YListItem::Update may set a height from the font, so a height chosen for this row is put
        // back over it. Below 1 means none was chosen.
        if (fHeight >= 1)
            SetHeight(fHeight);
    }
    std::string ReportedText() const override { return fList->LineText(fItem); }
    void* Item() const { return fItem; }
    float fHeight = 0;

private:
    VLineListView* fList;
    void* fItem;
};

VLineListView::VLineListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YListView(frame, name, Y_MULTIPLE_SELECTION_LIST, resizingMode, flags)
{
}

VLineListView::~VLineListView()
{
    for (int32 i = CountItems() - 1; i >= 0; i--)
        delete static_cast<Line*>(YListView::RemoveItem(i));
}

void VLineListView::SetMultipleSelection(bool on)
{
    SetListType(on ? Y_MULTIPLE_SELECTION_LIST : Y_SINGLE_SELECTION_LIST);
}

void VLineListView::InsertLine(int32 index, void* item, float height)
{
    auto* line = new Line(this, item);
    const float h = height >= 1 ? height : fLineHeight;
    // Stored before AddItem so that Update already finds it should the kit call it while adding.
    // With no height given and SetLineHeight never called, h is 0 and the row keeps the kit's
    // height.
    line->fHeight = h;
    index = std::clamp<int32>(index, 0, CountItems());
    AddItem(line, index);
    if (h >= 1)
        line->SetHeight(h);
}

void VLineListView::RemoveLines(int32 index, int32 count)
{
    DoRemoveLines(index, count, false);
}

void VLineListView::DoRemoveLines(int32 first, int32 count, bool deleteItems)
{
    first = std::max<int32>(first, 0);
    // In a list of 5, first 3 and count 10 leave count 2, and rows 4 and 3 go. A first past the
    // end makes count negative, so the loop does not run. Going from the end keeps the lower
    // indexes valid.
    count = std::min(count, CountItems() - first);
    for (int32 i = first + count - 1; i >= first; i--) {
        auto* line = static_cast<Line*>(YListView::RemoveItem(i));
        if (line == nullptr)
            continue;
        if (deleteItems)
            DeleteItem(line->Item());
        delete line;
    }
}

void VLineListView::DeleteItem(void*) {}

void VLineListView::InvalidateLine(int32 index)
{
    InvalidateItem(index);
}

void* VLineListView::LineItem(int32 index) const
{
    auto* line = static_cast<Line*>(YListView::ItemAt(index));
    return line != nullptr ? line->Item() : nullptr;
}

int32 VLineListView::LineOfItem(const void* item) const
{
    for (int32 i = 0; i < CountItems(); i++)
        if (LineItem(i) == item)
            return i;
    return -1;
}

int32 VLineListView::FirstSelected(int32* index) const
{
    int32 count = 0;
    for (int32 i = 0; CurrentSelection(i) >= 0; i++) {
        if (count++ == 0)
            *index = CurrentSelection(i);
    }
    return count;
}

// Searches from the line after *index, so a walk over the whole selection starts with -1. When
// nothing more is found *index is left alone.
bool VLineListView::NextSelected(int32* index) const
{
    for (int32 i = *index + 1; i < CountItems(); i++)
        if (IsItemSelected(i)) {
            *index = i;
            return true;
        }
    return false;
}

int32 VLineListView::LineAt(float y) const
{
    const int32 count = CountItems();
    for (int32 i = 0; i < count; i++)
        if (ItemFrame(i).bottom >= y)
            return i;
    return count > 0 ? count - 1 : 0;
}

void VLineListView::LineFrame(int32 index, YRect* frame) const
{
    *frame = ItemFrame(index);
}

void VLineListView::SetLineHeight(float height)
{
    if (height < 1) {
        font_height h;
        GetFontHeight(&h);
        // Rounded up to a whole number: 9.3 + 2.4 + 0.5 is 12.2 and gives 13. The loop below then
        // replaces heights given to single lines at insertion.
        height = std::ceil(h.ascent + h.descent + h.leading);
    }
    fLineHeight = height;
    for (int32 i = 0; i < CountItems(); i++) {
        auto* line = static_cast<Line*>(YListView::ItemAt(i));
        line->fHeight = height;
        line->SetHeight(height);
    }
    ItemsChanged(0);
}

void VLineListView::SelectLine(int32 index, bool extend, bool select)
{
    if (select)
        Select(index, extend);
    else
        Deselect(index);
}

void VLineListView::InvokeLine(int32) {}

bool VLineListView::ClickLine(YPoint, int32)
{
    return false;
}

void VLineListView::DrawLine(void*, YRect) {}

void VLineListView::InitiateDrag(YPoint, int32) {}

std::string VLineListView::LineText(void*) const
{
    return std::string();
}

status_t VLineListView::Invoke(YMessage* message)
{
    if (message != nullptr)
        return YListView::Invoke(message);
    for (int32 i = 0; i < CountItems(); i++)
        if (IsItemSelected(i))
            InvokeLine(i);
    return Y_OK;
}

void VLineListView::MouseDown(YPoint where)
{
    const int32 index = IndexOf(where);
    fPressedLine = -1;
    // A click taken by ClickLine does not reach the kit, so the selection stays as it is and the
    // focus has to be set here.
    if (index >= 0 && ClickLine(where, index)) {
        if (!IsFocus() && (Flags() & Y_NAVIGABLE) != 0)
            MakeFocus(true);
        return;
    }
    YListView::MouseDown(where);
    if (index >= 0 && fLineDragging) {
        fPressedLine = index;
        fPressPoint = where;
    }
}

void VLineListView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    // A drag starts once the pointer is more than 2 away from the press on either axis: from (10,
    // 10), a move to (13, 10) starts one and (12, 12) does not.
    if (fPressedLine >= 0 && dragMessage == nullptr
        && (std::fabs(where.x - fPressPoint.x) > 2 || std::fabs(where.y - fPressPoint.y) > 2)) {
        const int32 line = fPressedLine;
        // Cleared first so that one press starts one drag. The kit gets a MouseUp to end its own
        // handling of the press, and the drag is reported from the point of the press, not the
        // current one.
        fPressedLine = -1;
        YListView::MouseUp(where);
        InitiateDrag(fPressPoint, line);
        return;
    }
    YListView::MouseMoved(where, transit, dragMessage);
}

void VLineListView::MouseUp(YPoint where)
{
    fPressedLine = -1;
    YListView::MouseUp(where);
}

// ---- VFocusBox ----

VFocusBox::VFocusBox(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : YView(frame, name, resizingMode, flags)
{
}

void VFocusBox::AttachedToWindow()
{
    YView::AttachedToWindow();
    SetPenSize(2);
}

void VFocusBox::Draw(YRect)
{
    // The frame shows while the list has the focus, whoever moved it.
    if (fList != nullptr)
        SetHighColor(fList->IsFocus() ? keyboard_navigation_color() : ParentViewColor());
    YRect frame = Bounds();
    const float in = PenSize() - 1;
    frame.left += in;
    frame.top += in;
    StrokeRect(frame);
}

rgb_color VFocusBox::ParentViewColor() const
{
    if (Parent() != nullptr)
        return Parent()->ViewColor();
    return {255, 255, 255, 255};
}

// ---- VDLOGListView ----

VDLOGListView::VDLOGListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : VLineListView(frame, name, resizingMode, flags)
{
}

void VDLOGListView::AttachedToWindow()
{
    VLineListView::AttachedToWindow();
    SetFocusBox(fFocusBox);
}

void VDLOGListView::SetFocusBox(VFocusBox* box)
{
    fFocusBox = box;
    if (box == nullptr)
        return;
    box->SetList(this);
    box->SetPenSize(2);
    fSavedColor = keyboard_navigation_color();
    if (!IsFocus())
        box->SetHighColor(box->ParentViewColor());
    else
        box->SetHighColor(fSavedColor);
}

void VDLOGListView::MakeFocus(bool focused)
{
    // The focus is compared before and after the call, so a repeated or refused request neither
    // repaints the frame nor posts 'LFoc'.
    const bool had = IsFocus();
    VLineListView::MakeFocus(focused);
    // The frame follows the focus the window gave (none offscreen).
    const bool has = IsFocus();
    if (fFocusBox != nullptr && has != had) {
        fFocusBox->SetHighColor(has ? fSavedColor : fFocusBox->ParentViewColor());
        fFocusBox->Invalidate();
    }
    if (has && !had)
        NotifyTarget('LFoc');
}

void VDLOGListView::SelectionChanged()
{
    VLineListView::SelectionChanged();
    NotifyTarget('LSel');
}

void VDLOGListView::DrawLine(void* item, YRect frame)
{
    if (item == nullptr)
        return;
    font_height h;
    GetFontHeight(&h);
    DrawString(static_cast<const char*>(item), YPoint(frame.left + 2, frame.bottom - h.descent));
}

void VDLOGListView::SetTarget(YHandler* target)
{
    fTarget = target;
}

void VDLOGListView::NotifyTarget(uint32 what)
{
    // Without a looper there is no queue to post to, so the message is dropped. The target is not
    // owned and must be alive while set, as it is dereferenced here.
    if (fTarget == nullptr || fTarget->Looper() == nullptr)
        return;
    YMessage message(what);
    message.AddPointer("source", this);
    fTarget->Looper()->PostMessage(&message, fTarget);
}

// ---- VTriangleListView ----

VTriangleListView::VTriangleListView(YRect frame, const char* name)
    : VDLOGListView(frame, name, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE)
{
    SetMultipleSelection(false);
}

VTriangleListView::~VTriangleListView()
{
    for (int32 i = 0; i < fRecords.CountItems(); i++)
        delete fRecords.ItemAt(i);
}

int32 VTriangleListView::RecordOfLine(int32 line) const
{
    for (int32 i = 0; i < fRecords.CountItems(); i++)
        if (fRecords.ItemAt(i)->line == line)
            return i;
    return -1;
}

void VTriangleListView::InsertRecord(int32 itemIndex, void* item, float height, bool group)
{
    itemIndex = std::clamp<int32>(itemIndex, 0, fRecords.CountItems());
    bool visible = group;
    if (!group) {
        for (int32 i = itemIndex - 1; i >= 0; i--) {
            ItemRec* before = fRecords.ItemAt(i);
            if (before->group) {
                visible = before->open;
                break;
            }
        }
    }
    int32 line = -1;
    if (visible) {
        line = 0;
        for (int32 i = 0; i < itemIndex; i++)
            if (fRecords.ItemAt(i)->line >= 0)
                line++;
    }
    fRecords.AddItem(new ItemRec{itemIndex, line, item, group, true}, itemIndex);
    for (int32 i = itemIndex + 1; i < fRecords.CountItems(); i++) {
        ItemRec* after = fRecords.ItemAt(i);
        after->itemIndex++;
        if (visible && after->line >= 0)
            after->line++;
    }
    // Comes last, because drawing the row looks its item up in the records.
    if (visible)
        VDLOGListView::InsertLine(line, item, height);
}

void VTriangleListView::InsertGroup(int32 line, void* item, float height)
{
    const int32 record = RecordOfLine(line);
    InsertRecord(record >= 0 ? record : fRecords.CountItems(), item, height, true);
}

// The new member goes in front of the record at this line, so the line of a group puts it at the
// end of the group above, hidden if that one is closed. A line with no record appends.
void VTriangleListView::InsertLine(int32 line, void* item, float height)
{
    const int32 record = RecordOfLine(line);
    InsertRecord(record >= 0 ? record : fRecords.CountItems(), item, height, false);
}

void VTriangleListView::InsertItem(int32 itemIndex, void* item, float height)
{
    InsertRecord(itemIndex, item, height, false);
}

void VTriangleListView::RemoveRecords(int32 itemIndex, int32 count)
{
    itemIndex = std::clamp<int32>(itemIndex, 0, fRecords.CountItems());
    count = std::min(count, fRecords.CountItems() - itemIndex);
    if (count <= 0)
        return;
    const int32 firstLine = fRecords.ItemAt(itemIndex)->line;
    int32 visibleLines = 0;
    for (int32 i = 0; i < count; i++) {
        ItemRec* record = fRecords.RemoveIndex(itemIndex);
        if (record->line >= 0)
            visibleLines++;
        delete record;
    }
    for (int32 i = itemIndex; i < fRecords.CountItems(); i++) {
        ItemRec* after = fRecords.ItemAt(i);
        after->itemIndex -= count;
        if (firstLine >= 0 && after->line >= 0)
            after->line -= visibleLines;
    }
    if (firstLine >= 0 && visibleLines > 0)
        VDLOGListView::RemoveLines(firstLine, visibleLines);
}

void VTriangleListView::RemoveLines(int32 line, int32 count)
{
    line = std::clamp<int32>(line, 0, CountLines());
    const int32 record = RecordOfLine(line);
    if (record >= 0)
        RemoveRecords(record, count);
}

bool VTriangleListView::RemoveItems(int32 itemIndex, int32 count)
{
    if (itemIndex < 0 || itemIndex >= fRecords.CountItems())
        return false;
    RemoveRecords(itemIndex, count);
    return true;
}

void VTriangleListView::Collapse(int32 line)
{
    const int32 record = RecordOfLine(line);
    if (record < 0 || !fRecords.ItemAt(record)->group || !fRecords.ItemAt(record)->open)
        return;
    fRecords.ItemAt(record)->open = false;
    int32 n = 0;
    int32 i = record + 1;
    for (; i < fRecords.CountItems() && !fRecords.ItemAt(i)->group; i++) {
        fRecords.ItemAt(i)->line = -1;
        n++;
    }
    for (; i < fRecords.CountItems(); i++)
        if (fRecords.ItemAt(i)->line >= 0)
            fRecords.ItemAt(i)->line -= n;
    if (n > 0)
        VDLOGListView::RemoveLines(line + 1, n);
}

void VTriangleListView::Expand(int32 line)
{
    const int32 record = RecordOfLine(line);
    if (record < 0 || !fRecords.ItemAt(record)->group || fRecords.ItemAt(record)->open)
        return;
    fRecords.ItemAt(record)->open = true;
    int32 n = 0;
    int32 i = record + 1;
    for (; i < fRecords.CountItems() && !fRecords.ItemAt(i)->group; i++)
        fRecords.ItemAt(i)->line = line + 1 + n++;
    for (; i < fRecords.CountItems(); i++)
        if (fRecords.ItemAt(i)->line >= 0)
            fRecords.ItemAt(i)->line += n;
    for (int32 k = 0; k < n; k++)
        VDLOGListView::InsertLine(line + 1 + k, fRecords.ItemAt(record + 1 + k)->item, 0);
}

int32 VTriangleListView::ItemIndexOfLine(int32 line) const
{
    return RecordOfLine(line);
}

// Takes a record index, unlike the base method of this name, which takes an item pointer. Hidden
// members and bad indexes both give -1.
int32 VTriangleListView::LineOfItem(int32 itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= fRecords.CountItems())
        return -1;
    return fRecords.ItemAt(itemIndex)->line;
}

void* VTriangleListView::ItemAt(int32 itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= fRecords.CountItems())
        return nullptr;
    return fRecords.ItemAt(itemIndex)->item;
}

// Finds the first record with this pointer. DrawLine gets no index and depends on it, so two
// records sharing an item would both draw as the first.
int32 VTriangleListView::IndexOf(const void* item) const
{
    for (int32 i = 0; i < fRecords.CountItems(); i++)
        if (fRecords.ItemAt(i)->item == item)
            return i;
    return -1;
}

bool VTriangleListView::IsGroup(int32 itemIndex) const
{
    return itemIndex >= 0 && itemIndex < fRecords.CountItems() && fRecords.ItemAt(itemIndex)->group;
}

bool VTriangleListView::IsOpen(int32 itemIndex) const
{
    return IsGroup(itemIndex) && fRecords.ItemAt(itemIndex)->open;
}

void VTriangleListView::DrawLine(void* item, YRect frame)
{
    const int32 record = IndexOf(item);
    const bool group = IsGroup(record);
    if (group)
        DrawGroupTriangle(this, frame, IsOpen(record) ? TriangleState::Open : TriangleState::Closed);
    font_height h;
    GetFontHeight(&h);
    MovePenTo(frame.left + (group ? kGroupIndent : kMemberIndent), frame.bottom - h.descent);
}

bool VTriangleListView::ClickLine(YPoint point, int32 index)
{
    const int32 record = RecordOfLine(index);
    if (!IsGroup(record))
        return false;
    YRect frame;
    LineFrame(index, &frame);
    // Only the 11 by 11 area of the triangle toggles: for a row at left 0, top 40 it spans 1 to 12
    // and 40 to 51. A click beside it returns false and goes on to the kit.
    const YRect triangle(frame.left + 1, frame.top, frame.left + 12, frame.top + 11);
    if (!triangle.Contains(point))
        return false;
    const bool open = IsOpen(record);
    DrawGroupTriangle(this, frame, TriangleState::HalfTurned);
    // Sync gets the half-turned triangle drawn before the 0.1 second pause, which holds up this
    // thread.
    Sync();
    snooze(100000);
    if (open)
        Collapse(index);
    else
        Expand(index);
    // The group's own row does not move, so its triangle is repainted here; otherwise the
    // half-turned one could remain.
    Invalidate(triangle);
    return true;
}
