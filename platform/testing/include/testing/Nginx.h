#pragma once
// nginx on a free loopback port, a child process of the test in the
// foreground: its configuration, logs and temporary files in a folder of
// the test's own, serving that folder's www (or a folder given), with lines
// the test adds (locations, limit_rate, auth_basic, a log format). Stopped
// and reaped when the object goes.

#include "testing/Loopback.h"

#include <string>

#include <sys/types.h>

namespace verdan_test {

class Nginx {
public:
    Nginx() = default;
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    ~Nginx() { Stop(); }

    // Serves `root` (`folder`/www when empty) from `folder`; `serverLines`
    // go inside the server block, `httpLines` before it. False (with the
    // reason in *error) when nginx is missing or does not start.
    bool Start(const std::string& folder, const std::string& serverLines, std::string* error,
        const std::string& httpLines = "", const std::string& root = "");
    void Stop();
    int Port() const { return fPort; }
    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(fPort) + path; }
    // The folder served.
    std::string Www() const { return fRoot; }
    std::string AccessLog() const { return fFolder + "/access.log"; }

private:
    std::string fFolder;
    std::string fRoot;
    int fPort = 0;
    pid_t fPid = -1;
};

}   // namespace verdan_test
