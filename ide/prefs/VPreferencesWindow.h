#pragma once
// VPreferencesWindow: the one "Settings" window of a run. A list of panels
// under group headings on the left, the chosen panel on the right, Apply To
// choosing whose settings the panel edits (New Projects, the current
// project, the message window or a text window), and Factory Settings,
// Revert Panel, Cancel and Save. Records move only through the panels'
// load and store protocol with the current target; a dirty panel is asked
// about before it is left, before its target closes and before quitting.
// Closing the window only hides it.
//
// VAppTarget and VTextWindowTarget: the targets of the application's
// records for new projects and of a text window's font.

#include "VPreferencesView.h"

#include "Window.h"

#include <string>
#include <vector>

class VEditorView;
class VPlugInLinker;
class YListItem;
class VTargetView;
class VTextWindow;
class YButton;
class YMenuField;
class YOutlineListView;
class YPopUpMenu;

class VAppTarget : public VPrefsTarget {
public:
    VAppTarget();
    void GetPrefs(YMessage* message) override;
    void SetPrefs(YMessage* message) override;
};

class VTextWindowTarget : public VPrefsTarget {
public:
    explicit VTextWindowTarget(VTextWindow* window);
    void GetPrefs(YMessage* message) override;
    void SetPrefs(YMessage* message) override;
};

class VPreferencesWindow : public YWindow {
public:
    VPreferencesWindow();
    ~VPreferencesWindow() override;

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    // Chooses the target and loads the panel, then shows the window.
    void ShowLoaded();
    void WindowActivated(bool active) override;

    // The entry points of the other windows; each locks the window.
    static VPreferencesWindow* Shared();
    static void ShowWindow();
    static void RemovePreferences() {}
    static bool CanQuit();
    static bool CanCloseProject();
    static bool CanCloseTextWindow(YWindow* window);
    static void ProjectClosed(YWindow* project);
    static void WindowClosed(YWindow* window);

    VPreferencesView* CurrentPanel() const { return fPanel; }
    int32 TargetIndex() const { return fTargetIndex; }

private:
    struct Row;

    void BuildWindow();
    void AddPanels();
    void AddGroup(const char* name);
    void AddPanel(VPreferencesView* panel);
    // The panels of the preference plug-ins, each under its title's group.
    void AddPlugInPanels();
    void AddPlugInPanel(VPreferencesView* panel, VPlugInLinker* linker);
    bool HasGroup(const char* name) const;
    // Where a panel titled "Group/Row" goes in the row list: after its
    // group's last row; -1 without "/".
    int32 FindGroupEnd(const char* title) const;
    // The list view's index for a row of the row list.
    int32 ListIndexFor(int32 rowIndex) const;
    int32 RowIndexOf(const YListItem* item) const;
    void ShowPanel(VPreferencesView* panel);
    void ListSelectionChanged();
    bool AskToSave();
    void SavePanel();
    void UpdateButtons();
    bool TargetFits();
    void UpdateApplyToMenu();
    void ChooseTarget();
    void MarkTarget(int32 index);
    void ApplyToChosen(YMessage* message);
    void LoadPanel();
    // The current project, unless it is closing.
    YWindow* LiveProject() const;
    // The target's window locked (briefly tried), or the application's.
    bool LockOwner();
    void UnlockOwner();
    void ProjectOpened(YWindow* project);
    void ForgetProject();
    void WindowListChanged();
    void SetTarget(VPrefsTarget* target);
    void LoadTargetsPanel();
    void LinkerChanged(const char* name);

    YView* fTop = nullptr;
    YPopUpMenu* fApplyTo = nullptr;
    YMenuField* fApplyToField = nullptr;
    YButton* fFactory = nullptr;
    YButton* fRevert = nullptr;
    YButton* fCancel = nullptr;
    YButton* fSave = nullptr;
    YOutlineListView* fList = nullptr;
    VPreferencesView* fPanel = nullptr;
    VEditorView* fEditorPanel = nullptr;
    VTargetView* fTargetsPanel = nullptr;
    std::string fLinkerName;
    std::vector<VPreferencesView*> fPanels;
    std::vector<Row*> fRows;
    VPrefsTarget* fTarget = nullptr;
    int32 fTargetIndex = -1;
    int32 fSelectedRow = 1;
    YWindow* fProject = nullptr;
    YWindow* fGoneProject = nullptr;
};
