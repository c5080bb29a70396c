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
    YRect closeButton;   // on the screen; not valid when the window has none
    YRect zoomButton;    // likewise
};

// Whether the window is one of a menu's (a pop-up or a menu opened from a
// bar or a field).
bool IsMenuWindow(const WindowInfo& window);

struct MenuItemInfo {
    std::string label;
    YRect frame;   // in the window's content coordinates
    bool enabled = false;
    bool marked = false;
    bool submenu = false;
    bool separator = false;
};

// A text a view draws in one line: its width and height in the view's font
// and the room the view draws it in; the whole text shows when both fit.
struct LabelFitInfo {
    std::string text;
    float width = 0;
    float room = 0;
    float height = 0;
    float heightRoom = 0;
    bool Fits() const { return width <= room && height <= heightRoom; }
};

struct ViewInfo {
    std::string name;
    std::string className;
    YRect frame;   // in the window's content coordinates
    int32 depth = 0;
    bool hidden = false;
    bool disabled = false;   // a control that is not enabled, a scroll bar with no range
    // Asked for with a text limit: the label, the contents and the value
    // (each empty when the view has none); `cut` when a text was cut.
    std::string label;
    std::string text;
    std::string value;
    bool cut = false;
    // Asked for with texts: the labels of the kit's controls, string views,
    // boxes, menu fields and bars, tabs and status bars, whole.
    std::vector<LabelFitInfo> fits;
    bool keyMenuBar = false;
    std::vector<MenuItemInfo> items;   // a menu's or menu bar's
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
    // The views in tree order, as the window has them after the events sent
    // to it before (those the server still holds for a busy window too).
    // `textLimit`: kNoTexts, kWholeTexts or the bytes of each text wanted;
    // `only`: the views of that name alone.
    static constexpr int32 kNoTexts = 0;
    static constexpr int32 kWholeTexts = -1;
    status_t ListViews(const WindowInfo& window, std::vector<ViewInfo>* views,
        std::string* focus = nullptr, int32 textLimit = kNoTexts, const char* only = nullptr) const;
    // The first window of that title that is shown, waiting up to `timeout`.
    status_t WaitForWindow(const char* title, bigtime_t timeout, WindowInfo* window) const;
    // Brings the window to the front, as a click on its tab does, and,
    // unless it never takes the focus, waits until it is the active one.
    // A window that waits for a modal window (which takes the focus
    // instead, as from a click) is waited for as long, the modal window
    // may be on its way out; Y_BUSY then, its id in `modal`. `promptly`:
    // Y_BUSY at once when the modal window is still there once its
    // application has handled what it was sent (an answered alert goes).
    status_t Activate(const WindowInfo& window, int32* modal = nullptr, bool promptly = false) const;
    // Returns once the window has handled what was sent to it before (or
    // after `timeout`, with Y_TIMED_OUT, while it is busy).
    status_t Sync(const WindowInfo& window, bigtime_t timeout = 2000000) const;

    status_t MovePointer(YPoint where) const;
    // The cursor in force: its 68 bytes (size, depth, hot spot, image,
    // mask) and whether it is shown.
    status_t GetCursor(std::vector<uint8>* data, bool* shown) const;
    status_t SetButtons(YPoint where, uint32 buttons) const;
    // Where the pointer is, the buttons held and whether a window's drag
    // is under way (started and not yet dropped).
    status_t GetPointer(YPoint* where, uint32* buttons, bool* dragging) const;
    // Whether a window's drag is under way (false when the server cannot
    // be asked).
    bool Dragging() const;
    // A press and release at `where`, `clicks` times in a row, with the
    // modifier keys of `modifiers` held.
    status_t Click(YPoint where, uint32 buttons = 1, int32 clicks = 1, uint32 modifiers = 0) const;
    // Presses at `from`, moves to `to` in steps of a few pixels (each
    // handled by the window pressed before the next) and releases there.
    status_t Drag(YPoint from, YPoint to, uint32 buttons = 1, uint32 modifiers = 0) const;
    status_t Key(uint32 rawKey, bool down) const;
    // Holds (or lets go) the left keys of the modifiers (Y_SHIFT_KEY,
    // Y_COMMAND_KEY, Y_CONTROL_KEY, Y_OPTION_KEY, Y_MENU_KEY_MODIFIER).
    status_t HoldModifiers(uint32 modifiers, bool down) const;
    // Turns the wheel over the window under the pointer (positive: right,
    // down), as X buttons 4 to 7 do.
    status_t Wheel(float dx, float dy) const;
    // Presses the key with the modifier keys of `modifiers` held.
    status_t PressKey(uint32 rawKey, uint32 modifiers = 0) const;
    // Types UTF-8 text: through the key map in force where a key types the
    // character (with Shift or Option where the map needs them), else as
    // the text of a key event without a key, as an input method gives it.
    // Y_BAD_VALUE for text that is not UTF-8.
    status_t Type(const char* text) const;

    // Chooses an item of the window's menu bar as a person does: presses
    // on the title labels[0], moves through the submenus labels[1] ... and
    // releases on the last. Unknown, disabled or misplaced labels fail with
    // `error` saying why (and naming the labels there are), the menus
    // closed again. A window that waits for a modal window fails with
    // Y_BUSY, the modal window's id in `modal` (`promptly` as for Activate).
    status_t ChooseMenu(const WindowInfo& window, const std::vector<std::string>& labels,
        std::string* error, int32* modal = nullptr, bool promptly = false) const;
    // Clicks the window's close button; Y_NOT_ALLOWED when it has none,
    // Y_BUSY (the modal window's id in `modal`) when it waits for a modal
    // window, which takes the click (`promptly` as for Activate).
    status_t Close(const WindowInfo& window, int32* modal = nullptr, bool promptly = false) const;
    // Clicks the window's zoom button; Y_NOT_ALLOWED when it has none,
    // Y_BUSY as Close.
    status_t Zoom(const WindowInfo& window, int32* modal = nullptr, bool promptly = false) const;

    // The whole screen, or one window with its decoration (window >= 0).
    status_t TakeScreenshot(int32 window, Screenshot* shot) const;
    static status_t WritePNG(const Screenshot& shot, const char* path);

    // Makes workspace `index` (from 0) the shown one.
    status_t ActivateWorkspace(int32 index) const;
    // The shown workspace (from 0) and how many there are.
    status_t CurrentWorkspace(int32* index, int32* count) const;
    status_t QuitServer() const;

private:
    status_t ClickTabButton(const WindowInfo& window, YRect WindowInfo::*button, int32* modal, bool promptly) const;
};

}   // namespace yeb::display
