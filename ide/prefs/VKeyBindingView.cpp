/*
 * Runs the key bindings panel on a private copy of the bindings. SetData fills two managers from
 * one message: fEdited takes the user's changes, while fSaved is the state that Commit overwrites
 * and Revert restores. ValueChanged compares the two to set the dirty state. The list rows hold
 * their own copies of the keys, so after a bulk change to fEdited UpdateValues must run to refresh
 * them. Opening a row posts 'SBin', which is passed on to the binding window; 'UBin' brings the
 * chosen keys back, and they go through a conflict check and the row into fEdited.
 */
#include "VKeyBindingView.h"

#include "KeyCaps.h"
#include "PanelParts.h"
#include "VBindingWindow.h"

#include "Alert.h"
#include "Box.h"
#include "Button.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FilePanel.h"
#include "Font.h"
#include "Node.h"
#include "NodeInfo.h"
#include "ScrollView.h"
#include "TextControl.h"
#include "TextView.h"
#include "Window.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SaveFile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Export puts this type on the file and Import refuses a file whose type is not exactly this
// string, so changing it shuts out files exported before.
const char* kKeyBindingsType = "application/x-zq-keybindings";
// A key-binding file is small; a larger one is not read.
const off_t kMaxKeyBindingFile = 1 << 20;

// The bytes are copied out because the stream and its buffer end with this function. ValueChanged
// compares two such results, and messages carry them.
std::vector<char> Native(const VKeyBindingManager& manager)
{
    YMallocIO stream;
    manager.Flatten(&stream);
    const char* bytes = static_cast<const char*>(stream.Buffer());
    return std::vector<char>(bytes, bytes + stream.BufferLength());
}

std::string CommandName(int32 command)
{
    KeyCommandRecord record{};
    if (!VKeyBindingManager::GetCommandInfo(command, &record))
        return std::string();
    // Ends the fixed 96-byte array at its last byte, so building the string cannot run past it
    // even when a name fills the array.
    record.name[sizeof record.name - 1] = '\0';
    return record.name;
}

}  // namespace

// ---- rows ----

void ListRowData::Draw(YView* view, YRect, const VKeyBindingManager*)
{
    view->DrawString(name.c_str());
}

// The plain font is put back so that whatever the view draws next is not bold.
void GroupRowData::Draw(YView* view, YRect, const VKeyBindingManager*)
{
    view->SetFont(yeb_bold_font);
    view->DrawString(name.c_str());
    view->SetFont(yeb_plain_font);
}

// The name needs no manager but the key columns do, so without one the row shows its name alone.
// Both keys are right aligned, the primary in the column ending at x 200 and the alternate in the
// one ending at x 300.
void BindingRowData::Draw(YView* view, YRect frame, const VKeyBindingManager* manager)
{
    view->SetFont(yeb_plain_font);
    view->DrawString(name.c_str());
    if (manager == nullptr)
        return;
    view->SetFont(yeb_bold_font);
    YRect primary(150, frame.top, 200, frame.bottom);
    DrawKey(view, &primary, info.primary, *manager, KeyCapAlignment::Right);
    YRect alternate(200, frame.top, 300, frame.bottom);
    DrawKey(view, &alternate, info.alternate, *manager, KeyCapAlignment::Right);
    view->SetFont(yeb_plain_font);
}

// Changes the row and the manager together: drawing reads the row's copy, while saving and
// exporting read the manager.
void BindingRowData::SetBinding(const KeyBindingInfo& binding, VKeyBindingManager* manager)
{
    info = binding;
    manager->SetBinding(context, info);
}

void PrefixRowData::Draw(YView* view, YRect frame, const VKeyBindingManager*)
{
    view->SetFont(yeb_plain_font);
    view->DrawString(name.c_str());
    view->SetFont(yeb_bold_font);
    DrawKeyCaps(view, YRect(150, frame.top, 200, frame.bottom), info.primary, KeyCapAlignment::Right);
    view->SetFont(yeb_plain_font);
}

// InvokeLine uses primary.prefix to carry the index of the prefix key to the binding window. The
// field is cleared before the key is stored, and the index is taken from the row instead.
void PrefixRowData::SetBinding(const KeyBindingInfo& binding, VKeyBindingManager* manager)
{
    info = binding;
    info.primary.prefix = 0;
    manager->SetPrefixKey(prefixIndex, info.primary);
}

// ---- the list ----

VKeyBindingsListView::VKeyBindingsListView(YRect frame, const char* name, VKeyBindingView* owner)
    : VTriangleListView(frame, name), fOwner(owner)
{
}

// Items are held as untyped pointers. The virtual destructor of ListRowData lets this one delete
// free any of the row types.
void VKeyBindingsListView::DeleteItem(void* item)
{
    delete static_cast<ListRowData*>(item);
}

// Goes from the last item to the first, so a removal does not shift the items still to visit. The
// pointer is fetched before RemoveItems, because afterwards the index no longer leads to it.
void VKeyBindingsListView::DeleteRows()
{
    for (int32 i = CountAllItems() - 1; i >= 0; i--) {
        void* item = ItemAt(i);
        RemoveItems(i, 1);
        DeleteItem(item);
    }
}

std::string VKeyBindingsListView::LineText(void* item) const
{
    auto* row = static_cast<ListRowData*>(item);
    return row != nullptr ? row->name : std::string();
}

// Adds a group row and then its command rows for each group, until GetCommandGroup reports no
// more. Group 7 holds the prefix keys, group 6 is looked up in the text editor context 2, and the
// others in the global context 1. The manager must be set beforehand, or the rows start without
// keys.
void VKeyBindingsListView::BuildRows()
{
    KeyCommandGroup group;
    for (int32 g = 0; VKeyBindingManager::GetCommandGroup(g, &group); g++) {
        const int32 groupLine = CountLines();
        InsertGroup(groupLine, new GroupRowData(group.name));
        if (g == 7)
            fFirstPrefixItem = CountAllItems();
        for (int32 j = 0; j < group.count; j++) {
            const KeyCommandRecord& command = group.commands[j];
            KeyBindingInfo info{};
            info.command = command.command;
            if (g == 7) {
                // Prefix keys are numbered from 1, so the row with j = 0 shows prefix key 1, the
                // quote key.
                if (fManager != nullptr)
                    fManager->GetPrefixKey(j + 1, &info.primary);
                InsertItem(CountAllItems(), new PrefixRowData(command.name, info, j + 1));
            } else {
                const int32 context = g == 6 ? 2 : 1;
                if (fManager == nullptr || !fManager->GetBinding(context, command.command, &info)) {
                    // A command without a stored binding shows empty keys but must keep its
                    // number, which is what a later SetBinding stores the new keys under.
                    info = KeyBindingInfo{};
                    info.command = command.command;
                }
                InsertItem(CountAllItems(), new BindingRowData(command.name, info, context));
            }
        }
        // The group row sits just before its commands: with 12 items so far and a group of 5, it
        // is item 12 - 5 - 1 = 6. Collapse takes a line, and lines no longer match item indexes
        // once earlier groups are closed, hence the conversion.
        Collapse(LineOfItem(CountAllItems() - group.count - 1));
    }
}

// Reloads the keys into the existing rows instead of building new ones, so item indexes such as
// fCurrentItem stay valid. Rows in closed groups are refreshed too, as the loop goes over items
// and not lines.
void VKeyBindingsListView::RefreshRows(VKeyBindingManager* manager)
{
    fManager = manager;
    for (int32 i = 0; i < CountAllItems(); i++) {
        auto* row = dynamic_cast<BindingRowData*>(static_cast<ListRowData*>(ItemAt(i)));
        if (row == nullptr)
            continue;
        // A PrefixRowData is also a BindingRowData, so this test must come before the general
        // case; otherwise a prefix row would be looked up as an ordinary command.
        if (auto* prefix = dynamic_cast<PrefixRowData*>(row)) {
            KeyBinding key{};
            manager->GetPrefixKey(prefix->prefixIndex, &key);
            prefix->info.primary = key;
            prefix->info.alternate = KeyBinding{};
            continue;
        }
        // Kept aside because the reset below wipes the whole record, the command number included.
        const int32 command = row->info.command;
        if (!manager->GetBinding(row->context, command, &row->info)) {
            row->info = KeyBindingInfo{};
            row->info.command = command;
        }
    }
    Invalidate();
}

// Turns the line into an item index and posts the row's keys to the panel. A group row fails the
// cast and opens nothing. fCurrentItem remembers the opened row, since BindingChanged relies on it
// when the new keys arrive.
void VKeyBindingsListView::InvokeLine(int32 index)
{
    const int32 itemIndex = ItemIndexOfLine(index);
    auto* row = dynamic_cast<BindingRowData*>(static_cast<ListRowData*>(ItemAt(itemIndex)));
    if (row == nullptr || fOwner == nullptr || fOwner->Looper() == nullptr)
        return;
    KeyBindingInfo info = row->info;
    YMessage open('SBin');
    const bool prefix = dynamic_cast<PrefixRowData*>(row) != nullptr;
    if (prefix)
        info.primary.prefix = int16(static_cast<PrefixRowData*>(row)->prefixIndex);
    open.AddData("BindInfo", 'BInf', &info, sizeof info);
    open.AddString("Name", row->name.c_str());
    open.AddInt32("BindContext", row->context);
    if (prefix)
        open.AddBool("Prefix", true);
    fCurrentItem = itemIndex;
    fOwner->Looper()->PostMessage(&open, fOwner);
}

void VKeyBindingsListView::DrawLine(void* item, YRect frame)
{
    VTriangleListView::DrawLine(item, frame);
    if (auto* row = static_cast<ListRowData*>(item))
        row->Draw(this, frame, fManager);
}

// Applies the keys to the row opened last, not to one searched for by context or command, so
// fCurrentItem must still name that row.
void VKeyBindingsListView::BindingChanged(int32, const KeyBindingInfo& info, VKeyBindingManager* manager)
{
    auto* row = dynamic_cast<BindingRowData*>(static_cast<ListRowData*>(ItemAt(fCurrentItem)));
    if (row == nullptr)
        return;
    row->SetBinding(info, manager);
    const int32 line = LineOfItem(fCurrentItem);
    if (line >= 0)
        InvalidateLine(line);
}

// ---- the panel ----

VKeyBindingView::VKeyBindingView(YWindow* window, YRect frame)
    : VPreferencesView(window, frame, "keybindingview", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW)
{
}

// The binding window and the file panels hold on to this view as their target, so they go first.
// The rows are freed here while the list view, from which DeleteRows reads them, still exists.
VKeyBindingView::~VKeyBindingView()
{
    CloseBindingWindow();
    DeletePanels();
    if (fList != nullptr)
        fList->DeleteRows();
}

void VKeyBindingView::AttachedToWindow()
{
    VPreferencesView::AttachedToWindow();
    // The controls are built once; attaching the view again must not add a second set.
    if (fList != nullptr)
        return;
    const YRect bounds = Bounds();
    YBox* box = AddPanelBox(this, "bindingsbox", "Key Bindings", YRect(0, 0, bounds.right, 240));
    const YRect focus(8, 18, bounds.right - 8, 232);
    auto* focusBox = new VFocusBox(focus, "focus", Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW);
    Paint(focusBox);
    box->AddChild(focusBox);
    YRect listFrame = focus.OffsetToCopy(3, 3);
    // Leaves a 3 pixel margin on each side and 14 pixels for the vertical scroll bar. With
    // bounds.right at 400 the focus box is 384 wide, so the list runs from 3 to 3 + 384 - 20 =
    // 367.
    listFrame.right = listFrame.left + focus.Width() - 6 - 14;
    listFrame.bottom = listFrame.top + focus.Height() - 6;
    fList = new VKeyBindingsListView(listFrame, "listview", this);
    fList->SetTarget(this);
    focusBox->AddChild(new YScrollView("frame", fList, Y_FOLLOW_ALL, 0, false, true, Y_PLAIN_BORDER));
    fList->SetFocusBox(focusBox);
    fList->SetLineHeight(0);

    fTimeout = new YTextControl(YRect(8, 248, 170, 264), "tc1", "Prefix Key Timeout:", "", new YMessage('TXCh'));
    fTimeout->SetModificationMessage(new YMessage('TXCh'));
    fTimeout->SetDivider(115);
    Paint(fTimeout);
    AddChild(fTimeout);
    fTimeout->SetTarget(this);
    AllowDigitsOnly(fTimeout->TextView(), 3);
    fTimeout->TextView()->SetTabWidth(fTimeout->TextView()->StringWidth("M"));
    auto* import = new YButton(YRect(230, 246, 310, 266), "import", "Import...", new YMessage(13000));
    auto* exportButton = new YButton(YRect(315, 246, 395, 266), "export", "Export...", new YMessage(13001));
    for (YButton* button : {import, exportButton}) {
        AddChild(button);
        button->SetTarget(this);
    }
    // BuildRows asks the manager for each row's keys, so it is set first. Before SetData has
    // delivered a private copy, the bindings in force are shown; they are not edited, because
    // OpenBinding and BindingApplied do nothing without fEdited.
    fList->SetManager(fEdited != nullptr ? fEdited.get() : VKeyBindingManager::Current());
    fList->BuildRows();
    if (fEdited != nullptr)
        fList->SetManager(fEdited.get());
    UpdateValues();
}

// A request, or a panel without data, sends a four-byte zero in place of bindings. SetData ignores
// anything of that size, so the placeholder cannot replace real bindings.
void VKeyBindingView::GetData(YMessage* message, bool request)
{
    if (request || fEdited == nullptr) {
        const int32 none = 0;
        message->AddData("KBind", kPrefsType, &none, sizeof none);
        return;
    }
    const std::vector<char> bytes = Native(*fEdited);
    message->AddData("KBind", kPrefsType, bytes.data(), ssize_t(bytes.size()), false);
}

void VKeyBindingView::SetData(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData("KBind", kPrefsType, &data, &size) != Y_OK || size <= 4)
        return;
    if (fEdited == nullptr) {
        // Reading moves a stream's position, so each manager gets its own stream over the same
        // bytes. Form 1 selects the native form, and false keeps these private copies from
        // becoming the bindings in force.
        YMemoryIO first(data, size_t(size));
        fEdited = std::make_unique<VKeyBindingManager>(&first, 1, false);
        YMemoryIO second(data, size_t(size));
        fSaved = std::make_unique<VKeyBindingManager>(&second, 1, false);
    } else {
        YMemoryIO first(data, size_t(size));
        YMemoryIO second(data, size_t(size));
        // A stream that does not read keeps both copies as they were.
        if (fEdited->Unflatten(&first) != Y_OK)
            return;
        fSaved->Unflatten(&second);
    }
    if (fList != nullptr)
        fList->SetManager(fEdited.get());
    UpdateValues();
}

void VKeyBindingView::Commit()
{
    if (fEdited != nullptr && fSaved != nullptr)
        *fSaved = *fEdited;
    SetDirty(false);
}

// Copies the saved state back into the same fEdited object, so the list's manager pointer stays
// valid. The rows are then reloaded, and ValueChanged finds both copies equal.
void VKeyBindingView::Revert()
{
    if (fEdited == nullptr || fSaved == nullptr)
        return;
    *fEdited = *fSaved;
    if (fList != nullptr)
        fList->Invalidate();
    UpdateValues();
    ValueChanged();
}

void VKeyBindingView::FactorySettings()
{
    if (fEdited == nullptr)
        return;
    YMallocIO factory;
    VKeyBindingManager::FlattenDefaults(&factory);
    // Writing leaves the position at the end of the stream; without going back to the start,
    // Unflatten would find nothing to read.
    factory.Seek(0, SEEK_SET);
    fEdited->Unflatten(&factory);
    if (fList != nullptr)
        fList->Invalidate();
    UpdateValues();
    ValueChanged();
}

// Compares the flattened bytes instead of keeping a flag, so the panel counts as unchanged again
// as soon as both copies hold the same data. Before SetData there is nothing to compare and the
// panel is unchanged.
void VKeyBindingView::ValueChanged()
{
    const bool changed = fEdited != nullptr && fSaved != nullptr && Native(*fEdited) != Native(*fSaved);
    DirtyStateIs(changed);
}

void VKeyBindingView::UpdateValues()
{
    if (fList == nullptr || fEdited == nullptr)
        return;
    fList->RefreshRows(fEdited.get());
    // The timeout is held in microseconds and shown in sixtieths of a second: 1500000 * 60 /
    // 1000000 = 90.
    const int32 ticks = int32(fEdited->PrefixTimeout() * 60 / 1000000);
    // The text is replaced only when it differs, which leaves the field alone while it is already
    // right. An empty field also parses as 0, so it needs its own test to show a timeout of 0.
    if (std::strtol(fTimeout->Text(), nullptr, 10) != ticks || fTimeout->Text()[0] == '\0')
        fTimeout->SetText(std::to_string(ticks).c_str());
}

void VKeyBindingView::WillHide()
{
    CloseBindingWindow();
    DeletePanels();
}

// Quit is called with the window locked. The pointer is cleared in either case, so the next
// OpenBinding makes a new window.
void VKeyBindingView::CloseBindingWindow()
{
    if (fBindingWindow == nullptr)
        return;
    if (fBindingWindow->Lock())
        fBindingWindow->Quit();
    fBindingWindow = nullptr;
}

// Deleting a null pointer does nothing, so this may run more than once, as it does on hiding and
// again on destruction. The next import or export makes a new panel.
void VKeyBindingView::DeletePanels()
{
    delete fImportPanel;
    fImportPanel = nullptr;
    delete fExportPanel;
    fExportPanel = nullptr;
}

// Reuses the binding window if there is one, showing and activating it under its lock. The row's
// message is then posted on with the current bindings added, so unsaved changes are taken into
// account there.
void VKeyBindingView::OpenBinding(YMessage* message)
{
    if (fEdited == nullptr)
        return;
    if (fBindingWindow == nullptr) {
        fBindingWindow = new VBindingWindow(this);
        fBindingWindow->Show();
    } else if (fBindingWindow->Lock()) {
        if (fBindingWindow->IsHidden())
            fBindingWindow->Show();
        fBindingWindow->Activate(true);
        fBindingWindow->Unlock();
    }
    // The window's key views read a copy of the bindings, never ours.
    YMessage copy(*message);
    const std::vector<char> bytes = Native(*fEdited);
    copy.AddData("Bindings", 'KBnd', bytes.data(), ssize_t(bytes.size()), false);
    fBindingWindow->PostMessage(&copy);
}

// Drops a message whose record is missing or not exactly the size of KeyBindingInfo, because the
// bytes are copied straight into the struct.
void VKeyBindingView::BindingApplied(YMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    int32 context = 0;
    if (fEdited == nullptr || message->FindData("BindInfo", 'BInf', &data, &size) != Y_OK
        || size != ssize_t(sizeof(KeyBindingInfo)) || message->FindInt32("BindContext", &context) != Y_OK)
        return;
    KeyBindingInfo info;
    std::memcpy(&info, data, sizeof info);
    int32 other = 0;
    const bool prefixRow = info.primary.prefix == 0
        && dynamic_cast<PrefixRowData*>(static_cast<ListRowData*>(fList->ItemAt(fList->CurrentItem()))) != nullptr;
    // A conflict with the command itself, or one reported with command 0, does not stop the
    // change. For any other command the alert is shown and nothing is stored, so the row keeps its
    // old keys.
    if (fEdited->FindConflict(context, info, &other) && other != 0 && other != info.command) {
        const std::string mine = prefixRow
            ? static_cast<ListRowData*>(fList->ItemAt(fList->CurrentItem()))->name
            : CommandName(info.command);
        const std::string text = "Couldn't assign a binding to \u201c" + mine
            + "\u201d because the binding you entered is already assigned to the command \u201c" + CommandName(other)
            + "\u201d.";
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
        return;
    }
    fList->BindingChanged(context, info, fEdited.get());
    ValueChanged();
}

// Loads a file into fEdited alone, so the import shows as an unsaved change that Revert can undo.
// Type, size and a complete read are checked before parsing, and each failure returns false with
// the bindings as they were.
bool VKeyBindingView::Import(const entry_ref& ref)
{
    if (fEdited == nullptr)
        return false;
    // Read only: the file is never changed by an import.
    YFile file(&ref, Y_READ_ONLY);
    if (file.InitCheck() != Y_OK)
        return false;
    char type[256] = "";
    YNodeInfo info(&file);
    if (info.GetType(type) != Y_OK || std::strcmp(type, kKeyBindingsType) != 0)
        return false;
    off_t size = 0;
    if (file.GetSize(&size) != Y_OK || size <= 0 || size > kMaxKeyBindingFile)
        return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (file.ReadAt(0, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
        return false;
    YMemoryIO stream(bytes.data(), bytes.size());
    // The bounded reader refuses a file whose counts do not fit its bytes.
    if (fEdited->UnflattenBigEndian(&stream) != Y_OK)
        return false;
    UpdateValues();
    ValueChanged();
    return true;
}

// Writes the edited bindings, saved or not, in the big-endian form that Import reads. A name with
// a slash is refused because it would lead out of the chosen directory.
bool VKeyBindingView::Export(const entry_ref& directory, const char* name)
{
    if (fEdited == nullptr || name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr)
        return false;
    YDirectory folder(&directory);
    YEntry entry;
    if (folder.InitCheck() != Y_OK || entry.SetTo(&folder, name) != Y_OK)
        return false;
    YMallocIO stream;
    fEdited->FlattenBigEndian(&stream);
    // Written whole or not at all: an export that the disk cannot take
    // leaves a file it was to replace as it was.
    const std::string_view bytes(static_cast<const char*>(stream.Buffer()), stream.BufferLength());
    // The callback sets the file type on the temporary file and returns the status to the save.
    // The type matters because Import refuses a file without it.
    return save_file_whole(entry.HostPath(), bytes, 0644, [](const std::string& temporary) {
        YNode node(temporary.c_str());
        YNodeInfo info(&node);
        return info.InitCheck() == Y_OK ? info.SetType(kKeyBindingsType) : info.InitCheck();
    }) == Y_OK;
}

void VKeyBindingView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'SBin':
        OpenBinding(message);
        return;
    case 'UBin':
        BindingApplied(message);
        return;
    case 'BWCo':
        CloseBindingWindow();
        return;
    case 'TXCh':
        if (fEdited != nullptr) {
            // Runs on each change of the text: "90" becomes 90 * 1000000 / 60 = 1500000
            // microseconds, and an empty field becomes 0.
            fEdited->SetPrefixTimeout(bigtime_t(std::strtol(fTimeout->Text(), nullptr, 10)) * 1000000 / 60);
            ValueChanged();
        }
        return;
    case 13000:
        // The panel is made on first use and kept until the view hides. Its answer comes back to
        // this view as Y_REFS_RECEIVED, while the export panel answers with Y_SAVE_REQUESTED.
        if (fImportPanel == nullptr) {
            YMessenger self(this);
            fImportPanel = new YFilePanel(Y_OPEN_PANEL, &self, nullptr, 0, true, nullptr, nullptr, false, true);
            if (YWindow* window = fImportPanel->Window(); window != nullptr && window->Lock()) {
                window->SetTitle("Import Key Bindings");
                window->Unlock();
            }
        }
        fImportPanel->Show();
        return;
    case 13001:
        if (fExportPanel == nullptr) {
            YMessenger self(this);
            fExportPanel = new YFilePanel(Y_SAVE_PANEL, &self, nullptr, 0, false, nullptr, nullptr, false, true);
            fExportPanel->SetSaveText("Tavik Key Bindings");
            if (YWindow* window = fExportPanel->Window(); window != nullptr && window->Lock()) {
                window->SetTitle("Export Key Bindings");
                window->Unlock();
            }
        }
        fExportPanel->Show();
        return;
    case Y_REFS_RECEIVED: {
        entry_ref ref;
        if (message->FindRef("refs", &ref) == Y_OK)
            Import(ref);
        return;
    }
    case Y_SAVE_REQUESTED: {
        entry_ref directory;
        const char* name = nullptr;
        if (message->FindRef("directory", &directory) != Y_OK || message->FindString("name", &name) != Y_OK)
            return;
        if (!Export(directory, name)) {
            const std::string text = std::string("The key bindings could not be exported to \u201c") + name + "\u201d.";
            (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
        }
        return;
    }
    default:
        VPreferencesView::MessageReceived(message);
    }
}
