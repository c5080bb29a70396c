/*
 * Checks how messages get from a YMessenger to a handler and how answers come back, first between
 * loopers of one process and then with a peer process. Small handlers answer, forward, stall or
 * stay silent, and the tests send to them with a reply to fill in, with a reply handler, or with
 * neither. Handlers run on their looper's thread while the test body runs on its own, so results
 * pass through atomics, a mutex or the answer itself. Tests built on CrossTeam start the peer in
 * SetUp, reach it through fPeer and, unless the test has already done so, reap it in TearDown.
 */
#include "AppTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "YApplication.h"
#include "YMessageQueue.h"

using app_test::CollectingLooper;

namespace {

// Answers 'PING' with 'PONG' ("value" + 1), forwards 'FWRD' to "to",
// ignores 'NORP' (so the automatic answer goes back).
class Answerer : public YHandler {
public:
    Answerer() : YHandler("answerer") {}
    void MessageReceived(YMessage* message) override
    {
        switch (message->what) {
            case 'PING': {
                YMessage pong('PONG');
                pong.AddInt32("value", message->GetInt32("value", 0) + 1);
                // Both flags are read on the receiving side and sent back as fields, because the
                // sender has no other view of the message as it was delivered.
                pong.AddBool("waiting", message->IsSourceWaiting());
                pong.AddBool("remote", message->IsSourceRemote());
                message->SendReply(&pong);
                break;
            }
            case 'FWRD': {
                YMessenger to;
                ASSERT_EQ(message->FindMessenger("to", &to), Y_OK);
                ASSERT_EQ(to.SendMessage(message), Y_OK);
                break;
            }
            default:
                break;
        }
    }
};

// Owns a running looper for the length of a scope. Once the scope ends, both pointers are stale
// and messengers to the answerer are no longer valid, which the tests of vanished targets rely on.
struct AnsweringLooper {
    YLooper* looper;
    Answerer* answerer;
    explicit AnsweringLooper(const char* name = "answering")
    {
        looper = new YLooper(name);
        answerer = new Answerer;
        // Added before Run, so the first message already finds its handler. Tests that add a
        // handler to a looper that is running lock it first.
        looper->AddHandler(answerer);
        looper->Run();
    }
    ~AnsweringLooper()
    {
        // Quit is called with the looper locked, and no Unlock follows because the looper is not
        // used again.
        looper->Lock();
        looper->Quit();
    }
};

TEST(YMessengerTest, SynchronousSendInTeam)
{
    AnsweringLooper target;
    YMessenger messenger(target.answerer);
    EXPECT_TRUE(messenger.IsValid());
    EXPECT_TRUE(messenger.IsTargetLocal());
    YLooper* looper;
    EXPECT_EQ(messenger.Target(&looper), target.answerer);
    EXPECT_EQ(looper, target.looper);
    YMessage ping('PING');
    ping.AddInt32("value", 41);
    YMessage reply;
    ASSERT_EQ(messenger.SendMessage(&ping, &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'PONG');
    EXPECT_EQ(reply.GetInt32("value", 0), 42);
    EXPECT_TRUE(reply.GetBool("waiting"));
    EXPECT_FALSE(reply.GetBool("remote"));
    // The caller's message is unchanged by the send.
    EXPECT_FALSE(ping.WasDelivered());
    EXPECT_FALSE(ping.IsSourceWaiting());
}

TEST(YMessengerTest, MessageDeletedUnansweredRepliesAutomatically)
{
    AnsweringLooper target;
    YMessage reply;
    // The send itself succeeds even though the handler ignored the message, so only the what code
    // of the reply tells a caller that there was no real answer.
    ASSERT_EQ(YMessenger(target.answerer).SendMessage('NORP', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)Y_NO_REPLY);
}

TEST(YMessengerTest, UnknownMessageToAPlainHandlerIsNotUnderstood)
{
    CollectingLooper plain;
    // Without a MessageReceived of its own, the base class gets the message and has to answer for
    // it.
    struct Plain : YHandler {
        Plain() : YHandler("plain") {}
    };
    auto* handler = new Plain;
    plain.looper->Lock();
    plain.looper->AddHandler(handler);
    // Ends the handler chain here, so the unknown message is not passed on to another handler that
    // might treat it differently.
    handler->SetNextHandler(nullptr);
    plain.looper->Unlock();
    YMessage reply;
    ASSERT_EQ(YMessenger(handler).SendMessage('what', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)Y_MESSAGE_NOT_UNDERSTOOD);
    // The looper still runs at this point, so the handler is taken out under the lock before it is
    // deleted. Otherwise the looper would keep a pointer to freed memory.
    plain.looper->Lock();
    plain.looper->RemoveHandler(handler);
    plain.looper->Unlock();
    delete handler;
}

// Changes a message to 'PING' and forwards it, unchanged otherwise.
struct Forwarder : YHandler {
    explicit Forwarder(YMessenger to) : YHandler("forwarder"), fTo(to) {}
    void MessageReceived(YMessage* message) override
    {
        // Answerer only answers 'PING'. A message forwarded under its old code would be ignored
        // there and come back to the sender as Y_NO_REPLY.
        message->what = 'PING';
        // No reply is asked for here, so this handler does not block. The duty to answer travels
        // with the forwarded message, and the first sender goes on waiting for it.
        fTo.SendMessage(message);
    }
    YMessenger fTo;
};

// Answers anything with 'ANSR', naming what it got.
struct Replier : YHandler {
    Replier() : YHandler("replier") {}
    void MessageReceived(YMessage* message) override
    {
        YMessage answer('ANSR');
        // The code is stored as a signed field, so a test reading it back casts its constant to
        // int32 as well.
        answer.AddInt32("what", (int32)message->what);
        message->SendReply(&answer);
    }
};

TEST(YMessengerTest, ForwardedMessageIsAnsweredToItsOriginalSender)
{
    AnsweringLooper first("first");
    AnsweringLooper second("second");    auto* forwarder = new Forwarder(YMessenger(second.answerer));
    // AnsweringLooper has already started this looper, so its handler list may only be changed
    // under the lock.
    first.looper->Lock();
    first.looper->AddHandler(forwarder);
    first.looper->Unlock();

    YMessage ping('fwd!');
    ping.AddInt32("value", 99);
    YMessage answer;
    ASSERT_EQ(YMessenger(forwarder).SendMessage(&ping, &answer), Y_OK);
    // The answer comes from the second looper, not an automatic one from
    // the first when its copy was deleted.
    EXPECT_EQ(answer.what, (uint32)'PONG');
    EXPECT_EQ(answer.GetInt32("value", 0), 100);
    EXPECT_TRUE(answer.GetBool("waiting"));
}

TEST(YMessengerTest, AsynchronousReplyGoesToTheReplyHandler)
{
    AnsweringLooper target;
    CollectingLooper replies("replies");
    YMessage ping('PING');
    ping.AddInt32("value", 5);
    // Passing a handler instead of a reply message makes the send return at once. The answer
    // arrives later on the collector's looper, so the test waits for it before reading entry 0.
    ASSERT_EQ(YMessenger(target.answerer).SendMessage(&ping, replies.collector), Y_OK);
    ASSERT_TRUE(replies.collector->WaitFor(1));
    YMessage pong = replies.collector->At(0);
    EXPECT_EQ(pong.what, (uint32)'PONG');
    EXPECT_EQ(pong.GetInt32("value", 0), 6);
    // The default is true, so an answer lacking the field fails the check instead of passing by
    // accident.
    EXPECT_FALSE(pong.GetBool("waiting", true));
    EXPECT_TRUE(pong.IsReply());
}

TEST(YMessengerTest, AnswerToAnAnswer)
{
    struct Asker : YHandler {
        Asker() : YHandler("asker") {}
        void MessageReceived(YMessage* message) override
        {
            YMessage question('sure');
            YMessage answer;
            // Blocks the asker's looper thread until the test answers 'sure'. Two waits are
            // nested: the test waits for this question, and then this handler waits for the answer
            // to it.
            result = message->SendReply(&question, &answer);
            answerWhat = answer.what;
        }
        // Written on the looper thread and read on the test's thread, hence atomic. It starts as
        // an error, so a handler that did not run cannot look like a success.
        std::atomic<status_t> result{Y_ERROR};
        std::atomic<uint32> answerWhat{0};
    };
    YLooper* looper = new YLooper("asking");
    auto* asker = new Asker;
    looper->AddHandler(asker);
    looper->Run();
    YMessage reply;
    ASSERT_EQ(YMessenger(asker).SendMessage('do!!', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'sure');
    EXPECT_TRUE(reply.IsSourceWaiting());
    ASSERT_EQ(reply.SendReply('yes!'), Y_OK);
    // SendReply may return before the asker has stored what it received. The looper holds its lock
    // while a handler runs, so getting the lock here means that MessageReceived has finished.
    looper->Lock();
    EXPECT_EQ(asker->result.load(), Y_OK);
    EXPECT_EQ(asker->answerWhat.load(), (uint32)'yes!');
    looper->Quit();

    // Unanswered, the answer to the answer is automatic too.
    looper = new YLooper("asking again");
    asker = new Asker;
    looper->AddHandler(asker);
    looper->Run();
    {
        // The inner scope matters: destroying this unanswered message is what sends the automatic
        // answer. If it lived on, the asker would still be waiting and the Lock below would block.
        YMessage second;
        ASSERT_EQ(YMessenger(asker).SendMessage('do!!', &second), Y_OK);
    }
    looper->Lock();
    EXPECT_EQ(asker->answerWhat.load(), (uint32)Y_NO_REPLY);
    looper->Quit();
}

TEST(YMessengerTest, ReplyTimeOut)
{
    std::atomic<bool> release{false};
    struct Holder : YHandler {
        explicit Holder(std::atomic<bool>* release) : YHandler("holder"), fRelease(release) {}
        void MessageReceived(YMessage*) override
        {
            // Keeps the looper thread busy, so no answer, not even the automatic one, can be sent
            // until the test sets the flag.
            while (!*fRelease)
                snooze(1000);
        }
        std::atomic<bool>* fRelease;
    };
    YLooper* looper = new YLooper("slow");
    auto* holder = new Holder(&release);
    looper->AddHandler(holder);
    looper->Run();
    YMessage reply;
    bigtime_t start = system_time();
    YMessage slow('slow');
    // The first timeout is for delivery and the second for the answer. Delivery may take as long
    // as it needs, while the wait for an answer ends after 30000 microseconds, or 30 ms.
    EXPECT_EQ(YMessenger(holder).SendMessage(&slow, &reply, Y_INFINITE_TIMEOUT, 30000), Y_TIMED_OUT);
    EXPECT_GE(system_time() - start, 30000);
    // Has to come before the Lock below, since the looper stays locked for as long as Holder is
    // looping.
    release = true;
    // The late automatic answer is not taken for the next send's.
    struct Quick : YHandler {
        Quick() : YHandler("quick") {}
        void MessageReceived(YMessage* message) override { message->SendReply('fast'); }
    };
    auto* quick = new Quick;
    looper->Lock();
    looper->AddHandler(quick);
    looper->Unlock();
    // Quick sits on the same looper as Holder, so its answer also proves that Holder has returned
    // and no longer reads the local flag, which goes away with this test.
    ASSERT_EQ(YMessenger(quick).SendMessage('ask?', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'fast');
    looper->Lock();
    looper->Quit();
}

TEST(YMessengerTest, SendingToItsOwnLooperAndWaitingIsRefused)
{
    struct Self : YHandler {
        Self() : YHandler("self") {}
        void MessageReceived(YMessage* message) override
        {
            if (message->what != 'go!!')
                return;
            YMessage reply;
            // Only this thread could handle 'loop', and it would be stuck waiting for the answer.
            // The send has to fail at once instead of hanging the looper.
            result = YMessenger(this).SendMessage('loop', &reply);
            message->SendReply('done');
        }
        // Starts as Y_OK, so the test fails if the handler did not store the refusal. The store
        // comes before the 'done' reply, so the test can read it without locking.
        std::atomic<status_t> result{Y_OK};
    };
    YLooper* looper = new YLooper("self");
    auto* self = new Self;
    looper->AddHandler(self);
    looper->Run();
    YMessage reply;
    ASSERT_EQ(YMessenger(self).SendMessage('go!!', &reply), Y_OK);
    EXPECT_EQ(self->result.load(), Y_MESSAGE_TO_SELF);
    looper->Lock();
    looper->Quit();
}

TEST(YMessengerTest, LockTarget)
{
    YMessenger gone;
    {
        AnsweringLooper target("lockable");
        YMessenger messenger(target.answerer);
        ASSERT_TRUE(messenger.LockTarget());
        EXPECT_TRUE(target.looper->IsLocked());
        // Balances LockTarget, which leaves the looper locked for the calling thread.
        target.looper->Unlock();
        gone = messenger;
    }
    EXPECT_FALSE(gone.LockTarget());
    // The error must be Y_BAD_VALUE and not a time-out, which tells a vanished target from one
    // whose looper is merely locked by somebody else.
    EXPECT_EQ(gone.LockTargetWithTimeout(1000), Y_BAD_VALUE);
}

TEST(YMessengerTest, MessengersTravelInMessages)
{
    AnsweringLooper target;
    YMessenger original(target.answerer);
    YMessage carrier('carr');
    ASSERT_EQ(carrier.AddMessenger("messenger", original), Y_OK);
    // The size is taken after the messenger was added, because the buffer has to hold that field
    // too.
    std::vector<char> bytes(carrier.FlattenedSize());
    ASSERT_EQ(carrier.Flatten(bytes.data(), bytes.size()), Y_OK);
    YMessage copy;
    ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), Y_OK);
    YMessenger found;
    ASSERT_EQ(copy.FindMessenger("messenger", &found), Y_OK);
    EXPECT_EQ(found, original);
    EXPECT_TRUE(found.IsValid());
    YMessage reply;
    YMessage ping('PING');
    ping.AddInt32("value", 1);
    // Equality alone would not show that the rebuilt messenger works, so it also delivers a
    // 'PING': 1 goes out and 2 comes back.
    ASSERT_EQ(found.SendMessage(&ping, &reply), Y_OK);
    EXPECT_EQ(reply.GetInt32("value", 0), 2);
}

TEST(YMessengerTest, InvalidTargetsAndSignaturesWithoutARegistrar)
{
    YMessenger none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.SendMessage('x'), Y_BAD_PORT_ID);
    status_t status;
    YMessenger bySignature("application/x-vnd.nobody-runs-this", -1, &status);
    EXPECT_EQ(status, Y_NO_INIT);
    EXPECT_FALSE(bySignature.IsValid());
    YMessenger empty("", -1, &status);
    EXPECT_EQ(status, Y_BAD_VALUE);

    YMessenger gone;
    {
        AnsweringLooper target;
        gone = YMessenger(target.answerer);
        EXPECT_TRUE(gone.IsValid());
    }
    EXPECT_FALSE(gone.IsValid());
    // Only failure is required here, not a particular error code.
    EXPECT_NE(gone.SendMessage('late'), Y_OK);
}

// #pragma mark - across teams

class CrossTeam : public testing::Test {
protected:
    // The peer gets this team's id and the port of fHello as arguments, and introduces itself
    // there with 'HELO', carrying the messenger kept in fPeer. If an assertion fails here, the
    // test body is skipped but TearDown still runs, so the fields must make sense at each stage.
    void SetUp() override
    {
        ASSERT_EQ(access(app_test::peer_path().c_str(), X_OK), 0) << app_test::peer_path();
        fTeam = app_test::start_peer({"serve", std::to_string(current_team()),
            std::to_string(fHello.looper->Port())});
        ASSERT_GE(fTeam, 0);
        ASSERT_TRUE(fHello.collector->WaitFor(1)) << "the peer never said hello";
        YMessage hello = fHello.collector->At(0);
        ASSERT_EQ(hello.what, (uint32)'HELO');
        ASSERT_EQ(hello.FindMessenger("messenger", &fPeer), Y_OK);
        EXPECT_TRUE(hello.IsSourceRemote());
    }
    void TearDown() override
    {
        // Negative when the peer did not start, or when the test has already waited for its end
        // and left nothing to reap.
        if (fTeam < 0)
            return;
        // A peer that cannot be asked to quit is ended.
        if (!fKilled && fPeer.SendMessage(Y_QUIT_REQUESTED, (YHandler*)nullptr) != Y_OK) {
            kill_team(fTeam);
            fKilled = true;
        }
        status_t exitValue = -1;
        // Waiting on the team id waits for the process's main thread. The exit value counts only
        // for a peer that quit by itself, as a killed one does not end with 0.
        EXPECT_EQ(wait_for_thread(fTeam, &exitValue), Y_OK);
        if (!fKilled) {
            EXPECT_EQ(exitValue, 0);
        }
    }
    CollectingLooper fHello{"hello"};
    team_id fTeam = -1;
    YMessenger fPeer;
    // Set by a test that kills the peer itself. TearDown then sends no quit request and ignores
    // the exit value, but still waits for the process.
    bool fKilled = false;
};

// The machine's stop asks each process to end with SIGTERM: an application
// takes it as a quit request from the system's shutdown, and ends through
// its own quit (exit value 0, after what it does at its end). One that
// refuses ends by the signal all the same.
TEST_F(CrossTeam, SigtermIsAQuitRequestAndARefusalStillEnds)
{
    // The first round signals the fixture's own peer. The second starts another one that reports
    // to its own looper, since the first has ended by then.
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refusing" : "quitting");
        team_id team = fTeam;
        CollectingLooper report("stop report");
        if (refuse) {
            team = app_test::start_peer({"serve", std::to_string(current_team()), std::to_string(report.looper->Port())});
            ASSERT_GE(team, 0);
            ASSERT_TRUE(report.collector->WaitFor(1));
            YMessenger peer;
            ASSERT_EQ(report.collector->At(0).FindMessenger("messenger", &peer), Y_OK);
            YMessage reply;
            // Sent with a wait for the answer, so the peer has handled the request to refuse
            // before the signal goes out.
            ASSERT_EQ(peer.SendMessage('RFSE', &reply), Y_OK);
        }
        app_test::Collector* collector = refuse ? report.collector : fHello.collector;
        // The collector already holds 'HELO', so before is 1 and the peer's report on the quit
        // request is expected as entry 1.
        size_t before = collector->Count();
        ASSERT_EQ(send_signal(team, Y_SIGTERM), Y_OK);
        ASSERT_TRUE(collector->WaitFor(before + 1));
        YMessage asked = collector->At(before);
        EXPECT_EQ(asked.what, (uint32)'QRQD');
        // The default is the opposite of the expected value, so a report without the field fails
        // in both rounds.
        EXPECT_EQ(asked.GetBool("refused", !refuse), refuse);
        status_t exitValue = -1;
        ASSERT_EQ(wait_for_thread(team, &exitValue), Y_OK);
        if (refuse)
            EXPECT_NE(exitValue, 0);
        else
            EXPECT_EQ(exitValue, 0);
    }
    // Both processes have been waited for, so TearDown has nothing left to end.
    fTeam = -1;
}

TEST_F(CrossTeam, SynchronousSendAnsweredFromAnotherProcess)
{
    EXPECT_TRUE(fPeer.IsValid());
    EXPECT_FALSE(fPeer.IsTargetLocal());
    EXPECT_EQ(fPeer.Team(), fTeam);
    // Each answer must be its own request's value plus one, so an answer left over from an earlier
    // round would show up as a wrong number.
    for (int32 i = 0; i < 20; i++) {
        YMessage ping('PING');
        ping.AddInt32("value", i);
        YMessage reply;
        ASSERT_EQ(fPeer.SendMessage(&ping, &reply, 5000000, 5000000), Y_OK);
        EXPECT_EQ(reply.what, (uint32)'PONG');
        EXPECT_EQ(reply.GetInt32("value", 0), i + 1);
        EXPECT_EQ(reply.GetInt32("team", 0), fTeam);
        EXPECT_TRUE(reply.GetBool("remote"));
        EXPECT_TRUE(reply.IsSourceRemote());
    }
}

TEST_F(CrossTeam, LargeMessagesTravelInPieces)
{
    // Larger than one port message, both ways.
    std::vector<uint8> blob(3 * 1024 * 1024 + 17);
    // The first term repeats every 256 bytes, and the second adds one for each further 8192 bytes.
    // Byte 0 is 0 and byte 8192 is 1, so neighbouring 8 KiB blocks differ and pieces joined in the
    // wrong order are noticed.
    for (size_t i = 0; i < blob.size(); i++)
        blob[i] = (uint8)(i * 7 + (i >> 13));
    YMessage request('ECHO');
    ASSERT_EQ(request.AddData("blob", Y_RAW_TYPE, blob.data(), blob.size(), false), Y_OK);
    request.AddString("name", "large");
    YMessage reply;
    ASSERT_EQ(fPeer.SendMessage(&request, &reply, 10000000, 10000000), Y_OK);
    ASSERT_EQ(reply.what, (uint32)'ECHO');
    const void* data;
    ssize_t size;
    ASSERT_EQ(reply.FindData("blob", Y_RAW_TYPE, &data, &size), Y_OK);
    ASSERT_EQ((size_t)size, blob.size());
    EXPECT_EQ(std::memcmp(data, blob.data(), blob.size()), 0);
    EXPECT_STREQ(reply.GetString("name"), "large");
}

TEST_F(CrossTeam, WaitEndsWhenTheAnsweringTeamDies)
{
    // Set before the thread starts, so TearDown treats the peer as killed however the checks below
    // turn out.
    fKilled = true;
    std::thread killer([this] {
        // Gives the main thread 100 ms to get into its wait, so that the peer dies during the send
        // and not before it.
        snooze(100000);
        kill_team(fTeam);
    });
    YMessage reply;
    bigtime_t start = system_time();
    // No timeout is given, so only the death of the peer can end this wait. The limit of five
    // seconds below shows that it was noticed promptly.
    EXPECT_EQ(fPeer.SendMessage('HANG', &reply), Y_BAD_TEAM_ID);
    EXPECT_LT(system_time() - start, 5000000);
    // A std::thread must be joined before it is destroyed, or the program is terminated.
    killer.join();
    EXPECT_FALSE(fPeer.IsValid());
}

TEST_F(CrossTeam, AutomaticAndDetachedAnswersAcrossTeams)
{
    YMessage reply;
    ASSERT_EQ(fPeer.SendMessage('NORP', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)Y_NO_REPLY);
    // The same reply object is used again, so the second answer has to replace the Y_NO_REPLY left
    // by the first.
    ASSERT_EQ(fPeer.SendMessage('DTCH', &reply), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'LATE');
}

TEST_F(CrossTeam, ForwardedThroughAnotherTeamIsAnsweredToTheSender)
{
    // The peer forwards the request back into this team, to a looper that
    // answers it: the answer reaches the waiting sender.
    YLooper* looper = new YLooper("local replier");
    auto* replier = new Replier;
    looper->AddHandler(replier);
    looper->Run();
    YMessage request('FWRD');
    request.AddMessenger("to", YMessenger(replier));
    YMessage reply;
    ASSERT_EQ(fPeer.SendMessage(&request, &reply, 5000000, 5000000), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'ANSR');
    // The replier reports the code it received, which shows that the peer passed the message on
    // without changing it.
    EXPECT_EQ(reply.GetInt32("what", 0), (int32)'FWRD');
    looper->Lock();
    looper->Quit();
}

TEST_F(CrossTeam, ForwardedToAnotherTeamIsAnsweredToTheSender)
{
    // A local handler forwards to the peer, which answers the original sender.
    YLooper* looper = new YLooper("local forwarder");
    auto* forwarder = new Forwarder(fPeer);
    looper->AddHandler(forwarder);
    looper->Run();
    YMessage request('fwd!');
    request.AddInt32("value", 7);
    YMessage reply;
    ASSERT_EQ(YMessenger(forwarder).SendMessage(&request, &reply, 5000000, 5000000), Y_OK);
    EXPECT_EQ(reply.what, (uint32)'PONG');
    EXPECT_EQ(reply.GetInt32("value", 0), 8);
    // The team field proves that the peer answered: the local forwarder takes part in the route
    // but adds nothing to the answer.
    EXPECT_EQ(reply.GetInt32("team", 0), fTeam);
    looper->Lock();
    looper->Quit();
}

// Holds its looper on 'HOLD' until released, and notes the "label" of
// everything else in the order it is handled; a sender that waits gets
// 'ANSR' with the label.
class OrderRecorder : public YHandler {
public:
    // Both semaphores start at zero, so each acquire blocks until the other side has released it
    // once.
    OrderRecorder()
        : YHandler("order recorder"), fHeld(create_sem(0, "held")), fRelease(create_sem(0, "release"))
    {
    }
    ~OrderRecorder() override
    {
        delete_sem(fHeld);
        delete_sem(fRelease);
    }
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 'HOLD') {
            // Tells the test that the looper is now busy, then blocks the looper thread. Messages
            // arriving from here on pile up until fRelease is released. 'HOLD' itself leaves no
            // label.
            release_sem(fHeld);
            acquire_sem(fRelease);
            return;
        }
        const char* label = "?";
        message->FindString("label", &label);
        // Noted before the answer is sent, so a waiting sender is woken only after its own entry
        // is in the list.
        fLabels.Add(label);
        if (message->IsSourceWaiting()) {
            YMessage answer('ANSR');
            answer.AddString("label", label);
            message->SendReply(&answer);
        }
    }
    // The looper thread appends while the test's thread waits and reads, so the list is only
    // touched with the mutex held.
    struct Labels {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::string> list;
        void Add(const std::string& label)
        {
            std::lock_guard guard(lock);
            list.push_back(label);
            changed.notify_all();
        }
    } fLabels;
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(fLabels.lock);
        // The condition is tested before sleeping, so labels added before this call count as well.
        // Returns false if 30 seconds pass without enough of them.
        return fLabels.changed.wait_for(lock, std::chrono::seconds(30),
            [&] { return fLabels.list.size() >= count; });
    }
    std::vector<std::string> Labels()
    {
        std::lock_guard guard(fLabels.lock);
        // Returns a copy made under the lock, so the caller can compare it while the looper goes
        // on running.
        return fLabels.list;
    }
    sem_id fHeld;
    sem_id fRelease;
};

// Waits until the looper holds `count` messages, in its port or its queue.
bool holds(YLooper* looper, int32 count)
{
    bigtime_t deadline = system_time() + 30000000;
    // A waiting message may still be in the port or already be in the queue, so the two counts are
    // added. The message being handled is in neither. Gives up after 30 seconds.
    while (port_count(looper->Port()) + looper->MessageQueue()->CountMessages() < count) {
        if (system_time() > deadline)
            return false;
        snooze(1000);
    }
    return true;
}

// Messages that came through the port (from the peer) and messages of this
// team (posted, or sent with a wait for the answer) are handled in the
// order they reached the looper, while the looper was busy: a local post
// goes behind what waits in the port, however full.
TEST_F(CrossTeam, ALooperHandlesMessagesInTheOrderTheyReachedIt)
{
    // "r3": three messages from the peer; "post": a local post; "send": a
    // local send that waits for its answer, from another thread.
    struct Case {
        const char* name;
        // In the "port full" case the first step sends eight messages to a port created for eight,
        // so the post after it meets a port with no room left.
        int32 portCapacity;
        std::vector<std::string> steps;
    };
    // For "port empty", the steps post, r3, post must be handled as "post 0", "remote 0", "remote
    // 1", "remote 2", "post 2". Local labels carry the step's index, remote ones a running number.
    const Case cases[] = {
        {"port empty", 0, {"post", "r3", "post"}},
        {"port holding messages", 0, {"r5", "post", "r2", "post", "r1"}},
        {"port full", 8, {"r8", "post", "r4", "post"}},
        {"send with a reply", 0, {"r4", "send", "r2", "post", "send"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YLooper* looper = new YLooper("ordered", Y_NORMAL_PRIORITY, c.portCapacity);
        auto* recorder = new OrderRecorder;
        looper->AddHandler(recorder);
        looper->Run();
        ASSERT_EQ(looper->PostMessage('HOLD', recorder), Y_OK);
        // Wait until the looper is inside 'HOLD'. From then on it takes no further message, and
        // 'HOLD' is not among those counted, which is why held starts at 0.
        ASSERT_EQ(acquire_sem(recorder->fHeld), Y_OK);
        std::vector<std::string> expected;
        std::vector<std::thread> senders;
        // Sized up front, so the slots do not move while sender threads write to them. Each thread
        // fills only the slot of its own step.
        std::vector<std::string> answers(c.steps.size());
        int32 held = 0;
        int32 remote = 0;
        bool reached = true;
        for (size_t step = 0; step < c.steps.size() && reached; step++) {
            const std::string& kind = c.steps[step];
            if (kind[0] == 'r') {
                for (int32 i = 0; i < std::stoi(kind.substr(1)); i++) {
                    YMessage forward('FWRD');
                    forward.AddMessenger("to", YMessenger(recorder));
                    std::string label = "remote " + std::to_string(remote++);
                    forward.AddString("label", label.c_str());
                    ASSERT_EQ(fPeer.SendMessage(&forward, (YHandler*)nullptr), Y_OK);
                    expected.push_back(label);
                    held++;
                }
            } else {
                std::string label = kind + " " + std::to_string(step);
                YMessage local('locl');
                local.AddString("label", label.c_str());
                if (kind == "post") {
                    ASSERT_EQ(looper->PostMessage(&local, recorder), Y_OK);
                } else {
                    // The message and the step are captured by value because both change or vanish
                    // before the thread is done. The lambda is mutable because the send takes a
                    // non-const pointer to its copy.
                    senders.emplace_back([recorder, local, &answers, step]() mutable {
                        YMessage answer;
                        if (YMessenger(recorder).SendMessage(&local, &answer, 30000000, 30000000) == Y_OK)
                            answers[step] = answer.GetString("label", "");
                    });
                }
                expected.push_back(label);
                held++;
            }
            // Peer, sender threads and this thread are independent of each other, so each step
            // must have arrived before the next begins. Without this wait the expected order would
            // not be defined.
            reached = holds(looper, held);
            EXPECT_TRUE(reached) << "step " << step << ": the looper holds "
                                 << port_count(looper->Port()) << " in its port and "
                                 << looper->MessageQueue()->CountMessages() << " queued, not " << held;
        }
        // Released even when a step did not arrive, since otherwise the looper could not be locked
        // below and waiting senders would hold up the joins.
        release_sem(recorder->fRelease);
        EXPECT_TRUE(recorder->WaitFor(expected.size()));
        // The joins come before the answers are read and before the recorder that the threads
        // point to is deleted.
        for (std::thread& sender : senders)
            sender.join();
        EXPECT_EQ(recorder->Labels(), expected);
        for (size_t step = 0; step < c.steps.size(); step++) {
            if (c.steps[step] == "send") {
                EXPECT_EQ(answers[step], "send " + std::to_string(step));
            }
        }
        looper->Lock();
        // The recorder is taken out first, so the looper quits without it and this test can delete
        // it afterwards.
        looper->RemoveHandler(recorder);
        looper->Quit();
        delete recorder;
        // After one failed arrival the remaining cases are skipped, as each could spend another 30
        // seconds waiting.
        if (!reached)
            break;
    }
}

}   // namespace
