// The file manager and the task bar with the display server and the
// registrar: '_RRC' and 'Bopn' open folder windows (golden images of the
// list and the icon view), a double click opens a subfolder; the task bar lists applications as the registrar
// announces them, takes a replicant sent as 'ARCV' onto its shelf, and
// shows the user's task-bar menu (golden image). A document double-clicked
// in a folder window and an application chosen in the task-bar menu are
// launched through the registrar (a test application logs what it gets).
// Background applications stay off the task bar and an ended team leaves
// it; its Restart and Shut Down run the registrar's shutdown sequence. A
// folder window follows changes made from the host, and the entries
// dragged from it (one, or all those chosen) reach a drop target as refs.

#include "AppFileInfo.h"
#include "Bitmap.h"
#include "DisplayControl.h"
#include "Entry.h"
#include "File.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Mime.h"
#include "MimeType.h"
#include "NodeInfo.h"
#include "testing/PngGolden.h"
#include "RegistrarDefs.h"
#include "Screen.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "YList.h"
#include "YRoster.h"

#include "View.h"
#include "Window.h"

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/SmallVolume.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>
#include <ground/Power.h>
#include <ground/SystemRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace yeb::display;
using namespace verdan_test;

namespace {

constexpr bigtime_t kWait = 15000000;

void MakeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class DesktopTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        // The test application (launched by the registrar) logs here.
        fLogDir = root_path() + "/app-logs";
        mkdir(fLogDir.c_str(), 0700);
        setenv("REGISTRAR_TEST_LOG", fLogDir.c_str(), 1);
        ASSERT_EQ(fServices.StartDisplay("640x400"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    }

    team_id Start(const char* program, const char* signature)
    {
        team_id team = ProgramTest::Start(bin_path(program));
        EXPECT_TRUE(wait_until([&] { return YMessenger(signature).IsValid(); }, kWait)) << program;
        return team;
    }

    // A window's picture once it stopped changing.
    Screenshot Settled(int32 window) { return settled_screenshot(fControl, window, kWait); }

    // The registrar's test application, installed where the MIME database
    // learns its signature.
    std::string InstallTestApp()
    {
        std::string folder = system_path("/boot/home/apps");
        fs::create_directories(folder);
        std::string path = folder + "/Tester";
        fs::copy_file(test_bin_path("roster_app_multiple"), path, fs::copy_options::overwrite_existing);
        EXPECT_EQ(update_mime_info(path.c_str(), false, true, false), Y_OK);
        return path;
    }
    // The team of the test application once the roster lists it.
    team_id WaitLaunched()
    {
        team_id team = -1;
        EXPECT_TRUE(wait_until([&] {
            YList teams;
            yeb_roster->GetAppList(kTestApp, &teams);
            if (teams.CountItems() == 0)
                return false;
            team = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(0)));
            return true;
        }, kWait));
        if (team >= 0)
            fTeams.push_back(team);
        return team;
    }
    // Where the folder list of a folder window starts on the screen.
    YPoint EntriesOrigin(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(window, &views), Y_OK);
        for (const ViewInfo& view : views) {
            if (view.name == "entries")
                return window.frame.LeftTop() + view.frame.LeftTop();
        }
        ADD_FAILURE() << "no folder list in " << window.title;
        return window.frame.LeftTop();
    }
    // The pixels, as the screen shows them settled, of a 60 x 16 cell of
    // the list's second row, starting at `across` of the window's width.
    std::vector<uint8> SecondRowCell(const WindowInfo& window, float across)
    {
        YPoint origin = EntriesOrigin(window);
        Screenshot shot = Settled(-1);
        std::vector<uint8> cell;
        int32 left = int32(origin.x + window.frame.Width() * across), top = int32(origin.y) + 18 + 16;
        for (int32 y = top; y < top + 16 && y < shot.height; y++)
            for (int32 x = left; x < left + 60 && x < shot.width; x++)
                cell.insert(cell.end(), &shot.pixels[(size_t(y) * shot.width + x) * 4],
                    &shot.pixels[(size_t(y) * shot.width + x) * 4 + 4]);
        return cell;
    }
    // The entries a folder window shows: one mark in the icon column a
    // shown entry, counted down the list.
    int32 ShownRows(const WindowInfo& window)
    {
        YPoint origin = EntriesOrigin(window);
        Screenshot shot;
        fControl.TakeScreenshot(-1, &shot);
        int32 count = 0;
        bool inIcon = false;
        for (int32 y = int32(origin.y) + 18; y < shot.height && y < int32(window.frame.bottom); y++) {
            const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + int32(origin.x) + 3 + 8) * 4;
            bool drawn = p[0] != 255 || p[1] != 255 || p[2] != 255;
            if (drawn && !inIcon)
                count++;
            inIcon = drawn;
        }
        return count;
    }
    std::string LogOf(team_id team) const { return fLogDir + "/" + std::to_string(team) + ".log"; }

    // A team started from the build that the roster lists under `signature`.
    team_id StartRegistered(const char* program, const char* signature)
    {
        team_id team = ProgramTest::Start(test_bin_path(program));
        EXPECT_TRUE(wait_until([&] {
            YList teams;
            yeb_roster->GetAppList(signature, &teams);
            return teams.CountItems() > 0;
        }, kWait)) << program;
        return team;
    }
    // The screen point of the task bar's application list's top left.
    YPoint AppListOrigin(const WindowInfo& bar)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(bar, &views), Y_OK);
        YPoint origin = bar.frame.LeftTop();
        for (const ViewInfo& view : views) {
            if (view.name == "applications")
                origin += view.frame.LeftTop();
        }
        return origin;
    }
    // The rows of the task bar's application list, counted on the screen
    // (each row is framed in grey from its left edge).
    int32 AppRows(const WindowInfo& bar)
    {
        YPoint origin = AppListOrigin(bar);
        Screenshot shot;
        if (fControl.TakeScreenshot(-1, &shot) != Y_OK || shot.width == 0)
            return -1;
        int32 rows = 0;
        for (;; rows++) {
            int32 x = int32(origin.x) + 2, y = int32(origin.y) + 2 + rows * 20 + 10;
            if (y >= shot.height)
                break;
            const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + x) * 4;
            if (p[0] != 150 || p[1] != 150 || p[2] != 150)
                break;
        }
        return rows;
    }
    bool WaitRows(const WindowInfo& bar, int32 rows)
    {
        return wait_until([&] { return AppRows(bar) == rows; }, kWait);
    }
    // Opens a folder in Navora and waits for its window.
    WindowInfo OpenFolder(const std::string& folder)
    {
        entry_ref ref;
        EXPECT_EQ(get_ref_for_path(folder.c_str(), &ref), Y_OK);
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &ref);
        YMessage reply;
        EXPECT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(unmap_system_path(folder).c_str(), kWait, &window), Y_OK);
        return window;
    }

    static constexpr const char* kTestApp = "application/x-vnd.verdan-test-multiple";
    std::string fLogDir;
};

}   // namespace

TEST_F(DesktopTest, FileManagerOpensFoldersAsWindows)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    MakeFile(docs + "/notes.txt", "some notes");
    MakeFile(docs + "/Budget", std::string(3000, 'b'));
    MakeFile(docs + "/Pictures/cat.ppm", "P6 1 1 255\nabc");
    for (const std::string& folder : {docs + "/Pictures", docs}) {
        struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        utimensat(AT_FDCWD, folder.c_str(), times, 0);
    }
    Start("Navora", "application/x-vnd.Yeb-NAVR");

    // Sent as the programs send it: synchronously, without a time limit.
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(docs.c_str(), &ref), Y_OK);
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    YMessage reply;
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/docs", kWait, &window), Y_OK);
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(window.id)), "folder_window"));

    // The same folder again: still one window.
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "/boot/home/docs"; }), 1);

    // A double click on the first row (the folder "Pictures") opens it.
    YPoint row = EntriesOrigin(window) + YPoint(60, 18 + 8);
    ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 1), Y_OK);
    ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/docs/Pictures", kWait, nullptr), Y_OK);

    // 'Bopn' opens on the workspace named by "ws".
    std::string other = system_path("/boot/home/other");
    fs::create_directories(other);
    ASSERT_EQ(get_ref_for_path(other.c_str(), &ref), Y_OK);
    YMessage onWorkspace('Bopn');
    onWorkspace.AddRef("refs", &ref);
    onWorkspace.AddInt32("ws", 2);
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&onWorkspace, &reply), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> list;
        fControl.ListWindows(&list);
        for (const WindowInfo& w : list) {
            if (w.title == "/boot/home/other")
                return w.workspaces == 4u;
        }
        return false;
    }, kWait));
}

TEST_F(DesktopTest, TaskBarListsApplicationsAndKeepsReplicants)
{
    // The menu folder: one file and one folder with a file.
    std::string menu;
    ASSERT_EQ(find_directory(Y_USER_TASK_BAR_DIRECTORY, &menu, true), Y_OK);
    fs::create_directories(menu + "/Demos");
    MakeFile(menu + "/Readme", "read me");
    MakeFile(menu + "/Demos/Clock", "tick");
    // The replicant's library, where instantiate_object may load it.
    std::string addOns;
    ASSERT_EQ(find_directory(Y_USER_ADDONS_DIRECTORY, &addOns, true), Y_OK);
    fs::copy_file(std::string(VERDAN_BINARY_DIR) + "/lib/libreplicant_test_clock.so", addOns + "/libclock.so",
        fs::copy_options::overwrite_existing);
    {
        YFile file((addOns + "/libclock.so").c_str(), Y_READ_WRITE);
        YAppFileInfo info(&file);
        ASSERT_EQ(info.SetSignature("application/x-vnd.Verdan-ReplicantTest"), Y_OK);
    }

    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    // The registrar announces a new application.
    Start("Navora", "application/x-vnd.Yeb-NAVR");

    YMessage archive('ARCV');
    archive.AddString("class", "TestClock");
    archive.AddString("class", "YView");
    archive.AddRect("_frame", YRect(0, 0, 79, 39));
    archive.AddString("label", "tock");
    archive.AddInt32("_flags", int32(Y_WILL_DRAW));
    archive.AddColor("_color", make_color(250, 220, 120));
    archive.AddString("add_on", "application/x-vnd.Verdan-ReplicantTest");
    YMessage reply;
    ASSERT_EQ(YMessenger(TASK_BAR_MIME_SIG).SendMessage(&archive, &reply), Y_OK);
    int32 error = -1;
    EXPECT_EQ(reply.FindInt32("error", &error), Y_OK);
    EXPECT_EQ(error, Y_OK);
    archive.ReplaceString("add_on", "application/x-vnd.Verdan-Nobody");
    ASSERT_EQ(YMessenger(TASK_BAR_MIME_SIG).SendMessage(&archive, &reply), Y_OK);
    EXPECT_EQ(reply.FindInt32("error", &error), Y_OK);
    EXPECT_EQ(error, Y_NAME_NOT_FOUND);

    // The application list shows Navora once the notice came.
    ASSERT_TRUE(WaitRows(bar, 1));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(bar.id)), "task_bar"));

    // The menu opens with the folder's entries.
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(20, 8)), Y_OK);
    EXPECT_EQ(fControl.WaitForWindow("Verdan", kWait, nullptr), Y_OK);
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(-1)), "task_bar_menu"));
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
}

TEST_F(DesktopTest, DoubleClickedDocumentOpensInItsPreferredApplication)
{
    InstallTestApp();
    YMimeType type("text/x-desktop-letter");
    ASSERT_EQ(type.Install(), Y_OK);
    ASSERT_EQ(type.SetPreferredApp(kTestApp), Y_OK);
    std::string docs = system_path("/boot/home/letters");
    fs::create_directories(docs);
    std::string letter = docs + "/letter";
    {
        YFile file(letter.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        file.Write("dear", 4);
        YNodeInfo node(&file);
        ASSERT_EQ(node.SetType("text/x-desktop-letter"), Y_OK);
    }
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(docs.c_str(), &ref), Y_OK);
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    YMessage reply;
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/letters", kWait, &window), Y_OK);

    // The only row is the letter.
    YPoint row = EntriesOrigin(window) + YPoint(60, 18 + 8);
    ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 1), Y_OK);
    ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    team_id team = WaitLaunched();
    ASSERT_GE(team, 0);
    EXPECT_TRUE(wait_for_line(LogOf(team), "refs " + letter, kWait));
}

// A document without an application, or a link to nothing, double-clicked:
// the alert tells why nothing opened.
TEST_F(DesktopTest, DoubleClickedDocumentThatCannotOpenIsToldOf)
{
    // A type no application takes.
    YMimeType type("application/x-desktop-orphan");
    if (!type.IsInstalled()) {
        ASSERT_EQ(type.Install(), Y_OK);
    }
    std::string docs = system_path("/boot/home/orphans");
    fs::create_directories(docs);
    {
        YFile file((docs + "/stray").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        file.Write("????", 4);
        YNodeInfo node(&file);
        ASSERT_EQ(node.SetType("application/x-desktop-orphan"), Y_OK);
    }
    // A link whose target is gone.
    std::string links = system_path("/boot/home/links");
    fs::create_directories(links);
    fs::create_symlink("/boot/home/gone-long-ago", links + "/broken");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    const struct {
        std::string folder;
        const char* why;
        const char* what;
    } cases[] = {
        {docs, "There is no preferred application for this type of file", "Could not open \"stray\""},
        {links, "No such file or directory", "Could not open \"broken\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowInfo window = OpenFolder(c.folder);
        YPoint row = EntriesOrigin(window) + YPoint(60, 18 + 8);
        ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 1), Y_OK);
        ASSERT_EQ(fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
        // The alert says what failed and why; OK ends it.
        EXPECT_TRUE(window_showing(fControl, c.why, kWait, true));
        EXPECT_TRUE(answer_alert(fControl, c.what, "OK", kWait));
    }
}

TEST_F(DesktopTest, TaskBarMenuEntryLaunchesTheApplication)
{
    std::string app = InstallTestApp();
    std::string menu;
    ASSERT_EQ(find_directory(Y_USER_TASK_BAR_DIRECTORY, &menu, true), Y_OK);
    // The menu folder holds a link to the application, as people make them.
    fs::create_symlink("/boot/home/apps/Tester", menu + "/Tester");
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(20, 8)), Y_OK);
    WindowInfo opened;
    ASSERT_EQ(fControl.WaitForWindow("Verdan", kWait, &opened), Y_OK);
    // Its first (and only) item.
    ASSERT_EQ(fControl.Click(opened.frame.LeftTop() + YPoint(30, 8)), Y_OK);
    team_id team = WaitLaunched();
    ASSERT_GE(team, 0);
    EXPECT_TRUE(wait_for_line(LogOf(team), "ready", kWait));
    app_info info;
    ASSERT_EQ(yeb_roster->GetRunningAppInfo(team, &info), Y_OK);
    entry_ref appRef;
    ASSERT_EQ(get_ref_for_path(app.c_str(), &appRef), Y_OK);
    EXPECT_EQ(info.ref, appRef);
}

TEST_F(DesktopTest, TaskBarMenuLinkToAFolderOpensItInTheFileManager)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs);
    std::string menu;
    ASSERT_EQ(find_directory(Y_USER_TASK_BAR_DIRECTORY, &menu, true), Y_OK);
    fs::create_symlink("/boot/home/docs", menu + "/Documents");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(20, 8)), Y_OK);
    WindowInfo opened;
    ASSERT_EQ(fControl.WaitForWindow("Verdan", kWait, &opened), Y_OK);
    ASSERT_EQ(fControl.Click(opened.frame.LeftTop() + YPoint(30, 8)), Y_OK);
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/docs", kWait, nullptr), Y_OK);
}

TEST_F(DesktopTest, FolderWindowShowsItsEntriesAsIcons)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    MakeFile(docs + "/notes.txt", "some notes");
    MakeFile(docs + "/a rather long file name.text", "long");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(docs.c_str(), &ref), Y_OK);
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    YMessage reply;
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/docs", kWait, &window), Y_OK);

    // View > as Icons (the last item).
    YPoint origin = EntriesOrigin(window);
    ASSERT_EQ(fControl.Click(window.frame.LeftTop() + YPoint(20, 8)), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("View", kWait, nullptr), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    // The first cell holds the folder's default icon: its yellow.
    ASSERT_TRUE(wait_until([&] {
        Screenshot shot;
        fControl.TakeScreenshot(-1, &shot);
        YPoint at = origin + YPoint(42, 20);
        if (shot.width == 0 || at.x >= shot.width || at.y >= shot.height)
            return false;
        const uint8* p = shot.pixels.data() + (size_t(at.y) * shot.width + size_t(at.x)) * 4;
        return p[2] == 230 && p[1] == 190 && p[0] == 80;
    }, kWait));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(window.id)), "folder_window_icons"));

    // A double click on the folder's cell opens it.
    YPoint cell = origin + YPoint(42, 20);
    ASSERT_EQ(fControl.Click(cell, Y_PRIMARY_MOUSE_BUTTON, 1), Y_OK);
    ASSERT_EQ(fControl.Click(cell, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/docs/Pictures", kWait, nullptr), Y_OK);
}

TEST_F(DesktopTest, TaskBarLeavesOutBackgroundApplicationsAndItself)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    // A background application and a server (background too), then one
    // with a user interface: once that is listed, the others' notices have
    // been seen.
    StartRegistered("roster_app_background", "application/x-vnd.verdan-test-background");
    StartRegistered("roster_app_netserver", "application/x-vnd.Yeb-NETS");
    StartRegistered("roster_app_multiple", kTestApp);
    ASSERT_TRUE(WaitRows(bar, 1));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(bar.id)), "task_bar_one_app"));
}

// A scripting request and an application's notice without their strings
// (a specifier without "property", an added team without "mime_sig" or
// "ref") are answered and listed; the task bar stopped on the missing text.
TEST_F(DesktopTest, TaskBarTakesRequestsAndNoticesWithoutTheirStrings)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    YMessage remove(Y_DELETE_PROPERTY);
    YMessage specifier;
    specifier.AddString("name", "clock");
    remove.AddMessage("specifiers", &specifier);
    YMessage reply;
    ASSERT_EQ(YMessenger(TASK_BAR_MIME_SIG).SendMessage(&remove, &reply), Y_OK);
    int32 error = Y_OK;
    EXPECT_EQ(reply.FindInt32("error", &error), Y_OK);
    EXPECT_EQ(error, Y_BAD_VALUE);
    YMessage added(TASK_BAR_APP_ADDED);
    added.AddInt32("team", current_team());
    added.AddInt32("flags", 0);
    ASSERT_EQ(YMessenger(TASK_BAR_MIME_SIG).SendMessage(&added, &reply), Y_OK);
    EXPECT_TRUE(WaitRows(bar, 1));
}

// A click on an application in the list brings its window to the front and
// makes it the active one, whichever team's window was active before.
TEST_F(DesktopTest, TaskBarClickBringsTheApplicationsWindowToTheFront)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    ASSERT_TRUE(WaitRows(bar, 1));
    Start("gallery", "application/x-vnd.verdan-gallery");
    ASSERT_EQ(fControl.WaitForWindow("Gallery", kWait, nullptr), Y_OK);
    ASSERT_TRUE(WaitRows(bar, 2));
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs);
    OpenFolder(docs);

    YPoint rows = AppListOrigin(bar);
    auto activeIs = [&](const char* title) {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& window : windows) {
                if (window.active)
                    return window.title == title;
            }
            return false;
        }, kWait);
    };
    ASSERT_TRUE(activeIs("/boot/home/docs"));
    // The second row is the gallery, the first Navora.
    ASSERT_EQ(fControl.Click(rows + YPoint(30, 2 + 20 + 10)), Y_OK);
    EXPECT_TRUE(activeIs("Gallery"));
    ASSERT_EQ(fControl.Click(rows + YPoint(30, 2 + 10)), Y_OK);
    EXPECT_TRUE(activeIs("/boot/home/docs"));
}

// A single-launch application started again straight from its file (a
// command line) comes forward, as when the roster launches it again.
TEST_F(DesktopTest, ASecondDirectStartBringsTheRunningApplicationForward)
{
    ProgramTest::Start(test_bin_path("roster_app_single"), {"--window", "Single", "50", "50"});
    ASSERT_EQ(fControl.WaitForWindow("Single", kWait, nullptr), Y_OK);
    Start("gallery", "application/x-vnd.verdan-gallery");
    ASSERT_EQ(fControl.WaitForWindow("Gallery", kWait, nullptr), Y_OK);
    ASSERT_TRUE(title_active(fControl, "Gallery", kWait));
    team_id again = start_team(test_bin_path("roster_app_single"), {});
    ASSERT_GE(again, 0);
    status_t exitValue = 0;
    ASSERT_EQ(wait_team(again, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 3);   // the test application's "already running"
    EXPECT_TRUE(title_active(fControl, "Single", kWait));
}

// A click on another application's window makes it the active application
// for the roster too: the applications hear of it, the task bar marks it.
TEST_F(DesktopTest, ClickOnAnotherApplicationsWindowMakesItTheActiveOne)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    YPoint rows = AppListOrigin(bar);
    // Whether the task bar fills the row in the colour of the active one.
    auto rowMarked = [&](int32 row) {
        Screenshot shot;
        if (fControl.TakeScreenshot(-1, &shot) != Y_OK || shot.width == 0)
            return false;
        int32 x = int32(rows.x) + 4, y = int32(rows.y) + 2 + row * 20 + 9;
        const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + x) * 4;
        return p[2] == 200 && p[1] == 210 && p[0] == 235;   // B, G, R
    };
    auto lastActivation = [&](team_id team) {
        std::ifstream log(LogOf(team));
        std::string line, last;
        while (std::getline(log, line)) {
            if (line.rfind("active ", 0) == 0)
                last = line;
        }
        return last;
    };

    const char* titles[] = {"First", "Second"};
    team_id teams[2];
    WindowInfo windows[2];
    for (int32 i = 0; i < 2; i++) {
        std::string at = std::to_string(20 + i * 200);
        teams[i] = ProgramTest::Start(test_bin_path("roster_app_multiple"), {"--window", titles[i], at, "40"});
        ASSERT_EQ(fControl.WaitForWindow(titles[i], kWait, &windows[i]), Y_OK);
        ASSERT_TRUE(WaitRows(bar, i + 1));
    }
    // Each click goes to the window of the application that is not active.
    for (int32 clicked : {0, 1, 0}) {
        SCOPED_TRACE(titles[clicked]);
        int32 other = 1 - clicked;
        ASSERT_EQ(fControl.Click(windows[clicked].frame.LeftTop() + YPoint(20, 20)), Y_OK);
        EXPECT_TRUE(wait_until([&] {
            app_info info;
            return yeb_roster->GetActiveAppInfo(&info) == Y_OK && info.team == teams[clicked];
        }, kWait));
        EXPECT_TRUE(wait_until([&] { return lastActivation(teams[clicked]) == "active 1"; }, kWait));
        EXPECT_TRUE(wait_until([&] { return lastActivation(teams[other]) == "active 0"; }, kWait));
        EXPECT_TRUE(wait_until([&] { return rowMarked(clicked) && !rowMarked(other); }, kWait));
    }
}

// A click on an application whose window is on another workspace shows that
// workspace with the window active.
TEST_F(DesktopTest, TaskBarClickShowsTheWorkspaceOfTheApplicationsWindow)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    YPoint rows = AppListOrigin(bar);
    ProgramTest::Start(test_bin_path("roster_app_multiple"), {"--window", "Here", "20", "40"});
    ASSERT_EQ(fControl.WaitForWindow("Here", kWait, nullptr), Y_OK);
    ASSERT_TRUE(WaitRows(bar, 1));
    ASSERT_EQ(fControl.ActivateWorkspace(2), Y_OK);
    ProgramTest::Start(test_bin_path("roster_app_multiple"), {"--window", "There", "220", "40"});
    ASSERT_EQ(fControl.WaitForWindow("There", kWait, nullptr), Y_OK);
    ASSERT_TRUE(WaitRows(bar, 2));
    ASSERT_EQ(fControl.ActivateWorkspace(0), Y_OK);
    auto shownActive = [&](const char* title) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& window : windows) {
            if (window.title == title)
                return window.active && !window.hidden;
        }
        return false;
    };
    ASSERT_TRUE(wait_until([&] { return shownActive("Here"); }, kWait));

    // The second row is the application on the third workspace.
    ASSERT_EQ(fControl.Click(rows + YPoint(30, 2 + 20 + 10)), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        int32 workspace = -1, count = 0;
        return fControl.CurrentWorkspace(&workspace, &count) == Y_OK && workspace == 2 && shownActive("There");
    }, kWait));
}

// A new screen mode keeps the task bar at the screen's right edge, larger
// and smaller alike.
TEST_F(DesktopTest, TaskBarFollowsTheScreensRightEdge)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    const float width = bar.frame.Width();
    // A screen narrower than the bar: it is as wide as the screen, inside
    // its border, and takes its own width back on a wider one.
    for (uint16 screenWidth : {1024, 800, 120, 640}) {
        SCOPED_TRACE(screenWidth);
        YScreen screen;
        display_mode mode;
        ASSERT_EQ(screen.GetMode(&mode), Y_OK);
        mode.virtual_width = screenWidth;
        mode.virtual_height = 600;
        ASSERT_EQ(screen.SetMode(&mode, false), Y_OK);
        EXPECT_TRUE(wait_until([&] {
            return fControl.WaitForWindow("Task Bar", kWait, &bar) == Y_OK
                && bar.frame.right == screenWidth - 2 && bar.frame.Width() == std::min(width, screenWidth - 3.0f)
                && bar.frame.top == 1;
        }, kWait)) << bar.frame.left << "," << bar.frame.top << "," << bar.frame.right;
    }
}

// More applications than the task bar's usual height holds: it grows to
// show every row, so the last one can still be brought forward, stays
// inside the screen, and shrinks back once they quit.
TEST_F(DesktopTest, TaskBarGrowsToShowEveryApplication)
{
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    const float usualBottom = bar.frame.bottom;
    // Eleven rows fit the usual height; the fourteenth has a window.
    constexpr int32 kApps = 14;
    std::vector<team_id> teams;
    for (int32 i = 0; i < kApps; i++) {
        std::vector<std::string> args;
        if (i == kApps - 1)
            args = {"--window", "Last", "20", "40"};
        teams.push_back(ProgramTest::Start(test_bin_path("roster_app_multiple"), args));
        ASSERT_TRUE(WaitRows(bar, i + 1)) << "row " << i + 1 << " of " << AppRows(bar);
    }
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    EXPECT_GT(bar.frame.bottom, usualBottom);
    EXPECT_LE(bar.frame.bottom, YScreen().Frame().bottom);

    Start("gallery", "application/x-vnd.verdan-gallery");
    ASSERT_EQ(fControl.WaitForWindow("Gallery", kWait, nullptr), Y_OK);
    ASSERT_TRUE(title_active(fControl, "Gallery", kWait));
    ASSERT_TRUE(WaitRows(bar, kApps + 1));
    YPoint rows = AppListOrigin(bar);
    ASSERT_EQ(fControl.Click(rows + YPoint(30, 2 + (kApps - 1) * 20 + 10)), Y_OK);
    EXPECT_TRUE(title_active(fControl, "Last", kWait));

    for (int32 i = 0; i < 6; i++) {
        YMessage quit(Y_QUIT_REQUESTED);
        ASSERT_EQ(YMessenger(kTestApp, teams[i]).SendMessage(&quit, (YHandler*)nullptr), Y_OK);
    }
    EXPECT_TRUE(WaitRows(bar, kApps + 1 - 6));
    EXPECT_TRUE(wait_until([&] {
        return fControl.WaitForWindow("Task Bar", kWait, &bar) == Y_OK && bar.frame.bottom == usualBottom;
    }, kWait)) << bar.frame.bottom;
}

class TaskBarEndedTeamTest : public DesktopTest, public testing::WithParamInterface<bool> {};

// An application that quits is taken off at the registrar's notice; one
// killed (it never tells the registrar) as soon as its team is gone.
TEST_P(TaskBarEndedTeamTest, TheEndedTeamLeavesTheList)
{
    bool killed = GetParam();
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    team_id stays = StartRegistered("roster_app_single", "application/x-vnd.verdan-test-single");
    team_id ends = StartRegistered("roster_app_multiple", kTestApp);
    ASSERT_TRUE(WaitRows(bar, 2));
    if (killed) {
        ASSERT_EQ(kill_team(ends), Y_OK);
    } else {
        YMessage quit(Y_QUIT_REQUESTED);
        ASSERT_EQ(YMessenger(kTestApp, ends).SendMessage(&quit, (YHandler*)nullptr), Y_OK);
    }
    EXPECT_TRUE(WaitRows(bar, 1));
    EXPECT_TRUE(wait_team(ends, kWait) == Y_OK);
    app_info info;
    EXPECT_EQ(yeb_roster->GetRunningAppInfo(stays, &info), Y_OK);
}

INSTANTIATE_TEST_SUITE_P(Ways, TaskBarEndedTeamTest, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "Killed" : "Quits"; });

struct PowerCase {
    const char* name;
    int32 upKeys;   // from the top of the menu to the item
    const char* request;
};

void PrintTo(const PowerCase& item, std::ostream* out)
{
    *out << item.name;
}

class TaskBarPowerTest : public DesktopTest, public testing::WithParamInterface<PowerCase> {};

// The menu's last items run the registrar's sequence: the applications
// are asked to quit and the simulated machine powers off or restarts.
TEST_P(TaskBarPowerTest, TheMenuItemRunsTheShutdownSequence)
{
    signal(SIGHUP, SIG_IGN);   // the sequence's last round signals every team
    clear_power_request();
    std::string menu;
    ASSERT_EQ(find_directory(Y_USER_TASK_BAR_DIRECTORY, &menu, true), Y_OK);
    MakeFile(menu + "/Readme", "read me");
    Start("TaskBar", TASK_BAR_MIME_SIG);
    WindowInfo bar;
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    team_id app = StartRegistered("roster_app_multiple", kTestApp);
    ASSERT_EQ(fControl.Click(bar.frame.LeftTop() + YPoint(20, 8)), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("Verdan", kWait, nullptr), Y_OK);
    for (int32 i = 0; i < GetParam().upKeys; i++)
        ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return power_request() == GetParam().request; }, 60000000));
    EXPECT_TRUE(wait_for_line(LogOf(app), "quit-requested 1", kWait));
    clear_power_request();
}

INSTANTIATE_TEST_SUITE_P(Items, TaskBarPowerTest,
    testing::Values(PowerCase{"ShutDown", 1, "off"}, PowerCase{"Restart", 2, "restart"}),
    [](const testing::TestParamInfo<PowerCase>& info) { return info.param.name; });

TEST_F(DesktopTest, FolderWindowFollowsChangesMadeOnTheHost)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    MakeFile(docs + "/notes.txt", "some notes");
    MakeFile(docs + "/Budget", std::string(3000, 'b'));
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, (docs + "/Pictures").c_str(), times, 0);
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs);
    auto rows = [&] { return ShownRows(window); };
    ASSERT_TRUE(wait_until([&] { return rows() == 3; }, kWait));

    // Renamed, then created: when the new file shows, so does the name.
    fs::rename(docs + "/notes.txt", docs + "/memo.txt");
    MakeFile(docs + "/zeta.txt", "last");
    ASSERT_TRUE(wait_until([&] { return rows() == 4; }, kWait));
    fs::remove(docs + "/Budget");
    ASSERT_TRUE(wait_until([&] { return rows() == 3; }, kWait));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(window.id)), "folder_window_changed"));
}

// The shown folder renamed on the host keeps its window: titled anew, its
// entries still shown and followed, and asked for under its new name the
// same window comes forward.
TEST_F(DesktopTest, FolderWindowFollowsItsFolderRenamed)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs);
    ASSERT_TRUE(wait_until([&] { return ShownRows(window) == 1; }, kWait)) << ShownRows(window);

    std::string papers = system_path("/boot/home/papers");
    fs::rename(docs, papers);
    WindowInfo moved;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/papers", kWait, &moved), Y_OK);
    EXPECT_EQ(moved.id, window.id);
    fs::create_directories(papers + "/Music");
    EXPECT_TRUE(wait_until([&] { return ShownRows(moved) == 2; }, kWait)) << ShownRows(moved);
    OpenFolder(papers);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                  [](const WindowInfo& w) { return w.title.find("/boot/home/") == 0; }),
        1);
}

// A folder above the shown one renamed, then moved, on the host: the
// window's title is the folder's path still.
TEST_F(DesktopTest, FolderWindowFollowsAFolderAboveItRenamed)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/inner/deeper");
    fs::create_directories(system_path("/boot/home/shelf"));
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs + "/inner/deeper");
    fs::rename(docs, system_path("/boot/home/papers"));
    WindowInfo renamed;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/papers/inner/deeper", kWait, &renamed), Y_OK);
    EXPECT_EQ(renamed.id, window.id);
    // Watched anew: the folder renamed before is followed still, and so is
    // the one it went into.
    fs::rename(system_path("/boot/home/papers/inner"), system_path("/boot/home/shelf/inner"));
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/shelf/inner/deeper", kWait, nullptr), Y_OK);
    fs::rename(system_path("/boot/home/shelf"), system_path("/boot/home/cupboard"));
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/cupboard/inner/deeper", kWait, nullptr), Y_OK);
}

// The shown folder removed on the host closes its window; a window of
// another folder stays, and the folder made again opens anew.
TEST_F(DesktopTest, FolderWindowClosesWhenItsFolderIsRemoved)
{
    std::string docs = system_path("/boot/home/docs");
    std::string other = system_path("/boot/home/other");
    fs::create_directories(docs + "/Pictures");
    fs::create_directories(other);
    MakeFile(docs + "/notes.txt", "some notes");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs);
    OpenFolder(other);
    ASSERT_TRUE(wait_until([&] { return ShownRows(window) == 2; }, kWait)) << ShownRows(window);

    fs::remove_all(docs);
    auto shown = [&](const char* title) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::any_of(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.title == title; });
    };
    EXPECT_TRUE(wait_until([&] { return !shown("/boot/home/docs"); }, kWait));
    EXPECT_TRUE(shown("/boot/home/other"));
    fs::create_directories(docs);
    WindowInfo again = OpenFolder(docs);
    EXPECT_NE(again.id, window.id);
}

// A volume's root opened: its files are followed on the volume itself, not
// looked for on the volume its mount point is on (which took a search of
// that whole volume for each entry shown, before the window first showed),
// so a file written there shows its new size.
TEST_F(DesktopTest, FolderWindowOfAVolumeFollowsItsFilesSizes)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/listed", "/dev/disk/scsi/073", {{"notes", "ten bytes!"}}));
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path("/listed", &ref), Y_OK);
    YMessage open(Y_REFS_RECEIVED);
    open.AddRef("refs", &ref);
    YMessage reply;
    ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("/listed", kWait, &window), Y_OK);
    // lost+found, then notes.
    ASSERT_TRUE(wait_until([&] { return ShownRows(window) == 2; }, kWait)) << ShownRows(window);
    // The pixels of the notes row's Size column.
    auto sizeCell = [&] { return SecondRowCell(window, 0.42f); };
    std::vector<uint8> before = sizeCell();
    std::ofstream(volume.Folder() + "/notes", std::ios::app) << std::string(2000, 'y');
    EXPECT_TRUE(wait_until([&] { return sizeCell() != before; }, kWait));
    // The window goes before the volume does.
    ASSERT_EQ(fControl.Close(window), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "/listed"; });
    }, kWait));
    volume.Unmount();
}

// A volume is unmounted while windows show its root and a folder of it:
// they keep it from being unmounted no more than a closed window would, and
// close with it; a window of another volume stays. Refused for a file open
// on it, the unmount leaves the windows following their folders.
TEST_F(DesktopTest, FolderWindowsOfAVolumeCloseWhenItIsUnmounted)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/gone", "/dev/disk/scsi/074", {{"notes", "ten bytes!"}}));
    ASSERT_EQ(mkdir((volume.Folder() + "/inner").c_str(), 0755), 0);
    std::string home = system_path("/boot/home");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    for (const char* folder : {"/gone", "/gone/inner"}) {
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(folder, &ref), Y_OK);
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &ref);
        YMessage reply;
        ASSERT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
        ASSERT_EQ(fControl.WaitForWindow(folder, kWait, nullptr), Y_OK) << folder;
    }
    WindowInfo root;
    ASSERT_EQ(fControl.WaitForWindow("/gone", kWait, &root), Y_OK);
    // Its entries shown (and followed).
    ASSERT_TRUE(wait_until([&] { return ShownRows(root) == 3; }, kWait)) << ShownRows(root);
    OpenFolder(home);
    auto shown = [&](const char* title) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::any_of(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.title == title; });
    };

    // A file open on it keeps it: the windows stay, and still follow their
    // folders (one renamed takes its window's title along).
    {
        std::ifstream held(volume.Folder() + "/notes");
        ASSERT_TRUE(held.good());
        EXPECT_EQ(unmount("/gone"), Y_BUSY);
    }
    EXPECT_TRUE(shown("/gone"));
    fs::rename(volume.Folder() + "/inner", volume.Folder() + "/renamed");
    EXPECT_EQ(fControl.WaitForWindow("/gone/renamed", kWait, nullptr), Y_OK);

    volume.Unmount();
    EXPECT_TRUE(wait_until([&] { return !shown("/gone") && !shown("/gone/renamed"); }, kWait));
    EXPECT_TRUE(shown("/boot/home"));
}

// An untyped file of a yfs volume (an ext2 file system without birth
// times, with the machine's attribute store) is typed when its row is first
// drawn, and that first row shows its kind as a window opened later does.
TEST_F(DesktopTest, FolderWindowOfAVolumeShowsTheKindOfAFileItTyped)
{
    ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs"}));
    const std::string image = scratch_path("typed.img");
    CommandRun made = run_shell("truncate -s 4M '" + image + "' && mkfs.ext2 -q -F -L TYPED '" + image + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    run_hwctl("add-disk '" + image + "' /dev/disk/scsi/075");
    fs::create_directories(root_path() + "/typed");
    ASSERT_EQ(mount("yfs", "/typed", "/dev/disk/scsi/075/raw", 0, nullptr, 0), Y_OK);
    std::ofstream(system_path("/typed") + "/note.txt") << "plain text to be typed\n";
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path("/typed", &ref), Y_OK);
    // The pixels of the Kind column of the last row (lost+found, then
    // note.txt), in a window opened anew each time.
    auto kindCell = [&] {
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &ref);
        YMessage reply;
        EXPECT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow("/typed", kWait, &window), Y_OK);
        EXPECT_TRUE(wait_until([&] { return ShownRows(window) >= 2; }, kWait)) << ShownRows(window);
        std::vector<uint8> cell = SecondRowCell(window, 0.8f);
        EXPECT_EQ(fControl.Close(window), Y_OK);
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            return std::none_of(windows.begin(), windows.end(), [](const WindowInfo& w) { return w.title == "/typed"; });
        }, kWait));
        return cell;
    };
    std::vector<uint8> first = kindCell();
    char type[Y_MIME_TYPE_LENGTH] = "";
    // Typed, by the registrar.
    ASSERT_TRUE(wait_until([&] {
        YNode fresh("/typed/note.txt");
        YNodeInfo info(&fresh);
        return info.GetType(type) == Y_OK;
    }, kWait));
    EXPECT_STREQ(type, "text/plain");
    EXPECT_TRUE(first == kindCell());
    EXPECT_EQ(unmount("/typed"), Y_OK);
}

namespace {

// The drop fixture: a view that keeps the refs of what is dropped on it.
class RefsDropView : public YView {
public:
    explicit RefsDropView(YRect frame) : YView(frame, "drop", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW)
    {
        SetViewColor(make_color(200, 230, 200));
    }
    void MouseMoved(YPoint, uint32, const YMessage* drag) override
    {
        if (drag != nullptr) {
            std::lock_guard<std::mutex> guard(fLock);
            fHovered = true;
        }
    }
    void MessageReceived(YMessage* message) override
    {
        if (!message->WasDropped()) {
            YView::MessageReceived(message);
            return;
        }
        std::lock_guard<std::mutex> guard(fLock);
        fWhat = message->what;
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == Y_OK; i++)
            fRefs.push_back(ref);
        fDropped = true;
    }
    bool Hovered()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fHovered;
    }
    bool Dropped(uint32* what, std::vector<entry_ref>* refs)
    {
        std::lock_guard<std::mutex> guard(fLock);
        *what = fWhat;
        *refs = fRefs;
        return fDropped;
    }
    // Ready for the next drag.
    void Forget()
    {
        std::lock_guard<std::mutex> guard(fLock);
        fHovered = fDropped = false;
        fWhat = 0;
        fRefs.clear();
    }

private:
    std::mutex fLock;
    bool fHovered = false;
    bool fDropped = false;
    uint32 fWhat = 0;
    std::vector<entry_ref> fRefs;
};

// Presses on `row` of a folder window, moves off it in steps and onto the
// drop view until the view sees the drag, then lets go; the refs dropped.
std::vector<entry_ref> DragOnto(const DisplayControl& control, YPoint row, RefsDropView* view, YPoint drop)
{
    view->Forget();
    uint32 what = 0;
    std::vector<entry_ref> refs;
    EXPECT_EQ(control.SetButtons(row, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    for (float step = 2; step <= 10; step += 2)
        EXPECT_EQ(control.SetButtons(row + YPoint(step, step), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    float wiggle = 0;
    EXPECT_TRUE(wait_until([&] {
        wiggle = wiggle > 0 ? 0 : 1;
        control.SetButtons(drop + YPoint(wiggle, 0), Y_PRIMARY_MOUSE_BUTTON);
        return view->Hovered();
    }, kWait));
    EXPECT_EQ(control.SetButtons(drop, 0), Y_OK);
    EXPECT_TRUE(wait_until([&] { return view->Dropped(&what, &refs); }, kWait));
    EXPECT_EQ(what, uint32(Y_SIMPLE_DATA));
    return refs;
}

}   // namespace

TEST_F(DesktopTest, FolderWindowReachesEntriesPastItsBottom)
{
    // More folders than the window shows: d00 to d29.
    std::string many = system_path("/boot/home/many");
    for (int i = 0; i < 30; i++) {
        char name[8];
        snprintf(name, sizeof name, "d%02d", i);
        fs::create_directories(many + "/" + name);
    }
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(many);
    YRect list;
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(window, &views), Y_OK);
    for (const ViewInfo& view : views) {
        if (view.name == "entries")
            list = view.frame.OffsetByCopy(window.frame.left, window.frame.top);
    }
    ASSERT_TRUE(list.IsValid());
    YPoint firstRow(list.left + 60, list.top + 18 + 8);
    YPoint lastRow(list.left + 60, list.bottom - 4);
    // Opens the folder shown in a row and closes its window again, so
    // the list stays uncovered. A click on the column titles first ends
    // the burst of the clicks before, which the server would count on
    // (only the second click of a burst opens).
    auto opensAt = [&](YPoint row, const char* folder) {
        if (fControl.Click(YPoint(list.left + 60, list.top + 8), Y_PRIMARY_MOUSE_BUTTON, 1) != Y_OK
            || fControl.Click(row, Y_PRIMARY_MOUSE_BUTTON, 2) != Y_OK)
            return false;
        WindowInfo opened;
        if (fControl.WaitForWindow(("/boot/home/many/" + std::string(folder)).c_str(), kWait, &opened) != Y_OK)
            return false;
        EXPECT_EQ(fControl.Close(opened), Y_OK);
        return window_gone(fControl, opened, kWait);
    };

    // Typing a name past the bottom selects it and scrolls it into sight:
    // it is the bottom row then.
    ASSERT_EQ(fControl.Type("d28"), Y_OK);
    EXPECT_TRUE(opensAt(lastRow, "d28"));
    // The wheel goes on to the last entry, and back up to the first.
    ASSERT_EQ(fControl.MovePointer(list.LeftTop() + YPoint(100, 100)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, 10), Y_OK);
    EXPECT_TRUE(opensAt(lastRow, "d29"));
    ASSERT_EQ(fControl.MovePointer(list.LeftTop() + YPoint(100, 100)), Y_OK);
    ASSERT_EQ(fControl.Wheel(0, -20), Y_OK);
    EXPECT_TRUE(opensAt(firstRow, "d00"));
}

TEST_F(DesktopTest, AnEntryDraggedFromAFolderWindowDropsAsItsRef)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    MakeFile(docs + "/Budget", std::string(3000, 'b'));
    MakeFile(docs + "/notes.txt", "some notes");
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs);
    YPoint origin = EntriesOrigin(window);

    auto* target = new YWindow(YRect(520, 300, 629, 389), "Drop Here", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    auto* view = new RefsDropView(target->Bounds());
    target->AddChild(view);
    target->Show();
    ASSERT_EQ(fControl.WaitForWindow("Drop Here", kWait, nullptr), Y_OK);

    // The second row is Budget.
    YPoint row = origin + YPoint(60, 18 + 16 + 8);
    ASSERT_EQ(fControl.Click(window.frame.LeftTop() + YPoint(200, 8)), Y_OK);   // the window to the front
    std::vector<entry_ref> refs = DragOnto(fControl, row, view, YPoint(575, 350));
    entry_ref budget;
    ASSERT_EQ(get_ref_for_path((docs + "/Budget").c_str(), &budget), Y_OK);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0], budget);
    if (target->Lock())
        target->Quit();
}

TEST_F(DesktopTest, EntriesChosenInAFolderWindowAreDraggedTogether)
{
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs + "/Pictures");
    for (const char* name : {"Budget", "notes.txt", "zeta.txt"})
        MakeFile(docs + "/" + name, name);
    Start("Navora", "application/x-vnd.Yeb-NAVR");
    WindowInfo window = OpenFolder(docs);
    YPoint origin = EntriesOrigin(window);
    auto* target = new YWindow(YRect(520, 300, 629, 389), "Drop Here", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    auto* view = new RefsDropView(target->Bounds());
    target->AddChild(view);
    target->Show();
    ASSERT_EQ(fControl.WaitForWindow("Drop Here", kWait, nullptr), Y_OK);
    ASSERT_EQ(fControl.Click(window.frame.LeftTop() + YPoint(200, 8)), Y_OK);   // the window to the front
    entry_ref budget, zeta;
    ASSERT_EQ(get_ref_for_path((docs + "/Budget").c_str(), &budget), Y_OK);
    ASSERT_EQ(get_ref_for_path((docs + "/zeta.txt").c_str(), &zeta), Y_OK);

    // Rows below Pictures: Budget, notes.txt, zeta.txt. Each press lies
    // more than 4 pixels from the one before, so none is a double click.
    auto at = [&](int32 index, float x) { return origin + YPoint(x, 18 + 16 * index + 8); };
    ASSERT_EQ(fControl.Click(at(1, 60)), Y_OK);
    ASSERT_EQ(fControl.Click(at(3, 60), Y_PRIMARY_MOUSE_BUTTON, 1, Y_SHIFT_KEY), Y_OK);
    ASSERT_EQ(fControl.Click(at(2, 60), Y_PRIMARY_MOUSE_BUTTON, 1, Y_COMMAND_KEY), Y_OK);
    // A press on one of the chosen entries drags them all, in the list's
    // order.
    std::vector<entry_ref> refs = DragOnto(fControl, at(3, 90), view, YPoint(575, 350));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], budget);
    EXPECT_EQ(refs[1], zeta);
    // A click on one of them, without a drag, chooses it alone.
    ASSERT_EQ(fControl.Click(at(1, 120)), Y_OK);
    refs = DragOnto(fControl, at(1, 150), view, YPoint(575, 350));
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0], budget);
    if (target->Lock())
        target->Quit();
}
