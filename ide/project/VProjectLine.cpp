/*
 * Models the rows of a project: groups, and file lines for sources, libraries, precompiled
 * headers, post-link files and ignored files. To build, a line describes its file to the builder
 * heading its target's chain, turns the arguments it gets into a job and returns that job. The
 * result comes back through ActionDone, which relies on the action and start time noted at the
 * start, updates the build data and posts messages to the window. The same data decides later
 * whether the line is out of date. Lines are saved as nested blocks, and reading also accepts
 * older flat layouts.
 */
#include "VProjectLine.h"

#include "FileKinds.h"
#include "FindInBrowseData.h"
#include "MessageRecords.h"
#include "VBlockFile.h"
#include "VBuildCommander.h"
#include "VCompile.h"
#include "VFunctionScanner.h"
#include "VMessageWindow.h"
#include "VPlugInKeeper.h"
#include "VProjectView.h"

#include "File.h"
#include "YList.h"
#include "YLooper.h"
#include "YByteOrder.h"
#include "YMessage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int32 Now()
{
    return int32(std::time(nullptr));
}

}  // namespace

// ---- VProjectLine

VProjectLine::VProjectLine(VProjectView* owner, VSectionLine* group)
    : fOwner(owner), fGroup(group), fCodeSize(0), fDataSize(0)
{
}

VProjectLine::~VProjectLine() = default;

// Null means there is no job to run, which is the answer group lines keep.
VCompile* VProjectLine::StartAction(int32)
{
    return nullptr;
}

bool VProjectLine::HasBuilder()
{
    return false;
}

// ---- VSectionLine

VSectionLine::VSectionLine(VProjectView* owner, std::vector<VSourceFileLine*>* fileLines)
    : VProjectLine(owner, nullptr), fFileLines(fileLines), fFileCount(0), fExpanded(true), fFirst(nullptr),
      fName("New Group")
{
    // A group is its own group, so asking a line for its group works for group lines too.
    fGroup = this;
}

// The delegated constructor sets the defaults, and they stay when the block is unreadable or too
// short. A usable record has at least 77 bytes: 13 of numbers and flag, then a 64-byte name field.
// The stored file count is not taken over, because AddFileLine counts the lines again.
VSectionLine::VSectionLine(VProjectView* owner, std::vector<VSourceFileLine*>* fileLines, VBlockFile* file)
    : VSectionLine(owner, fileLines)
{
    uint8 record[80] = {};
    const uint32 size = std::min<uint32>(file->BytesLeft(), 80);
    if (file->ReadData(size, record) == Y_OK && size >= 77) {
        fCodeSize = int32(read_be32(record + 4));
        fDataSize = int32(read_be32(record + 8));
        fExpanded = record[12] != 0;
        char name[64];
        std::memcpy(name, record + 13, 63);
        name[63] = '\0';
        fName.SetTo(name);
    }
}

// Big-endian layout: file count at 0, code size at 4, data size at 8, expanded flag at 12, name
// from 13.
status_t VSectionLine::Write(VBlockFile* file)
{
    uint8 record[80] = {};
    write_be32(record, uint32(fFileCount));
    write_be32(record + 4, uint32(fCodeSize));
    write_be32(record + 8, uint32(fDataSize));
    record[12] = fExpanded ? 1 : 0;
    // At most 63 characters go into the zeroed record, so byte 76 stays zero and ends the name.
    std::strncpy(reinterpret_cast<char*>(record + 13), fName.String(), 63);
    status_t status = file->StartBlock('Sect');
    if (status == Y_OK)
        status = file->WriteData(80, record);
    if (status == Y_OK)
        status = file->EndBlock('Sect');
    return status;
}

// The line should already be in the shared file list, since its position there decides whether it
// becomes the group's first: with the first at index 5, a line added at index 3 takes over.
void VSectionLine::AddFileLine(VSourceFileLine* line)
{
    fFileCount++;
    line->SetGroup(this);
    if (fFirst == nullptr) {
        fFirst = line;
        return;
    }
    const auto first = std::find(fFileLines->begin(), fFileLines->end(), fFirst);
    const auto added = std::find(fFileLines->begin(), fFileLines->end(), line);
    if (added < first)
        fFirst = line;
}

// Call this while the line is still in the file list. When the first line goes, the one after it
// in the list becomes first, which relies on a group's lines lying next to each other.
void VSectionLine::RemoveFileLine(VSourceFileLine* line)
{
    fFileCount--;
    if (line != fFirst)
        return;
    if (fFileCount <= 0) {
        fFirst = nullptr;
        // This comes last, so no member is touched once the owner has been told.
        fOwner->GroupEmptied(this);
        return;
    }
    auto at = std::find(fFileLines->begin(), fFileLines->end(), line);
    fFirst = (at != fFileLines->end() && at + 1 != fFileLines->end()) ? *(at + 1) : nullptr;
}

// The name is cut to the 63 characters the stored record can hold.
void VSectionLine::SetName(const char* name)
{
    char cut[64];
    std::strncpy(cut, name, 63);
    cut[63] = '\0';
    fName.SetTo(cut);
}

// ---- VSourceFileLine

VSourceFileLine::VSourceFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
    ProjectTargetRec* target, const char* displayName)
    : VProjectLine(owner, group), fSourceFile(std::make_unique<VSourceFile>(entry, systemTree, owner, displayName)),
      fTarget(target), fTag('Fil1'), fFileKind(0), fLastCompileTime(0), fActionStartTime(0), fCurrentAction(0),
      fBrowseData(nullptr), fBrowseSize(0), fDependencies(50, true), fNeedsCompile(true), fActionRunning(false)
{
    // A line made from a file starts out needing a compile and with a compile time of 0; a line
    // read from a project takes its state from the record instead.
    UpdateFileKind();
    fSourceFile->GetMimeType(&fMimeType);
}

VSourceFileLine::VSourceFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag,
    int32 fileVersion)
    : VProjectLine(owner, group), fTarget(nullptr), fTag('Fil1'), fFileKind(0), fLastCompileTime(0),
      fActionStartTime(0), fCurrentAction(0), fBrowseData(nullptr), fBrowseSize(0), fDependencies(50, true),
      fNeedsCompile(false), fActionRunning(false)
{
    // These tags mark a 12-byte record without flags or compile time. The time then stays 0, so
    // the file's own modification time makes the line out of date.
    const bool oldShort = tag == 'File' || tag == 'PCHF' || tag == 'shlb';
    int32 dependencyCount = 0;
    uint32 flags = 0x80000000;
    if (oldShort) {
        uint8 record[12];
        if (file->ReadData(12, record) == Y_OK) {
            fCodeSize = int32(read_be32(record));
            fDataSize = int32(read_be32(record + 4));
            dependencyCount = int32(read_be32(record + 8));
        }
        flags = 0;
    } else {
        // Mirrors Write: sizes at 0 and 4, dependency count at 8, flags at 16 with the lowest bit
        // for "needs compile", compile time at 20.
        uint8 record[24];
        if (file->ReadData(24, record) == Y_OK) {
            fCodeSize = int32(read_be32(record));
            fDataSize = int32(read_be32(record + 4));
            dependencyCount = int32(read_be32(record + 8));
            flags = read_be32(record + 16);
            fNeedsCompile = (flags & 1) != 0;
            fLastCompileTime = int32(read_be32(record + 20));
        }
    }
    // From version 3 on, the rest is a run of nested blocks. The dependency count isn't needed
    // here, as each 'SrFl' block holds one dependency, and a block of another kind is simply
    // closed.
    if (fileVersion >= 3) {
        uint32 inner;
        while (file->OpenNextBlock(&inner) == Y_OK) {
            if (inner == 'Mime') {
                char type[256];
                if (file->ReadString(type, sizeof type) == Y_OK)
                    fMimeType.SetTo(type);
            } else if (inner == 'MSFl') {
                VSourceFile* record = VSourceFile::Read(file, owner);
                if (record != nullptr)
                    fSourceFile.reset(record);
            } else if (inner == 'SrFl') {
                // The record read here only supplies the name and the system flag. The list gets
                // the project's shared record for that file, asked for with true when the first
                // lookup finds none, and the temporary one is deleted.
                VSourceFile* record = VSourceFile::Read(file, owner);
                if (record != nullptr) {
                    VSourceFile* shared = owner->GetRecord(record->Name(), record->IsSystem(), false);
                    if (shared == nullptr) {
                        shared = owner->GetRecord(record->Name(), record->IsSystem(), true);
                    }
                    delete record;
                    if (shared != nullptr)
                        fDependencies.AddFile(shared);
                }
            } else if (inner == 'Brws') {
                const uint32 size = file->BytesLeft();
                if (size > 0) {
                    void* data = std::malloc(size);
                    // On success the line takes over the malloc'd block. Otherwise it is freed,
                    // which also does no harm when malloc returned null.
                    if (data != nullptr && file->ReadData(size, data) == Y_OK) {
                        fBrowseData = data;
                        fBrowseSize = int32(size);
                    } else {
                        std::free(data);
                    }
                }
            }
            file->CloseReadBlock(0);
        }
    } else {
        // Older lines: the file and each dependency as records of their own.
        const bool shortNames = (flags & 0x80000000) != 0;
        // With the top flag bit set, a record is an 8-byte head, with the name's length as a
        // 16-bit number at offset 6, followed by the name. Without it, a record is 80 bytes with a
        // 64-byte name from offset 16. Either way byte 4 is carried over into the record handed to
        // VSourceFile.
        auto readRecord = [&]() -> VSourceFile* {
            if (shortNames) {
                uint8 head[8];
                if (file->ReadData(8, head) != Y_OK)
                    return nullptr;
                const uint32 length = read_be16(head + 6);
                std::vector<char> name(length + 1, '\0');
                // The length comes from the file, so it is checked against the bytes left before
                // the read. The extra byte in the buffer ends the string.
                if (length > file->BytesLeft() || file->ReadData(length, name.data()) != Y_OK)
                    return nullptr;
                uint8 record[8] = {};
                record[4] = head[4];
                return new VSourceFile(name.data(), record, owner);
            }
            uint8 old[80];
            if (file->ReadData(80, old) != Y_OK)
                return nullptr;
            // The stored name may fill all 64 bytes without a terminator, hence the 65th.
            char name[65];
            std::memcpy(name, old + 16, 64);
            name[64] = '\0';
            uint8 record[8] = {};
            record[4] = old[4];
            return new VSourceFile(name, record, owner);
        };
        if (VSourceFile* record = readRecord())
            fSourceFile.reset(record);
        // A negative count is taken as no dependencies.
        if (dependencyCount < 0)
            dependencyCount = 0;
        for (int32 i = 0; i < dependencyCount; i++) {
            // The records follow one another without markers, so after one that can't be read the
            // next can't be located and the loop ends.
            std::unique_ptr<VSourceFile> record(readRecord());
            if (record == nullptr)
                break;
            if (VSourceFile* shared = owner->GetRecord(record->Name(), record->IsSystem(), true))
                fDependencies.AddFile(shared);
        }
        uint32 inner;
        // One block may follow the records, and it is used only when it holds browse data.
        if (file->BytesLeft() >= 8 && file->OpenNextBlock(&inner) == Y_OK) {
            if (inner == 'Brws' && file->BytesLeft() > 0) {
                const uint32 size = file->BytesLeft();
                void* data = std::malloc(size);
                if (data != nullptr && file->ReadData(size, data) == Y_OK) {
                    fBrowseData = data;
                    fBrowseSize = int32(size);
                } else {
                    std::free(data);
                }
            }
            file->CloseReadBlock(0);
        }
    }
    // Other methods use fSourceFile without testing it, so a line whose file record couldn't be
    // read gets a placeholder.
    if (fSourceFile == nullptr) {
        uint8 record[8] = {};
        fSourceFile = std::make_unique<VSourceFile>("", record, owner);
    }
    UpdateFileKind();
}

VSourceFileLine::~VSourceFileLine()
{
    // Browse data is malloc'd memory owned by the line.
    std::free(fBrowseData);
}

void VSourceFileLine::UpdateFileKind()
{
    fFileKind = FileKindOfName(fSourceFile->Name());
}

// Gives the kind number plug-ins see in ProjectFileSpec, which is not the stage bit: a library is
// 3 here, while the link stage is 4. Tags not listed, such as that of ignored files, give 0.
int32 VSourceFileLine::StageOfTag() const
{
    switch (fTag) {
    case 'PreF':
        return 1;
    case 'Fil1':
        return 2;
    case 'Link':
        return 3;
    case 'PLnk':
        return 4;
    default:
        return 0;
    }
}

// Must hold before builders->Builder() is used, since that is null for a linker. Only the head of
// the chain counts.
bool VSourceFileLine::HasBuilder()
{
    return fTarget != nullptr && fTarget->builders != nullptr && !fTarget->builders->isLinker;
}

// "a.tar.gz" is looked up by "gz", and a name without a dot by the whole name. When no target
// matches, the user is told and the line stays without a builder.
void VSourceFileLine::FindTarget()
{
    const char* name = fSourceFile->Name();
    const char* dot = std::strrchr(name, '.');
    fTarget = fOwner->Commander().FindTarget(fMimeType.String(), dot == nullptr ? name : dot + 1);
    if (fTarget == nullptr)
        ReportNoTarget();
}

void VSourceFileLine::ReportNoTarget()
{
    InfoStruct info{};
    std::string text = std::string("The file \u201c") + fSourceFile->Name()
        + "\u201d has no matching target record.\nCheck the target records in the Targets preferences panel\n"
          "and the mime type of the file.";
    // The struct starts zeroed, so text cut at 511 characters is still terminated.
    std::strncpy(info.text, text.c_str(), 511);
    info.textOnly = 1;
    VMessageWindow::HideMessages(kErrorsAndWarnings, false);
    VMessageWindow::PostInfo(info, nullptr, true);
}

// A path of 256 bytes or more is left empty, as if the file had not been found. The name points
// into the spec's own path buffer: "/p/a.cpp" has 8 characters and "a.cpp" 5, so it starts at
// offset 3. A copied spec would therefore still point into the first one.
void VSourceFileLine::FillFileSpec(ProjectFileSpec* fileSpec)
{
    std::memset(fileSpec, 0, sizeof *fileSpec);
    const std::string path = fSourceFile->Path();
    if (!path.empty() && path.size() < sizeof fileSpec->path)
        std::memcpy(fileSpec->path, path.c_str(), path.size() + 1);
    const size_t nameLength = std::strlen(fSourceFile->Name());
    const size_t pathLength = std::strlen(fileSpec->path);
    fileSpec->name = pathLength >= nameLength && pathLength > 0 ? fileSpec->path + pathLength - nameLength : fileSpec->path;
    fileSpec->type = 0;
    fileSpec->kind = StageOfTag();
    fileSpec->resourceFile = fTarget != nullptr && (fTarget->row.flags & 1) != 0 ? 1 : 0;
}

void VSourceFileLine::PostToWindow(uint32 what)
{
    fOwner->PostToWindow(what);
}

// Asks the view to redraw the line. A view that is in no window has no looper, and then nothing is
// posted.
void VSourceFileLine::PostLineChanged()
{
    YLooper* window = fOwner->Looper();
    if (window == nullptr)
        return;
    YMessage message('UpLn');
    message.AddPointer("ProjLine", this);
    window->PostMessage(&message, fOwner);
}

void VSourceFileLine::PostActionEnded()
{
    YLooper* window = fOwner->Looper();
    if (window == nullptr)
        return;
    // Both to the window itself, the redraw first: it comes before the
    // build's count and the status line that follows the last line.
    YMessage changed('UpLn');
    changed.AddPointer("ProjLine", this);
    window->PostMessage(&changed);
    YMessage done('OCDn');
    done.AddPointer("ProjLine", this);
    window->PostMessage(&done);
}

// Takes over the memory in either case: data that arrives while the current action isn't a compile
// is freed at once, and otherwise it replaces the old block.
void VSourceFileLine::SetBrowseData(void* data, int32 size)
{
    if (fCurrentAction != kCompileAction) {
        std::free(data);
        return;
    }
    std::free(fBrowseData);
    fBrowseData = data;
    fBrowseSize = size;
}

// An empty list gives false, so a file without known dependencies is judged by its own time.
bool VSourceFileLine::DependenciesNewerThan(int32 time)
{
    for (int32 i = 0; i < fDependencies.CountItems(); i++) {
        if (!fDependencies.ItemAt(i)->IsOlderThan(time))
            return true;
    }
    return false;
}

// Turns the stage bit into the target table's row number, so bit 4 becomes 3 and bit 8 becomes 4.
// A line whose target serves another stage answers false and keeps its flag unchanged.
bool VSourceFileLine::NeedsStage(int32 stageFlag, int32 second)
{
    int32 row = 0;
    switch (stageFlag) {
    case 1: row = 1; break;
    case 2: row = 2; break;
    case 4: row = 3; break;
    case 8: row = 4; break;
    default: row = 0; break;
    }
    if (fTarget == nullptr || !HasBuilder() || fTarget->row.stage != row)
        return false;
    // The stored flag and the file times are tried first, and the plug-in is asked only when they
    // find nothing. With a last compile at 1000 and a file changed at 1001, the answer is true
    // without asking it.
    bool result = fNeedsCompile;
    const int32 modified = fSourceFile->ModificationTime();
    if (!result)
        result = modified > fLastCompileTime || DependenciesNewerThan(fLastCompileTime);
    if (!result) {
        ProjectFileSpec fileSpec;
        FillFileSpec(&fileSpec);
        result = fTarget->builders->Builder()->FileIsDirty(fileSpec, stageFlag, second, modified);
    }
    // The answer is kept, so a true result holds until a successful build or ClearNeedsCompile
    // resets the flag.
    fNeedsCompile = result;
    return result;
}

bool VSourceFileLine::NeedsCompile()
{
    return NeedsStage(2, 2);
}

bool VSourceFileLine::NeedsPrecompile()
{
    return false;
}

VCompile* VSourceFileLine::StartAction(int32 action)
{
    fCurrentAction = action;
    // The start time later becomes the compile time, so an edit made during the build isn't
    // missed: start at 1000, save at 1005, and the file is still newer than its build.
    fActionStartTime = Now();
    if (fTarget == nullptr || !HasBuilder())
        return nullptr;
    ProjectFileSpec fileSpec;
    FillFileSpec(&fileSpec);
    YList args;
    if (VBuildCommander::GetCompileArgs(action, fTarget->builders, &args, fileSpec) != Y_OK) {
        // The arguments belong to this method, so they are released on failure too.
        FreeListItems(&args);
        return nullptr;
    }
    std::vector<std::string> argv;
    // The strings are copied, because the list's items are freed just below.
    for (int32 i = 0; i < args.CountItems(); i++)
        argv.push_back(static_cast<const char*>(args.ItemAt(i)));
    FreeListItems(&args);
    VPlugInBuilder* builder = fTarget->builders->Builder();
    const bool protocol = (builder->Flags() & kPlugInSpeaksProtocol) != 0;
    const std::string tool = VBuildCommander::GetToolPath(builder, nullptr, 2, action);
    VCompile* job = nullptr;
    switch (action) {
    case kCompileAction:
    case kPreprocessAction:
    case kCheckSyntaxAction:
    case kDisassembleAction:
        job = new VCompilerObj(this, tool, fileSpec.path, std::move(argv), protocol, fOwner, action);
        break;
    case kPrecompileAction:
        job = new VPreCompileObj(tool, fileSpec.path, std::move(argv), protocol, fOwner, this);
        break;
    // Link and post-link actions give no job here; VPostLinkFileLine has its own StartAction.
    default:
        return nullptr;
    }
    // Set only once a job exists, so a failed start doesn't leave the line shown as running.
    fActionRunning = true;
    PostLineChanged();
    return job;
}

void VSourceFileLine::ActionDone(status_t status, int32 codeSize, int32 dataSize, VSourceFileList* dependencies)
{
    // Only a successful compile changes the build data. Preprocessing, a syntax check, disassembly
    // or a failure just ends the action.
    if (fCurrentAction == kCompileAction && status == Y_OK) {
        fLastCompileTime = fActionStartTime;
        fNeedsCompile = false;
        fCodeSize = codeSize;
        fDataSize = dataSize;
        // Null means the job has no dependency information, and the old list stays. An empty list
        // does replace it.
        if (dependencies != nullptr) {
            fDependencies.MakeEmpty();
            for (int32 i = 0; i < dependencies->CountItems(); i++)
                fDependencies.AddFile(dependencies->ItemAt(i));
        }
        PostToWindow('Drty');
    }
    // Cleared before the messages go out, so the redraw they cause finds the line idle.
    fActionRunning = false;
    PostActionEnded();
}

void VSourceFileLine::MarkNeedsCompile()
{
    fNeedsCompile = true;
}

void VSourceFileLine::ClearNeedsCompile()
{
    fNeedsCompile = false;
}

// Adds to the caller's vector without clearing it. The paths are copied before the plug-in's list
// is freed.
void VSourceFileLine::GetBuiltFiles(std::vector<std::string>* paths)
{
    if (!HasBuilder())
        return;
    ProjectFileSpec fileSpec;
    FillFileSpec(&fileSpec);
    YList list;
    fTarget->builders->Builder()->GetTargetFilePaths(fileSpec, &list);
    for (int32 i = 0; i < list.CountItems(); i++)
        paths->push_back(static_cast<const char*>(list.ItemAt(i)));
    FreeListItems(&list);
}

void VSourceFileLine::RemoveObjectFiles()
{
    // Only regular files inside the project folder that are no line's own
    // file are removed, whatever path a builder names.
    std::vector<std::string> paths;
    GetBuiltFiles(&paths);
    const std::string folder = fOwner->ProjectFolderPath();
    for (const std::string& path : paths) {
        char resolved[PATH_MAX];
        // Resolves links and ".." so that the folder test below sees where the file really lies.
        // It fails for a file that doesn't exist, which is then skipped.
        if (folder.empty() || ::realpath(path.c_str(), resolved) == nullptr)
            continue;
        const std::string real = resolved;
        // The added slash keeps a sibling folder from matching: for "/p/app", seven characters are
        // compared, and "/p/app2" differs from "/p/app/".
        if (real.compare(0, folder.size() + 1, folder + "/") != 0)
            continue;
        struct stat st;
        // lstat looks at the path as the builder gave it, so a symbolic link counts as a link, not
        // a regular file, and is left alone.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        bool isLineFile = false;
        for (VSourceFileLine* line : fOwner->FileLines()) {
            if (line->SourceFile()->Path() == real) {
                isLineFile = true;
                break;
            }
        }
        if (!isLineFile)
            ::unlink(path.c_str());
    }
    fCodeSize = fDataSize = 0;
    // With the time at 0, the file's modification time makes the next check ask for a compile.
    fLastCompileTime = 0;
}

void VSourceFileLine::ClearBuildData(bool alsoDependencies)
{
    std::free(fBrowseData);
    // Must be reset, since the destructor frees this pointer again and Write saves a 'Brws' block
    // whenever it isn't null.
    fBrowseData = nullptr;
    fBrowseSize = 0;
    if (alsoDependencies)
        fDependencies.MakeEmpty();
}

bool VSourceFileLine::UsesFileCache()
{
    return HasBuilder() && (fTarget->builders->Builder()->Flags() & kPlugInUsesFileCache) != 0;
}

bool VSourceFileLine::IsResourceFile()
{
    return fTarget != nullptr && (fTarget->row.flags & 1) != 0;
}

// Applies to resource files only, and other lines answer false whatever their times. Dependencies
// and the plug-in are not consulted.
bool VSourceFileLine::IsNewerThanBuild()
{
    if (!IsResourceFile())
        return false;
    return fNeedsCompile || fSourceFile->ModificationTime() > fLastCompileTime;
}

// A merge has no job of its own, so the running flag is borrowed to show the line as busy.
void VSourceFileLine::SetMerging(bool merging)
{
    fActionRunning = merging;
    PostLineChanged();
}

// The merge is a resource file's build, so its time is stored where a source keeps its compile
// time, and IsNewerThanBuild then answers by it.
void VSourceFileLine::ResourcesMerged(int32 time)
{
    fLastCompileTime = time;
    fNeedsCompile = false;
    PostToWindow('Drty');
}

void VSourceFileLine::RescanDependencies()
{
    if (!HasBuilder())
        return;
    const std::string path = fSourceFile->Path();
    if (path.empty())
        return;
    YList refs;
    // The old list is dropped only once the plug-in has delivered a new one, so a failed scan
    // keeps the known dependencies.
    if (fTarget->builders->Builder()->GenerateDependencies(path.c_str(), &refs) == Y_OK) {
        fDependencies.MakeEmpty();
        for (int32 i = 0; i < refs.CountItems(); i++) {
            entry_ref* ref = static_cast<entry_ref*>(refs.ItemAt(i));
            YEntry entry(ref);
            if (entry.InitCheck() == Y_OK && entry.Name() != nullptr) {
                const bool system = fOwner->IsSystemFile(entry);
                if (VSourceFile* record = fOwner->GetRecord(entry.Name(), system, true)) {
                    int32 index;
                    // A file reported more than once is added only once.
                    if (!fDependencies.FindFile(record->Name(), record->IsSystem(), &index))
                        fDependencies.AddFile(record);
                }
            }
        }
    }
    // Runs after a failed scan as well, since the plug-in may have added refs before failing.
    for (int32 i = 0; i < refs.CountItems(); i++)
        delete static_cast<entry_ref*>(refs.ItemAt(i));
}

// Returns true only when the type differs from the stored one. A file without a type is first
// given one from the target rows and then read again. The line's target is not looked up here.
bool VSourceFileLine::RefreshMimeType(const TargetRec* rows, int32 rowCount)
{
    VString type;
    status_t status = fSourceFile->GetMimeType(&type);
    if (status != Y_OK || type.Length() == 0) {
        entry_ref ref;
        if (fSourceFile->GetRef(&ref) == Y_OK)
            SetTypeFromTargets(&ref, rows, rowCount);
        status = fSourceFile->GetMimeType(&type);
    }
    if (status == Y_OK && type != fMimeType) {
        fMimeType = type;
        return true;
    }
    return false;
}

status_t VSourceFileLine::ParseToolOutput(const char* output, YList* errors)
{
    if (!HasBuilder())
        return Y_ERROR;
    return fTarget->builders->Builder()->ParseMessageText(output, errors);
}

// Both numbers stay untouched when there is no builder or no path under 256 characters, so the
// caller must set them beforehand.
void VSourceFileLine::GetObjectSizes(int32* code, int32* data)
{
    const std::string path = fSourceFile->Path();
    if (path.empty() || path.size() >= 256 || !HasBuilder())
        return;
    fTarget->builders->Builder()->CodeDataSize(path.c_str(), code, data);
}

// Answers from the browse data of an earlier compile; a line without any finds nothing. The file's
// text is read only after a hit, to build the results.
bool VSourceFileLine::FindDefinition(const char* name, bool ownFile, std::vector<InfoStruct>* results,
    std::vector<entry_ref>* refs)
{
    if (fBrowseData == nullptr)
        return false;
    int32 offset;
    bool definition;
    if (!FindInBrowseData(fBrowseData, size_t(fBrowseSize), name, ownFile, &offset, &definition))
        return false;
    AddDefinitionsFromText(name, definition, offset, results, refs);
    return true;
}

// Results and refs grow together, so equal indexes belong to the same hit.
void VSourceFileLine::AddDefinitionsFromText(const char* name, bool definition, int32 offset,
    std::vector<InfoStruct>* results, std::vector<entry_ref>* refs)
{
    entry_ref ref;
    if (fSourceFile->GetRef(&ref) != Y_OK)
        return;
    // The count goes in as the room available and comes back as the length read, to which the text
    // is then cut.
    int64 capacity = fSourceFile->Size() + 1;
    if (capacity <= 0)
        return;
    std::string text(size_t(capacity), '\0');
    if (fSourceFile->ReadContents(text.data(), &capacity) != Y_OK)
        return;
    text.resize(size_t(capacity));
    // Line ends as line feeds.
    std::string converted;
    converted.reserve(text.size());
    // A carriage return, alone or with a line feed, becomes one line feed: "a\r\nb" turns into
    // "a\nb". Lines are counted by line feeds below, so a pair must not count twice.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r') {
            converted += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                i++;
        } else {
            converted += text[i];
        }
    }
    text.swap(converted);
    auto makeInfo = [&](int32 at, int32 length, bool found) {
        InfoStruct info{};
        // A position outside the text falls back to its start, as the file may have changed since
        // it was compiled.
        if (at < 0 || size_t(at) > text.size())
            at = 0;
        const int32 line = int32(std::count(text.begin(), text.begin() + at, '\n'));
        info.line = line;
        info.token.line = line;
        std::strncpy(info.title, fSourceFile->Name(), sizeof info.title - 1);
        const size_t end = text.find('\n', size_t(at));
        // Takes the text from the position to the end of its line, at most 511 characters, so the
        // zeroed info stays terminated.
        const std::string lineText = text.substr(size_t(at), std::min<size_t>(
            (end == std::string::npos ? text.size() : end) - size_t(at), 511));
        std::memcpy(info.text, lineText.c_str(), lineText.size());
        info.token.offset = at;
        // A negative length means unknown, and the rest of the line is marked instead.
        info.token.length = length >= 0 ? length : int32(lineText.size());
        const size_t shortLength = std::min<size_t>(lineText.size(), 31);
        std::memcpy(info.token.text, lineText.c_str(), shortLength);
        info.token.shortLength = int32(shortLength);
        info.token.definition = found ? 1 : 0;
        results->push_back(info);
        refs->push_back(ref);
    };
    bool any = false;
    if (definition) {
        // Looks for the definition in the present text, and each function of that name gives a
        // result of its own, so overloads all appear.
        VFunctionScanner scanner(text.c_str(), 0, kCppFileKind, false);
        for (int32 i = 0; i < scanner.CountEntries(); i++) {
            const FunctionEntry& entry = scanner.EntryAt(i);
            if (std::strcmp(entry.name, name) == 0) {
                makeInfo(entry.start, entry.end - entry.start, true);
                any = true;
            }
        }
    }
    // Without a matching function, the offset from the browse data is the one result.
    if (!any)
        makeInfo(offset, -1, false);
}


// Everything lies inside one block named by the line's tag: the 24-byte record, the type, the
// file, one block per dependency and any browse data. The first error stops further writing and is
// returned.
status_t VSourceFileLine::Write(VBlockFile* file)
{
    uint8 record[24] = {};
    write_be32(record, uint32(fCodeSize));
    write_be32(record + 4, uint32(fDataSize));
    write_be32(record + 8, uint32(fDependencies.CountItems()));
    // The top bit is set in each record written, and the lowest holds the compile flag.
    write_be32(record + 16, 0x80000000u | (fNeedsCompile ? 1u : 0u));
    write_be32(record + 20, uint32(fLastCompileTime));
    status_t status = file->StartBlock(fTag);
    if (status == Y_OK)
        status = file->WriteData(24, record);
    if (status == Y_OK)
        status = file->StartBlock('Mime');
    if (status == Y_OK)
        status = file->WriteString(fMimeType.String());
    if (status == Y_OK)
        status = file->EndBlock('Mime');
    if (status == Y_OK)
        status = file->StartBlock('MSFl');
    if (status == Y_OK)
        status = fSourceFile->Write(file);
    if (status == Y_OK)
        status = file->EndBlock('MSFl');
    for (int32 i = 0; status == Y_OK && i < fDependencies.CountItems(); i++) {
        status = file->StartBlock('SrFl');
        if (status == Y_OK)
            status = fDependencies.ItemAt(i)->Write(file);
        if (status == Y_OK)
            status = file->EndBlock('SrFl');
    }
    if (status == Y_OK && fBrowseData != nullptr) {
        status = file->StartBlock('Brws');
        if (status == Y_OK)
            status = file->WriteData(uint32(fBrowseSize), fBrowseData);
        if (status == Y_OK)
            status = file->EndBlock('Brws');
    }
    if (status == Y_OK)
        status = file->EndBlock(fTag);
    return status;
}

// ---- subclasses

VLibraryFileLine::VLibraryFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
    ProjectTargetRec* target, const char* displayName)
    : VSourceFileLine(entry, systemTree, group, owner, target, displayName)
{
    fTag = 'Link';
    // A new library shows its sizes at once, while one read from a project keeps the stored sizes.
    ReadObjectHeader();
}

VLibraryFileLine::VLibraryFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag,
    int32 fileVersion)
    : VSourceFileLine(group, owner, file, tag, fileVersion)
{
    // The base constructor leaves the source tag, whichever tag was read. Without this line, the
    // library would be saved and described to plug-ins as a source.
    fTag = 'Link';
}

// The sizes change only when all 28 header bytes can be read and begin with the expected mark. For
// another format or a missing file they stay as they are.
void VLibraryFileLine::ReadObjectHeader()
{
    const std::string path = fSourceFile->Path();
    YFile file(path.c_str(), Y_READ_ONLY);
    uint8 header[28];
    if (file.InitCheck() != Y_OK || file.ReadAt(0, header, sizeof header) != ssize_t(sizeof header))
        return;
    if (read_le32(header) != uint32('ZQOB'))
        return;
    fCodeSize = int32(read_le32(header + 16));
    fDataSize = int32(read_le32(header + 20));
}

// A library isn't compiled, so the answer is false. Its flag means that the sizes must be read
// again, which happens here once.
bool VLibraryFileLine::NeedsCompile()
{
    if (fNeedsCompile) {
        ReadObjectHeader();
        fNeedsCompile = false;
        PostLineChanged();
    }
    return false;
}

VCompile* VLibraryFileLine::StartAction(int32 action)
{
    if (action != kDisassembleAction)
        return nullptr;
    return VSourceFileLine::StartAction(action);
}

// The library file is input, not something a builder made, so nothing is deleted. The flag makes
// the next NeedsCompile read the sizes again.
void VLibraryFileLine::RemoveObjectFiles()
{
    fCodeSize = fDataSize = 0;
    fNeedsCompile = true;
}

VPCHFileLine::VPCHFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
    ProjectTargetRec* target, const char* displayName)
    : VSourceFileLine(entry, systemTree, group, owner, target, displayName)
{
    fTag = 'PreF';
    fCodeSize = fDataSize = -1;
}

VPCHFileLine::VPCHFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag, int32 fileVersion)
    : VSourceFileLine(group, owner, file, tag, fileVersion)
{
    fTag = 'PreF';
}

bool VPCHFileLine::NeedsPrecompile()
{
    return NeedsStage(1, 1);
}

// Whatever action is asked for, this line precompiles.
VCompile* VPCHFileLine::StartAction(int32)
{
    fCurrentAction = kPrecompileAction;
    fActionStartTime = int32(std::time(nullptr));
    if (!HasBuilder())
        return nullptr;
    ProjectFileSpec fileSpec;
    FillFileSpec(&fileSpec);
    YList args;
    if (VBuildCommander::GetPrecompileArgs(fTarget->builders, &args, fileSpec) != Y_OK) {
        FreeListItems(&args);
        return nullptr;
    }
    std::vector<std::string> argv;
    for (int32 i = 0; i < args.CountItems(); i++)
        argv.push_back(static_cast<const char*>(args.ItemAt(i)));
    FreeListItems(&args);
    VPlugInBuilder* builder = fTarget->builders->Builder();
    const std::string tool = VBuildCommander::GetToolPath(builder, nullptr, 1, 1);
    VCompile* job = new VPreCompileObj(tool, fileSpec.path, std::move(argv),
        (builder->Flags() & kPlugInSpeaksProtocol) != 0, fOwner, this);
    fActionRunning = true;
    PostLineChanged();
    return job;
}

// The line has only one action, so unlike the base method this one tests just the status, and it
// ignores the sizes.
void VPCHFileLine::ActionDone(status_t status, int32, int32, VSourceFileList* dependencies)
{
    if (status == Y_OK) {
        fLastCompileTime = fActionStartTime;
        fNeedsCompile = false;
        // Cuts at the last dot, so "Headers.pch" becomes "Headers"; a name without a dot is used
        // whole.
        std::string stem = fSourceFile->Name();
        const size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos)
            stem.resize(dot);
        fOwner->ForgetFileByStem(stem.c_str());
        if (dependencies != nullptr) {
            fDependencies.MakeEmpty();
            for (int32 i = 0; i < dependencies->CountItems(); i++)
                fDependencies.AddFile(dependencies->ItemAt(i));
        }
        PostToWindow('Drty');
    }
    fActionRunning = false;
    PostActionEnded();
}

VIgnoreFileLine::VIgnoreFileLine(const YEntry& entry, bool systemTree, VSectionLine* group, VProjectView* owner,
    ProjectTargetRec* target, const char* displayName)
    : VSourceFileLine(entry, systemTree, group, owner, target, displayName)
{
    fTag = 'IgFl';
    fCodeSize = fDataSize = -1;
}

VIgnoreFileLine::VIgnoreFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag,
    int32 fileVersion)
    : VSourceFileLine(group, owner, file, tag, fileVersion)
{
    // This tag gives kind 0, which tells a plug-in that the file is ignored.
    fTag = 'IgFl';
}

VPostLinkFileLine::VPostLinkFileLine(const YEntry& entry, bool systemTree, VSectionLine* group,
    VProjectView* owner, ProjectTargetRec* target, const char* displayName)
    : VSourceFileLine(entry, systemTree, group, owner, target, displayName)
{
    fTag = 'PLnk';
    fCodeSize = fDataSize = -1;
}

VPostLinkFileLine::VPostLinkFileLine(VSectionLine* group, VProjectView* owner, VBlockFile* file, uint32 tag,
    int32 fileVersion)
    : VSourceFileLine(group, owner, file, tag, fileVersion)
{
    fTag = 'PLnk';
}

VCompile* VPostLinkFileLine::StartAction(int32 action)
{
    // A compile request is accepted too, and the difference shows later: ActionDone stores time,
    // sizes and dependencies only when fCurrentAction is the compile action.
    if (action != kPostLinkAction && action != kCompileAction)
        return nullptr;
    fCurrentAction = action;
    fActionStartTime = int32(std::time(nullptr));
    if (!HasBuilder())
        return nullptr;
    ProjectFileSpec fileSpec;
    FillFileSpec(&fileSpec);
    YList args;
    if (VBuildCommander::GetStageArgs(fTarget->builders, &args, fileSpec) != Y_OK) {
        FreeListItems(&args);
        return nullptr;
    }
    std::vector<std::string> argv;
    for (int32 i = 0; i < args.CountItems(); i++)
        argv.push_back(static_cast<const char*>(args.ItemAt(i)));
    FreeListItems(&args);
    VPlugInBuilder* builder = fTarget->builders->Builder();
    const std::string tool = VBuildCommander::GetToolPath(builder, nullptr, 2, kPostLinkAction);
    // The job runs as a post-link action even when a compile was asked for.
    VCompile* job = new VCompilerObj(this, tool, fileSpec.path, std::move(argv),
        (builder->Flags() & kPlugInSpeaksProtocol) != 0, fOwner, kPostLinkAction);
    fActionRunning = true;
    PostLineChanged();
    return job;
}

// Deletes no files. Only positive sizes are reset, so 340 becomes 0 while the -1 set for a new
// line stays.
void VPostLinkFileLine::RemoveObjectFiles()
{
    if (fCodeSize > 0)
        fCodeSize = 0;
    if (fDataSize > 0)
        fDataSize = 0;
    fLastCompileTime = 0;
}
