#pragma once
// The set-up the Leasewell tests share: the simulated card wired to a peer
// namespace (its far side "ethw0", 10.8.0.1), the net settings, dnsmasq on
// the far side, a copy of Leasewell and its messenger, and a clean-up that
// ends the daemon and the net servers it restarted.

#include "sockit/NetSettings.h"

#include "YMessage.h"
#include "YMessenger.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// The settings of one interface on the card, not yet configured.
inline const char* const kUnconfiguredCard = "GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n"
                                             "\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = 0.0.0.1\n\tNETMASK = 0.0.0.0\n";

inline std::string setting(const char* section, const char* key)
{
    char buffer[64];
    return _netconfig_find(section, key, buffer, sizeof buffer) ? buffer : "";
}

// The team of the running net server, or -1.
inline team_id net_server_team()
{
    thread_id t = find_thread("socket server");
    thread_info info;
    return t >= 0 && get_thread_info(t, &info) == Y_OK ? info.team : -1;
}

// Wires the simulated card to `peer`, links its driver add-on and writes
// `settings` as the net settings.
inline void install_card(const verdan_test::NetNamespace& peer, const verdan_test::NetNamespace& server,
    const std::string& settings)
{
    ASSERT_TRUE(peer.Ok() && server.Ok()) << "cannot make network namespaces (needs root and iproute2)";
    std::ofstream(hardware_state_folder() + "/ether") << "netns " << peer.Name()
                                                      << "\ntap ethw0\naddress 02:00:5e:10:00:01\n";
    ASSERT_TRUE(verdan_test::install_net_add_on("ether2000"));
    std::ofstream(_netconfig_path()) << settings;
}

// Waits for the card's far side to appear and gives it 10.8.0.1.
inline void raise_far_side(verdan_test::NetNamespace& peer)
{
    ASSERT_TRUE(verdan_test::wait_until(
        [&] { return peer.Run("ip link show ethw0 >/dev/null 2>&1") == 0; }, 20000000));
    ASSERT_EQ(peer.Run("ip addr add 10.8.0.1/24 dev ethw0 && ip link set ethw0 up"), 0);
}

// dnsmasq on the far side with `options`, logging to `log`; waits until it
// listens; its process (for NetNamespace::Stop) into `pid` when given. Its
// process id goes beside the log, not to the host's shared pid file that a
// dnsmasq of a test running beside it would hold.
inline void start_dnsmasq(verdan_test::NetNamespace& peer, const std::string& log, const std::string& options,
    pid_t* pid = nullptr)
{
    pid_t spawned = peer.Spawn("exec dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=0 --interface=ethw0 --bind-dynamic "
        + options + " --pid-file=" + log + ".pid --log-dhcp --log-facility=" + log);
    if (pid != nullptr)
        *pid = spawned;
    ASSERT_TRUE(verdan_test::wait_until(
        [&] { return verdan_test::read_file(log).find("DHCP, sockets bound") != std::string::npos; }, 60000000))
        << "dnsmasq did not start: " << verdan_test::read_file(log);
}

// The network of a lease test: the unconfigured card wired to `peer`, the
// registrar (and the display at `display`, unless empty) and the net server
// running in `server`, the far side up, and dnsmasq there with `options`,
// logging to `log` in the root.
struct LeaseNetwork {
    verdan_test::NetNamespace peer, server;
    verdan_test::Services services;
    std::string log;
    pid_t dnsmasq = -1;
};

inline void start_lease_network(LeaseNetwork& net, const std::string& display, const std::string& logName,
    const std::string& options)
{
    ASSERT_TRUE(verdan_test::NetNamespace::HaveProgram("dnsmasq"))
        << "dnsmasq is missing: install the package dnsmasq-base";
    ASSERT_NO_FATAL_FAILURE(install_card(net.peer, net.server, kUnconfiguredCard));
    if (!display.empty()) {
        ASSERT_EQ(net.services.StartDisplay(display), Y_OK);
    }
    ASSERT_EQ(net.services.StartRegistrar(), Y_OK);
    ASSERT_EQ(net.services.StartNetServer(net.server.Name()), Y_OK);
    ASSERT_NO_FATAL_FAILURE(raise_far_side(net.peer));
    net.log = verdan_test::root_path() + "/" + logName;
    ASSERT_NO_FATAL_FAILURE(start_dnsmasq(net.peer, net.log, options, &net.dnsmasq));
}

inline std::string leasewell_copy()
{
    // Leasewell keeps its restart attribute on its own file: a copy in the root.
    std::string program = verdan_test::root_path() + "/Leasewell";
    std::error_code ec;
    std::filesystem::copy_file(verdan_test::bin_path("Leasewell"), program,
        std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// Waits for the running Leasewell's messenger; false when it does not come.
inline bool find_leasewell(YMessenger* daemon)
{
    return verdan_test::wait_until(
        [&] {
            *daemon = YMessenger("application/x-vnd.Pinefall-dhcpc");
            return daemon->IsValid();
        },
        20000000);
}

// Asks Leasewell, found as `daemon`, for a lease on interface0 and waits
// until the settings hold it.
inline void ask_for_lease(YMessenger* daemon, const std::string& log)
{
    ASSERT_TRUE(find_leasewell(daemon));
    YMessage add(0x5006);
    add.AddString("interface", "interface0");
    ASSERT_EQ(daemon->SendMessage(&add), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until(
        [] { return setting("interface0", "IPADDRESS").rfind("10.8.0.", 0) == 0; }, 90000000))
        << verdan_test::read_file(_netconfig_path()) << verdan_test::read_file(log);
}

// Whatever fails, the daemon and the net servers its restarts started go
// (all but `keep`, the one the test started).
struct LeasewellCleanup {
    team_id daemon;
    team_id keep;
    ~LeasewellCleanup()
    {
        team_info info;
        if (get_team_info(daemon, &info) == Y_OK)
            verdan_test::stop_team(daemon);
        for (team_id t = net_server_team(); t >= 0 && t != keep; t = net_server_team()) {
            kill_team(t);
            verdan_test::wait_until([&] { return net_server_team() != t; }, 10000000);
        }
    }
};

// Leasewell started by a test and given a lease on interface0; at the end
// it goes, with the net servers its restarts started (all but `keep`).
struct LeasedDaemon {
    team_id team = -1;
    std::optional<LeasewellCleanup> cleanup;
    YMessenger messenger;
};

inline void start_with_lease(LeasedDaemon* daemon, team_id keep, const std::string& log)
{
    daemon->team = verdan_test::start_team(leasewell_copy());
    ASSERT_GE(daemon->team, 0);
    daemon->cleanup.emplace(daemon->team, keep);   // in place: a copy would stop the daemon as it went
    ask_for_lease(&daemon->messenger, log);
}
