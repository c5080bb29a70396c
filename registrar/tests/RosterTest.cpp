// The roster in one process: launch modes, tokens, the waiting look-ups,
// the pulse check and the task bar notices.

#include "Roster.h"
#include "Shutdown.h"

#include "RegistrarDefs.h"
#include "YLooper.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace registrar;

namespace {

entry_ref ref_of(const char* name)
{
    return entry_ref(3, 100, name);
}

// A looper that keeps the codes it receives.
class Collector : public YLooper {
public:
    Collector() : YLooper("collector") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard lock(fLock);
        fMessages.push_back(*message);
    }
    std::vector<YMessage> Messages()
    {
        std::lock_guard lock(fLock);
        return fMessages;
    }
    bool WaitFor(uint32 what, size_t count = 1)
    {
        return verdan_test::wait_until([&] {
            size_t n = 0;
            for (const YMessage& m : Messages())
                n += m.what == what;
            return n >= count;
        }, 5000000);
    }

private:
    std::mutex fLock;
    std::vector<YMessage> fMessages;
};

thread_id dead_thread()
{
    thread_id thread = spawn_thread([](void*) -> int32 { return 0; }, "short", Y_NORMAL_PRIORITY, nullptr);
    resume_thread(thread);
    status_t exitValue;
    wait_for_thread(thread, &exitValue);
    return thread;
}

}   // namespace

TEST(Roster, LaunchModesDecideWhoIsRunning)
{
    struct Case {
        const char* name;
        uint32 flags;
        const char* secondSignature;
        const char* secondRef;
        bool refused;
    };
    const Case cases[] = {
        {"exclusive, same signature", 2, "application/x-a", "other", true},
        {"exclusive, other signature", 2, "application/x-b", "app", false},
        {"single, same file", 0, "application/x-b", "app", true},
        {"single, other file", 0, "application/x-a", "other", false},
        {"mode 3 as single", 3, "application/x-b", "app", true},
        {"multiple, same file", 1, "application/x-a", "app", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roster roster;
        // Instances that run: a launch is checked against live ones.
        const thread_id alive = find_thread(nullptr);
        int32 first = roster.AddApplication("application/x-a", ref_of("app"), c.flags, current_team(), alive, 5, true);
        EXPECT_GT(first, 0);
        int32 second
            = roster.AddApplication(c.secondSignature, ref_of(c.secondRef), c.flags, current_team(), alive, 6, true);
        EXPECT_EQ(second == 0, c.refused);
        EXPECT_EQ(roster.CountEntries(), c.refused ? 1 : 2);
        bool running = false;
        int32 token = roster.PreRegister(c.secondSignature, ref_of(c.secondRef), c.flags, -1, &running);
        EXPECT_EQ(running, c.refused || (c.flags & 3) == 2 || (c.flags & 3) == 0 || (c.flags & 3) == 3);
        EXPECT_EQ(token == -1, running);
    }
}

TEST(Roster, TokensAreNeverZero)
{
    Roster roster;
    roster.SetNextToken(-1);
    EXPECT_EQ(roster.AddApplication("application/x-a", ref_of("a"), 1, 1, 1, 1, true), -1);
    EXPECT_EQ(roster.AddApplication("application/x-a", ref_of("a"), 1, 2, 2, 2, true), 1);
}

TEST(Roster, ANoWaitLookupOfAPendingEntryIsDeferred)
{
    Roster roster;
    bool running;
    int32 token = roster.PreRegister("application/x-pending", ref_of("p"), 1, -1, &running);
    roster.SetTeamAndThread(token, 40, 40);
    WaitState state = WaitState::NoWait;
    AppInfo info;
    EXPECT_EQ(roster.InfoOfSignature("application/x-pending", &info, &state), -1);
    EXPECT_EQ(state, WaitState::Deferred);
    state = WaitState::NoWait;
    EXPECT_EQ(roster.InfoOfSignature("application/x-absent", &info, &state), -1);
    EXPECT_EQ(state, WaitState::NoWait);

    // A waiting look-up answers once the entry registers...
    std::thread complete([&] {
        snooze(150000);
        roster.CompleteRegistration(40, 41, 42);
    });
    state = WaitState::Wait;
    EXPECT_EQ(roster.InfoOfSignature("application/x-pending", &info, &state), Y_OK);
    EXPECT_EQ(info.port, 42);
    EXPECT_EQ(info.thread, 41);
    complete.join();

    // ... or gives -1 once it goes.
    token = roster.PreRegister("application/x-gone", ref_of("g"), 1, -1, &running);
    std::thread remove([&] {
        snooze(150000);
        roster.RemoveByToken(token);
    });
    state = WaitState::Wait;
    EXPECT_EQ(roster.TeamForRef(ref_of("g"), &state), -1);
    remove.join();
}

TEST(Roster, PendingRegistrationFindsTheEntryOfItsTeam)
{
    Roster roster;
    bool running;
    int32 token = roster.PreRegister("application/x-mine", ref_of("mine"), 1, -1, &running);
    AppInfo info;
    WaitState state = WaitState::NoWait;
    EXPECT_FALSE(roster.PendingRegistration(ref_of("mine"), 50, &info, &state));
    EXPECT_EQ(state, WaitState::Deferred);   // an entry without the team yet
    roster.SetTeamAndThread(token, 50, 50);
    state = WaitState::NoWait;
    EXPECT_TRUE(roster.PendingRegistration(ref_of("mine"), 50, &info, &state));
    EXPECT_EQ(info.signature, "application/x-mine");
    state = WaitState::NoWait;
    EXPECT_FALSE(roster.PendingRegistration(ref_of("other"), 50, &info, &state));
    EXPECT_EQ(state, WaitState::NoWait);
}

TEST(Roster, PulseCheckDropsDeadThreadsAndDeadLaunches)
{
    Roster roster;
    thread_id alive = find_thread(nullptr);
    roster.AddApplication("application/x-1", ref_of("1"), 1, 101, dead_thread(), 1, true);
    roster.AddApplication("application/x-2", ref_of("2"), 1, 102, dead_thread(), 2, true);
    bool running;
    roster.PreRegister("application/x-3", ref_of("3"), 1, -1, &running);   // no team yet
    roster.AddApplication("application/x-4", ref_of("4"), 1, 104, dead_thread(), 4, true);
    roster.AddApplication("application/x-5", ref_of("5"), 1, current_team(), alive, 5, true);
    roster.PulseCheck();
    EXPECT_EQ(roster.CountEntries(), 2);   // the live one and the fresh pending launch
    roster.SetPendingLimit(0);
    snooze(1000);
    roster.PulseCheck();
    EXPECT_EQ(roster.CountEntries(), 1);
    EXPECT_EQ(roster.Teams(), std::vector<team_id>{current_team()});
}

// A launch right after an instance ended (before the pulse has noticed)
// is not told that it runs: the ended one is dropped and the launch gets
// its entry. A live instance still keeps it out.
TEST(Roster, ALaunchAfterAnInstanceEndedIsNotToldItRuns)
{
    struct Case {
        const char* name;
        uint32 flags;
        bool alive;
        bool running;
    } cases[] = {
        {"exclusive, ended", 2, false, false},
        {"single, ended", 0, false, false},
        {"exclusive, alive", 2, true, true},
        {"single, alive", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roster roster;
        thread_id thread = c.alive ? find_thread(nullptr) : dead_thread();
        team_id team = c.alive ? current_team() : 101;
        ASSERT_NE(roster.AddApplication("application/x-mail", ref_of("mail"), c.flags, team, thread, 7, true), 0);
        bool running = !c.running;
        int32 token = roster.PreRegister("application/x-mail", ref_of("mail"), c.flags, -1, &running);
        EXPECT_EQ(running, c.running);
        EXPECT_EQ(token == -1, c.running);
        // The ended entry is gone and the launch has its own; or the live one stays alone.
        EXPECT_EQ(roster.CountEntries(), 1);
    }
}

TEST(Roster, TaskBarHearsOfStartsQuitsAndActivations)
{
    Collector* bar = new Collector;
    bar->Run();
    Collector* app = new Collector;
    app->Run();
    {
        Roster roster;
        team_id me = current_team();
        // Only one entry per team: the task bar and the application are given
        // made-up teams whose messengers reach the two loopers.
        roster.AddApplication(TASK_BAR_MIME_SIG, ref_of("bar"), 2, me, find_thread(nullptr), bar->Port(), true);
        roster.AddApplication("application/x-app", ref_of("app"), 1, 900, 900, app->Port(), true);
        ASSERT_TRUE(bar->WaitFor(TASK_BAR_APP_ADDED));
        EXPECT_STREQ(bar->Messages()[0].GetString("mime_sig", ""), "application/x-app");
        EXPECT_EQ(bar->Messages()[0].GetInt32("team", 0), 900);

        EXPECT_TRUE(roster.Activate(me));
        EXPECT_FALSE(roster.Activate(me));
        ASSERT_TRUE(bar->WaitFor(TASK_BAR_APP_ACTIVATED));
        ASSERT_TRUE(bar->WaitFor(Y_APP_ACTIVATED));   // the task bar itself is active now

        EXPECT_EQ(roster.RemoveByTeam(900), Y_OK);
        ASSERT_TRUE(bar->WaitFor(TASK_BAR_APP_REMOVED));
        EXPECT_EQ(roster.RemoveByTeam(900), Y_BAD_TEAM_ID);

        // The task bar's own removal drops its messenger: no notice about it.
        size_t before = bar->Messages().size();
        EXPECT_EQ(roster.RemoveByTeam(me), Y_OK);
        roster.AddApplication("application/x-late", ref_of("late"), 1, 901, 901, app->Port(), true);
        snooze(200000);
        EXPECT_EQ(bar->Messages().size(), before);
    }
    bar->Lock();
    bar->Quit();
    app->Lock();
    app->Quit();
}

TEST(Shutdown, ServersAreAskedByRankAfterTheApplications)
{
    Roster roster;
    int32 team = 200;
    auto add = [&](const char* signature, uint32 flags) {
        roster.AddApplication(signature, entry_ref(3, 1, signature), flags | 1, team, team, 1, true);
        return team++;
    };
    team_id post = add("application/x-vnd.Yeb-POST", 4);
    team_id ui1 = add("application/x-vnd.one", 0);
    team_id background = add("application/x-vnd.helper", 4);
    team_id debug = add("application/x-vnd.Yeb-DBSV", 4);
    team_id nets = add("application/x-vnd.Yeb-NETS", 0);
    team_id ui2 = add("application/x-vnd.two", 0);
    add(ROSTER_MIME_SIG, 6);
    add(KERNEL_MIME_SIG, 6);
    team_id bar = add("application/x-vnd.Yeb-DKRL", 4);
    EXPECT_EQ(ui_applications(&roster, {}), (std::vector<team_id>{ui1, ui2}));
    EXPECT_EQ(ui_applications(&roster, {ui1}), (std::vector<team_id>{ui2}));
    EXPECT_EQ(servers_and_background(&roster, {}),
        (std::vector<team_id>{ui1, ui2, debug, bar, nets, post, background}));
    EXPECT_EQ(server_rank("application/x-vnd.Yeb-POST", 0), 2);
    EXPECT_EQ(server_rank("application/x-vnd.Yeb-DBSV", 0), 9);
    EXPECT_EQ(server_rank("application/x-vnd.other", 4), 1);
    EXPECT_EQ(server_rank("application/x-vnd.other", 0), 0);
}
