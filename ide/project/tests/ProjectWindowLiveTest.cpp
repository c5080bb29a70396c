// The project window tried live once: the host program in the display
// server on an Xvfb screen, a line dragged onto another with xdotool's real
// pointer, the new order read back, and the X screen photographed
// (Testing/project-window-live.png); a file's folder pop-up opened with
// the secondary button and its file item clicked, which opens the menu of
// the file's folders (Testing/project-window-live-folders.png).

#include "VProjectLineDrawing.h"

#include "Node.h"
#include "NodeInfo.h"

#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>
#include <testing/XWindows.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

std::string Lines(const DisplayControl& control, const WindowInfo& window, YRect* frame)
{
    control.Sync(window);
    std::vector<ViewInfo> views;
    control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "Project List");
    if (views.empty())
        return "";
    *frame = views[0].frame.OffsetByCopy(window.frame.left, window.frame.top);
    return views[0].text;
}

// The project shown by the host program in the display server on a new
// Xvfb screen; `host` stays negative when it is not.
void ShowLive(Services& services, const std::string& project, std::string* display, const DisplayControl& control,
    WindowInfo* window, team_id* host)
{
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", display));
    const team_id team = start_team(bin_path("projectwindow_host"), {project});
    ASSERT_GE(team, 0);
    if (control.WaitForWindow(project.substr(project.find_last_of('/') + 1).c_str(), kWait, window) != Y_OK) {
        stop_team(team);
        FAIL() << "the project window did not show";
    }
    *host = team;
}

// Writes a C file for each name into `folder` and makes live.proj of them
// with tavikproject. The system folders the project's access paths name
// are made too: a missing one is an error the message window comes
// forward with, taking the activation from the project window (whose
// first click would then only activate it).
void MakeLiveProject(const std::string& folder, std::initializer_list<const char*> names)
{
    for (const char* system : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
        run_command("mkdir -p '" + system_path(system) + "'");
    std::string files;
    for (const char* name : names) {
        std::ofstream(folder + "/" + name + ".c") << "int " << name << "_value;\n";
        files += std::string(" ") + name + ".c";
    }
    int status = 0;
    const std::string out = run_command("cd '" + folder + "' && '" + bin_path("../Tavik/tavikproject")
            + "' new live.proj" + files + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << out;
}

TEST(ProjectWindowLive, ALineDraggedWithXdotool)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    const std::string folder = root_path() + "/project-live";
    run_command("mkdir -p '" + folder + "'");
    ASSERT_NO_FATAL_FAILURE(MakeLiveProject(folder, {"main", "alpha", "beta"}));

    Services services;
    std::string display;
    DisplayControl control;
    WindowInfo window;
    team_id host = -1;
    ShowLive(services, folder + "/live.proj", &display, control, &window, &host);
    ASSERT_GE(host, 0);
    YRect list;
    ASSERT_TRUE(wait_until([&] { return Lines(control, window, &list).find("beta.c") != std::string::npos; }, kWait));
    const std::string group = Lines(control, window, &list).substr(0, Lines(control, window, &list).find('\n'));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    const auto xdo = [&](const std::string& args) { return run_shell("DISPLAY=" + display + " xdotool " + args).status; };
    const float line = ProjectLineHeight();
    const auto at = [&](int index) {
        return std::to_string(int(list.left + 60)) + " " + std::to_string(int(list.top + index * line + line / 2));
    };
    // "beta.c" (line 3) pressed, moved off in steps, carried onto "main.c"
    // (line 1) and let go there.
    ASSERT_EQ(xdo("mousemove --window " + id + " " + at(3) + " mousedown 1"), 0);
    for (int step = 2; step <= 8; step += 2)
        ASSERT_EQ(xdo("mousemove --window " + id + " " + std::to_string(int(list.left + 60 + step)) + " "
                      + std::to_string(int(list.top + 3 * line + line / 2))),
            0);
    ASSERT_TRUE(wait_until([&] {
        static int wiggle = 0;
        wiggle = 1 - wiggle;
        xdo("mousemove --window " + id + " " + std::to_string(int(list.left + 60 + wiggle)) + " "
            + std::to_string(int(list.top + line + line / 2)));
        std::vector<uint8> data;
        bool shown = true;
        control.GetCursor(&data, &shown);
        return !shown;
    }, kWait));
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot during;
    EXPECT_TRUE(photograph_x_window(x, Window(std::stoul(id)), &during));
    EXPECT_EQ(DisplayControl::WritePNG(during, (std::string(VERDAN_BINARY_DIR) + "/Testing/project-window-live-drag.png").c_str()),
        Y_OK);
    ASSERT_EQ(xdo("mouseup 1"), 0);
    EXPECT_TRUE(wait_until([&] { return Lines(control, window, &list) == group + "\nmain.c\nbeta.c\nalpha.c"; }, kWait))
        << Lines(control, window, &list);
    Screenshot shot;
    EXPECT_TRUE(photograph_x_window(x, Window(std::stoul(id)), &shot));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/project-window-live.png").c_str()),
        Y_OK);
    stop_team(host);
}

TEST(ProjectWindowLive, AFolderPopUpOpenedAndItsFileItemClickedWithXdotool)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    const std::string folder = system_path("/boot/home/live-folders");
    run_command("mkdir -p '" + folder + "'");
    ASSERT_NO_FATAL_FAILURE(MakeLiveProject(folder, {"main", "alpha"}));
    // The folder's icon, as the file manager would show it.
    std::vector<uint8> bits(16 * 16, 0x6C);
    YNode node(folder.c_str());
    ASSERT_EQ(YNodeInfo(&node).SetIcon(bits.data(), Y_MINI_ICON), Y_OK);

    Services services;
    std::string display;
    DisplayControl control;
    WindowInfo window;
    team_id host = -1;
    ShowLive(services, folder + "/live.proj", &display, control, &window, &host);
    ASSERT_GE(host, 0);
    YRect list;
    ASSERT_TRUE(wait_until([&] { return Lines(control, window, &list).find("alpha.c") != std::string::npos; }, kWait));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    const auto xdo = [&](const std::string& args) { return run_shell("DISPLAY=" + display + " xdotool " + args).status; };
    const float line = ProjectLineHeight();
    // "alpha.c" (line 2) pressed with the secondary button; the button let
    // go on the pop-up's first item, which keeps the pop-up open however
    // late the release comes (a late one outside the pop-up closes it).
    WindowInfo popUp;
    YRect fileItem;
    // The project window is the active one (the message window has nothing
    // to show): one press opens the pop-up.
    ASSERT_EQ(control.WaitForWindow("live.proj", kWait, &window), Y_OK);
    EXPECT_TRUE(window.active);
    ASSERT_EQ(xdo("mousemove --window " + id + " " + std::to_string(int(list.left + 60)) + " "
                  + std::to_string(int(list.top + 2 * line + line / 2)) + " mousedown 3"),
        0);
    ASSERT_TRUE(shown_menu_with(control, "alpha.c", &popUp, &fileItem, kWait));
    const YPoint onFileItem(fileItem.left + 30, (fileItem.top + fileItem.bottom) / 2);
    ASSERT_EQ(xdo("mousemove --window " + id + " " + std::to_string(int(onFileItem.x)) + " "
                  + std::to_string(int(onFileItem.y)) + " mouseup 3"),
        0);
    ASSERT_EQ(x_click(display, id, onFileItem), 0);
    WindowInfo folders;
    YRect folderItem;
    ASSERT_TRUE(shown_menu_with(control, "live-folders", &folders, &folderItem, kWait));
    EXPECT_NE(folders.id, popUp.id);
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "VERDAN_KEEP_LIVE", &photo));
    EXPECT_EQ(DisplayControl::WritePNG(photo,
                  (std::string(VERDAN_BINARY_DIR) + "/Testing/project-window-live-folders.png").c_str()),
        Y_OK);
    // A click on the desktop closes the menus; the window goes on.
    ASSERT_EQ(x_click(display, id, YPoint(790, 590)), 0);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == popUp.id && !w.hidden)
                return false;
        return true;
    }, kWait));
    EXPECT_EQ(control.Sync(window), Y_OK);
    stop_team(host);
}

}  // namespace
