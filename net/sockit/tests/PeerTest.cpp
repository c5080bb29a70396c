// libsockit and the net server against real peers in a network namespace
// of the test's own: socat over TCP and UDP both ways, python's HTTP
// server, byte-exact 100 MB transfers through sockcat, many connections.

#include "sockit/Transacter.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

using namespace verdan_test;

namespace {

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* p : {"socat", "python3", "sha256sum"})
            ASSERT_TRUE(NetNamespace::HaveProgram(p)) << p << " is missing: install the package "
                                                      << (std::string(p) == "sha256sum" ? "coreutils" : p);
        ASSERT_TRUE(fNs.Ok()) << "cannot make a network namespace (needs root and iproute2)";
        ASSERT_EQ(fServices.StartNetServer(fNs.Name()), Y_OK);
        fDir = root_path();
    }

    // Runs a shell command here (sockcat talks to the net server, which
    // does the networking inside the namespace).
    int Here(const std::string& command)
    {
        std::string full = "cd " + fDir + " && " + command;
        int status = system(full.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Sum(const std::string& file)
    {
        Here("sha256sum < " + file + " | cut -d' ' -f1 > " + file + ".sum");
        return read_file(fDir + "/" + file + ".sum");
    }

    bool WaitListening(const std::string& probe)
    {
        return wait_until([&] { return fNs.Run(probe) == 0; }, 20000000);
    }

    std::string Sockcat() { return bin_path("sockcat"); }

    NetNamespace fNs;
    Services fServices;
    std::string fDir;
};

}   // namespace

TEST_F(PeerTest, HundredMegabytesFromSocatAreExact)
{
    ASSERT_EQ(Here("head -c 100000000 /dev/urandom > big"), 0);
    pid_t peer = fNs.Spawn("exec socat -u OPEN:" + fDir + "/big TCP-LISTEN:7001,reuseaddr");
    ASSERT_TRUE(WaitListening("ss -ltn | grep -q ':7001 '"));
    ASSERT_EQ(Here(Sockcat() + " 127.0.0.1 7001 < /dev/null > got"), 0);
    EXPECT_EQ(Sum("got"), Sum("big"));
    fNs.Wait(peer, 10);
}

TEST_F(PeerTest, HundredMegabytesToSocatAreExact)
{
    ASSERT_EQ(Here("head -c 100000000 /dev/urandom > big"), 0);
    pid_t peer = fNs.Spawn("exec socat -u -T 3 TCP-LISTEN:7002,reuseaddr CREATE:" + fDir + "/got");
    ASSERT_TRUE(WaitListening("ss -ltn | grep -q ':7002 '"));
    ASSERT_EQ(Here(Sockcat() + " 127.0.0.1 7002 < big > /dev/null"), 0);
    EXPECT_EQ(fNs.Wait(peer, 60), 0);
    EXPECT_EQ(Sum("got"), Sum("big"));
}

TEST_F(PeerTest, SockcatListensForSocat)
{
    ASSERT_EQ(Here("head -c 3000000 /dev/urandom > data"), 0);
    pid_t us = fork();
    if (us == 0) {
        std::string c = "cd " + fDir + " && exec " + Sockcat() + " -l 7003 < /dev/null > got";
        execl("/bin/sh", "sh", "-c", c.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_TRUE(WaitListening("ss -ltn | grep -q ':7003 '"));
    EXPECT_EQ(fNs.Run("socat -u OPEN:" + fDir + "/data TCP:127.0.0.1:7003"), 0);
    int status = 0;
    waitpid(us, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Sum("got"), Sum("data"));
}

TEST_F(PeerTest, UdpBothWays)
{
    pid_t peer = fNs.Spawn("exec socat -u UDP-RECV:7004 CREATE:" + fDir + "/fromus");
    ASSERT_TRUE(WaitListening("ss -lun | grep -q ':7004 '"));
    ASSERT_EQ(Here("printf 'datagram one' | " + Sockcat() + " -u 127.0.0.1 7004 > /dev/null"), 0);
    EXPECT_TRUE(wait_for_line(fDir + "/fromus", "datagram one", 10000000) || read_file(fDir + "/fromus") == "datagram one");
    EXPECT_EQ(read_file(fDir + "/fromus"), "datagram one");
    fNs.Stop(peer);

    pid_t us = fork();
    if (us == 0) {
        std::string c = "cd " + fDir + " && exec " + Sockcat() + " -u -l 7005 < /dev/null > tous";
        execl("/bin/sh", "sh", "-c", c.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_TRUE(WaitListening("ss -lun | grep -q ':7005 '"));
    EXPECT_EQ(fNs.Run("printf 'from socat' | socat -u STDIN UDP-SENDTO:127.0.0.1:7005"), 0);
    EXPECT_TRUE(wait_until([&] { return read_file(fDir + "/tous") == "from socat"; }, 10000000));
    // An empty datagram ends the listener.
    fNs.Run("socat -u OPEN:/dev/null UDP-SENDTO:127.0.0.1:7005");
    kill(us, SIGKILL);
    waitpid(us, nullptr, 0);
}

TEST_F(PeerTest, HttpServerAnswersSockcat)
{
    ASSERT_EQ(Here("mkdir -p www && head -c 2000000 /dev/urandom > www/file.bin"), 0);
    pid_t peer = fNs.Spawn("cd " + fDir + "/www && exec python3 -m http.server 7006 --bind 127.0.0.1");
    ASSERT_TRUE(WaitListening("ss -ltn | grep -q ':7006 '"));
    ASSERT_EQ(Here("printf 'GET /file.bin HTTP/1.0\\r\\n\\r\\n' | " + Sockcat() + " 127.0.0.1 7006 > reply"), 0);
    // The body follows the blank line after the headers.
    ASSERT_EQ(Here("sed -n '1p' reply | grep -q '200'"), 0);
    ASSERT_EQ(Here("python3 -c \"import sys;d=open('reply','rb').read();sys.stdout.buffer.write(d[d.index(b'\\r\\n\\r\\n')+4:])\" > body"), 0);
    EXPECT_EQ(Sum("body"), Sum("www/file.bin"));
    fNs.Stop(peer);
}

TEST_F(PeerTest, ManyConnectionsToAnEchoServer)
{
    pid_t peer = fNs.Spawn("exec socat TCP-LISTEN:7007,reuseaddr,fork,backlog=128 EXEC:cat");
    ASSERT_TRUE(WaitListening("ss -ltn | grep -q ':7007 '"));
    hostent* h = gethostbyname("127.0.0.1");
    ASSERT_NE(h, nullptr);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(7007);
    memcpy(&to.sin_addr.s_addr, h->h_addr_list[0], 4);
    std::atomic<int> good {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; i++) {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0 || connect(fd, (sockaddr*)&to, sizeof to) != 0) {
                    closesocket(fd);
                    continue;
                }
                std::string text = "connection " + std::to_string(t * 100 + i);
                send(fd, text.data(), text.size(), 0);
                std::string back;
                char buffer[64];
                while (back.size() < text.size()) {
                    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    back.append(buffer, (size_t)n);
                }
                if (back == text)
                    good++;
                closesocket(fd);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 80);
    fNs.Stop(peer);
}

// This process is outside the namespace the net server works in: the
// connections it accepts are still its own (accepted on its copy of the
// listener), while the sockets it makes stay the server's, so that they
// reach the namespace's addresses.
TEST_F(PeerTest, ATeamOutsideTheServersNamespaceAcceptsAndConnectsThere)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(7008);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, (sockaddr*)&at, sizeof at), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    pid_t peer = fNs.Spawn("printf accepted | exec socat -u STDIN TCP:127.0.0.1:7008");
    int c = accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    _Transacter* t = _any_socket_get_trans(c);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->fDirect.load(), nullptr);
    std::string got;
    char buffer[16];
    ssize_t n;
    while ((n = recv(c, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, (size_t)n);
    EXPECT_EQ(got, "accepted");
    closesocket(c);
    fNs.Wait(peer, 10);
    // A socket made here connects inside the namespace, to the listener.
    for (int round = 0; round < 2; round++) {
        int d = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(d, (sockaddr*)&at, sizeof at), 0) << round;
        int e = accept(listener, nullptr, nullptr);
        ASSERT_GE(e, 0);
        ASSERT_EQ(send(d, "x", 1, 0), 1);
        char b = 0;
        EXPECT_EQ(recv(e, &b, 1, 0), 1);
        EXPECT_EQ(b, 'x');
        closesocket(e);
        closesocket(d);
    }
    closesocket(listener);
}

TEST_F(PeerTest, AfterTheServerIsReplacedFreshSocketsStayInItsNamespace)
{
    auto at = [](uint16 port) {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    };
    // Accepts one connection on the listener and reads it to its end.
    auto take = [&](int listener) {
        int c = accept(listener, nullptr, nullptr);
        EXPECT_GE(c, 0);
        std::string got;
        char buffer[16];
        ssize_t n;
        while (c >= 0 && (n = recv(c, buffer, sizeof buffer, 0)) > 0)
            got.append(buffer, (size_t)n);
        if (c >= 0)
            closesocket(c);
        return got;
    };
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = at(7011);
    ASSERT_EQ(bind(listener, (sockaddr*)&address, sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // Accepting makes the listener the team's own.
    pid_t first = fNs.Spawn("printf zero | exec socat -u STDIN TCP:127.0.0.1:7011");
    EXPECT_EQ(take(listener), "zero");
    fNs.Wait(first, 10);
    // The server is replaced under the listener, which goes on accepting.
    stop_team(fServices.NetServerTeam());
    ASSERT_EQ(fServices.StartNetServer(fNs.Name()), Y_OK);
    // Each connection after the first too (before, the second accept went
    // to the gone server and failed).
    for (const char* text : {"one", "two"}) {
        pid_t peer = fNs.Spawn(std::string("printf ") + text + " | exec socat -u STDIN TCP:127.0.0.1:7011");
        EXPECT_EQ(take(listener), text);
        fNs.Wait(peer, 10);
    }
    closesocket(listener);
    // A listener made after those connections is the new server's, in its
    // namespace (before, it was made here and its bind was refused).
    int again = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(again, 0);
    sockaddr_in second = at(7012);
    ASSERT_EQ(bind(again, (sockaddr*)&second, sizeof second), 0) << errno;
    ASSERT_EQ(listen(again, 4), 0);
    pid_t peer = fNs.Spawn("printf three | exec socat -u STDIN TCP:127.0.0.1:7012");
    EXPECT_EQ(take(again), "three");
    fNs.Wait(peer, 10);
    closesocket(again);
}

// A connect that waits (its first SYN is dropped: the peer's queue of
// connections is full until it starts accepting) and then succeeds leaves
// errno as it was. The wait for the net server's answer went in slices of a
// second whose time-out stayed in errno, and callers that read errno as the
// outcome of a connect (Pellam's sockets) took the connection for failed.
TEST_F(PeerTest, ASlowConnectThatSucceedsLeavesErrnoAlone)
{
    std::string script = fDir + "/slow_accept.py";
    std::string ready = fDir + "/listening";
    FILE* f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f,
        "import socket, time\n"
        "s = socket.socket()\n"
        "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "s.bind(('127.0.0.1', 7012))\n"
        "s.listen(0)\n"
        "open('%s', 'w').write('1')\n"
        "time.sleep(2.5)\n"
        "kept = []\n"
        "while True:\n"
        "    kept.append(s.accept()[0])\n",
        ready.c_str());
    fclose(f);
    pid_t peer = fNs.Spawn("exec python3 " + script);
    ASSERT_TRUE(wait_until([&] { return read_file(ready) == "1"; }, 20000000));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(7012);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int first = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(first, 0);
    ASSERT_EQ(connect(first, (sockaddr*)&to, sizeof to), 0);   // fills the queue
    int second = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(second, 0);
    errno = 0;
    EXPECT_EQ(connect(second, (sockaddr*)&to, sizeof to), 0);
    EXPECT_EQ(errno, 0);
    closesocket(second);
    closesocket(first);
    fNs.Stop(peer);
}
