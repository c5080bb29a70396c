#pragma once
// VTargetView: the "Target" panel. It edits the target table of New
// Projects or the current project ("Target" and its rows "TargetBlock"):
// the linker plug-in that builds the project and, per file type and
// extension, the tool, make stage and resources flag. Rows enter the list
// sorted (typed rows by type then extension, then untyped rows by
// extension); the panel is clean while its rows match the snapshot taken at
// the last load or save, in any order, and the linker is the saved one.

#include "PrefsRecords.h"
#include "VDialogLists.h"
#include "VPreferencesView.h"

#include <string>
#include <vector>

class YButton;
class YPopUpMenu;
class YTextControl;
class VPlugInLinker;

class VTargetListView : public VDLOGListView {
public:
    VTargetListView(YRect frame, const char* name);
    ~VTargetListView() override;
    void DrawLine(void* item, YRect frame) override;
    void DeleteItem(void* item) override;
    std::string LineText(void* item) const override;
    TargetRec* Row(int32 index) const { return static_cast<TargetRec*>(LineItem(index)); }
};

// Where a row goes among sorted rows.
int32 TargetInsertIndex(const std::vector<const TargetRec*>& rows, const TargetRec& row);
// Stage, flags, file type, extension and tool equal.
bool SameTargetRow(const TargetRec& a, const TargetRec& b);

class VTargetView : public VPreferencesView {
public:
    VTargetView(YWindow* window, YRect frame);
    ~VTargetView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void Commit() override;
    void Revert() override;
    void FactorySettings() override;
    bool NeedsRebuild(int32 kind) override { return kind == 0; }
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Target"; }
    uint32 Targets() override { return kNewProjectsTarget | kCurrentProjectTarget; }
    void ValueChanged() override;
    virtual void GetTitle(std::string* title) { *title = Title(); }

    void SetToolNames(const std::vector<std::string>& names);
    const char* EditedLinkerName() const { return fEdited.linkerName; }
    VTargetListView* List() const { return fList; }

private:
    void RemoveAllRows();
    void InsertSorted(const TargetRec& row);
    void TakeSnapshot();
    void ClearCurrentRow();
    void ResetControls();
    void SelectLinker();
    void RowFromControls(TargetRec* row);
    void UpdateButtons();
    void SelectionChanged();
    void FlagChosen(YMessage* message);

    YPopUpMenu* fLinkerMenu = nullptr;
    YPopUpMenu* fFlagsMenu = nullptr;
    YPopUpMenu* fToolMenu = nullptr;
    VTargetListView* fList = nullptr;
    YTextControl* fFileType = nullptr;
    YTextControl* fExtension = nullptr;
    YButton* fAdd = nullptr;
    YButton* fChange = nullptr;
    YButton* fRemove = nullptr;
    std::vector<TargetRec> fSnapshot;
    std::vector<std::string> fToolNames;
    TargetRec fCurrent{};
    TargetPrefs fEdited{};
    TargetPrefs fSaved{};
};
