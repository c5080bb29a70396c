#include "SoundhubLaunch.h"

#include "RegistrarLaunch.h"
#include "YMessenger.h"

#include <ground/Kernel.h>
#include <ground/SystemTeams.h>

#include <string>

namespace {

// The DAC stream's control area, made by the server once it serves.
const char* kDACStreamArea = "DAC stream manager:stream";

}   // namespace

status_t start_soundhub(const char* soundhubProgram, team_id* team)
{
    *team = -1;
    if (find_area(kDACStreamArea) >= 0)
        return Y_OK;
    std::string path;
    status_t status = install_server(soundhubProgram, "Soundhub", &path);
    if (status != Y_OK)
        return status;
    const char* argv[] = {path.c_str(), nullptr};
    thread_id thread = load_server_image(1, argv, "Soundhub");
    if (thread < 0)
        return thread;
    status = resume_thread(thread);
    if (status != Y_OK)
        return status;
    // A server that quits says so at once; the deadline is only for one
    // that hangs, and is long enough for a start on a loaded machine.
    const bigtime_t deadline = system_time() + 30000000;
    while (find_area(kDACStreamArea) < 0) {
        thread_info info;
        if (get_thread_info(thread, &info) != Y_OK)
            return Y_LAUNCH_FAILED;   // it quit: no sound device
        if (system_time() > deadline) {
            kill_team(thread);
            return Y_TIMED_OUT;
        }
        snooze(5000);
    }
    *team = thread;
    return Y_OK;
}

void stop_soundhub(team_id team)
{
    if (team < 0)
        return;
    // A quit request lets the server save its settings and play out what
    // its streams hold; a server that does not end in time is killed.
    YMessenger server("application/x-vnd.Yeb-AUSV", team);
    if (server.IsValid() && server.SendMessage(uint32(0x5F515251)) == Y_OK) {   // '_QRQ'
        const bigtime_t deadline = system_time() + 8000000;
        team_info info;
        while (get_team_info(team, &info) == Y_OK && system_time() < deadline)
            snooze(10000);
    }
    kill_team(team);
    status_t exitValue;
    wait_for_thread(team, &exitValue);
}
