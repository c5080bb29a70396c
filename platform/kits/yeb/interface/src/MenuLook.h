#pragma once
// Colours the menus draw with, all derived from the menu background, and
// the spacing of a bar's items.

#include "GraphicsDefs.h"

#include <algorithm>

namespace yeb::menus {

// Darker below 1, lighter above (towards white).
inline rgb_color Shade(rgb_color color, float factor)
{
    auto channel = [&](uint8 value) {
        float v = factor <= 1 ? value * factor : value + (255 - value) * (factor - 1);
        return static_cast<uint8>(std::clamp(v + 0.5f, 0.0f, 255.0f));
    };
    return make_color(channel(color.red), channel(color.green), channel(color.blue), 255);
}

inline rgb_color Opaque(rgb_color color)
{
    color.alpha = 255;
    return color;
}

inline const rgb_color kMenuText = {0, 0, 0, 255};
inline const rgb_color kMenuDisabledText = {128, 128, 128, 255};

// Each side of a row item's content.
inline constexpr float kRowPadding = 8;

}   // namespace yeb::menus
