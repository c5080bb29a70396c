/*
 * Edits two ordered lists of search folders, one for the project and one for the system, and keeps
 * a saved copy beside the edited one. Buttons, keys and clicks in a list arrive as messages at the
 * panel, which acts on the list that has the focus. Folders come in through AddFolders(), where
 * fPanelMode says whether they are added or replace a line. Each edit ends in ValueChanged(),
 * which compares edited with saved and sets the dirty state. Commit() copies edited to saved,
 * Revert() goes the other way, and GetData() and SetData() carry both to and from a message.
 */
#include "VAccessPathsView.h"

#include "ground/SystemRoot.h"

#include "FileKinds.h"
#include "IDEApp.h"
#include "PanelParts.h"
#include "VWindowsMenu.h"

#include "Alert.h"
#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "CheckBox.h"
#include "Entry.h"
#include "Font.h"
#include "Path.h"
#include "RadioButton.h"
#include "ScrollView.h"
#include "StringView.h"
#include "Window.h"
#include "YApplication.h"
#include "YMessage.h"

#include "ground/TypeCodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The marker of a recursive path: a small folder with a plus, 10 x 10.
const YBitmap* Marker()
{
    static YBitmap* marker = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        uint8 pixels[100];
        const uint8 clear = 0xff, dark = 0x00, fill = 0x3f;
        static const char* rows[10] = {
            "..........",
            "####......",
            "#oo#######",
            "#oooooooo#",
            "#oooo#ooo#",
            "#ooo###oo#",
            "#oooo#ooo#",
            "#oooooooo#",
            "##########",
            "..........",
        };
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++)
                pixels[y * 10 + x] = rows[y][x] == '#' ? dark : rows[y][x] == 'o' ? fill : clear;
        marker = MakeBitmap(pixels, 10, 10);
    });
    return marker;
}

// The marker's place in a line, also used as its click area. Line text starts at x = 15, clear of
// it.
const YRect kMarkerRect(1, 0, 11, 10);

void Alert(const std::string& text)
{
    (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
}

// The braces zero the whole record first. The caller owns the result until it hands it to a list.
AccessPathData* NewPath(int32 kind, bool recursive, const char* text)
{
    auto* record = new AccessPathData{};
    record->kind = kind;
    record->recursive = recursive;
    CopyName(record->path, text, sizeof record->path);
    return record;
}

bool SamePath(const AccessPathData& a, const AccessPathData& b)
{
    // `recursive` is compared as a truth value, so two different non-zero values still count as
    // equal.
    return a.kind == b.kind && bool(a.recursive) == bool(b.recursive)
        && std::strncmp(a.path, b.path, sizeof a.path) == 0;
}

}  // namespace

// ---- a list ----

VAccessPathListView::VAccessPathListView(YRect frame, const char* name)
    : VDLOGListView(frame, name, Y_FOLLOW_ALL, Y_WILL_DRAW | Y_PULSE_NEEDED | Y_NAVIGABLE)
{
    SetMultipleSelection(false);
    SetLineDragging(true);
    // Builds the shared bitmap now, so that the first drawing does not have to.
    Marker();
}

VAccessPathListView::~VAccessPathListView()
{
    // Done here and not left to the base class: once this destructor has finished, a virtual call
    // no longer reaches this class's DeleteItem().
    DoRemoveLines(0, CountLines(), true);
}

void VAccessPathListView::DeleteItem(void* item)
{
    // The lines are stored as void pointers, so the cast is needed for delete to see the real
    // type. Records put in a list must therefore come from new.
    delete static_cast<AccessPathData*>(item);
}

std::string VAccessPathListView::LineText(void* item) const
{
    auto* record = static_cast<AccessPathData*>(item);
    if (record == nullptr)
        return std::string();
    // The relative kinds store just the part after the base, so the base is put in front here: a
    // recursive project path "/src" reads "+ {project}/src". The default folder records have kinds
    // of their own and already hold "{project}" or "{tavik}" as their text, so they get no prefix.
    std::string text = record->kind == kProjectRelativePath ? "{project}"
        : record->kind == kIDERelativePath                  ? "{tavik}"
                                                            : "";
    // The length is bounded by the field, so a path that fills it without a NUL is still read
    // within bounds.
    text += std::string(record->path, strnlen(record->path, sizeof record->path));
    return (record->recursive ? "+ " : "") + text;
}

void VAccessPathListView::DrawLine(void* item, YRect frame)
{
    auto* record = static_cast<AccessPathData*>(item);
    if (record == nullptr)
        return;
    if (record->recursive) {
        const drawing_mode mode = DrawingMode();
        SetDrawingMode(Y_OP_OVER);
        // The marker stands for the "+ " that LineText() writes; the text drawn below is otherwise
        // the same.
        DrawBitmap(Marker(), YPoint(kMarkerRect.left, frame.top));
        SetDrawingMode(mode);
    }
    font_height h;
    GetFontHeight(&h);
    std::string text = record->kind == kProjectRelativePath ? "{project}"
        : record->kind == kIDERelativePath                  ? "{tavik}"
                                                            : "";
    text += std::string(record->path, strnlen(record->path, sizeof record->path));
    DrawString(text.c_str(), YPoint(15, frame.bottom - h.descent));
}

bool VAccessPathListView::ClickLine(YPoint point, int32 index)
{
    YRect frame;
    LineFrame(index, &frame);
    const YRect marker = kMarkerRect.OffsetByCopy(0, frame.top);
    if (marker.Contains(point)) {
        // The record is changed in place, which is why the saved lists must hold copies of their
        // own. 'ValC' then makes the panel compare the two.
        if (AccessPathData* record = Path(index)) {
            record->recursive = !record->recursive;
            Invalidate(marker);
            NotifyTarget('ValC');
        }
    }
    // The selection goes on as for any click.
    return false;
}

void VAccessPathListView::InitiateDrag(YPoint, int32 index)
{
    YMessage drag('DrPt');
    // The pointer has meaning just within this process. HandleDrop() compares it with its own two
    // lists before using it.
    drag.AddPointer("ListObject", this);
    drag.AddInt32("LineNumber", index);
    YRect frame;
    LineFrame(index, &frame);
    DragMessage(&drag, frame);
}

void VAccessPathListView::MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage)
{
    // A drag of a line or of files moves the focus to the list under the pointer, so the focus
    // shows where the drop will go.
    if (dragMessage != nullptr && transit != Y_EXITED_VIEW
        && (dragMessage->what == 'DrPt' || dragMessage->HasData("refs", Y_REF_TYPE)) && !IsFocus())
        MakeFocus(true);
    VDLOGListView::MouseMoved(where, transit, dragMessage);
}

void VAccessPathListView::KeyDown(const char* bytes, int32 numBytes)
{
    // The keys send the same codes as the panel's buttons, so both ways run the same code there.
    // Longer sequences and other keys go on to the base class.
    if (numBytes == 1) {
        switch (bytes[0]) {
        case Y_BACKSPACE:
        case 'r':
        case 'R':
            NotifyTarget('RApt');
            return;
        case 'd':
        case 'D':
            NotifyTarget('ADAp');
            return;
        case 'a':
        case 'A':
            NotifyTarget('AApt');
            return;
        case 'c':
        case 'C':
            NotifyTarget('CApt');
            return;
        default:
            break;
        }
    }
    VDLOGListView::KeyDown(bytes, numBytes);
}

void VAccessPathListView::MessageReceived(YMessage* message)
{
    // Drops on a list are the panel's to take.
    if (message->WasDropped() && fPanel != nullptr && fPanel->HandleDrop(message))
        return;
    VDLOGListView::MessageReceived(message);
}

// ---- the panel ----

VAccessPathsView::VAccessPathsView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "accesspathsview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
    // Both copies start from the defaults, so the panel is unchanged until data arrives or the
    // user edits.
    DefaultAccessPathsPrefs(&fSavedPrefs);
    fEditedPrefs = fSavedPrefs;
    SetRecordCopies(&fSavedPrefs, &fEditedPrefs, sizeof(AccessPathsPrefs));
}

VAccessPathsView::~VAccessPathsView()
{
    // The saved records belong to the panel; those on screen belong to the list views, which free
    // them themselves.
    EmptyAccessPathList(&fSavedProject);
    EmptyAccessPathList(&fSavedSystem);
}

void VAccessPathsView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // A second attachment must not build the controls again. Other methods use the same pointer to
    // tell whether the lists exist yet.
    if (fProjectList != nullptr)
        return;
    const YRect bounds = Bounds();
    YBox* box = AddPanelBox(this, "AccessPaths", "Access Paths", bounds);
    fIncluder = new YCheckBox(YRect(10, 15, 300, 25), "includer", "Treat #include <...> as #include \"...\".",
        new YMessage('CBCh'));
    Paint(fIncluder);
    // As tall as the label needs in this system's font; the next row is
    // ten pixels below.
    {
        // A rectangle's height is one less than its rows, hence the minus one. An ascent of 11.2
        // and a descent of 3.1 give ceil(14.3) - 1 = 14, which replaces the initial 10.
        font_height height;
        fIncluder->GetFontHeight(&height);
        fIncluder->ResizeTo(fIncluder->Bounds().Width(),
            std::max(fIncluder->Bounds().Height(), std::ceil(height.ascent + height.descent) - 1));
    }
    box->AddChild(fIncluder);
    fIncluder->SetTarget(this);
    for (const auto& label : {std::make_pair("st1", YRect(10, 35, 70, 51)), std::make_pair("st2", YRect(10, 140, 70, 156))}) {
        auto* view = new YStringView(label.second, label.first, std::strcmp(label.first, "st1") == 0 ? "Project:" : "System:");
        view->SetFont(yeb_bold_font);
        Paint(view);
        box->AddChild(view);
    }
    auto makeList = [&](YRect focus, const char* name) {
        auto* focusBox = new VFocusBox(focus, "focus", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
        Paint(focusBox);
        box->AddChild(focusBox);
        // OffsetToCopy moves the frame into the focus box's own coordinates. A box 96 high gives a
        // list from 3 to 75, and the scroll view puts its bars outside that frame.
        YRect listFrame = focus.OffsetToCopy(3, 3);
        listFrame.right = listFrame.left + focus.Width() - 10 - 14;
        listFrame.bottom = listFrame.top + focus.Height() - 10 - 14;
        auto* list = new VAccessPathListView(listFrame, name);
        list->SetTarget(this);
        list->SetPanel(this);
        focusBox->AddChild(new YScrollView("frame", list, Y_FOLLOW_ALL, 0, true, true, Y_PLAIN_BORDER));
        list->SetFocusBox(focusBox);
        list->SetLineHeight(0);
        return list;
    };
    fProjectList = makeList(YRect(120, 35, bounds.right - 15, 131), "project");
    fSystemList = makeList(YRect(120, 140, bounds.right - 15, 236), "system");
    const char* kinds[3] = {"Absolute path", "Project relative", "IDE relative"};
    // The index doubles as the path kind: SetKindFromRadios() stores it in fNewKind, so the labels
    // must stay in the order of the kind constants.
    for (int i = 0; i < 3; i++) {
        const float top = 160 + 18 * i;
        fKinds[i] = new YRadioButton(YRect(8, top, 118, top + 16), i == 0 ? "rb1" : i == 1 ? "rb2" : "rb3", kinds[i],
            new YMessage('RBCl'));
        // The plain font: the bold one of this system does not fit the
        // labels in the column.
        fKinds[i]->SetFont(yeb_plain_font);
        Paint(fKinds[i]);
        box->AddChild(fKinds[i]);
        fKinds[i]->SetTarget(this);
    }
    fKinds[0]->SetValue(1);
    auto button = [&](float left, const char* name, const char* label, uint32 what) {
        auto* b = new YButton(YRect(left, 241, left + 75, 261), name, label, new YMessage(what));
        box->AddChild(b);
        b->SetTarget(this);
        return b;
    };
    fAddDefault = button(10, "adddefault", "Add Default", 'ADAp');
    fAdd = button(95, "add", "Add", 'AApt');
    fChange = button(180, "change", "Change", 'CApt');
    fRemove = button(265, "remove", "Remove", 'RApt');
    fSystemList->MakeFocus(true);
    // The project list takes the focus last and keeps it, so UpdateButtons() below finds a list to
    // work for.
    fProjectList->MakeFocus(true);
    UpdateValues();
    UpdateButtons();
}

// Null when neither list has the focus or they are not built yet; callers must test for it.
VAccessPathListView* VAccessPathsView::FocusedList() const
{
    if (fProjectList == nullptr)
        return nullptr;
    if (fProjectList->IsFocus())
        return fProjectList;
    if (fSystemList->IsFocus())
        return fSystemList;
    return nullptr;
}

void VAccessPathsView::UpdateButtons()
{
    if (fProjectList == nullptr)
        return;
    VAccessPathListView* list = FocusedList();
    // With no list in focus the commands have no object, so all four buttons go off.
    if (list == nullptr) {
        for (YButton* b : {fAddDefault, fAdd, fChange, fRemove})
            b->SetEnabled(false);
        return;
    }
    int32 selected = -1;
    const bool hasSelection = list->FirstSelected(&selected) > 0;
    fAdd->SetEnabled(true);
    fChange->SetEnabled(hasSelection);
    fRemove->SetEnabled(hasSelection);
    // Each list has its own default folder kind. The search goes by kind, not by text, and one
    // such line is enough to switch Add Default off.
    const int32 defaultKind = list == fProjectList ? kProjectFolderPath : kIDEFolderPath;
    bool hasDefault = false;
    for (int32 i = 0; i < list->CountLines(); i++)
        hasDefault = hasDefault || list->Path(i)->kind == defaultKind;
    fAddDefault->SetEnabled(!hasDefault);
}

void VAccessPathsView::SetKindFromRadios()
{
    for (int i = 0; i < 3; i++)
        if (fKinds[i]->Value() != 0)
            fNewKind = i;
}

// Ends the pending request for a folder. fPanelMode is 0 for none, 1 for add and 2 for change;
// HandleDrop() sets 4 for a moment while it takes in files.
void VAccessPathsView::ClosePanel()
{
    if (fPanelMode == 0)
        return;
    YMessage close('FPan');
    if (yeb_app != nullptr)
        yeb_app->PostMessage(&close);
    fPanelMode = 0;
}

void VAccessPathsView::AddPath()
{
    YMessage ask('AApt');
    ask.AddPointer("source", this);
    ask.AddString("ButtonLabel", "Add");
    ask.AddString("WindowLabel", "Add an Access Path");
    // When the panel is already open for the other purpose, the flag asks for that one to be
    // closed; asking twice for the same purpose sends no flag.
    if (fPanelMode != 0 && fPanelMode != 1)
        ask.AddBool("ClosePanel", true);
    if (yeb_app != nullptr)
        yeb_app->PostMessage(&ask);
    // Kept until the folders arrive, because AddFolders() decides by it what to do with them.
    fPanelMode = 1;
}

void VAccessPathsView::ChangePath()
{
    fChangeIndex = -1;
    VAccessPathListView* list = FocusedList();
    // The line is remembered now, since the folder arrives later in a separate message and the
    // selection may have moved by then.
    if (list == nullptr || list->FirstSelected(&fChangeIndex) == 0) {
        fChangeIndex = -1;
        return;
    }
    YMessage ask('AApt');
    ask.AddPointer("source", this);
    ask.AddString("ButtonLabel", "Change");
    ask.AddString("WindowLabel", "Change an Access Path");
    if (fPanelMode != 0 && fPanelMode != 2)
        ask.AddBool("ClosePanel", true);
    if (yeb_app != nullptr)
        yeb_app->PostMessage(&ask);
    fPanelMode = 2;
}

void VAccessPathsView::RemovePath()
{
    VAccessPathListView* list = FocusedList();
    int32 selected = -1;
    if (list != nullptr && list->FirstSelected(&selected) > 0)
        list->DoRemoveLines(selected, 1, true);
    UpdateButtons();
    ValueChanged();
    // Removing a line shifts those after it, so a pending change could point at another line;
    // closing resets the mode.
    ClosePanel();
}

void VAccessPathsView::AddDefaultPath()
{
    VAccessPathListView* list = FocusedList();
    if (list == nullptr)
        return;
    // The default goes in at the top, and order counts in the search. UpdateButtons() then
    // switches the button off, since the list now holds that kind.
    if (list == fProjectList)
        list->InsertLine(0, NewPath(kProjectFolderPath, true, "{project}"));
    else
        list->InsertLine(0, NewPath(kIDEFolderPath, true, "{tavik}"));
    ValueChanged();
    UpdateButtons();
    ClosePanel();
}

// Fills the record in all cases. False means that a relative path was wanted but could not be
// made, so the record holds the absolute one and the user has been told.
bool VAccessPathsView::MakePathRecord(const char* folder, AccessPathData* record)
{
    *record = AccessPathData{};
    record->recursive = true;
    std::string base;
    if (fNewKind == kProjectRelativePath) {
        YWindow* project = VWindowsMenu::CurrentProject();
        entry_ref ref;
        IDEApp* app = IDEApp::Shared();
        // Never held while waiting on another window for long: a busy
        // project gives the absolute path.
        if (project != nullptr && app != nullptr && project->LockWithTimeout(250000) == Y_OK) {
            if (app->ProjectRef(project, &ref)) {
                YEntry entry(&ref);
                YEntry parent;
                YPath path;
                // The base is the folder that holds the project file, not the file itself.
                if (entry.GetParent(&parent) == Y_OK && parent.GetPath(&path) == Y_OK)
                    base = path.Path();
            }
            project->Unlock();
        }
    } else if (fNewKind == kIDERelativePath) {
        base = TheIDEFolders().application;
    }
    // An absolute path is kept and shown as the system names it ("/boot/home/..."),
    // not as the folder of the host that holds the system's files.
    const std::string systemPath = unmap_system_path(folder);
    if (fNewKind == kAbsolutePath) {
        record->kind = kAbsolutePath;
        CopyName(record->path, systemPath.c_str(), sizeof record->path);
        return true;
    }
    std::string relative;
    // An empty base covers several cases at once: no project window, a failed lock, no file behind
    // the project or no parent folder.
    if (base.empty() || !GetRelativePath(base, folder, &relative)) {
        record->kind = kAbsolutePath;
        CopyName(record->path, systemPath.c_str(), sizeof record->path);
        Alert("Couldn't import as a relative path.  Importing as an absolute path.");
        return false;
    }
    // Below the base folder the text begins with "/"; above it with "../".
    if (!relative.empty() && relative.compare(0, 2, "..") != 0)
        relative = "/" + relative;
    record->kind = fNewKind;
    CopyName(record->path, relative.c_str(), sizeof record->path);
    return true;
}

// Compares the path text alone, whatever the kind or the recursive mark.
bool VAccessPathsView::PathInList(VAccessPathListView* list, const char* path) const
{
    for (int32 i = 0; i < list->CountLines(); i++)
        if (std::strncmp(list->Path(i)->path, path, sizeof list->Path(i)->path) == 0)
            return true;
    return false;
}

void VAccessPathsView::AddFolders(YMessage* message)
{
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        // Links are not followed, so a link to a folder is skipped just as a file is.
        YEntry entry(&ref, false);
        if (entry.InitCheck() != Y_OK || !entry.IsDirectory())
            continue;
        VAccessPathListView* list = FocusedList();
        if (list == nullptr)
            continue;
        YPath path;
        if (entry.GetPath(&path) != Y_OK)
            continue;
        AccessPathData record;
        // The result is not needed here, because the record is usable either way.
        MakePathRecord(path.Path(), &record);
        if (PathInList(list, record.path)) {
            Alert(std::string("This path is already in the list.\n") + record.path);
            continue;
        }
        if (fPanelMode == 1 || fPanelMode == 4) {
            // Each line gets a heap copy of its own, since the list will delete it and `record`
            // lives on the stack.
            list->InsertLine(list->CountLines(), new AccessPathData(record));
        } else if (fPanelMode == 2 && fChangeIndex >= 0 && fChangeIndex < list->CountLines()) {
            // Replaces the line: the old one goes out, the new one goes in at the same index and
            // is selected. The range is checked because the list may have shrunk since the change
            // was asked for.
            list->DoRemoveLines(fChangeIndex, 1, true);
            list->InsertLine(fChangeIndex, new AccessPathData(record));
            list->Select(fChangeIndex);
        }
        ValueChanged();
    }
}

// True means the drop has been dealt with, even when nothing moved; false lets the caller go on
// with its normal handling.
bool VAccessPathsView::HandleDrop(YMessage* message)
{
    if (message->what != 'DrPt' && !message->HasData("refs", Y_REF_TYPE))
        return false;
    const YPoint screen = message->DropPoint();
    YWindow* window = Window();
    if (window == nullptr)
        return false;
    // The drop point is in screen coordinates, and FindView() needs it in those of the window.
    const YPoint inWindow = window->ConvertFromScreen(screen);
    YView* under = window->FindView(inWindow);
    VAccessPathListView* target = under == fProjectList ? fProjectList : under == fSystemList ? fSystemList : nullptr;
    if (target == nullptr)
        return false;
    if (message->what == 'DrPt') {
        void* source = nullptr;
        int32 line = -1;
        // The message could come from another list, so the pointer must be one of these two before
        // the cast.
        if (message->FindPointer("ListObject", &source) != Y_OK || message->FindInt32("LineNumber", &line) != Y_OK
            || (source != fProjectList && source != fSystemList)) {
            UpdateButtons();
            return true;
        }
        auto* from = static_cast<VAccessPathListView*>(source);
        AccessPathData* record = from->Path(line);
        if (record == nullptr) {
            UpdateButtons();
            return true;
        }
        const YPoint point = target->ConvertFromScreen(screen);
        int32 index = target->LineAt(point.y);
        if (target->CountLines() == 0 || index == target->CountLines() - 1)
            index = target->CountLines();
        if (from == target) {
            if (index != line) {
                target->InsertLine(index, record);
                target->RemoveLines(index < line ? line + 1 : line, 1);
            }
        } else if (PathInList(target, record->path)) {
            Alert(std::string("This path is already in the list.\n") + record->path);
        } else {
            // The record changes owner and is not copied, so the source must drop its line without
            // deleting it.
            target->InsertLine(index, record);
            from->RemoveLines(line, 1);
        }
        ValueChanged();
        UpdateButtons();
        return true;
    }
    // AddFolders() works on the focused list, so the list under the drop has to become that one
    // first.
    if (!target->IsFocus())
        target->MakeFocus(true);
    const int32 mode = fPanelMode;
    // Mode 4 appends whatever request is open. The old mode is put back afterwards, so a change or
    // add in progress carries on.
    fPanelMode = 4;
    AddFolders(message);
    fPanelMode = mode;
    UpdateButtons();
    return true;
}

void VAccessPathsView::MessageReceived(YMessage* message)
{
    // Drops come first, since a dropped message can carry a code that the switch would treat
    // differently. One that is refused still reaches the switch.
    if (message->WasDropped() && HandleDrop(message))
        return;
    switch (message->what) {
    case 'AApt':
        AddPath();
        return;
    case 'CApt':
        ChangePath();
        return;
    case 'RApt':
        RemovePath();
        return;
    case 'ADAp':
        AddDefaultPath();
        return;
    case 'DApt':
        AddFolders(message);
        UpdateButtons();
        return;
    case 'CBCh':
        fEditedPrefs.searchSystemForQuoted = fIncluder->Value() != 0;
        ValueChanged();
        UpdateButtons();
        return;
    case 'RBCl':
        // This affects paths added from now on; existing lines keep their kind, so nothing becomes
        // dirty.
        SetKindFromRadios();
        return;
    case 'LFoc':
    case 'LSel':
        UpdateButtons();
        return;
    case 'ValC':
        ValueChanged();
        return;
    default:
        VPreferencesView::MessageReceived(message);
    }
}

void VAccessPathsView::WillHide()
{
    ClosePanel();
}

void VAccessPathsView::SaveLists()
{
    EmptyAccessPathList(&fSavedProject);
    EmptyAccessPathList(&fSavedSystem);
    if (fProjectList == nullptr)
        return;
    for (int32 i = 0; i < fProjectList->CountLines(); i++)
        fSavedProject.AddItem(new AccessPathData(*fProjectList->Path(i)));
    for (int32 i = 0; i < fSystemList->CountLines(); i++)
        fSavedSystem.AddItem(new AccessPathData(*fSystemList->Path(i)));
}

void VAccessPathsView::RestoreLists()
{
    if (fProjectList == nullptr)
        return;
    // The lines are emptied before the refill and get fresh copies, which leaves the saved lists
    // ready for another Revert().
    fProjectList->DoRemoveLines(0, fProjectList->CountLines(), true);
    fSystemList->DoRemoveLines(0, fSystemList->CountLines(), true);
    for (int32 i = 0; i < fSavedProject.CountItems(); i++)
        fProjectList->InsertLine(i, new AccessPathData(*fSavedProject.ItemAt(i)));
    for (int32 i = 0; i < fSavedSystem.CountItems(); i++)
        fSystemList->InsertLine(i, new AccessPathData(*fSavedSystem.ItemAt(i)));
}

void VAccessPathsView::GetData(YMessage* message, bool request)
{
    if (fProjectList != nullptr) {
        // The counts are brought up to date before the record is added, because SetData() uses
        // them to read the paths back.
        fEditedPrefs.systemCount = fSystemList->CountLines();
        fEditedPrefs.projectCount = fProjectList->CountLines();
    }
    message->AddData("AccessPathsPrefs", kPrefsType, &fEditedPrefs, sizeof fEditedPrefs);
    if (request || fProjectList == nullptr || fEditedPrefs.systemCount + fEditedPrefs.projectCount == 0)
        return;
    // These two lists just borrow the records; the list views go on owning them, so they must not
    // be emptied with EmptyAccessPathList().
    AccessPathList system, project;
    for (int32 i = 0; i < fSystemList->CountLines(); i++)
        system.AddItem(fSystemList->Path(i));
    for (int32 i = 0; i < fProjectList->CountLines(); i++)
        project.AddItem(fProjectList->Path(i));
    AddAccessPathsData(message, system, project);
}

void VAccessPathsView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    // A missing record or one of another size is ignored, and the panel keeps what it has.
    if (message->FindData("AccessPathsPrefs", kPrefsType, &data, &size) != Y_OK
        || size != ssize_t(sizeof fEditedPrefs))
        return;
    std::memcpy(&fEditedPrefs, data, sizeof fEditedPrefs);
    fSavedPrefs = fEditedPrefs;
    EmptyAccessPathList(&fSavedProject);
    EmptyAccessPathList(&fSavedSystem);
    GetAccessPathsData(*message, &fSavedSystem, &fSavedProject, fEditedPrefs.systemCount, fEditedPrefs.projectCount);
    for (AccessPathList* list : {&fSavedSystem, &fSavedProject})
        for (int32 i = 0; i < list->CountItems(); i++)
            list->ItemAt(i)->path[sizeof list->ItemAt(i)->path - 1] = '\0';
    RestoreLists();
    UpdateValues();
    UpdateButtons();
}

void VAccessPathsView::Commit()
{
    fSavedPrefs = fEditedPrefs;
    SaveLists();
    // Comes after both copies are equal, so the clean state is true when it is set.
    SetDirty(false);
}

void VAccessPathsView::Revert()
{
    fEditedPrefs = fSavedPrefs;
    RestoreLists();
    UpdateValues();
    // Runs last, when prefs and lists both match the saved copies again, so the comparison clears
    // the dirty state.
    ValueChanged();
}

// Changes the edited side alone; the saved copies stay, so Revert() can still undo it.
void VAccessPathsView::FactorySettings()
{
    DefaultAccessPathsPrefs(&fEditedPrefs);
    if (fProjectList != nullptr) {
        fProjectList->DoRemoveLines(0, fProjectList->CountLines(), true);
        fSystemList->DoRemoveLines(0, fSystemList->CountLines(), true);
        fProjectList->InsertLine(0, NewPath(kProjectFolderPath, true, "{project}"));
        AccessPathsPrefs scratch;
        AccessPathList system;
        AddDefaultSystemPaths(&scratch, &system);
        for (int32 i = 0; i < system.CountItems(); i++)
            fSystemList->InsertLine(i, system.ItemAt(i));
        // The counts are part of the record that ValueChanged() compares byte by byte, so they
        // must match the lists.
        fEditedPrefs.projectCount = 1;
        fEditedPrefs.systemCount = fSystemList->CountLines();
    }
    UpdateValues();
    ValueChanged();
}

bool VAccessPathsView::ListDiffers(VAccessPathListView* list, const AccessPathList& saved)
{
    // Equal lengths also make the indexes in the loop valid for both lists.
    if (list->CountLines() != saved.CountItems())
        return true;
    // Order is part of the search: a reordering counts as a change.
    for (int32 i = 0; i < saved.CountItems(); i++)
        if (!SamePath(*saved.ItemAt(i), *list->Path(i)))
            return true;
    return false;
}

void VAccessPathsView::ValueChanged()
{
    // The plain record is compared first; the lists are walked just when it is equal and they have
    // been built.
    bool changed = std::memcmp(&fSavedPrefs, &fEditedPrefs, sizeof fEditedPrefs) != 0;
    if (!changed && fProjectList != nullptr)
        changed = ListDiffers(fProjectList, fSavedProject) || ListDiffers(fSystemList, fSavedSystem);
    const bool was = IsDirty();
    DirtyStateIs(changed);
    // The buttons are refreshed when the dirty state flips. Callers that change lines or the focus
    // call UpdateButtons() themselves.
    if (was != changed)
        UpdateButtons();
}

// Shows the one setting kept in a control of its own; the lists are refilled by RestoreLists().
void VAccessPathsView::UpdateValues()
{
    if (fIncluder != nullptr)
        fIncluder->SetValue(fEditedPrefs.searchSystemForQuoted ? 1 : 0);
}
