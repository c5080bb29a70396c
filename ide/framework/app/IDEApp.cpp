/*
 * Holds the IDE together as its application object: it loads and saves the settings, makes the
 * helper windows, opens files and projects, and closes everything in order on quitting. Requests
 * come in through MessageReceived, which acts on them, posts them to another window, or leaves
 * them to scripting and then the base class. Files from the command line, panels and messages meet
 * in OpenRef, which picks a text window or the one project window kept in fProject. The preference
 * records are guarded by fPrefsLock while loaded, saved or sent to a window; they are in host byte
 * order in memory and big-endian in the store. One fFilePanel serves several purposes, and
 * fPanelKind tells which one it was made for.
 */
#include "IDEApp.h"

#include "AboutBox.h"

#include "IDEMenus.h"
#include "VNewProjectWindow.h"
#include "VTextWindow.h"
#include "VWindowsMenu.h"

#include "AccessPaths.h"
#include "VAlert.h"
#include "FileKinds.h"
#include "VFunctionPopup.h"
#include "VTextAddOn.h"
#include "KeywordTable.h"
#include "STEngine.h"
#include "VIDETextView.h"
#include "VKeyBindingManager.h"
#include "VLineStore.h"
#include "VSettingsStore.h"
#include "VSyntaxStyler.h"

#include "Alert.h"
#include "Beep.h"
#include "AppDefs.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Mime.h"
#include "Menu.h"
#include "MenuItem.h"
#include "InterfaceDefs.h"
#include "Node.h"
#include "Path.h"
#include "PrintJob.h"
#include "Window.h"
#include "YMessage.h"
#include "YMessenger.h"

#include "YMallocIO.h"
#include "YMemoryIO.h"

#include <ground/Image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set first thing in the constructor and cleared last in the destructor; outside that span
// Shared() returns null.
IDEApp* sApp = nullptr;

// Swaps to host order only after a successful read. On false the caller has to fill in the
// defaults itself, as LoadPrefs does.
template <typename Record>
bool ReadRecord(const char* name, Record* record)
{
    int32 size = int32(sizeof(Record));
    if (VSettingsStore::ReadData(name, kPrefsType, record, &size) != Y_OK)
        return false;
    record->SwapBigToHost();
    return true;
}

// Takes the record by value, so the swap to big-endian touches a copy and the live record stays
// usable.
template <typename Record>
void WriteRecord(const char* name, Record record)
{
    record.SwapHostToBig();
    VSettingsStore::WriteData(name, kPrefsType, &record, int32(sizeof(Record)));
}

std::string FileName(const entry_ref& ref)
{
    // A std::string must not be made from a null pointer, so a ref without a name gives an empty
    // one.
    return ref.name != nullptr ? ref.name : "";
}

// The application's verbs (those of a project window too).
const uint32 kAppScriptVerbs[] = {'ssm!', 'sav!', 'bye!', 'set!', 'get?', 'cre+', 'del-', 'num?', 'VMak', 0};

// The open project as a scripting target: a handler of the project window's
// thread, so a request through it goes on to that window, which resolves
// the rest of the target from its own root there.
class ProjectTarget : public LazyScriptHandler {
public:
    ProjectTarget(const char* name, YLooper* window) : LazyScriptHandler(-1, name) { fLooper = window; }
};

} // namespace

namespace {

// A file panel's window title.
void SetPanelTitle(YFilePanel* panel, const char* title)
{
    // The panel's window runs on its own thread, so its title is changed under its lock.
    if (YWindow* window = panel->Window()) {
        if (window->Lock()) {
            window->SetTitle(title);
            window->Unlock();
        }
    }
}

} // namespace

IDEApp* IDEApp::Shared()
{
    return sApp;
}

IDEApp::IDEApp() : YApplication("application/x-zq-Tavik"), ScriptHandler(NewScriptHandlerID(), "Tavik", this)
{
    sApp = this;
    // A second Tavik has handed its command line to the one that runs and
    // only ends: it makes no window and keeps its hands off the settings.
    // Its windows, never quit, ran on into the deleted application and
    // crashed it now and then.
    if (InitCheck() != Y_OK)
        return;
    // The IDE's folder (tools, plug-ins, stationery) is the program's own.
    image_info image;
    int32 cookie = 0;
    // Walks this program's loaded images until it meets the application itself, then cuts the file
    // name off its path: "/apps/Tavik/Tavik" gives "/apps/Tavik".
    while (get_next_image_info(0, &cookie, &image) == Y_OK) {
        if (image.type != Y_APP_IMAGE)
            continue;
        std::string path = image.name;
        std::string folder = path.substr(0, path.find_last_of('/'));
        fAppFolder = folder;
        LocateIDEFolders(folder.c_str());
        VEditorAddOns::LoadEditorAddOns(folder.c_str());
        break;
    }
    // The store has to be open before the records are removed or read.
    VSettingsStore::Open("Tavik_Prefs");
    // Holding Control or Option at start-up removes the stored records, so the LoadPrefs that
    // follows falls back to defaults.
    if ((modifiers() & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0)
        ResetPrefs();
    LoadPrefs();
    fMessageWindow = MakeMessageWindow();
    fFindPanel = new VFindPanel(this, this);
    // Hide calls are counted, so this extra one is what keeps the Show after it from bringing the
    // window up.
    fFindPanel->Hide();
    fFindPanel->Show();   // its thread runs; the window stays hidden
    fPreferencesWindow = MakePreferencesWindow();
    // Needs the records that LoadPrefs has just filled.
    VTextWindow::SetRememberSelection(fAppEditorPrefs.rememberSelection);
    STEngine::InitLineBreakTable();
    InitKeywordTables();
    InitSyntaxStyleFonts();
}

IDEApp::~IDEApp()
{
    // An instance that failed its check returned early from the constructor: it loaded no
    // settings, and saving here would write unfilled records.
    if (InitCheck() != Y_OK) {
        sApp = nullptr;
        return;
    }
    // Must come before the path lists are emptied, because it writes their contents.
    SavePrefs();
    VEditorAddOns::UnloadEditorAddOns();
    ClosePanel();
    EmptyAccessPathList(&fSystemPaths);
    EmptyAccessPathList(&fProjectPaths);
    delete fPrintSettings;
    sApp = nullptr;
}

// ---- Print settings ----

namespace {

// Returns a new message that the caller owns, or null if nothing usable is stored. Sizes over
// 1048576 bytes (1 << 20) are refused before any memory is taken for them.
YMessage* LoadPrintSettings()
{
    int32 size = 0;
    if (!VSettingsStore::HasData("Print", kPrefsType, &size) || size <= 0 || size > (1 << 20))
        return nullptr;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (VSettingsStore::ReadData("Print", kPrefsType, bytes.data(), &size) != Y_OK)
        return nullptr;
    auto* settings = new YMessage();
    if (settings->Unflatten(bytes.data(), size) != Y_OK) {
        delete settings;
        return nullptr;
    }
    return settings;
}

void StorePrintSettings(const YMessage& settings)
{
    const ssize_t size = settings.FlattenedSize();
    // If the size or the flattening fails, nothing is written and the settings stored before stay.
    if (size <= 0)
        return;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (settings.Flatten(bytes.data(), size) == Y_OK)
        VSettingsStore::WriteData("Print", kPrefsType, bytes.data(), int32(size));
}

}  // namespace

// The dialogs run outside "appprefslock": the print server may take its
// time, and other windows read the records meanwhile.
status_t IDEApp::PageSetup(YPrintJob* job)
{
    return PrintDialog(job, true);
}

status_t IDEApp::PrintSetup(YPrintJob* job)
{
    return PrintDialog(job, false);
}

// The page set-up reads the stored settings the first time; the job set-up
// uses only those already held.
status_t IDEApp::PrintDialog(YPrintJob* job, bool page)
{
    fPrefsLock.Lock();
    if (page && fPrintSettings == nullptr)
        fPrintSettings = LoadPrintSettings();
    // The job gets a copy of its own, so fPrintSettings can be replaced while the job still has
    // its settings.
    if (fPrintSettings != nullptr)
        job->SetSettings(new YMessage(*fPrintSettings));
    fPrefsLock.Unlock();
    // A dialog that does not end with Y_OK gives -1 and leaves the held and stored settings alone.
    if ((page ? job->ConfigPage() : job->ConfigJob()) != Y_OK)
        return -1;
    YMessage* settings = job->Settings();
    fPrefsLock.Lock();
    // The lock was free during the dialog, so the settings to replace are the ones held now, not
    // those copied above.
    delete fPrintSettings;
    fPrintSettings = settings;
    StorePrintSettings(*fPrintSettings);
    fPrefsLock.Unlock();
    return 0;
}

YMenu* IDEApp::MakeAddOnsMenu()
{
    const std::vector<edit_add_on>& addOns = VEditorAddOns::AddOns();
    // Null tells the caller that there is no menu to show.
    if (addOns.empty())
        return nullptr;
    auto* menu = new YMenu("Add-ons");
    for (const edit_add_on& addOn : addOns) {
        auto* message = new YMessage('eaon');
        // The item's message carries both the image and the name, so the receiver can find the
        // add-on without a menu index.
        message->AddInt32("image", addOn.image);
        message->AddString("name", addOn.name);
        menu->AddItem(new YMenuItem(addOn.name, message));
    }
    return menu;
}

// ---- Records ----

void IDEApp::LoadPrefs()
{
    // Held until everything is loaded, so a thread that takes the lock can't see half the records.
    // Each record is read or set to defaults; those with a version field get the current one.
    fPrefsLock.Lock();
    if (!ReadRecord("EditorPrefs", &fEditorPrefs))
        DefaultEditorPrefs(&fEditorPrefs);
    fEditorPrefs.version = kCurrentPrefsVersion;
    if (!ReadRecord("FontPrefs", &fFontPrefs))
        DefaultFontPrefs(&fFontPrefs);
    fFontPrefs.version = kCurrentPrefsVersion;
    // The names come from stored bytes that need not end in a null, so an end is forced before
    // they are used as strings.
    fFontPrefs.fontFamily[63] = '\0';
    fFontPrefs.fontStyle[63] = '\0';
    if (!ReadRecord("AppEditorPrefs", &fAppEditorPrefs)) {
        DefaultAppEditorPrefs(&fAppEditorPrefs);
        // Without an AppEditorPrefs record, a ColorPrefs record may supply its first 12 bytes over
        // the defaults. Those bytes bypass ReadRecord, so the version is swapped by hand.
        uint8 colors[12];
        int32 size = 12;
        if (VSettingsStore::ReadData("ColorPrefs", kPrefsType, colors, &size) == Y_OK) {
            std::memcpy(&fAppEditorPrefs, colors, 12);
            fAppEditorPrefs.version = int32(__builtin_bswap32(uint32(fAppEditorPrefs.version)));
        }
        // Taken from the editor record, which therefore has to be loaded before this one.
        fAppEditorPrefs.flashingDelay = fEditorPrefs.oldFlashingDelay;
        fAppEditorPrefs.balanceWhileTyping = fEditorPrefs.oldBalanceWhileTyping;
    }
    fAppEditorPrefs.version = kCurrentPrefsVersion;
    // These classes keep settings of their own, so they are told here and again in
    // EditorRecordsChanged.
    SetHighlightColor(fAppEditorPrefs.highlight);
    VFunctionPopup::SetSortPopup(fAppEditorPrefs.sortFunctionPopup);
    VFunctionScanner::SetRelaxedParsing(fAppEditorPrefs.relaxedPopupParsing);
    if (!ReadRecord("SyntaxPrefs", &fSyntaxPrefs))
        DefaultSyntaxPrefs(&fSyntaxPrefs);
    fSyntaxPrefs.version = kCurrentPrefsVersion;
    if (!ReadRecord("PrivatePrefs", &fPrivatePrefs))
        DefaultPrivatePrefs(&fPrivatePrefs);
    if (!ReadRecord("BuildExtrasPrefs", &fBuildExtrasPrefs))
        DefaultBuildExtrasPrefs(&fBuildExtrasPrefs);

    // New Projects' access paths: the record, then its paths as they lie.
    EmptyAccessPathList(&fSystemPaths);
    EmptyAccessPathList(&fProjectPaths);
    if (ReadRecord("AccessPathsPrefs", &fAccessPathsPrefs)) {
        int32 dataSize = 0;
        if (VSettingsStore::HasData("AccessPathsData", kPrefsType, &dataSize) && dataSize > 0) {
            std::vector<char> bytes(static_cast<size_t>(dataSize));
            int32 read = dataSize;
            if (VSettingsStore::ReadData("AccessPathsData", kPrefsType, bytes.data(), &read) == Y_OK) {
                YMessage data;
                // GetAccessPathsData reads from a message, so the stored bytes are wrapped in one;
                // the record's two counts tell it how many paths belong to each list.
                data.AddData("AccessPathsData", kPrefsType, bytes.data(), dataSize);
                GetAccessPathsData(data, &fSystemPaths, &fProjectPaths, fAccessPathsPrefs.systemCount,
                    fAccessPathsPrefs.projectCount);
            }
        }
    } else {
        DefaultAccessPathsPrefs(&fAccessPathsPrefs);
        AddDefaultSystemPaths(&fAccessPathsPrefs, &fSystemPaths);
        // The braces zero the fields not set below.
        auto* project = new AccessPathData{};
        project->kind = kProjectFolderPath;
        project->recursive = true;
        std::strcpy(project->path, "{project}");
        fProjectPaths.AddItem(project);
    }
    // Counted again from the lists, because the path data may have been missing or unreadable
    // although the record gave counts.
    fAccessPathsPrefs.systemCount = fSystemPaths.CountItems();
    fAccessPathsPrefs.projectCount = fProjectPaths.CountItems();

    // New Projects' targets: the record and its rows, big-endian.
    fTargetRows.clear();
    // A target record with a version below 5 is treated like a missing one and replaced by the
    // factory rows.
    if (ReadRecord("Target", &fTargetPrefs) && fTargetPrefs.version >= 5) {
        int32 rowsSize = 0;
        if (fTargetPrefs.rowCount > 0 && VSettingsStore::HasData("TargetBlock", kPrefsType, &rowsSize)) {
            // Trusts neither number alone: a count of 10 with a block holding 8 whole rows gives
            // 8. A partial row at the end is dropped by the division.
            const int32 rows = std::min<int32>(fTargetPrefs.rowCount, rowsSize / int32(sizeof(TargetRec)));
            fTargetRows.resize(size_t(std::max<int32>(rows, 0)));
            int32 read = rows * int32(sizeof(TargetRec));
            if (rows <= 0 || VSettingsStore::ReadData("TargetBlock", kPrefsType, fTargetRows.data(), &read) != Y_OK)
                fTargetRows.clear();
            // After a failed read the rows were cleared and this loop does nothing.
            for (TargetRec& row : fTargetRows)
                row.SwapBigToHost();
        }
        fTargetPrefs.linkerName[sizeof fTargetPrefs.linkerName - 1] = '\0';
        // Upgrading works on host-order values, so it comes after the rows are swapped.
        if (fTargetPrefs.version < kCurrentPrefsVersion)
            UpgradeTargetPrefs(&fTargetPrefs, fTargetRows.data());
    } else {
        fTargetRows.resize(kFactoryTargetRowCount);
        DefaultTargetPrefs(&fTargetPrefs, fTargetRows.data());
    }
    fTargetPrefs.rowCount = int32(fTargetRows.size());
    fTargetPrefs.rowsSlot = 0;

    // The plug-ins' records, packed.
    int32 genericSize = 0;
    if (VSettingsStore::HasData("GenericPrefs", kPrefsType, &genericSize) && genericSize > 0) {
        std::vector<char> bytes(static_cast<size_t>(genericSize));
        int32 read = genericSize;
        if (VSettingsStore::ReadData("GenericPrefs", kPrefsType, bytes.data(), &read) == Y_OK)
            fPrefsContainer.Unflatten(bytes.data(), read);
    }

    // The key bindings: the stored tables, or the factory ones stored at once.
    int32 size = 0;
    if (VSettingsStore::HasData("KBind", kPrefsType, &size) && size > 0) {
        std::vector<char> bytes(static_cast<size_t>(size));
        int32 read = size;
        if (VSettingsStore::ReadData("KBind", kPrefsType, bytes.data(), &read) == Y_OK) {
            YMemoryIO stream(bytes.data(), size_t(size));
            // The pointer is not kept here; Current() below shows whether a manager came of the
            // stored tables.
            new VKeyBindingManager(&stream, 0, true);
        }
    }
    if (VKeyBindingManager::Current() == nullptr) {
        YMallocIO factory;
        VKeyBindingManager::FlattenDefaults(&factory);
        // Writing left the position at the end of the stream, and the manager reads from the
        // position on.
        factory.Seek(0, SEEK_SET);
        auto* manager = new VKeyBindingManager(&factory, 1, true);
        YMallocIO stored;
        manager->FlattenBigEndian(&stored);
        // Stored at once, so the next start finds tables under "KBind" and skips this branch.
        VSettingsStore::WriteData("KBind", kPrefsType, stored.Buffer(), int32(stored.BufferLength()));
    }
    fPrefsLock.Unlock();
}

// Print settings and key bindings are not written here: PrintDialog stores the first whenever a
// dialog is accepted, and LoadPrefs stores factory bindings when it has to make them.
void IDEApp::SavePrefs()
{
    fPrefsLock.Lock();
    WriteRecord("EditorPrefs", fEditorPrefs);
    WriteRecord("FontPrefs", fFontPrefs);
    WriteRecord("AppEditorPrefs", fAppEditorPrefs);
    WriteRecord("SyntaxPrefs", fSyntaxPrefs);
    WriteRecord("PrivatePrefs", fPrivatePrefs);
    WriteRecord("BuildExtrasPrefs", fBuildExtrasPrefs);
    // The counts are set in a copy from the lists themselves, so the record agrees with the path
    // data written after it.
    AccessPathsPrefs paths = fAccessPathsPrefs;
    paths.systemCount = fSystemPaths.CountItems();
    paths.projectCount = fProjectPaths.CountItems();
    WriteRecord("AccessPathsPrefs", paths);
    if (paths.systemCount + paths.projectCount > 0) {
        YMessage data;
        AddAccessPathsData(&data, fSystemPaths, fProjectPaths);
        const void* bytes = nullptr;
        ssize_t size = 0;
        if (data.FindData("AccessPathsData", kPrefsType, &bytes, &size) == Y_OK)
            VSettingsStore::WriteData("AccessPathsData", kPrefsType, bytes, int32(size));
    } else {
        // With no paths left the old block is removed, or it would stay in the store beside counts
        // of 0.
        VSettingsStore::RemoveData("AccessPathsData", kPrefsType);
    }
    TargetPrefs target = fTargetPrefs;
    target.rowCount = int32(fTargetRows.size());
    target.rowsSlot = 0;
    WriteRecord("Target", target);
    if (!fTargetRows.empty()) {
        // The rows are swapped in a copy; swapping fTargetRows itself would leave the running
        // program with big-endian values.
        std::vector<TargetRec> rows = fTargetRows;
        for (TargetRec& row : rows)
            row.SwapHostToBig();
        VSettingsStore::WriteData("TargetBlock", kPrefsType, rows.data(), int32(rows.size() * sizeof(TargetRec)));
    } else {
        VSettingsStore::RemoveData("TargetBlock", kPrefsType);
    }
    char* generic = nullptr;
    int32 genericSize = 0;
    fPrefsContainer.Flatten(&generic, &genericSize);
    if (generic != nullptr)
        VSettingsStore::WriteData("GenericPrefs", kPrefsType, generic, genericSize);
    // Flatten hands over the buffer, which is released here; free accepts the null of an empty
    // container.
    std::free(generic);
    fPrefsLock.Unlock();
}

// Touches only the store, not the records in memory, so it has to run before LoadPrefs to have an
// effect in this session. "OpenSelection" is stored under the window type and needs a call of its
// own.
void IDEApp::ResetPrefs()
{
    for (const char* name : {"EditorPrefs", "FontPrefs", "AppEditorPrefs", "AccessPathsPrefs", "AccessPathsData",
             "Target", "TargetBlock", "GenericPrefs", "SyntaxPrefs", "Print", "KBind", "PrivatePrefs",
             "BuildExtrasPrefs"})
        VSettingsStore::RemoveData(name, kPrefsType);
    VSettingsStore::RemoveData("OpenSelection", kWindowPrefsType);
}

void IDEApp::ApplyEditorPrefs(VTextWindow* window, bool isNew)
{
    fPrefsLock.Lock();
    YMessage prefs('SetD');
    // A new window always gets the application's font; one opened on a file gets it only when
    // useAppFont is set.
    bool sendFont = isNew || fEditorPrefs.useAppFont;
    if (sendFont)
        prefs.AddData("FontPrefs", kPrefsType, &fFontPrefs, sizeof fFontPrefs);
    prefs.AddData("SyntaxPrefs", kPrefsType, &fSyntaxPrefs, sizeof fSyntaxPrefs);
    prefs.AddData("AppEditorPrefs", kPrefsType, &fAppEditorPrefs, sizeof fAppEditorPrefs);
    prefs.AddBool("IsNew", isNew);
    bool flash = fAppEditorPrefs.balanceWhileTyping;
    int32 delay = fAppEditorPrefs.flashingDelay;
    // The message has its own copies of the records by now, so posting needs no lock. The flash
    // values were read into locals for the same reason.
    fPrefsLock.Unlock();
    window->PostMessage(&prefs);
    if (flash) {
        YMessage flashing('MBWt');
        flashing.AddInt32("Flash", delay);
        window->PostMessage(&flashing);
    }
}

// ---- Start-up and windows ----

void IDEApp::ReadyToRun()
{
    // Called once the start-up files and arguments have been delivered, so an untitled window
    // appears only if they opened nothing.
    if (VWindowsMenu::CountWindows() == 0 && fProject == nullptr)
        NewUntitledWindow();
}

void IDEApp::NewUntitledWindow()
{
    NewTextWindow();
}

VTextWindow* IDEApp::NewTextWindow()
{
    // Counts up before use, so the first title is "Untitled 1"; numbers are not used again after a
    // window closes.
    std::string title = "Untitled " + std::to_string(++fUntitledCount);
    auto* window = new VTextWindow(title.c_str());
    ApplyEditorPrefs(window, true);
    // Tells the window which project is open. It waits in the window's queue until Show starts its
    // thread.
    if (fProject != nullptr) {
        YMessage opened('PrOp');
        opened.AddPointer("Project", fProject);
        window->PostMessage(&opened);
    }
    window->Show();
    return window;
}

void IDEApp::ArgvReceived(int32 argc, char** argv)
{
    for (int32 i = 1; i < argc; ++i) {
        // An empty argument stays an empty path, fails the test below and ends in the alert.
        std::string path = argv[i][0] != '\0' ? ArgumentPath(argv[i]) : std::string();
        // A link is opened as itself (saving writes through it).
        YEntry entry(path.c_str(), false);
        // The link's target decides whether there is a file to open, while the ref handed on is
        // the link's own.
        YEntry target(path.c_str(), true);
        entry_ref ref;
        if (target.Exists() && target.IsFile() && entry.GetRef(&ref) == Y_OK) {
            OpenRef(ref);
        } else {
            std::string text = "Can't open “" + std::string(argv[i]) + "”: no such file.";
            (new YAlert("", text.c_str(), "OK"))->Go(nullptr);
        }
    }
}

void IDEApp::RefsReceived(YMessage* message)
{
    entry_ref ref;
    // The message goes along with each ref, so OpenRef can read a token or line number from it.
    for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; ++i)
        OpenRef(ref, message);
}

void IDEApp::OpenRef(const entry_ref& ref, YMessage* message)
{
    // A search waiting for the file is let go once the file is opened or
    // could not be: it looks for the file's window itself.
    int32 semaphore = -1;
    if (message != nullptr && message->what == 'OpFi' && !message->IsSourceRemote()
        && message->FindInt32("SemID", &semaphore) == Y_OK) {
        // The destructor releases the semaphore however the nested call ends, even by an
        // exception. The copy has no "SemID", so the nested call passes this block and the
        // recursion is one level deep.
        struct Release {
            sem_id id;
            ~Release() { release_sem(id); }
        } release{semaphore};
        YMessage rest(*message);
        rest.RemoveName("SemID");
        OpenRef(ref, &rest);
        return;
    }
    // Kind 0 means that the file has no known type. SetTypeFromName tries to give it one from its
    // name, and the kind is then read again.
    uint32 kind = GetFileKind(&ref);
    if (kind == 0) {
        if (SetTypeFromName(&ref)) {
            kind = GetFileKind(&ref);
        } else if (const char* type = MimeTypeOfKind(FileKindOfName(ref.name))) {
            // The type could not be written (a read-only volume): the
            // name's kind holds all the same.
            kind = KindCodeOfMimeType(type);
        }
    }
    if (kind == 'TEXT') {
        YEntry entry(&ref);
        VTextWindow* window = OpenTextWindow(entry, false);
        if (window != nullptr && message != nullptr) {
            const void* token = nullptr;
            ssize_t size = 0;
            int32 line = 0;
            // A token takes precedence over a line number. The window is sent the place as a
            // message and finds it on its own thread.
            if (message->FindData("Token", 'Toke', &token, &size) == Y_OK) {
                YMessage place('GTLn');
                place.AddData("Token", 'Toke', token, size);
                window->PostMessage(&place);
            } else if (message->FindInt32("LineNumber", &line) == Y_OK) {
                YMessage place('GTLn');
                place.AddInt32("LineNumber", line);
                window->PostMessage(&place);
            }
        }
        // Until a file panel has been closed once, the starting folder of the next one follows the
        // text files opened here.
        if (!fPanelPlaceKnown) {
            YEntry entry2(&ref);
            YEntry parent;
            if (entry2.GetParent(&parent) == Y_OK && parent.GetRef(&fPanelFolder) == Y_OK)
                fHasPanelFolder = true;
        }
        return;
    }
    if (kind == 'VVPr') {
        OpenProject(ref);
        return;
    }
    char type[256] = "";
    YNode node(&ref);
    ssize_t length = node.ReadAttr("VERDAN:TYPE", 'MIMS', 0, type, sizeof type - 1);
    // One byte of the buffer was held back for this null. A failed read gives a negative length,
    // which becomes index 0 and an empty type.
    type[length > 0 ? length : 0] = '\0';
    std::string mime = type;
    if (mime == "application/x-vnd.Yeb-elfexecutable" || mime == "application/x-zq-library"
        || mime.rfind("application/x-vnd.Yeb-", 0) == 0) {
        std::string text = "Can't open a file of this type.\n" + FileName(ref);
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
        return;
    }
    std::string text = "The file “" + FileName(ref) + "” is not a TEXT or project file.  Open it anyway?";
    if (VAlert(text.c_str(), "Open", "Cancel", nullptr, Y_WARNING_ALERT).Go() == 1) {
        YEntry entry(&ref);
        OpenTextWindow(entry, false);
    }
}

// Returns null if the entry does not lead to a file. A file that is already open has its window
// brought forward and returned, so it does not get a second one.
VTextWindow* IDEApp::OpenTextWindow(const YEntry& entry, bool fromProject)
{
    entry_ref ref;
    YEntry target;
    if (entry.GetRef(&ref) != Y_OK || target.SetTo(&ref, true) != Y_OK || !target.IsFile())
        return nullptr;
    if (VTextWindow* shown = VWindowsMenu::FindWindowByRef(ref)) {
        if (shown->Lock()) {
            shown->Activate(true);
            shown->Unlock();
        }
        return shown;
    }
    auto* window = new VTextWindow(new YEntry(entry), entry.Name());
    // Passing false means that the application's font is sent only if useAppFont asks for it.
    ApplyEditorPrefs(window, false);
    window->Show();
    if (fProject != nullptr) {
        YMessage opened('PrOp');
        opened.AddPointer("Project", fProject);
        if (fromProject)
            opened.AddBool("IsProjFile", true);
        window->PostMessage(&opened);
    }
    return window;
}

void IDEApp::OpenTextInMemory(YMessage* message)
{
    if (message->IsSourceRemote())
        return;   // the text's address means something only in this team
    const void* address = nullptr;
    int32 size = 0;
    const char* title = nullptr;
    // All three fields are required; a null address or a negative size is refused, while size 0 is
    // let through.
    if (message->FindPointer("Address", const_cast<void**>(&address)) != Y_OK
        || message->FindInt32("Size", &size) != Y_OK || message->FindString("File", &title) != Y_OK
        || address == nullptr || size < 0)
        return;
    auto* window = new VTextWindow(title, static_cast<const char*>(address), size);
    ApplyEditorPrefs(window, false);
    window->Show();
}

void IDEApp::OpenProject(const entry_ref& ref)
{
    // Only one project is open at a time. The same one is just brought forward; for another the
    // open one must close first, and if it refuses, nothing changes.
    if (fProject != nullptr) {
        entry_ref current;
        if (ProjectRef(fProject, &current) && current == ref) {
            if (fProject->Lock()) {
                fProject->Activate(true);
                fProject->Unlock();
            }
            return;
        }
        if (!CloseProjectWindow())
            return;
    }
    if (!ShowProjectWindow(ref, false))
        return;
    // File panels made from now on start in the project's folder.
    YEntry entry(&ref);
    YEntry parent;
    if (entry.GetParent(&parent) == Y_OK && parent.GetRef(&fPanelFolder) == Y_OK)
        fHasPanelFolder = true;
}

// ---- Commands ----

void IDEApp::MessageReceived(YMessage* message)
{
    // The codes below are menu commands and messages from other windows and panels. A case that
    // returns has dealt with its message; only codes without a case reach scripting and the base
    // class.
    switch (message->what) {
    case 2:
        NewTextWindow();
        return;
    case 1006:
        ShowOpenPanel();
        return;
    case 1104:
        ShowPreferencesWindow();
        return;
    case 1:
        AboutRequested();
        return;
    case '!abo': {
        void* about = nullptr;
        // The pointer is only compared, not followed, since the box may be gone by now. A box that
        // failed to build is not fAbout and changes nothing here.
        if (message->FindPointer("About", &about) == Y_OK && about == fAbout)
            fAbout = nullptr;
        return;
    }
    case 1003:
        VWindowsMenu::CloseAll();
        return;
    case 1004:
        VWindowsMenu::SaveAll();
        return;
    case 1300:
    case 1301:
    case 1302:
    case 1416:
    case 2000:
    case 'WMen':
    case 'RecP':
        VWindowsMenu::HandleCommand(message);
        return;
    case 1405:
    case 1406:
    case 1412:
    case 1413:
    case 'AddF':
    case 'AddP':
    case 'ChSn':
    case 'DsOn':
    case 'PCMp':
    case 'PPss':
        // These belong to the project window and are posted to it unchanged; without a project
        // they are dropped.
        if (fProject != nullptr)
            fProject->PostMessage(message);
        return;
    case 'FSav': {
        void* window = nullptr;
        if (fProject != nullptr && !message->IsSourceRemote()
            && message->FindPointer("TextWindow", &window) == Y_OK && window != nullptr) {
            YMessage opened('PrOp');
            opened.AddPointer("Project", fProject);
            // The address from the message is looked up among the open windows and not used
            // directly, so a window closed in the meantime gets nothing.
            for (YWindow* shown : VWindowsMenu::Windows()) {
                if (shown == window)
                    shown->PostMessage(&opened);
            }
        }
        return;
    }
    case 'OpFi':
    case 'POpn':
        RefsReceived(message);
        return;
    case 'RRCv':
        // The files are opened first; closing the panel then records the folder it showed.
        RefsReceived(message);
        ClosePanel();
        return;
    case 'FPan':
        ClosePanel();
        return;
    case 'AApt':
        ShowAccessPathPanel(message);
        return;
    case 'Raww':
        OpenTextInMemory(message);
        return;
    case 'WGon':
        IdleCheck();
        return;
    case 1000:
        ShowNewProjectWindow();
        return;
    case 'NPCl':
        // Quit must be called with the window locked, and takes the lock away along with the
        // window. Clearing the pointer makes the next request build a new one.
        if (fNewProjectWindow != nullptr && fNewProjectWindow->Lock())
            fNewProjectWindow->Quit();
        fNewProjectWindow = nullptr;
        IdleCheck();
        return;
    case 'CrPr':
        ShowNewProjectPanel(message);
        return;
    case 'SavP':
        NewProjectFromPanel(message);
        // NewProjectFromPanel only posts its follow-up message, so the panel is gone before the
        // new project opens.
        delete fProjectSavePanel;
        fProjectSavePanel = nullptr;
        return;
    case Y_CANCEL: {
        int32 old = 0;
        // A cancelled panel reports the code it would have sent in "old_what"; here only the
        // project save panel is dropped.
        if (message->FindInt32("old_what", &old) == Y_OK && uint32(old) == 'SavP') {
            delete fProjectSavePanel;
            fProjectSavePanel = nullptr;
        }
        return;
    }
    case 'CrEP':
        CreateEmptyProject(message);
        return;
    case 'OpSt':
        OpenSelection(message);
        return;
    case 'StOt':
        ShowSearchFilePanel();
        return;
    case 'AdOt':
        if (fFindPanel != nullptr)
            fFindPanel->PostMessage(message);
        return;
    case 'OpCC':
        OpenSelectionClosed();
        IdleCheck();
        return;
    case 4000:
        OpenPartnerFile(message);
        return;
    case 1001: {
        // The active front text window names its selection; chosen in
        // another window (the project window), the name is asked for.
        YWindow* front = VWindowsMenu::FrontWindow();
        if (front != nullptr && front->IsActive())
            front->PostMessage(uint32('OpSt'));
        else
            ShowOpenSelectionWindow();
        return;
    }
    default:
        // Tried after all the command codes, so a code listed above is not taken for a scripting
        // verb.
        if (HandleScriptingMessage(message, this, kAppScriptVerbs, -1))
            return;
        break;
    }
    YApplication::MessageReceived(message);
}

// Adds two properties ahead of the inherited ones: index 1 is "messenger" and index 2 is
// "project". A target can be asked for by property name or by number.
ScriptHandler* IDEApp::GetPropertyHandler(const char* property, int32 form, const void* value)
{
    int32 index = -1;
    if (std::strcmp(property, "property") == 0 && form == kSpecifierIndex && value != nullptr)
        std::memcpy(&index, value, 4);
    if (std::strcmp(property, "messenger") == 0 || index == 1)
        return new MessengerHandler("Tavik", this);
    if (std::strcmp(property, "project") == 0 || index == 2) {
        // Waits a second at most (1000000 microseconds), so a busy project window can't hold the
        // application's thread for long.
        if (fProject == nullptr || fProject->LockWithTimeout(1000000) != Y_OK)
            return nullptr;
        const std::string title = fProject->Title();
        fProject->Unlock();
        if (form == kSpecifierName && index < 0) {
            char name[65] = "";
            // The value is a 64-byte name field; the zeroed 65th byte ends the string even when
            // the field is full.
            if (value != nullptr)
                std::memcpy(name, value, 64);
            if (title != name)
                return nullptr;
        }
        return new ProjectTarget(title.c_str(), fProject);
    }
    if (index > 2) {
        // The inherited properties are numbered after the two here: index 3 becomes their 1, index
        // 5 their 3.
        const int32 rest = index - 2;
        return ScriptHandler::GetPropertyHandler("property", kSpecifierIndex, &rest);
    }
    return ScriptHandler::GetPropertyHandler(property, form, value);
}

void IDEApp::ShowNewProjectWindow()
{
    // Made on first use and kept until 'NPCl' closes it; in between, the same window is shown
    // again.
    if (fNewProjectWindow == nullptr) {
        entry_ref stationery;
        std::string path = fAppFolder + "/stationery";
        // The entry "stationery" beside the program, a link followed.
        YEntry entry(path.c_str(), true);
        bool found = entry.IsDirectory() && entry.GetRef(&stationery) == Y_OK;
        // Installed stationery is data the registrar types when a program
        // first asks; files typed already keep their types.
        if (found)
            update_mime_info(path.c_str(), true, true, false);
        // Null tells the window that there is no stationery folder; empty projects can still be
        // made.
        fNewProjectWindow = new VNewProjectWindow(found ? &stationery : nullptr);
    }
    if (fNewProjectWindow->Lock()) {
        if (fNewProjectWindow->IsHidden())
            fNewProjectWindow->Show();
        fNewProjectWindow->Activate(true);
        fNewProjectWindow->Unlock();
    }
}

void IDEApp::ShowNewProjectPanel(YMessage* message)
{
    entry_ref folder;
    bool empty = false;
    message->FindBool("EmptyProject", &empty);
    // An empty project needs no stationery folder (there may be none).
    if (message->FindRef("Folder", &folder) != Y_OK && !empty)
        return;
    // Only one save panel exists at a time; deleting null is harmless the first time.
    delete fProjectSavePanel;
    // The dialog's choices travel inside the panel's message and come back as 'SavP' together with
    // the folder and file name picked there.
    YMessage request(*message);
    request.what = 'SavP';
    YMessenger self(this);
    fProjectSavePanel = new YFilePanel(Y_SAVE_PANEL, &self, nullptr, 0, false, &request, nullptr, false, true);
    fProjectSavePanel->SetSaveText(".proj");
    SetPanelTitle(fProjectSavePanel, "Save New Project");
    fProjectSavePanel->Show();
}

void IDEApp::NewProjectFromPanel(YMessage* message)
{
    entry_ref stationery, directory;
    const char* name = nullptr;
    const char* projectName = nullptr;
    bool newFolder = true, empty = false;
    message->FindBool("NewFolder", &newFolder);
    message->FindBool("EmptyProject", &empty);
    // "Name" and "name" are two different fields: the first was in the dialog's message, the
    // second is the file name typed into the save panel.
    const bool haveStationery = message->FindRef("Folder", &stationery) == Y_OK;
    if ((!haveStationery && !empty) || message->FindRef("directory", &directory) != Y_OK
        || message->FindString("Name", &name) != Y_OK || message->FindString("name", &projectName) != Y_OK)
        return;
    entry_ref made;
    status_t status = CreateProjectFromStationery(
        projectName, name, directory, haveStationery ? &stationery : nullptr, newFolder, empty, &made);
    if (status != Y_OK) {
        // No project is opened after a failed copy; the user hears why.
        std::string text = std::string("The project “") + projectName + "” could not be made: " + status_string(status);
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
        return;
    }
    if (empty) {
        YMessage create('CrEP');
        create.AddRef("EmptyProject", &made);
        // Posted rather than called, so the work starts after the 'SavP' case has finished with
        // its panel.
        PostMessage(&create);
    } else {
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &made);
        PostMessage(&open);
    }
}

void IDEApp::CreateEmptyProject(YMessage* message)
{
    entry_ref ref;
    if (message->FindRef("EmptyProject", &ref) != Y_OK)
        return;
    // Stops if the open project refuses to close, and leaves that project in place.
    if (fProject != nullptr && !CloseProjectWindow())
        return;
    ShowProjectWindow(ref, true);
}

bool IDEApp::ShowProjectWindow(const entry_ref& ref, bool isNew)
{
    // On failure fProject keeps its value. On success it is set before Show and before
    // VWindowsMenu hears of the project.
    YWindow* project = MakeProjectWindow(ref, isNew);
    if (project == nullptr)
        return false;
    fProject = project;
    project->Show();
    VWindowsMenu::ProjectOpened(project);
    return true;
}

void IDEApp::ShowSearchFilePanel()
{
    // The application's file panel, asking for files to search; what is
    // chosen comes back as 'AdOt' and goes on to the find window.
    if (fFindPanel == nullptr)
        return;
    // A panel made for another purpose has the wrong message and labels, so it is closed and a new
    // one built.
    if (fFilePanel != nullptr && fPanelKind != 4)
        ClosePanel();
    if (fFilePanel == nullptr) {
        YMessenger self(this);
        YMessage message('AdOt');
        fFilePanel = new YFilePanel(Y_OPEN_PANEL, &self, fHasPanelFolder ? &fPanelFolder : nullptr, Y_FILE_NODE,
            true, &message, nullptr, false, true);
        fFilePanel->SetButtonLabel(Y_CANCEL_BUTTON, "Done");
        fFilePanel->SetButtonLabel(Y_DEFAULT_BUTTON, "Add");
        SetPanelTitle(fFilePanel, "Select a File to Search");
        fPanelKind = 4;
    }
    fFilePanel->Show();
}

void IDEApp::ShowOpenPanel()
{
    if (fFilePanel != nullptr && fPanelKind != 1)
        ClosePanel();
    // A panel that is no longer showing is rebuilt as well; ClosePanel passes its last folder on
    // to the new one.
    if (fFilePanel != nullptr && !fFilePanel->IsShowing())
        ClosePanel();
    if (fFilePanel == nullptr) {
        YMessenger self(this);
        YMessage message('RRCv');
        fFilePanel = new YFilePanel(Y_OPEN_PANEL, &self, fHasPanelFolder ? &fPanelFolder : nullptr, 0, true,
            &message, nullptr, false, true);
        SetPanelTitle(fFilePanel, "Open:");
        fPanelKind = 1;
    }
    fFilePanel->Show();
}

void IDEApp::ShowAccessPathPanel(YMessage* message)
{
    // Only the Settings window of this team asks; the answers go to the
    // asking panel, a handler of that window.
    void* source = nullptr;
    if (message->IsSourceRemote() || message->FindPointer("source", &source) != Y_OK || source == nullptr
        || fPreferencesWindow == nullptr)
        return;
    auto* panel = static_cast<YHandler*>(source);
    if (panel->Looper() != fPreferencesWindow)
        return;
    const char* button = message->GetString("ButtonLabel", "Add");
    const char* title = message->GetString("WindowLabel", "Add an Access Path");
    // Only a panel of this kind that is still on screen is used again.
    if (fFilePanel != nullptr && (fPanelKind != 3 || !fFilePanel->IsShowing()))
        ClosePanel();
    if (fFilePanel == nullptr) {
        YMessenger target(panel, fPreferencesWindow);
        YMessage chosen('DApt');
        fFilePanel = new YFilePanel(Y_OPEN_PANEL, &target, fHasPanelFolder ? &fPanelFolder : nullptr,
            Y_DIRECTORY_NODE, true, &chosen, nullptr, false, false);
        fPanelKind = 3;
    }
    // Set on each request, since a panel that is used again may carry the words of the previous
    // one.
    fFilePanel->SetButtonLabel(Y_DEFAULT_BUTTON, button);
    SetPanelTitle(fFilePanel, title);
    fFilePanel->Show();
}

void IDEApp::ClosePanel()
{
    if (fFilePanel == nullptr)
        return;
    // Remembers where the user was for the next panel. fPanelPlaceKnown then stops OpenRef from
    // moving that place to the folder of each file opened.
    fFilePanel->GetPanelDirectory(&fPanelFolder);
    fHasPanelFolder = fPanelFolder.name != nullptr;
    fPanelPlaceKnown = true;
    delete fFilePanel;
    fFilePanel = nullptr;
    fPanelKind = 0;
}

void IDEApp::AboutRequested()
{
    // A second request brings the open box forward; '!abo' clears the pointer when the box closes.
    if (fAbout != nullptr) {
        if (fAbout->Lock()) {
            fAbout->Activate(true);
            fAbout->Unlock();
        }
        return;
    }
    auto* about = new AboutBox('vide', 1);
    // The box is still hidden and has no thread, so it is quit right here, under the lock that
    // Quit requires.
    if (!about->Built()) {
        // Its quit request closes it unseen.
        about->Lock();
        about->Quit();
        return;
    }
    fAbout = about;
    about->Show();
}

// ---- Quitting ----

bool IDEApp::QuitRequested()
{
    fQuitting = true;
    // The steps run from left to right and stop at the first refusal: if a text window stays open,
    // the project and the helper windows are not asked. fQuitting then goes back to false.
    bool ok = VWindowsMenu::CloseAll() && PreferencesCanQuit() && CloseProjectWindow() && CloseAuxiliaryWindows();
    fQuitting = ok;
    return ok;
}

bool IDEApp::CloseProjectWindow()
{
    YWindow* project = fProject;
    // Without a project, or if its window can no longer be locked, there is nothing to close and
    // the answer is true.
    if (project == nullptr || !project->Lock())
        return true;
    // The window decides first, as Quit itself does not ask. A refusal must give the lock back.
    if (!project->QuitRequested()) {
        project->Unlock();
        return false;
    }
    fProject = nullptr;
    project->Quit();
    return true;
}

bool IDEApp::CloseAuxiliaryWindows()
{
    bool ok = true;
    // Told before its QuitRequested is called below.
    if (fFindPanel != nullptr)
        fFindPanel->SetQuitting(true);
    // The loop needs YWindow pointers, and fFindPanel has a type of its own, so a local stands in
    // for it and the result is carried back after the loop.
    YWindow* find = fFindPanel;
    // The Open Selection window only hides when asked; it is quit here.
    if (fOpenSelection != nullptr)
        OpenSelectionClosed();
    for (YWindow** window : {&fMessageWindow, &find, &fPreferencesWindow, &fAbout}) {
        if (*window == nullptr || !(*window)->Lock())
            continue;
        if (!(*window)->QuitRequested()) {
            (*window)->Unlock();
            // One refusal makes the result false, but the remaining windows are still asked and
            // closed.
            ok = false;
            continue;
        }
        (*window)->Quit();
        *window = nullptr;
    }
    // Null here means that the window was quit above or was not there to begin with.
    if (find == nullptr)
        fFindPanel = nullptr;
    return ok;
}

void IDEApp::AppActivated(bool active)
{
    fActive = active;
    if (!active)
        IdleCheck();
}

// Ends the program once it is in the background with nothing left to show. It is called on
// deactivation and after certain windows close.
void IDEApp::IdleCheck()
{
    if (fActive)
        return;
    if (VWindowsMenu::CountWindows() > 0 || fProject != nullptr)
        return;
    if (fFilePanel != nullptr && fFilePanel->IsShowing())
        return;
    // The New Project window counts merely by existing, even when it is hidden.
    if ((fProjectSavePanel != nullptr && fProjectSavePanel->IsShowing()) || fNewProjectWindow != nullptr)
        return;
    for (YWindow* window : {static_cast<YWindow*>(fFindPanel), fMessageWindow, fPreferencesWindow, fOpenSelection}) {
        if (window == nullptr || !window->Lock())
            continue;
        // The state is read under the window's lock; a single visible helper window keeps the
        // program alive.
        bool hidden = window->IsHidden();
        window->Unlock();
        if (!hidden)
            return;
    }
    // Sent as an ordinary request, so QuitRequested still runs and can refuse.
    PostMessage(Y_QUIT_REQUESTED);
}

// ---- The windows around ----

void IDEApp::ShowMessageWindow()
{
    // Posted, so the window acts on its own thread and the caller does not wait for its lock.
    if (fMessageWindow != nullptr)
        fMessageWindow->PostMessage(uint32('ShAc'));
}

void IDEApp::PostToMessageWindow(YMessage* message)
{
    if (fMessageWindow != nullptr)
        fMessageWindow->PostMessage(message);
}

void IDEApp::ShowFindWindow()
{
    if (fFindPanel != nullptr)
        fFindPanel->PostMessage(uint32('FTxt'));
}

void IDEApp::ShowPreferencesWindow()
{
    if (fPreferencesWindow == nullptr)
        return;
    if (fPreferencesWindow->Lock()) {
        // Moved to the current workspace before it is shown, so that it appears where the user is
        // working.
        fPreferencesWindow->SetWorkspaces(Y_CURRENT_WORKSPACE);
        if (fPreferencesWindow->IsHidden())
            fPreferencesWindow->Show();
        fPreferencesWindow->Activate(true);
        fPreferencesWindow->Unlock();
    }
}

// Spreads changed editor settings through the running program. Either pointer may be null, and
// then that half is skipped; the records are taken from the arguments and not written back to the
// application's fields.
void IDEApp::EditorRecordsChanged(const AppEditorPrefs* editorPrefs, const SyntaxPrefs* syntaxPrefs)
{
    if (editorPrefs != nullptr) {
        SetHighlightColor(editorPrefs->highlight);
        VFunctionPopup::SetSortPopup(editorPrefs->sortFunctionPopup);
        VFunctionScanner::SetRelaxedParsing(editorPrefs->relaxedPopupParsing);
        VTextWindow::SetRememberSelection(editorPrefs->rememberSelection);
        YMessage changed('ClCh');
        changed.AddData("AppEditorPrefs", kPrefsType, editorPrefs, sizeof *editorPrefs);
        VWindowsMenu::PostToAll(&changed);
        PostToAuxiliaryWindows(&changed);
        // PostToAuxiliaryWindows reaches only the find and preferences windows, so the message
        // window and the project are posted to separately.
        if (fMessageWindow != nullptr)
            fMessageWindow->PostMessage(&changed);
        if (YWindow* project = VWindowsMenu::CurrentProject())
            project->PostMessage(&changed);
        // The flash delay is sent only while balancing is on, as in ApplyEditorPrefs.
        if (editorPrefs->balanceWhileTyping) {
            YMessage flash('MBWt');
            flash.AddInt32("Flash", editorPrefs->flashingDelay);
            VWindowsMenu::PostToAll(&flash);
        }
    }
    if (syntaxPrefs != nullptr) {
        // The open text windows draw with the new styles at once.
        YMessage changed('ClCh');
        changed.AddData("SyntaxPrefs", kPrefsType, syntaxPrefs, sizeof *syntaxPrefs);
        VWindowsMenu::PostToAll(&changed);
    }
}

void IDEApp::PostToAuxiliaryWindows(YMessage* message)
{
    if (fFindPanel != nullptr)
        fFindPanel->PostMessage(message);
    if (fPreferencesWindow != nullptr)
        fPreferencesWindow->PostMessage(message);
}

void IDEApp::ActivateAuxiliaryWindows()
{
    for (YWindow* window : {static_cast<YWindow*>(fFindPanel), fMessageWindow, fPreferencesWindow, fOpenSelection}) {
        if (window == nullptr || !window->Lock())
            continue;
        // Workspaces() has one bit per workspace: on workspace 2 the mask is 1 << 2 = 4. Hidden
        // windows and those on other workspaces are left alone.
        if (!window->IsHidden() && (window->Workspaces() & (1u << current_workspace())) != 0)
            window->Activate(true);
        window->Unlock();
    }
}

void IDEApp::WindowClosed(YWindow* window)
{
    PreferencesWindowClosed(window);
}

void IDEApp::ProjectWindowClosed()
{
    // Needs the old pointer, so it is called before fProject is cleared.
    PreferencesProjectClosed(fProject);
    if (fPanelKind == 2 || fPanelKind == 3)
        ClosePanel();
    fProject = nullptr;
    // Goes back to the application's own setting now that no project is open.
    VTextWindow::SetRememberSelection(fAppEditorPrefs.rememberSelection);
}

bool IDEApp::CanCloseTextWindow(VTextWindow* window)
{
    return PreferencesCanCloseTextWindow(window);
}

// On success the window stays locked and the caller must finish with UnlockTextWindow; null means
// that nothing was locked.
VIDETextView* IDEApp::LockTextWindow(const entry_ref& ref)
{
    VTextWindow* window = VWindowsMenu::FindWindowByRef(ref);
    if (window == nullptr || !window->Lock())
        return nullptr;
    return window->View();
}

void IDEApp::UnlockTextWindow(VIDETextView* view, bool activate)
{
    // A null view is accepted, so the result of a failed LockTextWindow can be passed straight in.
    YWindow* window = view != nullptr ? view->Window() : nullptr;
    if (window == nullptr)
        return;
    // Done while the lock is still held.
    if (activate)
        window->Activate(true);
    window->Unlock();
}

void IDEApp::SendToApplication(YMessage* message)
{
    // Sent through the application's messenger, so it is handled by the application's own thread
    // whichever thread calls.
    yeb_app_messenger.SendMessage(message);
}

void IDEApp::Beep()
{
    beep();
}

void IDEApp::ShowAlert(const char* text)
{
    (new YAlert("", text, "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_WARNING_ALERT))->Go(nullptr);
}

YWindow* IDEApp::FrontTextWindow(bool* hasSelection)
{
    *hasSelection = false;
    // The cast gives null if the front window is not a text window. If a text window stays busy
    // for 200000 microseconds (0.2 seconds), it is still returned, with hasSelection left false.
    auto* window = dynamic_cast<VTextWindow*>(VWindowsMenu::FrontWindow());
    if (window == nullptr)
        return nullptr;
    // A window busy with its own menus must not hold the find window up.
    if (window->LockWithTimeout(200000) == Y_OK) {
        *hasSelection = window->View()->HasSelection();
        window->Unlock();
    }
    return window;
}
