#pragma once
// What the web server's benchmarks share: a system root of their own, wrk
// and nginx on hand, wrk's rate, and nginx's configuration.

#include <testing/NetNamespace.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// Makes a fresh root (its path in *dir) for this program and checks for wrk
// and nginx; false, with a message, when something is missing.
inline bool make_web_bench_root(std::string* dir)
{
    char root[] = "/tmp/verdan-bench-XXXXXX";
    if (!mkdtemp(root))
        return false;
    *dir = root;
    setenv("VERDAN_ROOT", root, 1);
    setenv("VERDAN_KERNEL_SERVICE", (std::string(VERDAN_BINARY_DIR) + "/bin/verdan_kernel").c_str(), 1);
    for (const char* p : {"wrk", "nginx"}) {
        if (!verdan_test::NetNamespace::HaveProgram(p)) {
            fprintf(stderr, "%s is missing: install the package %s\n", p, p[0] == 'n' ? "nginx-light" : p);
            return false;
        }
    }
    return true;
}

// wrk's requests per second for the URL (four threads, 32 connections, five
// seconds, one request per connection); 0 when it reported nothing.
inline double wrk_rate(const verdan_test::NetNamespace& ns, const std::string& dir, const std::string& url)
{
    std::string out = dir + "/wrk.out";
    ns.Run("wrk -t 4 -c 32 -d 5s -H 'Connection: close' " + url + " > " + out + " 2>&1");
    std::ifstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "Requests/sec:") {
            double rate = 0;
            in >> rate;
            return rate;
        }
    }
    return 0;
}

// nginx's configuration in dir/nginx.conf: one worker process serving the
// site on 127.0.0.1:8080, its access log in `accessLog` (none when empty).
inline void write_nginx_conf(const std::string& dir, const std::string& site, const std::string& accessLog)
{
    std::ofstream(dir + "/nginx.conf") << "daemon off; master_process off; user root; worker_processes 1; pid "
                                       << dir << "/nginx.pid; error_log " << dir
                                       << "/nginx.err;\nevents { worker_connections 1024; }\nhttp { access_log "
                                       << (accessLog.empty() ? "off" : accessLog)
                                       << "; server { listen 127.0.0.1:8080; root " << site << "; } }\n";
}
