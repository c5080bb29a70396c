// The node, volume and query walkers.

#include "NodeWalker.h"
#include "QueryWalker.h"
#include "VolWalker.h"

#include "Entry.h"
#include "FsInfo.h"
#include "Query.h"
#include "StoragePrivate.h"
#include "Volume.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

using namespace storage;

namespace {

// Fills one dirent for a host path; 0 at the end.
int32 one_dirent(const std::string& path, struct dirent* buffer, size_t size)
{
    std::string leaf = leaf_of(path);
    // The record length is the offset of d_name plus the name and its terminator, rounded up to
    // the alignment of dirent so that a following record would be aligned. With d_name at offset
    // 19 and an alignment of 8, the name "notes" needs 19 + 5 + 1 = 25 bytes and gets 32. The
    // rounded length is what must fit in the caller's buffer.
    size_t rec = offsetof(struct dirent, d_name) + leaf.size() + 1;
    rec = (rec + alignof(struct dirent) - 1) & ~(alignof(struct dirent) - 1);
    if (rec > size || leaf.size() >= sizeof(buffer->d_name))
        return Y_BAD_VALUE;
    struct stat st;
    // lstat describes a link itself, not its target. An entry that vanished since it was listed
    // gets inode 0 instead of failing the call.
    buffer->d_ino = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    buffer->d_off = 0;
    buffer->d_type = DT_UNKNOWN;
    buffer->d_reclen = (unsigned short)rec;
    memcpy(buffer->d_name, leaf.c_str(), leaf.size() + 1);
    // The result is a count of records, so GetNextDirents can hand it straight to its caller,
    // where 0 means the end and a negative value an error.
    return 1;
}

} // namespace

// ---- TNodeWalker ----------------------------------------------------------------

TNodeWalker::TNodeWalker(const char* path, bool includeTop) : fStatus(Y_NO_INIT), fIncludeTop(false), fTopPending(false)
{
    if (path == nullptr) {
        fStatus = Y_BAD_VALUE;
        return;
    }
    start(host_path(path), includeTop);
}

TNodeWalker::TNodeWalker(const YEntry* entry, bool includeTop) : fStatus(Y_NO_INIT), fIncludeTop(false), fTopPending(false)
{
    if (entry == nullptr || entry->InitCheck() != Y_OK) {
        fStatus = Y_BAD_VALUE;
        return;
    }
    start(entry->HostPath(), includeTop);
}

TNodeWalker::TNodeWalker(const entry_ref* ref, bool includeTop) : fStatus(Y_NO_INIT), fIncludeTop(false), fTopPending(false)
{
    YEntry entry(ref);
    // The entry's own error is kept here, while the constructor taking a YEntry pointer reports
    // Y_BAD_VALUE for an unusable entry.
    if (entry.InitCheck() != Y_OK) {
        fStatus = entry.InitCheck();
        return;
    }
    start(entry.HostPath(), includeTop);
}

TNodeWalker::~TNodeWalker()
{
    close_all();
}

void TNodeWalker::close_all()
{
    for (Level& l : fStack)
        if (l.dir != nullptr)
            closedir((DIR*)l.dir);
    fStack.clear();
}

// Begins a walk for the constructors and for Rewind, so streams left from an earlier walk are
// closed first. fTop is stored before anything can fail, which lets Rewind try the same path again
// after an error.
void TNodeWalker::start(const std::string& hostPath, bool includeTop)
{
    close_all();
    fTop = hostPath;
    fIncludeTop = includeTop;
    struct stat st;
    if (lstat(hostPath.c_str(), &st) != 0) {
        fStatus = status_from_errno(errno);
        return;
    }
    fTopPending = includeTop;
    // A top that is not a folder, a link to a folder included, leaves the stack empty with status
    // Y_OK. The walk then yields just the top if it was asked for, and otherwise ends at once.
    if (S_ISDIR(st.st_mode)) {
        DIR* d = opendir(hostPath.c_str());
        if (d == nullptr) {
            fStatus = status_from_errno(errno);
            return;
        }
        fStack.push_back({hostPath, d});
    }
    fStatus = Y_OK;
}

// Walks depth first with one open stream for each folder on the way down; the other getters
// advance through here. For a folder a holding x, beside a file b, it gives a, a/x, b if readdir
// lists a first. After the end it keeps returning Y_ENTRY_NOT_FOUND until Rewind.
status_t TNodeWalker::GetNextPath(std::string* hostPath)
{
    if (fStatus != Y_OK)
        return fStatus;
    if (fTopPending) {
        fTopPending = false;
        *hostPath = fTop;
        return Y_OK;
    }
    while (!fStack.empty()) {
        // This reference dies as soon as fStack grows or shrinks, so nothing may use it after the
        // push_back or pop_back below.
        Level& top = fStack.back();
        struct dirent* de = readdir((DIR*)top.dir);
        if (de == nullptr) {
            closedir((DIR*)top.dir);
            fStack.pop_back();
            continue;
        }
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        std::string path = join_path(top.path, de->d_name);
        // The cheap test on the name comes first. The attribute store is neither returned nor
        // entered.
        if (is_volume_store_name(de->d_name) && is_volume_store(path))
            continue;
        struct stat st;
        // Links to folders are not followed, so a link pointing back up the tree cannot make the
        // walk endless. A folder that cannot be opened is still returned, without its contents.
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The folder comes first, then what is inside it.
            if (DIR* d = opendir(path.c_str()))
                fStack.push_back({path, d});
        }
        *hostPath = path;
        return Y_OK;
    }
    return Y_ENTRY_NOT_FOUND;
}

// The walk has already moved on when SetTo fails, so the next call continues with the following
// entry. The null check comes before GetNextPath so that a bad call uses up no entry.
status_t TNodeWalker::GetNextEntry(YEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return Y_BAD_VALUE;
    std::string path;
    status_t status = GetNextPath(&path);
    if (status != Y_OK)
        return status;
    return entry->SetTo(path.c_str(), traverse);
}

status_t TNodeWalker::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    std::string path;
    status_t status = GetNextPath(&path);
    if (status != Y_OK)
        return status;
    return get_ref_for_path(path.c_str(), ref);
}

// Gives at most one record a call, however large count is.
int32 TNodeWalker::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
    if (buffer == nullptr || count < 1)
        return Y_BAD_VALUE;
    std::string path;
    status_t status = GetNextPath(&path);
    if (status == Y_ENTRY_NOT_FOUND)
        return 0;
    if (status != Y_OK)
        return status;
    return one_dirent(path, buffer, size);
}

status_t TNodeWalker::Rewind()
{
    if (fTop.empty())
        return Y_NO_INIT;
    start(fTop, fIncludeTop);
    return fStatus;
}

// Counts with a second walker, which leaves this one's position alone. The result is the number of
// entries from the top, not of those still to come.
int32 TNodeWalker::CountEntries()
{
    TNodeWalker other(fTop.c_str(), fIncludeTop);
    std::string path;
    int32 n = 0;
    while (other.GetNextPath(&path) == Y_OK)
        n++;
    return n;
}

// ---- TVolWalker -----------------------------------------------------------------

TVolWalker::TVolWalker(bool knowsAttributes, bool writable, bool includeTop)
    : fKnowsAttributes(knowsAttributes), fWritable(writable), fIncludeTop(includeTop), fCookie(0),
      fDevice(-1)
{
    next_volume();
}

TVolWalker::~TVolWalker() = default;

// Drops the current walker before searching, so a false return leaves fWalker null, which is what
// ends the loops in the getters.
bool TVolWalker::next_volume()
{
    fWalker.reset();
    while (true) {
        dev_t device = next_dev(&fCookie);
        // dev_t is unsigned on Linux, so the error value shows as negative only after the cast.
        if ((int32)device < 0)
            return false;
        YVolume volume(device);
        if (volume.InitCheck() != Y_OK)
            continue;
        // A flag that is false filters nothing: with fWritable false, read-only volumes are walked
        // too.
        if ((fKnowsAttributes && !volume.KnowsAttr()) || (fWritable && volume.IsReadOnly()))
            continue;
        VolumeInfo info;
        if (volume_for_device(device, &info) != Y_OK)
            continue;
        fDevice = device;
        fWalker = std::make_unique<TNodeWalker>(info.root.c_str(), fIncludeTop);
        return true;
    }
}

status_t TVolWalker::GetNextEntry(YEntry* entry, bool traverse)
{
    while (fWalker != nullptr) {
        status_t status = fWalker->GetNextEntry(entry, traverse);
        // An error about one entry goes to the caller while the volume's walker is still good. A
        // walker that could not start on its root is passed over for the next volume.
        if (status != Y_ENTRY_NOT_FOUND && fWalker->InitCheck() == Y_OK)
            return status;
        if (!next_volume())
            break;
    }
    return Y_ENTRY_NOT_FOUND;
}

status_t TVolWalker::GetNextRef(entry_ref* ref)
{
    while (fWalker != nullptr) {
        status_t status = fWalker->GetNextRef(ref);
        if (status != Y_ENTRY_NOT_FOUND && fWalker->InitCheck() == Y_OK)
            return status;
        if (!next_volume())
            break;
    }
    return Y_ENTRY_NOT_FOUND;
}

int32 TVolWalker::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
    while (fWalker != nullptr) {
        int32 n = fWalker->GetNextDirents(buffer, size, count);
        if (n != 0 && fWalker->InitCheck() == Y_OK)
            return n;
        if (!next_volume())
            break;
    }
    return 0;
}

// Succeeds even if no volume matches; the next getter then reports the end.
status_t TVolWalker::Rewind()
{
    fCookie = 0;
    next_volume();
    return Y_OK;
}

int32 TVolWalker::CountEntries()
{
    TVolWalker other(fKnowsAttributes, fWritable, fIncludeTop);
    entry_ref ref;
    int32 n = 0;
    while (other.GetNextRef(&ref) == Y_OK)
        n++;
    return n;
}

// ---- TQueryWalker ---------------------------------------------------------------

TQueryWalker::TQueryWalker(const char* predicate) : fStatus(Y_NO_INIT), fCookie(0)
{
    YQuery check;
    // The predicate is tried on a throwaway query first. Without this, next_volume would skip each
    // volume that refuses it, and a bad predicate would look like a query with no results.
    if (predicate == nullptr || check.SetPredicate(predicate) != Y_OK) {
        fStatus = Y_BAD_VALUE;
        return;
    }
    fPredicate = predicate;
    fStatus = Y_OK;
    next_volume();
}

TQueryWalker::~TQueryWalker() = default;

bool TQueryWalker::next_volume()
{
    fQuery.reset();
    while (true) {
        dev_t device = next_dev(&fCookie);
        if ((int32)device < 0)
            return false;
        YVolume volume(device);
        if (volume.InitCheck() != Y_OK || !volume.KnowsQuery())
            continue;
        auto query = std::make_unique<YQuery>();
        // A volume where the query cannot be set up or fetched is skipped, and fQuery is set only
        // once the fetch has succeeded.
        if (query->SetVolume(&volume) != Y_OK || query->SetPredicate(fPredicate.c_str()) != Y_OK
            || query->Fetch() != Y_OK)
            continue;
        fQuery = std::move(query);
        return true;
    }
}

status_t TQueryWalker::GetNextEntry(YEntry* entry, bool traverse)
{
    if (fStatus != Y_OK)
        return fStatus;
    while (fQuery != nullptr) {
        status_t status = fQuery->GetNextEntry(entry, traverse);
        // Statuses other than the end of this volume's results, errors included, go to the caller
        // without moving to the next volume.
        if (status != Y_ENTRY_NOT_FOUND)
            return status;
        if (!next_volume())
            break;
    }
    return Y_ENTRY_NOT_FOUND;
}

status_t TQueryWalker::GetNextRef(entry_ref* ref)
{
    if (fStatus != Y_OK)
        return fStatus;
    while (fQuery != nullptr) {
        status_t status = fQuery->GetNextRef(ref);
        if (status != Y_ENTRY_NOT_FOUND)
            return status;
        if (!next_volume())
            break;
    }
    return Y_ENTRY_NOT_FOUND;
}

int32 TQueryWalker::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
    if (fStatus != Y_OK)
        return fStatus;
    while (fQuery != nullptr) {
        int32 n = fQuery->GetNextDirents(buffer, size, count);
        if (n != 0)
            return n;
        if (!next_volume())
            break;
    }
    return 0;
}

status_t TQueryWalker::Rewind()
{
    if (fStatus != Y_OK)
        return fStatus;
    fCookie = 0;
    next_volume();
    return Y_OK;
}

// Runs the query again from the first volume in a second walker, so the position here stays. A bad
// predicate gives its negative status instead of a count.
int32 TQueryWalker::CountEntries()
{
    if (fStatus != Y_OK)
        return fStatus;
    TQueryWalker other(fPredicate.c_str());
    entry_ref ref;
    int32 n = 0;
    while (other.GetNextRef(&ref) == Y_OK)
        n++;
    return n;
}
