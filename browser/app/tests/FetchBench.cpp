// Fetching 100 MB over HTTP from nginx on loopback through the browser's
// HTTP looper (libsockit and the net server) against `curl -o /dev/null`
// of the same URL. It makes a system root of its own, starts this build's
// net server and an nginx, and stops both at the end.

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <ground/Kernel.h>

#include <testing/Nginx.h>
#include "YebPlatform.h"
#include "resource/UResource.h"
#include "resource/UResourceCache.h"

#include <testing/BenchRoot.h>

namespace {

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

pid_t Spawn(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

} // namespace

int main()
{
    for (auto [tool, package] : {std::pair{"/usr/sbin/nginx", "nginx"}, std::pair{"/usr/bin/curl", "curl"}}) {
        if (access(tool, X_OK) != 0) {
            fprintf(stderr, "%s is missing: install the Debian package %s\n", tool, package);
            return 1;
        }
    }
    char pattern[] = "/tmp/lumbra-fetch-XXXXXX";
    std::string dir = mkdtemp(pattern);
    setenv("VERDAN_ROOT", (dir + "/root").c_str(), 1);
    std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/net_server";
    pid_t net = Spawn({server});
    bool up = false;
    for (int i = 0; i < 3000 && !up; i++) {
        up = find_thread("socket server") >= 0;
        usleep(10000);
    }
    if (!up) {
        fprintf(stderr, "the net server did not start\n");
        kill(net, SIGTERM);
        return 1;
    }
    system(("mkdir -p " + dir + "/nginx/www && head -c 104857600 /dev/urandom > " + dir + "/nginx/www/big.bin").c_str());
    verdan_test::Nginx nginx;
    std::string error;
    if (!nginx.Start(dir + "/nginx", "  types { application/octet-stream bin; }", &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        kill(net, SIGTERM);
        return 1;
    }
    std::string url = nginx.URL("/big.bin");

    std::vector<double> ours, curl, curlFile;
    int32_t bytes = 0;
    bool failed = false;
    // Our fetch keeps the body in memory and writes it to the disk cache;
    // curl writing a file on the same file system does the like. The three
    // take turns, so a change in the machine's load falls on all of them.
    std::string file = dir + "/curl.out";
    auto timeCurl = [&](const std::string& output) {
        double start = Now();
        pid_t pid = Spawn({"/usr/bin/curl", "-s", "-o", output, url});
        waitpid(pid, nullptr, 0);
        return Now() - start;
    };
    {
        YebPlatform platform;
        for (int i = 0; i < 5 && !failed; i++) {
            double start = Now();
            UResource* resource = GetUResource(CString(url.c_str()), nullptr, true, nullptr);
            StoreStatus status = kStoreIdle;
            while (resource) {
                resource->Lock();
                status = resource->GetStatus();
                resource->Unlock();
                if (status == kStoreComplete || status == kStoreFailed || status == kStoreUnusable)
                    break;
                usleep(1000);
            }
            ours.push_back(Now() - start);
            bytes = resource ? resource->GetImp()->GetLength() : 0;
            if (resource)
                UResourceCache::Expire(resource->GetURL());
            delete resource;
            if (status != kStoreComplete) {
                fprintf(stderr, "the fetch failed (status %d)\n", status);
                failed = true;
            }
            curl.push_back(timeCurl("/dev/null"));
            curlFile.push_back(timeCurl(file));
            unlink(file.c_str());
        }
    }
    nginx.Stop();
    kill(net, SIGTERM);
    waitpid(net, nullptr, 0);
    // The folder (the root in it) goes once this program has ended: removed
    // now, its kernel service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(dir);
    if (failed)
        return 1;
    std::sort(ours.begin(), ours.end());
    std::sort(curl.begin(), curl.end());
    std::sort(curlFile.begin(), curlFile.end());
    double o = ours[ours.size() / 2], c = curl[curl.size() / 2], f = curlFile[curlFile.size() / 2];
    printf("fetching 100 MB from nginx on loopback (%d bytes received)\n", bytes);
    printf("  baseline curl -o /dev/null:   %8.1f ms  (%.0f MB/s)\n", c * 1000, 100 / c);
    printf("  baseline curl -o file:        %8.1f ms  (%.0f MB/s)\n", f * 1000, 100 / f);
    printf("  HTTP looper over libsockit:   %8.1f ms  (%.0f MB/s, %.2fx curl -o /dev/null, %.2fx curl -o file; "
           "goal: none set)\n",
           o * 1000, 100 / o, o / c, o / f);
    return 0;
}
