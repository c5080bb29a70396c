#pragma once
// SimpleListView: the list base of the package manager's and the
// installer's lists. Rows are ListItems of one height in a YList that the
// subclass owns and fills; the view keeps the selection in the rows' flags
// and in a block (first and last selected), extends it with Shift, toggles
// rows with Command, lets a plain press drag a row to another place, moves
// through the rows with the arrow keys, and keeps its vertical scroll bar
// in step. It draws nothing itself: DrawItem draws each row.
//
// Runs on its window's thread only; the mouse tracking loops poll the
// mouse in that thread, as the platform's lists do.

#include "View.h"
#include "YList.h"

class YScrollView;

namespace installer {

class ListItem;

class SimpleListView : public YView {
public:
    SimpleListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~SimpleListView() override;

    void AttachedToWindow() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void FrameResized(float width, float height) override;
    void MakeFocus(bool focus = true) override;
    void WindowActivated(bool active) override;
    void ScrollTo(YPoint where) override;
    void TargetedByScrollView(YScrollView* scrollView) override;
    using YView::ScrollTo;

    virtual void SelectionChanged() = 0;
    virtual void Select(int32 index);
    virtual void SelectItem(ListItem* item);
    virtual void SelectAll();
    virtual void DeselectAll();
    virtual void InvokeItem(int32 index) = 0;
    virtual void InvalidateItem(int32 index);
    virtual void DrawItem(YRect update, int32 index, YRect* frame) = 0;
    virtual void DrawItemHighlight(YRect update, int32 index, YRect* frame);
    virtual bool IsItemDisabled(int32 index);

    void SetItemList(YList* items) { fItems = items; }
    YList* ItemList() const { return fItems; }
    void SetMultipleSelect(bool on) { fMultipleSelect = on; }
    void SetDragReorder(bool on) { fDragReorder = on; }
    void SetItemHeight(float height) { fItemHeight = height; }
    void SetBaselineOffset(float offset) { fBaselineOffset = offset; }
    void SetHighlightBorder(bool on) { fHighlightBorder = on; }
    float ItemHeight() const { return fItemHeight; }
    float BaselineOffset() const { return fBaselineOffset; }

    int32 CountItems() const;
    ListItem* ItemAt(int32 index) const;
    int32 IndexOf(ListItem* item) const;
    YRect ItemFrame(int32 index) const;
    int32 FirstSelected() const { return fFirstSelected; }
    int32 LastSelected() const { return fLastSelected; }
    int32 CurrentIndex() const { return fCurrent; }
    int32 AnchorIndex() const { return fAnchor; }

    void SelectRow(int32 index);
    void DeselectRow(int32 index);
    void ToggleRow(int32 index);
    void MoveItem(int32 from, int32 to);
    void UpdateScrollBar();
    void ItemsChanged();

    // The row under a y in the view's coordinates (truncated toward 0).
    int32 RowAt(float y) const { return (int32)(y / fItemHeight); }

private:
    enum class Mode { Plain, Extend, Toggle };

    bool Selected(int32 index) const;
    void SetSelected(int32 index, bool on);
    void ExtendTo(int32 row);
    void TrackExtend(int32 row);
    void TrackToggle(int32 row, bool state);
    void TrackReorder(int32 row, int32 dragged, bool* lineShown);
    void DrawInsertionLine(int32 row);
    bool InsertionLineVisible(int32 row) const;
    void RecomputeBlock();
    void StepTo(int32 row, bool extend, bool downward);

    YList* fItems = nullptr;
    int32 fFirstSelected = -1;
    int32 fLastSelected = -1;
    float fItemHeight = 16.0f;
    float fBaselineOffset = 3.0f;
    bool fMultipleSelect = true;
    bool fDragReorder = true;
    bool fHighlightBorder = true;
    YScrollView* fScrollView = nullptr;
    int32 fAnchor = -1;
    int32 fCurrent = -1;
};

}   // namespace installer
