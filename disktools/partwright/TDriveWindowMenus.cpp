// The menus: the bar and the context menu hold the same device menus. The
// Mount, Unmount, Initialize and Partition menus are filled from the
// selected device just before a menu opens and emptied when it closes;
// what is enabled carries the rules of what may be done to a device.
#include "TDriveWindow.h"

#include "PartwrightDefs.h"
#include "PartwrightModel.h"
#include "TListItem.h"
#include "TListView.h"

#include "Font.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YMessage.h"

#include <DriveSetup.h>
#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/Image.h>

#include <cstring>

using namespace partwright;

namespace {

// The folder both add-on scans start from; the false asks find_directory not to create it.
std::string SystemAddOns()
{
    std::string folder;
    find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, false);
    return folder;
}

// The names of a folder's entries, in the folder's own order.
std::vector<std::string> EntriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = sys_opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, the same as an empty folder, so the
    // loops in FindFileSystems and BuildPartitionMenu simply add nothing.
    if (dir == nullptr)
        return names;
    while (struct dirent* entry = sys_readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    sys_closedir(dir);
    return names;
}

// The fixed items of the device menus, as (menu, label, shortcut, message).
struct FixedItem {
    const char* menu;
    const char* label;
    char shortcut;
    uint32 what;
};
// BuildDeviceMenus adds the items in this order. The Format row also brings the Partition and
// Initialize submenus in behind it, so a Setup row placed after it would land below them.
const FixedItem kFixedItems[] = {
    {"Setup", "Format", 'F', M_FORMAT},
    {"Options", "Eject", 'E', M_EJECT},
    {"Options", "Surface Test...", 'T', M_SURFACE_TEST},
};

}   // namespace

// A menu and the item that opens it, together: the item is what a person
// sees greyed.
static void EnableMenu(YMenu* menu, bool enabled)
{
    // A menu has no superitem until it has been added to a parent. Greying a submenu visibly
    // therefore works only after AddItem, which is why FillMenus adds first and enables
    // afterwards.
    menu->SetEnabled(enabled);
    if (menu->Superitem() != nullptr)
        menu->Superitem()->SetEnabled(enabled);
}

// Appends one record per add-on: addOnName travels in the M_INITIALIZE message, displayName is
// just the label. Nothing is cleared first, so a second call would list every file system twice.
void TDriveWindow::FindFileSystems()
{
    for (const std::string& name : EntriesOf(SystemAddOns() + "/kernel/file_systems")) {
        if (name.find(".xMAP") != std::string::npos)
            continue;
        FsAddOn record;
        record.addOnName = name;
        if (name == "yfs")
            record.displayName = "Yeb File System";
        else if (name == "ofs")
            record.displayName = "Old Yeb File System";
        else if (name == "hfs")
            record.displayName = "Mac HFS";
        else
            record.displayName = name;
        fFileSystems.push_back(record);
    }
}

// Fills fPartitionMaps, not a menu: each add-on is loaded just long enough to ask for its flags.
// FillMenus later offers the maps whose flags[0] is not zero.
void TDriveWindow::BuildPartitionMenu()
{
    const std::string folder = SystemAddOns() + "/" + kDriveSetupPartitionFolder;
    for (const std::string& name : EntriesOf(folder)) {
        image_id image = load_add_on((folder + "/" + name).c_str());
        if (image < 0)
            continue;
        void* flags = nullptr;
        if (get_image_symbol(image, "ds_partition_flags", Y_SYMBOL_TYPE_TEXT, &flags) == Y_OK) {
            // The flags start at zero, so an add-on that sets none is not offered. The function
            // lives in the loaded image and must be called before unload_add_on; the record keeps
            // its own copy of the answer.
            MapAddOn record {name, {0, 0}};
            reinterpret_cast<ds_partition_flags_func>(flags)(record.flags);
            fPartitionMaps.push_back(record);
        }
        unload_add_on(image);
    }
}

YMenu* TDriveWindow::NewMenu(const DeviceMenus* menus, const char* label)
{
    auto* menu = new YMenu(label);
    // A size of zero or less leaves the kit's own menu font. Submenus made later in FillMenus pass
    // through here too and so match the set they belong to.
    if (menus->fontSize > 0) {
        YFont font(*yeb_plain_font);
        font.SetSize(menus->fontSize);
        menu->SetFont(&font);
    }
    return menu;
}

// Builds one set of menus and hangs it into the bar or the pop-up. Four menus go in directly;
// Partition and Initialize sit inside Setup, which reads Format, Partition, Initialize. The set
// keeps pointers to the menus and fixed items so that FillMenus can enable them later.
void TDriveWindow::BuildDeviceMenus(DeviceMenus* menus, YMenu* into)
{
    menus->mount = NewMenu(menus, "Mount");
    menus->unmount = NewMenu(menus, "Unmount");
    menus->setup = NewMenu(menus, "Setup");
    menus->options = NewMenu(menus, "Options");
    menus->partition = NewMenu(menus, "Partition");
    menus->initialize = NewMenu(menus, "Initialize");
    for (const FixedItem& fixed : kFixedItems) {
        // Whatever is not named "Setup" goes to Options.
        YMenu* menu = strcmp(fixed.menu, "Setup") == 0 ? menus->setup : menus->options;
        auto* item = new YMenuItem(fixed.label, new YMessage(fixed.what), fixed.shortcut);
        menu->AddItem(item);
        if (fixed.what == M_FORMAT) {
            menus->format = item;
            menu->AddItem(menus->partition);
            menu->AddItem(menus->initialize);
        } else if (fixed.what == M_EJECT) {
            menus->eject = item;
        } else {
            menus->surfaceTest = item;
        }
    }
    for (YMenu* menu : {menus->mount, menus->unmount, menus->setup, menus->options})
        into->AddItem(menu);
}

// Returns the first free coordinate below the bar: a bottom of 15 gives 16. The frame is read
// last, since the bar may take another height once it is filled and attached.
float TDriveWindow::BuildMenus()
{
    fBar = new YMenuBar(YRect(0, 0, 32767, 15), "");
    BuildDeviceMenus(&fBarMenus, fBar);
    auto* rescan = new YMenu("Rescan");
    fIDE = new YMenuItem("IDE", new YMessage(M_RESCAN_IDE));
    fSCSI = new YMenuItem("SCSI", new YMessage(M_RESCAN_SCSI));
    rescan->AddItem(fIDE);
    rescan->AddItem(fSCSI);
    fBar->AddItem(rescan);
    AddChild(fBar);
    // No device is selected yet; SelectionChanged enables these four once one is.
    for (YMenu* menu : {fBarMenus.mount, fBarMenus.unmount, fBarMenus.setup, fBarMenus.options})
        EnableMenu(menu, false);

    fPopUp = new YPopUpMenu("", false, false);
    YFont font(*yeb_plain_font);
    font.SetSize(10);
    fPopUp->SetFont(&font);
    // Must be set before BuildDeviceMenus, because NewMenu reads it for each menu it makes.
    fPopUpMenus.fontSize = 10;
    BuildDeviceMenus(&fPopUpMenus, fPopUp);
    EnableMenu(fPopUpMenus.unmount, false);
    return fBar->Frame().bottom + 1;
}

// The one test for whether device menus apply: a row is selected, its device has a medium, and the
// row is not disabled.
bool TDriveWindow::SelectionUsable() const
{
    TListItem* item = SelectedItem();
    return item != nullptr && item->HasSessions() && item->IsEnabled();
}

void TDriveWindow::SelectionChanged()
{
    const bool usable = SelectionUsable();
    // The pop-up's Unmount is left out here: MenusBeginning sets it each time, on for a usable
    // selection and off otherwise.
    for (YMenu* menu : {fBarMenus.mount, fBarMenus.unmount, fBarMenus.setup, fBarMenus.options, fPopUpMenus.mount,
             fPopUpMenus.setup, fPopUpMenus.options})
        EnableMenu(menu, usable);
}

// One mounted partition is enough to make the whole device count as mounted, which then blocks
// Format, Eject and initializing the entire device.
bool TDriveWindow::IsMounted(const TListItem* item) const
{
    for (int32 s = 0; s < item->CountSessions(); s++)
        for (int32 p = 0; p < item->SessionAt(s)->CountPartitions(); p++)
            if (item->RecordAt(s, p)->mount_path[0] != '\0')
                return true;
    return false;
}

namespace {

// Session and partition are indexes from 0; -1 for both stands for the device as a whole. The
// message holds the bare item pointer, so the item must still exist when the message is handled.
YMessage* MountMessage(TListItem* item, int32 session, int32 partition)
{
    auto* message = new YMessage(M_MOUNT);
    message->AddPointer("item", item);
    message->AddInt32("session", session);
    message->AddInt32("partition", partition);
    return message;
}

// Names the mount by its path alone, so unlike the mount message it does not depend on the list
// item staying alive.
YMessage* UnmountMessage(const char* path)
{
    auto* message = new YMessage(M_UNMOUNT);
    message->AddString("path", path);
    return message;
}

}   // namespace

// Adds one item per known file system, each with its own message. The target is given as in
// MountMessage: 0 and 2 mean the third partition of the first session, -1 and -1 the entire
// device.
void TDriveWindow::AddFsItems(DeviceMenus* menus, YMenu* into, TListItem* item, int32 session, int32 partition)
{
    (void)menus;
    for (const FsAddOn& fs : fFileSystems) {
        auto* message = new YMessage(M_INITIALIZE);
        message->AddPointer("item", item);
        message->AddString("file_system", fs.addOnName);
        message->AddInt32("session", session);
        message->AddInt32("partition", partition);
        into->AddItem(new YMenuItem(fs.displayName.c_str(), message));
    }
}

// Expects the four variable menus to be empty, as EmptyMenus leaves them; filling twice would
// double the entries. Enabled states are set afresh on each call, because they persist from the
// last opening.
void TDriveWindow::FillMenus(DeviceMenus* menus, TListItem* item)
{
    const int32 n = item->CountPartitions();
    const bool mounted = IsMounted(item);
    const bool readOnly = item->IsReadOnly();
    // The count runs over all sessions and includes excluded partitions. A device with none or one
    // takes the short form below, with a plain "Mount" and the file systems directly under
    // Initialize.
    if (n > 1) {
        EnableMenu(menus->initialize, !readOnly);
        menus->mount->AddItem(new YMenuItem("Mount All Partitions", MountMessage(item, -1, -1), 'M'));
        menus->mount->AddSeparatorItem();
        YMenu* entire = NewMenu(menus, "Entire Device");
        AddFsItems(menus, entire, item, -1, -1);
        menus->initialize->AddItem(entire);
        // The entire device needs everything unmounted, while a single unmounted partition may
        // still be initialized beside a mounted one.
        EnableMenu(entire, !mounted);
        menus->initialize->AddSeparatorItem();
        for (int32 s = 0; s < item->CountSessions(); s++) {
            Session* session = item->SessionAt(s);
            for (int32 p = 0; p < session->CountPartitions(); p++) {
                const PartitionRecord& record = *item->RecordAt(s, p);
                if (record.excluded)
                    continue;
                const std::string label = PartitionLabel(record);
                auto* mount = new YMenuItem(label.c_str(), MountMessage(item, s, p));
                menus->mount->AddItem(mount);
                YMenu* initialize = NewMenu(menus, label.c_str());
                AddFsItems(menus, initialize, item, s, p);
                menus->initialize->AddItem(initialize);
                if (record.mount_path[0] != '\0') {
                    mount->SetEnabled(false);
                    EnableMenu(initialize, false);
                    auto* unmount = new YMenuItem(record.mount_path, UnmountMessage(record.mount_path));
                    // The volume the system runs from is listed, but cannot be chosen for
                    // unmounting.
                    unmount->SetEnabled(strcmp(record.mount_path, "/boot") != 0);
                    menus->unmount->AddItem(unmount);
                }
            }
            // Separators go between sessions and not after the last: three sessions get two.
            if (s + 1 < item->CountSessions()) {
                menus->mount->AddSeparatorItem();
                menus->initialize->AddSeparatorItem();
            }
        }
    } else {
        auto* mount = new YMenuItem("Mount", MountMessage(item, -1, -1), 'M');
        menus->mount->AddItem(mount);
        if (mounted) {
            mount->SetEnabled(false);
            if (const PartitionRecord* record = item->RecordAt(0, 0)) {
                auto* unmount = new YMenuItem(record->mount_path, UnmountMessage(record->mount_path));
                unmount->SetEnabled(strcmp(record->mount_path, "/boot") != 0);
                menus->unmount->AddItem(unmount);
            }
        }
        EnableMenu(menus->initialize, !readOnly && !mounted);
        AddFsItems(menus, menus->initialize, item, -1, -1);
    }

    // With several sessions each gets one entry, labelled with the map style it has now. It can be
    // chosen only if an add-on of exactly that name is offered; otherwise it is a greyed label
    // without a message.
    if (item->CountSessions() > 1) {
        EnableMenu(menus->partition, true);
        for (int32 s = 0; s < item->CountSessions(); s++) {
            const char* style = item->SessionAt(s)->PartitionMapName();
            const MapAddOn* found = nullptr;
            for (const MapAddOn& map : fPartitionMaps)
                if (map.flags[0] != 0 && map.fileName == style) {
                    found = &map;
                    break;
                }
            if (found == nullptr) {
                auto* disabled = new YMenuItem(style, nullptr);
                disabled->SetEnabled(false);
                menus->partition->AddItem(disabled);
                continue;
            }
            auto* message = new YMessage(M_PARTITION);
            message->AddPointer("item", item);
            message->AddString("map", found->fileName);
            message->AddInt32("session", s);
            menus->partition->AddItem(new YMenuItem((std::string(style) + "...").c_str(), message));
        }
    } else {
        Session* first = item->SessionAt(0);
        // Locked means something is mounted and the first session holds at most one partition. The
        // menu is then greyed and left empty.
        const bool locked = mounted && first != nullptr && first->CountPartitions() <= 1;
        EnableMenu(menus->partition, !locked);
        if (!locked) {
            for (const MapAddOn& map : fPartitionMaps) {
                if (map.flags[0] == 0)
                    continue;
                auto* message = new YMessage(M_PARTITION);
                message->AddPointer("item", item);
                message->AddString("map", map.fileName);
                message->AddInt32("session", 0);
                menus->partition->AddItem(new YMenuItem((map.fileName + "...").c_str(), message));
            }
        }
    }
    EnableMenu(menus->unmount, true);
    menus->format->SetEnabled(!readOnly && !mounted);
    // Has to follow the block above, which may just have enabled the menu; for the raw floppy
    // device this overrides it.
    if (strcmp(item->DevicePath(), "/dev/disk/floppy/raw") == 0)
        EnableMenu(menus->partition, false);
    menus->eject->SetEnabled(item->IsRemovable() && !mounted);
    menus->surfaceTest->SetEnabled(true);
}

// Both sets are filled or greyed, whichever is about to open, and MenusEnded empties both again.
// If the window cannot be locked, nothing is touched.
void TDriveWindow::MenusBeginning()
{
    if (!Lock())
        return;
    for (DeviceMenus* menus : {&fBarMenus, &fPopUpMenus}) {
        if (SelectionUsable()) {
            FillMenus(menus, SelectedItem());
            continue;
        }
        // Only what SelectionChanged does not cover needs greying here: the pop-up's Unmount and
        // the items and submenus inside Setup and Options.
        EnableMenu(menus->unmount, false);
        menus->format->SetEnabled(false);
        EnableMenu(menus->initialize, false);
        menus->eject->SetEnabled(false);
        menus->surfaceTest->SetEnabled(false);
    }
    Unlock();
}

void TDriveWindow::EmptyMenus(DeviceMenus* menus)
{
    // The true deletes the items along with their messages and submenus. Setup and Options are not
    // in the list, so the stored format, eject and surfaceTest pointers stay valid.
    for (YMenu* menu : {menus->mount, menus->unmount, menus->initialize, menus->partition})
        menu->RemoveItems(0, menu->CountItems(), true);
}

void TDriveWindow::MenusEnded()
{
    if (!Lock())
        return;
    EmptyMenus(&fBarMenus);
    EmptyMenus(&fPopUpMenus);
    Unlock();
}

// Go waits until the menu closes and, with the first false, does not send the message itself. The
// message has to be copied and posted before MenusEnded, which deletes the chosen item if it came
// from a filled menu. Closing without a choice gives null and posts nothing.
void TDriveWindow::PopUp(YPoint where)
{
    MenusBeginning();
    YMenuItem* chosen = fPopUp->Go(where, false, false);
    if (chosen != nullptr && chosen->Message() != nullptr)
    {
        YMessage copy(*chosen->Message());
        PostMessage(&copy);
    }
    MenusEnded();
}
