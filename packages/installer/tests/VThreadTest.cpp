// Worker threads: resumed, cancelled, stopped, self-deleting.

#include <atomic>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "installer/VThread.h"

using namespace installer;

namespace {

// Counts finished destructors of Counter over the whole process, so a test compares it with a
// value read beforehand, not with a fixed number.
std::atomic<int> gDeleted{0};

class Counter : public VThread {
public:
    explicit Counter(bool keep) : VThread("counter", 10), fKeep(keep) {}
    ~Counter() override
    {
        // The thread runs this class's Execute and Done and uses its members, so it has to be
        // stopped here, before the members and the derived part of the object are gone.
        Kill();
        gDeleted++;
    }

    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    // Execute returns only 0 or 1, so -100 left here means that Done never delivered a result.
    std::atomic<int32> result{-100};

protected:
    int32 Execute() override
    {
        started = true;
        int32 loops = 0;
        // The loop limit keeps a lost cancel from running forever; at 1000 microseconds a turn it
        // is at least 2,000 seconds away.
        while (!IsCancelled() && loops < 2000000) {
            loops++;
            snooze(1000);
        }
        return IsCancelled() ? 1 : 0;
    }
    void Done(int32 r) override
    {
        // Stored before the flag: the test waits for done and then reads result.
        result = r;
        done = true;
        // The default Done deletes the object, so this call comes last and a Counter on the stack
        // must be made with keep set to true.
        if (!fKeep)
            VThread::Done(r);
    }

private:
    bool fKeep;
};

}   // namespace

TEST(VThread, CancelEndsTheWorkAndDoneGetsTheResult)
{
    Counter worker(true);
    ASSERT_GE(worker.Thread(), 0);
    ASSERT_EQ(worker.Resume(), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return worker.started.load(); }, 30000000));
    worker.Cancel();
    ASSERT_TRUE(verdan_test::wait_until([&] { return worker.done.load(); }, 30000000));
    EXPECT_EQ(worker.result, 1);
    ASSERT_TRUE(verdan_test::wait_until([&] { return worker.Thread() < 0; }, 30000000));
}

TEST(VThread, DefaultDoneDeletesTheObject)
{
    int before = gDeleted;
    Counter* worker = new Counter(false);
    ASSERT_EQ(worker->Resume(), Y_OK);
    ASSERT_TRUE(verdan_test::wait_until([&] { return worker->started.load(); }, 30000000));
    // From here the worker may be deleted at any moment, so the test looks only at the global
    // count and no longer at the pointer.
    worker->Cancel();
    ASSERT_TRUE(verdan_test::wait_until([&] { return gDeleted == before + 1; }, 30000000));
}

TEST(VThread, DeletingARunningOrNeverResumedWorkerStopsIt)
{
    {
        Counter running(true);
        ASSERT_EQ(running.Resume(), Y_OK);
        ASSERT_TRUE(verdan_test::wait_until([&] { return running.started.load(); }, 30000000));
    }
    {
        Counter idle(true);
        ASSERT_GE(idle.Thread(), 0);
        idle.Kill();
        EXPECT_FALSE(idle.started.load());
        EXPECT_FALSE(idle.done.load());
        EXPECT_LT(idle.Thread(), 0);
        EXPECT_LT(idle.Resume(), 0);
    }
}
