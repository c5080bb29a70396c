/*
 * Exercises the application object inside the test process: a subclass notes each hook it
 * receives, tests queue messages through the global messenger, and Run then dispatches them on the
 * test's own thread until something calls Quit. Results are read after Run has returned, so plain
 * strings suffice for what the hooks collect, while a flag that another thread polls is atomic.
 * Other tests check construction and look-up by signature without running the loop. The command
 * line is checked with a peer program that reports back to a collecting looper, and a message
 * runner is timed against such a looper.
 */
#include "AppTestSupport.h"

#include <atomic>
#include <thread>
#include <unistd.h>

#include "AppDefs.h"
#include "YApplication.h"
#include "YMessageRunner.h"

using app_test::CollectingLooper;

namespace {

// Each hook that the order test covers appends one letter, so a whole run can be compared as one
// string. Pulse only counts, since its number of calls depends on time.
class TestApp : public YApplication {
public:
    TestApp() : YApplication("application/x-vnd.verdan-test-app") {}
    void ReadyToRun() override
    {
        readyCount++;
        order += "R";
    }
    void Pulse() override
    {
        // The equality test makes exactly one pulse call Quit, the fifth, and the rate test relies
        // on that count.
        if (++pulses == 5)
            Quit();
    }
    void AboutRequested() override { order += "A"; }
    void RefsReceived(YMessage* message) override
    {
        int32 device;
        int64 directory;
        std::string leaf;
        if (message->FindFlatRef("refs", 0, &device, &directory, &leaf) == Y_OK)
            refLeaf = leaf;
        order += "F";
    }
    void AppActivated(bool active) override { order += active ? "+" : "-"; }
    void ArgvReceived(int32 argc, char** argv) override
    {
        order += "V";
        // Arguments pile up over several calls: the runner's own command line may come before the
        // message a test sends, so tests look at the end of the list.
        for (int32 i = 0; i < argc; i++)
            args.push_back(argv[i]);
        const char* dir;
        if (CurrentMessage()->FindString("cwd", &dir) == Y_OK)
            cwd = dir;
        // Set last, after order, args and cwd are written, because the thread that polls it ends
        // the run as soon as it is true.
        if (argc == 2 && args.back() == "file")
            sawFile = true;
    }
    bool QuitRequested() override
    {
        // Logged before the answer, so a refused request still shows up in the order.
        order += "Q";
        return allowQuit;
    }
    std::atomic<int> readyCount{0};
    std::atomic<int> pulses{0};
    std::string order;
    std::string refLeaf;
    std::vector<std::string> args;
    std::string cwd;
    std::atomic<bool> sawFile{false};
    bool allowQuit = true;
};

TEST(YApplicationTest, HooksRunInOrderAndQuitEndsRun)
{
    TestApp app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    EXPECT_EQ(yeb_app, &app);
    EXPECT_TRUE(yeb_app_messenger.IsValid());
    EXPECT_STREQ(app.Signature(), "application/x-vnd.verdan-test-app");
    // Messages queued before Run wait for it, after ReadyToRun.
    yeb_app_messenger.SendMessage(Y_ABOUT_REQUESTED);
    YMessage refs(Y_REFS_RECEIVED);
    refs.AddFlatRef("refs", 1, 2, "letter.txt");
    yeb_app_messenger.SendMessage(&refs);
    YMessage activated(Y_APP_ACTIVATED);
    activated.AddBool("active", false);
    yeb_app_messenger.SendMessage(&activated);
    // Stays false to the end. Run must therefore be ended by Quit itself, which does not ask
    // QuitRequested: the expected order holds a single Q, from the refused message.
    app.allowQuit = false;
    yeb_app_messenger.SendMessage(Y_QUIT_REQUESTED);   // refused
    YMessage argv(Y_ARGV_RECEIVED);
    // With argc 2 and "file" as the last argument, this is the message that sets sawFile and lets
    // the quitter go on.
    argv.AddInt32("argc", 2);
    argv.AddString("argv", "prog");
    argv.AddString("argv", "file");
    argv.AddString("cwd", "/boot/home");
    yeb_app_messenger.SendMessage(&argv);
    std::thread quitter([&] {
        // Quit from another thread once the others are done.
        while (!app.sawFile)
            snooze(1000);
        app.Quit();
    });
    thread_id thread = app.Run();
    quitter.join();
    // Run keeps the calling thread for the loop, so the id it returns is this thread's own.
    EXPECT_EQ(thread, find_thread(nullptr));
    // The test runner's command line has arguments of its own, so '_ARG'
    // may come first.
    std::string order = app.order;
    // With a command line message in front the log reads "VRAF-QV"; dropping the first letter
    // gives the same "RAF-QV" as without one.
    if (!order.empty() && order[0] == 'V')
        order.erase(0, 1);
    EXPECT_EQ(order, "RAF-QV");
    EXPECT_EQ(app.readyCount.load(), 1);
    EXPECT_EQ(app.refLeaf, "letter.txt");
    ASSERT_GE(app.args.size(), 2u);
    EXPECT_EQ(app.args[app.args.size() - 2], "prog");
    EXPECT_EQ(app.args.back(), "file");
    EXPECT_EQ(app.cwd, "/boot/home");
}

TEST(YApplicationTest, PulseAtTheSetRate)
{
    TestApp app;
    // Taken before the rate is set: the pulses are timed from SetPulseRate.
    bigtime_t start = system_time();
    app.SetPulseRate(10000);
    EXPECT_EQ(app.PulseRate(), 10000);
    app.Run();   // Pulse quits on the fifth
    EXPECT_EQ(app.pulses.load(), 5);
    // Five pulses 10000 us apart need at least 50000 us; there is no upper bound, since a loaded
    // machine may be late.
    EXPECT_GE(system_time() - start, 50000);
}

TEST(YApplicationTest, BadSignatureAndSecondApplication)
{
    status_t status;
    {
        // The inner scope destroys the rejected object before a valid application is made.
        YApplication bad("text/plain", &status);
        EXPECT_EQ(status, Y_BAD_VALUE);
        EXPECT_EQ(yeb_app, nullptr);
    }
    TestApp first;
    YApplication second("application/x-vnd.verdan-second", &status);
    EXPECT_EQ(status, Y_ALREADY_RUNNING);
    EXPECT_EQ(yeb_app, &first);
}

TEST(YApplicationTest, MessengerBySignatureFindsItself)
{
    TestApp app;
    status_t status;
    // The look-up succeeds although Run was never called: constructing the application is enough
    // to be found.
    YMessenger messenger("application/x-vnd.verdan-test-app", -1, &status);
    EXPECT_EQ(status, Y_OK);
    EXPECT_EQ(messenger, yeb_app_messenger);
}

TEST(YApplicationTest, ArgvReceivedWithCwdFromTheCommandLine)
{
    CollectingLooper report("argv report");
    char cwd[Y_PATH_NAME_LENGTH];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    team_id team = app_test::start_peer({"argv", std::to_string(current_team()),
        std::to_string(report.looper->Port()), "first arg", "second"});
    ASSERT_GE(team, 0);
    ASSERT_TRUE(report.collector->WaitFor(1));
    YMessage message = report.collector->At(0);
    ASSERT_EQ(message.what, (uint32)'ARGV');
    type_code type;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("argv", &type, &count), Y_OK);
    // One entry comes before the five arguments passed to start_peer, so "first arg" is at index
    // 4, its space intact, and "second" at 5.
    ASSERT_EQ(count, 6);
    const char* arg;
    ASSERT_EQ(message.FindString("argv", 4, &arg), Y_OK);
    EXPECT_STREQ(arg, "first arg");
    ASSERT_EQ(message.FindString("argv", 5, &arg), Y_OK);
    EXPECT_STREQ(arg, "second");
    EXPECT_STREQ(message.GetString("cwd", ""), cwd);
    // Starts at -1, so an exit value that was never filled in fails the check below.
    status_t exitValue = -1;
    EXPECT_EQ(wait_for_thread(team, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}

TEST(YMessageRunnerTest, SendsCountTimesAtTheInterval)
{
    CollectingLooper target("runner target");
    YMessage tick('tick');
    bigtime_t start = system_time();
    YMessageRunner runner(target.Messenger(), &tick, 10000, 3);
    ASSERT_EQ(runner.InitCheck(), Y_OK);
    ASSERT_TRUE(target.collector->WaitFor(3));
    // The first message comes after a full interval, not at once, so three of them take at least 3
    // * 10000 us.
    EXPECT_GE(system_time() - start, 30000);
    // Four more intervals give a surplus message time to arrive before the count is checked.
    snooze(40000);
    EXPECT_EQ(target.collector->Count(), 3u);
    bigtime_t interval;
    int32 count;
    ASSERT_EQ(runner.GetInfo(&interval, &count), Y_OK);
    EXPECT_EQ(interval, 10000);
    // The runner reports the sends still to come, which is 0 after the third.
    EXPECT_EQ(count, 0);
    YMessageRunner bad(target.Messenger(), &tick, 0, 1);
    EXPECT_EQ(bad.InitCheck(), Y_BAD_VALUE);
}

}   // namespace
