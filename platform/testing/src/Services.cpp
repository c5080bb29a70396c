#include "testing/TestRoot.h"

#include "ground/Kernel.h"
#include "RegistrarLaunch.h"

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
