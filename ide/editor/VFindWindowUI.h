#pragma once
// VFindPanel: the IDE's one "Find" window, around the find window's model
// (VFindWindow): the find and replace fields, the Find, Replace, Replace &
// Find and Replace All buttons, the option boxes and the recent strings.
// Its buttons post commands to the target (the text window in front when
// the window was last activated); the text window then calls the entry
// points below with its own view, on its own thread, so the search runs
// with the view's window locked. Closing only hides it.

#include "VFileSetManager.h"
#include "VFindWindow.h"

#include "Window.h"

#include <string>

class VFileListView;
class VIDETextView;
class VSaveFileSetWindow;
class YButton;
class YCheckBox;
class YMenu;
class YMenuField;
class YPictureButton;
class YTextView;

// Which text window the find window acts on.
class VFindTargetSource {
public:
    virtual ~VFindTargetSource() = default;
    // The front text window and whether its view has a selection; nullptr
    // when there is none.
    virtual YWindow* FrontTextWindow(bool* hasSelection) = 0;
};

class VFindPanel : public YWindow {
public:
    VFindPanel(VFindWindowHost* host, VFindTargetSource* targets);
    ~VFindPanel() override;

    static VFindPanel* Shared();

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void WindowActivated(bool active) override;
    void DispatchMessage(YMessage* message, YHandler* handler) override;

    // Entry points for the text windows, each with the find window locked.
    bool FindInView(VIDETextView* view, bool forward);
    bool FindSelection(VIDETextView* view, const char* text, int32 length, bool forward);
    bool Replace(VIDETextView* view);
    bool ReplaceAndFind(VIDETextView* view, bool forward);
    int32 ReplaceAll(VIDETextView* view);
    bool CanFind();
    bool CanSearchOtherFiles();
    bool CanReplaceAll();

    void SetQuitting(bool quitting) { fQuitting = quitting; }
    VFindWindow& Model() { return fModel; }
    // The recent strings of the find (or replace) menu, most recent first.
    std::vector<std::string> RecentStrings(bool find);

    static void RemovePreferences();

    // The multi-file controls as the model has them (the file list's
    // pulse runs it too, so a search's progress and end show).
    void SyncFromModel();
    VFileSetManager& FileSets() { return fFileSets; }

private:
    void BuildWindow();
    void UpdateTarget();
    void UpdateButtons();
    void ReadCheckBoxes();
    void CopySettings();
    void SetSearchString(const char* text, int32 length, bool find);
    void AddRecentString(bool find);
    void UseRecentString(YMessage* message, bool find);
    void PostToTarget(uint32 command);
    void ReadPreferences();
    void WritePreferences();
    // The multi-file area (VFindWindowFiles.cpp).
    void BuildMultiFileArea(YView* top);
    void SetMultiFileMode(bool on);
    void ToggleExpanded();
    void StartMultiFind(bool replaceAll);
    void ShowPanel();
    void ProjectOpened(YWindow* project);
    void ProjectClosed();
    void BuildFileSetMenu();
    void SaveFileSet(YMessage* message);
    void UseFileSet(YMessage* message);
    void RemoveFileSetItem(YMessage* message);
    void SaveProjectFileSets();
    void CloseSaveWindow();

    VFindWindow fModel;
    VFindTargetSource* fTargets;
    YTextView* fFind = nullptr;
    YTextView* fReplace = nullptr;
    YButton* fFindButton = nullptr;
    YButton* fReplaceButton = nullptr;
    YButton* fReplaceFindButton = nullptr;
    YButton* fReplaceAllButton = nullptr;
    YCheckBox* fBoxes[6] = {};   // batch, wrap, ignore case, entire word, regexp, stop at EOF
    YMenu* fRecentFinds = nullptr;
    YMenu* fRecentReplaces = nullptr;
    YLocker fDataLock{"finddatalock"};
    YWindow* fTarget = nullptr;
    bool fTargetHasSelection = false;
    // What the text windows' menus ask, kept under the data lock.
    int32 fFindLength = 0;
    bool fBatch = false;
    bool fMultiFile = false;
    bool fExpanded = false;
    bool fQuitting = false;

    VFileSetManager fFileSets;
    VFileListView* fFileList = nullptr;
    YCheckBox* fKindBoxes[4] = {};   // sources, system headers, project headers, other
    YButton* fOthersButton = nullptr;
    YPictureButton* fMultiButton = nullptr;
    YPictureButton* fTriangle = nullptr;
    YMenu* fFileSetMenu = nullptr;
    YMenuField* fFileSetField = nullptr;
    VSaveFileSetWindow* fSaveWindow = nullptr;
    YWindow* fProjectWindow = nullptr;
    bool fRemoveMode = false;
    bool fBuilt = false;
};
