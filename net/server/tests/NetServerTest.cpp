// The net server as the system reaches it: by its signature through the
// registrar, answering the DHCP request 0x5000, quitting on '_QRQ' (its
// devices closed in order), and coming back when the start-up script runs.

#include "YMessage.h"
#include "YMessenger.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "sockit/NetSettings.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace verdan_test;

namespace {

// The net server as programs reach it, once the registrar knows it.
bool net_server_messenger(YMessenger* server)
{
    return wait_until(
        [&] {
            *server = YMessenger("application/x-vnd.Yeb-NETS");
            return server->IsValid();
        },
        20000000);
}

// The ports of the simulated card's hub: one file per open card.
std::vector<std::string> hub_ports(const std::string& hub)
{
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(hardware_state_folder() + "/hubs/" + hub, ec))
        ports.push_back(e.path().filename().string());
    return ports;
}

// One simulated card on the hub, set up as interface0 with the address.
void OneCard(const std::string& hub, const std::string& hardware, const std::string& address)
{
    std::ofstream(hardware_state_folder() + "/ether") << "hub " << hub << "\naddress " << hardware << "\n";
    ASSERT_TRUE(install_net_add_on("ether2000"));
    std::ofstream(_netconfig_path()) << "GLOBAL:\n\tHOSTNAME = box\ninterface0:\n\tDEVICECONFIG = ether2000\n"
                                        "\tDEVICELINK = /dev/net/ether\n\tIPADDRESS = "
                                     << address << "\n\tNETMASK = 255.255.255.0\n";
}

// Asks the net server to quit and waits for its end: its exit value.
status_t QuitNetServer(team_id team)
{
    YMessenger messenger;
    status_t exitValue = -1;
    if (!net_server_messenger(&messenger) || messenger.SendMessage('_QRQ') != Y_OK
        || wait_team(team, 20000000, &exitValue) != Y_OK)
        return Y_ERROR;
    return exitValue;
}

}   // namespace

TEST(NetServerTest, AnswersByItsSignatureQuitsAndIsRestartedByTheScript)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(), Y_OK);
    team_id first = services.NetServerTeam();
    YMessenger server;
    ASSERT_TRUE(net_server_messenger(&server));
    // No interface has hardware: the answer says so.
    YMessage request(0x5000), reply;
    request.AddMessenger("msgr", YMessenger());
    ASSERT_EQ(server.SendMessage(&request, &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'NONE');

    ASSERT_EQ(server.SendMessage('_QRQ'), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_team(first, 20000000, &exitValue), Y_OK);

    std::string script = system_path("/boot/verdan/system/boot/Rizazudur");
    ASSERT_EQ(system(("/bin/sh '" + script + "'").c_str()), 0);
    team_id second = -1;
    ASSERT_TRUE(wait_until(
        [&] {
            thread_id t = find_thread("socket server");
            thread_info info;
            if (t < 0 || get_thread_info(t, &info) != Y_OK || info.team == first)
                return false;
            second = info.team;
            return true;
        },
        20000000));
    kill_team(second);
}

TEST(NetServerTest, AQuitClosesTheCardOfAnInterfaceWithoutAWindow)
{
    // The card's wire is a hub: an open card is a port file there, which
    // only the card's close removes (a process that merely ends leaves it).
    NetNamespace server;
    ASSERT_TRUE(server.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_NO_FATAL_FAILURE(OneCard("quitlan", "02:00:5e:10:00:07", "10.7.3.1"));
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    team_id team = services.NetServerTeam();
    // Up: its card (the only one) is on the hub and the interface has its address.
    ASSERT_TRUE(wait_until([&] { return server.Run("ip addr show yeth0 | grep -q 10.7.3.1") == 0; }, 20000000));
    std::vector<std::string> ports = hub_ports("quitlan");
    ASSERT_EQ(ports.size(), 1u);

    EXPECT_EQ(QuitNetServer(team), 0);
    EXPECT_TRUE(hub_ports("quitlan").empty()) << "the card was not closed: " << ports[0];
}

// A quit while a card is being brought up (open, its interface not made
// yet: another program holds the TAP) closes that card too.
TEST(NetServerTest, AQuitWhileACardComesUpClosesIt)
{
    NetNamespace server;
    ASSERT_TRUE(server.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    // yeth0 held open in the namespace: the server's TAP of that name is busy.
    std::string held = hardware_state_folder() + "/tap-held";
    pid_t holder = server.Spawn("exec python3 -c \"import fcntl, os, struct, time; "
                                "f = os.open('/dev/net/tun', os.O_RDWR); "
                                "fcntl.ioctl(f, 0x400454ca, struct.pack('16sH', b'yeth0', 0x1002)); "
                                "open('" + held + "', 'w').close(); time.sleep(300)\"");
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(held); }, 20000000));
    ASSERT_NO_FATAL_FAILURE(OneCard("uplan", "02:00:5e:10:00:09", "10.7.4.1"));
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
    team_id team = services.NetServerTeam();
    // The card is open; its interface waits for the TAP.
    ASSERT_TRUE(wait_until([&] { return hub_ports("uplan").size() == 1; }, 20000000));
    EXPECT_EQ(QuitNetServer(team), 0);
    EXPECT_TRUE(hub_ports("uplan").empty()) << "the card was not closed";
    server.Stop(holder);
}

TEST(NetServerTest, APppLinkTakesTheDefaultRouteOnlyWhereNoRouterIs)
{
    std::ofstream(hardware_state_folder() + "/ether") << "hub routelan\naddress 02:00:5e:10:00:08\n";
    ASSERT_TRUE(install_net_add_on("ether2000"));
    ASSERT_TRUE(install_net_add_on("ppp"));
    const std::string card = "interface0:\n\tDEVICECONFIG = ether2000\n\tDEVICELINK = /dev/net/ether\n"
                             "\tIPADDRESS = 10.7.4.1\n\tNETMASK = 255.255.255.0\n\tROUTER = 10.7.4.254\n";
    // A direct line with no peer on its port yet.
    const std::string line = "interface1:\n\tDEVICECONFIG = ppp\n\tDEVICELINK = /dev/ports/serial1\n"
                             "\tDEVICETYPE = PPP\n\tIPADDRESS = 10.0.3.2\n\tNETMASK = 255.255.255.0\n";
    struct Case {
        std::string interfaces;
        const char* defaults;   // `ip route show default` once both are up
    } cases[] = {
        // Before, the link's route went in front of the card's router, and
        // all traffic beyond the card's network went to a line not even up.
        {card + line, "default via 10.7.4.254 dev yeth0 \n"},
        {line, "default dev yppp1 scope link \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaces);
        NetNamespace server;
        ASSERT_TRUE(server.Ok()) << "cannot make a network namespace (needs root and iproute2)";
        std::ofstream(_netconfig_path()) << "GLOBAL:\n\tHOSTNAME = box\n" << c.interfaces;
        Services services;
        ASSERT_EQ(services.StartNetServer(server.Name()), Y_OK);
        std::string up = "ip addr show yppp1 2>/dev/null | grep -q 10.0.3.2";
        if (c.interfaces.find("ether2000") != std::string::npos)
            up += " && ip addr show yeth0 2>/dev/null | grep -q 10.7.4.1";
        ASSERT_TRUE(wait_until([&] { return server.Run(up) == 0; }, 30000000));
        std::string routes = root_path() + "/routes";
        server.Run("ip route show default > " + routes);
        EXPECT_EQ(read_file(routes), c.defaults);
    }
}
