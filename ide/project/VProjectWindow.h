#pragma once
// VProjectWindow: the document window of one open project. It owns the
// project's model (VProjectView, a handler of the window) and shows it in
// its list view with a header and a status line; it routes the Project
// menu's commands to the model and the build commander, keeps the project's
// unsaved-changes state, saves the project safely (a new file beside it,
// moved over it), remembers its frame in the project file's "leframe"
// attribute and zooms to a tall frame at the screen's right edge.
//
// Everything runs on the window's thread; the model's lines are shared with
// the build threads under the model's "filelist" lock.

#include "Entry.h"
#include "Window.h"

#include <memory>
#include <string>

class VProjectInfoView;
class VProjectLine;
class VSectionLine;
class VSourceFileLine;
class VProjectListView;
class VProjectView;
class YFilePanel;
class YMenu;
class YMenuBar;

class VProjectWindow : public YWindow {
public:
    // Opens the project at `ref`; `isNew` sets up an empty project.
    VProjectWindow(const entry_ref& ref, bool isNew);
    ~VProjectWindow() override;

    // Y_OK when the project was read (or is new); otherwise the window is
    // not to be shown (the caller quits it).
    status_t InitCheck() const { return fStatus; }

    void MessageReceived(YMessage* message) override;
    bool QuitRequested() override;
    void Zoom(YPoint origin, float width, float height) override;
    void MenusBeginning() override;

    // Locks the window and saves (dirty or not).
    status_t Save();
    bool RefersTo(const entry_ref& ref) const;
    // The Settings window's exchange of the project's records (each locks
    // the window).
    void GetPrefs(YMessage* message);
    void SetPrefs(YMessage* message);
    status_t GetRef(entry_ref* ref);
    bool IsDirty() const { return fDirty; }
    VProjectView* Model() const { return fModel; }
    VProjectListView* List() const { return fList; }

    // Files dropped or chosen, below the displayed line `index`.
    bool AddRefsAt(YMessage* message, int32 index);
    // A drop of files: added, or a beep when none was.
    void DropFiles(YMessage* message, int32 index);
    // Lines dragged within the list ('Drgg'), dropped on the displayed line
    // `index`.
    void MoveLines(YMessage* message, int32 index);
    // The line commands: the partner files (4000), the folders in the file
    // manager (1455).
    void OpenPartnerFiles();
    void RevealInFileManager();

    static const YRect kDefaultFrame;

private:
    void BuildLayout();
    status_t ReadProject();
    status_t SafeSave(const entry_ref& target, bool reportFailure);
    void SaveACopy(const entry_ref& directory, const char* name);
    void RestoreFrame();
    void StoreFrame();
    void SetDebugItems();
    void BuildCommand(int32 command);
    void NewGroup();
    VSourceFileLine* AddOneFile(const YEntry& entry, VSectionLine* group, VProjectLine* after);
    void FilesAdded();
    void FileSavedAs(YMessage* message);
    void FilesChanged();
    void RemoveSelectedItems();
    void SetStatus(const char* text);
    void Alert(const std::string& text);

    entry_ref fRef;
    bool fHasFile = false;
    status_t fStatus = Y_OK;
    VProjectView* fModel = nullptr;
    VProjectListView* fList = nullptr;
    VProjectInfoView* fStatusLine = nullptr;
    YMenuBar* fMenuBar = nullptr;
    std::unique_ptr<YFilePanel> fSavePanel;
    std::unique_ptr<YFilePanel> fAddPanel;
    YRect fRestoreFrame{0, 0, -1, -1};
    bool fDirty = false;
    bool fAtUserFrame = true;
    bool fDebuggerEnabled = false;
};
