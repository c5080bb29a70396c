#pragma once
// The graphics card add-on interface: the one entry point
//     extern "C" int32 control_graphics_card(uint32 message, void* record);
// its message numbers, records, screen-space bits and hook slots. Records
// are little-endian and packed; their 32-bit address fields hold real
// addresses because the card apertures are mapped below 4 GiB. The hook
// table holds real function pointers.

#include "ground/Types.h"

enum {
    OPEN_CARD = 0,
    CLOSE_CARD = 1,
    GET_CARD_INFO = 2,
    GET_CARD_HOOKS = 3,
    SET_INDEXED_COLOR = 4,
    GET_SCREEN_SPACES = 5,
    CONFIGURE_CARD = 6,
    GET_REFRESH_RATES = 7,
    SET_SCREEN_GAMMA = 8,
    GET_CLONE_INFO_SIZE = 9,
    GET_CLONE_INFO = 10,
    SET_CLONED_CARD = 11,
    CLOSE_CLONED_CARD = 12,
    PROPOSE_FRAME_BUFFER = 13,
    SET_FRAME_BUFFER = 14,
    SET_DISPLAY_AREA = 15,
    MOVE_DISPLAY_AREA = 16,
};

typedef int32 (*control_graphics_card_entry)(uint32 message, void* record);
#define CONTROL_GRAPHICS_CARD "control_graphics_card"

#pragma pack(push, 1)
struct card_spec_record {
    uint32 frame_buffer;   // the card memory as mapped for this team
    uint32 unused;
    uint32 vendor_id;
    uint32 device_id;
};
static_assert(sizeof(card_spec_record) == 16);

struct card_info_record {
    int16 version;         // 2
    int16 id;              // 0
    uint32 frame_buffer;   // first pixel
    char rgba_order[4];    // "bgra" or "argb"
    int16 flags;
    int16 bits_per_pixel;
    int16 bytes_per_row;
    int16 width;
    int16 height;
};
static_assert(sizeof(card_info_record) == 22);

struct indexed_color_record {
    int32 index;
    uint8 red, green, blue, unused;
};
static_assert(sizeof(indexed_color_record) == 8);

struct card_config_record {
    uint32 space;
    float refresh_rate;
    uint8 h_position, unused1, h_size, unused2;
};
static_assert(sizeof(card_config_record) == 12);

struct refresh_rate_record {
    float min, max, current;
};
static_assert(sizeof(refresh_rate_record) == 12);

struct frame_buffer_record {
    int16 bits_per_pixel;
    int16 bytes_per_row;
    int16 width;
    int16 height;
    int16 display_width;
    int16 display_height;
    int16 display_x;
    int16 display_y;
};
static_assert(sizeof(frame_buffer_record) == 16);
#pragma pack(pop)

// 48 hook slots; a null slot has no accelerated version.
enum { CARD_HOOK_COUNT = 48 };
typedef void* graphics_card_hook;
struct card_hook_table {
    graphics_card_hook hooks[CARD_HOOK_COUNT];
};

enum {
    HOOK_SET_CURSOR_SHAPE = 0,
    HOOK_MOVE_CURSOR = 1,
    HOOK_SHOW_CURSOR = 2,
    HOOK_DRAW_LINE_8 = 3,
    HOOK_DRAW_LINE_32 = 4,
    HOOK_FILL_RECT_8 = 5,
    HOOK_FILL_RECT_32 = 6,
    HOOK_BLIT_RECT = 7,
    HOOK_DRAW_LINE_ARRAY_8 = 8,
    HOOK_DRAW_LINE_ARRAY_32 = 9,
    HOOK_SYNC_ENGINE = 10,
    HOOK_INVERT_RECT = 11,
    HOOK_DRAW_LINE_16 = 12,
    HOOK_FILL_RECT_16 = 13,
};

// Hook signatures (every argument a 32-bit value; clip rectangles as four
// int16 after a clip flag; line hooks take x1, x2, y1, y2).
typedef int32 (*set_cursor_shape_hook)(uint8* firstMask, uint8* secondMask, int32 width, int32 height,
    int32 hotX, int32 hotY);
typedef int32 (*move_cursor_hook)(int32 x, int32 y);
typedef int32 (*show_cursor_hook)(bool on);
typedef int32 (*draw_line_hook)(int32 x1, int32 x2, int32 y1, int32 y2, uint32 color, bool clip,
    int16 clipLeft, int16 clipTop, int16 clipRight, int16 clipBottom);
typedef int32 (*fill_rect_hook)(int32 left, int32 top, int32 right, int32 bottom, uint32 color);
typedef int32 (*blit_rect_hook)(int32 sourceX, int32 sourceY, int32 destinationX, int32 destinationY,
    int32 widthMinusOne, int32 heightMinusOne);
typedef int32 (*draw_line_array_hook)(void* lines, int32 count, bool clip, int16 clipLeft, int16 clipTop,
    int16 clipRight, int16 clipBottom);
typedef int32 (*sync_engine_hook)();
typedef int32 (*invert_rect_hook)(int32 left, int32 top, int32 right, int32 bottom);

// Screen-space bits: size and depth of each.
struct screen_space_entry {
    uint32 bit;
    int16 width, height, bits_per_pixel;
};
inline constexpr screen_space_entry kScreenSpaces[] = {
    {0x1, 640, 480, 8}, {0x2, 800, 600, 8}, {0x4, 1024, 768, 8}, {0x8, 1280, 1024, 8}, {0x10, 1600, 1200, 8},
    {0x20, 640, 480, 16}, {0x40, 800, 600, 16}, {0x80, 1024, 768, 16}, {0x100, 1280, 1024, 16},
    {0x200, 1600, 1200, 16}, {0x400, 640, 480, 32}, {0x800, 800, 600, 32}, {0x1000, 1024, 768, 32},
    {0x2000, 1280, 1024, 32}, {0x4000, 1600, 1200, 32}, {0x8000, 1152, 900, 8}, {0x10000, 1152, 900, 16},
    {0x20000, 1152, 900, 32}, {0x40000, 640, 480, 15}, {0x80000, 800, 600, 15}, {0x100000, 1024, 768, 15},
    {0x200000, 1280, 1024, 15}, {0x400000, 1600, 1200, 15}, {0x800000, 1152, 900, 15},
};
