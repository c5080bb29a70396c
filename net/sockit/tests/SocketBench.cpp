// Socket throughput and latency through libsockit and the net server,
// against the same work on plain Linux sockets (the baseline) in the same
// network namespace: bulk TCP (1 GiB in 64 KiB sends), connect-accept-close
// cycles, and 100-byte request-reply round trips.

#include "sockit/socket.h"

#include "ground/Kernel.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The host's socket calls, under names of their own.
extern "C" int host_socket(int, int, int) __asm__("socket");
extern "C" int host_bind(int, const void*, unsigned) __asm__("bind");
extern "C" int host_listen(int, int) __asm__("listen");
extern "C" int host_accept(int, void*, unsigned*) __asm__("accept");
extern "C" int host_connect(int, const void*, unsigned) __asm__("connect");
extern "C" ssize_t host_send(int, const void*, size_t, int) __asm__("send");
extern "C" ssize_t host_recv(int, void*, size_t, int) __asm__("recv");
extern "C" int host_getsockname(int, void*, unsigned*) __asm__("getsockname");
extern "C" int host_setsockopt(int, int, int, const void*, unsigned) __asm__("setsockopt");

namespace {

// The size passed to each bulk send and receive. When every send is taken whole, one bulk run
// makes 1 GiB / 64 KiB = 16384 sends.
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kBulk = (size_t)1 << 30;

// Port and address are in network byte order. The fields add up to 2 + 2 + 4 + 8 = 16 bytes, the
// length the host's calls get through sizeof, so no field may be added or resized.
struct HostAddress {   // Linux's sockaddr_in
    uint16 family;
    uint16 port;
    uint32 address;
    char zero[8];
};

// ---- the same three jobs on both kinds of socket

struct Api {
    // Binds to a free loopback port and hands it back through `port` in network byte order.
    // Connect takes it in that same form, so callers pass it on without converting it.
    virtual int Listener(uint16* port) = 0;
    virtual int Connect(uint16 port) = 0;
    virtual int Accept(int fd) = 0;
    // Returns how many bytes were taken, which can be fewer than n, or zero or less on failure.
    // Bulk adds the counts up for that reason.
    virtual ssize_t Send(int fd, const void* b, size_t n) = 0;
    virtual ssize_t Recv(int fd, void* b, size_t n) = 0;
    virtual void Close(int fd) = 0;
    virtual ~Api() = default;
};

struct SockitApi : Api {
    int Listener(uint16* port) override
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The address starts zeroed, so the port is 0 and bind picks a free one. The getsockname
        // call below then overwrites the structure with the port that was picked.
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, (sockaddr*)&a, sizeof a);
        listen(fd, 128);
        // libsockit takes the length as an int, while the host's call in LinuxApi takes an
        // unsigned.
        int size = sizeof a;
        getsockname(fd, (sockaddr*)&a, &size);
        *port = a.sin_port;
        return fd;
    }
    int Connect(uint16 port) override
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = port;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd, (sockaddr*)&a, sizeof a) == 0 ? fd : -1;
    }
    int Accept(int fd) override { return accept(fd, nullptr, nullptr); }
    ssize_t Send(int fd, const void* b, size_t n) override { return send(fd, b, n, 0); }
    ssize_t Recv(int fd, void* b, size_t n) override { return recv(fd, b, n, 0); }
    void Close(int fd) override { closesocket(fd); }
};

// The baseline side. It calls the host's functions with raw numbers and its own address structure,
// because the plain names and constants in this file are libsockit's.
struct LinuxApi : Api {
    int Listener(uint16* port) override
    {
        int fd = host_socket(2, 1, 0);
        int one = 1;
        host_setsockopt(fd, 6, 1, &one, sizeof one);   // no delay, as the net server
        HostAddress a {2, 0, htonl(INADDR_LOOPBACK), {}};
        host_bind(fd, &a, sizeof a);
        host_listen(fd, 128);
        unsigned size = sizeof a;
        host_getsockname(fd, &a, &size);
        *port = a.port;
        return fd;
    }
    int Connect(uint16 port) override
    {
        int fd = host_socket(2, 1, 0);
        int one = 1;
        host_setsockopt(fd, 6, 1, &one, sizeof one);
        HostAddress a {2, port, htonl(INADDR_LOOPBACK), {}};
        return host_connect(fd, &a, sizeof a) == 0 ? fd : -1;
    }
    int Accept(int fd) override
    {
        int c = host_accept(fd, nullptr, nullptr);
        int one = 1;
        // The listener, the connecting socket and the accepted one each get the option, so both
        // ends of a baseline connection run with the setting the net server uses.
        host_setsockopt(c, 6, 1, &one, sizeof one);
        return c;
    }
    ssize_t Send(int fd, const void* b, size_t n) override { return host_send(fd, b, n, 0x4000); }
    ssize_t Recv(int fd, void* b, size_t n) override { return host_recv(fd, b, n, 0); }
    void Close(int fd) override { close(fd); }
};

// Neither object holds any state, so a benchmark's main thread and its helper thread can call the
// same one without a lock.
SockitApi gSockit;
LinuxApi gLinux;

// Each iteration makes a new connection and reader thread, so their set-up is part of the measured
// time, though small beside 1 GiB of data.
void Bulk(benchmark::State& state, Api* api)
{
    uint16 port;
    int listener = api->Listener(&port);
    for (auto _ : state) {
        // Receiving needs its own thread: the socket buffers cannot hold 1 GiB, so one thread that
        // sent everything before reading would block for good.
        std::thread reader([&] {
            int c = api->Accept(listener);
            std::vector<char> buffer(kChunk);
            size_t got = 0;
            while (got < kBulk) {
                ssize_t n = api->Recv(c, buffer.data(), buffer.size());
                if (n <= 0)
                    break;
                got += (size_t)n;
            }
            api->Close(c);
        });
        int fd = api->Connect(port);
        std::vector<char> chunk(kChunk, 'b');
        for (size_t sent = 0; sent < kBulk;) {
            ssize_t n = api->Send(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
        // Joining before the close makes the iteration last until the reader has its bytes, not
        // merely until the last send was buffered.
        reader.join();
        api->Close(fd);
    }
    // Computed in 64 bits: two iterations already make 2147483648 bytes, one more than a signed
    // 32-bit integer holds.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBulk);
    api->Close(listener);
}

// One thread can play both ends, because a loopback connect completes against the listener's
// backlog before accept is called.
void Cycles(benchmark::State& state, Api* api)
{
    uint16 port;
    int listener = api->Listener(&port);
    for (auto _ : state) {
        int fd = api->Connect(port);
        int c = api->Accept(listener);
        // The accepted end closes first. In TCP the side that closes first keeps the waiting
        // state, so it falls on the listener's port and not on the client's.
        api->Close(c);
        api->Close(fd);
    }
    api->Close(listener);
}

// One connection serves all iterations, so connecting is not timed. Each iteration sends 100 bytes
// and waits until the echo thread has returned 100.
void RoundTrips(benchmark::State& state, Api* api)
{
    uint16 port;
    int listener = api->Listener(&port);
    int fd = api->Connect(port);
    int c = api->Accept(listener);
    std::atomic<bool> stop {false};
    std::thread echo([&] {
        char b[100];
        for (;;) {
            size_t got = 0;
            while (got < 100) {
                // Asks for just the rest of the current request. After 60 bytes, for example, it
                // asks for 40 at offset 60.
                ssize_t n = api->Recv(c, b + got, 100 - got);
                if (n <= 0)
                    return;
                got += (size_t)n;
            }
            api->Send(c, b, 100);
        }
    });
    char request[100] = {}, reply[100];
    for (auto _ : state) {
        api->Send(fd, request, 100);
        size_t got = 0;
        while (got < 100) {
            ssize_t n = api->Recv(fd, reply + got, 100 - got);
            if (n <= 0)
                break;
            got += (size_t)n;
        }
    }
    // Closing the client end makes the echo thread's Recv return 0, which ends its loop. It has to
    // come before the join, and `c` is closed after it, when no thread uses it any more.
    api->Close(fd);
    echo.join();
    api->Close(c);
    api->Close(listener);
}

}   // namespace

// The count is fixed at two because each iteration moves 1 GiB. Real time is used since much of
// the work runs in other threads and, for sockit, in the server's process, which this thread's CPU
// time leaves out.
BENCHMARK_CAPTURE(Bulk, baseline_linux_sockets, &gLinux)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Bulk, sockit, &gSockit)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Cycles, baseline_linux_sockets, &gLinux)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(Cycles, sockit, &gSockit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(RoundTrips, baseline_linux_sockets, &gLinux)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(RoundTrips, sockit, &gSockit)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A fresh system root and a namespace of its own; the net server enters
    // it, and so does this process for the baseline.
    char root[] = "/tmp/verdan-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so `root` has to be a writable array.
    if (!mkdtemp(root))
        return 1;
    // Both variables are set before load_image so that the server process inherits them.
    setenv("VERDAN_ROOT", root, 1);
    std::string bin = VERDAN_BINARY_DIR;
    setenv("VERDAN_KERNEL_SERVICE", (bin + "/bin/verdan_kernel").c_str(), 1);
    verdan_test::NetNamespace ns;
    if (!ns.Ok()) {
        fprintf(stderr, "cannot make a network namespace (needs root and iproute2)\n");
        return 1;
    }
    std::string server = bin + "/bin/net_server";
    const char* args[] = {server.c_str(), "--netns", ns.Name().c_str(), nullptr};
    thread_id team = load_image(3, args, nullptr);
    if (team < 0)
        return 1;
    resume_thread(team);
    // Waits for the server's thread to appear, at most 3000 x 10 ms = 30 seconds.
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    // This process comes back home before the namespace goes, which ends
    // everything still inside.
    int home = open("/proc/self/ns/net", O_RDONLY);
    int fd = open(("/var/run/netns/" + ns.Name()).c_str(), O_RDONLY);
    // setns moves the calling thread alone, and threads created later inherit its namespace. It
    // must therefore run before the benchmarks start their helper threads.
    if (home < 0 || fd < 0 || setns(fd, CLONE_NEWNET) != 0)
        return 1;
    printf("baseline: plain Linux TCP sockets on the loopback of the same namespace\n");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    times.PrintRatio("TCP bulk, 1 GiB in 64 KiB sends", "Bulk/sockit", "Bulk/baseline_linux_sockets", "goal 1.3x");
    times.PrintRatio("Connect-accept-close cycles", "Cycles/sockit", "Cycles/baseline_linux_sockets", "goal 3x");
    times.PrintRatio("100-byte request-reply round trips", "RoundTrips/sockit", "RoundTrips/baseline_linux_sockets",
        "goal 3x");
    benchmark::Shutdown();
    if (setns(home, CLONE_NEWNET) != 0)
        perror("SocketBench: back to the host's network namespace");
    // The server is killed and waited for before its root directory is removed and before `ns` is
    // destroyed at the end of main.
    kill_team(team);
    status_t exitValue;
    wait_for_thread(team, &exitValue);
    verdan_test::remove_root_after_exit(root);
    return 0;
}
