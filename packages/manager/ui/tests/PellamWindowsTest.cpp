// Pellam's store windows as a person uses them, across processes: Pellam
// runs in the headless display server with the net server, talks to the
// store server on loopback, and the test drives it with the display
// controls only and reads the windows' views.

#include "DisplayControl.h"
#include "NodeInfo.h"
#include "Peers.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"

#include <testing/Alerts.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK);
        ASSERT_EQ(fServices.StartNetServer(), Y_OK);
        fFiles = root_path() + "/store-files";
        fs::create_directories(fFiles);
        std::ofstream(fFiles + "/catalog.json") << "{}";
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

    bool Window(const std::string& title, WindowInfo* window)
    {
        return wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                if (fControl.ListWindows(&windows) != Y_OK)
                    return false;
                for (const WindowInfo& w : windows)
                    if (w.title == title && !w.hidden && w.team == fTeam) {
                        *window = w;
                        return fControl.Sync(w) == Y_OK;
                    }
                return false;
            },
            kWait);
    }

    std::string Text(const WindowInfo& window, const char* name)
    {
        fControl.Sync(window);
        ViewInfo view;
        return find_view(fControl, window, name, &view) ? view.text : "<no view>";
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

    void Quit()
    {
        WindowInfo main;
        ASSERT_TRUE(Window("Pellam 1.5", &main));
        ASSERT_EQ(fControl.Close(main), Y_OK);
        status_t exit = -1;
        EXPECT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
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

}   // namespace
