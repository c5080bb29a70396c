/*
 * Lists the package's groups and reports the selection to a target view as a message holding the
 * group's texts and a bit mask of the selected groups. Rows and their selected flags live in the
 * caller's GroupSet, which both drawing and message building read. The message is posted, so the
 * target acts on it later.
 */
#include "installer/IGroupsListView.h"

#include "Font.h"
#include "Window.h"
#include "YMessage.h"
#include "installer/Groups.h"

namespace installer {

IGroupsListView::IGroupsListView(YRect frame, GroupSet* groups, YView* target)
    :
    SimpleListView(frame, "grouplisting", Y_FOLLOW_ALL,
        Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS),
    fGroups(groups),
    fTarget(target)
{
    // The list keeps addresses of the rows themselves, so the GroupSet must outlive this view and
    // its rows must not be added to or removed meanwhile.
    for (IndexItem& row : fGroups->rows)
        fRows.AddItem(static_cast<ListItem*>(&row));
    SetItemList(&fRows);
    SetMultipleSelect(true);
    SetDragReorder(false);
}

IGroupsListView::~IGroupsListView() = default;

void IGroupsListView::AttachedToWindow()
{
    SimpleListView::AttachedToWindow();
    SetFont(yeb_plain_font);
    SetItemHeight(14);
    UpdateScrollBar();
}

void IGroupsListView::MakeSelectionMessage(const GroupSet& groups, int32 first, int32 last,
    YMessage* message)
{
    message->what = kMsgGroupSelection;
    int32 count = (int32)groups.rows.size();
    if (first < 0 || first >= count) {
        message->AddString("name", "");
        message->AddString("description", "");
        message->AddInt32("groups", 0);
        return;
    }
    last = std::min(last, count - 1);
    // Texts are sent for a single row only. A separator has a negative id and adds none, so a
    // receiver must cope with missing fields.
    if (first == last) {
        int32 id = groups.rows[(size_t)first].groupId;
        if (id >= 0 && id < (int32)groups.groups.size()) {
            const GroupItem& group = groups.groups[(size_t)id];
            message->AddString("name", group.name.c_str());
            message->AddString("description", group.description.c_str());
            // An address inside this team: the help text lives as long as
            // the catalog that the install window owns.
            message->AddPointer("helptext", group.help.empty() ? nullptr : group.help.c_str());
        }
    } else {
        message->AddString("name", "");
        message->AddString("description", "");
    }
    uint32 mask = 0;
    for (int32 i = first; i <= last; i++) {
        const IndexItem& row = groups.rows[(size_t)i];
        // Rows between the first and the last need not be selected, so each is tested. Selected
        // groups 0 and 2 with a separator between them give 1 + 4 = 5; a separator alone gives 0,
        // the same as no selection.
        if (row.groupId >= 0 && row.selected)
            mask |= 1u << (row.groupId % 32);
    }
    message->AddInt32("groups", (int32)mask);
}

void IGroupsListView::SelectionChanged()
{
    YMessage message;
    MakeSelectionMessage(*fGroups, FirstSelected(), LastSelected(), &message);
    if (fTarget != nullptr && fTarget->Looper() != nullptr)
        fTarget->Looper()->PostMessage(&message, fTarget);
}

void IGroupsListView::InvokeItem(int32)
{
}

bool IGroupsListView::IsItemDisabled(int32 index)
{
    if (index < 0 || index >= (int32)fGroups->rows.size())
        return false;
    return fGroups->rows[(size_t)index].groupId == -1;
}

void IGroupsListView::DrawItem(YRect, int32 index, YRect* frame)
{
    if (index < 0 || index >= (int32)fGroups->rows.size())
        return;
    FillRect(*frame, Y_SOLID_LOW);
    const IndexItem& row = fGroups->rows[(size_t)index];
    if (row.groupId == -1) {
        float y = frame->bottom - ItemHeight() / 2;
        SetPenSize(2);
        SetHighColor(200, 128, 128);
        StrokeLine(YPoint(frame->left, y), YPoint(frame->right, y));
        // Back to black, or the names drawn after a separator would take its colour.
        SetHighColor(0, 0, 0);
        return;
    }
    SetPenSize(1);
    if (row.groupId < (int32)fGroups->groups.size()) {
        DrawString(fGroups->groups[(size_t)row.groupId].name.c_str(),
            YPoint(10, frame->bottom - BaselineOffset()));
    }
    if (row.selected)
        InvertRect(*frame);
}

}   // namespace installer
