#include "DisplayLink.h"

#include "DisplayProtocol.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <mutex>

namespace yeb::display {

YMessenger ServerMessenger()
{
    static std::mutex lock;
    static YMessenger cached;
    std::lock_guard<std::mutex> guard(lock);
    if (cached.IsValid())
        return cached;
    port_id port = find_port(kDisplayPortName);
    port_info info;
    if (port < 0 || get_port_info(port, &info) != Y_OK) {
        cached = YMessenger();
        return cached;
    }
    cached = YMessenger(info.team, port, Y_PREFERRED_TOKEN);
    return cached;
}

status_t Ask(YMessage* request, YMessage* reply, bigtime_t timeout)
{
    YMessenger server = ServerMessenger();
    if (!server.IsValid())
        return Y_NO_INIT;
    YMessage answer;
    status_t status = server.SendMessage(request, &answer, timeout, timeout);
    if (status != Y_OK)
        return status;
    int32 result = Y_ERROR;
    if (answer.what != kDsReply || answer.FindInt32("status", &result) != Y_OK)
        return Y_ERROR;
    if (reply != nullptr)
        *reply = answer;
    return result;
}

status_t Tell(YMessage* request)
{
    YMessenger server = ServerMessenger();
    if (!server.IsValid())
        return Y_NO_INIT;
    return server.SendMessage(request, static_cast<YHandler*>(nullptr), 1000000);
}

}   // namespace yeb::display
