/*
 * Builds the main install pane and turns what the user picks there into values on the owning
 * InstallWindow: target device, folder, group mask and totals. Menu items, the group list, the
 * file panel and the volume roster all report by messages, which MessageReceived hands to one
 * handler each. Choices made by code, such as the boot volume or a saved folder, are posted as the
 * same messages, so they take effect only after the current call is done. The volume and folder
 * handlers depend on each other, because a picked folder ties the choice to its volume.
 */
#include "installer/InstallView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Bitmap.h"
#include "Box.h"
#include "Button.h"
#include "Directory.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Font.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "Path.h"
#include "NodeMonitor.h"
#include "PopUpMenu.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "StringView.h"
#include "Volume.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/SystemRoot.h"
#include "installer/Catalog.h"
#include "installer/HelpButton.h"
#include "installer/IGroupsListView.h"
#include "installer/IconMenuItem.h"
#include "installer/Install.h"
#include "installer/InstallContext.h"
#include "installer/InstallWindow.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/LabelView.h"
#include "installer/Settings.h"
#include "installer/Alerts.h"

namespace installer {

namespace {

// These names are the menu labels and also what FolderSelected stores as the custom path, so
// rewording a label changes the path. The first one is the default.
const char* const kFolders[] = {"apps", "home", "home/Desktop"};

// Gives the space a file takes in whole blocks: 1500 bytes in blocks of 1024 leave a rest of 476
// and become 1500 + 1024 - 476 = 2048. Zero stays zero, and block must not be zero.
int64 RoundUpTo(int64 bytes, int64 block)
{
    int64 rest = bytes % block;
    return rest == 0 ? bytes : bytes + block - rest;
}

}   // namespace

InstallView::InstallView(YRect frame, const char* name, uint32 resizingMode, uint32 flags,
    GroupSet* groups, const char* installMessage, const PackageCatalog* catalog)
    :
    YView(frame, name, resizingMode, flags | Y_WILL_DRAW),
    fGroups(groups),
    fInstallMessage(installMessage != nullptr ? installMessage : ""),
    fCatalog(catalog)
{
    if (fCatalog != nullptr && fCatalog->hasHelp)
        fPackageHelp = fCatalog->help;
}

InstallView::~InstallView()
{
    // The roster was told to send its notices to this view, so it must stop before the view is
    // gone.
    fRoster.StopWatching();
}

// Null when the view is in no window or in one of another type, which is why the handlers test the
// result before they use it.
InstallWindow* InstallView::Owner() const
{
    return dynamic_cast<InstallWindow*>(Window());
}

// The K form cuts off rather than rounds: 1536 bytes show as 1 K and 1048575 as 1023 K. One byte
// more changes to the MB form.
std::string InstallView::SizeText(int32 files, int64 bytes)
{
    char text[128];
    if (bytes < 1024)
        snprintf(text, sizeof(text), "%d files   %lld bytes selected", (int)files, (long long)bytes);
    else if (bytes < 1048576)
        snprintf(text, sizeof(text), "%d files    %lld K selected", (int)files,
            (long long)(bytes / 1024));
    else
        // printf rounds to the tenth itself: adding 0.05 first, as for a
        // truncating formatter, would show 1 MB as 1.1 MB.
        snprintf(text, sizeof(text), "%d files    %.1f MB selected", (int)files,
            bytes / 1048576.0);
    return text;
}

// There is no form for bytes, so less than 1024 free shows as 0 K. The buffer leaves room for the
// longest volume name plus the words around it.
std::string InstallView::FreeText(int64 freeBytes, const char* volumeName)
{
    char text[64 + Y_FILE_NAME_LENGTH];
    if (freeBytes >= 1048576)
        snprintf(text, sizeof(text), "%.1f MB free on \"%s\"", freeBytes / 1048576.0, volumeName);
    else
        snprintf(text, sizeof(text), "%lld K free on \"%s\"", (long long)(freeBytes / 1024),
            volumeName);
    return text;
}

void InstallView::AttachedToWindow()
{
    YView::AttachedToWindow();
    // Must come before the first HelpButton below, whose constructor takes the shared pictures as
    // they are then.
    MakeHelpButtonPictures(this);
    YRect b = Bounds();

    // The package's description, with its help button at the bottom right.
    YRect descFrame(b.left + 8, b.top + 2, b.right - 8, b.top + 102);
    if (!fPackageHelp.empty()) {
        YRect help(descFrame.right - 6 - 18, descFrame.bottom - 4 - 18, descFrame.right - 6,
            descFrame.bottom - 4);
        // The button keeps the address of this text, so fPackageHelp must not change from here on.
        auto* button = new HelpButton(help, Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM, "Package Help",
            fPackageHelp.c_str());
        // The constructor gives all help buttons one view name; a name of its own lets this one be
        // found apart from the group's.
        button->SetName("Package Help");
        AddChild(button);
        descFrame.right = help.left - 1;
    }
    auto* description = new LabelView(descFrame, fInstallMessage.c_str());
    AddChild(description);
    description->SetTextRect(description->Bounds().InsetByCopy(2, 2));

    // The groups list.
    float listLeft = descFrame.left + 8;
    float listTop = descFrame.bottom + 30;
    float listRight = listLeft + b.Width() * 0.4f;
    float listBottom = b.bottom - 50;
    // The scroll view's border and bar go around the list's frame.
    YRect listFrame(listLeft + 2, listTop + 2, listRight - Y_V_SCROLL_BAR_WIDTH - 3,
        listBottom - 2);
    auto* list = new IGroupsListView(listFrame, fGroups, this);
    auto* scroller = new YScrollView("scroller", list, Y_FOLLOW_ALL, 0, false, true,
        Y_FANCY_BORDER);
    AddChild(scroller);
    if (list->CountItems() > 0)
        list->Select(0);

    auto* listLabel = new YStringView(YRect(listLeft, listTop - 18, listRight, listTop - 3),
        "listlabel", "Groups");
    listLabel->SetFont(yeb_bold_font);
    AddChild(listLabel);

    // The selected group's information, the size and the free space.
    YRect boxFrame(scroller->Frame().right + 28, listTop - 10, b.right - 8, listBottom - 22);
    auto* box = new YBox(boxFrame, "descbox", Y_FOLLOW_ALL);
    box->SetLabel("Group Information");
    box->SetViewColor(ViewColor());
    box->SetLowColor(ViewColor());
    AddChild(box);
    YRect inside = box->Bounds().InsetByCopy(8, 8);
    fGroupDescription = new LabelView(YRect(inside.left, inside.top + 10, inside.right - 22,
        inside.bottom - 22), "");
    box->AddChild(fGroupDescription);
    fGroupHelp = new HelpButton(YRect(inside.right - 18, inside.top + 10, inside.right,
        inside.top + 28), Y_FOLLOW_RIGHT | Y_FOLLOW_TOP, "Groups Help", "");
    fGroupHelp->SetName("Groups Help");
    box->AddChild(fGroupHelp);
    // Stays hidden until GroupsSelected meets a group that has help.
    fGroupHelp->Hide();
    fSizeText = new YStringView(YRect(inside.left, inside.bottom - 16, inside.right, inside.bottom),
        "sizetext", "");
    box->AddChild(fSizeText);
    fSpaceFree = new YStringView(YRect(boxFrame.left, boxFrame.bottom + 4, boxFrame.right,
        boxFrame.bottom + 20), "spacefree", "");
    AddChild(fSpaceFree);

    // The volume menu, one item per persistent volume, the boot volume
    // marked.
    fVolumeMenu = new YPopUpMenu("volumes");
    fVolumeMenu->SetRadioMode(true);
    fVolumeMenu->SetLabelFromMarked(true);
    YRect volumeFrame(listLeft, listBottom + 10, listLeft + 220, listBottom + 30);
    fVolumeField = new YMenuField(volumeFrame, "Volume", "Install on", nullptr);
    // The label whole, whatever the font's widths.
    fVolumeField->SetDivider(std::max(44.0f, std::ceil(fVolumeField->StringWidth("Install on")) + 7));
    AddChild(fVolumeField);
    // Watching starts before the volumes are listed, so one mounted in between is not missed. If
    // it turns up both ways, the test in DeviceChanged keeps it from being added twice.
    fRoster.StartWatching(YMessenger(this));
    YVolume volume;
    fRoster.Rewind();
    while (fRoster.GetNextVolume(&volume) == Y_OK) {
        if (volume.IsPersistent())
            AddVolumeItem(volume.Device());
    }
    // The bar item borrows its icon from the chosen volume's item, so the icon must be replaced
    // before that item is deleted.
    fVolumeBarItem = new IconMenuItem(nullptr, fVolumeMenu);
    fVolumeField->MenuBar()->AddItem(fVolumeBarItem);
    fVolumeField->MenuBar()->SetFont(yeb_plain_font);
    YVolume boot;
    int32 bootIndex = -1;
    // The boot volume has no item if it was not listed above as persistent; the first volume in
    // the menu then stands in for it.
    IconMenuItem* bootItem = fRoster.GetBootVolume(&boot) == Y_OK
        ? VolumeItem(boot.Device(), &bootIndex) : nullptr;
    if (bootItem == nullptr && fVolumeMenu->CountItems() > 0)
        bootItem = dynamic_cast<IconMenuItem*>(fVolumeMenu->ItemAt(0));
    if (bootItem != nullptr) {
        bootItem->SetMarked(true);
        fVolumeBarItem->SetIcon(bootItem->Icon());
        // This only posts the message. VolumeSelected runs later, when the folder menu made
        // further down exists.
        bootItem->Fire();
    }

    // The folder menu.
    fFolderMenu = new YPopUpMenu("folders");
    // Marks and label are kept by hand in FolderSelected, because a folder from the file panel
    // shows its path as the label while the mark sits on "Other...".
    fFolderMenu->SetRadioMode(false);
    fFolderMenu->SetLabelFromMarked(false);
    YRect folderFrame(volumeFrame.right + 8, volumeFrame.top, b.right - 100, volumeFrame.bottom);
    fFolderField = new YMenuField(folderFrame, "Folder", "in", nullptr);
    fFolderField->SetDivider(18);
    AddChild(fFolderField);
    fFolderBarItem = new IconMenuItem(gFolderIcon, fFolderMenu);
    fFolderField->MenuBar()->AddItem(fFolderBarItem);
    fFolderField->MenuBar()->SetFont(yeb_plain_font);
    BuildFolderMenu();

    InstallWindow* owner = Owner();
    // Without a choice of folder the path is fixed here. SelectFirstFolder must not run in this
    // case, as its message would replace "." with the first folder's name.
    if (fCatalog != nullptr && !fCatalog->chooseFolder) {
        fFolderField->Hide();
        if (owner != nullptr) {
            owner->hasCustomPath = true;
            owner->customPath = ".";
        }
    } else {
        bool usePath = false;
        const char* path = nullptr;
        YEntry entry;
        entry_ref ref;
        // A saved folder counts only if it still exists. It is sent in the form the file panel
        // uses, so FolderSelected also switches to the folder's volume; it comes after the boot
        // volume's message in the queue and so has the last word.
        if (gSettings != nullptr && gSettings->settings.FindBool("install/usepath", &usePath) == Y_OK
            && usePath && gSettings->settings.FindString("install/path", &path) == Y_OK
            && entry.SetTo(path) == Y_OK && entry.Exists() && entry.GetRef(&ref) == Y_OK) {
            YMessage chosen(kMsgFolderSelected);
            chosen.AddRef("refs", &ref);
            if (Looper() != nullptr)
                Looper()->PostMessage(&chosen, this);
        } else {
            SelectFirstFolder();
        }
    }

    auto* begin = new YButton(YRect(b.right - 16 - 75, b.bottom - 12 - 20, b.right - 16,
        b.bottom - 12), "installbutton", "Begin", new YMessage(kMsgInstall),
        Y_FOLLOW_RIGHT | Y_FOLLOW_BOTTOM);
    AddChild(begin);
    // Drawn into a bitmap (the goldens) the view has no window.
    if (Window() != nullptr) {
        // The install message is meant for the window; this view has no case for it.
        begin->SetTarget(Window());
        Window()->SetDefaultButton(begin);
    }

    list->MakeFocus(true);
    // Posts the first group selection, which fills in the description and the size and sets the
    // state of the Begin button. With no groups the mask is 0 and the button ends up disabled.
    list->SelectionChanged();
}

void InstallView::Draw(YRect update)
{
    YView::Draw(update);
    // With the view's top at 0 the description ends at 102, so the line runs two pixels below it.
    StrokeEtchedLine(this, Bounds().left, Bounds().right, 104);
}

void InstallView::AddVolumeItem(dev_t device)
{
    YVolume volume(device);
    if (volume.InitCheck() != Y_OK)
        return;
    char name[Y_FILE_NAME_LENGTH] = "";
    volume.GetName(name);
    auto* message = new YMessage(kMsgVolumeSelected);
    // The device number in the message is the item's identity: VolumeItem searches for it and
    // VolumeSelected reads it back.
    message->AddInt32("volume_id", (int32)device);
    // The item owns this icon and deletes it along with itself.
    auto* item = new IconMenuItem(name, GetVolumeIcon(&volume), message, true);
    item->SetTarget(this);
    fVolumeMenu->AddItem(item);
}

// Compares device numbers rather than labels, since two volumes may bear the same name. The index
// is written only on a match, so callers set it to -1 beforehand.
IconMenuItem* InstallView::VolumeItem(dev_t device, int32* index) const
{
    for (int32 i = 0; i < fVolumeMenu->CountItems(); i++) {
        YMenuItem* item = fVolumeMenu->ItemAt(i);
        int32 id = -1;
        if (item->Message() != nullptr && item->Message()->FindInt32("volume_id", &id) == Y_OK
            && id == (int32)device) {
            if (index != nullptr)
                *index = i;
            return dynamic_cast<IconMenuItem*>(item);
        }
    }
    return nullptr;
}

// Gives indices 0 to 2 to the folders, 3 to the separator and 4 to "Other...". FolderSelected
// takes the last index to be "Other...", so a new item has to go before it.
void InstallView::BuildFolderMenu()
{
    for (const char* folder : kFolders) {
        auto* item = new IconMenuItem(folder, gFolderIcon, new YMessage(kMsgFolderSelected), false);
        item->SetTarget(this);
        fFolderMenu->AddItem(item);
    }
    fFolderMenu->AddItem(new YSeparatorItem);
    auto* other = new YMenuItem("Other...", new YMessage(kMsgFolderSelected));
    other->SetTarget(this);
    fFolderMenu->AddItem(other);
}

// Marks the item at once, but the label, the path and the removal of the old mark follow when
// FolderSelected handles the posted message.
void InstallView::SelectFirstFolder()
{
    if (fFolderMenu == nullptr || fFolderMenu->CountItems() == 0)
        return;
    auto* item = dynamic_cast<IconMenuItem*>(fFolderMenu->ItemAt(0));
    if (item == nullptr)
        return;
    item->SetMarked(true);
    item->Fire();
}

// With no volume left it does nothing, and the target device stays as the caller set it.
void InstallView::SelectFirstVolume()
{
    if (fVolumeMenu == nullptr || fVolumeMenu->CountItems() == 0)
        return;
    auto* item = dynamic_cast<IconMenuItem*>(fVolumeMenu->ItemAt(0));
    if (item == nullptr)
        return;
    item->SetMarked(true);
    item->Fire();
}

void InstallView::SetFolderLabel(const char* label)
{
    fFolderBarItem->SetLabel(label);
    fFolderField->MenuBar()->Invalidate();
    fFolderField->Invalidate();
}

void InstallView::MessageReceived(YMessage* message)
{
    switch (message->what) {
        case kMsgVolumeSelected:
            VolumeSelected(message);
            return;
        case kMsgVolumeInfo:
            ShowVolumeInfo();
            return;
        case kMsgFolderSelected:
            FolderSelected(message);
            return;
        case kMsgGroupSelection:
            GroupsSelected(message);
            return;
        case Y_NODE_MONITOR:
            DeviceChanged(message);
            return;
        default:
            YView::MessageReceived(message);
            return;
    }
}

void InstallView::VolumeSelected(YMessage* message)
{
    InstallWindow* owner = Owner();
    int32 device = -1;
    int32 index = -1;
    message->FindInt32("volume_id", &device);
    message->FindInt32("index", &index);
    if (owner == nullptr)
        return;
    // A picked folder lies on the old volume, so it is given up for the first standard folder. A
    // folder chosen by name from the menu is kept.
    if ((dev_t)device != owner->targetDevice && owner->pickedFolderSet)
        SelectFirstFolder();
    owner->targetDevice = device;
    // An index of -1 finds no item and leaves the icon as it was.
    if (auto* item = dynamic_cast<IconMenuItem*>(fVolumeMenu->ItemAt(index)))
        fVolumeBarItem->SetIcon(item->Icon());
    fVolumeField->MenuBar()->Invalidate();
    fBlockSize = 1024;
    // ShowVolumeInfo runs from a message of its own and reads the target device stored above, so
    // after two quick changes both runs show the latest volume.
    if (Looper() != nullptr)
        Looper()->PostMessage(kMsgVolumeInfo, this);
}

void InstallView::ShowVolumeInfo()
{
    InstallWindow* owner = Owner();
    if (owner == nullptr)
        return;
    YVolume volume(owner->targetDevice);
    if (volume.InitCheck() != Y_OK)
        return;
    char name[Y_FILE_NAME_LENGTH] = "";
    volume.GetName(name);
    fSpaceFree->SetText(FreeText(volume.FreeBytes(), name).c_str());
    owner->UpdateIfNeeded();
    owner->CheckVolume(owner->targetDevice);
}

// Accepts two kinds of message. One with "refs" names a real folder, from the file panel or the
// saved settings; one without it carries the index of a menu item.
void InstallView::FolderSelected(YMessage* message)
{
    InstallWindow* owner = Owner();
    if (owner == nullptr)
        return;
    entry_ref ref;
    if (message->FindRef("refs", &ref) == Y_OK) {
        YEntry entry(&ref);
        // Anything but a folder is ignored, and the earlier choice stands.
        if (!entry.IsDirectory())
            return;
        owner->pickedFolder = ref;
        owner->pickedFolderSet = true;
        if (YMenuItem* marked = fFolderMenu->ItemAt(fMarkedFolder))
            marked->SetMarked(false);
        // The last item, "Other...", carries the mark for any folder given by ref.
        fMarkedFolder = fFolderMenu->CountItems() - 1;
        fFolderMenu->ItemAt(fMarkedFolder)->SetMarked(true);
        YPath path;
        entry.GetPath(&path);
        // The system's own name of the folder ("/boot/home/Desktop").
        SetFolderLabel(path.Path() != nullptr ? unmap_system_path(path.Path()).c_str() : "");
        int32 index = -1;
        IconMenuItem* item = VolumeItem(ref.device, &index);
        // The folder can lie on a volume that the menu does not list. The message posted by
        // SelectFirstFolder then clears pickedFolderSet again.
        if (item == nullptr) {
            ShowAlert("Volume not found!");
            SelectFirstFolder();
            return;
        }
        // Must be set before Fire. If the target were still 3 and the folder on 5, VolumeSelected
        // would see a change of volume with a picked folder and throw that folder away.
        owner->targetDevice = ref.device;
        for (int32 i = 0; i < fVolumeMenu->CountItems(); i++)
            fVolumeMenu->ItemAt(i)->SetMarked(i == index);
        item->Fire();
        return;
    }
    int32 index = -1;
    message->FindInt32("index", &index);
    if (index < 0 || index >= fFolderMenu->CountItems())
        return;
    if (index == fFolderMenu->CountItems() - 1) {
        // The panel is made on first use and then kept. Nothing on the owner changes here, so
        // cancelling the panel leaves the former choice in place.
        if (fPanel == nullptr) {
            YMessenger target(this);
            YMessage panelMessage(kMsgFolderSelected);
            fPanel = std::make_unique<YFilePanel>(Y_OPEN_PANEL, &target, nullptr,
                Y_DIRECTORY_NODE, false, &panelMessage, nullptr, false, true);
        }
        fPanel->Show();
        return;
    }
    // Unmarking comes first, so that choosing the item already marked leaves it marked.
    if (YMenuItem* marked = fFolderMenu->ItemAt(fMarkedFolder))
        marked->SetMarked(false);
    YMenuItem* chosen = fFolderMenu->ItemAt(index);
    chosen->SetMarked(true);
    fMarkedFolder = index;
    SetFolderLabel(chosen->Label());
    owner->hasCustomPath = true;
    owner->customPath = chosen->Label();
    // Keeps the next change of volume from resetting the folder to the first one.
    owner->pickedFolderSet = false;
}

void InstallView::GroupsSelected(YMessage* message)
{
    InstallWindow* owner = Owner();
    if (owner == nullptr)
        return;
    int32 groups = 0;
    message->FindInt32("groups", &groups);
    YView* begin = Window()->FindView("installbutton");
    // A mask of 0 covers no selection as well as a separator alone. Begin is disabled and the
    // totals on the owner are cleared, so no old figures remain there.
    if (groups == 0) {
        if (begin != nullptr)
            static_cast<YControl*>(begin)->SetEnabled(false);
        fSizeText->SetText("");
        fGroupDescription->SetText("");
        fGroupHelp->Hide();
        owner->selectedGroups = 0;
        owner->selectedBytes = 0;
        owner->selectedCount = 0;
        return;
    }
    const char* description = message->GetString("description", "");
    // The string belongs to the message, which is gone after this call; the member keeps a copy
    // for the label.
    fGroupDescriptionText = description;
    fGroupDescription->SetText(fGroupDescriptionText.c_str());
    void* help = nullptr;
    if (message->FindPointer("helptext", &help) == Y_OK && help != nullptr) {
        // The new text also reaches a help window that is already open. The Hide below closes such
        // a window when the new selection has no help.
        fGroupHelp->SetHelpText(static_cast<const char*>(help));
        fGroupHelp->Show();
    } else {
        fGroupHelp->Hide();
    }
    owner->selectedGroups = (uint32)groups;
    int32 count = 0;
    int64 bytes = 0;
    const std::vector<ItemEntry>& items = owner->Items();
    for (size_t i = items.size(); i-- > 0;) {
        const ItemEntry& item = items[i];
        // The loop goes over files, not groups, so a file that belongs to two selected groups is
        // counted once. It must also suit an enabled platform.
        if (MeetsGroups(item.groups, (uint32)groups) && (item.platform & owner->enabledMask) != 0) {
            count++;
            // Each file is rounded up by itself: with blocks of 1024, files of 100 and 1500 bytes
            // add 1024 + 2048 and show as 3 K.
            bytes += RoundUpTo(item.size, fBlockSize);
        }
    }
    fSizeText->SetText(SizeText(count, bytes).c_str());
    owner->selectedBytes = bytes;
    owner->selectedCount = count;
    if (begin != nullptr)
        static_cast<YControl*>(begin)->SetEnabled(true);
}

void InstallView::DeviceChanged(YMessage* message)
{
    int32 opcode = 0;
    message->FindInt32("opcode", &opcode);
    if (opcode == Y_DEVICE_MOUNTED) {
        int32 device = -1;
        // A volume already listed is not added again.
        if (message->FindInt32("new device", &device) == Y_OK && VolumeItem(device) == nullptr)
            AddVolumeItem(device);
        return;
    }
    if (opcode != Y_DEVICE_UNMOUNTED)
        return;
    int32 device = -1;
    message->FindInt32("device", &device);
    int32 index = -1;
    IconMenuItem* item = VolumeItem(device, &index);
    if (item == nullptr)
        return;
    bool wasMarked = item->IsMarked();
    fVolumeMenu->RemoveItem(item);
    if (wasMarked) {
        // The bar still points to the icon this item owns, so it must let go before the item is
        // deleted below.
        fVolumeBarItem->SetIcon(nullptr);
        if (Owner() != nullptr)
            Owner()->targetDevice = -1;
        // Comes after the removal, so the first item cannot be the volume that went away. As the
        // target is now -1, VolumeSelected sees a change and also drops a folder picked on the
        // lost volume.
        SelectFirstVolume();
    }
    // Removing an item from the menu does not free it, so it is deleted here, and its icon with
    // it.
    delete item;
}

}   // namespace installer
