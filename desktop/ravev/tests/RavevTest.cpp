// Ravev as a person uses it, across processes: the program runs in the
// headless display server and the test drives it with the display controls
// only, reading the meters from screenshots and the buttons' values from
// the window's views. A busy team on processor 2 fills meter 2; its button
// switches the processor off and the team off it; the last processor
// running cannot be switched off; a button dragged onto the task bar's
// shelf keeps working after Ravev quits. And Ravev started by the launcher.

#include "CPUButton.h"

#include "DisplayControl.h"
#include "Install.h"
#include "InterfaceDefs.h"
#include "YRoster.h"

#include <ground/Kernel.h>

#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;

// The host processors in `taskset -cp`'s list ("0,2-5").
std::set<int> AffinityOf(pid_t pid)
{
    std::string out = run_command("taskset -cp " + std::to_string(pid));
    std::set<int> cpus;
    size_t colon = out.rfind(':');
    if (colon == std::string::npos)
        return cpus;
    std::stringstream list(out.substr(colon + 1));
    std::string part;
    while (std::getline(list, part, ',')) {
        int from = 0, to = 0;
        if (sscanf(part.c_str(), "%d-%d", &from, &to) == 2)
            for (int c = from; c <= to; c++)
                cpus.insert(c);
        else if (sscanf(part.c_str(), "%d", &from) == 1)
            cpus.insert(from);
    }
    return cpus;
}

class RavevTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
            GTEST_SKIP() << "the host has one processor";
        add_machine_devices("processors cpus count=2 clock=166400000 type=0x1156\n");
        _kset_cpu_state_(0, true);
        _kset_cpu_state_(1, true);
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    }
    void StartRavev()
    {
        fRavev = Start(bin_path("Ravev"));
        ASSERT_EQ(fControl.WaitForWindow("CPU Monitor", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // A view of a window by name (the first one, or the one at `index`).
    bool FindView(const WindowInfo& window, const char* name, ViewInfo* found, int index = 0)
    {
        std::vector<ViewInfo> views;
        if (fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
            return false;
        for (const ViewInfo& view : views)
            if (view.name == name && index-- == 0) {
                *found = view;
                return true;
            }
        return false;
    }
    // The lit segments of meter `meter` (0-based) as the screen shows it.
    int LitSegments(int meter)
    {
        Screenshot shot;
        if (fControl.TakeScreenshot(fWindow.id, &shot) != Y_OK)
            return -1;
        int lit = 0;
        for (int i = 0; i < 20; i++) {
            int x = int(fWindow.frame.left - shot.frame.left) + 101 + 7 * i + 6;
            int y = int(fWindow.frame.top - shot.frame.top) + 27 * meter + 18 + 10;
            if (x < 0 || y < 0 || x >= shot.width || y >= shot.height)
                return -1;
            const uint8* p = &shot.pixels[size_t((y * shot.width + x) * 4)];
            if (p[0] == 0 && p[2] == 0 && p[1] >= 80)
                lit++;
        }
        return lit;
    }
    YPoint InWindow(float x, float y) const { return fWindow.frame.LeftTop() + YPoint(x, y); }

    team_id fRavev = -1;
    WindowInfo fWindow;
};

}   // namespace

TEST_F(RavevTest, BusyProcessorFillsItsMeterAndItsButtonMovesTheTeamOff)
{
    StartRavev();
    // The window at the bottom right, 5 pixels in from both edges.
    EXPECT_EQ(fWindow.frame, YRect(634 - 263, 474 - 82, 634, 474));

    std::string pidFile = root_path() + "/spinner.pid";
    Start(test_bin_path("ravev_spinner"), {"1", pidFile});
    pid_t spinner = 0;
    ASSERT_TRUE(wait_until([&] { return (spinner = atoi(read_file(pidFile).c_str())) > 0; }, kWait));
    ASSERT_TRUE(AffinityOf(spinner).count(1));
    int lit = 0;
    EXPECT_TRUE(wait_until([&] { return (lit = LitSegments(1)) >= 18; }, kWait)) << lit;

    // Switching processor 2 off moves the machine's teams off it.
    ViewInfo button;
    ASSERT_TRUE(FindView(fWindow, "CPU Button", &button, 1));
    EXPECT_EQ(button.value, "1");
    ASSERT_EQ(fControl.Click(InWindow(button.frame.left + 8, button.frame.top + 8)), Y_OK);
    ASSERT_TRUE(wait_until([] { return !_kget_cpu_state_(1); }, kWait));
    // The state is marked off before the teams are moved: they follow.
    std::set<int> cpus;
    EXPECT_TRUE(wait_until([&] {
        cpus = AffinityOf(spinner);
        return !cpus.count(1) && cpus.count(0);
    }, kWait)) << testing::PrintToString(cpus);
    EXPECT_TRUE(wait_until([&] { return FindView(fWindow, "CPU Button", &button, 1) && button.value == "0"; }, kWait));

    // The last processor running stays on: an alert says so and the button
    // goes back to pressed.
    ASSERT_TRUE(FindView(fWindow, "CPU Button", &button, 0));
    ASSERT_EQ(fControl.Click(InWindow(button.frame.left + 8, button.frame.top + 8)), Y_OK);
    WindowInfo alert;
    std::string text;
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                ViewInfo tv;
                if (w.team == fRavev && w.title != "CPU Monitor" && !w.hidden && FindView(w, "_tv_", &tv)) {
                    alert = w;
                    text = tv.text;
                    return true;
                }
            }
            return false;
        },
        kWait));
    EXPECT_EQ(text, "Sorry, you can't disable the last active cpu!");
    EXPECT_TRUE(_kget_cpu_state_(0));
    EXPECT_TRUE(wait_until([&] { return FindView(fWindow, "CPU Button", &button, 0) && button.value == "1"; }, kWait));
    // The alert goes with its button; switched on again, the processor
    // takes the teams back.
    std::vector<ViewInfo> alertViews;
    ASSERT_EQ(fControl.ListViews(alert, &alertViews, nullptr, DisplayControl::kWholeTexts), Y_OK);
    bool pressed = false;
    for (const ViewInfo& view : alertViews)
        if (view.label == "OK" && !pressed)
            pressed = fControl.Click(alert.frame.LeftTop() + view.frame.LeftTop() + YPoint(5, 5)) == Y_OK;
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(window_gone(fControl, alert, kWait));
    ASSERT_TRUE(FindView(fWindow, "CPU Button", &button, 1));
    ASSERT_EQ(fControl.Click(InWindow(button.frame.left + 8, button.frame.top + 8)), Y_OK);
    EXPECT_TRUE(wait_until([] { return _kget_cpu_state_(1); }, kWait));
    EXPECT_TRUE(wait_until([&] { return AffinityOf(spinner).count(1) == 1; }, kWait));

    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fRavev, kWait, &exitValue), Y_OK);
}

TEST_F(RavevTest, ReplicantOnTheTaskBarShelfWorksAfterRavevQuits)
{
    // The build's programs installed as the launcher installs them: the
    // button's library is a signed copy in the replicant add-on folder.
    std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
    install_entries(entries);
    std::string library = system_path("/boot/verdan/system/add-ons/Replicants/libravev.so");
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(library))) << library;
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    std::vector<InstallEntry> ravev;
    for (const InstallEntry& entry : entries)
        if (entry.signature == kRavevSignature)
            ravev.push_back(entry);
    ASSERT_EQ(ravev.size(), 2u);
    type_installed_entries(ravev);
    Start(bin_path("TaskBar"));
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    StartRavev();

    // The second button's dragger, dropped on the shelf under the menu.
    ASSERT_EQ(fControl.Drag(InWindow(98, 27 + 39), bar.frame.LeftTop() + YPoint(30, 19 + 12)), Y_OK);
    ViewInfo replicant;
    ASSERT_TRUE(wait_until([&] { return FindView(bar, "CPU Button", &replicant); }, kWait));
    EXPECT_EQ(replicant.value, "1");

    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fRavev, kWait), Y_OK);
    ASSERT_TRUE(FindView(bar, "CPU Button", &replicant));
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(replicant.frame.left + 8, replicant.frame.top + 8)), Y_OK);
    EXPECT_TRUE(wait_until([] { return !_kget_cpu_state_(1); }, kWait));
    EXPECT_TRUE(wait_until([&] { return FindView(bar, "CPU Button", &replicant) && replicant.value == "0"; }, kWait));
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(replicant.frame.left + 8, replicant.frame.top + 8)), Y_OK);
    EXPECT_TRUE(wait_until([] { return _kget_cpu_state_(1); }, kWait));
    // Launch by the signature still starts Ravev, not its library.
    entry_ref app;
    ASSERT_EQ(yeb_roster->FindApp(kRavevSignature, &app), Y_OK);
    EXPECT_STREQ(app.name, "Ravev");
}

// Under Xvfb: a real click with xdotool on the second processor's button
// switches that processor off, a second one on again.
TEST(RavevLive, TheButtonClickedWithXdotoolUnderXvfb)
{
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2)
        GTEST_SKIP() << "the host has one processor";
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    add_machine_devices("processors cpus count=2 clock=166400000 type=0x1156\n");
    _kset_cpu_state_(0, true);
    _kset_cpu_state_(1, true);
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "640x480x24", "640x480", &display));
    DisplayControl control;
    team_id app = -1;
    WindowInfo window;
    ASSERT_TRUE(start_with_window(control, bin_path("Ravev"), {}, "CPU Monitor", kWait, &app, &window));
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "CPU Button"), Y_OK);
    ASSERT_EQ(views.size(), 2u);
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    YPoint button = window.frame.LeftTop() + views[1].frame.LeftTop() + YPoint(8, 8);
    ASSERT_EQ(x_click(display, id, button), 0);
    EXPECT_TRUE(wait_until([] { return !_kget_cpu_state_(1); }, kWait));

    // What the X server shows, for a person to look at (kept where
    // RAVEV_LIVE_PICTURE names).
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "RAVEV_LIVE_PICTURE", &photo));

    ASSERT_EQ(x_click(display, id, button), 0);
    EXPECT_TRUE(wait_until([] { return _kget_cpu_state_(1); }, kWait));
    stop_team(app);
}
