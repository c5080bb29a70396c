/*
 * Runs a private nginx for a test. Start writes a complete configuration into the caller's folder,
 * launches the server on a free loopback port and returns true once that port accepts connections;
 * Stop ends it through the pid file in the same folder. fFolder doubles as the mark that there is
 * something to stop, so Stop does nothing while it is empty. Start sets it before launching, so
 * Stop also looks for a pid after a launch that failed.
 */
#include "Nginx.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <testing/TestRoot.h>

using namespace verdan_test;

bool Nginx::Start(const std::string& folder, const std::string& serverLines, std::string* error,
    const std::string& httpLines)
{
    if (access("/usr/sbin/nginx", X_OK) != 0) {
        *error = "/usr/sbin/nginx is missing: install the Debian package nginx";
        return false;
    }
    fFolder = folder;
    run_command("mkdir -p " + folder + "/www " + folder + "/tmp");
    const std::string& d = folder;
    // The free port is released before nginx binds it, so another test may
    // take it first: nginx then fails to bind and gets another port.
    std::string output;
    for (int attempt = 0; attempt < 5; attempt++) {
        fPort = free_loopback_port();
        std::ofstream(d + "/nginx.conf")
            << "user " << getpwuid(getuid())->pw_name << "; worker_processes 1; pid " << d << "/nginx.pid; error_log "
            << d << "/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log " << d << "/access.log;\n"
            << " client_body_temp_path " << d << "/tmp; proxy_temp_path " << d << "/tmp;\n"
            << " fastcgi_temp_path " << d << "/tmp; uwsgi_temp_path " << d << "/tmp; scgi_temp_path " << d << "/tmp;\n"
            << " types { text/html html; image/gif gif; image/jpeg jpg; text/plain txt; application/zip zip;"
               " video/quicktime mov; }\n"
            << httpLines << "\n"
            << " server { listen 127.0.0.1:" << fPort << "; root " << d << "/www;\n"
            << serverLines << "\n }\n}\n";
        int status = -1;
        output = run_command("/usr/sbin/nginx -c " + d + "/nginx.conf -p " + d + " 2>&1", &status);
        // nginx goes into the background by itself, so the command returns while the server keeps
        // running.
        if (status == 0)
            break;
        output += read_file(d + "/error.log");
        if (output.find("Address already in use") == std::string::npos) {
            *error = output;
            return false;
        }
        // Zero marks a failed attempt: after the loop it means that all five ports clashed, while
        // the break leaves the working port in place.
        fPort = 0;
    }
    if (fPort == 0) {
        *error = "nginx found no free port: " + output;
        return false;
    }
    if (!wait_until([&] { return loopback_accepts(fPort); }, 20000000)) {
        *error = "nginx does not answer on port " + std::to_string(fPort);
        return false;
    }
    return true;
}

void Nginx::Stop()
{
    if (fFolder.empty())
        return;
    std::string pid = read_file(fFolder + "/nginx.pid");
    // Only a positive pid may reach kill, because 0 would signal the test's own process group and
    // a negative number other groups.
    if (!pid.empty() && atoi(pid.c_str()) > 0)
        kill(atoi(pid.c_str()), SIGTERM);
    wait_until([&] { return !loopback_accepts(fPort); }, 10000000);
    fFolder.clear();
}
