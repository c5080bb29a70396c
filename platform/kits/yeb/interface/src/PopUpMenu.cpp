/*
 * Shows a menu on its own at a given point, in the calling thread or in a new one. Both forms of
 * Go end in Run, which works out the place, tracks the mouse through a MenuTracker and closes the
 * menu again. Only the synchronous path can return the chosen item.
 */
#include "PopUpMenu.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "MenuItem.h"
#include "MenuTracker.h"
#include "YMessage.h"

#include <ground/Kernel.h>

using namespace yeb::display;
using namespace yeb::menus;

namespace {

// The arguments of an asynchronous Go, on the heap because Go returns before the thread has used
// them. The thread deletes them, or Go does if the thread could not be started.
struct AsyncStart {
    YPopUpMenu* menu;
    YPoint where;
    bool deliversMessage;
    bool openAnyway;
    bool hasRect;
    YRect rect;
};

// A failed request leaves the count at 0 and so reads as no button held, which makes Run start in
// sticky mode.
bool ButtonsDown()
{
    YMessage request(kDsGetMouse);
    YMessage reply;
    int32 buttons = 0;
    if (Ask(&request, &reply) == Y_OK)
        reply.FindInt32("buttons", &buttons);
    return buttons != 0;
}

}   // namespace

YPopUpMenu::YPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : YMenu(name, layout)
{
    SetRadioMode(radioMode);
    if (labelFromMarked)
        SetLabelFromMarked(true);
}

YPopUpMenu::~YPopUpMenu() = default;

YPoint YPopUpMenu::ScreenLocation()
{
    if (fUseWhere)
        return fWhere;
    return YMenu::ScreenLocation();
}

YMenuItem* YPopUpMenu::Go(YPoint where, bool deliversMessage, bool openAnyway, bool async)
{
    if (async) {
        auto* start = new AsyncStart{this, where, deliversMessage, openAnyway, false, YRect()};
        thread_id thread = spawn_thread(AsyncThread, "pop-up menu", Y_DISPLAY_PRIORITY, start);
        if (thread < 0 || resume_thread(thread) != Y_OK)
            delete start;
        return nullptr;
    }
    return Run(where, deliversMessage, openAnyway, nullptr);
}

YMenuItem* YPopUpMenu::Go(YPoint where, bool deliversMessage, bool openAnyway, YRect clickToOpen, bool async)
{
    if (async) {
        auto* start = new AsyncStart{this, where, deliversMessage, openAnyway, true, clickToOpen};
        thread_id thread = spawn_thread(AsyncThread, "pop-up menu", Y_DISPLAY_PRIORITY, start);
        if (thread < 0 || resume_thread(thread) != Y_OK)
            delete start;
        return nullptr;
    }
    return Run(where, deliversMessage, openAnyway, &clickToOpen);
}

int32 YPopUpMenu::AsyncThread(void* data)
{
    auto* start = static_cast<AsyncStart*>(data);
    YPopUpMenu* menu = start->menu;
    // The rectangle is passed by address from within `start`, so `start` must outlive Run.
    menu->Run(start->where, start->deliversMessage, start->openAnyway, start->hasRect ? &start->rect : nullptr);
    delete start;
    // With fAutoDestruct set the menu is gone once tracking ends, so whoever called Go
    // asynchronously must not rely on the pointer.
    if (menu->fAutoDestruct)
        delete menu;
    return 0;
}

YMenuItem* YPopUpMenu::Run(YPoint where, bool deliversMessage, bool openAnyway, YRect* clickToOpen)
{
    // The menu is put into a window of its own: it cannot be in one already.
    if (Window() != nullptr || Parent() != nullptr || !CanTrack())
        return nullptr;
    fWhere = where;
    // The given point counts only for this one ScreenLocation call; at other times the inherited
    // location applies.
    fUseWhere = true;
    YPoint at = ScreenLocation();
    fUseWhere = false;
    ApplyInfo();
    MenuTracker tracker(this, false);
    MenuTracker::Options options;
    options.sticky = !ButtonsDown();
    options.allowSticky = openAnyway || Info().click_to_open || options.sticky;
    if (clickToOpen != nullptr) {
        options.stickyRect = *clickToOpen;
        options.hasStickyRect = true;
    }
    YMenuItem* chosen = tracker.Track(at, options);
    tracker.Close(deliversMessage);
    return chosen;
}
