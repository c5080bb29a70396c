#pragma once
// The find window's multi-file part drawn: the file list with the arrow at
// the file being searched (over the window model's list), and the "Save A
// File Set" dialog that names the search list as a file set.

#include "VDialogLists.h"
#include "VFindWindow.h"

#include "Window.h"

class VFindPanel;
class VTextView;
class YBitmap;
class YButton;
class YMenu;
class YRadioButton;

class VFileListView : public VDLOGListView {
public:
    VFileListView(YRect frame, VFindPanel* panel, VFindWindow* model);
    ~VFileListView() override;

    // The lines and the arrow as the model has them.
    void Sync();
    void SetListEnabled(bool enabled);
    bool IsListEnabled() const { return fEnabled; }

    void Pulse() override;
    void MouseMoved(YPoint where, uint32 transit, const YMessage* dragMessage) override;
    void MouseDown(YPoint where) override;
    void SelectionChanged() override;
    void DrawLine(void* item, YRect frame) override;
    bool ClickLine(YPoint point, int32 index) override;
    void InvokeLine(int32 index) override;
    std::string LineText(void* item) const override;
    // The model owns the file records.
    void DeleteItem(void*) override {}

private:
    void DrawArrow(int32 line);
    VFindPanel* fPanel;
    VFindWindow* fModel;
    YBitmap* fArrow;
    int32 fShownCurrent = -1;
    bool fEnabled = true;
};

class VSaveFileSetWindow : public YWindow {
public:
    VSaveFileSetWindow(YWindow* findWindow, YMenu* fileSetMenu, bool projectOpen);
    ~VSaveFileSetWindow() override;

    void MessageReceived(YMessage* message) override;

private:
    void Save();
    YWindow* fFindWindow;
    YMenu* fFileSetMenu;
    VTextView* fName = nullptr;
    YButton* fSave = nullptr;
    YRadioButton* fProject = nullptr;
    YRadioButton* fGlobal = nullptr;
};
