/*
 * Turns stored access path records into open folders and looks files up in them, next to helpers
 * for relative paths, temporary files, copying and folder walks. Records travel from a message
 * field into lists, ResolveAccessPaths opens one folder per usable record, and the search
 * functions then go through those folders in list order. The folders returned by TheIDEFolders are
 * shared state: LocateIDEFolders must fill them before paths relative to the application folder
 * can resolve. Resolved lists borrow the project and application folders and own the others, so
 * they have to be released through EmptyAccessPathDirectories with the same project folder.
 */
#include "AccessPaths.h"

#include "ErrorReporter.h"
#include "PrefsRecords.h"

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Path.h"
#include "SymLink.h"
#include "Volume.h"
#include "YByteOrder.h"
#include "YMessage.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <atomic>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace {

// The row with kind 255 ends the table; loops over it test the kind and need no count, so new rows
// go above it.
const AccessPathData kBuiltInSystemPaths[] = {
    {kAbsolutePath, true, "/boot/develop/headers/yeb"},
    {kAbsolutePath, false, "/boot/develop/headers/cpp"},
    {kAbsolutePath, false, "/boot/develop/headers/posix"},
    {kAbsolutePath, false, "/boot/develop/lib"},
    {kAbsolutePath, false, "/boot/verdan/system/lib"},
    {255, false, ""},
};

// Atomic, so that concurrent callers in this process draw different numbers for their temporary
// names.
std::atomic<int32> sTempCounter{0};

// An empty string stands for a folder whose path can't be had; callers test for that instead of a
// status.
std::string FolderPath(const YDirectory* folder)
{
    YPath path(folder, nullptr);
    return path.InitCheck() == Y_OK ? std::string(path.Path()) : std::string();
}

// Folders are compared by node reference and not by path, because links can give one folder
// several paths.
bool NodeOf(const YStatable& item, node_ref* ref)
{
    return item.GetNodeRef(ref) == Y_OK;
}

// One search's loop guard: the folders seen and whether a link to a folder
// has been followed (before that, no folder can be reached twice).
struct SearchState {
    std::set<node_ref> visited;
    bool linkFollowed = false;
};

// Depth-first search that looks in the folder itself before any sub-folder, so a file near the top
// wins over a deeper one of the same name. The result is written only when true is returned. The
// state must be the same object through the whole recursion, since it is what ends a cycle of
// links.
bool TreeSearch(const char* name, YDirectory* folder, SearchState* state, YEntry* result)
{
    YEntry direct;
    if (folder->FindEntry(name, &direct) == Y_OK && direct.IsFile()) {
        *result = direct;
        return true;
    }
    node_ref self;
    // Recorded even while no link has been followed, so that a later link leading back up finds
    // the folders already walked.
    if (NodeOf(*folder, &self))
        state->visited.insert(self);

    folder->Rewind();
    // The listing is read to its end before any descent, so the recursion never runs inside an
    // unfinished iteration of this folder.
    std::vector<YEntry> entries;
    YEntry entry;
    while (folder->GetNextEntry(&entry) == Y_OK)
        entries.push_back(entry);

    for (const YEntry& child : entries) {
        const char* childName = child.Name();
        // Following "." or ".." would search this folder again or climb out of the tree.
        if (childName == nullptr || std::strcmp(childName, ".") == 0 || std::strcmp(childName, "..") == 0)
            continue;
        if (child.IsDirectory()) {
            if (IsExcludedFolderName(childName))
                continue;
            node_ref node;
            // Until a link is followed the set isn't consulted. Afterwards a plain sub-folder may
            // already have been searched through a link, and is skipped.
            if (state->linkFollowed && NodeOf(child, &node) && state->visited.count(node) != 0)
                continue;
            YDirectory sub(&child);
            if (sub.InitCheck() == Y_OK && TreeSearch(name, &sub, state, result))
                return true;
        } else if (child.IsSymLink()) {
            // The link is resolved to its final target. For a link to a file, the target's own
            // name has to match, not the name of the link.
            YPath linkPath;
            child.GetPath(&linkPath);
            YEntry target(linkPath.Path(), true);
            if (target.InitCheck() != Y_OK || !target.Exists())
                continue;   // dangling, or a loop of links
            if (target.IsDirectory()) {
                // The link's name decides about exclusion here; the name of the folder it leads to
                // isn't looked at.
                if (IsExcludedFolderName(childName))
                    continue;
                node_ref node;
                // A target without a node reference couldn't be checked against the visited set,
                // so it isn't entered.
                if (!NodeOf(target, &node))
                    continue;
                if (state->linkFollowed && state->visited.count(node) != 0)
                    continue;
                // Set before the descent, so that the checks are already active inside the linked
                // folder. The first link is followed even if its target was visited; from then on
                // visited folders are refused, which ends the recursion.
                state->linkFollowed = true;
                YDirectory sub(&target);
                if (sub.InitCheck() == Y_OK && TreeSearch(name, &sub, state, result))
                    return true;
            } else if (target.IsFile() && std::strcmp(target.Name(), name) == 0) {
                *result = target;
                return true;
            }
        }
    }
    return false;
}

// The closing slash makes prefix comparison work on whole components: "/a/b/" is no prefix of
// "/a/bc/", while "/a/b" would be one of "/a/bc". An empty path becomes "/".
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

}  // namespace

void AccessPathData::SwapHostToBig()
{
    kind = int32(y_swap_int32(uint32(kind)));
}

// A byte swap is its own inverse, so both directions run the same operation. A record must be
// swapped exactly once each way.
void AccessPathData::SwapBigToHost()
{
    kind = int32(y_swap_int32(uint32(kind)));
}

// The object is built on the first call and lives until the program ends, so references to it may
// be kept.
IDEFolders& TheIDEFolders()
{
    static IDEFolders folders;
    return folders;
}

// Fills what it can even when a step fails. An unusable application folder takes precedence in the
// returned status, then the first failed lookup of a system folder.
status_t LocateIDEFolders(const char* applicationFolder)
{
    IDEFolders& folders = TheIDEFolders();
    folders.application = applicationFolder;
    // Resolved lists share this pointer, so they have to be emptied before a second call replaces
    // the folder.
    delete folders.applicationFolder;
    folders.applicationFolder = new YDirectory(applicationFolder);
    const std::string tools = folders.application + "/tools";
    struct stat st;
    // Something named "tools" that isn't a folder counts as missing, too.
    folders.tools = ::stat(tools.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? tools : std::string();
    status_t status = find_directory(Y_SYSTEM_BIN_DIRECTORY, &folders.systemCommands, true);
    if (status == Y_OK) {
        YDirectory commands(folders.systemCommands.c_str());
        node_ref node;
        // Kept for MakeTempFileEntry, which compares it with the device of the near file. On
        // failure the earlier value stays.
        if (commands.GetNodeRef(&node) == Y_OK)
            folders.systemCommandsDevice = node.device;
    }
    const status_t tempStatus = find_directory(Y_COMMON_TEMP_DIRECTORY, &folders.commonTemp, true);
    // The first error is kept; the second lookup runs regardless, so that the temporary folder is
    // known even if the commands folder isn't.
    if (status == Y_OK)
        status = tempStatus;
    return folders.applicationFolder->InitCheck() != Y_OK ? folders.applicationFolder->InitCheck() : status;
}

const AccessPathData* BuiltInSystemPaths()
{
    return kBuiltInSystemPaths;
}

// The list owns its records: they are deleted first, and then the pointers are dropped.
void EmptyAccessPathList(AccessPathList* list)
{
    for (int32 i = 0; i < list->CountItems(); i++)
        delete list->ItemAt(i);
    list->MakeEmpty();
}

// Appends to the list without emptying it. A record that can't be opened is reported, if there is
// a reporter, and left out, so the result may be shorter than the records and its indexes needn't
// match theirs.
void ResolveAccessPaths(const AccessPathList& records, DirectoryList* resolved,
    YDirectory* projectFolder, ErrorReporter* reporter)
{
    YDirectory* appFolder = TheIDEFolders().applicationFolder;
    for (int32 i = 0; i < records.CountItems(); i++) {
        const AccessPathData* record = records.ItemAt(i);
        // One byte longer than the stored field, 260 for 259, so the copy is terminated even if
        // the record uses every byte.
        char path[sizeof record->path + 1];
        std::memcpy(path, record->path, sizeof record->path);
        path[sizeof record->path] = '\0';
        YDirectory* folder = nullptr;
        switch (record->kind) {
        case kAbsolutePath:
            folder = DirectoryForPath(path);
            break;
        case kProjectRelativePath:
            folder = projectFolder == nullptr ? nullptr : DirectoryForRelativePath(path, projectFolder);
            break;
        case kIDERelativePath:
            folder = appFolder == nullptr ? nullptr : DirectoryForRelativePath(path, appFolder);
            break;
        case kProjectFolderPath:
            // The project folder is borrowed, not copied: it must outlive the resolved list.
            folder = projectFolder;
            if (folder == nullptr)
                continue;   // no project: skipped silently
            break;
        case kIDEFolderPath:
            folder = appFolder;
            break;
        // An unknown kind leaves the folder null and is reported like a path that wasn't found.
        default:
            break;
        }
        if (folder == nullptr || folder->InitCheck() != Y_OK) {
            // Only folders opened by this loop may be deleted; the project and application folders
            // belong to others. Deleting null, when nothing could be opened, does nothing.
            if (folder != projectFolder && folder != appFolder)
                delete folder;
            if (reporter != nullptr) {
                std::string text = "Couldn't find an access path.\n";
                if (record->kind == kProjectRelativePath)
                    text += "{project}";
                else if (record->kind == kIDERelativePath)
                    text += "{tavik}";
                text += path;
                reporter->ReportError(text.c_str());
            }
            continue;
        }
        resolved->AddItem(new DirectoryInfo{folder, record->recursive});
    }
}

// The project folder has to be the one given to ResolveAccessPaths. With another pointer the
// comparison fails and the borrowed folder would be deleted here.
void EmptyAccessPathDirectories(DirectoryList* resolved, YDirectory* projectFolder)
{
    for (int32 i = 0; i < resolved->CountItems(); i++) {
        DirectoryInfo* info = resolved->ItemAt(i);
        if (info->folder != projectFolder && info->folder != TheIDEFolders().applicationFolder)
            delete info->folder;
        delete info;
    }
    resolved->MakeEmpty();
}

// Both lists go into one field, the first list ahead of the second, without a mark between them.
// The reader needs the two counts to split them: 2 and 3 records make 5 * 264 = 1320 bytes.
void AddAccessPathsData(YMessage* message, const AccessPathList& first, const AccessPathList& second)
{
    const int32 count = first.CountItems() + second.CountItems();
    if (count == 0)
        return;
    std::vector<AccessPathData> packed;
    packed.reserve(size_t(count));
    for (int32 i = 0; i < first.CountItems(); i++)
        packed.push_back(*first.ItemAt(i));
    for (int32 i = 0; i < second.CountItems(); i++)
        packed.push_back(*second.ItemAt(i));
    const ssize_t size = ssize_t(packed.size() * sizeof(AccessPathData));
    // The old field goes first, so that the message holds a single item under this name and not a
    // growing series.
    message->RemoveName("AccessPathsData");
    message->AddData("AccessPathsData", kPrefsType, packed.data(), size, false);
}

// Both lists are emptied even if the field is missing, so the caller never keeps old records. The
// first list is served before the second. With 600 bytes present there are 600 / 264 = 2 whole
// records, so counts of 1 and 3 yield one record in each list.
void GetAccessPathsData(const YMessage& message, AccessPathList* first, AccessPathList* second,
    int32 firstCount, int32 secondCount)
{
    EmptyAccessPathList(first);
    EmptyAccessPathList(second);
    const void* data = nullptr;
    ssize_t size = 0;
    if (message.FindData("AccessPathsData", kPrefsType, &data, &size) != Y_OK)
        return;
    // Counts come from a stored record: never read past the records present.
    const int64 present = size / ssize_t(sizeof(AccessPathData));
    // A negative count is taken as zero.
    if (firstCount < 0)
        firstCount = 0;
    if (secondCount < 0)
        secondCount = 0;
    const AccessPathData* records = static_cast<const AccessPathData*>(data);
    int64 index = 0;
    for (int32 i = 0; i < firstCount && index < present; i++, index++) {
        AccessPathData* record = new AccessPathData;
        std::memcpy(record, records + index, sizeof *record);
        // Ends the stored path within its field, since code such as AddDefaultSystemPaths passes
        // it to strcmp.
        record->path[sizeof record->path - 1] = '\0';
        first->AddItem(record);
    }
    for (int32 i = 0; i < secondCount && index < present; i++, index++) {
        AccessPathData* record = new AccessPathData;
        std::memcpy(record, records + index, sizeof *record);
        record->path[sizeof record->path - 1] = '\0';
        second->AddItem(record);
    }
}

// Brings the system list up to the current version: an empty list ends with the five built-in rows
// and systemCount 5. Count and version are set last, from the finished list.
void AddDefaultSystemPaths(AccessPathsPrefs* prefs, AccessPathList* systemList)
{
    // Entries relative to the IDE folder are dropped; every built-in row
    // ends up in the list once.
    for (int32 i = systemList->CountItems() - 1; i >= 0; i--) {
        AccessPathData* record = systemList->ItemAt(i);
        if (record->kind == kIDERelativePath || record->kind == kIDEFolderPath) {
            systemList->RemoveIndex(i);
            delete record;
        }
    }
    for (const AccessPathData* row = kBuiltInSystemPaths; row->kind != 255; row++) {
        bool present = false;
        for (int32 i = 0; i < systemList->CountItems() && !present; i++) {
            const AccessPathData* record = systemList->ItemAt(i);
            // The recursive flag isn't compared, so a row already in the list keeps its own
            // setting.
            present = record->kind == row->kind && std::strcmp(record->path, row->path) == 0;
        }
        if (!present)
            systemList->AddItem(new AccessPathData(*row));
    }
    prefs->systemCount = systemList->CountItems();
    prefs->version = kCurrentAccessPathsVersion;
}

// Matches names wholly in round brackets: "(old)" and "()" are excluded, "(old" is not. The length
// test comes first, so that an empty name never indexes before its start.
bool IsExcludedFolderName(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 2 && name[0] == '(' && name[length - 1] == ')';
}

// Folders are tried in list order and the first hit ends the search. One state serves the whole
// list, so a folder already walked through a link from an earlier access path isn't walked again.
bool FindInAccessPaths(const char* name, const DirectoryList& resolved, entry_ref* ref)
{
    SearchState state;
    for (int32 i = 0; i < resolved.CountItems(); i++) {
        DirectoryInfo* info = resolved.ItemAt(i);
        node_ref node;
        if (state.linkFollowed && NodeOf(*info->folder, &node) && state.visited.count(node) != 0)
            continue;
        info->folder->Rewind();
        YEntry found;
        bool ok;
        if (info->recursive) {
            ok = TreeSearch(name, info->folder, &state, &found);
        } else {
            // A flat folder is asked just for this name and adds nothing to the visited set.
            ok = info->folder->FindEntry(name, &found) == Y_OK && found.Exists();
        }
        // The first hit is final: if its reference can't be made, the result is false and later
        // folders aren't tried.
        if (ok)
            return found.GetRef(ref) == Y_OK;
    }
    return false;
}

bool FindInFolderTree(const char* name, YDirectory* folder, YEntry* entry)
{
    // A fresh state for each call, so the folders visited by one search don't hide anything from
    // the next.
    SearchState state;
    return TreeSearch(name, folder, &state, entry);
}

// The entry is assigned only on success, and a folder of that name counts as not found.
status_t FindFileInFolder(YDirectory* folder, const char* name, YEntry* entry)
{
    YEntry found;
    const status_t status = folder->FindEntry(name, &found);
    if (status != Y_OK || !found.IsFile())
        return Y_ENTRY_NOT_FOUND;
    *entry = found;
    return Y_OK;
}

status_t FindSubfolder(YDirectory* folder, const char* name, YDirectory* subfolder)
{
    YEntry found;
    const status_t status = folder->FindEntry(name, &found);
    if (status != Y_OK)
        return status;
    if (!found.IsDirectory())
        return Y_ENTRY_NOT_FOUND;
    // SetTo may still fail after the entry was found, so its status is the result.
    return subfolder->SetTo(&found);
}

// Climbs from the entry's parent towards the root and returns the nearest folder that is in the
// list. The info returned still belongs to the list and must not be deleted.
bool FindEnclosingAccessPath(const DirectoryList& resolved, const YEntry& entry, DirectoryInfo** info)
{
    YDirectory folder;
    if (entry.GetParent(&folder) != Y_OK)
        return false;
    for (;;) {
        node_ref node;
        if (!NodeOf(folder, &node))
            return false;
        for (int32 i = 0; i < resolved.CountItems(); i++) {
            node_ref other;
            if (NodeOf(*resolved.ItemAt(i)->folder, &other) && other == node) {
                *info = resolved.ItemAt(i);
                return true;
            }
        }
        YEntry self;
        if (folder.IsRootDirectory() || folder.GetEntry(&self) != Y_OK)
            return false;
        // TreeSearch doesn't enter such folders, so the climb doesn't leave them either. The test
        // comes after the comparison: a bracketed folder that is itself an access path still
        // matches.
        if (IsExcludedFolderName(self.Name()))
            return false;
        YDirectory parent;
        if (self.GetParent(&parent) != Y_OK)
            return false;
        folder = parent;
    }
}

// Works on the text alone, without touching the disk. From "/a/b/c" to "/a/d/e" the common part is
// "/a/"; "b/" and "c/" each give "../", and the result is "../../d/e". Equal folders give true
// with empty text.
bool GetRelativePath(const std::string& fromFolder, const std::string& toFolder, std::string* text)
{
    text->clear();
    const std::string from = WithSlash(fromFolder);
    const std::string to = WithSlash(toFolder);
    if (from == to)
        return true;
    // Grow the common prefix one component at a time.
    size_t common = 1;   // the root "/"
    for (;;) {
        const size_t next = from.find('/', common);
        if (next == std::string::npos || to.compare(0, next + 1, from, 0, next + 1) != 0)
            break;
        common = next + 1;
    }
    // Nothing but the root in common: the result is false, and the text stays empty.
    if (common <= 1)
        return false;
    for (size_t i = common; i < from.size(); i++) {
        if (from[i] == '/')
            *text += "../";
    }
    // Without its closing slashes a path to the parent ends as "..", a form
    // DirectoryForRelativePath accepts.
    std::string rest = to.substr(common);
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    *text += rest;
    while (!text->empty() && text->back() == '/')
        text->pop_back();
    return true;
}

// The text is cleared on each failure, so it never holds a path from an earlier call.
bool GetRelativePath(YDirectory* from, YDirectory* to, std::string* text)
{
    const std::string fromPath = FolderPath(from);
    const std::string toPath = FolderPath(to);
    if (fromPath.empty() || toPath.empty()) {
        text->clear();
        return false;
    }
    // Folders of different volumes have no relative path.
    node_ref a, b;
    if (NodeOf(*from, &a) && NodeOf(*to, &b) && a.device != b.device) {
        text->clear();
        return false;
    }
    return GetRelativePath(fromPath, toPath, text);
}

// The caller owns the folder returned; null means it couldn't be opened, and nothing is left to
// delete.
YDirectory* DirectoryForPath(const char* path)
{
    YDirectory* folder = new YDirectory(path);
    if (folder->InitCheck() != Y_OK) {
        delete folder;
        return nullptr;
    }
    return folder;
}

// Counterpart of GetRelativePath: leading ".." steps are taken off the base path as text, then the
// rest is appended. Base "/a/b" with "../c" gives "/a" and then "/a/c". An empty relative path
// opens the base itself, as a new folder the caller owns.
YDirectory* DirectoryForRelativePath(const char* relativePath, YDirectory* base)
{
    std::string path = FolderPath(base);
    if (path.empty())
        return nullptr;
    const char* rest = relativePath;
    while (std::strncmp(rest, "../", 3) == 0 || std::strcmp(rest, "..") == 0) {
        const size_t slash = path.find_last_of('/');
        // At the root a further step up stays at "/", so the path is never empty when its last
        // character is read below.
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
        rest += rest[2] == '/' ? 3 : 2;
    }
    if (*rest != '\0') {
        if (path.back() != '/')
            path += '/';
        path += rest;
    }
    return DirectoryForPath(path.c_str());
}

// Returns the number used in the name, or an error status if the file couldn't be created for a
// reason other than a taken name. The entry is set only in the first case.
int32 MakeTempFileEntry(YEntry* entry, const entry_ref* nearFile, bool create)
{
    const IDEFolders& folders = TheIDEFolders();
    std::string folder = folders.commonTemp;
    if (folder.empty())
        find_directory(Y_COMMON_TEMP_DIRECTORY, &folder, true);
    // A near file on the device of the system commands keeps the common folder; for others a
    // folder on their own volume is tried.
    if (nearFile != nullptr && nearFile->device != folders.systemCommandsDevice) {
        // The "tmp" folder of the near file's volume, only on volumes of the
        // system's own tree: nothing is ever written into the host's.
        YVolume volume(nearFile->device);
        YDirectory root;
        if (volume.InitCheck() == Y_OK && volume.GetRootDirectory(&root) == Y_OK) {
            const std::string rootPath = FolderPath(&root);
            const std::string& systemRoot = system_root();
            if (!rootPath.empty() && !systemRoot.empty()
                && rootPath.compare(0, systemRoot.size(), systemRoot) == 0) {
                YDirectory tmp;
                // The folder is created if it is missing; if that fails too, the common temporary
                // folder stays in use.
                if (FindSubfolder(&root, "tmp", &tmp) == Y_OK || root.CreateDirectory("tmp", &tmp) == Y_OK)
                    folder = rootPath + "/tmp";
            }
        }
    }
    for (;;) {
        const int32 number = sTempCounter.fetch_add(1);
        const std::string path = folder + "/zqtmp" + std::to_string(number);
        if (create) {
            YFile file;
            YDirectory dir(folder.c_str());
            // The last argument refuses an existing file, so a name taken by another process shows
            // up as Y_FILE_EXISTS and the loop draws the next number.
            const status_t status = dir.CreateFile(path.c_str(), &file, true);
            if (status == Y_OK) {
                entry->SetTo(path.c_str());
                return number;
            }
            if (status != Y_FILE_EXISTS)
                return status;
            continue;
        }
        struct stat st;
        // Without create nothing is written. Using lstat makes a dangling link count as a taken
        // name, which stat would report as missing.
        if (::lstat(path.c_str(), &st) != 0) {
            entry->SetTo(path.c_str());
            return number;
        }
    }
}

// Attributes the target has and the source lacks are left alone.
status_t CopyAttributes(YNode* from, YNode* to)
{
    status_t result = Y_OK;
    std::vector<uint8> buffer(1024);
    char name[Y_ATTR_NAME_LENGTH];
    from->RewindAttrs();
    while (from->GetNextAttrName(name) == Y_OK) {
        attr_info info;
        if (from->GetAttrInfo(name, &info) != Y_OK)
            continue;
        const size_t size = size_t(info.size);
        // The buffer only grows, so one allocation serves all attributes that fit in it.
        if (buffer.size() < size)
            buffer.resize(size);
        const ssize_t got = from->ReadAttr(name, info.type, 0, buffer.data(), size);
        if (got < 0) {
            result = status_t(got);
            continue;
        }
        attr_info old;
        // An old value longer than the new one is removed, so that none of its tail stays behind
        // the bytes written from offset 0.
        if (to->GetAttrInfo(name, &old) == Y_OK && old.size > info.size)
            to->RemoveAttr(name);
        const ssize_t written = to->WriteAttr(name, info.type, 0, buffer.data(), size_t(got));
        result = written < 0 ? status_t(written) : (written < got ? Y_ERROR : Y_OK);
    }
    return result;
}

// Reads the source from its start, but writes at the target's current position, so the target
// should be newly created or rewound. Attributes follow after all data has been written.
status_t CopyFileData(YFile* from, YFile* to)
{
    std::vector<uint8> buffer(65536);
    from->Seek(0, SEEK_SET);
    for (;;) {
        const ssize_t got = from->Read(buffer.data(), buffer.size());
        if (got < 0)
            return status_t(got);
        if (got == 0)
            break;
        const ssize_t written = to->Write(buffer.data(), size_t(got));
        // A short write ends the copy with an error instead of being continued.
        if (written != got)
            return written < 0 ? status_t(written) : Y_ERROR;
    }
    return CopyAttributes(from, to);
}

// Copies regular files, folders and links; other kinds of entries are passed over. The target must
// not lie inside the source, or the walk could meet its own copies.
status_t CopyFolderContents(YDirectory* from, YDirectory* to)
{
    status_t status = Y_OK;
    from->Rewind();
    YEntry entry;
    while (from->GetNextEntry(&entry) == Y_OK) {
        const char* name = entry.Name();
        struct stat st;
        if (entry.GetStat(&st) != Y_OK)
            continue;
        if (S_ISREG(st.st_mode)) {
            YFile source(&entry, Y_READ_ONLY);
            YFile target;
            status = to->CreateFile(name, &target, false);
            if (status == Y_OK)
                status = CopyFileData(&source, &target);
            if (status == Y_OK) {
                // The mask drops the file type bits from the mode and keeps permissions, set-id
                // and sticky bits.
                target.SetPermissions(st.st_mode & 07777);
                time_t created;
                if (entry.GetCreationTime(&created) == Y_OK)
                    target.SetCreationTime(created);
            }
        } else if (S_ISDIR(st.st_mode)) {
            YDirectory source(&entry);
            YDirectory target;
            status = to->CreateDirectory(name, &target);
            // A folder that already exists is merged into, not replaced.
            if (status == Y_FILE_EXISTS)
                status = FindSubfolder(to, name, &target);
            if (status == Y_OK)
                status = CopyFolderContents(&source, &target);
        } else if (S_ISLNK(st.st_mode)) {
            // A link is copied as a link with the same text, so a relative one is resolved from
            // its new place.
            YSymLink link(&entry);
            char text[1025];
            const ssize_t length = link.ReadLink(text, sizeof text);
            status = length < 0 ? status_t(length) : to->CreateSymLink(name, text, nullptr);
        }
    }
    return status;
}

// Walks one level only. Reaching the end and being stopped by the callback both return Y_OK, so a
// caller that must tell them apart has to note it in its callback.
status_t IterateFolder(YDirectory* folder, VDirIteratorFunc* func, uint32 kinds, bool followLinks)
{
    status_t status = Y_OK;
    folder->Rewind();
    YEntry entry;
    for (;;) {
        status = folder->GetNextEntry(&entry);
        if (status != Y_OK)
            return status == Y_ENTRY_NOT_FOUND ? Y_OK : status;
        YEntry item = entry;
        if (entry.IsSymLink()) {
            if (!followLinks)
                continue;
            YPath path;
            entry.GetPath(&path);
            // From here on the item is the link's target: the callback gets the target's entry and
            // kind, and a link to a folder is reported as a folder.
            item.SetTo(path.Path(), true);
            if (!item.Exists())
                continue;
        }
        bool goOn = true;
        if (item.IsFile() && (kinds & kIterateFiles) != 0)
            goOn = func->Iterate(item, kIterateFiles, folder);
        else if (item.IsDirectory() && (kinds & kIterateFolders) != 0)
            goOn = func->Iterate(item, kIterateFolders, folder);
        if (!goOn)
            return Y_OK;
    }
}

// The volume is tested first, since on a read-only one the permission bits make no difference.
// Information that can't be read counts as unlocked.
int32 GetFileLockState(YNode* node)
{
    node_ref ref;
    if (node->GetNodeRef(&ref) == Y_OK) {
        YVolume volume(ref.device);
        if (volume.InitCheck() == Y_OK && volume.IsReadOnly())
            return 2;
    }
    mode_t mode = 0;
    // Write bits of owner, group and others together: mode 0444 leaves 0 and is locked, 0644
    // leaves 0200 and is not.
    if (node->GetPermissions(&mode) == Y_OK && (mode & 0222) == 0)
        return 1;
    return 0;
}
