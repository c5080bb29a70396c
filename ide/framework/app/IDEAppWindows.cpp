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

#include "Alert.h"
#include "ground/Status.h"
#include "Menu.h"
#include "MenuBar.h"
#include "YAutolock.h"
#include "Window.h"
#include "YMessage.h"

#include <cstring>
#include <string>

void IDEApp::InstallWindowHooks()
{
    IDEWindowHooks hooks;
    hooks.makeProjectMenuBar = MakeProjectMenuBar;
    hooks.makeMessageWindowMenuBar = MakeMessageWindowMenuBar;
    hooks.updateShortcuts = UpdateMenuBarShortcuts;
    hooks.menusBeginning = [](YMenuBar* bar) {
        UpdateAlternateMenuItems(bar);
        if (YMenu* windows = WindowMenuOf(bar))
            VWindowsMenu::BuildWindowMenu(windows);
    };
    hooks.handleCommonCommand = HandleCommonCommand;
    hooks.addWindowFilters = [](YWindow* window, int32) { window->AddCommonFilter(new VWindowMenuFilter()); };
    hooks.findWindowByTitle = VWindowsMenu::FindWindowByTitle;
    hooks.projectClosed = [](YWindow* project) {
        FindDefinitionProjectClosed(project);
        VWindowsMenu::ProjectClosed();
    };
    hooks.isQuitting = [] {
        IDEApp* app = IDEApp::Shared();
        return app != nullptr && app->IsQuitting();
    };
    SetIDEWindowHooks(hooks);
    SetIDEApplicationLooper(IDEApp::Shared());
}

YWindow* IDEApp::MakeMessageWindow()
{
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

namespace {

// The application's records as the Settings window names them.
template <typename Record>
void FillRecord(YMessage* message, const char* name, const Record& record)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData(name, kPrefsType, &data, &size) == Y_OK)
        message->ReplaceData(name, kPrefsType, &record, sizeof record);
}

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

void IDEApp::GetPrefs(YMessage* message)
{
    fPrefsLock.Lock();
    FillRecord(message, "EditorPrefs", fEditorPrefs);
    FillRecord(message, "FontPrefs", fFontPrefs);
    FillRecord(message, "AppEditorPrefs", fAppEditorPrefs);
    FillRecord(message, "SyntaxPrefs", fSyntaxPrefs);
    FillRecord(message, "BuildExtrasPrefs", fBuildExtrasPrefs);
    fPrefsLock.Unlock();
}

void IDEApp::SetPrefs(YMessage* message)
{
    fPrefsLock.Lock();
    bool taken = TakeRecord(message, "EditorPrefs", &fEditorPrefs);
    taken = TakeRecord(message, "FontPrefs", &fFontPrefs) || taken;
    if (taken) {
        fFontPrefs.fontFamily[63] = '\0';
        fFontPrefs.fontStyle[63] = '\0';
    }
    taken = TakeRecord(message, "SyntaxPrefs", &fSyntaxPrefs) || taken;
    taken = TakeRecord(message, "BuildExtrasPrefs", &fBuildExtrasPrefs) || taken;
    fPrefsLock.Unlock();
    if (taken)
        SavePrefs();
}

YWindow* IDEApp::MakeProjectWindow(const entry_ref& ref, bool isNew)
{
    auto* window = new VProjectWindow(ref, isNew);
    const status_t status = window->InitCheck();
    if (status != Y_OK) {
        window->Lock();
        window->Quit();
        // Said, not dropped: the project is left as it is on disk.
        const std::string text = std::string("The project \u201c") + (ref.name != nullptr ? ref.name : "")
            + "\u201d could not be opened.\n" + status_string(status);
        (new YAlert("", text.c_str(), "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_STOP_ALERT))->Go(nullptr);
        return nullptr;
    }
    return window;
}

bool IDEApp::ProjectHoldsFile(YWindow* project, const entry_ref& file)
{
    auto* window = dynamic_cast<VProjectWindow*>(project);
    if (window == nullptr)
        return false;
    YAutolock lock(window);
    VSourceFileLine* line = nullptr;
    return window->Model()->FindLineByRef(file, &line);
}

bool IDEApp::ProjectRef(YWindow* project, entry_ref* ref)
{
    auto* window = dynamic_cast<VProjectWindow*>(project);
    return window != nullptr && window->GetRef(ref) == Y_OK;
}

bool IDEApp::FillIncludesMenu(YWindow*, const char*, YMenu*)
{
    return false;
}
