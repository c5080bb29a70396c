/*
 * Builds the one pop-up menu from kMenu and keeps it, with its Pause item, in two process-wide
 * atomic pointers. MakeMenu fills both, the accessors read them from anywhere, and DeleteMenu
 * empties them.
 */
#include "MinesMenu.h"

#include "MinesCommands.h"

#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "YMessage.h"

#include <atomic>

namespace mines {

namespace {
std::atomic<YPopUpMenu*> gMenu {nullptr};
std::atomic<YMenuItem*> gPause {nullptr};
}   // namespace

YPopUpMenu* MakeMenu(YHandler* target)
{
    auto* menu = new YPopUpMenu("Minesweeper", false, false, Y_ITEMS_IN_COLUMN);
    for (const MenuEntry& entry : kMenu) {
        auto* item = new YMenuItem(entry.label, new YMessage(entry.what), entry.shortcut,
            entry.shortcut != 0 ? Y_COMMAND_KEY : 0);
        item->SetTarget(target);
        if (entry.what == kPause || entry.what == kCustom)
            item->SetEnabled(false);
        if (entry.what == kPause)
            gPause = item;
        menu->AddItem(item);
        if (entry.separatorAfter)
            menu->AddSeparatorItem();
    }
    gMenu = menu;
    return menu;
}

void DeleteMenu()
{
    // The menu owns its items, so the pointer to Pause is cleared before the delete; a second call
    // finds null and deletes nothing.
    gPause = nullptr;
    delete gMenu.exchange(nullptr);
}

YPopUpMenu* Menu()
{
    return gMenu;
}

YMenuItem* PauseItem()
{
    return gPause;
}

void SetPauseItem(bool enabled, bool marked)
{
    YMenuItem* item = gPause;
    if (item == nullptr)
        return;
    item->SetEnabled(enabled);
    item->SetMarked(marked);
}

}   // namespace mines
