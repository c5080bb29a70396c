// Leasewell's alerts on a headless screen: without a net server the
// "DHCP" alert is waited for and its Quit ends Leasewell; a manual change
// of an interface's address is told in a "Leasewell" alert whose OK closes
// it while Leasewell runs on (the interface it names is not under DHCP); a
// lost lease is told in a "Leasewell" alert while the interface goes back
// to its selector address and the net server is restarted; a renewal the
// server refuses loses the lease at once and a new one is sought; an
// interface taken out of DHCP, or given an address by hand, loses what its
// lease gave the machine but what the user set; a net server that will not
// quit is told in an alert that is waited for.

#include "DisplayControl.h"
#include "FakeNetwork.h"
#include "SimulatedCard.h"
#include "YMessage.h"
#include "YMessenger.h"

#include "sockit/NetSettings.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::ViewInfo;
using yeb::display::WindowInfo;

namespace {

// Clicks the only button of a window; false when it has not exactly one.
bool click_the_button(const DisplayControl& control, const WindowInfo& window)
{
    std::vector<ViewInfo> views;
    if (control.ListViews(window, &views, nullptr) != Y_OK)
        return false;
    std::vector<YRect> buttons;
    for (const ViewInfo& v : views)
        if (v.className == "YButton" && !v.hidden)
            buttons.push_back(v.frame);
    if (buttons.size() != 1)
        return false;
    YRect b = buttons[0];
    return control.Click(YPoint(window.frame.left + (b.left + b.right) / 2, window.frame.top + (b.top + b.bottom) / 2))
        == Y_OK;
}

bool window_shown(const DisplayControl& control, const std::string& title)
{
    std::vector<WindowInfo> windows;
    control.ListWindows(&windows);
    for (const WindowInfo& w : windows)
        if (w.title == title && !w.hidden)
            return true;
    return false;
}

// Networking restarted as the Network window does it: the net server is
// asked to quit and the start-up script starts it anew on the settings.
void restart_networking()
{
    team_id old = net_server_team();
    ASSERT_GE(old, 0);
    ASSERT_EQ(YMessenger(kNetServer).SendMessage(Y_QUIT_REQUESTED), Y_OK);
    ASSERT_TRUE(wait_until([&] { return net_server_team() != old; }, 30000000));
    std::string script = system_path("/boot/verdan/system/boot/Rizazudur");
    ASSERT_EQ(system(("/bin/sh '" + script + "'").c_str()), 0);
    ASSERT_TRUE(wait_until([] { return net_server_team() >= 0 && YMessenger(kNetServer).IsValid(); }, 30000000));
}

}   // namespace

TEST(LeasewellAlertTest, WithoutNetServerTheDhcpAlertQuits)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    team_id leasewell = start_team(leasewell_copy());
    ASSERT_GE(leasewell, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("DHCP", 30000000, &window), Y_OK);
    EXPECT_EQ(window.team, leasewell);
    // The alert is waited for: Leasewell is still there until it is answered.
    status_t exitValue;
    EXPECT_EQ(wait_team(leasewell, 500000, &exitValue), Y_TIMED_OUT);
    ASSERT_TRUE(click_the_button(control, window));
    EXPECT_EQ(wait_team(leasewell, 30000000, &exitValue), Y_OK);
}

TEST(LeasewellAlertTest, ManualAddressChangeIsToldInAnAlert)
{
    // The net server answers Leasewell only with an interface: the
    // simulated card, wired to a peer namespace.
    NetNamespace peer, server;
    ASSERT_NO_FATAL_FAILURE(install_card(peer, server,
        "GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n"
        "\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = 10.8.0.2\n"));
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    ASSERT_TRUE(wait_until([&] { return peer.Run("ip link show ethw0 >/dev/null 2>&1") == 0; }, 20000000));
    team_id leasewell = start_team(leasewell_copy());
    ASSERT_GE(leasewell, 0);
    struct Stop {
        team_id team;
        ~Stop()
        {
            team_info info;
            if (get_team_info(team, &info) == Y_OK)
                stop_team(team);
        }
    } stop {leasewell};
    YMessenger daemon;
    ASSERT_TRUE(find_leasewell(&daemon));
    YMessage changed(0x1003);
    changed.AddString("interface", "interface4");
    ASSERT_EQ(daemon.SendMessage(&changed), Y_OK);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Leasewell", 30000000, &window), Y_OK) << [&] {
        std::vector<WindowInfo> windows;
        control.ListWindows(&windows);
        std::string titles;
        for (const WindowInfo& w : windows)
            titles += "\"" + w.title + "\" ";
        return "windows: " + titles;
    }();
    EXPECT_EQ(window.team, leasewell);
    ASSERT_TRUE(click_the_button(control, window));
    EXPECT_TRUE(wait_until([&] { return !window_shown(control, "Leasewell"); }, 20000000));
    // Not waited for: Leasewell answers on and quits when asked.
    team_info info;
    EXPECT_EQ(get_team_info(leasewell, &info), Y_OK);
    ASSERT_EQ(daemon.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(leasewell, 60000000, &exitValue), Y_OK);
}

TEST(LeasewellAlertTest, LostLeaseIsToldAndTheInterfaceGoesBackToItsSelector)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "640x480", "dnsmasq-lost.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=3,10.8.0.1 "
        "--dhcp-option=6,10.8.0.2,10.8.0.3 --dhcp-leasefile=" + root_path() + "/leases-lost"));
    NetNamespace& server = net.server;
    Services& services = net.services;

    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, services.NetServerTeam(), net.log));
    // The lease is lost as soon as a restarted net server runs: the restart
    // for the loss comes while the one for the lease may still be starting.
    ASSERT_TRUE(wait_until([&] { team_id t = net_server_team(); return t >= 0 && t != services.NetServerTeam(); },
        30000000));
    team_id leasedServer = net_server_team();
    // The lease's router and DNS servers are the machine's.
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.1");
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "10.8.0.2");
    EXPECT_EQ(setting("GLOBAL", "DNS_SECONDARY"), "10.8.0.3");

    // The client's report when the lease ends while rebinding: a copy of
    // the interface's record.
    YMessage lost(0x1002);
    lost.AddString("interface", "interface0");
    lost.AddString("hwaddr_s", "02005e100001");
    lost.AddData("hwaddr", 'RAWT', "\x02\x00\x5e\x10\x00\x01", 6);
    lost.AddInt32("sktaddr", (int32)htonl(1));
    ASSERT_EQ(daemon.messenger.SendMessage(&lost), Y_OK);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Leasewell", 30000000, &window), Y_OK);
    EXPECT_EQ(window.team, daemon.team);
    // Not waited for: while the alert shows, the interface is disabled in
    // the settings and the net server is restarted on them.
    EXPECT_TRUE(wait_until([] { return setting("interface0", "IPADDRESS") == "0.0.0.1"; }, 30000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("interface0", "NETMASK"), "0.0.0.0");
    EXPECT_TRUE(wait_until([&] { team_id t = net_server_team(); return t >= 0 && t != leasedServer; }, 30000000));
    // The router and the DNS servers went with the lease.
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "");
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "");
    EXPECT_EQ(setting("GLOBAL", "DNS_SECONDARY"), "");
    // The card keeps neither the leased address nor the route through the
    // lease's router.
    const std::string card = root_path() + "/card";
    EXPECT_TRUE(wait_until([&] {
        return server.Run("{ ip -4 addr show; ip -4 route show; } > '" + card + "' 2>&1") == 0
            && read_file(card).find("10.8.0.") == std::string::npos;
    }, 30000000)) << read_file(card);
    EXPECT_TRUE(window_shown(control, "Leasewell"));
    ASSERT_TRUE(click_the_button(control, window));
    EXPECT_TRUE(wait_until([&] { return !window_shown(control, "Leasewell"); }, 20000000));
    ASSERT_EQ(daemon.messenger.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(daemon.team, 60000000, &exitValue), Y_OK);
}

// A net server that does not quit within 15 seconds of the first request:
// the settings are written all the same and a "Leasewell" alert, waited
// for, says so.
TEST(LeasewellAlertTest, NetServerThatWillNotQuitIsTold)
{
    Services services;
    ASSERT_EQ(services.StartDisplay(), Y_OK);
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    Network net({"--stubborn", "020000000001=ifa"});
    ASSERT_TRUE(net.Up());
    ASSERT_TRUE(net.StartLeasewell());
    net.Send(0x5006, "ifa");
    bigtime_t asked = system_time();
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Leasewell", 60000000, &window), Y_OK);
    EXPECT_GE(system_time() - asked, 14000000) << "after 15 seconds of quit requests";
    EXPECT_EQ(window.team, net.Leasewell());
    EXPECT_EQ(setting("ifa", "IPADDRESS"), "0.0.0.1");
    EXPECT_EQ(setting("ifa", "NETMASK"), "0.0.0.0");
    // Waited for: a watcher registering now is answered only after OK.
    Watcher watcher;
    net.Register(watcher.c);
    snooze(1000000);
    EXPECT_EQ(watcher->Count(0x5001), 0);
    ASSERT_TRUE(click_the_button(control, window));
    EXPECT_TRUE(wait_until([&] { return watcher->Count(0x5001) == 1; }, 20000000));
    EXPECT_EQ(net.Starts(), 1) << "nothing was started while the old server ran";
}

// The server set up anew on another range, and authoritative: the renewal
// of the old address is refused (DHCPNAK). The address leaves the settings
// at once (the lost lease is told) and the client starts over, so the
// interface gets an address of the new range and its router, long before
// the old lease would have ended.
TEST(LeasewellAlertTest, ARenewalTheServerRefusesBringsANewLeaseAtOnce)
{
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "640x480", "dnsmasq-old.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=3,10.8.0.1 "
        "--dhcp-leasefile=" + root_path() + "/leases-old"));
    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, net.services.NetServerTeam(), net.log));
    const std::string leased = setting("interface0", "IPADDRESS");
    ASSERT_EQ(leased.rfind("10.8.0.5", 0), 0u) << leased;
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.1");

    net.peer.Stop(net.dnsmasq);
    const std::string log = root_path() + "/dnsmasq-new.log";
    ASSERT_NO_FATAL_FAILURE(start_dnsmasq(net.peer, log,
        "--dhcp-range=10.8.0.100,10.8.0.110,255.255.255.0,1h --dhcp-option=3,10.8.0.254 --dhcp-authoritative "
        "--dhcp-leasefile=" + root_path() + "/leases-new"));
    YMessage renew(0x5003);
    renew.AddString("interface", "interface0");
    ASSERT_EQ(daemon.messenger.SendMessage(&renew), Y_OK);
    ASSERT_TRUE(wait_until([&] { return read_file(log).find("DHCPNAK(ethw0) " + leased) != std::string::npos; },
        60000000)) << read_file(log);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Leasewell", 30000000, &window), Y_OK) << read_file(log);
    EXPECT_EQ(window.team, daemon.team);
    EXPECT_TRUE(wait_until([] { return setting("interface0", "IPADDRESS").rfind("10.8.0.1", 0) == 0; }, 90000000))
        << read_file(_netconfig_path()) << read_file(log);
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.254");
    std::string text = read_file(log);
    EXPECT_NE(text.find("DHCPDISCOVER", text.find("DHCPNAK")), std::string::npos) << text;
    ASSERT_TRUE(click_the_button(control, window));
    ASSERT_EQ(daemon.messenger.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(daemon.team, 60000000, &exitValue), Y_OK);
}

// An interface leaving DHCP: turned off in the DHCP program, or given an
// address by hand in the Network window (the client's bind then fails,
// which Leasewell takes for a manual change). The router and the second
// name server the lease gave go with it; the first name server, which the
// user set meanwhile, and the host name stay. Turned off, the interface is
// left without an address; given one by hand, it keeps that address.
struct Leaving {
    const char* name;
    bool byHand;
    const char* address;   // the interface's address afterwards
};

void PrintTo(const Leaving& c, std::ostream* out) { *out << c.name; }

class InterfaceLeavesDhcp : public ::testing::TestWithParam<Leaving> {};

INSTANTIATE_TEST_SUITE_P(LeasewellAlertTest, InterfaceLeavesDhcp,
    ::testing::Values(Leaving {"TurnedOff", false, "0.0.0.0"}, Leaving {"AddressSetByHand", true, "10.8.0.99"}),
    [](const ::testing::TestParamInfo<Leaving>& info) { return std::string(info.param.name); });

TEST_P(InterfaceLeavesDhcp, WhatTheLeaseGaveGoesButWhatTheUserSetStays)
{
    const Leaving& c = GetParam();
    LeaseNetwork net;
    ASSERT_NO_FATAL_FAILURE(start_lease_network(net, "640x480", "dnsmasq-leaving.log",
        "--dhcp-range=10.8.0.50,10.8.0.60,255.255.255.0,1h --dhcp-option=3,10.8.0.1 "
        "--dhcp-option=6,10.8.0.2,10.8.0.3 --dhcp-leasefile=" + root_path() + "/leases-leaving"));
    LeasedDaemon daemon;
    ASSERT_NO_FATAL_FAILURE(start_with_lease(&daemon, net.services.NetServerTeam(), net.log));
    // The net server restarted for the lease is up before the user's edit.
    ASSERT_TRUE(wait_until([&] {
        team_id t = net_server_team();
        return t >= 0 && t != net.services.NetServerTeam() && YMessenger(kNetServer).IsValid();
    }, 30000000));
    EXPECT_EQ(setting("GLOBAL", "ROUTER"), "10.8.0.1");
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "10.8.0.2");
    EXPECT_EQ(setting("GLOBAL", "DNS_SECONDARY"), "10.8.0.3");

    // The user's own name server, saved in the Network window.
    ASSERT_GE(set_net_setting(nullptr, "GLOBAL", "DNS_PRIMARY", "10.8.0.9"), 0);
    YMessage out(0x5007);
    out.AddString("interface", "interface0");
    if (c.byHand) {
        ASSERT_GE(set_net_setting(nullptr, "interface0", "IPADDRESS", "10.8.0.99"), 0);
        ASSERT_GE(set_net_setting(nullptr, "interface0", "NETMASK", "255.255.255.0"), 0);
        ASSERT_NO_FATAL_FAILURE(restart_networking());
        // At its next cycle the client cannot bind to the leased address.
        out.what = 0x5003;
    }
    ASSERT_EQ(daemon.messenger.SendMessage(&out), Y_OK);
    EXPECT_TRUE(wait_until([] { return setting("GLOBAL", "ROUTER").empty(); }, 60000000))
        << read_file(_netconfig_path());
    EXPECT_EQ(setting("GLOBAL", "DNS_SECONDARY"), "");
    EXPECT_EQ(setting("GLOBAL", "DNS_PRIMARY"), "10.8.0.9");
    EXPECT_EQ(setting("GLOBAL", "HOSTNAME"), "box");
    EXPECT_EQ(setting("interface0", "IPADDRESS"), c.address);
    if (c.byHand) {
        DisplayControl control;
        WindowInfo window;
        EXPECT_EQ(control.WaitForWindow("Leasewell", 30000000, &window), Y_OK);
    }
    ASSERT_EQ(daemon.messenger.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(daemon.team, 60000000, &exitValue), Y_OK);
    // Out of DHCP, the interface is not written over at quit.
    EXPECT_EQ(setting("interface0", "IPADDRESS"), c.address);
}
