#pragma once
// TreeView: the installer's outline control. Items form an intrusive tree
// below a root item that the view owns; the view lays the visible rows out
// itself (19 pixels each, indented 25 per level), draws a latch for items
// with children, an icon and a label, toggles subtrees from the latch
// column, selects with clicks and a rubber band, and invokes its message
// on a double click of the current item. The uninstall window and the
// install preview derive their trees and rows from these classes.
//
// Items belong to the tree once added (the view's destructor and MakeEmpty
// delete them); RemoveItem gives one back. Everything runs on the window's
// thread; the tracking and latch animation poll the mouse there.

#include "Control.h"
#include "Point.h"
#include "ReportedText.h"

#include <string>

class YBitmap;
class YScrollBar;

namespace installer {

class TreeView;

class TreeItem {
public:
    TreeItem();
    TreeItem(const char* label, YBitmap* icon);
    virtual ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    static constexpr int32 kAppend = 0x7FFFFFFF;

    virtual void AddChild(TreeItem* item, int32 index = kAppend);
    virtual void AddSibling(TreeItem* item);
    virtual void SetIcon(YBitmap* icon);
    virtual bool HasChildren() const;
    virtual bool CanHaveChildren() const;
    virtual float Height() const;
    virtual TreeView* Owner() const;
    // 0 outside the row, 1 on the latch column of an item with children,
    // 2 elsewhere on the row.
    virtual int32 HitTest(TreeView* view, YPoint point) const;
    virtual void Collapse();
    virtual void Expand();
    virtual void SetSelected(bool selected);
    virtual void Select(bool selected);
    virtual void SetPosition(YPoint where);
    virtual void SetSavedSelection(bool selected);
    virtual void Invoked();
    virtual void ChildAdded(TreeItem* item);
    virtual void ChildRemoved(TreeItem* item);
    virtual void Draw(TreeView* view, bool recurse, const YRect* update);
    virtual void AnimateLatch(TreeView* view, bool opening);
    virtual void InvalidateIfChanged(TreeView* view);
    virtual void DrawCollapsedLatch(TreeView* view);
    virtual void DrawExpandedLatch(TreeView* view);
    virtual void DrawIcon(TreeView* view);
    virtual void DrawLabel(TreeView* view);

    void SetLabel(const char* label);
    const char* Label() const { return fLabel; }
    bool IsSelected() const { return fSelected; }
    bool SavedSelection() const { return fSavedSelection; }
    bool IsCollapsed() const { return fCollapsed; }
    bool IsChanged() const { return fChanged; }
    YPoint Position() const { return fPosition; }
    YBitmap* Icon() const { return fIcon; }
    TreeItem* NextSibling() const { return fNextSibling; }
    TreeItem* FirstChild() const { return fFirstChild; }
    TreeItem* LastChild() const { return fLastChild; }
    TreeItem* Parent() const { return fParent; }

    // Unlinks the item from this subtree; null when it is not in it.
    TreeItem* RemoveChild(TreeItem* item);
    void DeleteChildren();
    // The operation on every descendant, depth first, collapsed or not.
    void ForEach(void (*operation)(TreeItem*));
    void ForEach(void (*operation)(TreeItem*, bool), bool flag);
    bool IsHidden() const;
    TreeItem* NextVisible() const;
    TreeItem* FindItemAt(YPoint point);

    // The item's row: from its position across the view.
    YRect RowFrame() const;
    // The icon of a selected row: the icon darkened by 75.
    YBitmap* SelectedIcon();

protected:
    float fLatchDiameter = 7.0f;
    float fLatchRadius = 3.5f;
    float fLatchOffset = 10.0f;
    YBitmap* fIcon = nullptr;
    YBitmap* fSelectedIcon = nullptr;
    TreeItem* fNextSibling = nullptr;
    TreeItem* fFirstChild = nullptr;
    TreeItem* fLastChild = nullptr;
    TreeItem* fParent = nullptr;
    bool fSelected = false;
    bool fSavedSelection = false;
    bool fCollapsed = false;
    bool fChanged = true;
    YPoint fPosition;
    char* fLabel = nullptr;

private:
    void SetTreeIcon(YBitmap* icon);
    TreeItem* Unlink(TreeItem* item);
};

// An item with the triangle latch, the icon drawn over its background and
// a plain label; it owns its icon when told so.
class CTreeItem : public TreeItem {
public:
    CTreeItem();
    CTreeItem(const char* label, YBitmap* icon);
    ~CTreeItem() override;

    void SetIcon(YBitmap* icon) override;
    float Height() const override;
    void AnimateLatch(TreeView* view, bool opening) override;
    void DrawCollapsedLatch(TreeView* view) override;
    void DrawExpandedLatch(TreeView* view) override;
    void DrawIcon(TreeView* view) override;
    void DrawLabel(TreeView* view) override;

    void SetOwnsIcon(bool owns) { fOwnsIcon = owns; }

protected:
    YPoint LatchCentre() const;
    bool fOwnsIcon = false;
};

// The invisible top of a view's tree.
class TreeRoot : public TreeItem {
public:
    TreeRoot();
    ~TreeRoot() override;

    TreeView* Owner() const override { return fView; }
    void ChildAdded(TreeItem* item) override;
    void ChildRemoved(TreeItem* item) override;

    void SetView(TreeView* view) { fView = view; }

private:
    TreeView* fView = nullptr;
};

class TreeView : public YControl, public YReportedText {
public:
    TreeView(YRect frame, const char* name, const char* label, YMessage* message,
        uint32 resizingMode, uint32 flags);
    ~TreeView() override;

    void AllAttached() override;
    void Draw(YRect update) override;
    void MouseDown(YPoint where) override;
    void FrameResized(float width, float height) override;

    virtual void MakeEmpty();
    virtual void AddItem(TreeItem* item);
    virtual TreeItem* RemoveItem(TreeItem* item);
    virtual void ExpandAll();
    virtual void SelectAll(bool selected);
    virtual void SetCurrentItem(TreeItem* item);
    virtual void SetSelectionMode(int32 mode);
    virtual void Update(bool invalidate);
    virtual float Indent() const;
    virtual void SetIndent(float indent);
    virtual void Relayout();
    virtual YPoint LayoutItems(TreeItem* parent, YPoint start);

    TreeItem* CurrentItem() const { return fCurrent; }
    TreeRoot* Root() const { return fRoot; }
    float DataHeight() const { return fDataHeight; }
    int32 SelectionMode() const { return fSelectionMode; }
    void SetScrollBars(YScrollBar* horizontal, YScrollBar* vertical);
    void UpdateScrollBars(float width, float height);
    YScrollBar* HorizontalBar() const { return fHorizontal; }
    YScrollBar* VerticalBar() const { return fVertical; }
    void HandleMouseDown(YPoint where, int32 modifiers, int32 buttons, int32 clicks);
    // The rows shown, each indented by two spaces a level, one a line; the
    // value lists the selected rows' indexes.
    std::string ReportedText() const override;
    std::string ReportedValue() const override;
    void TrackSelection(YPoint start, int32 modifiers);

    // While a tree is filled before it stands in a window, each addition
    // would lay the whole tree out again; the view holds the layout until
    // it is attached and then lays out once.
    bool LayoutDeferred() const { return Window() == nullptr && !fAttached; }

private:
    int32 fSelectionMode = 1;
    YScrollBar* fVertical = nullptr;
    YScrollBar* fHorizontal = nullptr;
    float fIndent = 25.0f;
    TreeRoot* fRoot;
    TreeItem* fCurrent = nullptr;
    float fDataHeight = 0;
    bool fAttached = false;
};

}   // namespace installer
