/*
 * Runs a private nginx on a loopback port for a test, with its configuration, logs and pid file in
 * a folder the caller names. Start writes the configuration, spawns the server and returns once it
 * answers, trying further ports when one is already taken. Stop ends the process and reaps it, and
 * Start calls it first, so one object holds at most one server.
 */
#include "testing/Nginx.h"

#include "testing/Loopback.h"
#include "testing/TestRoot.h"

#include <csignal>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace verdan_test {

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// nginx in the foreground, its output appended to `output`; -1 when it
// could not be started.
pid_t spawn_nginx(const std::string& folder, const std::string& output)
{
    std::string conf = folder + "/nginx.conf";
    char* argv[] = {const_cast<char*>(kNginx), const_cast<char*>("-p"), const_cast<char*>(folder.c_str()),
        const_cast<char*>("-c"), const_cast<char*>(conf.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added, so descriptor 1 must be open on the output file
    // before 2 is made a copy of it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, so anything but 0 is turned into the -1
    // that Start checks for.
    if (posix_spawn(&pid, kNginx, &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}   // namespace

// The caller's lines go into the configuration as they are: httpLines inside the http block,
// serverLines inside the server block. An empty root means the folder www below `folder`. On
// failure the reason is left in *error, which must not be null.
bool Nginx::Start(const std::string& folder, const std::string& serverLines, std::string* error,
    const std::string& httpLines, const std::string& root)
{
    if (access(kNginx, X_OK) != 0) {
        *error = std::string(kNginx) + " is missing: install the Debian package nginx-light";
        return false;
    }
    Stop();
    fFolder = folder;
    fRoot = root.empty() ? folder + "/www" : root;
    run_command("mkdir -p '" + folder + "/tmp' '" + fRoot + "'");
    const std::string& d = folder;
    // The free port is released before nginx binds it, so another test may
    // take it first: nginx then fails to bind and gets another port.
    std::string output;
    for (int attempt = 0; attempt < 5; attempt++) {
        fPort = free_loopback_port();
        std::ofstream(d + "/nginx.conf")
            << "daemon off; master_process off; worker_processes 1; pid " << d << "/nginx.pid;\n"
            << "error_log " << d << "/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log " << d << "/access.log;\n"
            << " client_body_temp_path " << d << "/tmp; proxy_temp_path " << d << "/tmp;\n"
            << " fastcgi_temp_path " << d << "/tmp; uwsgi_temp_path " << d << "/tmp; scgi_temp_path " << d << "/tmp;\n"
            << " types { text/html html; image/gif gif; image/jpeg jpg; text/plain txt; application/zip zip;"
               " video/quicktime mov; application/octet-stream pkg; }\n"
            << " sendfile on;\n"
            << httpLines << "\n"
            << " server { listen 127.0.0.1:" << fPort << "; root " << fRoot << ";\n"
            << serverLines << "\n }\n}\n";
        unlink((d + "/error.log").c_str());
        // The wait below reads this file as a sign of readiness, so one left by an earlier run has
        // to go first.
        unlink((d + "/nginx.pid").c_str());
        fPid = spawn_nginx(d, d + "/nginx.out");
        // Another port would not help when the program cannot be started at all, so there is no
        // further attempt.
        if (fPid < 0) {
            *error = "cannot start " + std::string(kNginx);
            return false;
        }
        int status = 0;
        bool exited = false;
        // The wait also ends early when nginx exits, which is why `exited` is checked beside its
        // result. An accepting port alone proves little, as another process may hold it. The pid
        // file must name the spawned process too, which works because nginx runs with no daemon
        // and no master process.
        if (wait_until([&] {
                if (waitpid(fPid, &status, WNOHANG) == fPid) {
                    exited = true;
                    return true;
                }
                // nginx writes its pid once it holds the port (while
                // another process holds it, it tries again for a while).
                return atoi(read_file(d + "/nginx.pid").c_str()) == fPid && loopback_accepts(fPort);
            }, 20000000)
            && !exited)
            return true;
        if (!exited) {
            Stop();
            *error = "nginx does not answer on port " + std::to_string(fPort);
            return false;
        }
        // waitpid has reaped this process, so its pid must be forgotten before a later Stop could
        // signal it.
        fPid = -1;
        output = read_file(d + "/nginx.out") + read_file(d + "/error.log");
        // Only a clash over the port is worth another round; a faulty configuration, say, would
        // fail the same way each time.
        if (output.find("Address already in use") == std::string::npos) {
            *error = "nginx ended: " + output;
            return false;
        }
    }
    fPort = 0;
    *error = "nginx found no free port: " + output;
    return false;
}

// Does nothing when no server is held. SIGTERM comes first; a server that outlasts the wait is
// killed, and only then is a blocking waitpid needed, since the polling one reaps a server that
// ended in time.
void Nginx::Stop()
{
    if (fPid <= 0)
        return;
    kill(fPid, SIGTERM);
    int status;
    if (!wait_until([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, 10000000)) {
        kill(fPid, SIGKILL);
        waitpid(fPid, &status, 0);
    }
    fPid = -1;
}

}   // namespace verdan_test
