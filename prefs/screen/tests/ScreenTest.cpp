// Screen as a person uses it, across processes: the program runs in the
// headless display server and the test drives it with the display
// controls only (clicks, keys, the close button), reading the machine's
// screen mode back as displayctl and the platform's calls report it.

#include "DisplayControl.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Screen.h"

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/LiveDisplay.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

// Clicks the view labelled `label` in the window, once the window is
// active (a click on an inactive window only activates it).
void click_labelled(const DisplayControl& control, const WindowInfo& window, const std::string& label)
{
    ASSERT_TRUE(window_active(control, window, kWait));
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    for (const ViewInfo& view : views) {
        if (view.label == label) {
            YPoint center((view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2);
            ASSERT_EQ(control.Click(center + window.frame.LeftTop()), Y_OK);
            return;
        }
    }
    FAIL() << "no view labelled " << label;
}

// Screen started as a team of its own, with the machine's screen mode as
// displayctl reports it.
class ScreenProgramTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    static std::string Mode() { return run_command(bin_path("displayctl") + " screen"); }

    void Start(const std::vector<std::string>& args)
    {
        fTeam = start_team(bin_path("Screen"), args);
        ASSERT_GE(fTeam, 0);
    }

    // Waits for the program to end and gives its exit status.
    status_t Ended()
    {
        status_t exitValue = -1;
        EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
        fTeam = -1;
        return exitValue;
    }

    // The window whose views show `text`, once it is shown.
    bool WaitForWindowWithText(const std::string& text, WindowInfo* found)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            if (fControl.ListWindows(&windows) != Y_OK)
                return false;
            for (const WindowInfo& window : windows) {
                std::vector<ViewInfo> views;
                if (window.hidden || fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                    continue;
                for (const ViewInfo& view : views) {
                    if (view.text.find(text) != std::string::npos || view.label.find(text) != std::string::npos) {
                        *found = window;
                        return true;
                    }
                }
            }
            return false;
        }, kWait);
    }

    static screen_desc Description()
    {
        screen_desc desc = {};
        YScreen().private_screen()->get_screen_desc(&desc);
        return desc;
    }

    Services fServices;
    DisplayControl fControl;
    team_id fTeam = -1;
};

class ScreenTest : public ScreenProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", "640x480x32"}), Y_OK);
        run_command("mkdir -p '" + system_path("/boot/home/config/settings") + "'");
    }
};

}   // namespace

TEST_F(ScreenTest, CommandLineSwitchesTheMachinesScreen)
{
    EXPECT_EQ(Mode(), "640x480x32\n");
    int status = -1;
    std::string out = run_command(bin_path("Screen") + " -f -nogui -res 1024x768 16", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Mode(), "1024x768x16\n");
    // A high resolution with -f: no warning, no confirmation.
    out = run_command(bin_path("Screen") + " -f -nogui -res 1280x1024 32", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Mode(), "1280x1024x32\n");
    // Refresh rates: the display's range is inclusive; others are refused.
    screen_desc desc = Description();
    char rate[32];
    snprintf(rate, sizeof(rate), "%.1f", double(desc.max_refresh) + 0.1);
    out = run_command(bin_path("Screen") + " -nogui -ref " + rate, &status);
    EXPECT_EQ(out, "ERROR! Invalid refresh rate specified\n");
    out = run_command(bin_path("Screen") + " -nogui -ref fast", &status);
    EXPECT_EQ(out, "ERROR! Invalid refresh rate specified\n");
    snprintf(rate, sizeof(rate), "%g", double(desc.max_refresh));
    out = run_command(bin_path("Screen") + " -f -nogui -ref " + rate, &status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Description().refresh, desc.max_refresh);
    out = run_command(bin_path("Screen") + " --help", &status);
    EXPECT_EQ(out.rfind("Screen Preferences\nUsage: Screen [-f] [-nogui] [-res <resolution> <depth>] [-ref <rate>]\n", 0),
        0u);
    EXPECT_EQ(status, 0);
}

TEST_F(ScreenTest, AnUnconfirmedChangeIsUndoneAndAConfirmedOneStays)
{
    Start({"-nogui", "-res", "800x600", "32"});
    WindowInfo confirm;
    ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(fControl, confirm));
    EXPECT_EQ(Mode(), "800x600x32\n");
    // Centred on the new screen, wide enough for its line in the bold font.
    float line = YFont(yeb_bold_font).StringWidth("Click button to confirm screen change.");
    EXPECT_GT(confirm.frame.Width(), line);
    EXPECT_GE(confirm.frame.Width(), 260);
    EXPECT_EQ(confirm.frame.left, std::trunc((799 - confirm.frame.Width()) / 2));
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Mode(), "640x480x32\n");

    Start({"-nogui", "-res", "800x600", "16"});
    ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
    click_labelled(fControl, confirm, "OK");
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Mode(), "800x600x16\n");
}

// The person goes to another workspace while the confirmation waits: the
// change is undone in the workspace it was made in, shown again for it, and
// the other workspace keeps its own mode and rate.
TEST_F(ScreenTest, AnUnconfirmedChangeIsUndoneInItsOwnWorkspace)
{
    const std::vector<std::string> cases[] = {
        {"-nogui", "-res", "800x600", "16"},
        {"-nogui", "-ref", "75"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[1]);
        float rate = Description().refresh;
        ASSERT_NE(rate, 75.0f);
        Start(args);
        WindowInfo confirm;
        ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
        ASSERT_EQ(fControl.ActivateWorkspace(1), Y_OK);
        EXPECT_EQ(Ended(), 0);
        int32 shown = -1, count = 0;
        ASSERT_EQ(fControl.CurrentWorkspace(&shown, &count), Y_OK);
        EXPECT_EQ(shown, 0);
        for (int32 workspace : {0, 1}) {
            SCOPED_TRACE(workspace);
            ASSERT_EQ(fControl.ActivateWorkspace(workspace), Y_OK);
            EXPECT_EQ(Mode(), "640x480x32\n");
            EXPECT_EQ(Description().refresh, rate);
        }
        ASSERT_EQ(fControl.ActivateWorkspace(0), Y_OK);
    }
}

// A mode that no screen space names comes back as it was when the change
// from it is not confirmed: not left at the new space, not taken for the
// space of its depth class.
TEST_F(ScreenTest, AnUnconfirmedChangeGivesBackAModeNoSpaceNames)
{
    struct Case {
        display_mode mode;
        const char* resolution;
        const char* depth;
        const char* shown;
    };
    const Case cases[] = {
        {{1280, 800, Y_RGB32, 60}, "800x600", "32", "1280x800x32\n"},
        {{640, 480, Y_RGB24, 60}, "800x600", "32", "640x480x24\n"},
        {{640, 480, Y_RGB15, 60}, "640x480", "8", "640x480x15\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(YScreen().SetMode(&c.mode), Y_OK);
        ASSERT_EQ(Mode(), c.shown);
        Start({"-nogui", "-res", c.resolution, c.depth});
        WindowInfo confirm;
        ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
        EXPECT_EQ(Mode(), std::string(c.resolution) + "x" + c.depth + "\n");
        EXPECT_EQ(Ended(), 0);
        EXPECT_EQ(Mode(), c.shown);
    }
}

// Default Resolution (Command-D) switches from the application's thread,
// which holds the window's lock until the confirmation is over: the window
// shows the new space meanwhile, as it shows it drawn by its own thread.
TEST_F(ScreenTest, TheWindowShowsTheNewSpaceWhileItsConfirmationWaits)
{
    Start({});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
    // The window's content, without its title tab (drawn otherwise once the
    // confirmation is the active window).
    auto content = [&](const Screenshot& shot) {
        std::unique_ptr<YBitmap> bitmap = content_bitmap(shot, window);
        return bitmap ? std::string(static_cast<const char*>(bitmap->Bits()), size_t(bitmap->BitsLength()))
                      : std::string();
    };
    const std::string thirtyTwo = content(settled_screenshot(fControl, window.id, kWait));
    ASSERT_FALSE(thirtyTwo.empty());
    run_command(bin_path("displayctl") + " screen 640x480x8");
    std::string eight;
    ASSERT_TRUE(wait_until([&] {
        eight = content(settled_screenshot(fControl, window.id, kWait));
        return !eight.empty() && eight != thirtyTwo;
    }, kWait));
    run_command(bin_path("displayctl") + " screen 640x480x32");
    ASSERT_TRUE(wait_until([&] { return content(settled_screenshot(fControl, window.id, kWait)) == thirtyTwo; },
        kWait));

    ASSERT_TRUE(window_active(fControl, window, kWait));
    ASSERT_EQ(fControl.PressKey(0x3e /* d */, Y_COMMAND_KEY), Y_OK);
    WindowInfo confirm;
    ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
    EXPECT_EQ(Mode(), "640x480x8\n");
    // Its rows above the confirmation window and its border (the window's
    // picture shows what lies over it): the monitor, the three fields, the
    // slider and the top of the palette.
    const size_t above = size_t(confirm.frame.top - 8 - window.frame.top) * size_t(window.frame.Width() + 1) * 4;
    ASSERT_GT(above, 0u);
    ASSERT_LT(above, eight.size());
    EXPECT_TRUE(wait_until([&] {
        Screenshot shot;
        return fControl.TakeScreenshot(window.id, &shot) == Y_OK && content(shot).compare(0, above, eight, 0, above) == 0;
    }, kWait)) << "the window shows the previous space";
    click_labelled(fControl, confirm, "OK");
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Mode(), "640x480x8\n");
}

TEST_F(ScreenTest, AHighResolutionWarnsFirstAndCancelChangesNothing)
{
    Start({"-nogui", "-res", "1600x1200", "32"});
    WindowInfo alert;
    ASSERT_TRUE(WaitForWindowWithText("WARNING: This is a very high resolution.", &alert));
    EXPECT_EQ(Mode(), "640x480x32\n");
    click_labelled(fControl, alert, "Cancel");
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Mode(), "640x480x32\n");
}

TEST_F(ScreenTest, WindowKeepsItsPlaceInScreenData)
{
    std::string data = system_path("/boot/home/config/settings/Screen_data");
    auto write = [&](float x, float y, int size) {
        float values[2] = {x, y};
        std::ofstream(data, std::ios::binary | std::ios::trunc).write(reinterpret_cast<char*>(values), size);
    };
    struct Case {
        int size;   // of the file; -1: none
        float x, y;
        YPoint expected;
    };
    const Case cases[] = {
        {-1, 0, 0, YPoint(82, 25)},
        {8, 100, 60, YPoint(100, 60)},
        {8, 5000, 5000, YPoint(82, 25)},   // off the screen
        {7, 100, 60, YPoint(82, 25)},      // cut short: no whole point
        {4, 100, 60, YPoint(82, 25)},
        {0, 0, 0, YPoint(82, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.x);
        if (c.size >= 0)
            write(c.x, c.y, c.size);
        else
            unlink(data.c_str());
        Start({});
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
        EXPECT_EQ(window.frame.LeftTop(), c.expected);
        // The place goes into a new file that takes the name: the old file
        // (a second name keeps it) is never written into, so a save cut
        // short leaves it whole.
        const std::string second = data + ".old";
        unlink(second.c_str());
        if (c.size >= 0)
            ASSERT_EQ(link(data.c_str(), second.c_str()), 0);
        ASSERT_EQ(fControl.Close(window), Y_OK);
        EXPECT_EQ(Ended(), 0);
        if (c.size >= 0)
            EXPECT_EQ(read_file(second).size(), size_t(c.size));
        unlink(second.c_str());
        std::string bytes = read_file(data);
        ASSERT_EQ(bytes.size(), 8u);
        float saved[2];
        memcpy(saved, bytes.data(), 8);
        EXPECT_EQ(YPoint(saved[0], saved[1]), c.expected);
    }
}

// A single click on the colour area picks a desktop colour: a cell of the
// palette at 8 bits, a place on the red ramp at 32.
TEST_F(ScreenTest, AClickOnTheColourAreaSetsTheDesktopColour)
{
    struct Case {
        const char* mode;
        YPoint where;   // in the window
    };
    const Case cases[] = {
        {"640x480x8", YPoint(60, 155)},    // the palette's cell 37 (row 1, column 5)
        {"640x480x32", YPoint(155, 165)},   // red 128
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        run_command(bin_path("displayctl") + " screen " + c.mode);
        ASSERT_EQ(Mode(), std::string(c.mode) + "\n");
        YScreen screen;
        screen.SetDesktopColor(make_color(0, 0, 0), true);
        rgb_color expected = make_color(128, 0, 0);
        if (screen.ColorSpace() == Y_CMAP8)
            expected = screen.ColorForIndex(37);
        Start({});
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
        ASSERT_TRUE(window_active(fControl, window, kWait));
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + c.where), Y_OK);
        EXPECT_TRUE(wait_until([&] { return YScreen().DesktopColor() == expected; }, kWait));
        ASSERT_EQ(fControl.Close(window), Y_OK);
        EXPECT_EQ(Ended(), 0);
    }
}

TEST_F(ScreenTest, ArrowKeysStepTheRefreshRateAndMoveThePicture)
{
    Start({});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
    ASSERT_TRUE(window_active(fControl, window, kWait));
    screen_desc before = Description();
    // Right steps up by 0.1 Hz without a confirmation window.
    ASSERT_EQ(fControl.PressKey(0x63), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Description().refresh == before.refresh + 0.1f; }, kWait));
    // Control with an arrow moves the picture, Shift sizes it, within 0 to 100.
    ASSERT_EQ(fControl.PressKey(0x63, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Description().h_position == std::min(100, before.h_position + 10); }, kWait));
    ASSERT_EQ(fControl.PressKey(0x57, Y_SHIFT_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Description().v_size == std::max(0, before.v_size - 10); }, kWait));
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_EQ(Ended(), 0);
}

// A graphics card with little memory offers fewer spaces: a space it does
// not list is refused with the error line and the screen stays as it was.
TEST(ScreenCardTest, ASpaceTheCardDoesNotOfferIsRefused)
{
    add_machine_devices("card tt model=twinfire memory=1024\n");
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::Headless, {"--card", add_on_path("Twinfire.so")}),
        Y_OK);
    screen_desc desc = {};
    ASSERT_EQ(YScreen().private_screen()->get_screen_desc(&desc), Y_OK);
    ASSERT_EQ(desc.spaces & 0x4000, 0u) << "a 1 MB card should not offer 1600x1200 at 32 bits";
    std::string before = run_command(bin_path("displayctl") + " screen");
    int status = -1;
    std::string out = run_command(bin_path("Screen") + " -f -nogui -res 1600x1200 32", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "ERROR! Invalid resolution/color depth specified\n");
    EXPECT_EQ(run_command(bin_path("displayctl") + " screen"), before);
}

// A twinfire card, 4 MB: 640x480 (as every size up to 1024x768) at 8, 16
// and 32 bits, and its settings by the name hwctl lists it with.
class ScreenRefusalTest : public ScreenProgramTest {
protected:
    static constexpr const char* kCard = "pci/0/1/0";

    void SetUp() override
    {
        add_machine_devices("card tt model=twinfire memory=4096\n");
        ASSERT_EQ(fServices.StartDisplay("640x480", DisplayBackend::Headless, {"--card", add_on_path("Twinfire.so")}),
            Y_OK);
        run_command("mkdir -p '" + system_path("/boot/home/config/settings") + "'");
    }

    static void Set(const std::string& key, const std::string& value)
    {
        int status = -1;
        std::string out = run_command(bin_path("hwctl") + " set " + kCard + " " + key + " '" + value + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }

    static uint32 Spaces() { return Description().spaces; }

    // The open menu's items, once a menu window shows them.
    bool OpenMenuItems(std::vector<MenuItemInfo>* items, YPoint* origin, WindowInfo* menu = nullptr)
    {
        return wait_until([&] { return ShownMenuItems(items, origin, menu); }, kWait);
    }

    // The items of a menu shown now, its window and the window's origin.
    bool ShownMenuItems(std::vector<MenuItemInfo>* items, YPoint* origin, WindowInfo* menu)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> views;
            if (w.hidden || fControl.ListViews(w, &views) != Y_OK)
                continue;
            for (const ViewInfo& view : views)
                if (!view.items.empty() && !view.keyMenuBar) {
                    *items = view.items;
                    *origin = w.frame.LeftTop();
                    if (menu)
                        *menu = w;
                    return true;
                }
        }
        return false;
    }

    // Presses on the Colors field of Screen's window, and releases on the
    // item `label` (or, with an empty one, outside every menu); gives the
    // items the menu showed.
    std::vector<MenuItemInfo> ChooseColors(const WindowInfo& window, const std::string& label)
    {
        std::vector<MenuItemInfo> items;
        YPoint field = window.frame.LeftTop() + YPoint(260, 56);
        EXPECT_EQ(fControl.Activate(window), Y_OK);
        EXPECT_EQ(fControl.MovePointer(field), Y_OK);
        EXPECT_EQ(fControl.SetButtons(field, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        YPoint origin;
        WindowInfo menu;
        EXPECT_TRUE(OpenMenuItems(&items, &origin, &menu)) << "the Colors menu did not open";
        YPoint release = window.frame.LeftTop() + YPoint(20, 120);   // the monitor picture
        for (const MenuItemInfo& item : items)
            if (!label.empty() && item.label == label)
                release = origin + YPoint((item.frame.left + item.frame.right) / 2, (item.frame.top + item.frame.bottom) / 2);
        EXPECT_EQ(fControl.MovePointer(release), Y_OK);
        EXPECT_EQ(fControl.SetButtons(release, 0), Y_OK);
        // Until the menu is gone a click is the menu's, not the window's.
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.id == menu.id && !w.hidden)
                    return false;
            return true;
        }, kWait)) << "the Colors menu did not close";
        return items;
    }

    bool HasWindow(const std::string& title) const
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && !w.hidden)
                return true;
        return false;
    }

    static bool Enabled(const std::vector<MenuItemInfo>& items, const std::string& label)
    {
        for (const MenuItemInfo& item : items)
            if (item.label == label)
                return item.enabled;
        ADD_FAILURE() << "no item " << label;
        return false;
    }
};

// A space the card lists but refuses when it is set: the "Sorry!" alert,
// from the window and from the command line; the screen stays and no
// confirmation is asked.
TEST_F(ScreenRefusalTest, ASpaceTheCardRefusesShowsSorry)
{
    ASSERT_EQ(Mode(), "640x480x32\n");
    ASSERT_NE(Spaces() & 0x1, 0u);
    Set("refuse_mode", "1");
    Start({});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
    std::vector<MenuItemInfo> items = ChooseColors(window, "8-Bits/Pixel");
    EXPECT_TRUE(Enabled(items, "8-Bits/Pixel"));
    const char* sorry = "Sorry!  640x480 at 8-bits/pixel is not supported on this device.";
    EXPECT_TRUE(answer_alert(fControl, sorry, "OK", kWait));
    EXPECT_EQ(Mode(), "640x480x32\n");
    EXPECT_EQ(run_command(bin_path("hwctl") + " get " + kCard + " refuse_mode"), "\n") << "one refusal used";
    // No confirmation window came, nor comes after the alert.
    ASSERT_EQ(fControl.Sync(window), Y_OK);
    EXPECT_FALSE(HasWindow("Confirm"));
    EXPECT_EQ(Mode(), "640x480x32\n");
    // The card takes the next set again: now it is confirmed as usual.
    ChooseColors(window, "8-Bits/Pixel");
    WindowInfo confirm;
    ASSERT_EQ(fControl.WaitForWindow("Confirm", kWait, &confirm), Y_OK);
    EXPECT_EQ(Mode(), "640x480x8\n");
    click_labelled(fControl, confirm, "OK");
    EXPECT_TRUE(wait_until([&] { return !HasWindow("Confirm"); }, kWait));
    EXPECT_EQ(Mode(), "640x480x8\n");
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_EQ(Ended(), 0);

    // The command line's space goes the same way, also with -nogui, and
    // the program ends once the alert is answered.
    Set("refuse_mode", "on");
    Start({"-nogui", "-res", "800x600", "16"});
    EXPECT_TRUE(answer_alert(fControl, "Sorry!  800x600 at 16-bits/pixel is not supported on this device.", "OK",
        kWait));
    EXPECT_EQ(Ended(), 0);
    EXPECT_EQ(Mode(), "640x480x8\n");
    Set("refuse_mode", "");
}

// A space the card's mask takes away is gone from screen_desc and from
// Screen's menus, and asked for on the command line it is refused with the
// error line, without an alert.
TEST_F(ScreenRefusalTest, ASpaceTheMaskTakesAwayIsNotOffered)
{
    uint32 all = Spaces();
    ASSERT_NE(all & 0x20, 0u);
    Set("spaces", "0xFFFFFFDF");   // everything but 640x480 at 16 bits
    EXPECT_EQ(Spaces(), all & ~0x20u);
    Start({});
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Screen", kWait, &window), Y_OK);
    std::vector<MenuItemInfo> items = ChooseColors(window, "");
    EXPECT_FALSE(Enabled(items, "16-Bits/Pixel"));
    EXPECT_TRUE(Enabled(items, "8-Bits/Pixel"));
    EXPECT_TRUE(Enabled(items, "32-Bits/Pixel"));
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_EQ(Ended(), 0);
    int status = -1;
    EXPECT_EQ(run_command(bin_path("Screen") + " -f -nogui -res 640x480 16", &status),
        "ERROR! Invalid resolution/color depth specified\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Mode(), "640x480x32\n");
    Set("spaces", "");
    EXPECT_EQ(Spaces(), all);
}

// The live X window takes the screen's new size: Screen's command line as
// xwininfo (x11-utils) sees it under Xvfb.
TEST(ScreenLiveTest, TheCommandLineResizesTheLiveWindow)
{
    if (!have_tool("xwininfo", "x11-utils") || !have_tool("Xvfb", "xvfb"))
        return;
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "1280x1024x24", "640x480", &display));
    auto liveSize = [&] {
        std::string tree = run_command("DISPLAY=" + display + " xwininfo -root -tree");
        size_t at = tree.find("\"Verdan\"");
        if (at == std::string::npos)
            return std::string();
        size_t colon = tree.find(": (", at);
        size_t start = tree.find(")  ", colon);
        if (colon == std::string::npos || start == std::string::npos)
            return std::string();
        start += 3;
        return tree.substr(start, tree.find('+', start) - start);
    };
    ASSERT_TRUE(wait_until([&] { return liveSize() == "640x480"; }, 20000000)) << liveSize();
    int status = -1;
    run_command(bin_path("Screen") + " -f -nogui -res 800x600 32", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(wait_until([&] { return liveSize() == "800x600"; }, 20000000)) << liveSize();
}
