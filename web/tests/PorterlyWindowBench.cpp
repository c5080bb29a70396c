// Requests per second of Porterly in its status window, logging each request
// to its console and to a log file, against nginx writing its access log
// (the baseline), serving the same folder in one network namespace;
// measured with wrk ("Connection: close", one request per connection) for
// 1 KB files.

#include "ground/Kernel.h"
#include "sockit/NetSettings.h"
#include <testing/BenchRatio.h>
#include <testing/BenchRoot.h>
#include <testing/NetNamespace.h>
#include "WebBench.h"
#include <testing/TestRoot.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Measures what logging costs Porterly in its window, compared with nginx writing an access log,
// by running wrk against each for the same 1 KB file. main publishes the namespace and the folder
// through the two globals, starts the display and net servers, writes the settings, and only then
// starts Porterly and nginx. The benchmarks run once both ports listen; otherwise the program
// reports the failure and ends with status 1.
verdan_test::NetNamespace* gNs;
std::string gDir;

void Serve(benchmark::State& state, int port)
{
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/f1k";
    double rate = 0;
    for (auto _ : state)
        rate = wrk_rate(*gNs, gDir, url);
    state.counters["requests/s"] = rate;
    // A rate of 0 marks the benchmark as failed, so that it is not taken for a measured speed.
    if (rate == 0)
        state.SkipWithError("wrk reported nothing");
}

}   // namespace

BENCHMARK_CAPTURE(Serve, baseline_nginx_logging_1KB, 8080)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(Serve, porterly_window_1KB, 80)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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

    // Stays 1 unless the benchmarks have run, so a server that does not listen gives a failing
    // exit status.
    int status = 1;
    {
        // The inner block ends the life of the services before the root is handed over for removal
        // below.
        verdan_test::Services services;
        if (services.StartDisplay("640x480") != Y_OK || services.StartNetServer(ns.Name()) != Y_OK) {
            fprintf(stderr, "cannot start the display and net servers\n");
            return 1;
        }
        // Console and file logging on.
        std::string log = gDir + "/porterly.log";
        // Written before Porterly starts, since it reads its settings at start-up. The web folder
        // comes from -d instead.
        if (FILE* settings = fopen(_netconfig_path(), "w")) {
            fprintf(settings, "porterly:\n\tlogpath = %s\n\tlogging = 1\n\tloggingfile = 1\n", log.c_str());
            fclose(settings);
        }
        team_id porterly = verdan_test::start_team(bin + "/bin/Porterly", {"-d", site});
        write_nginx_conf(gDir, site, gDir + "/nginx.access");
        pid_t nginx = ns.Spawn("exec nginx -c " + gDir + "/nginx.conf -p " + gDir);
        // Ends as soon as both ports listen, or gives false after 30000000 microseconds, which is
        // 30 s.
        bool up = verdan_test::wait_until(
            [&] { return ns.Run("ss -ltn | grep -q ':8080 ' && ss -ltn | grep -q '0.0.0.0:80 '") == 0; }, 30000000);
        if (porterly >= 0 && up) {
            printf("baseline: nginx (one worker process) with its access log, serving the same folder in the same "
                   "namespace; Porterly in its window with console and file logging; wrk -t4 -c32 -d5s, "
                   "Connection: close\n");
            benchmark::Initialize(&argc, argv);
            verdan_test::BenchTimes times;
            benchmark::RunSpecifiedBenchmarks(&times);
            times.PrintCounterRatio("1 KB files, logging", "Serve/porterly_window_1KB",
                "Serve/baseline_nginx_logging_1KB", "requests/s", "goal 0.5x or more");
            benchmark::Shutdown();
            // Read while Porterly still runs; the size printed shows whether requests reached the
            // log file.
            struct stat logInfo;
            if (stat(log.c_str(), &logInfo) == 0)
                printf("Porterly's log file: %lld bytes\n", (long long)logInfo.st_size);
            status = 0;
        } else {
            fprintf(stderr, "Porterly or nginx does not listen\n");
        }
        ns.Stop(nginx);
        verdan_test::stop_team(porterly);
    }
    verdan_test::remove_root_after_exit(gDir);
    return status;
}
