// Requests per second of porterly-host against nginx (the baseline) serving
// the same folder in one network namespace, measured with wrk
// ("Connection: close", one request per connection) for 1 KB, 16 KB and
// 1 MB files.

#include "ground/Kernel.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>
#include "WebBench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs wrk against porterly-host on port 80 and nginx on port 8080 inside one namespace, then
// prints porterly's rate for each file size as a share of nginx's. main does the set-up before the
// benchmarks run, because Serve takes the namespace and the folder from the two globals filled
// there. The net server is brought up before the host is loaded, and both ports are polled before
// measuring starts.
verdan_test::NetNamespace* gNs;
std::string gDir;

void Serve(benchmark::State& state, int port, const char* file)
{
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + file;
    double rate = 0;
    // Iterations(1) makes this a single pass, so one wrk run gives the rate. The result is the
    // counter set below, not the time the pass took.
    for (auto _ : state)
        rate = wrk_rate(*gNs, gDir, url);
    state.counters["requests/s"] = rate;
    if (rate == 0)
        state.SkipWithError("wrk reported nothing");
}

}   // namespace

// The second argument ends the benchmark's name, as in Serve/baseline_nginx_1KB. main spells these
// names out again for the ratios, so a rename has to be made in both places.
BENCHMARK_CAPTURE(Serve, baseline_nginx_1KB, 8080, "f1k")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, porterly_1KB, 80, "f1k")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, baseline_nginx_16KB, 8080, "f16k")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, porterly_16KB, 80, "f16k")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, baseline_nginx_1MB, 8080, "f1m")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, porterly_1MB, 80, "f1m")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (!make_web_bench_root(&gDir))
        return 1;
    std::string bin = VERDAN_BINARY_DIR;
    verdan_test::NetNamespace ns;
    if (!ns.Ok()) {
        fprintf(stderr, "cannot make a network namespace (needs root and iproute2)\n");
        return 1;
    }
    gNs = &ns;
    std::string site = gDir + "/site";
    mkdir(site.c_str(), 0755);
    std::ofstream(site + "/f1k") << std::string(1024, 'a');
    std::ofstream(site + "/f16k") << std::string(16 * 1024, 'b');
    std::ofstream(site + "/f1m") << std::string(1 << 20, 'c');

    std::string server = bin + "/bin/net_server";
    const char* netArgs[] = {server.c_str(), "--netns", ns.Name().c_str(), nullptr};
    // The count of 3 leaves out the closing nullptr. The loaded program's main thread stays
    // suspended until resume_thread.
    thread_id net = load_image(3, netArgs, nullptr);
    if (net < 0)
        return 1;
    resume_thread(net);
    // Polls for up to about 30 s: 3000 naps of 10000 microseconds.
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    std::string host = bin + "/bin/porterly-host";
    std::string log = gDir + "/porterly.log";
    const char* hostArgs[] = {host.c_str(), "-d", site.c_str(), nullptr};
    // The host inherits standard output when it is loaded, so descriptor 1 leads to the log just
    // around that call and is then put back for the benchmark's own output.
    int saved = dup(1);
    freopen(log.c_str(), "w", stdout);   // the host's console log
    thread_id porterly = load_image(3, hostArgs, nullptr);
    fflush(stdout);
    dup2(saved, 1);
    if (porterly < 0)
        return 1;
    resume_thread(porterly);
    write_nginx_conf(gDir, site, "");
    pid_t nginx = ns.Spawn("exec nginx -c " + gDir + "/nginx.conf -p " + gDir);
    for (int i = 0; i < 300; i++) {
        if (ns.Run("ss -ltn | grep -q ':8080 ' && ss -ltn | grep -q '0.0.0.0:80 '") == 0)
            break;
        snooze(100000);
    }
    printf("baseline: nginx (one worker process) serving the same folder in the same namespace; "
           "wrk -t4 -c32 -d5s, Connection: close\n");
    benchmark::Initialize(&argc, argv);
    verdan_test::BenchTimes times;
    benchmark::RunSpecifiedBenchmarks(&times);
    // Rates: porterly's requests per second as a share of nginx's (within
    // 2x of nginx is 0.5x or more).
    times.PrintCounterRatio("1 KB files", "Serve/porterly_1KB", "Serve/baseline_nginx_1KB", "requests/s",
        "goal 0.5x or more");
    times.PrintCounterRatio("16 KB files", "Serve/porterly_16KB", "Serve/baseline_nginx_16KB", "requests/s",
        "goal 0.5x or more");
    times.PrintCounterRatio("1 MB files in 1024-byte pieces", "Serve/porterly_1MB", "Serve/baseline_nginx_1MB",
        "requests/s", "goal: none set");
    benchmark::Shutdown();
    ns.Stop(nginx);
    kill_team(porterly);
    kill_team(net);
    status_t exitValue;
    wait_for_thread(porterly, &exitValue);
    wait_for_thread(net, &exitValue);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(gDir);
    return 0;
}
