// The stand-alone installer and Pellam as a person uses them, across
// processes: the program runs in the headless display server with a
// package made by pkgmaker, and the test drives it with the display
// controls only (clicks, keys, menus) and reads the windows' views.

#include "DisplayControl.h"
#include "FsInfo.h"
#include "InterfaceDefs.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"

#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <optional>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

// A package made from a manifest; `extra` lines are added to it.
std::string MakePackage(const std::string& name, const std::string& extra = "",
    const std::string& bytes = "hello\n")
{
    std::string folder = root_path() + "/test-pkg-" + name;
    run_command("rm -rf '" + folder + "' && mkdir -p '" + folder + "/tree/" + name + "/sub'");
    std::ofstream(folder + "/tree/" + name + "/readme.txt") << bytes;
    std::ofstream(folder + "/tree/" + name + "/sub/data.txt") << std::string(3000, 'd');
    std::ofstream(folder + "/manifest") << "folder: tree\nname: " << name
        << "\nversion: 1.0\ndeveloper: Glenvar\nmessage: " << name
        << " installs a greeting.\n"
           "group: Base|The program and its data.|Help for the base group.\n"
           "group: Extras|More files.|\n"
        << extra;
    std::string package = folder + "/" + name + ".pkg";
    int status = -1;
    std::string output = run_command(bin_path("pkgmaker") + " --manifest '" + folder
        + "/manifest' '" + package + "'", &status);
    EXPECT_EQ(status, 0) << output;
    return package;
}

bool Exists(const std::string& systemPath)
{
    struct stat st;
    return stat(system_path(systemPath).c_str(), &st) == 0;
}

class InstallAppTest : public testing::Test {
protected:
    // The screen's mode ("WIDTHxHEIGHT[xBITS]").
    virtual std::string ScreenMode() const { return "1024x768"; }

    void SetUp() override { ASSERT_EQ(fServices.StartDisplay(ScreenMode()), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0 && wait_team(fTeam, 0, nullptr) != Y_OK)
            stop_team(fTeam);
    }

    void Start(const std::string& package, const char* program = "installapp")
    {
        fTeam = start_team(bin_path(program), {package});
        ASSERT_GE(fTeam, 0);
    }

    // The shown window of that title of our team.
    bool Window(const std::string& title, WindowInfo* window, bigtime_t timeout = kWait)
    {
        return team_window_shown(fControl, fTeam, title, timeout, window);
    }

    // The shown window of our team one of whose views has a text holding
    // `text` (alerts and dialogs have empty titles).
    bool WindowWithText(const std::string& text, WindowInfo* window)
    {
        return wait_until([&] { return WindowWithTextNow(text, window); }, kWait);
    }
    bool WindowWithTextNow(const std::string& text, WindowInfo* window = nullptr)
    {
        WindowInfo ignored;
        if (window == nullptr)
            window = &ignored;
        std::vector<WindowInfo> windows;
        if (fControl.ListWindows(&windows) != Y_OK)
            return false;
        for (const WindowInfo& w : windows) {
            if (w.hidden || w.team != fTeam)
                continue;
            std::vector<ViewInfo> views;
            if (fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                continue;
            for (const ViewInfo& v : views)
                if (v.text.find(text) != std::string::npos) {
                    *window = w;
                    return fControl.Sync(w) == Y_OK;
                }
        }
        return false;
    }

    std::optional<ViewInfo> View(const WindowInfo& window, const std::string& name)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        if (fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
            return std::nullopt;
        for (const ViewInfo& v : views)
            if (v.name == name)
                return v;
        return std::nullopt;
    }

    std::string Text(const WindowInfo& window, const std::string& name)
    {
        std::optional<ViewInfo> view = View(window, name);
        return view ? view->text : std::string("<no view " + name + ">");
    }

    // Waits until the view's text is `text`.
    bool TextBecomes(const WindowInfo& window, const std::string& name, const std::string& text)
    {
        return wait_until([&] { return Text(window, name) == text; }, kWait);
    }

    YPoint Center(const WindowInfo& window, YRect frame)
    {
        return YPoint(window.frame.left + (frame.left + frame.right) / 2,
            window.frame.top + (frame.top + frame.bottom) / 2);
    }

    // Clicks the named view (a button, a control) of the window.
    void ClickView(const WindowInfo& window, const std::string& name, uint32 modifiers = 0)
    {
        std::optional<ViewInfo> view = View(window, name);
        ASSERT_TRUE(view) << name;
        ASSERT_EQ(fControl.Click(Center(window, view->frame), 1, 1, modifiers), Y_OK);
        fControl.Sync(window);
    }

    // Clicks the view whose label is `label`.
    void ClickLabel(const WindowInfo& window, const std::string& label)
    {
        fControl.Sync(window);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& v : views)
            if (v.label == label) {
                ASSERT_EQ(fControl.Click(Center(window, v.frame)), Y_OK);
                fControl.Sync(window);
                return;
            }
        FAIL() << "no view labelled " << label;
    }

    // Row `row` of the groups list.
    void ClickGroup(const WindowInfo& window, int row, uint32 modifiers = 0)
    {
        std::optional<ViewInfo> list = View(window, "grouplisting");
        ASSERT_TRUE(list);
        YPoint at(window.frame.left + list->frame.left + 30,
            window.frame.top + list->frame.top + row * 14 + 7);
        ASSERT_EQ(fControl.Click(at, 1, 1, modifiers), Y_OK);
        fControl.Sync(window);
    }

    // Opens the menu field's menu and chooses the item with that label.
    // Unless `settles`, the choice opens an alert that holds the window.
    void ChooseFromField(const WindowInfo& window, const std::string& field,
        const std::string& menuTitle, const std::string& item, bool settles = true)
    {
        std::optional<ViewInfo> view = View(window, field);
        ASSERT_TRUE(view) << field;
        YPoint at(window.frame.left + view->frame.right - 20,
            window.frame.top + (view->frame.top + view->frame.bottom) / 2);
        // An item can come late (a volume the window learns of when its
        // mount notice arrives): a menu without it is closed and opened again.
        bool found = false;
        bigtime_t deadline = system_time() + kWait;
        while (!found) {
            ASSERT_EQ(fControl.Click(at), Y_OK);
            WindowInfo menu;
            ASSERT_TRUE(Window(menuTitle, &menu)) << menuTitle;
            std::vector<ViewInfo> views;
            ASSERT_EQ(fControl.ListViews(menu, &views), Y_OK);
            for (const ViewInfo& v : views)
                for (const MenuItemInfo& i : v.items)
                    if (i.label == item && !found) {
                        ASSERT_EQ(fControl.Click(Center(menu, i.frame)), Y_OK);
                        found = true;
                    }
            if (found)
                break;
            ASSERT_LT(system_time(), deadline) << "no item " << item << " in " << menuTitle;
            ASSERT_EQ(fControl.PressKey(0x01), Y_OK);   // Escape closes the menu
            ASSERT_TRUE(wait_until([&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows)
                    if (w.title == menuTitle && !w.hidden && w.team == fTeam)
                        return false;
                return true;
            }, kWait)) << menuTitle << " stays open";
            snooze(50000);
        }
        if (!settles)
            return;
        // The field shows the choice once the window has taken it.
        EXPECT_TRUE(wait_until([&] {
            fControl.Sync(window);
            std::vector<ViewInfo> now;
            fControl.ListViews(window, &now);
            bool inField = false;
            for (const ViewInfo& v : now) {
                if (v.name == field)
                    inField = true;
                else if (inField && v.name == "_mc_mb_")
                    return !v.items.empty() && v.items[0].label == item;
            }
            return false;
        }, kWait)) << field << " does not show " << item;
    }

    // Presses "Begin" and, in the preview that the settings ask for at
    // first, "Continue".
    void Begin(const WindowInfo& window)
    {
        ClickView(window, "installbutton");
        WindowInfo preview;
        ASSERT_TRUE(Window("Preview Install", &preview));
        ClickView(preview, "continuebtn");
    }

    // Presses the alert's (or dialog's) button of that label.
    void Answer(const std::string& text, const std::string& button)
    {
        WindowInfo alert;
        ASSERT_TRUE(WindowWithText(text, &alert)) << text;
        ClickLabel(alert, button);
    }

    // Installs the package `name` (whose readme.txt reads "new text") over
    // an older readme.txt, up to the replace dialog asking about it.
    void StartOverAnOldFile(const std::string& name, WindowInfo* window, WindowInfo* dialog)
    {
        std::string package = MakePackage(name, "", "new text\n");
        std::string folder = "/boot/apps/tree/" + name;
        run_command("mkdir -p '" + system_path(folder) + "'");
        std::ofstream(system_path(folder + "/readme.txt")) << "old text\n";
        Start(package);
        ASSERT_TRUE(Window(name, window));
        Begin(*window);
        ASSERT_TRUE(WindowWithText("\"readme.txt\" already exists in", dialog));
    }

    // Closes the install window. It refuses while an install runs, until
    // the install looper's 'Done' has reached it, so the close box is
    // clicked again while the window is still there, as a person would.
    void CloseWhenIdle(const WindowInfo& window)
    {
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.id == window.id) {
                    fControl.Close(w);
                    fControl.Sync(w);
                    return false;
                }
            return true;
        }, kWait));
    }

    status_t ExitStatus()
    {
        status_t exit = -1;
        EXPECT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
        fTeam = -1;
        return exit;
    }

    Services fServices;
    DisplayControl fControl;
    team_id fTeam = -1;
};

TEST_F(InstallAppTest, GroupsSizeAndAnInstallIntoApps)
{
    Start(MakePackage("Hello"));
    WindowInfo window;
    ASSERT_TRUE(Window("Hello", &window));
    // The first group is selected: its description, two files rounded up
    // to 1 K blocks (6 bytes and 3000 bytes).
    EXPECT_TRUE(TextBecomes(window, "sizetext", "2 files    4 K selected"));
    std::optional<ViewInfo> description = View(window, "descbox");
    ASSERT_TRUE(description);
    EXPECT_NE(Text(window, "spacefree").find(" free on \"Verdan\""), std::string::npos);

    // The second group holds nothing: nothing counted but Begin enabled.
    ClickGroup(window, 1);
    EXPECT_TRUE(TextBecomes(window, "sizetext", "0 files   0 bytes selected"));
    // Both by Shift: the mask of both.
    ClickGroup(window, 0, Y_SHIFT_KEY);
    EXPECT_TRUE(TextBecomes(window, "sizetext", "2 files    4 K selected"));
    // A click below the rows changes nothing.
    ClickGroup(window, 5);
    EXPECT_TRUE(TextBecomes(window, "sizetext", "2 files    4 K selected"));

    Begin(window);
    Answer("Installation is finished.", "Close");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(read_file(system_path("/boot/apps/tree/Hello/readme.txt")), "hello\n");
    EXPECT_TRUE(Exists("/boot/apps/tree/Hello/sub/data.txt"));
}

// A settings file whose log folder is not a string (written by hand, or by
// another make) installs without a log after saying so; the install window
// stopped on the missing path when Begin was pressed.
TEST_F(InstallAppTest, ALogFolderSettingThatIsNoStringInstallsWithoutALog)
{
    std::string settingsPath;
    {
        installer::SettingsFile file(false);
        file.settings.RemoveName("install/logpath");
        file.settings.AddInt32("install/logpath", 1);
        file.Save();
        settingsPath = file.Path();
    }
    // The next program writes the defaults again.
    struct Removed {
        std::string path;
        ~Removed() { unlink(path.c_str()); }
    } removed {settingsPath};
    Start(MakePackage("Logless"));
    WindowInfo window;
    ASSERT_TRUE(Window("Logless", &window));
    Begin(window);
    Answer("Logging has been disabled.", "OK");
    Answer("Installation is finished.", "Close");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(read_file(system_path("/boot/apps/tree/Logless/readme.txt")), "hello\n");
}

TEST_F(InstallAppTest, AnInstallIntoHomeThenContinueKeepsTheWindow)
{
    Start(MakePackage("Homely"));
    WindowInfo window;
    ASSERT_TRUE(Window("Homely", &window));
    ChooseFromField(window, "Folder", "folders", "home");
    Begin(window);
    Answer("Installation is finished.", "Continue");
    ASSERT_TRUE(Window("Homely", &window));
    EXPECT_EQ(read_file(system_path("/boot/home/tree/Homely/readme.txt")), "hello\n");
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(InstallAppTest, TheGroupsHelpButtonOpensItsHelpOnce)
{
    Start(MakePackage("Helped"));
    WindowInfo window;
    ASSERT_TRUE(Window("Helped", &window));
    ClickView(window, "Groups Help");
    WindowInfo help;
    ASSERT_TRUE(Window("Groups Help", &help));
    EXPECT_EQ(Text(help, "helptext"), "Help for the base group.");
    // A second press brings the same window forward.
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ClickView(window, "Groups Help");
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    int count = 0;
    for (const WindowInfo& w : windows)
        count += w.title == "Groups Help" ? 1 : 0;
    EXPECT_EQ(count, 1);
    // Once the help window has come forward (the press only asks it to),
    // the install window is brought back in front of it; a click before
    // that could land on the help window.
    ASSERT_TRUE(title_active(fControl, "Groups Help", kWait));
    // A group without help hides the button, and its window goes with it.
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ASSERT_EQ(fControl.Sync(window), Y_OK);
    ClickGroup(window, 1);
    EXPECT_TRUE(TextBecomes(window, "sizetext", "0 files   0 bytes selected"));
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> now;
        fControl.ListWindows(&now);
        for (const WindowInfo& w : now)
            if (w.title == "Groups Help")
                return false;
        return true;
    }, kWait));
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(InstallAppTest, CancellingThePreviewInstallsNothing)
{
    Start(MakePackage("Previewed"));
    WindowInfo window, preview;
    ASSERT_TRUE(Window("Previewed", &window));
    ClickView(window, "installbutton");
    ASSERT_TRUE(Window("Preview Install", &preview));
    ClickView(preview, "cancelbtn");
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_FALSE(Exists("/boot/apps/tree/Previewed"));
}

TEST_F(InstallAppTest, DecliningTheLicenceClosesWithoutAWindow)
{
    std::string folder = root_path() + "/test-licence";
    run_command("mkdir -p '" + folder + "'");
    std::ofstream(folder + "/licence.txt") << "You may use this package.\n";
    Start(MakePackage("Licensed", "licence: " + folder + "/licence.txt\n"));
    WindowInfo licence;
    ASSERT_TRUE(Window("license", &licence));
    EXPECT_EQ(Text(licence, "licensetext"), "You may use this package.\n");
    ClickView(licence, "cancel");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_FALSE(Exists("/boot/apps/tree/Licensed"));
}

TEST_F(InstallAppTest, AgreeingToTheLicenceOpensTheWindow)
{
    std::string folder = root_path() + "/test-licence2";
    run_command("mkdir -p '" + folder + "'");
    std::ofstream(folder + "/licence.txt") << "Terms.\n";
    Start(MakePackage("Agreed", "licence: " + folder + "/licence.txt\n"));
    WindowInfo licence;
    ASSERT_TRUE(Window("license", &licence));
    // Return presses the default button, "Agree".
    ASSERT_EQ(fControl.PressKey(0x47), Y_OK);
    WindowInfo window;
    ASSERT_TRUE(Window("Agreed", &window));
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(InstallAppTest, SkipThenCancelInTheReplaceDialogCancelsAndRestores)
{
    WindowInfo window, dialog;
    StartOverAnOldFile("Again", &window, &dialog);
    ClickLabel(dialog, "Skip Item");
    ClickLabel(dialog, "Cancel Install");
    // The window stays, Begin enabled again, and the old file is back.
    ASSERT_TRUE(Window("Again", &window));
    EXPECT_TRUE(wait_until([&] {
        std::optional<ViewInfo> begin = View(window, "installbutton");
        return begin && !WindowWithTextNow("already exists in")
            && !Exists("/boot/apps/tree/Again/sub/data.txt");
    }, kWait));
    EXPECT_EQ(read_file(system_path("/boot/apps/tree/Again/readme.txt")), "old text\n");
    EXPECT_FALSE(Exists("/boot/apps/tree/Again/sub/data.txt"));
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(InstallAppTest, ARenameAnswerKeepsTheOldFile)
{
    WindowInfo window, dialog;
    StartOverAnOldFile("Renamed", &window, &dialog);
    ClickLabel(dialog, "Rename Existing");
    ClickLabel(dialog, "Continue Install");
    Answer("Installation is finished.", "Close");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(read_file(system_path("/boot/apps/tree/Renamed/readme.txt")), "new text\n");
    EXPECT_EQ(read_file(system_path("/boot/apps/tree/Renamed/readme.txt.old")), "old text\n");
}

TEST_F(InstallAppTest, ATruncatedPackageIsRefusedWithAnAlert)
{
    std::string package = MakePackage("Cut");
    ASSERT_EQ(truncate(package.c_str(), 40), 0);
    Start(package);
    WindowInfo alert;
    ASSERT_TRUE(WindowWithText("", &alert));
    ClickLabel(alert, "OK");
    EXPECT_NE(ExitStatus(), 0);
}

TEST_F(InstallAppTest, AReadOnlyVolumeIsRefused)
{
    Start(MakePackage("Locked"));
    WindowInfo window;
    ASSERT_TRUE(Window("Locked", &window));
    std::string disk = root_path() + "/test-locked-disk";
    run_command("mkdir -p '" + disk + "'");
    dev_t device = -1;
    ASSERT_EQ(fs_mount_volume(disk.c_str(), "Locked Disk",
        Y_FS_IS_READONLY | Y_FS_IS_PERSISTENT | Y_FS_HAS_MIME | Y_FS_HAS_ATTR | Y_FS_HAS_QUERY,
        &device), Y_OK);
    ChooseFromField(window, "Volume", "volumes", "Locked Disk", false);
    Answer("because it is locked or read-only.", "OK");
    ClickView(window, "installbutton");
    Answer("because it is locked or read-only.", "OK");
    EXPECT_EQ(fs_unmount_volume(device), Y_OK);
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_FALSE(Exists("/boot/apps/tree/Locked"));
}

// Pellam: the install window for the package given, then the package in
// the manager, uninstalled from its "Special" menu, and the record gone.
TEST_F(InstallAppTest, PellamInstallsShowsAndUninstallsAPackage)
{
    // Past the first-launch setup, which has tests of its own.
    int status = -1;
    ASSERT_EQ((run_command(bin_path("pellamctl") + " set firstlaunch/done true", &status), status), 0);
    Start(MakePackage("Managed"), "Pellam");
    WindowInfo install, main;
    ASSERT_TRUE(Window("Managed", &install));
    ASSERT_TRUE(Window("Pellam 1.5", &main));
    Begin(install);
    Answer("Installation is finished.", "Close");
    EXPECT_TRUE(wait_until([&] { return Exists("/boot/apps/tree/Managed/readme.txt"); }, kWait));

    // The second button, "Manager", of the main window brought to the front.
    ASSERT_EQ(fControl.Activate(main), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(main.frame.left + 80, main.frame.top + 1 + 52 + 26)), Y_OK);
    WindowInfo manager;
    ASSERT_TRUE(Window("Software Manager", &manager));
    std::optional<ViewInfo> list = View(manager, "listing");
    ASSERT_TRUE(list);
    ASSERT_EQ(fControl.Click(YPoint(manager.frame.left + list->frame.left + 100,
        manager.frame.top + list->frame.top + 17)), Y_OK);
    EXPECT_TRUE(TextBecomes(manager, "curvers", "1.0"));
    EXPECT_TRUE(TextBecomes(manager, "curregister", "No"));
    EXPECT_TRUE(TextBecomes(manager, "updates", "Updating not supported..."));

    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(manager, {"Special", "Uninstall..."}, &error), Y_OK) << error;
    WindowInfo uninstall;
    ASSERT_TRUE(Window("Uninstall \"Managed\"", &uninstall));
    ClickView(uninstall, "rmbtn");
    Answer("Finished", "OK");
    EXPECT_TRUE(wait_until([&] { return !Exists("/boot/apps/tree/Managed"); }, kWait));
    // The record went with the files: nothing is selected or shown.
    EXPECT_TRUE(TextBecomes(manager, "curvers", ""));
    EXPECT_TRUE(wait_until([&] {
        return run_command("ls '" + system_path("/boot/" + installer::PackageRoster::PackagesFolderPath())
            + "' 2>/dev/null").find("Managed") == std::string::npos;
    }, kWait));

    ASSERT_EQ(fControl.ChooseMenu(manager, {"Manage", "Quit"}, &error), Y_OK) << error;
    EXPECT_EQ(ExitStatus(), 0);
}

// A destination found in three places: the choice window lists them;
// the row picked is where the item goes, and Cancel stops the install.
class ChoiceTest : public InstallAppTest {
protected:
    void StartWithThreeMarkers(const std::string& name)
    {
        for (int i = 0; i < 3; i++) {
            std::string folder = "/boot/home/" + name + std::to_string(i);
            run_command("mkdir -p '" + system_path(folder) + "'");
            std::ofstream(system_path(folder + "/marker")) << std::string(123457, 'm');
        }
        Start(MakePackage(name, "find: Marker|123457|\nitem: " + name
            + "/readme.txt dest=0 second=1\n"));
        ASSERT_TRUE(Window(name, &fInstall));
        Begin(fInstall);
        ASSERT_TRUE(Window("Multiple Items Found", &fChoice));
    }

    int Placed(const std::string& name)
    {
        int count = 0;
        for (int i = 0; i < 3; i++)
            count += Exists("/boot/home/" + name + std::to_string(i) + "/readme.txt");
        return count;
    }

    WindowInfo fInstall, fChoice;
};

TEST_F(ChoiceTest, TheRowPickedIsWhereTheItemGoes)
{
    StartWithThreeMarkers("Chosen");
    std::optional<ViewInfo> list = View(fChoice, "foundlist");
    ASSERT_TRUE(list);
    ASSERT_EQ(fControl.Click(YPoint(fChoice.frame.left + list->frame.left + 40,
        fChoice.frame.top + list->frame.top + 2 * 16 + 8)), Y_OK);
    ClickView(fChoice, "continue");
    Answer("Installation is finished.", "Close");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(Placed("Chosen"), 1);
}

TEST_F(ChoiceTest, CancelStopsTheInstall)
{
    StartWithThreeMarkers("Unchosen");
    ClickView(fChoice, "cancel");
    ASSERT_TRUE(Window("Unchosen", &fInstall));
    CloseWhenIdle(fInstall);
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_EQ(Placed("Unchosen"), 0);
    EXPECT_FALSE(Exists("/boot/apps/tree/Unchosen"));
}

// The preview lists what the install makes under the folders it lands in,
// every row selected; a plain click takes one row out, Command-A selects
// them all again; the window cannot shrink below its width or half its
// height; "Continue" installs.
TEST_F(InstallAppTest, ThePreviewListsTheItemsUnderTheirFolders)
{
    Start(MakePackage("Listed"));
    WindowInfo window, preview;
    ASSERT_TRUE(Window("Listed", &window));
    ClickView(window, "installbutton");
    ASSERT_TRUE(Window("Preview Install", &preview));
    EXPECT_NEAR(preview.frame.Width(), 300, 0.01);
    EXPECT_NEAR(preview.frame.Height(), 380, 0.01);
    std::optional<ViewInfo> tree = View(preview, "filetree");
    ASSERT_TRUE(tree);
    const std::string rows = "boot\n  apps\n    tree\n      Listed\n        readme.txt\n        sub\n"
        "          data.txt";
    EXPECT_EQ(tree->text, rows);
    EXPECT_EQ(tree->value, "");
    EXPECT_TRUE(View(preview, "continuebtn"));
    EXPECT_TRUE(View(preview, "cancelbtn"));

    // A plain click adds the fifth row (readme.txt) to the selection;
    // Command-A selects every row; a click then takes only that one out.
    YPoint row(preview.frame.left + tree->frame.left + 150, preview.frame.top + tree->frame.top + 4 * 19 + 9);
    ASSERT_EQ(fControl.Click(row), Y_OK);
    EXPECT_TRUE(wait_until([&] { return View(preview, "filetree")->value == "4"; }, kWait))
        << View(preview, "filetree")->value;
    ASSERT_EQ(fControl.PressKey(0x3c /* A */, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return View(preview, "filetree")->value == "0,1,2,3,4,5,6"; }, kWait))
        << View(preview, "filetree")->value;
    ASSERT_EQ(fControl.Click(row), Y_OK);
    EXPECT_TRUE(wait_until([&] { return View(preview, "filetree")->value == "0,1,2,3,5,6"; }, kWait))
        << View(preview, "filetree")->value;

    // Made as small as it can be: its width, half its height.
    ASSERT_EQ(fControl.Drag(preview.frame.RightBottom() + YPoint(1, 1), preview.frame.LeftTop() + YPoint(60, 40)),
        Y_OK);
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == preview.id) {
                preview = w;
                return std::abs(w.frame.Width() - 300) < 0.01 && std::abs(w.frame.Height() - 190) < 0.01;
            }
        return false;
    }, kWait)) << preview.frame.Width() << "x" << preview.frame.Height();

    ClickView(preview, "continuebtn");
    Answer("Installation is finished.", "Close");
    EXPECT_EQ(ExitStatus(), 0);
    EXPECT_TRUE(Exists("/boot/apps/tree/Listed/readme.txt"));
}

// The preview at both depths of the screen.
class PreviewGoldens : public InstallAppTest, public testing::WithParamInterface<const char*> {
protected:
    std::string ScreenMode() const override { return std::string("1024x768x") + GetParam(); }
};

TEST_P(PreviewGoldens, PreviewWindow)
{
    Start(MakePackage("Shown"));
    WindowInfo window, preview;
    ASSERT_TRUE(Window("Shown", &window));
    ClickView(window, "installbutton");
    ASSERT_TRUE(Window("Preview Install", &preview));
    ASSERT_TRUE(window_active(fControl, preview, kWait));
    // The window's content: the window stands at a half pixel, so a
    // picture of its whole frame takes in a column of the window beside it.
    EXPECT_TRUE(content_comes_to_golden(fControl, preview, std::string("installer_preview_") + GetParam(), kWait));
    ClickView(preview, "cancelbtn");
    CloseWhenIdle(window);
    EXPECT_EQ(ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, PreviewGoldens, testing::Values("8", "32"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string("Bits") + info.param; });

}   // namespace
