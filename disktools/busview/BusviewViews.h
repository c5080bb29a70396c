#pragma once
// The views inside Busview's window: the list box TItem (a labelled box
// with column headers over a scrolling list), its list TList, the rows
// TListItem, and the flat push button TButton.

#include "BusviewProbe.h"

#include "Box.h"
#include "Button.h"
#include "ListItem.h"
#include "ListView.h"
#include "ScrollView.h"
#include "StringView.h"
#include "View.h"

#include <string>
#include <vector>

class TSCSIView;

namespace busview {

// The x positions of the column edges: 7 for the bus list, then 5 for the
// device list, then 5 for the unit list. Read from the settings at start,
// written back unchanged at quit.
extern int32 gColumnTable[17];
void ResetColumnTable();
// The column edges of a list kind (0 buses, 1 devices, 2 logical units).
const int32* Columns(int32 kind);

enum : int32 { kBusList = 0, kDeviceList = 1, kUnitList = 2 };

}   // namespace busview

class TListItem : public YListItem {
public:
    TListItem(void* data, int32 kind, int32 index);
    ~TListItem() override;

    void DrawItem(YView* owner, YRect frame, bool complete = false) override;
    std::string ReportedText() const override;

    // Takes the value into the row's slot; false when nothing changed.
    bool SetEntry(busview::UnitEntry* slot, const busview::UnitEntry& value);

private:
    void* fData;
    int32 fKind;
    int32 fIndex;
};

class TList : public YListView {
public:
    TList(YRect frame, int32 kind, TSCSIView* main);
    ~TList() override;

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;

private:
    int32 fKind;
    TSCSIView* fMain;
};

class TItem : public YView {
public:
    TItem(YRect frame, const char* name, int32 kind, TSCSIView* main);
    ~TItem() override;

    void Draw(YRect updateRect) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

    void AddRow(void* data);
    int32 CountRows() const;
    int32 SelectedRow() const;
    void Select(int32 row);
    void SetRowCount(int32 n);
    void SetRow(int32 row, busview::UnitEntry* slot, const busview::UnitEntry& value);
    void SetFocus(bool focused);
    bool IsFocused() const { return fFocused; }
    void SetMessage(YMessage* message, YHandler* target);
    TList* List() const { return fList; }
    // Draws the focus frame (black) or takes it away (the box's grey).
    void DrawFocusFrame(bool on);

private:
    bool fFocused = false;
    int32 fKind;
    YBox* fBox;
    YScrollView* fScroll;
    std::vector<YStringView*> fHeaders;
    TList* fList;
    TSCSIView* fMain;
};

class TButton : public YButton {
public:
    TButton(YRect frame, const char* name, const char* label, uint32 what, TSCSIView* main);
    ~TButton() override;

    void Draw(YRect updateRect) override;
    void MouseDown(YPoint where) override;
    void SetLabel(const char* label) override;
    // Shows the button pressed or released at once.
    void ShowPressed(bool pressed);

private:
    char* fLabel;
    uint32 fWhat;
    TSCSIView* fMain;
};
