#pragma once
// A handler on its own looper that records the messages reaching a node:
// their codes and the data bytes they carry.

#include "RNode.h"
#include "TermData.h"
#include "YLooper.h"
#include "YMessage.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace termtest {

struct Received {
    uint32 what;
    std::string bytes;
    YMessage copy;
};

class NodeRecorder : public YHandler {
public:
    // Binds `node` to the recorder on a looper of its own.
    explicit NodeRecorder(RNode node)
        : fNode(node)
    {
        fLooper = new YLooper("recorder", Y_NORMAL_PRIORITY, 100);
        fLooper->AddHandler(this);
        fLooper->Run();
        fNode.Bind(this, fLooper, "recorder");
    }
    ~NodeRecorder() override
    {
        fNode.Close();
        if (fLooper->Lock()) {
            fLooper->RemoveHandler(this);
            fLooper->Quit();
        }
    }
    void MessageReceived(YMessage* message) override
    {
        Received received{message->what, "", *message};
        find_term_data(message, &received.bytes);
        std::lock_guard<std::mutex> locked(fLock);
        fReceived.push_back(received);
        fArrived.notify_all();
    }
    // Waits (up to 5 s) for `count` messages; returns what arrived.
    std::vector<Received> WaitFor(size_t count, int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> locked(fLock);
        fArrived.wait_for(locked, std::chrono::milliseconds(milliseconds),
            [&] { return fReceived.size() >= count; });
        return fReceived;
    }
    std::vector<Received> Now()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fReceived;
    }

    RNode fNode;
    YLooper* fLooper;
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<Received> fReceived;
};

}   // namespace termtest
