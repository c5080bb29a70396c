#pragma once
// Tavik's Settings window driven across processes: Tavik started in a root of
// its own with a headless display, the Settings window opened from the
// Window menu, and the helpers that find, click and read its views.

#include "DisplayControl.h"
#include "Font.h"
#include "Menu.h"
#include "MenuItem.h"

#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace settings_test {

using namespace verdan_test;
using namespace yeb::display;

constexpr bigtime_t kWait = 30000000;
inline const std::string kTavik = std::string(VERDAN_BINARY_DIR) + "/Tavik/Tavik";

// The tests of one program share its root: a test starts Tavik without the
// settings a test before saved (a binding, the New Projects' font choice),
// which would leave its own change no change at all.
inline void forget_settings()
{
    std::error_code ignored;
    std::filesystem::remove_all(system_path("/boot/home/config/settings"), ignored);
}

// Tavik under Xvfb: xdotool's real keys and clicks into the display
// server's X window (verdan_xdotool_window).
inline bool Xdo(const std::string& display, const std::string& args)
{
    return run_shell("DISPLAY=" + display + " xdotool " + args).status == 0;
}

// A click of the pointer at (dx, dy) in the view.
inline bool XClick(const std::string& display, const std::string& id, const WindowInfo& w, const ViewInfo& v, float dx,
    float dy)
{
    return x_click(display, id, YPoint(w.frame.left + v.frame.left + dx, w.frame.top + v.frame.top + dy)) == 0;
}

// The first shown view of that name in the window.
inline bool ShownView(DisplayControl& control, const WindowInfo& w, const char* name, ViewInfo* found)
{
    std::vector<ViewInfo> views;
    control.Sync(w);
    control.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
    for (const ViewInfo& v : views)
        if (v.name == name && !v.hidden) {
            *found = v;
            return true;
        }
    return false;
}

// A record of Tavik's settings file, as attrtool reads it.
inline std::string SettingsRecord(const char* name)
{
    const std::string file
        = run_command("find '" + root_path() + "/boot' -name Tavik_Prefs -type f | head -1 | tr -d '\\n'");
    return run_command(bin_path("attrtool") + " read '" + file + "' " + name + " --raw");
}

inline bool Listed(const DisplayControl& control, int32 id)
{
    std::vector<WindowInfo> windows;
    control.ListWindows(&windows);
    return std::any_of(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.id == id && !w.hidden; });
}

class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        forget_settings();
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        StartTavik();
    }
    // Tavik started, its Settings window opened from the Window menu.
    void StartTavik()
    {
        fTeam = start_team(kTavik, {});
        ASSERT_GE(fTeam, 0);
        WindowInfo untitled;
        ASSERT_EQ(fControl.WaitForWindow("Untitled 1", kWait, &untitled), Y_OK);
        ASSERT_EQ(fControl.Sync(untitled), Y_OK);
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(untitled, {"Window", "Settings"}, &error), Y_OK) << error;
        ASSERT_EQ(fControl.WaitForWindow("Settings", kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        return views;
    }
    // The n-th view of that name that is not hidden.
    bool Find(const char* name, int index, ViewInfo* found)
    {
        int seen = 0;
        for (const ViewInfo& v : Views(fWindow))
            if (v.name == name && !v.hidden && seen++ == index) {
                *found = v;
                return true;
            }
        return false;
    }
    YPoint Center(const char* name, int index = 0)
    {
        ViewInfo v;
        if (!Find(name, index, &v)) {
            ADD_FAILURE() << "no view " << name << " " << index;
            return YPoint();
        }
        return YPoint(fWindow.frame.left + (v.frame.left + v.frame.right) / 2,
            fWindow.frame.top + (v.frame.top + v.frame.bottom) / 2);
    }
    bool Enabled(const char* name)
    {
        ViewInfo v;
        return Find(name, 0, &v) && !v.disabled;
    }
    bool Shown(const char* name)
    {
        ViewInfo v;
        return Find(name, 0, &v);
    }
    // Clicks the panel list's line (0: the "Editor" heading).
    void ClickLine(int line)
    {
        ViewInfo list;
        ASSERT_TRUE(Find("listview", 0, &list));
        const font_height height = [] {
            font_height h;
            yeb_plain_font->GetHeight(&h);
            return h;
        }();
        // Rows further down are reached with the arrow keys from the
        // second one: the row height is the Tavik's font's, not this
        // program's.
        const float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
        const int clicked = std::min(line, 2);
        ASSERT_EQ(fControl.Click(YPoint(fWindow.frame.left + list.frame.left + 40,
                      fWindow.frame.top + list.frame.top + lineHeight * (float(clicked) + 0.5f))),
            Y_OK);
        for (int i = clicked; i < line; i++) {
            ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
            ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
        }
    }
    std::string Record(const char* name) { return SettingsRecord(name); }
    // The alert the window raises, answered with the button labelled so.
    void Answer(const char* text, const char* button)
    {
        ASSERT_TRUE(answer_alert(fControl, text, button, kWait)) << text;
    }
    // Chooses an item of the n-th shown menu field's pop-up menu (a window
    // named after the menu) by clicks. The menu fields are all
    // "applytobar": Apply To, then the Font panel's font and size.
    bool Active(int32 id, bool* listed = nullptr)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == id) {
                if (listed != nullptr)
                    *listed = !w.hidden;
                return w.active;
            }
        if (listed != nullptr)
            *listed = false;
        return false;
    }
    void Pick(int field, const char* menu, const std::string& item, const char* fieldName = "applytobar")
    {
        // A click while the window is not yet in front again (a pop-up
        // just closed) only activates it.
        ASSERT_TRUE(wait_until([&] { return Active(fWindow.id); }, kWait));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        std::vector<ViewInfo> views = Views(fWindow);
        int seen = 0;
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == fieldName && !views[i].hidden && seen++ == field) {
                const YRect f = views[i + 1].frame;
                ASSERT_EQ(fControl.Click(YPoint(fWindow.frame.left + (f.left + f.right) / 2,
                              fWindow.frame.top + (f.top + f.bottom) / 2)),
                    Y_OK);
                break;
            }
        WindowInfo popUp;
        ASSERT_EQ(fControl.WaitForWindow(menu, kWait, &popUp), Y_OK);
        ASSERT_EQ(fControl.Sync(popUp), Y_OK);
        for (const ViewInfo& view : Views(popUp))
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == item) {
                    ASSERT_EQ(fControl.Click(YPoint(popUp.frame.left + (entry.frame.left + entry.frame.right) / 2,
                                  popUp.frame.top + (entry.frame.top + entry.frame.bottom) / 2)),
                        Y_OK);
                    ASSERT_TRUE(wait_until([&] {
                        bool listed = true;
                        Active(popUp.id, &listed);
                        return !listed;
                    }, kWait));
                    return;
                }
        FAIL() << "no item " << item << " in " << menu;
    }

    // The first shown view named `name` that follows the view named
    // `after` in the window's tree (a panel's own list, say).
    bool FindAfter(const WindowInfo& window, const char* after, const char* name, ViewInfo* found)
    {
        bool seen = false;
        for (const ViewInfo& v : Views(window)) {
            if (v.name == after)
                seen = true;
            else if (seen && v.name == name && !v.hidden) {
                *found = v;
                return true;
            }
        }
        return false;
    }
    YPoint In(const WindowInfo& window, const ViewInfo& v, float dx, float dy)
    {
        return YPoint(window.frame.left + v.frame.left + dx, window.frame.top + v.frame.top + dy);
    }
    YPoint Middle(const WindowInfo& window, const ViewInfo& v)
    {
        return In(window, v, v.frame.Width() / 2, v.frame.Height() / 2);
    }
    static float LineHeight()
    {
        font_height h;
        yeb_plain_font->GetHeight(&h);
        return std::ceil(h.ascent + h.descent + h.leading);
    }
    bool ActiveTitled(const char* title, WindowInfo* window)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == title && w.active && !w.hidden) {
                    *window = w;
                    return true;
                }
            return false;
        }, kWait);
    }
    std::string TextSelection(const WindowInfo& window)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "text");
        return views.empty() ? std::string() : views[0].value;
    }
    std::string TextOf(const WindowInfo& window)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "text");
        return views.empty() ? std::string() : views[0].text;
    }
    // Opens a key binding row of the Key Bindings panel in Change Binding:
    // the group's triangle, then a double click on the row.
    void OpenBindingRow(int groupLine, int rowLine, WindowInfo* binding)
    {
        ViewInfo list;
        ASSERT_TRUE(wait_until([&] { return FindAfter(fWindow, "keybindingview", "listview", &list); }, kWait));
        const float h = LineHeight();
        // The group's triangle, then the row by the arrow keys and Return.
        ASSERT_EQ(fControl.Click(In(fWindow, list, 6, h * float(groupLine) + 5)), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_EQ(fControl.Click(In(fWindow, list, 60, float(groupLine) * h + 5)), Y_OK);
        for (int i = groupLine; i < rowLine; i++) {
            ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
            ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
        }
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        ASSERT_TRUE(ActiveTitled("Change Binding", binding));
        ASSERT_EQ(fControl.Sync(*binding), Y_OK);
    }

    // The window against its golden NAME_32, then against NAME_8 with the
    // screen switched to 8 bits (it stays there).
    void ExpectGoldens(int32 id, const std::string& name)
    {
        EXPECT_TRUE(matches_golden(fControl, id, name + "_32", kWait));
        ASSERT_TRUE(switch_screen("800x600x8"));
        EXPECT_TRUE(comes_to_golden(fControl, id, name + "_8", kWait));
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}  // namespace settings_test
