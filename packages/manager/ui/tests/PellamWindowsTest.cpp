// Pellam's store windows as a person uses them, across processes: Pellam
// runs in the headless display server with the net server, talks to the
// store server on loopback, and the test drives it with the display
// controls only and reads the windows' views.

#include "AppFileInfo.h"
#include "DisplayControl.h"
#include "File.h"
#include "NodeInfo.h"
#include "Peers.h"
#include "installer/PackageRoster.h"
#include "Font.h"
#include "YRoster.h"
#include "MimeType.h"
#include "ground/FindDirectory.h"
#include "InterfaceDefs.h"
#include "installer/LogFile.h"
#include "installer/Settings.h"

#include <testing/LabelFits.h>
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;

std::string RandomBytes(size_t size, uint32 seed)
{
    std::string data(size, '\0');
    uint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        data[i] = (char)(x >> 16);
    }
    return data;
}

class PellamWindowsTest : public testing::Test {
protected:
    // The screen's mode ("WIDTHxHEIGHT[xBITS]").
    virtual std::string ScreenMode() const { return "1024x768"; }

    void SetUp() override
    {
        // The program's tests share one root: what a test before kept (its
        // settings, a proxy among them, the records of the packages it
        // installed, Pellam's log, the downloads) is not this test's.
        for (const char* folder : {"/boot/home/config/settings/Glenvar", "/boot/home/config/Downloads",
                 "/boot/home/fetched"}) {
            std::error_code ignored;
            fs::remove_all(system_path(folder), ignored);
        }
        ASSERT_EQ(fServices.StartDisplay(ScreenMode()), Y_OK);
        ASSERT_EQ(fServices.StartNetServer(), Y_OK);
        fFiles = root_path() + "/store-files";
        fs::remove_all(fFiles);
        fs::create_directories(fFiles);
        std::ofstream(fFiles + "/catalog.json") << "{}";
        // The first-launch setup has its own test.
        Pellamctl("set firstlaunch/done true");
    }
    void TearDown() override
    {
        if (fTeam >= 0 && wait_team(fTeam, 0, nullptr) != Y_OK)
            stop_team(fTeam);
        fStore.Stop();
    }

    void Pellamctl(const std::string& arguments)
    {
        int status = -1;
        std::string output = run_command(bin_path("pellamctl") + " " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }

    void StartStore(const std::vector<std::string>& extra = {})
    {
        ASSERT_TRUE(fStore.Start(fFiles, extra));
        Pellamctl("set comm/servername " + fStore.Url());
    }

    // A download descriptor naming the files of the store, typed so that
    // Pellam hands it to its download manager.
    std::string Descriptor(const std::vector<std::string>& names)
    {
        std::string path = root_path() + "/wanted.vdwn";
        std::ofstream out(path);
        for (const std::string& name : names)
            out << "URL: http://" << fStore.Url() << "/" << name << "\n";
        out.close();
        YNode node(path.c_str());
        YNodeInfo info(&node);
        EXPECT_EQ(info.SetType("application/x-gvar-VDwn"), Y_OK);
        return path;
    }

    void Start(const std::vector<std::string>& arguments = {})
    {
        fTeam = start_team(bin_path("Pellam"), arguments);
        ASSERT_GE(fTeam, 0);
    }

    bool Window(const std::string& title, WindowInfo* window, bigtime_t timeout = kWait)
    {
        return team_window_shown(fControl, fTeam, title, timeout, window);
    }

    std::string Text(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.text : "<no view>";
    }

    // Every text of the window's views, one after the other.
    std::string AllText(const WindowInfo& window)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        std::string all;
        for (const ViewInfo& v : views)
            all += v.text + "\n";
        return all;
    }

    bool TextHolds(const WindowInfo& window, const char* name, const std::string& part)
    {
        return wait_until([&] { return Text(window, name).find(part) != std::string::npos; }, kWait);
    }

    bool Enabled(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        return find_view(fControl, window, name, &view) && !view.disabled;
    }

    // Clicks a main-window button (0 store ... 4 settings).
    void MainButton(int index)
    {
        WindowInfo main;
        ASSERT_TRUE(Window("Pellam 1.5", &main));
        ASSERT_EQ(fControl.Activate(main), Y_OK);
        ASSERT_EQ(fControl.Click(YPoint(main.frame.left + 80, main.frame.top + 1 + 52 * index + 26)),
            Y_OK);
    }

    // Clicks the main window's button until its window shows (a click
    // that only brings the main window forward is repeated, as a person
    // would).
    bool OpenFromMain(int index, const std::string& title, WindowInfo* window)
    {
        bigtime_t deadline = system_time() + kWait;
        while (system_time() < deadline) {
            MainButton(index);
            if (Window(title, window, 3000000))
                return true;
        }
        return false;
    }

    void Quit()
    {
        WindowInfo main;
        ASSERT_TRUE(Window("Pellam 1.5", &main));
        // An alert just answered may still be going (till then the window
        // cannot come in front to be closed), and a registration form just
        // closed may not have ended (till then the manager refuses to quit):
        // the close box is clicked again until the window has gone.
        ASSERT_TRUE(wait_until([&] {
            if (fControl.Close(main) != Y_OK)
                return false;
            return wait_until([&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                return std::none_of(windows.begin(), windows.end(),
                    [&](const WindowInfo& w) { return w.id == main.id; });
            }, 3000000);
        }, kWait));
        status_t exit = -1;
        EXPECT_EQ(wait_team(fTeam, kWait, &exit), Y_OK) << [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            std::string titles;
            for (const WindowInfo& w : windows)
                titles += "[" + w.title + "]";
            return titles;
        }();
        EXPECT_EQ(exit, 0);
        fTeam = -1;
    }


    // A package made by pkgmaker from the manifest lines, its file in
    // `package`.
    void MakePackage(const std::string& name, const std::string& manifest, const std::string& package)
    {
        std::string work = root_path() + "/pack-" + name + "-" + std::to_string(fPackages++);
        fs::create_directories(work + "/tree/" + name);
        std::ofstream(work + "/tree/" + name + "/readme.txt") << "the " << name << " package\n";
        std::ofstream(work + "/manifest") << "folder: tree\nname: " << name
            << "\ndeveloper: Glenvar\ngroup: Base|Everything.|\n" << manifest;
        int status = -1;
        std::string out = run_command(bin_path("pkgmaker") + " --manifest '" + work + "/manifest' '"
            + package + "'", &status);
        ASSERT_EQ(status, 0) << out;
    }

    // Installs it with pkginstall into /boot/apps, leaving its record.
    void InstallPackage(const std::string& name, const std::string& manifest)
    {
        std::string package = root_path() + "/" + name + "-installed.pkg";
        MakePackage(name, manifest, package);
        fs::create_directories(system_path("/boot/apps"));
        int status = -1;
        std::string out = run_command(bin_path("pkginstall") + " --no-log --folder '"
            + system_path("/boot/apps") + "' '" + package + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
    }

    // The manager window from the main window, its first row selected.
    void OpenManagerOnFirstRow(WindowInfo* manager)
    {
        MainButton(1);
        ASSERT_TRUE(Window("Software Manager", manager));
        ViewInfo list;
        ASSERT_TRUE(find_view(fControl, *manager, "listing", &list));
        ASSERT_EQ(fControl.Click(YPoint(manager->frame.left + list.frame.left + 100,
            manager->frame.top + list.frame.top + 17)), Y_OK);
    }

    // Clicks the first button named `name` of the window.
    void ClickFirst(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        ASSERT_TRUE(find_view(fControl, window, name, &view)) << name;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + (view.frame.left + view.frame.right) / 2,
            window.frame.top + (view.frame.top + view.frame.bottom) / 2)), Y_OK);
    }


    // Clicks the tab of that label in the window's tab view.
    void ClickTab(const WindowInfo& window, const std::string& label)
    {
        ViewInfo tabs;
        ASSERT_TRUE(find_view(fControl, window, "tabview", &tabs));
        std::stringstream labels(tabs.text);
        float x = 0;
        for (std::string line; std::getline(labels, line);) {
            float width = yeb_plain_font->StringWidth(line.c_str());
            if (line == label) {
                ASSERT_EQ(fControl.Activate(window), Y_OK);
                ASSERT_EQ(fControl.Click(YPoint(window.frame.left + tabs.frame.left + x + width / 2 + 7,
                    window.frame.top + tabs.frame.top + 10)), Y_OK);
                fControl.Sync(window);
                return;
            }
            x += width + 15;
        }
        FAIL() << "no tab " << label;
    }

    std::string TabShown(const WindowInfo& window)
    {
        fControl.Sync(window);
        ViewInfo tabs;
        return find_view(fControl, window, "tabview", &tabs) ? tabs.value : "";
    }

    // Chooses the item of a menu field's pop-up menu.
    void Choose(const WindowInfo& window, const char* field, const std::string& menuTitle,
        const std::string& item)
    {
        ViewInfo view;
        ASSERT_TRUE(find_view(fControl, window, field, &view)) << field;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + view.frame.right - 10,
            window.frame.top + (view.frame.top + view.frame.bottom) / 2)), Y_OK);
        WindowInfo menu;
        ASSERT_TRUE(Window(menuTitle, &menu)) << menuTitle;
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& i : v.items)
                if (i.label == item) {
                    ASSERT_EQ(fControl.Click(YPoint(menu.frame.left + (i.frame.left + i.frame.right) / 2,
                        menu.frame.top + (i.frame.top + i.frame.bottom) / 2)), Y_OK);
                    return;
                }
        FAIL() << "no item " << item;
    }

    // Types into the text field of that view name, replacing its text, and
    // leaves it with Tab; with `check`, the field then holds the text. Typed
    // once: the window handles the click, Command-A and the keys in the
    // order they were sent, however busy it is.
    void TypeInto(const WindowInfo& window, const char* name, const std::string& text, bool check = true)
    {
        ViewInfo view;
        ASSERT_TRUE(find_view(fControl, window, name, &view)) << name;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + view.frame.right - 8,
            window.frame.top + (view.frame.top + view.frame.bottom) / 2)), Y_OK);
        ASSERT_EQ(fControl.PressKey(0x3c /* A */, Y_COMMAND_KEY), Y_OK);
        ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
        ASSERT_EQ(fControl.PressKey(0x26 /* Tab */), Y_OK);
        fControl.Sync(window);
        if (check)
            EXPECT_TRUE(wait_until([&] { return Text(window, name) == text; }, kWait))
                << name << " holds " << Text(window, name);
    }

    // The status dialog of the team (an untitled window with "cancel"), in
    // front.
    bool StatusDialogShown(WindowInfo* dialog)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                ViewInfo cancel;
                if (w.team == fTeam && !w.hidden && w.active && w.title.empty() && fControl.Sync(w) == Y_OK
                    && find_view(fControl, w, "cancel", &cancel)) {
                    *dialog = w;
                    return true;
                }
            }
            return false;
        }, kWait);
    }

    bool Gone(const WindowInfo& window)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            return std::none_of(windows.begin(), windows.end(),
                [&](const WindowInfo& w) { return w.id == window.id; });
        }, kWait);
    }

    YMessage SavedSettings()
    {
        installer::SettingsFile settings(true);
        return settings.settings;
    }

    // The first view of the window with that label (check boxes of the
    // Logging panel have no names).
    bool Labeled(const WindowInfo& window, const std::string& label, ViewInfo* view)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        if (fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
            return false;
        for (const ViewInfo& v : views)
            if (v.label == label) {
                *view = v;
                return true;
            }
        return false;
    }

    void ClickLabeled(const WindowInfo& window, const std::string& label)
    {
        ViewInfo view;
        ASSERT_TRUE(Labeled(window, label, &view)) << label;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + view.frame.left + 8,
            window.frame.top + (view.frame.top + view.frame.bottom) / 2)), Y_OK);
    }

    // How the transceiver's copy in the root carries its version.
    enum class Version {
        kAttributes,   // its resources taken into its attributes, as an install does
        kResources,    // in its resources only, as the program built in the tree
        kOld,          // 1.1.0 in its attributes
    };

    // The transceiver copied into the root and known to the system by its
    // signature. No update check is due while the test runs.
    void InstallTransceiver(Version version)
    {
        std::string installed = system_path("/boot/apps/Pellam/PellamTransceiver");
        fs::create_directories(fs::path(installed).parent_path());
        // A new file: a copy written over would keep the version attributes
        // a test before gave its copy.
        fs::remove(installed);
        fs::copy_file(bin_path("PellamTransceiver"), installed);
        if (version != Version::kResources) {
            YFile file(installed.c_str(), Y_READ_WRITE);
            ASSERT_EQ(file.InitCheck(), Y_OK);
            YAppFileInfo info(&file);
            ASSERT_EQ(info.UpdateFromRsrc(), Y_OK);
            if (version == Version::kOld) {
                version_info old {};
                old.major = 1;
                old.middle = 1;
                ASSERT_EQ(info.SetVersionInfo(&old, Y_APP_VERSION_KIND), Y_OK);
            }
        }
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(installed.c_str(), &ref), Y_OK);
        YMimeType signature("application/x-gvar-PwList");
        if (!signature.IsInstalled())
            ASSERT_EQ(signature.Install(), Y_OK);
        ASSERT_EQ(signature.SetAppHint(&ref), Y_OK);
        Pellamctl("set comm/checkfreq 0");
    }

    // The transceiver's team once "Start" launched it, shown running in the
    // Communication panel `window`.
    team_id RunningTransceiver(const WindowInfo& window)
    {
        team_id team = -1;
        EXPECT_TRUE(wait_until([&] {
            team = yeb_roster->TeamFor("application/x-gvar-PwList");
            return team >= 0;
        }, kWait));
        EXPECT_TRUE(TextHolds(window, "listenerstat", "currently: Running")) << Text(window, "listenerstat");
        return team;
    }

    // Asks the transceiver to quit (stopped if it does not), which the panel
    // then shows.
    void QuitTransceiver(team_id team, const WindowInfo& window)
    {
        YMessenger("application/x-gvar-PwList").SendMessage(Y_QUIT_REQUESTED);
        if (team >= 0 && wait_team(team, kWait, nullptr) != Y_OK)
            stop_team(team);
        EXPECT_TRUE(TextHolds(window, "listenerstat", "Not Running")) << Text(window, "listenerstat");
    }

    // The settings window on one of its tabs.
    void OpenSettingsOn(const std::string& tab, const std::string& index, WindowInfo* window)
    {
        ASSERT_TRUE(OpenFromMain(4, "Pellam Settings", window));
        ClickTab(*window, tab);
        ASSERT_TRUE(wait_until([&] { return TabShown(*window) == index; }, kWait));
        ASSERT_TRUE(Window("Pellam Settings", window));
    }

    // Closes the settings window and waits until it is gone, its settings
    // written.
    void CloseSettings(const WindowInfo& window)
    {
        ASSERT_EQ(fControl.Close(window), Y_OK);
        ASSERT_TRUE(Gone(window));
    }

    // The downloads folder with a package, a damaged package and a text
    // file, all with one date (the list shows it).
    void FillDownloads()
    {
        Pellamctl("set download/path /boot/home/fetched");
        std::string folder = system_path("/boot/home/fetched");
        fs::create_directories(folder);
        MakePackage("Previewed", "version: 2.1\n", folder + "/Previewed.pkg");
        std::string damaged = read_file(folder + "/Previewed.pkg").substr(0, 40);
        std::ofstream(folder + "/broken.pkg", std::ios::binary) << damaged;
        std::ofstream(folder + "/notes.txt") << "not a package\n";
        for (const char* name : {"/Previewed.pkg", "/broken.pkg", "/notes.txt", ""}) {
            struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            utimensat(AT_FDCWD, (folder + name).c_str(), times, 0);
        }
    }

    // The main window's "Install" panel.
    bool OpenInstallPanel(WindowInfo* panel) { return OpenFromMain(3, "Open", panel); }

    // Types a name's start into the panel's list, which selects the entry.
    void SelectInPanel(const WindowInfo& panel, const char* start)
    {
        ASSERT_EQ(fControl.Activate(panel), Y_OK);
        // Typing selects by the name's start; a pause ends the typed run.
        snooze(1200000);
        ASSERT_EQ(fControl.Type(start), Y_OK);
        fControl.Sync(panel);
    }

    int fPackages = 0;

    using PackageRecords = std::string;
    // pellamctl's list of records: "name version file" lines.
    PackageRecords Records()
    {
        return run_command(bin_path("pellamctl") + " records 2>&1");
    }

    Services fServices;
    DisplayControl fControl;
    peers::StoreServer fStore;
    std::string fFiles;
    team_id fTeam = -1;
};

// A throttled download from the store: its row shows the progress and the
// time left, then "Completed", and the file is the server's; a package
// downloaded after it opens its install window from "Install".
TEST_F(PellamWindowsTest, ADownloadShowsItsProgressAndInstalls)
{
    std::string blob = RandomBytes(300000, 7);
    std::ofstream(fFiles + "/blob.bin", std::ios::binary) << blob;
    std::string folder = root_path() + "/pkg-src";
    fs::create_directories(folder + "/tree/Fetched");
    std::ofstream(folder + "/tree/Fetched/readme.txt") << "fetched\n";
    std::ofstream(folder + "/manifest") << "folder: tree\nname: Fetched\nversion: 1.0\n"
        "developer: Glenvar\ngroup: Base|Everything.|\n";
    int status = -1;
    std::string made = run_command(bin_path("pkgmaker") + " --manifest '" + folder + "/manifest' '"
        + fFiles + "/Fetched.pkg'", &status);
    ASSERT_EQ(status, 0) << made;
    StartStore({"--rate", "60000"});
    Pellamctl("set download/path /boot/home/fetched");

    Start({Descriptor({"blob.bin", "Fetched.pkg"})});
    WindowInfo window;
    ASSERT_TRUE(Window("Download Manager", &window));
    EXPECT_TRUE(TextHolds(window, "listview", "blob.bin  Downloading...  ETA:"));
    EXPECT_NE(Text(window, "listview").find("Fetched.pkg  Queued"), std::string::npos);
    EXPECT_TRUE(TextHolds(window, "listview", "blob.bin  Completed"));
    EXPECT_TRUE(TextHolds(window, "listview", "Fetched.pkg  Completed"));
    EXPECT_EQ(read_file(system_path("/boot/home/fetched/blob.bin")), blob);

    // The last row added is selected: a completed one enables Install.
    EXPECT_TRUE(wait_until([&] { return Enabled(window, "install"); }, kWait));
    EXPECT_TRUE(Enabled(window, "cancel"));
    EXPECT_FALSE(Enabled(window, "defer"));
    EXPECT_FALSE(Enabled(window, "activate"));
    click_view(fControl, window, "install");
    WindowInfo install;
    ASSERT_TRUE(Window("Fetched", &install));

    // Closed and opened again from the main window, the download window
    // starts empty: the manager has let its finished downloads go.
    ASSERT_EQ(fControl.Close(window), Y_OK);
    ASSERT_EQ(fControl.Close(install), Y_OK);
    MainButton(2);
    ASSERT_TRUE(Window("Download Manager", &window));
    EXPECT_EQ(Text(window, "listview"), "");
    Quit();
}

// The manager's "Update..." asks the store about the selected package;
// the version found shows in its panel, whose "Download" fetches the free
// update through the download window, from which it installs.
TEST_F(PellamWindowsTest, AnUpdateFoundFromTheManagerDownloadsAndInstalls)
{
    InstallPackage("Updatable", "version: 1.0\npid: PU\nvid: VU\nflags: 4\ntrailer: sid: SU\n");
    MakePackage("Updatable", "version: 2.0\npid: PU\nvid: VU2\nflags: 4\n", fFiles + "/Updatable2.pkg");
    StartStore();
    Pellamctl("set download/path /boot/home/fetched");
    std::ofstream(fFiles + "/catalog.json") << R"({"update": {"PU": {"status": 0, "upservice": 1,
        "versions": [{"versionid": "42", "upgradeprice": "0", "language": "English",
                      "platform": "x86"}]}},
        "get_update": {"42": {"url": "http://)" << fStore.Url() << R"(/Updatable2.pkg", "free": "1"}}})";

    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    ASSERT_TRUE(TextHolds(manager, "curvers", "1.0"));
    EXPECT_TRUE(TextHolds(manager, "updates", "None available..."));
    click_view(fControl, manager, "updtbtn");
    // The record comes back with the version found, and the panel shows it.
    // A free version: an em dash for its price.
    EXPECT_TRUE(TextHolds(manager, "updates", "\xe2\x80\x94")) << Text(manager, "updates");
    EXPECT_TRUE(wait_until([&] {
        std::vector<std::string> requests = fStore.Requests();
        return !requests.empty() && requests[0].find("POST /services/update_response.asp") == 0
            && requests[0].find("pid=PU") != std::string::npos;
    }, kWait));

    ClickFirst(manager, "btn");
    WindowInfo downloads;
    ASSERT_TRUE(Window("Download Manager", &downloads));
    ASSERT_TRUE(TextHolds(downloads, "listview", "Updatable2.pkg  Completed"))
        << Text(downloads, "listview") << "\n" << read_file(fStore.LogPath());
    std::vector<std::string> requests = fStore.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[1].find("POST /services/get_update.asp"), 0u) << requests[1];
    EXPECT_NE(requests[1].find("vid=42"), std::string::npos) << requests[1];
    EXPECT_NE(requests[1].find("pid=PU"), std::string::npos) << requests[1];
    EXPECT_TRUE(wait_until([&] { return Enabled(downloads, "install"); }, kWait));
    click_view(fControl, downloads, "install");
    WindowInfo install;
    ASSERT_TRUE(Window("Updatable", &install));
    ClickFirst(install, "installbutton");
    WindowInfo preview;
    ASSERT_TRUE(Window("Preview Install", &preview));
    ClickFirst(preview, "continuebtn");
    // The new version's files replace the old ones.
    ASSERT_TRUE(answer_alert(fControl, "already exists in", "Replace Existing", kWait));
    ASSERT_TRUE(answer_alert(fControl, "already exists in", "Continue Install", kWait));
    EXPECT_TRUE(answer_alert(fControl, "Installation is finished.", "Close", kWait));
    EXPECT_TRUE(wait_until([&] {
        PackageRecords records = Records();
        return records.find("Updatable 2.0") != std::string::npos;
    }, kWait));
    Quit();
}

// Cancel while the store holds the get-update question closes its dialog
// with nothing downloaded; the manager goes on working: a second
// "Update..." reaches the store, and the version's button then fetches the
// file.
TEST_F(PellamWindowsTest, AGetUpdateCanceledLeavesTheManagerWorking)
{
    InstallPackage("Held", "version: 1.0\npid: PH\nvid: VH\nflags: 4\ntrailer: sid: SH\n");
    std::ofstream(fFiles + "/Held2.pkg") << "the held version";
    StartStore();
    Pellamctl("set download/path /boot/home/fetched");
    const std::string catalog = R"("update": {"PH": {"status": 0, "upservice": 1,
        "versions": [{"versionid": "43", "upgradeprice": "0", "language": "English"}]}},
        "get_update": {"43": {"url": "http://)" + fStore.Url() + R"(/Held2.pkg", "free": "1"}})";
    std::ofstream(fFiles + "/catalog.json") << "{" << catalog
        << R"(, "hold": ["/services/get_update.asp"]})";

    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    ASSERT_TRUE(TextHolds(manager, "curvers", "1.0"));
    click_view(fControl, manager, "updtbtn");
    ASSERT_TRUE(TextHolds(manager, "updates", "\xe2\x80\x94")) << Text(manager, "updates");
    ClickFirst(manager, "btn");
    WindowInfo status;
    ASSERT_TRUE(StatusDialogShown(&status));
    ASSERT_TRUE(wait_until([&] {
        std::vector<std::string> requests = fStore.Requests();
        return requests.size() >= 2 && requests[1].find("POST /services/get_update.asp") == 0;
    }, kWait));
    click_view(fControl, status, "cancel");
    EXPECT_TRUE(Gone(status));
    std::ofstream(fFiles + "/catalog.json") << "{" << catalog << "}";

    // A second check goes out and is answered.
    size_t asked = fStore.Requests().size();
    click_view(fControl, manager, "updtbtn");
    EXPECT_TRUE(wait_until([&] {
        std::vector<std::string> requests = fStore.Requests();
        return std::any_of(requests.begin() + std::min(asked, requests.size()), requests.end(),
            [](const std::string& r) { return r.find("POST /services/update_response.asp") == 0; });
    }, kWait)) << read_file(fStore.LogPath());
    EXPECT_TRUE(TextHolds(manager, "updates", "\xe2\x80\x94"));
    // No download was started by the canceled question.
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& w : windows)
        EXPECT_FALSE(w.team == fTeam && w.title == "Download Manager" && !w.hidden);
    EXPECT_FALSE(fs::exists(system_path("/boot/home/fetched/Held2.pkg")));

    ClickFirst(manager, "btn");
    WindowInfo downloads;
    ASSERT_TRUE(Window("Download Manager", &downloads));
    EXPECT_TRUE(TextHolds(downloads, "listview", "Held2.pkg  Completed"));
    ASSERT_EQ(fControl.Close(downloads), Y_OK);
    Quit();
}

// The install panel opens in the downloads folder, below its list the
// selected package's name, version and developer; "Display:" chooses
// between package files and every file. Its frame stays that of the panel
// it grew from: the next run's panel is as large, not larger.
// The column header scrolls sideways with the rows: after the right arrow
// key both show what was 32 pixels to their right.
TEST_F(PellamWindowsTest, TheHeaderScrollsSidewaysWithTheRows)
{
    InstallPackage("Sideways", "version: 1.0\n");
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    // "Display Log..." whole although the layout's buttons are 74 pixels
    // wide, too narrow for it in this system's font.
    EXPECT_TRUE(labels_fit(fControl, manager));
    ViewInfo header, list;
    ASSERT_TRUE(find_view(fControl, manager, "collabel", &header));
    ASSERT_TRUE(find_view(fControl, manager, "listing", &list));
    std::unique_ptr<YBitmap> before =
        content_bitmap(settled_screenshot(fControl, manager.id, kWait), manager);
    ASSERT_NE(before, nullptr);
    constexpr uint32 kRightArrowKey = 0x63;
    ASSERT_EQ(fControl.Key(kRightArrowKey, true), Y_OK);
    ASSERT_EQ(fControl.Key(kRightArrowKey, false), Y_OK);
    const int32 step = 32;
    auto moved = [&](const YBitmap& after, const ViewInfo& view) {
        int32 left = (int32)view.frame.left, width = (int32)view.frame.Width() + 1 - step;
        for (int32 y = (int32)view.frame.top; y <= (int32)view.frame.bottom; y++) {
            if (memcmp(after.RowAt(y) + left * 4, before->RowAt(y) + (left + step) * 4,
                    (size_t)width * 4) != 0)
                return false;
        }
        return true;
    };
    bool rows = false, titles = false;
    EXPECT_TRUE(wait_until([&] {
        std::unique_ptr<YBitmap> after =
            content_bitmap(settled_screenshot(fControl, manager.id, kWait), manager);
        rows = after != nullptr && moved(*after, list);
        titles = after != nullptr && moved(*after, header);
        return rows && titles;
    }, kWait));
    EXPECT_TRUE(rows);
    EXPECT_TRUE(titles);
}

// A later start finds Pellam running and hands it its command line: the
// running Pellam opens the package, a relative path taken from the folder
// that start was made in.
TEST_F(PellamWindowsTest, ALaterStartOpensItsPackageInTheRunningPellam)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    Start();
    WindowInfo main;
    ASSERT_TRUE(Window("Pellam 1.5", &main));
    const std::string folder = root_path() + "/packages";
    fs::create_directories(folder);
    MakePackage("Later", "version: 1.0\n", folder + "/Later.pkg");
    int status = -1;
    run_command("cd '" + folder + "' && " + bin_path("Pellam") + " Later.pkg", &status);
    EXPECT_EQ(status, 0);
    WindowInfo install;
    EXPECT_TRUE(Window("Later", &install));
}

TEST_F(PellamWindowsTest, TheInstallPanelPreviewsTheSelectedPackage)
{
    FillDownloads();
    Start();
    WindowInfo panel;
    ASSERT_TRUE(OpenInstallPanel(&panel));
    EXPECT_EQ(Text(panel, "hint"), "Please open the package file you wish to install...");
    ViewInfo types;
    ASSERT_TRUE(find_view(fControl, panel, "types", &types));
    EXPECT_EQ(types.label, "Display:");
    EXPECT_EQ(types.text, "Package files");
    // Below the list and the buttons: the preview's 50 pixels.
    ViewInfo preview, cancel;
    ASSERT_TRUE(find_view(fControl, panel, "preview", &preview));
    ASSERT_TRUE(find_view(fControl, panel, "cancel", &cancel));
    EXPECT_EQ(preview.frame.Height(), 49);
    EXPECT_EQ(preview.frame.bottom, panel.frame.Height());
    EXPECT_LT(cancel.frame.bottom, preview.frame.top);
    EXPECT_EQ(types.frame.left, 14);
    EXPECT_EQ(Text(panel, "pkg"), "");

    SelectInPanel(panel, "Prev");
    EXPECT_TRUE(TextHolds(panel, "pkg", "Previewed")) << Text(panel, "pkg");
    EXPECT_EQ(Text(panel, "vers"), "2.1");
    EXPECT_EQ(Text(panel, "dev"), "Glenvar");
    // A package cut short shows as one, but is no package.
    SelectInPanel(panel, "bro");
    EXPECT_TRUE(TextHolds(panel, "pkg", "Invalid package...")) << Text(panel, "pkg");
    EXPECT_EQ(Text(panel, "vers"), "");
    // The text file is not listed until every file is.
    SelectInPanel(panel, "Prev");
    ASSERT_TRUE(TextHolds(panel, "pkg", "Previewed"));
    SelectInPanel(panel, "not");
    snooze(500000);
    EXPECT_EQ(Text(panel, "pkg"), "Previewed");
    Choose(panel, "types", "types", "All files");
    EXPECT_TRUE(wait_until([&] { return Text(panel, "types") == "All files"; }, kWait));
    SelectInPanel(panel, "not");
    EXPECT_TRUE(TextHolds(panel, "pkg", "Invalid package...")) << Text(panel, "pkg");

    // Chosen, the package opens its install window.
    SelectInPanel(panel, "Prev");
    ASSERT_TRUE(TextHolds(panel, "pkg", "Previewed"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    WindowInfo install;
    ASSERT_TRUE(Window("Previewed", &install));
    EXPECT_TRUE(Gone(panel) || wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.id == panel.id && !w.hidden; });
    }, kWait));
    ASSERT_EQ(fControl.Close(install), Y_OK);
    float height = panel.frame.Height();
    Quit();

    Start();
    ASSERT_TRUE(OpenInstallPanel(&panel));
    EXPECT_EQ(panel.frame.Height(), height);
    // Opened again, in the downloads folder once more, showing packages.
    EXPECT_EQ(Text(panel, "types"), "Package files");
    ASSERT_EQ(fControl.Close(panel), Y_OK);
    Quit();
}

// The transceiver's check finds a new version; "Yes" in its notice brings
// the running Pellam the report, which it shows page by page.
TEST_F(PellamWindowsTest, TheNoticesYesOpensTheReportInPellam)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    // The system knows where Pellam is, as once it has been installed.
    entry_ref pellam;
    ASSERT_EQ(get_ref_for_path(bin_path("Pellam").c_str(), &pellam), Y_OK);
    YMimeType signature("application/x-gvar-Pellam");
    if (!signature.IsInstalled())
        ASSERT_EQ(signature.Install(), Y_OK);
    ASSERT_EQ(signature.SetAppHint(&pellam), Y_OK);
    InstallPackage("Noticed", "version: 1.0\npid: PN\nvid: VN\nflags: 4\ntrailer: sid: SN\n");
    InstallPackage("Seen", "version: 3.0\npid: PS\nvid: VS\nflags: 4\ntrailer: sid: SS\n");
    StartStore();
    std::ofstream(fFiles + "/catalog.json") << R"({"update": {
        "PN": {"status": 0, "upservice": 1, "versions": [{"versionid": "51", "upgradeprice": "0",
            "language": "English"}]},
        "PS": {"status": 0, "upservice": 1, "versions": [{"versionid": "52", "upgradeprice": "9",
            "language": "English"}, {"versionid": "53", "upgradeprice": "0", "language": "German"}]}}})";
    Pellamctl("set comm/checkfreq 0");
    {
        // The last check an hour ago less four seconds: one is due soon.
        installer::SettingsFile settings(false);
        YMessage record;
        record.AddInt32("lastconnect", (int32)time(nullptr) - 3600 + 4);
        ASSERT_EQ(settings.WriteMessage('Tran', 0, record), Y_OK);
    }
    Start();
    WindowInfo main;
    ASSERT_TRUE(Window("Pellam 1.5", &main));
    ASSERT_TRUE(wait_until([] { return yeb_roster->IsRunning("application/x-gvar-Pellam"); }, kWait));
    team_id transceiver = start_team(bin_path("PellamTransceiver"), {"--pulse-rate", "500000"});
    ASSERT_GE(transceiver, 0);
    WindowInfo notice;
    bool shown = wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == "Update Notice" && !w.hidden && w.team == transceiver) {
                notice = w;
                return fControl.Sync(w) == Y_OK;
            }
        return false;
    }, 120000000);
    if (shown) {
        click_view(fControl, notice, "now");
        EXPECT_TRUE(Gone(notice));
    }
    stop_team(transceiver);
    wait_team(transceiver, kWait, nullptr);
    ASSERT_TRUE(shown) << read_file(fStore.LogPath());

    WindowInfo report;
    ASSERT_TRUE(Window("Software Updates Report", &report)) << [&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        std::string titles;
        for (const WindowInfo& w : windows)
            titles += "[" + w.title + " " + std::to_string(w.team) + " " + AllText(w) + "]";
        return titles + " pellam " + std::to_string(fTeam);
    }();
    EXPECT_TRUE(TextHolds(report, "count", "1 of 2 packages"));
    std::string first = AllText(report);
    EXPECT_TRUE(Enabled(report, "next"));
    EXPECT_FALSE(Enabled(report, "prev"));
    click_view(fControl, report, "next");
    EXPECT_TRUE(TextHolds(report, "count", "2 of 2 packages"));
    EXPECT_FALSE(Enabled(report, "next"));
    EXPECT_TRUE(Enabled(report, "prev"));
    std::string second = AllText(report);
    // One page each, in either order: Noticed's one version, Seen's two.
    std::string noticed = first.find("Noticed 1.0:") != std::string::npos ? first : second;
    std::string seen = first.find("Noticed 1.0:") != std::string::npos ? second : first;
    EXPECT_NE(noticed.find("Pellam found the following new software updates to Noticed 1.0:"),
        std::string::npos) << noticed;
    EXPECT_NE(seen.find("Pellam found the following new software updates to Seen 3.0:"), std::string::npos)
        << seen;
    EXPECT_NE(Text(report, "updates").find(seen == second ? "$9.00 (US)" : "English"), std::string::npos)
        << Text(report, "updates");
    ASSERT_EQ(fControl.Close(report), Y_OK);
    Quit();
}

// The settings window: changes go into the settings at once and reach the
// file when the window closes; a port that is no port is refused; the tab
// shown last opens again.
TEST_F(PellamWindowsTest, SettingsAreSavedAndReloaded)
{
    Start();
    WindowInfo window;
    ASSERT_TRUE(OpenFromMain(4, "Pellam Settings", &window));
    EXPECT_EQ(Text(window, "tabview"), "Download\nCommunication\nInstall\nRegister\nUpdate\nLogging");
    EXPECT_EQ(TabShown(window), "0");
    EXPECT_TRUE(labels_fit(fControl, window));
    float downloadHeight = window.frame.Height();
    // The downloads folder as the system names it, not as the host does.
    EXPECT_EQ(Text(window, "dlpath"), find_directory_system_path(Y_COMMON_DIRECTORY) + "/Downloads");
    EXPECT_EQ(Text(window, "dlpath").rfind("/boot/", 0), 0u) << Text(window, "dlpath");

    // The downloads folder chosen: one folder selected is opened, the one
    // shown then chosen, and kept as the system names it.
    fs::create_directories(system_path("/boot/home/chosen/inner"));
    click_view(fControl, window, "selfolder");
    WindowInfo chooser;
    ASSERT_TRUE(Window("Select folder for downloads", &chooser));
    ViewInfo choose;
    ASSERT_TRUE(find_view(fControl, chooser, "default", &choose));
    EXPECT_EQ(choose.label, "Select");
    // The panel's list has the focus once the panel is active: the name
    // typed selects the folder.
    ASSERT_EQ(fControl.Activate(chooser), Y_OK);
    ASSERT_EQ(fControl.Type("chos"), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        fControl.Sync(chooser);
        return find_view(fControl, chooser, "default", &choose) && choose.label == "Open";
    }, kWait)) << choose.label;
    // Entered: nothing is selected there, the shown folder is chosen.
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        fControl.Sync(chooser);
        return find_view(fControl, chooser, "default", &choose) && choose.label == "Select";
    }, kWait)) << choose.label;
    click_view(fControl, chooser, "default");
    EXPECT_TRUE(wait_until([&] { return Text(window, "dlpath") == "/boot/home/chosen"; }, kWait))
        << Text(window, "dlpath");

    ClickTab(window, "Update");
    ASSERT_TRUE(wait_until([&] { return TabShown(window) == "4"; }, kWait));
    Choose(window, "checktimes", "time", "Daily");
    EXPECT_TRUE(wait_until([&] {
        fControl.Sync(window);
        ViewInfo day, hour;
        return find_view(fControl, window, "checkday", &day) && day.hidden
            && find_view(fControl, window, "checkhour", &hour) && !hour.hidden;
    }, kWait));

    ClickTab(window, "Communication");
    ASSERT_TRUE(wait_until([&] { return TabShown(window) == "1"; }, kWait));
    ASSERT_TRUE(Window("Pellam Settings", &window));
    EXPECT_NE(window.frame.Height(), downloadHeight);
    TypeInto(window, "proxy", "proxy.example");
    EXPECT_EQ(Text(window, "proxy"), "proxy.example");
    // Refused: the field goes back to the port it had.
    TypeInto(window, "proxyport", "70000", false);
    EXPECT_TRUE(answer_alert(fControl, "The proxy port must be a number", "OK", kWait));
    EXPECT_TRUE(wait_until([&] { return Text(window, "proxyport") == "8080"; }, kWait));
    // Typed once the alert has gone and the window is in front again.
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        bool alert = false, active = false;
        for (const WindowInfo& w : windows) {
            alert = alert || (w.team == fTeam && w.title.empty() && !w.hidden);
            active = active || (w.id == window.id && w.active);
        }
        if (!active)
            fControl.Activate(window);
        return !alert && active;
    }, kWait));
    TypeInto(window, "proxyport", "3128");

    ASSERT_EQ(fControl.Close(window), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        YMessage saved = SavedSettings();
        int32 frequency = -1, port = -1;
        int16 panel = -1;
        const char* proxy = "";
        saved.FindInt32("comm/checkfreq", &frequency);
        saved.FindInt32("comm/proxyport", &port);
        saved.FindInt16("general/prefpanel", &panel);
        saved.FindString("comm/proxy", &proxy);
        return frequency == 1 && port == 3128 && panel == 1 && std::string(proxy) == "proxy.example";
    }, kWait)) << [&] {
        YMessage saved = SavedSettings();
        int32 frequency = -1, port = -1;
        int16 panel = -1;
        saved.FindInt32("comm/checkfreq", &frequency);
        saved.FindInt32("comm/proxyport", &port);
        saved.FindInt16("general/prefpanel", &panel);
        return std::to_string(frequency) + " " + std::to_string(port) + " " + std::to_string(panel);
    }();
    // Opened again once the closed one is gone.
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.id == window.id; });
    }, kWait));

    ASSERT_TRUE(OpenFromMain(4, "Pellam Settings", &window));
    EXPECT_EQ(TabShown(window), "1");
    EXPECT_EQ(Text(window, "proxyport"), "3128");
    EXPECT_EQ(Text(window, "proxy"), "proxy.example");
    ClickTab(window, "Update");
    ASSERT_TRUE(wait_until([&] { return TabShown(window) == "4"; }, kWait));
    EXPECT_EQ(Text(window, "checktimes"), "Daily");

    // "Other..." asks for a server; the answer replaces the first item and
    // the setting.
    Choose(window, "checkservers", "servers", "Other...");
    WindowInfo dialog;
    ASSERT_TRUE(Window("dialog", &dialog));
    // (Tab would leave the field, which accepts the text as Enter does.)
    // "OK" is disabled while the text is empty, enabled again by a key.
    EXPECT_TRUE(Enabled(dialog, "ok"));
    ASSERT_EQ(fControl.PressKey(0x3c /* A */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x1e /* Backspace */), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Text(dialog, "Text").empty() && !Enabled(dialog, "ok"); }, kWait))
        << Text(dialog, "Text");
    ASSERT_EQ(fControl.Type("store.example:8123"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Enabled(dialog, "ok"); }, kWait));
    click_view(fControl, dialog, "ok");
    EXPECT_TRUE(wait_until([&] { return Text(window, "checkservers") == "store.example:8123"; }, kWait))
        << Text(window, "checkservers");
    ASSERT_EQ(fControl.Close(window), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        const char* server = "";
        YMessage saved = SavedSettings();
        saved.FindString("comm/servername", &server);
        return std::string(server) == "store.example:8123";
    }, kWait));
    Quit();
}

// The Communication panel reaches the transceiver the roster runs: its
// status line follows it, "Start" launches it, "Stop" asks first and "No"
// leaves it running, "Yes" ends it.
TEST_F(PellamWindowsTest, TheTransceiverStartsAndStopsFromTheSettings)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    InstallTransceiver(Version::kAttributes);

    Start();
    WindowInfo window;
    OpenSettingsOn("Communication", "1", &window);
    EXPECT_TRUE(TextHolds(window, "listenerstat", "Pellam Transciever is currently: Not Running"))
        << Text(window, "listenerstat");
    ASSERT_FALSE(yeb_roster->IsRunning("application/x-gvar-PwList"));

    click_view(fControl, window, "restart");
    team_id transceiver = -1;
    ASSERT_TRUE(wait_until([&] {
        transceiver = yeb_roster->TeamFor("application/x-gvar-PwList");
        return transceiver >= 0;
    }, kWait));
    EXPECT_TRUE(TextHolds(window, "listenerstat", "Pellam Transciever is currently: Running"))
        << Text(window, "listenerstat");
    // A second "Start" launches no second one.
    click_view(fControl, window, "restart");
    fControl.Sync(window);
    EXPECT_EQ(yeb_roster->TeamFor("application/x-gvar-PwList"), transceiver);

    const char* question = "Pellam Transceiver must be running to to perform scheduled update checking. "
                           "Are you sure you want to stop it?";
    click_view(fControl, window, "stopbtn");
    ASSERT_TRUE(answer_alert(fControl, question, "No", kWait));
    // Still there a while after "No", and shown so.
    EXPECT_EQ(wait_team(transceiver, 1500000, nullptr), Y_TIMED_OUT);
    EXPECT_EQ(yeb_roster->TeamFor("application/x-gvar-PwList"), transceiver);
    EXPECT_NE(Text(window, "listenerstat").find("Running"), std::string::npos);
    EXPECT_EQ(Text(window, "listenerstat").find("Not Running"), std::string::npos);

    ASSERT_TRUE(Window("Pellam Settings", &window));
    click_view(fControl, window, "stopbtn");
    ASSERT_TRUE(answer_alert(fControl, question, "Yes", kWait));
    status_t exit = -1;
    EXPECT_EQ(wait_team(transceiver, kWait, &exit), Y_OK);
    if (exit == -1) {
        stop_team(transceiver);
        wait_team(transceiver, kWait, nullptr);
    }
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(wait_until([] { return !yeb_roster->IsRunning("application/x-gvar-PwList"); }, kWait));
    EXPECT_TRUE(TextHolds(window, "listenerstat", "Pellam Transciever is currently: Not Running"))
        << Text(window, "listenerstat");

    // Started again from a settings window opened anew.
    CloseSettings(window);
    OpenSettingsOn("Communication", "1", &window);
    EXPECT_TRUE(TextHolds(window, "listenerstat", "Not Running")) << Text(window, "listenerstat");
    click_view(fControl, window, "restart");
    ASSERT_TRUE(wait_until([&] {
        transceiver = yeb_roster->TeamFor("application/x-gvar-PwList");
        return transceiver >= 0;
    }, kWait));
    EXPECT_TRUE(TextHolds(window, "listenerstat", "currently: Running")) << Text(window, "listenerstat");
    // "Stop" with Control held, the key read before the question: "Yes"
    // kills the transceiver rather than asking it to quit.
    ASSERT_EQ(fControl.HoldModifiers(Y_CONTROL_KEY, true), Y_OK);
    click_view(fControl, window, "stopbtn");
    bool asked = wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::any_of(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.team == fTeam && w.title.empty() && !w.hidden; });
    }, kWait);
    ASSERT_EQ(fControl.HoldModifiers(Y_CONTROL_KEY, false), Y_OK);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(answer_alert(fControl, question, "Yes", kWait));
    exit = 0;
    EXPECT_EQ(wait_team(transceiver, kWait, &exit), Y_OK);
    EXPECT_NE(exit, 0);
    EXPECT_TRUE(TextHolds(window, "listenerstat", "Not Running")) << Text(window, "listenerstat");
    CloseSettings(window);
    Quit();
}

// A transceiver older than 1.2 (1.1.0): "Start" launches it and says it
// is too old; the panel shows it running.
TEST_F(PellamWindowsTest, AnOldTransceiverIsStartedAndReportedTooOld)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    InstallTransceiver(Version::kOld);

    Start();
    WindowInfo window;
    OpenSettingsOn("Communication", "1", &window);
    click_view(fControl, window, "restart");
    EXPECT_TRUE(answer_alert(fControl,
        "The version of Pellam Transceiver found is too old. Please be sure you have installed at least "
        "version 1.2.", "OK", kWait));
    QuitTransceiver(RunningTransceiver(window), window);
    CloseSettings(window);
    Quit();
}

// The transceiver as built, its version (1.5.0) only in its resources:
// "Start" launches it and finds it recent enough, so no alert comes up.
TEST_F(PellamWindowsTest, ATransceiverVersionedInItsResourcesIsNotTooOld)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    InstallTransceiver(Version::kResources);

    Start();
    WindowInfo window;
    OpenSettingsOn("Communication", "1", &window);
    click_view(fControl, window, "restart");
    team_id transceiver = RunningTransceiver(window);
    // The version is checked while the click is handled, so once the
    // settings window has caught up an alert would be on screen.
    ASSERT_TRUE(Window("Pellam Settings", &window));
    EXPECT_EQ(fControl.Sync(window, kWait), Y_OK);
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    EXPECT_FALSE(std::any_of(windows.begin(), windows.end(),
        [&](const WindowInfo& w) { return w.team == fTeam && w.title.empty() && !w.hidden; }));
    QuitTransceiver(transceiver, window);
    CloseSettings(window);
    Quit();
}

// The Logging panel's boxes: a box turned off clears its kind's bit in the
// saved settings, and the log viewer then leaves out that kind's entries,
// showing the others; turned on again, they show again.
TEST_F(PellamWindowsTest, TheLoggingTabChoosesTheKindsTheLogShows)
{
    installer::LogFile log;
    fs::create_directories(fs::path(log.Path()).parent_path());
    const struct {
        installer::LogKind kind;
        const char* package;
        const char* headline;
        const char* box;
    } entries[] = {
        {installer::kLogRegistered, "Alpha", "Registered package Alpha.", "Registrations"},
        {installer::kLogDownloaded, "Beta", "Finished downloading Beta.",
            "Downloads (Full or updates/upgrades)"},
        {installer::kLogInstalled, "Gamma", "Installed package Gamma.", "Installations (New packages)"},
        {installer::kLogSearchFinished, "", "The Pellam Transceiver finished searching for updates.",
            "Trolling for updates"},
    };
    for (const auto& entry : entries) {
        YMessage message(entry.kind);
        if (*entry.package)
            message.AddString("pkgname", entry.package);
        ASSERT_EQ(log.AddEntry(&message), 0);
    }
    // Shown in a log window opened from the manager, as the settings hold.
    auto logRows = [&] {
        WindowInfo manager;
        MainButton(1);
        EXPECT_TRUE(Window("Software Manager", &manager));
        click_view(fControl, manager, "logbtn");
        WindowInfo viewer;
        EXPECT_TRUE(Window("Pellam Log", &viewer));
        // The list is filled when it is attached: once it shows a row, or
        // after a sync when nothing is shown.
        wait_until([&] { return !Text(viewer, "listview").empty(); }, 5000000);
        std::string rows = Text(viewer, "listview");
        EXPECT_EQ(fControl.Close(viewer), Y_OK);
        EXPECT_TRUE(Gone(viewer));
        EXPECT_EQ(fControl.Close(manager), Y_OK);
        EXPECT_TRUE(Gone(manager));
        return rows;
    };

    Start();
    std::string all = logRows();
    for (const auto& entry : entries)
        EXPECT_NE(all.find(entry.headline), std::string::npos) << entry.headline << " in " << all;

    // Each box off in turn: only its kind leaves the log.
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.box);
        WindowInfo window;
        OpenSettingsOn("Logging", "5", &window);
        ViewInfo box;
        ASSERT_TRUE(Labeled(window, entry.box, &box));
        EXPECT_EQ(box.value, "1");
        ClickLabeled(window, entry.box);
        ASSERT_TRUE(wait_until([&] { return Labeled(window, entry.box, &box) && box.value == "0"; }, kWait));
        CloseSettings(window);
        int32 bit = installer::LogFile::KindBit(entry.kind);
        ASSERT_TRUE(wait_until([&] {
            int32 flags = 0;
            return SavedSettings().FindInt32("logging/flags", &flags) == Y_OK && flags == ~bit;
        }, kWait));
        std::string rows = logRows();
        for (const auto& other : entries)
            EXPECT_EQ(rows.find(other.headline) == std::string::npos, &other == &entry)
                << other.headline << " in " << rows;

        // On again: the box shows the saved state and the kind is back.
        OpenSettingsOn("Logging", "5", &window);
        ASSERT_TRUE(Labeled(window, entry.box, &box));
        EXPECT_EQ(box.value, "0");
        ClickLabeled(window, entry.box);
        ASSERT_TRUE(wait_until([&] { return Labeled(window, entry.box, &box) && box.value == "1"; }, kWait));
        CloseSettings(window);
        ASSERT_TRUE(wait_until([&] {
            int32 flags = 0;
            return SavedSettings().FindInt32("logging/flags", &flags) == Y_OK && flags == -1;
        }, kWait));
    }
    std::string again = logRows();
    for (const auto& entry : entries)
        EXPECT_NE(again.find(entry.headline), std::string::npos) << entry.headline << " in " << again;
    Quit();
}

// First launch: the setup window; "Setup Now" with the boot launch and the
// registration left off writes Pellam's record, the links and the mark,
// and the next start shows no setup.
TEST_F(PellamWindowsTest, FirstLaunchSetupWritesItsRecordAndLinks)
{
    Pellamctl("set firstlaunch/done false");
    Start();
    WindowInfo setup;
    ASSERT_TRUE(Window("Pellam Setup", &setup));
    for (const char* box : {"move", "desktop", "menu", "troll", "register"}) {
        ViewInfo view;
        ASSERT_TRUE(find_view(fControl, setup, box, &view)) << box;
        EXPECT_EQ(view.value, "1") << box;
    }
    click_view(fControl, setup, "troll");
    click_view(fControl, setup, "register");
    EXPECT_TRUE(wait_until([&] {
        ViewInfo view;
        return find_view(fControl, setup, "register", &view) && view.value == "0";
    }, kWait));
    click_view(fControl, setup, "now");
    EXPECT_TRUE(wait_until([&] { return Records().find("Pellam 1.5") != std::string::npos; }, kWait))
        << Records();
    EXPECT_TRUE(wait_until([&] {
        bool done = false;
        return SavedSettings().FindBool("firstlaunch/done", &done) == Y_OK && done;
    }, kWait));
    std::string desktop = system_path("/boot/home/Desktop/Pellam");
    EXPECT_TRUE(fs::is_symlink(desktop));
    EXPECT_EQ(fs::read_symlink(desktop).string(), bin_path("Pellam"));
    bool automatic = true;
    SavedSettings().FindBool("comm/listenerauto", &automatic);
    EXPECT_FALSE(automatic);
    // Run from the build tree, the program stays where it is.
    EXPECT_TRUE(fs::exists(bin_path("Pellam")));
    Quit();

    Start();
    WindowInfo main;
    ASSERT_TRUE(Window("Pellam 1.5", &main));
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& w : windows)
        EXPECT_NE(w.title, "Pellam Setup");
    Quit();
}

// The package installed again from a shell while the manager shows it:
// "Reset Services" turns the record's services on in the record as the
// second install left it, never back to what the manager read before.
TEST_F(PellamWindowsTest, ResetServicesKeepsWhatAnInstallFromAShellWroteMeanwhile)
{
    InstallPackage("Twice", "version: 1.0\ndescription: first install\n");
    auto record = [] {
        installer::PackageRoster roster;
        installer::PackageItem item;
        roster.FindPackage(&item, "Twice", "1.0", nullptr);
        return item;
    };
    ASSERT_FALSE(record().record.GetBool("upservice", true));
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    // The package's information shows: the manager holds its record.
    EXPECT_TRUE(wait_until([&] { return AllText(manager).find("Registered:") != std::string::npos; }, kWait))
        << AllText(manager);
    InstallPackage("Twice", "version: 1.0\ndescription: second install\n");
    ASSERT_EQ(record().String("description"), "second install");
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Reset Services"}, &error), Y_OK) << error;
    EXPECT_TRUE(wait_until([&] { return record().record.GetBool("upservice", false); }, kWait));
    installer::PackageItem now = record();
    EXPECT_TRUE(now.record.GetBool("regservice", false));
    EXPECT_EQ(now.String("description"), "second install");
    Quit();
}

// Registration from the manager: the form's fields go to the store with
// the package's identifiers; a refusal of -2 brings the form back, the
// next try registers the package and logs it, and the log viewer shows it.
TEST_F(PellamWindowsTest, ARegistrationReachesTheStoreAndTheLog)
{
    InstallPackage("Registered", "version: 3.0\nvid: RV7\n");
    StartStore();
    std::ofstream(fFiles + "/catalog.json") << R"({"registration": {"RV7": {"status": -2,
        "message": "Please check your address."}}})";
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    ASSERT_TRUE(TextHolds(manager, "curregister", "No"));
    click_view(fControl, manager, "regbtn");
    WindowInfo form;
    ASSERT_TRUE(Window("Register \"Registered\"", &form));
    TypeInto(form, "name", "Ada Lovelace");
    TypeInto(form, "email", "ada@example.org");
    TypeInto(form, "city", "London");
    click_view(fControl, form, "regok");
    ASSERT_TRUE(answer_alert(fControl, "Please check your address.", "OK", kWait));
    // Refused with -2: the form is back, its button now "OK".
    EXPECT_TRUE(wait_until([&] {
        fControl.Sync(form);
        ViewInfo ok;
        return find_view(fControl, form, "regok", &ok) && ok.label == "OK" && !ok.disabled;
    }, kWait));
    std::ofstream(fFiles + "/catalog.json") << R"({"registration": {"RV7": {"status": 0,
        "pid": "P-RV7"}}})";
    click_view(fControl, form, "regok");
    EXPECT_TRUE(TextHolds(manager, "curregister", "Yes"));
    // The window closes by itself once every package is registered.
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::none_of(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.id == form.id; });
    }, kWait));
    std::vector<std::string> requests = fStore.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests) {
        EXPECT_EQ(request.find("POST /services/registration.asp"), 0u) << request;
        for (const char* field : {"name=Ada%20Lovelace", "email=ada@example.org", "city=London",
                 "vid=RV7"})
            EXPECT_NE(request.find(field), std::string::npos) << field << " in " << request;
    }
    // The registration data was saved with the settings (the box is on for
    // a first registration).
    const char* saved = "";
    installer::SettingsFile settings(true);
    settings.registration.FindString("name", &saved);
    EXPECT_STREQ(saved, "Ada Lovelace");

    click_view(fControl, manager, "logbtn");
    WindowInfo log;
    ASSERT_TRUE(Window("Pellam Log", &log));
    EXPECT_TRUE(TextHolds(log, "listview", "Registered package Registered."));
    std::string rows = Text(log, "listview");
    EXPECT_NE(rows.find("Registration Failed"), std::string::npos) << rows;
    EXPECT_NE(rows.find("Registration Successful"), std::string::npos) << rows;
    // The newest row is last and selected.
    ViewInfo list;
    ASSERT_TRUE(find_view(fControl, log, "listview", &list));
    EXPECT_EQ(list.value, std::to_string(std::count(rows.begin(), rows.end(), '\n')));
    ASSERT_EQ(fControl.Close(log), Y_OK);
    Quit();
}

// Cancel while the store holds the registration: the error shows, the form
// closes and the package stays unregistered, also once the store answers.
TEST_F(PellamWindowsTest, ARegistrationCanceledRegistersNothing)
{
    InstallPackage("Unregistered", "version: 3.0\nvid: RV8\n");
    StartStore();
    std::ofstream(fFiles + "/catalog.json") << R"({"hold": ["/services/registration.asp"]})";
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    ASSERT_TRUE(TextHolds(manager, "curregister", "No"));
    click_view(fControl, manager, "regbtn");
    WindowInfo form;
    ASSERT_TRUE(Window("Register \"Unregistered\"", &form));
    TypeInto(form, "name", "Ada Lovelace");
    click_view(fControl, form, "regok");
    ASSERT_TRUE(wait_until([&] { return !fStore.Requests().empty(); }, kWait));
    ASSERT_TRUE(wait_until([&] {
        fControl.Sync(form);
        ViewInfo button;
        return find_view(fControl, form, "regok", &button) && button.label == "Cancel" && !button.disabled;
    }, kWait));
    click_view(fControl, form, "regok");
    EXPECT_TRUE(answer_alert(fControl, "Error posting data", "OK", kWait));
    EXPECT_TRUE(Gone(form));
    std::ofstream(fFiles + "/catalog.json") << "{}";
    // The store's late answer reaches no one: a new question is answered
    // first, and the package is still unregistered.
    click_view(fControl, manager, "regbtn");
    ASSERT_TRUE(Window("Register \"Unregistered\"", &form));
    EXPECT_EQ(Text(manager, "curregister"), "No");
    ASSERT_EQ(fControl.Close(form), Y_OK);
    Quit();
}

// "Backup package info...": the save panel's folder gets a folder of
// copies of every record, typed as records.
TEST_F(PellamWindowsTest, TheRecordsAreBackedUp)
{
    InstallPackage("Saved", "version: 1.0\n");
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Backup package info..."}, &error), Y_OK)
        << error;
    WindowInfo panel;
    ASSERT_TRUE(Window("Backup to...", &panel));
    EXPECT_EQ(Text(panel, "name"), "PellamSettings.bak");
    click_view(fControl, panel, "default");
    EXPECT_TRUE(answer_alert(fControl, "Backup Complete.", "OK", kWait));
    std::string found = run_command("find '" + root_path() + "' -name PellamSettings.bak -type d");
    ASSERT_FALSE(found.empty());
    found.pop_back();
    std::string copy = found + "/Saved1.0.db";
    ASSERT_TRUE(fs::exists(copy)) << run_command("ls -la '" + found + "'");
    std::string original = run_command("find '" + system_path("/boot/home") + "' -name Saved1.0.db"
        " -not -path '*PellamSettings.bak*'");
    ASSERT_FALSE(original.empty());
    original.pop_back();
    EXPECT_EQ(read_file(copy), read_file(original));
    YNode node(copy.c_str());
    YNodeInfo info(&node);
    char type[256] = "";
    info.GetType(type);
    EXPECT_STREQ(type, "application/x-gvar-IPkg");
    // The manager's "Settings..." opens the settings window too.
    click_view(fControl, manager, "settbtn");
    WindowInfo settings;
    EXPECT_TRUE(Window("Pellam Settings", &settings));
    Quit();
}

// "Troll Now..." searches every record; the versions found open the
// updates report, whose "Download" fetches the file through the download
// window. A second search finds nothing new: the report says so.
TEST_F(PellamWindowsTest, ASearchOpensTheReportWhoseButtonDownloads)
{
    InstallPackage("Reported", "version: 1.0\npid: PR\nvid: VR\nflags: 4\ntrailer: sid: SR\n");
    std::ofstream(fFiles + "/Reported2.pkg") << "the second version";
    StartStore();
    Pellamctl("set download/path /boot/home/fetched");
    std::ofstream(fFiles + "/catalog.json") << R"({"update": {"PR": {"status": 0, "upservice": 1,
        "versions": [{"versionid": "77", "upgradeprice": "12.5", "language": "English"}]}},
        "get_update": {"77": {"url": "http://)" << fStore.Url() << R"(/Reported2.pkg", "free": "1"}}})";
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Troll Now..."}, &error), Y_OK) << error;
    WindowInfo report;
    ASSERT_TRUE(Window("Software Updates Report", &report));
    EXPECT_TRUE(TextHolds(report, "count", "1 of 1 package"));
    EXPECT_NE(AllText(report).find("Pellam found the following new software updates to Reported 1.0:"),
        std::string::npos) << AllText(report);
    EXPECT_NE(Text(report, "updates").find("$12.50 (US)"), std::string::npos) << Text(report, "updates");
    EXPECT_FALSE(Enabled(report, "next"));
    EXPECT_FALSE(Enabled(report, "prev"));
    ViewInfo button;
    ASSERT_TRUE(find_view(fControl, report, "btn", &button));
    EXPECT_EQ(button.label, "Purchase");
    ClickFirst(report, "btn");
    WindowInfo downloads;
    ASSERT_TRUE(Window("Download Manager", &downloads));
    EXPECT_TRUE(TextHolds(downloads, "listview", "Reported2.pkg  Completed"));
    EXPECT_EQ(read_file(system_path("/boot/home/fetched/Reported2.pkg")).substr(0, 18),
        "the second version");

    // The report was taken from the settings file: nothing new the second time.
    ASSERT_EQ(fControl.Close(downloads), Y_OK);
    ASSERT_EQ(fControl.Close(report), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Troll Now..."}, &error), Y_OK) << error << [&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        std::string titles;
        for (const WindowInfo& w : windows)
            titles += "[" + w.title + (w.hidden ? " hidden" : "") + "]";
        return titles;
    }();
    EXPECT_TRUE(answer_alert(fControl, "No newly available software updates were found.", "OK", kWait));
    Quit();
}

// The windows' looks at both depths of the screen, as the display server
// shows them.
class PellamWindowGoldens : public PellamWindowsTest, public testing::WithParamInterface<const char*> {
protected:
    std::string ScreenMode() const override { return std::string("1024x768x") + GetParam(); }

    // The window's settled picture against the golden; a picture taken
    // while the window still catches up is taken again until the deadline.
    void Golden(const WindowInfo& window, const std::string& name)
    {
        // Taken in front: the frame shows whether the window is active.
        ASSERT_TRUE(brought_to_front(fControl, window, kWait));
        EXPECT_TRUE(comes_to_golden(fControl, window.id, name + "_" + GetParam(), kWait));
    }
};

// The status dialog while the server holds the question, the settings
// window on its logging tab, and the updates report.
TEST_P(PellamWindowGoldens, StatusSettingsAndReport)
{
    InstallPackage("Reported", "version: 1.0\npid: PR\nvid: VR\nflags: 4\ntrailer: sid: SR\n");
    StartStore();
    const std::string updates = R"("update": {"PR": {"status": 0, "upservice": 1,
        "versions": [{"versionid": "77", "upgradeprice": "12.5", "language": "English"}]}})";
    std::ofstream(fFiles + "/catalog.json") << "{" << updates
        << R"(, "hold": ["/services/update_response.asp"]})";
    Start();
    WindowInfo manager;
    OpenManagerOnFirstRow(&manager);
    click_view(fControl, manager, "updtbtn");
    WindowInfo status;
    ASSERT_TRUE(StatusDialogShown(&status));
    ASSERT_TRUE(wait_until([&] { return !fStore.Requests().empty(); }, kWait));
    Golden(status, "pellam_status_dialog");
    click_view(fControl, status, "cancel");
    EXPECT_TRUE(answer_alert(fControl, "Error", "OK", kWait));
    EXPECT_TRUE(Gone(status));
    std::ofstream(fFiles + "/catalog.json") << "{" << updates << "}";

    WindowInfo settings;
    ASSERT_TRUE(OpenFromMain(4, "Pellam Settings", &settings));
    ClickTab(settings, "Logging");
    ASSERT_TRUE(wait_until([&] { return TabShown(settings) == "5"; }, kWait));
    ASSERT_TRUE(Window("Pellam Settings", &settings));
    Golden(settings, "pellam_settings_logging");
    ASSERT_EQ(fControl.Close(settings), Y_OK);

    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Troll Now..."}, &error), Y_OK) << error;
    WindowInfo report;
    ASSERT_TRUE(Window("Software Updates Report", &report));
    ASSERT_TRUE(TextHolds(report, "count", "1 of 1 package"));
    Golden(report, "pellam_updates_report");
    Quit();
}

// The install panel with a package's preview.
TEST_P(PellamWindowGoldens, InstallPanel)
{
    FillDownloads();
    Start();
    WindowInfo panel;
    ASSERT_TRUE(OpenInstallPanel(&panel));
    SelectInPanel(panel, "Prev");
    ASSERT_TRUE(TextHolds(panel, "pkg", "Previewed"));
    Golden(panel, "pellam_install_panel");
    ASSERT_EQ(fControl.Close(panel), Y_OK);
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Depths, PellamWindowGoldens, testing::Values("8", "32"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string("Bits") + info.param; });

}   // namespace
