#include "VTargetView.h"

#include "PanelParts.h"
#include "VPlugInKeeper.h"
#include "VPlugIn.h"

#include "Box.h"
#include "Button.h"
#include "Font.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "ScrollView.h"
#include "StringView.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>

namespace {

const char* kStageLabels[5] = {"Ignored by Make", "Precompile Stage", "Compile Stage", "Link Stage", "PostLink Stage"};

// Byte texts of a row, cut to their fields.
std::string Field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Sorting key: typed rows first, by type then extension; untyped rows by
// extension.
bool SortsBefore(const TargetRec& a, const TargetRec& b)
{
    const std::string aType = Field(a.fileType, sizeof a.fileType);
    const std::string bType = Field(b.fileType, sizeof b.fileType);
    const std::string aExt = Field(a.extension, sizeof a.extension);
    const std::string bExt = Field(b.extension, sizeof b.extension);
    if (aType.empty() != bType.empty())
        return !aType.empty();
    if (!aType.empty()) {
        const int byType = std::strcmp(aType.c_str(), bType.c_str());
        if (byType != 0)
            return byType < 0;
    }
    return std::strcmp(aExt.c_str(), bExt.c_str()) < 0;
}

std::string LinkerLabel(VPlugInLinker* linker)
{
    const char* name = linker->LinkerName();
    if (name != nullptr && name[0] != '\0')
        return name;
    return VPlugInKeeper::ToolNameOf(linker);
}

}  // namespace

int32 TargetInsertIndex(const std::vector<const TargetRec*>& rows, const TargetRec& row)
{
    for (size_t i = 0; i < rows.size(); i++)
        if (SortsBefore(row, *rows[i]))
            return int32(i);
    return int32(rows.size());
}

bool SameTargetRow(const TargetRec& a, const TargetRec& b)
{
    return a.stage == b.stage && a.flags == b.flags
        && Field(a.fileType, sizeof a.fileType) == Field(b.fileType, sizeof b.fileType)
        && Field(a.extension, sizeof a.extension) == Field(b.extension, sizeof b.extension)
        && Field(a.toolName, sizeof a.toolName) == Field(b.toolName, sizeof b.toolName);
}

// ---- the list ----

VTargetListView::VTargetListView(YRect frame, const char* name)
    : VDLOGListView(frame, name, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_NAVIGABLE)
{
    SetMultipleSelection(false);
}

VTargetListView::~VTargetListView()
{
    DoRemoveLines(0, CountLines(), true);
}

void VTargetListView::DeleteItem(void* item)
{
    delete static_cast<TargetRec*>(item);
}

void VTargetListView::DrawLine(void* item, YRect frame)
{
    auto* row = static_cast<TargetRec*>(item);
    if (row == nullptr)
        return;
    font_height h;
    GetFontHeight(&h);
    const float base = frame.bottom - h.descent;
    DrawString(Field(row->fileType, sizeof row->fileType).c_str(), YPoint(5, base));
    const std::string extension = Field(row->extension, sizeof row->extension);
    if (!extension.empty())
        DrawString(("." + extension).c_str(), YPoint(165, base));
    const char stage[2] = {row->stage == 0 ? '-' : char('0' + std::min<int>(row->stage, 9)), '\0'};
    DrawString(stage, YPoint(215, base));
    if ((row->flags & 1) != 0)
        DrawString("+", YPoint(275, base));
    const std::string tool = Field(row->toolName, sizeof row->toolName);
    if (!tool.empty())
        DrawString(tool.c_str(), YPoint(310, base));
}

std::string VTargetListView::LineText(void* item) const
{
    auto* row = static_cast<TargetRec*>(item);
    if (row == nullptr)
        return std::string();
    const std::string extension = Field(row->extension, sizeof row->extension);
    return Field(row->fileType, sizeof row->fileType) + " " + (extension.empty() ? "" : "." + extension) + " "
        + (row->stage == 0 ? std::string("-") : std::to_string(row->stage)) + ((row->flags & 1) != 0 ? " +" : "")
        + " " + Field(row->toolName, sizeof row->toolName);
}

// ---- the panel ----

VTargetView::VTargetView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "targetview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    std::vector<TargetRec> rows(kFactoryTargetRowCount);
    DefaultTargetPrefs(&fEdited, rows.data());
    fSaved = fEdited;
}

VTargetView::~VTargetView() = default;

void VTargetView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    if (fList != nullptr)
        return;
    const YRect bounds = Bounds();
    YBox* box = AddPanelBox(this, "targetbox", "Targets", bounds);

    fLinkerMenu = new YPopUpMenu("tools");
    fLinkerMenu->SetRadioMode(true);
    fLinkerMenu->SetLabelFromMarked(true);
    VPlugInLinker* linker = nullptr;
    for (int32 i = 0; VPlugInKeeper::GetLinker(i, &linker); i++)
        fLinkerMenu->AddItem(new YMenuItem(LinkerLabel(linker).c_str(), new YMessage('TrgC')));
    if (fLinkerMenu->CountItems() == 0) {
        auto* none = new YMenuItem("<no plugins installed>", new YMessage('TrgC'));
        none->SetEnabled(false);
        none->SetMarked(true);
        fLinkerMenu->AddItem(none);
    }
    fLinkerMenu->SetTargetForItems(this);
    auto* linkerField = new YMenuField(YRect(10, 15, 260, 31), "targetsbar", "Target:", fLinkerMenu);
    linkerField->SetFont(yeb_bold_font);
    // The label whole in the bold font of this system.
    linkerField->SetDivider(std::max(50.0f, std::ceil(linkerField->StringWidth("Target:")) + 8));
    Paint(linkerField);
    box->AddChild(linkerField);

    const YRect focus(10, 55, bounds.right - 10, 150);
    const struct {
        const char* text;
        float x;
    } headings[] = {{"Filetype", 5}, {"Extension", 158}, {"Make Stage", 202}, {"Resources", 254}, {"Tool Name", 307}};
    YFont small(yeb_plain_font);
    small.SetSize(9);
    // A heading wider than its column in this system's font ends just
    // before the next one begins (those to its left move along as needed).
    const int32 headingCount = int32(std::size(headings));
    float lefts[std::size(headings)];
    float widths[std::size(headings)];
    float nextLeft = 0;
    for (int32 i = headingCount - 1; i >= 0; i--) {
        float text = std::ceil(small.StringWidth(headings[i].text));
        float left = headings[i].x;
        if (i + 1 < headingCount && left + text >= nextLeft)
            left = nextLeft - 1 - text;
        lefts[i] = std::max(0.0f, left);
        widths[i] = std::max(52.0f, text + 1);
        nextLeft = lefts[i];
    }
    for (int32 i = 0; i < headingCount; i++) {
        auto* label = new YStringView(
            YRect(focus.left + 3 + lefts[i], 39, focus.left + 3 + lefts[i] + widths[i], 52), "heading",
            headings[i].text);
        label->SetFont(&small);
        Paint(label);
        box->AddChild(label);
    }
    auto* focusBox = new VFocusBox(focus, "focus", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    Paint(focusBox);
    box->AddChild(focusBox);
    YRect listFrame = focus.OffsetToCopy(0, 0).InsetByCopy(3, 3);
    listFrame.right -= 14;
    fList = new VTargetListView(listFrame, "listview");
    fList->SetTarget(this);
    auto* scroll = new YScrollView("frame", fList, Y_FOLLOW_ALL, 0, false, true, Y_PLAIN_BORDER);
    focusBox->AddChild(scroll);
    fList->SetFocusBox(focusBox);
    fList->SetLineHeight(0);

    auto text = [&](YRect frame, const char* name, const char* label, int32 max) {
        auto* control = new YTextControl(frame, name, label, "", new YMessage('TXCh'));
        control->SetModificationMessage(new YMessage('TXCh'));
        control->SetDivider(65);
        Paint(control);
        box->AddChild(control);
        control->SetTarget(this);
        YTextView* view = control->TextView();
        view->SetMaxBytes(max);
        for (uint32 c = 0; c < 32; c++)
            view->DisallowChar(c);
        view->DisallowChar(0x7f);
        view->SetTabWidth(view->StringWidth("M"));
        return control;
    };
    fFileType = text(YRect(10, 158, 250, 174), "ft", "File Type:", 63);
    fExtension = text(YRect(260, 158, bounds.right - 10, 174), "ext", "Extension:", 7);
    fExtension->SetDivider(60);

    fToolMenu = new YPopUpMenu("tools");
    fToolMenu->SetRadioMode(true);
    fToolMenu->SetLabelFromMarked(true);
    fToolMenu->AddItem(new YMenuItem("<none>", new YMessage('TllC')));
    fToolMenu->AddSeparatorItem();
    for (const std::string& name : fToolNames)
        fToolMenu->AddItem(new YMenuItem(name.c_str(), new YMessage('TllC')));
    fToolMenu->SetTargetForItems(this);
    auto* toolField = new YMenuField(YRect(10, 184, 250, 200), "toolsbar", "Tool Name:", fToolMenu);
    toolField->SetDivider(65);
    Paint(toolField);
    box->AddChild(toolField);

    fFlagsMenu = new YPopUpMenu("flags");
    fFlagsMenu->SetRadioMode(false);
    fFlagsMenu->SetLabelFromMarked(false);
    for (const char* label : kStageLabels)
        fFlagsMenu->AddItem(new YMenuItem(label, new YMessage('FLgC')));
    fFlagsMenu->AddSeparatorItem();
    fFlagsMenu->AddItem(new YMenuItem("Has Resources", new YMessage('FLgC')));
    fFlagsMenu->SetTargetForItems(this);
    auto* flagsField = new YMenuField(YRect(260, 184, bounds.right - 10, 200), "flags", "Flags:", fFlagsMenu);
    flagsField->SetDivider(60);
    Paint(flagsField);
    box->AddChild(flagsField);

    auto button = [&](float left, const char* label, uint32 what) {
        auto* b = new YButton(YRect(left, 240, left + 75, 260), "add", label, new YMessage(what));
        box->AddChild(b);
        b->SetTarget(this);
        return b;
    };
    fAdd = button(10, "Add", 'AddT');
    fChange = button(95, "Change", 'ChnT');
    fRemove = button(180, "Remove", 'RemT');
    ResetControls();
    UpdateButtons();
}

void VTargetView::SetToolNames(const std::vector<std::string>& names)
{
    fToolNames = names;
    if (fToolMenu == nullptr)
        return;
    for (const std::string& name : names)
        fToolMenu->AddItem(new YMenuItem(name.c_str(), new YMessage('TllC')));
    fToolMenu->SetTargetForItems(this);
}

void VTargetView::RemoveAllRows()
{
    if (fList != nullptr)
        fList->DoRemoveLines(0, fList->CountLines(), true);
}

void VTargetView::InsertSorted(const TargetRec& row)
{
    if (fList == nullptr)
        return;
    std::vector<const TargetRec*> rows;
    for (int32 i = 0; i < fList->CountLines(); i++)
        rows.push_back(fList->Row(i));
    fList->InsertLine(TargetInsertIndex(rows, row), new TargetRec(row));
}

void VTargetView::TakeSnapshot()
{
    fSnapshot.clear();
    if (fList != nullptr)
        for (int32 i = 0; i < fList->CountLines(); i++)
            fSnapshot.push_back(*fList->Row(i));
}

void VTargetView::ClearCurrentRow()
{
    std::memset(&fCurrent, 0, sizeof fCurrent);
}

void VTargetView::ResetControls()
{
    if (fList == nullptr)
        return;
    fFileType->SetText("");
    fExtension->SetText("");
    fToolMenu->ItemAt(0)->SetMarked(true);
    for (int32 i = 1; i < fFlagsMenu->CountItems(); i++)
        if (YMenuItem* item = fFlagsMenu->ItemAt(i))
            item->SetMarked(false);
    fFlagsMenu->ItemAt(0)->SetMarked(true);
}

void VTargetView::SelectLinker()
{
    if (fLinkerMenu == nullptr)
        return;
    VPlugInLinker* linker = VPlugInKeeper::FindLinker(fEdited.linkerName);
    YMenuItem* item = linker != nullptr ? fLinkerMenu->FindItem(LinkerLabel(linker).c_str()) : nullptr;
    if (item == nullptr)
        item = fLinkerMenu->ItemAt(0);
    if (item != nullptr && !item->IsMarked())
        item->SetMarked(true);
}

void VTargetView::RowFromControls(TargetRec* row)
{
    std::memset(row, 0, sizeof *row);
    CopyName(row->fileType, fFileType->Text(), sizeof row->fileType);
    CopyName(row->extension, fExtension->Text(), sizeof row->extension);
    YMenuItem* tool = fToolMenu->FindMarked();
    if (tool != nullptr && fToolMenu->IndexOf(tool) > 1)
        CopyName(row->toolName, tool->Label(), sizeof row->toolName);
    for (int32 stage = 0; stage < 5; stage++)
        if (fFlagsMenu->ItemAt(stage)->IsMarked()) {
            row->stage = uint8(stage);
            break;
        }
    YMenuItem* resources = fFlagsMenu->ItemAt(6);
    row->flags = resources != nullptr && resources->IsMarked() ? 1 : 0;
}

void VTargetView::UpdateButtons()
{
    if (fList == nullptr)
        return;
    const bool empty = fFileType->Text()[0] == '\0' && fExtension->Text()[0] == '\0';
    TargetRec controls;
    RowFromControls(&controls);
    const bool differs = !SameTargetRow(controls, fCurrent);
    bool exists = false;
    for (int32 i = 0; i < fList->CountLines(); i++) {
        const TargetRec* row = fList->Row(i);
        if (Field(row->fileType, sizeof row->fileType) == Field(controls.fileType, sizeof controls.fileType)
            && Field(row->extension, sizeof row->extension) == Field(controls.extension, sizeof controls.extension))
            exists = true;
    }
    int32 selected = -1;
    const bool hasSelection = fList->FirstSelected(&selected) > 0;
    fAdd->SetEnabled(!empty && differs && !exists);
    fChange->SetEnabled(hasSelection && !empty && differs);
    fRemove->SetEnabled(hasSelection);
}

void VTargetView::SelectionChanged()
{
    int32 selected = -1;
    if (fList->FirstSelected(&selected) > 0) {
        fCurrent = *fList->Row(selected);
        fFileType->SetText(Field(fCurrent.fileType, sizeof fCurrent.fileType).c_str());
        fExtension->SetText(Field(fCurrent.extension, sizeof fCurrent.extension).c_str());
        const std::string tool = Field(fCurrent.toolName, sizeof fCurrent.toolName);
        YMenuItem* item = tool.empty() ? fToolMenu->ItemAt(0) : fToolMenu->FindItem(tool.c_str());
        if (item != nullptr)
            item->SetMarked(true);
        for (int32 stage = 0; stage < 5; stage++)
            fFlagsMenu->ItemAt(stage)->SetMarked(stage == fCurrent.stage);
        fFlagsMenu->ItemAt(6)->SetMarked((fCurrent.flags & 1) != 0);
    } else {
        fFileType->SetText("");
        fExtension->SetText("");
        fToolMenu->ItemAt(0)->SetMarked(true);
        for (int32 stage = 0; stage < 5; stage++)
            fFlagsMenu->ItemAt(stage)->SetMarked(stage == 0);
        fFlagsMenu->ItemAt(6)->SetMarked(false);
    }
    UpdateButtons();
}

void VTargetView::FlagChosen(YMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != Y_OK)
        return;
    const int32 index = fFlagsMenu->IndexOf(static_cast<YMenuItem*>(source));
    if (index >= 0 && index < 5) {
        const bool again = fFlagsMenu->ItemAt(index)->IsMarked();
        for (int32 stage = 0; stage < 5; stage++)
            fFlagsMenu->ItemAt(stage)->SetMarked(again ? stage == 0 : stage == index);
    } else if (index == 6) {
        fFlagsMenu->ItemAt(6)->SetMarked(!fFlagsMenu->ItemAt(6)->IsMarked());
    }
    ValueChanged();
}

void VTargetView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'LSel':
        SelectionChanged();
        return;
    case 'AddT': {
        RowFromControls(&fCurrent);
        InsertSorted(fCurrent);
        ValueChanged();
        return;
    }
    case 'ChnT': {
        int32 selected = -1;
        if (fList->FirstSelected(&selected) > 0) {
            RowFromControls(fList->Row(selected));
            fCurrent = *fList->Row(selected);
            fList->InvalidateLine(selected);
        }
        ValueChanged();
        return;
    }
    case 'RemT': {
        int32 selected = -1;
        if (fList->FirstSelected(&selected) > 0)
            fList->DoRemoveLines(selected, 1, true);
        ValueChanged();
        return;
    }
    case 'FLgC':
        FlagChosen(message);
        return;
    case 'TllC':
        ValueChanged();
        return;
    case 'TXCh':
        UpdateButtons();
        return;
    case 'TrgC': {
        void* source = nullptr;
        VPlugInLinker* linker = nullptr;
        if (message->FindPointer("source", &source) == Y_OK
            && VPlugInKeeper::GetLinker(fLinkerMenu->IndexOf(static_cast<YMenuItem*>(source)), &linker))
            CopyName(fEdited.linkerName, VPlugInKeeper::ToolNameOf(linker).c_str(), sizeof fEdited.linkerName);
        ValueChanged();
        return;
    }
    case 'DATA':
        return;
    default:
        VPreferencesView::MessageReceived(message);
    }
}

void VTargetView::GetData(YMessage* message, bool request)
{
    fEdited.rowCount = fList != nullptr ? fList->CountLines() : 0;
    fEdited.rowsSlot = 0;
    message->AddData("Target", kPrefsType, &fEdited, sizeof fEdited);
    if (request || fEdited.rowCount <= 0)
        return;
    std::vector<TargetRec> rows;
    for (int32 i = 0; i < fList->CountLines(); i++)
        rows.push_back(*fList->Row(i));
    message->AddData("TargetBlock", kPrefsType, rows.data(), ssize_t(rows.size() * sizeof(TargetRec)));
}

void VTargetView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("Target", kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof fEdited))
        return;
    RemoveAllRows();
    std::memcpy(&fEdited, data, sizeof fEdited);
    fEdited.linkerName[sizeof fEdited.linkerName - 1] = '\0';
    fSaved = fEdited;
    if (fEdited.rowCount > 0 && message->FindData("TargetBlock", kPrefsType, &data, &size) == Y_OK) {
        // Never more rows than the block holds.
        const int64 rows = std::min<int64>(fEdited.rowCount, size / ssize_t(sizeof(TargetRec)));
        for (int64 i = 0; i < rows; i++) {
            TargetRec row;
            std::memcpy(&row, static_cast<const uint8*>(data) + i * int64(sizeof row), sizeof row);
            row.extension[sizeof row.extension - 1] = '\0';
            row.toolName[sizeof row.toolName - 1] = '\0';
            row.fileType[sizeof row.fileType - 1] = '\0';
            InsertSorted(row);
        }
    }
    TakeSnapshot();
    ClearCurrentRow();
    ResetControls();
    UpdateButtons();
    SelectLinker();
}

void VTargetView::Commit()
{
    TakeSnapshot();
    ClearCurrentRow();
    fSaved = fEdited;
    SetDirty(false);
    YMessage changed('LnCh');
    changed.AddString("NewLinkerName", fEdited.linkerName);
    if (Window() != nullptr)
        Window()->PostMessage(&changed);
    UpdateButtons();
}

void VTargetView::Revert()
{
    RemoveAllRows();
    for (const TargetRec& row : fSnapshot)
        InsertSorted(row);
    ClearCurrentRow();
    fEdited = fSaved;
    SelectLinker();
    UpdateValues();
    ValueChanged();
}

void VTargetView::FactorySettings()
{
    RemoveAllRows();
    std::vector<TargetRec> rows(kFactoryTargetRowCount);
    DefaultTargetPrefs(&fEdited, rows.data());
    for (const TargetRec& row : rows)
        InsertSorted(row);
    SelectLinker();
    ClearCurrentRow();
    UpdateValues();
    ValueChanged();
}

void VTargetView::ValueChanged()
{
    bool clean = fList != nullptr && fList->CountLines() == int32(fSnapshot.size())
        && std::strncmp(fEdited.linkerName, fSaved.linkerName, sizeof fEdited.linkerName) == 0;
    if (clean) {
        // Each snapshot row has an identical row of its own in the list.
        std::vector<bool> used(size_t(fList->CountLines()), false);
        for (const TargetRec& saved : fSnapshot) {
            bool found = false;
            for (int32 i = 0; i < fList->CountLines() && !found; i++)
                if (!used[size_t(i)] && SameTargetRow(saved, *fList->Row(i)))
                    found = used[size_t(i)] = true;
            if (!found) {
                clean = false;
                break;
            }
        }
    }
    DirtyStateIs(!clean);
    UpdateButtons();
}
