#pragma once
// IconMenuItem: a menu item with a 16 x 16 icon left of its label (the
// install view's volumes and folders), and, in its second form, the item of
// a menu field's bar that opens the menu and shows the chosen item's icon.

#include "MenuItem.h"

class YBitmap;

namespace installer {

class IconMenuItem : public YMenuItem {
public:
    // An item with a message; with ownsIcon the icon goes with the item.
    IconMenuItem(const char* label, YBitmap* icon, YMessage* message, bool ownsIcon);
    // The bar item of a menu field: opens the menu, does not own the icon.
    IconMenuItem(YBitmap* icon, YMenu* menu);
    ~IconMenuItem() override;

    void DrawContent() override;
    void Highlight(bool on) override;
    void GetContentSize(float* width, float* height) override;

    // Replaces the icon unless the item owns its icon.
    void SetIcon(YBitmap* icon);
    YBitmap* Icon() const { return fIcon; }
    // Posts a copy of the message with "index" (the item's index in its
    // menu) to the target, as choosing the item would.
    status_t Fire();

private:
    void DrawIcon();

    YBitmap* fIcon;
    bool fOwnsIcon;
    bool fBarItem;
};

}   // namespace installer
