/*
 * Keeps one process-wide list of open windows, ordered by last activation, and derives the Window
 * menu, window choices and screen layouts from it. Windows enter through AddWindow, move to the
 * front in WindowActivated and leave in RemoveWindow; the current and recent projects sit beside
 * them under the same lock. A menu choice travels as a position: BuildWindowMenu puts list entry i
 * at menu item 11 + i, VWindowMenuFilter turns a digit chord into that same index, and
 * HandleCommand subtracts 11 again. CloseAll, SaveAll and SaveChanged copy the list first and then
 * work without the lock.
 */
#include "VWindowsMenu.h"

#include "IDEApp.h"
#include "VFindWindowUI.h"
#include "VTextWindow.h"

#include "VKeyBindingManager.h"

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Screen.h"
#include "Window.h"
#include "YApplication.h"
#include "YLocker.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <algorithm>
#include <cmath>

namespace {

// Ties a window to its shortcut number, 1 to 9, or 0 when all nine were taken as it was added. The
// number stays with the record while activation moves it through the list.
struct WindowRec {
    YWindow* window;
    int32 number;
};

// The title is kept as text because the project's window may be gone by the time the menu shows
// it.
struct ProjectRec {
    entry_ref ref;
    std::string title;
};

// The single lock covers all the other fields. numbers[n] is true while a window holds number n;
// slot 0 is unused, so a number indexes the array directly.
struct WindowList {
    YLocker lock{"windowsmenu"};
    std::vector<WindowRec> windows;   // index 0: the most recently activated
    bool numbers[10] = {};
    std::vector<ProjectRec> recent;   // oldest first
    YWindow* project = nullptr;
};

WindowList& List()
{
    static WindowList list;
    return list;
}

// Holds the list's lock for a scope. Methods here nest it, as when AddWindow calls
// LowestFreeNumber, so the lock has to let its owning thread take it again.
class Locked {
public:
    Locked() { List().lock.Lock(); }
    ~Locked() { List().lock.Unlock(); }
};

// A stored "Option" flag wins over the keyboard, even when it is false; the live modifier keys
// count only for messages without the flag.
bool OptionHeld(YMessage* message)
{
    bool option = false;
    if (message != nullptr && message->FindBool("Option", &option) == Y_OK)
        return option;
    return (modifiers() & (Y_CONTROL_KEY | Y_OPTION_KEY)) != 0;
}

// Accepts null, so callers can pass a lookup result straight in. With move set, the window is
// assigned to the current workspace before it is activated, so it comes up where the user is.
void BringForward(YWindow* window, bool move)
{
    if (window == nullptr || !window->Lock())
        return;
    if (move)
        window->SetWorkspaces(Y_CURRENT_WORKSPACE);
    if (window->IsHidden())
        window->Show();
    window->Activate(true);
    window->Unlock();
}

// A window that can't be locked counts as absent. The mask has one bit per workspace: on workspace
// 2 the test is against 1 << 2 = 4, so a mask of 5 passes and 3 fails.
bool InCurrentWorkspace(YWindow* window)
{
    if (!window->Lock())
        return false;
    uint32 workspaces = window->Workspaces();
    bool hidden = window->IsHidden();
    window->Unlock();
    return !hidden && (workspaces & (1u << current_workspace())) != 0;
}

YRect ScreenFrame()
{
    return YScreen().Frame();
}

} // namespace

// The lock is held from the choice of a number to its marking; otherwise two windows opened at
// once could get the same one. A new window joins at the end of the list until WindowActivated
// moves it.
void VWindowsMenu::AddWindow(YWindow* window)
{
    Locked locked;
    int32 number = LowestFreeNumber();
    List().windows.push_back(WindowRec{window, number});
    if (number > 0)
        List().numbers[number] = true;
}

// Frees the number for a later AddWindow while the other windows keep theirs: with 1, 2 and 3
// open, closing 2 means the next window gets 2. The notices go out after the inner scope has
// released the lock, and also for a window that wasn't listed.
void VWindowsMenu::RemoveWindow(YWindow* window)
{
    bool empty = false;
    {
        Locked locked;
        auto& windows = List().windows;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].window == window) {
                if (windows[i].number > 0)
                    List().numbers[windows[i].number] = false;
                windows.erase(windows.begin() + long(i));
                break;
            }
        }
        empty = windows.empty();
    }
    if (IDEApp* app = IDEApp::Shared())
        app->WindowClosed(window);
    if (VFindPanel* find = VFindPanel::Shared())
        find->PostMessage(uint32('FClo'));
    if (empty)
        yeb_app_messenger.SendMessage(uint32('WGon'));
}

// Only looks; nothing is reserved until AddWindow marks the number. 0 means that all nine are in
// use.
int32 VWindowsMenu::LowestFreeNumber()
{
    Locked locked;
    for (int32 n = 1; n <= 9; ++n) {
        if (!List().numbers[n])
            return n;
    }
    return 0;
}

void VWindowsMenu::WindowActivated(YWindow* window)
{
    Locked locked;
    auto& windows = List().windows;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].window == window) {
            // Copied before the erase, which destroys the element, and put back at index 0 with
            // its number unchanged.
            WindowRec rec = windows[i];
            windows.erase(windows.begin() + long(i));
            windows.insert(windows.begin(), rec);
            return;
        }
    }
}

YWindow* VWindowsMenu::FrontWindow()
{
    Locked locked;
    return List().windows.empty() ? nullptr : List().windows[0].window;
}

// An index outside the list gives null, negatives included, so HandleCommand can subtract its
// offset without checking first.
YWindow* VWindowsMenu::WindowAt(int32 index)
{
    Locked locked;
    auto& windows = List().windows;
    return index >= 0 && size_t(index) < windows.size() ? windows[size_t(index)].window : nullptr;
}

int32 VWindowsMenu::CountWindows()
{
    Locked locked;
    return int32(List().windows.size());
}

int32 VWindowsMenu::IndexOf(YWindow* window)
{
    Locked locked;
    auto& windows = List().windows;
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].window == window)
            return int32(i);
    }
    return -1;
}

int32 VWindowsMenu::NumberOf(YWindow* window)
{
    Locked locked;
    for (const WindowRec& rec : List().windows) {
        if (rec.window == window)
            return rec.number;
    }
    return 0;
}

int32 VWindowsMenu::IndexOfNumber(int32 number)
{
    Locked locked;
    auto& windows = List().windows;
    for (size_t i = 0; i < windows.size(); ++i) {
        // The number > 0 test keeps a request for 0 from matching the windows that have no number.
        if (number > 0 && windows[i].number == number)
            return int32(i);
    }
    return -1;
}

// On equal titles the most recently activated window wins, because the search starts at the front
// of the list.
YWindow* VWindowsMenu::FindWindowByTitle(const char* title)
{
    Locked locked;
    for (const WindowRec& rec : List().windows) {
        auto* text = dynamic_cast<VTextWindow*>(rec.window);
        if (text != nullptr && text->SharedTitle() == title)
            return rec.window;
    }
    return nullptr;
}

VTextWindow* VWindowsMenu::FindWindowByRef(const entry_ref& ref)
{
    Locked locked;
    for (const WindowRec& rec : List().windows) {
        auto* text = dynamic_cast<VTextWindow*>(rec.window);
        if (text != nullptr && text->SharedRefersTo(ref))
            return text;
    }
    return nullptr;
}

YWindow* VWindowsMenu::CurrentProject()
{
    Locked locked;
    return List().project;
}

// Returns a copy, so a caller can loop over it without the lock while the list itself changes.
std::vector<YWindow*> VWindowsMenu::Windows()
{
    Locked locked;
    std::vector<YWindow*> windows;
    for (const WindowRec& rec : List().windows)
        windows.push_back(rec.window);
    return windows;
}

void VWindowsMenu::PostToAll(YMessage* message)
{
    Locked locked;
    for (const WindowRec& rec : List().windows)
        rec.window->PostMessage(message);
}

void VWindowsMenu::ProjectOpened(YWindow* project)
{
    Locked locked;
    List().project = project;
    YMessage opened('PrOp');
    opened.AddPointer("Project", project);
    if (IDEApp* app = IDEApp::Shared())
        app->PostToAuxiliaryWindows(&opened);
    for (const WindowRec& rec : List().windows)
        rec.window->PostMessage(&opened);
}

// While the application is quitting nothing happens and the project stays current. The project is
// checked twice because the lock is dropped around ProjectWindowClosed, and another thread may
// clear it in that gap.
void VWindowsMenu::ProjectClosed()
{
    IDEApp* app = IDEApp::Shared();
    if (app != nullptr && app->IsQuitting())
        return;
    {
        Locked locked;
        if (List().project == nullptr)
            return;
    }
    // Told outside the list's lock: the Settings window, which reads the
    // list under its own lock, is locked in there.
    if (app != nullptr)
        app->ProjectWindowClosed();
    Locked locked;
    YWindow* project = List().project;
    if (project == nullptr)
        return;
    YMessage gone('PrGA');
    gone.AddPointer("Project", project);
    if (app != nullptr)
        app->PostToAuxiliaryWindows(&gone);
    for (const WindowRec& rec : List().windows)
        rec.window->PostMessage(&gone);
    entry_ref ref;
    if (app != nullptr && app->ProjectRef(project, &ref)) {
        // A project closed several times is listed once, matched by ref and not by title; it keeps
        // its first place and the title it had then.
        bool known = false;
        for (const ProjectRec& rec : List().recent)
            known = known || rec.ref == ref;
        if (!known)
            List().recent.push_back(ProjectRec{ref, project->Title()});
    }
    List().project = nullptr;
}

void VWindowsMenu::ActivateProject(YMessage* message)
{
    YWindow* project = CurrentProject();
    if (project != nullptr)
        BringForward(project, OptionHeld(message));
}

void VWindowsMenu::BuildWindowMenu(YMenu* menu)
{
    Locked locked;
    // Items 0 to 10 are fixed; those after them are rebuilt in list order. HandleCommand relies on
    // that order: the second window is item 12, and 12 - 11 = 1 is its place in the list.
    while (menu->CountItems() > 11)
        delete menu->RemoveItem(menu->CountItems() - 1);
    VKeyBindingManager* manager = VKeyBindingManager::Current();
    for (const WindowRec& rec : List().windows) {
        YMessage* message;
        char shortcut = 0;
        uint32 mods = 0;
        if (rec.number > 0) {
            // Number 3 gives command 2003, which is also the id its key binding is looked up by.
            // Numbers start at 1, so these never collide with 2000, the project item.
            message = new YMessage(uint32(2000 + rec.number));
            KeyBinding key{};
            if (manager != nullptr && manager->GetPrimaryKey(1, 2000 + rec.number, &key) && key.HasKey()) {
                shortcut = char(key.key);
                mods = uint32(key.modifiers);
            }
        } else {
            message = new YMessage('WMen');
        }
        auto* text = dynamic_cast<VTextWindow*>(rec.window);
        std::string title = text != nullptr ? text->SharedTitle() : std::string();
        menu->AddItem(new YMenuItem(title.c_str(), message, shortcut, mods));
    }
    if (YMenuItem* item = menu->FindItem(uint32(2000))) {
        if (List().project != nullptr) {
            item->SetLabel(List().project->Title());
            item->SetEnabled(true);
        } else {
            item->SetLabel("No Project");
            item->SetEnabled(false);
        }
    }
    YMenu* recent = menu->SubmenuAt(5);
    if (recent == nullptr)
        return;
    // Items are reused and only added to, which is enough because the recent list never shrinks.
    // With no projects one item is still made, to carry "No Projects".
    auto& projects = List().recent;
    while (recent->CountItems() < int32(std::max<size_t>(1, projects.size())))
        recent->AddItem(new YMenuItem("", new YMessage('RecP')));
    if (projects.empty()) {
        recent->ItemAt(0)->SetLabel("No Projects");
        recent->ItemAt(0)->SetEnabled(false);
        recent->SetEnabled(false);
        return;
    }
    bool any = false;
    entry_ref current;
    IDEApp* app = IDEApp::Shared();
    bool hasCurrent = List().project != nullptr && app != nullptr && app->ProjectRef(List().project, &current);
    for (size_t i = 0; i < projects.size(); ++i) {
        YMenuItem* item = recent->ItemAt(int32(i));
        item->SetLabel(projects[i].title.c_str());
        // The project that is already open can't be picked; when it is the only entry, the whole
        // submenu ends up disabled.
        bool enabled = !(hasCurrent && current == projects[i].ref);
        item->SetEnabled(enabled);
        any = any || enabled;
    }
    recent->SetEnabled(any);
}

void VWindowsMenu::AddWindowItems(YMenu* menu, YMessage* message)
{
    Locked locked;
    for (const WindowRec& rec : List().windows) {
        auto* text = dynamic_cast<VTextWindow*>(rec.window);
        std::string title = text != nullptr ? text->SharedTitle() : std::string();
        // Each item gets its own copy, so the caller keeps the message it passed in.
        menu->AddItem(new YMenuItem(title.c_str(), new YMessage(*message)));
    }
}

void VWindowsMenu::HandleCommand(YMessage* message)
{
    switch (message->what) {
    case 'WMen': {
        int32 index = -1;
        if (message->FindInt32("index", &index) != Y_OK)
            return;
        // An index below 11 or past the last window yields null here, and BringForward then does
        // nothing.
        YWindow* window = WindowAt(index - 11);
        BringForward(window, OptionHeld(message));
        return;
    }
    case 'RecP': {
        int32 index = -1;
        if (message->FindInt32("index", &index) != Y_OK)
            return;
        // No offset is needed: the position in the submenu equals the position in the recent list.
        // The project's ref is sent to the application, which does the opening.
        Locked locked;
        if (index < 0 || size_t(index) >= List().recent.size())
            return;
        YMessage refs(Y_REFS_RECEIVED);
        refs.AddRef("refs", &List().recent[size_t(index)].ref);
        yeb_app_messenger.SendMessage(&refs);
        return;
    }
    case 2000:
        ActivateProject(message);
        return;
    case 1416:
        if (IDEApp* app = IDEApp::Shared())
            app->ShowMessageWindow();
        return;
    case 1300:
        Stack();
        return;
    case 1301:
        Tile(false);
        return;
    case 1302:
        Tile(true);
        return;
    default:
        return;
    }
}

// Each frame lies 5 right of and 20 below the one before, and after five the steps start over at
// (5, 30). The 30 taken off the width is the fifth frame's left edge, 25, plus a margin of 5: with
// a right edge of 399 the width is 369 and that frame ends at 394.
std::vector<YRect> VWindowsMenu::StackFrames(int32 count, YRect screen)
{
    std::vector<YRect> frames;
    float width = std::min(screen.right - 30, 500.0f);
    YPoint place(5, 30);
    for (int32 i = 0; i < count; ++i) {
        frames.push_back(YRect(place.x, place.y, place.x + width, screen.bottom - 5));
        if ((i + 1) % 5 == 0)
            place = YPoint(5, 30);
        else
            place += YPoint(5, 20);
    }
    return frames;
}

// Fills a column from top to bottom before starting the next. Five windows give ceil(sqrt(5)) = 3
// rows and ceil(5 / 3) = 2 columns; with right 1023 and bottom 767 the cells are 509 by 245, the
// frames 499 by 235, and the fourth starts at (514, 30). With vertical set there is one row and a
// column per window.
std::vector<YRect> VWindowsMenu::TileFrames(int32 count, YRect screen, bool vertical)
{
    std::vector<YRect> frames;
    // Also keeps a count of 0 from reaching the divisions by rows and columns.
    if (count <= 0)
        return frames;
    int32 rows = vertical ? 1 : int32(std::ceil(std::sqrt(double(count))));
    int32 columns = vertical ? count : int32(std::ceil(double(count) / rows));
    float cellWidth = std::floor((screen.right - 5) / float(columns));
    float cellHeight = std::floor((screen.bottom - 30) / float(rows));
    // Frames never go below 150, so with cells 100 wide neighbours overlap by 50, as the step
    // between them stays the cell width.
    float width = std::max(cellWidth - 10, 150.0f);
    float height = std::max(cellHeight - 10, 150.0f);
    float x = 5, y = 30;
    for (int32 i = 0; i < count; ++i) {
        frames.push_back(YRect(x, y, x + width, y + height));
        if ((i + 1) % rows == 0) {
            y = 30;
            x += cellWidth;
        } else {
            y += cellHeight;
        }
    }
    return frames;
}

int32 VWindowsMenu::CountInWorkspace()
{
    Locked locked;
    int32 count = 0;
    for (const WindowRec& rec : List().windows)
        count += InCurrentWorkspace(rec.window) ? 1 : 0;
    return count;
}

void VWindowsMenu::Stack()
{
    if (IDEApp* app = IDEApp::Shared())
        app->ActivateAuxiliaryWindows();
    Locked locked;
    int32 count = 0;
    for (const WindowRec& rec : List().windows)
        count += InCurrentWorkspace(rec.window) ? 1 : 0;
    if (count == 0)
        return;
    std::vector<YRect> frames = StackFrames(count, ScreenFrame());
    size_t next = 0;
    auto& windows = List().windows;
    // Walks from the back, so the most recently activated window takes the last frame. next
    // advances only after a placement, so a window that can't be locked uses up no frame; the
    // bound on next covers windows that became visible after the count.
    for (size_t i = windows.size(); i-- > 0 && next < frames.size();) {
        YWindow* window = windows[i].window;
        if (!InCurrentWorkspace(window) || !window->Lock())
            continue;
        window->MoveTo(frames[next].LeftTop());
        window->ResizeTo(frames[next].Width(), frames[next].Height());
        window->Unlock();
        ++next;
    }
}

void VWindowsMenu::Tile(bool vertical)
{
    Locked locked;
    int32 count = 0;
    for (const WindowRec& rec : List().windows)
        count += InCurrentWorkspace(rec.window) ? 1 : 0;
    if (count == 0)
        return;
    std::vector<YRect> frames = TileFrames(count, ScreenFrame(), vertical);
    size_t next = 0;
    auto& windows = List().windows;
    // Same walk as in Stack, so the least recently activated window lands at the top left.
    for (size_t i = windows.size(); i-- > 0 && next < frames.size();) {
        YWindow* window = windows[i].window;
        if (!InCurrentWorkspace(window) || !window->Lock())
            continue;
        window->MoveTo(frames[next].LeftTop());
        window->ResizeTo(frames[next].Width(), frames[next].Height());
        window->Unlock();
        ++next;
    }
}

// Asks one window at a time, waits for its reply and tells it to quit before asking the next. The
// first refusal returns false with the earlier windows already told to quit; a window that gives
// no "OKQuit" answer is passed over and doesn't count as a refusal.
bool VWindowsMenu::CloseAll()
{
    for (YWindow* window : Windows()) {
        YMessenger messenger(window);
        YMessage reply;
        if (messenger.SendMessage(uint32('QRec'), &reply) != Y_OK)
            continue;
        bool ok = false;
        if (reply.FindBool("OKQuit", &ok) != Y_OK)
            continue;
        if (!ok)
            return false;
        if (window->Lock())
            window->Quit();
    }
    return true;
}

// Stops at the first save that fails, leaving later windows unsaved. Windows that aren't text
// windows or can't be locked are skipped without making the result false.
bool VWindowsMenu::SaveAll()
{
    bool any = false;
    bool result = true;
    for (YWindow* window : Windows()) {
        auto* text = dynamic_cast<VTextWindow*>(window);
        if (text == nullptr || !text->Lock())
            continue;
        bool saved = text->Save(true);
        text->Unlock();
        if (!saved) {
            result = false;
            break;
        }
        any = true;
    }
    // Each save flushed its own file and folder already.
    (void)any;
    return result;
}

// Before a build: every changed window that has a file writes it, so that
// the build sees the edits as newer than their objects. Windows are reached
// through messengers, so that one closing meanwhile is passed over; an
// untitled window is left alone (no panel comes up in the middle of a build).
void VWindowsMenu::SaveChanged()
{
    std::vector<YMessenger> windows;
    {
        Locked locked;
        for (const WindowRec& rec : List().windows)
            windows.emplace_back(rec.window);
    }
    for (const YMessenger& messenger : windows) {
        // Success leaves the window locked, so every path below has to reach the Unlock, also for
        // a window that isn't a text window or has no ref.
        if (!messenger.LockTarget())
            continue;
        YLooper* looper = nullptr;
        messenger.Target(&looper);
        if (auto* text = dynamic_cast<VTextWindow*>(looper)) {
            entry_ref ref;
            if (text->GetRef(&ref) == Y_OK)
                text->Save(true);
        }
        looper->Unlock();
    }
}

VWindowMenuFilter::VWindowMenuFilter() : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN) {}

// Changes what in place and still dispatches, so the message goes on as a command instead of a key
// press. The added flag makes OptionHeld true, which brings the chosen window into the current
// workspace.
filter_result VWindowMenuFilter::Filter(YMessage* message, YHandler**)
{
    int32 mods = 0, raw = 0;
    message->FindInt32("modifiers", &mods);
    message->FindInt32("raw_char", &raw);
    bool chord = (mods & Y_COMMAND_KEY) != 0 && (mods & (Y_OPTION_KEY | Y_CONTROL_KEY)) != 0;
    if (!chord)
        return Y_DISPATCH_MESSAGE;
    if (raw == '0') {
        message->what = 2000;
        message->AddBool("Option", true);
    } else if (raw >= '1' && raw <= '9') {
        message->what = 'WMen';
        message->AddBool("Option", true);
        // If window 3 is second in the list, '3' gives 1 here and 12 is stored. A digit no window
        // holds still becomes 'WMen' but carries no index, and HandleCommand ignores it.
        int32 index = VWindowsMenu::IndexOfNumber(raw - '0');
        if (index >= 0)
            message->AddInt32("index", index + 11);
    } else if (raw == 'I' || raw == 'i') {
        message->what = 1416;
        message->AddBool("Option", true);
    }
    return Y_DISPATCH_MESSAGE;
}
