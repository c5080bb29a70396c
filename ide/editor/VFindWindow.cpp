/*
 * Keeps the list of files to search and drives the search engine over it. Files come in by kind
 * from the open project, from a file set or from dropped refs; the kind lists own the records,
 * while the search list and the file list borrow their pointers. The window side copies its
 * settings into the engine and starts it. The search thread then asks back for the count, the refs
 * and the arrow, and ends in SearchDone. One lock guards lists and controls for both threads, so a
 * record must leave the borrowing lists under it.
 */
#include "VFindWindow.h"

#include "FileKinds.h"
#include "MessageRecords.h"
#include "VMessageWindow.h"
#include "VFileSetManager.h"
#include "VProjectView.h"

#include "Directory.h"
#include "Entry.h"
#include "YMessage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<VFindWindow*> sFindWindow{nullptr};

constexpr int32 kSourceKind = 0;
constexpr int32 kProjectHeaderKind = 1;
constexpr int32 kSystemHeaderKind = 2;

// Holds the window's lock for a scope.
class WindowLock {
public:
    // Scopes nest: StartReplaceAll holds the lock while StartMultiFind takes it again, so fLock
    // must let the same thread in more than once.
    explicit WindowLock(VFindWindow* window) : fWindow(window) { fWindow->Lock(); }
    ~WindowLock() { fWindow->Unlock(); }

private:
    VFindWindow* fWindow;
};

} // namespace

VFindWindow::VFindWindow(VFindWindowHost* host)
    : fHost(host),
      fLock("Find Window"),
      fSources(50, false),
      fSystemHeaders(50, false),
      fProjectHeaders(50, false),
      fOtherFiles(50, false),
      fSearchList(50, false)
{
    fFinder.SetMultiFindHooks(this);
    fFinder.SetBeepHook([this] { fHost->Beep(); });
    fFinder.SetErrorHook([this](int16 code) { fHost->ShowAlert(RegexErrorMessage(code)); });
    fFinder.SetBatchSink([this](const std::vector<BatchFindRecord>& records) { PostBatch(records); });
    fFileList.SetTarget([this](YMessage* message) {
        // MessageReceived takes no lock for cases such as 'Oter', which change the lists directly,
        // so the file list's messages get it here.
        WindowLock lock(this);
        MessageReceived(message);
    });
    sFindWindow = this;
}

VFindWindow::~VFindWindow()
{
    // The pointer is cleared only if it still names this window. When a newer window has
    // registered itself, the exchange fails and that one stays reachable.
    VFindWindow* self = this;
    sFindWindow.compare_exchange_strong(self, nullptr);
    // The search reads this window's records: it ends before they go.
    fFinder.Cancel();
    // The window's lock is not held during this wait, so a search that needs it can get it, or
    // give up once stopped, and finish.
    fFinder.WaitForThreads(-1);
    fFinder.SetMultiFindHooks(nullptr);
    // fSearchList is left out of this series: it holds the same records, and deleting through it
    // would free them twice.
    DeleteFiles(&fSources);
    DeleteFiles(&fSystemHeaders);
    DeleteFiles(&fProjectHeaders);
    DeleteFiles(&fOtherFiles);
}

VFindWindow* VFindWindow::GetFindWindow()
{
    return sFindWindow;
}

void VFindWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'Srcs':
    case 'SyHd':
    case 'PrHd': {
        int32 value;
        if (message->FindInt32("value", &value) != Y_OK) {
            const int32 box = message->what == 'Srcs' ? fControls.sourcesBox
                : message->what == 'SyHd' ? fControls.systemHeadersBox
                : fControls.projectHeadersBox;
            value = box != 0 ? 0 : 1;
        }
        ToggleFileKind(message->what, value);
        break;
    }
    case 'Oter':
        RemoveFiles(&fOtherFiles);
        DeleteFiles(&fOtherFiles);
        RebuildFileList();
        fControls.otherBox = 0;
        fControls.otherBoxEnabled = false;
        break;
    case 'AdOt':
        AddRefs(message);
        break;
    case 'BLue':
        fFinder.ResetFileIndex();
        fSettings.freshStart = false;
        break;
    case 'PrOp': {
        void* project;
        if (message->FindPointer("Project", &project) == Y_OK)
            ProjectOpened(static_cast<VProjectView*>(project));
        break;
    }
    case 'PrGA':
        ProjectClosed();
        break;
    case 'ClCh':
        break;   // the file list redraws its selected lines
    case kStopCommand:
        fFinder.Cancel();
        break;
    case kFindInNextFile:
    case kFindInPreviousFile:
        // Ignored while a search runs. The engine works on its own copy of the settings, so the
        // direction reaches it only through CopySettings.
        if (fFinder.IsIdle()) {
            fSettings.forward = message->what == kFindInNextFile;
            CopySettings();
            fFinder.FindInNextFile();
        }
        break;
    default:
        break;
    }
}

void VFindWindow::SetSearchString(const char* text)
{
    WindowLock lock(this);
    fSettings.SetFindString(text);
    SettingsChanged();
    UpdateButtons();
}

void VFindWindow::SetReplaceString(const char* text)
{
    WindowLock lock(this);
    fSettings.SetReplaceString(text);
    SettingsChanged();
}

void VFindWindow::CopySettings()
{
    fFinder.SetSettings(fSettings);
}

// During a search only the setting and the button change; the other controls stay as
// DisableControls left them until SearchDone clears fSearching and RestoreControls calls this
// again.
void VFindWindow::SetMultiFileMode(bool on)
{
    WindowLock lock(this);
    fSettings.multiFile = on;
    if (!on)
        CloseSaveWindow();
    fControls.multiFileButton = on;
    if (!fSearching) {
        // The kind boxes draw on the project's files and need an open project; the others box
        // needs at least one file in its list.
        fControls.kindBoxesEnabled = on && fProject != nullptr;
        fControls.otherBoxEnabled = on && !fOtherFiles.IsEmpty();
        fControls.othersButtonEnabled = on;
        fControls.stopAtEOFEnabled = on;
        fFileList.SetEnabled(on);
        fControls.fileSetsEnabled = on;
    }
    UpdateButtons();
}

bool VFindWindow::StartMultiFind()
{
    WindowLock lock(this);
    if (!fFinder.IsIdle())
        return false;
    CopySettings();
    // A search that cannot start leaves the window as it was (reported).
    if (!fFinder.StartMultiFind())
        return false;
    // The engine took its copy in CopySettings above, so clearing the flag here affects the next
    // start, not this one.
    fSettings.freshStart = false;
    DisableControls();
    // Still under the lock that SearchDone takes: even a search that ends at once cannot clear
    // fSearching before it is set here.
    fSearching = true;
    return true;
}

bool VFindWindow::StartReplaceAll()
{
    WindowLock lock(this);
    if (!fFinder.IsIdle())
        return false;
    // Set before StartMultiFind, which hands the settings to the engine. If the start fails the
    // flag is taken back, or a later plain find would carry it along.
    fSettings.replaceAll = true;
    fSettings.forward = true;
    if (StartMultiFind())
        return true;
    fSettings.replaceAll = false;
    return false;
}

void VFindWindow::SettingsChanged()
{
    WindowLock lock(this);
    fSettings.freshStart = true;
    fSettings.replaceAll = false;
    fFileList.SetCurrentFile(0);
    fFinder.ResetFileIndex();
}

void VFindWindow::DisableControls()
{
    fControls.findButtonsEnabled = false;
    fControls.kindBoxesEnabled = false;
    fControls.otherBoxEnabled = false;
    fControls.othersButtonEnabled = false;
    fControls.stopAtEOFEnabled = false;
    fFileList.SetEnabled(false);
    fControls.fileSetsEnabled = false;
}

// Relies on fSearching being false already; otherwise the find buttons stay off and
// SetMultiFileMode skips the controls that are to come back.
void VFindWindow::RestoreControls()
{
    UpdateButtons();
    SetMultiFileMode(fSettings.multiFile);
}

void VFindWindow::UpdateButtons()
{
    fControls.findButtonsEnabled = !fSearching && fSettings.findString[0] != '\0';
}

void VFindWindow::SearchDone(bool found)
{
    WindowLock lock(this);
    // A batch search, or one that found nothing, sends the arrow and the file index back to the
    // start. A single match, or a stop, keeps the place: after a hit in the file at index 3 the
    // arrow stays there.
    if ((fSettings.batch || !found) && !fFinder.Settings().stopInEffect)
        SettingsChanged();
    fSettings.replaceAll = false;
    fSettings.freshStart = false;
    fSearching = false;
    RestoreControls();
}

void VFindWindow::ToggleFileKind(uint32 code, int32 value)
{
    WindowLock lock(this);
    int32* box;
    VSourceFileList* list;
    bool* flag;
    int32 kind;
    switch (code) {
    case 'Srcs':
        box = &fControls.sourcesBox, list = &fSources, flag = &fSourcesFlag, kind = kSourceKind;
        break;
    case 'SyHd':
        box = &fControls.systemHeadersBox, list = &fSystemHeaders, flag = &fSystemHeadersFlag;
        kind = kSystemHeaderKind;
        break;
    case 'PrHd':
        box = &fControls.projectHeadersBox, list = &fProjectHeaders, flag = &fProjectHeadersFlag;
        kind = kProjectHeaderKind;
        break;
    default:
        return;
    }
    *box = value;
    // The flag remembers whether the kind is switched on. A value that agrees with it ends here,
    // so a repeated message does not load the files again.
    if ((value != 0) == *flag)
        return;
    *flag = value != 0;
    if (value != 0) {
        if (fProject == nullptr)
            return;
        DeleteFiles(list);
        fProject->GetFiles(kind, list);
        MergeFiles(list);
    } else {
        // RemoveFiles walks the kind list to learn what to take out, so it has to run before
        // DeleteFiles empties that list.
        RemoveFiles(list);
        DeleteFiles(list);
    }
    RebuildFileList();
}

// FindFile either finds the same name with the same system flag or gives the index for inserting
// it. A duplicate stays out of the search list but remains in its kind list, which still owns it.
void VFindWindow::MergeFiles(VSourceFileList* list)
{
    for (int32 i = 0; i < list->CountItems(); i++) {
        VSourceFile* file = list->ItemAt(i);
        int32 index;
        if (!fSearchList.FindFile(file->Name(), file->IsSystem(), &index))
            fSearchList.AddItem(file, index);
    }
}

void VFindWindow::RemoveFiles(VSourceFileList* list)
{
    for (int32 i = 0; i < list->CountItems(); i++)
        fSearchList.RemoveItem(list->ItemAt(i));
}

// Pointers held by the search list and the file list are not touched here. While the window lives
// on, callers pair this with RemoveFiles and RebuildFileList.
void VFindWindow::DeleteFiles(VSourceFileList* list)
{
    for (int32 i = 0; i < list->CountItems(); i++)
        delete list->ItemAt(i);
    list->MakeEmpty();
}

void VFindWindow::RebuildFileList()
{
    WindowLock lock(this);
    fFileList.RemoveAllLines();
    for (int32 i = 0; i < fSearchList.CountItems(); i++)
        fFileList.AddLine(fSearchList.ItemAt(i));
    // Line numbers may have shifted, and an index kept from before could point at another file, so
    // the search starts from the top again.
    SettingsChanged();
    if (fSearchList.IsEmpty())
        CloseSaveWindow();
}

bool VFindWindow::AddOtherFile(const YEntry& entry)
{
    VSourceFile* file = new VSourceFile(entry, false, nullptr);
    return fOtherFiles.AddFile(file);
}

bool VFindWindow::AddRefs(YMessage* message)
{
    WindowLock lock(this);
    type_code type;
    int32 count;
    if (message->GetInfo("refs", &type, &count) != Y_OK)
        return false;
    // The other files leave the search list and come back through MergeFiles below, old and new
    // together. The records themselves are kept.
    RemoveFiles(&fOtherFiles);
    bool added = false;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++) {
        YEntry entry(&ref, false);
        // The call stands left of ||, so it is made for each entry even when added is already
        // true; the other way round, files after the first success would be skipped. A file named
        // directly is taken whatever its kind, while AddFolder takes text files only.
        if (entry.IsFile())
            added = AddOtherFile(entry) || added;
        else if (entry.IsDirectory())
            added = AddFolder(ref) || added;
    }
    MergeFiles(&fOtherFiles);
    if (added) {
        RebuildFileList();
        UpdateOthersBox();
    }
    return added;
}

bool VFindWindow::AddFolder(const entry_ref& folder)
{
    WindowLock lock(this);
    YDirectory directory(&folder);
    if (directory.InitCheck() != Y_OK)
        return false;
    bool added = false;
    YEntry entry;
    // One level only: subfolders are not entered.
    while (directory.GetNextEntry(&entry, false) == Y_OK) {
        if (!entry.IsFile())
            continue;
        entry_ref ref;
        if (entry.GetRef(&ref) != Y_OK)
            continue;
        uint32 kind = GetFileKind(&ref);
        if (kind == 0 && SetTypeFromName(&ref))
            kind = GetFileKind(&ref);
        if (kind == 'TEXT')
            added = AddOtherFile(entry) || added;
    }
    return added;
}

void VFindWindow::UpdateOthersBox()
{
    const bool any = !fOtherFiles.IsEmpty();
    fControls.otherBox = any ? 1 : 0;
    fControls.otherBoxEnabled = any;
}

void VFindWindow::RemoveSelectedFiles()
{
    WindowLock lock(this);
    const int32 line = fFileList.CurrentSelection();
    VSourceFile* file = fFileList.FileAt(line);
    if (file == nullptr)
        return;
    // No list may keep the pointer once the record is deleted below, so each of them gives it up
    // first, the file list's line included.
    fSources.RemoveItem(file);
    fSystemHeaders.RemoveItem(file);
    fProjectHeaders.RemoveItem(file);
    fOtherFiles.RemoveItem(file);
    fSearchList.RemoveItem(file);
    fFileList.RemoveLine(line);
    delete file;
}

void VFindWindow::ListBackspace()
{
    WindowLock lock(this);
    RemoveSelectedFiles();
    UpdateOthersBox();
}

void VFindWindow::ProjectOpened(VProjectView* project)
{
    WindowLock lock(this);
    fProject = project;
    if (fSettings.multiFile)
        SetMultiFileMode(true);
}

void VFindWindow::ProjectClosed()
{
    WindowLock lock(this);
    // Cleared first, because SetMultiFileMode at the end reads it to disable the kind boxes. The
    // other files do not depend on the project and stay in the search list.
    fProject = nullptr;
    fFinder.Cancel();
    RemoveFiles(&fSources);
    RemoveFiles(&fSystemHeaders);
    RemoveFiles(&fProjectHeaders);
    RebuildFileList();
    // A stopped search finishes the file it is on before the records go; it
    // reads them only under this window's lock, which this thread holds.
    DeleteFiles(&fSources);
    DeleteFiles(&fSystemHeaders);
    DeleteFiles(&fProjectHeaders);
    fControls.sourcesBox = fControls.systemHeadersBox = fControls.projectHeadersBox = 0;
    fSourcesFlag = fSystemHeadersFlag = fProjectHeadersFlag = false;
    SetMultiFileMode(fSettings.multiFile);
}

void VFindWindow::UseFileSet(const VFileSet& set)
{
    WindowLock lock(this);
    for (VSourceFileList* list : {&fSources, &fSystemHeaders, &fProjectHeaders, &fOtherFiles}) {
        RemoveFiles(list);
        DeleteFiles(list);
    }
    for (const VFileSet::Entry& entry : set.Entries()) {
        const bool system = (entry.flags & 3) == 3;
        // The name is what follows the last slash: "ui/Main.cpp" gives "Main.cpp", and a path
        // without a slash is used whole.
        const size_t slash = entry.path.rfind('/');
        const std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
        auto* file = new VSourceFile(entry.path.c_str(), system, (entry.flags & kFileSetHeader) != 0, name.c_str(),
            nullptr);
        // The order of the tests decides: an entry flagged as other goes to that list even if it
        // is a header too, and system matters only for headers.
        VSourceFileList* list = (entry.flags & kFileSetOther) != 0 ? &fOtherFiles
            : (entry.flags & kFileSetHeader) == 0                 ? &fSources
            : system                                              ? &fSystemHeaders
                                                                  : &fProjectHeaders;
        list->AddItem(file);
        int32 index;
        if (!fSearchList.FindFile(file->Name(), file->IsSystem(), &index))
            fSearchList.AddItem(file, index);
    }
    // The flags follow the new lists, so that ToggleFileKind judges the next box message against
    // what is really loaded.
    fSourcesFlag = !fSources.IsEmpty();
    fSystemHeadersFlag = !fSystemHeaders.IsEmpty();
    fProjectHeadersFlag = !fProjectHeaders.IsEmpty();
    fControls.sourcesBox = fSourcesFlag ? 1 : 0;
    fControls.systemHeadersBox = fSystemHeadersFlag ? 1 : 0;
    fControls.projectHeadersBox = fProjectHeadersFlag ? 1 : 0;
    UpdateOthersBox();
    RebuildFileList();
}

// ---- the engine's questions, on the search thread

bool VFindWindow::LockForSearch()
{
    // A stopped search gives up waiting: the window thread that stopped it
    // may be waiting for it in turn.
    for (;;) {
        // Short waits in a loop let a stop be noticed between two tries. After a true result the
        // caller holds the lock and must call Unlock.
        const status_t status = fLock.LockWithTimeout(10'000);
        if (status == Y_OK)
            return true;
        if (status != Y_TIMED_OUT && status != Y_WOULD_BLOCK)
            return false;   // the window is going away
        if (VFindThing::SearchStopped())
            return false;
    }
}

int32 VFindWindow::CountFiles()
{
    if (!LockForSearch())
        return 0;
    const int32 count = fSearchList.CountItems();
    Unlock();
    return count;
}

bool VFindWindow::GetFileRef(int32 index, entry_ref* ref, std::string* displayName)
{
    if (!LockForSearch())
        return false;
    VSourceFile* file = fSearchList.ItemAt(index);
    const bool found = file != nullptr && file->GetRef(ref) == Y_OK;
    // Copied while locked: after Unlock the window thread may delete the record.
    if (found)
        *displayName = file->Name();
    Unlock();
    return found;
}

void VFindWindow::SetCurrentFile(int32 index)
{
    if (!LockForSearch())
        return;
    fFileList.SetCurrentFile(index);
    Unlock();
}

int32 VFindWindow::ListCurrentFile()
{
    WindowLock lock(this);
    return fFileList.CurrentFile();
}

VIDETextView* VFindWindow::LockTextWindow(const entry_ref& ref)
{
    return fHost->LockTextWindow(ref);
}

void VFindWindow::UnlockTextWindow(VIDETextView* view, bool activate)
{
    fHost->UnlockTextWindow(view, activate);
}

void VFindWindow::OpenFile(const entry_ref& ref, const BatchFindRecord* place, sem_id semaphore)
{
    YMessage message('OpFi');
    message.AddRef("refs", &ref);
    if (place != nullptr) {
        TokenRec token{};
        token.line = place->line;
        token.offset = place->offset;
        token.length = place->length;
        token.shortLength = place->tokenTextLength;
        std::memcpy(token.text, place->tokenText, size_t(place->tokenTextLength));
        token.definition = 0;
        message.AddData("Token", kTokenType, &token, sizeof token, true);
    }
    if (semaphore >= 0)
        message.AddInt32("SemID", semaphore);
    fHost->SendToApplication(&message);
}

void VFindWindow::PrepareMessages()
{
    VMessageWindow::ClearMessages(kInfoMessages, false);
    VMessageWindow::HideMessages(kErrorsAndWarnings, false);
}

void VFindWindow::ShowMessages()
{
    VMessageWindow::ShowMessages();
}

void VFindWindow::ReportStartFailure(status_t error)
{
    fHost->ShowAlert(error == Y_BUSY
            ? "The search could not be started: the stopped search is still finishing."
            : "The search could not be started.");
}

void VFindWindow::PostBatch(const std::vector<BatchFindRecord>& records)
{
    VMessageWindow* window = VMessageWindow::Shared();
    if (window == nullptr)
        return;
    YMessage message('AddI');
    for (const BatchFindRecord& record : records) {
        InfoStruct info{};
        info.line = record.line;
        // The struct starts zeroed and at most its size less one is copied, so a title or text
        // that is cut off still ends in a zero.
        std::strncpy(info.title, record.name, sizeof info.title - 1);
        std::strncpy(info.text, record.lineText, sizeof info.text - 1);
        info.token.line = record.line;
        info.token.offset = record.offset;
        info.token.length = record.length;
        info.token.shortLength = record.tokenTextLength;
        std::memcpy(info.token.text, record.tokenText, sizeof info.token.text);
        message.AddData("InfoStruct", kInfoStructType, &info, sizeof info, false);
        // Each record adds one InfoStruct and one ref, an empty one if it has none, so equal
        // indexes belong together. With three records and no ref in the second, the third ref is
        // still at index 2.
        entry_ref none;
        message.AddRef("refs", record.hasRef ? &record.ref : &none);
    }
    window->PostMessage(&message);
}

FindWindowDropFilter::FindWindowDropFilter(VFindWindow* window)
    : YMessageFilter(Y_DROPPED_DELIVERY, Y_ANY_SOURCE, 'DATA'), fWindow(window)
{
}

filter_result FindWindowDropFilter::Filter(YMessage* message, YHandler**)
{
    fWindow->AddRefs(message);
    return Y_SKIP_MESSAGE;
}
