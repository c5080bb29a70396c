/*
 * Works out values from menu_info records, colours and rectangles alone, keeping no state and
 * making no call to the display server.
 */
#include "MenuSettings.h"

#include <algorithm>
#include <cstring>

namespace menuprefs {

void FactorySettings(menu_info* info, const char* plainFamily, const char* plainStyle)
{
    info->font_size = 12;
    // strncpy adds no terminator when the name fills the room, so the last byte is set by hand. It
    // also zeroes the unused rest, which Differ's byte comparison takes in.
    strncpy(info->font_family, plainFamily, sizeof(info->font_family) - 1);
    info->font_family[sizeof(info->font_family) - 1] = '\0';
    strncpy(info->font_style, plainStyle, sizeof(info->font_style) - 1);
    info->font_style[sizeof(info->font_style) - 1] = '\0';
    info->background_color.red = info->background_color.green = info->background_color.blue = 219;
    info->separator_style = 0;
    info->click_to_open = true;
    info->always_show_triggers = false;
}

bool TooDark(rgb_color color)
{
    // 100, 100 and 102 sum to 302, which divides to 100 and counts as dark; three 101s do not.
    return (int32(color.red) + int32(color.green) + int32(color.blue)) / 3 <= 100;
}

rgb_color UnpackColor(int32 packed)
{
    uint32 value = uint32(packed);
    return make_color(uint8(value >> 24), uint8(value >> 16), uint8(value >> 8), 0);
}

YPoint ColorWindowOrigin(YRect screen, YRect main)
{
    // With the screen's right at 1023 and the main window's left at 950, 1000 gives way to 973.
    float right = screen.right - 50, bottom = screen.bottom - 50;
    return YPoint(std::min(main.left + 50, right), std::min(main.top + 50, bottom));
}

bool Differ(const menu_info& a, const menu_info& b)
{
    return memcmp(&a, &b, sizeof(menu_info)) != 0;
}

}   // namespace menuprefs
