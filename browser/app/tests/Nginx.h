#pragma once
// nginx on a free loopback port for the browser's tests, serving a folder
// with a configuration the test extends (locations, auth_basic); stopped
// by its pid when the object goes.

#include <testing/Loopback.h>

#include <string>

class Nginx {
public:
    Nginx() = default;
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    ~Nginx() { Stop(); }

    // Serves `folder/www` from `folder` (logs and temporary files there);
    // `serverLines` go inside the server block, `httpLines` before it (a
    // log format). False (with the reason in *error) when nginx is missing
    // or does not start.
    bool Start(const std::string& folder, const std::string& serverLines, std::string* error,
        const std::string& httpLines = "");
    void Stop();
    int Port() const { return fPort; }
    std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(fPort) + path; }
    std::string Www() const { return fFolder + "/www"; }
    std::string AccessLog() const { return fFolder + "/access.log"; }

private:
    std::string fFolder;
    int fPort = 0;
};
