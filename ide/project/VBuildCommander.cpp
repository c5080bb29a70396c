/*
 * Runs a project's build as a chain of stages kept in fStage, from precompiling through compiling,
 * linking, merging resources and post-link to an optional launch. The stages that run tools over
 * project files fill fBuildList and give it to VCompileGenerator, while the link and a file
 * outside the project run as one direct job. StageDone is the hub: it looks at fStage and at the
 * errors reported so far, then starts the next stage or calls FinishBuild, which returns to
 * kStageIdle. Build commands are accepted only in that idle stage. fPrefsLock guards the settings
 * and the builder thread's pointer, fDirectJobLock the direct job, and the borrowed fFileListLock
 * the project's lines.
 */
#include "VBuildCommander.h"

#include "AccessPaths.h"
#include "ElfResources.h"
#include "FileKinds.h"
#include "IDEWindowHooks.h"
#include "ScriptHandler.h"
#include "VCompile.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "VProjectLine.h"
#include "VProjectView.h"

#include "File.h"
#include "Resources.h"
#include "YAutolock.h"
#include "YList.h"
#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <sys/stat.h>

namespace {

// The front part of the caption. Texts that end in a colon and spaces are followed by a count:
// stage 2 with one of four files done reads "Compiling:  1 file completed of 4". StatusCaption
// returns the texts of 1, 13 and 16 as they are, so the two switches on stage numbers must be
// changed together.
const char* StageText(int32 stage)
{
    switch (stage) {
    case 1: return "Cancelling";
    case 2: case 3: case 15: case 21: return "Compiling:  ";
    case 4: case 5: case 14: case 20: return "Precompiling:  ";
    case 6: case 7: return "Preprocessing:  ";
    case 8: case 9: case 10: return "Disassembling:  ";
    case 11: case 12: return "Checking Syntax:  ";
    case 13: return "Starting Build";
    case 16: return "Linking";
    case 18: case 19: return "Post Link:  ";
    default: return "";
    }
}

// Asks each builder of a chain for its arguments and joins them in chain order; records without a
// builder are passed over, and an empty chain succeeds with no arguments. The items move to args
// before the status is tested, so even those of a failing builder reach the caller, who frees the
// list.
status_t CollectArgs(BuilderRec* chain, YList* args,
    const std::function<status_t(VPlugInBuilder*, YList*)>& fill)
{
    for (BuilderRec* record = chain; record != nullptr; record = record->next) {
        VPlugInBuilder* builder = record->Builder();
        if (builder == nullptr)
            continue;
        YList part;
        const status_t status = fill(builder, &part);
        for (int32 i = 0; i < part.CountItems(); i++)
            args->AddItem(part.ItemAt(i));
        if (status != Y_OK)
            return status;
    }
    return Y_OK;
}

}  // namespace

VBuildCommander::VBuildCommander(VProjectView* view, YLocker* fileListLock)
    : fView(view), fWindow(nullptr), fFilesDone(0), fFilesTotal(0), fConcurrency(1), fStage(kStageIdle),
      fDirectJob(nullptr), fDirectJobLock("directjob"), fBuilderThread(nullptr), fScriptReply(nullptr),
      fFileListLock(fileListLock), fLinker(nullptr), fPrefsLock("buildcommanderprefslock"), fLinkNeeded(false),
      fRunCommand(0)
{
}

VBuildCommander::~VBuildCommander()
{
    CancelBuild();
    // Cancelling only asks the work to stop. The loop waits until the generator and the thread of
    // that name are gone, because what they work with is deleted next.
    while (find_thread("CompileServe") >= 0 || VCompileGenerator::IsRunning())
        snooze(100000);
    for (ProjectTargetRec* target : fTargets)
        delete target;
    delete fScriptReply;
}

// Takes effect at the next generator run, not in one already going. A value of 0 or below gives 1,
// and 9 gives 4.
void VBuildCommander::SetConcurrency(int32 slots)
{
    // The slot table holds four entries: more is never used.
    fConcurrency = slots < 1 ? 1 : (slots > VCompileGenerator::kMaxSlots ? VCompileGenerator::kMaxSlots : slots);
}

// Replaces all targets, so every ProjectTargetRec pointer found before the call is invalid after
// it. The rows are copied, and their order is kept because FindTarget takes the first match. A row
// without a tool name stays in the list with a null chain: its files have a target but no builder.
void VBuildCommander::SetTargets(const TargetRec* rows, int32 count)
{
    fPrefsLock.Lock();
    for (ProjectTargetRec* target : fTargets)
        delete target;
    fTargets.clear();
    for (int32 i = 0; i < count; i++) {
        const TargetRec& row = rows[i];
        BuilderRec* chain = nullptr;
        if (row.toolName[0] != '\0') {
            chain = VPlugInKeeper::FindBuilderRec(row.toolName);
            if (chain == nullptr)
                continue;   // its tool has no installed builder
        }
        fTargets.push_back(new ProjectTargetRec{chain, row});
    }
    fPrefsLock.Unlock();
}

ProjectTargetRec* VBuildCommander::FindTarget(const char* mimeType, const char* extension)
{
    for (ProjectTargetRec* target : fTargets) {
        const TargetRec& row = target->row;
        const bool hasExtension = row.extension[0] != '\0';
        const bool hasType = row.fileType[0] != '\0';
        // An empty row would pass both tests below and so match every file.
        if (!hasExtension && !hasType)
            continue;
        if (hasExtension && strncmp(row.extension, extension, sizeof row.extension) != 0)
            continue;
        if (hasType) {
            const size_t length = strnlen(row.fileType, sizeof row.fileType);
            bool matches = std::strcmp(row.fileType, mimeType) == 0;
            if (!matches && length > 0 && row.fileType[length - 1] == '*')
                matches = std::strncmp(mimeType, row.fileType, length - 1) == 0;
            if (!matches)
                continue;
        }
        return target;
    }
    return nullptr;
}

// The pointer is borrowed and is not deleted here. It may be null, so the build steps test it
// before use.
void VBuildCommander::SetLinker(VPlugInLinker* linker)
{
    fLinker = linker;
}

void VBuildCommander::DebuggerToggled()
{
    if (fLinker != nullptr)
        fLinker->ProjectChanged(7, fView->Project());
}

void VBuildCommander::SetPrefs(const YMessage& records, bool addDefaults)
{
    fPrefsLock.Lock();
    fPrefs.SetData(records);
    if (addDefaults)
        fPrefs.AddPlugInDefaults();
    fPrefsLock.Unlock();
}

void VBuildCommander::GetPrefsOfType(uint32 type, YMessage* message)
{
    fPrefsLock.Lock();
    fPrefs.GetDataOfType(message, type);
    fPrefsLock.Unlock();
}

// Gives a reference only to a file that exists; in every other case the caller's ref stays
// unchanged.
status_t VBuildCommander::GetBuiltFileRef(entry_ref* ref)
{
    if (fLinker == nullptr)
        return tool_protocol::kFileNotFound;
    entry_ref built;
    fPrefsLock.Lock();
    fLinker->GetBuiltAppPath(&built);
    fPrefsLock.Unlock();
    YEntry entry(&built);
    if (!entry.Exists())
        return tool_protocol::kFileNotFound;
    *ref = built;
    return Y_OK;
}

status_t VBuildCommander::GetCompileArgs(int32 action, BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec)
{
    return CollectArgs(chain, args, [&](VPlugInBuilder* b, YList* l) { return b->BuildCompileArgv(l, action, fileSpec); });
}

status_t VBuildCommander::GetPrecompileArgs(BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec)
{
    return CollectArgs(chain, args, [&](VPlugInBuilder* b, YList* l) { return b->BuildPrecompileArgv(l, fileSpec); });
}

status_t VBuildCommander::GetStageArgs(BuilderRec* chain, YList* args, const ProjectFileSpec& fileSpec)
{
    return CollectArgs(chain, args, [&](VPlugInBuilder* b, YList* l) { return b->BuildPostLinkArgv(l, fileSpec); });
}

// Either the builder or the linker must be given: the linker is used without a test when the
// builder is null. An absolute name is returned as it is; others are looked for as regular files
// in the tools folder, then among the system commands. If neither has it, a path in the default
// folder is returned untested. An empty string means that the plug-in named no tool.
std::string VBuildCommander::GetToolPath(VPlugInBuilder* builder, VPlugInLinker* linker, int32 stage, int32 action)
{
    char name[1000] = "";
    const status_t status = builder != nullptr ? builder->GetToolName(name, sizeof name, stage, action)
                                               : linker->GetToolName(name, sizeof name, stage, action);
    name[sizeof name - 1] = '\0';
    if (status != Y_OK || name[0] == '\0')
        return std::string();
    if (name[0] == '/')
        return name;
    const IDEFolders& folders = TheIDEFolders();
    for (const std::string& folder : {folders.tools, folders.systemCommands}) {
        if (folder.empty())
            continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return std::string("/boot/apps/Quenwick/tools/") + name;
}

std::string VBuildCommander::StatusCaption() const
{
    std::string text = StageText(fStage);
    if (fStage == 1 || fStage == 13 || fStage == 16)
        return text;
    text += std::to_string(fFilesDone);
    text += fFilesDone == 1 ? " file completed of " : " files completed of ";
    text += std::to_string(fFilesTotal);
    return text;
}

void VBuildCommander::PostStatus()
{
    // A late call after the end of a build is ignored, so it cannot bring back the caption.
    if (fStage == kStageIdle || fWindow == nullptr)
        return;
    YMessage message('SCap');
    message.AddString("Text", StatusCaption().c_str());
    fWindow->PostMessage(&message);
}

void VBuildCommander::ReportMissingFile(VSourceFileLine* line)
{
    // Posted as an error rather than a warning, so HasErrors makes StageDone end the build after
    // this stage, even though the other files of the stage still run.
    ErrorRec record;
    const std::string text = std::string("File not found: \u201c") + line->Name() + "\u201d.";
    tool_protocol::BuildErrorRec(&record, text.c_str(), text.size(), false);
    VMessageWindow::PostErrorMessage(record, false);
}

void VBuildCommander::LineDone()
{
    // A file reported after the build has ended no longer counts.
    if (fStage != kStageIdle) {
        fFilesDone++;
        PostStatus();
    }
}

void VBuildCommander::Make()
{
    if (fStage != kStageIdle)
        return;
    // Make, Run and Debug start the same chain and differ only in this value, which StageDone
    // reads after the post-link stage; 0 means that nothing is launched.
    fRunCommand = 0;
    StartBuilder(kStageMakePrecompile);
}

void VBuildCommander::Run()
{
    if (fStage != kStageIdle)
        return;
    fRunCommand = kRunCommand;
    StartBuilder(kStageMakePrecompile);
}

void VBuildCommander::Debug()
{
    if (fStage != kStageIdle)
        return;
    fRunCommand = kDebugCommand;
    StartBuilder(kStageMakePrecompile);
}

void VBuildCommander::BringUpToDate()
{
    if (fStage != kStageIdle)
        return;
    fRunCommand = 0;
    StartBuilder(kStageUpdatePrecompile);
}

// Takes ownership of the reply. A running build answers it with an error and deletes it at once;
// otherwise it is stored before Make starts, and FinishBuild sends and deletes it, so it has to be
// in place before the build can end.
void VBuildCommander::MakeForScript(VDeferredScriptHandler* reply)
{
    if (fStage != kStageIdle) {
        reply->SendReply(Y_ERROR, "A build is running.");
        delete reply;
        return;
    }
    delete fScriptReply;
    fScriptReply = reply;
    Make();
}

void VBuildCommander::StartBuilder(int32 nextStage)
{
    if (fStage != kStageIdle)
        return;
    SetDirectJob(nullptr);
    fView->FollowProjectFolder();
    VPlugInKeeper::NotifyPlugIns(5, fView->Project());
    // Held until the outcome of Resume is known. GatherPrecompiles clears fBuilderThread under the
    // same lock, so it cannot do so before the pointer and the stage are set here. If the thread
    // does not start, the stage returns to idle, or every later command would be refused.
    fPrefsLock.Lock();
    fBuilderThread = new VStartBuildThread(this, nextStage);
    // The builder's work sets the stage before anything else can.
    fStage = kStageGathering;
    if (fBuilderThread->Resume() != Y_OK) {
        delete fBuilderThread;
        fBuilderThread = nullptr;
        fStage = kStageIdle;
    }
    fPrefsLock.Unlock();
}

// Edits still in windows would leave their files older than their objects:
// the build would take the old objects and report success.
void VBuildCommander::SaveChangedWindows()
{
    if (TheIDEWindowHooks().saveChangedWindows != nullptr)
        TheIDEWindowHooks().saveChangedWindows();
}

void VBuildCommander::GatherPrecompiles(int32 nextStage)
{
    fStage = kStageGathering;
    VMessageWindow::ClearMessages(kErrorsAndWarnings, true);
    VMessageWindow::HideMessages(kInfoMessages, true);
    PostStatus();
    // Saving comes before ForgetFileTimes, so that the times looked up afterwards include the
    // files just written.
    SaveChangedWindows();
    fView->ForgetFileTimes();
    fBuildList.clear();
    bool cache = false;
    bool stopped = false;
    for (int32 i = 0;; i++) {
        // The lock is taken for one line at a time, so other threads can reach the list between
        // two files. That is why the walk goes by index and ends at the first null line.
        fFileListLock->Lock();
        VSourceFileLine* line = fView->FileLineAt(i);
        if (line == nullptr) {
            fFileListLock->Unlock();
            break;
        }
        if (!line->SourceFile()->Exists())
            ReportMissingFile(line);
        else if (line->NeedsPrecompile()) {
            fBuildList.push_back(line);
            cache = cache || line->UsesFileCache();
        }
        fFileListLock->Unlock();
        fPrefsLock.Lock();
        // Read under the lock that CancelBuild holds when it sets the request; testing once per
        // file lets a cancel take hold early in a long list.
        stopped = fBuilderThread != nullptr && fBuilderThread->IsCancelled();
        fPrefsLock.Unlock();
        if (stopped)
            break;
    }
    // The stage must be set before the end is posted or the generator starts, because StageDone
    // decides by it what comes next.
    fStage = stopped ? kStageCancelling : nextStage;
    fFilesDone = 0;
    fFilesTotal = int32(fBuildList.size());
    // From here on CancelBuild no longer reaches the builder thread through this pointer; it works
    // through the stage and the generator instead.
    fPrefsLock.Lock();
    fBuilderThread = nullptr;
    fPrefsLock.Unlock();
    if (fBuildList.empty() || stopped) {
        // Decided in the window's thread, like every other stage end.
        if (fWindow != nullptr)
            fWindow->PostMessage('CoDn');
        return;
    }
    RunGenerator(1, kPrecompileAction, cache);
}

// Gives fBuildList to the generator; the stage and the counts must be set already. If the start
// fails, the window still gets the message for the end of a stage, so the build does not hang in
// its stage. The view is passed along only when a listed line uses the file cache.
void VBuildCommander::RunGenerator(int32 slots, int32 action, bool useFileCache)
{
    fPrefsLock.Lock();
    const status_t status = VCompileGenerator::Start(slots, fBuildList, fWindow, action,
        useFileCache ? fView : nullptr);
    fPrefsLock.Unlock();
    if (status != Y_OK) {
        if (fWindow != nullptr)
            fWindow->PostMessage('CoDn');
        return;
    }
    VCompileGenerator::Resume();
    PostStatus();
    // Once set, NeedsLink answers yes without comparing file times, and the merge takes every
    // resource file. FinishBuild clears it unless the build was cancelled.
    fLinkNeeded = true;
}

// Collects the lines that need compiling for both the make and the update chain. With every file
// up to date, StageDone is called directly and goes on in the same call: after kStageMakeCompile
// to the link, after kStageUpdateCompile to the end.
void VBuildCommander::GatherCompiles(int32 stage)
{
    fStage = stage;
    fView->ForgetFileTimes();
    fBuildList.clear();
    bool cache = false;
    for (VSourceFileLine* line : fView->FileLines()) {
        fFileListLock->Lock();
        if (!line->SourceFile()->Exists())
            ReportMissingFile(line);
        else if (line->NeedsCompile()) {
            fBuildList.push_back(line);
            cache = cache || line->UsesFileCache();
        }
        fFileListLock->Unlock();
    }
    fFilesDone = 0;
    fFilesTotal = int32(fBuildList.size());
    if (fBuildList.empty()) {
        StageDone();
        return;
    }
    RunGenerator(fConcurrency, kCompileAction, cache);
}

void VBuildCommander::Compile(const std::vector<VSourceFileLine*>& lines)
{
    if (BeginCommand(kStageCompileSelection, true))
        RunLines(lines, fConcurrency, kCompileAction);
}

// The start of a command that works on chosen files: the last build's
// messages go, and (for most) every changed window is saved first.
bool VBuildCommander::BeginCommand(int32 stage, bool saveWindows)
{
    // A refused command changes nothing. After true the stage is set, and the caller has to reach
    // RunLines, BuildLooseFile or StageDone, or the commander would stay busy.
    if (fStage != kStageIdle)
        return false;
    SetDirectJob(nullptr);
    fRunCommand = 0;
    fView->FollowProjectFolder();
    VPlugInKeeper::NotifyPlugIns(5, fView->Project());
    fStage = stage;
    VMessageWindow::ClearMessages(kErrorsAndWarnings, false);
    VMessageWindow::HideMessages(kInfoMessages, false);
    if (saveWindows)
        SaveChangedWindows();
    fFilesDone = 0;
    return true;
}

// Runs exactly the lines given, without asking whether they are out of date. BeginCommand must
// have set the stage, because an empty list goes straight to StageDone.
void VBuildCommander::RunLines(const std::vector<VSourceFileLine*>& lines, int32 slots, int32 action)
{
    fBuildList = lines;
    fFilesTotal = int32(lines.size());
    bool cache = false;
    for (VSourceFileLine* line : lines)
        cache = cache || line->UsesFileCache();
    if (lines.empty()) {
        StageDone();
        return;
    }
    RunGenerator(slots, action, cache);
}

void VBuildCommander::CheckSyntax(const std::vector<VSourceFileLine*>& lines)
{
    if (BeginCommand(kStageCheckSyntaxSelection, true))
        RunLines(lines, fConcurrency, kCheckSyntaxAction);
}

void VBuildCommander::Preprocess(const std::vector<VSourceFileLine*>& lines)
{
    if (BeginCommand(kStagePreprocessSelection, true))
        RunLines(lines, fConcurrency, kPreprocessAction);
}

void VBuildCommander::Precompile(const std::vector<VSourceFileLine*>& lines)
{
    if (!BeginCommand(kStagePrecompileSelection, true))
        return;
    // Only the first of the chosen files is precompiled, in a single slot.
    std::vector<VSourceFileLine*> first;
    if (!lines.empty())
        first.push_back(lines.front());
    RunLines(first, 1, kPrecompileAction);
}

void VBuildCommander::Disassemble(const std::vector<VSourceFileLine*>& lines)
{
    if (!BeginCommand(kStageDisassembleSelection, true))
        return;
    // The files are disassembled from their objects: those out of date are
    // compiled first.
    fDisassembleList = lines;
    // The full selection waits in fDisassembleList while fBuildList holds what has to be compiled.
    // With five files chosen and two out of date, two are compiled and then all five disassembled.
    // With none out of date, the empty list leads through StageDone straight to StartDisassembly.
    std::vector<VSourceFileLine*> compile;
    fFileListLock->Lock();
    for (VSourceFileLine* line : lines) {
        if (line->NeedsCompile())
            compile.push_back(line);
    }
    fFileListLock->Unlock();
    RunLines(compile, fConcurrency, kCompileAction);
}

void VBuildCommander::StartDisassembly()
{
    if (fStage != kStageDisassembleFile && fStage != kStageDisassembleSelection)
        return;
    // The stage has to change here: with either of the two stages accepted above, the next
    // StageDone would start the disassembly over again.
    fStage = kStageDisassembling;
    fFilesDone = 0;
    fBuildList = fDisassembleList;
    fFilesTotal = int32(fBuildList.size());
    if (fBuildList.empty()) {
        StageDone();
        return;
    }
    RunGenerator(fConcurrency, kDisassembleAction, false);
}

void VBuildCommander::FileCommand(const YMessage& message)
{
    // The file comes with the message. A running build, or a message without a file, makes the
    // command do nothing.
    entry_ref ref;
    if (fStage != kStageIdle || message.FindRef("TextRef", &ref) != Y_OK)
        return;
    VSourceFileLine* line = nullptr;
    const bool inProject = fView->FindLineByRef(ref, &line) && line != nullptr;
    // The one file through its project line, or through its target's
    // builder when no line holds it.
    const auto runFile = [&](int32 concurrency, int32 action) {
        fFilesTotal = 1;
        if (inProject)
            RunLines({line}, concurrency, action);
        else
            BuildLooseFile(ref, action);
    };
    switch (message.what) {
    case 'CMPo':
        // Only a line of the project: the object goes where its line says.
        if (inProject && BeginCommand(kStageCompileFile, true))
            runFile(1, kCompileAction);
        return;
    case 'ChSn':
        if (BeginCommand(kStageCheckSyntaxFile, false))
            runFile(1, kCheckSyntaxAction);
        return;
    case 'PPss':
        if (BeginCommand(kStagePreprocessFile, true))
            runFile(fConcurrency, kPreprocessAction);
        return;
    case 'PCMp': {
        const char* name = nullptr;
        // Tested before BeginCommand, since a return after it would leave the stage set with no
        // work to end it.
        if (message.FindString("File", &name) != Y_OK || name == nullptr)
            return;
        if (!BeginCommand(kStagePrecompileFile, false))
            return;
        // The precompiled header is made anew: the record of the header
        // it stands for looks for its file again.
        std::string stem = name;
        // Only the last extension goes: "Foo.pch" becomes "Foo" and "a.b.pch" becomes "a.b".
        const size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos)
            stem.resize(dot);
        fView->ForgetFileByStem(stem.c_str());
        runFile(1, kPrecompileAction);
        return;
    }
    case 'DsOn': {
        if (!inProject || !BeginCommand(kStageDisassembleFile, true))
            return;
        fFilesTotal = 1;
        fDisassembleList = {line};
        fFileListLock->Lock();
        // Asked once under the list lock. An object that is up to date gives RunLines an empty
        // list, which passes directly to the disassembly of the file in fDisassembleList.
        const bool compile = line->NeedsCompile();
        fFileListLock->Unlock();
        RunLines(compile ? std::vector<VSourceFileLine*>{line} : std::vector<VSourceFileLine*>(), 1,
            kCompileAction);
        return;
    }
    default:
        return;
    }
}

// A file outside the project, built with its target's builder by a job of
// its own; the job's end finishes the command.
void VBuildCommander::BuildLooseFile(const entry_ref& ref, int32 action)
{
    // FileCommand has set the stage by now, so each way out without a running job goes through
    // StageDone to end the command.
    YEntry entry(&ref);
    ProjectTargetRec* target = fView->FindTargetForFile(entry);
    if (target == nullptr || target->builders == nullptr || target->builders->Builder() == nullptr) {
        StageDone();
        return;
    }
    const std::string path = entry.HostPath();
    ProjectFileSpec fileSpec;
    std::memset(&fileSpec, 0, sizeof fileSpec);
    if (path.size() < sizeof fileSpec.path)
        std::memcpy(fileSpec.path, path.c_str(), path.size() + 1);
    const char* slash = std::strrchr(fileSpec.path, '/');
    // The name points into this struct's own path buffer, so a plain copy of fileSpec would still
    // refer to the original.
    fileSpec.name = slash != nullptr ? slash + 1 : fileSpec.path;
    fileSpec.type = 'TEXT';
    fileSpec.kind = action == kPrecompileAction ? 1 : 2;
    YList args;
    const status_t status = action == kPrecompileAction
        ? GetPrecompileArgs(target->builders, &args, fileSpec)
        : GetCompileArgs(action, target->builders, &args, fileSpec);
    std::vector<std::string> argv;
    // The arguments are copied into strings and the list is freed before the status is tested, so
    // a failing builder leaves nothing behind.
    for (int32 i = 0; i < args.CountItems(); i++)
        argv.push_back(static_cast<const char*>(args.ItemAt(i)));
    FreeListItems(&args);
    if (status != Y_OK) {
        StageDone();
        return;
    }
    VPlugInBuilder* builder = target->builders->Builder();
    const bool protocol = (builder->Flags() & kPlugInSpeaksProtocol) != 0;
    VCompile* job;
    if (action == kPrecompileAction) {
        job = new VPreCompileObj(GetToolPath(builder, nullptr, 1, 1), path, std::move(argv), protocol, fView,
            nullptr);
    } else {
        job = new VCompilerObj(nullptr, GetToolPath(builder, nullptr, 2, action), path, std::move(argv), protocol,
            fView, action);
    }
    // Registered before Start, because the job's thread may end and call JobEnded before Start
    // returns. Registering afterwards could leave a pointer to a job that is already deleted.
    SetDirectJob(job);
    if (job->GetStatus() != Y_OK || job->Start() != Y_OK) {
        // No thread of the job runs: it is still ours to delete.
        SetDirectJob(nullptr);
        delete job;
        StageDone();
        return;
    }
    PostStatus();
}

void VBuildCommander::StageDone()
{
    // Ends the current stage and chooses the next from fStage. Several stages call it themselves
    // when they have nothing to do, so one call can pass through more than one stage.
    VMessageWindow* messages = VMessageWindow::Shared();
    // The message window may still hold records on their way: a round trip
    // lets it take everything posted so far.
    if (messages != nullptr) {
        YMessage reply;
        YMessage sync('MsHd');
        sync.AddInt32("MessKind", -1);   // no such kind: a round trip only
        YMessenger(nullptr, messages).SendMessage(&sync, &reply);
    }
    // Errors end the build after any running stage, so nothing is linked from a failed compile. A
    // cancelled build is left out because it must first wait for its jobs below.
    if (fStage != kStageIdle && fStage != kStageCancelling && messages != nullptr && messages->HasErrors()) {
        FinishBuild();
        return;
    }
    switch (fStage) {
    case kStageCancelling:
        // Ends once the last tool's job has gone; until then it looks again.
        if (find_thread("CompileServe") < 0 && find_thread("CompileWait") < 0 && !VCompileGenerator::IsRunning()
            && !HasDirectJob()) {
            FinishBuild();
        } else if (fWindow != nullptr) {
            // The short pause keeps the repeated message from running as a busy loop.
            snooze(20000);
            fWindow->PostMessage('CoDn');
        }
        return;
    // The stages of single commands have no successor.
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 11: case 12: case 19:
        FinishBuild();
        return;
    case kStageDisassembleFile:
    case kStageDisassembleSelection:
        StartDisassembly();
        return;
    // The make chain runs from here down through compile, link, merge and post-link, while the
    // update chain below stops after its compile. A stage added between two others has to be
    // entered and left here.
    case kStageMakePrecompile:
        GatherCompiles(kStageMakeCompile);
        return;
    case kStageMakeCompile:
        StartLink();
        return;
    case kStageLinking:
        MergeResources();
        return;
    case kStageMerging:
        StartPostLink();
        return;
    case kStagePostLink:
        if (fRunCommand != 0)
            RunOrDebug();
        else
            FinishBuild();
        return;
    case kStageUpdatePrecompile:
        GatherCompiles(kStageUpdateCompile);
        return;
    case kStageUpdateCompile:
        FinishBuild();
        return;
    default:
        return;
    }
}

// Decides from the flag first and from file times only when it is clear. Without a linker the
// answer is yes, so that StartLink gets to its error instead of passing over the link.
bool VBuildCommander::NeedsLink()
{
    if (fLinkNeeded)
        return true;
    if (fLinker == nullptr)
        return true;
    entry_ref built;
    fLinker->GetBuiltAppPath(&built);
    YEntry entry(&built);
    struct stat st;
    if (!entry.Exists() || ::stat(entry.HostPath().c_str(), &st) != 0) {
        fLinkNeeded = true;
        return true;
    }
    for (VSourceFileLine* line : fView->FileLines()) {
        std::vector<std::string> objects;
        line->GetBuiltFiles(&objects);
        for (const std::string& object : objects) {
            struct stat ost;
            // An object that does not exist is passed over. Any other failure to read its time
            // counts as changed, since nothing can be compared.
            if (::stat(object.c_str(), &ost) != 0) {
                if (errno != ENOENT) {
                    fLinkNeeded = true;
                    return true;
                }
                continue;
            }
            // Whole seconds are compared first and nanoseconds only when they are equal: an object
            // at 100 s 500 ns is newer than a program at 100 s 400 ns. Equal times do not ask for
            // a link.
            if (ost.st_mtim.tv_sec > st.st_mtim.tv_sec
                || (ost.st_mtim.tv_sec == st.st_mtim.tv_sec && ost.st_mtim.tv_nsec > st.st_mtim.tv_nsec)) {
                fLinkNeeded = true;
                return true;
            }
        }
    }
    return false;
}

void VBuildCommander::StartLink()
{
    fStage = kStageLinking;
    // With nothing to link, StageDone still goes on from kStageLinking to the merge, so a resource
    // file changed on its own reaches the program.
    if (!NeedsLink()) {
        StageDone();
        return;
    }
    if (fLinker == nullptr) {
        // A build that needs a link and has no linker ends with an error.
        ErrorRec record;
        const char* text = "Couldn't link: the project has no linker plug-in.";
        tool_protocol::BuildErrorRec(&record, text, std::strlen(text), false);
        VMessageWindow::PostErrorMessage(record, false);
        FinishBuild();
        return;
    }
    const bool protocol = (fLinker->Flags() & kPlugInSpeaksProtocol) != 0;
    YList args;
    fLinker->BuildLinkArgv(&args, protocol);
    std::vector<std::string> argv;
    for (int32 i = 0; i < args.CountItems(); i++)
        argv.push_back(static_cast<const char*>(args.ItemAt(i)));
    FreeListItems(&args);
    const std::string tool = GetToolPath(nullptr, fLinker, 4, kLinkAction);
    VLinkObj* job = new VLinkObj(tool, std::move(argv), protocol, fView);
    SetDirectJob(job);
    if (job->GetStatus() != Y_OK || job->Start() != Y_OK) {
        // Read before the job is deleted, for use in the text below.
        const status_t status = job->GetStatus();
        SetDirectJob(nullptr);
        delete job;
        ErrorRec record;
        const std::string text = "Couldn't start the linker: error " + std::to_string(status) + ".";
        tool_protocol::BuildErrorRec(&record, text.c_str(), text.size(), false);
        VMessageWindow::PostErrorMessage(record, false);
        FinishBuild();
        return;
    }
    PostStatus();
}

// Only exchanges the pointer; the job it replaces is neither stopped nor deleted.
void VBuildCommander::SetDirectJob(VCompile* job)
{
    YAutolock lock(&fDirectJobLock);
    fDirectJob = job;
}

bool VBuildCommander::HasDirectJob()
{
    YAutolock lock(&fDirectJobLock);
    return fDirectJob != nullptr;
}

// Called by the job's own thread as it ends, before it deletes the job:
// once this returns no one else touches the job.
void VBuildCommander::JobEnded(VCompile* job)
{
    YAutolock lock(&fDirectJobLock);
    // If another job has been registered meanwhile, it stays registered.
    if (fDirectJob == job)
        fDirectJob = nullptr;
}

namespace {

void PostMergeRecord(const std::string& text, bool warning)
{
    ErrorRec record;
    tool_protocol::BuildErrorRec(&record, text.c_str(), text.size(), warning);
    VMessageWindow::PostErrorMessage(record, false);
}

// Type and id together identify a resource; the name plays no part. Gives items.end() when there
// is none.
std::vector<YResources::Item>::iterator FindItem(std::vector<YResources::Item>& items, type_code type, int32 id)
{
    for (auto at = items.begin(); at != items.end(); ++at) {
        if (at->type == type && at->id == id)
            return at;
    }
    return items.end();
}

// A file's resources in their order, as items; the list ends before one
// that cannot be loaded.
std::vector<YResources::Item> ResourceItems(YResources& resources)
{
    std::vector<YResources::Item> items;
    type_code type;
    int32 id;
    const char* name;
    size_t size;
    for (int32 index = 0; resources.GetResourceInfo(index, &type, &id, &name, &size); index++) {
        const void* data = resources.LoadResource(type, id, &size);
        if (data == nullptr)
            break;
        // The bytes are copied into the item, so the list stays valid after the YResources object
        // it came from is gone.
        items.push_back({type, id, name != nullptr ? name : "", std::string(static_cast<const char*>(data), size)});
    }
    return items;
}

}  // namespace

// The built file is closed again before the next stage runs it.
void VBuildCommander::MergeResources()
{
    fStage = kStageMerging;
    MergeResourceFiles();
    StageDone();
}

void VBuildCommander::MergeResourceFiles()
{
    if (fLinker == nullptr)
        return;
    entry_ref built;
    fPrefsLock.Lock();
    fLinker->GetBuiltAppPath(&built);
    fPrefsLock.Unlock();
    const std::string builtPath = YEntry(&built).HostPath();
    YFile file(&built, Y_READ_WRITE);
    if (file.InitCheck() != Y_OK)
        return;
    // The built file's resources are read once and kept as a list; the
    // merged list is written back as a whole: into a resource file through
    // the kit, into an ELF program as its resource section.
    std::vector<YResources::Item> items;
    bool loaded = false;
    bool changed = false;
    bool failed = false;
    const int32 mergeTime = int32(std::time(nullptr));
    for (VSourceFileLine* line : fView->FileLines()) {
        // After a link every resource file is merged, since the program was made anew. Without
        // one, only files newer than the build are taken.
        if (!line->IsResourceFile() || !(fLinkNeeded || line->IsNewerThanBuild()))
            continue;
        // The program's resources are read only when the first file to merge turns up; if there is
        // none, the program is neither read nor rewritten.
        if (!loaded) {
            YResources target(&file);
            if (target.InitCheck() != Y_OK) {
                PostMergeRecord("Couldn't read the resources of \u201c" + std::string(built.name) + "\u201d.", false);
                failed = true;
                break;
            }
            items = ResourceItems(target);
            loaded = true;
        }
        line->SetMerging(true);
        // Decides what happens to a resource that is already in the list. From a file newer than
        // the build it replaces the old one. Otherwise the one already there stays and the
        // duplicate is reported as a warning, so of two unchanged files with the same type and id
        // the earlier in the project's order wins.
        const bool replace = line->IsNewerThanBuild();
        YFile sourceFile(line->SourceFile()->Path().c_str(), Y_READ_ONLY);
        YResources source(&sourceFile);
        if (source.InitCheck() != Y_OK) {
            // Left unmerged, so the next build tries it again.
            PostMergeRecord("Couldn't read the resources of \u201c" + std::string(line->Name()) + "\u201d.", false);
            line->SetMerging(false);
            continue;
        }
        for (YResources::Item& item : ResourceItems(source)) {
            auto old = FindItem(items, item.type, item.id);
            if (old != items.end()) {
                if (!replace) {
                    const type_code type = item.type;
                    // Spells the type code as four characters, highest byte first: 0x4D455353
                    // gives "MESS".
                    char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
                    PostMergeRecord(std::string("Ignoring duplicate resource in \u201c") + line->Name() + "\u201d.\n"
                        + code + "/" + std::to_string(item.id) + "/\u201c" + item.name + "\u201d",
                        true);
                    continue;
                }
                // The new item is added at the end, so a replaced resource also changes its place
                // in the order.
                items.erase(old);
            }
            items.push_back(std::move(item));
            changed = true;
        }
        line->ResourcesMerged(mergeTime);
        line->SetMerging(false);
    }
    if (changed && !failed) {
        status_t status;
        std::string why;
        if (IsElfFile(builtPath)) {
            status = WriteElfResources(builtPath, build_resource_block(items), &why);
        } else {
            YResources target(&file, true);
            status = target.InitCheck();
            // After the first failure the remaining items are passed over, so status keeps the
            // error that is reported below.
            for (const YResources::Item& item : items) {
                if (status == Y_OK)
                    status = target.AddResource(item.type, item.id, item.data.data(), item.data.size(),
                        item.name.empty() ? nullptr : item.name.c_str());
            }
            if (status == Y_OK)
                status = target.Sync();
            if (status != Y_OK)
                why = status_string(status);
        }
        if (status != Y_OK)
            PostMergeRecord("Couldn't write the resources into \u201c" + std::string(built.name) + "\u201d: " + why
                + ".", false);
    }
}

void VBuildCommander::StartPostLink()
{
    fStage = kStagePostLinkStart;
    if (fLinker != nullptr)
        fLinker->ProjectChanged(8, fView->Project());
    PostLink();
}

void VBuildCommander::PostLink()
{
    fStage = kStagePostLink;
    // Tools may have written files since the last gathering, so times are looked up afresh before
    // the lines are asked what they need.
    fView->ForgetFileTimes();
    fBuildList.clear();
    for (VSourceFileLine* line : fView->FileLines()) {
        fFileListLock->Lock();
        if (!line->SourceFile()->Exists())
            ReportMissingFile(line);
        else if (line->NeedsStage(8, 2))
            fBuildList.push_back(line);
        fFileListLock->Unlock();
    }
    fFilesDone = 0;
    fFilesTotal = int32(fBuildList.size());
    if (fBuildList.empty()) {
        StageDone();
        return;
    }
    RunGenerator(1, kPostLinkAction, false);
}

void VBuildCommander::Link()
{
    if (fStage != kStageIdle)
        return;
    fRunCommand = 0;
    // Makes NeedsLink answer yes even when the program is newer than its objects. The merge and
    // post-link stages follow as in a make, and with fRunCommand at 0 nothing is launched at the
    // end.
    fLinkNeeded = true;
    fView->FollowProjectFolder();
    StartLink();
}

void VBuildCommander::CancelBuild()
{
    // Work can be in three places: the builder thread that gathers files, the generator's slots,
    // and the direct job. Each is asked to stop here, and the call does not wait. The stage
    // becomes idle later, when StageDone finds the jobs gone.
    fPrefsLock.Lock();
    if (fBuilderThread != nullptr)
        fBuilderThread->Cancel();
    fPrefsLock.Unlock();
    if (fStage == kStageIdle)
        return;
    // Set before anything is stopped, so that a tool's end caused by the stop is taken as part of
    // the cancelling and does not start the next stage.
    fStage = kStageCancelling;
    VCompileGenerator::Stop();
    {
        // Held through Kill: the job's thread cannot end and delete it meanwhile.
        YAutolock lock(&fDirectJobLock);
        if (fDirectJob != nullptr)
            fDirectJob->Kill();
    }
    PostStatus();
}

void VBuildCommander::RunOrDebug()
{
    const bool debug = fRunCommand == kDebugCommand;
    if (fLinker != nullptr)
        fLinker->Launch(debug);
    // Cleared after the launch, because Launch reads it to tell a debug from a run, and before
    // StageDone, because the stage is still the post-link one: with the value left set, StageDone
    // would call this method again.
    fRunCommand = 0;
    StageDone();
}

namespace {

// The launch error's alert; headless, it is an error record of its own.
void ShowLaunchError(status_t status)
{
    std::string text = "Error Launching Application:\n";
    switch (status) {
    case Y_BAD_VALUE: text += "Y_BAD_VALUE"; break;
    case -1: case Y_ENTRY_NOT_FOUND: case Y_LAUNCH_FAILED_EXECUTABLE: text += "Executable can't be found."; break;
    case Y_ALREADY_RUNNING: text += "This app is already running and can't be launched again."; break;
    case Y_LAUNCH_FAILED: text += "Y_LAUNCH_FAILED, generic launch failure."; break;
    case 28: text += "There's no xSYM file.  Turn on Generate SYM file in the linker prefs panel."; break;
    case 29: text += "Couldn't find the Quenwick debugger."; break;
    case 30: text += "Attempt to launch not in response to menu action."; break;
    // For an unlisted status only the heading is shown; pop_back takes off its line break.
    default: text.pop_back(); break;
    }
    ErrorRec record;
    tool_protocol::BuildErrorRec(&record, text.c_str(), text.size(), false);
    VMessageWindow::PostErrorMessage(record, false);
}

}  // namespace

// A plain run starts the file itself. For debugging, ref names the symbol file, and a device of -1
// means that there is none. A debugger that is already running is sent the file; otherwise one is
// started for it. Failures of every path are shown through ShowLaunchError, and the status is also
// returned.
status_t VBuildCommander::Launch(const entry_ref* ref)
{
    status_t status;
    if (ref == nullptr) {
        status = Y_BAD_VALUE;
    } else if (fRunCommand != kDebugCommand) {
        status = yeb_roster->Launch(ref);
    } else if (ref->device == dev_t(-1)) {
        status = 28;   // no symbol file
    } else if (const team_id running = yeb_roster->TeamFor(kDebuggerSignature); running < 0) {
        // The symbol file opens in its preferred application, the debugger;
        // else the debugger is started by its signature with the file.
        status = yeb_roster->Launch(ref);
        if (status != Y_OK) {
            YMessage refs(Y_REFS_RECEIVED);
            refs.AddRef("refs", ref);
            status = yeb_roster->Launch(kDebuggerSignature, &refs);
            // Turned into the code for which ShowLaunchError reports that the debugger was not
            // found, instead of the general text about the executable.
            if (status == Y_LAUNCH_FAILED_APP_NOT_FOUND || status == Y_ENTRY_NOT_FOUND)
                status = 29;
        }
    } else {
        YMessage refs(Y_REFS_RECEIVED);
        refs.AddRef("refs", ref);
        YMessenger debugger(kDebuggerSignature, running);
        status = debugger.IsValid() ? debugger.SendMessage(&refs, static_cast<YHandler*>(nullptr)) : 29;
    }
    if (status != Y_OK)
        ShowLaunchError(status);
    return status;
}

// The one place that returns a started build to idle. Messages are brought forward only when there
// are errors or warnings.
void VBuildCommander::FinishBuild()
{
    VMessageWindow* messages = VMessageWindow::Shared();
    const bool errors = messages != nullptr && messages->HasErrors();
    const bool warnings = messages != nullptr && messages->HasWarnings();
    if (errors || warnings)
        VMessageWindow::ShowMessages();
    // A cancelled build linked nothing: the next one still links.
    const bool cancelled = fStage == kStageCancelling;
    fStage = kStageIdle;
    if (!cancelled)
        fLinkNeeded = false;
    if (fWindow != nullptr) {
        fWindow->PostMessage(5);
        fWindow->PostMessage('FLCt');
    }
    if (fScriptReply != nullptr) {
        // Cancelling outranks errors, and errors outrank warnings. The answer goes out after the
        // stage is idle, so a script that starts another build on receiving it is not refused as
        // busy. Clearing the pointer keeps a later build from answering a second time.
        fScriptReply->SendReply(cancelled ? Y_CANCELED
            : errors ? kBuildHadErrors : (warnings ? kBuildHadWarnings : Y_OK), nullptr);
        delete fScriptReply;
        fScriptReply = nullptr;
    }
}
