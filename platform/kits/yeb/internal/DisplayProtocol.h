#pragma once
// The display server's protocol, declared once for the kit and the server.
//
// Requests are messages sent to the server's looper, whose port is named
// kDisplayPortName. Every request is answered (synchronous on the client
// side) unless marked "async"; the answer's what is kDsReply with "status"
// (int32) and the fields listed. A malformed request is answered with
// Y_BAD_VALUE, never acted on. The server writes input and window notices
// to the window's looper port as ordinary messages (Y_MOUSE_DOWN, ...).

#include <ground/Types.h>

namespace yeb::display {

inline constexpr const char* kDisplayPortName = "display server";

enum : uint32 {
    kDsReply = 'dsRP',

    // -> "frame" rect, "space" int32, "workspaces" int32, "workspace" int32,
    //    "desktop" color, "refresh" / "min_refresh" / "max_refresh" float,
    //    "spaces" uint32 (supported screen spaces), "crt" data (4 bytes),
    //    "mode_space" uint32 (the screen space in force, 0 when none).
    kDsScreenInfo = 'dsHI',
    // "title" string, "frame" rect (screen coordinates of the content),
    // "look", "feel", "flags", "workspaces" uint32, "team", "port",
    // "token" int32 (the window looper's address), "area" int32 and "bpr"
    // int32 (the back buffer, 32-bit B, G, R, A rows), "hidden" bool
    // -> "window" int32.
    kDsCreateWindow = 'dsCW',
    kDsDeleteWindow = 'dsDW',   // "window" (async)
    // "window" and any of "title", "frame", "hidden", "minimized",
    // "workspaces", "look", "feel", "flags", and a new back buffer
    // "area" + "bpr" (always with "frame"). The server answers only when
    // "sync" is true.
    kDsSetWindow = 'dsSW',
    // "window", "active" bool; a window shown only on other workspaces
    // brings the first of them forward.
    kDsActivateWindow = 'dsAW',
    kDsSendBehind = 'dsSB',       // "window", "behind" int32 (-1: to the back)
    // "window", "rect" (one or more, content coordinates): those pixels of
    // the back buffer changed. Answered only when "sync" is true, after the
    // screen shows them.
    kDsUpdate = 'dsUP',
    // "window", "bitmap" int32 (an area of the window's team whose first
    // byte is the bitmap's), "bpr", "width", "height", "space" int32 (Y_CMAP8,
    // Y_RGB32 or Y_RGBA32), "done" int32 (a semaphore of that team, released
    // once when the request is done, whatever became of it), and per piece
    // "rect" (content coordinates) with "from" point (the bitmap pixel at its
    // left top): the server copies those pixels of the bitmap into the back
    // buffer's area, as a copy-mode DrawBitmap would, and shows them. Async.
    kDsDrawBitmap = 'dsDB',

    kDsGetMouse = 'dsGM',   // -> "where" point (screen), "buttons" int32
    // -> "modifiers" uint32, "states" data (16 bytes), "click_speed" int64,
    //    "mouse_speed", "mouse_accel", "mouse_type" int32, "mouse_map" data,
    //    "repeat_rate" int32, "repeat_delay" int64, "ffm" bool, "idle" int64.
    kDsGetInput = 'dsGI',
    // Any of the fields of kDsGetInput that may be set, and "locks" uint32,
    // "modifier_key" uint32 + "key" uint32, "restore_key_map" bool.
    kDsSetInput = 'dsSI',
    // To every window (async) after the scroll bar settings changed.
    kDsScrollBarsChanged = 'dsBI',
    // To every window (async) after the menu settings changed.
    kDsMenusChanged = 'dsMI',
    kDsGetKeyMap = 'dsKM',   // -> "map" data (key_map, host order), "keys" data

    // "op": 0 set ("data", 68 bytes), 1 hide, 2 show, 3 obscure.
    kDsCursor = 'dsCU',
    // Any of "space" uint32 (a screen space bit), "mode" (width, height,
    // color space as int32s "width", "height", "color_space"), "refresh"
    // float, "crt" data (4 bytes), "desktop" color (+ "workspace" int32),
    // "workspace_count" int32, "activate_workspace" int32. The mode and
    // refresh rate are the current workspace's; switching workspaces
    // switches to the mode of the one shown. With "commit" true the mode,
    // refresh, crt and desktop colour given are also kept in the screen
    // settings (the next boot starts with them); otherwise they last for
    // this session. The colour map is the system palette.
    kDsSetScreen = 'dsSC',

    // The control tool's requests.
    // -> per window, front to back: "id", "title", "frame", "team", "port",
    //    "token", "look", "feel", "flags", "workspaces", "hidden" (not on
    //    the screen), "team_hidden" (hidden by its team), "minimized",
    //    "active" (bools as int32 0/1 arrays), "close" rect (the close
    //    button on the screen; not valid when there is none).
    kDsListWindows = 'dsLW',
    // "window" int32: to the front and active, as a click on its tab makes
    // it (a window that avoids the focus only comes to the front).
    kDsControlActivate = 'dsCA',
    // "where" point: the pointer moves there; "buttons" int32 (optional):
    // the new button state, giving downs and ups.
    kDsInjectMouse = 'dsIM',
    // "key" int32 raw code, "down" bool; "bytes" string (optional): the
    // text the key gives instead of the key map's (key 0: text that no key
    // types, as an input method gives it). From a host keyboard instead:
    // "yeb:text" string, the host layout's text (control characters are
    // the key map's), "yeb:dead_key" int32 (1 acute to 5 tilde) and
    // "yeb:host_char" int32, the key's unshifted ASCII character in the
    // host layout.
    kDsInjectKey = 'dsIK',
    // "dx", "dy" float: the wheel turns (positive: right, down) over the
    // window under the pointer.
    kDsInjectWheel = 'dsIW',
    // "window" int32: answered once every event the server sent the
    // window has reached its port (events wait in the server while the
    // window's port is full).
    kDsInputSent = 'dsIS',
    // "area" int32 (made by the caller, at least width x height x 4 bytes),
    // "window" int32 (optional, else the whole screen) -> "width",
    // "height": the pixels as 32-bit B, G, R, A rows without padding.
    kDsScreenshot = 'dsSS',
    // A drag from the client: "message" message, "rect" (screen), "window".
    kDsDragMessage = 'dsDG',
    kDsQuitServer = 'dsQT',
    // -> "info" data (menu_info, 144 bytes).
    kDsGetMenuInfo = 'dsMG',
    // "info" data (menu_info, 144 bytes): the settings every menu reads.
    kDsSetMenuInfo = 'dsMS',

    // Asked of a window's looper (not the server) by the control tool:
    // -> "name", "class", "frame" (window coordinates), "depth" int32,
    //    "key_menu_bar" bool, one of each per view in tree order; "focus"
    //    string. With "only" string: the views of that name alone.
    //    With "text_limit" int32 (-1: no limit), also "label", "text" and
    //    "value" strings per view, the texts cut to that many bytes at a
    //    character's start, and "cut" bool when a text was cut; then
    //    "fits" int32, the count of the view's one-line labels, each with
    //    "fit_text" string, "fit_width", "fit_height" (in the view's font),
    //    "fit_room" and "fit_height_room" floats (the room the view draws
    //    it in) one after the other.
    //    Per view "items" int32, the count of its menu items, whose
    //    "item_label", "item_frame" (window coordinates) and "item_flags"
    //    int32 (kItemEnabled, ...) follow one after the other.
    kDsListViews = 'dsLV',
    // Asked of a window's looper: answered once what came before is handled.
    kDsSync = 'dsSY',
    // Sent by the server to a window's looper while the user drags its
    // border: "width", "height" float, the size asked for (the window keeps
    // within its size limits).
    kDsResizeWindow = 'dsRZ',
};

// The flags of a menu item in the view list.
enum : int32 { kItemEnabled = 1, kItemMarked = 2, kItemSubmenu = 4, kItemSeparator = 8 };

// The feel of the kit's menu windows: in front of every window, never
// activated; while one is shown, the frontmost gets every pointer and key
// event (the menu tracker works from them).
inline constexpr int32 kMenuWindowFeel = 1024;

// The menu settings the server keeps, in the user settings folder: one
// menu_info record.
inline constexpr const char* kMenuSettingsName = "menu_settings";
// The screen settings the server keeps there (workspace modes, desktop
// colours, the picture on the monitor): one flattened message.
inline constexpr const char* kScreenSettingsName = "screen_settings";
// The input settings the server keeps there (the mouse, key repeat, the
// focus and the scroll bars): one flattened message of the fields
// kDsSetInput takes for them.
inline constexpr const char* kInputSettingsName = "input_settings";

// kCursorGet (for the control tool) -> "data" (the 68 bytes in force),
// "shown" bool.
// kCursorSetView: a window's cursor of the view under the pointer ("data";
// without it, none), in force while the pointer is over that window and
// the window is active. kCursorGet answers the cursor in force.
enum : int32 {
    kCursorSet = 0,
    kCursorHide = 1,
    kCursorShow = 2,
    kCursorObscure = 3,
    kCursorGet = 4,
    kCursorSetView = 5,
};

// The decoration the server draws around a window's content: a border of
// kBorderWidth pixels and, for titled looks, a tab of kTabHeight above.
inline constexpr int32 kBorderWidth = 1;
inline constexpr int32 kTabHeight = 18;

}   // namespace yeb::display
