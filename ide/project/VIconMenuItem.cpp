/*
 * Adds a 16 by 16 icon in front of a menu item's label. The icon is looked up when the item is
 * made, from a file's node or a volume's device, and may be missing; size and drawing then fall
 * back to the plain YMenuItem. GetContentSize and DrawContent must use the same kIconSpace, or the
 * label would not match the room reserved for it.
 */
#include "VIconMenuItem.h"

#include "Bitmap.h"
#include "Directory.h"
#include "FsInfo.h"
#include "Menu.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Volume.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32 kIconSide = 16;
constexpr float kIconSpace = 20;   // the icon and the gap before the label

std::unique_ptr<YBitmap> BitmapOf(const uint8* bits)
{
    // Rectangle edges are inclusive, so 0 to 15 gives 16 pixels. Copying by row lets the bitmap
    // have padding after each row, while bits is packed, with row 2 at byte 32.
    auto icon = std::make_unique<YBitmap>(YRect(0, 0, kIconSide - 1, kIconSide - 1), Y_CMAP8);
    for (int32 y = 0; y < kIconSide; y++)
        std::memcpy(icon->RowAt(y), bits + y * kIconSide, kIconSide);
    return icon;
}

// The mini icon the file manager shows for the node at `ref`.
std::unique_ptr<YBitmap> MiniIconOf(const entry_ref& ref)
{
    YNode node(&ref);
    YNodeInfo info(&node);
    std::vector<uint8> bits(kIconSide * kIconSide);
    status_t status = info.InitCheck() == Y_OK ? info.GetNavoraIcon(bits.data(), Y_MINI_ICON) : info.InitCheck();
    // A folder whose own icon can't be had gets the general folder icon; other nodes stay without
    // one.
    if (status != Y_OK && node.InitCheck() == Y_OK && node.IsDirectory())
        status = YMimeType(Y_DIRECTORY_MIME_TYPE).GetIcon(bits.data(), Y_MINI_ICON);
    return status == Y_OK ? BitmapOf(bits.data()) : nullptr;
}

}  // namespace

VIconMenuItem::VIconMenuItem(const char* label, YMessage* message) : YMenuItem(label, message)
{
}

VIconMenuItem::VIconMenuItem(const entry_ref& ref, const char* label, YMessage* message, char shortcut,
    uint32 modifiers)
    : YMenuItem(label, message, shortcut, modifiers), fIcon(MiniIconOf(ref))
{
}

VIconMenuItem::VIconMenuItem(const entry_ref& ref, const char* label, YMenu* submenu, YMessage* message)
    : YMenuItem(submenu, message), fIcon(MiniIconOf(ref))
{
    SetLabel(label);
}

VIconMenuItem::~VIconMenuItem() = default;

VIconMenuItem* VIconMenuItem::ForVolume(dev_t device, YMessage* message)
{
    fs_info info{};
    const bool known = fs_stat_dev(device, &info) == Y_OK;
    std::vector<uint8> bits(kIconSide * kIconSide);
    if (known && info.device_name[0] != '\0' && get_device_icon(info.device_name, bits.data(), kIconSide) == Y_OK) {
        auto* item = new VIconMenuItem(info.volume_name, message);
        item->fIcon = BitmapOf(bits.data());
        return item;
    }
    // Without a device icon, the icon of the volume's root folder is tried instead, and "boot"
    // stands in when the volume's name isn't known.
    const char* name = known && info.volume_name[0] != '\0' ? info.volume_name : "boot";
    auto* item = new VIconMenuItem(name, message);
    YVolume volume(device);
    YDirectory root;
    YEntry rootEntry;
    entry_ref rootRef;
    if (volume.GetRootDirectory(&root) == Y_OK && root.GetEntry(&rootEntry) == Y_OK
        && rootEntry.GetRef(&rootRef) == Y_OK)
        item->fIcon = MiniIconOf(rootRef);
    return item;
}

void VIconMenuItem::GetContentSize(float* width, float* height)
{
    YMenuItem::GetContentSize(width, height);
    if (fIcon == nullptr)
        return;
    // A label of 50 by 14 becomes 70 by 20; a height above 20 is kept.
    if (width != nullptr)
        *width += kIconSpace;
    if (height != nullptr)
        *height = std::max(*height, kIconSpace);
}

void VIconMenuItem::DrawContent()
{
    YMenu* menu = Menu();
    if (menu == nullptr)
        return;
    if (fIcon == nullptr) {
        YMenuItem::DrawContent();
        return;
    }
    // The icon at the content's left, 2 below the item's top; the label
    // after it, on the label's own baseline.
    const YPoint at = ContentLocation();
    menu->SetDrawingMode(Y_OP_OVER);
    menu->DrawBitmap(fIcon.get(), YPoint(at.x, Frame().top + 2));
    // Copy mode is put back, so the label and later drawing in this menu don't use the icon's
    // mode.
    menu->SetDrawingMode(Y_OP_COPY);
    font_height fh;
    menu->GetFontHeight(&fh);
    menu->DrawString(Label(), YPoint(at.x + kIconSpace, at.y + std::ceil(fh.ascent) - 1));
}
