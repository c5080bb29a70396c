// Porterly in its status window, driven across processes with the display
// controls as a person drives it, while curl asks it for pages inside a
// network namespace of the test's own: the console shows each request, the
// menus stop and start the server, the panels choose the web folder and the
// log file, the settings written at quit are read at the next start, the
// alerts (no web folder, the port taken) are answered, and the window's
// looks are compared with goldens at 32 and 8 bits.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "StorageDefs.h"
#include "WebPeers.h"
#include "ground/Kernel.h"
#include "sockit/NetSettings.h"

#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/NetNamespace.h>
#include <testing/Screenshots.h>
#include <testing/SmallVolume.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;
const char* kTitle = "Porterly's Web Server";

class PorterlyWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_web_net(fNs, fServices));
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        fSite = root_path() + "/site";
        fs::create_directories(fSite + "/inner");
        Put(fSite + "/index.html", "<html>home</html>\n");
        Put(fSite + "/inner/page.html", "inner page\n");
    }

    void TearDown() override
    {
        fControl.HoldModifiers(Y_OPTION_KEY | Y_COMMAND_KEY, false);
        if (fApp >= 0)
            stop_team(fApp);
    }

    static void Put(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Starts the program; with `window` waits for its status window.
    void Start(const std::vector<std::string>& args, bool window = true)
    {
        fApp = start_team(bin_path("Porterly"), args);
        ASSERT_GE(fApp, 0);
        if (window)
            ASSERT_NO_FATAL_FAILURE(WaitWindow());
    }

    void WaitWindow()
    {
        ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }

    // Chooses a menu item and (unless it quits) waits until the window has
    // handled it.
    void Menu(const std::vector<std::string>& labels, bool sync = true)
    {
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(fWindow, labels, &error), Y_OK) << error;
        if (sync)
            ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }

    std::string Text(const char* view)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts, view);
        return views.empty() ? "(no view " + std::string(view) + ")" : views[0].text;
    }

    bool WaitText(const char* view, const std::string& text)
    {
        return wait_until([&] { return Text(view) == text; }, kWait);
    }

    bool WaitConsoleHolds(const std::string& piece)
    {
        return wait_until([&] { return Text("log").find(piece) != std::string::npos; }, kWait);
    }

    // Whether the Settings item is marked.
    bool Marked(const std::string& label)
    {
        auto items = menu_items(fControl, fWindow, "Settings", kWait);
        if (items.count(label) == 0) {
            ADD_FAILURE() << "no menu item " << label;
            return false;
        }
        return items[label].marked;
    }

    // curl's output for a path on the server, or "(failed)".
    std::string Fetch(const std::string& path)
    {
        std::string out = root_path() + "/curl." + std::to_string(fCount++);
        int status = fNs.Run("curl -s --max-time 30 'http://127.0.0.1" + path + "' > '" + out + "' 2>/dev/null");
        return status == 0 ? read_file(out) : "(failed)";
    }

    static std::string Attr(const std::string& path)
    {
        return run_command(bin_path("attrtool") + " read '" + path + "' " Y_MIME_TYPE_ATTR);
    }

    bool Listening()
    {
        return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") == 0;
    }

    // The shown window of that title.
    WindowInfo WaitFor(const char* title)
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &window), Y_OK) << title;
        return window;
    }

    // Waits until the status window has that frame (kept in fWindow).
    ::testing::AssertionResult WaitFrame(YRect frame)
    {
        if (wait_until([&] { return fControl.WaitForWindow(kTitle, kWait, &fWindow) == Y_OK && fWindow.frame == frame; },
                kWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "frame " << fWindow.frame.left << "," << fWindow.frame.top << " - "
                                             << fWindow.frame.right << "," << fWindow.frame.bottom;
    }

    // Quits through the File menu and waits for the program's end.
    void Quit()
    {
        ASSERT_NO_FATAL_FAILURE(Menu({"File", "Quit"}, false));
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(fApp, kWait, &exitValue), Y_OK);
        EXPECT_EQ(exitValue, 0);
        fApp = -1;
    }

    void CompareWindow(const std::string& name)
    {
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        EXPECT_TRUE(matches_golden(fControl, fWindow.id, name + "_32", kWait));
        ASSERT_TRUE(switch_screen("640x480x8"));
        EXPECT_TRUE(matches_golden(fControl, fWindow.id, name + "_8", kWait));
        ASSERT_TRUE(switch_screen("640x480x32"));
    }

    NetNamespace fNs;
    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    std::string fSite;
    team_id fApp = -1;
    int fCount = 0;
};

}   // namespace

TEST_F(PorterlyWindow, ServesFromTheWindowAndTheConsoleShowsEachRequest)
{
    Start({"-d", fSite});
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    EXPECT_TRUE(WaitText("folder", "Directory: " + fSite));
    EXPECT_TRUE(WaitText("hits", "Hits: 0"));
    EXPECT_TRUE(WaitConsoleHolds("Starting up... done.\n"));
    EXPECT_TRUE(Marked("Run Server"));
    EXPECT_TRUE(Marked("Log to Console"));
    EXPECT_FALSE(Marked("Log to File"));

    ASSERT_EQ(Fetch("/"), "<html>home</html>\n");
    EXPECT_TRUE(WaitText("hits", "Hits: 1"));
    ASSERT_TRUE(WaitConsoleHolds("Sending file"));
    const std::regex line(R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}\]: \(127\.0\.0\.1\) )"
                          "Sending file: " + fSite + "/index.html\n");
    EXPECT_TRUE(std::regex_search(Text("log"), line)) << Text("log");
    EXPECT_EQ(Fetch("/missing.html"), "");
    EXPECT_TRUE(WaitText("hits", "Hits: 2"));
    EXPECT_TRUE(WaitConsoleHolds("(127.0.0.1) Error 404 File not found: missing.html\n"));

    // Run Server stops the server and starts it again.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    EXPECT_FALSE(Marked("Run Server"));
    EXPECT_TRUE(WaitConsoleHolds("Shutting down.\n"));
    EXPECT_TRUE(wait_until([&] { return !Listening(); }, kWait));
    EXPECT_EQ(Fetch("/"), "(failed)");
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    EXPECT_TRUE(Marked("Run Server"));
    EXPECT_EQ(Fetch("/inner/page.html"), "inner page\n");
    EXPECT_TRUE(WaitText("hits", "Hits: 3"));

    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Clear Hit Counter"}));
    EXPECT_TRUE(WaitText("hits", "Hits: 0"));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Clear Console Log"}));
    EXPECT_TRUE(WaitText("log", ""));

    // With console logging off a request leaves the console as it is.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to Console"}));
    EXPECT_FALSE(Marked("Log to Console"));
    EXPECT_EQ(Fetch("/"), "<html>home</html>\n");
    EXPECT_TRUE(WaitText("hits", "Hits: 1"));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Text("log"), "");
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to Console"}));
    EXPECT_EQ(Fetch("/inner/page.html"), "inner page\n");
    EXPECT_TRUE(WaitConsoleHolds("Sending file: " + fSite + "/inner/page.html\n"));

    // The whole console and its selection saved through their panels; the
    // first by its shortcut, Command-S.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.HoldModifiers(Y_COMMAND_KEY, true), Y_OK);
    ASSERT_EQ(fControl.Type("s"), Y_OK);
    ASSERT_EQ(fControl.HoldModifiers(Y_COMMAND_KEY, false), Y_OK);
    WindowInfo panel = WaitFor("Save Log Console");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("console.txt"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    std::string saved = system_path("/boot/home/console.txt");
    EXPECT_TRUE(wait_until([&] { return read_file(saved) == Text("log"); }, kWait)) << read_file(saved);
    EXPECT_NE(Attr(saved).find("text/plain"), std::string::npos) << Attr(saved);

    // The start of the console's first line chosen with the pointer,
    // saved alone.
    ViewInfo log;
    ASSERT_TRUE(find_view(fControl, fWindow, "log", &log));
    YPoint origin = fWindow.frame.LeftTop() + log.frame.LeftTop();
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Drag(origin + YPoint(1, 6), origin + YPoint(100, 6)), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_NO_FATAL_FAILURE(Menu({"File", "Save Console Selection as\xe2\x80\xa6"}));
    panel = WaitFor("Save Log Console Selection");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("part.txt"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    std::string part = system_path("/boot/home/part.txt");
    EXPECT_TRUE(wait_until([&] { return !read_file(part).empty(); }, kWait));
    EXPECT_EQ(log.text.rfind(read_file(part), 0), 0u) << read_file(part);
    EXPECT_LT(read_file(part).size(), log.text.size() / 2) << read_file(part);

    // About names the program.
    ASSERT_NO_FATAL_FAILURE(Menu({"File", "About Porterly\xe2\x80\xa6"}));
    EXPECT_TRUE(answer_alert(fControl, "Porterly", "OK", kWait));
    Quit();
}

// A console save that cannot be made is told, and what has the name stays
// as it was: a folder of that name, and a file on a read-only volume that a
// link of that name leads to. Both went without a word.
TEST_F(PorterlyWindow, AConsoleSaveThatCannotBeMadeIsToldAndKeepsWhatWasThere)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(
        volume.Mount("/rolog", "/dev/disk/scsi/071", {{"console.txt", "old console\n"}}, Y_MOUNT_READ_ONLY));
    const std::string home = system_path("/boot/home");
    fs::create_directories(home + "/logs");
    fs::create_symlink("/rolog/console.txt", home + "/kept.txt");
    Start({"-d", fSite});
    EXPECT_TRUE(WaitConsoleHolds("Starting up... done.\n"));

    struct Case {
        const char* item;
        const char* panel;
        const char* name;
        bool replaces;
    } cases[] = {
        {"Save Console as\xe2\x80\xa6", "Save Log Console", "logs", false},
        {"Save Console Selection as\xe2\x80\xa6", "Save Log Console Selection", "kept.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Menu({"File", c.item}));
        WindowInfo panel = WaitFor(c.panel);
        ASSERT_EQ(fControl.Activate(panel), Y_OK);
        ASSERT_EQ(fControl.Type(c.name), Y_OK);
        ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        if (c.replaces)
            EXPECT_TRUE(answer_alert(fControl, "already exists", "Replace", kWait));
        EXPECT_TRUE(answer_alert(fControl, std::string("could not be saved as \xe2\x80\x9c") + c.name, "OK", kWait));
    }
    EXPECT_TRUE(fs::is_directory(home + "/logs"));
    EXPECT_TRUE(fs::is_empty(home + "/logs"));
    EXPECT_TRUE(fs::is_symlink(home + "/kept.txt"));
    EXPECT_EQ(read_file(volume.Folder() + "/console.txt"), "old console\n");
    Quit();
    volume.Unmount();
}

TEST_F(PorterlyWindow, PanelsChooseTheFolderAndTheLogFileAndTheSettingsComeBack)
{
    write_net_settings("porterly:\n\tstartdir = " + fSite + "\n");
    Start({});
    EXPECT_TRUE(WaitText("folder", "Directory: " + fSite));
    EXPECT_EQ(Fetch("/"), "<html>home</html>\n");

    // The folder panel opens at the web folder; its subfolder is chosen.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Select Web Directory\xe2\x80\xa6"}));
    WindowInfo panel = WaitFor("Select Directory");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("inner"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ViewInfo button;
    ASSERT_TRUE(find_view(fControl, panel, "default", &button));
    EXPECT_EQ(button.label, "Select");
    click_view(fControl, panel, "default");
    EXPECT_TRUE(WaitText("folder", "Directory: " + fSite + "/inner"));
    EXPECT_EQ(Fetch("/page.html"), "inner page\n");
    EXPECT_TRUE(Marked("Run Server"));

    // Log to File without a log file asks for one.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to File"}));
    panel = WaitFor("Create Porterly Log");
    ASSERT_TRUE(find_view(fControl, panel, "default", &button));
    EXPECT_EQ(button.label, "Create");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("porterly.log"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Marked("Log to File"); }, kWait));
    std::string logFile = system_path("/boot/home/porterly.log");
    EXPECT_EQ(Fetch("/page.html"), "inner page\n");
    EXPECT_TRUE(wait_until([&] {
        return read_file(logFile).find("Sending file: " + fSite + "/inner/page.html\n") != std::string::npos;
    }, kWait)) << read_file(logFile);
    EXPECT_NE(Attr(logFile).find("text/plain"), std::string::npos) << Attr(logFile);

    // Log to File again: file logging off, the file left as it is.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to File"}));
    EXPECT_FALSE(Marked("Log to File"));
    size_t logged = read_file(logFile).size();
    EXPECT_EQ(Fetch("/toggled"), "");
    EXPECT_TRUE(WaitConsoleHolds("(127.0.0.1) Error 404 File not found: toggled\n"));
    EXPECT_EQ(read_file(logFile).size(), logged);
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to File"}));
    EXPECT_TRUE(Marked("Log to File"));

    // Clear Log File empties it; later entries go to the new file.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Clear Log File"}));
    EXPECT_TRUE(wait_until([&] { return read_file(logFile).empty(); }, kWait)) << read_file(logFile);
    EXPECT_EQ(Fetch("/missing"), "");
    EXPECT_TRUE(wait_until([&] { return read_file(logFile).find("Error 404 File not found: missing\n") != std::string::npos; }, kWait));
    EXPECT_EQ(read_file(logFile).find("Sending file"), std::string::npos);

    // Console logging off, then quit: everything is written.
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Log to Console"}));
    Quit();
    EXPECT_EQ(porterly_setting("startdir"), fSite + "/inner");
    EXPECT_EQ(porterly_setting("logpath"), "/boot/home/porterly.log");
    EXPECT_EQ(porterly_setting("logging"), "0");
    EXPECT_EQ(porterly_setting("loggingfile"), "1");
    EXPECT_EQ(porterly_setting("window"), "1 0.000000 0.000000 82.000000 400.000000 30.000000 350.000000");

    // Read back at the next start: the folder, the log file appended to,
    // console logging off, the frame.
    write_net_settings("porterly:\n\tstartdir = " + fSite + "/inner\n\tlogpath = /boot/home/porterly.log\n"
                  "\tlogging = 0\n\tloggingfile = 1\n\twindow = 1 0 0 100 430 60 400\n");
    Start({});
    EXPECT_TRUE(WaitText("folder", "Directory: " + fSite + "/inner"));
    EXPECT_TRUE(Marked("Log to File"));
    EXPECT_FALSE(Marked("Log to Console"));
    EXPECT_EQ(fWindow.frame, YRect(100, 60, 430, 400));
    size_t before = read_file(logFile).size();
    EXPECT_EQ(Fetch("/page.html"), "inner page\n");
    EXPECT_TRUE(wait_until([&] { return read_file(logFile).size() > before; }, kWait));
    EXPECT_NE(read_file(logFile).find("Error 404"), std::string::npos) << "the file was emptied";
    EXPECT_EQ(Text("log"), "");
    Quit();
    EXPECT_EQ(porterly_setting("window"), "1 0.000000 0.000000 100.000000 430.000000 60.000000 400.000000");

    // Set Log File… opens in the log file's folder; a cancelled panel
    // leaves the log file as it was.
    fs::create_directories(system_path("/boot/home/logs"));
    write_net_settings("porterly:\n\tstartdir = " + fSite + "\n\tlogpath = /boot/home/logs/start.log\n"
                       "\tloggingfile = 1\n");
    Start({});
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Set Log File\xe2\x80\xa6"}));
    panel = WaitFor("Create Porterly Log");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("never.log"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Fetch("/"), "<html>home</html>\n");
    std::string start = system_path("/boot/home/logs/start.log");
    EXPECT_TRUE(wait_until([&] { return read_file(start).find("Sending file") != std::string::npos; }, kWait));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Set Log File\xe2\x80\xa6"}));
    panel = WaitFor("Create Porterly Log");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.Type("again"), Y_OK);   // the name's stem is selected
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    Quit();
    EXPECT_FALSE(fs::exists(system_path("/boot/home/logs/never.log")));
    EXPECT_EQ(porterly_setting("logpath"), "/boot/home/logs/again.log");
    EXPECT_TRUE(fs::exists(system_path("/boot/home/logs/again.log")));
}

TEST_F(PorterlyWindow, TheLocateAlertsThreeAnswers)
{
    // No settings and no /boot/home/public_html: the locate alert.
    const char* kLocate = "Porterly was unable to locate the Web directory.  Would you like to have a default "
                          "directory created  for you, select one, or quit?";
    std::string folder = system_path("/boot/home/public_html");
    fs::remove_all(folder);

    // "Quit": the program ends and writes no folder.
    Start({}, false);
    ASSERT_TRUE(answer_alert(fControl, kLocate, "Quit", kWait));
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fApp, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    fApp = -1;
    EXPECT_EQ(porterly_setting("startdir"), "<missing>");

    // "Select": no folder, the server stopped, the folder panel shown;
    // Run Server refuses until a folder is chosen, and choosing one does
    // not start the server.
    Start({}, false);
    ASSERT_TRUE(answer_alert(fControl, kLocate, "Select", kWait));
    ASSERT_NO_FATAL_FAILURE(WaitWindow());
    EXPECT_TRUE(WaitText("folder", "Directory: (none)"));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    WindowInfo panel = WaitFor("Select Directory");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return fControl.WaitForWindow("Select Directory", 0, &panel) != Y_OK; }, kWait));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(answer_alert(fControl, "You must select a Web directory before starting the server.", "OK", kWait));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    EXPECT_FALSE(Listening());
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Select Web Directory\xe2\x80\xa6"}));
    panel = WaitFor("Select Directory");
    ASSERT_EQ(fControl.Activate(panel), Y_OK);
    click_view(fControl, panel, "default");   // the shown folder: home
    EXPECT_TRUE(WaitText("folder", "Directory: /boot/home"));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    Quit();
    EXPECT_EQ(porterly_setting("startdir"), "/boot/home");

    // "Default": the folder is made and served.
    write_net_settings("");
    Start({}, false);
    ASSERT_TRUE(answer_alert(fControl, kLocate, "Default", kWait));
    ASSERT_TRUE(answer_alert(fControl,
        "A default Web directory has been created for you at \xe2\x80\x9c/boot/home/public_html.\xe2\x80\x9d  Make "
        "sure an HTML document named \xe2\x80\x9cindex.html\xe2\x80\x9d is in that directory.",
        "OK", kWait));
    ASSERT_NO_FATAL_FAILURE(WaitWindow());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(WaitText("folder", "Directory: /boot/home/public_html"));
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    Put(folder + "/hello.html", "hello\n");
    EXPECT_EQ(Fetch("/hello.html"), "hello\n");
    Quit();

    // "Default" where a broken link holds the place: told, and no folder.
    fs::remove_all(folder);
    fs::create_symlink(root_path() + "/nowhere", folder);
    write_net_settings("");
    Start({}, false);
    ASSERT_TRUE(answer_alert(fControl, kLocate, "Default", kWait));
    ASSERT_TRUE(answer_alert(fControl, "Porterly could not create \xe2\x80\x9c/boot/home/public_html\xe2\x80\x9d",
        "OK", kWait));
    ASSERT_NO_FATAL_FAILURE(WaitWindow());
    EXPECT_TRUE(WaitText("folder", "Directory: (none)"));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    Quit();
}

TEST_F(PorterlyWindow, APortInUseLeavesTheServerStoppedUntilItIsFree)
{
    pid_t holder = fNs.Spawn("exec socat TCP-LISTEN:80,reuseaddr,fork SYSTEM:'echo taken'");
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(wait_until([&] { return Listening(); }, kWait));
    Start({"-d", fSite});
    // At start-up silently stopped.
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    EXPECT_TRUE(WaitConsoleHolds("Starting up... can't bind to socket.\n"));
    EXPECT_FALSE(Marked("Run Server"));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(answer_alert(fControl, "Can't start server.", "OK", kWait));
    EXPECT_TRUE(WaitText("status", "Status: Stopped"));
    fNs.Stop(holder);
    EXPECT_TRUE(wait_until([&] { return !Listening(); }, kWait));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Run Server"}));
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    EXPECT_EQ(Fetch("/"), "<html>home</html>\n");
    Quit();
}

TEST_F(PorterlyWindow, ZoomAndOptionHeldAtStartAndQuit)
{
    std::string folder = system_path("/boot/home/public_html");
    fs::create_directories(folder);
    write_net_settings("porterly:\n\twindow = 1 0 0 50 450 40 400\n");

    // Option held at start: the saved frame is passed over.
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, true), Y_OK);
    Start({});
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, false), Y_OK);
    EXPECT_EQ(fWindow.frame, YRect(82, 30, 400, 350));
    EXPECT_TRUE(WaitText("status", "Status: Running"));
    ASSERT_NO_FATAL_FAILURE(Menu({"Settings", "Clear Console Log"}));
    EXPECT_TRUE(WaitText("log", ""));
    ASSERT_NO_FATAL_FAILURE(CompareWindow("porterly_window"));

    // Zoom: down to the labels, then back.
    ASSERT_EQ(fControl.Zoom(fWindow), Y_OK);
    EXPECT_TRUE(WaitFrame(YRect(82, 30, 400, 83)));
    ASSERT_NO_FATAL_FAILURE(CompareWindow("porterly_zoomed"));

    // Option held at quit: the saved frame stays as it was.
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, true), Y_OK);
    Quit();
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, false), Y_OK);
    EXPECT_EQ(porterly_setting("window"), "1 0 0 50 450 40 400");
    EXPECT_EQ(porterly_setting("startdir"), "/boot/home/public_html");

    // The zoomed state is kept: a second Zoom goes back to the size before.
    Start({});
    ASSERT_EQ(fControl.Zoom(fWindow), Y_OK);
    EXPECT_TRUE(WaitFrame(YRect(50, 40, 368, 93)));
    Quit();
    EXPECT_EQ(porterly_setting("window"), "0 400.000000 360.000000 50.000000 368.000000 40.000000 93.000000");
    write_net_settings("porterly:\n\twindow = " + porterly_setting("window") + "\n");
    Start({});
    EXPECT_EQ(fWindow.frame, YRect(50, 40, 368, 93));
    ASSERT_EQ(fControl.Zoom(fWindow), Y_OK);
    EXPECT_TRUE(WaitFrame(YRect(50, 40, 450, 400)));
    Quit();
}
