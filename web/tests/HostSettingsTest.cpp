// porterly-host in a network namespace of the test's own, asked by curl,
// socat and Python's sockets: a Content-length past 32 bits, HEAD of a
// folder listing, the start-up and quit settings (the web folder from
// "startdir" or "-d", written when the server quits), and the bound on
// connections in service.

#include "ground/Kernel.h"
#include "WebPeers.h"
#include "sockit/NetSettings.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

class HostSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_web_net(fNs, fServices));
        fSite = root_path() + "/site" + std::to_string(fSites++);
        mkdir(fSite.c_str(), 0755);
        mkdir((fSite + "/docs").c_str(), 0755);
        std::ofstream(fSite + "/docs/a.txt") << "a\n";
        std::ofstream(fSite + "/here.txt") << "here\n";
    }

    void TearDown() override
    {
        if (fHost >= 0)
            stop_team(fHost);
    }

    void StartHost(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        fHost = start_team(bin_path("porterly-host"), args, env);
        ASSERT_GE(fHost, 0);
        ASSERT_TRUE(wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") == 0; }, 30000000))
            << "porterly-host does not listen";
    }

    // Stops the host as a user would (SIGTERM): its exit value.
    status_t QuitHost()
    {
        EXPECT_EQ(send_signal(fHost, Y_SIGTERM), Y_OK);
        status_t exitValue = -1;
        EXPECT_EQ(wait_team(fHost, 30000000, &exitValue), Y_OK);
        fHost = -1;
        wait_until([&] { return fNs.Run("ss -ltn | grep -q '0.0.0.0:80 '") != 0; }, 20000000);
        return exitValue;
    }

    std::string Out(const std::string& command)
    {
        std::string out = root_path() + "/out." + std::to_string(fCount++);
        fNs.Run(command + " > '" + out + "' 2>/dev/null");
        return read_file(out);
    }

    std::string Raw(const std::string& request)
    {
        std::string in = root_path() + "/in." + std::to_string(fCount++);
        std::ofstream(in, std::ios::binary) << request;
        return Out("socat -t 30 -T 90 - TCP:127.0.0.1:80 < '" + in + "'");
    }

    NetNamespace fNs;
    Services fServices;
    std::string fSite;
    team_id fHost = -1;
    int fCount = 0;
    static inline int fSites = 0;
};

}   // namespace

TEST_F(HostSettings, LengthPastThirtyTwoBitsAndHeadOfAListing)
{
    // A sparse file of 3 GiB: its length does not fit 32 bits.
    std::string big = fSite + "/big.bin";
    int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 3LL << 30), 0);
    close(fd);
    StartHost({"-d", fSite});
    std::string head = Out("curl -s --max-time 30 -I http://127.0.0.1/big.bin");
    EXPECT_NE(head.find("Content-length: 3221225472\r\n"), std::string::npos) << head;

    // HEAD of a folder without index.html: the listing's full header, with
    // or without a version, and no body.
    std::string listing = Out("curl -s --max-time 30 http://127.0.0.1/docs");
    ASSERT_NE(listing.find("<LI><A HREF=\"docs/a.txt\">a.txt</A>"), std::string::npos) << listing;
    std::string expected = "HTTP/1.0 200 OK\r\nContent-type: text/html\r\nContent-length: "
        + std::to_string(listing.size()) + "\r\nServer: Verdan/Porterly\r\n\r\n";
    EXPECT_EQ(Raw("HEAD /docs HTTP/1.0\r\n\r\n"), expected);
    EXPECT_EQ(Raw("HEAD /docs\r\n\r\n"), expected);
    // Without a version GET sends the status line alone before the listing.
    EXPECT_EQ(Raw("GET /docs\r\n\r\n"), "HTTP/1.0 200 OK\r\n\r\n" + listing);
    // Asked for as /docs/, the links stay inside the folder.
    std::string slashed = Out("curl -s --max-time 30 http://127.0.0.1/docs/");
    EXPECT_NE(slashed.find("<LI><A HREF=\"./a.txt\">a.txt</A>"), std::string::npos) << slashed;
    EXPECT_EQ(Out("curl -s --max-time 30 http://127.0.0.1/docs/./a.txt"), "a\n");
}

TEST_F(HostSettings, WebFolderFromTheSettingsOrTheCommandLineWrittenAtQuit)
{
    // No "-d": the folder of "startdir"; the log settings are written back.
    write_net_settings("porterly:\n\tstartdir = " + fSite + "\n\tlogging = 0\n");
    StartHost({});
    EXPECT_EQ(Out("curl -s --max-time 30 http://127.0.0.1/here.txt"), "here\n");
    EXPECT_EQ(QuitHost(), 0);
    EXPECT_EQ(porterly_setting("startdir"), fSite);
    EXPECT_EQ(porterly_setting("logging"), "0");
    EXPECT_EQ(porterly_setting("loggingfile"), "0");
    EXPECT_EQ(porterly_setting("logpath"), "");

    // "-d" wins over "startdir", is used without a test, and is what quit
    // writes.
    std::string missing = root_path() + "/not-made-yet";
    StartHost({"-d", missing});
    EXPECT_EQ(Raw("GET /here.txt HTTP/1.0\r\n\r\n"), "HTTP/1.0 404 Not found\r\n\r\n");
    mkdir(missing.c_str(), 0755);
    std::ofstream(missing + "/late.txt") << "late\n";
    EXPECT_EQ(Out("curl -s --max-time 30 http://127.0.0.1/late.txt"), "late\n");
    EXPECT_EQ(QuitHost(), 0);
    EXPECT_EQ(porterly_setting("startdir"), missing);

    // A "startdir" that does not exist (nor the default folder): the host
    // cannot locate a web folder and stops.
    write_net_settings("porterly:\n\tstartdir = " + root_path() + "/gone\n");
    team_id host = start_team(bin_path("porterly-host"), {});
    ASSERT_GE(host, 0);
    status_t exitValue = 0;
    EXPECT_EQ(wait_team(host, 30000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 1);
}

TEST_F(HostSettings, SilentConnectionsHoldNoPlaceAndGetAShortTimeOutUnderLoad)
{
    // More silent connections than places in service, with a head time-out
    // far longer than the client waits (50 s): a request on the last one is
    // answered at once, and while so many heads are coming the silent ones
    // get their 501 after the short busy time-out.
    StartHost({"-d", fSite}, {"PORTERLY_HEAD_SECONDS=600"});
    std::string script = root_path() + "/hold.py";
    std::ofstream(script) << R"(import socket, sys
count = int(sys.argv[1])
socks = [socket.create_connection(("127.0.0.1", 80), timeout=50) for _ in range(count)]
def whole(s):
    reply = b""
    while True:
        piece = s.recv(4096)
        if not piece:
            return reply
        reply += piece
last = socks[-1]
last.sendall(b"GET /here.txt HTTP/1.0\r\n\r\n")
print(whole(last).endswith(b"here\n"), whole(socks[0]) == b"HTTP/1.0 501 Not implemented\r\n\r\n")
)";
    std::string out = Out("/usr/bin/python3 '" + script + "' 280 2>&1");
    EXPECT_EQ(out, "True True\n");
    EXPECT_EQ(Out("curl -s --max-time 30 http://127.0.0.1/here.txt"), "here\n");
}
