// Menu as a person uses it, across processes: the program runs in the
// headless display server and is driven with menu choices and clicks only;
// every change is read back as the platform's menu settings and seen in
// another team's window (the gallery's menu bar).

#include "DisplayControl.h"
#include <testing/LabelFits.h>
#include "testing/Goldens.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Window.h"
#include "YMessage.h"

#include <testing/Screenshots.h>
#include <testing/Alerts.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

menu_info Info()
{
    menu_info info = {};
    get_menu_info(&info);
    return info;
}

class MenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        fTeam = start_team(bin_path("Menu"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Menu", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        // A click on a window not yet active only activates it.
        ASSERT_TRUE(window_active(fControl, fWindow, kWait));
    }

    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    WindowInfo Window(const char* title)
    {
        WindowInfo found;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &found), Y_OK);
        return found;
    }

    // The view of the window with that label, in screen coordinates.
    YRect Labelled(const WindowInfo& window, const std::string& label)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views) {
            if (view.label == label || view.name == label)
                return view.frame.OffsetByCopy(window.frame.left, window.frame.top);
        }
        ADD_FAILURE() << "no view " << label;
        return YRect();
    }

    status_t Choose(const WindowInfo& window, const std::vector<std::string>& labels)
    {
        std::string error;
        status_t status = fControl.ChooseMenu(window, labels, &error);
        EXPECT_EQ(status, Y_OK) << error;
        return status;
    }

    static YPoint Center(YRect r) { return YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

TEST_F(MenuTest, ChoicesApplyAtOnceAndRevertRestoresThem)
{
    menu_info start = Info();
    ASSERT_EQ(Choose(fWindow, {"Font Size", "18"}), Y_OK);
    EXPECT_TRUE(wait_until([] { return Info().font_size == 18; }, kWait));
    // The window follows the sample's new size.
    EXPECT_TRUE(wait_until([&] { return Window("Menu").frame.Width() > fWindow.frame.Width(); }, kWait));
    ASSERT_EQ(Choose(Window("Menu"), {"Click to Open"}), Y_OK);
    EXPECT_TRUE(wait_until([] { return !Info().click_to_open; }, kWait));
    ASSERT_EQ(fControl.Click(Center(Labelled(Window("Menu"), "Revert"))), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        menu_info now = Info();
        return memcmp(&start, &now, sizeof(menu_info)) == 0;
    }, kWait));
}

// Defaults and Revert lie whole in the window that fitted itself to the
// sample menu, at start and after the sample grew.
TEST_F(MenuTest, TheButtonsLieInsideTheWindow)
{
    auto inside = [&](const WindowInfo& window) {
        const YRect& frame = window.frame;
        for (const char* label : {"Defaults", "Revert"}) {
            YRect button = Labelled(window, label);
            if (button.left < frame.left || button.right > frame.right || button.top < frame.top
                || button.bottom > frame.bottom)
                return false;
        }
        return true;
    };
    float size = Info().font_size;
    EXPECT_TRUE(inside(fWindow));
    ASSERT_EQ(Choose(fWindow, {"Font Size", "18"}), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Window("Menu").frame.Width() > fWindow.frame.Width(); }, kWait));
    EXPECT_TRUE(inside(Window("Menu")));
    // The settings go back for the tests after this one.
    ASSERT_EQ(fControl.Click(Center(Labelled(Window("Menu"), "Revert"))), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Info().font_size == size; }, kWait));
}

TEST_F(MenuTest, AnotherTeamsMenuBarTakesTheNewFont)
{
    // This test's own process is the other team: a window with a menu bar.
    auto* window = new YWindow(YRect(300, 300, 500, 400), "Other", Y_TITLED_WINDOW, 0);
    auto* bar = new YMenuBar(YRect(0, 0, 200, 20), "bar");
    bar->AddItem(new YMenuItem("File", new YMessage('file')));
    window->AddChild(bar);
    window->Show();
    ASSERT_EQ(fControl.WaitForWindow("Other", kWait, nullptr), Y_OK);
    auto height = [&] {
        float h = 0;
        if (window->Lock()) {
            h = bar->Frame().Height();
            window->Unlock();
        }
        return h;
    };
    float before = height();
    ASSERT_EQ(Choose(fWindow, {"Font Size", "18"}), Y_OK);
    EXPECT_TRUE(wait_until([] { return Info().font_size == 18; }, kWait));
    EXPECT_TRUE(wait_until([&] { return height() > before; }, kWait));
    if (window->Lock())
        window->Quit();
}

TEST_F(MenuTest, ColourSchemeRefusesADarkColour)
{
    ASSERT_EQ(Choose(fWindow, {"Color Scheme..."}), Y_OK);
    WindowInfo colors = Window("Menu Color Scheme");
    // A click on a window not yet active only activates it.
    ASSERT_TRUE(window_active(fControl, colors, kWait));
    rgb_color before = Info().background_color;
    YRect control = Labelled(colors, "ColorControl");
    // The far left of the control's top row: a dark colour.
    ASSERT_EQ(fControl.Click(YPoint(control.left + 3, control.top + 3)), Y_OK);
    // The alert's button, when the alert shows.
    auto alertButton = [&](YPoint* where) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> vs;
            if (fControl.ListViews(w, &vs, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                continue;
            bool alert = false;
            for (const ViewInfo& v : vs)
                alert = alert || v.text.find("That color is too dark for the menu background.") != std::string::npos;
            for (const ViewInfo& b : vs) {
                if (alert && b.label == "Cancel Change") {
                    *where = Center(b.frame.OffsetByCopy(w.frame.left, w.frame.top));
                    return w.active;
                }
            }
        }
        return false;
    };
    YPoint button;
    ASSERT_TRUE(wait_until([&] { return alertButton(&button); }, kWait));
    ASSERT_EQ(fControl.Click(button), Y_OK);
    // The colour the window was opened with comes back, once the alert is gone.
    EXPECT_TRUE(wait_until([&] {
        rgb_color now = Info().background_color;
        return !alertButton(&button) && now.red == before.red && now.green == before.green && now.blue == before.blue;
    }, kWait));
}

// The window with the factory settings, pixel for pixel, on an 8-bit and a
// 32-bit screen; then with the colour scheme window open beside it.
TEST(MenuGoldenTest, TheWindowAtEightAndThirtyTwoBits)
{
    for (auto [screen, suffix] : {std::pair{"800x600x8", "8"}, std::pair{"800x600", "32"}}) {
        SCOPED_TRACE(suffix);
        Services services;
        ASSERT_EQ(services.StartDisplay(screen), Y_OK);
        DisplayControl control;
        team_id team = start_team(bin_path("Menu"));
        ASSERT_GE(team, 0);
        WindowInfo window;
        ASSERT_EQ(control.WaitForWindow("Menu", kWait, &window), Y_OK);
        ASSERT_EQ(control.Activate(window), Y_OK);
        EXPECT_TRUE(matches_golden(control, window.id, std::string("menu_window_") + suffix, kWait));
        std::string error;
        ASSERT_EQ(control.ChooseMenu(window, {"Color Scheme..."}, &error), Y_OK) << error;
        WindowInfo colors;
        ASSERT_EQ(control.WaitForWindow("Menu Color Scheme", kWait, &colors), Y_OK);
        ASSERT_EQ(control.Activate(colors), Y_OK);
        EXPECT_TRUE(matches_golden(control, colors.id, std::string("menu_colors_") + suffix, kWait));
        stop_team(team);
    }
}
