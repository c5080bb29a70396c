// YQuery and the index calls.

#include "Query.h"

#include "FsIndex.h"
#include "Predicate.h"
#include "Volume.h"
#include "VolumeStore.h"

#include <YMessage.h>
#include <YMessenger.h>
#include <AppDefs.h>
#include "NodeMonitor.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>

using namespace storage;

namespace {

// The pause between two runs of a live query. The time of the run itself comes on top, so updates
// arrive at least this far apart from one run to the next.
constexpr auto kLivePeriod = std::chrono::milliseconds(150);

// One matching entry: the inode of the node, the inode of the folder that holds it, and its name
// there.
struct Match {
    ino_t node;
    ino_t dir;
    std::string name;
};

// Runs the predicate over the store after bringing its index up to date;
// only entries that still exist where the index says are answered.
status_t run_query(VolumeStore& store, const CompiledPredicate& predicate, std::vector<Match>* out)
{
    // Safe to take only because a predicate of this kind cannot hold for a node without attribute
    // rows; see the negation and built-in names in the parser.
    if (predicate.attributesOnly) {
        // The nodes with the attributes are known whatever the entry index
        // holds: finding where they are now needs no index of the rest.
        std::vector<VolumeStore::Located> found;
        status_t status = store.LocateNodes(predicate.where, predicate.args, &found);
        if (status != Y_OK)
            return status;
        out->clear();
        for (auto& f : found)
            out->push_back({f.node, f.dir, std::move(f.name)});
        // Gives the same order as the ORDER BY of the other path: by folder, then by name.
        std::sort(out->begin(), out->end(),
            [](const Match& a, const Match& b) { return std::tie(a.dir, a.name) < std::tie(b.dir, b.name); });
        return Y_OK;
    }
    status_t status = store.RefreshIndex(predicate.usesStat);
    if (status != Y_OK)
        return status;
    // The test for NULL names also protects the row callback below, which builds a std::string
    // straight from the column's pointer.
    std::string sql = "SELECT n.ino, n.parent, n.name FROM nodes n WHERE n.name IS NOT NULL"
                      " AND n.parent > 0 AND (" + predicate.where + ") ORDER BY n.parent, n.name";
    std::vector<Match> rows;
    status = store.Select(sql, predicate.args, [&](sqlite3_stmt* s) {
        rows.push_back({(ino_t)sqlite3_column_int64(s, 0), (ino_t)sqlite3_column_int64(s, 1),
            (const char*)sqlite3_column_text(s, 2)});
        return true;
    });
    if (status != Y_OK)
        return status;
    struct stat rootSt;
    if (stat(store.Info().root.c_str(), &rootSt) != 0)
        return Y_ENTRY_NOT_FOUND;
    // A cache from folder inode to path, seeded with the root, so each folder is looked up once
    // however many matches it holds. A failed lookup is stored as an empty path, which spares
    // asking again and marks the folder's entries to be skipped.
    std::map<ino_t, std::string> folders;
    folders[rootSt.st_ino] = store.Info().root;
    out->clear();
    for (Match& m : rows) {
        auto it = folders.find(m.dir);
        if (it == folders.end()) {
            std::string path;
            if (store.PathOfNode(m.dir, &path) != Y_OK)
                path.clear();
            it = folders.emplace(m.dir, path).first;
        }
        if (it->second.empty())
            continue;
        struct stat st;
        std::string path = join_path(it->second, m.name);
        // The index may lag behind the disk. An entry is dropped when its name is gone or now
        // belongs to another inode. lstat looks at a symbolic link itself, so a link is compared
        // by its own inode and not by its target's.
        if (lstat(path.c_str(), &st) != 0 || st.st_ino != m.node)
            continue;
        out->push_back(std::move(m));
    }
    return Y_OK;
}

// Tells a live query's target that an entry came to match (with its name)
// or no longer matches.
void send_update(const YMessenger& target, int32 opcode, dev_t device, const Match& m)
{
    // The name is sent for a created entry alone; a removal is identified by device, directory and
    // node.
    YMessage message(Y_QUERY_UPDATE);
    message.AddInt32("opcode", opcode);
    message.AddInt32("device", (int32)device);
    message.AddInt64("directory", (int64)m.dir);
    message.AddInt64("node", (int64)m.node);
    if (opcode == Y_ENTRY_CREATED)
        message.AddString("name", m.name.c_str());
    target.SendMessage(&message);
}

} // namespace

// The thread of a live query: runs the query again every little while and
// reports what came and went.
struct YQuery::Live {
    // The thread holds a plain pointer to this object, so it must be joined before the object is
    // freed. The lock guards quit and is released while a query runs.
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;
};

YQuery::YQuery() : fHasPredicate(false), fDevice(-1), fFetched(false), fCursor(0) {}

YQuery::~YQuery()
{
    Clear();
}

// Stops the live thread first, then returns the object to its state after construction. This is
// the way to change the predicate, volume or target after a successful Fetch.
status_t YQuery::Clear()
{
    if (fLive != nullptr) {
        {
            // Setting quit under the lock means the thread either sees it in its next test or is
            // already waiting and gets the wake-up. Set without the lock, it could fall between
            // the test and the wait and cost a full period.
            std::lock_guard<std::mutex> lock(fLive->lock);
            fLive->quit = true;
        }
        fLive->wake.notify_all();
        // The join waits for a query in progress to finish, so Clear and the destructor can take
        // as long as one run.
        if (fLive->thread.joinable())
            fLive->thread.join();
        fLive.reset();
    }
    fPredicate.clear();
    fHasPredicate = false;
    fDevice = -1;
    fFetched = false;
    fResults.clear();
    fNodes.clear();
    fCursor = 0;
    fTarget.reset();
    return Y_OK;
}

status_t YQuery::SetPredicate(const char* expression)
{
    if (fFetched)
        return Y_NOT_ALLOWED;
    if (expression == nullptr)
        return Y_BAD_VALUE;
    // Compiled here just to report a bad expression early. The text is what is kept, and Fetch
    // compiles it again. A refused expression leaves the earlier predicate in place.
    CompiledPredicate compiled;
    status_t status = compile_predicate(expression, &compiled);
    if (status != Y_OK)
        return status;
    fPredicate = expression;
    fHasPredicate = true;
    return Y_OK;
}

status_t YQuery::SetVolume(const YVolume* volume)
{
    if (fFetched)
        return Y_NOT_ALLOWED;
    if (volume == nullptr || volume->InitCheck() != Y_OK)
        return Y_BAD_VALUE;
    fDevice = volume->Device();
    return Y_OK;
}

status_t YQuery::SetTarget(const YMessenger& target)
{
    if (fFetched)
        return Y_NOT_ALLOWED;
    if (!target.IsValid())
        return Y_BAD_VALUE;
    // Having a target is what makes the query live. It must be set before Fetch, which starts the
    // thread.
    fTarget = std::make_unique<YMessenger>(target);
    return Y_OK;
}

bool YQuery::IsLive() const
{
    return fTarget != nullptr;
}

size_t YQuery::PredicateLength() const
{
    // Counts the terminating zero, so the result is the buffer size GetPredicate needs: 9 for the
    // eight characters of name==a*. Without a predicate it is 0.
    return fHasPredicate ? fPredicate.size() + 1 : 0;
}

status_t YQuery::GetPredicate(char* buffer, size_t length) const
{
    if (buffer == nullptr)
        return Y_BAD_VALUE;
    if (!fHasPredicate)
        return Y_NO_INIT;
    if (length < fPredicate.size() + 1)
        return Y_BAD_VALUE;
    memcpy(buffer, fPredicate.c_str(), fPredicate.size() + 1);
    return Y_OK;
}

// Runs the query once and keeps the answer as a snapshot for the reading methods; with a target it
// also starts the live thread. On an error fFetched stays false, so the object can be corrected
// and fetched again.
status_t YQuery::Fetch()
{
    if (fFetched)
        return Y_NOT_ALLOWED;
    if (!fHasPredicate || fDevice == (dev_t)-1)
        return Y_NO_INIT;
    CompiledPredicate compiled;
    status_t status = compile_predicate(fPredicate.c_str(), &compiled);
    if (status != Y_OK)
        return status;
    auto store = store_for_device(fDevice);
    if (store == nullptr)
        return Y_NO_INIT;
    if ((store->Info().flags & kVolumeQueries) == 0)
        return Y_UNSUPPORTED;
    std::vector<Match> matches;
    status = run_query(*store, compiled, &matches);
    if (status != Y_OK)
        return status;
    fResults.clear();
    fNodes.clear();
    // fResults and fNodes run in parallel: the same index must mean the same entry, as
    // GetNextDirents reads both with fCursor.
    for (const Match& m : matches) {
        fResults.emplace_back(fDevice, m.dir, m.name.c_str());
        fNodes.push_back(m.node);
    }
    fCursor = 0;
    fFetched = true;
    if (fTarget == nullptr)
        return Y_OK;

    fLive = std::make_unique<Live>();
    Live* live = fLive.get();
    YMessenger target = *fTarget;
    dev_t device = fDevice;
    // The entries already answered by this Fetch are the starting point, so the thread reports
    // changes against them and does not announce them again.
    std::map<ino_t, Match> known;
    for (const Match& m : matches)
        known[m.node] = m;
    // Everything but Live is captured by copy, so the thread touches no member of the YQuery, and
    // the shared store stays alive while the thread runs. Updates go to the target as messages;
    // fResults is left unchanged.
    live->thread = std::thread([live, target, device, compiled, store, known]() mutable {
        std::unique_lock<std::mutex> lock(live->lock);
        while (!live->quit) {
            live->wake.wait_for(lock, kLivePeriod);
            if (live->quit)
                break;
            // Released during the query so that Clear can set quit without waiting for the store.
            // The loop tests quit again after locking, so a wake-up sent in the meantime is not
            // lost.
            lock.unlock();
            std::vector<Match> now;
            // When a run fails, known is left alone and nothing is sent. Treating the failure as
            // an empty answer would report each entry as removed.
            if (run_query(*store, compiled, &now) == Y_OK) {
                std::map<ino_t, Match> current;
                for (Match& m : now)
                    current[m.node] = m;
                for (auto& [node, m] : current) {
                    if (known.count(node) == 0)
                        send_update(target, Y_ENTRY_CREATED, device, m);
                }
                for (auto& [node, m] : known) {
                    if (current.count(node) == 0)
                        send_update(target, Y_ENTRY_REMOVED, device, m);
                }
                // The new answer becomes the base for the next round, so a change is reported
                // once. With known {1, 2} and current {2, 3}, 3 is sent as created and 1 as
                // removed, and the next round starts from {2, 3}.
                known.swap(current);
            }
            lock.lock();
        }
    });
    return Y_OK;
}

status_t YQuery::GetNextEntry(YEntry* entry, bool traverse)
{
    if (entry == nullptr)
        return Y_BAD_VALUE;
    entry_ref ref;
    status_t status = GetNextRef(&ref);
    if (status != Y_OK) {
        entry->Unset();
        return status;
    }
    // The cursor has moved on by now, so an entry that fails to open here is consumed and the next
    // call goes to the one after it.
    return entry->SetTo(&ref, traverse);
}

status_t YQuery::GetNextRef(entry_ref* ref)
{
    if (ref == nullptr)
        return Y_BAD_VALUE;
    if (!fFetched)
        return Y_FILE_ERROR;
    if (fCursor >= fResults.size())
        return Y_ENTRY_NOT_FOUND;
    *ref = fResults[fCursor++];
    return Y_OK;
}

int32 YQuery::GetNextDirents(struct dirent* buffer, size_t size, int32 count)
{
    if (buffer == nullptr || count < 1)
        return Y_BAD_VALUE;
    if (!fFetched)
        return Y_FILE_ERROR;
    char* out = (char*)buffer;
    size_t used = 0;
    int32 n = 0;
    while (n < count && fCursor < fResults.size()) {
        const entry_ref& ref = fResults[fCursor];
        size_t nameLen = strlen(ref.name);
        // A record takes the fixed part, the name and its zero, rounded up so that the next record
        // starts aligned. With a fixed part of 19 bytes and an alignment of 8, the name abc needs
        // 23 and takes 24. Readers must step by d_reclen, not by the size of the struct.
        size_t rec = offsetof(struct dirent, d_name) + nameLen + 1;
        rec = (rec + alignof(struct dirent) - 1) & ~(alignof(struct dirent) - 1);
        // The entry that does not fit stays under the cursor for the next call. A buffer too small
        // for even the first one gives Y_BAD_VALUE, which keeps it apart from the 0 returned at
        // the end.
        if (used + rec > size)
            return n == 0 ? Y_BAD_VALUE : n;
        struct dirent* de = (struct dirent*)(out + used);
        de->d_ino = fNodes[fCursor];
        de->d_off = 0;
        de->d_type = DT_UNKNOWN;
        de->d_reclen = (unsigned short)rec;
        memcpy(de->d_name, ref.name, nameLen + 1);
        used += rec;
        n++;
        fCursor++;
    }
    return n;
}

status_t YQuery::Rewind()
{
    if (!fFetched)
        return Y_FILE_ERROR;
    fCursor = 0;
    return Y_OK;
}

int32 YQuery::CountEntries()
{
    if (!fFetched)
        return Y_FILE_ERROR;
    // The size of the whole answer, wherever the cursor stands.
    return (int32)fResults.size();
}

// ---- Indexes ---------------------------------------------------------------

namespace {

// The store of a volume that keeps indexes: Y_BAD_VALUE for an unknown
// volume, Y_UNSUPPORTED for one without queries.
status_t index_store(dev_t device, std::shared_ptr<VolumeStore>* store)
{
    *store = store_for_device(device);
    if (*store == nullptr)
        return Y_BAD_VALUE;
    if (((*store)->Info().flags & kVolumeQueries) == 0)
        return Y_UNSUPPORTED;
    return Y_OK;
}

} // namespace

status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    std::shared_ptr<VolumeStore> store;
    status = index_store(device, &store);
    if (status != Y_OK)
        return status;
    if ((store->Info().flags & kVolumeReadOnly) != 0)
        return Y_READ_ONLY_DEVICE;
    return store->CreateIndex(name, type, flags);
}

status_t fs_remove_index(dev_t device, const char* name)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    std::shared_ptr<VolumeStore> store;
    status = index_store(device, &store);
    if (status != Y_OK)
        return status;
    return store->RemoveIndex(name);
}

status_t fs_stat_index(dev_t device, const char* name, index_info* info)
{
    status_t status = check_attr_name(name);
    if (status != Y_OK)
        return status;
    if (info == nullptr)
        return Y_BAD_VALUE;
    std::shared_ptr<VolumeStore> store;
    status = index_store(device, &store);
    if (status != Y_OK)
        return status;
    type_code type;
    uint32 flags;
    int64 entries = 0;
    status = store->StatIndex(name, &type, &flags, &entries);
    if (status != Y_OK)
        return status;
    memset(info, 0, sizeof(*info));
    info->type = type;
    // The size field carries the number of entries that StatIndex reports, not bytes. Owner and
    // group are those of the calling process, and fields not set here stay zero.
    info->size = (off_t)entries;
    info->uid = getuid();
    info->gid = getgid();
    return Y_OK;
}

// The names are listed once on opening, so later changes to the indexes do not show, not even
// after a rewind. The one entry buffer is used again by each read.
struct index_dir {
    std::vector<std::string> names;
    size_t cursor = 0;
    alignas(struct dirent) char entry[sizeof(struct dirent) + Y_ATTR_NAME_LENGTH];
};

index_dir* fs_open_index_dir(dev_t device)
{
    std::shared_ptr<VolumeStore> store;
    if (index_store(device, &store) != Y_OK)
        return nullptr;
    auto dir = std::make_unique<index_dir>();
    if (store->ListIndexes(&dir->names) != Y_OK)
        return nullptr;
    // Ownership passes to the caller, who gives it back through fs_close_index_dir. Until this
    // point the unique_ptr frees the object on a failure.
    return dir.release();
}

struct dirent* fs_read_index_dir(index_dir* dir)
{
    if (dir == nullptr || dir->cursor >= dir->names.size())
        return nullptr;
    // The returned record lies inside dir: the next read overwrites it and closing frees it. A
    // name longer than d_name can hold is cut to fit.
    const std::string& name = dir->names[dir->cursor++];
    auto* de = (struct dirent*)dir->entry;
    memset(de, 0, offsetof(struct dirent, d_name));
    size_t n = std::min(name.size(), sizeof(de->d_name) - 1);
    memcpy(de->d_name, name.data(), n);
    de->d_name[n] = '\0';
    de->d_reclen = sizeof(struct dirent);
    return de;
}

void fs_rewind_index_dir(index_dir* dir)
{
    if (dir != nullptr)
        dir->cursor = 0;
}

status_t fs_close_index_dir(index_dir* dir)
{
    if (dir == nullptr)
        return Y_BAD_VALUE;
    delete dir;
    return Y_OK;
}
