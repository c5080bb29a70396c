// The mail indicator in the task bar, across processes: Postwick sends it
// at start, the task bar runs it from the library installed under Postwick's
// signature; it flips with the first "New" file and back with the last, a
// double click opens the mailbox in the file manager, and its menu's "Open
// Mail Folder" opens the mail folder. Without a mailbox it beeps; its
// "Check Now" reaches Postwick, which fetches from dovecot; a press that
// moves away opens no menu. "New Message" starts the mail editor, the
// preferred application of "text/x-email", on a new message.

#include "MailDesktop.h"
#include "MailPeers.h"
#include "SoundSink.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "Mime.h"
#include "MimeType.h"
#include "Node.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "post/MailDefs.h"
#include "post/MailSettings.h"
#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/LiveDisplay.h>
#include <testing/ProgramTest.h>
#include <testing/TestRoot.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 30000000;

class IndicatorTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    }
    void TearDown() override
    {
        StopPrograms();
        if (fDovecot > 0)
            fNs->Stop(fDovecot, 15);
        ProgramTest::TearDown();
    }
    bool FindIndicator(ViewInfo* found)
    {
        std::vector<ViewInfo> views;
        if (fControl.ListViews(fBar, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
            return false;
        for (const ViewInfo& view : views)
            if (view.className == "QwertyView") {
                *found = view;
                return true;
            }
        return false;
    }
    std::string Shown()
    {
        ViewInfo view;
        return FindIndicator(&view) ? view.value : std::string("none");
    }
    // Whether a shown window's title (the file manager's: the folder's path)
    // ends so.
    bool WindowEnding(const std::string& end)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (!w.hidden && w.title.size() >= end.size()
                    && w.title.compare(w.title.size() - end.size(), end.size(), end) == 0)
                    return true;
            return false;
        }, kWait);
    }
    YPoint Centre()
    {
        ViewInfo view;
        EXPECT_TRUE(FindIndicator(&view));
        return fBar.frame.LeftTop() + YPoint((view.frame.left + view.frame.right) / 2,
            (view.frame.top + view.frame.bottom) / 2);
    }

    // Postwick, the task bar with the indicator, and the file manager.
    void StartIndicator()
    {
        ASSERT_NO_FATAL_FAILURE(install_mail_desktop(fServices));
        Start(bin_path("TaskBar"));
        ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &fBar), Y_OK);
        Start(bin_path("Navora"));
        Start(bin_path("Postwick"));
    }

    // Clicks the item of that label in the menu window shown.
    void ChooseFromMenu(const char* label)
    {
        WindowInfo menu;
        ASSERT_EQ(fControl.WaitForWindow("E-mail", kWait, &menu), Y_OK);
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(menu, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == label) {
                    YPoint centre((item.frame.left + item.frame.right) / 2, (item.frame.top + item.frame.bottom) / 2);
                    ASSERT_EQ(fControl.Click(menu.frame.LeftTop() + centre), Y_OK);
                    return;
                }
        FAIL() << "no item " << label;
    }
    bool MenuShown()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (!w.hidden && w.title == "E-mail")
                return true;
        return false;
    }

    // Made by the tests that need a network; kept until the services
    // running in it have stopped.
    std::optional<NetNamespace> fNs;
    pid_t fDovecot = -1;
    WindowInfo fBar;
};

void SetStatus(const std::string& path, const char* status)
{
    YNode node(path.c_str());
    ASSERT_EQ(node.InitCheck(), Y_OK) << path;
    ASSERT_GT(node.WriteAttr("MAIL:status", Y_STRING_TYPE, 0, status, strlen(status) + 1), 0);
}

}   // namespace

TEST_F(IndicatorTest, FlipsWithNewMailAndOpensTheMailboxAndFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();

    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    fs::create_directories(home + "/mail/in");
    std::string first = home + "/mail/in/first", second = home + "/mail/in/second";
    std::ofstream(first) << "Subject: one\n\nfirst\n";
    std::ofstream(second) << "Subject: two\n\nsecond\n";
    SetStatus(first, "New");
    EXPECT_TRUE(wait_until([&] { return Shown() == "1"; }, kWait)) << Shown();
    SetStatus(second, "New");
    SetStatus(first, "Read");
    // One "New" is left: still full.
    ViewInfo view;
    ASSERT_TRUE(FindIndicator(&view));
    EXPECT_EQ(view.value, "1");
    fs::remove(second);
    EXPECT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();

    // A double click: the mailbox opens in the file manager.
    fs::create_directories(home + "/mail/mailbox");
    ASSERT_EQ(fControl.Click(Centre(), 1, 2), Y_OK);
    EXPECT_TRUE(WindowEnding("/mail/mailbox"));

    // The menu by the secondary button: "Open Mail Folder".
    ASSERT_EQ(fControl.Click(Centre(), 2), Y_OK);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("Open Mail Folder"));
    EXPECT_TRUE(WindowEnding("/mail"));

    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// A double click without a mailbox folder beeps, through the audio server.
TEST_F(IndicatorTest, NoMailboxBeepsThroughTheAudioServer)
{
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    fs::remove_all(home + "/mail");   // what an earlier test of this process made
    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    ASSERT_EQ(set_device_setting("/dev/old/sound", "clock", "fast"), Y_OK);
    ASSERT_EQ(fServices.StartSoundhub(), Y_OK);
    ASSERT_TRUE(wait_until([] { return YMessenger("application/x-vnd.Yeb-AUSV").IsValid(); }, kWait))
        << "the audio server did not start";
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();
    EXPECT_FALSE(sink_sounded());
    ASSERT_EQ(fControl.Click(Centre(), 1, 2), Y_OK);
    EXPECT_TRUE(wait_until(sink_sounded, kWait)) << "no beep for the missing mailbox";
    EXPECT_FALSE(fs::exists(home + "/mail/mailbox"));
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// "Check Now" from the menu asks Postwick, which checks nothing on its own
// here, to fetch: the message comes from dovecot in the test's namespace and
// the indicator shows it.
TEST_F(IndicatorTest, CheckNowFromTheMenuFetchesFromDovecot)
{
    ASSERT_NO_FATAL_FAILURE(require_peers({"dovecot"}));
    NetNamespace& ns = fNs.emplace();
    ASSERT_NO_FATAL_FAILURE(start_net_server(ns, fServices));
    std::string dir = root_path() + "/dovecot-indicator";
    make_dovecot_folder(dir);
    const std::string text = "From: a@example.org\r\nSubject: hello\r\n\r\nhello\r\n";
    add_dovecot_message(dir, 0, text);
    fDovecot = start_dovecot(ns, dir);
    ASSERT_GT(fDovecot, 0) << read_file(dir + "/dovecot.log");
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    fs::remove_all(home + "/mail");
    mail_pop_account account = dovecot_account();   // never on a schedule
    ASSERT_EQ(set_pop_account(&account), Y_OK);   // no daemon yet: written to the file
    mail_notification notification {false, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);

    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, kWait));
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();
    EXPECT_FALSE(fs::exists(home + "/mail/in/a@example.org:1"));
    ASSERT_EQ(fControl.Click(Centre(), 2), Y_OK);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("Check Now"));
    EXPECT_TRUE(wait_until([&] { return read_file(home + "/mail/in/a@example.org:1") == text; }, kWait))
        << read_file(dir + "/dovecot.log");
    EXPECT_TRUE(wait_until([&] { return Shown() == "1"; }, kWait)) << Shown();
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// "New Message" launches the preferred application of "text/x-email" (here
// a stand-in program that writes down what it is given) on a new message:
// after the program's name ("E-mail") the one argument "mailto:".
TEST_F(IndicatorTest, NewMessageStartsTheMailEditorOnANewMessage)
{
    constexpr const char* kEditor = "application/x-vnd.verdan-test-multiple";
    std::string log = root_path() + "/editor-log";
    fs::create_directories(log);
    setenv("REGISTRAR_TEST_LOG", log.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    std::string editor = system_path("/boot/home/apps/Mail Editor");
    fs::create_directories(fs::path(editor).parent_path());
    fs::copy_file(test_bin_path("roster_app_multiple"), editor, fs::copy_options::overwrite_existing);
    ASSERT_EQ(update_mime_info(editor.c_str(), false, true, false), Y_OK);
    // The mail daemon the indicator started installs the type too: whoever
    // comes second is told it exists.
    YMimeType type("text/x-email");
    status_t installed = type.Install();
    ASSERT_TRUE(installed == Y_OK || installed == Y_FILE_EXISTS) << installed;
    ASSERT_EQ(type.SetPreferredApp(kEditor), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();

    ASSERT_EQ(fControl.Click(Centre(), 2), Y_OK);
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("New Message"));
    std::string lines;
    team_id launched = -1;
    EXPECT_TRUE(wait_until([&] {
        for (const auto& entry : fs::directory_iterator(log)) {
            lines = read_file(entry.path().string());
            if (lines.find("argv mailto:\n") != std::string::npos) {
                launched = atoi(entry.path().stem().c_str());
                return true;
            }
        }
        return false;
    }, kWait)) << lines;
    if (launched > 0)
        fTeams.push_back(launched);
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// A press that moves more than 4 pixels opens no menu, however long it is
// then held: the view lets go of the press at once, so the bar's window
// handles what comes after it while the button is still down.
TEST_F(IndicatorTest, APressThatMovesOpensNoMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();
    // A click speed longer than the waits below: were the move not seen,
    // the view would still be holding the window's thread when it is asked.
    ASSERT_EQ(set_click_speed(60000000), Y_OK);
    YPoint centre = Centre();
    ASSERT_EQ(fControl.SetButtons(centre, 1), Y_OK);
    ASSERT_EQ(fControl.SetButtons(centre + YPoint(6, 0), 1), Y_OK);
    EXPECT_EQ(fControl.Sync(fBar, kWait), Y_OK);
    EXPECT_FALSE(MenuShown());
    ASSERT_EQ(fControl.SetButtons(centre + YPoint(6, 0), 0), Y_OK);
    EXPECT_EQ(fControl.Sync(fBar, kWait), Y_OK);
    EXPECT_FALSE(MenuShown());
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// A press held past twice the click speed without moving opens the menu;
// let go on "Open Mailbox", the mailbox opens in the file manager.
TEST_F(IndicatorTest, APressHeldOpensTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartIndicator());
    ASSERT_TRUE(wait_until([&] { return Shown() == "0"; }, kWait)) << Shown();
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    fs::create_directories(home + "/mail/mailbox");
    YPoint centre = Centre();
    ASSERT_EQ(fControl.SetButtons(centre, 1), Y_OK);
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("E-mail", kWait, &menu), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(menu, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    YPoint item;
    bool found = false;
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& i : v.items)
            if (i.label == "Open Mailbox" && !found) {
                item = menu.frame.LeftTop()
                    + YPoint((i.frame.left + i.frame.right) / 2, (i.frame.top + i.frame.bottom) / 2);
                found = true;
            }
    ASSERT_TRUE(found);
    ASSERT_EQ(fControl.SetButtons(item, 1), Y_OK);
    ASSERT_EQ(fControl.SetButtons(item, 0), Y_OK);
    EXPECT_TRUE(WindowEnding("/mail/mailbox"));
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}

// Live under Xvfb with real clicks from xdotool: the status window's Log box
// grows it, and a double click on the indicator in the task bar opens the
// mailbox. Pictures of the screen are left in the root for a person.
TEST(IndicatorLive, StatusWindowAndIndicatorClickedWithXdotoolUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "640x480", &display));
    ASSERT_NO_FATAL_FAILURE(install_mail_desktop(services));
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    fs::create_directories(home + "/mail/mailbox");
    std::ofstream(home + "/mail/mailbox/waiting") << "Subject: waiting\n\nwaiting\n";
    YNode(std::string(home + "/mail/mailbox/waiting").c_str()).WriteAttr("MAIL:status", Y_STRING_TYPE, 0, "New", 4);
    mail_notification notification {true, false};
    ASSERT_EQ(set_mail_notification(&notification), Y_OK);   // no daemon yet: written to the file
    std::vector<team_id> teams;
    teams.push_back(start_team(bin_path("TaskBar")));
    teams.push_back(start_team(bin_path("Navora")));
    DisplayControl control;
    WindowInfo bar, status;
    ASSERT_EQ(control.WaitForWindow("Task Bar", kWait, &bar), Y_OK);
    teams.push_back(start_team(bin_path("Postwick")));
    ASSERT_TRUE(wait_until([] { return YMessenger(Y_MAIL_DAEMON_SIGNATURE).IsValid(); }, kWait));
    ASSERT_EQ(control.WaitForWindow("E-mail Status", kWait, &status), Y_OK);

    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    auto click = [&](YPoint at, int count) {
        EXPECT_EQ(run_shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(int(at.x))
                      + " " + std::to_string(int(at.y)) + " click --repeat " + std::to_string(count) + " --delay 80 1")
                      .status,
            0);
    };
    auto height = [&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.id == status.id)
                return w.frame.Height();
        return -1.0f;
    };
    click(status.frame.LeftTop() + YPoint(15, 81), 1);   // the Log box
    EXPECT_TRUE(wait_until([&] { return height() == 93 + 101; }, kWait)) << height();
    // The pictures go where VERDAN_LIVE_PICTURE says, else into the root.
    const char* picture = getenv("VERDAN_LIVE_PICTURE");
    std::string pictures = picture ? std::string(picture) : root_path() + "/mail-live";
    run_shell("DISPLAY=" + display + " import -window root '" + pictures + "-status.png'");

    std::vector<ViewInfo> views;
    YPoint indicator;
    ASSERT_TRUE(wait_until([&] {
        control.ListViews(bar, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.className == "QwertyView" && v.value == "1") {
                indicator = bar.frame.LeftTop() + YPoint(v.frame.left + 8, v.frame.top + 8);
                return true;
            }
        return false;
    }, kWait));
    click(indicator, 2);
    EXPECT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title.size() > 13 && w.title.compare(w.title.size() - 13, 13, "/mail/mailbox") == 0)
                return true;
        return false;
    }, kWait));
    run_shell("DISPLAY=" + display + " import -window root '" + pictures + "-mailbox.png'");
    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    for (team_id team : teams)
        stop_team(team);
}
