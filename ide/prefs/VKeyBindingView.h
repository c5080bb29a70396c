#pragma once
// VKeyBindingView: the "Key Bindings" panel. Every command of the command
// table in its group (closed at first) with its primary and alternate key,
// the prefix keys, the prefix key timeout, and import and export of
// key-binding files. It edits a private copy of the bindings ("KBind" in
// its native form); New Projects only, so a Save rebuilds the bindings in
// force and every window's menus. A row is opened (double click, Return)
// in the Change Binding window; a key already bound elsewhere is refused
// with an alert naming both commands.

#include "PrefsRecords.h"
#include "VDialogLists.h"
#include "VKeyBindingManager.h"
#include "VPreferencesView.h"

#include "Entry.h"

#include <memory>
#include <string>

class VBindingWindow;
class YFilePanel;
class YTextControl;
class VKeyBindingView;

struct ListRowData {
    explicit ListRowData(const char* text) : name(text) {}
    virtual ~ListRowData() = default;
    virtual void Draw(YView* view, YRect frame, const VKeyBindingManager* manager);
    std::string name;
};

struct GroupRowData : ListRowData {
    using ListRowData::ListRowData;
    void Draw(YView* view, YRect frame, const VKeyBindingManager* manager) override;
};

struct BindingRowData : ListRowData {
    BindingRowData(const char* text, const KeyBindingInfo& binding, int32 bindingContext)
        : ListRowData(text), info(binding), context(bindingContext)
    {
    }
    void Draw(YView* view, YRect frame, const VKeyBindingManager* manager) override;
    virtual void SetBinding(const KeyBindingInfo& binding, VKeyBindingManager* manager);
    KeyBindingInfo info;
    int32 context;
};

struct PrefixRowData : BindingRowData {
    PrefixRowData(const char* text, const KeyBindingInfo& binding, int32 index)
        : BindingRowData(text, binding, 1), prefixIndex(index)
    {
    }
    void Draw(YView* view, YRect frame, const VKeyBindingManager* manager) override;
    void SetBinding(const KeyBindingInfo& binding, VKeyBindingManager* manager) override;
    int32 prefixIndex;
};

class VKeyBindingsListView : public VTriangleListView {
public:
    VKeyBindingsListView(YRect frame, const char* name, VKeyBindingView* owner);

    void InvokeLine(int32 index) override;
    void DrawLine(void* item, YRect frame) override;
    void DeleteItem(void* item) override;
    std::string LineText(void* item) const override;
    virtual void BindingChanged(int32 context, const KeyBindingInfo& info, VKeyBindingManager* manager);

    void SetManager(VKeyBindingManager* manager) { fManager = manager; }
    void BuildRows();
    void RefreshRows(VKeyBindingManager* manager);
    void DeleteRows();
    int32 CurrentItem() const { return fCurrentItem; }

private:
    VKeyBindingView* fOwner;
    VKeyBindingManager* fManager = nullptr;
    int32 fCurrentItem = -1;
    int32 fFirstPrefixItem = -1;
};

class VKeyBindingView : public VPreferencesView {
public:
    VKeyBindingView(YWindow* window, YRect frame);
    ~VKeyBindingView() override;

    void AttachedToWindow() override;
    void MessageReceived(YMessage* message) override;

    void WillHide() override;
    void Commit() override;
    void Revert() override;
    void FactorySettings() override;
    bool NeedsRebuild(int32) override { return false; }
    void GetData(YMessage* message, bool request) override;
    void SetData(YMessage* message) override;
    const char* Title() override { return "Key Bindings"; }
    uint32 Targets() override { return kNewProjectsTarget; }
    void ValueChanged() override;
    void UpdateValues() override;

    VKeyBindingManager* EditedBindings() const { return fEdited.get(); }
    VKeyBindingsListView* List() const { return fList; }
    VBindingWindow* BindingWindow() const { return fBindingWindow; }
    // The bindings of a key-binding file (its type checked), or of a file
    // to export; false when refused or failed.
    bool Import(const entry_ref& ref);
    bool Export(const entry_ref& directory, const char* name);

private:
    void CloseBindingWindow();
    void DeletePanels();
    void OpenBinding(YMessage* message);
    void BindingApplied(YMessage* message);

    VKeyBindingsListView* fList = nullptr;
    YTextControl* fTimeout = nullptr;
    VBindingWindow* fBindingWindow = nullptr;
    std::unique_ptr<VKeyBindingManager> fEdited;
    std::unique_ptr<VKeyBindingManager> fSaved;
    YFilePanel* fImportPanel = nullptr;
    YFilePanel* fExportPanel = nullptr;
};
