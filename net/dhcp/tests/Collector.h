#pragma once
// A looper of the test that keeps every message it receives, to stand for
// Leasewell's looper (for the DHCP client) or for the DHCP program's window
// (for Leasewell).

#include "YLooper.h"
#include "YMessage.h"

#include <mutex>
#include <vector>

class Collector : public YLooper {
public:
    Collector() : YLooper("dhcp collector") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> g(fLock);
        fMessages.push_back(*message);
    }
    // A quit request (Leasewell tells its window so) is kept like any other
    // message; the test ends the collector itself.
    bool QuitRequested() override
    {
        std::lock_guard<std::mutex> g(fLock);
        fMessages.push_back(YMessage(Y_QUIT_REQUESTED));
        return false;
    }
    // The first message with `what` after `from` (its index), or -1.
    int Find(uint32 what, size_t from = 0)
    {
        std::lock_guard<std::mutex> g(fLock);
        for (size_t i = from; i < fMessages.size(); i++)
            if (fMessages[i].what == what)
                return (int)i;
        return -1;
    }
    // How many messages with `what` arrived.
    int Count(uint32 what)
    {
        std::lock_guard<std::mutex> g(fLock);
        int n = 0;
        for (const YMessage& m : fMessages)
            n += m.what == what;
        return n;
    }
    YMessage At(int i)
    {
        std::lock_guard<std::mutex> g(fLock);
        return fMessages[(size_t)i];
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> g(fLock);
        return fMessages.size();
    }

private:
    std::mutex fLock;
    std::vector<YMessage> fMessages;
};

// A collector that runs for the scope it is made in and quits at its end.
class RunningCollector {
public:
    RunningCollector() : fCollector(new Collector) { fCollector->Run(); }
    ~RunningCollector()
    {
        fCollector->Lock();
        fCollector->Quit();
    }
    RunningCollector(const RunningCollector&) = delete;
    RunningCollector& operator=(const RunningCollector&) = delete;
    Collector* get() const { return fCollector; }

private:
    Collector* fCollector;
};
