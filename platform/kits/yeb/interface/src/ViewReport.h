#pragma once
// What a window tells the control tool about one of its views: the texts a
// person reads on it, whether its labels fit and, for menus, where each
// item is.

#include "DisplayProtocol.h"
#include "Rect.h"

#include <ground/Types.h>

#include <string>
#include <vector>

class YButton;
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

// A text a view draws in one line, its width and height in the view's font
// and the room the view draws it in: a person reads the whole text only
// when both fit (a wider text is cut off or shortened, a taller one cut by
// the view's edges or frame lines).
struct LabelFit {
    std::string text;
    float width = 0;
    float room = 0;
    float height = 0;
    float heightRoom = 0;
};

ViewTexts ReportTexts(YView* view);
// The labels of the kit's controls, string views, boxes, menu fields and
// menu bars, tabs and status bars (none for other views, nor for a string
// view that truncates its text by choice).
std::vector<LabelFit> ReportLabelFits(YView* view);
// The room a button's face leaves its label.
YRect ButtonLabelRoom(const YButton& button);
// The items of a menu or menu bar (none for other views); `origin` is
// where the view's coordinates start in the window's.
std::vector<MenuItemReport> ReportMenuItems(YView* view, YPoint origin);

}   // namespace yeb::display
