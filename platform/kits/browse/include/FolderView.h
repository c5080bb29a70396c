#pragma once
// FolderView: the entries of a folder as a list (mini icon, name, size,
// date, kind), folders first, then by name. A double click (or Enter) sends
// the owner's open message with "refs" (every selected entry); typing
// selects the first entry whose name starts with the letters typed. With multiple selection
// on, Shift extends the selection from the last entry clicked (by mouse or
// arrow keys) and Command adds or removes one entry. In icon mode the
// entries stand in rows of cells, each a large icon over its name.
//
// While in a window the view watches its folder: entries created, removed
// or renamed (by any program, or on the host) show at once, and so do new
// sizes and dates of the entries in sight (an entry scrolled into sight is
// read again): a file still being written shows as it grows. The folder
// itself moved or renamed goes on being shown. The Kind
// column shows the short description of the entry's type, typed by the
// registrar when the entry has none. Pressing on an entry and moving drags
// the selected entries out as a 'DATA' message with their "refs".
//
// Entries past the view's bottom are reached with the wheel (the view
// scrolls itself unless a scroll bar targets it) and by selecting them:
// the entry selected is scrolled into sight; the column titles stay at
// the top.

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
        ino_t node = 0;
        std::string name;
        bool folder = false;
        off_t size = 0;
        time_t modified = 0;
        // What the Kind column shows: "Folder", "Link" or empty until the
        // row is first drawn, then the short description of the entry's
        // type (or the type itself when it has none).
        std::string kind;
        bool kindRead = false;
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
    // The folder itself followed: moved or renamed (by any program), the
    // view goes on showing it under its new entry, then calls the hook.
    void SetFolderMovedHook(std::function<void()> hook) { fFolderMovedHook = std::move(hook); }
    // The folder itself removed (by any program), or its volume unmounted:
    // called instead of a refresh of a folder that is gone.
    void SetFolderRemovedHook(std::function<void()> hook) { fFolderRemovedHook = std::move(hook); }
    float RowHeight() const { return fRowHeight; }
    // The Modified column's text: the date and time in the team's zone
    // (the system's, unless TZ says otherwise).
    static std::string ModifiedText(time_t when);
    // A name as an icon's label shows it: when wider than the cell, whole
    // characters before its last one go until it fits, and a dot takes
    // the last one's place.
    static std::string IconLabel(const YFont& font, const std::string& name);

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(YRect updateRect) override;
    void FrameResized(float width, float height) override;
    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(YMessage* message) override;

private:
    // The folder's entries as they are now, sorted, filtered.
    status_t ReadEntries(std::vector<Item>* items);
    // Reads the folder again, keeping what was read of unchanged entries
    // and the selection.
    void Refresh();
    void Watch(bool on);
    // Takes the folder's new entry from its move notice.
    void FolderMoved(YMessage* message);
    // Watches the stat of the entries in sight, and of no other.
    void FollowShownEntries();
    // Reads an entry's size and date again (in the folder at that host
    // path); redraws it when they changed.
    void ReadStat(int32 index, const std::string& folderPath);
    std::string FolderPath() const;
    YBitmap* DragImage(int32 index, YPoint* offset);
    void OpenSelection();
    void SelectRange(int32 from, int32 to);
    void Toggle(int32 index);
    void Changed();
    // The kind shown for an entry, read from its type when first asked.
    const std::string& KindOf(int32 index);
    // The entry's kind and icons are read again when next drawn.
    void ForgetType(int32 index);
    const YBitmap* IconOf(int32 index);
    const YBitmap* LargeIconOf(int32 index);
    int32 Columns() const;
    // The height of all the rows (or cells), the titles' included.
    float ContentHeight() const;
    // Scrolls to `top`, kept between the first entries and the last.
    void ScrollWithin(float top);
    void ShowItem(int32 index);
    int32 IndexAt(YPoint where) const;
    void DrawIcons(YRect updateRect);

    entry_ref fFolder;
    uint32 fOpenWhat;
    std::function<bool(const Item&)> fFilter;
    std::function<void()> fSelectionHook;
    std::function<void()> fFolderMovedHook;
    std::function<void()> fFolderRemovedHook;
    std::vector<Item> fItems;
    std::vector<char> fChosen;   // beside fItems: selected or not
    int32 fSelected = -1;
    int32 fAnchor = -1;          // where a Shift range starts
    bool fMultiple = false;
    ViewMode fMode = kListMode;
    float fRowHeight = 16;
    std::string fTyped;
    bigtime_t fLastTyped = 0;
    bool fWatching = false;
    ino_t fFolderNode = 0;          // the folder's own node, while watched
    // The volume of the folder's entries: for a volume's root, not the one
    // of the folder's entry (the volume it is mounted on).
    dev_t fEntriesDevice = -1;
    std::vector<ino_t> fFollowed;   // sorted: the entries in sight, their stat watched
    bool fRefreshPosted = false;
    // A press on an entry that may become a drag.
    bool fMayDrag = false;
    YPoint fPressedAt;
    // A press on one of several selected entries keeps them all for a
    // drag; released without one, it selects that entry alone.
    int32 fSelectOnRelease = -1;
    // The entry so chosen alone and the entries chosen before: the second
    // click of a double click on it opens them all.
    int32 fChosenAloneOnRelease = -1;
    std::vector<char> fChosenBeforeRelease;
};
