#include "DisplayLaunch.h"

#include "DisplayLink.h"
#include "DisplayProtocol.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace yeb::display;

status_t start_display_server(const char* serverPath, DisplayBackend backend, team_id* team,
    const char* const* extraArguments)
{
    if (team != nullptr)
        *team = -1;
    if (serverPath == nullptr)
        return Y_BAD_VALUE;
    if (find_port(kDisplayPortName) >= 0)
        return Y_OK;
    if (backend == DisplayBackend::Automatic) {
        const char* display = getenv("DISPLAY");
        backend = display != nullptr && display[0] != '\0' ? DisplayBackend::X11 : DisplayBackend::Headless;
    }
    std::vector<const char*> argv = {serverPath, backend == DisplayBackend::X11 ? "--x11" : "--headless"};
    for (const char* const* arg = extraArguments; arg != nullptr && *arg != nullptr; arg++)
        argv.push_back(*arg);
    argv.push_back(nullptr);
    thread_id thread = load_image(static_cast<int32>(argv.size() - 1), argv.data(), nullptr);
    if (thread < 0)
        return thread;
    status_t status = resume_thread(thread);
    if (status != Y_OK)
        return status;
    bigtime_t deadline = system_time() + 5000000;
    while (find_port(kDisplayPortName) < 0) {
        thread_info info;
        if (get_thread_info(thread, &info) != Y_OK)
            return Y_LAUNCH_FAILED;   // it ended without serving
        if (system_time() > deadline) {
            kill_team(thread);
            return Y_TIMED_OUT;
        }
        snooze(5000);
    }
    if (team != nullptr)
        *team = thread;
    return Y_OK;
}

status_t stop_display_server(team_id team)
{
    YMessage request(kDsQuitServer);
    status_t status = Ask(&request, nullptr, 2000000);
    if (team >= 0) {
        status_t exitValue;
        wait_for_thread(team, &exitValue);
    }
    return status;
}
