#pragma once
// Shared by the application kit's tests: a fresh system root per test
// process, the peer program, and a looper that collects what it receives.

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

namespace app_test {

class FreshRoot : public ::testing::Environment {
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/verdan-yeb-XXXXXX";
        char* dir = mkdtemp(tmpl);
        ASSERT_NE(dir, nullptr);
        fRoot = dir;
        setenv("VERDAN_ROOT", dir, 1);
        setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    std::string fRoot;
};

inline const ::testing::Environment* const kFreshRoot
    = ::testing::AddGlobalTestEnvironment(new FreshRoot);

inline std::string peer_path()
{
    return VERDAN_BINARY_DIR "/tests/yeb_test_peer";
}

// Starts the peer with arguments as a new team (resumed); its team id.
inline team_id start_peer(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {peer_path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    thread_id team = load_image((int32)all.size(), argv.data(), nullptr);
    if (team >= 0)
        resume_thread(team);
    return team;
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
