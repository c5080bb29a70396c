#pragma once
// VBuildCommander: one per project view. Turns the build commands (Make,
// Bring Up to Date, Compile, Link, the scripting verb 'VMak') into a
// sequence of stages; for each stage it collects the lines that need a tool,
// hands them to the compile generator and, when all tools have ended, decides
// the next stage. It owns the project's target table, the plug-ins' records
// and the status caption.
//
// Threads: commands and StageDone run in the project window's thread (and in
// a link job's thread when the link ends); gathering runs in the "builder"
// thread. fPrefsLock guards the records, the builder thread and the targets.

#include "PrefsRecords.h"
#include "VPlugIn.h"
#include "VPrefsContainer.h"
#include "VPtrList.h"
#include "ground/Types.h"

#include "Entry.h"
#include "YLocker.h"

#include <mutex>
#include <string>
#include <vector>

class VCompile;
class VDeferredScriptHandler;
class VProjectView;
class VSourceFileLine;
class VStartBuildThread;
class YLooper;
struct BuilderRec;

struct ProjectTargetRec {
    BuilderRec* builders;   // none when the row names no tool
    TargetRec row;
};

enum BuildStage : int32 {
    kStageIdle = 0,
    kStageCancelling = 1,
    kStageCompileFile = 2,
    kStageCompileSelection = 3,
    kStagePrecompileFile = 4,
    kStagePrecompileSelection = 5,
    kStagePreprocessFile = 6,
    kStagePreprocessSelection = 7,
    kStageDisassembleFile = 8,
    kStageDisassembling = 9,
    kStageDisassembleSelection = 10,
    kStageCheckSyntaxFile = 11,
    kStageCheckSyntaxSelection = 12,
    kStageGathering = 13,
    kStageMakePrecompile = 14,
    kStageMakeCompile = 15,
    kStageLinking = 16,
    kStageMerging = 17,
    kStagePostLink = 18,
    kStagePostLinkStart = 19,
    kStageUpdatePrecompile = 20,
    kStageUpdateCompile = 21,
};

constexpr status_t kBuildHadErrors = status_t(0xE1239002);
constexpr status_t kBuildHadWarnings = status_t(0xE1239003);
// A file that the project holds already, or another of the same name.
constexpr status_t kFileInProject = status_t(0xE1239004);
// A file that no target row takes.
constexpr status_t kNoMatchingTarget = status_t(0xE1239005);

constexpr int32 kRunCommand = 1412;
constexpr int32 kDebugCommand = 1413;

class VBuildCommander {
public:
    VBuildCommander(VProjectView* view, YLocker* fileListLock);
    ~VBuildCommander();

    // Commands (in the project window's thread).
    void Make();
    void BringUpToDate();
    void Compile(const std::vector<VSourceFileLine*>& lines);
    // The other commands on the selected files: Check Syntax, Preprocess,
    // Precompile (the first of them only) and Disassemble (compiling the
    // files that need it first).
    void CheckSyntax(const std::vector<VSourceFileLine*>& lines);
    void Preprocess(const std::vector<VSourceFileLine*>& lines);
    void Precompile(const std::vector<VSourceFileLine*>& lines);
    void Disassemble(const std::vector<VSourceFileLine*>& lines);
    // A text window's one-file request: 'CMPo', 'ChSn', 'PPss', 'PCMp' or 'DsOn'
    // with "TextRef" (and "File" for 'PCMp'). A file that is no line of the
    // project is built by its target's builder directly (all but 'CMPo'
    // and 'DsOn', which need a line).
    void FileCommand(const YMessage& message);
    void Link();
    // Make, then the linker runs (or debugs) the built file through Launch.
    void Run();
    void Debug();
    void CancelBuild();
    // A 'VMak' scripting request answered when the build ends.
    void MakeForScript(VDeferredScriptHandler* reply);

    void StageDone();
    // A line's action ended ('OCDn'): the caption counts it.
    void LineDone();
    void GatherPrecompiles(int32 nextStage);
    int32 Stage() const { return fStage; }

    void SetWindow(YLooper* window) { fWindow = window; }
    void SetConcurrency(int32 slots);
    int32 Concurrency() const { return fConcurrency; }
    void SetProjectRef(const entry_ref& ref) { fProjectRef = ref; }
    const entry_ref& ProjectRef() const { return fProjectRef; }

    void SetTargets(const TargetRec* rows, int32 count);
    ProjectTargetRec* FindTarget(const char* mimeType, const char* extension);
    void SetLinker(VPlugInLinker* linker);
    // The debugger was enabled or disabled: the linker is told
    // (notification 7).
    void DebuggerToggled();
    VPlugInLinker* Linker() const { return fLinker; }

    // Records of the plug-ins.
    VPrefsContainer& Prefs() { return fPrefs; }
    YLocker& PrefsLock() { return fPrefsLock; }
    void SetPrefs(const YMessage& records, bool addDefaults);
    void GetPrefsOfType(uint32 type, YMessage* message);
    void MarkLinkNeeded() { fLinkNeeded = true; }

    status_t GetBuiltFileRef(entry_ref* ref);
    // Runs the file, or hands it to the debugger during Debug; a failure is
    // reported with the launch error's text. The linker calls it.
    status_t Launch(const entry_ref* ref);
    int32 RunCommand() const { return fRunCommand; }
    static status_t GetCompileArgs(int32 action, BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec);
    static status_t GetPrecompileArgs(BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec);
    static status_t GetStageArgs(BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec);
    static std::string GetToolPath(VPlugInBuilder* builder, VPlugInLinker* linker, int32 stage, int32 action);

    // The job outside the generator (a loose file's or the link); set back to
    // none when it ends.
    void JobEnded(VCompile* job);
    std::string StatusCaption() const;

private:
    void StartBuilder(int32 nextStage);
    void SetDirectJob(VCompile* job);
    bool HasDirectJob();
    void SaveChangedWindows();
    void GatherCompiles(int32 stage);
    void StartLink();
    bool NeedsLink();
    void MergeResources();
    void MergeResourceFiles();
    void StartPostLink();
    void PostLink();
    void FinishBuild();
    void RunOrDebug();
    void PostStatus();
    void ReportMissingFile(VSourceFileLine* line);
    void RunGenerator(int32 slots, int32 action, bool useFileCache);
    bool BeginCommand(int32 stage, bool saveWindows);
    void RunLines(const std::vector<VSourceFileLine*>& lines, int32 slots, int32 action);
    void StartDisassembly();
    void BuildLooseFile(const entry_ref& ref, int32 action);

    VProjectView* fView;
    YLooper* fWindow;
    std::vector<VSourceFileLine*> fBuildList;
    std::vector<VSourceFileLine*> fDisassembleList;   // kept for the second step of Disassemble
    int32 fFilesDone;
    int32 fFilesTotal;
    int32 fConcurrency;
    int32 fStage;
    // A job of its own (a loose file's or the link); its thread deletes it
    // once JobEnded has cleared it, so it is only used under fDirectJobLock.
    VCompile* fDirectJob;
    YLocker fDirectJobLock;
    entry_ref fProjectRef;
    VStartBuildThread* fBuilderThread;   // guarded by fPrefsLock
    VDeferredScriptHandler* fScriptReply;
    YLocker* fFileListLock;
    VPlugInLinker* fLinker;
    std::vector<ProjectTargetRec*> fTargets;
    YLocker fPrefsLock;
    VPrefsContainer fPrefs;
    bool fLinkNeeded;
    int32 fRunCommand;   // kRunCommand or kDebugCommand while their Make runs

    friend class VCompileGenerator;
};
