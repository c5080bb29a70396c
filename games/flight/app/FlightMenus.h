#pragma once
// Flight's menu bar "YG", from one table: each entry names its menu, its
// label (none for a separator), its command and shortcut letter (used with
// the command key), and the windows that have it.

#include "ground/Types.h"

class YMenuBar;
class YRect;

enum FlMenuWindows : uint8 { kFlInFirst = 1, kFlInSecond = 2, kFlInBoth = 3 };

struct FlMenuEntry {
    const char* menu;
    const char* label;   // nullptr: a separator
    uint32 code;
    char shortcut;       // 0: none
    uint8 windows;
};

extern const FlMenuEntry kFlMenuTable[];
extern const int kFlMenuTableSize;

// The menu bar of the first or the second game window; the items' messages
// go to the window the bar is added to.
YMenuBar* flight_menu_bar(const YRect& frame, bool first);
