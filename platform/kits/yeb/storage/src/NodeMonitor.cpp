// Node monitoring over inotify, and mount watching over the volume table.
//
// One monitor per process: an inotify descriptor, a thread that reads it,
// and the watches by inotify descriptor, each with the messengers that asked
// for it and their flags. Messages are built under the monitor's lock and
// sent after it is released, with a time-out so that a full port cannot
// stall the monitor.
//
// Attribute changes are not visible to inotify: the kit rewrites a small
// extended attribute ("stamp") of the node after each attribute change,
// which inotify reports as IN_ATTRIB; a changed stamp tells an attribute
// change (its value names the attribute, or the attributes of one change,
// NUL-separated) from a stat change.

#include "NodeMonitor.h"

#include "StoragePrivate.h"

#include <AppDefs.h>
#include <YMessage.h>
#include <YMessenger.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace storage;

namespace {

constexpr const char* kStampXattr = "user.verdan.attrstamp";
// Names of one stamp, at most: a longer change writes several stamps.
constexpr size_t kStampNames = 1024;
constexpr bigtime_t kSendTimeout = 1000000;

std::atomic<uint32> sStampCounter{0};

std::string read_stamp(int fd)
{
    char buf[kStampNames + Y_ATTR_NAME_LENGTH + 64];
    std::string p = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = getxattr(p.c_str(), kStampXattr, buf, sizeof(buf));
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

struct Target {
    YMessenger messenger;
    uint32 flags;
};

struct Watch {
    int wd = -1;
    dev_t device = -1;
    ino_t node = 0;
    ino_t parent = 0;
    bool isDir = false;
    int pathFd = -1;   // follows the node through renames
    std::string stamp;
    bool removed = false;
    std::vector<Target> targets;

    // A watched folder's entries, for removals, and by node, so that a
    // watch of one of them finds its path without a search of the volume.
    void SetName(const std::string& name, ino_t node)
    {
        EraseName(name);
        names[name] = node;
        byNode[node] = name;
    }
    ino_t EraseName(const std::string& name)
    {
        auto it = names.find(name);
        if (it == names.end())
            return 0;
        ino_t node = it->second;
        auto back = byNode.find(node);
        if (back != byNode.end() && back->second == name)
            byNode.erase(back);
        names.erase(it);
        return node;
    }
    void ClearNames()
    {
        names.clear();
        byNode.clear();
    }
    const std::map<ino_t, std::string>& Nodes() const { return byNode; }

private:
    std::map<std::string, ino_t> names;
    std::map<ino_t, std::string> byNode;
};

struct Outgoing {
    YMessenger target;
    YMessage* message;
};

std::string fd_path(int fd)
{
    char buf[Y_PATH_NAME_LENGTH * 4];
    std::string p = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(p.c_str(), buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

class Monitor {
public:
    status_t Add(const node_ref& ref, uint32 flags, const YMessenger& target);
    status_t RemoveNode(const node_ref& ref, const YMessenger& target);
    status_t RemoveTarget(const YMessenger& target);
    status_t AddMountWatcher(const YMessenger& target);

private:
    status_t start_locked();
    void run();
    uint32 mask_for(const Watch& w) const;
    // The path of an entry of a folder watched for its entries, checked
    // against the node; false when no such folder lists it.
    bool path_in_watched_folder_locked(const node_ref& ref, std::string* path) const;
    void drop_watch_locked(int wd);
    void handle(const struct inotify_event* ev, std::vector<Outgoing>* out,
        std::map<uint32, std::pair<int, std::string>>* movedFrom, std::set<int>* statSent);
    void post(const Watch& w, uint32 flag, YMessage* message, std::vector<Outgoing>* out);
    // One stat notice for the watch per batch of changes.
    void post_stat(const Watch& w, std::vector<Outgoing>* out, std::set<int>* statSent);
    void check_mounts(std::vector<Outgoing>* out);
    // Follows the volume table from the start: a volume being unmounted
    // is let go of (see check_mounts).
    status_t follow_table_locked();
    // Folders watched by name that are gone: the monitor's own descriptor
    // keeps a removed folder's inode, so inotify tells of it only once the
    // descriptor closes. True while such folders are watched.
    bool check_removed_folders_locked(std::vector<Outgoing>* out);

    std::mutex fLock;   // guards everything below
    int fInotify = -1;
    int fWake[2] = {-1, -1};
    std::map<int, Watch> fWatches;
    std::set<int> fFolders;   // the watches that list a folder's entries
    std::vector<YMessenger> fMountTargets;
    int fMountWd = -1;
    std::vector<VolumeInfo> fVolumes;
    // The volumes being unmounted: no descriptor of the monitor's own is
    // kept open on their nodes, since one would keep them busy.
    std::set<dev_t> fLeaving;
};

Monitor& monitor()
{
    // Never destroyed: its thread may still run while the process exits.
    static Monitor* sMonitor = new Monitor;
    return *sMonitor;
}

status_t Monitor::start_locked()
{
    if (fInotify >= 0)
        return Y_OK;
    fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fInotify < 0)
        return status_from_errno(errno);
    if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fInotify);
        fInotify = -1;
        return status_from_errno(errno);
    }
    std::thread([this] { run(); }).detach();
    return follow_table_locked();
}

status_t Monitor::follow_table_locked()
{
    if (fMountWd >= 0)
        return Y_OK;
    status_t status = ensure_storage_dir();
    if (status != Y_OK)
        return status;
    fMountWd = inotify_add_watch(fInotify, storage_dir().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
    if (fMountWd < 0)
        return status_from_errno(errno);
    fVolumes = mounted_volumes();
    for (const VolumeInfo& v : fVolumes)
        if (v.flags & kVolumeLeaving)
            fLeaving.insert(v.device);
    return Y_OK;
}

uint32 Monitor::mask_for(const Watch& w) const
{
    uint32 mask = IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW | IN_ATTRIB;
    for (const Target& t : w.targets) {
        if (t.flags & (Y_WATCH_STAT | Y_WATCH_ATTR))
            mask |= IN_ATTRIB;
        if (t.flags & Y_WATCH_STAT)
            mask |= IN_MODIFY | IN_CLOSE_WRITE;
        // A folder's entries; its date changes with them too, of which
        // alone inotify tells.
        if ((t.flags & (Y_WATCH_DIRECTORY | Y_WATCH_STAT)) && w.isDir)
            mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    }
    return mask;
}

bool Monitor::path_in_watched_folder_locked(const node_ref& ref, std::string* path) const
{
    for (int wd : fFolders) {
        auto it = fWatches.find(wd);
        if (it == fWatches.end() || it->second.device != ref.device || it->second.pathFd < 0)
            continue;
        const Watch& folder = it->second;
        auto entry = folder.Nodes().find(ref.node);
        if (entry == folder.Nodes().end())
            continue;
        std::string candidate = join_path(fd_path(folder.pathFd), entry->second);
        struct stat st, folderSt;
        if (lstat(candidate.c_str(), &st) == 0 && st.st_ino == ref.node && fstat(folder.pathFd, &folderSt) == 0
            && st.st_dev == folderSt.st_dev) {
            *path = candidate;
            return true;
        }
    }
    return false;
}

status_t Monitor::Add(const node_ref& ref, uint32 flags, const YMessenger& target)
{
    std::string path;
    bool known;
    {
        std::lock_guard<std::mutex> lock(fLock);
        known = path_in_watched_folder_locked(ref, &path);
    }
    status_t status = known ? Y_OK : resolve_node(ref.device, ref.node, &path);
    if (status != Y_OK)
        return status;
    std::lock_guard<std::mutex> lock(fLock);
    status = start_locked();
    if (status != Y_OK)
        return status;
    int wd = inotify_add_watch(fInotify, path.c_str(), IN_DELETE_SELF | IN_MASK_ADD | IN_DONT_FOLLOW);
    if (wd < 0)
        return status_from_errno(errno);
    Watch& w = fWatches[wd];
    if (w.wd < 0) {
        w.wd = wd;
        w.device = ref.device;
        w.node = ref.node;
        if (fLeaving.count(ref.device) == 0)
            w.pathFd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        w.isDir = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        struct stat pst;
        if (stat(parent_of(path).c_str(), &pst) == 0)
            w.parent = pst.st_ino;
        if (w.pathFd >= 0)
            w.stamp = read_stamp(w.pathFd);
    }
    bool found = false;
    for (Target& t : w.targets) {
        if (t.messenger == target) {
            t.flags = flags;
            found = true;
        }
    }
    if (!found)
        w.targets.push_back({target, flags});
    if (w.isDir && (flags & Y_WATCH_DIRECTORY)) {
        w.ClearNames();
        if (DIR* d = opendir(path.c_str())) {
            const bool listingNumbers = listing_numbers_are_nodes(dirfd(d));
            while (struct dirent* de = readdir(d))
                if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
                    w.SetName(de->d_name, entry_node(dirfd(d), *de, listingNumbers));
            closedir(d);
        }
        fFolders.insert(wd);
    }
    if (inotify_add_watch(fInotify, path.c_str(), mask_for(w)) < 0)
        return status_from_errno(errno);
    // The thread starts looking for the folder's removal.
    if (w.isDir && (flags & Y_WATCH_NAME)) {
        const char wake = 1;
        if (write(fWake[1], &wake, 1) < 0) {
            // Full: the thread is woken already.
        }
    }
    return Y_OK;
}

void Monitor::drop_watch_locked(int wd)
{
    auto it = fWatches.find(wd);
    if (it == fWatches.end())
        return;
    if (it->second.pathFd >= 0)
        close(it->second.pathFd);
    inotify_rm_watch(fInotify, wd);
    fWatches.erase(it);
    fFolders.erase(wd);
}

status_t Monitor::RemoveNode(const node_ref& ref, const YMessenger& target)
{
    std::lock_guard<std::mutex> lock(fLock);
    for (auto it = fWatches.begin(); it != fWatches.end(); ++it) {
        Watch& w = it->second;
        if (w.device != ref.device || w.node != ref.node)
            continue;
        for (size_t i = 0; i < w.targets.size(); i++) {
            if (w.targets[i].messenger == target) {
                w.targets.erase(w.targets.begin() + (long)i);
                if (w.targets.empty())
                    drop_watch_locked(it->first);
                return Y_OK;
            }
        }
    }
    return Y_BAD_VALUE;
}

status_t Monitor::RemoveTarget(const YMessenger& target)
{
    std::lock_guard<std::mutex> lock(fLock);
    bool any = false;
    std::vector<int> empty;
    for (auto& [wd, w] : fWatches) {
        for (size_t i = 0; i < w.targets.size();) {
            if (w.targets[i].messenger == target) {
                w.targets.erase(w.targets.begin() + (long)i);
                any = true;
            } else {
                i++;
            }
        }
        if (w.targets.empty())
            empty.push_back(wd);
    }
    for (int wd : empty)
        drop_watch_locked(wd);
    for (size_t i = 0; i < fMountTargets.size();) {
        if (fMountTargets[i] == target) {
            fMountTargets.erase(fMountTargets.begin() + (long)i);
            any = true;
        } else {
            i++;
        }
    }
    return any ? Y_OK : Y_BAD_VALUE;
}

status_t Monitor::AddMountWatcher(const YMessenger& target)
{
    std::lock_guard<std::mutex> lock(fLock);
    status_t status = start_locked();
    if (status != Y_OK)
        return status;
    status = follow_table_locked();
    if (status != Y_OK)
        return status;
    for (const YMessenger& m : fMountTargets)
        if (m == target)
            return Y_OK;
    fMountTargets.push_back(target);
    return Y_OK;
}

void Monitor::post(const Watch& w, uint32 flag, YMessage* message, std::vector<Outgoing>* out)
{
    for (const Target& t : w.targets) {
        if ((t.flags & flag) != 0)
            out->push_back({t.messenger, new YMessage(*message)});
    }
    delete message;
}

void Monitor::check_mounts(std::vector<Outgoing>* out)
{
    std::vector<VolumeInfo> now = mounted_volumes();
    auto has = [](const std::vector<VolumeInfo>& list, dev_t d) {
        for (const VolumeInfo& v : list)
            if (v.device == d)
                return true;
        return false;
    };
    for (const VolumeInfo& v : now) {
        if (has(fVolumes, v.device))
            continue;
        YMessage message(Y_NODE_MONITOR);
        message.AddInt32("opcode", Y_DEVICE_MOUNTED);
        message.AddInt32("new device", (int32)v.device);
        {
            // Where the volume is mounted: the folder holding its root.
            struct stat st;
            dev_t parentDevice = -1;
            ino_t parentDir = 0;
            if (stat(parent_of(v.root).c_str(), &st) == 0) {
                parentDir = st.st_ino;
                dev_t d;
                ino_t i;
                if (note_directory(parent_of(v.root), &d, &i) == Y_OK)
                    parentDevice = d;
            }
            message.AddInt32("device", (int32)parentDevice);
            message.AddInt64("directory", (int64)parentDir);
        }
        for (const YMessenger& m : fMountTargets)
            out->push_back({m, new YMessage(message)});
    }
    for (const VolumeInfo& v : fVolumes) {
        if (has(now, v.device))
            continue;
        YMessage message(Y_NODE_MONITOR);
        message.AddInt32("opcode", Y_DEVICE_UNMOUNTED);
        message.AddInt32("device", (int32)v.device);
        for (const YMessenger& m : fMountTargets)
            out->push_back({m, new YMessage(message)});
    }
    fVolumes = now;
    // A volume being unmounted: the descriptors on its nodes close, so that
    // they keep it no longer (its inotify watches end with it). One whose
    // unmount failed is followed through descriptors again.
    std::set<dev_t> leaving;
    for (const VolumeInfo& v : now)
        if (v.flags & kVolumeLeaving)
            leaving.insert(v.device);
    for (auto& [wd, w] : fWatches) {
        if (leaving.count(w.device) != 0 && w.pathFd >= 0) {
            close(w.pathFd);
            w.pathFd = -1;
        } else if (leaving.count(w.device) == 0 && fLeaving.count(w.device) != 0 && w.pathFd < 0 && has(now, w.device)) {
            std::string path;
            if (resolve_node(w.device, w.node, &path) == Y_OK)
                w.pathFd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    fLeaving = std::move(leaving);
}

void Monitor::handle(const struct inotify_event* ev, std::vector<Outgoing>* out,
    std::map<uint32, std::pair<int, std::string>>* movedFrom, std::set<int>* statSent)
{
    if (ev->wd == fMountWd && fMountWd >= 0) {
        if (ev->len > 0 && strcmp(ev->name, "volumes") == 0)
            check_mounts(out);
        return;
    }
    auto it = fWatches.find(ev->wd);
    if (it == fWatches.end())
        return;
    Watch& w = it->second;
    const char* name = ev->len > 0 ? ev->name : nullptr;
    // A volume's own store, written back at its top as it is unmounted, is
    // no entry of the folder.
    if (name != nullptr && w.isDir && is_volume_store_name(name)
        && is_volume_store(join_path(fd_path(w.pathFd), name)))
        return;

    if (ev->mask & IN_IGNORED) {
        if (w.pathFd >= 0)
            close(w.pathFd);
        fWatches.erase(it);
        fFolders.erase(ev->wd);
        return;
    }
    if (name != nullptr && w.isDir && (ev->mask & (IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE)))
        post_stat(w, out, statSent);
    if (name != nullptr && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
        std::string path = join_path(fd_path(w.pathFd), name);
        struct stat st;
        ino_t node = lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
        w.SetName(name, node);
        auto from = (ev->mask & IN_MOVED_TO) ? movedFrom->find(ev->cookie) : movedFrom->end();
        if (from != movedFrom->end()) {
            auto fromWatch = fWatches.find(from->second.first);
            YMessage* message = new YMessage(Y_NODE_MONITOR);
            message->AddInt32("opcode", Y_ENTRY_MOVED);
            message->AddInt32("device", (int32)w.device);
            message->AddInt64("from directory",
                (int64)(fromWatch != fWatches.end() ? fromWatch->second.node : 0));
            message->AddInt64("to directory", (int64)w.node);
            message->AddInt64("node", (int64)node);
            message->AddString("name", name);
            // The old name is gone from its folder (the same one for a rename).
            if (fromWatch != fWatches.end() && (fromWatch->first != w.wd || from->second.second != name))
                fromWatch->second.EraseName(from->second.second);
            if (fromWatch != fWatches.end() && fromWatch->first != w.wd)
                post(fromWatch->second, Y_WATCH_DIRECTORY, new YMessage(*message), out);
            post(w, Y_WATCH_DIRECTORY, message, out);
            movedFrom->erase(from);
            return;
        }
        YMessage* message = new YMessage(Y_NODE_MONITOR);
        message->AddInt32("opcode", Y_ENTRY_CREATED);
        message->AddInt32("device", (int32)w.device);
        message->AddInt64("directory", (int64)w.node);
        message->AddInt64("node", (int64)node);
        message->AddString("name", name);
        post(w, Y_WATCH_DIRECTORY, message, out);
        return;
    }
    if (name != nullptr && (ev->mask & IN_MOVED_FROM)) {
        (*movedFrom)[ev->cookie] = {w.wd, name};
        return;
    }
    if (name != nullptr && (ev->mask & IN_DELETE)) {
        ino_t node = w.EraseName(name);
        YMessage* message = new YMessage(Y_NODE_MONITOR);
        message->AddInt32("opcode", Y_ENTRY_REMOVED);
        message->AddInt32("device", (int32)w.device);
        message->AddInt64("directory", (int64)w.node);
        message->AddInt64("node", (int64)node);
        post(w, Y_WATCH_DIRECTORY, message, out);
        return;
    }
    if (name != nullptr)
        return;   // a child's own change, seen through its folder
    // The monitor's own descriptor keeps a removed node alive, so its last
    // unlink shows as a change of its link count.
    struct stat self;
    bool gone = (ev->mask & IN_DELETE_SELF)
        || ((ev->mask & IN_ATTRIB) && w.pathFd >= 0 && fstat(w.pathFd, &self) == 0 && self.st_nlink == 0
            && !w.isDir);
    if (gone) {
        if (w.removed)
            return;
        w.removed = true;
        YMessage* message = new YMessage(Y_NODE_MONITOR);
        message->AddInt32("opcode", Y_ENTRY_REMOVED);
        message->AddInt32("device", (int32)w.device);
        message->AddInt64("directory", (int64)w.parent);
        message->AddInt64("node", (int64)w.node);
        post(w, Y_WATCH_NAME, message, out);
        return;
    }
    if (ev->mask & IN_MOVE_SELF) {
        std::string now = fd_path(w.pathFd);
        struct stat pst;
        ino_t newParent = stat(parent_of(now).c_str(), &pst) == 0 ? pst.st_ino : 0;
        YMessage* message = new YMessage(Y_NODE_MONITOR);
        message->AddInt32("opcode", Y_ENTRY_MOVED);
        message->AddInt32("device", (int32)w.device);
        message->AddInt64("from directory", (int64)w.parent);
        message->AddInt64("to directory", (int64)newParent);
        message->AddInt64("node", (int64)w.node);
        message->AddString("name", leaf_of(now).c_str());
        w.parent = newParent;
        post(w, Y_WATCH_NAME, message, out);
        return;
    }
    if (ev->mask & IN_ATTRIB) {
        std::string stamp = w.pathFd >= 0 ? read_stamp(w.pathFd) : std::string();
        if (stamp != w.stamp) {
            w.stamp = stamp;
            size_t colon = stamp.find(':');
            std::string names = colon != std::string::npos ? stamp.substr(colon + 1) : std::string();
            // One notice per attribute the stamp names.
            size_t start = 0;
            do {
                size_t end = names.find('\0', start);
                if (end == std::string::npos)
                    end = names.size();
                YMessage* message = new YMessage(Y_NODE_MONITOR);
                message->AddInt32("opcode", Y_ATTR_CHANGED);
                message->AddInt32("device", (int32)w.device);
                message->AddInt64("node", (int64)w.node);
                message->AddString("attr", names.substr(start, end - start).c_str());
                post(w, Y_WATCH_ATTR, message, out);
                start = end + 1;
            } while (start < names.size());
            return;
        }
    }
    if (ev->mask & (IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE))
        post_stat(w, out, statSent);
}

void Monitor::post_stat(const Watch& w, std::vector<Outgoing>* out, std::set<int>* statSent)
{
    if (!statSent->insert(w.wd).second)
        return;
    YMessage* message = new YMessage(Y_NODE_MONITOR);
    message->AddInt32("opcode", Y_STAT_CHANGED);
    message->AddInt32("device", (int32)w.device);
    message->AddInt64("node", (int64)w.node);
    post(w, Y_WATCH_STAT, message, out);
}

bool Monitor::check_removed_folders_locked(std::vector<Outgoing>* out)
{
    bool watched = false;
    for (auto& [wd, w] : fWatches) {
        if (!w.isDir || w.removed || w.pathFd < 0)
            continue;
        bool byName = false;
        for (const Target& t : w.targets)
            byName = byName || (t.flags & Y_WATCH_NAME) != 0;
        if (!byName)
            continue;
        struct stat st;
        if (fstat(w.pathFd, &st) != 0 || st.st_nlink > 0) {
            watched = true;
            continue;
        }
        w.removed = true;
        YMessage* message = new YMessage(Y_NODE_MONITOR);
        message->AddInt32("opcode", Y_ENTRY_REMOVED);
        message->AddInt32("device", (int32)w.device);
        message->AddInt64("directory", (int64)w.parent);
        message->AddInt64("node", (int64)w.node);
        post(w, Y_WATCH_NAME, message, out);
    }
    return watched;
}

void Monitor::run()
{
    alignas(struct inotify_event) char buf[64 * 1024];
    // How often folders watched by name are looked at for their removal.
    constexpr int kRemovedFolderCheck = 1000;   // ms
    bool foldersByName = false;
    while (true) {
        struct pollfd fds[2] = {{fInotify, POLLIN, 0}, {fWake[0], POLLIN, 0}};
        if (poll(fds, 2, foldersByName ? kRemovedFolderCheck : -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char drained[64];
            while (read(fWake[0], drained, sizeof drained) > 0) {
            }
        }
        std::vector<Outgoing> out;
        {
            std::lock_guard<std::mutex> lock(fLock);
            std::map<uint32, std::pair<int, std::string>> movedFrom;
            std::set<int> statSent;
            bool lookedForPartners = false;
            while (true) {
                ssize_t n = read(fInotify, buf, sizeof(buf));
                if (n <= 0) {
                    // A rename's second half may not be queued yet when its
                    // first is read: looked for once more, briefly, before
                    // an unpaired half counts as a removal.
                    if (movedFrom.empty() || lookedForPartners)
                        break;
                    lookedForPartners = true;
                    struct pollfd more = {fInotify, POLLIN, 0};
                    if (poll(&more, 1, 20) <= 0)
                        break;
                    continue;
                }
                for (char* p = buf; p < buf + n;) {
                    auto* ev = (struct inotify_event*)p;
                    handle(ev, &out, &movedFrom, &statSent);
                    p += sizeof(struct inotify_event) + ev->len;
                }
            }
            // Moves whose other end nobody watches are removals here.
            for (auto& [cookie, from] : movedFrom) {
                auto it = fWatches.find(from.first);
                if (it == fWatches.end())
                    continue;
                Watch& w = it->second;
                ino_t node = w.EraseName(from.second);
                YMessage* message = new YMessage(Y_NODE_MONITOR);
                message->AddInt32("opcode", Y_ENTRY_REMOVED);
                message->AddInt32("device", (int32)w.device);
                message->AddInt64("directory", (int64)w.node);
                message->AddInt64("node", (int64)node);
                post(w, Y_WATCH_DIRECTORY, message, &out);
            }
            foldersByName = check_removed_folders_locked(&out);
        }
        for (Outgoing& o : out) {
            o.target.SendMessage(o.message, (YHandler*)nullptr, kSendTimeout);
            delete o.message;
        }
    }
}

} // namespace

namespace storage {

void write_attr_stamp(int fd, const std::string& names)
{
    if (fd < 0 || names.empty())
        return;
    std::string p = "/proc/self/fd/" + std::to_string(fd);
    size_t start = 0;
    while (start < names.size()) {
        // Whole names, up to kStampNames bytes of them, per stamp.
        size_t end = start;
        while (end < names.size()) {
            size_t next = names.find('\0', end);
            if (next == std::string::npos)
                next = names.size();
            if (end > start && next - start > kStampNames)
                break;
            end = next + 1;
        }
        size_t stop = std::min(end, names.size());
        if (stop > start && names[stop - 1] == '\0')
            stop--;
        std::string value = std::to_string(getpid()) + "." + std::to_string(++sStampCounter) + ":"
            + names.substr(start, stop - start);
        // Through the descriptor itself when it can (no path walk through
        // /proc); a path-only descriptor needs the path.
        if (fsetxattr(fd, kStampXattr, value.data(), value.size(), 0) != 0 && errno == EBADF)
            setxattr(p.c_str(), kStampXattr, value.data(), value.size(), 0);
        start = end;
    }
}

void signal_attr_change(dev_t device, int fd, const char* name)
{
    signal_attr_changes(device, fd, &name, 1);
}

void signal_attr_changes(dev_t device, int fd, const char* const* names, size_t count)
{
    if (fd < 0)
        return;
    std::string joined;
    for (size_t i = 0; i < count; i++) {
        if (names[i] == nullptr || names[i][0] == '\0')
            continue;
        if (!joined.empty())
            joined += '\0';
        joined += names[i];
    }
    if (joined.empty() || defer_attr_stamp(device, fd, joined))
        return;
    write_attr_stamp(fd, joined);
}

} // namespace storage

status_t watch_node(const node_ref* node, uint32 flags, YMessenger target)
{
    if (!target.IsValid())
        return Y_BAD_VALUE;
    if (flags == Y_STOP_WATCHING) {
        if (node == nullptr)
            return Y_BAD_VALUE;
        return monitor().RemoveNode(*node, target);
    }
    if (flags & Y_WATCH_MOUNT) {
        status_t status = monitor().AddMountWatcher(target);
        if (status != Y_OK || node == nullptr || (flags & ~Y_WATCH_MOUNT) == 0)
            return status;
    }
    if (node == nullptr)
        return Y_BAD_VALUE;
    return monitor().Add(*node, flags & ~Y_WATCH_MOUNT, target);
}

status_t watch_node(const node_ref* node, uint32 flags, const YHandler* handler, const YLooper* looper)
{
    status_t status;
    YMessenger target(handler, looper, &status);
    if (status != Y_OK)
        return status;
    return watch_node(node, flags, target);
}

status_t stop_watching(YMessenger target)
{
    return monitor().RemoveTarget(target);
}

status_t stop_watching(const YHandler* handler, const YLooper* looper)
{
    status_t status;
    YMessenger target(handler, looper, &status);
    if (status != Y_OK)
        return status;
    return stop_watching(target);
}
