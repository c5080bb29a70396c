/*
 * Lists the "network." files of the common settings folder in three modal windows that save, load
 * or delete one by name. Each constructor reads the names once through ListBackups and shows them
 * in a list view; buttons, double clicks and keys then act on the selected line. The view and the
 * StringList hold the same item objects in the same order, so an index is good for both, and the
 * view has to let an item go before the StringList deletes it. Saving goes through the model under
 * the owner's lock, restoring through the main window, and deleting removes the file directly.
 */
#include "BackupWindows.h"

#include "NKeyFilter.h"
#include "NWidgets.h"
#include "NWindow.h"
#include "NetCommands.h"
#include "NetSettings.h"

#include "ground/FindDirectory.h"

#include "Alert.h"
#include "ScrollView.h"
#include "YMessage.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

const YRect kBackupFrame(150, 100, 470, 280);
const YRect kListFrame(150, 100, 470, 250);
const YRect kList(10, 10, 300, 100);
const YRect kLeftButton(110, 120, 190, 140);
const YRect kRightButton(220, 120, 300, 140);
const YRect kNameFrame(10, 110, 300, 140);
const YRect kBackupCancelFrame(110, 150, 190, 170);
const YRect kBackupButtonFrame(220, 150, 300, 170);
const char kPrefix[] = "network.";
// The characters of kPrefix without its closing zero. DeleteSelected spells the prefix out again,
// so a change has to reach all three places.
const size_t kPrefixLength = 8;

// The list in its scroll view on the background, filled with the names,
// the first line selected and focused.
void AddList(YWindow* window, YView* background, YListView* list, StringList* names)
{
    // Null names leave the list empty. The view gets the same item pointers, not copies, which is
    // why Release must run before the window goes.
    if (names != nullptr) {
        for (int32 i = 0; i < names->CountItems(); i++)
            list->AddItem(static_cast<YListItem*>(names->ItemAt(i)));
    }
    list->SetInvocationMessage(new YMessage(kBackupInvoked));
    // RListView sends its selection notice to this target too, so both kinds of message arrive in
    // the window's MessageReceived.
    list->SetTarget(window);
    background->AddChild(new YScrollView("scroll", list, Y_FOLLOW_ALL_SIDES, 0, false, true, Y_FANCY_BORDER));
}

void FocusFirst(YListView* list)
{
    list->Select(0);
    list->MakeFocus(true);
}

YListView* NewList()
{
    return new YListView(kList, "", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS);
}

// The filter sees a key before the focused view does. With deleteKey set, onDelete must hold a
// function, since calling an empty one throws.
void EscapeQuits(YWindow* window, bool deleteKey, const std::function<void()>& onDelete = nullptr)
{
    window->AddCommonFilter(new NKeyFilter([window, deleteKey, onDelete](YMessage* message) {
        int byte = KeyByte(message);
        if (byte == kEscapeByte)
            window->PostMessage(Y_QUIT_REQUESTED);
        else if (deleteKey && byte == kDeleteByte)
            onDelete();
        // The key goes on to the focused view even when it was acted on here, so typing and list
        // navigation keep working.
        return Y_DISPATCH_MESSAGE;
    }));
}

void Alert(const char* title, const char* text)
{
    (new YAlert(title, text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go();
}

// The list drops the shared items before the window (and the names) go.
void Release(YListView* list, StringList* names)
{
    // The window destructors call this while the views still exist; the YWindow destructor, which
    // takes the views down, runs after them.
    if (list != nullptr)
        list->MakeEmpty();
    delete names;
}

}   // namespace

// The caller owns the result. A folder that is found but cannot be opened gives an empty list
// rather than null, and the names keep the order the folder yields them in, unsorted.
StringList* ListBackups()
{
    char folder[1024];
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, folder, sizeof folder, false) != Y_OK)
        return nullptr;
    auto* names = new StringList;
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return names;
    while (dirent* entry = readdir(dir)) {
        // Only the part after the prefix is kept: "network.home" becomes "home", while a file
        // named "network" lacks the dot and is passed over.
        if (strncmp(entry->d_name, kPrefix, kPrefixLength) == 0)
            names->Add(entry->d_name + kPrefixLength);
    }
    closedir(dir);
    return names;
}

RListView::RListView(YRect frame)
    : YListView(frame, "", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
          Y_WILL_DRAW | Y_NAVIGABLE | Y_FRAME_EVENTS)
{
}

RListView::~RListView()
{
    delete fSelectionMessage;
}

// Takes over the message: it is deleted when another replaces it or the list dies. Null turns the
// notice off.
void RListView::SetSelectionNotice(YMessage* message)
{
    delete fSelectionMessage;
    fSelectionMessage = message;
}

// Calls the target directly instead of posting, so the notice has been handled by the time Select
// or DeselectAll returns. The message stays the list's own and serves again next time.
void RListView::SelectionChanged()
{
    YListView::SelectionChanged();
    YHandler* target = Target();
    if (fSelectionMessage != nullptr && target != nullptr)
        target->MessageReceived(fSelectionMessage);
}

// Keeps both pointers without owning them, so the model and the owner must outlive this window.
BackupWindow::BackupWindow(NetSettings* model, YWindow* owner)
    : YWindow(kBackupFrame, "Backup...", Y_MODAL_WINDOW, NET_DIALOG_FLAGS),
      fModel(model),
      fOwner(owner)
{
    fNames = ListBackups();
    auto* background = new NBackground(Bounds());
    fList = new RListView(kList);
    fName = new NTextControl(kNameFrame, "Backup to", new YMessage(kBackupNameEntered), 0.2f);
    fName->SetModificationMessage(new YMessage(kBackupNameModified));
    auto* cancel = new NButton(kBackupCancelFrame, "Cancel", new YMessage(kBackupCancel));
    auto* backup = new NButton(kBackupButtonFrame, "Backup", new YMessage(kBackupButton));

    Lock();
    AddChild(background);
    AddList(this, background, fList, fNames);
    background->AddChild(fName);
    background->AddChild(cancel);
    background->AddChild(backup);
    SetDefaultButton(backup);
    // Offers the first backup's name, matching the line FocusFirst selects below.
    if (fNames != nullptr && fNames->CountItems() > 0)
        fName->SetText(fNames->TextAt(0));
    FocusFirst(fList);
    // Set only after the first line was selected, so that first selection sends no notice; the
    // field has already been filled above.
    fList->SetSelectionNotice(new YMessage(kBackupSelected));
    EscapeQuits(this, false);
    Unlock();
}

BackupWindow::~BackupWindow()
{
    Release(fList, fNames);
}

// The typed name wins; the selected line counts only when the field is empty. Each refusal shows
// an alert and returns false, which keeps the window open for another try.
bool BackupWindow::MakeBackup()
{
    std::string name = fName->Text();
    if (name.empty()) {
        int32 selected = fList->CurrentSelection();
        if (selected >= 0 && fNames != nullptr)
            name = fNames->TextAt(selected);
    }
    // A name is a file name beside the settings file, nothing else.
    if (name.empty()) {
        Alert("", "Please type a name for the backup.");
        return false;
    }
    // The name is joined to "network.", so "a/b" would point into a folder "network.a" instead of
    // naming a file beside the settings.
    if (name.find('/') != std::string::npos) {
        Alert("", "A backup name cannot hold \"/\".");
        return false;
    }
    int32 saved = 0;
    // The model is shared with the main window's thread, hence the lock. If it cannot be had,
    // saved stays 0 and the failure alert below appears.
    if (fOwner->Lock()) {
        saved = fModel->SaveBackup(name.c_str());
        fOwner->Unlock();
    }
    if (!saved) {
        (new YAlert("Save failed", "Unable to save file", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL,
             Y_WARNING_ALERT))->Go();
        return false;
    }
    return true;
}

void BackupWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kBackupInvoked:
    case kBackupButton:
        if (MakeBackup())
            PostMessage(Y_QUIT_REQUESTED);
        break;
    case kBackupNameEntered:
        // Enter in the field also presses the default button "Backup",
        // which makes the backup once.
        break;
    case kBackupCancel:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    case kBackupSelected: {
        int32 selected = fList->CurrentSelection();
        // Deselecting also sends this notice, with a selection of -1; the check then leaves the
        // typed name alone.
        if (selected >= 0 && fNames != nullptr)
            fName->SetText(fNames->TextAt(selected));
        break;
    }
    case kBackupNameModified:
        // A name being typed no longer stands for the selected line. The call comes back into this
        // method as kBackupSelected before it returns.
        fList->DeselectAll();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

RestoreWindow::RestoreWindow(NWindow* owner)
    : YWindow(kListFrame, "Restore...", Y_MODAL_WINDOW, NET_DIALOG_FLAGS),
      fOwner(owner)
{
    fNames = ListBackups();
    auto* background = new NBackground(Bounds());
    fList = NewList();
    auto* cancel = new NButton(kLeftButton, "Cancel", new YMessage(kBackupCancel));
    auto* restore = new NButton(kRightButton, "Restore", new YMessage(kBackupButton));
    Lock();
    AddChild(background);
    AddList(this, background, fList, fNames);
    background->AddChild(cancel);
    background->AddChild(restore);
    SetDefaultButton(restore);
    FocusFirst(fList);
    EscapeQuits(this, false);
    Unlock();
}

RestoreWindow::~RestoreWindow()
{
    Release(fList, fNames);
}

void RestoreWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kBackupInvoked:
    case kBackupButton: {
        int32 selected = fList->CurrentSelection();
        if (selected >= 0 && fNames != nullptr) {
            std::string name = fNames->TextAt(selected);
            fOwner->RestoreConfiguration(name.c_str());
        }
        // Unlike the backup window, this one closes in every case, even with nothing selected.
        PostMessage(Y_QUIT_REQUESTED);
        break;
    }
    case kBackupCancel:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

DeleteWindow::DeleteWindow()
    : YWindow(kListFrame, "Delete...", Y_MODAL_WINDOW, NET_DIALOG_FLAGS)
{
    fNames = ListBackups();
    auto* background = new NBackground(Bounds());
    fList = NewList();
    auto* done = new NButton(kLeftButton, "Done", new YMessage(kDeleteDone));
    auto* remove = new NButton(kRightButton, "Delete", new YMessage(kDeleteButton));
    Lock();
    AddChild(background);
    AddList(this, background, fList, fNames);
    background->AddChild(done);
    background->AddChild(remove);
    // No default button is set here, so Enter is not tied to Delete.
    FocusFirst(fList);
    EscapeQuits(this, true, [this] { DeleteSelected(); });
    Unlock();
}

DeleteWindow::~DeleteWindow()
{
    Release(fList, fNames);
}

// The file goes first and the line after it: if unlink fails, the list still shows the backup that
// is still there. With no selection nothing happens.
void DeleteWindow::DeleteSelected()
{
    char folder[1024];
    if (fNames == nullptr || find_directory(Y_COMMON_SETTINGS_DIRECTORY, folder, sizeof folder, false) != Y_OK)
        return;
    int32 count = fList->CountItems();
    int32 selected = fList->CurrentSelection();
    if (selected < 0)
        return;
    std::string path = std::string(folder) + "/network." + fNames->TextAt(selected);
    if (unlink(path.c_str()) != 0)
        return;
    // The view lets the item go before RemoveAt deletes it; the other way round the view would
    // hold a dead pointer.
    fList->RemoveItem(selected);
    fNames->RemoveAt(selected);
    // The line that moves up is selected, or the new last one. Of 3 lines, deleting index 0
    // selects 0 again and deleting index 2 selects 1; deleting the only line selects nothing.
    if (count > 1)
        fList->Select(selected == count - 1 ? count - 2 : selected);
}

void DeleteWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case kDeleteButton:
        DeleteSelected();
        break;
    case kDeleteDone:
        PostMessage(Y_QUIT_REQUESTED);
        break;
    // A double click or Enter on a line deliberately has no effect, so it cannot delete a file.
    case kBackupInvoked:
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

// Nobody keeps the pointer: a window deletes itself when it quits. The same holds for the two
// functions below.
void OpenBackupWindow(NetSettings* model, YWindow* owner)
{
    (new BackupWindow(model, owner))->Show();
}

void OpenRestoreWindow(NWindow* owner)
{
    (new RestoreWindow(owner))->Show();
}

void OpenDeleteWindow()
{
    (new DeleteWindow)->Show();
}
