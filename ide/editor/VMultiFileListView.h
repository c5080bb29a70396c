#pragma once
// VMultiFileListView: the find window's list of the files a search goes
// through, with an arrow at the file being searched. Single selection; the
// lines point to the find window's file records, which the list never frees.
//
// This is the list's model: its lines, selection, arrow and enabled state.
// Drawing comes with the list view itself.

#include "VSourceFile.h"

#include <functional>

class YMessage;

class VMultiFileListView {
public:
    VMultiFileListView() = default;

    int32 CountLines() const { return fLines.CountItems(); }
    VSourceFile* FileAt(int32 index) const { return fLines.ItemAt(index); }
    void AddLine(VSourceFile* file) { fLines.AddItem(file); }
    void RemoveLine(int32 index);
    void RemoveAllLines();

    int32 CurrentFile() const { return fCurrentFile; }
    // Moves the arrow: -1 for an empty list, the last line at or past the end.
    void SetCurrentFile(int32 index);
    // A click at x on the line: on the arrow column (x up to 12) it moves the
    // arrow and tells the target ('BLue'); answers whether it took the click.
    bool ClickLine(float x, int32 index);
    void Select(int32 index);
    int32 CurrentSelection() const { return fSelection; }
    // Opening the line's file: 'OpFi' with "refs" to the application.
    void InvokeLine(int32 index, const std::function<void(YMessage*)>& toApplication);
    void SetEnabled(bool on) { fEnabled = on; }
    bool IsEnabled() const { return fEnabled; }
    // The find window owns the records: deleting a line frees nothing.
    void DeleteItem(VSourceFile*) {}

    void SetTarget(std::function<void(YMessage*)> target) { fTarget = std::move(target); }

private:
    VPtrList<VSourceFile*> fLines;
    int32 fCurrentFile = -1;
    int32 fSelection = -1;
    bool fEnabled = true;
    std::function<void(YMessage*)> fTarget;
};
