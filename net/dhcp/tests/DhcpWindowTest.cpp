// The DHCP program against Leasewell, the net server and dnsmasq in a
// namespace of the test's own, driven with the display controls: Apply puts
// the interface under DHCP, the details show dnsmasq's lease, Renew and
// Release reach dnsmasq and hold the buttons until the next record; and the
// program without Leasewell.

#include "SimulatedCard.h"

#include "DisplayControl.h"

#include <ground/Kernel.h>
#include <testing/LabelFits.h>
#include <testing/Screenshots.h>

#include <testing/Goldens.h>
#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace verdan_test;
using namespace yeb::display;

namespace {

// Drives the DHCP program from outside: clicks go to screen positions, and results are read from
// the views' properties and dnsmasq's log. Start launches the program, WaitView polls one named
// view until a condition holds, and Click acts once on the view as it is then, so a wait for the
// right state comes first. One test has no Leasewell and ends at the alert; the other goes through
// apply, lease, renew and release, each step needing the state the one before it left. kWait is 60
// seconds in microseconds.
constexpr bigtime_t kWait = 60000000;

class DhcpWindowTest : public testing::Test {
protected:
    void TearDown() override
    {
        // fTeam is -1 when nothing was started or when the test has already seen the program end.
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    // The program from a copy in the root (it keeps its position on its file).
    void Start()
    {
        std::string program = root_path() + "/DHCP";
        std::filesystem::copy_file(bin_path("DHCP"), program, std::filesystem::copy_options::overwrite_existing);
        fTeam = start_team(program);
        ASSERT_GE(fTeam, 0);
    }
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, 4000);
        return views;
    }
    bool WaitView(const WindowInfo& window, const std::string& name,
        const std::function<bool(const ViewInfo&)>& holds, ViewInfo* seen = nullptr)
    {
        // The views are listed anew on each try, and a view that is not there yet counts as not
        // holding. seen is filled even when the condition fails, so after a timeout it has the
        // last state for the failure message.
        return wait_until([&] {
            for (const ViewInfo& view : Views(window))
                if (view.name == name) {
                    if (seen != nullptr)
                        *seen = view;
                    return holds(view);
                }
            return false;
        }, kWait);
    }
    void Click(const WindowInfo& window, const std::string& name)
    {
        for (const ViewInfo& view : Views(window))
            if (view.name == name) {
                YPoint center((view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2);
                // View frames are relative to the window, so its corner is added to get screen
                // coordinates: a view from 10 to 50 in a window at 100 is clicked at 130.
                ASSERT_EQ(fControl.Click(window.frame.LeftTop() + center), Y_OK);
                return;
            }
        ADD_FAILURE() << "no view " << name;
    }

    DisplayControl fControl;
    team_id fTeam = -1;
};

}   // namespace

TEST_F(DhcpWindowTest, WithoutLeasewellItSaysSoAndQuits)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480"), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    Start();
    WindowInfo alert;
    ASSERT_EQ(fControl.WaitForWindow("DHCP", kWait, &alert), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(fControl, alert));
    EXPECT_TRUE(wait_until([&] {
        for (const ViewInfo& view : Views(alert))
            if (view.text == "Leasewell not running")
                return true;
        return false;
    }, kWait));
    // The button is found by its label here, whereas Click goes by the view's name.
    for (const ViewInfo& view : Views(alert))
        if (view.label == "Quit") {
            YPoint center((view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2);
            ASSERT_EQ(fControl.Click(alert.frame.LeftTop() + center), Y_OK);
        }
    status_t exit = 0;
    EXPECT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
    // The team has ended, so TearDown must not stop it.
    fTeam = -1;
}

TEST_F(DhcpWindowTest, ApplyPutsTheInterfaceUnderDhcpAndShowsTheLease)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "640x480", "dnsmasq.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=option:router,10.8.0.1 "
        "--dhcp-option=option:dns-server,10.8.0.1 --dhcp-leasefile=" + root_path() + "/leases"));
    const std::string& log = net.log;
    team_id daemon = start_team(leasewell_copy());
    ASSERT_GE(daemon, 0);
    // Declared after net, so it is destroyed first, while the network still stands.
    LeasewellCleanup cleanup {daemon, net.services.NetServerTeam()};
    YMessenger messenger;
    // Leasewell must be found before the program starts: without it the program shows an alert,
    // also titled "DHCP", which the wait below would take for the window.
    ASSERT_TRUE(find_leasewell(&messenger));

    Start();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("DHCP", kWait, &window), Y_OK);
    // The options page offers the net server's interface.
    ASSERT_TRUE(WaitView(window, "interface0", [](const ViewInfo& v) { return v.value == "0"; }));
    // Its looks at 32 and 8 bits.
    EXPECT_TRUE(matches_golden(fControl, window.id, "dhcp_options_32", kWait));
    ASSERT_TRUE(switch_screen("640x480x8"));
    EXPECT_TRUE(matches_golden(fControl, window.id, "dhcp_options_8", kWait));
    ASSERT_TRUE(switch_screen("640x480x32"));
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    Click(window, "interface0");
    ASSERT_TRUE(WaitView(window, "interface0", [](const ViewInfo& v) { return v.value == "1"; }));
    ASSERT_TRUE(WaitView(window, "apply", [](const ViewInfo& v) { return !v.disabled; }));
    Click(window, "apply");
    EXPECT_TRUE(WaitView(window, "apply", [](const ViewInfo& v) { return v.disabled; }));

    // The lease arrives and its page shows (the net server restarts on it,
    // so the window is asked again until the record is in).
    ViewInfo seen;
    EXPECT_TRUE(WaitView(window, "ipaddr", [](const ViewInfo& v) { return v.text.rfind("10.8.0.", 0) == 0; }, &seen))
        << seen.text << read_file(log);
    EXPECT_TRUE(WaitView(window, "container1", [](const ViewInfo& v) { return !v.hidden; }));
    std::map<std::string, std::string> texts;
    // A name not among the views reads as an empty string from this map, so the checks below fail
    // on a missing view too.
    for (const ViewInfo& view : Views(window))
        texts[view.name] = view.text;
    EXPECT_EQ(texts["netmask"], "255.255.255.0");
    EXPECT_EQ(texts["router"], "10.8.0.1");
    EXPECT_EQ(texts["server"], "10.8.0.1");
    EXPECT_EQ(texts["dns_server1"], "10.8.0.1");
    EXPECT_EQ(texts["physaddr"], "2:0:5e:10:0:1");
    EXPECT_EQ(texts["menu"], "interface0");
    EXPECT_FALSE(texts["acquired"].empty());
    EXPECT_FALSE(texts["expires"].empty());
    std::string leased = texts["ipaddr"];

    // Renew: the buttons wait for the next record; dnsmasq sees the request.
    ASSERT_TRUE(WaitView(window, "renew", [](const ViewInfo& v) { return !v.disabled; }));
    // The first lease has already logged a DHCPREQUEST, so the lines are counted before the click
    // and the wait is for a higher count: with 1 now, 2 are needed.
    size_t requests = 0;
    for (size_t at = read_file(log).find("DHCPREQUEST"); at != std::string::npos;
         at = read_file(log).find("DHCPREQUEST", at + 1))
        requests++;
    Click(window, "renew");
    EXPECT_TRUE(WaitView(window, "release", [](const ViewInfo& v) { return v.disabled; }));
    EXPECT_TRUE(wait_until([&] {
        size_t now = 0;
        std::string text = read_file(log);
        for (size_t at = text.find("DHCPREQUEST"); at != std::string::npos; at = text.find("DHCPREQUEST", at + 1))
            now++;
        return now > requests;
    }, kWait)) << read_file(log);
    // The next record enables the buttons again; without this wait the click on Release could come
    // while it is still disabled.
    EXPECT_TRUE(WaitView(window, "renew", [](const ViewInfo& v) { return !v.disabled; }));

    // Release reaches dnsmasq's log.
    Click(window, "release");
    // Nothing was released earlier in this log, so finding the word once is enough.
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("DHCPRELEASE") != std::string::npos; }, kWait))
        << read_file(log);
    EXPECT_TRUE(WaitView(window, "ipaddr", [](const ViewInfo& v) { return v.text == "0.0.0.0"; }, &seen))
        << seen.text;
}
