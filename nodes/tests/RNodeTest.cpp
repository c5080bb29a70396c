/*
 * Checks how messages travel from a sending node through a connection to a bound handler: queueing
 * before connect and bind, end of input, closing, error counts, timed posts and a full node table.
 * Most tests bind a stack-allocated recorder to a private or shared looper, post from the test
 * thread, wait for the arrivals and compare them with the expected order. Nodes live in an inner
 * block so that they are gone before the recorder is taken off its looper. The table test holds on
 * to its handles until none are left, and the exit test runs in a child process.
 */
#include <testing/TestRoot.h>
// Built twice: for the library and for the build calah and Life carry.
#ifdef RNODE_BIND_ONCE
#define RNodeTest RNodeBindOnceTest
// The TEST lines below pick up the replaced suite names, so results of the two builds can be told
// apart.
#define RNodeExitTest RNodeBindOnceExitTest
#endif
#include "RNode.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YTimer.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {


// Records what reaches it, in order, with the thread it ran on.
class Recorder : public YHandler {
public:
    // Runs on the looper's thread while the test thread reads, hence the lock. The three vectors
    // grow together: one index means the same message in each.
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> locked(fLock);
        fWhats.push_back(message->what);
        fTimes.push_back(system_time());
        fThreads.push_back(find_thread(nullptr));
        fArrived.notify_all();
    }
    // Waits (up to 5 s) until `count` messages arrived.
    std::vector<uint32> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> locked(fLock);
        // On a timeout the shorter list is still returned, so a lost message shows up as a failed
        // comparison and not as a hang. More than `count` messages may come back.
        fArrived.wait_for(locked, std::chrono::seconds(5), [&] { return fWhats.size() >= count; });
        return fWhats;
    }
    std::vector<uint32> Whats()
    {
        std::lock_guard<std::mutex> locked(fLock);
        return fWhats;
    }
    std::mutex fLock;
    std::condition_variable fArrived;
    std::vector<uint32> fWhats;
    std::vector<bigtime_t> fTimes;
    std::vector<thread_id> fThreads;
};

class TestLooper {
public:
    TestLooper()
    {
        fLooper = new YLooper("node test", Y_NORMAL_PRIORITY, 100);
        fLooper->Run();
    }
    ~TestLooper()
    {
        // Quit is called with the looper locked, and only if the lock could be had; no Unlock
        // follows it.
        if (fLooper->Lock())
            fLooper->Quit();
    }
    void Add(YHandler* handler)
    {
        fLooper->Lock();
        fLooper->AddHandler(handler);
        fLooper->Unlock();
    }
    // Recorders live on the test's stack, so they must be off the looper before they are
    // destroyed.
    void Remove(YHandler* handler)
    {
        fLooper->Lock();
        fLooper->RemoveHandler(handler);
        fLooper->Unlock();
    }
    YLooper* fLooper;
};

RNodeInfo Info(const RNode& node)
{
    // Zeroed first, so whatever the call does not fill in reads as 0.
    RNodeInfo info{};
    get_rnode_info(node.Id(), &info);
    return info;
}

}   // namespace

TEST(RNodeTest, PostedBeforeConnectArriveInOrderAfterIt)
{
    TestLooper looper;
    Recorder recorder;
    looper.Add(&recorder);
    {
        RNode receiver;
        RNode sender;
        receiver.Bind(&recorder, looper.fLooper, "receiver");
        for (uint32 what = 1; what <= 3; what++)
            sender.PostMessage(what);
        // With no destination yet, 1, 2 and 3 wait on the sending side. Connect passes them on
        // ahead of 4, which leaves the queue at 0 and both traffic counts at 4.
        EXPECT_EQ(Info(sender).outputQueued, 3);
        ASSERT_TRUE(sender.Connect(receiver));
        sender.PostMessage(uint32(4));
        EXPECT_EQ(recorder.WaitFor(4), (std::vector<uint32>{1, 2, 3, 4}));
        EXPECT_EQ(Info(sender).outputQueued, 0);
        EXPECT_EQ(Info(receiver).trafficIn, 4);
        EXPECT_EQ(Info(sender).trafficOut, 4);
        sender.Close();
        // Closing the only source sends end of input as the fifth message; waiting for it keeps it
        // from arriving while the recorder is being removed.
        recorder.WaitFor(5);
    }
    looper.Remove(&recorder);
}

TEST(RNodeTest, DeliveredBeforeBindArriveInOrderAtBind)
{
    TestLooper looper;
    Recorder recorder;
    looper.Add(&recorder);
    {
        RNode receiver;
        RNode sender;
        ASSERT_TRUE(sender.Connect(receiver));
        sender.PostMessage(uint32(10));
        sender.PostMessage(uint32(11));
        // Once connected, messages wait at the receiver instead of the sender. Bind delivers 10
        // and 11 before 12 can follow.
        EXPECT_EQ(Info(receiver).inputQueued, 2);
        receiver.Bind(&recorder, looper.fLooper, "receiver");
        sender.PostMessage(uint32(12));
        EXPECT_EQ(recorder.WaitFor(3), (std::vector<uint32>{10, 11, 12}));
        EXPECT_EQ(Info(receiver).inputQueued, 0);
    }
    looper.Remove(&recorder);
}

TEST(RNodeTest, BindWithNeitherHandlerNorLooperDiscardsHeldMessages)
{
    RNode receiver;
    RNode sender;
    ASSERT_TRUE(sender.Connect(receiver));
    sender.PostMessage(uint32(1));
    // A bind to nobody still counts as a decision: the held message is dropped, so the queue goes
    // from 1 to 0.
    receiver.Bind(nullptr, nullptr, "nobody");
    EXPECT_EQ(Info(receiver).inputQueued, 0);
}

TEST(RNodeTest, HandlerWithoutLooperRunsOnTheSharedLooper)
{
    Recorder recorder;
    {
        RNode receiver;
        RNode sender;
        receiver.Bind(&recorder, "shared");
        ASSERT_TRUE(sender.Connect(receiver));
        sender.PostMessage(uint32(7));
        ASSERT_EQ(recorder.WaitFor(1), std::vector<uint32>{7});
        EXPECT_EQ(recorder.Looper(), RNodeManager::Looper());
        // Read without the recorder's lock: WaitFor has seen the one message recorded, and the
        // sender posts nothing more.
        EXPECT_EQ(recorder.fThreads[0], RNodeManager::Looper()->Thread());
        EXPECT_NE(recorder.fThreads[0], find_thread(nullptr));
    }
    // The shared looper outlives this test, so the recorder has to be removed by hand before it
    // goes out of scope.
    YLooper* shared = RNodeManager::Looper();
    shared->Lock();
    shared->RemoveHandler(&recorder);
    shared->Unlock();
}

TEST(RNodeTest, LastSourceClosingSendsOneEndOfInput)
{
    TestLooper looper;
    Recorder recorder;
    looper.Add(&recorder);
    {
        RNode receiver;
        RNode first, second;
        receiver.Bind(&recorder, looper.fLooper, "receiver");
        ASSERT_TRUE(first.Connect(receiver));
        ASSERT_TRUE(second.Connect(receiver));
        EXPECT_EQ(Info(receiver).sourceCount, 2);
        // One source remains, so no end of input may go out yet. That 5 is the first message
        // recorded proves it.
        first.Close();
        second.PostMessage(uint32(5));
        ASSERT_EQ(recorder.WaitFor(1), std::vector<uint32>{5});
        second.Close();
        EXPECT_EQ(recorder.WaitFor(2), (std::vector<uint32>{5, RNODE_END_OF_INPUT}));
        // Gives a wrongly repeated end of input 50 ms to turn up before the count is checked.
        snooze(50000);
        EXPECT_EQ(recorder.Whats().size(), 2u);
        // Posting through a closed node drops the message.
        second.PostMessage(uint32(6));
        snooze(50000);
        EXPECT_EQ(recorder.Whats().size(), 2u);
    }
    looper.Remove(&recorder);
}

TEST(RNodeTest, DestroyingTheOwnerClosesTheNodeForAll)
{
    Recorder recorder;
    RNode copy;
    int32 id;
    {
        RNode owner;
        // Kept as a number, because the handle it came from is gone when the table is asked again.
        id = owner.Id();
        owner.Bind(&recorder, nullptr, "owned");
        copy = owner;
        EXPECT_EQ(Info(owner).referenceCount, 2);
    }
    RNodeInfo info{};
    get_rnode_info(id, &info);
    // The count falls from 2 to 0, not to 1, although `copy` still exists: the owner takes the
    // node away from the other handles too.
    EXPECT_EQ(info.referenceCount, 0);
    {
        RNode another = copy;   // a copy of a closed node stays closed
        get_rnode_info(id, &info);
        EXPECT_EQ(info.referenceCount, 0);
    }
    YLooper* shared = RNodeManager::Looper();
    shared->Lock();
    shared->RemoveHandler(&recorder);
    shared->Unlock();
}

TEST(RNodeTest, LastHandleClosesTheNode)
{
    int32 id;
    {
        RNode node;
        id = node.Id();
        RNode copy(node);
        RNodeInfo info{};
        get_rnode_info(id, &info);
        EXPECT_EQ(info.referenceCount, 2);
    }
    RNodeInfo info{};
    get_rnode_info(id, &info);
    EXPECT_EQ(info.referenceCount, 0);
}

TEST(RNodeTest, SecondConnectFailsAndKeepsTheFirst)
{
    RNode a, b, c;
    ASSERT_TRUE(a.Connect(b));
    EXPECT_FALSE(a.Connect(c));
    EXPECT_EQ(Info(a).destination, b.Id());
    EXPECT_EQ(Info(a).errorCount, 1);
    EXPECT_EQ(Info(c).sourceCount, 0);
    // Closing does not free the node for another connection: the next Connect is refused as well.
    a.Close();
    EXPECT_FALSE(a.Connect(c));   // closed
}

#ifdef RNODE_BIND_ONCE
// The build calah and Life carry keeps the first binding.
TEST(RNodeTest, SecondBindCountsAnErrorAndChangesNothing)
#else
TEST(RNodeTest, SecondBindCountsAnErrorAndRebinds)
#endif
{
    Recorder first, second;
    TestLooper looper;
    looper.Add(&first);
    looper.Add(&second);
    {
        RNode node;
        RNode sender;
        node.Bind(&first, looper.fLooper, "first");
        node.Bind(&second, looper.fLooper, "second");
        EXPECT_EQ(Info(node).errorCount, 1);
        ASSERT_TRUE(sender.Connect(node));
        sender.PostMessage(uint32(3));
#ifdef RNODE_BIND_ONCE
        // The aliases carry the difference between the builds, so the checks below serve both; the
        // error is counted either way.
        Recorder& bound = first;
        Recorder& other = second;
#else
        Recorder& bound = second;
        Recorder& other = first;
#endif
        EXPECT_EQ(bound.WaitFor(1), std::vector<uint32>{3});
        EXPECT_TRUE(other.Whats().empty());
        sender.Close();
        bound.WaitFor(2);
    }
    looper.Remove(&first);
    looper.Remove(&second);
}

#ifndef RNODE_BIND_ONCE
TEST(RNodeTest, TimerPostsAfterTheDelayInDueOrder)
{
    TestLooper looper;
    Recorder recorder;
    looper.Add(&recorder);
    {
        RNode receiver;
        RNode sender;
        receiver.Bind(&recorder, looper.fLooper, "timed");
        ASSERT_TRUE(sender.Connect(receiver));
        // Taken before the posts, so each due time is at least start plus its delay, and a slow
        // machine can only widen the measured gap.
        bigtime_t start = system_time();
        // Posted in reverse of the due order. Each `what` is also the expected position, so
        // fTimes[1] belongs to the 40 ms message.
        YTimer::Post(sender, new YMessage(uint32(2)), 120000);
        YTimer::Post(sender, new YMessage(uint32(1)), 40000);
        YTimer::Post(sender, new YMessage(uint32(0)), 0);
        EXPECT_EQ(recorder.WaitFor(3), (std::vector<uint32>{0, 1, 2}));
        // Declared last in the block, so it is released before the nodes are destroyed; the
        // recorder needs this lock for anything they still send.
        std::lock_guard<std::mutex> locked(recorder.fLock);
        EXPECT_GE(recorder.fTimes[1] - start, 40000);
        EXPECT_GE(recorder.fTimes[2] - start, 120000);
    }
    looper.Remove(&recorder);
}

// Runs last in its own process when the suite is run as one: it uses up the table.
#endif

TEST(RNodeTest, TheHundredthHandleIsTheNullNode)
{
    std::vector<RNode*> nodes;
    RNode* last = nullptr;
    for (int i = 0; i < 100; i++) {
        last = new RNode;
        // Each handle is kept alive so that its id stays taken and the table really fills up.
        nodes.push_back(last);
        if (last->Id() == 0)
            break;
    }
    EXPECT_EQ(last->Id(), 0);
    // Ids run up to 99; the handle after the last of them is the null node.
    if (nodes.size() >= 2) {
        EXPECT_EQ(nodes[nodes.size() - 2]->Id(), RNODE_TABLE_SIZE - 1);
    }
    // Everything through or to it is dropped.
    last->PostMessage(uint32(1));
    RNodeInfo info{};
    get_rnode_info(0, &info);
    EXPECT_EQ(info.referenceCount, 0);
    EXPECT_EQ(info.outputQueued, 0);
    for (RNode* node : nodes)
        delete node;
}

namespace {

// Quits its looper when input ends, as the loopers bound to nodes do.
class EndWatcher : public YHandler {
public:
    void MessageReceived(YMessage* message) override
    {
        if (message->what != RNODE_END_OF_INPUT)
            return;
        // Printed before Quit, as this line is what the exit test looks for in the child's error
        // output.
        fprintf(stderr, "end of input on the looper thread\n");
        Looper()->Quit();
    }
};

void BindAndExit()
{
    YLooper* looper = new YLooper("exit test", Y_NORMAL_PRIORITY, 100);
    EndWatcher* watcher = new EndWatcher;
    looper->AddHandler(watcher);
    looper->Run();
    // On the heap, so exit() does not destroy it as a local; end of input has to come from what
    // runs during exit itself.
    RNode* node = new RNode;   // still open at exit
    node->Bind(watcher, looper, "exit");
    exit(0);
}

}   // namespace

TEST(RNodeExitTest, LoopersLearnThatInputEndedAtExit)
{
    // This style runs the test binary afresh for the child, so it does not start as a fork lacking
    // the looper threads of earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BindAndExit(), testing::ExitedWithCode(0), "end of input on the looper thread");
}

// The post that schedules an entry also wakes the timer thread; if the
// entry is not yet due then, the thread waits at least 5 ms. How soon the
// woken thread looks is the scheduler's business, so only the lower bound
// of the delay itself is certain.
#ifndef RNODE_BIND_ONCE
// calah's and Life's build has no timer of its own here.
TEST(RNodeTest, ShortDelaysAreNeverPostedEarly)
{
    TestLooper looper;
    Recorder recorder;
    looper.Add(&recorder);
    {
        RNode receiver;
        RNode sender;
        receiver.Bind(&recorder, looper.fLooper, "timed");
        ASSERT_TRUE(sender.Connect(receiver));
        // Let the timer thread settle into its wait, then post 1 ms ahead.
        YTimer::Post(sender, new YMessage(uint32(1)), 0);
        ASSERT_EQ(recorder.WaitFor(1).size(), 1u);
        snooze(20000);
        bigtime_t start = system_time();
        YTimer::Post(sender, new YMessage(uint32(2)), 1000);
        ASSERT_EQ(recorder.WaitFor(2).size(), 2u);
        std::lock_guard<std::mutex> locked(recorder.fLock);
        // Index 1 is the 1 ms message; index 0 was recorded before `start` was taken.
        EXPECT_GE(recorder.fTimes[1] - start, 1000);
    }
    looper.Remove(&recorder);
}
#endif
