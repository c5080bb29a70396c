#pragma once
// YMServer made and run by a thread of its own (its looper is locked by
// its maker), on the given clock when there is one; quit and joined at the
// end.

#include "MailServer.h"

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
