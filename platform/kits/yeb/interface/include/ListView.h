#pragma once
// YListView: a column of items (YListItem) that the user selects with the
// pointer and the keyboard; one item at a time or several. Selecting sends
// the selection message, a double click or Enter the invocation message,
// with "index" fields for the selected items. The list owns no items: the
// caller deletes them (MakeEmpty does not).
//
// Row places are kept as running sums of the item heights, so finding the
// row under a point, drawing the rows of an update and scrolling cost the
// same for a million items as for ten.

#include "Invoker.h"
#include "View.h"

#include <memory>
#include <vector>

class YList;
class YMessageRunner;
class YScrollView;

enum list_view_type : int32 {
    Y_SINGLE_SELECTION_LIST = 0,
    Y_MULTIPLE_SELECTION_LIST = 1,
};

class YListItem;

class YListView : public YView, public YInvoker {
public:
    YListView(YRect frame, const char* name, list_view_type type = Y_SINGLE_SELECTION_LIST,
        uint32 resizingMode = Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        uint32 flags = Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS);
    explicit YListView(YMessage* archive);
    ~YListView() override;

    // "_lv_type" (int32), "_msg" (invocation), "_2nd_msg" (selection) and,
    // deep, the items as "_l_items" archives.
    status_t Archive(YMessage* into, bool deep = true) const override;
    static YArchivable* Instantiate(YMessage* from);

    void Draw(YRect updateRect) override;
    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void TargetedByScrollView(YScrollView* scrollView) override;
    void ScrollTo(YPoint where) override;
    void GetPreferredSize(float* width, float* height) override;
    void MessageReceived(YMessage* message) override;
    using YView::ScrollTo;

    // Items. Adding returns false for a null item or an index past the end.
    virtual bool AddItem(YListItem* item);
    virtual bool AddItem(YListItem* item, int32 index);
    virtual bool AddList(YList* items);
    virtual bool AddList(YList* items, int32 index);
    virtual bool RemoveItem(YListItem* item);
    virtual YListItem* RemoveItem(int32 index);
    virtual bool RemoveItems(int32 index, int32 count);
    bool ReplaceItem(int32 index, YListItem* item);
    bool MoveItem(int32 from, int32 to);
    bool SwapItems(int32 a, int32 b);
    // Takes every item out (they are not deleted).
    virtual void MakeEmpty();

    YListItem* ItemAt(int32 index) const;
    YListItem* FirstItem() const { return ItemAt(0); }
    YListItem* LastItem() const { return ItemAt(CountItems() - 1); }
    int32 IndexOf(const YListItem* item) const;
    // The row under a point of the view, or -1.
    int32 IndexOf(YPoint point) const;
    bool HasItem(const YListItem* item) const { return IndexOf(item) >= 0; }
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    YListItem* const* Items() const { return fItems.data(); }
    void DoForEach(bool (*func)(YListItem* item));
    void DoForEach(bool (*func)(YListItem* item, void* arg), void* arg);
    YRect ItemFrame(int32 index) const;
    void InvalidateItem(int32 index);
    // Asks every item for its height again (the font changed).
    void UpdateItems();

    // Selection.
    void SetListType(list_view_type type);
    list_view_type ListType() const { return fType; }
    void Select(int32 index, bool extend = false);
    void Select(int32 from, int32 to, bool extend = false);
    bool IsItemSelected(int32 index) const;
    // The index-th selected item's index (in list order), or -1.
    int32 CurrentSelection(int32 index = 0) const;
    void Deselect(int32 index);
    void DeselectAll();
    void DeselectExcept(int32 exceptFrom, int32 exceptTo);
    // Called after the selection changed (the selection message is sent
    // after it).
    virtual void SelectionChanged();
    void ScrollToSelection();
    // Scrolls so that the item's row shows.
    void ScrollToItem(int32 index);

    void SetSelectionMessage(YMessage* message);
    YMessage* SelectionMessage() const { return fSelectionMessage; }
    uint32 SelectionCommand() const;
    void SetInvocationMessage(YMessage* message) { SetMessage(message); }
    YMessage* InvocationMessage() const { return Message(); }
    uint32 InvocationCommand() const { return Command(); }
    // Sends the invocation message with the selected items' "index" fields.
    status_t Invoke(YMessage* message = nullptr) override;

    // Sets the font of the view and updates the items' heights.
    void SetFont(const YFont* font, uint32 mask = 0xffffffff);

protected:
    void AddInvokeFields(YMessage* copy) override;
    const void* SourceObject() const override { return static_cast<const YView*>(this); }

    // Rows changed from `index` on: sums, scroll bars and drawing follow.
    void ItemsChanged(int32 index, bool heightsChanged = true);
    // A press on a selected row that moves: a subclass may start a drag
    // and return true (the default starts none).
    virtual bool InitiateDrag(YPoint point, int32 index, bool wasSelected);

private:
    void RebuildTops(int32 from);
    void UpdateScrollBars();
    void SelectionNotice();
    bool DoSelect(int32 from, int32 to, bool extend, bool notify);
    void KeySelect(int32 index, bool extend);
    void Track(YPoint where);
    void SetKeyRow(int32 index);
    void ForgetSelected(int32 index);

    std::vector<YListItem*> fItems;
    std::vector<float> fTops;   // fTops[i]: top of row i; fTops[n]: total height
    list_view_type fType;
    YMessage* fSelectionMessage = nullptr;
    YScrollView* fScrollView = nullptr;
    int32 fAnchor = -1;         // where a shift-extension starts
    int32 fLastKey = -1;        // the row the keys last moved to
    // The first and last selected rows (hints kept tight on every change).
    int32 fFirstSelected = -1;
    int32 fLastSelected = -1;
    int32 fSelectedCount = 0;
    bool fTracking = false;
    int32 fTrackStart = -1;
    YPoint fPressPoint;
    bool fPressedSelected = false;
    int32 fLastClickIndex = -1;
    bigtime_t fLastClickTime = 0;
    // While the pointer drags a selection: where it was last, from the
    // bounds' left top (so that it stays put on the screen as the list
    // scrolls), and the ticks that scroll on while it rests past an edge.
    YPoint fTrackPoint;
    std::unique_ptr<YMessageRunner> fTrackScroller;
};
