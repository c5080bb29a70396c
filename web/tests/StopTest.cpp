// PTServer stopped while a connection it accepted is still being served:
// the listener ends, the connection runs to its end and gets its answer.

#include "PTServer.h"
#include "WebPeers.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace verdan_test;

namespace {

class CountHits : public GetHits {
public:
    void SetHits(int32 count) override { fLast = count; }
    std::atomic<int32> fLast {0};
};

}   // namespace

TEST(PorterlyStop, AConnectionInServiceRunsToItsEnd)
{
    NetNamespace ns;
    Services services;
    ASSERT_NO_FATAL_FAILURE(start_web_net(ns, services));
    std::string site = root_path() + "/stop-site";
    mkdir(site.c_str(), 0755);
    std::ofstream(site + "/notes.txt") << "notes\n";

    CountHits hits;
    PTServer server;
    server.SetHitListener(&hits);
    server.SetWebFolder(site.c_str());
    ASSERT_TRUE(server.Start(32));
    // The client connects at once and sends its request only later.
    std::string out = root_path() + "/stop-reply";
    pid_t client = ns.Spawn("(sleep 3; printf 'GET /notes.txt HTTP/1.0\\r\\n\\r\\n') | socat -t 30 - TCP:127.0.0.1:80 > '"
        + out + "'");
    ASSERT_TRUE(wait_until([&] { return hits.fLast == 1; }, 30000000)) << "the connection was not accepted";
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(ns.Wait(client, 60), 0);
    std::string reply = read_file(out);
    EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() >= 6 ? reply.size() - 6 : 0), "notes\n") << reply;
    // Nothing listens any more.
    EXPECT_NE(ns.Run("curl -s --max-time 5 http://127.0.0.1/notes.txt > /dev/null"), 0);
}
