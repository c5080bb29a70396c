#pragma once
// DisplayControl: drives the display server from outside, for tests and
// for the displayctl tool: lists windows and their views, moves the
// pointer, clicks, types, waits for windows and takes screenshots.

#include "Rect.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>
#include <vector>

namespace yeb::display {

struct WindowInfo {
    int32 id = -1;
    std::string title;
    YRect frame;
    team_id team = -1;
    port_id port = -1;
    int32 token = -1;
    int32 look = 0;
    int32 feel = 0;
    uint32 flags = 0;
    uint32 workspaces = 0;
    bool hidden = false;
    bool minimized = false;
    bool active = false;
};

struct ViewInfo {
    std::string name;
    std::string className;
    YRect frame;   // in the window's content coordinates
    int32 depth = 0;
    bool hidden = false;
};

// Pixels of a screenshot: 32-bit B, G, R, A rows without padding.
struct Screenshot {
    int32 width = 0;
    int32 height = 0;
    YRect frame;   // where on the screen
    std::vector<uint8> pixels;
};

class DisplayControl {
public:
    // Y_NO_INIT when no display server runs.
    status_t Check() const;

    status_t ListWindows(std::vector<WindowInfo>* windows) const;
    status_t ListViews(const WindowInfo& window, std::vector<ViewInfo>* views,
        std::string* focus = nullptr) const;
    // The first window of that title that is shown, waiting up to `timeout`.
    status_t WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* window) const;

    status_t MovePointer(YPoint where) const;
    status_t SetButtons(YPoint where, uint32 buttons) const;
    // A press and release at `where`, `clicks` times in a row.
    status_t Click(YPoint where, uint32 buttons = 1, int32 clicks = 1) const;
    status_t Key(uint32 rawKey, bool down) const;
    // Turns the wheel over the window under the pointer (positive: right,
    // down), as X buttons 4 to 7 do.
    status_t Wheel(float dx, float dy) const;
    // Presses the key with the modifier keys of `modifiers` held.
    status_t PressKey(uint32 rawKey, uint32 modifiers = 0) const;
    // Types the text through the key map in force (Shift where the map
    // needs it); Y_BAD_VALUE for a character no key types.
    status_t Type(const char* text) const;

    // The whole screen, or one window with its decoration (window >= 0).
    status_t TakeScreenshot(int32 window, Screenshot* shot) const;
    static status_t WritePNG(const Screenshot& shot, const char* path);

    // Makes workspace `index` (from 0) the shown one.
    status_t ActivateWorkspace(int32 index) const;
    status_t QuitServer() const;
};

}   // namespace yeb::display
