/*
 * Gives tests live servers to talk to: one kind runs on a thread of the test process, the others
 * as child processes. ScriptedServer takes its connections one at a time in Run, sharing the
 * recorded requests under fLock and the stop and hold flags as atomics. StoreServer and Tinyproxy
 * each own a Process, and their Start succeeds only once the child has reported its port or
 * accepts connections. Ports are chosen at run time, so Port() is useful only after a successful
 * start. Children end through Process::Stop, at the latest from the Process destructor.
 */
#include "Peers.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <testing/Loopback.h>

extern char** environ;

namespace peers {

namespace {

// Polls every 10 ms, so 60 seconds means 6000 tries, and checks once more after the last sleep so
// a late success still counts.
bool wait_for(const std::function<bool()>& condition, int seconds)
{
    for (int i = 0; i < seconds * 100; i++) {
        if (condition())
            return true;
        usleep(10000);
    }
    return condition();
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}   // namespace

// Only tests execute permission; reporting the absence is left to the caller, as Tinyproxy::Start
// does.
bool have_program(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// #pragma mark - ScriptedServer

ScriptedServer::ScriptedServer(std::vector<std::string> replies)
    : ScriptedServer([replies](int index, const std::string&) {
        // An index past the list gives an empty reply, so the client just sees the connection
        // close.
        return index < (int)replies.size() ? replies[(size_t)index] : std::string();
    })
{
}

ScriptedServer::ScriptedServer(Handler handler)
    : fHandler(std::move(handler))
{
    fListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel picks a free one and getsockname below
    // reads it back.
    bind(fListener, (sockaddr*)&a, sizeof a);
    listen(fListener, 16);
    socklen_t size = sizeof a;
    getsockname(fListener, (sockaddr*)&a, &size);
    fPort = ntohs(a.sin_port);
    // Started last, because Run uses the listener at once; clients that connect earlier wait in
    // the listen backlog.
    fThread = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer()
{
    fStop = true;
    // Releases a connection that Run is holding; otherwise the join could wait on a test that left
    // Hold set.
    fHold = false;
    shutdown(fListener, SHUT_RDWR);
    fThread.join();
    // Closed only after the join, so Run never polls a descriptor number that has been reused.
    close(fListener);
}

std::vector<std::string> ScriptedServer::Requests()
{
    std::lock_guard<std::mutex> g(fLock);
    return fRequests;
}

void ScriptedServer::Run()
{
    for (int index = 0; !fStop; index++) {
        pollfd p {fListener, POLLIN, 0};
        // The 100 ms limit lets the loop look at fStop again even when nobody connects.
        if (poll(&p, 1, 100) <= 0)
            continue;
        int fd = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::string request;
        char buffer[65536];
        size_t headerEnd = std::string::npos;
        size_t wanted = 0;
        for (;;) {
            pollfd q {fd, POLLIN, 0};
            // A client silent for 10 seconds ends the reading; what has arrived is still recorded
            // and answered.
            if (poll(&q, 1, 10000) <= 0)
                break;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, (size_t)n);
            if (headerEnd == std::string::npos) {
                headerEnd = request.find("\r\n\r\n");
                if (headerEnd == std::string::npos)
                    continue;
                headerEnd += 4;
                size_t at = request.find("Content-Length: ");
                // The position check ignores the same text inside a body. The digits start 16
                // characters on: "Content-Length: 5" makes wanted 7.
                if (at != std::string::npos && at < headerEnd)
                    wanted = (size_t)atol(request.c_str() + at + 16) + 2;   // the body and its CR LF
            }
            if (request.size() >= headerEnd + wanted)
                break;
        }
        {
            // Recorded before the hold and the reply, so a test can wait for Requests() to fill
            // while the client is still blocked.
            std::lock_guard<std::mutex> g(fLock);
            fRequests.push_back(request);
        }
        while (fHold && !fStop)
            usleep(10000);
        std::string reply = fHandler(index, request);
        size_t sent = 0;
        while (sent < reply.size()) {
            // MSG_NOSIGNAL turns a client that has gone away into an error return instead of a
            // SIGPIPE that would end the test process.
            ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t)n;
        }
        // Ends only the sending side: the client sees the end of the reply while this side can
        // still read.
        shutdown(fd, SHUT_WR);
        // Drain until the client closes, so no reset cuts the reply.
        pollfd q {fd, POLLIN, 0};
        while (poll(&q, 1, 2000) > 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
    }
}

// #pragma mark - Process

bool Process::Start(const std::vector<std::string>& argv, const std::string& output)
{
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so the first argument must be a full path; StoreServer
    // goes through /usr/bin/env to find python3.
    int r = posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        fPid = -1;
    return r == 0;
}

void Process::Stop()
{
    // Also keeps -1 away from kill, where it would signal every process the user may signal.
    if (fPid <= 0)
        return;
    kill(fPid, SIGTERM);
    int status;
    // Allows 5 seconds (500 waits of 10 ms) for a clean exit; waitpid also reaps the child, so no
    // zombie remains.
    for (int i = 0; i < 500; i++) {
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            return;
        }
        usleep(10000);
    }
    // SIGKILL cannot be caught, so the wait that follows may block without a limit.
    kill(fPid, SIGKILL);
    waitpid(fPid, &status, 0);
    fPid = -1;
}

// #pragma mark - StoreServer

std::string store_server_path()
{
    return std::string(VERDAN_SOURCE_DIR) + "/packages/storeserver/storeserver";
}

bool StoreServer::Start(const std::string& folder, const std::vector<std::string>& extra)
{
    std::string portFile = folder + "/../store.port";
    // A port file left by an earlier run would end the wait below at once and give a stale port.
    unlink(portFile.c_str());
    fLog = folder + "/../store.log";
    // The requests of this server only, not of one an earlier test started
    // on the same folder.
    unlink(fLog.c_str());
    std::vector<std::string> argv = {"/usr/bin/env", "python3", store_server_path(), "--port", "0", "--files",
        folder, "--log", fLog, "--port-file", portFile};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!fProcess.Start(argv, folder + "/../store.out"))
        return false;
    if (!wait_for([&] { return access(portFile.c_str(), R_OK) == 0; }, 60))
        return false;
    // Text that is not a number reads as 0 and makes the start fail.
    fPort = atoi(read_all(portFile).c_str());
    return fPort > 0;
}

std::vector<std::string> StoreServer::Requests() const
{
    std::string log = read_all(fLog);
    std::vector<std::string> requests;
    size_t at = 0;
    // Each record is "=== ", a length, the rest of that line, then that many bytes and one
    // separator. For "=== 5\nhello\n" the line ends at 5, the request is the 5 bytes from 6, and
    // the next record starts at 12.
    while (log.compare(at, 4, "=== ") == 0) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            break;
        size_t length = (size_t)atol(log.c_str() + at + 4);
        // A record whose bytes are not all in the log yet is left out, and the reading stops
        // there.
        if (end + 1 + length > log.size())
            break;
        requests.push_back(log.substr(end + 1, length));
        at = end + 1 + length + 1;
    }
    return requests;
}

// #pragma mark - Tinyproxy

bool Tinyproxy::Start(const std::string& workFolder)
{
    if (!have_program("/usr/bin/tinyproxy")) {
        ADD_FAILURE() << "tinyproxy is missing: install the Debian package tinyproxy";
        return false;
    }
    mkdir(workFolder.c_str(), 0700);
    for (int attempt = 0; attempt < 5; attempt++) {
        // Another process may take the port before tinyproxy binds it, so every attempt picks a
        // new one and rewrites the configuration.
        fPort = verdan_test::free_loopback_port();
        std::ofstream conf(workFolder + "/tinyproxy.conf");
        conf << "Port " << fPort << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
             << "Allow 127.0.0.1\nLogLevel Info\nLogFile \"" << workFolder << "/tinyproxy.log\"\n"
             << "DisableViaHeader Yes\n";
        conf.close();
        // With -d tinyproxy stays in the foreground, so the pid held by fProcess is the proxy
        // itself and Stop reaches it.
        if (!fProcess.Start({"/usr/bin/tinyproxy", "-d", "-c", workFolder + "/tinyproxy.conf"},
                workFolder + "/tinyproxy.out"))
            return false;
        if (wait_for([&] { return verdan_test::loopback_accepts(fPort); }, 20))
            return true;
        // The next Start overwrites the pid, so this child has to be ended first.
        fProcess.Stop();
    }
    return false;
}

// Takes the text before the first space of the sha256sum output; the result is empty when the file
// cannot be read, since the error text is discarded.
std::string sha256_of(const std::string& path)
{
    std::string command = "sha256sum '" + path + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return "";
    char line[256] = "";
    if (!fgets(line, sizeof line, p))
        line[0] = '\0';
    pclose(p);
    std::string s(line);
    return s.substr(0, s.find(' '));
}

}   // namespace peers
