#pragma once
// VIconMenuItem: a menu item with a file's 16 x 16 icon left of its label,
// as the file manager shows the file (its own icon, its type's or its
// supertype's; a folder without one has the folder type's). The folder
// menus of the project window are made of them; the last item of such a
// menu stands for the volume and shows its device's icon.

#include "MenuItem.h"

#include "Entry.h"

#include <memory>

class YBitmap;
class YMenu;

class VIconMenuItem : public YMenuItem {
public:
    VIconMenuItem(const entry_ref& ref, const char* label, YMessage* message, char shortcut = 0,
        uint32 modifiers = 0);
    // An item that opens `submenu`.
    VIconMenuItem(const entry_ref& ref, const char* label, YMenu* submenu, YMessage* message);
    ~VIconMenuItem() override;

    // The volume's item: its name and its device's icon; without a device
    // icon, "boot" for a volume without a name and the icon of its root.
    static VIconMenuItem* ForVolume(dev_t device, YMessage* message);

    const YBitmap* Icon() const { return fIcon.get(); }

protected:
    void GetContentSize(float* width, float* height) override;
    void DrawContent() override;

private:
    VIconMenuItem(const char* label, YMessage* message);

    std::unique_ptr<YBitmap> fIcon;   // none when no icon could be had
};
