#pragma once
// Shared by the application kit's tests (the fresh system root comes from
// the test-support library): the peer program, and a looper that collects what it receives.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"
#include <testing/TestRoot.h>

namespace app_test {

inline std::string peer_path()
{
    return VERDAN_BINARY_DIR "/tests/yeb_test_peer";
}

// Starts the peer with arguments as a new team (resumed); its team id.
inline team_id start_peer(const std::vector<std::string>& args)
{
    return verdan_test::start_team(peer_path(), std::vector<std::string>(args));
}

// Keeps copies of the messages it receives; tests wait for them.
class Collector : public YHandler {
public:
    Collector() : YHandler("collector") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard lock(fLock);
        fMessages.push_back(*message);
        fArrived.notify_all();
    }
    // Waits until `count` messages are in, up to 10 s.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(fLock);
        return fArrived.wait_for(lock, std::chrono::seconds(10),
            [&] { return fMessages.size() >= count; });
    }
    YMessage At(size_t index)
    {
        std::lock_guard lock(fLock);
        return index < fMessages.size() ? fMessages[index] : YMessage();
    }
    size_t Count()
    {
        std::lock_guard lock(fLock);
        return fMessages.size();
    }

private:
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<YMessage> fMessages;
};

// A running looper that owns a Collector as its preferred handler.
struct CollectingLooper {
    YLooper* looper;
    Collector* collector;
    explicit CollectingLooper(const char* name = "collecting looper")
    {
        looper = new YLooper(name);
        collector = new Collector;
        looper->AddHandler(collector);
        looper->SetPreferredHandler(collector);
        looper->Run();
    }
    ~CollectingLooper()
    {
        thread_id thread = looper->Thread();
        looper->Lock();
        looper->RemoveHandler(collector);
        delete collector;
        looper->Quit();
        (void)thread;
    }
    YMessenger Messenger() const { return YMessenger(collector); }
};

}   // namespace app_test
