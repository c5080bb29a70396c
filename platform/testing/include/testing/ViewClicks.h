#pragma once
// For tests that drive windows by their views, as a person does: a view's
// middle on the screen, a click there, a list row chosen. Header only, so
// that only tests that drive windows link the display control library.

#include "DisplayControl.h"

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <ground/Kernel.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace verdan_test {

// The view of that name in the window, with its texts; false when none.
inline bool find_view(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const char* name, yeb::display::ViewInfo* view)
{
    std::vector<yeb::display::ViewInfo> views;
    if (control.ListViews(window, &views, nullptr, yeb::display::DisplayControl::kWholeTexts, name) != Y_OK
        || views.empty())
        return false;
    *view = views[0];
    return true;
}

// The middle of a view (or of the first of that name), on the screen.
inline YPoint view_middle(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const char* name)
{
    yeb::display::ViewInfo view;
    if (!find_view(control, window, name, &view)) {
        ADD_FAILURE() << "no view " << name << " in " << window.title;
        return YPoint();
    }
    return YPoint(window.frame.left + (view.frame.left + view.frame.right) / 2,
        window.frame.top + (view.frame.top + view.frame.bottom) / 2);
}

// Brings the window to the front and clicks the view's middle.
inline void click_view(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const char* name)
{
    ASSERT_EQ(control.Activate(window), Y_OK);
    ASSERT_EQ(control.Click(view_middle(control, window, name)), Y_OK);
}

// Replaces the text of a field as a person does: a click at `where` (on the
// screen) puts the caret in, then the keys go in the order typed (Command-A
// would select later, by a message of its own): right over every one of the
// `length` characters the field holds, back over them, then the new text.
// The field's window must be active already.
inline void retype_text(const yeb::display::DisplayControl& control, YPoint where, size_t length,
    const std::string& text)
{
    ASSERT_EQ(control.Click(where), Y_OK);
    for (size_t i = 0; i < length; i++) {
        ASSERT_EQ(control.PressKey(0x63 /* right */), Y_OK);
    }
    for (size_t i = 0; i < length; i++) {
        ASSERT_EQ(control.PressKey(0x1e /* backspace */), Y_OK);
    }
    if (!text.empty()) {
        ASSERT_EQ(control.Type(text.c_str()), Y_OK);
    }
}

// Selects the row of a list view whose text is `row`: clicks the first row,
// then moves down with the arrow key until that row is selected.
inline void select_list_row(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const char* list, const std::string& row)
{
    yeb::display::ViewInfo view;
    ASSERT_TRUE(find_view(control, window, list, &view)) << "no list " << list;
    ASSERT_EQ(control.Activate(window), Y_OK);
    ASSERT_EQ(control.Click(YPoint(window.frame.left + view.frame.left + 20, window.frame.top + view.frame.top + 6)),
        Y_OK);
    for (int step = 0; step < 50; step++) {
        ASSERT_TRUE(find_view(control, window, list, &view));
        std::vector<std::string> rows;
        std::stringstream text(view.text);
        for (std::string line; std::getline(text, line);)
            rows.push_back(line);
        if (!view.value.empty() && size_t(std::stoi(view.value)) < rows.size()
            && rows[size_t(std::stoi(view.value))] == row)
            return;
        ASSERT_EQ(control.PressKey(0x62 /* down */), Y_OK);
        snooze(100000);
    }
    FAIL() << "row " << row << " never selected in " << list;
}

// The items of a menu of the window's menu bar, by label, as the open menu
// shows them (marks, enabling): presses on the title, reads the menu's
// window and lets go outside it, so nothing is chosen.
inline std::map<std::string, yeb::display::MenuItemInfo> menu_items(const yeb::display::DisplayControl& control,
    const yeb::display::WindowInfo& window, const std::string& title, bigtime_t timeout)
{
    using namespace yeb::display;
    auto shown = [&](WindowInfo* menu) {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && w.team == window.team && w.id != window.id && !w.hidden) {
                if (menu != nullptr)
                    *menu = w;
                return true;
            }
        return false;
    };
    std::map<std::string, MenuItemInfo> items;
    YPoint where;
    bool found = false;
    std::vector<ViewInfo> views;
    EXPECT_EQ(control.ListViews(window, &views), Y_OK);
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            if (v.keyMenuBar && item.label == title) {
                where = window.frame.LeftTop()
                    + YPoint((item.frame.left + item.frame.right) / 2, (item.frame.top + item.frame.bottom) / 2);
                found = true;
            }
    if (!found) {
        ADD_FAILURE() << "no menu " << title << " in " << window.title;
        return items;
    }
    YPoint outside = window.frame.RightBottom() + YPoint(-5, -5);
    // A press on an inactive window only activates it, and one while the
    // bar still closes its last menu is not taken: press again.
    bool open = false;
    for (int attempt = 0; attempt < 20 && !open; attempt++) {
        EXPECT_EQ(control.Activate(window), Y_OK);
        EXPECT_EQ(control.SetButtons(where, 1), Y_OK);
        open = wait_until([&] { return shown(nullptr); }, 2000000);
        if (!open) {
            EXPECT_EQ(control.SetButtons(outside, 0), Y_OK);
        }
    }
    WindowInfo menu;
    if (!open || !shown(&menu)) {
        ADD_FAILURE() << "the menu " << title << " does not open";
        return items;
    }
    views.clear();
    EXPECT_EQ(control.ListViews(menu, &views), Y_OK);
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            if (!item.separator)
                items[item.label] = item;
    EXPECT_EQ(control.MovePointer(outside), Y_OK);
    EXPECT_EQ(control.SetButtons(outside, 0), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !shown(nullptr); }, timeout)) << "the menu " << title << " stays open";
    return items;
}

// The label a menu field shows (the item of its menu bar: in a pop-up
// field, the item its menu marks); empty when there is no such field.
inline std::string menu_field_label(const yeb::display::DisplayControl& control,
    const yeb::display::WindowInfo& window, const char* field)
{
    std::vector<yeb::display::ViewInfo> views;
    control.ListViews(window, &views);
    for (size_t i = 0; i + 1 < views.size(); i++)
        if (views[i].name == field && !views[i + 1].items.empty())
            return views[i + 1].items[0].label;
    return "";
}

// The items of the pop-up menu of a menu field, as it shows them (marks,
// enabling), from a click on the field (the menu's window is the other
// window of the team that holds menu items); with `choose` that item is
// clicked, otherwise the menu is closed with Escape. False (and a failure
// added) when the menu does not open or has no such item.
inline bool menu_field_items(const yeb::display::DisplayControl& control, const yeb::display::WindowInfo& window,
    const char* field, std::vector<yeb::display::MenuItemInfo>* items, const std::string& choose = "")
{
    using namespace yeb::display;
    ViewInfo view;
    if (!find_view(control, window, field, &view)) {
        ADD_FAILURE() << "no menu field " << field;
        return false;
    }
    auto open = [&](WindowInfo* menu) {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> views;
            if (w.team != window.team || w.id == window.id || w.hidden || control.ListViews(w, &views) != Y_OK)
                continue;
            for (const ViewInfo& v : views)
                if (!v.items.empty() && !v.keyMenuBar) {
                    *menu = w;
                    return true;
                }
        }
        return false;
    };
    WindowInfo menu;
    for (int attempt = 0; attempt < 10; attempt++) {
        if (control.Activate(window) != Y_OK
            || control.Click(YPoint(window.frame.left + view.frame.right - 10,
                   window.frame.top + (view.frame.top + view.frame.bottom) / 2)) != Y_OK)
            continue;
        if (wait_until([&] { return open(&menu); }, 3000000))
            break;
    }
    if (!open(&menu)) {
        ADD_FAILURE() << "the menu of " << field << " does not open";
        return false;
    }
    std::vector<ViewInfo> views;
    control.Sync(menu);
    control.ListViews(menu, &views);
    items->clear();
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            items->push_back(item);
    if (choose.empty()) {
        control.PressKey(0x01 /* Escape */);
        return wait_until([&] { return !open(&menu); }, 10000000);
    }
    for (const MenuItemInfo& item : *items)
        if (item.label == choose) {
            control.Click(YPoint(menu.frame.left + (item.frame.left + item.frame.right) / 2,
                menu.frame.top + (item.frame.top + item.frame.bottom) / 2));
            return wait_until([&] { return !open(&menu); }, 10000000);
        }
    ADD_FAILURE() << "no item " << choose << " in " << field;
    control.PressKey(0x01 /* Escape */);
    return false;
}

// The shown menu window (a pop-up or a submenu) whose items include
// `label`, waited for up to `timeout`: the window, that item's frame on the
// screen and, when asked, every label the window lists.
inline bool shown_menu_with(const yeb::display::DisplayControl& control, const std::string& label,
    yeb::display::WindowInfo* menu, YRect* item, bigtime_t timeout, std::vector<std::string>* labels = nullptr)
{
    return wait_until([&] {
        std::vector<yeb::display::WindowInfo> windows;
        control.ListWindows(&windows);
        for (const yeb::display::WindowInfo& w : windows) {
            // Only menus: a window whose thread runs a pop-up's session
            // cannot answer until it ends.
            if (w.hidden || !yeb::display::IsMenuWindow(w))
                continue;
            std::vector<yeb::display::ViewInfo> views;
            control.ListViews(w, &views);
            std::vector<std::string> seen;
            YRect found;
            for (const yeb::display::ViewInfo& v : views)
                for (const yeb::display::MenuItemInfo& i : v.items) {
                    seen.push_back(i.label);
                    if (i.label == label && !found.IsValid())
                        found = i.frame;
                }
            if (!found.IsValid())
                continue;
            *menu = w;
            *item = found.OffsetByCopy(w.frame.left, w.frame.top);
            if (labels != nullptr)
                *labels = seen;
            return true;
        }
        return false;
    }, timeout);
}

}   // namespace verdan_test
