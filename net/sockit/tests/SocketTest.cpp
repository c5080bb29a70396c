// Socket calls against the net server on loopback: descriptor and argument
// checks, TCP and UDP transfers from every kind of buffer, select, accept,
// interruption, held-back signals and malformed requests.

#include "sockit/SocketProtocol.h"
#include "sockit/Transacter.h"
#include "sockit/netdb.h"
#include "sockit/socket.h"

#include "HostNamespace.h"
#include "ground/Kernel.h"
#include <testing/TestRoot.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace verdan_test;

namespace {

// Tests on this fixture start no server themselves and rely on NetServerSuite for it. The
// SocketRestartTest cases use plain TEST because they stop and start their own.
class SocketTest : public NetServerSuite {};

// Takes the port in host byte order and converts it. Port 0 asks bind for any free port, which
// local_port then reads back.
sockaddr_in loopback(uint16 port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Returns the port in host byte order, ready to be passed to loopback(). A socket that is not
// bound yet gives 0.
uint16 local_port(int fd)
{
    sockaddr_in a {};
    int size = sizeof a;
    EXPECT_EQ(getsockname(fd, (sockaddr*)&a, &size), 0);
    return ntohs(a.sin_port);
}

// A listening socket on loopback and a connected pair.
struct Pair {
    // -1 marks an end that is not open. A test that closes one early must set it back to -1, or
    // the destructor would close the same index again after it may have been handed to another
    // socket.
    int listener = -1, client = -1, server = -1;
    Pair()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        EXPECT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
        EXPECT_EQ(listen(listener, 8), 0);
        a = loopback(local_port(listener));
        client = socket(AF_INET, SOCK_STREAM, 0);
        // The connect runs in a second thread while this one accepts, so neither call depends on
        // the other having finished. The join comes before the pair is used, and `a` has to
        // outlive the thread.
        std::thread t([&] { EXPECT_EQ(connect(client, (sockaddr*)&a, sizeof a), 0); });
        server = accept(listener, nullptr, nullptr);
        t.join();
        EXPECT_GE(server, 0);
    }
    ~Pair()
    {
        // An end set to -1 is harmless here: closesocket refuses it with an error, as
        // BadDescriptorsAndArguments checks.
        closesocket(client);
        closesocket(server);
        closesocket(listener);
    }
};

// Repeats until everything is taken, since one send may accept a part. On false, some of the data
// may already have gone out. A size of 0 gives true without any call.
bool send_all(int fd, const char* data, size_t size)
{
    while (size) {
        ssize_t n = send(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Fills the whole buffer or returns false. The peer closing early counts as failure too, because
// recv then returns 0 with bytes still missing.
bool recv_all(int fd, char* data, size_t size)
{
    while (size) {
        ssize_t n = recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

}   // namespace

TEST_F(SocketTest, SocketArgumentsMapToChannelsOrErrors)
{
    struct Case {
        // Raw numbers, because the values are libsockit's own. Family 1 is accepted here, while
        // family 2, which the host's calls further down are given, is refused. Type 0 leaves the
        // choice to the protocol: 3 is accepted and 7 is not.
        int family, type, protocol;
        int32 error;   // 0: a descriptor
    } cases[] = {
        {1, 1, 2, Y_EPROTOTYPE}, {1, 2, 1, Y_EPROTOTYPE}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 0, 3, 0},
        {2, 2, 0, Y_EAFNOSUPPORT}, {1, 3, 0, Y_EPROTONOSUPPORT}, {1, 0, 7, Y_EPROTONOSUPPORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << "," << c.type << "," << c.protocol);
        // Cleared for each case so that an error left by the case before cannot satisfy the check.
        errno = 0;
        int fd = socket(c.family, c.type, c.protocol);
        if (c.error) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
        } else {
            EXPECT_GE(fd, 0);
            EXPECT_EQ(closesocket(fd), 0);
        }
    }
}

TEST_F(SocketTest, BadDescriptorsAndArguments)
{
    char buffer[16];
    sockaddr_in a = loopback(1);
    int size = sizeof a;
    // One index below the range and two far above those in use. Each call has to refuse them by
    // itself, without relying on an earlier check.
    for (int fd : {-1, 5000, 70000}) {
        SCOPED_TRACE(fd);
        errno = 0;
        EXPECT_EQ(send(fd, buffer, 4, 0), -1);
        EXPECT_EQ(errno, Y_EBADF);
        EXPECT_EQ(recv(fd, buffer, 4, 0), -1);
        EXPECT_EQ(bind(fd, (sockaddr*)&a, sizeof a), -1);
        EXPECT_EQ(closesocket(fd), -1);
        EXPECT_EQ(errno, Y_EBADF);
        // This call returns the error code directly, where the others return -1 and set errno.
        EXPECT_EQ(_y_pre_accept(fd, nullptr, nullptr), Y_EBADF);
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // The length is an input here as well: 8 bytes cannot hold an address, which is reported as 12
    // long elsewhere in these tests, so the call is refused.
    size = 8;
    EXPECT_EQ(getsockname(fd, (sockaddr*)&a, &size), -1);
    EXPECT_EQ(errno, Y_BAD_VALUE);
    EXPECT_EQ(shutdown(fd, 0), -1);
    EXPECT_EQ(errno, Y_ENOSYS);
    closesocket(fd);
}

// `b` stays open so that the table is not empty when `a` is freed. The next socket must get
// exactly the freed index, and the lookup must give null in between.
TEST_F(SocketTest, ClosedIndexIsHandedOutAgain)
{
    int a = socket(AF_INET, SOCK_STREAM, 0);
    int b = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(closesocket(a), 0);
    EXPECT_EQ(_any_socket_get_trans(a), nullptr);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), a);
    closesocket(a);
    closesocket(b);
}

TEST_F(SocketTest, OpeningWithoutServerThreadLeavesNothing)
{
    int32 cookie = 0;
    sem_info si;
    int before = 0, after = 0;
    // Counts the team's semaphores before and after the failed open. Equal counts show that
    // whatever the open created on its way was deleted again.
    while (get_next_sem_info(0, &cookie, &si) == Y_OK)
        before++;
    // The name belongs to no thread, so the open has to fail with the lookup's own error.
    EXPECT_EQ(_any_socket_open("no such server", 1), Y_NAME_NOT_FOUND);
    // The cookie holds the position in the listing. Without this reset the second count would go
    // on from the end and find nothing.
    cookie = 0;
    while (get_next_sem_info(0, &cookie, &si) == Y_OK)
        after++;
    EXPECT_EQ(before, after);
}

// Lives in the program's static data, so the transfer test covers memory that is neither heap,
// stack nor an area made by the test.
static char gStaticBuffer[300000];

// Connected stream sockets send and receive on the team's own descriptor;
// with _socket_direct at 0 they go through the channel, buffers by reference.
class ChannelOrDirect : public SocketTest, public ::testing::WithParamInterface<int32> {
protected:
    // Runs before the test body opens any socket, so the chosen path holds for all of the test's
    // sockets.
    void SetUp() override { _socket_direct = GetParam(); }
    // The switch is a global that outlives the test, so it is put back to 1 for the tests that
    // follow and expect direct sockets.
    void TearDown() override { _socket_direct = 1; }
};
// Every TEST_P of this class runs twice, with the suffix Channel for 0 and Direct for 1.
INSTANTIATE_TEST_SUITE_P(Paths, ChannelOrDirect, ::testing::Values(0, 1),
    [](const ::testing::TestParamInfo<int32>& info) { return info.param ? "Direct" : "Channel"; });

// Reads the state libsockit keeps for this index. A closed or unknown index has no _Transacter and
// counts as not direct.
bool is_direct(int fd)
{
    _Transacter* t = _any_socket_get_trans(fd);
    return t && t->fDirectState.load() == _Transacter::kDirectOn;
}

// Whether the thread of kernel id `tid` sits in poll: a direct socket's
// blocking call waiting (the only poll of the calls that waits). An
// interruption or a signal sent before it waits is not the one tested.
bool waits_in_poll(pid_t tid)
{
    // The waiting thread publishes its id itself, so 0 means that it has not got that far yet.
    if (tid <= 0)
        return false;
    // The kernel puts the number of the system call a blocked thread is in first in this file. For
    // a thread that is running it writes a word instead, so reading a number fails and the answer
    // is false.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number))
        return false;
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    // Some architectures have no plain poll, and the C library then goes through ppoll. Both have
    // to count as waiting.
    return number == SYS_ppoll;
}

TEST_P(ChannelOrDirect, TcpTransfersFromHeapStackStaticAndAreaBuffers)
{
    Pair p;
    // Heap.
    std::vector<char> heap(1 << 20), back(1 << 20);
    for (size_t i = 0; i < heap.size(); i++)
        heap[i] = (char)(i * 7 + 3);
    // Sending 1 MiB can fill the socket buffers, so it runs beside the receive. From one thread
    // the send could block with nobody reading.
    std::thread t([&] { EXPECT_TRUE(send_all(p.client, heap.data(), heap.size())); });
    EXPECT_TRUE(recv_all(p.server, back.data(), back.size()));
    t.join();
    EXPECT_EQ(heap, back);
    // Stack, both ways.
    char stack[3000];
    memset(stack, 'x', sizeof stack);
    // These 3000 bytes go from server to client, the opposite way to the heap transfer. They are
    // few enough to be buffered, so one thread sends and then receives.
    EXPECT_TRUE(send_all(p.server, stack, sizeof stack));
    char stackBack[3000] = {};
    EXPECT_TRUE(recv_all(p.client, stackBack, sizeof stackBack));
    EXPECT_EQ(memcmp(stack, stackBack, sizeof stack), 0);
    // Static.
    for (size_t i = 0; i < sizeof gStaticBuffer; i++)
        gStaticBuffer[i] = (char)(i % 251);
    // The static pattern repeats every 251 bytes, which does not divide block sizes that are
    // powers of two. Byte 4096 holds 4096 % 251 = 80, not 0, so a block put in the wrong place
    // shows up in the comparison.
    std::vector<char> staticBack(sizeof gStaticBuffer);
    std::thread s([&] { EXPECT_TRUE(send_all(p.client, gStaticBuffer, sizeof gStaticBuffer)); });
    EXPECT_TRUE(recv_all(p.server, staticBack.data(), staticBack.size()));
    s.join();
    EXPECT_EQ(memcmp(staticBack.data(), gStaticBuffer, sizeof gStaticBuffer), 0);
    // Shows that the parameter really chose the path. Without it, both runs could pass while using
    // the same one.
    EXPECT_EQ(is_direct(p.client), GetParam() != 0);
    EXPECT_EQ(is_direct(p.server), GetParam() != 0);
}

TEST_P(ChannelOrDirect, SixtyFourMebibyteAreaBuffersGoInPlace)
{
    Pair p;
    const size_t size = 64u << 20;
    void* out = nullptr;
    void* in = nullptr;
    // Each buffer is an area of its own, so libsockit can name it by area and offset on the
    // channel path. 64 MiB is also far more than the socket buffers hold.
    area_id a = create_area("send buffer", &out, Y_ANY_ADDRESS, size, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    area_id b = create_area("recv buffer", &in, Y_ANY_ADDRESS, size, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The multiplier is odd, so all 16777216 words differ modulo 2^32: word 1 is 2654435761 and
    // word 2 is 1013904226. A lost, repeated or swapped piece therefore changes the comparison.
    uint32* words = (uint32*)out;
    for (size_t i = 0; i < size / 4; i++)
        words[i] = (uint32)(i * 2654435761u);
    std::thread t([&] { EXPECT_TRUE(send_all(p.client, (char*)out, size)); });
    EXPECT_TRUE(recv_all(p.server, (char*)in, size));
    t.join();
    EXPECT_EQ(memcmp(out, in, size), 0);
    // Deleted after the join, when the sending thread has finished reading from the area.
    delete_area(a);
    delete_area(b);
}

TEST_F(SocketTest, UdpDatagramsBothWaysWithSenderAddress)
{
    int a = socket(AF_INET, SOCK_DGRAM, 0);
    int b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(a, (sockaddr*)&any, sizeof any), 0);
    ASSERT_EQ(bind(b, (sockaddr*)&any, sizeof any), 0);
    sockaddr_in toB = loopback(local_port(b));
    EXPECT_EQ(sendto(a, "hello", 5, 0, (sockaddr*)&toB, sizeof toB), 5);
    char buffer[64] = {};
    sockaddr_in from {};
    // Starts at 0 to show that recvfrom does not treat the length as a limit: the address is still
    // filled in and 12 is reported.
    int size = 0;
    EXPECT_EQ(recvfrom(b, buffer, sizeof buffer, 0, (sockaddr*)&from, &size), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(size, 12);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(ntohs(from.sin_port), local_port(a));
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // The address recvfrom gave is used unchanged as the destination, which checks that it is
    // complete and in the right byte order.
    EXPECT_EQ(sendto(b, "back", 4, 0, (sockaddr*)&from, sizeof from), 4);
    EXPECT_EQ(recv(a, buffer, sizeof buffer, 0), 4);
    closesocket(a);
    closesocket(b);
}

TEST_F(SocketTest, AcceptFillsPeerAndLengthWhenGiven)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    a = loopback(local_port(listener));
    int client = socket(AF_INET, SOCK_STREAM, 0);
    std::thread t([&] { EXPECT_EQ(connect(client, (sockaddr*)&a, sizeof a), 0); });
    sockaddr_in peer {};
    // A value accept would not produce by itself, so finding it again afterwards proves that the
    // field was not written.
    peer.sin_family = 77;
    int size = 0;
    int server = accept(listener, (sockaddr*)&peer, &size);
    t.join();
    ASSERT_GE(server, 0);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(peer.sin_family, 77);   // the family field is left alone
    // The client was not bound by hand, so its port was picked during connect. Both ends must
    // still report the same one.
    EXPECT_EQ(ntohs(peer.sin_port), local_port(client));
    sockaddr_in name {};
    size = sizeof name;
    EXPECT_EQ(getpeername(server, (sockaddr*)&name, &size), 0);
    EXPECT_EQ(name.sin_port, peer.sin_port);
    closesocket(server);
    closesocket(client);
    closesocket(listener);
    // Refused connection.
    int lone = socket(AF_INET, SOCK_STREAM, 0);
    // `a` still names the port of the listener closed just above, so nothing accepts there and the
    // connection must be refused at once.
    EXPECT_EQ(connect(lone, (sockaddr*)&a, sizeof a), -1);
    EXPECT_EQ(errno, Y_ECONNREFUSED);
    closesocket(lone);
}

TEST_F(SocketTest, SelectCases)
{
    Pair p;
    fd_set r, w;
    FD_ZERO(&r);
    timeval zero {0, 0};
    // With no time-out given, a select that waited here would have nothing to wake it, so an empty
    // set has to return 0 immediately.
    EXPECT_EQ(select(64, &r, nullptr, nullptr, nullptr), 0);   // empty set
    // Zero time-out: the client is writable, not readable.
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_SET(p.client, &r);
    FD_SET(p.client, &w);
    FD_SET(p.server, &r);
    EXPECT_EQ(select(64, &r, &w, nullptr, &zero), 1);
    EXPECT_FALSE(FD_ISSET(p.client, &r));
    EXPECT_TRUE(FD_ISSET(p.client, &w));
    EXPECT_FALSE(FD_ISSET(p.server, &r));
    // Data waiting on both: read and write sets counted once per descriptor.
    ASSERT_TRUE(send_all(p.client, "a", 1));
    ASSERT_TRUE(send_all(p.server, "b", 1));
    // The bytes take a moment to arrive, so the check is repeated for up to 10 seconds. With a
    // zero time-out every ready descriptor is counted, hence the 2.
    ASSERT_TRUE(wait_until(
        [&] {
            fd_set rr;
            FD_ZERO(&rr);
            FD_SET(p.client, &rr);
            FD_SET(p.server, &rr);
            timeval z {0, 0};
            return select(64, &rr, nullptr, nullptr, &z) == 2;
        },
        10000000));
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_SET(p.server, &r);
    FD_SET(p.server, &w);
    // The descriptor is ready in both sets, for which POSIX select would return 2. This one counts
    // descriptors, so it returns 1.
    EXPECT_EQ(select(64, &r, &w, nullptr, &zero), 1);
    EXPECT_TRUE(FD_ISSET(p.server, &r));
    EXPECT_TRUE(FD_ISSET(p.server, &w));
    // Several descriptors ready, waited for by workers: exactly one reported.
    FD_ZERO(&r);
    FD_SET(p.client, &r);
    FD_SET(p.server, &r);
    timeval second {5, 0};
    // With time to wait, the call ends at the first descriptor found ready and leaves the other's
    // bit clear. The data is not consumed, so both receives below still find their byte.
    EXPECT_EQ(select(64, &r, nullptr, nullptr, &second), 1);
    EXPECT_EQ((FD_ISSET(p.client, &r) ? 1 : 0) + (FD_ISSET(p.server, &r) ? 1 : 0), 1);
    char c;
    EXPECT_EQ(recv(p.client, &c, 1, 0), 1);
    EXPECT_EQ(recv(p.server, &c, 1, 0), 1);
    // Nothing to read: several descriptors time out.
    FD_ZERO(&r);
    FD_SET(p.client, &r);
    FD_SET(p.server, &r);
    timeval shortWait {0, 100000};
    // The time-out is 0.1 seconds. Besides returning 0, the call has to clear the bits that were
    // set on entry.
    EXPECT_EQ(select(64, &r, nullptr, nullptr, &shortWait), 0);
    EXPECT_FALSE(FD_ISSET(p.client, &r));
    // And the sockets still work after the interruptions.
    ASSERT_TRUE(send_all(p.client, "z", 1));
    // The waits that timed out above had to be interrupted. An interruption left pending would end
    // this receive early.
    EXPECT_EQ(recv(p.server, &c, 1, 0), 1);
    EXPECT_EQ(c, 'z');
    // A bad descriptor in the write set.
    FD_ZERO(&w);
    FD_SET(60, &w);
    EXPECT_EQ(select(64, nullptr, &w, nullptr, &zero), -1);
    EXPECT_EQ(errno, Y_EBADF);
}

TEST_F(SocketTest, InterruptEndsBlockedReceive)
{
    Pair p;
    std::atomic<ssize_t> result {1};
    std::atomic<int> error {0};
    std::atomic<pid_t> tid {0};
    std::thread t([&] {
        // Published so that the main thread can look this thread up in /proc.
        tid = gettid();
        char c;
        result = recv(p.server, &c, 1, 0);
        // errno belongs to the thread, so the value has to be copied here, where the receive
        // failed.
        error = errno;
    });
    // Waits up to 20 seconds until the receive really blocks. An interruption sent earlier would
    // test a different case.
    EXPECT_TRUE(wait_until([&] { return waits_in_poll(tid.load()); }, 20000000));
    EXPECT_EQ(_socket_interrupt(p.server), 0);
    t.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(error.load(), Y_EINTR);
    // The channel goes on.
    ASSERT_TRUE(send_all(p.client, "q", 1));
    // An interruption ends one call. The next receive has to deliver data normally.
    char c = 0;
    EXPECT_EQ(recv(p.server, &c, 1, 0), 1);
    EXPECT_EQ(c, 'q');
}

static std::atomic<int> gHandled {0};
static void count_signal(int) { gHandled++; }

TEST_F(SocketTest, SignalsAreHeldBackDuringTransactions)
{
    Pair p;
    // A handled signal interrupts the channel once and arrives afterwards.
    signal(SIGUSR1, count_signal);
    gHandled = 0;
    std::atomic<ssize_t> result {1};
    pthread_t self;
    std::atomic<bool> ready {false};
    std::atomic<pid_t> tid {0};
    // The thread stores its handle and id before setting `ready`, so the main thread may use both
    // once it sees the flag.
    std::thread t([&] {
        self = pthread_self();
        tid = gettid();
        ready = true;
        char c;
        result = recv(p.server, &c, 1, 0);
    });
    while (!ready)
        snooze(1000);
    EXPECT_TRUE(wait_until([&] { return waits_in_poll(tid.load()); }, 20000000));
    pthread_kill(self, SIGUSR1);
    // Sent while the first may still be held back. Ordinary signals are not queued, so the two
    // merge and the handler is expected to run once.
    pthread_kill(self, SIGUSR1);
    t.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(gHandled.load(), 1);
    // An ignored signal neither interrupts nor arrives.
    signal(SIGUSR2, SIG_IGN);
    ready = false;
    result = 1;
    std::thread u([&] {
        self = pthread_self();
        ready = true;
        char c;
        result = recv(p.server, &c, 1, 0);
    });
    while (!ready)
        snooze(1000);
    // Gives the thread time to block in its receive. The second pause, after the signal, leaves
    // time for a wrong interruption to show before any data is sent.
    snooze(200000);
    pthread_kill(self, SIGUSR2);
    snooze(200000);
    ASSERT_TRUE(send_all(p.client, "s", 1));
    u.join();
    EXPECT_EQ(result.load(), 1);
    // Handlers belong to the whole process, so the defaults are put back for the tests that
    // follow.
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
}

// Transactions of several threads overlap: the program's handlers are
// back in place afterwards, and a signal reaching a thread outside any
// transaction meanwhile gets the program's own handler.
TEST_F(SocketTest, OverlappingTransactionsLeaveTheProgramsHandlersInPlace)
{
    signal(SIGUSR1, count_signal);
    gHandled = 0;
    std::atomic<bool> stop {false};
    // Nobody reads from this socket. Datagrams that no longer fit are dropped, so the senders can
    // go on without a receiver.
    int sink = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(sink, (sockaddr*)&any, sizeof any), 0);
    sockaddr_in to = loopback(local_port(sink));
    // Each thread uses a datagram socket of its own. Those stay on the channel, so every sendto is
    // a transaction and the three threads' transactions keep overlapping.
    auto calls = [&] {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        while (!stop)
            sendto(s, "x", 1, 0, (sockaddr*)&to, sizeof to);
        closesocket(s);
    };
    std::thread a(calls), b(calls), c(calls);
    pthread_t self = pthread_self();
    for (int i = 0; i < 200; i++) {
        // A signal a thread sends to itself is handled before the call returns, so none merge: 200
        // sent must give 200 counted. This thread makes no socket calls meanwhile, so its handler
        // has to run each time.
        pthread_kill(self, SIGUSR1);
        snooze(1000);
    }
    stop = true;
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(gHandled.load(), 200);
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, count_signal);
    // SIGCHLD was not touched by the test, so its default must still stand.
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    // Children can still be waited for.
    FILE* child = popen("true", "r");
    ASSERT_NE(child, nullptr);
    // pclose needs the child's exit status. If SIGCHLD had been left ignored, the kernel would
    // discard that status and pclose would fail.
    EXPECT_EQ(pclose(child), 0);
    closesocket(sink);
    signal(SIGUSR1, SIG_DFL);
}

TEST_F(SocketTest, TwoThreadsOnOneSocketGetTheirOwnReplies)
{
    int a = socket(AF_INET, SOCK_DGRAM, 0);
    int b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(b, (sockaddr*)&any, sizeof any), 0);
    sockaddr_in to = loopback(local_port(b));
    std::atomic<int> ok {0};
    // The lengths differ per thread, so a reply handed to the wrong one is noticed: the thread
    // sending 10 bytes would be told 20. Each makes 200 calls, so 400 must match.
    auto sender = [&](size_t length) {
        std::vector<char> data(length, 'd');
        for (int i = 0; i < 200; i++)
            if (sendto(a, data.data(), length, 0, (sockaddr*)&to, sizeof to) == (ssize_t)length)
                ok++;
    };
    std::thread x(sender, 10), y(sender, 20);
    x.join();
    y.join();
    EXPECT_EQ(ok.load(), 400);
    closesocket(a);
    closesocket(b);
}

TEST_F(SocketTest, MalformedRequestsGetErrors)
{
    // Opens a channel below the socket() layer, so requests that libsockit would not build itself
    // can be sent to the server.
    int fd = _any_socket_open("socket server", sockit::kKindUDP);
    ASSERT_GE(fd, 0);
    _Transacter* t = _any_socket_get_trans(fd);
    // Filled with 1 so that a reply the server did not write cannot look like an answer.
    int32 reply[3] = {1, 1, 1};
    // Unknown code.
    ASSERT_EQ(t->Transact(99, nullptr, 0, nullptr, 0, reply, sizeof reply), Y_OK);
    EXPECT_EQ(reply[0], Y_BAD_VALUE);
    // A block shorter than the request's.
    char two[2] = {};
    ASSERT_EQ(t->Transact(sockit::kBind, two, 2, nullptr, 0, reply, sizeof reply), Y_OK);
    EXPECT_EQ(reply[0], Y_BAD_VALUE);
    // An area the caller does not own, or an offset past its end: the data
    // is refused, not read.
    void* base = nullptr;
    area_id area = create_area("small", &base, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GE(area, 0);
    // The area is 4096 bytes, so a 200-byte buffer starting at 4000 would end at 4200, which is
    // 104 bytes past its end.
    char* end = (char*)base + 4000;
    int32 length = 200;
    ASSERT_EQ(t->Transact(sockit::kRecv, &length, 4, end, 200, reply, sizeof reply), Y_OK);
    EXPECT_EQ(reply[0], Y_BAD_VALUE);
    delete_area(area);
    closesocket(fd);
}

TEST_F(SocketTest, ManyConnectionsAtOnce)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    // The backlog of 64 is larger than the 40 connections, so the connects do not depend on how
    // quickly the acceptor runs.
    ASSERT_EQ(listen(listener, 64), 0);
    a = loopback(local_port(listener));
    const int kCount = 40;
    std::vector<int> clients(kCount), servers(kCount);
    std::thread acceptor([&] {
        for (int i = 0; i < kCount; i++)
            servers[i] = accept(listener, nullptr, nullptr);
    });
    for (int i = 0; i < kCount; i++) {
        clients[i] = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(clients[i], (sockaddr*)&a, sizeof a), 0);
        char c = (char)i;
        ASSERT_TRUE(send_all(clients[i], &c, 1));
    }
    // `servers` is filled by the other thread and may be read once that thread has finished.
    acceptor.join();
    int sum = 0, expected = 0;
    for (int i = 0; i < kCount; i++) {
        char c;
        ASSERT_GE(servers[i], 0);
        ASSERT_EQ(recv(servers[i], &c, 1, 0), 1);
        // The test does not assume that servers[i] belongs to clients[i], so it compares sums. The
        // bytes 0 to 39 must add up to 780 whatever the order.
        sum += c;
        expected += i;
        closesocket(servers[i]);
        closesocket(clients[i]);
    }
    EXPECT_EQ(sum, expected);
    closesocket(listener);
}

TEST_F(SocketTest, PeerCloseGivesZero)
{
    Pair p;
    closesocket(p.client);
    // Stops the destructor from closing this index a second time.
    p.client = -1;
    char c;
    EXPECT_EQ(recv(p.server, &c, 1, 0), 0);
}

TEST_F(SocketTest, NetstatListsChannels)
{
    Pair p;
    char* text = nullptr;
    // Returns the length of the text and allocates the text itself, which the caller frees. The
    // string is built from the length, not from a terminator.
    int n = _netstat(p.client, &text, 0);
    ASSERT_GT(n, 0);
    std::string s(text, (size_t)n);
    free(text);
    EXPECT_NE(s.find("tcp"), std::string::npos);
}

TEST_F(SocketTest, DirectSocketsKeepTheirNamesAndTheirEntryInTheServer)
{
    Pair p;
    uint16 listenerPort = local_port(p.listener);
    ASSERT_TRUE(send_all(p.client, "x", 1));
    char c;
    ASSERT_EQ(recv(p.server, &c, 1, 0), 1);
    EXPECT_TRUE(is_direct(p.client));
    EXPECT_TRUE(is_direct(p.server));
    sockaddr_in name {};
    int size = sizeof name;
    // The connection's data now goes through the team's own descriptor, yet the names must still
    // be the right ones.
    ASSERT_EQ(getpeername(p.client, (sockaddr*)&name, &size), 0);
    EXPECT_EQ(ntohs(name.sin_port), listenerPort);
    EXPECT_EQ(local_port(p.server), listenerPort);
    char* text = nullptr;
    int n = _netstat(p.client, &text, 0);
    ASSERT_GT(n, 0);
    std::string table(text, (size_t)n);
    free(text);
    // The table gives the near address and then the far one. This is therefore the client's row,
    // and the accepted end has the reverse.
    std::string connection = "127.0.0.1:" + std::to_string(local_port(p.client)) + " 127.0.0.1:"
        + std::to_string(listenerPort);
    EXPECT_NE(table.find(connection), std::string::npos) << table;
    // The listener waits for connections in this team too; datagram sockets
    // stay on the channel.
    EXPECT_TRUE(is_direct(p.listener));
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = loopback(listenerPort);
    // The port belongs to a TCP listener, so no datagram socket need be there. A datagram counts
    // as sent once it is handed over, hence 1.
    EXPECT_EQ(sendto(u, "d", 1, 0, (sockaddr*)&to, sizeof to), 1);
    EXPECT_FALSE(is_direct(u));
    closesocket(u);
}

TEST_F(SocketTest, CloseFromAnotherThreadEndsABlockedDirectReceive)
{
    Pair p;
    // One byte goes through first, and the check below confirms that the client is direct before
    // the blocking case starts.
    ASSERT_TRUE(send_all(p.server, "y", 1));
    char c;
    ASSERT_EQ(recv(p.client, &c, 1, 0), 1);
    ASSERT_TRUE(is_direct(p.client));
    std::atomic<bool> done {false};
    std::atomic<ssize_t> result {1};
    std::atomic<int> error {0};
    std::thread t([&] {
        char b;
        result = recv(p.client, &b, 1, 0);
        error = errno;
        done = true;
    });
    // Gives the thread 200 ms to block in its receive. `done` must still be false, or the close
    // would not be ending a blocked call.
    snooze(200000);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(closesocket(p.client), 0);
    p.client = -1;
    t.join();
    EXPECT_EQ(result.load(), -1);
    // The error is that of a closed descriptor, where an interruption would have given Y_EINTR.
    EXPECT_EQ(error.load(), Y_EBADF);
    // The net server closed its copy too: the peer sees the end.
    EXPECT_EQ(recv(p.server, &c, 1, 0), 0);
}

TEST_F(SocketTest, NonBlockingModeHoldsOnDirectSockets)
{
    Pair p;
    ASSERT_TRUE(send_all(p.client, "a", 1));
    char c;
    ASSERT_EQ(recv(p.server, &c, 1, 0), 1);
    ASSERT_TRUE(is_direct(p.server));
    int32 one = 1;
    // The option is set with an ordinary call, but it has to govern the team's own descriptor too,
    // as the refused receive just below shows.
    ASSERT_EQ(setsockopt(p.server, SOL_SOCKET, sockit::kOptionNonBlocking, &one, sizeof one), 0);
    EXPECT_EQ(recv(p.server, &c, 1, 0), -1);
    EXPECT_EQ(errno, Y_WOULD_BLOCK);
    ASSERT_TRUE(send_all(p.client, "b", 1));
    ssize_t n = -1;
    // In non-blocking mode a receive made before the byte arrives is refused, so it is tried again
    // for up to 10 seconds.
    EXPECT_TRUE(wait_until([&] { return (n = recv(p.server, &c, 1, 0)) == 1; }, 10000000));
    EXPECT_EQ(c, 'b');
    // A full send buffer: a non-blocking send takes what fits, then refuses.
    std::vector<char> big(64 << 20, 'z');
    // 64 MiB is more than the socket buffers take. The first send must report a part of it, and
    // the next one finds them full because the client reads nothing.
    ssize_t sent = send(p.server, big.data(), big.size(), 0);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, (ssize_t)big.size());
    EXPECT_EQ(send(p.server, big.data(), big.size(), 0), -1);
    EXPECT_EQ(errno, Y_WOULD_BLOCK);
    // Blocking again: a receive waits for its data.
    int32 zero = 0;
    ASSERT_EQ(setsockopt(p.server, SOL_SOCKET, sockit::kOptionNonBlocking, &zero, sizeof zero), 0);
    // The byte is sent 100 ms late, so the receive has to wait. Had the mode stayed non-blocking,
    // it would fail at once.
    std::thread t([&] {
        snooze(100000);
        send_all(p.client, "c", 1);
    });
    EXPECT_EQ(recv(p.server, &c, 1, 0), 1);
    EXPECT_EQ(c, 'c');
    t.join();
}

TEST_F(SocketTest, SelectTimesOutAndWakesOnADirectSocket)
{
    Pair p;
    ASSERT_TRUE(send_all(p.client, "a", 1));
    char c;
    ASSERT_EQ(recv(p.server, &c, 1, 0), 1);
    ASSERT_TRUE(is_direct(p.server));
    fd_set r;
    FD_ZERO(&r);
    FD_SET(p.server, &r);
    timeval wait {0, 150000};
    bigtime_t start = system_time();
    EXPECT_EQ(select(p.server + 1, &r, nullptr, nullptr, &wait), 0);
    // The wait is 150 ms. The check allows 10 ms less, so small differences between clocks do not
    // fail the test.
    EXPECT_GE(system_time() - start, 140000);
    std::thread t([&] {
        snooze(100000);
        send_all(p.client, "b", 1);
    });
    FD_ZERO(&r);
    FD_SET(p.server, &r);
    // 20 seconds is far longer than the sender's 100 ms delay, so a result of 1 means the data
    // woke the call.
    timeval longWait {20, 0};
    EXPECT_EQ(select(p.server + 1, &r, nullptr, nullptr, &longWait), 1);
    EXPECT_TRUE(FD_ISSET(p.server, &r));
    t.join();
    EXPECT_EQ(recv(p.server, &c, 1, 0), 1);
}

TEST_F(SocketTest, ADyingTeamsDirectSocketIsClosed)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // The program connects back to this listener from a separate team, so its descriptor has to be
    // closed by the team's end and not by a call in this process.
    team_id team = start_team(bin_path("sockcat"), {"127.0.0.1", std::to_string(local_port(listener))});
    ASSERT_GE(team, 0);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    // sockcat's receive takes the descriptor and waits on it.
    ASSERT_TRUE(send_all(server, "ping\n", 5));
    snooze(300000);
    stop_team(team);
    fd_set r;
    FD_ZERO(&r);
    FD_SET(server, &r);
    // The server may need a moment to notice that the team has gone, so the end of the stream is
    // given up to 30 seconds to arrive.
    timeval wait {30, 0};
    ASSERT_EQ(select(server + 1, &r, nullptr, nullptr, &wait), 1);
    char c;
    EXPECT_EQ(recv(server, &c, 1, 0), 0);
    closesocket(server);
    closesocket(listener);
}

// Counts lines that begin with `start`. A line must follow a newline to match, so the first line
// of the text is left out: "tcp a\ntcp b" gives 1. Stepping on by one character is enough to get
// past the newline just found.
static int count_lines(const std::string& text, const std::string& start)
{
    int n = 0;
    size_t at = 0;
    while ((at = text.find("\n" + start, at)) != std::string::npos) {
        n++;
        at++;
    }
    return n;
}

// Any open socket will do for the question, as the table covers the server's channels and not just
// this one. A failed call gives an empty string, and freeing a null pointer does nothing.
static std::string channel_table(int fd)
{
    char* text = nullptr;
    int n = _netstat(fd, &text, 0);
    std::string table = n > 0 ? std::string(text, (size_t)n) : std::string();
    free(text);
    return table;
}

TEST_F(SocketTest, AClosedChannelServesTheNextSocketAsNew)
{
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    // The tests count from here, since the server may already list other sockets. The datagram
    // socket used for asking is not a tcp row.
    int before = count_lines(channel_table(udp), "tcp");
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    _Transacter* first = _any_socket_get_trans(fd);
    int32 one = 1;
    // Gives the socket a mode and a port that a new one would not have, so anything carried over
    // to its next use can be seen.
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, sockit::kOptionNonBlocking, &one, sizeof one), 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(fd, (sockaddr*)&any, sizeof any), 0);
    ASSERT_NE(local_port(fd), 0);
    EXPECT_EQ(count_lines(channel_table(udp), "tcp"), before + 1);
    EXPECT_EQ(closesocket(fd), 0);
    // Not listed while kept (once the server has had the close).
    EXPECT_TRUE(wait_until([&] { return count_lines(channel_table(udp), "tcp") == before; }, 10000000));
    int again = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(again, 0);
    // The same _Transacter object shows that the channel was kept and used again. Without this
    // check, the ones below would prove nothing about reuse.
    EXPECT_EQ(_any_socket_get_trans(again), first);
    // A fresh socket: unbound and blocking.
    EXPECT_EQ(local_port(again), 0);
    Pair p;
    sockaddr_in to = loopback(local_port(p.listener));
    ASSERT_EQ(connect(again, (sockaddr*)&to, sizeof to), 0);
    // The pair's own connection was accepted in its constructor, so the one waiting now is from
    // `again`.
    int served = accept(p.listener, nullptr, nullptr);
    ASSERT_GE(served, 0);
    // Sent 100 ms late, so the receive below has to wait. It would be refused at once if the old
    // non-blocking mode had survived the close.
    std::thread t([&] {
        snooze(100000);
        send_all(served, "k", 1);
    });
    char c = 0;
    EXPECT_EQ(recv(again, &c, 1, 0), 1);
    EXPECT_EQ(c, 'k');
    t.join();
    EXPECT_EQ(count_lines(channel_table(udp), "tcp"), before + 5);   // again, served and the pair
    closesocket(served);
    closesocket(again);
    closesocket(udp);
}

// A net server of its own, stopped and started again.
TEST(SocketRestartTest, ChannelsKeptFromAGoneServerAreNotUsed)
{
    auto services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(), Y_OK);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    _Transacter* kept = _any_socket_get_trans(fd);
    // The close leaves the channel in the team's store while the server is still running. That
    // kept channel is the one that becomes stale below.
    EXPECT_EQ(closesocket(fd), 0);
    services.reset();
    // The server's thread must be gone, within 30 seconds, or the next open could still reach it.
    ASSERT_TRUE(wait_until([] { return find_thread("socket server") < 0; }, 30000000));
    // No server: the kept channel is dropped and the open fails.
    EXPECT_LT(socket(AF_INET, SOCK_STREAM, 0), 0);
    services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(), Y_OK);
    fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in any = loopback(0);
    // Bind, listen and the name request each need an answer from the new server, so they show that
    // the socket is not on the old channel.
    EXPECT_EQ(bind(fd, (sockaddr*)&any, sizeof any), 0);
    EXPECT_EQ(listen(fd, 1), 0);
    EXPECT_NE(local_port(fd), 0);
    (void)kept;
    closesocket(fd);
}

// A net server of its own that goes while a socket still has its channel.
TEST(SocketRestartTest, AnInterruptAfterTheServerHasGoneReturns)
{
    auto services = std::make_unique<Services>();
    ASSERT_EQ(services->StartNetServer(), Y_OK);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    services.reset();
    ASSERT_TRUE(wait_until([] { return find_thread("socket server") < 0; }, 30000000));
    // The request of a call the gone server never read stays in its slot.
    sockaddr_in any = loopback(0);
    // With the server gone this call must fail instead of waiting. It is made to leave a request
    // behind for the interrupts to meet.
    EXPECT_NE(bind(fd, (sockaddr*)&any, sizeof any), 0);
    // Shared ownership, because the thread may be detached below and outlive this function. For
    // the same reason it captures the descriptor and the flag by value.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread interrupter([fd, done] {
        // Repeated so that an interrupt is also tried after an earlier one has already met the
        // dead channel.
        for (int i = 0; i < 3; i++)
            _socket_interrupt(fd);
        *done = true;
    });
    // Before, the interrupt waited for the slot for good (a program
    // stopping its listener hung).
    EXPECT_TRUE(wait_until([&] { return done->load(); }, 60000000));
    if (*done) {
        interrupter.join();
        closesocket(fd);
    } else {
        // A stuck thread cannot be joined without hanging the whole run, so it is let go and the
        // descriptor stays open. The expectation above has already recorded the failure.
        interrupter.detach();
    }
}

TEST_F(SocketTest, AcceptOnADirectListenerWaitsInterruptsAndRefusesWhenNonBlocking)
{
    Pair p;   // its accept made the listener direct
    ASSERT_TRUE(is_direct(p.listener));
    // An interruption ends a blocked accept.
    std::atomic<int> result {0};
    std::atomic<int> error {0};
    std::atomic<pid_t> tid {0};
    std::thread t([&] {
        tid = gettid();
        result = accept(p.listener, nullptr, nullptr);
        error = errno;
    });
    // The accept has to be blocked before the interruption is sent, just as in the receive test.
    EXPECT_TRUE(wait_until([&] { return waits_in_poll(tid.load()); }, 20000000));
    EXPECT_EQ(_socket_interrupt(p.listener), 0);
    t.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(error.load(), Y_EINTR);
    // Non-blocking: nothing waits, then a connection does.
    int32 one = 1;
    ASSERT_EQ(setsockopt(p.listener, SOL_SOCKET, sockit::kOptionNonBlocking, &one, sizeof one), 0);
    // No connection is waiting yet, so the call must refuse at once and not block.
    EXPECT_EQ(accept(p.listener, nullptr, nullptr), -1);
    EXPECT_EQ(errno, Y_WOULD_BLOCK);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = loopback(local_port(p.listener));
    ASSERT_EQ(connect(c, (sockaddr*)&to, sizeof to), 0);
    int served = -1;
    sockaddr_in peer {};
    int size = 0;
    // The connection may not be in the listener's queue the moment connect returns, so accept is
    // tried again for up to 10 seconds.
    EXPECT_TRUE(wait_until([&] { return (served = accept(p.listener, (sockaddr*)&peer, &size)) >= 0; }, 10000000));
    EXPECT_EQ(size, 12);
    EXPECT_EQ(ntohs(peer.sin_port), local_port(c));
    ASSERT_TRUE(send_all(c, "n", 1));
    char b = 0;
    EXPECT_EQ(recv(served, &b, 1, 0), 1);
    EXPECT_EQ(b, 'n');
    closesocket(served);
    closesocket(c);
}

// Callers read errno after a call that succeeded (it is left alone).
TEST_F(SocketTest, DirectCallsLeaveErrnoAloneWhenTheySucceed)
{
    Pair first;   // its close gives the next socket a kept, direct channel
    // Made while `first` is still whole, so the channel kept by the close further down goes to `c`
    // and not to the listener.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    a = loopback(local_port(listener));
    closesocket(first.client);
    first.client = -1;
    int c = socket(AF_INET, SOCK_STREAM, 0);
    // Cleared once. From here each successful call must leave the 0 in place, even when it met
    // errors inside while waiting.
    errno = 0;
    ASSERT_EQ(connect(c, (sockaddr*)&a, sizeof a), 0);
    EXPECT_EQ(errno, 0);
    int s = accept(listener, nullptr, nullptr);
    ASSERT_GE(s, 0);
    EXPECT_EQ(errno, 0);
    std::thread t([&] {
        snooze(100000);
        send_all(c, "e", 1);
    });
    char b;
    EXPECT_EQ(recv(s, &b, 1, 0), 1);   // waits first
    EXPECT_EQ(errno, 0);
    t.join();
    EXPECT_EQ(send(s, "f", 1, 0), 1);
    EXPECT_EQ(errno, 0);
    closesocket(s);
    closesocket(c);
    closesocket(listener);
}

TEST_F(SocketTest, AClosedListenerIsGoneWhenCloseReturns)
{
    // Repeated 20 times because a close that finished too late would fail in some rounds and pass
    // in others.
    for (int round = 0; round < 20; round++) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
        ASSERT_EQ(listen(listener, 4), 0);
        uint16 port = local_port(listener);
        ASSERT_EQ(closesocket(listener), 0);
        // Refused at once, and the port can be bound again.
        int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = loopback(port);
        EXPECT_EQ(connect(c, (sockaddr*)&to, sizeof to), -1);
        EXPECT_EQ(errno, Y_ECONNREFUSED);
        closesocket(c);
        int again = socket(AF_INET, SOCK_STREAM, 0);
        // Binds the very port that was just given up. It would still be taken if the server held
        // its copy of the listener.
        EXPECT_EQ(bind(again, (sockaddr*)&to, sizeof to), 0);
        closesocket(again);
    }
}

TEST_P(ChannelOrDirect, AReceiveOfNoBytesTakesNone)
{
    Pair p;
    ASSERT_TRUE(send_all(p.client, "ab", 2));
    char c[2] = {};
    ASSERT_EQ(recv(p.server, c, 1, 0), 1);
    EXPECT_EQ(c[0], 'a');
    // Asking for no bytes gives 0 although the connection is open, so here 0 does not mean the end
    // of the stream. The waiting 'b' must still be there for the next receive.
    EXPECT_EQ(recv(p.server, c, 0, 0), 0);
    EXPECT_EQ(recv(p.server, c, 1, 0), 1);
    EXPECT_EQ(c[0], 'b');
}

// The host's socket calls, under names of their own.
extern "C" int host_socket(int, int, int) __asm__("socket");
extern "C" int host_bind(int, const void*, unsigned) __asm__("bind");
extern "C" int host_getsockname(int, void*, unsigned*) __asm__("getsockname");
extern "C" int host_socketpair(int, int, int, int*) __asm__("socketpair");

// The server takes a descriptor of the team's only when it is the very
// socket named, an Internet stream socket, of a process shown to be the team.
TEST_F(SocketTest, TheServerTakesOnlyTheTeamsOwnNamedStreamSocket)
{
    struct HostAddress {   // Linux's sockaddr_in
        uint16 family;
        uint16 port;
        uint32 address;
        char zero[8];
    };
    int index = _any_socket_open("socket server", sockit::kKindTCP);
    ASSERT_GE(index, 0);
    _Transacter* t = _any_socket_get_trans(index);
    int fd = host_socket(2, 1 | 04000, 0);   // a non-blocking stream socket
    ASSERT_GE(fd, 0);
    HostAddress a {2, 0, htonl(INADDR_LOOPBACK), {}};
    ASSERT_EQ(host_bind(fd, &a, sizeof a), 0);
    unsigned size = sizeof a;
    ASSERT_EQ(host_getsockname(fd, &a, &size), 0);
    // A connected pair of local sockets. They are streams but not Internet ones, so they test the
    // family check separately from the type check.
    int pair[2];
    ASSERT_EQ(host_socketpair(1, 1, 0, pair), 0);
    int udp = host_socket(2, 2, 0);
    ASSERT_GE(udp, 0);
    void* base = nullptr;
    area_id other = create_area("not the space", &base, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GE(other, 0);
    // Static, so both values keep their addresses for the whole test. The server accepts a request
    // that points at `proof` and refuses one that points at `zero`.
    static uint64 proof = 0x5eed5eed12345678ull;
    static uint64 zero = 0;
    // Builds a request that is correct in every field for the given descriptor. The inode and
    // device numbers from fstat say which socket is meant, so a bare descriptor number is not
    // enough.
    auto block = [&](int which) {
        struct stat st {};
        EXPECT_EQ(fstat(which, &st), 0);
        return sockit::AdoptBlock {which, sockit::kAnswerWanted, (uint64)st.st_ino, (uint64)st.st_dev,
            (int32)getpid(), _kget_address_space_area_(), (uint64)(uintptr_t)&proof};
    };
    auto adopt = [&](const sockit::AdoptBlock& b) {
        // Starts as an error, so a reply that was not written cannot pass as success.
        sockit::StatusReply reply {Y_ERROR};
        EXPECT_EQ(t->QuickTransact(sockit::kAdopt, &b, sizeof b, &reply, sizeof reply), Y_OK);
        return reply.status;
    };
    struct Case {
        const char* what;
        sockit::AdoptBlock b;
        int32 status;
    };
    // The cases below copy this valid request and spoil one field each, so each refusal can be put
    // down to that field.
    sockit::AdoptBlock b = block(fd);
    std::vector<Case> cases;
    Case c {"another process", b, Y_NOT_ALLOWED};
    // The parent is a real, running process, so the refusal is about whose it is and not about a
    // process that does not exist.
    c.b.pid = (int32)getppid();
    cases.push_back(c);
    c = {"a proof that reads differently", b, Y_NOT_ALLOWED};
    c.b.proofAddress = (uint64)(uintptr_t)&zero;
    cases.push_back(c);
    c = {"an area that is not the team's space", b, Y_BAD_VALUE};
    c.b.space = other;
    cases.push_back(c);
    c = {"another socket's inode", b, Y_BAD_VALUE};
    c.b.inode++;
    cases.push_back(c);
    // These two name their sockets correctly in every field. What gets them refused is the kind of
    // socket.
    cases.push_back({"a local socket", block(pair[0]), Y_BAD_VALUE});
    cases.push_back({"a datagram socket", block(udp), Y_BAD_VALUE});
    // All refusals run before the valid request, and on the same channel, so they also show that a
    // refused request does not spoil a later good one.
    for (const Case& k : cases)
        EXPECT_EQ(adopt(k.b), k.status) << k.what;
    // The very socket: the channel now serves it.
    ASSERT_EQ(adopt(b), 0);
    sockit::AddressReply name {};
    // The port must be the one the host's call gave, which shows that the channel now answers for
    // the adopted socket.
    ASSERT_EQ(t->QuickTransact(sockit::kGetSockName, nullptr, 0, &name, sizeof name), Y_OK);
    EXPECT_EQ(name.status, 0);
    EXPECT_EQ((uint16)name.port, a.port);
    // Once shown, the team's process stays the one named.
    c = {"another process later", b, Y_NOT_ALLOWED};
    c.b.pid = (int32)getppid();
    EXPECT_EQ(adopt(c.b), Y_NOT_ALLOWED);
    // Closes the channel. The host descriptors were opened by this test directly, so they are
    // closed on their own below.
    closesocket(index);
    close(fd);
    close(pair[0]);
    close(pair[1]);
    close(udp);
    delete_area(other);
}

// A connection made or accepted in the team is named to the server without
// an exchange: it is listed all the same (also before the server was asked
// anything about it), answers names once asked, and a close ends it.
TEST_F(SocketTest, ConnectionsNamedWithoutAnExchangeAreListedAndEndAtClose)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    uint16 port = local_port(listener);
    a = loopback(port);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(c, (sockaddr*)&a, sizeof a), 0);
    sockaddr_in peer {};
    int size = sizeof peer;
    int s = accept(listener, (sockaddr*)&peer, &size);
    ASSERT_GE(s, 0);
    EXPECT_TRUE(is_direct(c));
    EXPECT_TRUE(is_direct(s));
    // The client's port is taken from what accept returned. Calling local_port(c) would ask the
    // server about the connection, and the table has to be read before that happens.
    std::string client = std::to_string(ntohs(peer.sin_port));
    // One row for each end of the connection, with the near address first. Both ends belong to
    // this team, so both rows must be listed.
    std::string toServer = "127.0.0.1:" + client + " 127.0.0.1:" + std::to_string(port);
    std::string toClient = "127.0.0.1:" + std::to_string(port) + " 127.0.0.1:" + client;
    std::string table = channel_table(listener);
    EXPECT_NE(table.find(toServer), std::string::npos) << table;
    EXPECT_NE(table.find(toClient), std::string::npos) << table;
    // Asked, the server answers with the connection's names.
    sockaddr_in name {};
    size = sizeof name;
    ASSERT_EQ(getpeername(s, (sockaddr*)&name, &size), 0);
    EXPECT_EQ(std::to_string(ntohs(name.sin_port)), client);
    // Closing the side the server was asked about ends the connection for
    // the peer too, and so does closing the other side.
    ASSERT_EQ(closesocket(s), 0);
    fd_set r;
    FD_ZERO(&r);
    FD_SET(c, &r);
    timeval wait {30, 0};
    // The close may take a moment to reach the peer, so the end of the stream has up to 30 seconds
    // to show.
    ASSERT_EQ(select(c + 1, &r, nullptr, nullptr, &wait), 1);
    char b;
    EXPECT_EQ(recv(c, &b, 1, 0), 0);
    ASSERT_EQ(closesocket(c), 0);
    // Reads a fresh table each time until both rows are gone. The last table is kept outside the
    // lambda so that a failure can print it.
    EXPECT_TRUE(wait_until([&] {
        table = channel_table(listener);
        return table.find(toServer) == std::string::npos && table.find(toClient) == std::string::npos;
    }, 10000000)) << table;
    closesocket(listener);
}

// In the host's network namespace the machine listens on loopback only: a
// socket bound to any address, or listening unbound, takes loopback's.
TEST_F(SocketTest, InTheHostsNamespaceListenersTakeLoopback)
{
    // The server runs in this test's namespace, and tells it the same way.
    if (!netserver::in_host_namespace(false))
        GTEST_SKIP() << "not in the host's network namespace";
    // Gives the address in host byte order, ready to compare with the INADDR constants.
    auto address_of = [](int fd) {
        sockaddr_in a {};
        int size = sizeof a;
        EXPECT_EQ(getsockname(fd, (sockaddr*)&a, &size), 0);
        return ntohl(a.sin_addr.s_addr);
    };
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    int bound = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(bind(bound, (sockaddr*)&any, sizeof any), 0);
    ASSERT_EQ(listen(bound, 4), 0);
    EXPECT_EQ(address_of(bound), uint32(INADDR_LOOPBACK));
    int unbound = socket(AF_INET, SOCK_STREAM, 0);
    // Listening without a bind has to pick both a port and an address, and the checks below look
    // at each.
    ASSERT_EQ(listen(unbound, 4), 0);
    EXPECT_EQ(address_of(unbound), uint32(INADDR_LOOPBACK));
    EXPECT_NE(local_port(unbound), 0);
    int datagrams = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(datagrams, (sockaddr*)&any, sizeof any), 0);
    EXPECT_EQ(address_of(datagrams), uint32(INADDR_LOOPBACK));
    // Still reached on loopback.
    for (int listener : {bound, unbound}) {
        sockaddr_in a = loopback(local_port(listener));
        int client = socket(AF_INET, SOCK_STREAM, 0);
        // Connects from a second thread while this one accepts. The join comes before `client` and
        // `a` go out of scope at the end of the round.
        std::thread t([&] { EXPECT_EQ(connect(client, (sockaddr*)&a, sizeof a), 0); });
        int server = accept(listener, nullptr, nullptr);
        t.join();
        EXPECT_GE(server, 0);
        closesocket(server);
        closesocket(client);
    }
    closesocket(datagrams);
    closesocket(unbound);
    closesocket(bound);
}

// In the host's network namespace a broadcast comes back to the machine's
// own sockets of its port, as a real stack loops it back; it does not
// leave by the host's card (where it would not come back either). The
// limited broadcast, and the broadcast address of each of the host's cards.
TEST_F(SocketTest, InTheHostsNamespaceABroadcastReachesTheMachinesOwnSockets)
{
    if (!netserver::in_host_namespace(false))
        GTEST_SKIP() << "not in the host's network namespace";
    std::vector<std::string> broadcasts = {"255.255.255.255"};
    // The cards' broadcast addresses, as iproute2 lists them.
    const std::string cards = run_command("ip -4 -o addr show 2>/dev/null");
    // Takes the word after each " brd ", which is 5 characters long, up to the next space. Lines
    // without a broadcast address, such as loopback's, do not match and add nothing.
    for (size_t at = cards.find(" brd "); at != std::string::npos; at = cards.find(" brd ", at + 1))
        broadcasts.push_back(cards.substr(at + 5, cards.find(' ', at + 5) - (at + 5)));
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    int server = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(server, (sockaddr*)&any, sizeof any), 0);
    for (const std::string& broadcast : broadcasts) {
        SCOPED_TRACE(broadcast);
        unsigned a = 0, b = 0, c = 0, d = 0;
        ASSERT_EQ(sscanf(broadcast.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4);
        // Puts the four parts into one number with the first part highest, then converts it to
        // network order. Four times 255 gives 0xffffffff.
        const uint32 address = htonl(uint32(a << 24 | b << 16 | c << 8 | d));
        // The asker's socket is bound to any address, as a game's is.
        int asker = socket(AF_INET, SOCK_DGRAM, 0);
        // A new asker is made for each broadcast, so its port tells this round's datagram from
        // those of other rounds.
        ASSERT_EQ(bind(asker, (sockaddr*)&any, sizeof any), 0);
        sockaddr_in everyone {};
        everyone.sin_family = AF_INET;
        everyone.sin_port = htons(local_port(server));
        everyone.sin_addr.s_addr = address;
        ASSERT_EQ(sendto(asker, "who", 3, 0, (sockaddr*)&everyone, sizeof everyone), 3);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(server, &ready);
        timeval wait = {30, 0};
        // Waits up to 30 seconds before receiving, so a broadcast that does not come back fails
        // the test instead of blocking it.
        ASSERT_EQ(select(server + 1, &ready, nullptr, nullptr, &wait), 1);
        char buffer[16] = {};
        sockaddr_in from {};
        int size = sizeof from;
        ASSERT_EQ(recvfrom(server, buffer, sizeof buffer, 0, (sockaddr*)&from, &size), 3);
        EXPECT_STREQ(buffer, "who");
        // The sender's port has to be the asker's own, or the answer sent to `from` below would
        // not reach it.
        EXPECT_EQ(ntohs(from.sin_port), local_port(asker));
        // The answer goes back to the asker.
        EXPECT_EQ(sendto(server, "me", 2, 0, (sockaddr*)&from, sizeof from), 2);
        EXPECT_EQ(recv(asker, buffer, sizeof buffer, 0), 2);
        closesocket(asker);
    }
    closesocket(server);
}
