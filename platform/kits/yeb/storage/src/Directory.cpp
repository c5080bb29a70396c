// YDirectory and create_directory.

#include "Directory.h"

#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "RootMapping.h"
#include "StoragePrivate.h"
#include "SymLink.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// The next entry of the listing of `folder` (a host path) but "." and ".."
// and a volume's own attribute store; null at its end.
struct dirent* read_entry(DIR* d, const std::string& folder)
{
    // The folder argument must be the path that d was opened on, because the store check below is
    // made on a path, not on the stream.
    while (struct dirent* de = readdir(d)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        // The name test comes first, so join_path and the check on the full path run just for
        // entries that carry a store's name.
        if (is_volume_store_name(de->d_name) && is_volume_store(join_path(folder, de->d_name)))
            continue;
        // The entry belongs to the stream and may be overwritten by the next readdir on it, so
        // callers copy what they need before reading on.
        return de;
    }
    return nullptr;
}

} // namespace

YEntryList::~YEntryList() = default;

YDirectory::YDirectory() : fListing(nullptr) {}

// A constructor cannot return a status, so the outcome of SetTo stays in fStatus. fListing must be
// null before SetTo runs, since SetTo closes whatever it finds there.
YDirectory::YDirectory(const entry_ref* ref) : fListing(nullptr)
{
    SetTo(ref);
}

YDirectory::YDirectory(const node_ref* ref) : fListing(nullptr)
{
    SetTo(ref);
}

YDirectory::YDirectory(const YEntry* entry) : fListing(nullptr)
{
    SetTo(entry);
}

YDirectory::YDirectory(const char* path) : fListing(nullptr)
{
    SetTo(path);
}

YDirectory::YDirectory(const YDirectory* dir, const char* path) : fListing(nullptr)
{
    SetTo(dir, path);
}

// The copy gets no listing of its own yet. Sharing the DIR would make both objects close it and
// would tie their read positions together; instead the copy starts at the first entry when it is
// first read.
YDirectory::YDirectory(const YDirectory& other) : YNode(other), YEntryList(), fListing(nullptr) {}

YDirectory& YDirectory::operator=(const YDirectory& other)
{
    // Without this test, assigning a directory to itself would close its node in Unset before
    // YNode could copy it.
    if (this != &other) {
        Unset();
        YNode::operator=(other);
    }
    return *this;
}

YDirectory::~YDirectory()
{
    // The open listing belongs to this class, so it is closed here.
    Unset();
}

// Releases both the listing stream and the node's descriptor. Failing SetTo calls assign fStatus
// after it, so that the specific error is what InitCheck reports.
void YDirectory::Unset()
{
    if (fListing != nullptr)
        closedir((DIR*)fListing);
    fListing = nullptr;
    close_node();
}

status_t YDirectory::SetTo(const entry_ref* ref)
{
    // Traversing means that a ref to a symbolic link opens the folder the link leads to. A null
    // ref needs no test here: YEntry answers it with Y_BAD_VALUE.
    YEntry entry(ref, true);
    if (entry.InitCheck() != Y_OK) {
        Unset();
        return fStatus = entry.InitCheck();
    }
    return SetTo(entry.HostPath().c_str());
}

status_t YDirectory::SetTo(const node_ref* ref)
{
    if (ref == nullptr) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    std::string path;
    // A node_ref holds numbers and no name, so it is first turned into a path and then takes the
    // same way as the other forms.
    status_t status = resolve_directory(ref->device, ref->node, &path);
    if (status != Y_OK) {
        Unset();
        return fStatus = status;
    }
    return SetTo(path.c_str());
}

status_t YDirectory::SetTo(const YEntry* entry)
{
    // Whatever error the entry itself holds, the directory reports Y_BAD_VALUE for it.
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    return SetTo(entry->HostPath().c_str());
}

status_t YDirectory::SetTo(const char* path)
{
    // The old listing belongs to the former folder. Left open, it would make open_listing return
    // early and GetNextEntry would join names from the old folder to the path of the new one.
    if (fListing != nullptr)
        closedir((DIR*)fListing);
    fListing = nullptr;
    if (path == nullptr) {
        close_node();
        return fStatus = Y_BAD_VALUE;
    }
    std::string hp;
    status_t status = host_path(path, &hp);
    if (status != Y_OK) {
        close_node();
        return fStatus = status;
    }
    // O_DIRECTORY makes the open fail for anything that is not a folder, so no separate stat is
    // needed.
    status = open_node(hp, O_RDONLY | O_DIRECTORY);
    if (status == Y_OK) {
        dev_t d;
        ino_t i;
        // The two numbers are not used here and a failure does not change the status: the folder
        // is open already.
        note_directory(hp, &d, &i);
    }
    return status;
}

status_t YDirectory::SetTo(const YDirectory* dir, const char* path)
{
    if (dir == nullptr || path == nullptr || dir->InitCheck() != Y_OK) {
        Unset();
        return fStatus = Y_BAD_VALUE;
    }
    // The path is worked out in full before SetTo closes anything, so dir may be this same object.
    return SetTo(dir->resolve(path).c_str());
}

// Asks the kernel through the open descriptor instead of relying on the path given to SetTo, so
// the answer follows a folder that was renamed or moved in the meantime. fHostPath is the fallback
// when the link gives no usable path.
std::string YDirectory::HostPath() const
{
    if (fFd < 0)
        return std::string();
    char buf[Y_PATH_NAME_LENGTH * 4];
    std::string proc = "/proc/self/fd/" + std::to_string(fFd);
    // readlink does not terminate what it writes; the byte held back here is for the NUL added
    // below.
    ssize_t n = readlink(proc.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0 || buf[0] != '/')
        return fHostPath;
    buf[n] = '\0';
    std::string p(buf, (size_t)n);
    // Linux appends this text to the link of a removed folder. A living folder may also have a
    // name that ends so.
    static const char kDeleted[] = " (deleted)";
    if (p.size() > sizeof(kDeleted) - 1
        && p.compare(p.size() - (sizeof(kDeleted) - 1), std::string::npos, kDeleted) == 0) {
        // The suffix is part of the real name just when the path, suffix included, leads to the
        // inode that is open. Otherwise the folder is gone and the stored path is returned.
        struct stat a, b;
        if (stat(p.c_str(), &a) != 0 || fstat(fFd, &b) != 0 || a.st_ino != b.st_ino)
            return fHostPath;
    }
    // A team outside the machine's mount namespace reaches its volumes
    // through the kernel service's view ("/proc/<pid>/root/..."), while the
    // link names the folder as that namespace sees it.
    static const char kProc[] = "/proc/";
    // With fHostPath "/proc/42/root/data/x" and a link reading "/data/x", "/root/" is found at 8.
    // The first 8 + 5 characters, "/proc/42/root", are put before the link's path, giving
    // "/proc/42/root/data/x" again.
    size_t view = fHostPath.compare(0, sizeof(kProc) - 1, kProc) == 0 ? fHostPath.find("/root/") : std::string::npos;
    if (view != std::string::npos && p.compare(0, sizeof(kProc) - 1, kProc) != 0)
        return fHostPath.substr(0, view + 5) + p;
    return p;
}

// An absolute path ignores this folder; a relative one is joined to the folder's current path and
// then checked by contain_path. A refused path becomes an empty string, on which lstat, mkdir and
// symlink fail with ENOENT. The path must not be null, as its first character is read at once.
std::string YDirectory::resolve(const char* path) const
{
    if (path[0] == '/')
        return host_path(path);
    std::string hp = normalize_path(join_path(HostPath(), path));
    return contain_path(&hp) == Y_OK ? hp : std::string();
}

status_t YDirectory::GetEntry(YEntry* entry) const
{
    if (entry == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    return entry->SetTo(HostPath().c_str());
}

bool YDirectory::IsRootDirectory() const
{
    if (fStatus != Y_OK)
        return false;
    // The root of any mounted volume counts, not just "/".
    std::string hp = HostPath();
    for (const VolumeInfo& v : mounted_volumes()) {
        if (v.root == hp)
            return true;
    }
    return hp == "/";
}

status_t YDirectory::FindEntry(const char* path, YEntry* entry, bool traverse) const
{
    if (path == nullptr || entry == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = resolve(path);
    struct stat st;
    // Unlike YEntry::SetTo, which accepts a leaf that does not exist yet, this requires the entry
    // to be there. As lstat looks at the link itself, a link whose target is missing is still
    // found.
    if (lstat(hp.c_str(), &st) != 0 || is_volume_store(hp)) {
        entry->Unset();
        return Y_ENTRY_NOT_FOUND;
    }
    return entry->SetTo(hp.c_str(), traverse);
}

bool YDirectory::Contains(const char* path, int32 nodeFlags) const
{
    if (path == nullptr || fStatus != Y_OK)
        return false;
    std::string hp = resolve(path);
    std::string self = HostPath();
    // An absolute path must lie below this folder, at any depth. For "/a/b", "/a/b/c/d" passes;
    // "/a/b" itself fails on its size, and "/a/bc" fails because the character after the prefix is
    // "c" and not a slash.
    if (path[0] == '/' && !(hp.compare(0, self.size(), self) == 0 && hp.size() > self.size()
                              && hp[self.size()] == '/'))
        return false;
    struct stat st;
    if (lstat(hp.c_str(), &st) != 0 || is_volume_store(hp))
        return false;
    // Whatever is neither a folder nor a link counts as a file, devices and pipes included. A link
    // is judged as a link, not by its target.
    uint32 flavor = S_ISDIR(st.st_mode) ? Y_DIRECTORY_NODE
        : S_ISLNK(st.st_mode)           ? Y_SYMLINK_NODE
                                        : Y_FILE_NODE;
    return (flavor & (uint32)nodeFlags) != 0;
}

bool YDirectory::Contains(const YEntry* entry, int32 nodeFlags) const
{
    if (entry == nullptr || entry->InitCheck() != Y_OK)
        return false;
    return Contains(entry->HostPath().c_str(), nodeFlags);
}

status_t YDirectory::GetStatFor(const char* path, struct stat* st) const
{
    if (path == nullptr || st == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // Going through YEntry gives st_dev the same treatment as YEntry::GetStat. If the path makes
    // no entry, GetStat answers Y_NO_INIT.
    YEntry entry(resolve(path).c_str());
    return entry.GetStat(st);
}

// Opens the stream on first use and keeps it afterwards, so successive GetNext calls continue
// where the last one stopped, whichever of them is used.
status_t YDirectory::open_listing()
{
    if (fListing != nullptr)
        return Y_OK;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    // The stream gets a descriptor of its own: fdopendir takes it over and closedir closes it,
    // which must not happen to the node's fFd.
    int fd = ::open(HostPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return status_from_errno(errno);
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        ::close(fd);
        return status_from_errno(errno);
    }
    fListing = d;
    return Y_OK;
}

status_t YDirectory::GetNextEntry(YEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return Y_BAD_VALUE;
    status_t status = open_listing();
    if (status != Y_OK)
        return status;
    const std::string folder = HostPath();
    // The entry is consumed even if SetTo then fails, so the next call goes on with the following
    // one.
    if (struct dirent* de = read_entry((DIR*)fListing, folder))
        return entry->SetTo(join_path(folder, de->d_name).c_str(), traverse);
    entry->Unset();
    return Y_ENTRY_NOT_FOUND;
}

status_t YDirectory::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    status_t status = open_listing();
    if (status != Y_OK)
        return status;
    const std::string folder = HostPath();
    struct dirent* de = read_entry((DIR*)fListing, folder);
    if (de == nullptr)
        return Y_ENTRY_NOT_FOUND;
    // A ref names its entry by the folder's device and node plus the leaf name, so the numbers
    // asked for are those of this folder, not of the entry.
    dev_t device;
    ino_t dir;
    status = note_directory(folder, &device, &dir);
    if (status != Y_OK)
        return status;
    ref->device = device;
    ref->directory = dir;
    return ref->set_name(de->d_name);
}

// Packs as many records as fit and returns their number; 0 means the end of the listing. The
// caller steps from one record to the next by d_reclen.
int32 YDirectory::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
    if (buffer == nullptr || count < 1)
        return Y_BAD_VALUE;
    status_t status = open_listing();
    if (status != Y_OK)
        return status;
    DIR* d = (DIR*)fListing;
    char* out = (char*)buffer;
    size_t used = 0;
    int32 n = 0;
    // Asked once for the whole call and handed to entry_node for each record.
    const bool listingNumbers = listing_numbers_are_nodes(dirfd(d));
    const std::string folder = HostPath();
    while (n < count) {
        // The position is taken before reading, so that an entry that does not fit can be put back
        // and is returned by the next call.
        long pos = telldir(d);
        struct dirent* de = read_entry(d, folder);
        if (de == nullptr)
            break;
        size_t nameLen = strlen(de->d_name);
        size_t rec = offsetof(struct dirent, d_name) + nameLen + 1;
        // Rounds up so that the next record starts aligned. On 64-bit Linux d_name starts at 19
        // and the alignment is 8: "notes.txt" needs 19 + 9 + 1 = 29 bytes and takes 32.
        rec = (rec + alignof(struct dirent) - 1) & ~(alignof(struct dirent) - 1);
        if (used + rec > size) {
            seekdir(d, pos);
            if (n == 0)
                return Y_BAD_VALUE;   // buffer too small for even one entry
            break;
        }
        struct dirent* rec_out = (struct dirent*)(out + used);
        rec_out->d_ino = entry_node(dirfd(d), *de, listingNumbers);
        rec_out->d_off = 0;
        rec_out->d_type = de->d_type;
        rec_out->d_reclen = (unsigned short)rec;
        memcpy(rec_out->d_name, de->d_name, nameLen + 1);
        used += rec;
        n++;
    }
    return n;
}

status_t YDirectory::Rewind()
{
    status_t status = open_listing();
    if (status != Y_OK)
        return status;
    // A stream opened just now is at its start already; for one in use this makes the next read
    // begin again.
    rewinddir((DIR*)fListing);
    return Y_OK;
}

int32 YDirectory::CountEntries()
{
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    const std::string folder = HostPath();
    // Counts on a separate stream, so the position of a running GetNext loop is not disturbed. The
    // skipped names are the same, as both use read_entry.
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return status_from_errno(errno);
    int32 n = 0;
    while (read_entry(d, folder) != nullptr)
        n++;
    closedir(d);
    return n;
}

status_t YDirectory::CreateFile(const char* path, YFile* file, bool failIfExists)
{
    if (path == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = resolve(path);
    // Y_FILE_NAME_LENGTH includes the terminating NUL, so a name of exactly that length is already
    // too long.
    if (leaf_of(hp).size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    // Without failIfExists an existing file is emptied, not kept.
    uint32 mode = Y_READ_WRITE | Y_CREATE_FILE | (failIfExists ? Y_FAIL_IF_EXISTS : Y_ERASE_FILE);
    YFile local;
    // The file is created by opening it, so a caller who wants no YFile still needs one; the local
    // one goes away on return.
    YFile* target = file != nullptr ? file : &local;
    return target->SetTo(hp.c_str(), mode);
}

status_t YDirectory::CreateDirectory(const char* path, YDirectory* dir)
{
    if (path == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = resolve(path);
    if (leaf_of(hp).size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    if (is_volume_store(hp))
        return Y_NOT_ALLOWED;
    // Makes one level; a missing parent is an error here, whereas create_directory makes the
    // levels in between. The umask is applied to the mode.
    if (mkdir(hp.c_str(), 0755) != 0)
        return status_from_errno(errno);
    // If this fails, the caller sees the error but the new folder remains on disk.
    if (dir != nullptr)
        return dir->SetTo(hp.c_str());
    return Y_OK;
}

status_t YDirectory::CreateSymLink(const char* path, const char* linkToPath, YSymLink* link)
{
    if (path == nullptr || linkToPath == nullptr)
        return Y_BAD_VALUE;
    if (fStatus != Y_OK)
        return Y_NO_INIT;
    std::string hp = resolve(path);
    if (leaf_of(hp).size() >= Y_FILE_NAME_LENGTH)
        return Y_NAME_TOO_LONG;
    if (is_volume_store(hp))
        return Y_NOT_ALLOWED;
    // The target text is stored as given, neither resolved nor checked, so a link to something
    // that does not exist can be made.
    if (symlink(linkToPath, hp.c_str()) != 0)
        return status_from_errno(errno);
    if (link != nullptr)
        return link->SetTo(hp.c_str());
    return Y_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
    if (path == nullptr || path[0] == '\0')
        return Y_BAD_VALUE;
    std::string hp = host_path(path);
    std::string cur;
    size_t i = 1;
    // The root and what lies above it are never made here: a root removed
    // under a running program stays removed.
    if (root_mapping::inside_root(hp))
        i = root_mapping::root().size() + 1;
    // Makes the path level by level. For "/a/b" the first round finds the slash at 2 and makes
    // "/a"; the second finds none, takes the full length 4 and makes "/a/b"; then i is 5 and the
    // loop ends.
    while (i <= hp.size()) {
        size_t j = hp.find('/', i);
        if (j == std::string::npos)
            j = hp.size();
        cur = hp.substr(0, j);
        // An existing level is accepted whatever it is. If it is a file, the next mkdir fails, or,
        // at the last level, the stat below finds it.
        if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
            return status_from_errno(errno);
        i = j + 1;
    }
    struct stat st;
    // Follows links, so a link to a folder at the end of the path counts as a folder.
    if (stat(hp.c_str(), &st) != 0)
        return status_from_errno(errno);
    return S_ISDIR(st.st_mode) ? Y_OK : Y_NOT_A_DIRECTORY;
}
