/*
 * Copies driver files into the print add-on folder and brings the print server up, counting it as
 * running only once it has answered a request. start_spoolard asks serving() before it loads
 * anything, so a server already there is kept. After loading one it asks again every ten
 * milliseconds until there is an answer, the new thread is gone or the deadline passes.
 */
#include "SpoolardLaunch.h"

#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <ground/FindDirectory.h>
#include <ground/Kernel.h>
#include <ground/SystemTeams.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

const char* kSignature = "application/x-vnd.Yeb-PSRV";

bool serving()
{
    YMessenger server(kSignature);
    // A valid messenger is not enough: a server still starting counts as serving only when it
    // replies 'okok'.
    if (!server.IsValid())
        return false;
    YMessage reply;
    return server.SendMessage('pgcp', &reply) == Y_OK && reply.what == 'okok';
}

}   // namespace

status_t install_print_driver(const std::string& addOn, const std::string& name)
{
    std::string folder;
    status_t status = find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, true);
    if (status != Y_OK)
        return status;
    folder += "/Print";
    mkdir(folder.c_str(), 0755);
    const std::string target = folder + "/" + name;
    std::error_code error;
    // A fresh file each time: a running server may have the old one loaded.
    std::filesystem::remove(target, error);
    if (!std::filesystem::copy_file(addOn, target, error))
        return Y_ENTRY_NOT_FOUND;
    chmod(target.c_str(), 0755);
    YNode node(target.c_str());
    YNodeInfo info(&node);
    return info.SetType(Y_APP_MIME_TYPE);
}

status_t start_spoolard(const std::string& program, team_id* team)
{
    *team = -1;
    if (serving())
        return Y_OK;
    const char* argv[] = {program.c_str(), nullptr};
    // The loaded thread does not run before resume_thread; its id is also used as the team's id
    // below.
    thread_id thread = load_server_image(1, argv, "Spoolard");
    if (thread < 0)
        return thread;
    status_t status = resume_thread(thread);
    if (status != Y_OK)
        return status;
    const bigtime_t deadline = system_time() + 20000000;
    while (!serving()) {
        // Notices a server that ended during its start without waiting out the twenty seconds.
        thread_info info;
        if (get_thread_info(thread, &info) != Y_OK)
            return Y_ERROR;
        if (system_time() > deadline) {
            kill_team(thread);
            return Y_TIMED_OUT;
        }
        snooze(10000);
    }
    *team = thread;
    return Y_OK;
}
