#pragma once
// VFindWindow: the find window's model for searches over many files. It
// keeps the search list (the open project's sources, system headers and
// project headers, and other files dropped on it or chosen in a panel), the
// file list with its arrow, the window's own find settings and the engine,
// and answers the engine's questions about files and windows.
//
// This is the window's model and message handling; its views come with the
// windows of the IDE. The windows around it (text windows, the application,
// alerts and the beep) are reached through a VFindWindowHost.

#include "VFindThing.h"
#include "VMultiFileListView.h"
#include "VSourceFile.h"

#include "YLocker.h"
#include "YMessageFilter.h"

class VProjectView;
class YMessage;
struct VFileSet;

class VFindWindowHost {
public:
    virtual ~VFindWindowHost() = default;

    // The view of the text window showing the file, locked (the windows
    // menu's look-up by entry_ref); nullptr when none or it cannot be locked.
    virtual VIDETextView* LockTextWindow(const entry_ref& ref) = 0;
    virtual void UnlockTextWindow(VIDETextView* view, bool activate) = 0;
    // Delivered to the application at once, no reply awaited.
    virtual void SendToApplication(YMessage* message) = 0;
    virtual void Beep() = 0;
    virtual void ShowAlert(const char* text) = 0;
};

enum {
    kFindInNextFile = 1202,
    kFindInPreviousFile = 1211,
    kStopCommand = 4005,
};

class VFindWindow : public VMultiFindHooks {
public:
    explicit VFindWindow(VFindWindowHost* host);
    ~VFindWindow() override;

    // The one find window of the application (the last made), or nullptr.
    static VFindWindow* GetFindWindow();

    bool Lock() { return fLock.Lock(); }
    void Unlock() { fLock.Unlock(); }

    // The window's own settings, copied into the engine before each start.
    FindSettings& Settings() { return fSettings; }
    VFindThing& Finder() { return fFinder; }
    VMultiFileListView& FileList() { return fFileList; }
    const VSourceFileList& SearchList() const { return fSearchList; }
    const VSourceFileList& OtherFiles() const { return fOtherFiles; }
    bool IsSearching() const { return fSearching; }

    void MessageReceived(YMessage* message);

    void SetSearchString(const char* text);
    void SetReplaceString(const char* text);
    void CopySettings();
    void SetMultiFileMode(bool on);
    // The Find button (and Find Next / Find Previous) in multi-file mode.
    bool StartMultiFind();
    // The Replace All button in multi-file mode.
    bool StartReplaceAll();
    void SettingsChanged();
    void DisableControls();
    void RestoreControls();
    void UpdateButtons();

    // A kind box ('Srcs', 'SyHd', 'PrHd') took the value.
    void ToggleFileKind(uint32 code, int32 value);
    void MergeFiles(VSourceFileList* list);
    void RemoveFiles(VSourceFileList* list);
    void DeleteFiles(VSourceFileList* list);
    void RebuildFileList();
    bool AddRefs(YMessage* message);
    bool AddFolder(const entry_ref& folder);
    void UpdateOthersBox();
    void RemoveSelectedFiles();
    // Backspace typed while the file list has the focus.
    void ListBackspace();
    void ProjectOpened(VProjectView* project);
    void ProjectClosed();
    bool HasProject() const { return fProject != nullptr; }
    // A file set becomes the search list: every kind list is replaced by
    // the set's entries of that kind, the kind boxes follow their lists.
    void UseFileSet(const VFileSet& set);
    void CloseSaveWindow() {}   // the file set save window comes with the windows

    // The state of the controls of the multi-file area.
    struct Controls {
        int32 sourcesBox = 0;
        int32 systemHeadersBox = 0;
        int32 projectHeadersBox = 0;
        int32 otherBox = 0;
        bool kindBoxesEnabled = false;
        bool otherBoxEnabled = false;
        bool othersButtonEnabled = false;
        bool stopAtEOFEnabled = false;
        bool fileSetsEnabled = false;
        bool findButtonsEnabled = true;
        bool multiFileButton = false;
    };
    const Controls& GetControls() const { return fControls; }

    // The engine's questions.
    int32 CountFiles() override;
    bool GetFileRef(int32 index, entry_ref* ref, std::string* displayName) override;
    void SetCurrentFile(int32 index) override;
    int32 ListCurrentFile() override;
    void SearchDone(bool found) override;
    VIDETextView* LockTextWindow(const entry_ref& ref) override;
    void UnlockTextWindow(VIDETextView* view, bool activate) override;
    void OpenFile(const entry_ref& ref, const BatchFindRecord* place, sem_id semaphore) override;
    void PrepareMessages() override;
    void ShowMessages() override;
    void ReportStartFailure(status_t error) override;

private:
    bool LockForSearch();
    void PostBatch(const std::vector<BatchFindRecord>& records);
    bool AddOtherFile(const YEntry& entry);

    VFindWindowHost* fHost;
    YLocker fLock;
    VFindThing fFinder;
    FindSettings fSettings;
    VSourceFileList fSources;
    VSourceFileList fSystemHeaders;
    VSourceFileList fProjectHeaders;
    VSourceFileList fOtherFiles;
    VSourceFileList fSearchList;
    bool fSourcesFlag = false;
    bool fSystemHeadersFlag = false;
    bool fProjectHeadersFlag = false;
    VMultiFileListView fFileList;
    Controls fControls;
    VProjectView* fProject = nullptr;
    bool fSearching = false;
};

// Every drop on the file list adds its files; the drop goes no further.
class FindWindowDropFilter : public YMessageFilter {
public:
    explicit FindWindowDropFilter(VFindWindow* window);

    filter_result Filter(YMessage* message, YHandler** target) override;

private:
    VFindWindow* fWindow;
};
