#include "MenuTracker.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Screen.h"
#include "Window.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

using namespace yeb::display;

namespace yeb::menus {

namespace {

// A quick click (press and release within this and without moving) opens a
// menu that stays open.
constexpr bigtime_t kStickyTime = 300000;
// A menu that runs past the screen moves an item this often while the
// pointer rests on that edge.
constexpr bigtime_t kScrollInterval = 50000;

}   // namespace

// Where menu windows hand their events: the tracker while it runs. A window
// may outlive its session by the few events still in its queue.
struct TrackerSink {
    std::mutex lock;
    MenuTracker* tracker = nullptr;   // guarded by lock
};

namespace {

// A pointer or key-down event of a window as the tracker takes it; false for
// any other message.
bool ToTrackEvent(YMessage* message, YWindow* window, TrackEvent* event)
{
    switch (message->what) {
        case Y_MOUSE_DOWN: event->kind = TrackEvent::kMouseDown; break;
        case Y_MOUSE_UP: event->kind = TrackEvent::kMouseUp; break;
        case Y_MOUSE_MOVED: event->kind = TrackEvent::kMouseMoved; break;
        case Y_KEY_DOWN: event->kind = TrackEvent::kKeyDown; break;
        default: return false;
    }
    if (event->kind == TrackEvent::kKeyDown) {
        event->bytes = message->GetString("bytes", "");
        message->FindInt32("key", &event->key);
        int32 modifiers = 0;
        message->FindInt32("modifiers", &modifiers);
        event->modifiers = static_cast<uint32>(modifiers);
    } else {
        if (message->FindPoint("screen_where", &event->where) != Y_OK) {
            YPoint where;
            message->FindPoint("where", &where);
            event->where = window->ConvertToScreen(where);
        }
        int32 buttons = 0;
        message->FindInt32("buttons", &buttons);
        event->buttons = static_cast<uint32>(buttons);
    }
    return true;
}

// The window a menu is shown in while it is open. Its pointer and key
// events go to the tracker; it never takes the focus.
class MenuWindow : public YWindow {
public:
    MenuWindow(YRect frame, const char* title, std::shared_ptr<TrackerSink> sink)
        : YWindow(frame, title, Y_NO_BORDER_WINDOW_LOOK, static_cast<window_feel>(kMenuWindowFeel),
              Y_AVOID_FOCUS | Y_NOT_MOVABLE | Y_NOT_RESIZABLE | Y_NOT_CLOSABLE | Y_NOT_ZOOMABLE
                  | Y_NOT_MINIMIZABLE | Y_WILL_ACCEPT_FIRST_CLICK,
              Y_ALL_WORKSPACES),
          fSink(std::move(sink))
    {
    }

    void DispatchMessage(YMessage* message, YHandler* handler) override
    {
        TrackEvent event;
        if (!ToTrackEvent(message, this, &event)) {
            switch (message->what) {
                case Y_KEY_UP:
                case Y_UNMAPPED_KEY_DOWN:
                case Y_UNMAPPED_KEY_UP:
                case Y_MODIFIERS_CHANGED:
                case Y_MOUSE_WHEEL_CHANGED:
                    return;
                default:
                    YWindow::DispatchMessage(message, handler);
                    return;
            }
        }
        std::lock_guard<std::mutex> guard(fSink->lock);
        if (fSink->tracker != nullptr)
            fSink->tracker->Post(event);
    }

private:
    std::shared_ptr<TrackerSink> fSink;
};

YRect ScreenFrame()
{
    return YScreen().Frame();
}

}   // namespace

bool CanTrack()
{
    YMessage request(kDsScreenInfo);
    YMessage reply;
    return Ask(&request, &reply, 2000000) == Y_OK;
}

MenuTracker::MenuTracker(YMenu* top, bool topIsBar)
    : fTop(top), fTopIsBar(topIsBar), fSink(std::make_shared<TrackerSink>())
{
    fSink->tracker = this;
}

MenuTracker::~MenuTracker()
{
    CloseFrom(0);
    std::lock_guard<std::mutex> guard(fSink->lock);
    fSink->tracker = nullptr;
}

void MenuTracker::Post(const TrackEvent& event)
{
    std::lock_guard<std::mutex> guard(fLock);
    // Only the latest of a run of moves matters.
    if (event.kind == TrackEvent::kMouseMoved && !fQueue.empty()
        && fQueue.back().kind == TrackEvent::kMouseMoved)
        fQueue.back() = event;
    else
        fQueue.push_back(event);
    fWake.notify_one();
}

bool MenuTracker::TakeBarWindowEvent(YMessage* message, YWindow* window)
{
    if (!fBarOnly)
        return false;
    // Input gone to another window ends the session.
    if (message->what == Y_WINDOW_ACTIVATED && !message->GetBool("active", true)) {
        Abort();
        return false;
    }
    TrackEvent event;
    if (!ToTrackEvent(message, window, &event))
        return false;
    Post(event);
    return true;
}

void MenuTracker::Abort()
{
    TrackEvent event;
    event.kind = TrackEvent::kAbort;
    Post(event);
}

bool MenuTracker::Next(TrackEvent* event, bigtime_t timeout)
{
    std::unique_lock<std::mutex> guard(fLock);
    if (!fWake.wait_for(guard, std::chrono::microseconds(timeout), [&] { return !fQueue.empty(); }))
        return false;
    *event = fQueue.front();
    fQueue.pop_front();
    return true;
}

YMenuItem* MenuTracker::Track(YPoint where, const Options& options)
{
    fSticky = options.sticky;
    fKeyboard = options.keyboard;
    fStart = where;
    fStartTime = system_time();
    if (fTopIsBar) {
        Level bar;
        bar.menu = fTop;
        bar.window = fTop->Window();
        if (bar.window == nullptr || !bar.window->Lock())
            return nullptr;
        bar.screen = fTop->ConvertToScreen(fTop->Bounds());
        fTop->fShowTriggers = fKeyboard;
        bar.window->Unlock();
        fLevels.push_back(bar);
        NoteLevels();
        YMenuItem* first = nullptr;
        if (options.barIndex >= 0)
            first = fTop->ItemAt(options.barIndex);
        else
            first = ItemAt(0, where);
        Select(0, first);
        // From the keyboard a bar of a column shows its first title only:
        // the arrows go through its titles as through a menu's items.
        bool column = fTop->Layout() == Y_ITEMS_IN_COLUMN;
        if (first != nullptr && first->Submenu() != nullptr && first->IsEnabled() && !(fKeyboard && column))
            OpenSubmenu(0, fKeyboard);
        // A press on a title that opens nothing (a disabled one) ends the
        // session; from the keyboard the bar's window hands the keys on.
        if (fLevels.size() == 1 && !fKeyboard)
            fDone = true;
    } else {
        if (!OpenMenu(fTop, where, YRect(), false))
            return nullptr;
        if (fKeyboard)
            MoveSelection(0, 1);
    }

    while (!fDone && !fLevels.empty()) {
        TrackEvent event;
        if (!Next(&event, kScrollInterval)) {
            ScrollAtEdge();
            continue;
        }
        if (event.kind != TrackEvent::kKeyDown && event.kind != TrackEvent::kAbort) {
            fPointer = event.where;
            fPointerKnown = true;
        }
        switch (event.kind) {
            case TrackEvent::kAbort:
                fDone = true;
                break;
            case TrackEvent::kKeyDown:
                fKeyboard = true;
                KeyDown(event);
                break;
            case TrackEvent::kMouseMoved: {
                YPoint d = event.where - fStart;
                if (std::fabs(d.x) > 4 || std::fabs(d.y) > 4)
                    fMoved = true;
                if (!fKeyboard || fMoved)
                    Hover(event.where);
                break;
            }
            case TrackEvent::kMouseDown:
                fKeyboard = false;
                if (LevelAt(event.where) < 0) {
                    // A click outside every menu closes them.
                    fDone = true;
                    break;
                }
                fMoved = true;
                fPressed = true;
                fSticky = false;
                Hover(event.where);
                break;
            case TrackEvent::kMouseUp: {
                int32 level = LevelAt(event.where);
                YMenuItem* item = level >= 0 ? ItemAt(level, event.where) : nullptr;
                // The release of the press that opened the menus keeps them
                // open when it came at once or within the sticky rectangle.
                bool quick = !fMoved && system_time() - fStartTime < kStickyTime;
                bool inRect = options.hasStickyRect && options.stickyRect.Contains(event.where);
                if (!fPressed && options.allowSticky && (quick || inRect)) {
                    fSticky = true;
                    break;
                }
                if (level >= 0 && Choosable(item)) {
                    fChosen = item;
                    fDone = true;
                    break;
                }
                if (level >= 0 && options.allowSticky) {
                    // A title, a submenu item, a disabled item or a separator.
                    fSticky = true;
                    break;
                }
                fDone = true;
                break;
            }
        }
        if (!fDone)
            ScrollAtEdge();
    }
    return fChosen;
}

void MenuTracker::ScrollAtEdge()
{
    if (!fPointerKnown || (fKeyboard && !fMoved) || system_time() - fLastScroll < kScrollInterval)
        return;
    int32 index = LevelAt(fPointer);
    if (index < 0 || index == BarLevel())
        return;
    const YRect screen = ScreenFrame();
    const YRect& frame = fLevels[index].screen;
    const float step = fLevels[index].menu->ItemHeight();
    float dy = 0;
    if (fPointer.y >= screen.bottom - 1 && frame.bottom > screen.bottom)
        dy = -std::min(step, frame.bottom - screen.bottom);
    else if (fPointer.y <= screen.top + 1 && frame.top < screen.top)
        dy = std::min(step, screen.top - frame.top);
    if (dy == 0)
        return;
    ScrollBy(index, dy);
    Hover(fPointer);
}

void MenuTracker::ScrollBy(int32 index, float dy)
{
    Level& level = fLevels[index];
    CloseFrom(index + 1);
    level.screen.OffsetBy(0, dy);
    if (level.window->Lock()) {
        level.window->MoveTo(level.screen.LeftTop());
        level.window->Unlock();
    }
    fLastScroll = system_time();
}

void MenuTracker::ShowItem(int32 index, YMenuItem* item)
{
    if (item == nullptr || index == BarLevel())
        return;
    const YRect screen = ScreenFrame();
    const YRect frame = item->Frame().OffsetByCopy(fLevels[index].screen.left, fLevels[index].screen.top);
    if (frame.bottom > screen.bottom)
        ScrollBy(index, screen.bottom - frame.bottom);
    else if (frame.top < screen.top)
        ScrollBy(index, screen.top - frame.top);
}

void MenuTracker::Close(bool invoke)
{
    // The choice is marked and sent before its menu goes from the screen, so
    // that whoever sees the menu close sees the choice made (a menu field's
    // label) and gets its message before anything that follows.
    fInvoke = invoke;
    fNoteChoice = true;
    CloseFrom(fTopIsBar ? 1 : 0);
    if (fChosen != nullptr)
        DeliverChoice();
    fNoteChoice = false;
    if (fTopIsBar) {
        Select(0, nullptr);
        if (fTop->Window() != nullptr && fTop->Window()->Lock()) {
            fTop->fShowTriggers = false;
            fTop->Invalidate();
            fTop->Window()->Unlock();
        }
        fLevels.clear();
        NoteLevels();
    }
}

// The chosen item's menu is out of its window by now; its mark may change the
// label of the item above it, in the menu or bar below.
void MenuTracker::DeliverChoice()
{
    if (fDelivered)
        return;
    fDelivered = true;
    YMenu* menu = fChosen->Menu();
    if (menu->IsRadioMode() && !fChosen->IsMarked()) {
        YMenu* super = menu->Supermenu();
        YWindow* window = super != nullptr ? super->Window() : nullptr;
        if (window == nullptr || window->Lock()) {
            fChosen->SetMarked(true);
            if (window != nullptr)
                window->Unlock();
        }
    }
    if (fInvoke)
        fChosen->Invoke();
}

bool MenuTracker::Choosable(YMenuItem* item) const
{
    return item != nullptr && item->IsEnabled() && dynamic_cast<YSeparatorItem*>(item) == nullptr
        && item->Submenu() == nullptr;
}

bool MenuTracker::OpenMenu(YMenu* menu, YPoint where, YRect avoid, bool below)
{
    menu->ApplyInfo();
    menu->fLayoutValid = false;
    menu->LayoutItems();
    float width = 0, height = 0;
    menu->ComputeSize(&width, &height);
    YRect screen = ScreenFrame();
    YRect frame(where.x, where.y, where.x + width, where.y + height);
    if (frame.right > screen.right) {
        // No room on the right: beside the item's left edge, or flush right.
        float x = avoid.IsValid() && !below ? avoid.left - width - 1 : screen.right - width;
        frame.OffsetTo(std::max(screen.left, x), frame.top);
    }
    if (frame.bottom > screen.bottom) {
        float y = below && avoid.IsValid() ? avoid.top - height - 1 : screen.bottom - height;
        frame.OffsetTo(frame.left, std::max(screen.top, y));
    }
    auto* window = new MenuWindow(frame, menu->Name() != nullptr ? menu->Name() : "", fSink);
    menu->fSelected = nullptr;
    menu->MoveTo(0, 0);
    menu->ResizeTo(width, height);
    window->AddChild(menu);
    window->Show();
    Level level;
    level.menu = menu;
    level.window = window;
    level.own = true;
    level.screen = frame;
    fLevels.push_back(level);
    NoteLevels();
    return true;
}

bool MenuTracker::OpenSubmenu(int32 index, bool selectFirst)
{
    if (index < 0 || index >= static_cast<int32>(fLevels.size()))
        return false;
    CloseFrom(index + 1);
    Level& level = fLevels[index];
    YMenuItem* item = level.menu->fSelected;
    if (item == nullptr || item->Submenu() == nullptr || !item->IsEnabled())
        return false;
    YRect itemScreen = item->Frame().OffsetByCopy(level.screen.left, level.screen.top);
    bool below = level.menu->Layout() == Y_ITEMS_IN_ROW;
    YPoint where = below ? YPoint(itemScreen.left, level.screen.bottom + 1)
                         : YPoint(level.screen.right + 1, itemScreen.top - 1);
    if (!OpenMenu(item->Submenu(), where, itemScreen, below))
        return false;
    if (selectFirst)
        MoveSelection(static_cast<int32>(fLevels.size()) - 1, 1);
    return true;
}

void MenuTracker::CloseFrom(int32 index)
{
    while (static_cast<int32>(fLevels.size()) > std::max(index, 0)) {
        Level level = fLevels.back();
        fLevels.pop_back();
        NoteLevels();
        if (!level.own)
            continue;
        if (!level.window->Lock())
            continue;
        level.menu->fSelected = nullptr;
        level.window->RemoveChild(level.menu);
        int32 id = level.window->ServerWindow();
        level.window->Unlock();
        if (fNoteChoice && fChosen != nullptr && fChosen->Menu() == level.menu)
            DeliverChoice();
        // Hidden before anything else happens, so that the input that comes
        // next goes to the menu below or the window; the window then
        // passes on what it still holds and quits.
        if (id >= 0) {
            YMessage hide(kDsSetWindow);
            hide.AddInt32("window", id);
            hide.AddBool("hidden", true);
            hide.AddBool("sync", true);
            Ask(&hide, nullptr);
        }
        level.window->PostMessage(Y_QUIT_REQUESTED);
    }
}

void MenuTracker::Select(int32 index, YMenuItem* item)
{
    if (index < 0 || index >= static_cast<int32>(fLevels.size()))
        return;
    Level& level = fLevels[index];
    if (level.menu->fSelected == item)
        return;
    if (level.window != nullptr && level.window->Lock()) {
        level.menu->fShowTriggers = fKeyboard || level.menu->fInfo.always_show_triggers;
        level.menu->Select(item);
        level.window->Unlock();
    }
}

YMenuItem* MenuTracker::Selected(int32 index) const
{
    if (index < 0 || index >= static_cast<int32>(fLevels.size()))
        return nullptr;
    return fLevels[index].menu->fSelected;
}

int32 MenuTracker::LevelAt(YPoint where) const
{
    for (int32 i = static_cast<int32>(fLevels.size()) - 1; i >= 0; i--) {
        if (fLevels[i].screen.Contains(where))
            return i;
    }
    return -1;
}

YMenuItem* MenuTracker::ItemAt(int32 index, YPoint where) const
{
    if (index < 0 || index >= static_cast<int32>(fLevels.size()))
        return nullptr;
    const Level& level = fLevels[index];
    YPoint local = where - level.screen.LeftTop();
    return level.menu->ItemAtPoint(local);
}

void MenuTracker::Hover(YPoint where)
{
    int32 index = LevelAt(where);
    int32 last = static_cast<int32>(fLevels.size()) - 1;
    if (index < 0) {
        // Outside every menu: the deepest menu drops its selection unless a
        // submenu of it is open (and a bar keeps its open title).
        if (!fSticky && last >= 0 && last != BarLevel())
            Select(last, nullptr);
        return;
    }
    YMenuItem* item = ItemAt(index, where);
    if (item != nullptr && dynamic_cast<YSeparatorItem*>(item) != nullptr)
        item = nullptr;
    if (index == BarLevel() && item == nullptr)
        return;   // the empty end of a bar
    if (item == Selected(index)) {
        if (index < last) {
            CloseFrom(index + 2);
            if (fLevels[index + 1].menu != (item != nullptr ? item->Submenu() : nullptr))
                CloseFrom(index + 1);
        }
        if (static_cast<int32>(fLevels.size()) == index + 1 && item != nullptr && item->Submenu())
            OpenSubmenu(index, false);
        return;
    }
    CloseFrom(index + 1);
    Select(index, item);
    if (item != nullptr && item->Submenu() != nullptr && item->IsEnabled())
        OpenSubmenu(index, false);
}

void MenuTracker::MoveSelection(int32 index, int32 step)
{
    if (index < 0 || index >= static_cast<int32>(fLevels.size()))
        return;
    YMenu* menu = fLevels[index].menu;
    int32 count = menu->CountItems();
    if (count == 0)
        return;
    int32 at = menu->IndexOf(menu->fSelected);
    for (int32 tries = 0; tries < count; tries++) {
        at = at < 0 ? (step > 0 ? 0 : count - 1) : (at + step + count) % count;
        YMenuItem* item = menu->ItemAt(at);
        if (dynamic_cast<YSeparatorItem*>(item) == nullptr && item->IsEnabled()) {
            Select(index, item);
            ShowItem(index, item);
            return;
        }
    }
}

void MenuTracker::KeyDown(const TrackEvent& event)
{
    if (event.bytes.empty())
        return;
    int32 last = static_cast<int32>(fLevels.size()) - 1;
    // A bar of a column is gone through as a menu whose submenus open to
    // the right; a bar of a row moves between titles with Left and Right.
    bool rowBar = fTopIsBar && fTop->Layout() != Y_ITEMS_IN_COLUMN;
    int32 first = rowBar ? 1 : 0;   // the first menu that is not a row bar
    uint8 c = static_cast<uint8>(event.bytes[0]);
    switch (c) {
        case Y_ESCAPE:
            if (last > first)
                CloseFrom(last);
            else
                fDone = true;
            return;
        case Y_UP_ARROW:
        case Y_DOWN_ARROW:
            if (last == BarLevel() && rowBar) {
                OpenSubmenu(0, true);
                return;
            }
            MoveSelection(last, c == Y_DOWN_ARROW ? 1 : -1);
            return;
        case Y_RIGHT_ARROW: {
            YMenuItem* item = Selected(last);
            if ((last != BarLevel() || !rowBar) && item != nullptr && item->Submenu() != nullptr
                && item->IsEnabled()) {
                OpenSubmenu(last, true);
                return;
            }
            if (rowBar) {
                CloseFrom(1);
                MoveSelection(0, 1);
                OpenSubmenu(0, true);
            }
            return;
        }
        case Y_LEFT_ARROW:
            if (last > first) {
                CloseFrom(last);
                return;
            }
            if (rowBar) {
                CloseFrom(1);
                MoveSelection(0, -1);
                OpenSubmenu(0, true);
            }
            return;
        case Y_ENTER:
        case Y_SPACE: {
            YMenuItem* item = Selected(last);
            if (item == nullptr)
                return;
            if (item->Submenu() != nullptr) {
                OpenSubmenu(last, true);
                return;
            }
            if (Choosable(item)) {
                fChosen = item;
                fDone = true;
            }
            return;
        }
        default:
            break;
    }
    // A trigger character chooses its item in the deepest menu.
    YMenu* menu = fLevels[last].menu;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        YMenuItem* item = menu->ItemAt(i);
        int32 offset;
        char trigger = item->ShownTrigger(&offset);
        if (trigger == 0 || tolower(static_cast<uint8>(trigger)) != tolower(c) || !item->IsEnabled())
            continue;
        Select(last, item);
        if (item->Submenu() != nullptr) {
            OpenSubmenu(last, true);
        } else if (Choosable(item)) {
            fChosen = item;
            fDone = true;
        }
        return;
    }
}

}   // namespace yeb::menus
