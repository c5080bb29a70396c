/*
 * Finds the registrar's port by name, remembers it, and sends requests to it. ask looks the
 * registrar up anew for each request, so one that was restarted is found again.
 */
#include "RegistrarLink.h"

#include "RegistrarDefs.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <mutex>

namespace registrar_link {

namespace {

std::mutex sLock;
YMessenger sRegistrar;   // guarded by sLock

}   // namespace

YMessenger registrar()
{
    std::lock_guard lock(sLock);
    if (sRegistrar.Port() >= 0) {
        port_info info;
        // A port id alone is not enough: the port must still belong to the remembered team.
        if (get_port_info(sRegistrar.Port(), &info) == Y_OK && info.team == sRegistrar.Team())
            return sRegistrar;
        sRegistrar = YMessenger();
    }
    port_id port = find_port(ROSTER_PORT_NAME);
    if (port < 0)
        return YMessenger();
    port_info info;
    if (get_port_info(port, &info) != Y_OK)
        return YMessenger();
    sRegistrar = YMessenger(info.team, port, Y_PREFERRED_TOKEN);
    return sRegistrar;
}

bool registrar_running()
{
    return registrar().Port() >= 0;
}

status_t ask(YMessage* request, YMessage* reply, bigtime_t replyTimeout)
{
    YMessenger target = registrar();
    if (target.Port() < 0)
        return Y_NO_INIT;
    // The time-out limits only the wait for the answer; delivery waits as long as the port is
    // full. sLock is not held here.
    return target.SendMessage(request, reply, Y_INFINITE_TIMEOUT, replyTimeout);
}

status_t answer_error(const YMessage& reply, status_t fallback)
{
    int32 error;
    if (reply.FindInt32("error", &error) != Y_OK)
        return fallback;
    // An "error" field of Y_OK is returned as it is; the fallback serves only a reply without the
    // field.
    return error;
}

}   // namespace registrar_link
