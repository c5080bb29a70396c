// The per-volume store behind attributes, refs, indexes and queries.

#include "VolumeStore.h"

#include "Node.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pthread.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <tuple>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

// Bodies above this size are read through an incremental blob handle.
constexpr size_t kBlobReadThreshold = 64 * 1024;
// Values above this size live in slot files beside the database.
constexpr size_t kSpillThreshold = 64 * 1024;
// Reads that meet a slot reused by later writes try again this many times.
constexpr int kSpillTries = 32;
constexpr ssize_t kSpillMoved = -0x7ffffff0;
constexpr uint32 kSpillMagic = 0x4c505356;   // "VSPL"
// In a slot header's flags: the slot's write committed by itself (a rewrite
// that left the row as it was).
constexpr uint32 kSlotCommitted = 1;
// Slot files kept open by a store.
constexpr size_t kSlotFilesKept = 8;

// The process id, asked of the kernel again only after a fork: every call
// checks whether the store's connection came from the parent.
std::atomic<pid_t> sPid{0};

pid_t current_pid()
{
    pid_t pid = sPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static std::once_flag once;
        std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] { sPid.store(0); }); });
        pid = getpid();
        sPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int64 new_spill_id()
{
    int64 id = 0;
    if (getrandom(&id, sizeof id, 0) != (ssize_t)sizeof id)
        id = (int64)time(nullptr) ^ ((int64)getpid() << 32);
    id &= 0x7FFFFFFFFFFFFFFFLL;
    return id != 0 ? id : 1;
}
constexpr int kMaxScanDepth = 256;

int64 time_ns(const struct statx_timestamp& t)
{
    return (int64)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Fills the query columns of an attribute from its type and bytes.
void query_columns(type_code type, const void* data, size_t size, bool* hasNum, bool* isReal,
    int64* inum, double* rnum, bool* hasStr, std::string* str)
{
    *hasNum = *isReal = *hasStr = false;
    const uint8* p = (const uint8*)data;
    auto le = [&](size_t n) {
        uint64 v = 0;
        for (size_t i = 0; i < n; i++)
            v |= (uint64)p[i] << (8 * i);
        return v;
    };
    switch (type) {
    case 'BOOL': case 'CHAR': case 'UBYT':
        if (size == 1) { *hasNum = true; *inum = p[0]; }
        break;
    case 'BYTE':
        if (size == 1) { *hasNum = true; *inum = (int8)p[0]; }
        break;
    case 'SHRT':
        if (size == 2) { *hasNum = true; *inum = (int16)le(2); }
        break;
    case 'USHT':
        if (size == 2) { *hasNum = true; *inum = (uint16)le(2); }
        break;
    case 'LONG': case 'TIME':
        if (size == 4) { *hasNum = true; *inum = (int32)le(4); }
        else if (size == 8) { *hasNum = true; *inum = (int64)le(8); }
        break;
    case 'ULNG':
        if (size == 4) { *hasNum = true; *inum = (uint32)le(4); }
        break;
    case 'LLNG': case 'OFFT': case 'SSZT':
        if (size == 8) { *hasNum = true; *inum = (int64)le(8); }
        break;
    case 'ULLG': case 'SIZT':
        if (size == 8) { *hasNum = true; *inum = (int64)le(8); }
        break;
    case 'FLOT':
        if (size == 4) {
            float f;
            memcpy(&f, p, 4);
            *hasNum = *isReal = true;
            *rnum = f;
        }
        break;
    case 'DBLE':
        if (size == 8) {
            memcpy(rnum, p, 8);
            *hasNum = *isReal = true;
        }
        break;
    case 'CSTR': case 'MIMS': case 'TEXT': case 'MIME': {
        size_t n = strnlen((const char*)p, size);
        str->assign((const char*)p, n);
        *hasStr = true;
        break;
    }
    default:
        break;
    }
}

} // namespace

struct VolumeStore::SpillHeader {
    uint32 magic;
    uint32 flags;   // formerly reserved, 0
    int64 gen;
    int64 length;
    int64 unused;
};

VolumeStore::VolumeStore(const VolumeInfo& info)
    : fInfo(info), fStatus(Y_NO_INIT), fDb(nullptr), fPid(current_pid()), fDepth(0), fGroupOpen(false),
      fGroupStatus(Y_OK), fInotify(-1), fTracking(false), fSpillDir(info.database + ".values"),
      fSlotClock(0)
{
    fStatus = open();
}

VolumeStore::~VolumeStore()
{
    if (fGroupOpen && fPid == current_pid())
        close_group();
    stop_tracking();
    forget_all_slot_files();
    for (auto& s : fStatements)
        sqlite3_finalize(s.second);
    if (fDb != nullptr)
        sqlite3_close(fDb);
}

status_t VolumeStore::open()
{
    // The store tells what the files it describes hold: readable by the
    // root's owner only, like them. SQLite gives its journal files the mode
    // of the database.
    int fd = ::open(fInfo.database.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* suffix : {"-wal", "-shm"})
        chmod((fInfo.database + suffix).c_str(), 0600);
    int rc = sqlite3_open_v2(fInfo.database.c_str(), &fDb,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return Y_IO_ERROR;
    sqlite3_busy_timeout(fDb, 20000);
    sqlite3_extended_result_codes(fDb, 1);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "PRAGMA wal_autocheckpoint=4096;"
        // The journal of nested transactions (savepoints) stays in memory:
        // no temporary file outside the store's folder, no writes for it.
        "PRAGMA temp_store=MEMORY;"
        "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value);"
        "CREATE TABLE IF NOT EXISTS nodes(id INTEGER PRIMARY KEY, ino INTEGER NOT NULL UNIQUE,"
        " birth INTEGER NOT NULL, parent INTEGER, name TEXT, isdir INTEGER NOT NULL DEFAULT 0,"
        " size INTEGER, mtime INTEGER, dirstamp INTEGER NOT NULL DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS nodes_parent ON nodes(parent, name);"
        "CREATE INDEX IF NOT EXISTS nodes_name ON nodes(name);"
        "CREATE INDEX IF NOT EXISTS nodes_size ON nodes(size);"
        "CREATE INDEX IF NOT EXISTS nodes_mtime ON nodes(mtime);"
        "CREATE TABLE IF NOT EXISTS attrs(id INTEGER PRIMARY KEY, node INTEGER NOT NULL,"
        " name TEXT NOT NULL, type INTEGER NOT NULL, value BLOB NOT NULL, num, str TEXT,"
        " spill INTEGER, spillgen INTEGER, spillsize INTEGER, UNIQUE(node, name));"
        "CREATE INDEX IF NOT EXISTS attrs_str ON attrs(name, str);"
        "CREATE INDEX IF NOT EXISTS attrs_num ON attrs(name, num);"
        "CREATE TABLE IF NOT EXISTS indexes(name TEXT PRIMARY KEY, type INTEGER NOT NULL,"
        " flags INTEGER NOT NULL);";
    // Processes opening a new store at once: switching to WAL and creating
    // the tables can meet a lock that the busy handler does not wait for.
    status_t status = Y_BUSY;
    for (int attempt = 0; attempt < 400 && status == Y_BUSY; attempt++) {
        status = exec(schema);
        if (status == Y_BUSY)
            usleep(5000 + (getpid() % 7) * 1000);
    }
    if (status != Y_OK)
        return status;
    // A store made before values could spill gains the columns (another
    // process may add them first: the probe decides).
    auto hasSpillColumns = [&] {
        sqlite3_stmt* probe = nullptr;
        bool ok = sqlite3_prepare_v2(fDb, "SELECT spill, spillgen, spillsize FROM attrs LIMIT 0", -1, &probe,
                      nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        return ok;
    };
    if (!hasSpillColumns()) {
        for (const char* column : {"spill", "spillgen", "spillsize"})
            exec((std::string("ALTER TABLE attrs ADD COLUMN ") + column + " INTEGER").c_str());
        if (!hasSpillColumns())
            return Y_IO_ERROR;
    }
    if (sqlite3_create_function(fDb, "verdan_spill_gone", 1, SQLITE_UTF8, this, spill_gone, nullptr, nullptr)
        != SQLITE_OK)
        return Y_IO_ERROR;
    status = exec("CREATE INDEX IF NOT EXISTS attrs_spill ON attrs(spill) WHERE spill IS NOT NULL;"
                  // Rows that stop naming a spill, in this connection's changes.
                  "CREATE TEMP TRIGGER IF NOT EXISTS attrs_spill_deleted AFTER DELETE ON main.attrs"
                  " WHEN old.spill IS NOT NULL BEGIN SELECT verdan_spill_gone(old.spill); END;"
                  "CREATE TEMP TRIGGER IF NOT EXISTS attrs_spill_changed AFTER UPDATE OF spill ON main.attrs"
                  " WHEN old.spill IS NOT NULL AND new.spill IS NOT old.spill"
                  " BEGIN SELECT verdan_spill_gone(old.spill); END;");
    if (status == Y_OK)
        sweep_spills();
    return status;
}

// Files of spills no row names: left by a writer that died before its
// commit, or after it and before removing them. Only while holding the
// write lock, which every writer holds from its slot write to its commit;
// when another process holds it, the sweep is left to a later start.
void VolumeStore::sweep_spills()
{
    DIR* dir = opendir(fSpillDir.c_str());
    if (dir == nullptr)
        return;
    sqlite3_busy_timeout(fDb, 0);
    const bool locked = exec("BEGIN IMMEDIATE") == Y_OK;
    sqlite3_busy_timeout(fDb, 20000);
    if (locked) {
        fDepth = 1;
        while (struct dirent* e = readdir(dir)) {
            char* end = nullptr;
            errno = 0;
            long long spill = strtoll(e->d_name, &end, 10);
            if (e->d_name[0] == '.' || errno != 0 || end == e->d_name || (strcmp(end, "-0") != 0 && strcmp(end, "-1") != 0))
                continue;
            fGoneSpills.push_back((int64)spill);
        }
        exec("COMMIT");
        fDepth = 0;
        drop_gone_spills();
    }
    closedir(dir);
}

void VolumeStore::spill_gone(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* store = static_cast<VolumeStore*>(sqlite3_user_data(context));
    store->fGoneSpills.push_back(sqlite3_value_int64(argv[0]));
    sqlite3_result_null(context);
}

std::string VolumeStore::spill_path(int64 spill, int slot) const
{
    return fSpillDir + "/" + std::to_string(spill) + "-" + std::to_string(slot);
}

int VolumeStore::slot_fd(int64 spill, int slot, bool write, bool create)
{
    // A spill's files keep their inode while a row names it (they are
    // unlinked only once none does, and a spill id is never used again):
    // a cached descriptor of the value's slot is the file itself.
    SlotFile* hit = nullptr;
    for (SlotFile& f : fSlotFiles)
        if (f.spill == spill && f.slot == slot)
            hit = &f;
    if (hit != nullptr && (!write || hit->writable) && (++fSlotClock % 64) != 0) {
        hit->used = fSlotClock;
        return hit->fd;
    }
    // Now and then, and before opening: files unlinked meanwhile are
    // closed (those of values that went in another process, or a file of
    // this value removed by hand). The other slot of this value stays, its
    // caller may hold its lock.
    for (size_t i = fSlotFiles.size(); i-- > 0;) {
        SlotFile& f = fSlotFiles[i];
        struct stat st;
        const bool linked = fstat(f.fd, &st) == 0 && st.st_nlink > 0;
        if (f.spill == spill && f.slot == slot) {
            if (linked && (!write || f.writable)) {
                f.used = ++fSlotClock;
                return f.fd;
            }
        } else if (linked || f.spill == spill) {
            continue;
        }
        ::close(f.fd);
        fSlotFiles.erase(fSlotFiles.begin() + (ptrdiff_t)i);
    }
    const std::string path = spill_path(spill, slot);
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT && create) {
        if (mkdir(fSpillDir.c_str(), 0700) != 0 && errno != EEXIST)
            return -errno;
        fd = ::open(path.c_str(), flags, 0600);
    }
    bool writable = fd >= 0;
    if (fd < 0 && !write && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -errno;
    if (fSlotFiles.size() >= kSlotFilesKept) {
        // The least recently used; never the other slot of this value,
        // used just before.
        auto oldest = std::min_element(fSlotFiles.begin(), fSlotFiles.end(),
            [](const SlotFile& a, const SlotFile& b) { return a.used < b.used; });
        ::close(oldest->fd);
        fSlotFiles.erase(oldest);
    }
    fSlotFiles.push_back({spill, slot, fd, writable, ++fSlotClock});
    return fd;
}

void VolumeStore::forget_slot_files(int64 spill)
{
    for (size_t i = fSlotFiles.size(); i-- > 0;) {
        if (fSlotFiles[i].spill == spill) {
            ::close(fSlotFiles[i].fd);
            fSlotFiles.erase(fSlotFiles.begin() + (ptrdiff_t)i);
        }
    }
}

void VolumeStore::forget_all_slot_files()
{
    for (SlotFile& f : fSlotFiles)
        ::close(f.fd);
    fSlotFiles.clear();
}

status_t VolumeStore::read_heads(int64 spill, SpillHeader* heads, int* fds)
{
    for (int slot = 0; slot < 2; slot++) {
        heads[slot] = SpillHeader{};
        fds[slot] = slot_fd(spill, slot, false, false);
        if (fds[slot] == -ENOENT) {
            fds[slot] = -1;
            continue;
        }
        if (fds[slot] < 0)
            return status_from_errno(-fds[slot]);
        if (pread(fds[slot], &heads[slot], sizeof heads[slot], 0) != (ssize_t)sizeof heads[slot]
            || heads[slot].magic != kSpillMagic)
            heads[slot] = SpillHeader{};
    }
    return Y_OK;
}

int VolumeStore::slot_in_force(int64 gen, int64 length, const SpillHeader* heads)
{
    int best = -1;
    for (int slot = 0; slot < 2; slot++) {
        const SpillHeader& h = heads[slot];
        if (h.magic != kSpillMagic || h.length != length)
            continue;
        if (h.gen != gen && !(h.gen > gen && (h.flags & kSlotCommitted) != 0))
            continue;
        if (best < 0 || h.gen > heads[best].gen)
            best = slot;
    }
    return best;
}

status_t VolumeStore::write_spill(int64 spill, int slot, int64 gen, bool committed, const void* data,
    size_t size)
{
    int fd = slot_fd(spill, slot, true, true);
    if (fd < 0)
        return status_from_errno(-fd);
    // Readers of this slot (in any process) wait until it is whole again.
    if (flock(fd, LOCK_EX) != 0)
        return status_from_errno(errno);
    status_t status = Y_OK;
    const char* p = (const char*)data;
    size_t done = 0;
    while (status == Y_OK && done < size) {
        ssize_t n = pwrite(fd, p + done, size - done, (off_t)(sizeof(SpillHeader) + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            status = n < 0 ? status_from_errno(errno) : Y_IO_ERROR;
        else
            done += (size_t)n;
    }
    // The header last: until it lands the slot holds no value of its own.
    SpillHeader header = {kSpillMagic, committed ? kSlotCommitted : 0, gen, (int64)size, 0};
    if (status == Y_OK && pwrite(fd, &header, sizeof header, 0) != (ssize_t)sizeof header)
        status = errno != 0 ? status_from_errno(errno) : Y_IO_ERROR;
    struct stat st;
    const off_t total = (off_t)(sizeof header + size);
    if (status == Y_OK && fstat(fd, &st) == 0 && st.st_size > total && ftruncate(fd, total) != 0)
        status = status_from_errno(errno);
    flock(fd, LOCK_UN);
    return status;
}

ssize_t VolumeStore::read_spill(int64 spill, int64 gen, int64 length, off_t offset, void* buffer,
    size_t size)
{
    // Both headers without locks (one being rewritten may read torn), then
    // the chosen slot's again under its shared lock, which keeps writers
    // out of it while it is read: unchanged, it holds the value in force.
    SpillHeader heads[2];
    int fds[2];
    status_t status = read_heads(spill, heads, fds);
    if (status != Y_OK)
        return status;
    const int slot = slot_in_force(gen, length, heads);
    if (slot < 0)
        return kSpillMoved;
    const int fd = fds[slot];
    if (flock(fd, LOCK_SH) != 0)
        return status_from_errno(errno);
    SpillHeader again;
    ssize_t result = 0;
    if (pread(fd, &again, sizeof again, 0) != (ssize_t)sizeof again || memcmp(&again, &heads[slot], sizeof again) != 0)
        result = kSpillMoved;
    size_t done = 0;
    char* p = (char*)buffer;
    while (result == 0 && done < size) {
        ssize_t n = pread(fd, p + done, size - done, (off_t)sizeof(SpillHeader) + offset + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            result = Y_IO_ERROR;
        else
            done += (size_t)n;
    }
    flock(fd, LOCK_UN);
    return result == 0 ? (ssize_t)done : result;
}

void VolumeStore::drop_gone_spills()
{
    if (fGoneSpills.empty() || fDepth != 0)
        return;
    std::vector<int64> gone;
    gone.swap(fGoneSpills);
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    // A rolled-back change still names its spill: only those that no row
    // names lose their files.
    sqlite3_stmt* s = prepare("SELECT 1 FROM attrs WHERE spill = ?1");
    for (int64 spill : gone) {
        if (s == nullptr)
            break;
        sqlite3_bind_int64(s, 1, spill);
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            continue;
        forget_slot_files(spill);
        for (int slot = 0; slot < 2; slot++)
            unlink(spill_path(spill, slot).c_str());
    }
}

bool VolumeStore::reopen_if_forked()
{
    if (fPid == current_pid()) {
        if (fGroupOpen && fGroupThread != std::this_thread::get_id())
            close_group();
        return true;
    }
    // A group of the parent is the parent's to commit.
    for (auto& stamp : fGroupStamps)
        ::close(stamp.first);
    fGroupStamps.clear();
    fGroupOpen = false;
    // A connection must not be used across fork: drop the parent's handles
    // without closing them (closing would touch the parent's locks).
    fStatements.clear();
    fDb = nullptr;
    fDepth = 0;
    fPid = current_pid();
    // The parent's slot files share its flocks: the child opens its own.
    forget_all_slot_files();
    // The parent's watches share one queue with it: the child keeps its own.
    stop_tracking();
    fStatus = open();
    return fStatus == Y_OK;
}

status_t VolumeStore::BeginGroup()
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    if (fGroupOpen)
        return Y_OK;
    if (fDepth != 0)
        return Y_NOT_ALLOWED;
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    fGroupOpen = true;
    fGroupThread = std::this_thread::get_id();
    return Y_OK;
}

status_t VolumeStore::EndGroup()
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (fPid != current_pid())
        return Y_NO_INIT;
    if (fGroupOpen && fGroupThread == std::this_thread::get_id())
        close_group();
    status_t status = fGroupStatus;
    fGroupStatus = Y_OK;
    return status;
}

// Commits the open group (fLock held) and sends the stamps it kept.
status_t VolumeStore::close_group()
{
    fGroupOpen = false;
    status_t status = fDepth == 1 ? commit() : Y_IO_ERROR;
    if (status != Y_OK && fGroupStatus == Y_OK)
        fGroupStatus = status;
    for (auto& stamp : fGroupStamps) {
        write_attr_stamp(stamp.first, stamp.second);
        ::close(stamp.first);
    }
    fGroupStamps.clear();
    return status;
}

bool VolumeStore::DeferStamp(int fd, const std::string& names)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fGroupOpen || fPid != current_pid() || fGroupThread != std::this_thread::get_id())
        return false;
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    fGroupStamps.emplace_back(copy, names);
    return true;
}

status_t VolumeStore::exec(const char* sql)
{
    char* error = nullptr;
    int rc = sqlite3_exec(fDb, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc == SQLITE_OK)
        return Y_OK;
    if ((rc & 0xff) == SQLITE_FULL)
        return Y_DEVICE_FULL;
    if ((rc & 0xff) == SQLITE_BUSY)
        return Y_BUSY;
    return Y_IO_ERROR;
}

sqlite3_stmt* VolumeStore::prepare(const char* sql)
{
    for (auto& s : fStatements) {
        if (s.first == sql) {
            sqlite3_reset(s.second);
            sqlite3_clear_bindings(s.second);
            return s.second;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(fDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        return nullptr;
    fStatements.emplace_back(sql, stmt);
    return stmt;
}

// Runs one prepared statement that answers no rows (a transaction's own
// statements, parsed once).
status_t VolumeStore::step_once(const char* sql)
{
    sqlite3_stmt* s = prepare(sql);
    if (s == nullptr)
        return exec(sql);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return Y_OK;
    if ((rc & 0xff) == SQLITE_FULL)
        return Y_DEVICE_FULL;
    if ((rc & 0xff) == SQLITE_BUSY)
        return Y_BUSY;
    return Y_IO_ERROR;
}

// Transactions nest: the outer one is real, inner ones are savepoints.
status_t VolumeStore::begin(bool write)
{
    status_t status = fDepth == 0 ? step_once(write ? "BEGIN IMMEDIATE" : "BEGIN") : step_once("SAVEPOINT inner");
    if (status == Y_OK)
        fDepth++;
    return status;
}

status_t VolumeStore::commit()
{
    if (fDepth > 1) {
        fDepth--;
        return step_once("RELEASE inner");
    }
    status_t status = step_once("COMMIT");
    if (status != Y_OK) {
        rollback();
        return status;
    }
    fDepth = 0;
    drop_gone_spills();
    return Y_OK;
}

void VolumeStore::rollback()
{
    if (fDepth > 1) {
        sqlite3_exec(fDb, "ROLLBACK TO inner; RELEASE inner", nullptr, nullptr, nullptr);
        fDepth--;
        return;
    }
    sqlite3_exec(fDb, "ROLLBACK", nullptr, nullptr, nullptr);
    fDepth = 0;
    drop_gone_spills();
}

sqlite3_stmt* VolumeStore::prepare_for_node(const char* sql, const NodeKey& key)
{
    sqlite3_stmt* s = prepare(sql);
    if (s == nullptr)
        return nullptr;
    sqlite3_bind_int64(s, 1, (int64)key.ino);
    sqlite3_bind_int64(s, 2, key.birth);
    return s;
}

int VolumeStore::run_for_id(const char* sql, int64 id)
{
    sqlite3_stmt* s = prepare(sql);
    sqlite3_bind_int64(s, 1, id);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc;
}

int64 VolumeStore::node_id(const NodeKey& key, bool create)
{
    sqlite3_stmt* s = prepare("SELECT id, birth FROM nodes WHERE ino = ?1");
    if (s == nullptr)
        return -1;
    sqlite3_bind_int64(s, 1, (int64)key.ino);
    if (sqlite3_step(s) == SQLITE_ROW) {
        int64 id = sqlite3_column_int64(s, 0);
        int64 birth = sqlite3_column_int64(s, 1);
        sqlite3_reset(s);
        if (birth == key.birth)
            return id;
        if (!create)
            return 0;
        // The inode was reused by a new node: the old one's attributes go.
        run_for_id("DELETE FROM attrs WHERE node = ?1", id);
        sqlite3_stmt* u = prepare(
            "UPDATE nodes SET birth = ?2, parent = NULL, name = NULL, dirstamp = 0, isdir = ?3 WHERE id = ?1");
        sqlite3_bind_int64(u, 1, id);
        sqlite3_bind_int64(u, 2, key.birth);
        sqlite3_bind_int(u, 3, key.isDir ? 1 : 0);
        int rc = sqlite3_step(u);
        sqlite3_reset(u);
        return rc == SQLITE_DONE ? id : -1;
    }
    sqlite3_reset(s);
    if (!create)
        return 0;
    sqlite3_stmt* i = prepare_for_node("INSERT INTO nodes(ino, birth, isdir) VALUES(?1, ?2, ?3)", key);
    if (i == nullptr)
        return -1;
    sqlite3_bind_int(i, 3, key.isDir ? 1 : 0);
    int rc = sqlite3_step(i);
    sqlite3_reset(i);
    return rc == SQLITE_DONE ? sqlite3_last_insert_rowid(fDb) : -1;
}

ssize_t VolumeStore::WriteAttr(const NodeKey& key, const char* name, type_code type, off_t offset,
    const void* buffer, size_t size)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    if (offset < 0 || (size > 0 && buffer == nullptr))
        return Y_BAD_VALUE;
    // A write far past the end would first grow the value in memory: the
    // size is refused before anything is read or allocated.
    if ((uint64)offset + size > (uint64)YNode::kMaxAttributeSize)
        return Y_EFBIG;
    int64 id = 0;
    status_t status = begin_node_write(key, &id);
    if (status != Y_OK)
        return status;
    bool committed = false;
    status = write_attr_locked(id, name, type, offset, buffer, size, false, fDepth == 1, &committed);
    if (status != Y_OK) {
        rollback();
        return status;
    }
    status = commit();
    // A value its slot committed is in force whatever the empty commit says.
    return status == Y_OK || committed ? (ssize_t)size : status;
}

status_t VolumeStore::WriteAttrs(const NodeKey& key, const attr_value* attrs, size_t count)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    for (size_t i = 0; i < count; i++) {
        if (attrs[i].size > 0 && attrs[i].data == nullptr)
            return Y_BAD_VALUE;
        if ((uint64)attrs[i].size > (uint64)YNode::kMaxAttributeSize)
            return Y_EFBIG;
    }
    int64 id = 0;
    status_t status = begin_node_write(key, &id);
    if (status != Y_OK)
        return status;
    for (size_t i = 0; i < count; i++) {
        status = write_attr_locked(id, attrs[i].name, attrs[i].type, 0, attrs[i].data, attrs[i].size, true);
        if (status != Y_OK) {
            rollback();
            return status;
        }
    }
    return commit();
}

// Opens a write transaction and finds (or makes) the row of `key`'s node.
// Caller holds fLock; on failure nothing stays open.
status_t VolumeStore::begin_node_write(const NodeKey& key, int64* id)
{
    if (key.birth < 0)
        return Y_NOT_ALLOWED;
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    *id = node_id(key, true);
    if (*id <= 0) {
        rollback();
        return Y_IO_ERROR;
    }
    return Y_OK;
}

// One attribute of the node row `id`; whole replaces the old value instead of
// writing into it. Caller holds fLock inside a write transaction.
status_t VolumeStore::write_attr_locked(int64 id, const char* name, type_code type, off_t offset,
    const void* buffer, size_t size, bool whole, bool alone, bool* committed)
{
    if (committed != nullptr)
        *committed = false;
    // Splice into the old value when the write does not cover it whole
    // (never for a whole write). The old value is read only when part of it
    // stays: its length alone does not load a large value's pages.
    std::string value;
    sqlite3_stmt* s = prepare("SELECT coalesce(spillsize, length(value)), CASE WHEN ?3 AND spill IS NULL THEN value END,"
                              " id, spill, spillgen, type, num, str FROM attrs WHERE node = ?1 AND name = ?2");
    if (s == nullptr)
        return Y_IO_ERROR;
    int64 row = 0;
    int64 spill = 0;
    int64 spillGen = 0;
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_text(s, 2, name, -1, SQLITE_STATIC);
    bool exists = false;
    size_t oldSize = 0;
    // The query columns as they are: (type, kind of num, num, str, has str).
    int64 oldType = 0;
    int oldNumKind = SQLITE_NULL;
    int64 oldInt = 0;
    double oldReal = 0;
    bool oldHasStr = false;
    std::string oldStr;
    for (int pass = 0; pass < 2; pass++) {
        sqlite3_bind_int(s, 3, pass);
        if (sqlite3_step(s) == SQLITE_ROW) {
            exists = true;
            oldSize = (size_t)sqlite3_column_int64(s, 0);
            row = sqlite3_column_int64(s, 2);
            oldType = sqlite3_column_int64(s, 5);
            oldNumKind = sqlite3_column_type(s, 6);
            oldInt = sqlite3_column_int64(s, 6);
            oldReal = sqlite3_column_double(s, 6);
            oldHasStr = sqlite3_column_type(s, 7) == SQLITE_TEXT;
            if (oldHasStr)
                oldStr.assign((const char*)sqlite3_column_text(s, 7), (size_t)sqlite3_column_bytes(s, 7));
            if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
                spill = sqlite3_column_int64(s, 3);
                spillGen = sqlite3_column_int64(s, 4);
            }
            if (pass == 1 && spill != 0) {
                // This transaction holds the write lock: the slot in force
                // cannot move under it.
                value.resize(oldSize);
                if (read_spill(spill, spillGen, (int64)oldSize, 0, value.data(), oldSize) != (ssize_t)oldSize) {
                    sqlite3_reset(s);
                    return Y_IO_ERROR;
                }
            } else if (pass == 1) {
                const char* old = (const char*)sqlite3_column_blob(s, 1);
                value.assign(old != nullptr ? old : "", old != nullptr ? oldSize : 0);
            }
        }
        sqlite3_reset(s);
        if (!exists || whole || !(offset > 0 || size < oldSize))
            break;
    }
    const void* data = buffer;
    size_t dataSize = size;
    if (!whole && (offset > 0 || (exists && size < oldSize))) {
        if (value.size() < (size_t)offset + size)
            value.resize((size_t)offset + size, '\0');
        if (size > 0)
            memcpy(&value[(size_t)offset], buffer, size);
        data = value.data();
        dataSize = value.size();
    }
    const bool spilled = dataSize > kSpillThreshold;
    bool hasNum, isReal, hasStr;
    int64 inum = 0;
    double rnum = 0;
    std::string str;
    query_columns(type, data, dataSize, &hasNum, &isReal, &inum, &rnum, &hasStr, &str);
    const bool sameColumns = exists && oldType == (int64)type
        && (!hasNum ? oldNumKind == SQLITE_NULL
                    : isReal ? oldNumKind == SQLITE_FLOAT && oldReal == rnum
                             : oldNumKind == SQLITE_INTEGER && oldInt == inum)
        && oldHasStr == hasStr && (!hasStr || oldStr == str);
    // A large value goes to the slot not in force (this transaction holds
    // the write lock: no other writer moves it), with a generation above
    // both slots'. The row names it below, unless the row would stay as it
    // is: then the slot's header commits it.
    int64 newSpill = 0;
    int64 newGen = 0;
    if (spilled) {
        int newSlot = 0;
        int inForce = -1;
        newSpill = spill != 0 ? spill : new_spill_id();
        newGen = 1;
        if (spill != 0) {
            SpillHeader heads[2];
            int fds[2];
            status_t status = read_heads(spill, heads, fds);
            if (status != Y_OK)
                return status;
            inForce = slot_in_force(spillGen, (int64)oldSize, heads);
            newSlot = inForce == 0 ? 1 : 0;
            newGen = std::max({spillGen, heads[0].gen, heads[1].gen}) + 1;
        } else {
            fGoneSpills.push_back(newSpill);   // its files go if the row never lands
        }
        const bool rowStays = alone && inForce >= 0 && dataSize == oldSize && sameColumns;
        status_t status = write_spill(newSpill, newSlot, newGen, rowStays, data, dataSize);
        if (status != Y_OK || rowStays) {
            if (status == Y_OK && committed != nullptr)
                *committed = true;
            return status;
        }
    }
    auto bind = [&](sqlite3_stmt* w) {
        sqlite3_bind_int64(w, 1, id);
        sqlite3_bind_text(w, 2, name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(w, 3, (int64)type);
        if (spilled)
            sqlite3_bind_blob(w, 4, "", 0, SQLITE_STATIC);
        else
            sqlite3_bind_blob64(w, 4, dataSize > 0 ? data : "", dataSize, SQLITE_STATIC);
        if (hasNum && isReal)
            sqlite3_bind_double(w, 5, rnum);
        else if (hasNum)
            sqlite3_bind_int64(w, 5, inum);
        else
            sqlite3_bind_null(w, 5);
        if (hasStr)
            sqlite3_bind_text(w, 6, str.data(), (int)str.size(), SQLITE_STATIC);
        else
            sqlite3_bind_null(w, 6);
        sqlite3_bind_int64(w, 7, row);
        if (spilled) {
            sqlite3_bind_int64(w, 8, newSpill);
            sqlite3_bind_int64(w, 9, newGen);
            sqlite3_bind_int64(w, 10, (int64)dataSize);
        } else {
            sqlite3_bind_null(w, 8);
            sqlite3_bind_null(w, 9);
            sqlite3_bind_null(w, 10);
        }
    };
    // An existing row is updated by its id (an upsert would build the
    // record twice, copying the value each time), and its query columns only
    // when they change: setting an indexed column rewrites its index entries
    // even to the same value.
    const bool inline_ = !spilled && spill == 0;   // in the row before and after
    const char* statements[2] = {inline_
            ? "INSERT INTO attrs(node, name, type, value, num, str) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
            : "INSERT INTO attrs(node, name, type, value, num, str, spill, spillgen, spillsize)"
              " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?8, ?9, ?10)",
        nullptr};
    if (exists) {
        statements[0] = inline_ ? "UPDATE attrs SET value = ?4 WHERE id = ?7"
                                : "UPDATE attrs SET value = ?4, spill = ?8, spillgen = ?9, spillsize = ?10 WHERE id = ?7";
        statements[1] = sameColumns ? nullptr
                                    : "UPDATE attrs SET type = ?3, num = ?5, str = ?6 WHERE id = ?7"
                                      " AND (type IS NOT ?3 OR num IS NOT ?5 OR str IS NOT ?6)";
    }
    for (const char* sql : statements) {
        if (sql == nullptr)
            break;
        sqlite3_stmt* w = prepare(sql);
        if (w == nullptr)
            return Y_IO_ERROR;
        bind(w);
        int rc = sqlite3_step(w);
        sqlite3_reset(w);
        if (rc != SQLITE_DONE)
            return (rc & 0xff) == SQLITE_FULL ? Y_DEVICE_FULL : Y_IO_ERROR;
    }
    return Y_OK;
}

ssize_t VolumeStore::ReadAttr(const NodeKey& key, const char* name, off_t offset, void* buffer,
    size_t size)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    if (offset < 0 || (size > 0 && buffer == nullptr))
        return Y_BAD_VALUE;
    for (int attempt = 0; fDepth == 0 && attempt < kSpillTries; attempt++) {
        // A small value comes whole with one statement, which reads one
        // snapshot by itself; a spilled one from the slot the row names; a
        // large one kept in the database is read piece by piece inside a
        // transaction below.
        sqlite3_stmt* q = prepare_for_node(
            "SELECT coalesce(a.spillsize, length(a.value)),"
            " CASE WHEN a.spill IS NULL AND length(a.value) <= ?4 THEN a.value END, a.spill, a.spillgen"
            " FROM attrs a JOIN nodes n ON n.id = a.node WHERE n.ino = ?1 AND n.birth = ?2 AND a.name = ?3",
            key);
        if (q == nullptr)
            return Y_IO_ERROR;
        sqlite3_bind_text(q, 3, name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(q, 4, (int64)kBlobReadThreshold);
        int rc = sqlite3_step(q);
        if (rc != SQLITE_ROW) {
            sqlite3_reset(q);
            return rc == SQLITE_DONE ? Y_ENTRY_NOT_FOUND : Y_IO_ERROR;
        }
        int64 length = sqlite3_column_int64(q, 0);
        if (sqlite3_column_type(q, 2) != SQLITE_NULL) {
            const int64 spill = sqlite3_column_int64(q, 2);
            const int64 gen = sqlite3_column_int64(q, 3);
            sqlite3_reset(q);
            if (offset >= length || size == 0)
                return 0;
            ssize_t n = read_spill(spill, gen, length, offset, buffer, std::min<int64>(size, length - offset));
            if (n != kSpillMoved)
                return n;
            continue;   // a later write reused the slot: read the row again
        }
        if (length <= (int64)kBlobReadThreshold) {
            ssize_t result = 0;
            if (offset < length && size > 0) {
                size_t n = std::min<int64>(size, length - offset);
                memcpy(buffer, (const char*)sqlite3_column_blob(q, 1) + offset, n);
                result = (ssize_t)n;
            }
            sqlite3_reset(q);
            return result;
        }
        sqlite3_reset(q);
        break;
    }
    status_t status = begin(false);
    if (status != Y_OK)
        return status;
    int64 id = node_id(key, false);
    if (id <= 0) {
        rollback();
        return id < 0 ? Y_IO_ERROR : Y_ENTRY_NOT_FOUND;
    }
    sqlite3_stmt* s = prepare("SELECT id, coalesce(spillsize, length(value)), spill, spillgen FROM attrs"
                              " WHERE node = ?1 AND name = ?2");
    sqlite3_bind_int64(s, 1, id);
    sqlite3_bind_text(s, 2, name, -1, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_reset(s);
        rollback();
        return Y_ENTRY_NOT_FOUND;
    }
    int64 row = sqlite3_column_int64(s, 0);
    int64 length = sqlite3_column_int64(s, 1);
    const bool spilled = sqlite3_column_type(s, 2) != SQLITE_NULL;
    const int64 spill = sqlite3_column_int64(s, 2);
    const int64 gen = sqlite3_column_int64(s, 3);
    sqlite3_reset(s);
    ssize_t result = 0;
    if (offset < length && size > 0) {
        size_t n = std::min<int64>(size, length - offset);
        if (spilled) {
            // Inside a write transaction (or a reader's retries spent): the
            // slot in force, once.
            result = read_spill(spill, gen, length, offset, buffer, n);
            if (result == kSpillMoved)
                result = Y_IO_ERROR;
        } else if (length <= (int64)kBlobReadThreshold) {
            sqlite3_stmt* v = prepare("SELECT value FROM attrs WHERE id = ?1");
            sqlite3_bind_int64(v, 1, row);
            if (sqlite3_step(v) == SQLITE_ROW) {
                memcpy(buffer, (const char*)sqlite3_column_blob(v, 0) + offset, n);
                result = (ssize_t)n;
            } else {
                result = Y_IO_ERROR;
            }
            sqlite3_reset(v);
        } else {
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(fDb, "main", "attrs", "value", row, 0, &blob) == SQLITE_OK
                && sqlite3_blob_read(blob, buffer, (int)n, (int)offset) == SQLITE_OK)
                result = (ssize_t)n;
            else
                result = Y_IO_ERROR;
            sqlite3_blob_close(blob);
        }
    }
    commit();
    return result;
}

status_t VolumeStore::StatAttr(const NodeKey& key, const char* name, attr_info* info)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    sqlite3_stmt* s = prepare_for_node(
        "SELECT a.type, coalesce(a.spillsize, length(a.value)) FROM attrs a JOIN nodes n ON n.id = a.node"
        " WHERE n.ino = ?1 AND n.birth = ?2 AND a.name = ?3", key);
    if (s == nullptr)
        return Y_IO_ERROR;
    sqlite3_bind_text(s, 3, name, -1, SQLITE_STATIC);
    status_t status = Y_ENTRY_NOT_FOUND;
    if (sqlite3_step(s) == SQLITE_ROW) {
        info->type = (uint32)sqlite3_column_int64(s, 0);
        info->size = (off_t)sqlite3_column_int64(s, 1);
        status = Y_OK;
    }
    sqlite3_reset(s);
    return status;
}

status_t VolumeStore::RemoveAttr(const NodeKey& key, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    sqlite3_stmt* s = prepare_for_node(
        "DELETE FROM attrs WHERE name = ?3 AND node = (SELECT id FROM nodes WHERE ino = ?1 AND birth = ?2)", key);
    if (s == nullptr)
        return Y_IO_ERROR;
    sqlite3_bind_text(s, 3, name, -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return Y_IO_ERROR;
    const bool removed = sqlite3_changes(fDb) > 0;
    drop_gone_spills();   // a statement of its own is committed already
    return removed ? Y_OK : Y_ENTRY_NOT_FOUND;
}

status_t VolumeStore::RenameAttr(const NodeKey& key, const char* from, const char* to)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    int64 id = node_id(key, false);
    if (id <= 0) {
        rollback();
        return Y_ENTRY_NOT_FOUND;
    }
    sqlite3_stmt* d = prepare("DELETE FROM attrs WHERE node = ?1 AND name = ?2 AND ?2 != ?3"
                              " AND EXISTS (SELECT 1 FROM attrs WHERE node = ?1 AND name = ?3)");
    sqlite3_bind_int64(d, 1, id);
    sqlite3_bind_text(d, 2, to, -1, SQLITE_STATIC);
    sqlite3_bind_text(d, 3, from, -1, SQLITE_STATIC);
    sqlite3_step(d);
    sqlite3_reset(d);
    sqlite3_stmt* u = prepare("UPDATE attrs SET name = ?3 WHERE node = ?1 AND name = ?2");
    sqlite3_bind_int64(u, 1, id);
    sqlite3_bind_text(u, 2, from, -1, SQLITE_STATIC);
    sqlite3_bind_text(u, 3, to, -1, SQLITE_STATIC);
    int rc = sqlite3_step(u);
    sqlite3_reset(u);
    int changed = sqlite3_changes(fDb);
    if (rc != SQLITE_DONE || changed == 0) {
        rollback();
        return rc != SQLITE_DONE ? Y_IO_ERROR : Y_ENTRY_NOT_FOUND;
    }
    return commit();
}

status_t VolumeStore::ListAttrs(const NodeKey& key, std::vector<std::string>* names)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    names->clear();
    sqlite3_stmt* s = prepare_for_node(
        "SELECT a.name FROM attrs a JOIN nodes n ON n.id = a.node"
        " WHERE n.ino = ?1 AND n.birth = ?2 ORDER BY a.name", key);
    if (s == nullptr)
        return Y_IO_ERROR;
    while (sqlite3_step(s) == SQLITE_ROW)
        names->emplace_back((const char*)sqlite3_column_text(s, 0));
    sqlite3_reset(s);
    return Y_OK;
}

status_t VolumeStore::ReadAllAttrs(const NodeKey& key, std::vector<Attr>* attrs)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    for (int attempt = 0; attempt < kSpillTries; attempt++) {
        attrs->clear();
        sqlite3_stmt* s = prepare_for_node(
            "SELECT a.name, a.type, a.value, a.spill, a.spillgen, a.spillsize FROM attrs a JOIN nodes n"
            " ON n.id = a.node WHERE n.ino = ?1 AND n.birth = ?2 ORDER BY a.name", key);
        if (s == nullptr)
            return Y_IO_ERROR;
        bool moved = false;
        status_t status = Y_OK;
        while (sqlite3_step(s) == SQLITE_ROW) {
            Attr a;
            a.name = (const char*)sqlite3_column_text(s, 0);
            a.type = (type_code)sqlite3_column_int64(s, 1);
            if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
                a.value.resize((size_t)sqlite3_column_int64(s, 5));
                ssize_t n = read_spill(sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4),
                    (int64)a.value.size(), 0, a.value.data(), a.value.size());
                if (n == kSpillMoved && fDepth == 0) {
                    moved = true;
                    break;
                }
                if (n != (ssize_t)a.value.size()) {
                    status = n < 0 && n != kSpillMoved ? (status_t)n : Y_IO_ERROR;
                    break;
                }
            } else {
                const char* v = (const char*)sqlite3_column_blob(s, 2);
                a.value.assign(v != nullptr ? v : "", sqlite3_column_bytes(s, 2));
            }
            attrs->push_back(std::move(a));
        }
        sqlite3_reset(s);
        if (!moved)
            return status;
    }
    return Y_IO_ERROR;
}

status_t VolumeStore::WriteAllAttrs(const NodeKey& key, const std::vector<Attr>& attrs)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    // One outer transaction, so the copy lands whole.
    if (!reopen_if_forked())
        return fStatus;
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    for (const Attr& a : attrs) {
        // A longer old value of the same name must not keep its tail.
        attr_info info;
        if (StatAttr(key, a.name.c_str(), &info) == Y_OK && info.size > (off_t)a.value.size())
            RemoveAttr(key, a.name.c_str());
        ssize_t n = WriteAttr(key, a.name.c_str(), a.type, 0, a.value.data(), a.value.size());
        if (n < 0) {
            rollback();
            return (status_t)n;
        }
    }
    return commit();
}

status_t VolumeStore::ForgetNode(const NodeKey& key)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    sqlite3_stmt* s = prepare("SELECT id FROM nodes WHERE ino = ?1");
    sqlite3_bind_int64(s, 1, (int64)key.ino);
    int64 id = 0;
    if (sqlite3_step(s) == SQLITE_ROW)
        id = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    if (id > 0) {
        run_for_id("DELETE FROM attrs WHERE node = ?1", id);
        run_for_id("DELETE FROM nodes WHERE id = ?1", id);
    }
    return commit();
}

status_t VolumeStore::NoteEntry(ino_t parent, const std::string& name, const NodeKey& key,
    int64 size, int64 mtime)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    // Skip the write when the row already says so (the common case).
    sqlite3_stmt* q = prepare("SELECT birth, parent, name, size, mtime FROM nodes WHERE ino = ?1");
    sqlite3_bind_int64(q, 1, (int64)key.ino);
    if (sqlite3_step(q) == SQLITE_ROW) {
        bool same = sqlite3_column_int64(q, 0) == key.birth
            && sqlite3_column_int64(q, 1) == (int64)parent
            && sqlite3_column_type(q, 2) == SQLITE_TEXT
            && name == (const char*)sqlite3_column_text(q, 2)
            && (size < 0 || sqlite3_column_int64(q, 3) == size)
            && (mtime < 0 || sqlite3_column_int64(q, 4) == mtime);
        sqlite3_reset(q);
        if (same)
            return Y_OK;
    } else {
        sqlite3_reset(q);
    }
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    int64 id = node_id(key, true);
    if (id <= 0) {
        rollback();
        return Y_IO_ERROR;
    }
    // Another row under the same (parent, name) is an older node now replaced.
    sqlite3_stmt* o = prepare("UPDATE nodes SET parent = NULL, name = NULL"
                              " WHERE parent = ?1 AND name = ?2 AND id != ?3");
    sqlite3_bind_int64(o, 1, (int64)parent);
    sqlite3_bind_text(o, 2, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(o, 3, id);
    sqlite3_step(o);
    sqlite3_reset(o);
    sqlite3_stmt* u = prepare("UPDATE nodes SET parent = ?2, name = ?3, isdir = ?4,"
                              " size = CASE WHEN ?5 < 0 THEN size ELSE ?5 END,"
                              " mtime = CASE WHEN ?6 < 0 THEN mtime ELSE ?6 END WHERE id = ?1");
    sqlite3_bind_int64(u, 1, id);
    sqlite3_bind_int64(u, 2, (int64)parent);
    sqlite3_bind_text(u, 3, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(u, 4, key.isDir ? 1 : 0);
    sqlite3_bind_int64(u, 5, size);
    sqlite3_bind_int64(u, 6, mtime);
    int rc = sqlite3_step(u);
    sqlite3_reset(u);
    if (rc != SQLITE_DONE) {
        rollback();
        return Y_IO_ERROR;
    }
    return commit();
}

status_t VolumeStore::LookupEntry(ino_t ino, ino_t* parent, std::string* name, bool* isDir)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    sqlite3_stmt* s = prepare("SELECT parent, name, isdir FROM nodes WHERE ino = ?1");
    if (s == nullptr)
        return Y_IO_ERROR;
    sqlite3_bind_int64(s, 1, (int64)ino);
    status_t status = Y_ENTRY_NOT_FOUND;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL
        && sqlite3_column_type(s, 1) == SQLITE_TEXT) {
        *parent = (ino_t)sqlite3_column_int64(s, 0);
        *name = (const char*)sqlite3_column_text(s, 1);
        if (isDir != nullptr)
            *isDir = sqlite3_column_int(s, 2) != 0;
        status = Y_OK;
    }
    sqlite3_reset(s);
    return status;
}

status_t VolumeStore::ForgetEntry(ino_t parent, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    sqlite3_stmt* s = prepare("UPDATE nodes SET parent = NULL, name = NULL WHERE parent = ?1 AND name = ?2");
    sqlite3_bind_int64(s, 1, (int64)parent);
    sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_reset(s);
    return Y_OK;
}

status_t VolumeStore::PathOfNode(ino_t ino, std::string* hostPath)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    struct stat rootSt;
    if (stat(fInfo.root.c_str(), &rootSt) != 0)
        return Y_ENTRY_NOT_FOUND;
    std::vector<std::string> parts;
    ino_t cur = ino;
    for (int depth = 0; cur != rootSt.st_ino; depth++) {
        if (depth > kMaxScanDepth)
            return Y_ENTRY_NOT_FOUND;
        ino_t parent;
        std::string name;
        if (LookupEntry(cur, &parent, &name, nullptr) != Y_OK)
            return Y_ENTRY_NOT_FOUND;
        parts.push_back(name);
        cur = parent;
    }
    std::string path = fInfo.root;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        path = join_path(path, *it);
    *hostPath = path;
    return Y_OK;
}

status_t VolumeStore::CreateIndex(const char* name, type_code type, uint32 flags)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    if (strcmp(name, "name") == 0 || strcmp(name, "size") == 0 || strcmp(name, "last_modified") == 0)
        return Y_FILE_EXISTS;
    sqlite3_stmt* s = prepare("INSERT INTO indexes(name, type, flags) VALUES(?1, ?2, ?3)");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, (int64)type);
    sqlite3_bind_int64(s, 3, (int64)flags);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc == SQLITE_DONE)
        return Y_OK;
    return (rc & 0xff) == SQLITE_CONSTRAINT ? Y_FILE_EXISTS : Y_IO_ERROR;
}

status_t VolumeStore::RemoveIndex(const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    if (strcmp(name, "name") == 0 || strcmp(name, "size") == 0 || strcmp(name, "last_modified") == 0)
        return Y_NOT_ALLOWED;
    sqlite3_stmt* s = prepare("DELETE FROM indexes WHERE name = ?1");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_reset(s);
    return sqlite3_changes(fDb) > 0 ? Y_OK : Y_ENTRY_NOT_FOUND;
}

status_t VolumeStore::StatIndex(const char* name, type_code* type, uint32* flags, int64* entries)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    struct Builtin {
        const char* name;
        type_code type;
    } builtins[] = {{"name", 'CSTR'}, {"size", 'LLNG'}, {"last_modified", 'LLNG'}};
    for (const Builtin& b : builtins) {
        if (strcmp(name, b.name) == 0) {
            *type = b.type;
            *flags = 0;
            if (entries != nullptr) {
                sqlite3_stmt* c = prepare("SELECT count(*) FROM nodes WHERE name IS NOT NULL");
                *entries = sqlite3_step(c) == SQLITE_ROW ? sqlite3_column_int64(c, 0) : 0;
                sqlite3_reset(c);
            }
            return Y_OK;
        }
    }
    sqlite3_stmt* s = prepare("SELECT type, flags FROM indexes WHERE name = ?1");
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    status_t status = Y_ENTRY_NOT_FOUND;
    if (sqlite3_step(s) == SQLITE_ROW) {
        *type = (type_code)sqlite3_column_int64(s, 0);
        *flags = (uint32)sqlite3_column_int64(s, 1);
        status = Y_OK;
    }
    sqlite3_reset(s);
    if (status == Y_OK && entries != nullptr) {
        sqlite3_stmt* c = prepare("SELECT count(*) FROM attrs WHERE name = ?1");
        sqlite3_bind_text(c, 1, name, -1, SQLITE_STATIC);
        *entries = sqlite3_step(c) == SQLITE_ROW ? sqlite3_column_int64(c, 0) : 0;
        sqlite3_reset(c);
    }
    return status;
}

status_t VolumeStore::ListIndexes(std::vector<std::string>* names)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    names->assign({"name", "size", "last_modified"});
    sqlite3_stmt* s = prepare("SELECT name FROM indexes ORDER BY name");
    while (sqlite3_step(s) == SQLITE_ROW)
        names->emplace_back((const char*)sqlite3_column_text(s, 0));
    sqlite3_reset(s);
    return Y_OK;
}

namespace {

// The status and key of entry `name` of the open folder dirFd (at
// hostPath); false when it cannot be read.
bool entry_key(int dirFd, const std::string& hostPath, const char* name, struct statx* st, NodeKey* key)
{
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, st)
        != 0)
        return false;
    key->ino = st->stx_ino;
    key->isDir = S_ISDIR(st->stx_mode);
    key->birth = (st->stx_mask & STATX_BTIME) && time_ns(st->stx_btime) != 0 ? time_ns(st->stx_btime) : 0;
    if (key->birth == 0)
        node_key_for_path(join_path(hostPath, name), key, false);
    return true;
}

} // namespace

status_t VolumeStore::LocateNodes(const std::string& where, const std::vector<std::string>& textArgs,
    std::vector<Located>* found)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    found->clear();
    std::map<ino_t, int64> wanted;   // inode -> birth
    status_t status = Select("SELECT n.ino, n.birth FROM nodes n WHERE " + where, textArgs, [&](sqlite3_stmt* s) {
        wanted.emplace((ino_t)sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
        return true;
    });
    if (status != Y_OK || wanted.empty())
        return status;
    struct statx rst;
    if (statx(AT_FDCWD, fInfo.root.c_str(), 0, STATX_INO, &rst) != 0)
        return status_from_errno(errno);
    status = begin(true);
    if (status != Y_OK)
        return status;
    locate_in(fInfo.root, (ino_t)rst.stx_ino, 0, &wanted, found);
    return commit();
}

// Reads one folder for the nodes still wanted, then its sub-folders, until
// every one is found. Every folder read is noted (refs to its entries
// resolve through it) without its stamp: the entry index reads it whole
// when it next refreshes.
void VolumeStore::locate_in(const std::string& hostPath, ino_t ino, int depth, std::map<ino_t, int64>* wanted,
    std::vector<Located>* found)
{
    if (depth > kMaxScanDepth || wanted->empty())
        return;
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct statx dst;
    DIR* dir = nullptr;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO, &dst) != 0 || dst.stx_ino != ino
        || (dir = fdopendir(fd)) == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::pair<std::string, ino_t>> subfolders;
    const bool listingNumbers = listing_numbers_are_nodes(dirfd(dir));
    while (struct dirent* de = readdir(dir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        // Only folders and the nodes wanted are looked at (by their own
        // numbers, where the listing does not give them).
        if (de->d_type != DT_DIR && de->d_type != DT_UNKNOWN && listingNumbers && wanted->count(de->d_ino) == 0)
            continue;
        struct statx st;
        NodeKey key;
        if (!entry_key(dirfd(dir), hostPath, de->d_name, &st, &key))
            continue;
        auto w = wanted->find(key.ino);
        const bool match = w != wanted->end() && w->second == key.birth;
        if ((match || key.isDir) && key.birth >= 0)
            NoteEntry(ino, de->d_name, key, (int64)st.stx_size, (int64)st.stx_mtime.tv_sec);
        if (match) {
            found->push_back({key.ino, ino, de->d_name});
            wanted->erase(w);
        }
        if (key.isDir)
            subfolders.emplace_back(de->d_name, key.ino);
    }
    closedir(dir);
    for (auto& sub : subfolders)
        locate_in(join_path(hostPath, sub.first), sub.second, depth + 1, wanted, found);
}

// Reads one folder and makes the index agree with it; new sub-folders are
// read as well. Caller holds fLock inside a write transaction.
status_t VolumeStore::scan_folder(const std::string& hostPath, ino_t ino, int depth)
{
    if (depth > kMaxScanDepth)
        return Y_OK;
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return status_from_errno(errno);
    struct statx dst;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MTIME | STATX_INO, &dst) != 0 || dst.stx_ino != ino) {
        ::close(fd);
        return Y_ENTRY_NOT_FOUND;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return Y_IO_ERROR;
    }
    // What the index holds for this folder now.
    struct Known {
        int64 ino, birth, size, mtime;
        bool isDir;
    };
    std::map<std::string, Known> known;
    sqlite3_stmt* k = prepare("SELECT name, ino, birth, size, mtime, isdir FROM nodes WHERE parent = ?1");
    sqlite3_bind_int64(k, 1, (int64)ino);
    while (sqlite3_step(k) == SQLITE_ROW)
        known[(const char*)sqlite3_column_text(k, 0)] = {sqlite3_column_int64(k, 1), sqlite3_column_int64(k, 2),
            sqlite3_column_type(k, 3) == SQLITE_NULL ? -1 : sqlite3_column_int64(k, 3),
            sqlite3_column_type(k, 4) == SQLITE_NULL ? -1 : sqlite3_column_int64(k, 4),
            sqlite3_column_int(k, 5) != 0};
    sqlite3_reset(k);

    std::vector<std::pair<std::string, ino_t>> subfolders;
    while (struct dirent* de = readdir(dir)) {
        if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0)
            continue;
        auto it = known.find(de->d_name);
        bool same = it != known.end() && (uint64)it->second.ino == de->d_ino;
        struct statx st;
        NodeKey key;
        if (!entry_key(dirfd(dir), hostPath, de->d_name, &st, &key)) {
            if (it != known.end())
                known.erase(it);
            continue;
        }
        bool isDir = S_ISDIR(st.stx_mode);
        const int64 size = (int64)st.stx_size;
        const int64 mtime = (int64)st.stx_mtime.tv_sec;
        bool noted = false;
        if (it != known.end()) {
            // The row says so already (the common case of a folder read again).
            const Known& row = it->second;
            noted = row.ino == (int64)key.ino && row.birth == key.birth && row.size == size && row.mtime == mtime
                && row.isDir == isDir;
            known.erase(it);
        } else if (key.birth >= 0) {
            // No row of this folder has the name: a new entry is one row
            // written (made, or a node with attributes given its place),
            // without the checks NoteEntry makes for a replaced name.
            sqlite3_stmt* w = prepare("INSERT INTO nodes(ino, birth, parent, name, isdir, size, mtime)"
                                      " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(ino) DO UPDATE"
                                      " SET parent = ?3, name = ?4, isdir = ?5, size = ?6, mtime = ?7"
                                      " WHERE birth = ?2");
            if (w != nullptr) {
                sqlite3_bind_int64(w, 1, (int64)key.ino);
                sqlite3_bind_int64(w, 2, key.birth);
                sqlite3_bind_int64(w, 3, (int64)ino);
                sqlite3_bind_text(w, 4, de->d_name, -1, SQLITE_STATIC);
                sqlite3_bind_int(w, 5, isDir ? 1 : 0);
                sqlite3_bind_int64(w, 6, size);
                sqlite3_bind_int64(w, 7, mtime);
                noted = sqlite3_step(w) == SQLITE_DONE && sqlite3_changes(fDb) == 1;
                sqlite3_reset(w);
            }
        }
        if (!noted && key.birth >= 0)
            NoteEntry(ino, de->d_name, key, size, mtime);
        if (isDir && !same)
            subfolders.emplace_back(de->d_name, (ino_t)st.stx_ino);
    }
    closedir(dir);
    // Names that went away: the rows are detached now and dropped at the end
    // of the pass unless the node turned up elsewhere.
    for (auto& gone : known) {
        sqlite3_stmt* d = prepare("UPDATE nodes SET parent = -1 WHERE parent = ?1 AND name = ?2");
        sqlite3_bind_int64(d, 1, (int64)ino);
        sqlite3_bind_text(d, 2, gone.first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(d);
        sqlite3_reset(d);
    }
    sqlite3_stmt* m = prepare("UPDATE nodes SET dirstamp = ?2 WHERE ino = ?1");
    sqlite3_bind_int64(m, 1, (int64)ino);
    sqlite3_bind_int64(m, 2, time_ns(dst.stx_mtime));
    sqlite3_step(m);
    sqlite3_reset(m);
    for (auto& sub : subfolders)
        scan_folder(join_path(hostPath, sub.first), sub.second, depth + 1);
    return Y_OK;
}

bool VolumeStore::start_tracking()
{
    if (fInotify < 0)
        fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fInotify >= 0;
}

void VolumeStore::stop_tracking()
{
    if (fInotify >= 0)
        ::close(fInotify);
    fInotify = -1;
    fTracking = false;
    fWatchedFolders.clear();
    fFolderWatches.clear();
    fFolderPaths.clear();
}

void VolumeStore::watch_folder(const std::string& hostPath, ino_t ino)
{
    if (fInotify < 0 || fFolderWatches.count(ino) != 0)
        return;
    // Watches are the user's to share with every program (node monitors
    // use them too): past this many folders, or when the system has none
    // left, tracking ends and every file is read each time.
    constexpr size_t kMaxWatches = 8192;
    int wd = fFolderWatches.size() < kMaxWatches
        ? inotify_add_watch(fInotify, hostPath.c_str(),
              IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW
                  | IN_EXCL_UNLINK)
        : -1;
    if (wd < 0) {
        stop_tracking();
        return;
    }
    // A folder that was not watched may have changed unseen: read its files
    // at the next refresh.
    if (fTracking) {
        sqlite3_stmt* f = prepare("SELECT name FROM nodes WHERE parent = ?1 AND isdir = 0 AND name IS NOT NULL");
        sqlite3_bind_int64(f, 1, (int64)ino);
        std::vector<std::string> names;
        while (sqlite3_step(f) == SQLITE_ROW)
            names.emplace_back((const char*)sqlite3_column_text(f, 0));
        sqlite3_reset(f);
        for (const std::string& name : names)
            restat_file(join_path(hostPath, name));
    }
    fWatchedFolders[wd] = ino;
    fFolderWatches[ino] = wd;
}

bool VolumeStore::drain_changes(std::vector<std::pair<ino_t, std::string>>* changed)
{
    if (fInotify < 0)
        return false;
    bool complete = true;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(fInotify, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (char* p = buffer; p < buffer + n;) {
            const inotify_event* e = (const inotify_event*)p;
            p += sizeof(inotify_event) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                complete = false;
                continue;
            }
            auto it = fWatchedFolders.find(e->wd);
            if (it == fWatchedFolders.end())
                continue;
            if (e->mask & IN_IGNORED) {
                fFolderWatches.erase(it->second);
                fWatchedFolders.erase(it);
                continue;
            }
            if (e->len > 0 && !(e->mask & IN_ISDIR))
                changed->emplace_back(it->second, e->name);
        }
    }
    std::sort(changed->begin(), changed->end());
    changed->erase(std::unique(changed->begin(), changed->end()), changed->end());
    return complete;
}

// The size and time of the file at the path, into the node of its inode.
void VolumeStore::restat_file(const std::string& hostPath)
{
    struct statx st;
    if (statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME,
            &st) != 0 || S_ISDIR(st.stx_mode))
        return;
    sqlite3_stmt* u = prepare("UPDATE nodes SET size = ?2, mtime = ?3 WHERE ino = ?1 AND isdir = 0"
                              " AND (size IS NOT ?2 OR mtime IS NOT ?3)");
    sqlite3_bind_int64(u, 1, (int64)st.stx_ino);
    sqlite3_bind_int64(u, 2, (int64)st.stx_size);
    sqlite3_bind_int64(u, 3, (int64)st.stx_mtime.tv_sec);
    sqlite3_step(u);
    sqlite3_reset(u);
}

// Every indexed file's size and time, read again.
void VolumeStore::stat_all_files(ino_t rootIno)
{
    std::map<int64, std::string> folders;
    folders[(int64)rootIno] = fInfo.root;
    std::vector<std::tuple<int64, int64, std::string, int64, int64>> files;
    sqlite3_stmt* f = prepare("SELECT ino, parent, name, size, mtime FROM nodes"
                              " WHERE isdir = 0 AND parent > 0 AND name IS NOT NULL");
    while (sqlite3_step(f) == SQLITE_ROW)
        files.emplace_back(sqlite3_column_int64(f, 0), sqlite3_column_int64(f, 1),
            (const char*)sqlite3_column_text(f, 2), sqlite3_column_int64(f, 3), sqlite3_column_int64(f, 4));
    sqlite3_reset(f);
    for (auto& [ino, parent, name, size, mtime] : files) {
        auto it = folders.find(parent);
        if (it == folders.end()) {
            std::string path;
            if (PathOfNode((ino_t)parent, &path) != Y_OK)
                path.clear();
            it = folders.emplace(parent, path).first;
        }
        if (it->second.empty())
            continue;
        struct statx st;
        if (statx(AT_FDCWD, join_path(it->second, name).c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_SIZE | STATX_MTIME, &st) != 0 || (int64)st.stx_ino != ino)
            continue;
        if ((int64)st.stx_size == size && (int64)st.stx_mtime.tv_sec == mtime)
            continue;
        sqlite3_stmt* u = prepare("UPDATE nodes SET size = ?2, mtime = ?3 WHERE ino = ?1");
        sqlite3_bind_int64(u, 1, ino);
        sqlite3_bind_int64(u, 2, (int64)st.stx_size);
        sqlite3_bind_int64(u, 3, (int64)st.stx_mtime.tv_sec);
        sqlite3_step(u);
        sqlite3_reset(u);
    }
}

status_t VolumeStore::RefreshIndex(bool statFiles)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    struct statx rst;
    if (statx(AT_FDCWD, fInfo.root.c_str(), 0, STATX_INO | STATX_MTIME | STATX_BTIME, &rst) != 0)
        return status_from_errno(errno);
    status_t status = begin(true);
    if (status != Y_OK)
        return status;
    NodeKey rootKey;
    node_key_for_path(fInfo.root, &rootKey, false);
    rootKey.isDir = true;
    if (node_id(rootKey, true) <= 0) {
        rollback();
        return Y_IO_ERROR;
    }
    // Changes queued before the walk are read first: whatever changes after
    // it is either seen below or queued for the next refresh.
    std::vector<std::pair<ino_t, std::string>> changed;
    const bool tracking = statFiles && start_tracking();
    const bool complete = tracking && fTracking && drain_changes(&changed);
    if (tracking)
        fFolderPaths.clear();
    // Walk the folders the index knows, from the root down; a folder whose
    // modification time moved is read again.
    std::vector<std::pair<std::string, ino_t>> todo = {{fInfo.root, (ino_t)rst.stx_ino}};
    while (!todo.empty()) {
        auto [path, ino] = todo.back();
        todo.pop_back();
        struct statx st;
        if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MTIME, &st) != 0
            || st.stx_ino != ino)
            continue;
        if (tracking) {
            watch_folder(path, ino);
            fFolderPaths[ino] = path;
        }
        sqlite3_stmt* q = prepare("SELECT dirstamp FROM nodes WHERE ino = ?1");
        sqlite3_bind_int64(q, 1, (int64)ino);
        int64 stamp = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : 0;
        sqlite3_reset(q);
        if (stamp != time_ns(st.stx_mtime)) {
            scan_folder(path, ino, 0);
            // scan_folder read new sub-folders itself; known ones are walked here.
        }
        sqlite3_stmt* c = prepare("SELECT name, ino FROM nodes WHERE parent = ?1 AND isdir = 1");
        sqlite3_bind_int64(c, 1, (int64)ino);
        std::vector<std::pair<std::string, ino_t>> children;
        while (sqlite3_step(c) == SQLITE_ROW)
            children.emplace_back((const char*)sqlite3_column_text(c, 0), (ino_t)sqlite3_column_int64(c, 1));
        sqlite3_reset(c);
        for (auto& child : children)
            todo.emplace_back(join_path(path, child.first), child.second);
    }
    if (statFiles && complete) {
        // Only the files named in the changes, by the folder they are in.
        for (auto& [folder, name] : changed) {
            auto it = fFolderPaths.find(folder);
            if (it != fFolderPaths.end())
                restat_file(join_path(it->second, name));
        }
    } else if (statFiles) {
        stat_all_files((ino_t)rst.stx_ino);
        // From now on the changes tell (when every folder has its watch).
        fTracking = tracking && fInotify >= 0;
    }
    // Nodes whose names went away and did not turn up elsewhere are gone,
    // and their attributes with them.
    exec("DELETE FROM attrs WHERE node IN (SELECT id FROM nodes WHERE parent = -1)");
    exec("DELETE FROM nodes WHERE parent = -1");
    return commit();
}

status_t VolumeStore::Select(const std::string& sql, const std::vector<std::string>& textArgs,
    const std::function<bool(sqlite3_stmt*)>& row)
{
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!reopen_if_forked())
        return fStatus;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(fDb, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return Y_BAD_VALUE;
    for (size_t i = 0; i < textArgs.size(); i++)
        sqlite3_bind_text(s, (int)i + 1, textArgs[i].data(), (int)textArgs[i].size(), SQLITE_TRANSIENT);
    status_t status = Y_OK;
    while (true) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            status = Y_IO_ERROR;
            break;
        }
        if (!row(s))
            break;
    }
    sqlite3_finalize(s);
    return status;
}

} // namespace storage
