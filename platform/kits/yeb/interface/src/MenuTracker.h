#pragma once
// The menu tracker: one session of open menus, from a menu bar or a pop-up
// menu, until an item is chosen or the menus close. It runs on one thread
// (the bar's tracking thread or the caller of YPopUpMenu::Go) and works in
// screen coordinates. Every open menu but a bar sits in a MenuWindow of its
// own; the display server sends all pointer and key events to the front
// menu window while one is shown (the menu feel), and the menu windows
// hand them to the tracker's queue. While a bar's session has no menu open
// (its selected title has none), the bar's own window hands them on. The tracker locks a menu's window only
// while it changes that menu's selection or opens or closes it.

#include "Menu.h"
#include "Rect.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YMenu;
class YMenuItem;
class YWindow;

namespace yeb::menus {

struct TrackerSink;

struct TrackEvent {
    enum Kind { kMouseDown, kMouseUp, kMouseMoved, kKeyDown, kAbort } kind = kMouseMoved;
    YPoint where;   // screen
    uint32 buttons = 0;
    std::string bytes;
    int32 key = 0;
    uint32 modifiers = 0;
};

class MenuTracker {
public:
    struct Options {
        bool sticky = false;         // open without a button held
        bool allowSticky = true;     // a quick release keeps the menus open
        bool keyboard = false;       // opened from the keyboard
        YRect stickyRect;            // a release in here keeps them open (screen)
        bool hasStickyRect = false;
        int32 barIndex = -1;         // the bar title to open first
    };

    // `top` is a bar (in its window, which the caller has not locked) or a
    // menu that the tracker shows at `where`.
    MenuTracker(YMenu* top, bool topIsBar);
    ~MenuTracker();

    // Runs the session until an item is chosen or the menus are given up;
    // they stay on the screen. Returns the chosen item.
    YMenuItem* Track(YPoint where, const Options& options);
    // Takes the menus from the screen. A radio choice is marked and, with
    // `invoke`, the chosen item's message sent before its menu goes, so that
    // whatever comes once the menus are gone comes after the choice.
    void Close(bool invoke);
    void Post(const TrackEvent& event);
    void Abort();
    // The bar's window offers its pointer and key events: taken (and true)
    // while no menu of the session is open, so that they reach the session.
    bool TakeBarWindowEvent(YMessage* message, YWindow* window);

private:
    struct Level {
        YMenu* menu = nullptr;
        YWindow* window = nullptr;   // the menu window, or the bar's window
        bool own = false;            // window made by the tracker
        YRect screen;                // the menu's bounds on the screen
    };

    bool Next(TrackEvent* event, bigtime_t timeout);
    bool OpenMenu(YMenu* menu, YPoint where, YRect avoid, bool below);
    bool OpenSubmenu(int32 level, bool selectFirst);
    void CloseFrom(int32 level);
    void DeliverChoice();
    void Select(int32 level, YMenuItem* item);
    YMenuItem* Selected(int32 level) const;
    int32 LevelAt(YPoint where) const;
    YMenuItem* ItemAt(int32 level, YPoint where) const;
    void Hover(YPoint where);
    bool Choosable(YMenuItem* item) const;
    void KeyDown(const TrackEvent& event);
    void MoveSelection(int32 level, int32 step);
    // A menu taller than the screen: scrolled an item while the pointer
    // rests on the screen edge it runs past, and so that the item chosen by
    // keys shows.
    void ScrollAtEdge();
    void ScrollBy(int32 level, float dy);
    void ShowItem(int32 level, YMenuItem* item);
    int32 BarLevel() const { return fTopIsBar ? 0 : -1; }
    void NoteLevels() { fBarOnly = fTopIsBar && fLevels.size() == 1; }

    YMenu* fTop;
    bool fTopIsBar;
    std::vector<Level> fLevels;
    std::atomic<bool> fBarOnly = false;   // a bar's session with no menu open
    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<TrackEvent> fQueue;
    bool fDone = false;
    bool fSticky = false;
    bool fMoved = false;
    bool fPressed = false;   // a press came after the menus opened
    bool fKeyboard = false;
    YPoint fStart;
    bigtime_t fStartTime = 0;
    YPoint fPointer;               // where the pointer was last seen
    bool fPointerKnown = false;
    bigtime_t fLastScroll = 0;
    YMenuItem* fChosen = nullptr;
    bool fNoteChoice = false;   // the closing that ends the session
    bool fInvoke = false;       // ...sends the chosen item's message
    bool fDelivered = false;    // the choice has been marked and sent
    std::shared_ptr<TrackerSink> fSink;
};

// Whether a display server is there to show menu windows.
bool CanTrack();

}   // namespace yeb::menus
