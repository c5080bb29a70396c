#pragma once
// IDEApp: Tavik's one application object. It opens the settings store and
// reads the application's preference records and key bindings, makes the
// hidden message window, opens text windows (untitled, for files, for text
// in memory) and projects, runs the commands no single window owns (new,
// open, quit, window arrangement, panels), and quits in order: the text
// windows, the project, then the message, find and Settings windows.
//
// The project, message and Settings windows plug in through the few
// functions of IDEAppWindows.cpp.

#include "AccessPaths.h"
#include "PrefsRecords.h"
#include "ScriptHandler.h"
#include "VPrefsContainer.h"
#include "VFindWindowUI.h"
#include "VIDETextView.h"

#include "Entry.h"
#include "YApplication.h"
#include "YLocker.h"

#include <ground/Types.h>

#include <string>
#include <vector>

class VNewProjectWindow;
class VTextWindow;
class YFilePanel;
class YMenu;
class YMessage;
class YWindow;

class IDEApp : public YApplication,
               public ScriptHandler,
               public VFindWindowHost,
               public VFindTargetSource,
               public VPrintSetup {
public:
    IDEApp();
    ~IDEApp() override;

    // The application object while it runs (nullptr before and after).
    static IDEApp* Shared();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void ReadyToRun() override;
    void ArgvReceived(int32 argc, char** argv) override;
    void AppActivated(bool active) override;
    void RefsReceived(YMessage* message) override;
    void AboutRequested() override;

    // Scripting: "messenger" (index 1) and "project" (index 2, the open
    // project's window, by name only when the name is its title).
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override;

    // Opening files.
    void OpenRef(const entry_ref& ref, YMessage* message = nullptr);
    VTextWindow* OpenTextWindow(const YEntry& entry, bool fromProject);
    VTextWindow* NewTextWindow();
    void OpenTextInMemory(YMessage* message);
    void OpenProject(const entry_ref& ref);
    void ApplyEditorPrefs(VTextWindow* window, bool isNew);
    void ShowOpenPanel();

    bool IsQuitting() const { return fQuitting; }
    int32 UntitledCount() const { return fUntitledCount; }

    // The windows around the text windows.
    void ShowMessageWindow();
    void PostToMessageWindow(YMessage* message);
    void ShowFindWindow();
    void ShowPreferencesWindow();
    void PostToAuxiliaryWindows(YMessage* message);
    void ActivateAuxiliaryWindows();
    void WindowClosed(YWindow* window);
    void ProjectWindowClosed();
    bool CanCloseTextWindow(VTextWindow* window);


    // The project window's side (IDEAppWindows.cpp). The hooks give the
    // project and message windows the application's menus and window list.
    static void InstallWindowHooks();
    YWindow* MakeProjectWindow(const entry_ref& ref, bool isNew);
    bool ProjectHoldsFile(YWindow* project, const entry_ref& file);
    bool ProjectRef(YWindow* project, entry_ref* ref);
    // The project's header menu for a file ("Touch" and its headers).
    bool FillIncludesMenu(YWindow* project, const char* fileName, YMenu* menu);
    YWindow* MakeMessageWindow();
    YWindow* MakePreferencesWindow();
    bool PreferencesCanQuit();
    bool PreferencesCanCloseTextWindow(YWindow* window);
    void PreferencesWindowClosed(YWindow* window);
    void PreferencesProjectClosed(YWindow* project);
    static YMenu* MakeAddOnsMenu();

    // The searches of Open Selection and the partner file, run on the
    // tasks' threads. Found files go to the application as refs (or are
    // opened here with `openHere`); a failed search alerts.
    bool FindAndOpenFile(const char* name, bool systemTree, const entry_ref& asking, bool openHere,
        bool searchProject, bool searchPaths);
    void OpenFileByName(const char* name, bool systemTree, const entry_ref& asking);
    void FindPartnerFile(const char* name, const std::vector<std::string>& extensions, bool header,
        const entry_ref& asking);
    // The open project's files (`searchRecords`) and access paths; false
    // without a project (`haveProject` tells).
    bool ProjectFindFile(const char* name, bool systemTree, bool searchRecords, bool searchPaths, entry_ref* ref,
        bool* haveProject);
    bool FindInSystemFolders(const char* name, entry_ref* ref);

    // The find window's side: text windows by file, the front one.
    VIDETextView* LockTextWindow(const entry_ref& ref) override;
    void UnlockTextWindow(VIDETextView* view, bool activate) override;
    void SendToApplication(YMessage* message) override;
    void Beep() override;
    void ShowAlert(const char* text) override;
    YWindow* FrontTextWindow(bool* hasSelection) override;

    // The page and job set-up on the held print settings ("Print", read on
    // the first page set-up): 0 when confirmed, the settings kept and
    // stored; -1 when the dialog failed or was cancelled.
    status_t PageSetup(YPrintJob* job) override;
    status_t PrintSetup(YPrintJob* job) override;

    // The records, under "appprefslock".
    void LoadPrefs();
    void SavePrefs();
    void ResetPrefs();
    // A changed key binding record: the bindings rebuilt from its native
    // form, stored, and every window's menus told.
    void TakeKeyBindings(const void* data, ssize_t size);
    // The editor's records changed: the text windows and the editor follow.
    void EditorRecordsChanged(const AppEditorPrefs* editorPrefs, const SyntaxPrefs* syntaxPrefs);
    // The Settings window's New Projects target: fills the records the
    // message names that the application holds; takes over those it holds
    // and writes every record to the settings file.
    void GetPrefs(YMessage* message);
    void SetPrefs(YMessage* message);
    // Every New Projects record a project keeps, for a new empty project.
    void NewProjectRecords(YMessage* message);

private:
    void NewUntitledWindow();
    void IdleCheck();
    bool CloseProjectWindow();
    bool CloseAuxiliaryWindows();
    void ClosePanel();
    // 'AApt' from the Access Paths panel: the folder panel for its paths.
    void ShowAccessPathPanel(YMessage* message);
    void ShowNewProjectWindow();
    void ShowNewProjectPanel(YMessage* message);
    void NewProjectFromPanel(YMessage* message);
    void CreateEmptyProject(YMessage* message);
    // 'OpSt' with "File", and 4000: searches on worker threads.
    void OpenSelection(YMessage* message);
    void OpenPartnerFile(YMessage* message);
    void ShowOpenSelectionWindow();
    // 'StOt': the file panel "Select a File to Search" for the find window.
    void ShowSearchFilePanel();
    status_t PrintDialog(YPrintJob* job, bool page);
    void OpenSelectionClosed();
    // Makes, shows and announces the project window; false without one.
    bool ShowProjectWindow(const entry_ref& ref, bool isNew);

    YWindow* fProject = nullptr;
    YWindow* fMessageWindow = nullptr;
    YWindow* fPreferencesWindow = nullptr;
    YWindow* fAbout = nullptr;
    VFindPanel* fFindPanel = nullptr;
    YFilePanel* fFilePanel = nullptr;
    YFilePanel* fProjectSavePanel = nullptr;
    VNewProjectWindow* fNewProjectWindow = nullptr;
    YWindow* fOpenSelection = nullptr;
    std::string fAppFolder;
    int32 fPanelKind = 0;
    bool fPanelPlaceKnown = false;
    entry_ref fPanelFolder;
    bool fHasPanelFolder = false;
    int32 fUntitledCount = 0;
    bool fQuitting = false;
    bool fActive = false;

    YLocker fPrefsLock{"appprefslock"};
    // New Projects' records that the IDE does not know (the plug-ins'),
    // kept in the settings file as "GenericPrefs".
    VPrefsContainer fPrefsContainer;
    YMessage* fPrintSettings = nullptr;
    EditorPrefs fEditorPrefs;
    FontPrefs fFontPrefs;
    AppEditorPrefs fAppEditorPrefs;
    SyntaxPrefs fSyntaxPrefs;
    PrivatePrefs fPrivatePrefs;
    BuildExtrasPrefs fBuildExtrasPrefs;
    AccessPathsPrefs fAccessPathsPrefs;
    AccessPathList fSystemPaths;
    AccessPathList fProjectPaths;
    TargetPrefs fTargetPrefs;
    std::vector<TargetRec> fTargetRows;
};
