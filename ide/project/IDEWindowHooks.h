#pragma once
// What the project and message windows take from the application that
// shows them: its menu bars (from the IDE's menu tables, with the user's
// shortcuts), the Window menu and the commands every IDE window shares, its
// window list and its quitting state. The application sets them once at
// start-up; without them (the windows' own test hosts) the windows build
// plain menus and keep to themselves.

#include "Rect.h"

#include "ground/Types.h"

class YMenu;
class YMenuBar;
class YMessage;
class YWindow;

struct IDEWindowHooks {
    YMenuBar* (*makeProjectMenuBar)(YRect frame) = nullptr;
    YMenuBar* (*makeMessageWindowMenuBar)(YRect frame) = nullptr;
    // The shortcuts again after the key bindings changed ('UMen').
    void (*updateShortcuts)(YMenuBar* bar) = nullptr;
    // When a window's menus open: the alternate items and the Window menu.
    void (*menusBeginning)(YMenuBar* bar) = nullptr;
    // The commands of every IDE window; true when handled.
    bool (*handleCommonCommand)(YMessage* message, YWindow* window) = nullptr;
    // The key filter and the Window-menu filter of IDE windows.
    void (*addWindowFilters)(YWindow* window, int32 bindingContext) = nullptr;
    YWindow* (*findWindowByTitle)(const char* title) = nullptr;
    // Whether the Settings window lets the project close (it asks about
    // unsaved changes to the project's settings).
    bool (*canCloseProject)() = nullptr;
    void (*projectClosed)(YWindow* project) = nullptr;
    bool (*isQuitting)() = nullptr;
    // A message to every text window.
    void (*postToTextWindows)(YMessage* message) = nullptr;
    // Every changed text window that has a file saves it (before a build).
    void (*saveChangedWindows)() = nullptr;
    // The file commands of a project line's folder pop-up.
    void (*addFilePopUpItems)(YMenu* menu) = nullptr;
};

void SetIDEWindowHooks(const IDEWindowHooks& hooks);
const IDEWindowHooks& TheIDEWindowHooks();
