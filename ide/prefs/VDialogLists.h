#pragma once
// The lists of the Settings panels.
//
// VLineListView: a line list over the kit's list view whose lines point to
// the caller's items; a subclass draws a line, may take a click before the
// selection changes, is told when a line is opened (double click, Enter)
// and may start a drag when a pressed line moves.
//
// VDLOGListView: a line list for dialogs, with a focus box drawn around it
// while it has the keyboard focus, reporting selection changes ('LSel') and
// focus gains ('LFoc') to a target by message, with "source" the list.
//
// VFocusBox: the frame drawn around such a list.
//
// VTriangleListView: group rows with a disclosure triangle and member rows
// shown only while their group is open; it keeps one record per item,
// hidden members included.

#include "ListItem.h"
#include "ListView.h"
#include "VPtrList.h"

#include <string>

class YHandler;

class VLineListView : public YListView {
public:
    VLineListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~VLineListView() override;

    void MouseDown(YPoint where) override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseUp(YPoint where) override;
    status_t Invoke(YMessage* message = nullptr) override;

    // A height below 1 is the font's line height.
    virtual void InsertLine(int32 index, void* item, float height = 0);
    // Takes the lines out without freeing their items.
    virtual void RemoveLines(int32 index, int32 count);
    // Takes the lines out, freeing their items when asked.
    virtual void DoRemoveLines(int32 first, int32 count, bool deleteItems);
    virtual void DeleteItem(void* item);
    void InvalidateLine(int32 index);
    int32 CountLines() const { return CountItems(); }
    void* LineItem(int32 index) const;
    int32 LineOfItem(const void* item) const;
    // The number of selected lines; the lowest in `index`.
    int32 FirstSelected(int32* index) const;
    bool NextSelected(int32* index) const;
    // The first line whose bottom is at or below y; the last for a y below
    // every line; 0 for an empty list.
    int32 LineAt(float y) const;
    void LineFrame(int32 index, YRect* frame) const;
    void SetLineHeight(float height);
    float LineHeight() const { return fLineHeight; }
    virtual void SelectLine(int32 index, bool extend, bool select);

    virtual void InvokeLine(int32 index);
    // Offered every click on a line before the selection changes; true
    // when the subclass took it.
    virtual bool ClickLine(YPoint point, int32 index);
    virtual void DrawLine(void* item, YRect frame);
    virtual void InitiateDrag(YPoint point, int32 index);
    // What a line shows, as the display controls report it.
    virtual std::string LineText(void* item) const;

protected:
    void SetMultipleSelection(bool on);
    void SetLineDragging(bool on) { fLineDragging = on; }

private:
    class Line;
    float fLineHeight = 0;
    bool fLineDragging = false;
    int32 fPressedLine = -1;
    YPoint fPressPoint;
};

class VFocusBox : public YView {
public:
    VFocusBox(YRect frame, const char* name, uint32 resizingMode, uint32 flags);
    void AttachedToWindow() override;
    void Draw(YRect updateRect) override;
    rgb_color ParentViewColor() const;
    // The list whose focus the frame shows.
    void SetList(YView* list) { fList = list; }

private:
    YView* fList = nullptr;
};

class VDLOGListView : public VLineListView {
public:
    VDLOGListView(YRect frame, const char* name, uint32 resizingMode, uint32 flags);

    void AttachedToWindow() override;
    void MakeFocus(bool focused = true) override;
    void SelectionChanged() override;
    void DrawLine(void* item, YRect frame) override;

    void SetFocusBox(VFocusBox* box);
    VFocusBox* FocusBox() const { return fFocusBox; }
    virtual void SetTarget(YHandler* target);
    YHandler* Target() const { return fTarget; }
    void NotifyTarget(uint32 what);

private:
    VFocusBox* fFocusBox = nullptr;
    rgb_color fSavedColor = {0, 0, 0, 255};
    YHandler* fTarget = nullptr;
};

class VTriangleListView : public VDLOGListView {
public:
    VTriangleListView(YRect frame, const char* name);
    ~VTriangleListView() override;

    void InsertGroup(int32 line, void* item, float height = 0);
    void InsertLine(int32 line, void* item, float height = 0) override;
    void InsertItem(int32 itemIndex, void* item, float height = 0);
    void RemoveLines(int32 line, int32 count) override;
    // Item records (and their lines), not the kit's rows.
    bool RemoveItems(int32 itemIndex, int32 count) override;
    void Collapse(int32 line);
    void Expand(int32 line);
    int32 ItemIndexOfLine(int32 line) const;
    int32 LineOfItem(int32 itemIndex) const;
    void* ItemAt(int32 itemIndex) const;
    int32 IndexOf(const void* item) const;
    int32 CountAllItems() const { return fRecords.CountItems(); }
    bool IsGroup(int32 itemIndex) const;
    bool IsOpen(int32 itemIndex) const;

    // The triangle of a group row; the pen at the row's indent on the
    // baseline. Subclasses draw the text.
    void DrawLine(void* item, YRect frame) override;
    bool ClickLine(YPoint point, int32 index) override;

    static constexpr float kGroupIndent = 12;
    static constexpr float kMemberIndent = 18;

private:
    struct ItemRec {
        int32 itemIndex;
        int32 line;
        void* item;
        bool group;
        bool open;
    };
    void InsertRecord(int32 itemIndex, void* item, float height, bool group);
    void RemoveRecords(int32 itemIndex, int32 count);
    int32 RecordOfLine(int32 line) const;
    VPtrList<ItemRec*> fRecords;
};
