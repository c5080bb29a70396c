// The volume commands (mount, unmount, eject, format, surface test) and the
// drive-setup add-on dialogs: initialising a volume, editing a partition
// map, and their answers.
#include "TDriveWindow.h"

#include "PartwrightDefs.h"
#include "PartwrightModel.h"
#include "TListItem.h"
#include "TListView.h"
#include "TStatusWindow.h"
#include "TTestWindow.h"

#include "Alert.h"
#include "YApplication.h"
#include "YMessage.h"

#include <DriveSetup.h>
#include <FsInfo.h>
#include <NodeMonitor.h>
#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/Image.h>
#include <ground/Kernel.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace partwright;

namespace {

// The requests are written and their answers read with this same type: FindData matches name and
// type together, so a different code on either side would leave the image loaded.
const type_code kImageType = 'ANYT';

// Go() holds the calling thread until the button is pressed. FormatThread calls this too, so it
// must not rely on the drive window's lock.
void Sorry(const char* text)
{
    (new YAlert("", text, "Sorry", nullptr, nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}

// `kind` brings its own closing slash, since the format puts one only after the system folder:
// "drive_setup/fs/" and "abc" give "<add-ons>/drive_setup/fs/abc".
std::string AddOnPath(const char* kind, const char* name)
{
    std::string folder;
    find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false);
    char path[1200];
    snprintf(path, sizeof(path), "%s/%s%s", folder.c_str(), kind, name);
    return path;
}

// Null means the image lacks the function. Callers test for that and unload the image before
// giving up.
template <typename Function>
Function Symbol(image_id image, const char* name)
{
    void* location = nullptr;
    if (get_image_symbol(image, name, Y_SYMBOL_TYPE_TEXT, &location) != Y_OK)
        return nullptr;
    return reinterpret_cast<Function>(location);
}

// The thread of the application's window at `pointer`, or -1 when no
// window of the application is there (it is gone): the pointer itself is
// never followed.
thread_id ThreadOfWindow(const void* pointer)
{
    // The application's lock keeps its window list still during the walk. Failing to get it reads
    // as "gone", which also ends the wait loop in AddOnAnswered.
    if (pointer == nullptr || yeb_app == nullptr || !yeb_app->Lock())
        return -1;
    thread_id thread = -1;
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
        if (window == pointer)
            thread = window->Thread();
    yeb_app->Unlock();
    return thread;
}

}   // namespace

// Makes a device node for one partition and leaves its name in `path`. A failure of the call is
// shown to the user here, so Mount and InitializeVolume just skip or stop without an alert of
// their own. An index with no session or record is refused silently.
status_t TDriveWindow::AddVirtualDevice(TListItem* item, int32 session, int32 partition, std::string* path)
{
    Session* s = item->SessionAt(session);
    PartitionRecord* record = item->RecordAt(session, partition);
    if (s == nullptr || record == nullptr)
        return Y_BAD_VALUE;
    std::string failure;
    status_t status = partwright::AddVirtualDevice(item->DevicePath(), uint32(item->BlockSize()), s->Offset(), session,
        partition, *record, path, &failure);
    if (status != Y_OK) {
        Sorry(failure.c_str());
        return -1;
    }
    return Y_OK;
}

// Mounts one partition when both indices are given, and goes over the whole device when either is
// -1. A failure is reported and the loop goes on, so one bad partition does not stop the others.
// The new path is not stored in the record here: UpdateMountPoints finds it among the mounted
// volumes.
void TDriveWindow::Mount(YMessage* message)
{
    TListItem* item = nullptr;
    int32 session = -1, partition = -1;
    message->FindPointer("item", reinterpret_cast<void**>(&item));
    message->FindInt32("session", &session);
    message->FindInt32("partition", &partition);
    // The pointer was put in the message earlier and the entry may have been replaced since, so it
    // is looked up in the list before it is used.
    if (item == nullptr || RowOf(item) < 0)
        return;
    // Kept outside the loops, so what MakeMountFolder leaves in it carries over from one partition
    // to the next.
    int32 counter = 1;
    // A device with a single partition never counts as Mount All, even with both indices -1: its
    // partition is tried whether or not a file system was recognised, and the user sees the error
    // if it fails.
    const bool single = item->CountPartitions() == 1;
    const bool all = !single && (session == -1 || partition == -1);
    for (int32 s = 0; s < item->CountSessions(); s++) {
        for (int32 p = 0; p < item->SessionAt(s)->CountPartitions(); p++) {
            // With session 0 and partition 2 asked for, just s = 0, p = 2 gets past this line;
            // with -1 in either, each pair does.
            if (session != -1 && partition != -1 && (s != session || p != partition))
                continue;
            PartitionRecord* record = item->RecordAt(s, p);
            // Mount All passes over partitions with no file system: there
            // is nothing on them to mount.
            if (all && !HasFileSystem(record->fs_key))
                continue;
            std::string device;
            // The raw device stands for the one partition only when that
            // partition is the whole device (no map); the only partition of
            // a map starts past the map, where the raw device holds no
            // file system.
            if (single && item->SessionAt(s)->Offset() == 0 && record->first_block == 0) {
                device = item->DevicePath();
            } else {
                // Excluded, already mounted and audio partitions are passed over before a virtual
                // device is made for them.
                if (record->excluded || record->mount_path[0] != '\0' || strcmp(record->fs_key, "audio") == 0)
                    continue;
                if (AddVirtualDevice(item, s, p, &device) != Y_OK)
                    continue;
            }
            std::string folder;
            status_t status = MakeMountFolder(MountBaseName(record->volume_name), &counter, &folder);
            if (status == Y_OK)
                status = mount(record->fs_key, folder.c_str(), device.c_str(), 0, nullptr, 0);
            if (status != Y_OK) {
                char text[700];
                snprintf(text, sizeof(text), "Error mounting %s (%s [0x%.8x]).", record->type_label,
                    status_string(status), uint32(status));
                Sorry(text);
            }
        }
    }
}

// Unmounts the volume at "path", taking this window's node watch off first and putting it back if
// the volume stays.
void TDriveWindow::Unmount(YMessage* message)
{
    const char* path = nullptr;
    if (message->FindString("path", &path) != Y_OK)
        return;
    // The watch of the volume's root holds it: let go of it first.
    fs_info info;
    // The device has to be looked up while the volume is still mounted; afterwards the path no
    // longer leads to it.
    dev_t device = dev_for_path(path);
    const bool watched = status_t(device) >= 0 && fs_stat_dev(device, &info) == Y_OK;
    node_ref root(info.dev, info.root);
    if (watched)
        watch_node(&root, Y_STOP_WATCHING, this);
    status_t status = unmount(path);
    // The volume is still there after a failure, so the watch is restored; without it the window
    // would miss later notices about this root.
    if (status != Y_OK) {
        if (watched)
            watch_node(&root, Y_WATCH_ALL, this);
        char text[700];
        snprintf(text, sizeof(text), "Error unmounting %s (%s [0x%x])", path, status_string(status), uint32(status));
        Sorry(text);
    }
}

// Sends the eject request and leaves the list alone. The rescan thread replaces a removable
// drive's entry once MediaChanged reports the change.
void TDriveWindow::Eject()
{
    TListItem* item = SelectedItem();
    if (item == nullptr)
        return;
    int fd = sys_open(item->DevicePath(), O_RDONLY);
    if (fd < 0)
        return;
    sys_ioctl(fd, DISK_EJECT);
    sys_close(fd);
}

// Asks first, then marks the entry busy and starts FormatThread. The work comes back to the window
// as M_FORMAT_DONE, handled in FormatDone.
void TDriveWindow::Format()
{
    int32 row;
    TListItem* item = SelectedItem(&row);
    if (item == nullptr)
        return;
    int32 answer = (new YAlert("",
                        "Are you sure you want to format this disk? Format a disk only if initializing it failed. "
                        "Formatting takes a very long time, destroys all the data on the disk, and usually isn't "
                        "necessary.",
                        "Format", "Cancel", nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
                       ->Go();
    // Button 0 is "Format". The entry must also still be at the same row, since the list may have
    // changed while the alert was up and `row` is used below.
    if (answer != 0 || RowOf(item) != row)
        return;
    // Disabled and pending both keep Rescan away from the entry. Neither is undone by hand:
    // FormatDone replaces the entry with a new one, and ReplaceEntry drops the pending mark.
    item->SetEnabled(false);
    fList->Deselect(row);
    fList->InvalidateItem(row);
    fPending.insert(item);
    // The record passes from here to the thread, and from there by message to FormatDone, which
    // deletes it. Its status window is set before the thread starts, because FormatDone locks that
    // window without a null test.
    auto* record = new FormatRecord {item, this, nullptr, row, 1};
    char text[400];
    snprintf(text, sizeof(text), "%s %s...", "Formatting", item->DevicePath());
    record->status = new TStatusWindow(text);
    record->status->Show();
    thread_id thread = spawn_thread(FormatThread, "Format", 15, record);
    resume_thread(thread);
}

// Runs outside the window's thread so that a long format does not stall it. It leaves the list
// alone and reports by message, whether the format worked or not; an error alert has to be
// dismissed before that message goes out.
int32 TDriveWindow::FormatThread(void* data)
{
    auto* record = static_cast<FormatRecord*>(data);
    const char* path = record->item->DevicePath();
    char text[700];
    status_t result;
    int fd = sys_open(path, O_RDWR);
    if (fd < 0) {
        result = status_t(errno);   // the file calls fail with -1, the status in errno
        snprintf(text, sizeof(text), "Could not open %s (%s [0x%.8x])", path, status_string(result), uint32(result));
        Sorry(text);
    } else {
        result = sys_ioctl(fd, DISK_FORMAT, &record->format, sizeof(record->format));
        if (result != Y_OK) {
            snprintf(text, sizeof(text), "Formatting %s failed (%s [0x%.8x])", path, status_string(result),
                uint32(result));
            Sorry(text);
        }
        sys_close(fd);
    }
    YMessage done(M_FORMAT_DONE);
    done.AddPointer("format_info", record);
    // The record belongs to FormatDone once this is posted and may be deleted at once, so nothing
    // after this line may use it.
    record->window->PostMessage(&done);
    return result;
}

void TDriveWindow::FormatDone(YMessage* message)
{
    FormatRecord* record = nullptr;
    if (message->FindPointer("format_info", reinterpret_cast<void**>(&record)) != Y_OK || record == nullptr)
        return;
    // The row is looked up again, since the one noted in the record may be out of date. If the
    // entry has gone, just the status window and the record are left to clear up.
    const int32 row = RowOf(record->item);
    if (row >= 0) {
        // Read before ReplaceEntry, which deletes the item. The last argument is false, so the new
        // entry keeps the collapsed state it is built with rather than taking the old one's.
        const bool selected = record->item->IsSelected();
        ReplaceEntry(row, selected, false);
        UpdateScrollBars();
    }
    // A window is quit with its lock held, and Quit() also deletes it, so the pointer is dead from
    // here on.
    if (record->status->Lock())
        record->status->Quit();
    delete record;
}

void TDriveWindow::SurfaceTest()
{
    if (TListItem* item = SelectedItem())
        new TTestWindow(item->DevicePath());
}

// Loads the file system's add-on and hands it a request for one partition or the whole device. The
// dialog's answer arrives later in AddOnAnswered, which reads "item", "image", "session" and
// "partition" back from it; on success the image therefore stays loaded when this method returns.
void TDriveWindow::InitializeVolume(YMessage* message)
{
    TListItem* item = nullptr;
    const char* fileSystem = nullptr;
    int32 session = -1, partition = -1;
    message->FindPointer("item", reinterpret_cast<void**>(&item));
    message->FindString("file_system", &fileSystem);
    message->FindInt32("session", &session);
    message->FindInt32("partition", &partition);
    if (item == nullptr || fileSystem == nullptr || RowOf(item) < 0)
        return;
    std::string device;
    PartitionRecord* record;
    // A partition is reached through its own virtual device. If either index is -1 the raw device
    // is used, and record (0, 0) merely supplies a volume name; it may be null, hence the test
    // further down.
    if (session != -1 && partition != -1) {
        if (AddVirtualDevice(item, session, partition, &device) != Y_OK)
            return;
        record = item->RecordAt(session, partition);
    } else {
        device = item->DevicePath();
        record = item->RecordAt(0, 0);
    }
    const std::string path = AddOnPath("drive_setup/fs/", fileSystem);
    image_id image = load_add_on(path.c_str());
    char text[1400];
    if (image < 0) {
        snprintf(text, sizeof(text), "%s addon was not found.", path.c_str());
        Sorry(text);
        return;
    }
    auto initialize = Symbol<ds_fs_initialize_func>(image, "ds_fs_initialize");
    // Each way out after a successful load has to unload the image, up to the hand-over; from then
    // on AddOnAnswered does it.
    if (initialize == nullptr) {
        unload_add_on(image);
        snprintf(text, sizeof(text), "%s does not support initializing.", fileSystem);
        Sorry(text);
        return;
    }
    auto* request = new YMessage(M_FS_INITIALIZE);
    request->AddInt32("session", session);
    request->AddInt32("partition", partition);
    request->AddPointer("window", this);
    request->AddData("image", kImageType, &image, sizeof(image));
    request->AddPointer("item", item);
    request->AddString("device", device);
    request->AddInt32("block_size", item->BlockSize());
    if (record != nullptr && record->volume_name[0] != '\0')
        request->AddString("name", record->volume_name);
    // Marked before the call, so that the entry is already protected when the add-on's window
    // appears. AddOnAnswered takes the mark off, whatever the result.
    fPending.insert(item);
    HandToAddOn(image, initialize, request);
}

// Opens the partition map add-on on the raw device. The image and the open descriptor both travel
// in the request and are released in AddOnAnswered; the failures before that release what they
// have taken themselves.
void TDriveWindow::EditPartitionMap(YMessage* message)
{
    TListItem* item = nullptr;
    const char* map = nullptr;
    int32 session = 0;
    message->FindPointer("item", reinterpret_cast<void**>(&item));
    message->FindString("map", &map);
    message->FindInt32("session", &session);
    if (item == nullptr || map == nullptr || RowOf(item) < 0)
        return;
    Session* s = item->SessionAt(session);
    if (s == nullptr)
        return;
    // Either reason limits the dialog to viewing, and the user may still back out. When both hold,
    // the read-only text is the one shown.
    const bool viewOnly = item->IsReadOnly() || IsMounted(item);
    if (viewOnly) {
        char text[300];
        snprintf(text, sizeof(text),
            item->IsReadOnly() ? "%s this is read-only volume." : "%s some partitions are mounted.",
            "You can view the partition map but not modify it because");
        // "Proceed" is button 1; another answer leaves before anything has been loaded or opened.
        int32 answer = (new YAlert("", text, "Cancel", "Proceed", nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
        if (answer != 1)
            return;
    }
    const std::string path = AddOnPath("drive_setup/partition/", map);
    char text[1400];
    image_id image = load_add_on(path.c_str());
    if (image < 0) {
        snprintf(text, sizeof(text), "The %s add-on could not be loaded.", path.c_str());
        Sorry(text);
        return;
    }
    auto partition = Symbol<ds_partition_func>(image, "ds_partition");
    if (partition == nullptr) {
        snprintf(text, sizeof(text), "The %s add-on can not do partitioning.", path.c_str());
        Sorry(text);
        unload_add_on(image);
        return;
    }
    // A read-only device opens read-only: the map is only shown then.
    int fd = sys_open(item->DevicePath(), item->IsReadOnly() ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        snprintf(text, sizeof(text), "The %s device driver could not be opened", item->DevicePath());
        Sorry(text);
        unload_add_on(image);
        return;
    }
    auto* request = new YMessage(M_PARTITION_EDIT);
    request->AddPointer("window", this);
    request->AddData("image", kImageType, &image, sizeof(image));
    request->AddPointer("item", item);
    request->AddInt32("dev", fd);
    request->AddString("device", item->DevicePath());
    // The session belongs to the entry and dies with it, one more reason for the pending mark
    // below: a replacement by the rescan thread would leave the dialog with a dangling pointer.
    request->AddPointer("list", s);
    // This is wider than the open mode: a writable device with mounted partitions is opened for
    // reading and writing, yet still goes out as read_only.
    request->AddBool("read_only", viewOnly);
    request->AddInt64("offset", s->Offset());
    request->AddInt64("blocks", s->Blocks());
    request->AddInt32("block_size", item->BlockSize());
    fPending.insert(item);
    HandToAddOn(image, partition, request);
}

// Compares the application's windows before and after the call. With threads 11 and 12 before and
// 11, 12 and 15 after, 15 is noted for the image, and AddOnAnswered waits for it before unloading.
void TDriveWindow::HandToAddOn(image_id image, void (*call)(YMessage*), YMessage* request)
{
    std::vector<thread_id> before;
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++)
        before.push_back(window->Thread());
    call(request);
    // Indexing creates the image's list if there is none, and new threads are added to those
    // already noted. A negative id is left out, as there is no thread to wait for.
    std::vector<thread_id>& threads = fAddOnThreads[image];
    for (int32 i = 0; YWindow* window = yeb_app->WindowAt(i); i++) {
        const thread_id thread = window->Thread();
        if (thread >= 0 && std::find(before.begin(), before.end(), thread) == before.end())
            threads.push_back(thread);
    }
}

// Handles the end of either add-on dialog. The entry is rebuilt and a mount offered if the dialog
// succeeded; after that the image is unloaded and the descriptor closed in any case, even if the
// dialog was cancelled or the entry has gone.
void TDriveWindow::AddOnAnswered(YMessage* message)
{
    TListItem* item = nullptr;
    bool result = false;
    message->FindPointer("item", reinterpret_cast<void**>(&item));
    message->FindBool("result", &result);
    // The entry stayed in place while the dialog was open; it may have
    // been dropped by a rescan of the buses since.
    const int32 row = item != nullptr ? RowOf(item) : -1;
    if (row >= 0)
        fPending.erase(item);
    if (result && row >= 0) {
        // What is on the disk has changed, so the entry is read anew. This deletes `item`; from
        // here the entry is reached through its row.
        ReplaceEntry(row, true, true);
        auto* fresh = static_cast<TListItem*>(fList->ItemAt(row));
        UpdateScrollBars();
        if (message->what == M_FS_INITIALIZE) {
            int32 session = -1, partition = -1;
            message->FindInt32("session", &session);
            message->FindInt32("partition", &partition);
            if (session >= 0 && partition >= 0) {
                PartitionRecord* record = fresh->RecordAt(session, partition);
                // After a partition is initialised its type in the map may no longer fit. A record
                // already labelled "Yeb_YFS" needs no change, and a whole device (both indices -1)
                // does not get here.
                if (record != nullptr && strcmp(record->type_label, "Yeb_YFS") != 0) {
                    UpdatePartitionMap(partition, fresh->SessionAt(session), record, fresh->DevicePath());
                    // The map changed under the entry: built again, so that
                    // the row shows the partition's new type whatever the
                    // answer below.
                    ReplaceEntry(row, true, true);
                    fresh = static_cast<TListItem*>(fList->ItemAt(row));
                    UpdateScrollBars();
                }
            }
            int32 answer = (new YAlert("",
                                partition >= 0 ? "Would you like to mount this partition?"
                                               : "Would you like to mount this device?",
                                "No", "Mount", nullptr, Y_WIDTH_AS_USUAL, Y_INFO_ALERT))
                               ->Go();
            if (answer == 1) {
                // The entry may have gone while the alert was up.
                if (RowOf(fresh) >= 0) {
                    // The answer's session and partition are reused as they are, so -1 makes Mount
                    // take the whole device. The item pointer must be exchanged, since the old
                    // entry was deleted and Mount would not find it in the list.
                    YMessage mount(*message);
                    mount.what = M_MOUNT;
                    mount.ReplacePointer("item", fresh);
                    Mount(&mount);
                }
            }
        }
    }
    const void* data = nullptr;
    ssize_t size = 0;
    // The size is checked before the copy, so a field of another length is never read as an image
    // id.
    if (message->FindData("image", kImageType, &data, &size) == Y_OK && size == ssize_t(sizeof(image_id))) {
        image_id image;
        memcpy(&image, data, sizeof(image));
        // Until the add-on's window is gone and its thread has ended: the
        // image's code runs until then.
        void* window = nullptr;
        if (message->FindPointer("part_window", &window) == Y_OK) {
            // The thread id is fetched before polling, because the lookup gives -1 once the window
            // has left the list. Leaving the list does not end the thread, so it is joined as
            // well.
            thread_id thread = ThreadOfWindow(window);
            while (ThreadOfWindow(window) >= 0)
                snooze(100000);
            if (thread >= 0) {
                status_t ignored;
                wait_for_thread(thread, &ignored);
            }
            // A window already gone from the list may still be in the
            // image's code (its destructor): its thread is waited for too.
            auto made = fAddOnThreads.find(image);
            if (made != fAddOnThreads.end())
                for (thread_id other : made->second)
                    if (other != thread && other != find_thread(nullptr)) {
                        status_t ignored;
                        wait_for_thread(other, &ignored);
                    }
        }
        // The noted threads go together with the image, so a later load given the same id does not
        // inherit them.
        fAddOnThreads.erase(image);
        unload_add_on(image);
    }
    // EditPartitionMap puts this descriptor in its request; a volume's initialisation sends none.
    // It is closed last, when the add-on can no longer be using it.
    int32 fd;
    if (message->FindInt32("dev", &fd) == Y_OK)
        sys_close(fd);
}

// Lets the add-on for the session's map write the partition's record back to the raw device. It
// needs no dialog, so the image is loaded and unloaded within the call. If the device, the add-on
// or its function is not available the map stays as it is, without an alert.
void TDriveWindow::UpdatePartitionMap(int32 partition, Session* session, PartitionRecord* record, const char* rawPath)
{
    int fd = sys_open(rawPath, O_RDWR);
    if (fd < 0)
        return;
    image_id image = load_add_on(AddOnPath("drive_setup/partition/", session->PartitionMapName()).c_str());
    if (image >= 0) {
        if (auto update = Symbol<ds_update_map_func>(image, "ds_update_map"))
            update(fd, partition, record);
        unload_add_on(image);
    }
    sys_close(fd);
}
