// The net server as the system reaches it: by its signature through the
// registrar, answering the DHCP request 0x5000, quitting on '_QRQ', and
// coming back when the start-up script runs.

#include "YMessage.h"
#include "YMessenger.h"

#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <cstdlib>

using namespace verdan_test;

TEST(NetServerTest, AnswersByItsSignatureQuitsAndIsRestartedByTheScript)
{
    Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    ASSERT_EQ(services.StartNetServer(), Y_OK);
    team_id first = services.NetServerTeam();
    YMessenger server;
    ASSERT_TRUE(wait_until(
        [&] {
            server = YMessenger("application/x-vnd.Yeb-NETS");
            return server.IsValid();
        },
        20000000));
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
