#pragma once
// IGroupsListView: the install view's list of a package's groups, one row
// per group with separator rows between them. Every change of the
// selection posts 'ISel' to the target: the selected groups' mask and, when
// exactly one group is selected, its name, description and help text.

#include "YList.h"
#include "installer/SimpleListView.h"

namespace installer {

class GroupSet;

enum : uint32 { kMsgGroupSelection = 'ISel' };

class IGroupsListView : public SimpleListView {
public:
    IGroupsListView(YRect frame, GroupSet* groups, YView* target);
    ~IGroupsListView() override;

    void AttachedToWindow() override;
    void SelectionChanged() override;
    void InvokeItem(int32 index) override;
    void DrawItem(YRect update, int32 index, YRect* frame) override;
    bool IsItemDisabled(int32 index) override;

    // The 'ISel' message for the selected block first..last (first < 0:
    // nothing selected).
    static void MakeSelectionMessage(const GroupSet& groups, int32 first, int32 last,
        YMessage* message);

private:
    GroupSet* fGroups;
    YView* fTarget;
    YList fRows;
};

}   // namespace installer
