#pragma once
// Tavik driven across processes: the fixture that starts it in the headless
// display server with a registrar and reads its windows through the display
// controls (the editing view's text and selection as the control tool
// reports them).

#include "VIDETextView.h"

#include "DisplayControl.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace verdan_test {

using namespace yeb::display;

inline const std::string kTavik = std::string(VERDAN_BINARY_DIR) + "/Tavik/Tavik";
inline constexpr bigtime_t kWait = 30000000;

// A file under /boot/home of the test's root.
inline std::string WriteFile(const std::string& name, const std::string& bytes)
{
    std::string path = system_path("/boot/home/" + name);
    run_command("mkdir -p '" + system_path("/boot/home") + "'");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

class TavikTest : public testing::Test {
protected:
    // The tests of one program share its root: each starts from no settings,
    // as in a new system, whatever Tavik or a server kept for a test before
    // (the extension Open Selection typed last, print settings). A fixture
    // with a SetUp of its own calls this first.
    void SetUp() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(system_path("/boot/home/config/settings"), ignored);
    }
    void Start(const std::vector<std::string>& files = {}, const char* title = "Untitled 1")
    {
        ASSERT_EQ(fServices.StartDisplay(fScreenMode), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        fTeam = start_team(kTavik, files);
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow(title, kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    bool Window(const char* title, WindowInfo* window)
    {
        return fControl.WaitForWindow(title, kWait, window) == Y_OK && fControl.Sync(*window) == Y_OK;
    }
    // Waits until the message window is there and shown.
    bool MessageWindowShown(WindowInfo* messages)
    {
        return wait_until([&] {
            return fControl.WaitForWindow("Message Window", kWait, messages) == Y_OK && !messages->hidden;
        }, kWait);
    }
    ViewInfo TextView(const WindowInfo& window)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "text");
        return views.empty() ? ViewInfo() : views[0];
    }
    std::string Text(const WindowInfo& window) { return TextView(window).text; }
    std::string Selection(const WindowInfo& window) { return TextView(window).value; }
    bool WaitForText(const WindowInfo& window, const std::string& text)
    {
        return wait_until([&] { return Text(window) == text; }, kWait);
    }

    // Types `added` at the end of the window's text (`text`, the file's) and
    // saves: the file comes to hold both.
    void AppendAndSave(const std::string& path, const std::string& text, const std::string& added)
    {
        ASSERT_TRUE(WaitForText(fWindow, text));
        ASSERT_EQ(fControl.Click(PointOf(fWindow, text, int32(text.size()))), Y_OK);
        ASSERT_EQ(fControl.Type(added.c_str()), Y_OK);
        ASSERT_TRUE(WaitForText(fWindow, text + added));
        Menu(fWindow, {"File", "Save"});
        EXPECT_TRUE(wait_until([&] { return read_file(path) == text + added; }, kWait));
    }

    // Where on the screen offset `offset` of the window's text lies (a little
    // right of and below the character's left top), from a view laid out
    // here with the same text and font.
    YPoint PointOf(const WindowInfo& window, const std::string& text, int32 offset)
    {
        VIDETextView model(YRect(0, 0, 500, 400), 0);
        model.SetText(text.data(), int32(text.size()));
        YPoint p = model.PointAt(offset);
        YRect viewFrame = TextView(window).frame;
        return YPoint(window.frame.left + viewFrame.left + p.x + 2, window.frame.top + viewFrame.top + p.y + 4);
    }

    // A view of the window by name (an empty one when there is none).
    ViewInfo ViewOf(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, name);
        return views.empty() ? ViewInfo() : views[0];
    }
    // A click `at` the view's left top.
    void ClickView(const WindowInfo& window, const char* name, YPoint at = YPoint(5, 5), uint32 modifiers = 0)
    {
        ViewInfo view = ViewOf(window, name);
        ASSERT_FALSE(view.name.empty()) << name;
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + view.frame.LeftTop() + at, 1, 1, modifiers), Y_OK);
    }
    // Brings the window to the front (asked again until the server says it
    // is active); false when it was not within the deadline.
    bool InFront(const WindowInfo& window) { return brought_to_front(fControl, window, kWait); }
    // Whether no window has the title.
    bool Gone(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title)
                return false;
        return true;
    }
    // An item of the pop-up menu (titled `menuTitle`) of the window's menu
    // field `field`, clicked with `modifiers` held on the field.
    void ChoosePopUp(const WindowInfo& window, const char* field, const char* menuTitle, const char* label,
        uint32 modifiers = 0)
    {
        ClickView(window, field, YPoint(8, 7), modifiers);
        ChooseFromMenuWindow(menuTitle, label);
    }
    // An item of the open menu window titled `menuTitle`; waits for the
    // menu to close.
    void ChooseFromMenuWindow(const char* menuTitle, const char* label)
    {
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow(menuTitle, kWait, &menu), Y_OK);
        YRect where;
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<ViewInfo> items;
                fControl.ListViews(menu, &items);
                for (const ViewInfo& v : items)
                    for (const MenuItemInfo& item : v.items)
                        if (item.label == label)
                            where = item.frame;
                return where.IsValid();
            },
            kWait))
            << label;
        ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + where.left + 5, menu.frame.top + where.top + 4)), Y_OK);
        ASSERT_TRUE(wait_until([&] { return Gone(menuTitle); }, kWait));
    }

    // The item `label` of whichever open menu of Tavik shows it (for menus
    // without a title); the labels of that menu go to `labels`.
    void ChooseFromAnyMenu(const std::string& label, std::vector<std::string>* labels = nullptr)
    {
        WindowInfo menu;
        YRect where;
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows) {
                    if (w.team != fTeam || w.hidden)
                        continue;
                    std::vector<ViewInfo> views;
                    fControl.ListViews(w, &views);
                    std::vector<std::string> seen;
                    YRect found;
                    for (const ViewInfo& v : views)
                        for (const MenuItemInfo& item : v.items) {
                            seen.push_back(item.label);
                            if (item.label == label)
                                found = item.frame;
                        }
                    if (found.IsValid()) {
                        if (labels != nullptr)
                            *labels = seen;
                        where = found;
                        menu = w;
                        return true;
                    }
                }
                return false;
            },
            kWait))
            << label;
        ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + where.left + 5, menu.frame.top + where.top + 4)), Y_OK);
    }

    void Menu(const WindowInfo& window, const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(window, labels, &error), Y_OK) << error;
    }
    // The labels a menu of the window shows (read from what the control
    // tool says a missing label is among).
    std::vector<std::string> MenuLabels(const WindowInfo& window, const std::string& title)
    {
        std::string error;
        fControl.ChooseMenu(window, {title, "\x01"}, &error);
        std::vector<std::string> labels;
        size_t at = error.find("there are ");
        if (at == std::string::npos)
            return labels;
        std::string rest = error.substr(at + 10);
        for (size_t open = rest.find('"'); open != std::string::npos; open = rest.find('"')) {
            size_t close = rest.find('"', open + 1);
            labels.push_back(rest.substr(open + 1, close - open - 1));
            rest = rest.substr(close + 1);
        }
        return labels;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fScreenMode = "800x600";   // with "x8" or "x32" for goldens
};

}  // namespace verdan_test
