#pragma once
// YMServer made and run by a thread of its own (its looper is locked by
// its maker), on the given clock when there is one; quit and joined at the
// end. And asking it.

#include "MailServer.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "post/MailDefs.h"

#include <ctime>
#include <functional>
#include <future>
#include <thread>

class RunningServer {
public:
    explicit RunningServer(std::function<time_t()> clock = nullptr)
    {
        std::promise<YMServer*> made;
        fLoop = std::thread([&made, &clock] {
            YMServer* server = new YMServer;
            if (clock)
                server->SetClock(std::move(clock));
            made.set_value(server);
            server->Run();
            delete server;
        });
        fServer = made.get_future().get();
    }
    ~RunningServer()
    {
        fServer->Quit();
        fLoop.join();
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;
    YMServer* Get() const { return fServer; }

private:
    YMServer* fServer = nullptr;
    std::thread fLoop;
};

// A request that waits for its answer, so what it did is done; the answer's
// result, or -1 when it did not come.
inline int32 ask(const YMessenger& server, YMessage* request, YMessage* reply)
{
    if (server.SendMessage(request, reply) != Y_OK)
        return -1;
    int32 result = -1;
    reply->FindInt32(Y_MAIL_FIELD_RESULT, &result);
    return result;
}
