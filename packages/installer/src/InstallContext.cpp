/*
 * Carries out the file-system side of one package install on one volume: it works out destination
 * folders, finds files to patch, moves existing items aside and later discards them or puts them
 * back. Prepare comes first, since it sets the volume root, temporary folder and lock that later
 * calls rely on; Finish closes the install. In between, GetDestination turns the package's
 * destination numbers into folders and caches them in the catalog's entries, while BackupItem,
 * NoteRenamed and NoteCreated keep the records that Finish works through backwards on a restore.
 * PreviewRow reads the same numbers but adds rows to a tree and creates no folders.
 */
#include "installer/InstallContext.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Directory.h"
#include "NodeInfo.h"
#include "Query.h"
#include "Volume.h"
#include "YUTF8.h"
#include "ground/Kernel.h"
#include "ground/SaveFile.h"
#include "ground/SystemRoot.h"
#include "installer/Alerts.h"
#include "installer/Archive.h"
#include "installer/Settings.h"
#include "installer/WindowUtils.h"

namespace installer {

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder here; Exists below uses lstat
    // and looks at the link itself.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A destination folder as the host's calls are to reach it: its links
// resolved as the system means them; empty when one leads out of the root
// from a volume, or it is no folder.
std::string ResolvedFolder(const std::string& path)
{
    std::string resolved;
    return resolve_in_root(path, LeafLink::Followed, &resolved) == Y_OK && IsFolder(resolved) ? resolved
                                                                                             : std::string();
}

bool Exists(const std::string& path)
{
    struct stat st;
    // A link whose target is gone still exists by this test, because its name is taken in the
    // folder.
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name)
{
    // Callers may pass a folder that already ends in a slash, as WritePath returns it, without
    // getting a doubled one. An empty folder leaves the name as it is.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string Parent(const std::string& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string, which callers can
    // test for.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates the relative path below folder; the status of CreateDirectoryPath.
status_t MakePath(const std::string& folder, const std::string& relative)
{
    YDirectory base(folder.c_str());
    if (base.InitCheck() != Y_OK)
        return base.InitCheck();
    YEntry entry;
    return CreateDirectoryPath(&base, relative.c_str(), &entry);
}

constexpr const char* kTempPrefix = "PackageInstaller";

// Removes the empty temporary folders that installs which ended without
// finishing (killed, the machine stopped) left behind: a folder nobody
// holds locked. One that still holds entries such an install moved aside is
// left for the user to find.
void SweepTempFolders(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // The names are gathered before anything is removed, so the folder does not change while
    // readdir is still walking it.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
        if (strncmp(e->d_name, kTempPrefix, strlen(kTempPrefix)) == 0)
            names.push_back(e->d_name);
    }
    closedir(dir);
    for (const std::string& name : names) {
        std::string path = Join(folder, name);
        // A link or a plain file that happens to carry the prefix fails to open here and is passed
        // over.
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock attempt does not wait: a running install holds its folder locked through
        // fTempLock, so the call fails at once and that folder stays. Holding the lock during
        // rmdir also makes an install that has just created the folder wait in Prepare until the
        // outcome is settled.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            rmdir(path.c_str());   // only when it is empty
        close(fd);
    }
}

}   // namespace

// #pragma mark - REntryList

REntryList::REntryList() = default;
REntryList::~REntryList() = default;

// Steps first and reads second, so the cursor stands on the entry last returned and -1 means
// before the first. At the end the step is undone: with two refs the cursor goes from 1 to 2,
// fails and returns to 1, so repeated calls keep failing without drifting.
status_t REntryList::GetNextEntry(YEntry* entry, bool traverse)
{
    fCursor++;
    if (fCursor < 0 || fCursor >= (int32)fRefs.size()) {
        fCursor--;
        return Y_ERROR;
    }
    return entry->SetTo(&fRefs[(size_t)fCursor], traverse);
}

status_t REntryList::GetNextRef(entry_ref* ref)
{
    fCursor++;
    if (fCursor < 0 || fCursor >= (int32)fRefs.size()) {
        fCursor--;
        return Y_ERROR;
    }
    *ref = fRefs[(size_t)fCursor];
    return Y_OK;
}

int32 REntryList::GetNextDirents(struct dirent*, size_t, int32)
{
    return 0;
}

status_t REntryList::Rewind()
{
    fCursor = -1;
    return Y_OK;
}

int32 REntryList::CountEntries()
{
    return (int32)fRefs.size();
}

void REntryList::AddRef(const entry_ref& ref)
{
    fRefs.push_back(ref);
}

// Moves the cursor back one after erasing, so that the next GetNextRef returns the entry that slid
// into the gap. With A, B, C and the cursor on B (1), C moves to 1, the cursor becomes 0 and the
// next step reads C.
void REntryList::RemoveCurrent()
{
    if (fCursor >= 0 && fCursor < (int32)fRefs.size()) {
        fRefs.erase(fRefs.begin() + fCursor);
        fCursor--;
    }
}

// Replaces the contents and leaves the cursor before the first entry. Entries that yield no ref
// are dropped without an error, so the count can be lower than the query's.
void REntryList::SetFromQuery(YEntryList* list)
{
    fRefs.clear();
    fCursor = -1;
    list->Rewind();
    YEntry entry;
    while (list->GetNextEntry(&entry) == Y_OK) {
        entry_ref ref;
        if (entry.GetRef(&ref) == Y_OK)
            fRefs.push_back(ref);
    }
}

// Keeps the refs that are also in other, in their present order. Both cursors are moved: other is
// rewound for each ref of this list, so the cost grows with the product of the two sizes. A, B, C
// against B, D leaves B.
void REntryList::Intersect(REntryList* other)
{
    Rewind();
    entry_ref ref;
    while (GetNextRef(&ref) == Y_OK) {
        other->Rewind();
        entry_ref candidate;
        bool found = false;
        while (other->GetNextRef(&candidate) == Y_OK) {
            if (candidate == ref) {
                found = true;
                break;
            }
        }
        if (!found)
            RemoveCurrent();
    }
}

// #pragma mark - preview rows

PTreeItem* PTreeItem::AddChild(const std::string& childLabel, Kind childKind)
{
    // The parent owns the child through a unique_ptr, so the returned pointer stays valid when the
    // vector grows and moves its elements.
    children.push_back(std::make_unique<PTreeItem>(childLabel, childKind, this));
    return children.back().get();
}

// Lists the rows below this one, not its own label. Children are indented two spaces per level, so
// depth 0 puts the direct children at the margin; a trailing slash marks every row that is not a
// file.
std::string PTreeItem::Text(int depth) const
{
    std::string out;
    for (const auto& child : children) {
        out += std::string((size_t)depth * 2, ' ') + child->label
            + (child->kind == kFile ? "" : "/") + "\n";
        out += child->Text(depth + 1);
    }
    return out;
}

// Walks the path component by component, reusing a row with the same label and adding one where
// there is none. For "a//b/" below a row that already has "a", the empty components are skipped,
// "b" is added under "a" and the row for "b" is returned. A path without components gives null,
// not the starting row.
PTreeItem* AddPathRows(const std::string& path, PTreeItem* row)
{
    if (row == nullptr)
        return nullptr;
    PTreeItem* current = row;
    bool any = false;
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string component = path.substr(at, slash - at);
        at = slash + 1;
        if (component.empty())
            continue;
        // The cut comes before the lookup, so a long component is compared in the same shortened
        // form in which its row was stored.
        if (component.size() > 255)
            component.resize(255);
        PTreeItem* next = nullptr;
        for (const auto& child : current->children) {
            if (child->label == component) {
                next = child.get();
                break;
            }
        }
        current = next != nullptr ? next : current->AddChild(component, PTreeItem::kPath);
        any = true;
    }
    return any ? current : nullptr;
}

// #pragma mark - InstallContext

InstallContext::InstallContext(PackageCatalog* c)
    :
    catalog(c),
    createTopFolder(c->createTopFolder)
{
}

// Clears the results cached in the catalog, which this object does not own, and releases the
// descriptors. It neither restores items nor deletes the temporary folder; that takes a call to
// Finish.
InstallContext::~InstallContext()
{
    ResetDestinations();
    if (fLogFd >= 0)
        close(fLogFd);
    if (fTempLock >= 0)
        close(fTempLock);
}

// Resets the state for a new install and returns true once a locked temporary folder exists. On
// false the user has been alerted and tempFolder is empty, so BackupItem would refuse to move
// anything.
bool InstallContext::Prepare(const char* installFolder, const char* customPath, int32 dev,
    bool alone)
{
    standAlone = alone;
    device = dev;
    stop = false;
    sameAnswerForAll = false;
    deletePatchedOriginals = false;
    movedAside.clear();
    created.clear();
    // A non-null custom path takes precedence: installFolder is then ignored and fInstallFolder
    // stays empty until InstallFolder resolves the path, creating it if asked to.
    fHasCustomPath = customPath != nullptr;
    fCustomPath = customPath != nullptr ? customPath : "";
    fInstallFolder.clear();
    if (!fHasCustomPath && installFolder != nullptr && IsFolder(installFolder))
        fInstallFolder = installFolder;

    YVolume volume(dev);
    YDirectory root;
    volumeRoot.clear();
    volumeName.clear();
    if (volume.InitCheck() == Y_OK && volume.GetRootDirectory(&root) == Y_OK) {
        volumeRoot = root.HostPath();
        char name[Y_FILE_NAME_LENGTH] = "";
        volume.GetName(name);
        volumeName = name;
    }
    // Must be set before the first OnVolume call below, which answers false for every path while
    // this is empty.
    fVolumeReal = ResolvedFolder(volumeRoot);
    fBlockSize = 1024;
    if (fLogFd >= 0)
        close(fLogFd);
    fLogFd = -1;
    fLogPath.clear();

    logging = false;
    logFolder.clear();
    if (gSettings != nullptr) {
        bool log = false;
        if (gSettings->settings.FindBool("install/log", &log) == Y_OK && log) {
            logging = true;
            gSettings->settings.FindString("install/logpath", &logFolder);
            // A system path ("/boot/home/...") names a folder in the root;
            // one whose links lead out of it is none (no log is written).
            std::string resolved;
            logFolder = map_path_in_root(logFolder, LeafLink::Followed, &resolved) == Y_OK
                ? resolved : std::string();
        }
    }

    // The entries may still hold folders resolved for an earlier volume or choice; without this,
    // GetDestination would hand those out again.
    ResetDestinations();

    tempFolder.clear();
    if (fTempLock >= 0)
        close(fTempLock);
    fTempLock = -1;
    // An empty install folder is accepted here, as it is not yet known with a custom path. One
    // that is set must already lie on the target volume.
    if (fVolumeReal.empty() || (!fInstallFolder.empty() && !OnVolume(fInstallFolder))) {
        ShowFormattedAlert("Error creating temporary directory on volume \"%s\".",
            volumeName.c_str());
        return false;
    }
    if (MakePath(volumeRoot, "var/tmp") != Y_OK) {
        ShowFormattedAlert("Error creating temporary directory on volume \"%s\".",
            volumeName.c_str());
        return false;
    }
    SweepTempFolders(volumeRoot + "/var/tmp");
    // A name of its own for every install: a leftover folder of an earlier
    // install by the same thread never blocks this one. The folder is held
    // locked while the install lives, which tells a later install's sweep
    // that it is in use.
    for (int attempt = 0; attempt < 10 && tempFolder.empty(); attempt++) {
        std::string pattern = volumeRoot + "/var/tmp/" + kTempPrefix
            + std::to_string(find_thread(nullptr)) + "-XXXXXX";
        // mkdtemp writes the generated name into the string itself, so from here on pattern is the
        // real path of the folder.
        if (mkdtemp(pattern.data()) == nullptr)
            break;
        int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat held, now;
        // Between mkdtemp and flock another install's sweep may lock and remove the still empty
        // folder. Once the lock is granted, the inode behind the descriptor is compared with the
        // one now at the path: a missing or different one means the lock is on a removed folder,
        // and another attempt follows.
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &held) == 0
            && lstat(pattern.c_str(), &now) == 0 && held.st_ino == now.st_ino) {
            fTempLock = fd;
            tempFolder = pattern;
        } else if (fd >= 0) {
            close(fd);   // swept away before it was held: another one
        }
    }
    if (tempFolder.empty()) {
        ShowFormattedAlert("Error creating temporary directory on volume \"%s\".",
            volumeName.c_str());
        return false;
    }
    fSubFolders = 0;
    fInstallRow = nullptr;
    return true;
}

// True for the volume's root and anything below it. The path has to exist, so a folder still to be
// created must be tested through an existing parent.
bool InstallContext::OnVolume(const std::string& path) const
{
    if (fVolumeReal.empty() || path.empty())
        return false;
    // Resolved as the system means the links, and kept in the view through
    // which a program outside the machine reaches the volume
    // ("/proc/<pid>/root/..."): the host's realpath would take such a path
    // out of that view, onto the bare mount point.
    std::string resolved;
    if (resolve_in_root(path, LeafLink::Followed, &resolved) != Y_OK || !Exists(resolved))
        return false;
    // The slash test keeps a sibling with a common prefix out: with a root of "/mnt/vol",
    // "/mnt/vol/a" matches but "/mnt/vol2" does not.
    return resolved == fVolumeReal
        || (resolved.compare(0, fVolumeReal.size(), fVolumeReal) == 0
            && resolved[fVolumeReal.size()] == '/');
}

// Covers both lists and also clears the search results of find entries, so the next GetDestination
// resolves everything afresh.
void InstallContext::ResetDestinations()
{
    for (DestList* list : {&catalog->folderDestinations, &catalog->destinations}) {
        for (auto& entry : *list) {
            entry->resolved.clear();
            if (entry->IsFind()) {
                static_cast<FindItem*>(entry.get())->notFound = false;
                static_cast<FindItem*>(entry.get())->found.clear();
            }
        }
    }
}

// Resolves the custom path on first need and keeps it in fInstallFolder once it is a folder on the
// volume. Until then the result is empty and each call tries again, so a call without create does
// not spoil a later one with it.
std::string InstallContext::InstallFolder(bool create)
{
    if (fInstallFolder.empty() && fHasCustomPath) {
        std::string path = Join(volumeRoot, fCustomPath);
        if (!Exists(path) && create && MakePath(volumeRoot, fCustomPath) != Y_OK) {
            ShowFormattedAlert("The selected installation directory \"%s\" could not be created.",
                fCustomPath.c_str());
        }
        if (IsFolder(path) && OnVolume(path))
            fInstallFolder = path;
    }
    return fInstallFolder;
}

void InstallContext::SetInstallFolder(const std::string& folder)
{
    if (createTopFolder)
        fInstallFolder = folder;
}

// Maps a destination number to a folder: -2 is the parent passed in, -1 the install folder, and 0
// and up an entry of the folder list. With secondList the number indexes the other list and the
// negative values have no special meaning. An empty result means there is no usable destination.
std::string InstallContext::GetDestination(int32 index, const std::string& parent,
    bool secondList, bool create, ArchivePatchItem* patch)
{
    DestItem* entry = nullptr;
    std::string result;
    if (secondList) {
        if (index >= 0 && index < (int32)catalog->destinations.size())
            entry = catalog->destinations[(size_t)index].get();
        else
            ShowAlert("Destination list index out of range. This package may be corrupt.");
    } else if (index == -2) {
        result = parent;
    } else if (index == -1) {
        result = InstallFolder(create);
    } else if (index >= 0 && index < (int32)catalog->folderDestinations.size()) {
        entry = catalog->folderDestinations[(size_t)index].get();
    }
    if (entry != nullptr) {
        // Empty doubles as "not resolved yet", so failures are retried on each call, while a
        // folder once found is reused and the user is not asked again.
        if (entry->resolved.empty())
            entry->resolved = ResolveEntry(entry, create, secondList);
        result = entry->resolved;
    }
    // Whatever the package names, an install writes only on its volume.
    if (!result.empty() && !OnVolume(result))
        result.clear();
    // For a patch the folder alone is not enough: the result turns empty when no file of the
    // expected size is found in it.
    if (patch != nullptr && !result.empty())
        return FindPatchTarget(entry, result, patch);
    return result;
}

// Handles three kinds of entry: a search, whose folder is that of the file found; a directory
// code, looked up relative to the volume root; and a path as text. Missing folders are made just
// for the last two, and only if create is set.
std::string InstallContext::ResolveEntry(DestItem* entry, bool create, bool secondList)
{
    if (entry->IsFind()) {
        FindItem* find = static_cast<FindItem*>(entry);
        find->notFound = false;
        find->found.clear();
        REntryList list;
        status_t status = FindByQuery(find, &list);
        entry_ref chosen;
        bool have = false;
        if (status == Y_OK && list.CountEntries() == 1) {
            chosen = list.RefAt(0);
            have = true;
        } else if (status == Y_OK && list.CountEntries() > 1) {
            entry_ref pick = list.RefAt(0);
            // With several matches and no handler, the first one is taken.
            bool accepted = choiceHandler ? choiceHandler(list, *find, &pick) : true;
            if (!accepted) {
                // A refused choice stops the install and leaves notFound false, which tells it
                // apart from a search without a usable match.
                stop = true;
                return std::string();
            }
            chosen = pick;
            have = true;
        }
        if (!have) {
            find->notFound = true;
            return std::string();
        }
        YEntry found(&chosen);
        std::string path = found.HostPath();
        std::string folder = Parent(path);
        if (path.empty() || folder.empty() || !IsFolder(folder)) {
            find->notFound = true;
            return std::string();
        }
        // The folder is what is returned, but the full path is kept as well, since FindPatchTarget
        // can use the found file directly.
        find->found = path;
        return folder;
    }

    // Entries of the second list carry code 0 but name their folder by path.
    if (entry->code >= 0 && !secondList) {
        std::string system;
        const char* relative = FindDirectoryPath((directory_which)entry->code, &system);
        if (relative == nullptr)
            return std::string();
        std::string path = Join(volumeRoot, relative);
        if (!Exists(path) && create && MakePath(volumeRoot, relative) != Y_OK) {
            ShowFormattedAlert("The selected installation directory \"%s\" could not be created.",
                relative);
        }
        return ResolvedFolder(path);
    }

    const std::string& text = entry->path;
    std::string path;
    std::string base;
    std::string rest;
    if (!text.empty() && text[0] == '/') {
        // "/Volume name/rest" names a folder of a volume; the system's own
        // paths ("/boot/...") are mapped into the root.
        size_t slash = text.find('/', 1);
        // With a volume named "Data", "/Data/apps/x" splits into "Data" and "apps/x" and the base
        // is the volume root. "/boot/home" splits into "boot" and "home" and the base is the
        // mapped "/boot".
        std::string first = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
        if (first == volumeName) {
            base = volumeRoot;
        } else {
            base = map_system_path("/" + first);
        }
        path = Join(base, rest);
    } else {
        base = volumeRoot;
        rest = text;
        path = Join(volumeRoot, text);
    }
    if (!Exists(path) && create) {
        // Only below a folder of the target volume.
        status_t status = OnVolume(base) ? MakePath(base, rest) : Y_NOT_ALLOWED;
        if (status != Y_OK)
            ShowFormattedAlert("Error creating custom pathname \"%s\".", text.c_str());
    }
    return ResolvedFolder(path);
}

// Sets patch->target to the file to be patched and returns its folder, or returns an empty string
// with the target cleared. The size must equal oldSize in every case; a file found by search is
// tried first.
std::string InstallContext::FindPatchTarget(DestItem* entry, const std::string& folder,
    ArchivePatchItem* patch)
{
    patch->target.clear();
    if (entry != nullptr && entry->IsFind()) {
        FindItem* find = static_cast<FindItem*>(entry);
        if (find->size == patch->oldSize && !find->found.empty()) {
            patch->target = find->found;
            return folder;
        }
    }
    // The file of the item's name when it has the expected size, else the
    // first plain file of that size.
    struct stat st;
    std::string named = Join(folder, patch->name);
    // lstat together with S_ISREG leaves links out, so a link to a file of the right size is not
    // chosen.
    if (patch->HasSafeName() && lstat(named.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && st.st_size == patch->oldSize) {
        patch->target = named;
        return folder;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return std::string();
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir))
        names.push_back(e->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        std::string path = Join(folder, name);
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == patch->oldSize) {
            patch->target = path;
            return folder;
        }
    }
    return std::string();
}

// Predicates are combined as "and": the first query fills the result and each further one narrows
// it. Finding nothing is still Y_OK with an empty list, so callers must check the count as well as
// the status.
status_t InstallContext::FindByQuery(FindItem* item, REntryList* result)
{
    YVolume volume(device);
    if (volume.InitCheck() != Y_OK)
        return volume.InitCheck();
    if (item->predicates.empty())
        return Y_ERROR;
    YQuery query;
    REntryList temporary;
    status_t status = Y_OK;
    for (size_t i = 0; i < item->predicates.size(); i++) {
        // Once the list is empty no further predicate can add to it, so the remaining queries are
        // skipped.
        if (i > 0 && result->CountEntries() == 0)
            break;
        query.Clear();
        query.SetVolume(&volume);
        if ((status = query.SetPredicate(item->predicates[i].c_str())) != Y_OK)
            return status;
        if ((status = query.Fetch()) != Y_OK)
            return status;
        if (i == 0) {
            result->SetFromQuery(&query);
        } else {
            temporary.SetFromQuery(&query);
            result->Intersect(&temporary);
        }
    }
    return status;
}

// Moves an existing item into the temporary folder and records where it came from. On failure the
// user is alerted, nothing is recorded and the item has not been moved.
bool InstallContext::BackupItem(const std::string& folder, const std::string& name)
{
    std::string from = Join(folder, name);
    std::string to = Join(tempFolder, name);
    bool moved = !tempFolder.empty() && rename_no_replace(from, to) == 0;
    // An existing target tells a name clash from other failures. If "a" from one folder already
    // lies in the temporary folder, "a" from a second one goes into a numbered subfolder, and
    // fSubFolders gives each clash a new number.
    if (!moved && !tempFolder.empty() && Exists(to)) {
        // Two entries of one name from different folders: the second goes
        // into a folder of its own.
        std::string sub = Join(tempFolder, "Installer \xCF\xB7\xAB\xA8\xA0 Temp"
            + std::to_string(fSubFolders++));
        if (mkdir(sub.c_str(), 0700) == 0 || errno == EEXIST) {
            to = Join(sub, name);
            moved = rename_no_replace(from, to) == 0;
        }
    }
    if (!moved) {
        ShowFormattedAlert("Error moving item \"%s\" to temporary directory.", name.c_str());
        return false;
    }
    movedAside.push_back(DeleteItem{folder, to, name});
    return true;
}

// For an item renamed in its own folder. The record keeps the original name, so a restore renames
// it back; without a restore it stays under the new name, as it lies outside the temporary folder.
void InstallContext::NoteRenamed(const std::string& folder, const std::string& name,
    const std::string& newName)
{
    movedAside.push_back(DeleteItem{folder, Join(folder, newName), name});
}

// Order matters: Finish removes in reverse, and folders go only when empty, so a folder has to be
// noted before the things made inside it.
void InstallContext::NoteCreated(const std::string& path)
{
    created.push_back(path);
}

// Undoes a single move during the install. The search runs from the newest record, so if an item
// of that name was moved more than once, the latest comes back. If the rename fails, the record
// stays for Finish.
void InstallContext::PutBack(const std::string& folder, const std::string& name)
{
    for (auto it = movedAside.rbegin(); it != movedAside.rend(); ++it) {
        if (it->home == folder && it->name == name) {
            // next(it).base() is the forward iterator to the same element. The erase invalidates
            // the loop's iterator, which is why the function returns right after it.
            if (rename_no_replace(it->moved, Join(folder, name)) == 0)
                movedAside.erase(std::next(it).base());
            return;
        }
    }
}

// Ends the install. With restore, created items are removed and moved ones go home; without it,
// the items moved aside are deleted for good along with the temporary folder.
void InstallContext::Finish(bool restore)
{
    bool failed = false;
    if (restore) {
        // What this install made goes first, the newest first.
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            struct stat st;
            if (lstat(it->c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                rmdir(it->c_str());   // only when nothing else is left in it
            else
                unlink(it->c_str());
        }
    }
    for (auto it = movedAside.rbegin(); it != movedAside.rend(); ++it) {
        if (!restore)
            continue;
        std::string home = Join(it->home, it->name);
        // Whatever now stands in the item's place is deleted first, since the rename does not
        // replace an existing entry. Going newest first means that the earliest version of an item
        // moved twice is the one that remains.
        if (Exists(home))
            RemoveRecursive(home);
        if (rename_no_replace(it->moved, home) != 0) {
            ShowFormattedAlert("Error restoring item \"%s\" to original location after cancelled "
                "install.", it->name.c_str());
            failed = true;
        }
    }
    movedAside.clear();
    created.clear();
    if (!tempFolder.empty()) {
        if (failed) {
            // Items that could not go home are still in the temporary folder, so it is renamed
            // instead of deleted. The new name lacks kTempPrefix, which keeps later sweeps away
            // from it.
            std::string rescued = Join(Parent(tempFolder), "Installer Rescued Items "
                + std::to_string(system_time() / 10000));
            rename(tempFolder.c_str(), rescued.c_str());
        } else if (RemoveRecursive(tempFolder) != Y_OK) {
            ShowFormattedAlert("Some items could not be removed from the temporary directory on "
                "volume \"%s\".", volumeName.c_str());
        }
        tempFolder.clear();
    }
    // Released after the temporary folder has been dealt with, so that another install's sweep
    // does not take it for abandoned in the meantime.
    if (fTempLock >= 0)
        close(fTempLock);
    fTempLock = -1;
    if (fLogFd >= 0)
        close(fLogFd);
    fLogFd = -1;
}

// Opens the log on first use and returns the same descriptor afterwards, or -1 when logging is
// off. An earlier log of the same name is overwritten.
int InstallContext::LogFile()
{
    if (!logging)
        return -1;
    if (fLogFd >= 0)
        return fLogFd;
    const std::string suffix = " Install Log";
    std::string name = catalog->name;
    // The suffix takes 12 bytes, which leaves 243 for the package name within a 255-byte file
    // name.
    name.resize(utf8_cut_length(name.data(), name.size(), 255 - suffix.size()));
    for (char& c : name) {
        // A slash in the package name would otherwise be read as a folder separator in the path.
        if (c == '/')
            c = '_';
    }
    name = name.empty() ? std::string("Install Log") : name + suffix;
    std::string path = Join(logFolder, name);
    int fd = -1;
    if (IsFolder(logFolder))
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        ShowAlert("File system error creating log file. Logging has been disabled.");
        // Turning logging off here means the alert appears once and not again for every later Log
        // call.
        logging = false;
        return -1;
    }
    fLogFd = fd;
    fLogPath = path;
    YNode node(path.c_str());
    YNodeInfo info(&node);
    info.SetType("text/plain");
    return fd;
}

void InstallContext::Log(const std::string& text)
{
    int fd = LogFile();
    if (fd < 0)
        return;
    size_t done = 0;
    // write may take just part of the text, so the loop continues from what was written. An
    // interrupted call is repeated; any other error drops the rest of the text without stopping
    // the install.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
}

// Gives a folder in the system's own notation with exactly one slash at the end, so a name can be
// appended directly; an empty path becomes "/".
std::string InstallContext::WritePath(const std::string& folder) const
{
    std::string path = unmap_system_path(normalize_path(folder));
    if (path.empty() || path == "/")
        return "/";
    return path + "/";
}

// Reads the index as GetDestination does, but works from the text of the entries: no query is run
// and no folder has to exist. Rows are added below root, and -2 returns the parent row unchanged.
PTreeItem* InstallContext::PreviewRow(int32 index, PTreeItem* parent, PTreeItem* root,
    bool secondList)
{
    DestItem* entry = nullptr;
    if (secondList) {
        if (index < 0 || index >= (int32)catalog->destinations.size()) {
            ShowAlert("Destination list index out of range. This package may be corrupt.");
            return nullptr;
        }
        entry = catalog->destinations[(size_t)index].get();
    } else if (index == -2) {
        return parent;
    } else if (index == -1) {
        // The row is kept for further items with index -1 and is cleared by Prepare. With neither
        // a custom path nor an install folder it stays null.
        if (fInstallRow == nullptr) {
            std::string path = fHasCustomPath ? Join(WritePath(volumeRoot), fCustomPath)
                : fInstallFolder.empty() ? std::string() : WritePath(fInstallFolder);
            if (!path.empty())
                fInstallRow = AddPathRows(path, root);
        }
        return fInstallRow;
    } else {
        if (index < 0 || index >= (int32)catalog->folderDestinations.size()) {
            ShowAlert("Destination list index out of range. This package may be corrupt.");
            return nullptr;
        }
        entry = catalog->folderDestinations[(size_t)index].get();
    }
    std::string path;
    // A find entry is shown by its stored path even if it has a code, because its real folder is
    // known only after the search.
    if (!entry->IsFind() && entry->code >= 0 && !secondList) {
        std::string system;
        const char* relative = FindDirectoryPath((directory_which)entry->code, &system);
        path = Join(WritePath(volumeRoot), relative != nullptr ? relative : "");
    } else if (!entry->path.empty() && entry->path[0] == '/') {
        path = entry->path;
    } else {
        path = Join(WritePath(volumeRoot), entry->path);
    }
    return AddPathRows(path, root);
}

// Deletes a file, a link or a whole folder tree. lstat makes a link go as a link, leaving its
// target alone. A path that does not exist is reported as an error.
status_t RemoveRecursive(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return status_from_errno(errno);
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (dir != nullptr) {
            std::vector<std::string> names;
            while (struct dirent* e = readdir(dir)) {
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            }
            closedir(dir);
            // Results for the children are not checked here: anything left behind makes the rmdir
            // below fail, and that error reaches the caller.
            for (const std::string& name : names)
                RemoveRecursive(Join(path, name));
        }
        return rmdir(path.c_str()) == 0 ? Y_OK : status_from_errno(errno);
    }
    return unlink(path.c_str()) == 0 ? Y_OK : status_from_errno(errno);
}

}   // namespace installer
