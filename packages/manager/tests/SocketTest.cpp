// The socket classes over libsockit and the net server: line reading by the
// line rules, writing, addresses, close and reopen, accept, and Interrupt
// waking a blocked receive from another thread.

#include "manager/YTSAddress.h"
#include "manager/YTSBuffSocket.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Peers.h"
#include "ground/Kernel.h"
#include "ground/Status.h"
#include <testing/Loopback.h>
#include <testing/TestRoot.h>

using namespace verdan_test;

namespace {

class SocketTest : public NetServerSuite {};

YTSAddress loopback(int port)
{
    return YTSAddress((uint16)port, "127.0.0.1", 1);
}

struct LineCase {
    const char* name;
    std::string bytes;
    int32 size;
    std::vector<std::pair<int32, std::string>> calls;   // result, text
};

TEST_F(SocketTest, ReadLineFollowsTheLineRules)
{
    const LineCase cases[] = {
        {"three letters then close", "abc", 256, {{3, "abc"}, {Y_ECONNABORTED, ""}}},
        {"CR LF only", "\r\n", 256, {{0, ""}, {Y_ECONNABORTED, ""}}},
        {"lone CR", "x\ry", 256, {{1, "x"}, {1, "y"}, {Y_ECONNABORTED, ""}}},
        {"LF", "one\ntwo\n", 256, {{3, "one"}, {3, "two"}, {Y_ECONNABORTED, ""}}},
        {"lone CR at the end after a line", "a\n\r", 256, {{1, "a"}, {Y_ECONNABORTED, ""}}},
        {"CR then end", "ab\r", 256, {{2, "ab"}, {Y_ECONNABORTED, ""}}},
        {"line longer than the buffer", "abcdefghij\n", 5, {{4, "abcd"}, {4, "efgh"}, {2, "ij"}}},
        {"line of exactly size bytes", "abcd\n", 5, {{4, "abcd"}, {0, ""}, {Y_ECONNABORTED, ""}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        peers::ScriptedServer server({c.bytes});
        YTSBuffSocket socket;
        ASSERT_TRUE(socket.InitCheck());
        ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
        ASSERT_TRUE(socket.IsConnected());
        // The server reads a request up to an empty line first.
        socket.WriteLine("GET /");
        socket.WriteLine("");
        for (const auto& [result, text] : c.calls) {
            char line[256];
            memset(line, 'Z', sizeof line);
            EXPECT_EQ(socket.ReadLine(line, c.size), result);
            if (result >= 0) {
                EXPECT_EQ(std::string(line), text);
                EXPECT_LT((int32)strlen(line), c.size);
            }
        }
    }
}

TEST_F(SocketTest, WriteLineOfAnEmptyTextSendsCrLf)
{
    peers::ScriptedServer server({"ok\n"});
    YTSBuffSocket socket;
    ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
    EXPECT_EQ(socket.WriteString(""), 0);
    EXPECT_EQ(socket.WriteLine("GET /"), 2);
    EXPECT_EQ(socket.WriteLine(""), 2);
    char line[16];
    EXPECT_EQ(socket.ReadLine(line, sizeof line), 2);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /\r\n\r\n");
}

TEST_F(SocketTest, ReadTakesBufferedBytesFirstThenBlocksForTheRest)
{
    std::string body(40000, 'q');
    for (size_t i = 0; i < body.size(); i++)
        body[i] = (char)('a' + i % 26);
    peers::ScriptedServer server({"head\n" + body});
    YTSBuffSocket socket;
    ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
    socket.WriteLine("GET /");
    socket.WriteLine("");
    char line[16];
    ASSERT_EQ(socket.ReadLine(line, sizeof line), 4);
    std::string got(body.size(), '\0');
    EXPECT_EQ(socket.Read(got.data(), (int32)got.size()), (int32)body.size());
    EXPECT_EQ(got, body);
    char more;
    EXPECT_EQ(socket.Read(&more, 1), 0);   // the peer closed
}

TEST_F(SocketTest, AddressesAndResolution)
{
    YTSAddress a;
    EXPECT_EQ(a.SetTo(8080, "127.0.0.1", 1), Y_OK);
    EXPECT_EQ(a.SockAddr()->family, 1);
    EXPECT_EQ(a.SockAddr()->port, (uint16)((8080 >> 8) | ((8080 & 0xff) << 8)));
    EXPECT_EQ(a.SockAddr()->address, 0x0100007fu);
    // A name comes from the system's hosts file.
    std::filesystem::create_directories(system_path("/etc"));
    FILE* hosts = fopen(system_path("/etc/hosts").c_str(), "w");
    ASSERT_NE(hosts, nullptr);
    fputs("127.0.0.1 localhost store.pellam.test\n", hosts);
    fclose(hosts);
    // No DNS: names are looked up in the hosts file only.
    FILE* conf = fopen(system_path("/etc/host.conf").c_str(), "w");
    ASSERT_NE(conf, nullptr);
    fputs("order hosts\n", conf);
    fclose(conf);
    EXPECT_EQ(a.SetTo(80, "store.pellam.test", 1), Y_OK);
    EXPECT_EQ(a.SockAddr()->address, 0x0100007fu);
    // Two or four dots are names, not addresses; an unknown name fails
    // and leaves the record zeroed.
    EXPECT_EQ(a.SetTo(80, "no-such-host.invalid", 1), Y_EHOSTUNREACH);
    EXPECT_EQ(a.SockAddr()->port, 0);
    EXPECT_EQ(a.SockAddr()->family, 0);
    YTSAddress b(9, (uint32)0x0100007f, 1);
    EXPECT_EQ(b.SockAddr()->address, 0x0100007fu);
}

TEST_F(SocketTest, CloseLeavesAFreshSocketAndAcceptNeedsListening)
{
    peers::ScriptedServer server({""});
    YTSBuffSocket socket;
    ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
    EXPECT_TRUE(socket.IsConnected());
    EXPECT_EQ(socket.Close(), Y_OK);
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(socket.InitCheck());
    // A refused connection clears the flag and reports the error.
    int closedPort = free_loopback_port();
    EXPECT_NE(socket.ConnectToAddress(loopback(closedPort)), Y_OK);
    EXPECT_FALSE(socket.IsConnected());

    YTSSocket listener;
    EXPECT_EQ(listener.BindTo(loopback(0)), Y_OK);
    EXPECT_TRUE(listener.IsBound());
    EXPECT_EQ(listener.Accept(nullptr, nullptr), nullptr);   // bound, not listening
    EXPECT_EQ(listener.Listen(4), Y_OK);
    EXPECT_TRUE(listener.IsListening());
}

TEST_F(SocketTest, InterruptEndsABlockedReceiveAtOnce)
{
    peers::ScriptedServer server({"late\n"});
    server.Hold(true);
    YTSBuffSocket socket;
    ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
    socket.WriteLine("GET /");
    socket.WriteLine("");
    std::atomic<int32> result {1};
    std::atomic<bool> done {false};
    std::thread reader([&] {
        char line[64];
        result = socket.ReadLine(line, sizeof line);
        done = true;
    });
    ASSERT_TRUE(wait_until([&] { return !server.Requests().empty(); }, 20000000));
    snooze(100000);
    EXPECT_FALSE(done.load());
    // The server never answers: only the interruption ends the receive.
    socket.Interrupt();
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 20000000));
    reader.join();
    EXPECT_EQ(result.load(), Y_CANCELED);
    // Until it is opened again every call is cancelled.
    EXPECT_EQ(socket.Send("x", 1), Y_CANCELED);
    char c;
    EXPECT_EQ(socket.Recv(&c, 1), Y_CANCELED);
    EXPECT_EQ(socket.Close(), Y_OK);
    server.Hold(false);
    EXPECT_EQ(socket.Recv(&c, 0), -1);
    EXPECT_EQ(socket.Send("x", 0), 0);
}

TEST_F(SocketTest, InterruptBeforeTheCallCancelsIt)
{
    // An interruption that comes before the receive starts still ends it:
    // many rounds to meet the moment between the check and the request.
    for (int round = 0; round < 20; round++) {
        peers::ScriptedServer server({"never\n"});
        server.Hold(true);
        YTSBuffSocket socket;
        ASSERT_EQ(socket.ConnectToAddress(loopback(server.Port())), Y_OK);
        socket.WriteLine("GET /");
        socket.WriteLine("");
        std::atomic<int32> result {1};
        std::thread reader([&] {
            char line[64];
            result = socket.ReadLine(line, sizeof line);
        });
        snooze(round * 300);
        socket.Interrupt();
        reader.join();
        EXPECT_EQ(result.load(), Y_CANCELED);
        socket.Close();
        server.Hold(false);
    }
}

}   // namespace
