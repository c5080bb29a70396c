/*
 * Holds a project's groups, file lines, file records, settings and access paths, and serves them
 * to the window, the build threads, scripts and plug-ins. fFileLines is one flat list in which the
 * lines of each group stand together in the order of fGroups, so a group is a first line and a
 * count over it. fFileListLock guards these lists and the resolved folders. SetProjectRef names
 * the project file, UseProjectFolder then resolves the access paths, and ApplyTargets hands the
 * target rows to the commander before files are matched against them. Changes to the lines mark
 * the link as needed and post 'Drty' to the window.
 */
#include "VProjectView.h"

#include "FileKinds.h"
#include "MessageRecords.h"
#include "VBlockFile.h"
#include "VCompile.h"
#include "VFindFilesThread.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"

#include "Directory.h"
#include "File.h"
#include "Path.h"
#include "YList.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SystemRoot.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/stat.h>

namespace {

// Atomic, so a thread can read the application's looper while another sets or clears it; a reader
// has to expect null until it is set.
std::atomic<YLooper*> sApplication{nullptr};
VProjectView::OpenTextHook sOpenText = nullptr;

// Turns error text into a message window record. It keeps no state, so the one static sReporter
// serves every project and a pointer to it stays valid until the program ends.
class MessageWindowReporter : public ErrorReporter {
public:
    void ReportError(const char* text) override
    {
        ErrorRec record;
        tool_protocol::BuildErrorRec(&record, text, std::strlen(text), false);
        VMessageWindow::PostErrorMessage(record, false);
    }
};

MessageWindowReporter sReporter;

// The folder part of a path, never empty: "/a/b/c" gives "/a/b", while "/a", "a" and "" all give
// "/".
std::string ParentPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Holds a lock for a scope, so each early return below releases it. Where a block is opened just
// for one of these, the code after the block must run without the lock.
class Locked {
public:
    explicit Locked(YLocker& lock) : fLock(lock) { fLock.Lock(); }
    ~Locked() { fLock.Unlock(); }

private:
    YLocker& fLock;
};

}  // namespace

YLooper* IDEApplicationLooper()
{
    return sApplication.load();
}

void SetIDEApplicationLooper(YLooper* looper)
{
    sApplication.store(looper);
}

void VProjectView::SetOpenTextHook(OpenTextHook hook)
{
    sOpenText = hook;
}

// ---- construction

VProjectView::VProjectView()
    : YHandler("Project List"), ScriptHandler(NewScriptHandlerID(), "Project List", nullptr),
      fFileListLock("filelist"), fAllFiles(50, true), fCorrupt(false), fProject(this)
{
    // The records are filled before the commander is made, since the commander is handed this
    // model. It also keeps working with fFileListLock by address, so the lock must outlive it.
    SetDefaultRecords();
    fCommander = std::make_unique<VBuildCommander>(this, &fFileListLock);
}

VProjectView::~VProjectView()
{
    // The finder goes first because it walks the lists deleted below. Plug-ins are told while the
    // project object can still answer them, and the commander goes before the lines, as it works
    // with this model and its lock.
    StopFinder();
    VPlugInKeeper::NotifyPlugIns(1, &fProject);
    fCommander.reset();
    for (VSourceFileLine* line : fFileLines)
        delete line;
    for (VSectionLine* group : fGroups)
        delete group;
    for (int32 i = 0; i < fAllFiles.CountItems(); i++)
        delete fAllFiles.ItemAt(i);
    // The resolved folders can hold fProjectFolder itself, so they are emptied here, while that
    // member still exists, and are told which folder it is.
    EmptyAccessPathDirectories(&fSystemFolders, fProjectFolder.get());
    EmptyAccessPathDirectories(&fProjectFolders, fProjectFolder.get());
    EmptyAccessPathList(&fSystemPaths);
    EmptyAccessPathList(&fProjectPaths);
}

// Puts every settings record at its default and rebuilds both access path lists. The lists hold
// heap copies, so they are emptied first, and the two counts in fAccessPaths must always match
// them.
void VProjectView::SetDefaultRecords()
{
    DefaultEditorPrefs(&fEditor);
    DefaultFontPrefs(&fFont);
    DefaultSyntaxPrefs(&fSyntax);
    DefaultPrivatePrefs(&fPrivate);
    DefaultBuildExtrasPrefs(&fBuildExtras);
    DefaultAccessPathsPrefs(&fAccessPaths);
    FactoryTargetRows(&fTarget, &fTargetRows);
    DefaultLanguagePrefs(&fLanguage);
    DefaultWarningsPrefs(&fWarnings);
    DefaultProcessorPrefs(&fProcessor);
    std::memset(&fDisassembler, 0, sizeof fDisassembler);
    fDisassembler.version = kCurrentPrefsVersion;
    DefaultLinkerPrefs(&fLinker);
    DefaultPEFPrefs(&fPEF);
    DefaultProjectNamePrefs(&fProjectName);
    EmptyAccessPathList(&fSystemPaths);
    EmptyAccessPathList(&fProjectPaths);
    // The default access paths: the built-in system paths and the project.
    for (const AccessPathData* row = BuiltInSystemPaths(); row->kind != 255; row++)
        fSystemPaths.AddItem(new AccessPathData(*row));
    // The project folder is a recursive path, so a file at any depth below it counts as enclosed
    // and joins the project under its leaf name alone.
    AccessPathData* project = new AccessPathData{};
    project->kind = kProjectFolderPath;
    project->recursive = true;
    std::strcpy(project->path, "{project}");
    fProjectPaths.AddItem(project);
    fAccessPaths.systemCount = fSystemPaths.CountItems();
    fAccessPaths.projectCount = fProjectPaths.CountItems();
}

ErrorReporter* VProjectView::Reporter()
{
    return &sReporter;
}

// Sets the project file and derives its folder. The access paths are not resolved against the new
// folder here; that takes a call to UseProjectFolder.
void VProjectView::SetProjectRef(const entry_ref& ref)
{
    fProjectRef = ref;
    YEntry entry(&ref);
    fProjectFolderPath = ParentPath(entry.HostPath());
    char resolved[PATH_MAX];
    // The path is kept with links resolved, because FollowProjectFolder compares it with a
    // realpath result and AddAccessPathFor works out relative paths from it. If realpath fails the
    // unresolved path stays.
    if (::realpath(fProjectFolderPath.c_str(), resolved) != nullptr)
        fProjectFolderPath = resolved;
    fProjectFolder = std::make_unique<YDirectory>(fProjectFolderPath.c_str());
    fCommander->SetProjectRef(ref);
}

// Resolves the access path records (the fSystemPaths and fProjectPaths lists) into open folders
// (fSystemFolders and fProjectFolders), which all the lookups use. The folders are emptied first,
// so a second call doesn't list them twice.
void VProjectView::UseProjectFolder()
{
    // Absolute paths everywhere: the process's current folder stays.
    Locked lock(fFileListLock);
    EmptyAccessPathDirectories(&fSystemFolders, fProjectFolder.get());
    EmptyAccessPathDirectories(&fProjectFolders, fProjectFolder.get());
    ResolveAccessPaths(fSystemPaths, &fSystemFolders, fProjectFolder.get(), &sReporter);
    ResolveAccessPaths(fProjectPaths, &fProjectFolders, fProjectFolder.get(), &sReporter);
}

// Catches up when the project's folder has another path than the one remembered, and resolves the
// access paths again from there. An unchanged path returns before the lock is taken, so calling it
// often costs only the path check.
void VProjectView::FollowProjectFolder()
{
    YEntry entry(&fProjectRef);
    const std::string folder = ParentPath(entry.HostPath());
    char resolved[PATH_MAX];
    // A folder that is gone keeps its last path: there is nothing to follow.
    if (folder.empty() || ::realpath(folder.c_str(), resolved) == nullptr || fProjectFolderPath == resolved)
        return;
    Locked lock(fFileListLock);
    // The resolved folders hold the project folder: they go before it does.
    EmptyAccessPathDirectories(&fSystemFolders, fProjectFolder.get());
    EmptyAccessPathDirectories(&fProjectFolders, fProjectFolder.get());
    fProjectFolderPath = resolved;
    fProjectFolder = std::make_unique<YDirectory>(resolved);
    ResolveAccessPaths(fSystemPaths, &fSystemFolders, fProjectFolder.get(), &sReporter);
    ResolveAccessPaths(fProjectPaths, &fProjectFolders, fProjectFolder.get(), &sReporter);
}

// To be called when the target rows change. The commander gets the rows before the lines look for
// their targets, as the lookups by type and extension go through the commander.
void VProjectView::ApplyTargets()
{
    fCommander->SetTargets(fTargetRows.data(), int32(fTargetRows.size()));
    fCommander->SetConcurrency(fBuildExtras.concurrentCompiles);
    fCommander->SetLinker(VPlugInKeeper::FindLinker(fTarget.linkerName));
    for (VSourceFileLine* line : fFileLines)
        line->FindTarget();
}

// Drops what every record knows about its file, then looks again for the lines' own files that
// don't exist where they were. The records in fAllFiles are not looked up here; LookUpIncludeFile
// finds them again when they are next asked for.
void VProjectView::ResetFilePaths()
{
    // LocateFile takes this same lock again inside the loop, so the code depends on YLocker
    // letting its holder lock it more than once.
    Locked lock(fFileListLock);
    for (int32 i = 0; i < fAllFiles.CountItems(); i++)
        fAllFiles.ItemAt(i)->Forget();
    for (VSourceFileLine* line : fFileLines) {
        // A line's own file is found again by its name.
        if (!line->SourceFile()->Exists())
            LocateFile(line->SourceFile());
    }
}

// The list ends at the 0. Of these verbs PerformScriptAction carries out 'cre+', 'del-', 'num?'
// and 'VMak' and answers kScriptNoVerb to the rest.
const uint32 kProjectScriptVerbs[] = {'ssm!', 'sav!', 'bye!', 'set!', 'get?', 'cre+', 'del-', 'num?', 'VMak', 0};

// ---- messages

void VProjectView::PostToWindow(uint32 what)
{
    // The model has no looper until it is added to a window; a message posted before that is
    // dropped without an error.
    if (YLooper* window = Looper())
        window->PostMessage(what);
}

void VProjectView::PostDirty()
{
    PostToWindow('Drty');
}

void VProjectView::ShowFileCount()
{
    // The count is shown by the window's status ('FLCt').
}

void VProjectView::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case 'LkDn':
        fCommander->StageDone();
        return;
    case 1407:
    case 1408:
        RemoveObjects(int32(message->what));
        return;
    case 1409:
        // ResetFilePaths has released the file list lock by the time it returns. That matters,
        // because RestartFinder waits for the old finder, which may itself be waiting for the
        // lock.
        ResetFilePaths();
        RestartFinder();
        return;
    case 'UpLn':
        // A line's state changed: the window redraws it.
        if (YLooper* window = Looper())
            window->PostMessage(message);
        return;
    default:
        break;
    }
    // Scripting gets the message first, and only what it doesn't take goes on to the base handler.
    if (!HandleScriptingMessage(message, this))
        YHandler::MessageReceived(message);
}

// ---- lines

VSectionLine* VProjectView::AddGroup(const char* name)
{
    Locked lock(fFileListLock);
    VSectionLine* group = new VSectionLine(this, &fFileLines);
    if (name != nullptr)
        group->SetName(name);
    fGroups.push_back(group);
    return group;
}

// Splits a group in two at the given line: that line and those after it move to a new group placed
// right after the old one. The order of fFileLines stays as it is; only the border between the
// groups moves. The result is null when there is nothing to split.
VSectionLine* VProjectView::NewGroupAt(VSourceFileLine* first)
{
    Locked lock(fFileListLock);
    VSectionLine* old = first != nullptr ? first->Group() : nullptr;
    // Splitting at the group's first line would leave the old group empty, so it is refused. From
    // here on the old group keeps at least one line.
    if (old == nullptr || old->FirstFileLine() == first || old->FirstFileLine() == nullptr)
        return nullptr;
    const auto groupStart = std::find(fFileLines.begin(), fFileLines.end(), old->FirstFileLine());
    const auto at = std::find(fFileLines.begin(), fFileLines.end(), first);
    if (groupStart == fFileLines.end() || at == fFileLines.end())
        return nullptr;
    const ptrdiff_t end = std::min<ptrdiff_t>((groupStart - fFileLines.begin()) + old->FileCount(),
        ptrdiff_t(fFileLines.size()));
    auto* group = new VSectionLine(this, &fFileLines);
    fGroups.insert(std::find(fGroups.begin(), fGroups.end(), old) + 1, group);
    for (ptrdiff_t i = at - fFileLines.begin(); i < end; i++) {
        VSourceFileLine* line = fFileLines[size_t(i)];
        old->RemoveFileLine(line);
        group->AddFileLine(line);
    }
    return group;
}

// The stage of the target row decides the class of the line. The new line is in no list yet:
// AddLineToLists has to place it, and from then on the model owns it.
VSourceFileLine* VProjectView::MakeLineFor(const YEntry& entry, bool systemTree, VSectionLine* group,
    ProjectTargetRec* target)
{
    switch (target == nullptr ? 2 : target->row.stage) {
    case kPrecompileStage:
        return new VPCHFileLine(entry, systemTree, group, this, target);
    case kLinkStage:
        return new VLibraryFileLine(entry, systemTree, group, this, target);
    case kPostLinkStage:
        return new VPostLinkFileLine(entry, systemTree, group, this, target);
    case kIgnoreStage:
        return new VIgnoreFileLine(entry, systemTree, group, this, target);
    default:
        return new VSourceFileLine(entry, systemTree, group, this, target);
    }
}

// Puts a line into fFileLines and its group at matching places. The caller holds the file list
// lock, and the group must already be in fGroups, because an empty group finds its place by its
// neighbours there.
void VProjectView::AddLineToLists(VSourceFileLine* line, VSectionLine* group, VProjectLine* after)
{
    // The group's lines stay together: after the group's last line, or
    // right after the line given.
    auto at = fFileLines.end();
    auto* afterFile = dynamic_cast<VSourceFileLine*>(after);
    if (afterFile != nullptr && afterFile->Group() == group
        && std::find(fFileLines.begin(), fFileLines.end(), afterFile) != fFileLines.end()) {
        at = std::find(fFileLines.begin(), fFileLines.end(), afterFile) + 1;
    } else if (after == group && group->FirstFileLine() != nullptr) {
        // Given the group itself as the line to follow, the new line becomes the first of the
        // group.
        at = std::find(fFileLines.begin(), fFileLines.end(), group->FirstFileLine());
    } else if (group->FirstFileLine() != nullptr) {
        at = std::find(fFileLines.begin(), fFileLines.end(), group->FirstFileLine());
        // One past the group's last line: a group of 3 lines starting at index 4 gives index 7.
        // The min keeps the position inside the list.
        at += std::min<ptrdiff_t>(group->FileCount(), fFileLines.end() - at);
    } else {
        // After the lines of every group before this one.
        auto groupAt = std::find(fGroups.begin(), fGroups.end(), group);
        // An empty group has no line to go by, so the first line of the next group that has one
        // marks the place. With A holding a1 and a2, B empty and C holding c1, a line for B goes
        // before c1. If no later group has lines it goes at the end.
        for (auto g = groupAt + 1; g != fGroups.end(); ++g) {
            if ((*g)->FirstFileLine() != nullptr) {
                at = std::find(fFileLines.begin(), fFileLines.end(), (*g)->FirstFileLine());
                break;
            }
        }
    }
    fFileLines.insert(at, line);
    group->AddFileLine(line);
}

// Adds the file's folder as a recursive project access path, relative to the project when possible
// and absolute otherwise. It returns null when neither form fits the record's path field with its
// closing null. The folder returned belongs to fProjectFolders and lives until that list is
// emptied.
DirectoryInfo* VProjectView::AddAccessPathFor(const YEntry& entry)
{
    const std::string folder = ParentPath(entry.HostPath());
    auto* record = new AccessPathData{};
    record->recursive = true;
    std::string relative;
    std::string shown;
    if (GetRelativePath(fProjectFolderPath, folder, &relative)
        && relative.size() < sizeof record->path) {
        record->kind = kProjectRelativePath;
        std::strcpy(record->path, relative.c_str());
        shown = "{project}" + relative;
    } else if (unmap_system_path(folder).size() < sizeof record->path) {
        // Kept and shown as the system names the folder.
        record->kind = kAbsolutePath;
        shown = unmap_system_path(folder);
        std::strcpy(record->path, shown.c_str());
    } else {
        delete record;
        return nullptr;
    }
    auto* info = new DirectoryInfo{new YDirectory(folder.c_str()), true};
    {
        // The record, its open folder and the count change under one lock, so a thread looking up
        // a file sees all of them or none. The messages are posted after the lock is released.
        Locked lock(fFileListLock);
        fProjectPaths.AddItem(record);
        fProjectFolders.AddItem(info);
        fAccessPaths.projectCount++;
    }
    VMessageWindow::ClearMessages(kAllMessages, false);
    InfoStruct message{};
    const std::string text = "The following access path has been added to the project:\n" + shown;
    std::strncpy(message.text, text.c_str(), 511);
    message.textOnly = 1;
    VMessageWindow::PostInfo(message, nullptr, true);
    PostDirty();
    return info;
}

ProjectTargetRec* VProjectView::FindTargetForFile(const YEntry& entry)
{
    VSourceFile probe(entry, false, nullptr);
    VString type;
    // Without a type the row is matched by the extension alone.
    if (probe.GetMimeType(&type) != Y_OK)
        type.SetTo("");
    const char* name = entry.Name();
    const char* dot = name == nullptr ? nullptr : std::strrchr(name, '.');
    // The extension is what follows the last dot, and a name without a dot stands for itself:
    // "main.cpp" gives "cpp", "a.tar.gz" gives "gz" and "Makefile" gives "Makefile".
    return fCommander->FindTarget(type.String(), dot == nullptr ? (name ? name : "") : dot + 1);
}

// The target row of a file about to join the project (for a link, of the
// file it leads to): a file that is neither text nor a project and matches
// no row is typed from the rows' extensions and looked up once more.
ProjectTargetRec* VProjectView::TargetForNewFile(const YEntry& entry)
{
    YEntry resolved(entry.HostPath().c_str(), true);
    // A link that leads nowhere is judged by the link itself.
    const YEntry& file = resolved.InitCheck() == Y_OK && resolved.Exists() ? resolved : entry;
    if (ProjectTargetRec* target = FindTargetForFile(file))
        return target;
    entry_ref ref;
    if (file.GetRef(&ref) != Y_OK || GetFileKind(&ref) != 0
        || !SetTypeFromTargets(&ref, fTargetRows.data(), int32(fTargetRows.size())))
        return nullptr;
    return FindTargetForFile(file);
}

// Adds one file to the project, or returns null with the reason in error and message, either of
// which may be null. The steps run in order: a target row must take the file, an enclosing access
// path gives its name in the project, and no line may already have that file or that name. Only
// then is a line made and placed.
VSourceFileLine* VProjectView::AddFile(const YEntry& entry, VSectionLine* group, bool,
    status_t* error, std::string* message, VProjectLine* after)
{
    // Only a file that some target row takes: a refused file changes
    // nothing, not even the access paths.
    ProjectTargetRec* target = TargetForNewFile(entry);
    if (target == nullptr) {
        const char* name = entry.Name();
        if (error != nullptr)
            *error = kNoMatchingTarget;
        if (message != nullptr)
            *message = std::string("The file \u201c") + (name != nullptr ? name : "")
                + "\u201d wasn't added to the project because\nthere is no matching target record in the Targets "
                  "preferences panel.";
        return nullptr;
    }
    // The folder that encloses the file: a project access path, a system
    // one, or a new project access path for its folder.
    DirectoryInfo* enclosing = nullptr;
    bool enclosed;
    {
        Locked lock(fFileListLock);
        enclosed = FindEnclosingAccessPath(fProjectFolders, entry, &enclosing)
            || FindEnclosingAccessPath(fSystemFolders, entry, &enclosing);
    }
    if (!enclosed)
        enclosing = AddAccessPathFor(entry);
    // Its name in the project: the leaf in a recursive folder, otherwise
    // the path inside the folder.
    const std::string path = entry.HostPath();
    std::string projectName = entry.Name() != nullptr ? entry.Name() : "";
    // When no access path could be made, enclosing is null and the file keeps its leaf name.
    if (enclosing != nullptr && !enclosing->recursive) {
        YEntry folderEntry;
        if (enclosing->folder->GetEntry(&folderEntry) == Y_OK) {
            // The closing slash keeps a sibling with the same beginning out: with "/p/src/" the
            // path "/p/src2/a.cpp" doesn't match.
            const std::string folder = folderEntry.HostPath() + "/";
            if (path.compare(0, folder.size(), folder) == 0)
                projectName = path.substr(folder.size());
        }
    }
    // The file is known by what its links lead to, so a file and a link to it count as one. If it
    // can't be resolved, the entry's own ref is used.
    entry_ref wanted;
    YEntry resolved(path.c_str(), true);
    if (resolved.GetRef(&wanted) != Y_OK)
        entry.GetRef(&wanted);
    const std::string leaf = path.substr(path.find_last_of('/') + 1);
    const std::string refused = "The file \u201c" + leaf + "\u201d wasn't added to the project because\n";
    const std::string wantedPath = resolved.HostPath();
    const std::string wantedLeaf = wantedPath.substr(wantedPath.find_last_of('/') + 1);
    // FileLines returns a copy, so the lock isn't held while refs are compared on the disk.
    for (VSourceFileLine* line : FileLines()) {
        // Only a line whose file has the same path or leaf name can be the
        // same file: the others are passed over without touching the disk,
        // so adding n files stays linear in the lines per file.
        const std::string& linePath = line->SourceFile()->LastPath();
        const std::string lineLeaf = linePath.substr(linePath.find_last_of('/') + 1);
        bool same = !wantedPath.empty() && linePath == wantedPath;
        // The paths differ but the leaf names agree, so this may still be the same file reached
        // another way. For a project line /p/a.cpp that is a link to /src/a.cpp, adding /src/a.cpp
        // gets here, and resolving the line's ref shows the two are one.
        if (!same && lineLeaf == wantedLeaf) {
            entry_ref lineRef;
            const bool haveRef = line->SourceFile()->GetRef(&lineRef) == Y_OK;
            YEntry lineFile(&lineRef, true);
            entry_ref lineTarget;
            same = haveRef && lineFile.GetRef(&lineTarget) == Y_OK && lineTarget == wanted;
        }
        const bool sameName = projectName == line->SourceFile()->Name();
        if (!same && !sameName)
            continue;
        std::string text = refused;
        if (same)
            text += "it's already in the project.";
        else
            text += "another file with the same name is already in the project.\n" + path + "\n"
                + line->SourceFile()->Path();
        if (error != nullptr)
            *error = kFileInProject;
        if (message != nullptr)
            *message = text;
        return nullptr;
    }

    // Without a group the file joins the last one, and in a project with no groups a first one is
    // made.
    if (group == nullptr)
        group = fGroups.empty() ? AddGroup(nullptr) : fGroups.back();
    const bool system = IsSystemFile(entry);
    VSourceFileLine* line = MakeLineFor(entry, system, group, target);
    {
        Locked lock(fFileListLock);
        AddLineToLists(line, group, after);
    }
    fCommander->MarkLinkNeeded();
    PostDirty();
    return line;
}

VProjectView::Arrangement VProjectView::CurrentArrangement()
{
    Locked lock(fFileListLock);
    Arrangement arrangement;
    size_t next = 0;
    for (VSectionLine* group : fGroups) {
        std::vector<VSourceFileLine*> files;
        for (int32 i = 0; i < group->FileCount() && next < fFileLines.size(); i++)
            files.push_back(fFileLines[next++]);
        arrangement.emplace_back(group, std::move(files));
    }
    return arrangement;
}

// Replaces the order of groups and lines with the given one. Nothing is deleted or made here, so
// the arrangement has to name every group and line that is to stay; one left out is no longer in
// the lists the destructor deletes from.
void VProjectView::Rearrange(const Arrangement& arrangement)
{
    Locked lock(fFileListLock);
    fGroups.clear();
    fFileLines.clear();
    for (const auto& [group, files] : arrangement) {
        fGroups.push_back(group);
        group->SetFiles(files.empty() ? nullptr : files.front(), int32(files.size()));
        for (VSourceFileLine* line : files) {
            line->SetGroup(group);
            fFileLines.push_back(line);
        }
    }
}

// Compares addresses and never reads through the pointer, so it can be asked about a line that may
// have been deleted.
bool VProjectView::HoldsLine(const VProjectLine* line)
{
    Locked lock(fFileListLock);
    return std::find(fGroups.begin(), fGroups.end(), line) != fGroups.end()
        || std::find(fFileLines.begin(), fFileLines.end(), line) != fFileLines.end();
}

void VProjectView::RemoveFileLine(VSourceFileLine* line)
{
    {
        Locked lock(fFileListLock);
        // The group is told first, while the line is still in fFileLines: groups are built with a
        // pointer to that list and mark their place by a first line in it.
        line->Group()->RemoveFileLine(line);
        fFileLines.erase(std::remove(fFileLines.begin(), fFileLines.end(), line), fFileLines.end());
    }
    // Deleted only after it has left both lists, and outside the lock. A copy from FileLines taken
    // earlier still holds the pointer, which must not be used after this.
    delete line;
    fCommander->MarkLinkNeeded();
    PostDirty();
}

// Deletes a group that has lost its lines, unless it is the only one left. A caller can't use the
// group afterwards without knowing that it was kept.
void VProjectView::GroupEmptied(VSectionLine* group)
{
    if (fGroups.size() <= 1)
        return;
    fGroups.erase(std::remove(fGroups.begin(), fGroups.end(), group), fGroups.end());
    delete group;
}

void VProjectView::RemoveObjects(int32 command)
{
    // The project's folder may have moved, so the paths are brought up to date before object files
    // are removed.
    FollowProjectFolder();
    for (VSourceFileLine* line : FileLines()) {
        line->RemoveObjectFiles();
        // Command 1408 passes true here and 1407 passes false; everything else the two commands do
        // is the same.
        line->ClearBuildData(command == 1408);
        line->MarkNeedsCompile();
    }
    PostDirty();
    PostToWindow(5);
}

int32 VProjectView::CountFileLines()
{
    Locked lock(fFileListLock);
    return int32(fFileLines.size());
}

VSourceFileLine* VProjectView::FileLineAt(int32 index)
{
    Locked lock(fFileListLock);
    return index < 0 || size_t(index) >= fFileLines.size() ? nullptr : fFileLines[size_t(index)];
}

// Returns a copy of the pointers, so callers can walk the lines without the lock and while the
// list changes. It doesn't keep the lines alive.
std::vector<VSourceFileLine*> VProjectView::FileLines()
{
    Locked lock(fFileListLock);
    return fFileLines;
}

// The first line with exactly this name wins. When there is none, *line is left untouched, so
// callers set it to null beforehand.
bool VProjectView::FindLineByName(const char* name, VSourceFileLine** line)
{
    Locked lock(fFileListLock);
    for (VSourceFileLine* candidate : fFileLines) {
        if (std::strcmp(candidate->Name(), name) == 0) {
            *line = candidate;
            return true;
        }
    }
    return false;
}

// Covers both kinds of record: those in fAllFiles, which the include lookups fill, and the lines'
// own, which are kept apart from them.
void VProjectView::ForgetFileTimes()
{
    Locked lock(fFileListLock);
    for (int32 i = 0; i < fAllFiles.CountItems(); i++)
        fAllFiles.ItemAt(i)->ForgetTime();
    for (VSourceFileLine* line : fFileLines)
        line->SourceFile()->ForgetTime();
}

void VProjectView::ForgetFileByStem(const char* name)
{
    Locked lock(fFileListLock);
    // Goes through the whole list, because a project record and a system record can have the same
    // name. The whole name is compared.
    for (int32 i = 0; i < fAllFiles.CountItems(); i++) {
        if (std::strcmp(fAllFiles.ItemAt(i)->Name(), name) == 0)
            fAllFiles.ItemAt(i)->Forget();
    }
}

// ---- file services

VSourceFile* VProjectView::GetRecord(const char* name, bool systemFlag, bool create)
{
    Locked lock(fFileListLock);
    int32 index;
    if (fAllFiles.FindFile(name, systemFlag, &index))
        return fAllFiles.ItemAt(index);
    if (!create)
        return nullptr;
    uint8 record[8] = {};
    record[4] = systemFlag ? 1 : 0;
    VSourceFile* file = new VSourceFile(name, record, this);
    // A failed FindFile leaves in index the place where the record belongs. Inserting there keeps
    // the list in the order that FindFile searches by.
    fAllFiles.AddItem(file, index);
    return file;
}

bool VProjectView::IsSystemFile(const YEntry& entry)
{
    const char* name = entry.Name();
    if (name == nullptr)
        return false;
    Locked lock(fFileListLock);
    entry_ref found, ref;
    if (!FindInAccessPaths(name, fSystemFolders, &found) || entry.GetRef(&ref) != Y_OK)
        return false;
    // The lookup goes by leaf name. If it lands on another file of that name, this one doesn't
    // count as a system file even if it lies in a system folder.
    return found == ref;
}

// Finds the file of a record by its name and points the record at it; on failure the record is
// left as it was.
bool VProjectView::LocateFile(VSourceFile* record)
{
    Locked lock(fFileListLock);
    entry_ref ref;
    bool found = false;
    if (record->Name()[0] == '/') {
        // A record named by its full path (as tools name headers).
        YEntry direct(record->Name(), true);
        if (direct.Exists() && direct.GetRef(&ref) == Y_OK) {
            record->SetTo(ref, false);
            return true;
        }
        return false;
    }
    // A system header skips the project folders unless searchSystemForQuoted is set. Every other
    // record tries them first and the system folders after.
    if (!record->IsSystem() || fAccessPaths.searchSystemForQuoted || record->HeaderKind() == 0)
        found = FindInAccessPaths(record->Name(), fProjectFolders, &ref);
    if (!found)
        found = FindInAccessPaths(record->Name(), fSystemFolders, &ref);
    if (found)
        record->SetTo(ref, false);
    return found;
}

// Answers a tool's request for an include file: first from the known records, then from the
// folders, making or correcting a record on the way. The path goes into the answer, whose status
// is the same as the result. The two out parameters are set only when an existing record is found.
status_t VProjectView::LookUpIncludeFile(const tool_protocol::FileRequest& request,
    tool_protocol::ToolReply* answer, VSourceFile** outRecord, bool* outSystem)
{
    Locked lock(fFileListLock);
    const bool system = request.systemInclude != 0;
    // A quoted include always searches the project folders; a system include does so only with
    // searchSystemForQuoted set. The first lookup among the records uses the opposite as its flag,
    // so an include confined to the system folders asks for a system record.
    const bool projectSearch = fAccessPaths.searchSystemForQuoted || !system;
    const char* name = request.name;
    VSourceFile* record = nullptr;
    bool flag = !projectSearch;
    int32 index;
    if (fAllFiles.FindFile(name, flag, &index)) {
        record = fAllFiles.ItemAt(index);
        flag = record->IsSystem();
        // A record that lost its file is looked for again.
        if (!record->Exists())
            record = nullptr;
    }
    if (record == nullptr) {
        entry_ref ref;
        bool found = false;
        bool foundSystem = false;
        if (name[0] == '/') {
            // A tool names the file by its full path: it is where it says.
            YEntry direct(name, true);
            found = direct.Exists() && direct.IsFile() && direct.GetRef(&ref) == Y_OK;
            foundSystem = found && !projectSearch;
        }
        if (!found && projectSearch)
            found = FindInAccessPaths(name, fProjectFolders, &ref);
        // For a quoted include found only in a system folder, foundSystem becomes true while flag
        // is still false, so the record to use is the system one of that name.
        if (!found && name[0] != '/') {
            found = FindInAccessPaths(name, fSystemFolders, &ref);
            foundSystem = found;
        }
        if (found) {
            if (foundSystem != flag && fAllFiles.FindFile(name, foundSystem, &index)) {
                record = fAllFiles.ItemAt(index);
                record->SetTo(ref, false);
            } else if (fAllFiles.FindFile(name, foundSystem, &index)) {
                record = fAllFiles.ItemAt(index);
                record->SetTo(ref, false);
            } else {
                // Either branch above ended with a FindFile for this name and foundSystem, so
                // index is the right place for the new record. A record whose file was lost is
                // found there again and pointed at the new file, so it isn't added twice.
                record = new VSourceFile(ref, foundSystem, true, name, this);
                fAllFiles.AddItem(record, index);
            }
            flag = foundSystem;
        }
    }
    if (record != nullptr && record->Exists()) {
        *outRecord = record;
        *outSystem = flag;
        if (record->GetPathCopy(answer->path, sizeof answer->path) != Y_OK) {
            answer->status = tool_protocol::kFileNotFound;
            return tool_protocol::kFileNotFound;
        }
        answer->status = Y_OK;
        return Y_OK;
    }
    answer->status = tool_protocol::kFileNotFound;
    return tool_protocol::kFileNotFound;
}

bool VProjectView::FindFile(const char* name, bool systemFlag, entry_ref* ref, bool searchRecords,
    bool searchFolders)
{
    Locked lock(fFileListLock);
    if (searchRecords) {
        int32 index;
        // A known record settles the answer: if it has no ref the result is false, and the folders
        // aren't searched even when searchFolders is set.
        if (fAllFiles.FindFile(name, systemFlag, &index))
            return fAllFiles.ItemAt(index)->GetRef(ref) == Y_OK;
    }
    if (searchFolders)
        return FindInAccessPaths(name, systemFlag ? fSystemFolders : fProjectFolders, ref);
    return false;
}

// The size comes from the record the include lookup finds, and -1 means there is no such file. The
// request starts zeroed and at most all but its last byte is copied, so the name is always
// terminated.
int64 VProjectView::GetFileSize(const char* name, bool systemInclude)
{
    tool_protocol::FileRequest request{};
    std::strncpy(request.name, name, sizeof request.name - 1);
    request.systemInclude = systemInclude ? 1 : 0;
    tool_protocol::ToolReply answer{};
    VSourceFile* record = nullptr;
    bool flag;
    if (LookUpIncludeFile(request, &answer, &record, &flag) != Y_OK || record == nullptr)
        return -1;
    return record->Size();
}

// Copies a file's text into the caller's block. *capacity is the size of the block on entry and,
// for an editor's text, the text's length without the closing null on return.
status_t VProjectView::GetFileText(char* buffer, int64* capacity, const char* name, bool systemInclude)
{
    tool_protocol::FileRequest request{};
    std::strncpy(request.name, name, sizeof request.name - 1);
    request.systemInclude = systemInclude ? 1 : 0;
    tool_protocol::ToolReply answer{};
    VSourceFile* record = nullptr;
    bool flag;
    if (LookUpIncludeFile(request, &answer, &record, &flag) != Y_OK || record == nullptr)
        return Y_ERROR;
    entry_ref ref;
    std::string text;
    // An open editor's text goes first; its lock is taken without "filelist".
    if (sOpenText != nullptr && record->GetRef(&ref) == Y_OK && sOpenText(ref, &text)) {
        // The closing null needs a byte too: a block of 100 takes a text of 99 bytes but not one
        // of 100.
        if (int64(text.size()) >= *capacity)
            return Y_ERROR;   // it no longer fits the block sized from the file
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *capacity = int64(text.size());
        return Y_OK;
    }
    return record->ReadContents(buffer, capacity) == Y_OK ? Y_OK : Y_ERROR;
}

// ---- Find Definition

void VProjectView::FindDefinition(const char* name, const char* frontFileName, VThread* task,
    std::vector<InfoStruct>* results, std::vector<entry_ref>* refs)
{
    VSourceFileLine* front = nullptr;
    if (frontFileName != nullptr && FindLineByName(frontFileName, &front)) {
        Locked lock(fFileListLock);
        // The front file's line is searched first, so its results lead the list, and the loop
        // below passes it over.
        front->FindDefinition(name, true, results, refs);
    }
    for (int32 i = 0;; i++) {
        if (task != nullptr && task->IsCancelled())
            return;
        // The lock is taken anew for each line, so other threads get their turn during a long
        // search. The index is checked each time because the list may have become shorter, and the
        // first index past the end stops the loop.
        fFileListLock.Lock();
        VSourceFileLine* line = i < int32(fFileLines.size()) ? fFileLines[size_t(i)] : nullptr;
        if (line != nullptr && line != front)
            line->FindDefinition(name, false, results, refs);
        fFileListLock.Unlock();
        if (line == nullptr)
            break;
    }
}

// ---- scripting

ScriptHandler* VProjectView::GetPropertyHandler(const char* property, int32 form, const void* value)
{
    if (std::strcmp(property, "project") == 0 || std::strcmp(property, "files") == 0)
        return this;
    if (std::strcmp(property, "file") == 0) {
        // A file by index (clamped) or by name; a new file's place for 'cre+'.
        VSourceFileLine* line = nullptr;
        int32 position = -1;
        if (form == kSpecifierIndex && value != nullptr) {
            std::memcpy(&position, value, 4);
            const int32 count = CountFileLines();
            // An index outside the list is brought to its nearest end: with 3 files, 7 gives the
            // last and -5 the first. The handler also gets the position as it was asked for, or -1
            // for a file asked for by name.
            if (count > 0)
                line = FileLineAt(std::max(0, std::min(position, count - 1)));
        } else if (form == kSpecifierName && value != nullptr) {
            char name[65];
            std::memcpy(name, value, 64);
            // The specifier's name is a 64 byte field that may be full, so the null is added here.
            name[64] = '\0';
            FindLineByName(name, &line);
        }
        return new VProjectFileHandler(this, position, line);
    }
    return ScriptHandler::GetPropertyHandler(property, form, value);
}

status_t VProjectView::PerformScriptAction(YMessage* message, YMessage** reply, bool* deferred)
{
    switch (message->what) {
    case 'cre+':
        return ScriptedCreate(message, reply);
    case 'del-':
        return ScriptedDelete(message, reply);
    case 'VMak': {
        // The handler is given the message and its reply first and then goes to the commander. The
        // action counts as deferred whatever the handler itself reports.
        VDeferredScriptHandler* handler = new VDeferredScriptHandler(NewScriptHandlerID(), "make", Looper());
        bool isDeferred = false;
        handler->PerformScriptAction(message, reply, &isDeferred);
        *deferred = true;
        fCommander->MakeForScript(handler);
        return Y_OK;
    }
    case 'num?': {
        if (*reply == nullptr)
            *reply = new YMessage('done');
        (*reply)->AddInt32("data", CountFileLines());
        return Y_OK;
    }
    default:
        return kScriptNoVerb;
    }
}

// Adds the files one by one and stops at the first that fails; those added before it stay. If the
// second of three files is refused, the reply holds a count of 1 and the reason.
status_t VProjectView::ScriptedCreate(YMessage* message, YMessage** reply)
{
    if (!message->HasData("data"))
        return kScriptNoData;
    Coercions* coercions = GetCoercions();
    int32 added = 0;
    type_code type;
    int32 count = 0;
    message->GetInfo("data", &type, &count);
    for (int32 i = 0; i < count; i++) {
        entry_ref ref;
        if (!coercions->GetRef(&ref, message, "data", i))
            return kScriptBadData;
        YEntry entry(&ref);
        if (!entry.Exists() || !entry.IsFile())
            return Y_ENTRY_NOT_FOUND;
        status_t error = Y_OK;
        std::string text;
        if (AddFile(entry, nullptr, true, &error, &text) == nullptr) {
            // The status goes back, and the reason for the one who asked.
            VPlugInKeeper::NotifyPlugIns(2, &fProject);
            if (*reply == nullptr)
                *reply = new YMessage('done');
            (*reply)->AddInt32("count", added);
            (*reply)->AddString("message", text.c_str());
            return error;
        }
        added++;
    }
    VPlugInKeeper::NotifyPlugIns(2, &fProject);
    if (*reply == nullptr)
        *reply = new YMessage('done');
    (*reply)->AddInt32("count", added);
    return Y_OK;
}

status_t VProjectView::ScriptedDelete(YMessage* message, YMessage** reply)
{
    if (!message->HasData("data"))
        return kScriptNoData;
    Coercions* coercions = GetCoercions();
    entry_ref ref;
    if (!coercions->GetRef(&ref, message, "data", 0))
        return kScriptBadData;
    for (VSourceFileLine* line : FileLines()) {
        entry_ref lineRef;
        if (line->SourceFile()->GetRef(&lineRef) == Y_OK && lineRef == ref) {
            // This deletes the line, so the loop must end here. Only the first ref in the message
            // is looked at.
            RemoveFileLine(line);
            VPlugInKeeper::NotifyPlugIns(3, &fProject);
            if (*reply == nullptr)
                *reply = new YMessage('done');
            return Y_OK;
        }
    }
    return Y_ENTRY_NOT_FOUND;
}

// ---- the project object

status_t VProjectObject::GetProjectRef(entry_ref* ref)
{
    // The ref has no name until SetProjectRef has been called.
    if (fView->fProjectRef.name == nullptr)
        return Y_ERROR;
    *ref = fView->fProjectRef;
    return Y_OK;
}

status_t VProjectObject::GetExecutableRef(entry_ref* ref)
{
    return fView->Commander().GetBuiltFileRef(ref);
}

void VProjectObject::CallLinker(int32 a, int32 b)
{
    // There is no linker when no plug-in matches the target's linker name, and the call then does
    // nothing.
    if (VPlugInLinker* linker = fView->Commander().Linker())
        linker->Call(a, b);
}

int32 VProjectObject::CountFiles()
{
    return fView->CountFileLines();
}

bool VProjectObject::GetFileSpec(ProjectFileSpec* fileSpec, int32 index)
{
    VSourceFileLine* line = fView->FileLineAt(index);
    // False marks an index outside the list, so a plug-in can count up until it gets it.
    if (line == nullptr)
        return false;
    line->FillFileSpec(fileSpec);
    return true;
}

bool VProjectObject::GetFileSpecAndObjects(ProjectFileSpec* fileSpec, YList* objects, int32 index)
{
    VSourceFileLine* line = fView->FileLineAt(index);
    if (line == nullptr)
        return false;
    line->FillFileSpec(fileSpec);
    std::vector<std::string> paths;
    line->GetBuiltFiles(&paths);
    // The strings come from strdup, so whoever gets the list has to free each one. They are added
    // after whatever the list already holds.
    for (const std::string& path : paths)
        objects->AddItem(strdup(path.c_str()));
    return true;
}

const char* VProjectObject::GetLinkerName()
{
    // Copied into a member so that the pointer returned doesn't depend on the target record. It is
    // good until the next call.
    fLinkerName = fView->fTarget.linkerName;
    return fLinkerName.c_str();
}

void VProjectObject::GetPrefs(uint32 type, YMessage* message)
{
    fView->Commander().GetPrefsOfType(type, message);
}

void VProjectObject::SetPrefs(YMessage* message, uint32 flags)
{
    // The plug-in's records enter the project's container.
    fView->Commander().SetPrefs(*message, false);
    // Any nonzero flags mark the project as changed, and bit 0 also asks for a link: 2 only marks
    // it changed, 3 does both. Plug-ins are notified in every case, even with 0.
    if (flags != 0) {
        if (flags & 1)
            fView->Commander().MarkLinkNeeded();
        fView->PostDirty();
    }
    VPlugInKeeper::NotifyPlugIns(6, this);
}

bool VProjectObject::IsDebuggerEnabled()
{
    return fView->fPrivate.flag;
}

status_t VProjectObject::Launch(entry_ref* ref)
{
    return fView->Commander().Launch(ref);
}

const char* VProjectObject::ProjectFolder()
{
    // Points into the model's own string, so it is good only until SetProjectRef or
    // FollowProjectFolder changes the path.
    return fView->fProjectFolderPath.c_str();
}

// Copies the paths out under the lock, so the caller can use them without it. They are appended to
// the vectors given, and a folder whose path can't be made is left out.
void VProjectObject::GetAccessPaths(std::vector<std::string>* project, std::vector<std::string>* system,
    bool* searchProjectForSystem)
{
    YLocker& lock = fView->fFileListLock;
    lock.Lock();
    auto paths = [](const DirectoryList& folders, std::vector<std::string>* out) {
        for (int32 i = 0; i < folders.CountItems(); i++) {
            YPath path(folders.ItemAt(i)->folder, nullptr);
            if (path.InitCheck() == Y_OK)
                out->push_back(path.Path());
        }
    };
    paths(fView->fProjectFolders, project);
    paths(fView->fSystemFolders, system);
    *searchProjectForSystem = fView->fAccessPaths.searchSystemForQuoted;
    lock.Unlock();
}

// ---- the file finder

void VProjectView::StopFinder()
{
    delete fFinder;   // cancels and waits: the finder takes no window lock
    fFinder = nullptr;
}

void VProjectView::RestartFinder()
{
    StopFinder();
    fFinder = new VFindFilesThread(this);
    // A thread that couldn't start is deleted at once, so fFinder is either a started finder or
    // null.
    if (fFinder->Resume() != Y_OK)
        StopFinder();
}

// The finder's work: gathers the records to be found, searches the project folders and then the
// system folders for them, and tells the window at the end, also when it was cancelled.
void VProjectView::FindFilesWith(VFindFilesThread* finder, std::set<node_ref>* visited)
{
    VSourceFileList wanted(fAllFiles.CountItems() + 1, true);
    VSourceFileList relative(20, true);
    {
        Locked lock(fFileListLock);
        for (int32 i = 0; i < fAllFiles.CountItems(); i++) {
            VSourceFile* record = fAllFiles.ItemAt(i);
            // Names with a slash are kept apart, since they can't be matched by a leaf name alone.
            if (std::strchr(record->Name(), '/') != nullptr)
                relative.AddItem(record);
            else
                wanted.AddItem(record);
        }
        for (VSourceFileLine* line : fFileLines) {
            VSourceFile* record = line->SourceFile();
            if (std::strchr(record->Name(), '/') != nullptr)
                relative.AddItem(record);
            else
                wanted.AddFile(record);
        }
    }
    auto search = [&](DirectoryList& folders, bool system) {
        // The lock is held for one folder at a time, so builds and the window can get in between.
        // The folder is fetched anew by index under the lock, because the list may have been
        // emptied or resolved again meanwhile; a null item ends the pass.
        for (int32 i = 0; !finder->IsCancelled(); i++) {
            Locked lock(fFileListLock);
            DirectoryInfo* info = folders.ItemAt(i);
            if (info == nullptr)
                break;
            finder->SearchFolder(&wanted, &relative, info->folder, visited, info->recursive, system);
        }
    };
    // Both passes share the visited set, and the project folders go first, as they do in the
    // lookups.
    search(fProjectFolders, false);
    search(fSystemFolders, true);
    PostToWindow('FAll');
}

// Handles one line per call, so a caller can go through the list step by step with the lock free
// in between. True means that the index held a line, not that its target changed; false ends the
// walk.
bool VProjectView::RetargetNext(int32 index)
{
    Locked lock(fFileListLock);
    if (index < 0 || size_t(index) >= fFileLines.size())
        return false;
    VSourceFileLine* line = fFileLines[size_t(index)];
    if (line->RefreshMimeType(fTargetRows.data(), int32(fTargetRows.size()))) {
        line->FindTarget();
        line->PostLineChanged();
        PostDirty();
    }
    return true;
}
