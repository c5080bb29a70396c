#pragma once
// VAccessPathsView: the "Access Paths" panel. It edits the project and the
// system access paths ("AccessPathsData", system paths first) and the
// switch "Treat #include <...> as #include "..."." of "AccessPathsPrefs",
// for New Projects and the current project. Paths come from the
// application's folder panel (absolute, project relative or IDE relative),
// from folders dropped from the file manager, or are dragged between and
// within the two lists; a path already in a list is refused with an alert.
//
// VAccessPathListView: one list, one path a line, the marker of a
// recursive path at its left (a click there toggles it).

#include "AccessPaths.h"
#include "PrefsRecords.h"
#include "VDialogLists.h"
#include "VPreferencesView.h"

#include <string>

class YButton;
class YCheckBox;
class YRadioButton;
class VAccessPathsView;

class VAccessPathListView : public VDLOGListView {
public:
    VAccessPathListView(YRect frame, const char* name);
    ~VAccessPathListView() override;

    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(YMessage* message) override;
    void DrawLine(void* item, YRect frame) override;
    bool ClickLine(YPoint point, int32 index) override;
    void InitiateDrag(YPoint point, int32 index) override;
    void DeleteItem(void* item) override;
    std::string LineText(void* item) const override;

    AccessPathData* Path(int32 index) const { return static_cast<AccessPathData*>(LineItem(index)); }
    void SetPanel(VAccessPathsView* panel) { fPanel = panel; }

private:
    VAccessPathsView* fPanel = nullptr;
};

class VAccessPathsView : public VPreferencesView {
public:
    VAccessPathsView(YWindow* window, YRect frame);
    ~VAccessPathsView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void WillHide() override;
    void Commit() override;
    void Revert() override;
    void FactorySettings() override;
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Access Paths"; }
    uint32 Targets() override { return kNewProjectsTarget | kCurrentProjectTarget; }
    void ValueChanged() override;
    void UpdateValues() override;
    virtual bool HandleDrop(YMessage* message);

    VAccessPathListView* ProjectList() const { return fProjectList; }
    VAccessPathListView* SystemList() const { return fSystemList; }
    const AccessPathsPrefs& Edited() const { return fEditedPrefs; }
    int32 PanelMode() const { return fPanelMode; }
    // The record a chosen folder makes with the kind for new paths
    // (false: made absolute, and the alert said so).
    bool MakePathRecord(const char* folder, AccessPathData* record);

private:
    VAccessPathListView* FocusedList() const;
    void UpdateButtons();
    void SetKindFromRadios();
    void AddPath();
    void ChangePath();
    void RemovePath();
    void AddDefaultPath();
    void AddFolders(YMessage* message);
    void ClosePanel();
    bool PathInList(VAccessPathListView* list, const char* path) const;
    void SaveLists();
    void RestoreLists();
    static bool ListDiffers(VAccessPathListView* list, const AccessPathList& saved);

    AccessPathsPrefs fSavedPrefs;
    AccessPathsPrefs fEditedPrefs;
    VAccessPathListView* fProjectList = nullptr;
    VAccessPathListView* fSystemList = nullptr;
    AccessPathList fSavedProject;
    AccessPathList fSavedSystem;
    YCheckBox* fIncluder = nullptr;
    YRadioButton* fKinds[3] = {};
    YButton* fAddDefault = nullptr;
    YButton* fAdd = nullptr;
    YButton* fChange = nullptr;
    YButton* fRemove = nullptr;
    int32 fNewKind = 0;
    int32 fPanelMode = 0;
    int32 fChangeIndex = -1;
};
