// Boot's application, window, views and list items.

#include "BootWindow.h"

#include <Alert.h>
#include <Bitmap.h>
#include <Directory.h>
#include <DriveSetup.h>
#include <Entry.h>
#include <Font.h>
#include <FsInfo.h>
#include <ListView.h>
#include <Menu.h>
#include <NodeMonitor.h>
#include <Path.h>
#include <Screen.h>
#include <ScrollView.h>
#include <StringView.h>
#include <Volume.h>
#include <YMessage.h>

#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/SystemRoot.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Update measures this string, DrawItem and DrawLegend draw it, and ReportedText prefixes it, so
// changing it shifts the start of each name and changes the reported rows.
constexpr const char* kBullet = "\xE2\x80\xA2 ";
constexpr const char* kSettingsName = "Boot_settings";

// The volume's root folder as the machine names it; empty when it is gone.
std::string root_of(dev_t device)
{
    // Each step uses the result of the one before it, and the || chain stops at the first failure,
    // so path is read only when the whole chain succeeded.
    YVolume volume(device);
    YDirectory root;
    YEntry entry;
    YPath path;
    if (volume.InitCheck() != Y_OK || volume.GetRootDirectory(&root) != Y_OK || root.GetEntry(&entry) != Y_OK
        || entry.GetPath(&path) != Y_OK)
        return std::string();
    // BuildVolumeList compares this result with "/boot", which works only on the name as the
    // system sees it.
    return unmap_system_path(path.Path());
}

// The whole disk and the partition's index of a file system's device: the
// partition-information control of a partition's node; the device path
// itself and 0 for a raw node or a device that does not answer.
void disk_of(const char* devicePath, std::string* disk, int32* index)
{
    *disk = devicePath;
    *index = 0;
    // The defaults set above already describe a raw node: "/dev/disk/scsi/030/raw" stays as it is,
    // with index 0.
    if (strstr(devicePath, "/raw") != nullptr)
        return;
    int fd = sys_open(devicePath, O_RDONLY);
    if (fd < 0)
        return;
    virtual_device_info info {};
    if (sys_ioctl(fd, DISK_GET_PARTITION_INFO, &info, sizeof info) == Y_OK) {
        // Terminated here so that the conversion to std::string cannot run past the array,
        // whatever the driver filled in.
        info.raw_device[sizeof info.raw_device - 1] = '\0';
        *disk = info.raw_device;
        *index = info.partition;
    }
    sys_close(fd);
}

}   // namespace

std::string boot_settings_folder(dev_t volume)
{
    std::string root = root_of(volume);
    // The empty root must be caught: appending to it would give "/home/config/settings", an
    // absolute path that has nothing to do with the volume asked for.
    return root.empty() ? std::string() : root + "/home/config/settings";
}

// ---- TListItem

TListItem::TListItem(const char* volumeName, const char* devicePath, int32 partitionIndex, bool currentBoot,
    dev_t volume)
    : YListItem(0, true), fCurrentBoot(currentBoot), fPartitionIndex(partitionIndex), fVolume(volume)
{
    snprintf(fDevicePath, sizeof fDevicePath, "%s", devicePath);
    snprintf(fVolumeName, sizeof fVolumeName, "%s", volumeName);
    snprintf(fDisplayName, sizeof fDisplayName, "%s", volumeName);
    // Rectangle edges are inclusive, so 0 to 15 is 16 pixels, the size asked of get_device_icon. A
    // null fIcon afterwards means that no icon was found, and DrawItem then leaves its place
    // blank.
    fIcon = new YBitmap(YRect(0, 0, 15, 15), Y_CMAP8);
    if (get_device_icon(devicePath, fIcon->Bits(), 16) != Y_OK) {
        delete fIcon;
        fIcon = nullptr;
    }
}

TListItem::~TListItem()
{
    delete fIcon;
}

void TListItem::Update(YView* owner, const YFont* font)
{
    // The base class goes first because it sets the height from the font, which is then raised to
    // at least 18: the 16-pixel icon plus one pixel above and below.
    YListItem::Update(owner, font);
    if (Height() < 18)
        SetHeight(18);
    std::string name = fVolumeName;
    // The room for the name is the width less 24 (where the text starts), the bullet, and 4 at the
    // right. With a width of 200 and a bullet of 8, that leaves 164. Cutting starts from
    // fVolumeName each time, so a wider list gets the longer name back.
    font->TruncateString(&name, Y_TRUNCATE_END, Width() - (font->StringWidth(kBullet) + 24 + 4));
    snprintf(fDisplayName, sizeof fDisplayName, "%s", name.c_str());
}

void TListItem::DrawItem(YView* owner, YRect frame, bool)
{
    // The whole row is filled even when unselected, which erases an earlier highlight; the icon
    // and text then go on top in Y_OP_OVER, letting the row's colour show through.
    owner->SetHighColor(IsSelected() ? make_color(180, 180, 180) : make_color(255, 255, 255));
    owner->FillRect(frame);
    owner->SetDrawingMode(Y_OP_OVER);
    if (fIcon != nullptr)
        owner->DrawBitmap(fIcon, YPoint(frame.left + 4, frame.top + 1));
    owner->SetHighColor(0, 0, 0);
    owner->MovePenTo(24, frame.bottom - 4);
    // Without a bullet the pen still advances by its width, so all names begin at the same x.
    if (fCurrentBoot)
        owner->DrawString(kBullet);
    else
        owner->MovePenBy(owner->StringWidth(kBullet), 0);
    owner->DrawString(fDisplayName);
}

std::string TListItem::ReportedText() const
{
    return std::string(fCurrentBoot ? kBullet : "") + fDisplayName;
}

// ---- TBoxView

TBoxView::TBoxView(YRect frame, const char* name)
    : YView(frame, name, Y_FOLLOW_LEFT | Y_FOLLOW_TOP, Y_WILL_DRAW | Y_NAVIGABLE)
{
    YRect bounds = Bounds();
    YRect listFrame(bounds.left + 2, bounds.top + 2, bounds.right - 16, bounds.bottom - 2);
    fList = new YListView(listFrame, "list", Y_SINGLE_SELECTION_LIST, Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW | Y_FRAME_EVENTS | Y_NAVIGABLE);
    // The list's insets leave room for the scroll view's border and bar
    // around it: the scroll view fills the box (grown from the list's
    // corner it would reach 3 past the box's right edge and 2 past its
    // bottom, its border and bar cut there).
    auto* scroll = new YScrollView("scroll", fList, Y_FOLLOW_ALL, 0, false, true, Y_FANCY_BORDER);
    scroll->MoveTo(bounds.LeftTop());
    scroll->ResizeTo(bounds.Width(), bounds.Height());
    AddChild(scroll);
}

TBoxView::~TBoxView() = default;

// ---- TBootView

TBootView::TBootView(YRect frame, int16)
    : YView(frame, "", Y_FOLLOW_NONE, Y_WILL_DRAW), fMode(1)
{
    fLabel = new YStringView(YRect(10, 8, 240, 24), "", "Select a boot volume:", Y_FOLLOW_LEFT | Y_FOLLOW_TOP,
        Y_WILL_DRAW);
    AddChild(fLabel);
}

TBootView::~TBootView()
{
    // The choice is written here, while the box and its list still exist; the base class
    // destructor runs only after this body.
    SetBootVolume();
}

void TBootView::AttachedToWindow()
{
    SetViewColor(216, 216, 216);
}

void TBootView::AllAttached()
{
    // The box is built on attachment, not in the constructor, because AddVolumeBox needs Window()
    // for its width.
    AddVolumeBox();
}

void TBootView::AddVolumeBox()
{
    YRect label = fLabel->Frame();
    // With the label's bottom at 24 and a window 250 wide, the box spans (10, 29) to (240, 146),
    // which keeps it above the legend's area starting at y 162.
    YRect frame(10, label.bottom + 5, Window()->Bounds().right - 10, label.bottom + 122);
    fBox = new TBoxView(frame, "");
    AddChild(fBox);
    // Must come after fBox is set, since BuildVolumeList returns at once while it is null.
    BuildVolumeList();
    DrawLegend(true);
}

void TBootView::Draw(YRect)
{
    YRect frame = Bounds();
    SetHighColor(255, 255, 255);
    StrokeLine(YPoint(frame.left, frame.top), YPoint(frame.right, frame.top));
    StrokeLine(YPoint(frame.left, frame.top), YPoint(frame.left, frame.bottom));
    SetHighColor(136, 136, 136);
    StrokeLine(YPoint(frame.right, frame.top + 1), YPoint(frame.right, frame.bottom));
    StrokeLine(YPoint(frame.left + 1, frame.bottom), YPoint(frame.right, frame.bottom));
    DrawLegend(true);
}

void TBootView::DrawLegend(bool show)
{
    SetDrawingMode(Y_OP_OVER);
    if (show) {
        SetHighColor(0, 0, 0);
        YFont font(yeb_plain_font);
        font.SetSize(9);
        SetFont(&font);
        MovePenTo(16, 170);
        DrawString(kBullet);
        DrawString(" Current boot volume");
    } else {
        // Hiding means painting over the text in the view's own background grey; the rectangle has
        // to cover the baseline at 170 and the glyphs around it.
        SetHighColor(216, 216, 216);
        FillRect(YRect(13, 162, 240, 174));
    }
}

void TBootView::BuildVolumeList()
{
    if (fBox == nullptr)
        return;
    YListView* list = fBox->List();
    // The rows are emptied first so that a rebuild after a mount does not list volumes twice.
    // RemoveItem hands the item back without deleting it, and the int32 cast selects the overload
    // taking an index.
    while (list->CountItems() > 0)
        delete list->RemoveItem(int32(0));
    bool markerFound = false;
    int32 position = 0;
    fs_info info;
    // The call advances position itself, so the continue statements below move on to the next
    // volume and cannot loop on one.
    while (_kstatfs_(dev_t(-1), &position, -1, nullptr, &info) == Y_OK) {
        if (info.device_name[0] == '\0' || strcmp(info.fsh_name, "yfs") != 0)
            continue;
        std::string disk;
        int32 index = 0;
        disk_of(info.device_name, &disk, &index);
        YVolume volume(info.dev);
        // A read-only volume could not take the marker.
        if (volume.InitCheck() != Y_OK || volume.IsReadOnly())
            continue;
        if (disk == "/dev/disk/floppy/raw")
            continue;
        bool currentBoot = root_of(info.dev) == "/boot";
        list->AddItem(new TListItem(info.volume_name, disk.c_str(), index, currentBoot, info.dev));
        // The first marker found wins. With markers on rows 0 and 1, row 0 is selected, and
        // closing the window removes the marker from row 1. Without any marker nothing is
        // selected.
        if (!markerFound) {
            std::string settings = boot_settings_folder(info.dev);
            YDirectory folder(settings.c_str());
            if (!settings.empty() && folder.InitCheck() == Y_OK && folder.Contains(kBootMarker)) {
                markerFound = true;
                list->Select(list->CountItems() - 1);
                list->ScrollToSelection();
            }
        }
    }
}

void TBootView::SetBootVolume()
{
    if (fBox == nullptr)
        return;
    YListView* list = fBox->List();
    // Kept as a pointer rather than an index, because the loop removes row 0 each time and the
    // indices shift. It is null when nothing is selected, and then no item matches it.
    YListItem* chosen = list->CurrentSelection() >= 0 ? list->ItemAt(list->CurrentSelection()) : nullptr;
    while (list->CountItems() > 0) {
        TListItem* item = static_cast<TListItem*>(list->ItemAt(0));
        std::string root = root_of(item->Volume());
        if (!root.empty()) {
            std::string settings = root + "/home/config/settings";
            if (item == chosen) {
                YDirectory folder(settings.c_str());
                if (folder.InitCheck() != Y_OK) {
                    // One level at a time; a folder that is there already is
                    // used as it is.
                    std::string at = root;
                    for (const char* leaf : {"home", "config", "settings"}) {
                        YDirectory parent(at.c_str());
                        YDirectory made;
                        parent.CreateDirectory(leaf, &made);
                        at += std::string("/") + leaf;
                    }
                    // The folder object still holds its earlier failure, so it is pointed at the
                    // path again now that the levels have been made.
                    folder.SetTo(settings.c_str());
                }
                YFile marker;
                // The false argument lets an existing marker stand instead of counting as an
                // error.
                folder.CreateFile(kBootMarker, &marker, false);
            } else {
                YDirectory folder(settings.c_str());
                if (folder.InitCheck() == Y_OK && folder.Contains(kBootMarker)) {
                    YEntry entry((settings + "/" + kBootMarker).c_str());
                    entry.Remove();
                }
            }
        }
        // The item leaves the list before it is deleted, so the list never holds a dangling
        // pointer.
        list->RemoveItem(int32(0));
        delete item;
    }
    RemoveChild(fBox);
    delete fBox;
    // A null fBox makes later calls to this method, BuildVolumeList and SelectDroppedVolume return
    // early.
    fBox = nullptr;
    if (Window() != nullptr)
        DrawLegend(false);
}

void TBootView::SelectDroppedVolume(YMessage* message)
{
    entry_ref ref;
    if (message->FindRef("refs", &ref) != Y_OK || fBox == nullptr)
        return;
    YEntry dropped(&ref);
    struct stat st;
    // Only the device number is used, so any file or folder on a volume stands for that volume.
    if (dropped.GetStat(&st) != Y_OK)
        return;
    int32 position = 0;
    fs_info info;
    while (_kstatfs_(dev_t(-1), &position, -1, nullptr, &info) == Y_OK) {
        if (info.dev != st.st_dev)
            continue;
        std::string disk;
        int32 index = 0;
        disk_of(info.device_name, &disk, &index);
        YListView* list = fBox->List();
        for (int32 i = 0; i < list->CountItems(); i++) {
            TListItem* item = static_cast<TListItem*>(list->ItemAt(i));
            // Both parts must match, because partitions of one disk share the disk path: an entry
            // dragged from the second partition must not select the first one's row. If no row
            // matches, the selection stays.
            if (disk == item->DevicePath() && index == item->PartitionIndex()) {
                list->Select(i, false);
                break;
            }
        }
        break;
    }
}

// ---- TBootWindow

TBootWindow::TBootWindow(YRect frame, const char* title, int16 mode)
    : YWindow(frame, title, Y_TITLED_WINDOW, Y_NOT_RESIZABLE | Y_NOT_ZOOMABLE)
{
    Lock();
    fView = new TBootView(Bounds(), mode);
    AddChild(fView);
    Unlock();
    // Registered once fView is set, since each notification makes MessageReceived call into it.
    watch_node(nullptr, Y_WATCH_MOUNT, this);
}

TBootWindow::~TBootWindow()
{
    stop_watching(this);
}

void TBootWindow::MessageReceived(YMessage* message)
{
    switch (message->what) {
    case Y_SIMPLE_DATA:
        fView->SelectDroppedVolume(message);
        break;
    case Y_NODE_MONITOR:
        fView->BuildVolumeList();
        break;
    default:
        YWindow::MessageReceived(message);
    }
}

bool TBootWindow::QuitRequested()
{
    TBootApp* app = static_cast<TBootApp*>(yeb_app);
    // The record is 10 bytes without padding, in the machine's byte order: left at 0, top at 4,
    // mode at 8. TBootApp's constructor reads the same layout, so both must change together.
    // Without a settings file the position is simply not saved.
    if (YFile* file = app->SettingsFile()) {
        uint8 record[10];
        YPoint place = Frame().LeftTop();
        int16 mode = fView->Mode();
        memcpy(record, &place.x, 4);
        memcpy(record + 4, &place.y, 4);
        memcpy(record + 8, &mode, 2);
        file->WriteAt(0, record, sizeof record);
    }
    // Closing this window also ends the application.
    yeb_app->PostMessage(Y_QUIT_REQUESTED);
    return true;
}

// ---- TBootApp

TBootApp::TBootApp()
    : YApplication("application/x-vnd.Yeb-BOOT")
{
    float width = 250;
    float height = 186;
    menu_info menu;
    if (get_menu_info(&menu) == Y_OK && menu.font_size > 14) {
        width = 270;
        height = 201;
    }
    YRect frame(6, 25, 6 + width, 25 + height);
    // Starts as the default corner (6, 25), which remains when the record is missing or shorter
    // than 8 bytes.
    YPoint saved = frame.LeftTop();
    int16 mode = 1;
    std::string folder;
    if (find_directory(Y_COMMON_SETTINGS_DIRECTORY, &folder, true) == Y_OK) {
        std::string path = unmap_system_path(folder) + "/" + kSettingsName;
        fSettings = new YFile(path.c_str(), Y_READ_WRITE);
        // Creation is tried only after a plain open fails, so an existing record is kept.
        if (fSettings->InitCheck() != Y_OK)
            fSettings->SetTo(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        if (fSettings->InitCheck() != Y_OK) {
            delete fSettings;
            fSettings = nullptr;
        }
    }
    if (fSettings != nullptr) {
        uint8 record[10];
        ssize_t got = fSettings->ReadAt(0, record, sizeof record);
        // A record of 8 or 9 bytes still gives the position, while mode keeps its default of 1.
        if (got >= 8) {
            memcpy(&saved.x, record, 4);
            memcpy(&saved.y, record + 4, 4);
        }
        if (got >= 10)
            memcpy(&mode, record + 8, 2);
        // A corner saved on a larger screen may lie outside the present one; the default place is
        // then used.
        if (YScreen().Frame().Contains(saved))
            frame.OffsetTo(saved);
    }
    (new TBootWindow(frame, "Boot", mode))->Show();
}

TBootApp::~TBootApp()
{
    // QuitRequested writes through this file, so the application must outlive its window; main
    // waits for that before deleting it.
    delete fSettings;
}

void TBootApp::AboutRequested()
{
    (new YAlert("", "Boot: chooses the volume the machine starts from.", "Big Deal", nullptr, nullptr,
        Y_WIDTH_AS_USUAL, Y_INFO_ALERT))->Go();
}
