#pragma once
// YOutlineListView: a list of items in levels, where an item with items
// under it (its subitems) shows a latch that expands or collapses them.
// The full list holds every item in outline order; the list view shows
// the visible ones (those whose superitems are all expanded). Plain
// YListView calls (ItemAt, CountItems, selection) work on what is shown.

#include "ListView.h"

class YOutlineListView : public YListView {
public:
    YOutlineListView(YRect frame, const char* name, list_view_type type = Y_SINGLE_SELECTION_LIST,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS);
    explicit YOutlineListView(YMessage* archive);
    ~YOutlineListView() override;

    // The full list as "_l_full_items" archives (levels and expansion in
    // each item).
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

    // Adds at the end of the full list (or at a full-list index).
    bool AddItem(YListItem* item) override;
    bool AddItem(YListItem* item, int32 fullListIndex) override;
    // Adds as the last subitem of `superitem`, one level below it.
    bool AddUnder(YListItem* item, YListItem* superitem);
    bool AddList(YList* items) override;
    bool AddList(YList* items, int32 fullListIndex) override;
    // Removing an item removes its subitems too (none is deleted).
    bool RemoveItem(YListItem* item) override;
    YListItem* RemoveItem(int32 fullListIndex) override;
    bool RemoveItems(int32 fullListIndex, int32 count) override;
    void MakeEmpty() override;

    YListItem* FullListItemAt(int32 fullListIndex) const;
    int32 FullListIndexOf(const YListItem* item) const;
    int32 FullListIndexOf(YPoint point) const;
    YListItem* FullListFirstItem() const { return FullListItemAt(0); }
    YListItem* FullListLastItem() const { return FullListItemAt(FullListCountItems() - 1); }
    bool FullListHasItem(const YListItem* item) const { return FullListIndexOf(item) >= 0; }
    int32 FullListCountItems() const { return static_cast<int32>(fFull.size()); }
    int32 FullListCurrentSelection(int32 index = 0) const;

    void Expand(YListItem* item);
    void Collapse(YListItem* item);
    bool IsExpanded(int32 fullListIndex) const;

    YListItem* Superitem(const YListItem* item) const;
    bool HasSubitems(const YListItem* item) const;
    int32 CountItemsUnder(YListItem* under, bool oneLevelOnly) const;
    YListItem* ItemUnderAt(YListItem* under, bool oneLevelOnly, int32 index) const;

    // The latch's square within a row's frame.
    YRect LatchRect(YRect itemFrame, int32 level) const;

protected:
    virtual void DrawLatch(YRect itemRect, int32 level, bool collapsed, bool highlighted);
    virtual void ExpandOrCollapse(YListItem* item, bool expand);

private:
    // The full-list index after the last item under fullIndex.
    int32 EndOfSubtree(int32 fullIndex) const;
    bool ShownInFull(int32 fullIndex) const;
    void RebuildVisible();
    void NoteSubitems(int32 from, int32 to);

    std::vector<YListItem*> fFull;
};
