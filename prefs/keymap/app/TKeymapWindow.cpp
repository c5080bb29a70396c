/*
 * Builds the editor's window and moves key maps between files, the unpacked fMap and the keyboard
 * view, which works on fMap through a pointer. A file passes through OpenRef(), ReadFile() and
 * ReadMap() into fRecord and fBlock and is then unpacked; WriteMap() packs fMap again and rebuilds
 * both lists. Menu items, buttons, list selections and the save panel's answer arrive in
 * MessageReceived(). Opening another map or quitting first goes through AskSaveChanges(), where
 * false means the action must be dropped. fLoadedList and fLoadedIndex remember the row last
 * loaded, so that a refused selection can be put back.
 */
#include "TKeymapWindow.h"

#include "TKeymapView.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Cursor.h"
#include "FilePanel.h"
#include "Font.h"
#include "ListView.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Node.h"
#include "Path.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "StringView.h"
#include "YApplication.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/FindDirectory.h"
#include "ground/SaveFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace keymap;

// Set at the start of the constructor and cleared by the destructor, so it is null while no window
// exists.
TKeymapWindow* gKeymapWindow = nullptr;

namespace {
// The codes double as search keys: SetItemEnabled() finds a menu item by its code, so a code used
// there must belong to one item. The font items share kFont and are told apart by the message's
// source pointer.
enum : uint32 {
    kOpen = 1, kSave = 2, kSaveAs = 3, kUse = 4, kQuit = 5, kUndo = 6, kClear = 7, kSelectAll = 8, kFont = 10,
    kRevert = 'RVRT', kSystemSelected = 'SSEL', kUserSelected = 'USEL', kSavePanel = 'SAVE',
};
}   // namespace

TKeymapWindow::TKeymapWindow(YRect frame, const entry_ref* ref)
    : YWindow(frame, "Keymap", Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    // Set before any child view is built, so code that runs during the building can already reach
    // the window.
    gKeymapWindow = this;
    memset(&fRecord, 0, sizeof(fRecord));
    font_family family;
    font_style style;
    yeb_plain_font->GetFamilyAndStyle(&family, &style);
    // BuildMenus() marks the item equal to fFontFamily, so the family has to be known before the
    // menus are built.
    fFontFamily = family;
    YMessenger self(this);
    // The save panel answers this window with kSavePanel. The window has no case for an opened
    // ref: that reaches OpenRef() through the application's RefsReceived().
    fSavePanel = new YFilePanel(Y_SAVE_PANEL, &self, nullptr, 0, true, nullptr, nullptr, false, true);
    fOpenPanel = new YFilePanel(Y_OPEN_PANEL, nullptr, nullptr, 0, true, nullptr, nullptr, false, true);
    std::string userFolder;
    if (GetUserKeymapFolder(&userFolder) == Y_OK) {
        fSavePanel->SetPanelDirectory(userFolder.c_str());
        fOpenPanel->SetPanelDirectory(userFolder.c_str());
    }
    BuildMenus();
    // The layout assumes a menu bar 14 high and shifts by what the real one differs: a bottom edge
    // of 19 gives m = 20, and the window grows by 20 - 14 = 6. Bounds() is read after this, so the
    // side panel gets the new height.
    float m = fMenuBar->Frame().bottom + 1;
    ResizeBy(0, m - 14);
    fSidePanel = new YView(Bounds(), "Side Panel View", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW);
    fSidePanel->SetViewColor(200, 200, 200);
    AddChild(fSidePanel);
    // The panel fills the window: the menu bar goes back on top of it.
    RemoveChild(fMenuBar);
    AddChild(fMenuBar);
    BuildButtons();
    fKeyboard = new TKeymapView(YRect(140, m, 595, m + 183), "KeymapView");
    // The view works on fMap in place: loading a map replaces the contents of that object, not the
    // object itself.
    fKeyboard->SetMap(&fMap);
    fSidePanel->AddChild(fKeyboard);
    auto* maps = new YBox(YRect(3, m, 140, Bounds().bottom - 3), "Maps");
    fSidePanel->AddChild(maps);
    maps->AddChild(new YStringView(YRect(2, 18, 85, 33), "", "System"));
    fSystemList = new YListView(YRect(8, 35, 116, 105), "System ListView");
    fSystemList->SetSelectionMessage(new YMessage(kSystemSelected));
    maps->AddChild(new YScrollView("System Scroller", fSystemList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));
    maps->AddChild(new YStringView(YRect(2, 113, 85, 128), "", "User"));
    fUserList = new YListView(YRect(8, 130, 116, 200), "User ListView");
    fUserList->SetSelectionMessage(new YMessage(kUserSelected));
    maps->AddChild(new YScrollView("User Scroller", fUserList, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, 0, false, true));
    std::string settings;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, false) == Y_OK)
        fMapPath = settings + "/Key_map";
    // A ref given to the constructor is opened in place of Key_map. Otherwise Key_map is opened
    // for editing, and made first when it does not exist; without a settings folder fMapPath stays
    // empty and nothing is loaded.
    if (ref != nullptr) {
        OpenRef(ref, false);
    } else if (!fMapPath.empty() && (access(fMapPath.c_str(), F_OK) == 0 || MakeMapFile(fMapPath))) {
        ReadFile(fMapPath, false);
    }
    // Comes after fMapPath is set, since the "(Current)" row is added only when that path is
    // known.
    BuildLists();
}

TKeymapWindow::~TKeymapWindow()
{
    gKeymapWindow = nullptr;
}

void TKeymapWindow::BuildMenus()
{
    fMenuBar = new YMenuBar(YRect(0, 0, Bounds().Width(), 14), "MB");
    auto* file = new YMenu("File");
    file->AddItem(new YMenuItem("Open...", new YMessage(kOpen), 'O'));
    auto* save = new YMenuItem("Save", new YMessage(kSave), 'S');
    // Save and Undo start disabled; EditsChanged() enables both.
    save->SetEnabled(false);
    file->AddItem(save);
    file->AddItem(new YMenuItem("Save As...", new YMessage(kSaveAs)));
    file->AddItem(new YMenuItem("Quit", new YMessage(kQuit), 'Q'));
    fMenuBar->AddItem(file);
    auto* edit = new YMenu("Edit");
    auto* undo = new YMenuItem("Undo", new YMessage(kUndo), 'Z');
    undo->SetEnabled(false);
    edit->AddItem(undo);
    edit->AddSeparatorItem();
    // The three clipboard codes are meant for the test area: MessageReceived() passes them on to
    // it unchanged.
    edit->AddItem(new YMenuItem("Cut", new YMessage('CCUT'), 'X'));
    edit->AddItem(new YMenuItem("Copy", new YMessage('COPY'), 'C'));
    edit->AddItem(new YMenuItem("Paste", new YMessage('PSTE'), 'V'));
    edit->AddItem(new YMenuItem("Clear", new YMessage(kClear)));
    edit->AddItem(new YMenuItem("Select All", new YMessage(kSelectAll), 'A'));
    fMenuBar->AddItem(edit);
    auto* fonts = new YMenu("Font");
    fonts->SetRadioMode(true);
    for (int32 i = 0; i < count_font_families(); i++) {
        font_family family;
        if (get_font_family(i, &family) != Y_OK)
            continue;
        auto* item = new YMenuItem(family, new YMessage(kFont));
        // The first mark goes to the plain font's family; radio mode then keeps the marks to one
        // item.
        item->SetMarked(fFontFamily == family);
        fonts->AddItem(item);
    }
    fMenuBar->AddItem(fonts);
    AddChild(fMenuBar);
}

void TKeymapWindow::BuildButtons()
{
    // With the 598-wide window that main.cpp asks for, the box runs from 143 to 595, so w is 452
    // and the buttons take 339 to 389 and 394 to 444. The window must already have its final
    // height, or the box would not end 3 above the bottom edge.
    YRect b = Bounds();
    auto* box = new YBox(YRect(143, b.bottom - 35, b.right - 3, b.bottom - 3), "ButtonBox");
    fSidePanel->AddChild(box);
    float w = box->Bounds().Width(), h = box->Bounds().Height();
    box->AddChild(new YButton(YRect(w - 113, 3, w - 63, h - 6), "Revert", "Revert", new YMessage(kRevert)));
    box->AddChild(new YButton(YRect(w - 58, 3, w - 8, h - 6), "Use", "Use", new YMessage(kUse)));
}

status_t TKeymapWindow::GetUserKeymapFolder(std::string* path)
{
    std::string settings;
    status_t status = find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true);
    if (status != Y_OK)
        return status;
    *path = settings + "/Keymap";
    // mkdir() fails when the folder already exists, which is the usual case, so its result is not
    // looked at; only a failure to find the settings folder is returned.
    mkdir(path->c_str(), 0755);
    return Y_OK;
}

void TKeymapWindow::AddEntry(const std::string& path, YListView* list, std::vector<std::string>* entries)
{
    // The path and the list item are added as a pair, because Select() uses the row number in the
    // list as the index into entries.
    entries->push_back(path);
    // The file name is the fallback label. Without a slash rfind() gives npos, and npos + 1 wraps
    // to 0, which keeps the whole string.
    std::string label = path.substr(path.rfind('/') + 1);
    char name[2048];
    YNode node(path.c_str());
    // One byte is held back for the terminator, so at most 2047 bytes of the attribute are read. A
    // missing, empty or unreadable attribute leaves the file name as the label.
    ssize_t got = node.InitCheck() == Y_OK ? node.ReadAttr("KeymapName", 'CSTR', 0, name, sizeof(name) - 1) : -1;
    if (got > 0) {
        name[got] = '\0';
        label = name;
    }
    list->AddItem(new YStringItem(label.c_str()));
}

void TKeymapWindow::AddDirectory(const std::string& path, YListView* list, std::vector<std::string>* entries)
{
    // A folder that cannot be opened adds no rows and is not reported.
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr)
        return;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        AddEntry(path + "/" + name, list, entries);
    }
    closedir(folder);
}

void TKeymapWindow::BuildLists()
{
    // The items taken out are deleted here; taking the last one first means that no remaining row
    // changes its index.
    for (YListView* list : {fSystemList, fUserList}) {
        while (list->CountItems() > 0)
            delete list->RemoveItem(list->CountItems() - 1);
    }
    fSystemEntries.clear();
    fUserEntries.clear();
    std::string etc;
    if (find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false) == Y_OK)
        AddDirectory(etc + "/Keymap", fSystemList, &fSystemEntries);
    if (!fMapPath.empty()) {
        // Key_map takes row 0 in both the entries and the list, ahead of the files in the user
        // folder; "Use" relies on this when it selects row 0.
        fUserEntries.push_back(fMapPath);
        fUserList->AddItem(new YStringItem("(Current)"));
        // The loaded row is recorded before Select(0), so that a selection message for it is
        // ignored by the window's Select() and does not load the map again.
        fLoadedIndex = 0;
        fLoadedList = fUserList;
        fUserList->Select(0);
    }
    std::string user;
    if (GetUserKeymapFolder(&user) == Y_OK)
        AddDirectory(user, fUserList, &fUserEntries);
}

// A machine whose map was never saved has no Key_map: it is written from
// the map in force, which "(Current)" shows and "Use" writes in place.
bool TKeymapWindow::MakeMapFile(const std::string& path)
{
    key_map* inForce = nullptr;
    char* keys = nullptr;
    get_key_map(&inForce, &keys);
    bool made = false;
    if (inForce != nullptr && keys != nullptr) {
        key_map map;
        KeyBlock block;
        // Without an input stream there are no lines to apply, so the call only turns the map in
        // force into the record and block that key_map_file_bytes() takes.
        parse_key_map_text(nullptr, *inForce, keys, SIZE_MAX, &map, &block, stderr);
        // Whole or not at all (a file cut short would make the display
        // server fall back to the default map), and never over a Key_map
        // that another program wrote meanwhile.
        made = save_file_whole(path, key_map_file_bytes(map, block), 0644, [&path](const std::string&) {
            // lstat() does not follow links, so even a link whose target is gone counts as an
            // existing Key_map.
            struct stat st;
            return lstat(path.c_str(), &st) == 0 ? Y_FILE_EXISTS : Y_OK;
        }) == Y_OK;
    }
    free(inForce);
    free(keys);
    return made;
}

bool TKeymapWindow::ReadMap(const std::string& path)
{
    // The file is read into locals, and fRecord and fBlock change only on success. A file smaller
    // than the header is refused as a short record before the reader is called.
    struct stat info;
    key_map map;
    KeyBlock block;
    size_t lengthBytes = 0;
    ReadResult result = stat(path.c_str(), &info) == 0 && info.st_size >= off_t(kHeaderSize)
        ? read_key_map_file(path.c_str(), kEditorBlockLimit, &map, &block, &lengthBytes)
        : ReadResult::kShortRecord;
    if (result == ReadResult::kOk) {
        fRecord = map;
        fBlock = std::move(block);
        return true;
    }
    if (result == ReadResult::kBlockTooLarge || result == ReadResult::kShortLength) {
        printf("2nd read fail, %ld (%ld/%ld)\n", long(info.st_size) - long(kHeaderSize), long(lengthBytes), 4L);
        fflush(stdout);
    }
    (new YAlert("Bad File!", "This file is either not a keymap file or is corrupt", "Sorry"))->Go();
    return false;
}

void TKeymapWindow::ReadFile(const std::string& path, bool readOnly)
{
    // A map opened for editing must be writable as well as readable, one opened read-only just
    // readable. The early return comes before this method changes any member.
    if (access(path.c_str(), readOnly ? R_OK : R_OK | W_OK) != 0) {
        ShowBusyAlert();
        return;
    }
    fFileOpen = true;
    // "Revert" passes fCurrentFile itself as path, so this can assign the string to itself, which
    // std::string allows.
    fCurrentFile = path;
    fCurrentReadOnly = readOnly;
    bool read = ReadMap(path);
    fKeyboard->fUndoAvailable = false;
    fKeyboard->fReadOnly = readOnly;
    fKeyboard->fModified = false;
    SetItemEnabled(kUndo, false);
    if (read)
        unpack_key_map(fRecord, fBlock, &fMap);
    fKeyboard->SetMap(&fMap);
    fKeyboard->Refresh();
}

bool TKeymapWindow::OpenRef(const entry_ref* ref, bool readOnly)
{
    YPath path(ref);
    if (path.InitCheck() != Y_OK)
        return false;
    // The click that led here has already moved the selection, so a refusal puts it back on the
    // row last loaded.
    if (!AskSaveChanges()) {
        if (fLoadedList != nullptr)
            fLoadedList->Select(fLoadedIndex);
        return false;
    }
    ResetFileState(false);
    ReadFile(path.Path(), readOnly);
    return true;
}

bool TKeymapWindow::WriteMap(const std::string& path)
{
    key_map map;
    KeyBlock block;
    pack_key_map(fMap, &map, &block);
    // Whole or not at all: a save cut short leaves the old map as it was.
    bool written = save_file_whole(path, key_map_file_bytes(map, block)) == Y_OK;
    BuildLists();
    return written;
}

// Forgets the current file, after writing it when write is set. While fFileOpen is false, Save
// shows the save panel instead of writing; ReadFile() and SaveAs() set it again.
void TKeymapWindow::ResetFileState(bool write)
{
    if (fFileOpen) {
        if (write)
            WriteMap(fCurrentFile);
        fFileOpen = false;
    }
    fKeyboard->fModified = false;
    SetItemEnabled(kSave, false);
    fKeyboard->fUndoAvailable = false;
    SetItemEnabled(kUndo, false);
}

// True tells the caller to go on. The alert returns the index of the button: 0 is Cancel, 1 drops
// the edits, and 2 goes on to save them.
bool TKeymapWindow::AskSaveChanges()
{
    if (!fKeyboard->fModified) {
        ResetFileState(false);
        return true;
    }
    UpdateIfNeeded();
    yeb_app->SetCursor(Y_HAND_CURSOR);
    int32 answer = (new YAlert("", "Save changes?", "Cancel", "No", "OK"))->Go();
    // Keys may have gone up or down while the alert was open, so the real keyboard is sampled
    // again at once.
    fKeyboard->Pulse();
    if (answer == 0)
        return false;
    if (answer == 1) {
        ResetFileState(false);
        return true;
    }
    if (fFileOpen) {
        ResetFileState(true);
        return true;
    }
    // Without an open file the name has to come from the save panel, whose answer arrives later as
    // a message. The caller's action is therefore dropped and must be asked for again after the
    // save.
    fSavePanel->Show();
    return false;
}

void TKeymapWindow::ShowBusyAlert()
{
    (new YAlert("", "Sorry: That file is busy right now!", "Bummer"))->Go();
    if (fKeyboard != nullptr)
        fKeyboard->Pulse();
}

void TKeymapWindow::SetItemEnabled(uint32 what, bool enabled)
{
    if (fMenuBar == nullptr)
        return;
    for (int32 i = 0; i < fMenuBar->CountItems(); i++) {
        YMenu* menu = fMenuBar->SubmenuAt(i);
        if (menu == nullptr)
            continue;
        if (YMenuItem* item = menu->FindItem(what))
            item->SetEnabled(enabled);
    }
}

void TKeymapWindow::EditsChanged()
{
    SetItemEnabled(kUndo, true);
    SetItemEnabled(kSave, true);
}

void TKeymapWindow::SaveAs(const entry_ref* folder, const char* name)
{
    YPath path(folder);
    // A slash in the name would lead out of the chosen folder, so it is refused in the same way as
    // a bad folder.
    if (path.InitCheck() != Y_OK || name == nullptr || strchr(name, '/') != nullptr) {
        ShowBusyAlert();
        return;
    }
    std::string target = std::string(path.Path()) + "/" + name;
    if (!WriteMap(target)) {
        // A failed write is no success: the edits stay to be saved again.
        ShowBusyAlert();
        return;
    }
    // The written file becomes the current one and may be edited, even if the map came from a
    // read-only system file; the next Save writes there without a panel.
    fKeyboard->fModified = false;
    SetItemEnabled(kSave, false);
    fFileOpen = true;
    fCurrentFile = target;
    fCurrentReadOnly = false;
    fKeyboard->fReadOnly = false;
}

void TKeymapWindow::Select(bool system)
{
    YListView* list = system ? fSystemList : fUserList;
    YListView* other = system ? fUserList : fSystemList;
    std::vector<std::string>& entries = system ? fSystemEntries : fUserEntries;
    int32 index = list->CurrentSelection();
    // An index below 0 means nothing is selected, as after the DeselectAll() below in the other
    // list. The row already loaded is ignored too, so that putting a selection back does not load
    // the file again.
    if (index < 0 || (list == fLoadedList && index == fLoadedIndex))
        return;
    other->DeselectAll();
    if (size_t(index) >= entries.size()) {
        if (fLoadedList != nullptr)
            fLoadedList->Select(fLoadedIndex);
        return;
    }
    entry_ref ref;
    if (get_ref_for_path(entries[size_t(index)].c_str(), &ref) != Y_OK) {
        if (fLoadedList != nullptr)
            fLoadedList->Select(fLoadedIndex);
        return;
    }
    // System files are opened read-only. The loaded row moves only after OpenRef() returns true,
    // because on Cancel OpenRef() needs the old row to go back to.
    if (OpenRef(&ref, system)) {
        fLoadedIndex = index;
        fLoadedList = list;
    }
}

void TKeymapWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kOpen:
            if (AskSaveChanges())
                fOpenPanel->Show();
            return;
        case kSavePanel: {
            entry_ref folder;
            const char* name = nullptr;
            if (message->FindRef("directory", &folder) == Y_OK && message->FindString("name", &name) == Y_OK)
                SaveAs(&folder, name);
            return;
        }
        case kSave:
            // A read-only map is treated like one without a file: its name has to come from the
            // save panel.
            if (fFileOpen && !fCurrentReadOnly) {
                if (!WriteMap(fCurrentFile)) {
                    ShowBusyAlert();
                    return;
                }
                fKeyboard->fModified = false;
                SetItemEnabled(kSave, false);
            } else {
                fSavePanel->Show();
            }
            return;
        case kSaveAs:
            fSavePanel->Show();
            return;
        case kUse: {
            // Key_map is written in place: an existing file, not created.
            if (fMapPath.empty() || access(fMapPath.c_str(), W_OK) != 0 || !WriteMap(fMapPath)) {
                ShowBusyAlert();
                return;
            }
            fKeyboard->fModified = false;
            fSystemList->DeselectAll();
            fUserList->Select(0);
            // Comes after the write, since Key_map must hold the edited map before the map in
            // force is restored.
            _restore_key_map_();
            return;
        }
        case kQuit:
            PostMessage(Y_QUIT_REQUESTED);
            return;
        case kUndo:
            fKeyboard->Undo();
            return;
        case kClear:
            fKeyboard->TestArea()->Clear();
            return;
        case kSelectAll:
            fKeyboard->TestArea()->SelectAll();
            return;
        case kFont: {
            YMenuItem* source = nullptr;
            // source stays null when the message carries no such pointer, and the choice is then
            // ignored.
            message->FindPointer("source", reinterpret_cast<void**>(&source));
            if (source != nullptr && fFontFamily != source->Label()) {
                fFontFamily = source->Label();
                fKeyboard->Refresh();
            }
            return;
        }
        case kRevert:
            // Reads the file again without asking, so unsaved edits are dropped.
            if (fFileOpen)
                ReadFile(fCurrentFile, fCurrentReadOnly);
            return;
        case kSystemSelected:
        case kUserSelected:
            Select(message->what == kSystemSelected);
            return;
        case 'CCUT':
        case 'COPY':
        case 'PSTE':
            fKeyboard->TestArea()->MessageReceived(message);
            return;
    }
    YWindow::MessageReceived(message);
}

bool TKeymapWindow::QuitRequested()
{
    if (!AskSaveChanges())
        return false;
    std::string folder;
    if (find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        // Whole or not at all: a quit cut short keeps the old place.
        float corner[2] = {Frame().left, Frame().top};
        // The file holds eight bytes: the left and then the top edge as floats in the machine's
        // own byte order.
        save_file_whole(folder + "/Keymap_Data", std::string_view(reinterpret_cast<char*>(corner), sizeof(corner)),
            0777);
    }
    // The panels go only after the quit is agreed, since after a Cancel the window still needs
    // them.
    delete fOpenPanel;
    delete fSavePanel;
    fOpenPanel = fSavePanel = nullptr;
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

void TKeymapWindow::WindowActivated(bool active)
{
    if (!active)
        yeb_app->SetCursor(Y_HAND_CURSOR);
}
