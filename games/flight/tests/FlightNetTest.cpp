// Flight's network play inside a network namespace of the test's own,
// whose loopback carries the discovery broadcast: a server and clients of
// the harness, and a Python peer that breaks the rules.

#include "FlightNet.h"
#include "FlightWorld.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace verdan_test;

namespace {

// Each test gets a fresh namespace and net server. The harness runs as processes of its own:
// StartHarness leaves a server in the background with its output in a file the test polls, while
// Join waits for a client to finish and returns its output. The last two tests instead switch the
// net mode within the test program.
class FlightNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // namespace.
        ASSERT_TRUE(fNet.Ok()) << "cannot make network namespaces (needs root and iproute2)";
        // The limited broadcast stays on this namespace's loopback.
        ASSERT_EQ(fNet.Run("ip route add 255.255.255.255/32 dev lo"), 0);
        ASSERT_EQ(fServices.StartNetServer(fNet.Name()), Y_OK);
    }

    // The harness as a team of the system, its output in a file.
    team_id StartHarness(const std::string& args, const std::string& out)
    {
        // With exec the harness takes the shell's place, so the returned id is the harness itself
        // and wait_team and stop_team act on it, not on a shell around it. The paths are quoted,
        // but args is left bare so that the shell splits it into options.
        return start_team("/bin/sh", {"-c", "exec '" + bin_path("flightharness") + "' " + args + " >'" + out + "' 2>&1"});
    }

    std::string Join(const std::string& args, int* status)
    {
        return run_command("'" + bin_path("flightharness") + "' --join " + args, status);
    }

    // The world part of each "frame" line (without its number and planes).
    static std::vector<std::string> States(const std::string& output)
    {
        std::vector<std::string> states;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("frame ", 0) != 0)
                continue;
            size_t from = line.find(" world ");
            size_t to = line.find(" planes ");
            // A line "frame 40 world A planes 3 5" gives " world A"; without " planes " the rest
            // of the line is taken. Leaving out the number and planes lets a client's line equal a
            // server's line with a different count or different views.
            states.push_back(line.substr(from, to == std::string::npos ? std::string::npos : to - from));
        }
        return states;
    }

    // Members are destroyed in reverse order, so the services go first, while the namespace they
    // were started in still exists.
    NetNamespace fNet;
    Services fServices;
};

}   // namespace

TEST_F(FlightNetTest, AClientFindsTheServerAndShowsItsWorldFrameByFrame)
{
    std::string serverOut = root_path() + "/server.out";
    team_id server = StartHarness("--serve --frames 600 --frame-ms 10 --size 64 --seed 7 --game 9 --turn 40", serverOut);
    ASSERT_GT(server, 0);
    // The client must not broadcast before the server is ready to answer.
    ASSERT_TRUE(wait_for_line(serverOut, "Waiting for connection...", 30000000)) << read_file(serverOut);

    int status = -1;
    std::string client = Join("--frames 40 --players 2 --team 0", &status);
    EXPECT_EQ(status, 0) << client;
    // The last text is expected together with status 0: the client reports the lost connection and
    // still ends normally.
    for (const char* line : {"Sending broadcast packet", "We found a server", "Connected to server", "server has died"})
        EXPECT_NE(client.find(line), std::string::npos) << line << "\n" << client;
    // The server's output is read only after it has ended, so the file holds each world it
    // printed; an earlier read could lack one the client showed.
    ASSERT_EQ(wait_team(server, 60000000), Y_OK);
    std::string served = read_file(serverOut);
    EXPECT_NE(served.find("Got a new connection"), std::string::npos) << served;

    // Every world the client showed is one the server had: the 64-cell
    // world of seed 7 (not the placeholder), its objects, scores, targets.
    std::vector<std::string> shown = States(client), had = States(served);
    // The exact count also keeps the loop below from passing on an empty list. That loop tests
    // membership alone, not order or repeats.
    ASSERT_EQ(shown.size(), 40u) << client;
    std::set<std::string> known(had.begin(), had.end());
    for (const std::string& state : shown)
        EXPECT_TRUE(known.count(state)) << "not a world of the server:" << state;
    // Both local players got planes of their own.
    std::string last = client.substr(client.rfind("frame 40 "));
    int p1 = -1, p2 = -1;
    // " planes " is 8 characters long, so the scan starts at the first number: " planes 3 5" gives
    // 3 and 5. A negative index would mean a view without a plane.
    ASSERT_EQ(sscanf(last.c_str() + last.find(" planes ") + 8, "%d %d", &p1, &p2), 2) << last;
    EXPECT_GE(p1, 0);
    EXPECT_GE(p2, 0);
    EXPECT_NE(p1, p2);
}

TEST_F(FlightNetTest, PeersThatBreakTheRulesLoseOnlyTheirOwnConnection)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    std::string serverOut = root_path() + "/server.out";
    team_id server = StartHarness("--serve --frames 1500 --frame-ms 10 --size 32 --seed 3 --game 4", serverOut);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(wait_for_line(serverOut, "Waiting for connection...", 30000000)) << read_file(serverOut);

    std::string script = root_path() + "/peer.py", report = root_path() + "/peer.out";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 opens it. The refused peer and the one that closes mid-frame must not
    // keep their slots, or the six later players would not all get a frame.
    std::ofstream(script) << R"(import socket, struct, sys, time
out = open(sys.argv[1], "w", buffering=1)
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
u.bind(("", 0))
u.sendto(b"\0", ("255.255.255.255", 9173))
u.settimeout(10)
reply, server = u.recvfrom(16)
port = struct.unpack("!H", reply)[0]
out.write("discovered %d bytes\n" % len(reply))

def frame(s):
    data = b""
    while len(data) < 1488:
        chunk = s.recv(1488 - len(data))
        if not chunk:
            return None
        data += chunk
    return data

def closed(s):
    s.settimeout(20)
    try:
        while True:
            if not s.recv(4096):
                return True
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False

def player(team=1, second=0):
    return bytes([team, 1, 0, second]) + bytes(16)

def join():
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    assert frame(s) is not None
    return s

# A team that is neither team: refused.
s = join()
s.sendall(player(team=5))
out.write("bad team closed %s\n" % closed(s))
# A frame sent in two pieces is read whole and answered.
held = [join()]
held[0].sendall(player()[:7])
time.sleep(0.3)
held[0].sendall(player()[7:])
out.write("split answered %s\n" % (frame(held[0]) is not None))
# An abrupt close mid-frame.
s = join()
s.sendall(b"\1\0")
s.close()
# The server's own player and the split peer hold two slots: six more
# players fill them; the next one is closed after its first frame.
for i in range(6):
    s = join()
    s.sendall(player())
    assert frame(s) is not None
    held.append(s)
s = join()
s.sendall(player())
out.write("ninth closed %s\n" % closed(s))
for s in held:
    s.close()
out.write("done\n")
)";
    // A failed assert or an uncaught timeout in the script gives a nonzero status; the
    // line-buffered report then shows how far it came.
    ASSERT_EQ(fNet.Run("python3 " + script + " " + report), 0) << read_file(report);
    std::string text = read_file(report);
    // The status alone is not enough: closed() returns False on a timeout instead of raising, so
    // the outcomes are read from the report.
    for (const char* line : {"discovered 2 bytes", "bad team closed True", "split answered True", "ninth closed True",
             "done"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The server still serves a well-behaved client.
    int status = -1;
    // The script has closed the connections it held, so this client also shows that their slots
    // can be used again.
    std::string client = Join("--frames 10", &status);
    EXPECT_EQ(status, 0) << client;
    EXPECT_EQ(States(client).size(), 10u) << client;
    stop_team(server);
}

TEST_F(FlightNetTest, WithoutAServerTheClientGivesUpAfterFiveSeconds)
{
    int status = -1;
    std::string client = Join("--frames 1", &status);
    EXPECT_EQ(status, 1) << client;
    size_t timedOut = client.find("select timed out"), none = client.find("No server found");
    ASSERT_NE(timedOut, std::string::npos) << client;
    ASSERT_NE(none, std::string::npos) << client;
    // The timeout has to be reported before the client concludes that there is no server.
    EXPECT_LT(timedOut, none);
    // Without a server no frame may be printed at all, not even one of a placeholder world.
    EXPECT_EQ(client.find("frame "), std::string::npos) << client;
}

// A stop that comes before the server's threads reach their accept and
// receive still ends them (an early wake-up alone would be lost).
TEST_F(FlightNetTest, AStopRightAfterServingStartsEndsItsThreads)
{
    ASSERT_TRUE(fl_build_world(32, 11));
    fl_start_game(12);
    fl_sim_init();
    // Atomic because the test thread reads it while the cycling thread counts.
    std::atomic<int> cycles {0};
    std::thread cycling([&] {
        // The count rises only after both mode changes have returned, so a stop that hangs in the
        // fourth pass leaves it at 3, the number the failure message prints.
        for (int i = 0; i < 40; i++, cycles++) {
            set_net_mode(kFlNetServer);
            set_net_mode(kFlNetNone);
        }
    });
    // The modes are switched on another thread so that a stop that never returns becomes a failure
    // here and does not block the test.
    if (!wait_until([&] { return cycles.load() == 40; }, 120000000)) {
        // Joining would wait for the hung stop, and destroying a thread that is still joinable
        // would end the whole program.
        cycling.detach();
        FAIL() << "the stop after cycle " << cycles.load() << " never ended";
    }
    cycling.join();
}

// Leaving server mode ends its threads and closes their sockets, so the
// next game binds the discovery port again.
TEST_F(FlightNetTest, ServingAgainAfterAStopAnswersDiscoveryAgain)
{
    ASSERT_TRUE(NetNamespace::HaveProgram("python3")) << "python3 is missing: install the package python3";
    ASSERT_TRUE(fl_build_world(32, 11));
    fl_start_game(12);
    fl_sim_init();
    // Builds a command that exits with 0 on a two-byte answer, 1 on another length and 2 on no
    // answer. Each attempt waits up to one second and broadcasts again, which covers a request
    // sent before the server is receiving. The real line breaks are needed because Python does not
    // accept a for loop after a semicolon.
    auto probe = [](int attempts) {
        return "python3 -c \"import socket; u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                        "u.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1); u.bind(('', 0)); "
                        "u.settimeout(1); import sys\n"
                        "for attempt in range(" + std::to_string(attempts) + "):\n"
                        "    u.sendto(b'\\0\\0', ('255.255.255.255', 9173))\n"
                        "    try:\n"
                        "        sys.exit(0 if len(u.recvfrom(2)[0]) == 2 else 1)\n"
                        "    except socket.timeout:\n"
                        "        pass\n"
                        "sys.exit(2)\"";
    };
    // The second round is the real check: it gets no answer if the first stop left the discovery
    // port bound.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        set_net_mode(kFlNetServer);
        gFlNet.gameRunning = true;
        EXPECT_EQ(fNet.Run(probe(20)), 0);
        gFlNet.gameRunning = false;
        set_net_mode(kFlNetNone);
    }
    // Silence is the expected result here, so two attempts keep the wait to about two seconds.
    EXPECT_NE(fNet.Run(probe(2)), 0);   // nobody answers once stopped
}
