#include "MenuBar.h"

#include "MenuItem.h"
#include "MenuLook.h"
#include "MenuTracker.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cctype>
#include <cmath>

using namespace yeb::menus;

namespace {

struct TrackStart {
    YMenuBar* bar;
    YPoint where;
    bool keyboard;
    int32 index;
};

// The shortcut's item among a menu and its submenus: enabled, key and
// modifiers alike (letters in either case).
YMenuItem* FindShortcut(YMenu* menu, uint32 key, uint32 modifiers)
{
    uint32 mask = Y_SHIFT_KEY | Y_COMMAND_KEY | Y_CONTROL_KEY | Y_OPTION_KEY;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        YMenuItem* item = menu->ItemAt(i);
        if (item->Submenu() != nullptr) {
            if (YMenuItem* found = FindShortcut(item->Submenu(), key, modifiers))
                return found;
            continue;
        }
        uint32 itemModifiers = 0;
        char shortcut = item->Shortcut(&itemModifiers);
        if (shortcut == 0)
            continue;
        if (static_cast<uint32>(tolower(static_cast<uint8>(shortcut))) == key
            && (itemModifiers & mask) == (modifiers & mask))
            return item;
    }
    return nullptr;
}

// Marks a chosen item of a radio menu (with the window of the menus'
// bar locked, since the bar may show the mark's label).
void NoteChoice(YMenuItem* item)
{
    if (item->Menu() != nullptr && item->Menu()->IsRadioMode())
        item->SetMarked(true);
}

}   // namespace

YMenuBar::YMenuBar(YRect frame, const char* name, uint32 resizingMode, menu_layout layout, bool resizeToFit)
    : YMenu(name, layout)
{
    MoveTo(frame.LeftTop());
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
    SetResizeToFit(resizeToFit);
    SetFlags(Flags() | Y_FRAME_EVENTS);
}

YMenuBar::~YMenuBar()
{
    if (fThread >= 0) {
        status_t ignored;
        wait_for_thread(fThread, &ignored);
    }
}

void YMenuBar::AttachedToWindow()
{
    YMenu::AttachedToWindow();
    if (Window() != nullptr && Window()->KeyMenuBar() == nullptr)
        Window()->SetKeyMenuBar(this);
}

void YMenuBar::DetachedFromWindow()
{
    if (Window() != nullptr && Window()->KeyMenuBar() == this)
        Window()->SetKeyMenuBar(nullptr);
    if (fThread >= 0) {
        // The tracking thread locks the window: let it finish with the lock
        // given up for the time.
        if (fTracker != nullptr)
            fTracker->Abort();
        YWindow* window = Window();
        int32 locks = 0;
        while (window != nullptr && window->IsLocked() && window->LockingThread() == find_thread(nullptr)
            && window->CountLocks() > 0) {
            window->Unlock();
            locks++;
        }
        status_t ignored;
        wait_for_thread(fThread, &ignored);
        fThread = -1;
        for (int32 i = 0; i < locks; i++)
            window->Lock();
    }
    YMenu::DetachedFromWindow();
}

void YMenuBar::Draw(YRect updateRect)
{
    YRect bounds = Bounds();
    rgb_color background = Opaque(ViewColor());
    if (fPopUpMarker) {
        // A menu field's face: a raised box with a small arrow.
        SetHighColor(Shade(background, 0.5f));
        StrokeRect(bounds);
        SetHighColor(Shade(background, 1.6f));
        StrokeLine(YPoint(bounds.left + 1, bounds.top + 1), YPoint(bounds.right - 1, bounds.top + 1));
        StrokeLine(YPoint(bounds.left + 1, bounds.top + 1), YPoint(bounds.left + 1, bounds.bottom - 1));
    } else if (fBorder != Y_BORDER_EACH_ITEM && Layout() == Y_ITEMS_IN_ROW) {
        SetHighColor(Shade(background, 1.6f));
        StrokeLine(bounds.LeftTop(), YPoint(bounds.right, bounds.top));
        SetHighColor(Shade(background, 0.6f));
        StrokeLine(YPoint(bounds.left, bounds.bottom), bounds.RightBottom());
    } else if (Layout() == Y_ITEMS_IN_COLUMN) {
        SetHighColor(Shade(background, 0.6f));
        StrokeRect(bounds);
    }
    for (int32 i = 0; i < CountItems(); i++) {
        YMenuItem* item = ItemAt(i);
        if (item->Frame().Intersects(updateRect))
            item->Draw();
    }
    if (fPopUpMarker) {
        float x = bounds.right - 11;
        float middle = std::floor((bounds.top + bounds.bottom) / 2);
        SetHighColor(IsEnabled() ? kMenuText : kMenuDisabledText);
        FillTriangle(YPoint(x, middle - 2), YPoint(x + 6, middle - 2), YPoint(x + 3, middle + 1));
    }
}

void YMenuBar::MouseDown(YPoint where)
{
    if (fTracking || Window() == nullptr || !IsEnabled())
        return;
    YMenuItem* item = ItemAtPoint(where);
    if (item == nullptr && fPopUpMarker)
        item = ItemAt(0);   // a menu field's face opens its menu anywhere
    if (item == nullptr)
        return;
    if (item->Submenu() == nullptr) {
        // A plain item in the bar acts at once.
        Window()->MenusBeginning();
        if (item->IsEnabled())
            item->Invoke();
        Window()->MenusEnded();
        return;
    }
    StartTracking(ConvertToScreen(where), false, IndexOf(item));
}

void YMenuBar::StartMenuBar(int32 index)
{
    if (fTracking || Window() == nullptr || index < 0 || index >= CountItems())
        return;
    StartTracking(ConvertToScreen(ItemAt(index)->Frame().LeftTop()), true, index);
}

void YMenuBar::StartTracking(YPoint screenWhere, bool keyboard, int32 index)
{
    if (fThread >= 0) {
        status_t ignored;
        wait_for_thread(fThread, &ignored);
        fThread = -1;
    }
    fTracking = true;
    auto* start = new TrackStart{this, screenWhere, keyboard, index};
    fThread = spawn_thread(TrackThread, "menu tracking", Y_DISPLAY_PRIORITY, start);
    if (fThread < 0 || resume_thread(fThread) != Y_OK) {
        delete start;
        fThread = -1;
        fTracking = false;
    }
}

int32 YMenuBar::TrackThread(void* data)
{
    auto* start = static_cast<TrackStart*>(data);
    start->bar->RunTracking(start->where, start->keyboard, start->index);
    delete start;
    return 0;
}

void YMenuBar::RunTracking(YPoint screenWhere, bool keyboard, int32 index)
{
    YWindow* window = Window();
    if (window == nullptr || !window->Lock()) {
        fTracking = false;
        return;
    }
    window->MenusBeginning();
    window->Unlock();

    // The window is held from the end of tracking to MenusEnded: the choice
    // is sent before the menus leave the screen, so everything the window
    // gets once they are gone is handled after the choice and after the
    // window has heard that its menus ended.
    bool held = false;
    if (CanTrack()) {
        MenuTracker tracker(this, true);
        if (window->Lock()) {
            fTracker = &tracker;
            window->fTrackingBar = this;
            window->Unlock();
        }
        MenuTracker::Options options;
        options.keyboard = keyboard;
        options.sticky = keyboard;
        options.barIndex = index;
        options.allowSticky = Info().click_to_open || keyboard;
        tracker.Track(screenWhere, options);
        held = window->Lock();
        if (held) {
            fTracker = nullptr;
            if (window->fTrackingBar == this)
                window->fTrackingBar = nullptr;
        }
        tracker.Close(true);
    } else {
        held = window->Lock();
    }
    if (held) {
        window->MenusEnded();
        fTracking = false;
        window->Unlock();
    }
}

bool YMenuBar::HandOnToTracker(YMessage* message)
{
    return fTracker != nullptr && fTracker->TakeBarWindowEvent(message, Window());
}

bool YMenuBar::InvokeShortcut(uint32 key, uint32 modifiers)
{
    if (key >= 'A' && key <= 'Z')
        key = key - 'A' + 'a';
    // The window sets the items up (enables them, or adds those that exist
    // only while its menus are open) before they are looked at.
    if (Window() != nullptr)
        Window()->MenusBeginning();
    YMenuItem* item = FindShortcut(this, key, modifiers);
    bool done = false;
    if (item != nullptr && item->IsEnabled()) {
        NoteChoice(item);
        item->Invoke();
        done = true;
    }
    if (Window() != nullptr)
        Window()->MenusEnded();
    return done || item != nullptr;
}
