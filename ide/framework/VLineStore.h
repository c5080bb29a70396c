#pragma once
// VLineStore: the line storage and selection of the IDE's line list views
// (project view, message view, file lists): one record per line holding the
// line's bottom (cumulative, so finding the line at a y is a bisection) and
// its selected flag, with the items beside them. Drawing, the mouse and the
// scroll bar come with the views; this is what they stand on. Not locked:
// the owning window serialises access.

#include "ground/Types.h"

#include <functional>
#include <vector>

struct PrefsColor;

class VLineStore {
public:
    // Called for every item removed when the store owns its items.
    typedef std::function<void(void* item)> DeleteItemHook;

    VLineStore();
    ~VLineStore();

    VLineStore(const VLineStore&) = delete;
    VLineStore& operator=(const VLineStore&) = delete;

    void SetDeleteItemHook(DeleteItemHook hook) { fDeleteItem = std::move(hook); }
    void SetMultipleSelection(bool multiple) { fMultipleSelection = multiple; }
    bool MultipleSelection() const { return fMultipleSelection; }

    // Replaces the items (the store owns them when owns is set) and rebuilds
    // the line records, keeping the heights and selection of lines kept.
    void SetList(std::vector<void*> items, bool owns);
    void InsertLine(int32 index, void* item, float height);
    void RemoveLines(int32 index, int32 count, bool deleteItems = false);
    void ResizeLine(int32 index, float height);
    void SetLineHeight(float height);
    float DefaultLineHeight() const { return fDefaultHeight; }

    int32 CountLines() const { return int32(fLines.size()); }
    void* ItemAt(int32 index) const;
    float ListHeight() const;
    float LineTop(int32 index) const;
    float LineBottom(int32 index) const;
    float LineHeight(int32 index) const;
    int32 LineAt(float y) const;

    bool IsSelected(int32 index) const;
    void SelectLine(int32 index, bool extend, bool select);
    void SelectLines(int32 first, int32 last, bool extend, bool select);
    void SelectAll(bool select);
    int32 FirstSelected(int32* index) const;
    int32 LastSelected() const;
    bool NextSelected(int32* index) const;
    bool PrevSelected(int32* index) const;
    // The keyboard's up and down arrows: the line to select, or -1.
    int32 PreviousLineToSelect() const;
    int32 NextLineToSelect() const;
    // Lines whose state changed since the last call (the view redraws them).
    std::vector<int32> TakeChangedLines();

private:
    struct LineRecord {
        float bottom;
        bool selected;
    };
    void SetSelected(int32 index, bool select);
    void ShiftLines(int32 index, float delta);
    void DeleteAllItems();

    std::vector<LineRecord> fLines;
    std::vector<void*> fItems;
    bool fOwnsItems;
    bool fMultipleSelection;
    float fDefaultHeight;
    DeleteItemHook fDeleteItem;
    std::vector<int32> fChanged;
};

// The process-wide selection highlight colour (216, 216, 216, 255 at first).
PrefsColor HighlightColor();
void SetHighlightColor(PrefsColor color);
