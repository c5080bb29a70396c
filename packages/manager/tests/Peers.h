#pragma once
// Loopback peers of the store client tests: a scripted TCP server in the
// test process (host sockets), and the outside servers started as host
// processes: the store server of packages/storeserver and tinyproxy with
// configurations written by the test, each on a port of its own (nginx is
// the test library's, testing/Nginx.h).

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace peers {

// Fails the current test with the package's name when a program is missing.
bool have_program(const std::string& path);

// Accepts connections on loopback; for each one reads a request (up to the
// empty line, then Content-Length bytes of body and the CR LF after it),
// records its bytes and answers with the next scripted reply, or with what
// the handler returns, then closes.
class ScriptedServer {
public:
    using Handler = std::function<std::string(int index, const std::string& request)>;
    explicit ScriptedServer(std::vector<std::string> replies);
    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();

    int Port() const { return fPort; }
    std::vector<std::string> Requests();
    // Connections that arrived but got no reply yet stay open while this is
    // set (for interruption tests).
    void Hold(bool hold) { fHold = hold; }

private:
    void Run();

    Handler fHandler;
    int fListener = -1;
    int fPort = 0;
    std::atomic<bool> fStop {false};
    std::atomic<bool> fHold {false};
    std::mutex fLock;
    std::vector<std::string> fRequests;
    std::thread fThread;
};

// A host process started by a test and killed (by its pid) at the end.
class Process {
public:
    Process() = default;
    ~Process() { Stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Start(const std::vector<std::string>& argv, const std::string& output);
    void Stop();
    pid_t Pid() const { return fPid; }

private:
    pid_t fPid = -1;
};

// packages/storeserver on a free port, serving `folder`.
class StoreServer {
public:
    // Extra arguments (--rate N) are passed on; the log of this server's
    // requests goes to folder/../store.log (begun anew).
    bool Start(const std::string& folder, const std::vector<std::string>& extra = {});
    int Port() const { return fPort; }
    std::string Url() const { return "127.0.0.1:" + std::to_string(fPort); }
    const std::string& LogPath() const { return fLog; }
    // The raw requests of the log, in order.
    std::vector<std::string> Requests() const;
    void Stop() { fProcess.Stop(); }

private:
    Process fProcess;
    int fPort = 0;
    std::string fLog;
};

// tinyproxy on a free port, loopback only.
class Tinyproxy {
public:
    bool Start(const std::string& workFolder);
    int Port() const { return fPort; }

private:
    Process fProcess;
    int fPort = 0;
};

std::string sha256_of(const std::string& path);
std::string store_server_path();

}   // namespace peers
