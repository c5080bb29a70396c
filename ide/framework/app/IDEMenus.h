#pragma once
// The IDE's menu bars, built from static tables of {label, command} rows,
// with the shortcuts the current key bindings give the commands; the
// alternate items that follow the modifier keys held; and the command
// routing every IDE window offers a command to first.

#include <ground/Types.h>

#include "Rect.h"

class YMenu;
class YMenuBar;
class YMessage;
class YWindow;

struct MenuItemRow {
    const char* label;   // nullptr ends a table, "" is a separator
    uint32 command;
};

struct MenuRow {
    const char* title;   // nullptr ends a table
    const MenuItemRow* items;
};

// The bars' tables, for the windows and for tests.
extern const MenuRow kTextWindowMenus[];
extern const MenuRow kProjectWindowMenus[];
extern const MenuRow kMessageWindowMenus[];
extern const MenuItemRow kWindowMenuItems[];
extern const MenuItemRow kFilePopUpItems[];

void AddMenuItems(YMenu* menu, const MenuItemRow* rows);
void AddMenus(YMenuBar* bar, const MenuRow* rows);

// Bars named "Text Window", "ProjectBar" and "Message Window", with their
// "Recent Projects" sub-menu in the Window menu.
YMenuBar* MakeTextWindowMenuBar(YRect frame);
YMenuBar* MakeProjectMenuBar(YRect frame);
YMenuBar* MakeMessageWindowMenuBar(YRect frame);

// After the bindings changed: every item's shortcut from its command's key.
void UpdateMenuBarShortcuts(YMenuBar* bar);
// Items of the alternate-command groups show the member whose key matches
// the modifier keys held.
void UpdateAlternateMenuItems(YMenuBar* bar);

// The Window menu of a bar (the menu that holds "Message Window").
YMenu* WindowMenuOf(YMenuBar* bar);

// The shared part of every IDE window's MessageReceived; true when handled.
bool HandleCommonCommand(YMessage* message, YWindow* window);

// Find Definition in a project window ('FDef', 'FDCl'); true when handled.
bool HandleFindDefinition(YMessage* message, YWindow* window);
// A project window closes: its Find Definition dialog goes with it.
void FindDefinitionProjectClosed(YWindow* project);
