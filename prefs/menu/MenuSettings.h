#pragma once
// Menu's rules apart from its windows: the factory settings, the darkness
// test of a menu colour, the packed colour of the colour control, and
// where the colour scheme window opens.

#include "GraphicsDefs.h"
#include "Menu.h"
#include "Rect.h"

namespace menuprefs {

// The factory settings over a record (the background's alpha is kept).
void FactorySettings(menu_info* info, const char* plainFamily, const char* plainStyle);
// A colour whose integer average of red, green and blue is 100 or less.
bool TooDark(rgb_color color);
// The colour of a packed control value (red in bits 24-31, green 16-23,
// blue 8-15), alpha 0.
rgb_color UnpackColor(int32 packed);
// The colour scheme window's left-top: 50 right of and below the main
// window's, kept 50 pixels from the screen's right and bottom.
YPoint ColorWindowOrigin(YRect screenFrame, YRect mainWindowFrame);
// Whether two records differ in any of their 144 bytes.
bool Differ(const menu_info& a, const menu_info& b);

}   // namespace menuprefs
