// Cross-process port round trip against a Unix-socket ping-pong, both
// between this process and a child, with 64-byte messages: the socket once
// blocking and once spinning for a few microseconds before it blocks (ports
// block at once: a spin measured slower in the messaging and window
// benchmarks on a loaded machine), each with the CPU time both sides used
// per round trip (cpu_us_both; the port's peer reports its own at the end);
// and the same in one team, between two threads, against a mutex and
// condition variable. Prints the ratios with their baselines' names.

#include "ground/Kernel.h"

#include <benchmark/benchmark.h>
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <mqueue.h>
#include <vector>

namespace {

constexpr size_t kMessageSize = 64;

// Reads one message, first watching the socket for about 10 us without
// sleeping when `spin` is set.
ssize_t read_message(int fd, char* buf, size_t size, bool spin)
{
    if (spin) {
        for (int i = 0; i < 2000; i++) {
            ssize_t n = recv(fd, buf, size, MSG_DONTWAIT);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                return n;
            __builtin_ia32_pause();
        }
    }
    return recv(fd, buf, size, 0);
}

double cpu_seconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void BM_PortRoundTripAcrossTeams(benchmark::State& state)
{
    port_id to = create_port(1, "bench to peer");
    port_id from = create_port(1, "bench from peer");
    std::string peer = VERDAN_BINARY_DIR "/tests/ground_kernel_peer";
    std::string a = std::to_string(to), b = std::to_string(from);
    const char* argv[] = {peer.c_str(), "pong", a.c_str(), b.c_str(), "-1", nullptr};
    thread_id team = load_image(5, argv, nullptr);
    if (team < 0) {
        state.SkipWithError("load_image failed");
        return;
    }
    resume_thread(team);
    char buf[kMessageSize] = {};
    int32 code;
    // The peer's processor time from its start; the first round trip is
    // not timed, so the time it took to start counts little.
    write_port(to, 1, buf, sizeof buf);
    read_port(from, &code, buf, sizeof buf);
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        write_port(to, 1, buf, sizeof buf);
        read_port(from, &code, buf, sizeof buf);
    }
    getrusage(RUSAGE_SELF, &after);
    int64 peerMicroseconds = -1;
    write_port(to, -1, nullptr, 0);
    if (read_port_etc(from, &code, &peerMicroseconds, sizeof peerMicroseconds, Y_RELATIVE_TIMEOUT, 10000000)
            != (ssize_t)sizeof peerMicroseconds)
        peerMicroseconds = -1;
    // Both sides' processor time per round trip, as for the socket.
    if (state.iterations() > 0) {
        double mine = (cpu_seconds(after) - cpu_seconds(before)) * 1e6;
        state.counters["cpu_us_this_side"] = mine / double(state.iterations());
        if (peerMicroseconds >= 0)
            state.counters["cpu_us_both"] = (mine + double(peerMicroseconds)) / double(state.iterations());
    }
    status_t v;
    wait_for_thread(team, &v);
    delete_port(to);
    delete_port(from);
}

void BM_UnixSocketPingPong(benchmark::State& state)
{
    const bool spin = state.range(0) != 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(sv[0]);
        char buf[kMessageSize];
        for (;;) {
            ssize_t n = read_message(sv[1], buf, sizeof buf, spin);
            if (n <= 0 || write(sv[1], buf, n) != n)
                _exit(0);
        }
    }
    close(sv[1]);
    char buf[kMessageSize] = {};
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        if (write(sv[0], buf, sizeof buf) != (ssize_t)sizeof buf || read_message(sv[0], buf, sizeof buf, spin) <= 0) {
            state.SkipWithError("socket failed");
            break;
        }
    }
    getrusage(RUSAGE_SELF, &after);
    close(sv[0]);
    int status;
    rusage peer {};
    wait4(child, &status, 0, &peer);
    // Both sides' processor time per round trip, in microseconds.
    if (state.iterations() > 0)
        state.counters["cpu_us_both"] = (cpu_seconds(after) - cpu_seconds(before) + cpu_seconds(peer)) * 1e6
            / double(state.iterations());
}

void BM_PortRoundTripInTeam(benchmark::State& state)
{
    port_id to = create_port(1, "bench to thread");
    port_id from = create_port(1, "bench from thread");
    std::thread echo([&] {
        char buf[kMessageSize];
        int32 code;
        for (;;) {
            ssize_t n = read_port(to, &code, buf, sizeof buf);
            if (n < 0 || write_port(from, code, buf, n) != Y_OK)
                return;
        }
    });
    char buf[kMessageSize] = {};
    int32 code;
    for (auto _ : state) {
        write_port(to, 1, buf, sizeof buf);
        read_port(from, &code, buf, sizeof buf);
    }
    delete_port(to);
    delete_port(from);
    echo.join();
}

void BM_CondVarPingPong(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0;   // 0: main's message waits for the echo, 1: echoed, 2: stop
    char shared[kMessageSize] = {};
    std::thread echo([&] {
        char buf[kMessageSize];
        std::unique_lock l(lock);
        for (;;) {
            changed.wait(l, [&] { return turn != 1 && turn != 3; });
            if (turn == 2)
                return;
            memcpy(buf, shared, sizeof buf);
            memcpy(shared, buf, sizeof buf);
            turn = 1;
            changed.notify_all();
        }
    });
    char buf[kMessageSize] = {};
    for (auto _ : state) {
        std::unique_lock l(lock);
        memcpy(shared, buf, sizeof buf);
        turn = 0;
        changed.notify_all();
        changed.wait(l, [&] { return turn == 1; });
        memcpy(buf, shared, sizeof buf);
        turn = 3;
    }
    {
        std::lock_guard l(lock);
        turn = 2;
    }
    changed.notify_all();
    echo.join();
}


// Many writers, one reader: 100,000 messages of 16 bytes through a port of
// capacity 10, written by `writers` threads, against a POSIX message queue
// of the same capacity.
constexpr int kManyMessages = 100000;
constexpr int kManyCapacity = 10;

void BM_PortManyWriters(benchmark::State& state)
{
    const int writers = int(state.range(0));
    for (auto _ : state) {
        port_id port = create_port(kManyCapacity, "many writers");
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; w++)
            threads.emplace_back([&, w] {
                char data[16] = {};
                for (int i = w; i < kManyMessages; i += writers)
                    write_port(port, i, data, sizeof data);
            });
        char data[16];
        int32 code;
        for (int i = 0; i < kManyMessages; i++)
            read_port(port, &code, data, sizeof data);
        for (std::thread& t : threads)
            t.join();
        delete_port(port);
    }
    state.SetItemsProcessed(state.iterations() * kManyMessages);
}

void BM_MessageQueueManyWriters(benchmark::State& state)
{
    const int writers = int(state.range(0));
    for (auto _ : state) {
        mq_attr attr {};
        attr.mq_maxmsg = kManyCapacity;
        attr.mq_msgsize = 16;
        const std::string name = "/verdan-bench-" + std::to_string(getpid());
        mqd_t queue = mq_open(name.c_str(), O_CREAT | O_RDWR, 0600, &attr);
        if (queue == (mqd_t)-1) {
            state.SkipWithError("mq_open failed");
            return;
        }
        mq_unlink(name.c_str());
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; w++)
            threads.emplace_back([&, w] {
                char data[16] = {};
                for (int i = w; i < kManyMessages; i += writers)
                    mq_send(queue, data, sizeof data, 0);
            });
        char data[16];
        for (int i = 0; i < kManyMessages; i++)
            mq_receive(queue, data, sizeof data, nullptr);
        for (std::thread& t : threads)
            t.join();
        mq_close(queue);
    }
    state.SetItemsProcessed(state.iterations() * kManyMessages);
}

}   // namespace

BENCHMARK(BM_PortManyWriters)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MessageQueueManyWriters)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PortRoundTripAcrossTeams)->MinTime(1.0);
BENCHMARK(BM_UnixSocketPingPong)->Arg(0)->Arg(1)->MinTime(1.0);
BENCHMARK(BM_PortRoundTripInTeam)->MinTime(1.0);
BENCHMARK(BM_CondVarPingPong)->MinTime(1.0);

int main(int argc, char** argv)
{
    char tmpl[] = "/tmp/verdan-bench-XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root)
        return 1;
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("port round trip, Unix-socket ping-pong blocking", "BM_PortRoundTripAcrossTeams/",
        "BM_UnixSocketPingPong/0/", "goal: within 2x");
    reporter.PrintRatio("port round trip, Unix-socket ping-pong spinning 10 us", "BM_PortRoundTripAcrossTeams/",
        "BM_UnixSocketPingPong/1/", "goal: within 2x");
    reporter.PrintRatio("in-team port round trip", "BM_PortRoundTripInTeam/", "BM_CondVarPingPong/", "no goal");
    for (const char* writers : {"1", "10", "100"}) {
        const std::string label = std::string("port with ") + writers + " writers";
        reporter.PrintRatio(label.c_str(), std::string("BM_PortManyWriters/") + writers + "/",
            std::string("BM_MessageQueueManyWriters/") + writers + "/", "goal: within 2x");
    }
    benchmark::Shutdown();
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
