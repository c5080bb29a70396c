/*
 * Starts the servers a test needs and sees that they are stopped again. Each Start method launches
 * one program and, through Add, records its team with a function that ends it; StopAll, which the
 * destructor also calls, works through these records from the newest to the oldest. A server that
 * relies on an earlier one, such as a display server on Xvfb, is therefore stopped before it. The
 * team fields go back to -1 once everything is stopped.
 */
#include "testing/TestRoot.h"

#include "ground/Kernel.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include "RegistrarLaunch.h"
#include "SpoolardLaunch.h"
#include "SoundhubLaunch.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verdan_test {

Services::Services() = default;

Services::~Services()
{
    StopAll();
}

void Services::Add(team_id team, std::function<void(team_id)> stop)
{
    fStarted.push_back({team, std::move(stop)});
}

void Services::StopAll()
{
    while (!fStarted.empty()) {
        // The record is copied and removed before its function runs, so a nested call of StopAll
        // would not stop the same team twice.
        Started last = fStarted.back();
        fStarted.pop_back();
        last.stop(last.team);
    }
    fDisplay = -1;
    fNetServer = -1;
    fRegistrar = -1;
    fSpoolard = -1;
    fSoundhub = -1;
}

// Gives back the display name in *display, which may be null when the caller has no use for it.
status_t Services::StartXvfb(const std::string& size, std::string* display)
{
    const char* xvfb = "/usr/bin/Xvfb";
    struct stat st;
    if (stat(xvfb, &st) != 0) {
        ADD_FAILURE() << "Xvfb is missing: install the Debian package xvfb";
        return Y_ENTRY_NOT_FOUND;
    }
    // Xvfb picks a free display itself and writes its number to the pipe,
    // so tests that start X servers at once never share one.
    int fds[2];
    if (pipe(fds) != 0)
        return Y_ERROR;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return Y_ERROR;
    }
    if (pid == 0) {
        // The child keeps only the write end, which stays open across execl and is named to Xvfb
        // by its number.
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
            (char*)nullptr);
        _exit(127);
    }
    // With the parent's copy of the write end closed, read reports the end of the pipe if Xvfb
    // exits early.
    close(fds[1]);
    // Recorded before the number is read, so that Xvfb is stopped later even if this method fails
    // from here on.
    Add(pid, [](team_id child) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    });
    // The number arrives as a line once the server accepts connections.
    std::string number;
    bigtime_t deadline = system_time() + 20000000;
    char c;
    while (system_time() < deadline) {
        ssize_t got = read(fds[0], &c, 1);
        // The number may have several digits and is gathered byte by byte up to the newline: "12"
        // becomes the display ":12".
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return Y_TIMED_OUT;
    if (display != nullptr)
        *display = ":" + number;
    return Y_OK;
}

status_t Services::StartDisplay(const std::string& size, DisplayBackend backend,
    const std::vector<std::string>& extraArguments)
{
    // The array holds pointers into `size` and `extraArguments`, which outlive the call, and must
    // end with a null pointer. "800x600" has one x and goes with --size, "800x600x16" has two and
    // goes with --screen; an empty size passes neither option.
    std::vector<const char*> argv;
    // "WxH" keeps the default depth; "WxHxBITS" names the whole mode.
    if (!size.empty())
        argv = {std::count(size.begin(), size.end(), 'x') == 2 ? "--screen" : "--size", size.c_str()};
    for (const std::string& a : extraArguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    team_id team = -1;
    status_t status = start_display_server(bin_path("display_server").c_str(), backend, &team, argv.data());
    if (status != Y_OK)
        return status;
    // If the status is Y_OK but the team is still -1, nothing is recorded and StopAll has nothing
    // to end for this call.
    if (team >= 0) {
        fDisplay = team;
        Add(team, [](team_id t) { stop_display_server(t); });
    }
    return Y_OK;
}

status_t Services::StartNetServer(const std::string& netns)
{
    std::vector<std::string> args;
    if (!netns.empty())
        args = {"--netns", netns};
    // The start-up script that Network and Leasewell run to restart it: the
    // same server in the same namespace.
    std::string boot = system_path("/boot/verdan/system/boot");
    std::filesystem::create_directories(boot);
    if (FILE* script = fopen((boot + "/Rizazudur").c_str(), "w")) {
        // For the namespace ns1 the command gets " --netns ns1" after the program's path; without
        // a namespace both parts are empty. The closing & lets the script return while the server
        // runs on.
        fprintf(script, "#!/bin/sh\n'%s'%s%s </dev/null >/dev/null 2>>'%s/net_server.log' &\n",
            bin_path("net_server").c_str(), netns.empty() ? "" : " --netns ", netns.c_str(), root_path().c_str());
        fclose(script);
        chmod((boot + "/Rizazudur").c_str(), 0755);
    }
    team_id team = start_team(bin_path("net_server"), args);
    if (team < 0)
        return team;
    // Recorded before the wait, so that a server that never gets ready is still stopped.
    // fNetServer is set only after its "socket server" thread has been seen.
    Add(team, [](team_id t) { stop_team(t); });
    if (!wait_for_team_thread(team, "socket server", 30000000))
        return Y_TIMED_OUT;
    fNetServer = team;
    return Y_OK;
}

status_t Services::StartRegistrar()
{
    team_id team = -1;
    status_t status = start_registrar(bin_path("registrar").c_str(), &team);
    if (status != Y_OK)
        return status;
    if (team >= 0) {
        fRegistrar = team;
        Add(team, [](team_id t) { stop_registrar(t); });
    }
    return Y_OK;
}

status_t Services::StartSpoolard()
{
    // Drivers are installed before the server starts, and one whose add-on file does not exist is
    // passed over without an error.
    for (const char* driver : {"Tonerly", "Inkara", "print_test_driver"}) {
        struct stat st;
        if (stat(add_on_path(driver).c_str(), &st) == 0)
            install_print_driver(add_on_path(driver), driver);
    }
    team_id team = -1;
    status_t status = start_spoolard(bin_path("Spoolard"), &team);
    if (status != Y_OK)
        return status;
    if (team >= 0) {
        fSpoolard = team;
        Add(team, [](team_id t) { stop_team(t); });
    }
    return Y_OK;
}

// Follows the same steps as StartRegistrar: a failed start returns its status and leaves fSoundhub
// and the list of started teams alone.
status_t Services::StartSoundhub()
{
    team_id team = -1;
    status_t status = start_soundhub(bin_path("Soundhub").c_str(), &team);
    if (status != Y_OK)
        return status;
    if (team >= 0) {
        fSoundhub = team;
        Add(team, [](team_id t) { stop_soundhub(t); });
    }
    return Y_OK;
}

}   // namespace verdan_test
