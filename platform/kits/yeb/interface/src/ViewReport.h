#pragma once
// What a window tells the control tool about one of its views: the texts a
// person reads on it and, for menus, where each item is.

#include "DisplayProtocol.h"
#include "Rect.h"

#include <ground/Types.h>

#include <string>
#include <vector>

class YView;

namespace yeb::display {

struct ViewTexts {
    std::string label;   // a control's, box's or field's label
    std::string text;    // the contents: typed or shown text, rows, titles
    std::string value;   // a control's value, a list's selected rows
};

struct MenuItemReport {
    std::string label;
    YRect frame;       // in the window's coordinates
    int32 flags = 0;   // kItemEnabled, ...
};

ViewTexts ReportTexts(YView* view);
// The items of a menu or menu bar (none for other views); `origin` is
// where the view's coordinates start in the window's.
std::vector<MenuItemReport> ReportMenuItems(YView* view, YPoint origin);

}   // namespace yeb::display
