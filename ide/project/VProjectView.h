#pragma once
// VProjectView: the model of a project window's list. It owns the project's
// lines (groups and file lines), the sorted list of every file the project
// knows, the access paths and their folders, the project's records and its
// build commander; it is the authority on where the project's files are
// (includes asked by tools, lost files, the file cache's texts), reads and
// writes the project file, and answers scripting as "Project List".
//
// Threads: the view belongs to its window's thread; the "filelist" lock
// guards the lines, the file records and the folder lists, which the tools'
// jobs, the file cache and Find Definition reach from their threads. Lock
// order: a window's lock before "filelist". Paths are always absolute: the
// view never changes the process's current folder.

#include "AccessPaths.h"
#include "Coercions.h"
#include "ErrorReporter.h"
#include "PrefsMessages.h"
#include "ToolProtocol.h"
#include "VThread.h"
#include "PrefsRecords.h"
#include "ScriptHandler.h"
#include "VBuildCommander.h"
#include "VFileGetter.h"
#include "VPlugIn.h"
#include "VProjectLine.h"
#include "VSourceFile.h"

#include "Entry.h"
#include "YHandler.h"
#include "YLocker.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class VBlockFile;
class VFindFilesThread;
class VProjectView;
struct InfoStruct;

// The project object handed to the plug-ins.
class VProjectObject : public VProject {
public:
    explicit VProjectObject(VProjectView* view) : fView(view) {}
    status_t GetProjectRef(entry_ref* ref) override;
    status_t GetExecutableRef(entry_ref* ref) override;
    void CallLinker(int32 a, int32 b) override;
    int32 CountFiles() override;
    bool GetFileSpec(ProjectFileSpec* fileSpec, int32 index) override;
    bool GetFileSpecAndObjects(ProjectFileSpec* fileSpec, YList* objects, int32 index) override;
    const char* GetLinkerName() override;
    void GetPrefs(uint32 type, YMessage* message) override;
    void SetPrefs(YMessage* message, uint32 flags) override;
    bool IsDebuggerEnabled() override;
    status_t Launch(entry_ref* ref) override;
    const char* ProjectFolder() override;
    void GetAccessPaths(std::vector<std::string>* project, std::vector<std::string>* system,
        bool* searchProjectForSystem) override;

private:
    VProjectView* fView;
    std::string fLinkerName;
};

// The handler of one file of a project, made for one scripting message.
class VProjectFileHandler : public LazyScriptHandler {
public:
    VProjectFileHandler(VProjectView* view, int32 position, VSourceFileLine* line);
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override;

private:
    int32 fPosition;
    VSourceFileLine* fLine;
    VProjectView* fView;
};

class VProjectView : public YHandler, public ScriptHandler, public VFileGetter {
public:
    VProjectView();
    ~VProjectView() override;

    void MessageReceived(YMessage* message) override;
    // Scripting: the project's files by name or index.
    ScriptHandler* GetPropertyHandler(const char* property, int32 form, const void* value) override;
    status_t PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred) override;

    // The project.
    void SetProjectRef(const entry_ref& ref);
    const entry_ref& ProjectRef() const { return fProjectRef; }
    const std::string& ProjectFolderPath() const { return fProjectFolderPath; }
    YDirectory* ProjectFolder() const { return fProjectFolder.get(); }
    void UseProjectFolder();
    // The project's folder renamed or moved while the project is open: its
    // path (and with it the objects and the program the builders name) and
    // the access paths inside it follow. Called where work on the folder
    // starts, with no build running.
    void FollowProjectFolder();
    void ApplyTargets();
    void ResetFilePaths();   // 1409: every record forgets where its file was

    // New projects: the records the application keeps for new projects.
    void SetDefaultRecords();

    status_t WriteProject(VBlockFile* file);   // raises the failing status
    status_t ReadProject(VBlockFile* file);
    bool IsCorrupt() const { return fCorrupt; }

    // Lines.
    VSectionLine* AddGroup(const char* name);
    // New Group: a group after the line's own, holding the line and the
    // lines of its group after it; null when the line is its group's first.
    VSectionLine* NewGroupAt(VSourceFileLine* first);
    // The add-file procedure: null when the file is refused, with the status
    // (kFileInProject, kNoMatchingTarget) and the message in `error` and
    // `message` when given.
    // `after`: the line the new one follows (the group's own line: first in
    // the group); none: last in the group.
    VSourceFileLine* AddFile(const YEntry& entry, VSectionLine* group, bool redraw,
        status_t* error = nullptr, std::string* message = nullptr, VProjectLine* after = nullptr);
    // The groups and each one's files in a new order (every line of the
    // project once; groups left out are the caller's to delete).
    typedef std::vector<std::pair<VSectionLine*, std::vector<VSourceFileLine*>>> Arrangement;
    Arrangement CurrentArrangement();
    void Rearrange(const Arrangement& arrangement);
    bool HoldsLine(const VProjectLine* line);
    status_t ScriptedCreate(YMessage* message, YMessage** reply);
    status_t ScriptedDelete(YMessage* message, YMessage** reply);
    void RemoveFileLine(VSourceFileLine* line);
    void GroupEmptied(VSectionLine* group);
    void RemoveObjects(int32 command);
    int32 CountFileLines();
    VSourceFileLine* FileLineAt(int32 index);
    std::vector<VSourceFileLine*> FileLines();   // a snapshot under the lock
    const std::vector<VSectionLine*>& Groups() const { return fGroups; }
    bool FindLineByName(const char* name, VSourceFileLine** line);
    void ForgetFileTimes();
    void ForgetFileByStem(const char* name);
    void PostDirty();
    // A new recursive project access path for a file's folder that no
    // access path encloses; the folder's entry in the project folders.
    DirectoryInfo* AddAccessPathFor(const YEntry& entry);
    void PostToWindow(uint32 what);
    void ShowFileCount();

    // Settings exchanged with the preferences window and the plug-ins.
    void GetSettingsMessage(YMessage* message);
    void SetSettingsFromMessage(YMessage* message);
    // 0 source files, 1 project headers, 2 system headers: copies, owned by
    // the caller.
    void GetFiles(int32 kind, VSourceFileList* files);
    void GetFileRefs(std::vector<entry_ref>* refs);
    bool FindLineByRef(const entry_ref& ref, VSourceFileLine** line);

    // File services.
    status_t LookUpIncludeFile(const tool_protocol::FileRequest& request, tool_protocol::ToolReply* answer,
        VSourceFile** record, bool* systemFlag);
    bool LocateFile(VSourceFile* record);
    VSourceFile* GetRecord(const char* name, bool systemFlag, bool create);
    bool IsSystemFile(const YEntry& entry);
    bool FindFile(const char* name, bool systemFlag, entry_ref* ref, bool searchRecords, bool searchFolders);
    int64 GetFileSize(const char* name, bool systemInclude) override;
    status_t GetFileText(char* buffer, int64* capacity, const char* name, bool systemInclude) override;
    // The text of an open editor, when the application shows the file in a
    // window (set by the application; none headless).
    typedef bool (*OpenTextHook)(const entry_ref& ref, std::string* text);
    static void SetOpenTextHook(OpenTextHook hook);

    // The file finder.
    void RestartFinder();
    void StopFinder();
    void FindFilesWith(VFindFilesThread* finder, std::set<node_ref>* visited);
    bool RetargetNext(int32 index);   // false past the last line

    // Find Definition: the places found (their files beside them).
    void FindDefinition(const char* name, const char* frontFileName, VThread* task,
        std::vector<InfoStruct>* results, std::vector<entry_ref>* refs);

    // Records.
    EditorPrefs& Editor() { return fEditor; }
    FontPrefs& Font() { return fFont; }
    SyntaxPrefs& Syntax() { return fSyntax; }
    PrivatePrefs& Private() { return fPrivate; }
    BuildExtrasPrefs& BuildExtras() { return fBuildExtras; }
    AccessPathsPrefs& AccessPaths() { return fAccessPaths; }
    TargetPrefs& Target() { return fTarget; }
    std::vector<TargetRec>& TargetRows() { return fTargetRows; }
    AccessPathList& SystemPaths() { return fSystemPaths; }
    AccessPathList& ProjectPaths() { return fProjectPaths; }

    VBuildCommander& Commander() { return *fCommander; }
    YLocker& FileListLock() { return fFileListLock; }
    VProject* Project() { return &fProject; }
    ErrorReporter* Reporter();
    // The target row that takes a file, by its type and extension.
    ProjectTargetRec* FindTargetForFile(const YEntry& entry);

private:
    friend class VProjectObject;
    void AddLineToLists(VSourceFileLine* line, VSectionLine* group, VProjectLine* after = nullptr);
    int32 ReadSettingsBlock(VBlockFile* file);
    void MigrateOldToolPrefs(bool addDefaults);
    void UpgradeOldProject();
    VSourceFileLine* MakeLine(uint32 tag, VSectionLine* group, VBlockFile* file, int32 version);
    VSourceFileLine* MakeLineFor(const YEntry& entry, bool systemTree, VSectionLine* group,
        ProjectTargetRec* target);
    ProjectTargetRec* TargetForNewFile(const YEntry& entry);

    YLocker fFileListLock;   // "filelist"
    std::vector<VSectionLine*> fGroups;
    std::vector<VSourceFileLine*> fFileLines;
    VSourceFileList fAllFiles;
    AccessPathList fSystemPaths;
    AccessPathList fProjectPaths;
    DirectoryList fSystemFolders;
    DirectoryList fProjectFolders;
    entry_ref fProjectRef;
    std::string fProjectFolderPath;
    std::unique_ptr<YDirectory> fProjectFolder;
    EditorPrefs fEditor;
    FontPrefs fFont;
    SyntaxPrefs fSyntax;
    PrivatePrefs fPrivate;
    BuildExtrasPrefs fBuildExtras;
    AccessPathsPrefs fAccessPaths;
    TargetPrefs fTarget;
    std::vector<TargetRec> fTargetRows;
    LanguagePrefs fLanguage;
    WarningsPrefs fWarnings;
    ProcessorPrefs fProcessor;
    DisassemblerPrefs fDisassembler;
    LinkerPrefs fLinker;
    PEFPrefs fPEF;
    ProjectNamePrefs fProjectName;
    std::vector<uint8> fFileSetData;
    bool fCorrupt;
    std::unique_ptr<VBuildCommander> fCommander;
    VFindFilesThread* fFinder = nullptr;
    VProjectObject fProject;
};

// The scripting verbs a project window answers (0 ends the list).
extern const uint32 kProjectScriptVerbs[];

// The application's looper, which opens text windows ('Raww', 'OpFi'); none
// until the application sets it.
YLooper* IDEApplicationLooper();
void SetIDEApplicationLooper(YLooper* looper);
