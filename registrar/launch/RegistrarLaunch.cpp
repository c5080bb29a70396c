/*
 * Runs a server program from a fixed place and ties its life to a team id. start_registrar links
 * the program into the servers folder through install_server, loads it from that link, then polls
 * for the roster port and after it for the renamed thread. The id it hands out is the one
 * stop_registrar takes, and -1 there means there is nothing to stop.
 */
#include "RegistrarLaunch.h"

#include "RegistrarDefs.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>
#include <ground/Power.h>
#include <ground/SystemTeams.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

status_t install_server(const char* program, const char* name, std::string* installed)
{
    std::string folder;
    status_t status = find_directory(Y_SYSTEM_SERVERS_DIRECTORY, &folder, true);
    if (status != Y_OK)
        return status;
    char real[PATH_MAX];
    if (realpath(program, real) == nullptr)
        return status_from_errno(errno);
    std::string path = folder + "/" + name;
    char current[PATH_MAX];
    // readlink adds no terminating zero, so the text is cut by length. A missing path or a plain
    // file gives -1 and is replaced just like a link to another program.
    ssize_t length = readlink(path.c_str(), current, sizeof(current) - 1);
    if (length < 0 || std::string(current, length) != real) {
        unlink(path.c_str());
        if (symlink(real, path.c_str()) != 0)
            return status_from_errno(errno);
    }
    *installed = path;
    return Y_OK;
}

status_t start_registrar(const char* registrarProgram, team_id* team)
{
    *team = -1;
    if (find_port(ROSTER_PORT_NAME) >= 0)
        return Y_OK;
    // The team that starts the servers boots the machine, unless one booted
    // it already: a shutdown leaves it to power off or boot again.
    if (boot_team() < 0)
        set_boot_team(current_team());
    std::string path;
    status_t status = install_server(registrarProgram, "registrar", &path);
    if (status != Y_OK)
        return status;
    const char* argv[] = {path.c_str(), nullptr};
    // The image is loaded suspended and runs only after resume_thread. The id of its main thread
    // also serves as the team id below.
    thread_id thread = load_server_image(1, argv, "registrar");
    if (thread < 0)
        return thread;
    status = resume_thread(thread);
    if (status != Y_OK)
        return status;
    bigtime_t deadline = system_time() + 10000000;
    while (find_port(ROSTER_PORT_NAME) < 0) {
        thread_info info;
        // A registrar that dies before it makes its port ends the wait here instead of using up
        // the ten seconds.
        if (get_thread_info(thread, &info) != Y_OK)
            return Y_LAUNCH_FAILED;
        if (system_time() > deadline) {
            kill_team(thread);
            return Y_TIMED_OUT;
        }
        snooze(5000);
    }
    // The port exists from the constructor on; the roster serves once the
    // registrar has entered itself.
    while (system_time() < deadline) {
        // The cookie starts again at 0 on each pass, so every poll looks through all threads of
        // the team.
        int32 cookie = 0;
        thread_info info;
        bool renamed = false;
        while (get_next_thread_info(thread, &cookie, &info) == Y_OK)
            if (std::string(info.name) == ROSTER_THREAD_NAME)
                renamed = true;
        if (renamed)
            break;
        snooze(5000);
    }
    *team = thread;
    return Y_OK;
}

void stop_registrar(team_id team)
{
    if (team < 0)
        return;
    kill_team(team);
    status_t exitValue;
    // Waiting after the kill means the team has ended by the time the caller goes on.
    wait_for_thread(team, &exitValue);
}
