// The mail indicator in the task bar, across processes: Postwick sends it
// at start, the task bar runs it from the library installed under Postwick's
// signature; it flips with the first "New" file and back with the last, a
// double click opens the mailbox in the file manager, and its menu's "Open
// Mail Folder" opens the mail folder.

#include "DisplayControl.h"
#include "Install.h"
#include "Node.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "post/MailDefs.h"
#include "ground/FindDirectory.h"
#include "ground/TypeCodes.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 30000000;

class IndicatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    }
    void TearDown() override
    {
        for (team_id team : fTeams)
            stop_team(team);
        fServices.StopAll();
    }
    team_id Start(const std::string& program)
    {
        team_id team = start_team(program);
        EXPECT_GE(team, 0) << program;
        fTeams.push_back(team);
        return team;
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

    Services fServices;
    DisplayControl fControl;
    std::vector<team_id> fTeams;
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
    std::vector<InstallEntry> entries = read_install_manifest(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
    install_entries(entries);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(
        system_path("/boot/verdan/system/add-ons/Replicants/libqwerty.so"))));
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    std::vector<InstallEntry> typed;
    for (const InstallEntry& entry : entries)
        if (entry.signature == Y_MAIL_DAEMON_SIGNATURE || entry.signature == "application/x-vnd.Yeb-NAVR")
            typed.push_back(entry);
    type_installed_entries(typed);
    Start(bin_path("TaskBar"));
    ASSERT_EQ(fControl.WaitForWindow("Task Bar", kWait, &fBar), Y_OK);
    Start(bin_path("Navora"));
    Start(bin_path("Postwick"));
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
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("E-mail", kWait, &menu), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(menu, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    bool clicked = false;
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            if (item.label == "Open Mail Folder" && !clicked) {
                YPoint centre((item.frame.left + item.frame.right) / 2, (item.frame.top + item.frame.bottom) / 2);
                ASSERT_EQ(fControl.Click(menu.frame.LeftTop() + centre), Y_OK);
                clicked = true;
            }
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(WindowEnding("/mail"));

    EXPECT_EQ(YMessenger(Y_MAIL_DAEMON_SIGNATURE).SendMessage(Y_QUIT_REQUESTED), Y_OK);
}
