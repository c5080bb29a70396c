#include "testing/TestRoot.h"

#include "ground/Kernel.h"
#include "RegistrarLaunch.h"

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
        Started last = fStarted.back();
        fStarted.pop_back();
        last.stop(last.team);
    }
    fDisplay = -1;
    fNetServer = -1;
    fRegistrar = -1;
}

status_t Services::StartXvfb(const std::string& size, std::string* display)
{
    const char* xvfb = "/usr/bin/Xvfb";
    struct stat st;
    if (stat(xvfb, &st) != 0) {
        ADD_FAILURE() << "Xvfb is missing: install the Debian package xvfb";
        return Y_ENTRY_NOT_FOUND;
    }
    std::string name;
    for (int number = 90; number < 400 && name.empty(); number++) {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0)
            name = ":" + std::to_string(number);
    }
    if (name.empty())
        return Y_BUSY;
    pid_t pid = fork();
    if (pid < 0)
        return Y_ERROR;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(xvfb, xvfb, name.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
    }
    Add(pid, [](team_id child) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    });
    std::string socket = "/tmp/.X11-unix/X" + name.substr(1);
    if (!wait_until([&] { return stat(socket.c_str(), &st) == 0; }, 20000000))
        return Y_TIMED_OUT;
    if (display != nullptr)
        *display = name;
    return Y_OK;
}

status_t Services::StartDisplay(const std::string& size, DisplayBackend backend,
    const std::vector<std::string>& extraArguments)
{
    std::vector<const char*> argv = {"--size", size.c_str()};
    for (const std::string& a : extraArguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    team_id team = -1;
    status_t status = start_display_server(bin_path("display_server").c_str(), backend, &team, argv.data());
    if (status != Y_OK)
        return status;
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
    team_id team = start_team(bin_path("net_server"), args);
    if (team < 0)
        return team;
    Add(team, [](team_id t) { stop_team(t); });
    bool up = wait_until(
        [team] {
            thread_id t = find_thread("socket server");
            thread_info info;
            return t >= 0 && get_thread_info(t, &info) == Y_OK && info.team == team;
        },
        30000000);
    if (!up)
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

}   // namespace verdan_test
