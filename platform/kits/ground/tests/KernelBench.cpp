// Cross-process port round trip against a plain Unix-socket ping-pong, both
// between this process and a child, with 64-byte messages; and the same in
// one team, between two threads, against a mutex and condition variable.
// Prints the ratios.

#include "ground/Kernel.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kMessageSize = 64;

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
    for (auto _ : state) {
        write_port(to, 1, buf, sizeof buf);
        read_port(from, &code, buf, sizeof buf);
    }
    kill_team(team);
    status_t v;
    wait_for_thread(team, &v);
    delete_port(to);
    delete_port(from);
}

void BM_UnixSocketPingPong(benchmark::State& state)
{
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
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0 || write(sv[1], buf, n) != n)
                _exit(0);
        }
    }
    close(sv[1]);
    char buf[kMessageSize] = {};
    for (auto _ : state) {
        if (write(sv[0], buf, sizeof buf) != (ssize_t)sizeof buf || read(sv[0], buf, sizeof buf) <= 0) {
            state.SkipWithError("socket failed");
            break;
        }
    }
    close(sv[0]);
    int status;
    waitpid(child, &status, 0);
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                fTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fTimes;
};

}   // namespace

BENCHMARK(BM_PortRoundTripAcrossTeams)->MinTime(1.0);
BENCHMARK(BM_UnixSocketPingPong)->MinTime(1.0);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto port = reporter.fTimes.find("BM_PortRoundTripAcrossTeams");
    auto sock = reporter.fTimes.find("BM_UnixSocketPingPong");
    if (port != reporter.fTimes.end() && sock != reporter.fTimes.end() && sock->second > 0)
        printf("port round trip / Unix-socket ping-pong: %.2fx (goal: within 2x)\n", port->second / sock->second);
    auto inTeam = reporter.fTimes.find("BM_PortRoundTripInTeam");
    auto condVar = reporter.fTimes.find("BM_CondVarPingPong");
    if (inTeam != reporter.fTimes.end() && condVar != reporter.fTimes.end() && condVar->second > 0)
        printf("in-team port round trip / condition-variable ping-pong: %.2fx\n", inTeam->second / condVar->second);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
