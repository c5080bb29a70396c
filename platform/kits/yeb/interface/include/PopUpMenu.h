#pragma once
// YPopUpMenu: a menu that opens anywhere on the screen. Go shows it with its
// top-left at a point and tracks it there and then (on the caller's thread)
// or on a thread of its own (async), until an item is chosen, the user
// clicks outside, or presses Escape.

#include "Menu.h"

class YPopUpMenu : public YMenu {
public:
    explicit YPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
        menu_layout layout = Y_ITEMS_IN_COLUMN);
    ~YPopUpMenu() override;

    // Shows the menu at `where` (screen) and returns the chosen item, or
    // null when none was chosen. With deliversMessage the chosen item is
    // invoked too. With openAnyway the menu stays open when the button is
    // released before anything was chosen (also when the button is not
    // down at all); within `clickToOpen` (screen) a release keeps the menu
    // open as well. Async: returns null at once; the menu tracks on its own
    // thread, invokes the item and, with async auto-destruct, deletes
    // itself when done.
    YMenuItem* Go(YPoint where, bool deliversMessage = false, bool openAnyway = false,
        bool async = false);
    YMenuItem* Go(YPoint where, bool deliversMessage, bool openAnyway, YRect clickToOpen,
        bool async = false);

    void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
    bool AsyncAutoDestruct() const { return fAutoDestruct; }

protected:
    YPoint ScreenLocation() override;

private:
    static int32 AsyncThread(void* data);
    YMenuItem* Run(YPoint where, bool deliversMessage, bool openAnyway, YRect* clickToOpen);

    YPoint fWhere;
    bool fAutoDestruct = false;
    bool fUseWhere = false;
};
