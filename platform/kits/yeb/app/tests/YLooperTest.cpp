/*
 * Drives loopers from the test's thread: handlers and filters are attached, messages are posted,
 * and the test waits for a marker or a count before it compares what was recorded. Handlers run on
 * the looper's thread, so what they record is guarded by a mutex or atomic. Loopers are made with
 * new because Quit deletes them, and Quit is called with the lock held. Some tests write to the
 * looper's port directly, as another team would, to check order, clean-up and bad input. The
 * message queue is also tested alone, without a looper.
 */
#include "AppTestSupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "YAutolock.h"
#include "YMessageFilter.h"
#include "YMessageQueue.h"
#include "YByteOrder.h"
#include "MessageFormat.h"

using app_test::Collector;
using app_test::CollectingLooper;

namespace {

// Records "<who>:<what>" in order, across filters and handlers.
struct Log {
    std::mutex lock;
    std::vector<std::string> entries;
    void Add(const std::string& who, uint32 what)
    {
        // Takes the code apart from the high byte down, so 'one_' handled by A is logged as
        // "A:one_"; the fifth byte ends the string.
        char code[5] = {(char)(what >> 24), (char)(what >> 16), (char)(what >> 8), (char)what, 0};
        std::lock_guard guard(lock);
        entries.push_back(who + ":" + code);
    }
    std::vector<std::string> Get()
    {
        // Returns a copy, so the caller compares it without holding the mutex against the looper's
        // thread.
        std::lock_guard guard(lock);
        return entries;
    }
};

class LoggingHandler : public YHandler {
public:
    LoggingHandler(const char* name, Log* log) : YHandler(name), fLog(log) {}
    void MessageReceived(YMessage* message) override { fLog->Add(Name(), message->what); }
    Log* fLog;
};

class LoggingFilter : public YMessageFilter {
public:
    // With a code of 0 the filter only logs. With a code, it acts on that message alone, and
    // skipping wins over retargeting when both are set.
    LoggingFilter(const char* name, Log* log, uint32 what = 0, YHandler* retarget = nullptr,
        bool skip = false)
        : YMessageFilter(Y_ANY_DELIVERY, Y_ANY_SOURCE), fName(name), fLog(log), fWhat(what),
          fRetarget(retarget), fSkip(skip)
    {
    }
    filter_result Filter(YMessage* message, YHandler** target) override
    {
        // Logged before the decision, so a skipped message still leaves the filter's entry but
        // none from the handler.
        fLog->Add(fName, message->what);
        if (fWhat != 0 && message->what == fWhat) {
            if (fSkip)
                return Y_SKIP_MESSAGE;
            if (fRetarget != nullptr)
                *target = fRetarget;
        }
        return Y_DISPATCH_MESSAGE;
    }
    std::string fName;
    Log* fLog;
    uint32 fWhat;
    YHandler* fRetarget;
    bool fSkip;
};

// Ends a test's looper: from this thread, which locks it first.
void quit(YLooper* looper)
{
    looper->Lock();
    looper->Quit();
}

// Posts a marker and waits until the looper handled everything before it.
void sync_with(YLooper* looper, Collector* collector, size_t count)
{
    // Messages are handled in the order they were posted, so once the marker arrives the earlier
    // ones are done. The marker counts as well: pass 1 for a collector that has received nothing
    // yet.
    looper->PostMessage('SYNC', collector);
    ASSERT_TRUE(collector->WaitFor(count));
}

TEST(YLooperTest, DispatchesToHandlersAndFiltersInOrder)
{
    Log log;
    YLooper* looper = new YLooper("ordered");
    auto* a = new LoggingHandler("A", &log);
    auto* b = new LoggingHandler("B", &log);
    auto* done = new Collector;
    looper->AddHandler(a);
    looper->AddHandler(b);
    looper->AddHandler(done);
    looper->AddCommonFilter(new LoggingFilter("common", &log));
    a->AddFilter(new LoggingFilter("filterA", &log));
    // B's filter skips 'skip' and hands 'toA_' to A.
    b->AddFilter(new LoggingFilter("filterB", &log, 'skip', nullptr, true));
    // 'toA_' passes filterB, which acts only on 'skip', and is then handed to A. The expected log
    // shows that A's own filter runs next, while the common filter is not run again.
    b->AddFilter(new LoggingFilter("filterB2", &log, 'toA_', a));
    looper->Run();

    ASSERT_EQ(looper->PostMessage('one_', a), Y_OK);
    ASSERT_EQ(looper->PostMessage('two_', b), Y_OK);
    ASSERT_EQ(looper->PostMessage('skip', b), Y_OK);
    ASSERT_EQ(looper->PostMessage('toA_', b), Y_OK);
    sync_with(looper, done, 1);

    std::vector<std::string> expected = {
        "common:one_", "filterA:one_", "A:one_",
        "common:two_", "filterB:two_", "filterB2:two_", "B:two_",
        "common:skip", "filterB:skip",
        "common:toA_", "filterB:toA_", "filterB2:toA_", "filterA:toA_", "A:toA_",
        "common:SYNC",
    };
    // The marker appears only as "common:SYNC", because the Collector that receives it does not
    // write to this log.
    EXPECT_EQ(log.Get(), expected);
    quit(looper);
}

TEST(YLooperTest, FilterByWhatDeliveryAndHook)
{
    Log log;
    YLooper* looper = new YLooper("filtered");
    auto* handler = new LoggingHandler("H", &log);
    auto* done = new Collector;
    looper->AddHandler(handler);
    looper->AddHandler(done);
    // The hook is a lambda without captures, so it can reach the log only through a static. It is
    // assigned separately because an initializer would run just once and keep pointing at the
    // first run's log if the test is repeated.
    static Log* sLog;
    sLog = &log;
    // Only '_KYD' of programmed delivery reaches the hook, which skips it.
    looper->AddCommonFilter(new YMessageFilter(Y_PROGRAMMED_DELIVERY, Y_ANY_SOURCE, Y_KEY_DOWN,
        [](YMessage* message, YHandler**, YMessageFilter*) {
            sLog->Add("hook", message->what);
            return Y_SKIP_MESSAGE;
        }));
    looper->Run();
    looper->PostMessage(Y_KEY_DOWN, handler);
    looper->PostMessage(Y_KEY_UP, handler);
    YMessage dropped(Y_KEY_DOWN);
    // A drop point makes the message count as dropped and not as programmed. The filter no longer
    // matches, and this key down reaches H, giving the last entry, "H:_KYD".
    dropped.SetDropPoint(1, 2, 0, 0);
    looper->PostMessage(&dropped, handler);
    sync_with(looper, done, 1);
    std::vector<std::string> expected = {"hook:_KYD", "H:_KYU", "H:_KYD"};
    EXPECT_EQ(log.Get(), expected);
    quit(looper);
}

class SelfDeletingHandler : public YHandler {
public:
    explicit SelfDeletingHandler(std::atomic<int>* gone) : YHandler("self"), fGone(gone) {}
    // Counts outside the object, so the test can see the deletion without touching freed memory.
    ~SelfDeletingHandler() override { (*fGone)++; }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'die!') {
            // The handler leaves the looper before it is freed, so the looper keeps no pointer to
            // it. Nothing may use a member after the delete.
            Looper()->RemoveHandler(this);
            delete this;
        }
    }
    std::atomic<int>* fGone;
};

TEST(YLooperTest, SurvivesAHandlerThatDeletesItself)
{
    std::atomic<int> gone{0};
    CollectingLooper target("survivor");
    YLooper* looper = target.looper;
    auto* self = new SelfDeletingHandler(&gone);
    // The looper is already running, so its lock is held while the handler list changes and the
    // messenger is made.
    looper->Lock();
    looper->AddHandler(self);
    YMessenger toSelf(self);
    looper->Unlock();
    ASSERT_EQ(toSelf.SendMessage('die!'), Y_OK);
    // Messages to the deleted handler are dropped; the looper goes on.
    ASSERT_EQ(toSelf.SendMessage('more'), Y_OK);
    sync_with(looper, target.collector, 1);
    EXPECT_EQ(gone.load(), 1);
    EXPECT_FALSE(toSelf.IsValid());
    // The collector is the preferred handler, yet its first message is the marker: 'more' was
    // dropped and not passed on to it.
    EXPECT_EQ(target.collector->At(0).what, (uint32)'SYNC');
}

class QuittingHandler : public YHandler {
public:
    QuittingHandler() : YHandler("quitter") {}
    void MessageReceived(YMessage* message) override
    {
        // Unlike quit(), this takes no lock first, since the hook already runs with the looper
        // locked.
        if (message->what == 'quit')
            Looper()->Quit();
    }
};

TEST(YLooperTest, QuitFromAHandlerEndsTheThread)
{
    YLooper* looper = new YLooper("quits itself");
    auto* handler = new QuittingHandler;
    looper->AddHandler(handler);
    // The id is kept because the looper deletes itself when it quits; after that only the id and
    // the messenger may be used.
    thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    YMessenger messenger(looper);
    ASSERT_EQ(looper->PostMessage('quit', handler), Y_OK);
    status_t exitValue;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), Y_OK);
    EXPECT_FALSE(messenger.IsValid());
}

TEST(YLooperTest, QuitRequestedCanRefuse)
{
    struct Stubborn : YLooper {
        Stubborn() : YLooper("stubborn") {}
        // The first request makes asked 1 and is refused, the second makes it 2 and is accepted.
        bool QuitRequested() override { return ++asked > 1; }
        std::atomic<int> asked{0};
    };
    auto* looper = new Stubborn;
    thread_id thread = looper->Run();
    YMessenger messenger(looper);
    messenger.SendMessage(Y_QUIT_REQUESTED);
    messenger.SendMessage(Y_QUIT_REQUESTED);
    status_t exitValue;
    // Returns only if the second request was accepted. The looper is deleted by then, so asked
    // can't be read here.
    EXPECT_EQ(wait_for_thread(thread, &exitValue), Y_OK);
}

TEST(YLooperTest, LockFromOtherThreadsWithTimeOut)
{
    // A handshake with the handler: inside tells the test that dispatching has begun, release lets
    // the handler return.
    std::atomic<bool> inside{false}, release{false};
    struct Blocking : YHandler {
        Blocking(std::atomic<bool>* in, std::atomic<bool>* out) : YHandler("blocking"), fIn(in), fOut(out) {}
        void MessageReceived(YMessage*) override
        {
            *fIn = true;
            while (!*fOut)
                snooze(1000);
        }
        std::atomic<bool>* fIn;
        std::atomic<bool>* fOut;
    };
    YLooper* looper = new YLooper("busy");
    auto* blocking = new Blocking(&inside, &release);
    looper->AddHandler(blocking);
    looper->Run();
    looper->PostMessage('busy', blocking);
    // Without this wait the test could take the lock before the message is dispatched, and the
    // time-out below would not happen.
    while (!inside)
        snooze(1000);
    // The looper's thread holds its lock while it dispatches.
    EXPECT_EQ(looper->LockWithTimeout(20000), Y_TIMED_OUT);
    EXPECT_EQ(looper->LockingThread(), looper->Thread());
    release = true;
    ASSERT_EQ(looper->LockWithTimeout(5000000), Y_OK);
    EXPECT_TRUE(looper->IsLocked());
    {
        // The thread that holds the lock may take it again: the count goes to 2, and back to 1
        // when the autolock ends.
        YAutolock again(looper);
        EXPECT_EQ(looper->CountLocks(), 2);
    }
    EXPECT_EQ(looper->CountLocks(), 1);
    // The lock from LockWithTimeout is still held, as Quit needs, so quit() with its own Lock is
    // not used.
    looper->Quit();
}

// Deleting a looper that others wait to lock hands them the lock once; they
// find it gone, and the deleting thread unlocks nothing it no longer holds.
TEST(YLooperTest, ThreadsWaitingToLockADeletedLooperFindItGone)
{
    YLooper* looper = new YLooper("going");   // held by this thread until Run
    std::vector<std::thread> waiters;
    std::atomic<int> gone{0};
    for (int i = 0; i < 3; i++)
        waiters.emplace_back([&] { gone += looper->LockWithTimeout(10000000) == Y_BAD_VALUE; });
    // This thread's own hold and the three waiters make four requests. Deleting sooner could let a
    // waiter call into a looper that is already freed.
    while (looper->CountLockRequests() < 4)
        snooze(1000);
    testing::internal::CaptureStderr();
    delete looper;
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gone.load(), 3);
}

TEST(YLooperTest, QueueLookUpWhileTheLooperIsHeld)
{
    CollectingLooper target("queued");
    YLooper* looper = target.looper;
    // Holding the lock keeps the messages from being dispatched, so the queue can be searched and
    // the pointers it returns stay valid until Unlock.
    looper->Lock();
    // The first message may already be taken from the queue by the
    // dispatcher, which waits for the lock; the rest stay queued.
    looper->PostMessage('frst');
    snooze(20000);
    looper->PostMessage(Y_VIEW_RESIZED);
    looper->PostMessage('othr');
    YMessage resized(Y_VIEW_RESIZED);
    resized.AddInt32("width", 7);
    looper->PostMessage(&resized);
    YMessageQueue* queue = looper->MessageQueue();
    EXPECT_TRUE(looper->IsMessageWaiting());
    // The index counts matches from 0, not places in the queue: 1 is the second resize, with width
    // 7, and 2 is past the last match.
    YMessage* second = queue->FindMessage(Y_VIEW_RESIZED, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetInt32("width", 0), 7);
    EXPECT_EQ(queue->FindMessage(Y_VIEW_RESIZED, 2), nullptr);
    EXPECT_EQ(queue->FindMessage((uint32)'othr')->what, (uint32)'othr');
    looper->Unlock();
    ASSERT_TRUE(target.collector->WaitFor(4));
    EXPECT_EQ(target.collector->At(0).what, (uint32)'frst');
    // The posts name no handler, so the preferred collector gets all four in order: 'frst', a
    // resize, 'othr', then the resize with width 7.
    EXPECT_EQ(target.collector->At(3).GetInt32("width", 0), 7);
}

TEST(YLooperTest, DetachedMessageIsAnsweredFromAnotherThread)
{
    struct Detacher : YHandler {
        Detacher() : YHandler("detacher") {}
        void MessageReceived(YMessage*) override
        {
            // Detaching makes the message the caller's: it outlives this hook, the looper has no
            // current message any more, and the thread below must delete it.
            YMessage* message = Looper()->DetachCurrentMessage();
            EXPECT_EQ(Looper()->CurrentMessage(), nullptr);
            // The thread is never joined, so it captures only the message pointer and nothing from
            // this stack. Its pause lets the hook return first, so the reply really comes from
            // outside the dispatch.
            std::thread([message] {
                snooze(20000);
                YMessage answer('late');
                answer.AddInt32("value", message->GetInt32("value", 0) * 2);
                EXPECT_EQ(message->SendReply(&answer), Y_OK);
                // A message can be answered once; the second reply is refused.
                EXPECT_EQ(message->SendReply(&answer), Y_DUPLICATE_REPLY);
                delete message;
            }).detach();
        }
    };
    YLooper* looper = new YLooper("detaching");
    auto* handler = new Detacher;
    looper->AddHandler(handler);
    looper->Run();
    YMessage request('rqst');
    request.AddInt32("value", 21);
    YMessage reply;
    ASSERT_EQ(YMessenger(handler).SendMessage(&request, &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'late');
    // The handler's thread doubles the request's 21, and this synchronous send has waited for it.
    EXPECT_EQ(reply.GetInt32("value", 0), 42);
    EXPECT_TRUE(reply.IsReply());
    // Gives the detached thread time for its second reply and the delete before the looper goes
    // away.
    snooze(50000);
    quit(looper);
}

TEST(YLooperTest, PostMessageChecksTheHandlersLooper)
{
    YLooper* looper = new YLooper("owner");
    // Never added to a looper, so it neither matches this one nor gives a messenger a looper to
    // aim at.
    YHandler stray("stray");
    EXPECT_EQ(looper->PostMessage('x', &stray), Y_MISMATCHED_VALUES);
    EXPECT_EQ(looper->PostMessage((YMessage*)nullptr), Y_BAD_VALUE);
    status_t status;
    YMessenger messenger(&stray, nullptr, &status);
    EXPECT_EQ(status, Y_BAD_HANDLER);
    EXPECT_FALSE(messenger.IsValid());
    // Never run: Quit deletes it at once.
    looper->Quit();
}

}   // namespace

namespace {

// The looper's thread reads its port itself: messages from another team
// (through the port, a large one in pieces) and local posts all arrive,
// each sender's in order, and a local post wakes a thread waiting on the
// port.
TEST(YLooperTest, PortAndLocalPostsArriveInEachSendersOrder)
{
    CollectingLooper target("port reading");
    // The team id is deliberately not this team's, which sends the message through the port; port
    // and token are real, so it still reaches the collector.
    YMessenger throughPort(current_team() + 100000, target.looper->Port(), target.collector->Token());
    // Each local post waits for the last: the looper is idle on its port.
    for (int32 i = 0; i < 20; i++) {
        target.looper->PostMessage('wake');
        ASSERT_TRUE(target.collector->WaitFor(size_t(i) + 1)) << i;
    }
    const int32 kEach = 300;
    std::thread remote([&] {
        for (int32 i = 0; i < kEach; i++) {
            YMessage message('rmte');
            // Halfway, at index 150, the message also carries 300 KiB, so the order must hold
            // across one that travels in pieces.
            message.AddInt32("index", i);
            if (i == kEach / 2)
                message.AddData("bulk", Y_RAW_TYPE, std::string(300 * 1024, 'b').data(), 300 * 1024);
            ASSERT_EQ(YMessenger::Deliver(throughPort, &message, Y_INFINITE_TIMEOUT), Y_OK);
        }
    });
    for (int32 i = 0; i < kEach; i++) {
        YMessage message('locl');
        message.AddInt32("index", i);
        ASSERT_EQ(target.looper->PostMessage(&message), Y_OK);
    }
    remote.join();
    ASSERT_TRUE(target.collector->WaitFor(20 + 2 * kEach));
    // The next index expected from each sender, the remote one in slot 0 and the local one in slot
    // 1. The two may mix freely, but within one sender a lost, repeated or swapped message breaks
    // the count.
    int32 next[2] = {0, 0};
    // Skips the 20 wake messages; the 600 after them come from the two senders.
    for (size_t i = 20; i < 20 + 2 * kEach; i++) {
        YMessage message = target.collector->At(i);
        int32& expected = next[message.what == 'rmte' ? 0 : 1];
        EXPECT_EQ(message.GetInt32("index", -1), expected) << i;
        expected++;
        if (message.what == 'rmte' && message.GetInt32("index", -1) == kEach / 2) {
            const void* data = nullptr;
            ssize_t size = 0;
            EXPECT_EQ(message.FindData("bulk", Y_RAW_TYPE, &data, &size), Y_OK);
            EXPECT_EQ(size, 300 * 1024);
        }
    }
    EXPECT_EQ(next[0], kEach);
    EXPECT_EQ(next[1], kEach);
}

// Quits from its thread once a message waits in the port, unread.
class QuitWithPortMessage : public YHandler {
public:
    explicit QuitWithPortMessage(sem_id started) : YHandler("quit with port message"), fStarted(started) {}
    void MessageReceived(YMessage*) override
    {
        // Released before the wait, so the test writes to the port only while this handler keeps
        // the looper's thread busy and the message can't be read.
        release_sem(fStarted);
        while (port_count(Looper()->Port()) < 1)
            snooze(1000);
        Looper()->Quit();
    }
    sem_id fStarted;
};

// A message still in the port when the looper ends answers its waiting
// sender, as one still in the queue does.
TEST(YLooperTest, UnreadPortMessageAnswersItsSenderAtTheEnd)
{
    sem_id started = create_sem(0, "started");
    port_id answers = create_port(4, "answers");
    YLooper* looper = new YLooper("ends with a port message");
    auto* handler = new QuitWithPortMessage(started);
    looper->AddHandler(handler);
    looper->Run();
    thread_id thread = looper->Thread();
    YMessenger throughPort(current_team() + 100000, looper->Port(), handler->Token());
    ASSERT_EQ(looper->PostMessage('hold', handler), Y_OK);
    ASSERT_EQ(acquire_sem(started), Y_OK);
    YMessage waiting('wait');
    // Fills in by hand what a synchronous sender would have: a return address on the answers port,
    // and flags saying that the sender waits and needs a reply.
    YMessage::Delivery& delivery = waiting.DeliveryInfo();
    delivery.replyTeam = current_team();
    delivery.replyPort = answers;
    delivery.replyTarget = Y_NULL_TOKEN;
    // An arbitrary number that must come back in the answer, to tie it to this request.
    delivery.replySerial = 77;
    delivery.flags = message_format::kMessageHasReturnAddress | message_format::kMessageSourceWaiting
        | message_format::kMessageReplyRequired;
    ASSERT_EQ(YMessenger::Deliver(throughPort, &waiting, Y_INFINITE_TIMEOUT), Y_OK);
    // The delivered copy carries the flags by now; clearing them here stops the local message from
    // counting as a request that still waits.
    waiting.DeliveryInfo().flags = 0;
    status_t exitValue;
    // The answer is due when the looper ends, so the port is read only after its thread has gone.
    wait_for_thread(thread, &exitValue);
    ssize_t size = port_buffer_size(answers);
    ASSERT_GT(size, 0);
    std::vector<char> buffer(size);
    int32 code;
    ASSERT_EQ(read_port(answers, &code, buffer.data(), buffer.size()), size);
    YMessage answer;
    ASSERT_EQ(answer.Unflatten(buffer.data(), size), Y_OK);
    EXPECT_EQ(answer.what, (uint32)Y_NO_REPLY);
    EXPECT_EQ(answer.DeliveryInfo().replySerial, 77u);
    delete_port(answers);
    delete_sem(started);
}

TEST(YLooperTest, MalformedPortMessagesAreDropped)
{
    CollectingLooper target("robust");
    port_id port = target.looper->Port();
    const char garbage[] = "not a flattened message at all";
    ASSERT_EQ(write_port(port, 'YmSg', garbage, sizeof(garbage)), Y_OK);
    // A piece that claims more than it can hold, and one out of order.
    char piece[32] = {};
    write_le32(piece + 8, 0xffffffff);
    ASSERT_EQ(write_port(port, 'YmSc', piece, sizeof(piece)), Y_OK);
    // The fields at offsets 8 and 12 now read 100 and 50: a piece from the middle, with no first
    // piece before it.
    write_le32(piece + 8, 100);
    write_le32(piece + 12, 50);
    ASSERT_EQ(write_port(port, 'YmSc', piece, sizeof(piece)), Y_OK);
    ASSERT_EQ(write_port(port, 'othr', garbage, sizeof(garbage)), Y_OK);
    // An empty message has no header to look at, so the size must be checked before the bytes.
    ASSERT_EQ(write_port(port, 'YmSg', nullptr, 0), Y_OK);
    // Then a good one through the port (as from another team).
    YMessenger throughPort(current_team() + 100000, port, target.collector->Token());
    YMessage good('good');
    ASSERT_EQ(YMessenger::Deliver(throughPort, &good, Y_INFINITE_TIMEOUT), Y_OK);
    ASSERT_TRUE(target.collector->WaitFor(1));
    EXPECT_EQ(target.collector->At(0).what, (uint32)'good');
    // The port is read in order, so all five bad messages were taken before the good one came. A
    // count of 1 shows that none of them reached the collector.
    EXPECT_EQ(target.collector->Count(), 1u);
}

}   // namespace

namespace {

TEST(YMessageQueueTest, FirstInFirstOutAndLookUp)
{
    YMessageQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    auto* a = new YMessage('aaaa');
    auto* b = new YMessage('bbbb');
    auto* c = new YMessage('aaaa');
    queue.AddMessage(a);
    queue.AddMessage(b);
    queue.AddMessage(c);
    EXPECT_EQ(queue.CountMessages(), 3);
    // The cast picks the look-up by position; an unsigned argument is taken as a message code
    // instead.
    EXPECT_EQ(queue.FindMessage((int32)1), b);
    // Index 1 counts only the 'aaaa' messages, so it finds c, which is third in the queue.
    EXPECT_EQ(queue.FindMessage('aaaa', 1), c);
    EXPECT_EQ(queue.FindMessage('cccc', 0), nullptr);
    // Removing a message makes it the caller's again, hence the delete below. The second try must
    // come before that delete and finds nothing.
    EXPECT_TRUE(queue.RemoveMessage(b));
    EXPECT_FALSE(queue.RemoveMessage(b));
    delete b;
    EXPECT_EQ(queue.NextMessage(), a);
    delete a;
    // Waiting: the message still queued comes at once, then the deadline.
    EXPECT_EQ(queue.WaitForMessage(system_time() + 1000), c);
    delete c;
    bigtime_t start = system_time();
    // The argument is a point in time, not a duration: on an empty queue the call returns null
    // once start + 20000 is reached.
    EXPECT_EQ(queue.WaitForMessage(start + 20000), nullptr);
    EXPECT_GE(system_time() - start, 20000);
    // The queue deletes what it still holds.
    queue.AddMessage(new YMessage('left'));
}

}   // namespace
