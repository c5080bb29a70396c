#pragma once
// VWindowsMenu: the list of open text windows, most recently activated
// first, each with a number 1 to 9 for its Window-menu shortcut; the
// current project window and the Recent Projects list; the Window menu;
// Stack, Tile and Tile Vertical; Close All and Save All. One process-wide
// list guarded by the lock "windowsmenu".

#include "Entry.h"
#include "Rect.h"
#include "YMessageFilter.h"

#include <ground/Types.h>

#include <string>
#include <vector>

class VTextWindow;
class YMenu;
class YMessage;
class YWindow;

class VWindowsMenu {
public:
    static void AddWindow(YWindow* window);
    static void RemoveWindow(YWindow* window);
    static void WindowActivated(YWindow* window);
    static int32 LowestFreeNumber();

    static YWindow* FrontWindow();
    static YWindow* WindowAt(int32 index);
    static int32 CountWindows();
    static int32 IndexOf(YWindow* window);
    static int32 NumberOf(YWindow* window);
    static int32 IndexOfNumber(int32 number);
    static YWindow* FindWindowByTitle(const char* title);
    static VTextWindow* FindWindowByRef(const entry_ref& ref);
    static YWindow* CurrentProject();
    static std::vector<YWindow*> Windows();

    static void PostToAll(YMessage* message);
    static void ProjectOpened(YWindow* project);
    static void ProjectClosed();
    static void ActivateProject(YMessage* message);

    // Items from index 11 on, the project item and Recent Projects.
    static void BuildWindowMenu(YMenu* menu);
    static void AddWindowItems(YMenu* menu, YMessage* message);
    // 'WMen', 'RecP', 2000, 1416, 1300-1302 (application side).
    static void HandleCommand(YMessage* message);
    static bool CloseAll();
    static bool SaveAll();
    static void SaveChanged();
    static void Stack();
    static void Tile(bool vertical);
    static int32 CountInWorkspace();

    // The frames Stack and Tile give n windows on a screen (for tests too),
    // least recently activated first.
    static std::vector<YRect> StackFrames(int32 count, YRect screen);
    static std::vector<YRect> TileFrames(int32 count, YRect screen, bool vertical);
};

// Turns command-option and command-control digit chords into window
// choices ('0' the project, '1' ... '9' the numbered windows, 'I' the
// message window).
class VWindowMenuFilter : public YMessageFilter {
public:
    VWindowMenuFilter();
    filter_result Filter(YMessage* message, YHandler** target) override;
};
