// The device list: scanning "/dev/disk", the bus rescans, the "Rescan"
// thread that polls removable and empty drives, replacing an entry, and
// matching the mounted volumes to partitions.
#include "TDriveWindow.h"

#include "PartwrightDefs.h"
#include "TListItem.h"
#include "TListView.h"
#include "TStatusWindow.h"

#include "Directory.h"
#include "Entry.h"
#include "Path.h"

#include <DriveSetup.h>
#include <FsInfo.h>
#include <NodeMonitor.h>
#include <ground/FileCalls.h>
#include <ground/Kernel.h>
#include <ground/SystemRoot.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Builds the list from nothing. EmptyList comes first because it also stops the old rescan thread;
// the new thread starts last, when the list is filled.
void TDriveWindow::BuildDeviceList()
{
    EmptyList();
    int fd = sys_open("/dev/disk/scsi/rescan", O_RDONLY);
    if (fd >= 0) {
        sys_ioctl(fd, DISK_RESCAN_BUS);
        sys_close(fd);
    }
    if (Lock()) {
        ScanDirectory("/dev/disk", 0);
        Unlock();
    }
    fStopRescan = false;
    fRescanThread = spawn_thread(RescanThread, "Rescan", 15, this);
    // 0 stands for "no thread", which is what EmptyList tests before it waits.
    if (fRescanThread >= 0)
        resume_thread(fRescanThread);
    else
        fRescanThread = 0;
}

// Adds an entry for each whole device below `folder`, going down through subfolders to depth 16 at
// most. The names are gathered and the folder closed before any descent, so no directory stays
// open during the recursion.
void TDriveWindow::ScanDirectory(const char* folder, int depth)
{
    if (depth > 16)
        return;
    DIR* dir = sys_opendir(folder);
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (struct dirent* entry = sys_readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    sys_closedir(dir);
    // The folder's own order, made stable: the driver publishes in any order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = std::string(folder) + "/" + name;
        struct stat info;
        // lstat does not follow links, so a link to a folder is not descended into and cannot lead
        // the scan in a circle.
        if (sys_lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            ScanDirectory(path.c_str(), depth + 1);
            continue;
        }
        if (path.find("rescan") != std::string::npos)
            continue;
        int fd = sys_open(path.c_str(), O_RDONLY);
        // A node that cannot be opened is still listed; it is left out only if it answers as a
        // partition.
        if (fd >= 0) {
            virtual_device_info partition {};
            status_t status = sys_ioctl(fd, DISK_GET_PARTITION_INFO, &partition, sizeof(partition));
            sys_close(fd);
            if (status == Y_OK)
                continue;   // a partition or a virtual device
        }
        fList->AddItem(new TListItem(path.c_str()));
    }
}

// Stops the rescan thread and deletes the entries. The thread must have ended first, as it works
// with the items of this list.
void TDriveWindow::EmptyList()
{
    if (fRescanThread > 0) {
        fStopRescan = true;
        // The thread may be waiting for this very lock, and waiting for it with the lock held
        // would never end. The holds are counted, released and taken again, so the caller's
        // nesting is unchanged: two before, two after.
        const int32 locks = IsLocked() ? CountLocks() : 0;
        // Every hold of the lock is let go, so the thread can finish its pass.
        for (int32 i = 0; i < locks; i++)
            Unlock();
        status_t result;
        wait_for_thread(fRescanThread, &result);
        for (int32 i = 0; i < locks; i++)
            Lock();
        fRescanThread = 0;
    }
    if (!Lock())
        return;
    while (!fList->IsEmpty())
        delete static_cast<TListItem*>(fList->RemoveItem(fList->CountItems() - 1));
    // The marks are pointers to the entries just deleted, and a new entry could turn up at an old
    // address.
    fPending.clear();
    Unlock();
}

int32 TDriveWindow::RescanThread(void* data)
{
    static_cast<TDriveWindow*>(data)->Rescan();
    return 0;
}

void TDriveWindow::Rescan()
{
    while (true) {
        // The second is slept in ten parts so that a stop request is noticed within about a tenth
        // of one.
        for (int i = 0; i < 10; i++) {
            if (fStopRescan)
                return;
            snooze(100000);
        }
        // The lock is taken anew for each row, letting the window handle messages between two
        // drives. The list may change meanwhile, so the end is found by ItemAt giving null rather
        // than by a count taken earlier.
        for (int32 row = 0;; row++) {
            if (fStopRescan || !Lock())
                return;
            auto* item = static_cast<TListItem*>(fList->ItemAt(row));
            if (item == nullptr) {
                Unlock();
                break;
            }
            // MediaChanged comes last, so busy entries and fixed drives with sessions are never
            // asked.
            if (item->IsEnabled() && fPending.count(item) == 0 && (!item->HasSessions() || item->IsRemovable())
                && item->MediaChanged()) {
                ReplaceEntry(row, fList->CurrentSelection() == row, true);
                UpdateScrollBars();
            }
            Unlock();
        }
    }
}

// Builds a new entry for the same device in the same row. The old item is deleted, so callers must
// drop their pointers to it and fetch the new one by row. The path is copied first because it
// belongs to the old item.
void TDriveWindow::ReplaceEntry(int32 row, bool select, bool keepCollapsed)
{
    auto* old = static_cast<TListItem*>(fList->ItemAt(row));
    if (old == nullptr)
        return;
    std::string path = old->DevicePath();
    const bool collapsed = old->IsCollapsed();
    fList->RemoveItem(row);
    fPending.erase(old);
    delete old;
    auto* item = new TListItem(path.c_str());
    fList->AddItem(item, row);
    if (keepCollapsed && collapsed != item->IsCollapsed()) {
        item->SetCollapsed(collapsed);
        fList->HeightsChanged(row);
    }
    if (select)
        fList->Select(row);
    // The new records have not yet been matched against the mounted volumes.
    UpdateMountPoints();
}

// Works by marking: each entry's records are cleared, those found among the mounted volumes are
// marked, and a path on an unmarked record is removed as out of date.
void TDriveWindow::UpdateMountPoints()
{
    for (int32 row = 0; row < fList->CountItems(); row++) {
        auto* item = static_cast<TListItem*>(fList->ItemAt(row));
        if (!item->HasSessions())
            continue;
        for (int32 s = 0; s < item->CountSessions(); s++)
            for (int32 p = 0; p < item->SessionAt(s)->CountPartitions(); p++)
                item->RecordAt(s, p)->matched = 0;
        const std::string devicePath = item->DevicePath();
        int32 cookie = 0;
        fs_info info;
        while (_kstatfs_(-1, &cookie, -1, nullptr, &info) == Y_OK) {
            if (info.device_name[0] == '\0')
                continue;
            int32 session = 0, partition = 0;
            std::string raw = info.device_name;
            // A volume on a virtual device names that device, so the driver is asked for the raw
            // device, session and partition behind it. A name containing "/raw" is taken as it
            // stands, with session 0 and partition 0.
            if (raw.find("/raw") == std::string::npos) {
                int fd = sys_open(info.device_name, O_RDONLY);
                if (fd >= 0) {
                    virtual_device_info record {};
                    if (sys_ioctl(fd, DISK_GET_PARTITION_INFO, &record, sizeof(record)) == Y_OK) {
                        record.raw_device[sizeof(record.raw_device) - 1] = '\0';
                        raw = record.raw_device;
                        session = record.session;
                        partition = record.partition;
                    }
                    sys_close(fd);
                }
            }
            if (raw.compare(0, devicePath.size(), devicePath) != 0)
                continue;
            node_ref root(info.dev, info.root);
            YDirectory folder(&root);
            YEntry entry;
            YPath mountPath;
            if (folder.GetEntry(&entry) != Y_OK || entry.GetPath(&mountPath) != Y_OK)
                continue;
            // As the machine names it ("/disk"), not the host.
            const std::string mounted = unmap_system_path(mountPath.Path());
            PartitionRecord* record = item->RecordAt(session, partition);
            if (record == nullptr)
                continue;
            record->matched = 1;
            // Acting just on a change avoids needless redrawing and sets the watch once per new
            // mount path instead of on each call.
            if (mounted != record->mount_path) {
                snprintf(record->mount_path, sizeof(record->mount_path), "%s", mounted.c_str());
                fList->InvalidateItem(row);
                watch_node(&root, Y_WATCH_ALL, this);
            }
        }
        for (int32 s = 0; s < item->CountSessions(); s++)
            for (int32 p = 0; p < item->SessionAt(s)->CountPartitions(); p++) {
                PartitionRecord* record = item->RecordAt(s, p);
                // If partition 1 was at "/disk" and no volume matched it this time, its path is
                // emptied and the row redrawn.
                if (record->matched == 0 && record->mount_path[0] != '\0') {
                    record->mount_path[0] = '\0';
                    fList->InvalidateItem(row);
                }
                record->matched = 0;
            }
    }
}

// Asks the bus to rescan `times` times, then rebuilds the whole list, even if the node could not
// be opened. The mount paths are filled in afterwards because the scan itself does not look for
// them.
void TDriveWindow::RescanBus(const char* text, const char* node, int times)
{
    auto* status = new TStatusWindow(text);
    status->Show();
    int fd = sys_open(node, O_RDONLY);
    if (fd >= 0) {
        for (int i = 0; i < times; i++)
            sys_ioctl(fd, DISK_RESCAN_BUS);
        sys_close(fd);
    }
    BuildDeviceList();
    UpdateMountPoints();
    UpdateScrollBars();
    if (status->Lock())
        status->Quit();
}
