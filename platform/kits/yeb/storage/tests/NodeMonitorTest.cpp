// Node monitor messages for creation, removal, moves, stat and attribute
// changes, and mount watching through the volume roster.

#include "Directory.h"
#include "Entry.h"
#include "FsInfo.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "StoragePrivate.h"
#include "StorageTestUtil.h"
#include "Volume.h"
#include "VolumeRoster.h"

#include <AppDefs.h>
#include <ground/Kernel.h>
#include <YLooper.h>
#include <YMessage.h>
#include <YMessenger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace storage_test;

namespace {

// Checks the node monitor and the volume roster from outside: a test registers a looper's
// messenger, makes a change on disk or in the volume table, and waits for the message that reports
// it. Messages arrive on the looper's thread, which unpacks them into records like this one and
// stores them under a lock; the test thread searches that store. A watch has to be in place before
// the change, or its notice is lost. Matched notices stay stored, so tests tell them apart by
// name, node or device, or forget the earlier ones. The last test instead judges how a watching
// child process ends.
struct Notice {
    int32 opcode = 0;
    std::string name;
    std::string attr;
    int64 node = 0;
    int64 directory = 0;
    int64 fromDirectory = 0;
    int64 toDirectory = 0;
    int32 device = 0;
    int32 newDevice = 0;
};

// Collects node monitor messages for the test thread. A match does not use a notice up: two waits
// for the same opcode with no text both find the earliest one, so a test that repeats an opcode
// must narrow the match or call Clear() in between.
class Watcher : public YLooper {
public:
    Watcher() : YLooper("node watcher") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != Y_NODE_MONITOR) {
            YLooper::MessageReceived(message);
            return;
        }
        // Opcodes carry different fields, so the numeric lookups go unchecked and a new record
        // starts out zeroed and empty.
        Notice n;
        message->FindInt32("opcode", &n.opcode);
        const char* s = nullptr;
        if (message->FindString("name", &s) == Y_OK)
            n.name = s;
        // The status check matters here: after the lookup above, s may still point at the name,
        // which must not be copied as the attribute.
        if (message->FindString("attr", &s) == Y_OK)
            n.attr = s;
        message->FindInt64("node", &n.node);
        message->FindInt64("directory", &n.directory);
        message->FindInt64("from directory", &n.fromDirectory);
        message->FindInt64("to directory", &n.toDirectory);
        message->FindInt32("device", &n.device);
        message->FindInt32("new device", &n.newDevice);
        // Taken only once the record is complete, so the test thread is not held up by the
        // unpacking.
        std::lock_guard<std::mutex> lock(fLock);
        fNotices.push_back(n);
        fChanged.notify_all();
    }
    // Waits for a notice with the opcode (and name or attribute when given).
    bool WaitFor(int32 opcode, const std::string& text, Notice* found)
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The condition is tested before the first sleep, so a notice that came before the call
        // counts as well. After ten seconds without a match the result is false and *found is left
        // alone.
        return fChanged.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Notice& n : fNotices) {
                // Empty text takes the first notice with the opcode. Other text may equal either
                // string: "made" matches an entry name, "NFontPrefs" an attribute.
                if (n.opcode == opcode && (text.empty() || n.name == text || n.attr == text)) {
                    // Copied out while the lock is held, since the looper's thread may grow the
                    // vector and move its elements as soon as it is released.
                    if (found != nullptr)
                        *found = n;
                    return true;
                }
            }
            return false;
        });
    }

    // Waits for a notice that `match` takes.
    bool WaitFor(const std::function<bool(const Notice&)>& match)
    {
        std::unique_lock<std::mutex> lock(fLock);
        // match runs with fLock held and must not call WaitFor, Heard or Clear on this watcher: a
        // std::mutex cannot be locked twice by one thread.
        return fChanged.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(fNotices.begin(), fNotices.end(), match);
        });
    }
    // Looks once and does not wait. A false answer means only "not so far", so a test that relies
    // on it must first wait for some notice known to come later.
    bool Heard(const std::function<bool(const Notice&)>& match)
    {
        std::lock_guard<std::mutex> lock(fLock);
        return std::any_of(fNotices.begin(), fNotices.end(), match);
    }
    // Forgets the notices so far.
    void Clear()
    {
        // Drops only what has been delivered; a message still on its way is stored afterwards.
        std::lock_guard<std::mutex> lock(fLock);
        fNotices.clear();
    }

private:
    // Guards fNotices, which the looper's thread fills and the test thread reads and clears.
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Notice> fNotices;
};

// Runs a Watcher for the length of a test, and shuts it down even when a failed ASSERT returns
// early.
struct Running {
    Running() : looper(new Watcher) { looper->Run(); }
    ~Running()
    {
        // Watches are ended first, so that none is left aimed at a looper that is going away.
        stop_watching(YMessenger(looper));
        // Quit is called with the looper locked, and is the last use of the pointer; nothing here
        // deletes the Watcher.
        looper->Lock();
        looper->Quit();
    }
    Watcher* looper;
};

ino_t ino_of(const std::string& path)
{
    // lstat does not follow a symbolic link, so the number is that of the entry itself. A path
    // that cannot be looked at gives 0.
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(NodeMonitor, FolderEntriesCreatedRemovedMoved)
{
    std::string dir = boot_scratch("monitor");
    mkdir((dir + "/other").c_str(), 0755);
    Running r;
    YDirectory folder(dir.c_str());
    node_ref ref;
    ASSERT_EQ(folder.GetNodeRef(&ref), Y_OK);
    ASSERT_EQ(watch_node(&ref, Y_WATCH_DIRECTORY, YMessenger(r.looper)), Y_OK);

    write_file(dir + "/made", "m");
    Notice n;
    ASSERT_TRUE(r.looper->WaitFor(Y_ENTRY_CREATED, "made", &n));
    EXPECT_EQ(n.directory, (int64)ref.node);
    EXPECT_EQ(n.node, (int64)ino_of(dir + "/made"));
    EXPECT_EQ(n.device, (int32)ref.device);

    // Kept from before the rename, because the old path stops resolving; the same number must come
    // back in the move and removal notices.
    ino_t madeIno = ino_of(dir + "/made");
    YEntry made((dir + "/made").c_str());
    ASSERT_EQ(made.Rename("renamed"), Y_OK);
    ASSERT_TRUE(r.looper->WaitFor(Y_ENTRY_MOVED, "renamed", &n));
    // A rename within one folder names that folder as both source and destination.
    EXPECT_EQ(n.fromDirectory, (int64)ref.node);
    EXPECT_EQ(n.toDirectory, (int64)ref.node);
    EXPECT_EQ(n.node, (int64)madeIno);

    // The same YEntry is used after its own Rename, so it must have followed the entry to the new
    // name.
    ASSERT_EQ(made.Remove(), Y_OK);
    // Matched by opcode alone; the node number below shows which entry was removed.
    ASSERT_TRUE(r.looper->WaitFor(Y_ENTRY_REMOVED, "", &n));
    EXPECT_EQ(n.node, (int64)madeIno);
    EXPECT_EQ(n.directory, (int64)ref.node);
}

TEST(NodeMonitor, NodeStatAttributeNameChanges)
{
    std::string dir = boot_scratch("monitor-node");
    write_file(dir + "/watched", "w");
    Running r;
    YNode node((dir + "/watched").c_str());
    node_ref ref;
    ASSERT_EQ(node.GetNodeRef(&ref), Y_OK);
    ASSERT_EQ(watch_node(&ref, Y_WATCH_ALL, YMessenger(r.looper)), Y_OK);

    // An attribute written by another process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test process.
    if (child == 0) {
        YNode other((dir + "/watched").c_str());
        _exit(other.WriteAttr("NFontPrefs", 'pref', 0, "abcd", 4) == 4 ? 0 : 1);
    }
    int wstatus;
    // By now the child has ended, so the wait below covers only the delivery of the notice.
    waitpid(child, &wstatus, 0);
    Notice n;
    ASSERT_TRUE(r.looper->WaitFor(Y_ATTR_CHANGED, "NFontPrefs", &n));
    EXPECT_EQ(n.node, (int64)ref.node);

    // Changes the mode without touching data, name or attributes, which leaves the stat notice as
    // the one to expect.
    ASSERT_EQ(chmod((dir + "/watched").c_str(), 0600), 0);
    ASSERT_TRUE(r.looper->WaitFor(Y_STAT_CHANGED, "", &n));
    EXPECT_EQ(n.node, (int64)ref.node);

    ASSERT_EQ(rename((dir + "/watched").c_str(), (dir + "/moved").c_str()), 0);
    ASSERT_TRUE(r.looper->WaitFor(Y_ENTRY_MOVED, "moved", &n));
    ASSERT_EQ(unlink((dir + "/moved").c_str()), 0);
    // An unlinked file lives on while a descriptor holds it open, so the node is let go before its
    // removal is awaited.
    node.Unset();
    ASSERT_TRUE(r.looper->WaitFor(Y_ENTRY_REMOVED, "", &n));
    EXPECT_EQ(n.node, (int64)ref.node);
}

TEST(NodeMonitor, EachAttributeOfOneChangeIsNoticed)
{
    std::string dir = boot_scratch("monitor-batch");
    write_file(dir + "/watched", "w");
    Running r;
    YNode node((dir + "/watched").c_str());
    node_ref ref;
    ASSERT_EQ(node.GetNodeRef(&ref), Y_OK);
    // Watches attributes alone; the three written below in one call must still give a notice
    // apiece.
    ASSERT_EQ(watch_node(&ref, Y_WATCH_ATTR, YMessenger(r.looper)), Y_OK);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        YNode other((dir + "/watched").c_str());
        int32 n = 3;
        const attr_value attrs[] = {
            {"MAIL:from", Y_STRING_TYPE, "a@b", 4},
            {"MAIL:when", Y_TIME_TYPE, &n, sizeof n},
            {"MAIL:status", Y_STRING_TYPE, "New", 4},
        };
        _exit(other.WriteAttrs(attrs, 3) == Y_OK ? 0 : 1);
    }
    int wstatus;
    waitpid(child, &wstatus, 0);
    // Without this check, a write that failed in the child would look like notices the monitor
    // lost.
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    // The order of arrival does not matter: notices stay stored, so one that came early is found
    // when its name is reached.
    for (const char* name : {"MAIL:from", "MAIL:when", "MAIL:status"}) {
        Notice n;
        ASSERT_TRUE(r.looper->WaitFor(Y_ATTR_CHANGED, name, &n)) << name;
        EXPECT_EQ(n.node, (int64)ref.node);
    }
}

TEST(NodeMonitor, WatchesANodeOnlyOtherProgramsHaveTouched)
{
    // Made without the kit, so the node has to be looked for on the volume.
    std::string dir = boot_scratch("monitor-unseen");
    ASSERT_EQ(mkdir((dir + "/deep").c_str(), 0755), 0);
    write_file(dir + "/deep/plain", "p");
    struct stat st;
    // The inode number comes from plain stat, so no kit object for this file exists before the
    // watch is asked for.
    ASSERT_EQ(stat((dir + "/deep/plain").c_str(), &st), 0);
    Running r;
    node_ref ref(1, st.st_ino);   // the boot volume
    ASSERT_EQ(watch_node(&ref, Y_WATCH_STAT, YMessenger(r.looper)), Y_OK);
    ASSERT_EQ(chmod((dir + "/deep/plain").c_str(), 0600), 0);
    Notice n;
    ASSERT_TRUE(r.looper->WaitFor(Y_STAT_CHANGED, "", &n));
    EXPECT_EQ(n.node, (int64)st.st_ino);
    EXPECT_EQ(watch_node(&ref, Y_STOP_WATCHING, YMessenger(r.looper)), Y_OK);
}

// A folder's date changes with its entries, which is all the host tells of:
// a folder watched for its stat alone hears of each.
TEST(NodeMonitor, AFolderWatchedForItsStatHearsOfItsEntriesChanging)
{
    std::string dir = boot_scratch("monitor-folder-stat");
    std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Running r;
    YNode node(folder.c_str());
    node_ref ref;
    ASSERT_EQ(node.GetNodeRef(&ref), Y_OK);
    ASSERT_EQ(watch_node(&ref, Y_WATCH_STAT, YMessenger(r.looper)), Y_OK);
    // The cases depend on their order, since one starts from what the last left: inner is made,
    // becomes other, moves to out beside the folder, returns as back, and is removed.
    const struct {
        const char* name;
        std::function<int()> change;
    } cases[] = {
        {"created", [&] { return mkdir((folder + "/inner").c_str(), 0755); }},
        {"renamed", [&] { return rename((folder + "/inner").c_str(), (folder + "/other").c_str()); }},
        {"moved out", [&] { return rename((folder + "/other").c_str(), (dir + "/out").c_str()); }},
        {"moved in", [&] { return rename((dir + "/out").c_str(), (folder + "/back").c_str()); }},
        {"removed", [&] { return rmdir((folder + "/back").c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases wait for the same opcode and node, so a notice left from the case before would
        // satisfy the wait.
        r.looper->Clear();
        ASSERT_EQ(c.change(), 0);
        Notice n;
        ASSERT_TRUE(r.looper->WaitFor(Y_STAT_CHANGED, "", &n));
        EXPECT_EQ(n.node, (int64)ref.node);
    }
}

TEST(NodeMonitor, StopWatchingAndBadArguments)
{
    Running r;
    EXPECT_EQ(watch_node(nullptr, Y_WATCH_NAME, YMessenger(r.looper)), Y_BAD_VALUE);
    node_ref bogus(1, 987654321);
    // Any error will do for a node that does not exist; the test does not fix which one.
    EXPECT_NE(watch_node(&bogus, Y_WATCH_NAME, YMessenger(r.looper)), Y_OK);
    // The node is just as unknown here, yet the result is fixed: an unset messenger is a bad
    // argument whatever the node.
    EXPECT_EQ(watch_node(&bogus, Y_WATCH_NAME, YMessenger()), Y_BAD_VALUE);
    std::string dir = boot_scratch("monitor-stop");
    YDirectory folder(dir.c_str());
    node_ref ref;
    ASSERT_EQ(folder.GetNodeRef(&ref), Y_OK);
    ASSERT_EQ(watch_node(&ref, Y_WATCH_DIRECTORY, YMessenger(r.looper)), Y_OK);
    EXPECT_EQ(watch_node(&ref, Y_STOP_WATCHING, YMessenger(r.looper)), Y_OK);
    // The first stop took the watch away, so a second has nothing to end and reports a bad value.
    EXPECT_EQ(watch_node(&ref, Y_STOP_WATCHING, YMessenger(r.looper)), Y_BAD_VALUE);
}

TEST(VolumeRoster, WalksVolumesAndWatchesMounts)
{
    YVolumeRoster roster;
    YVolume boot;
    ASSERT_EQ(roster.GetBootVolume(&boot), Y_OK);
    EXPECT_TRUE(boot.KnowsAttr() && boot.KnowsQuery() && boot.KnowsMime());
    EXPECT_FALSE(boot.IsReadOnly());
    EXPECT_GT(boot.Capacity(), 0);
    EXPECT_GE(boot.FreeBytes(), 0);
    char name[Y_FILE_NAME_LENGTH];
    ASSERT_EQ(boot.GetName(name), Y_OK);
    YDirectory root;
    ASSERT_EQ(boot.GetRootDirectory(&root), Y_OK);
    EXPECT_EQ(root.HostPath(), test_root() + "/boot");

    Running r;
    ASSERT_EQ(roster.StartWatching(YMessenger(r.looper)), Y_OK);
    // The process number in the name keeps this folder apart from that of another run under the
    // same root.
    std::string folder = test_root() + "/disk-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    dev_t device;
    ASSERT_EQ(fs_mount_volume(folder.c_str(), "Scratch Disk", Y_FS_HAS_ATTR | Y_FS_IS_REMOVABLE, &device), Y_OK);
    // A folder that is already a volume cannot be mounted again, whatever name and flags are
    // given. The null pointer shows that the device number is optional.
    EXPECT_EQ(fs_mount_volume(folder.c_str(), "Again", 0, nullptr), Y_BUSY);
    Notice n;
    ASSERT_TRUE(r.looper->WaitFor(Y_DEVICE_MOUNTED, "", &n));
    EXPECT_EQ(n.newDevice, (int32)device);

    fs_info info;
    ASSERT_EQ(fs_stat_dev(device, &info), Y_OK);
    EXPECT_STREQ(info.volume_name, "Scratch Disk");
    EXPECT_TRUE(info.flags & Y_FS_IS_REMOVABLE);
    EXPECT_TRUE(info.flags & Y_FS_HAS_ATTR);
    // Flags are kept as given at the mount: query support was not asked for and must not appear.
    EXPECT_FALSE(info.flags & Y_FS_HAS_QUERY);
    fs_info byWalk;
    int32 position = 0;
    bool found = false;
    // The walk is driven by position, passed by address and starting at 0, until a call no longer
    // returns Y_OK. The loop goes on after a match, so the end of the table is reached too.
    while (_kstatfs_((dev_t)-1, &position, -1, nullptr, &byWalk) == Y_OK)
        found = found || byWalk.dev == device;
    EXPECT_TRUE(found);
    fs_info byPath;
    // With no position and a path instead, the same call answers for the volume that holds the
    // path.
    ASSERT_EQ(_kstatfs_((dev_t)-1, nullptr, -1, folder.c_str(), &byPath), Y_OK);
    EXPECT_EQ(byPath.dev, device);
    std::vector<dev_t> seen;
    YVolume v;
    roster.Rewind();
    while (roster.GetNextVolume(&v) == Y_OK)
        seen.push_back(v.Device());
    ASSERT_GE(seen.size(), 2u);
    // The boot volume is device 1 and leads the walk; mounted volumes come after it, in no order
    // the test relies on.
    EXPECT_EQ(seen.front(), (dev_t)1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), device), seen.end());

    // Files on the new volume belong to it.
    write_file(folder + "/f", "x");
    YNode node((folder + "/f").c_str());
    node_ref nref;
    ASSERT_EQ(node.GetNodeRef(&nref), Y_OK);
    EXPECT_EQ(nref.device, device);
    // The volume was mounted with Y_FS_HAS_ATTR, so the write is expected to take all four bytes.
    EXPECT_EQ(node.WriteAttr("a", Y_INT32_TYPE, 0, "1234", 4), 4);

    ASSERT_EQ(fs_unmount_volume(device), Y_OK);
    ASSERT_TRUE(r.looper->WaitFor(Y_DEVICE_UNMOUNTED, "", &n));
    EXPECT_EQ(n.device, (int32)device);
    // The device left the table with the first unmount, so its number is now a bad value. The boot
    // volume below is known but refused, hence a different error.
    EXPECT_EQ(fs_unmount_volume(device), Y_BAD_VALUE);
    EXPECT_EQ(fs_unmount_volume(1), Y_NOT_ALLOWED);
    roster.StopWatching();
}

// A volume served by a mount server whose folder cannot be looked at (its
// file server ended, or its medium went and the folder answers only
// errors) is still mounted until the mount server takes it out of the
// table: the kit still lists it, and its watchers hear of no unmount while
// the table changes for other volumes; they hear of it once it is taken out.
TEST(VolumeRoster, AServedVolumeIsMountedUntilItsServerTakesItOut)
{
    Running r;
    YVolumeRoster roster;
    ASSERT_EQ(roster.StartWatching(YMessenger(r.looper)), Y_OK);
    std::string folder = test_root() + "/served-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    storage::VolumeInfo served;
    served.root = folder;
    served.name = "Served Disk";
    served.fsName = "ext2";
    served.devicePath = "/dev/disk/scsi/090/raw";
    // The test process plays the mount server itself: the port, process number and start time are
    // its own.
    served.serverPort = create_port(1, "mount server");
    served.serverPid = getpid();
    // Process numbers are used again by the system; together with the start time the number picks
    // out one process.
    served.serverStart = storage::process_start_time(getpid());
    ASSERT_GE(served.serverPort, 0);
    dev_t device = -1;
    ASSERT_EQ(storage::register_served_volume(served, &device), Y_OK);
    ASSERT_TRUE(r.looper->WaitFor([&](const Notice& n) { return n.opcode == Y_DEVICE_MOUNTED && n.newDevice == (int32)device; }));
    // Rewinds first, so every call walks the roster from its beginning and sees the table as it is
    // then.
    auto listed = [&] {
        YVolume v;
        roster.Rewind();
        while (roster.GetNextVolume(&v) == Y_OK)
            if (v.Device() == device)
                return true;
        return false;
    };
    // Builds a condition for WaitFor and Heard. The returned lambda copies opcode and which,
    // because it outlives this call's parameters. A mount notice holds the device in newDevice,
    // the unmount notice in device.
    auto heard = [&](int32 opcode, dev_t which) {
        return [=](const Notice& n) {
            return n.opcode == opcode && (opcode == Y_DEVICE_MOUNTED ? n.newDevice : n.device) == (int32)which;
        };
    };

    // Its folder can no longer be looked at; meanwhile another volume is
    // mounted and unmounted. The notices of each change are sent in turn,
    // so once the other's unmount is heard, all that came before it is too.
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    std::string other = test_root() + "/other-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    dev_t otherDevice = -1;
    ASSERT_EQ(fs_mount_volume(other.c_str(), "Other Disk", 0, &otherDevice), Y_OK);
    ASSERT_TRUE(r.looper->WaitFor(heard(Y_DEVICE_MOUNTED, otherDevice)));
    EXPECT_TRUE(listed());
    ASSERT_EQ(fs_unmount_volume(otherDevice), Y_OK);
    ASSERT_TRUE(r.looper->WaitFor(heard(Y_DEVICE_UNMOUNTED, otherDevice)));
    EXPECT_FALSE(r.looper->Heard(heard(Y_DEVICE_UNMOUNTED, device)));
    EXPECT_TRUE(listed());

    // Its server takes it out.
    ASSERT_EQ(fs_unmount_volume(device), Y_OK);
    EXPECT_TRUE(r.looper->WaitFor(heard(Y_DEVICE_UNMOUNTED, device)));
    EXPECT_FALSE(listed());
    // Deleted last, so the port exists for as long as the table entry that names it.
    delete_port(served.serverPort);
    roster.StopWatching();
}

// A program that watches mounts ends cleanly while its volume table keeps
// changing: the monitor's thread, still reading the table as the process
// exits, never finds it destroyed under it. (The installer crashed so when
// it quit just after a volume was unmounted.)
TEST(VolumeRoster, AProgramWatchingMountsEndsWhileTheTableChanges)
{
    std::string folder = test_root() + "/disk-churn-" + std::to_string(getpid());
    mkdir(folder.c_str(), 0755);
    dev_t device;
    ASSERT_EQ(fs_mount_volume(folder.c_str(), "Churned Disk", Y_FS_HAS_ATTR, &device), Y_OK);
    const std::string table = test_root() + "/.storage/volumes";
    // The children write back exactly this text, so the table keeps changing as a file while its
    // content stays the same.
    const std::string text = read_file(table);
    ASSERT_FALSE(text.empty());
    int crashed = 0;
    // Whether the exit meets a read of the table is a matter of timing, so the attempt is repeated
    // with a new process each time.
    for (int run = 0; run < 20; run++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Watcher* watcher = new Watcher;
            watcher->Run();
            YVolumeRoster roster;
            // A status of its own, so that a failed start is not taken for a crash.
            if (roster.StartWatching(YMessenger(watcher)) != Y_OK)
                _exit(3);
            // The same table written again and again, each time a new file.
            std::thread([&table, &text] {
                // The process number gives this child a file of its own, and the part before it is
                // what the cleanup below looks for.
                const std::string next = table + ".churn-" + std::to_string(getpid());
                for (;;) {
                    if (FILE* f = fopen(next.c_str(), "w")) {
                        fwrite(text.data(), 1, text.size(), f);
                        fclose(f);
                        // The file is closed before it takes the table's name, and rename replaces
                        // the old one in a single step, so a reader meets a whole table, old or
                        // new.
                        rename(next.c_str(), table.c_str());
                    }
                }
            }).detach();
            // Leaves the monitor 20 milliseconds to get busy with the changing table.
            usleep(20000);
            // exit and not _exit: exit handlers and static destructors must run while the other
            // threads are still at work, which is the situation under test.
            exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A signal and a nonzero status both count. ADD_FAILURE does not end the test, so the
        // remaining runs still take place.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            crashed++;
            ADD_FAILURE() << "run " << run << ": "
                          << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit " + std::to_string(WEXITSTATUS(status)));
        }
    }
    EXPECT_EQ(crashed, 0);
    // What a child was writing as it ended.
    std::error_code ec;
    // With an error code given, a missing folder ends in an empty walk instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(test_root() + "/.storage", ec))
        if (e.path().filename().string().rfind("volumes.churn-", 0) == 0)
            std::filesystem::remove(e.path(), ec);
    EXPECT_EQ(read_file(table), text);
    ASSERT_EQ(fs_unmount_volume(device), Y_OK);
}
