// YNode: an open node and its attributes; node_ref flattening.

#include "Node.h"

#include "AttrGroup.h"
#include "Directory.h"
#include "Entry.h"
#include "StoragePrivate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

// The layout is 12 bytes, least significant first whatever the machine: 4 for the device, then 8
// for the node. Device 3 and node 258 give 03 00 00 00, then 02 01 and six zeros. A larger buffer
// is accepted and its rest left alone.
status_t flatten_node_ref(const node_ref& ref, void* buffer, size_t size)
{
    if (buffer == nullptr || size < Y_FLATTENED_NODE_REF_SIZE)
        return Y_BAD_VALUE;
    uint8* p = (uint8*)buffer;
    uint32 device = (uint32)(int32)ref.device;
    uint64 node = (uint64)ref.node;
    for (int i = 0; i < 4; i++)
        p[i] = (uint8)(device >> (8 * i));
    for (int i = 0; i < 8; i++)
        p[4 + i] = (uint8)(node >> (8 * i));
    return Y_OK;
}

// Reverses flatten_node_ref, but the size must match exactly, and every refusal is Y_BAD_DATA.
// `ref` is written only after the checks pass.
status_t unflatten_node_ref(node_ref* ref, const void* data, size_t size)
{
    if (ref == nullptr || data == nullptr || size != Y_FLATTENED_NODE_REF_SIZE)
        return Y_BAD_DATA;
    const uint8* p = (const uint8*)data;
    uint32 device = 0;
    uint64 node = 0;
    for (int i = 0; i < 4; i++)
        device |= (uint32)p[i] << (8 * i);
    for (int i = 0; i < 8; i++)
        node |= (uint64)p[4 + i] << (8 * i);
    // Going through int32 brings the sign back: device -1 is stored as FF FF FF FF and must not
    // return as 4294967295.
    ref->device = (dev_t)(int32)device;
    ref->node = (ino_t)node;
    return Y_OK;
}

namespace {

// Names an open descriptor as a path, for calls that need one. It reaches the same node even after
// a rename, and works for O_PATH descriptors, which calls such as fchmod refuse.
std::string proc_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

// An unset node has no descriptor and answers Y_NO_INIT. The other constructors start from this
// state and then call SetTo, whose result is kept in fStatus, since a constructor can't return it.
YNode::YNode()
    : fStatus(Y_NO_INIT), fFd(-1), fDevice(-1), fLinuxDev(0), fIno(0), fBirth(0), fIsDir(false),
      fAttrCursor(0), fAttrSnapshot(false), fPlaceNoted(false)
{
}

YNode::YNode(const entry_ref* ref) : YNode()
{
    SetTo(ref);
}

YNode::YNode(const YEntry* entry) : YNode()
{
    SetTo(entry);
}

YNode::YNode(const char* path) : YNode()
{
    SetTo(path);
}

YNode::YNode(const YDirectory* dir, const char* path) : YNode()
{
    SetTo(dir, path);
}

YNode::YNode(const YNode& other) : YNode()
{
    *this = other;
}

// The copy gets a descriptor of its own to close, but both refer to the same open file, so they
// share a lock taken with Lock(). The walk through attribute names and the cached access answers
// are not copied; close_node has reset them and the copy starts afresh.
YNode& YNode::operator=(const YNode& other)
{
    if (this == &other)
        return *this;
    close_node();
    fStatus = other.fStatus;
    fHostPath = other.fHostPath;
    fDevice = other.fDevice;
    fLinuxDev = other.fLinuxDev;
    fIno = other.fIno;
    fBirth = other.fBirth;
    fIsDir = other.fIsDir;
    if (other.fFd >= 0) {
        // If no descriptor can be had, the copy takes the error as its status, so its methods
        // refuse to work instead of using -1.
        fFd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
        if (fFd < 0)
            fStatus = status_from_errno(errno);
    }
    return *this;
}

YNode::~YNode()
{
    close_node();
}

// Brings the object back to the unset state and may be called repeatedly. It sets fStatus to
// Y_NO_INIT, so a caller that wants to report another error must assign it after this call.
void YNode::close_node()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fStatus = Y_NO_INIT;
    fHostPath.clear();
    fDevice = -1;
    fAttrNames.clear();
    fAttrCursor = 0;
    fAttrSnapshot = false;
    fPlaceNoted = false;
    // 1 is not a status but the mark for "not asked yet"; check_access looks for it.
    fReadAccess = fWriteAccess = 1;
}

// Asks once for each kind of access and keeps the answer, good or bad, until close_node resets it.
// Any mode other than R_OK is treated as writing.
status_t YNode::check_access(int mode) const
{
    status_t& known = mode == R_OK ? fReadAccess : fWriteAccess;
    if (known == 1)
        known = storage::node_access(fFd, mode);
    return known;
}

// All opening by path ends here. The fields that identify the node are filled in only after
// everything has succeeded; on failure the object stays closed with the error in fStatus.
// `hostPath` must not be this object's own fHostPath, because close_node clears that before the
// path is read.
status_t YNode::open_node(const std::string& hostPath, int openFlags, mode_t createMode)
{
    close_node();
    if (hostPath.empty())
        return fStatus = Y_BAD_VALUE;
    // A volume's own store is no node of it: not found, nor made.
    if (is_volume_store(hostPath))
        return fStatus = (openFlags & O_CREAT) != 0 ? Y_NOT_ALLOWED : Y_ENTRY_NOT_FOUND;
    // A link at the end is followed inside the root, never by the host
    // alone; a path without one opens at once. (A link asked for as a
    // folder answers ENOTDIR.)
    std::string opened = hostPath;
    // The first try refuses a link at the end, and the refusal (ELOOP, or ENOTDIR when a folder
    // was asked for) is what shows that there may be one. If the caller passed O_NOFOLLOW, the
    // link is not resolved.
    int fd = ::open(opened.c_str(), openFlags | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd < 0 && (errno == ELOOP || (errno == ENOTDIR && (openFlags & O_DIRECTORY) != 0))
        && (openFlags & O_NOFOLLOW) == 0) {
        if (status_t status = contain_path(&opened, LeafLink::Followed); status != Y_OK)
            return fStatus = status;
        // The link may have led into a volume's store, so the test made on the first path is
        // repeated on the resolved one.
        if (is_volume_store(opened))
            return fStatus = (openFlags & O_CREAT) != 0 ? Y_NOT_ALLOWED : Y_ENTRY_NOT_FOUND;
        fd = ::open(opened.c_str(), openFlags | O_CLOEXEC, createMode);
    }
    if (fd < 0 && (errno == EACCES || errno == ELOOP) && (openFlags & O_ACCMODE) == O_RDONLY
        && (openFlags & O_CREAT) == 0) {
        // A node we may not read (or a link we asked not to follow) is still
        // a node: its attributes and stat are reachable through a path fd.
        int pathFlags = O_PATH | (openFlags & (O_NOFOLLOW | O_DIRECTORY));
        // Only reading opens without O_CREAT get here; one that wants to write keeps its error.
        // With O_NOFOLLOW kept, the descriptor stands for the link itself. The file's data can't
        // be read through it.
        fd = ::open(opened.c_str(), pathFlags | O_CLOEXEC);
    }
    if (fd < 0)
        return fStatus = status_from_errno(errno);
    NodeKey key;
    dev_t device;
    // The descriptor is not yet in fFd, so on failure it has to be closed here; close_node would
    // not know of it.
    status_t status = node_for_fd(fd, hostPath, &device, &key);
    if (status != Y_OK) {
        ::close(fd);
        return fStatus = status;
    }
    fFd = fd;
    fHostPath = hostPath;
    fDevice = device;
    fLinuxDev = key.linuxDev;
    fIno = key.ino;
    fBirth = key.birth;
    fIsDir = key.isDir;
    return fStatus = Y_OK;
}

status_t YNode::set_to_host_path(const std::string& hostPath)
{
    // A node is not read through: opening a FIFO or a device must not wait
    // for a writer or take a terminal.
    return open_node(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// As in the other forms of SetTo, a failure first drops the old node and then sets the status, so
// the object never goes on showing the node it held before.
status_t YNode::SetTo(const entry_ref* ref)
{
    YEntry entry(ref, true);
    if (entry.InitCheck() != Y_OK) {
        close_node();
        return fStatus = entry.InitCheck();
    }
    return set_to_host_path(entry.HostPath());
}

status_t YNode::SetTo(const YEntry* entry)
{
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    return set_to_host_path(entry->HostPath());
}

status_t YNode::SetTo(const char* path)
{
    if (path == nullptr) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    std::string hp;
    if (status_t status = host_path(path, &hp); status != Y_OK) {
        close_node();
        return fStatus = status;
    }
    return set_to_host_path(hp);
}

// An absolute path ignores the folder, though the folder must still be valid. A relative one is
// joined to it, and contain_path must accept the result before anything is opened.
status_t YNode::SetTo(const YDirectory* dir, const char* path)
{
    if (dir == nullptr || path == nullptr || dir->InitCheck() != Y_OK) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    if (path[0] == '/')
        return SetTo(path);
    std::string hp = normalize_path(join_path(dir->HostPath(), path));
    if (status_t status = contain_path(&hp); status != Y_OK) {
        close_node();
        return fStatus = status;
    }
    return set_to_host_path(hp);
}

void YNode::Unset()
{
    close_node();
}

// Does not wait: a lock held through another open of the file gives Y_BUSY at once. The lock
// belongs to the open file, so it also ends when its last descriptor is closed.
status_t YNode::Lock()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (flock(fFd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Y_BUSY : status_from_errno(errno);
    return Y_OK;
}

status_t YNode::Unlock()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (flock(fFd, LOCK_UN) != 0)
        return status_from_errno(errno);
    return Y_OK;
}

status_t YNode::Sync()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // EBADF comes from a path-only descriptor and EINVAL from a node that can't be synced, such as
    // a FIFO. Neither is treated as a failure.
    if (fsync(fFd) != 0 && errno != EBADF && errno != EINVAL)
        return status_from_errno(errno);
    return Y_OK;
}

// Builds the key under which the attribute functions find this node. A negative fBirth means no
// identity is known yet; it is looked up again on each call until one is found, and then kept.
NodeKey YNode::store_key() const
{
    // On a file system without birth times a node's identity comes with its
    // first attribute, which another node object or team may have written
    // since this one was opened.
    if (fBirth < 0 && fFd >= 0) {
        NodeKey now;
        if (node_key_for_fd(fFd, &now) == Y_OK && now.birth > 0)
            fBirth = now.birth;
    }
    NodeKey key;
    key.linuxDev = fLinuxDev;
    key.ino = fIno;
    key.birth = fBirth;
    key.isDir = fIsDir;
    return key;
}

// Returns the count from attr_write or a negative error. Only a successful write notes the node's
// place and signals the change.
ssize_t YNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
    size_t size)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(W_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    // A first attribute needs an identity to be stored under, so one is made now. Reading never
    // does this.
    if (key.birth < 0) {
        ensure_node_identity(proc_path(fFd), true, &key);
        fBirth = key.birth;
    }
    ssize_t n = attr_write(fDevice, key, name, type, offset, buffer, size);
    if (n >= 0 && !fHostPath.empty() && !fPlaceNoted) {
        // Keep the node's place known so queries can find its path (once
        // per opened node: the index follows later moves itself).
        dev_t d;
        ino_t parent;
        // Set only on success, so a failed attempt is repeated at the next write. It does not
        // change the write's result.
        fPlaceNoted = note_directory(parent_of(fHostPath), &d, &parent) == Y_OK;
    }
    if (n >= 0)
        signal_attr_change(fDevice, fFd, name);
    // Makes the next GetNextAttrName take a new list and start from its first name, even in the
    // middle of a walk.
    fAttrSnapshot = false;
    return n;
}

// Works like WriteAttr, but hands the whole set to one call and signals all names together. With a
// count of 0 no place is noted and nothing is signalled.
status_t YNode::WriteAttrs(const attr_value* attrs, size_t count)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(W_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    if (key.birth < 0) {
        ensure_node_identity(proc_path(fFd), true, &key);
        fBirth = key.birth;
    }
    status_t status = attr_write_all(fDevice, key, attrs, count);
    if (status == Y_OK && count > 0 && !fHostPath.empty() && !fPlaceNoted) {
        dev_t d;
        ino_t parent;
        fPlaceNoted = note_directory(parent_of(fHostPath), &d, &parent) == Y_OK;
    }
    if (status == Y_OK && count > 0) {
        std::vector<const char*> names(count);
        for (size_t i = 0; i < count; i++)
            names[i] = attrs[i].name;
        signal_attr_changes(fDevice, fFd, names.data(), count);
    }
    fAttrSnapshot = false;
    return status;
}

// The type argument is ignored, so callers that care about the type must ask GetAttrInfo.
ssize_t YNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t size) const
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(R_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    return attr_read(fDevice, key, name, offset, buffer, size);
}

status_t YNode::RemoveAttr(const char* name)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(W_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    status_t status = attr_remove(fDevice, key, name);
    if (status == Y_OK)
        signal_attr_change(fDevice, fFd, name);
    fAttrSnapshot = false;
    return status;
}

status_t YNode::RenameAttr(const char* oldName, const char* newName)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(W_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    status_t status = attr_rename(fDevice, key, oldName, newName);
    // Only the new name is signalled, not the old one.
    if (status == Y_OK)
        signal_attr_change(fDevice, fFd, newName);
    fAttrSnapshot = false;
    return status;
}

status_t YNode::GetAttrInfo(const char* name, attr_info* info) const
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(R_OK); access != Y_OK)
        return access;
    NodeKey key = store_key();
    return attr_stat(fDevice, key, name, info);
}

// `buffer` must have room for Y_ATTR_NAME_LENGTH bytes; a longer name is cut to fit. The end is
// Y_ENTRY_NOT_FOUND with an empty string in the buffer, and stays so until the list is dropped.
status_t YNode::GetNextAttrName(char* buffer)
{
    if (buffer == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    if (status_t access = check_access(R_OK); access != Y_OK)
        return access;
    // The names are read once and then handed out from the copy, so changes made through another
    // object don't disturb the walk.
    if (!fAttrSnapshot) {
        NodeKey key = store_key();
        status_t status = attr_list(fDevice, key, &fAttrNames);
        if (status != Y_OK)
            return status;
        fAttrSnapshot = true;
        fAttrCursor = 0;
    }
    if (fAttrCursor >= fAttrNames.size()) {
        buffer[0] = '\0';
        return Y_ENTRY_NOT_FOUND;
    }
    snprintf(buffer, Y_ATTR_NAME_LENGTH, "%s", fAttrNames[fAttrCursor++].c_str());
    return Y_OK;
}

status_t YNode::RewindAttrs()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    fAttrSnapshot = false;
    fAttrCursor = 0;
    return Y_OK;
}

// A longer old value is removed first, so that none of its tail can remain behind the new data.
// With "hello" stored as 6 bytes and "hi" needing 3, 6 > 3 removes it; an equal or shorter value
// is simply written over. Removal and writing are separate steps, each with its own signal.
status_t storage::replace_attr(YNode* node, const char* name, type_code type, const void* data, size_t size)
{
    attr_info info;
    if (node->GetAttrInfo(name, &info) == Y_OK && info.size > (off_t)size)
        node->RemoveAttr(name);
    ssize_t written = node->WriteAttr(name, type, 0, data, size);
    return written < 0 ? (status_t)written : Y_OK;
}

// The closing zero is stored too, so an empty string takes one byte.
status_t YNode::WriteAttrString(const char* name, const char* value)
{
    if (value == nullptr)
        return Y_BAD_VALUE;
    return replace_attr(this, name, Y_STRING_TYPE, value, strlen(value) + 1);
}

// Takes the size first, then keeps only what was actually read, up to the first zero byte. Values
// stored with or without a closing zero therefore read alike. `value` is changed only on success.
status_t YNode::ReadAttrString(const char* name, std::string* value) const
{
    if (value == nullptr)
        return Y_BAD_VALUE;
    attr_info info;
    status_t status = GetAttrInfo(name, &info);
    if (status != Y_OK)
        return status;
    std::string data((size_t)info.size, '\0');
    ssize_t n = ReadAttr(name, info.type, 0, data.data(), data.size());
    if (n < 0)
        return (status_t)n;
    data.resize((size_t)n);
    size_t nul = data.find('\0');
    if (nul != std::string::npos)
        data.resize(nul);
    *value = data;
    return Y_OK;
}

status_t YNode::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // The empty path with AT_EMPTY_PATH means the descriptor itself, path-only ones included.
    if (fstatat(fFd, "", st, AT_EMPTY_PATH) != 0)
        return status_from_errno(errno);
    // Callers get the kit's device number, the one node_ref and operator== use, in place of the
    // host's.
    st->st_dev = fDevice;
    return Y_OK;
}

// Applies the chosen fields one after another and stops at the first error; what was set before it
// stays set.
status_t YNode::set_stat(const struct stat& st, uint32 which)
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string p = proc_path(fFd);
    if (which & Y_STAT_MODE) {
        if (chmod(p.c_str(), st.st_mode & 07777) != 0)
            return status_from_errno(errno);
    }
    if (which & (Y_STAT_UID | Y_STAT_GID)) {
        // An id of -1 tells the call to leave that one as it is, so owner and group can be changed
        // separately.
        uid_t u = (which & Y_STAT_UID) ? st.st_uid : (uid_t)-1;
        gid_t g = (which & Y_STAT_GID) ? st.st_gid : (gid_t)-1;
        if (fchownat(fFd, "", u, g, AT_EMPTY_PATH) != 0)
            return status_from_errno(errno);
    }
    if (which & Y_STAT_SIZE) {
        if (ftruncate(fFd, st.st_size) != 0)
            return status_from_errno(errno);
    }
    status_t timesStatus = set_stat_times(p, st, which, 0);
    if (timesStatus != Y_OK)
        return timesStatus;
    // Comes last, so the other requested fields have been applied even when this answer is
    // returned.
    if (which & Y_STAT_CREATION_TIME)
        return Y_UNSUPPORTED;
    return Y_OK;
}

// Unless both nodes are open, only the statuses are compared: two unset nodes are equal. The path
// plays no part, so two hard links to one file are equal.
bool YNode::operator==(const YNode& other) const
{
    if (fStatus != Y_OK || other.fStatus != Y_OK)
        return fStatus == other.fStatus;
    return fDevice == other.fDevice && fIno == other.fIno;
}

// The caller owns the new descriptor and must close it. Returns -1 when no node is open.
int YNode::Dup() const
{
    return fFd >= 0 ? fcntl(fFd, F_DUPFD_CLOEXEC, 0) : -1;
}

YAttrGroup::~YAttrGroup()
{
    Commit();
}

// May be called more than once; a later failure does not cancel a group that is already open.
status_t YAttrGroup::Begin(const YNode* node)
{
    if (node == nullptr || node->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    status_t status = begin_attr_group(node->fDevice);
    fOpen = fOpen || status == Y_OK;
    return status;
}

status_t YAttrGroup::Commit()
{
    if (!fOpen)
        return Y_OK;
    // Cleared before the group is ended, so the destructor does not end it a second time, even
    // when ending it fails.
    fOpen = false;
    return end_attr_group();
}
