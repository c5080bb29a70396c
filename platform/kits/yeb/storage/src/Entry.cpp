// entry_ref, its flattened form, and YEntry.

#include "Entry.h"

#include "Directory.h"
#include "Path.h"
#include "StoragePrivate.h"
#include <ground/SaveFile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

// ---- entry_ref ---------------------------------------------------------------

entry_ref::entry_ref() : device((dev_t)-1), directory((ino_t)-1), name(nullptr) {}

// name must be null before set_name runs, because set_name frees the old value. If memory runs
// out, the ref is left with a null name.
entry_ref::entry_ref(dev_t d, ino_t dir, const char* n) : device(d), directory(dir), name(nullptr)
{
    set_name(n);
}

entry_ref::entry_ref(const entry_ref& o) : device(o.device), directory(o.directory), name(nullptr)
{
    set_name(o.name);
}

entry_ref& entry_ref::operator=(const entry_ref& o)
{
    // set_name frees the old name before it copies the new one, so assigning a ref to itself would
    // read freed memory without this test.
    if (this != &o) {
        device = o.device;
        directory = o.directory;
        set_name(o.name);
    }
    return *this;
}

entry_ref::~entry_ref()
{
    free(name);
}

// Replaces the name with a copy that this ref owns. n must not point into the current name, which
// is freed first. Null clears the name and counts as success.
status_t entry_ref::set_name(const char* n)
{
    free(name);
    name = nullptr;
    if (n == nullptr)
        return Y_OK;
    name = strdup(n);
    return name != nullptr ? Y_OK : Y_NO_MEMORY;
}

bool entry_ref::operator==(const entry_ref& o) const
{
    if (device != o.device || directory != o.directory)
        return false;
    // strcmp cannot take null: two refs without a name are equal, and one without a name differs
    // from one that has it.
    if (name == nullptr || o.name == nullptr)
        return name == o.name;
    return strcmp(name, o.name) == 0;
}

size_t flattened_ref_size(const entry_ref& ref)
{
    // Four bytes of device, eight of directory, the name and its NUL: "notes" takes 12 + 5 + 1 =
    // 18.
    return 12 + (ref.name != nullptr ? strlen(ref.name) : 0) + 1;
}

// Writes the form that unflatten_ref reads. A ref without a name is refused, although
// flattened_ref_size gives a size for it.
status_t flatten_ref(const entry_ref& ref, void* buffer, size_t size)
{
    if (ref.name == nullptr || buffer == nullptr || size < flattened_ref_size(ref))
        return Y_BAD_VALUE;
    uint8* p = (uint8*)buffer;
    uint32 device = (uint32)(int32)ref.device;
    uint64 dir = (uint64)ref.directory;
    // Shifting the bytes out, lowest first, makes the form independent of the machine's byte
    // order. Device 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; i++)
        p[i] = (uint8)(device >> (8 * i));
    for (int i = 0; i < 8; i++)
        p[4 + i] = (uint8)(dir >> (8 * i));
    memcpy(p + 12, ref.name, strlen(ref.name) + 1);
    return Y_OK;
}

status_t unflatten_ref(entry_ref* ref, const void* data, size_t size)
{
    // The smallest valid form is 14 bytes: the 12 of the numbers, a name of one character and its
    // NUL.
    if (ref == nullptr || data == nullptr || size < 14)
        return Y_BAD_DATA;
    const uint8* p = (const uint8*)data;
    const char* name = (const char*)p + 12;
    // With 18 bytes, room is 6, and the first NUL must be at index 5 of the name. The search is
    // bounded by room, so it does not run past the data when the NUL is missing.
    size_t room = size - 12;
    const void* nul = memchr(name, '\0', room);
    // The name fills the rest exactly: a missing or early NUL is corrupt.
    if (nul == nullptr || (const char*)nul != name + room - 1)
        return Y_BAD_DATA;
    status_t status = check_leaf_name(name);
    // A name that is too long keeps its own error; the other failures are reported as corrupt
    // data.
    if (status != Y_OK)
        return status == Y_NAME_TOO_LONG ? status : Y_BAD_DATA;
    // ".." would lead out of the folder that the ref names. It has a test of its own here, as it
    // does in YEntry::SetTo.
    if (strcmp(name, "..") == 0)
        return Y_BAD_DATA;
    uint32 device = 0;
    uint64 dir = 0;
    for (int i = 0; i < 4; i++)
        device |= (uint32)p[i] << (8 * i);
    for (int i = 0; i < 8; i++)
        dir |= (uint64)p[4 + i] << (8 * i);
    // The cast through int32 extends the sign, so the unset device (dev_t)-1, written as four 0xff
    // bytes, comes back as -1. The ref is first changed here, after all checks on the data.
    ref->device = (dev_t)(int32)device;
    ref->directory = (ino_t)dir;
    return ref->set_name(name);
}

namespace {

// The ref of a host path whose folders hold no links (host_path's).
status_t ref_for_host_path(const std::string& hp, entry_ref* ref)
{
    std::string leaf = leaf_of(hp);
    std::string parent = parent_of(hp);
    // The root has no name in a folder above it, so its ref is the name "." in "/" itself.
    if (hp == "/") {
        leaf = ".";
        parent = "/";
    }
    if (leaf.size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    dev_t device;
    ino_t dir;
    // The parent is what is looked up; the leaf is not. A ref can therefore name something that
    // does not exist yet, but not something in a missing folder.
    status_t status = note_directory(parent, &device, &dir);
    if (status != Y_OK)
        return status;
    ref->device = device;
    ref->directory = dir;
    return ref->set_name(leaf.c_str());
}

} // namespace

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (path == nullptr || path[0] == '\0' || ref == nullptr)
        return Y_BAD_VALUE;
    // Measures with a bound, so a very long string is not read to its end before being refused.
    if (strnlen(path, Y_PATH_NAME_LENGTH * 4) >= Y_PATH_NAME_LENGTH * 4)
        return Y_NAME_TOO_LONG;
    std::string hp;
    if (status_t status = host_path(path, &hp); status != Y_OK)
        return status;
    return ref_for_host_path(hp, ref);
}

// ---- YEntry -------------------------------------------------------------------

namespace {

// Follows a chain of links at the leaf; answers the final host path. Inside
// the root the chain is followed there (resolve_in_root); a host file that
// the root's own link leads to is followed as the host's.
status_t traverse_links(std::string* hostPath)
{
    // Each round takes at least one step along the chain. Two links that point at each other never
    // reach a leaf that is no link, so the count runs out and Y_LINK_LIMIT is returned.
    for (int i = 0; i < Y_MAX_SYMLINKS; i++) {
        struct stat st;
        // A missing leaf ends the chain with success: a link to a file not yet made leads to that
        // file's path.
        if (lstat(hostPath->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return Y_OK;
        // Works on a copy so that the two can be compared. A changed path means that contain_path
        // has followed the link and the new leaf must be examined; an unchanged one leaves the
        // link to readlink below.
        std::string inRoot = *hostPath;
        if (status_t status = contain_path(&inRoot, LeafLink::Followed); status != Y_OK)
            return status;
        if (inRoot != *hostPath) {
            *hostPath = inRoot;
            continue;
        }
        char target[Y_PATH_NAME_LENGTH * 4];
        ssize_t n = readlink(hostPath->c_str(), target, sizeof(target) - 1);
        if (n < 0)
            return status_from_errno(errno);
        target[n] = '\0';
        // A relative target counts from the folder that holds the link: "/a/b" with target "c"
        // leads to "/a/c".
        if (target[0] == '/')
            *hostPath = host_path(target);
        else
            *hostPath = normalize_path(join_path(parent_of(*hostPath), target));
    }
    return Y_LINK_LIMIT;
}

} // namespace

YEntry::YEntry() : fStatus(Y_NO_INIT) {}

YEntry::YEntry(const char* path, bool traverse) : fStatus(Y_NO_INIT)
{
    SetTo(path, traverse);
}

YEntry::YEntry(const YDirectory* dir, const char* path, bool traverse) : fStatus(Y_NO_INIT)
{
    SetTo(dir, path, traverse);
}

YEntry::YEntry(const entry_ref* ref, bool traverse) : fStatus(Y_NO_INIT)
{
    SetTo(ref, traverse);
}

YEntry::YEntry(const YEntry& other)
    : YStatable(), fStatus(other.fStatus), fRef(other.fRef), fHostPath(other.fHostPath)
{
}

// Needs no test for self-assignment, because entry_ref makes its own.
YEntry& YEntry::operator=(const YEntry& other)
{
    fStatus = other.fStatus;
    fRef = other.fRef;
    fHostPath = other.fHostPath;
    return *this;
}

YEntry::~YEntry() = default;

// All paths that become an entry by name end here. hp is taken by value, so it survives Unset even
// if the caller passed a string that Unset clears.
status_t YEntry::set_host_path(std::string hp, bool traverse)
{
    Unset();
    if (hp.empty())
        return fStatus = Y_BAD_VALUE;
    // A volume's own store is no entry of it.
    if (is_volume_store(hp))
        return fStatus = Y_ENTRY_NOT_FOUND;
    if (traverse) {
        status_t status = traverse_links(&hp);
        if (status != Y_OK)
            return fStatus = status;
        // Checked a second time because a harmless name may be a link that leads to a store.
        if (is_volume_store(hp))
            return fStatus = Y_ENTRY_NOT_FOUND;
    }
    if (hp.size() >= Y_PATH_NAME_LENGTH * 4)
        return fStatus = Y_NAME_TOO_LONG;
    // The ref is built in a local first, so fRef, fHostPath and the good status are set together
    // or not at all.
    entry_ref ref;
    status_t status = ref_for_host_path(hp, &ref);
    if (status != Y_OK)
        return fStatus = status;
    fRef = ref;
    fHostPath = hp;
    return fStatus = Y_OK;
}

status_t YEntry::SetTo(const char* path, bool traverse)
{
    if (path == nullptr) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    std::string hp;
    // The path is resolved before Unset, so it is still intact if it points into data of this
    // entry, such as what Name returned.
    if (status_t status = host_path(path, &hp); status != Y_OK) {
        Unset();
        return fStatus = status;
    }
    return set_host_path(hp, traverse);
}

status_t YEntry::SetTo(const YDirectory* dir, const char* path, bool traverse)
{
    if (dir == nullptr || path == nullptr) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    // An absolute path does not need the folder, so dir may be uninitialized in this case, though
    // not null.
    if (path[0] == '/')
        return SetTo(path, traverse);
    if (dir->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_NO_INIT;
    }
    std::string hp = normalize_path(join_path(dir->HostPath(), path));
    if (status_t status = contain_path(&hp); status != Y_OK) {
        Unset();
        return fStatus = status;
    }
    return set_host_path(hp, traverse);
}

status_t YEntry::SetTo(const entry_ref* ref, bool traverse)
{
    // ref must not be this entry's own fRef, whose name is cleared here before it is read.
    Unset();
    if (ref == nullptr || ref->name == nullptr)
        return fStatus = Y_BAD_VALUE;
    status_t status = check_leaf_name(ref->name);
    if (status != Y_OK || strcmp(ref->name, "..") == 0)
        return fStatus = status != Y_OK ? status : Y_BAD_VALUE;
    std::string dir;
    status = resolve_directory(ref->device, ref->directory, &dir);
    if (status != Y_OK)
        return fStatus = status;
    // Without traversal the given ref is already the answer, so it is stored as it is and just the
    // path is derived. With traversal the target may lie in another folder, and set_host_path
    // builds a new ref for it.
    if (!traverse) {
        std::string hp = normalize_path(join_path(dir, ref->name));
        if (is_volume_store(hp))
            return fStatus = Y_ENTRY_NOT_FOUND;
        fRef = *ref;
        fHostPath = hp;
        return fStatus = Y_OK;
    }
    return set_host_path(normalize_path(join_path(dir, ref->name)), true);
}

// Leaves Y_NO_INIT behind; the failing paths put their own error over it afterwards.
void YEntry::Unset()
{
    fStatus = Y_NO_INIT;
    fRef = entry_ref();
    fHostPath.clear();
}

// The ref is the lasting identity and fHostPath a cache of it, which this const method may renew.
std::string YEntry::HostPath() const
{
    if (fStatus != Y_OK)
        return std::string();
    // The cached path is right while its folder still is the ref's folder.
    struct stat st;
    std::string parent = parent_of(fHostPath);
    if (stat(parent.c_str(), &st) == 0 && st.st_ino == fRef.directory)
        return fHostPath;
    std::string dir;
    // If "/a" was renamed to "/b", the entry "/a/x" finds its folder by number at "/b" and becomes
    // "/b/x". If the folder cannot be found, the old path is returned.
    if (resolve_directory(fRef.device, fRef.directory, &dir) == Y_OK)
        fHostPath = normalize_path(join_path(dir, fRef.name));
    return fHostPath;
}

bool YEntry::Exists() const
{
    if (fStatus != Y_OK)
        return false;
    struct stat st;
    // Looks at the entry itself, so a link with a missing target exists.
    return lstat(HostPath().c_str(), &st) == 0;
}

status_t YEntry::GetRef(entry_ref* ref) const
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    *ref = fRef;
    return Y_OK;
}

status_t YEntry::GetPath(YPath* path) const
{
    if (path == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return path->SetTo(HostPath().c_str());
}

namespace {

// Sets parent (an entry or a folder) to the folder holding the entry; the
// root has none.
template <typename Parent>
status_t set_to_parent(const YEntry& entry, Parent* parent)
{
    if (parent == nullptr)
        return Y_BAD_VALUE;
    if (entry.InitCheck() != Y_OK)
        return Y_NO_INIT;
    // The path is copied out before parent is changed, so an entry may be set to its own parent.
    std::string hp = entry.HostPath();
    if (hp == "/")
        return Y_ENTRY_NOT_FOUND;
    return parent->SetTo(parent_of(hp).c_str());
}

} // namespace

status_t YEntry::GetParent(YEntry* parent) const
{
    return set_to_parent(*this, parent);
}

status_t YEntry::GetParent(YDirectory* parent) const
{
    return set_to_parent(*this, parent);
}

status_t YEntry::GetName(char* buffer) const
{
    if (buffer == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK) {
        buffer[0] = '\0';
        return Y_NO_INIT;
    }
    // The buffer must hold Y_FILE_NAME_LENGTH bytes, whatever the length of the name.
    snprintf(buffer, Y_FILE_NAME_LENGTH, "%s", fRef.name);
    return Y_OK;
}

const char* YEntry::Name() const
{
    // The pointer belongs to this entry and ends with the next SetTo, Unset, successful move or
    // the entry's destruction.
    return fStatus == Y_OK ? fRef.name : nullptr;
}

// The common end of Rename and MoveTo. If the rename fails, the entry still names its old place.
status_t YEntry::relocate(const std::string& newHostPath, bool clobber)
{
    std::string oldPath = HostPath();
    // Moving an entry onto itself succeeds even without clobber, where the existing name would
    // otherwise be in the way.
    if (oldPath == newHostPath)
        return Y_OK;
    // Nothing takes the place of a volume's own store.
    if (is_volume_store(newHostPath))
        return Y_NOT_ALLOWED;
    if ((clobber ? rename(oldPath.c_str(), newHostPath.c_str())
                 : rename_no_replace(oldPath, newHostPath)) != 0)
        return status_from_errno(errno);
    // Must come before set_host_path, which replaces fRef: the old folder and name are needed
    // here.
    note_entry_moved(fRef.device, fRef.directory, fRef.name, newHostPath);
    return set_host_path(newHostPath, false);
}

status_t YEntry::Rename(const char* newName, bool clobber)
{
    if (newName == nullptr || newName[0] == '\0')
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // A plain name stays in the same folder: "/a/b" renamed to "c" becomes "/a/c". An absolute
    // path moves the entry there.
    std::string target = newName[0] == '/' ? host_path(newName)
                                           : normalize_path(join_path(parent_of(HostPath()), newName));
    if (status_t status = contain_path(&target); status != Y_OK)
        return status;
    if (leaf_of(target).size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    return relocate(target, clobber);
}

status_t YEntry::MoveTo(YDirectory* dir, const char* path, bool clobber)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (dir == nullptr)
        return path != nullptr ? Rename(path, clobber) : Y_BAD_VALUE;
    if (dir->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    std::string target;
    // The path is the entry's own new name, not a folder to put it into. Moving "x" to the folder
    // "/d" gives "/d/x" with no path and "/d/y" with "y".
    if (path == nullptr)
        target = join_path(dir->HostPath(), fRef.name);
    else if (path[0] == '/')
        target = host_path(path);
    else
        target = normalize_path(join_path(dir->HostPath(), path));
    if (status_t status = contain_path(&target); status != Y_OK)
        return status;
    if (leaf_of(target).size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    return relocate(target, clobber);
}

status_t YEntry::Remove()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = HostPath();
    struct stat st;
    if (lstat(hp.c_str(), &st) != 0)
        return status_from_errno(errno);
    NodeKey key;
    // The key and the volume are looked up while the entry still exists; after the removal its
    // path leads to nothing.
    node_key_for_path(hp, &key, false);
    dev_t device = fRef.device;
    VolumeInfo info;
    if (volume_for_host_path(hp, st.st_dev, &info) == Y_OK)
        device = info.device;
    // The type comes from lstat, so a link to a folder is unlinked itself and the folder is left
    // alone. rmdir refuses a folder that is not empty.
    if (S_ISDIR(st.st_mode) ? rmdir(hp.c_str()) != 0 : unlink(hp.c_str()) != 0)
        return status_from_errno(errno);
    // The last name of a node is gone, and its attributes with it.
    if (S_ISDIR(st.st_mode) || st.st_nlink <= 1)
        note_entry_removed(device, fRef.directory, fRef.name, key);
    // The entry stays initialized and keeps its ref and path, so Exists answers false and a file
    // may be created there again.
    return Y_OK;
}

status_t YEntry::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = HostPath();
    // Describes a link itself, not its target.
    if (lstat(hp.c_str(), st) != 0)
        return status_from_errno(errno);
    VolumeInfo info;
    // The system's device number serves as input to the lookup and is then replaced by the
    // volume's. If no volume is found, it stays.
    if (volume_for_host_path(hp, st->st_dev, &info) == Y_OK)
        st->st_dev = info.device;
    return Y_OK;
}

// Applies the chosen fields one after another. An error stops the rest, but changes already made
// remain.
status_t YEntry::set_stat(const struct stat& st, uint32 which)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = HostPath();
    if (which & Y_STAT_MODE) {
        // The mask drops the file type bits: 0100644 becomes 0644. With flags 0 this follows a
        // link, as truncate does below, while lchown and the times act on the link itself.
        if (fchmodat(AT_FDCWD, hp.c_str(), st.st_mode & 07777, 0) != 0)
            return status_from_errno(errno);
    }
    if (which & (Y_STAT_UID | Y_STAT_GID)) {
        // An id of -1 tells lchown to leave that one unchanged, so owner and group can be set
        // separately.
        uid_t u = (which & Y_STAT_UID) ? st.st_uid : (uid_t)-1;
        gid_t g = (which & Y_STAT_GID) ? st.st_gid : (gid_t)-1;
        if (lchown(hp.c_str(), u, g) != 0)
            return status_from_errno(errno);
    }
    if (which & Y_STAT_SIZE) {
        if (truncate(hp.c_str(), st.st_size) != 0)
            return status_from_errno(errno);
    }
    status_t timesStatus = set_stat_times(hp, st, which, AT_SYMLINK_NOFOLLOW);
    if (timesStatus != Y_OK)
        return timesStatus;
    // Reported last, so the other requested fields have been applied when the caller gets
    // Y_UNSUPPORTED.
    if (which & Y_STAT_CREATION_TIME)
        return Y_UNSUPPORTED;
    return Y_OK;
}

bool YEntry::operator==(const YEntry& other) const
{
    // Entries that are not both valid are equal when they hold the same status, so two fresh ones
    // are equal.
    if (fStatus != Y_OK || other.fStatus != Y_OK)
        return fStatus == other.fStatus;
    // Compares refs and not cached paths, which may be out of date in one of the two.
    return fRef == other.fRef;
}
