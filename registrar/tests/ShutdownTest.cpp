// The shutdown sequence across teams: the asking order, a refusing
// application, Cancel and Kill, the teams never asked, and the end.

#include "RegistrarTestSupport.h"

#include "AppDefs.h"
#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "NodeInfo.h"
#include "Screen.h"
#include "Node.h"
#include "RegistrarLaunch.h"
#include "YRoster.h"
#include "ground/Power.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace registrar_test;

namespace {

class ShutdownTest : public RegistrarTest {
protected:
    void SetUp() override
    {
        signal(SIGHUP, SIG_IGN);
        RegistrarTest::SetUp();
        unlink((fLogDir + "/order").c_str());
        clear_power_request();
    }
    YMessenger Sequence() const
    {
        port_id port = find_port("Shutdown Status");
        port_info info;
        if (port < 0 || get_port_info(port, &info) != Y_OK)
            return YMessenger();
        return YMessenger(info.team, port);
    }
    std::vector<team_id> Order() const
    {
        std::vector<team_id> order;
        std::ifstream file(fLogDir + "/order");
        int team;
        while (file >> team)
            order.push_back(team);
        return order;
    }
    static std::string Run(const std::string& command)
    {
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t got;
        while (pipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, got);
        if (pipe != nullptr)
            pclose(pipe);
        return output;
    }
    team_id Start(const char* name)
    {
        team_id team = StartApp(name);
        EXPECT_TRUE(WaitRegistered(team));
        return team;
    }
    void SetRefusing(bool refusing)
    {
        std::string path = fLogDir + "/refuse";
        if (refusing)
            fclose(fopen(path.c_str(), "w"));
        else
            unlink(path.c_str());
    }
};

}   // namespace

TEST_F(ShutdownTest, ApplicationsFirstThenServersByRankThenTheMachineEnds)
{
    // The display server under its system name is never asked.
    std::string paneward;
    ASSERT_EQ(install_server(verdan_test::bin_path("display_server").c_str(), "Paneward", &paneward), Y_OK);
    team_id display = -1;
    ASSERT_EQ(start_display_server(paneward.c_str(), DisplayBackend::Headless, &display), Y_OK);

    team_id background = Start("roster_app_background");
    team_id net = Start("roster_app_netserver");
    team_id ui = Start("roster_app_multiple");
    team_id bar = Start("roster_app_taskbar");
    ASSERT_EQ(yeb_roster->Shutdown(false), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return power_request() == "off"; }, 60000000));
    EXPECT_EQ(Order(), (std::vector<team_id>{ui, bar, net, background}));
    for (team_id team : {ui, bar, net, background})
        EXPECT_TRUE(WaitForLog(team, "quit-requested 1"));
    team_info info;
    EXPECT_EQ(get_team_info(display, &info), Y_OK);   // the machine's screen stays
    EXPECT_EQ(get_team_info(fServices.RegistrarTeam(), &info), Y_OK);
    EXPECT_EQ(get_team_info(current_team(), &info), Y_OK);

    // The window's last state, on the screen.
    std::string ctl = "'" + verdan_test::bin_path("displayctl") + "'";
    std::string shot = verdan_test::root_path() + "/final.png";
    EXPECT_EQ(system((ctl + " wait 'System is Shut Down' 10 >/dev/null").c_str()), 0);
    std::string views = Run(ctl + " views 'System is Shut Down'");
    // Only "Reboot System" is left.
    EXPECT_NE(views.find("kill (YButton)"), std::string::npos) << views;
    for (const char* line : {"kill", "quit", "reboot"}) {
        size_t at = views.find(std::string(line) + " (YButton)");
        ASSERT_NE(at, std::string::npos) << views;
        bool hidden = views.substr(at, views.find('\n', at) - at).find("hidden") != std::string::npos;
        EXPECT_EQ(hidden, std::string(line) != "reboot") << line;
    }
    EXPECT_EQ(system((ctl + " screenshot '" + shot + "' 'System is Shut Down'").c_str()), 0);
    struct stat st;
    EXPECT_EQ(stat(shot.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 100);

    // "Reboot System" restarts the machine that was powered off.
    clear_power_request();
    yeb::display::DisplayControl control;
    yeb::display::WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("System is Shut Down", 10000000, &window), Y_OK);
    std::vector<yeb::display::ViewInfo> buttons;
    ASSERT_EQ(control.ListViews(window, &buttons, nullptr), Y_OK);
    YRect reboot;
    for (const auto& view : buttons)
        if (view.name == "reboot")
            reboot = view.frame;
    ASSERT_TRUE(reboot.IsValid());
    ASSERT_EQ(control.Click(YPoint(window.frame.left + (reboot.left + reboot.right) / 2,
                  window.frame.top + (reboot.top + reboot.bottom) / 2)), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return power_request() == "restart"; }, 20000000));
    if (display >= 0)
        stop_display_server(display);
}

TEST_F(ShutdownTest, ARefusingApplicationHoldsTheSequenceUntilCancelOrKill)
{
    SetRefusing(true);
    team_id ui = Start("roster_app_multiple");
    team_id background = Start("roster_app_background");
    ASSERT_EQ(yeb_roster->Shutdown(true), Y_OK);
    ASSERT_TRUE(WaitForLog(ui, "quit-requested 1"));
    snooze(3000000);
    EXPECT_EQ(Order(), std::vector<team_id>{ui});   // still asking the applications
    // A second request changes nothing.
    ASSERT_EQ(yeb_roster->Shutdown(true), Y_OK);
    snooze(500000);
    EXPECT_EQ(Order(), std::vector<team_id>{ui});

    // Cancel: the sequence ends and the system keeps running.
    ASSERT_EQ(Sequence().SendMessage('cncl'), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return find_port("Shutdown Status") < 0; }, 10000000));
    team_info info;
    EXPECT_EQ(get_team_info(ui, &info), Y_OK);
    EXPECT_EQ(yeb_roster->TeamFor("application/x-vnd.verdan-test-multiple"), ui);
    EXPECT_EQ(power_request(), "");

    // Again, and this time the refusing application is killed.
    ASSERT_EQ(yeb_roster->Shutdown(true), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return Order().size() >= 2; }, 10000000));
    snooze(2500000);   // the Kill button comes after two seconds
    SetRefusing(false);   // the others quit when asked
    ASSERT_EQ(Sequence().SendMessage('kill'), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return get_team_info(ui, &info) != Y_OK; }, 10000000));
    ASSERT_TRUE(verdan_test::wait_until([&] { return power_request() == "restart"; }, 60000000));
    EXPECT_EQ(Order(), (std::vector<team_id>{ui, ui, background}));
}

// While an application does not quit, its icon wipes to a dimmed copy and
// back; a double click on the icon brings the application to the front.
TEST_F(ShutdownTest, TheAskedApplicationsIconWipesAndADoubleClickActivatesIt)
{
    std::string paneward;
    ASSERT_EQ(install_server(verdan_test::bin_path("display_server").c_str(), "Paneward", &paneward), Y_OK);
    team_id display = -1;
    ASSERT_EQ(start_display_server(paneward.c_str(), DisplayBackend::Headless, &display), Y_OK);
    uint8 original, dimmed;
    {
        YScreen screen;
        original = screen.IndexForColor(240, 80, 40);
        rgb_color c = screen.ColorForIndex(original);
        dimmed = screen.IndexForColor(c.red * 2 / 3, c.green * 2 / 3, c.blue * 2 / 3);
        ASSERT_NE(original, dimmed);
    }
    // The icon is kept with this root's own record of the program file
    // (a node, not a file: the program may be running in another test).
    {
        YNode node(AppPath("roster_app_multiple").c_str());
        ASSERT_EQ(node.InitCheck(), Y_OK);
        std::vector<uint8> bits(32 * 32, original);
        ASSERT_EQ(YNodeInfo(&node).SetIcon(bits.data(), Y_LARGE_ICON), Y_OK);
    }
    SetRefusing(true);
    team_id ui = Start("roster_app_multiple");
    ASSERT_EQ(yeb_roster->Shutdown(false), Y_OK);
    ASSERT_TRUE(WaitForLog(ui, "quit-requested 1"));

    yeb::display::DisplayControl control;
    yeb::display::WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Shutdown Status", 10000000, &window), Y_OK);
    rgb_color colors[2];
    {
        YScreen screen;
        colors[0] = screen.ColorForIndex(original);
        colors[1] = screen.ColorForIndex(dimmed);
    }
    // Each screenshot's icon column, row by row: 'o' original, 'd' dimmed.
    auto column = [&](const yeb::display::Screenshot& shot) {
        std::string rows;
        int32 x = int32(window.frame.left - shot.frame.left) + 10 + 16;
        for (int32 y = 0; y < 32; y++) {
            int32 sy = int32(window.frame.top - shot.frame.top) + 8 + y;
            const uint8* p = &shot.pixels[(size_t(sy) * size_t(shot.width) + size_t(x)) * 4];
            char kind = '?';
            for (int k = 0; k < 2; k++)
                if (p[2] == colors[k].red && p[1] == colors[k].green && p[0] == colors[k].blue)
                    kind = "od"[k];
            rows += kind;
        }
        return rows;
    };
    bool wipingDown = false, wipingBack = false, allDimmed = false;
    std::string last;
    ASSERT_TRUE(verdan_test::wait_until([&] {
        yeb::display::Screenshot shot;
        if (control.TakeScreenshot(-1, &shot) != Y_OK)
            return false;
        last = column(shot);
        size_t o = last.find_first_not_of('o'), d = last.find_first_not_of('d');
        if (o != std::string::npos && o > 0 && last.find_first_not_of('d', o) == std::string::npos)
            wipingDown = true;   // original above, dimmed below
        if (d != std::string::npos && d > 0 && last.find_first_not_of('o', d) == std::string::npos)
            wipingBack = true;   // after the swap: dimmed above, original below
        if (d == std::string::npos)
            allDimmed = true;
        return wipingDown && wipingBack && allDimmed;
    }, 30000000)) << "last icon column: " << last;

    auto activations = [&] {
        int n = 0;
        for (const std::string& line : Log(ui))
            n += line == "active 1";
        return n;
    };
    int before = activations();
    ASSERT_EQ(control.Click(YPoint(window.frame.left + 26, window.frame.top + 24), 1, 2), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return activations() > before; }, 10000000));

    ASSERT_EQ(Sequence().SendMessage('cncl'), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return find_port("Shutdown Status") < 0; }, 10000000));
    if (display >= 0)
        stop_display_server(display);
}
