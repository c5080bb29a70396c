// Where the project, message and Settings windows plug into the
// application: each is made, asked and recognised here only, and they take
// the application's menus, window list and quitting state through the
// hooks set here.

#include "IDEApp.h"

#include "IDEMenus.h"
#include "AccessPaths.h"
#include "IDEWindowHooks.h"
#include "VPlugInKeeper.h"
#include "VMessageWindow.h"
#include "VProjectLine.h"
#include "VProjectView.h"
#include "VProjectWindow.h"
#include "VPreferencesWindow.h"
#include "VWindowsMenu.h"
#include "VKeyBindingManager.h"
#include "VSettingsStore.h"
#include "FileKinds.h"
#include "YMallocIO.h"
#include "YMemoryIO.h"

#include "Alert.h"
#include "ground/Status.h"
#include "Menu.h"
#include "MenuBar.h"
#include "YAutolock.h"
#include "Window.h"
#include "YMessage.h"

#include <algorithm>
#include <cstring>
#include <string>

// Gathers the functions and lambdas into one table and hands it over in a single call. The lambdas
// capture nothing, so they depend only on their arguments and on what IDEApp::Shared() returns
// when they run. The application object must already exist here, because the last line registers
// it as the looper.
void IDEApp::InstallWindowHooks()
{
    IDEWindowHooks hooks;
    hooks.makeProjectMenuBar = MakeProjectMenuBar;
    hooks.makeMessageWindowMenuBar = MakeMessageWindowMenuBar;
    hooks.updateShortcuts = UpdateMenuBarShortcuts;
    // The alternates are matched against the modifier keys held at this moment. The Window menu is
    // then found by its command rather than its title, and a bar without one skips the rebuild.
    hooks.menusBeginning = [](YMenuBar* bar) {
        UpdateAlternateMenuItems(bar);
        if (YMenu* windows = WindowMenuOf(bar))
            VWindowsMenu::BuildWindowMenu(windows);
    };
    hooks.handleCommonCommand = HandleCommonCommand;
    hooks.addWindowFilters = [](YWindow* window, int32) { window->AddCommonFilter(new VWindowMenuFilter()); };
    hooks.findWindowByTitle = VWindowsMenu::FindWindowByTitle;
    hooks.postToTextWindows = VWindowsMenu::PostToAll;
    hooks.saveChangedWindows = VWindowsMenu::SaveChanged;
    hooks.addFilePopUpItems = [](YMenu* menu) { AddMenuItems(menu, kFilePopUpItems); };
    hooks.canCloseProject = VPreferencesWindow::CanCloseProject;
    hooks.projectClosed = [](YWindow* project) {
        FindDefinitionProjectClosed(project);
        VWindowsMenu::ProjectClosed();
    };
    // Shared() is null before and after the application object runs, and the answer is then false
    // rather than a crash.
    hooks.isQuitting = [] {
        IDEApp* app = IDEApp::Shared();
        return app != nullptr && app->IsQuitting();
    };
    SetIDEWindowHooks(hooks);
    SetIDEApplicationLooper(IDEApp::Shared());
}

YWindow* IDEApp::MakeMessageWindow()
{
    // The hooks go in before the window is constructed, because the window takes its menu bar and
    // common commands from them.
    InstallWindowHooks();
    auto* window = new VMessageWindow();
    // The build plug-ins of the IDE's folder (their problems are reported
    // in the message window, so it comes first).
    VPlugInKeeper::LoadPlugIns(TheIDEFolders().application.c_str());
    return window;
}

YWindow* IDEApp::MakePreferencesWindow()
{
    return new VPreferencesWindow();
}

bool IDEApp::PreferencesCanQuit()
{
    return VPreferencesWindow::CanQuit();
}

bool IDEApp::PreferencesCanCloseTextWindow(YWindow* window)
{
    return VPreferencesWindow::CanCloseTextWindow(window);
}

void IDEApp::PreferencesWindowClosed(YWindow* window)
{
    VPreferencesWindow::WindowClosed(window);
}

void IDEApp::PreferencesProjectClosed(YWindow* project)
{
    VPreferencesWindow::ProjectClosed(project);
}

namespace {

// The application's records as the Settings window names them.
template <typename Record>
void FillRecord(YMessage* message, const char* name, const Record& record)
{
    // The lookup is only a test for presence: a record nobody asked for is not added. The bytes
    // are copied out raw, so Record has to be a plain structure without pointers it owns.
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData(name, kPrefsType, &data, &size) == Y_OK)
        message->ReplaceData(name, kPrefsType, &record, sizeof record);
}

// Moves one record out of the message. The size must match exactly, otherwise both the held record
// and the message entry stay as they were. A taken entry is removed, which is how SetPrefs later
// tells the plug-ins' records from the IDE's own; the copy comes first because the data pointer
// was handed out by the message.
template <typename Record>
bool TakeRecord(YMessage* message, const char* name, Record* record)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData(name, kPrefsType, &data, &size) != Y_OK || size != ssize_t(sizeof(Record)))
        return false;
    std::memcpy(record, data, sizeof(Record));
    message->RemoveName(name);
    return true;
}

}  // namespace

// The caller names what it wants by putting entries in the message, and each one is overwritten
// with the held value. The lock spans the whole fill, so the records and the lists that belong to
// them come from the same moment.
void IDEApp::GetPrefs(YMessage* message)
{
    fPrefsLock.Lock();
    fPrefsContainer.GetData(message);
    FillRecord(message, "EditorPrefs", fEditorPrefs);
    FillRecord(message, "FontPrefs", fFontPrefs);
    FillRecord(message, "AppEditorPrefs", fAppEditorPrefs);
    FillRecord(message, "SyntaxPrefs", fSyntaxPrefs);
    FillRecord(message, "PrivatePrefs", fPrivatePrefs);
    FillRecord(message, "BuildExtrasPrefs", fBuildExtrasPrefs);
    if (message->HasData("AccessPathsPrefs", kPrefsType)) {
        // A copy takes the counts from the live lists, so the held record is not changed by a
        // read. Any path data already in the message is removed before the current lists are
        // added, or old and new entries would pile up under one name.
        AccessPathsPrefs paths = fAccessPathsPrefs;
        paths.systemCount = fSystemPaths.CountItems();
        paths.projectCount = fProjectPaths.CountItems();
        FillRecord(message, "AccessPathsPrefs", paths);
        message->RemoveName("AccessPathsData");
        AddAccessPathsData(message, fSystemPaths, fProjectPaths);
    }
    if (message->HasData("Target", kPrefsType)) {
        TargetPrefs target = fTargetPrefs;
        // The row count and the block are derived from the same vector and so agree: three rows
        // give rowCount 3 and a block of three TargetRec. With no rows the count is 0 and no block
        // is added.
        target.rowCount = int32(fTargetRows.size());
        target.rowsSlot = 0;
        FillRecord(message, "Target", target);
        message->RemoveName("TargetBlock");
        if (!fTargetRows.empty())
            message->AddData("TargetBlock", kPrefsType, fTargetRows.data(),
                ssize_t(fTargetRows.size() * sizeof(TargetRec)), false);
    }
    if (message->HasData("KBind", kPrefsType)) {
        // The bindings in force, in their native form.
        YMallocIO native;
        // Without a current manager the default bindings are sent instead. The flattened stream
        // varies in length, so the entry is removed and added again as data of no fixed size.
        if (VKeyBindingManager* current = VKeyBindingManager::Current())
            current->Flatten(&native);
        else
            VKeyBindingManager::FlattenDefaults(&native);
        message->RemoveName("KBind");
        message->AddData("KBind", kPrefsType, native.Buffer(), ssize_t(native.BufferLength()), false);
    }
    fPrefsLock.Unlock();
}

// Works by emptying the message: each known record is taken and removed, and whatever remains goes
// to the plug-ins' container. The settings are written at most once here, after everything has
// been taken, and the editor is told last.
void IDEApp::SetPrefs(YMessage* message)
{
    fPrefsLock.Lock();
    bool taken = TakeRecord(message, "EditorPrefs", &fEditorPrefs);
    if (TakeRecord(message, "FontPrefs", &fFontPrefs)) {
        // The names arrive as raw bytes that need not be terminated, so the last byte of each is
        // forced to zero before anything reads them as strings.
        fFontPrefs.fontFamily[63] = '\0';
        fFontPrefs.fontStyle[63] = '\0';
        taken = true;
    }
    // This result and the one for AppEditorPrefs are kept apart from the general flag, because
    // they decide which records EditorRecordsChanged is given.
    const bool syntax = TakeRecord(message, "SyntaxPrefs", &fSyntaxPrefs);
    taken = syntax || taken;
    // The call stands left of the || on purpose. With the flag first, an earlier success would
    // short-circuit the call, and this record would stay in the message and end up with the
    // plug-ins.
    taken = TakeRecord(message, "PrivatePrefs", &fPrivatePrefs) || taken;
    taken = TakeRecord(message, "BuildExtrasPrefs", &fBuildExtrasPrefs) || taken;
    const bool editor = TakeRecord(message, "AppEditorPrefs", &fAppEditorPrefs);
    taken = editor || taken;
    AccessPathsPrefs paths;
    if (TakeRecord(message, "AccessPathsPrefs", &paths)) {
        // The new paths replace the old ones rather than joining them. The counts in the message
        // only guide the reading; the stored counts are then taken from the lists as filled.
        EmptyAccessPathList(&fSystemPaths);
        EmptyAccessPathList(&fProjectPaths);
        GetAccessPathsData(*message, &fSystemPaths, &fProjectPaths, paths.systemCount, paths.projectCount);
        fAccessPathsPrefs = paths;
        fAccessPathsPrefs.systemCount = fSystemPaths.CountItems();
        fAccessPathsPrefs.projectCount = fProjectPaths.CountItems();
        message->RemoveName("AccessPathsData");
        taken = true;
    }
    TargetPrefs target;
    if (TakeRecord(message, "Target", &target)) {
        const void* data = nullptr;
        ssize_t size = 0;
        std::vector<TargetRec> rows;
        if (target.rowCount > 0 && message->FindData("TargetBlock", kPrefsType, &data, &size) == Y_OK) {
            // Never more rows than the block holds.
            rows.resize(size_t(std::min<int64>(target.rowCount, size / ssize_t(sizeof(TargetRec)))));
            std::memcpy(rows.data(), data, rows.size() * sizeof(TargetRec));
        }
        target.linkerName[sizeof target.linkerName - 1] = '\0';
        // The count is rewritten from the rows actually read. A message claiming 5 rows with a
        // block of 3 gives min(5, 3) = 3, and one without a block gives 0, which also clears the
        // rows held before.
        target.rowCount = int32(rows.size());
        target.rowsSlot = 0;
        fTargetPrefs = target;
        fTargetRows = rows;
        message->RemoveName("TargetBlock");
        taken = true;
    }
    // Copied while the lock is held, so that EditorRecordsChanged can work after the unlock
    // without reading records another thread may be changing.
    AppEditorPrefs editorPrefs = fAppEditorPrefs;
    SyntaxPrefs syntaxPrefs = fSyntaxPrefs;
    fPrefsLock.Unlock();

    const void* data = nullptr;
    ssize_t size = 0;
    // Handled outside the lock, since the bindings belong to the manager and not to the locked
    // records. The entry is removed even when it is refused, or it would be stored as plug-in
    // data. TakeKeyBindings writes the bindings itself, so the general flag is left alone.
    if (message->FindData("KBind", kPrefsType, &data, &size) == Y_OK) {
        TakeKeyBindings(data, size);
        message->RemoveName("KBind");
    }
    // What is left belongs to the plug-ins.
    if (message->CountNames(Y_ANY_TYPE) > 0) {
        fPrefsLock.Lock();
        fPrefsContainer.SetData(*message);
        fPrefsLock.Unlock();
        taken = true;
    }
    if (taken)
        SavePrefs();
    // A null pointer stands for a record that was not in this message.
    EditorRecordsChanged(editor ? &editorPrefs : nullptr, syntax ? &syntaxPrefs : nullptr);
}

void IDEApp::TakeKeyBindings(const void* data, ssize_t size)
{
    VKeyBindingManager* current = VKeyBindingManager::Current();
    if (current == nullptr || data == nullptr || size <= 0)
        return;
    YMemoryIO native(data, size_t(size));
    // A stream that does not fit its bytes is refused and the old tables stay.
    if (current->Unflatten(&native) != Y_OK)
        return;
    // Messages carry the bindings in native byte order, but the settings file gets a fixed
    // big-endian form that does not depend on the machine.
    YMallocIO stored;
    current->FlattenBigEndian(&stored);
    VSettingsStore::WriteData("KBind", kPrefsType, stored.Buffer(), int32(stored.BufferLength()));
    // Posted only after the new tables are in place, because the menus reread their shortcuts from
    // the current manager. The message and project windows are told separately from the windows
    // PostToAll reaches.
    YMessage update('UMen');
    VWindowsMenu::PostToAll(&update);
    if (fMessageWindow != nullptr)
        fMessageWindow->PostMessage(&update);
    if (YWindow* project = VWindowsMenu::CurrentProject())
        project->PostMessage(&update);
}

// Returns null when the window fails its check, with the window already disposed of and the user
// told, so the caller has nothing to clean up.
YWindow* IDEApp::MakeProjectWindow(const entry_ref& ref, bool isNew)
{
    auto* window = new VProjectWindow(ref, isNew);
    const status_t status = window->InitCheck();
    if (status != Y_OK) {
        // Quit needs the window locked and ends its life, so the status was read beforehand and
        // the window must not be touched after this. The alert is started without waiting for an
        // answer.
        window->Lock();
        window->Quit();
        // Said, not dropped: the project is left as it is on disk.
        const std::string text = std::string("The project \u201c") + (ref.name != nullptr ? ref.name : "")
            + "\u201d could not be opened.\n" + status_string(status);
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go(nullptr);
        return nullptr;
    }
    if (isNew) {
        // A new project starts from the New Projects settings and is
        // written at once with them.
        YMessage records('SetD');
        NewProjectRecords(&records);
        window->SetPrefs(&records);
        window->Save();
    }
    return window;
}

// Adds every record outright, where GetPrefs fills only the names it finds. As there, the path and
// row counts are set in copies from the live lists.
void IDEApp::NewProjectRecords(YMessage* message)
{
    fPrefsLock.Lock();
    // The plug-ins' records, then the IDE's own that a project keeps (the
    // application-wide editor record stays with the application).
    fPrefsContainer.GetAllData(message);
    message->AddData("EditorPrefs", kPrefsType, &fEditorPrefs, sizeof fEditorPrefs, true);
    message->AddData("FontPrefs", kPrefsType, &fFontPrefs, sizeof fFontPrefs, true);
    message->AddData("SyntaxPrefs", kPrefsType, &fSyntaxPrefs, sizeof fSyntaxPrefs, true);
    message->AddData("PrivatePrefs", kPrefsType, &fPrivatePrefs, sizeof fPrivatePrefs, true);
    message->AddData("BuildExtrasPrefs", kPrefsType, &fBuildExtrasPrefs, sizeof fBuildExtrasPrefs, true);
    AccessPathsPrefs paths = fAccessPathsPrefs;
    paths.systemCount = fSystemPaths.CountItems();
    paths.projectCount = fProjectPaths.CountItems();
    message->AddData("AccessPathsPrefs", kPrefsType, &paths, sizeof paths, true);
    AddAccessPathsData(message, fSystemPaths, fProjectPaths);
    TargetPrefs target = fTargetPrefs;
    target.rowCount = int32(fTargetRows.size());
    target.rowsSlot = 0;
    message->AddData("Target", kPrefsType, &target, sizeof target, true);
    if (!fTargetRows.empty())
        message->AddData("TargetBlock", kPrefsType, fTargetRows.data(),
            ssize_t(fTargetRows.size() * sizeof(TargetRec)), false);
    fPrefsLock.Unlock();
}

// A null pointer or a window of another class gives false. The lock is held until the return, so
// the model cannot change under the search; the line found is not needed, only whether there is
// one.
bool IDEApp::ProjectHoldsFile(YWindow* project, const entry_ref& file)
{
    auto* window = dynamic_cast<VProjectWindow*>(project);
    if (window == nullptr)
        return false;
    YAutolock lock(window);
    VSourceFileLine* line = nullptr;
    return window->Model()->FindLineByRef(file, &line);
}

// The ref is written only when the window really is a project window, because the cast is tested
// first.
bool IDEApp::ProjectRef(YWindow* project, entry_ref* ref)
{
    auto* window = dynamic_cast<VProjectWindow*>(project);
    return window != nullptr && window->GetRef(ref) == Y_OK;
}

bool IDEApp::FillIncludesMenu(YWindow*, const char*, YMenu*)
{
    return false;
}

bool IDEApp::ProjectFindFile(const char* name, bool systemTree, bool searchRecords, bool searchPaths, entry_ref* ref,
    bool* haveProject)
{
    *haveProject = false;
    YWindow* project = VWindowsMenu::CurrentProject();
    // Locking fails safely when the window has gone meanwhile.
    if (project == nullptr || !project->Lock())
        return false;
    // The cast comes after the lock because dynamic_cast reads the object itself. Past this point
    // there is no early return, so the Unlock below is reached whether or not a model or file was
    // found. The caller can tell "no project" from "not in the project" by haveProject.
    auto* window = dynamic_cast<VProjectWindow*>(project);
    bool found = false;
    if (window != nullptr && window->Model() != nullptr) {
        *haveProject = true;
        found = window->Model()->FindFile(name, systemTree, ref, searchRecords, searchPaths);
    }
    project->Unlock();
    return found;
}
