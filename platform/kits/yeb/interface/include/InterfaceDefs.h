#pragma once
// Constants of windows, views and input, and the calls that read and change
// the input settings kept by the display server (key map, key states,
// modifiers, mouse and keyboard settings) and the workspaces.

#include <ground/Status.h>
#include <ground/Types.h>

// ---- characters a key types (the "byte" of a key-down)
enum {
    Y_BACKSPACE = 0x08,
    Y_RETURN = 0x0a,
    Y_ENTER = 0x0a,
    Y_SPACE = 0x20,
    Y_TAB = 0x09,
    Y_ESCAPE = 0x1b,
    Y_SUBSTITUTE = 0x1a,
    Y_LEFT_ARROW = 0x1c,
    Y_RIGHT_ARROW = 0x1d,
    Y_UP_ARROW = 0x1e,
    Y_DOWN_ARROW = 0x1f,
    Y_INSERT = 0x05,
    Y_DELETE = 0x7f,
    Y_HOME = 0x01,
    Y_END = 0x04,
    Y_PAGE_UP = 0x0b,
    Y_PAGE_DOWN = 0x0c,
    Y_FUNCTION_KEY = 0x10,
};

// ---- raw key codes of the 101-key keyboard
enum {
    Y_ESCAPE_KEY = 0x01,
    Y_F1_KEY = 0x02, Y_F2_KEY, Y_F3_KEY, Y_F4_KEY, Y_F5_KEY, Y_F6_KEY,
    Y_F7_KEY, Y_F8_KEY, Y_F9_KEY, Y_F10_KEY, Y_F11_KEY, Y_F12_KEY,
    Y_PRINT_KEY = 0x0e,
    Y_SCROLL_KEY = 0x0f,
    Y_PAUSE_KEY = 0x10,
    Y_BACKSPACE_KEY = 0x1e,
    Y_INSERT_KEY = 0x1f,
    Y_HOME_KEY = 0x20,
    Y_PAGE_UP_KEY = 0x21,
    Y_NUM_LOCK_KEY = 0x22,
    Y_TAB_KEY = 0x26,
    Y_DELETE_KEY = 0x34,
    Y_END_KEY = 0x35,
    Y_PAGE_DOWN_KEY = 0x36,
    Y_CAPS_LOCK_KEY = 0x3b,
    Y_ENTER_KEY = 0x47,
    Y_LEFT_SHIFT_RAW = 0x4b,
    Y_RIGHT_SHIFT_RAW = 0x56,
    Y_UP_ARROW_KEY = 0x57,
    Y_KEYPAD_ENTER_KEY = 0x5b,
    Y_LEFT_CONTROL_RAW = 0x5c,
    Y_LEFT_COMMAND_RAW = 0x5d,
    Y_SPACE_KEY = 0x5e,
    Y_RIGHT_COMMAND_RAW = 0x5f,
    Y_RIGHT_CONTROL_RAW = 0x60,
    Y_LEFT_ARROW_KEY = 0x61,
    Y_DOWN_ARROW_KEY = 0x62,
    Y_RIGHT_ARROW_KEY = 0x63,
    Y_LEFT_OPTION_RAW = 0x66,
    Y_RIGHT_OPTION_RAW = 0x67,
    Y_MENU_KEY = 0x68,
    Y_SYSREQ_KEY = 0x7e,
    Y_BREAK_KEY = 0x7f,
};

// ---- modifier bits
enum {
    Y_SHIFT_KEY = 0x00000001,
    Y_COMMAND_KEY = 0x00000002,
    Y_CONTROL_KEY = 0x00000004,
    Y_CAPS_LOCK = 0x00000008,
    Y_SCROLL_LOCK = 0x00000010,
    Y_NUM_LOCK = 0x00000020,
    Y_OPTION_KEY = 0x00000040,
    Y_MENU_KEY_MODIFIER = 0x00000080,
    Y_LEFT_SHIFT_KEY = 0x00000100,
    Y_RIGHT_SHIFT_KEY = 0x00000200,
    Y_LEFT_COMMAND_KEY = 0x00000400,
    Y_RIGHT_COMMAND_KEY = 0x00000800,
    Y_LEFT_CONTROL_KEY = 0x00001000,
    Y_RIGHT_CONTROL_KEY = 0x00002000,
    Y_LEFT_OPTION_KEY = 0x00004000,
    Y_RIGHT_OPTION_KEY = 0x00008000,
};

// ---- mouse
enum {
    Y_PRIMARY_MOUSE_BUTTON = 0x01,
    Y_SECONDARY_MOUSE_BUTTON = 0x02,
    Y_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Where the pointer is relative to a view, in MouseMoved.
enum {
    Y_ENTERED_VIEW = 0,
    Y_INSIDE_VIEW = 1,
    Y_EXITED_VIEW = 2,
    Y_OUTSIDE_VIEW = 3,
};

// ---- view flags
enum : uint32 {
    Y_FULL_UPDATE_ON_RESIZE = 0x80000000,
    Y_WILL_DRAW = 0x20000000,
    Y_PULSE_NEEDED = 0x10000000,
    Y_NAVIGABLE_JUMP = 0x08000000,
    Y_FRAME_EVENTS = 0x04000000,
    Y_NAVIGABLE = 0x02000000,
    Y_SUBPIXEL_PRECISE = 0x01000000,
    Y_DRAW_ON_CHILDREN = 0x00800000,
    Y_INPUT_METHOD_AWARE = 0x00400000,
};

// ---- resizing modes: how each edge of a view follows its parent's. Four
// nibbles, from the highest: the rule of the top edge, the left edge, the
// bottom edge and the right edge; a rule names the parent edge followed
// (1 top, 2 left, 3 bottom, 4 right) or 5 for the parent's centre.
enum : uint32 {
    Y_FOLLOW_NONE = 0,
    Y_FOLLOW_LEFT = 0x0202,
    Y_FOLLOW_RIGHT = 0x0404,
    Y_FOLLOW_LEFT_RIGHT = 0x0204,
    Y_FOLLOW_H_CENTER = 0x0505,
    Y_FOLLOW_TOP = 0x1010,
    Y_FOLLOW_BOTTOM = 0x3030,
    Y_FOLLOW_TOP_BOTTOM = 0x1030,
    Y_FOLLOW_V_CENTER = 0x5050,
    Y_FOLLOW_ALL_SIDES = 0x1234,
    Y_FOLLOW_ALL = Y_FOLLOW_ALL_SIDES,
};

// ---- layout
enum orientation : int32 {
    Y_HORIZONTAL = 0,
    Y_VERTICAL = 1,
};

enum border_style : int32 {
    Y_PLAIN_BORDER = 0,
    Y_FANCY_BORDER = 1,
    Y_NO_BORDER = 2,
};

enum alignment : int32 {
    Y_ALIGN_LEFT = 0,
    Y_ALIGN_RIGHT = 1,
    Y_ALIGN_CENTER = 2,
};

// How buttons of a row (an alert's, a tab view's tabs) get their widths.
enum button_width : int32 {
    Y_WIDTH_AS_USUAL = 0,
    Y_WIDTH_FROM_WIDEST = 1,
    Y_WIDTH_FROM_LABEL = 2,
};

// ---- windows
enum window_type : int32 {
    Y_UNTYPED_WINDOW = 0,
    Y_TITLED_WINDOW = 1,
    Y_MODAL_WINDOW = 3,
    Y_DOCUMENT_WINDOW = 11,
    Y_BORDERED_WINDOW = 20,
    Y_FLOATING_WINDOW = 21,
};

enum window_look : int32 {
    Y_TITLED_WINDOW_LOOK = 1,
    Y_MODAL_WINDOW_LOOK = 3,
    Y_FLOATING_WINDOW_LOOK = 7,
    Y_DOCUMENT_WINDOW_LOOK = 11,
    Y_NO_BORDER_WINDOW_LOOK = 19,
    Y_BORDERED_WINDOW_LOOK = 20,
};

enum window_feel : int32 {
    Y_NORMAL_WINDOW_FEEL = 0,
    Y_MODAL_APP_WINDOW_FEEL = 1,
    Y_MODAL_SUBSET_WINDOW_FEEL = 2,
    Y_MODAL_ALL_WINDOW_FEEL = 3,
    Y_FLOATING_SUBSET_WINDOW_FEEL = 4,
    Y_FLOATING_APP_WINDOW_FEEL = 5,
    Y_FLOATING_ALL_WINDOW_FEEL = 6,
};

enum : uint32 {
    Y_NOT_MOVABLE = 0x00000001,
    Y_NOT_RESIZABLE = 0x00000002,
    Y_NOT_H_RESIZABLE = 0x00000004,
    Y_NOT_V_RESIZABLE = 0x00000008,
    Y_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    Y_NOT_CLOSABLE = 0x00000020,
    Y_NOT_ZOOMABLE = 0x00000040,
    Y_NO_WORKSPACE_ACTIVATION = 0x00000100,
    Y_OUTLINE_RESIZE = 0x00001000,
    Y_AVOID_FOCUS = 0x00002000,
    Y_NOT_MINIMIZABLE = 0x00004000,
    Y_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    Y_ASYNCHRONOUS_CONTROLS = 0x00080000,
    Y_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32 {
    Y_CURRENT_WORKSPACE = 0,
    Y_ALL_WORKSPACES = 0xffffffff,
};

// ---- the key map: the layout of the keyboard (key codes to strings)
struct key_map {
    uint32 version;
    uint32 caps_key;
    uint32 scroll_key;
    uint32 num_key;
    uint32 left_shift_key;
    uint32 right_shift_key;
    uint32 left_command_key;
    uint32 right_command_key;
    uint32 left_control_key;
    uint32 right_control_key;
    uint32 left_option_key;
    uint32 right_option_key;
    uint32 menu_key;
    uint32 lock_settings;
    int32 control_map[128];
    int32 option_caps_shift_map[128];
    int32 option_caps_map[128];
    int32 option_shift_map[128];
    int32 option_map[128];
    int32 caps_shift_map[128];
    int32 caps_map[128];
    int32 shift_map[128];
    int32 normal_map[128];
    int32 acute_dead_key[32];
    int32 grave_dead_key[32];
    int32 circumflex_dead_key[32];
    int32 dieresis_dead_key[32];
    int32 tilde_dead_key[32];
    uint32 acute_tables;
    uint32 grave_tables;
    uint32 circumflex_tables;
    uint32 dieresis_tables;
    uint32 tilde_tables;
};
static_assert(sizeof(key_map) == 5324, "key_map is 1331 32-bit fields");

// Modifiers and the state of every key: bit 7 - (k % 8) of byte k / 8 is
// set while key k is down.
struct key_info {
    uint32 modifiers;
    uint8 key_states[16];
};

// The map in force and its string block, both allocated with malloc (the
// caller frees them). Without a display server the built-in map is given.
void get_key_map(key_map** map, char** keyBuffer);
status_t get_key_info(key_info* info);
uint32 modifiers();
// Makes the display server read Key_map from the user settings folder again
// (or go back to its built-in map when the file is missing).
void _restore_key_map_();
status_t set_modifier_key(uint32 modifier, uint32 key);
void set_keyboard_locks(uint32 modifiers);

status_t get_click_speed(bigtime_t* interval);
status_t set_click_speed(bigtime_t interval);
status_t get_mouse_speed(int32* speed);
status_t set_mouse_speed(int32 speed);
status_t get_mouse_acceleration(int32* speed);
status_t set_mouse_acceleration(int32 speed);
status_t get_mouse_type(int32* type);
status_t set_mouse_type(int32 type);
struct mouse_map {
    uint32 left;
    uint32 right;
    uint32 middle;
};
status_t get_mouse_map(mouse_map* map);
status_t set_mouse_map(mouse_map* map);
status_t get_key_repeat_rate(int32* rate);
status_t set_key_repeat_rate(int32 rate);
status_t get_key_repeat_delay(bigtime_t* delay);
status_t set_key_repeat_delay(bigtime_t delay);
void set_focus_follows_mouse(bool follow);
bool focus_follows_mouse();
// Time since the last input event.
bigtime_t idle_time();

int32 count_workspaces();
void set_workspace_count(int32 count);
int32 current_workspace();
void activate_workspace(int32 workspace);

// The kit's built-in US layout (what get_key_map gives with no Key_map).
void get_default_key_map(key_map* map, char** keyBuffer, int32* keyBufferSize);
