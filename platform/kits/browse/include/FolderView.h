#pragma once
// FolderView: the entries of a folder as a list (mini icon, name, size,
// date, kind), folders first, then by name. A double click (or Enter) sends
// the owner's open message with "refs" (every selected entry); typing
// selects the first entry whose name starts with the letters typed. With multiple selection
// on, Shift extends the selection from the last entry clicked (by mouse or
// arrow keys) and Command adds or removes one entry. In icon mode the
// entries stand in rows of cells, each a large icon over its name.

#include "Entry.h"
#include "View.h"

class YBitmap;

#include <functional>
#include <memory>
#include <string>
#include <vector>

class FolderView : public YView {
public:
    struct Item {
        entry_ref ref;
        std::string name;
        bool folder = false;
        off_t size = 0;
        time_t modified = 0;
        std::string kind;
        // The mini icon (node's own, its type's or its supertype's), read
        // when the row is first drawn; none: the default sign is drawn.
        std::shared_ptr<YBitmap> icon;
        bool iconRead = false;
        std::shared_ptr<YBitmap> largeIcon;   // the same for icon mode
        bool largeIconRead = false;
    };

    FolderView(YRect frame, const entry_ref& folder, uint32 openWhat);

    enum ViewMode { kListMode, kIconMode };
    void SetViewMode(ViewMode mode);
    ViewMode Mode() const { return fMode; }
    // Icon mode: the size of a cell, and the frame of an entry's cell.
    static constexpr float kCellWidth = 84;
    static constexpr float kCellHeight = 60;
    YRect CellFrame(int32 index) const;

    status_t Load();
    // Shows another folder.
    status_t SetFolder(const entry_ref& folder);
    const entry_ref& Folder() const { return fFolder; }
    // Entries the filter answers false for are not shown.
    void SetFilter(std::function<bool(const Item&)> filter) { fFilter = std::move(filter); }
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    const Item& ItemAt(int32 index) const { return fItems[index]; }
    // The entry selected last, or -1.
    int32 Selection() const { return fSelected; }
    // Selects only `index` (-1: nothing).
    void Select(int32 index);
    void SetMultipleSelection(bool on) { fMultiple = on; }
    bool IsSelected(int32 index) const { return index >= 0 && index < CountItems() && fChosen[index]; }
    // The selected entries in list order.
    std::vector<int32> SelectedItems() const;
    // Called after each change of the selection.
    void SetSelectionHook(std::function<void()> hook) { fSelectionHook = std::move(hook); }
    float RowHeight() const { return fRowHeight; }

    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    void OpenSelection();
    void SelectRange(int32 from, int32 to);
    void Toggle(int32 index);
    void Changed();
    // The kind shown for an entry, read from its type when first asked.
    const std::string& KindOf(int32 index);
    const YBitmap* IconOf(int32 index);
    const YBitmap* LargeIconOf(int32 index);
    int32 Columns() const;
    int32 IndexAt(YPoint where) const;
    void DrawIcons(YRect updateRect);

    entry_ref fFolder;
    uint32 fOpenWhat;
    std::function<bool(const Item&)> fFilter;
    std::function<void()> fSelectionHook;
    std::vector<Item> fItems;
    std::vector<char> fChosen;   // beside fItems: selected or not
    int32 fSelected = -1;
    int32 fAnchor = -1;          // where a Shift range starts
    bool fMultiple = false;
    ViewMode fMode = kListMode;
    float fRowHeight = 16;
    std::string fTyped;
    bigtime_t fLastTyped = 0;
};
