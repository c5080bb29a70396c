#pragma once
// VolumeStore: one SQLite database per volume holding the attributes of its
// nodes, the folder chain that resolves refs, the name/size/time index that
// queries read, and the list of attribute indexes.
//
// Tables:
//   nodes(id, ino UNIQUE, birth, parent, name, isdir, size, mtime, dirstamp)
//     one row per node the store knows; `birth` tells it from a later node
//     reusing the inode (a mismatch drops the old row and its attributes).
//   attrs(id, node, name, type, value, num, str, spill, spillgen, spillsize)
//     UNIQUE(node, name); `num`/`str` hold the value as a number or text for
//     queries. A value over kSpillThreshold lives in a file of the store's
//     own beside the database (see below): `spill` names it, `spillgen` is
//     the generation in force and `spillsize` its length; `value` is empty.
//   indexes(name PRIMARY KEY, type, flags)
//   meta(key PRIMARY KEY, value)
//
// Thread safety: every call takes the store's mutex; between processes SQLite
// serialises writers (WAL mode, busy time-out). Each attribute write is one
// transaction (a rewrite of a large value that leaves its row as it is
// commits by its slot file, see below), so a crash leaves the old or the new
// value; WriteAttrs puts several attributes of one node in one transaction.
//
// Large values: folder <database>.values holds two slot files per spilled
// value, <spill>-0 and <spill>-1, each a header (generation, length, flags)
// and the bytes. A write fills the slot that is not in force, under an
// exclusive flock and the database's write lock, its header last, with a
// generation above both slots'. A write that changes the row (a new size,
// type or query columns, or one inside a larger transaction) commits the
// row with that generation; a rewrite that would leave the row as it is
// marks its header committed and writes no row. The slot in force for a
// row naming generation g and length n: of the slots of length n whose
// generation is g, or above g and marked committed, the highest. A crash at
// any point leaves that slot whole (the files follow the database's fsync
// policy, synchronous=NORMAL); a slot of an uncommitted transaction counts
// for nothing. A reader takes the row, reads both headers and then the slot
// in force under shared flocks, and tries again when later writes have
// reused both slots meanwhile. Rows that stop naming a spill (removed
// values, nodes, shrunk values) leave their files to be removed after the
// commit. The slot files stay open in a small cache (a spill's files keep
// their inode while any row names it; one unlinked meanwhile is reopened).

#include "StoragePrivate.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace storage {

class VolumeStore {
public:
    explicit VolumeStore(const VolumeInfo& info);
    ~VolumeStore();

    status_t InitCheck() const { return fStatus; }
    const VolumeInfo& Info() const { return fInfo; }

    ssize_t WriteAttr(const NodeKey& key, const char* name, type_code type, off_t offset,
        const void* buffer, size_t size);
    // Writes each attribute whole (no tail of a longer old value stays), all
    // in one transaction: a crash leaves every one of them or none.
    status_t WriteAttrs(const NodeKey& key, const attr_value* attrs, size_t count);
    ssize_t ReadAttr(const NodeKey& key, const char* name, off_t offset, void* buffer, size_t size);
    status_t StatAttr(const NodeKey& key, const char* name, attr_info* info);
    status_t RemoveAttr(const NodeKey& key, const char* name);
    status_t RenameAttr(const NodeKey& key, const char* from, const char* to);
    status_t ListAttrs(const NodeKey& key, std::vector<std::string>* names);
    struct Attr {
        std::string name;
        type_code type;
        std::string value;
    };
    status_t ReadAllAttrs(const NodeKey& key, std::vector<Attr>* attrs);
    status_t WriteAllAttrs(const NodeKey& key, const std::vector<Attr>& attrs);
    status_t ForgetNode(const NodeKey& key);

    // A group: the calling thread's changes share one write transaction
    // from BeginGroup to EndGroup, and the node monitor stamps of its
    // changes wait for the commit. Any other thread's call commits the
    // group first, so none waits for it. EndGroup answers whether every
    // change of the group was committed.
    status_t BeginGroup();
    status_t EndGroup();
    // Keeps the stamp of a change made in the calling thread's open group
    // (on a duplicate of fd) until the commit; false when there is none.
    bool DeferStamp(int fd, const std::string& names);

    // Folder chain for refs.
    status_t NoteEntry(ino_t parent, const std::string& name, const NodeKey& key,
        int64 size, int64 mtime);
    status_t LookupEntry(ino_t ino, ino_t* parent, std::string* name, bool* isDir);
    status_t ForgetEntry(ino_t parent, const std::string& name);

    // Indexes.
    status_t CreateIndex(const char* name, type_code type, uint32 flags);
    status_t RemoveIndex(const char* name);
    status_t StatIndex(const char* name, type_code* type, uint32* flags, int64* entries);
    status_t ListIndexes(std::vector<std::string>* names);

    // Brings the entry index up to date with the volume's folders (new,
    // removed and renamed entries); the first call indexes the whole volume.
    // With statFiles, the size and time of the indexed files are brought up
    // to date too (a file's data can change without its folder changing):
    // the first time by reading every file's, then from the changes an
    // inotify watch on each indexed folder reported since, re-reading only
    // the files named there. Without watches (none left to have), or when
    // the kernel dropped changes, every file is read again.
    status_t RefreshIndex(bool statFiles = false);
    // Runs a SELECT over the store; `row` is called per result row with the
    // statement; answers the status.
    status_t Select(const std::string& sql, const std::vector<std::string>& textArgs,
        const std::function<bool(sqlite3_stmt*)>& row);
    // Where the nodes matching `where` (a condition over nodes n that only
    // their attributes decide, so every match has a row) are now: the
    // volume's folders are read, and only the entries that are such nodes
    // (or folders) are looked at and noted, the rest of the volume staying
    // as the entry index has it. A node with several names answers the
    // first one found.
    struct Located {
        ino_t node;
        ino_t dir;
        std::string name;
    };
    status_t LocateNodes(const std::string& where, const std::vector<std::string>& textArgs,
        std::vector<Located>* found);
    // Path of an indexed node relative to the volume root (verified by the
    // caller); Y_ENTRY_NOT_FOUND when its chain is broken.
    status_t PathOfNode(ino_t ino, std::string* hostPath);

private:
    status_t open();
    // Called first by every entry (fLock held): reopens the database in a
    // forked child, commits a group another thread holds open.
    bool reopen_if_forked();
    status_t close_group();
    status_t exec(const char* sql);
    status_t step_once(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    // A prepared statement with ?1 and ?2 bound to the node's inode and
    // birth; null when it cannot be prepared.
    sqlite3_stmt* prepare_for_node(const char* sql, const NodeKey& key);
    // Runs a statement whose one parameter ?1 is a row id; sqlite's code.
    int run_for_id(const char* sql, int64 id);
    // Node row id for a key; 0 when unknown and !create. Drops a stale row
    // whose birth does not match. Caller holds fLock and a transaction.
    int64 node_id(const NodeKey& key, bool create);
    status_t begin_node_write(const NodeKey& key, int64* id);
    // alone: the write is its transaction's only change, so a rewrite that
    // leaves the row as it is may commit by its slot alone (*committed).
    status_t write_attr_locked(int64 id, const char* name, type_code type, off_t offset,
        const void* buffer, size_t size, bool whole, bool alone = false, bool* committed = nullptr);
    status_t begin(bool write);
    status_t commit();
    void rollback();
    // Spilled values (fLock held).
    std::string spill_path(int64 spill, int slot) const;
    // A descriptor of a slot file from the cache (opened when missing,
    // created when asked); -errno on failure.
    int slot_fd(int64 spill, int slot, bool write, bool create);
    void forget_slot_files(int64 spill);
    void forget_all_slot_files();
    struct SpillHeader;
    // Both slots' headers (magic 0 for a slot without one), read without
    // locks, and descriptors (-1 for a slot without a file).
    status_t read_heads(int64 spill, SpillHeader* heads, int* fds);
    // The slot in force for a row naming gen and length; -1 when none.
    static int slot_in_force(int64 gen, int64 length, const SpillHeader* heads);
    status_t write_spill(int64 spill, int slot, int64 gen, bool committed, const void* data, size_t size);
    // Reads `size` bytes at `offset` of the value the row (gen, length)
    // names: the count read, Y_IO_ERROR, or kSpillMoved when neither slot
    // holds it now (read the row again).
    ssize_t read_spill(int64 spill, int64 gen, int64 length, off_t offset, void* buffer, size_t size);
    // Removes the files of spills no row names any more (after a commit).
    void drop_gone_spills();
    void sweep_spills();
    static void spill_gone(::sqlite3_context* context, int argc, ::sqlite3_value** argv);
    status_t scan_folder(const std::string& hostPath, ino_t ino, int depth);
    void locate_in(const std::string& hostPath, ino_t ino, int depth, std::map<ino_t, int64>* wanted,
        std::vector<Located>* found);
    // Change tracking for RefreshIndex(true).
    bool start_tracking();
    void stop_tracking();
    void watch_folder(const std::string& hostPath, ino_t ino);
    // Reads the changes queued; false when some were lost.
    bool drain_changes(std::vector<std::pair<ino_t, std::string>>* changed);
    void stat_all_files(ino_t rootIno);
    void restat_file(const std::string& hostPath);

    VolumeInfo fInfo;
    status_t fStatus;
    sqlite3* fDb;
    pid_t fPid;
    int fDepth;
    std::recursive_mutex fLock;
    bool fGroupOpen;
    std::thread::id fGroupThread;
    status_t fGroupStatus;   // the first failure of the group's commit
    std::vector<std::pair<int, std::string>> fGroupStamps;   // descriptor, names
    std::vector<std::pair<std::string, sqlite3_stmt*>> fStatements;
    int fInotify;
    bool fTracking;       // sizes and times are current but for the changes queued
    std::map<int, ino_t> fWatchedFolders;   // watch -> folder inode
    std::map<ino_t, int> fFolderWatches;
    std::map<ino_t, std::string> fFolderPaths;   // of the last refresh's walk
    std::string fSpillDir;
    std::vector<int64> fGoneSpills;   // named by rows deleted or changed since the commit
    struct SlotFile {
        int64 spill;
        int slot;
        int fd;
        bool writable;
        uint64 used;
    };
    std::vector<SlotFile> fSlotFiles;   // the most recently used, a few
    uint64 fSlotClock;
};

} // namespace storage
