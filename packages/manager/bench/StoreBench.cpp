// Store client speed, in a fresh system root with this build's net server:
//  - download throughput of the HTTP client (HTConnection with the download
//    manager's 8192-byte read loop into a file) against the baseline
//    `curl -o` of the same 1 GiB file, served by nginx on loopback from
//    /dev/shm, both writing into files of one folder in /dev/shm; best of
//    three each;
//  - the update check of 1,000 installed-package records against the store
//    server (packages/storeserver): time per package.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "File.h"
#include "Peers.h"
#include "ground/Kernel.h"
#include "installer/PackageRoster.h"
#include "installer/Settings.h"
#include "manager/HTConnection.h"
#include "manager/UpdateCheck.h"

#include <testing/BenchRoot.h>
#include <testing/Nginx.h>

namespace fs = std::filesystem;

namespace {

// Builds a throwaway system root and a work folder in shared memory, starts the net server there,
// and runs two timed parts that print their own results. The order in main is fixed: the
// environment is set before the server is loaded, because the server inherits it, and the server
// is up before the first connection. A part that cannot go on prints the reason and returns, so
// main still reaches its cleanup. Times are taken from system_time, which counts microseconds,
// hence the division by 1e6.
double seconds_since(bigtime_t start)
{
    return (double)(system_time() - start) / 1e6;
}

// One download the way the download thread does it: 8192-byte reads of the
// reply into a file.
bool client_download(const std::string& url, const std::string& path, int64 expected)
{
    HTConnection connection;
    status_t r = connection.Connect(url.c_str());
    // A failed Connect puts its error code where the HTTP status would be, so the one comparison
    // with 200 covers both kinds of failure.
    int32 status = r == Y_OK ? connection.Get() : r;
    if (status != 200) {
        fprintf(stderr, "the request failed: %d\n", (int)status);
        return false;
    }
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE);
    if (file.InitCheck() != Y_OK) {
        fprintf(stderr, "%s: %s\n", path.c_str(), status_string(file.InitCheck()));
        return false;
    }
    int64 remaining = connection.ContentLength();
    static char buffer[8192];
    while (remaining > 0) {
        // The last read is cut to what is left, so the loop never asks for bytes beyond the
        // announced length.
        int32 want = remaining < 8192 ? (int32)remaining : 8192;
        int32 n = connection.Read(buffer, want);
        // A read may bring fewer bytes than wanted, and `remaining` falls by what arrived. Zero or
        // a negative count means the reply ended before its announced length.
        if (n <= 0 || file.Write(buffer, (size_t)n) != n) {
            fprintf(stderr, "the transfer failed: %d with %lld to go\n", (int)n, (long long)remaining);
            return false;
        }
        remaining -= n;
    }
    // The loop trusts the length the server announced, so the file is also compared with the size
    // the caller knows.
    if (fs::file_size(path) != (uintmax_t)expected) {
        fprintf(stderr, "%s: %lld bytes of %lld (length %lld)\n", path.c_str(), (long long)fs::file_size(path),
            (long long)expected, (long long)connection.ContentLength());
        return false;
    }
    return true;
}

void download_bench(const std::string& shm)
{
    const int64 size = (int64)1 << 30;
    std::string files = shm + "/files";
    std::string out = shm + "/out";
    fs::create_directories(files);
    fs::create_directories(out);
    {
        // One block of 1 MiB is written 1024 times, which makes the 1 GiB. The enclosing braces
        // close the stream, and so flush the file, before nginx serves it.
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); i++)
            block[i] = (char)(i * 7919 >> 3);
        std::ofstream big(files + "/big.pkg", std::ios::binary);
        for (int i = 0; i < 1024; i++)
            big.write(block.data(), (std::streamsize)block.size());
    }
    verdan_test::Nginx nginx;
    std::string error;
    if (!nginx.Start(shm + "/nginx", "", &error, "", files)) {
        fprintf(stderr, "nginx did not start: %s\n", error.c_str());
        return;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/big.pkg";
    // Starts far above any real time, so the first round always replaces it.
    double ours = 1e9, curl = 1e9;
    // The two clients take turns, so a change in the machine's load is likelier to touch both.
    // Each copy is deleted before the next is made, which keeps shared memory at the source plus
    // one copy, 2 GiB.
    for (int round = 0; round < 3; round++) {
        std::string target = out + "/ours" + std::to_string(round);
        bigtime_t start = system_time();
        bool ok = client_download(url, target, size);
        double t = seconds_since(start);
        if (!ok) {
            fprintf(stderr, "the client's download failed\n");
            return;
        }
        ours = std::min(ours, t);
        fs::remove(target);
        target = out + "/curl" + std::to_string(round);
        std::string command = "curl -s -o '" + target + "' " + url;
        start = system_time();
        // The measured time includes starting the shell and curl itself, while the client above
        // runs within this process.
        int status = system(command.c_str());
        t = seconds_since(start);
        if (status != 0 || fs::file_size(target) != (uintmax_t)size) {
            fprintf(stderr, "curl failed\n");
            return;
        }
        curl = std::min(curl, t);
        fs::remove(target);
    }
    printf("download of 1 GiB from nginx on loopback (/dev/shm to /dev/shm), best of three\n");
    printf("  baseline curl -o:               %7.3f s  %7.1f MB/s\n", curl, (double)size / curl / 1e6);
    // A ratio above 1 means the client took longer than curl. MB here is 1e6 bytes, so 1 GiB in
    // one second shows as 1073.7 MB/s.
    printf("  HTConnection, 8192-byte reads:  %7.3f s  %7.1f MB/s  (%.2fx curl's time, goal 1.2x)\n", ours,
        (double)size / ours / 1e6, ours / curl);
    fs::remove(files + "/big.pkg");
}

void update_bench(const std::string& shm)
{
    const int records = 1000;
    std::string store = shm + "/store";
    fs::create_directories(store);
    // The catalogue offers version "2", whereas the records made below all carry "1.0".
    std::ofstream(store + "/catalog.json") << R"({"update": {"*": {"status": 0, "upservice": 1,
        "versions": [{"versionid": "2", "upgradeprice": "4.5", "language": "English"}]}}})";
    peers::StoreServer server;
    if (!server.Start(store)) {
        fprintf(stderr, "the store server did not start (python3)\n");
        return;
    }
    installer::gSettings = new installer::SettingsFile(false);
    // AddString adds a further value to a name that already has one, so the old server name is
    // removed first.
    installer::gSettings->settings.RemoveName("comm/servername");
    installer::gSettings->settings.AddString("comm/servername", server.Url().c_str());
    installer::gSettings->Save();
    installer::PackageRoster roster;
    // Each record gets its own name, sid and pid. All of them exist before the clock starts, so
    // making them is not part of the time.
    for (int i = 0; i < records; i++) {
        installer::PackageItem item;
        std::string name = "Package" + std::to_string(i);
        item.record.ReplaceString("package", name.c_str());
        item.record.ReplaceString("version", "1.0");
        item.record.ReplaceString("sid", ("S" + std::to_string(i)).c_str());
        item.record.ReplaceString("pid", ("P" + std::to_string(i)).c_str());
        if (roster.CreateRecord(&item) != Y_OK) {
            fprintf(stderr, "cannot make the records\n");
            return;
        }
    }
    int32 checked = 0;
    bigtime_t start = system_time();
    int32 count = TrollForUpdates(TrollWalk::SkipFailures, &checked);
    double t = seconds_since(start);
    printf("update check of %d records against the store server (python3 http.server, one connection each)\n",
        records);
    // The time per package divides by the 1000 records, not by `checked`: 2 s would show as 2.00
    // ms. A `checked` below 1000 means the figure covers fewer finished checks.
    printf("  %d checked, %d in the report: %.3f s, %.2f ms per package (no baseline; goal: none set)\n",
        (int)checked, (int)count, t, t * 1000 / records);
}

}   // namespace

int main()
{
    // mkdtemp writes the final name over the X's, so both templates must be writable arrays.
    char root[] = "/tmp/verdan-bench-XXXXXX";
    // /dev/shm by its other name: system paths under /dev map into the root.
    char shm[] = "/run/shm/pellam-bench-XXXXXX";
    if (!mkdtemp(root) || !mkdtemp(shm))
        return 1;
    // These variables have to be set before load_image, since the net server gets its environment
    // from this process.
    setenv("VERDAN_ROOT", root, 1);
    std::string bin = VERDAN_BINARY_DIR;
    setenv("VERDAN_KERNEL_SERVICE", (bin + "/bin/verdan_kernel").c_str(), 1);
    std::string server = bin + "/bin/net_server";
    const char* args[] = {server.c_str(), nullptr};
    thread_id team = load_image(1, args, nullptr);
    if (team < 0)
        return 1;
    // A loaded team waits until its main thread is resumed.
    resume_thread(team);
    // Waits for the server's thread to appear, at most 3000 x 10 ms = 30 seconds, and then goes on
    // in either case.
    for (int i = 0; i < 3000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    download_bench(shm);
    // Only the presence of the variable counts, so an empty value skips the update check too.
    if (!getenv("PELLAM_BENCH_DOWNLOAD_ONLY"))
        update_bench(shm);
    kill_team(team);
    status_t exitValue;
    // Waits for the killed server to end before its folders are taken away.
    wait_for_thread(team, &exitValue);
    std::error_code ec;
    fs::remove_all(shm, ec);
    // The root goes once this program has ended: removed now, its kernel
    // service would end this program with the root's teams.
    verdan_test::remove_root_after_exit(root);
    return 0;
}
