#pragma once
// Keyboard navigation of views that can be disabled (controls, menu fields).

#include "View.h"

// A disabled view leaves the Tab order and gives up the focus; enabled
// again, it is navigable if it was before. `navigableWhenEnabled` keeps
// that between the two.
inline void follow_enabled_in_navigation(YView* view, bool enabled, bool* navigableWhenEnabled)
{
    if (!enabled) {
        *navigableWhenEnabled = (view->Flags() & Y_NAVIGABLE) != 0;
        if (*navigableWhenEnabled)
            view->SetFlags(view->Flags() & ~Y_NAVIGABLE);
        if (view->IsFocus())
            view->MakeFocus(false);
    } else if (*navigableWhenEnabled) {
        view->SetFlags(view->Flags() | Y_NAVIGABLE);
    }
}
