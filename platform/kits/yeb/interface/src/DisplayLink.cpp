/*
 * Finds the display server's port by name, keeps a messenger to it and sends requests through that
 * messenger. Ask waits for an answer and returns the status inside it, while Tell does not take
 * one. The shared lookup is guarded by a mutex, which is released before a message is sent.
 */
#include "DisplayLink.h"

#include "DisplayProtocol.h"
#include "YMessage.h"

#include <ground/Kernel.h>

#include <mutex>

namespace yeb::display {

namespace {

// Without a server every call would look for its port again, a walk over
// the whole port table: its absence is believed for a fifth of a second.
constexpr bigtime_t kAbsenceKept = 200000;

struct ServerLookup {
    std::mutex lock;
    YMessenger server;
    bigtime_t missedAt = -1;
};

ServerLookup& lookup()
{
    static ServerLookup kept;
    return kept;
}

}   // namespace

YMessenger ServerMessenger()
{
    ServerLookup& kept = lookup();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.server.IsValid())
        return kept.server;
    const bigtime_t now = system_time();
    // A missedAt of -1 means no miss is remembered. After a miss at 1000000, calls before 1200000
    // get an invalid messenger without a search.
    if (kept.missedAt >= 0 && now - kept.missedAt < kAbsenceKept)
        return YMessenger();
    port_id port = find_port(kDisplayPortName);
    port_info info;
    if (port < 0 || get_port_info(port, &info) != Y_OK) {
        kept.server = YMessenger();
        kept.missedAt = now;
        return kept.server;
    }
    kept.missedAt = -1;
    kept.server = YMessenger(info.team, port, Y_PREFERRED_TOKEN);
    return kept.server;
}

// Lets the next ServerMessenger call search at once instead of waiting out the interval.
void ForgetServerAbsence()
{
    ServerLookup& kept = lookup();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.missedAt = -1;
}

status_t Ask(YMessage* request, YMessage* reply, bigtime_t timeout)
{
    YMessenger server = ServerMessenger();
    if (!server.IsValid())
        return Y_NO_INIT;
    YMessage answer;
    // The timeout is given twice, for delivery and for the answer, so a call can last about twice
    // as long.
    status_t status = server.SendMessage(request, &answer, timeout, timeout);
    if (status != Y_OK)
        return status;
    int32 result = Y_ERROR;
    if (answer.what != kDsReply || answer.FindInt32("status", &result) != Y_OK)
        return Y_ERROR;
    // The answer is copied even when its status is an error, so a caller can read further details.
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
