// Node identity, the registry of open volume stores, attribute calls by node,
// and resolution of folder inodes back to paths.

#include "VolumeStore.h"

#include "RootMapping.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace storage {

namespace {

// Gives each file or folder a stable key and uses it to reach the attribute store of the volume it
// lies on. A key is built from statx: device, inode and birth time, with an id in an extended
// attribute standing in where birth times are missing. Attribute calls turn a device into a shared
// store, then pass the key on to it. Folder chains noted in the same stores let an inode be turned
// back into a path, with a search of the disk when the chain no longer fits. Open stores and noted
// folders are shared between threads under two mutexes, while attribute groups belong to one
// thread.
constexpr const char* kNodeIdXattr = "user.verdan.node";
// Bounds the work of one lookup: search_below gives up after taking this many folders from its
// queue, even if the tree holds more.
constexpr size_t kMaxSearchFolders = 200000;

// Nanoseconds since the epoch, or 0 when the file system reports no birth time. Seconds and
// nanoseconds are joined so that two nodes born in the same second still differ: 5 s and 20 ns
// give 5000000020.
int64 birth_from(const struct statx& st)
{
    if ((st.stx_mask & STATX_BTIME) == 0)
        return 0;
    int64 ns = (int64)st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec;
    return ns;
}

// The machine's lock on giving nodes their identity. Some file systems
// (Debian's FUSE ext2 server) take XATTR_CREATE as a plain set, so two
// teams giving one node its identity at once would each keep its own id,
// one of them no longer the node's: who gives an identity holds this lock
// and looks again first. Unlocked when it goes out of scope.
class IdentityLock {
public:
    // Each holder opens the file anew, and flock belongs to that open file, so this shuts out
    // other threads of the same team as well as other teams. O_CLOEXEC keeps a program started
    // meanwhile from inheriting the descriptor and holding the lock on.
    IdentityLock()
    {
        if (ensure_storage_dir() != Y_OK)
            return;
        std::string path = join_path(storage_dir(), "identity.lock");
        fFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // A signal can interrupt the wait, so EINTR asks again; another error ends the loop.
        if (fFd >= 0)
            while (flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~IdentityLock()
    {
        // Closing the descriptor drops the flock, so no explicit unlock is needed.
        if (fFd >= 0)
            close(fFd);
    }
    IdentityLock(const IdentityLock&) = delete;
    IdentityLock& operator=(const IdentityLock&) = delete;

private:
    int fFd = -1;
};

// The fallback identity of a node on a file system without birth times.
// Answers -1 when the node has none yet and `create` is false, 0 when the
// file system keeps no extended attributes either.
int64 xattr_identity(const std::string& path, bool create, bool follow = false)
{
    int64 id = 0;
    // With `follow` the attribute of the link's target is used, otherwise that of the node at the
    // path itself. Reading and writing must agree on this, or the id would land on one node and be
    // looked for on another.
    auto get = follow ? getxattr : lgetxattr;
    auto set = follow ? setxattr : lsetxattr;
    ssize_t n = get(path.c_str(), kNodeIdXattr, &id, sizeof(id));
    if (n == (ssize_t)sizeof(id) && id > 0)
        return id;
    // ENODATA means the node can hold an id but has none. Other errors count as no support and
    // give 0, which leaves the inode to identify the node.
    if (n < 0 && errno != ENODATA)
        return 0;
    if (!create)
        return -1;
    IdentityLock lock;
    // Another team may have given it one while this one waited.
    n = get(path.c_str(), kNodeIdXattr, &id, sizeof(id));
    if (n == (ssize_t)sizeof(id) && id > 0)
        return id;
    std::random_device rd;
    // The id must be positive, because 0 and -1 have meanings of their own in a key's birth. The
    // mask clears the sign bit, and a drawn 0 becomes 1.
    id = (((int64)rd() << 31) ^ rd()) & 0x7FFFFFFFFFFFFFFFLL;
    if (id == 0)
        id = 1;
    if (set(path.c_str(), kNodeIdXattr, &id, sizeof(id), XATTR_CREATE) == 0)
        return id;
    // EEXIST means an id was set after the second look, by a writer that did not hold the lock.
    // The id already on the node wins and the one drawn here is dropped, so both sides use the
    // same key.
    if (errno == EEXIST && get(path.c_str(), kNodeIdXattr, &id, sizeof(id)) == sizeof(id))
        return id;
    return 0;
}

// For descriptor 7 this is /proc/self/fd/7, which leads to the open node even after a rename. The
// entry is a link, so attribute calls on it have to follow it; that is why callers pass `follow`
// as true.
std::string fd_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Leaves `birth` in one of three states: positive for a birth time or a stored id, 0 when the
// inode must do alone, -1 when an id could be stored but `create` was false. A caller that needs a
// lasting key passes a -1 on to ensure_node_identity().
status_t key_from_statx(const struct statx& st, const std::string& pathForXattr, bool create,
    NodeKey* key, bool follow = false)
{
    key->linuxDev = makedev(st.stx_dev_major, st.stx_dev_minor);
    key->ino = st.stx_ino;
    key->isDir = S_ISDIR(st.stx_mode);
    key->birth = birth_from(st);
    // Only files and folders keep user extended attributes (Linux refuses
    // them on links, FIFOs and devices, and reads them as none): the others
    // go by the inode alone, for who writes their attributes and who reads
    // them alike.
    if (key->birth == 0 && (S_ISREG(st.stx_mode) || S_ISDIR(st.stx_mode)))
        key->birth = xattr_identity(pathForXattr, create, follow);
    return Y_OK;
}

// Guards both maps below. It is not recursive, so code holding it must not call store_for() or
// store_for_device().
std::mutex sStoresLock;
std::map<std::string, std::shared_ptr<VolumeStore>> sStores;   // by database path
// A shortcut from root and device to the store, sparing the volume lookup. The root is part of the
// key because the same device number may name another volume under another root.
std::map<std::pair<std::string, dev_t>, std::shared_ptr<VolumeStore>> sByDevice;

} // namespace

// Uses the descriptor alone, so it holds for a node whose path has changed since it was opened. It
// never creates an id: birth may come back as -1.
status_t node_key_for_fd(int fd, NodeKey* key)
{
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return status_from_errno(errno);
    return key_from_statx(st, fd_path(fd), false, key, true);
}

status_t node_key_for_path(const std::string& hostPath, NodeKey* key, bool follow)
{
    struct statx st;
    if (statx(AT_FDCWD, hostPath.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW,
            STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return status_from_errno(errno);
    return key_from_statx(st, hostPath, false, key);
}

// Changes only a key whose birth is -1. Afterwards birth is the node's id, or 0 if none could be
// stored, so the key is no longer undecided.
void ensure_node_identity(const std::string& hostPath, bool follow, NodeKey* key)
{
    if (key->birth < 0)
        key->birth = xattr_identity(hostPath, true, follow);
}

std::shared_ptr<VolumeStore> store_for(const VolumeInfo& info)
{
    // Held while the store is built too, so two threads asking for one database at the same time
    // get one VolumeStore rather than opening it twice.
    std::lock_guard<std::mutex> lock(sStoresLock);
    auto it = sStores.find(info.database);
    if (it != sStores.end())
        return it->second;
    if (ensure_storage_dir() != Y_OK)
        return nullptr;
    auto store = std::make_shared<VolumeStore>(info);
    // A store that failed to start is not kept in the map, so the next call tries again.
    if (store->InitCheck() != Y_OK)
        return nullptr;
    sStores[info.database] = store;
    return store;
}

std::shared_ptr<VolumeStore> store_for_device(dev_t device)
{
    std::string root = root_mapping::root();
    {
        // The lock covers just this lookup and must be released before store_for(), which takes it
        // itself. Two threads may both miss here, yet they get the same store, as store_for() goes
        // by database path.
        std::lock_guard<std::mutex> lock(sStoresLock);
        auto it = sByDevice.find({root, device});
        if (it != sByDevice.end())
            return it->second;
    }
    VolumeInfo info;
    if (volume_for_device(device, &info) != Y_OK)
        return nullptr;
    auto store = store_for(info);
    if (store != nullptr && device == Y_BOOT_DEVICE) {
        // Only the boot volume is fixed for a root; others may be remounted.
        std::lock_guard<std::mutex> lock(sStoresLock);
        sByDevice[{root, device}] = store;
    }
    return store;
}

namespace {

// The stores the calling thread has a group open on.
thread_local std::vector<std::shared_ptr<VolumeStore>> tGroupStores;

} // namespace

status_t begin_attr_group(dev_t device)
{
    auto store = store_for_device(device);
    if (store == nullptr)
        return Y_NO_INIT;
    status_t status = store->BeginGroup();
    // The store is listed once however often a group is begun on it, and only if BeginGroup()
    // succeeded, so end_attr_group() does not end a group that never started.
    if (status == Y_OK && std::find(tGroupStores.begin(), tGroupStores.end(), store) == tGroupStores.end())
        tGroupStores.push_back(store);
    return status;
}

status_t end_attr_group()
{
    status_t result = Y_OK;
    // Goes on after a failure so that every listed store gets its EndGroup(). The first error is
    // the one returned: with results Y_OK, error A, error B the caller sees A.
    for (const std::shared_ptr<VolumeStore>& store : tGroupStores) {
        status_t status = store->EndGroup();
        if (result == Y_OK)
            result = status;
    }
    tGroupStores.clear();
    return result;
}

bool attr_group_open()
{
    return !tGroupStores.empty();
}

// Only groups opened by the calling thread count. False without a call to DeferStamp() means this
// thread has no group on the device, so nothing was put off.
bool defer_attr_stamp(dev_t device, int fd, const std::string& names)
{
    for (const std::shared_ptr<VolumeStore>& store : tGroupStores)
        if (store->Info().device == device)
            return store->DeferStamp(fd, names);
    return false;
}

status_t check_attr_name(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return Y_BAD_VALUE;
    // The limit includes the closing zero byte, so the longest accepted name has
    // Y_ATTR_NAME_LENGTH - 1 bytes. strnlen stops at the limit and never runs on through an
    // overlong name.
    if (strnlen(name, Y_ATTR_NAME_LENGTH) >= Y_ATTR_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    return Y_OK;
}

// Finds both halves of an attribute address: the key from the descriptor, the device from the
// path. The path as given chooses the volume first; the path the kernel reports for the descriptor
// can then overrule it.
status_t node_for_fd(int fd, const std::string& hostPath, dev_t* device, NodeKey* key)
{
    struct statx st;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return status_from_errno(errno);
    key_from_statx(st, fd_path(fd), false, key, true);
    VolumeInfo info;
    status_t status = volume_for_host_path(hostPath, key->linuxDev, &info);
    if (status != Y_OK)
        return status;
    // A node reached through a link lies where the link leads: a link in
    // the root to a host file names the host file's volume, not the root's
    // (the root's own path may itself run through links, so the check is on
    // the resolved paths).
    char resolvedNode[PATH_MAX];
    // readlink adds no closing zero byte, so the string is built from the returned length. A
    // failure leaves `real` empty and the first choice of volume stands.
    ssize_t length = readlink(fd_path(fd).c_str(), resolvedNode, sizeof(resolvedNode) - 1);
    std::string real = length > 0 ? std::string(resolvedNode, (size_t)length) : std::string();
    if (!real.empty() && real[0] == '/' && real != hostPath) {
        VolumeInfo actual;
        if (volume_for_host_path(real, key->linuxDev, &actual) == Y_OK && actual.device != info.device) {
            char resolved[PATH_MAX];
            // `real` has its links resolved, so the root must be resolved as well before the two
            // can be compared as text.
            std::string root = realpath(info.root.c_str(), resolved) != nullptr ? resolved : info.root;
            // A prefix alone is not enough: with the root /srv/r, the path /srv/r2/x begins with
            // the same text but has '2' where a '/' must follow, so it counts as outside. The root
            // itself matches by equal size.
            bool inRoot = real.compare(0, root.size(), root) == 0
                && (real.size() == root.size() || real[root.size()] == '/');
            if (!inRoot)
                info = actual;
        }
    }
    *device = info.device;
    return Y_OK;
}

// The store of `device` when attributes can be written there.
static status_t attr_store_to_write(dev_t device, std::shared_ptr<VolumeStore>* store)
{
    *store = store_for_device(device);
    if (*store == nullptr)
        return Y_NO_INIT;
    // Tested before attribute support, so a read-only volume without attributes reports
    // Y_READ_ONLY_DEVICE.
    if (((*store)->Info().flags & kVolumeReadOnly) != 0)
        return Y_READ_ONLY_DEVICE;
    if (((*store)->Info().flags & kVolumeAttributes) == 0)
        return Y_UNSUPPORTED;
    return Y_OK;
}

ssize_t attr_write(dev_t device, const NodeKey& key, const char* name, type_code type,
    off_t offset, const void* buffer, size_t size)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    std::shared_ptr<VolumeStore> store;
    status = attr_store_to_write(device, &store);
    if (status != Y_OK)
        return status;
    return store->WriteAttr(key, name, type, offset, buffer, size);
}

status_t attr_write_all(dev_t device, const NodeKey& key, const attr_value* attrs, size_t count)
{
    if (count > 0 && attrs == nullptr)
        return Y_BAD_VALUE;
    // All names are checked before the store is touched. If the third of three names is empty, the
    // first two are not written either.
    for (size_t i = 0; i < count; i++) {
        status_t status = check_attr_name(attrs[i].name);
        if (status != Y_OK)
            return status;
    }
    std::shared_ptr<VolumeStore> store;
    status_t status = attr_store_to_write(device, &store);
    if (status != Y_OK)
        return status;
    // An empty list succeeds only after the volume has passed the write checks, so it can serve to
    // ask whether writing is possible.
    return count == 0 ? Y_OK : store->WriteAttrs(key, attrs, count);
}

ssize_t attr_read(dev_t device, const NodeKey& key, const char* name, off_t offset, void* buffer,
    size_t size)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    auto store = store_for_device(device);
    if (store == nullptr)
        return Y_NO_INIT;
    return store->ReadAttr(key, name, offset, buffer, size);
}

status_t attr_stat(dev_t device, const NodeKey& key, const char* name, attr_info* info)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    if (info == nullptr)
        return Y_BAD_VALUE;
    auto store = store_for_device(device);
    return store == nullptr ? Y_NO_INIT : store->StatAttr(key, name, info);
}

status_t attr_remove(dev_t device, const NodeKey& key, const char* name)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    auto store = store_for_device(device);
    if (store == nullptr)
        return Y_NO_INIT;
    if ((store->Info().flags & kVolumeReadOnly) != 0)
        return Y_READ_ONLY_DEVICE;
    return store->RemoveAttr(key, name);
}

status_t attr_rename(dev_t device, const NodeKey& key, const char* from, const char* to)
{
    status_t status = check_attr_name(from);
    if (status == Y_OK)
        status = check_attr_name(to);
    if (status != Y_OK)
        return status;
    auto store = store_for_device(device);
    return store == nullptr ? Y_NO_INIT : store->RenameAttr(key, from, to);
}

status_t attr_list(dev_t device, const NodeKey& key, std::vector<std::string>* names)
{
    auto store = store_for_device(device);
    return store == nullptr ? Y_NO_INIT : store->ListAttrs(key, names);
}

status_t attr_forget_node(dev_t device, const NodeKey& key)
{
    auto store = store_for_device(device);
    return store == nullptr ? Y_NO_INIT : store->ForgetNode(key);
}

status_t attr_copy_all(dev_t fromDevice, const NodeKey& from, dev_t toDevice, const NodeKey& to)
{
    auto source = store_for_device(fromDevice);
    auto target = store_for_device(toDevice);
    if (source == nullptr || target == nullptr)
        return Y_NO_INIT;
    std::vector<VolumeStore::Attr> attrs;
    status_t status = source->ReadAllAttrs(from, &attrs);
    // A source without attributes ends here with Y_OK, before the target's support is looked at.
    // Copying a plain file to a volume that keeps no attributes is therefore no error.
    if (status != Y_OK || attrs.empty())
        return status;
    if ((target->Info().flags & kVolumeAttributes) == 0)
        return Y_UNSUPPORTED;
    return target->WriteAllAttrs(to, attrs);
}

// ---- Folder chain -------------------------------------------------------------

namespace {

std::mutex sNotedLock;
// The key is the volume's database path, a newline and the folder, so one folder seen through two
// databases is noted in each.
std::map<std::string, std::pair<uint64, uint64>> sNoted;   // host folder -> (linuxDev, ino)

} // namespace

// Answers the folder's device and inode and makes sure its chain is in the store, which
// resolve_directory() later reads through PathOfNode(). The outputs are set before the cache is
// asked, so a cache hit fills them too.
status_t note_directory(const std::string& hostDir, dev_t* device, ino_t* ino)
{
    struct statx st;
    if (statx(AT_FDCWD, hostDir.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return status_from_errno(errno);
    if (!S_ISDIR(st.stx_mode))
        return Y_NOT_A_DIRECTORY;
    uint64 linuxDev = makedev(st.stx_dev_major, st.stx_dev_minor);
    VolumeInfo info;
    status_t status = volume_for_host_path(hostDir, linuxDev, &info);
    if (status != Y_OK)
        return status;
    *device = info.device;
    *ino = st.stx_ino;
    std::string cacheKey = info.database + "\n" + hostDir;
    {
        std::lock_guard<std::mutex> lock(sNotedLock);
        auto it = sNoted.find(cacheKey);
        // Device and inode must both match: a folder deleted and made again under the same path
        // usually has another inode and is then noted afresh.
        if (it != sNoted.end() && it->second.first == linuxDev && it->second.second == st.stx_ino)
            return Y_OK;
    }
    auto store = store_for(info);
    if (store == nullptr)
        return Y_NO_INIT;
    // Record each folder of the chain under its parent, up to the volume root.
    std::string cur = hostDir;
    struct statx curSt = st;
    // With the root /v and the folder /v/a/b, this records b under the inode of a, then a under
    // the inode of /v, and stops. Each parent's statx result is reused as the next child's.
    while (cur != info.root && cur != "/") {
        std::string parent = parent_of(cur);
        struct statx pst;
        if (statx(AT_FDCWD, parent.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &pst) != 0)
            break;
        // An inode number means something only within one file system, so the chain ends where the
        // parent lies on another.
        if (makedev(pst.stx_dev_major, pst.stx_dev_minor) != linuxDev)
            break;
        NodeKey key;
        key_from_statx(curSt, cur, false, &key);
        // A birth of -1 is no identity yet, so the folder is given one before its key is recorded.
        if (key.birth < 0)
            ensure_node_identity(cur, false, &key);
        // The two -1 stand where note_entry_moved() passes size and modification time; none are
        // given for folders here.
        store->NoteEntry(pst.stx_ino, leaf_of(cur), key, -1, -1);
        cur = parent;
        curSt = pst;
    }
    std::lock_guard<std::mutex> lock(sNotedLock);
    // The map only saves repeated walks, so emptying it loses nothing but time: each folder is
    // recorded again when next noted.
    if (sNoted.size() > 4096)
        sNoted.clear();
    sNoted[cacheKey] = {linuxDev, st.stx_ino};
    return Y_OK;
}

// A FUSE server may list numbers in d_ino that differ from what stat reports. If fstatfs fails,
// the listing is taken at its word.
bool listing_numbers_are_nodes(int dirFd)
{
    constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
    struct statfs fs;
    return fstatfs(dirFd, &fs) != 0 || fs.f_type != kFuseMagic;
}

ino_t entry_node(int dirFd, const struct dirent& entry, bool listingNumbers)
{
    if (listingNumbers)
        return entry.d_ino;
    struct stat st;
    // Answers 0 when the entry cannot be read, for instance because it was removed after being
    // listed. Links are not followed, so a link gives its own number.
    return fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

namespace {

// Breadth-first search below a volume's root, reading at most
// kMaxSearchFolders folders: found(child, entry) tells the entry looked for
// (its path is answered), descend(child, entry) a folder to look inside.
template <typename Found, typename Descend>
bool search_below(const std::string& root, Found found, Descend descend, std::string* hostPath)
{
    std::deque<std::string> todo = {root};
    size_t visited = 0;
    // Folders that cannot be opened count toward the limit too. They are skipped, and the search
    // goes on with the rest of the queue.
    while (!todo.empty() && visited++ < kMaxSearchFolders) {
        std::string folder = todo.front();
        todo.pop_front();
        DIR* d = opendir(folder.c_str());
        if (d == nullptr)
            continue;
        const bool listingNumbers = listing_numbers_are_nodes(dirfd(d));
        while (struct dirent* de = readdir(d)) {
            if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
                continue;
            // The entry with its node's own number, which found() compares.
            if (!listingNumbers)
                de->d_ino = entry_node(dirfd(d), *de, false);
            std::string child = join_path(folder, de->d_name);
            // Asked before descend(), so a match is answered without being queued. `hostPath` is
            // written only here and keeps its old value when the search fails.
            if (found(child, *de)) {
                closedir(d);
                *hostPath = child;
                return true;
            }
            if (descend(child, *de))
                todo.push_back(child);
        }
        closedir(d);
    }
    return false;
}

} // namespace

// Tries the cheapest way first: the root itself, then the path from the stored chain, then a
// search of the disk.
status_t resolve_directory(dev_t device, ino_t dir, std::string* hostPath)
{
    VolumeInfo info;
    if (volume_for_device(device, &info) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    struct stat rootSt;
    if (stat(info.root.c_str(), &rootSt) != 0)
        return Y_ENTRY_NOT_FOUND;
    if (rootSt.st_ino == dir) {
        *hostPath = info.root;
        return Y_OK;
    }
    auto store = store_for(info);
    if (store == nullptr)
        return Y_NO_INIT;
    std::string path;
    struct stat st;
    // The stored path is only a hint. It counts if a folder with this inode is there now, on the
    // root's file system; otherwise the search below decides.
    if (store->PathOfNode(dir, &path) == Y_OK && stat(path.c_str(), &st) == 0 && st.st_ino == dir
        && st.st_dev == rootSt.st_dev && S_ISDIR(st.st_mode)) {
        *hostPath = path;
        return Y_OK;
    }
    // The chain is stale (the folder was moved by something outside the kit):
    // look for the inode below the volume root, folders first by breadth.
    auto maybeFolder = [](const struct dirent& de) {
        // Some file systems do not fill in d_type, so DT_UNKNOWN stays a candidate until a stat
        // settles it.
        return de.d_type == DT_DIR || de.d_type == DT_UNKNOWN;
    };
    auto found = [&](const std::string& child, const struct dirent& de) {
        struct stat cst;
        // The listed number is compared first, which spares a stat for nearly every entry.
        return maybeFolder(de) && de.d_ino == dir && stat(child.c_str(), &cst) == 0
            && cst.st_ino == dir && S_ISDIR(cst.st_mode);
    };
    auto descend = [&](const std::string& child, const struct dirent& de) {
        if (!maybeFolder(de))
            return false;
        struct stat cst;
        if (de.d_type != DT_DIR && !(lstat(child.c_str(), &cst) == 0 && S_ISDIR(cst.st_mode)))
            return false;
        // lstat keeps the walk from going through links and so from looping, and the device test
        // keeps it out of other file systems mounted below.
        return lstat(child.c_str(), &cst) == 0 && cst.st_dev == rootSt.st_dev;
    };
    if (!search_below(info.root, found, descend, hostPath))
        return Y_ENTRY_NOT_FOUND;
    dev_t noteDevice;
    ino_t noteIno;
    // Records the found chain so that the next lookup can do without a search. The path is already
    // known to be right, so the answer does not depend on this call.
    note_directory(*hostPath, &noteDevice, &noteIno);
    return Y_OK;
}

status_t resolve_node(dev_t device, ino_t node, std::string* hostPath)
{
    // Folders are settled here; the rest of the method is for files, links and other nodes.
    if (resolve_directory(device, node, hostPath) == Y_OK)
        return Y_OK;
    VolumeInfo info;
    if (volume_for_device(device, &info) != Y_OK)
        return Y_ENTRY_NOT_FOUND;
    auto store = store_for(info);
    std::string path;
    struct stat st;
    // lstat, unlike the stat used for folders, lets a link be found as itself and not as its
    // target. Without a store the search still runs.
    if (store != nullptr && store->PathOfNode(node, &path) == Y_OK
        && lstat(path.c_str(), &st) == 0 && st.st_ino == node) {
        *hostPath = path;
        return Y_OK;
    }
    struct stat rootSt;
    if (stat(info.root.c_str(), &rootSt) != 0)
        return Y_ENTRY_NOT_FOUND;
    auto found = [&](const std::string& child, const struct dirent& de) {
        struct stat cst;
        return de.d_ino == node && lstat(child.c_str(), &cst) == 0 && cst.st_ino == node;
    };
    auto descend = [&](const std::string& child, const struct dirent& de) {
        struct stat cst;
        return de.d_type == DT_DIR && lstat(child.c_str(), &cst) == 0 && cst.st_dev == rootSt.st_dev;
    };
    return search_below(info.root, found, descend, hostPath) ? Y_OK : Y_ENTRY_NOT_FOUND;
}

void note_entry_removed(dev_t device, ino_t dir, const char* name, const NodeKey& key)
{
    auto store = store_for_device(device);
    if (store == nullptr)
        return;
    // The attributes go by the node's key and the entry by folder and name, so removal takes both
    // calls.
    store->ForgetNode(key);
    store->ForgetEntry(dir, name);
}

void note_entry_moved(dev_t fromDevice, ino_t, const char*, const std::string& newHostPath)
{
    struct statx st;
    if (statx(AT_FDCWD, newHostPath.c_str(), AT_SYMLINK_NOFOLLOW,
            STATX_TYPE | STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME, &st) != 0)
        return;
    NodeKey key;
    // A rename within one file system keeps inode and birth time, so this key also finds what the
    // old device's store holds for the node.
    key_from_statx(st, newHostPath, false, &key);
    std::string parent = parent_of(newHostPath);
    dev_t toDevice;
    ino_t parentIno;
    if (note_directory(parent, &toDevice, &parentIno) != Y_OK)
        return;
    auto target = store_for_device(toDevice);
    if (target == nullptr)
        return;
    if (toDevice != fromDevice) {
        // Same Linux file system, another volume: the attributes move along.
        attr_copy_all(fromDevice, key, toDevice, key);
        attr_forget_node(fromDevice, key);
    }
    // An entry is recorded only under a settled key; a node whose birth is still -1 is left out.
    if (key.birth >= 0)
        target->NoteEntry(parentIno, leaf_of(newHostPath), key, (int64)st.stx_size,
            (int64)st.stx_mtime.tv_sec);
}

} // namespace storage
