/*
 * Exercises the kernel kit's threads, thread messages and clocks from a host process. The small
 * functions at the top serve as bodies for spawned threads and report back through their exit
 * value, the shared run counter or a message. Most tests spawn a thread, bring it to a known
 * state, act on it and then collect it with wait_for_thread, after which its id is no longer
 * valid. Where a state is reached at an unknown moment, the test polls with short snoozes instead
 * of trusting one delay.
 */
#include "KernelTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// Shared by the tests that use count_and_return, so a test that checks the count sets it to zero
// first.
std::atomic<int> gRuns {0};

// The exit value travels inside the pointer itself: (void*)31 comes back from wait_for_thread as
// 31, and nothing is dereferenced.
int32 count_and_return(void* data)
{
    gRuns++;
    return (int32)(intptr_t)data;
}

// Needs no return statement because exit_thread does not come back; the waiter gets 77.
int32 exit_early(void*)
{
    exit_thread(77);
}

// The data points at the caller's own sem_id, so that variable must outlive the thread. The exit
// value 5 shows that the acquire came back normally.
int32 block_on_sem(void* data)
{
    acquire_sem(*(sem_id*)data);
    return 5;
}

int32 echo_data(void*)
{
    thread_id sender;
    char buf[32];
    int32 code = receive_data(&sender, buf, sizeof buf);
    // The code goes back doubled, 21 as 42. The strlen + 1 sends the closing zero too, so "ping"
    // is 5 bytes; the incoming text must therefore be terminated.
    send_data(sender, code * 2, buf, strlen(buf) + 1);
    return 0;
}

}   // namespace

TEST(Thread, SpawnsSuspendedAndRunsWhenResumed)
{
    gRuns = 0;
    thread_id t = spawn_thread(count_and_return, "suspended", Y_NORMAL_PRIORITY, (void*)(intptr_t)31);
    ASSERT_GT(t, 0);
    // Gives a thread that started too early 20 ms to show up in the counter.
    snooze(20000);
    EXPECT_EQ(gRuns.load(), 0);
    thread_info info;
    ASSERT_EQ(get_thread_info(t, &info), Y_OK);
    EXPECT_EQ(info.state, Y_THREAD_SUSPENDED);
    EXPECT_STREQ(info.name, "suspended");
    EXPECT_EQ(info.team, current_team());
    EXPECT_EQ(info.priority, Y_NORMAL_PRIORITY);
    EXPECT_EQ(resume_thread(t), Y_OK);
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(t, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 31);
    EXPECT_EQ(gRuns.load(), 1);
    // The wait has collected the thread, so its id is refused from here on.
    EXPECT_EQ(get_thread_info(t, &info), Y_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(t), Y_BAD_THREAD_ID);
}

TEST(Thread, WaitStartsANeverResumedThreadAndExitThreadGivesItsValue)
{
    thread_id a = spawn_thread(count_and_return, "waited", Y_LOW_PRIORITY, (void*)(intptr_t)9);
    status_t v = 0;
    EXPECT_EQ(wait_for_thread(a, &v), Y_OK);
    EXPECT_EQ(v, 9);
    thread_id b = spawn_thread(exit_early, "exits", Y_NORMAL_PRIORITY, nullptr);
    resume_thread(b);
    EXPECT_EQ(wait_for_thread(b, &v), Y_OK);
    EXPECT_EQ(v, 77);
    // A thread can't wait for itself; the call fails at once instead of blocking for good.
    EXPECT_EQ(wait_for_thread(find_thread(nullptr), &v), Y_BAD_THREAD_ID);
}

TEST(Thread, NamesPrioritiesAndLookUp)
{
    sem_id s = create_sem(0, "hold");
    // Left suspended during the look-ups, so the name and priority checks don't race with the
    // thread's end.
    thread_id t = spawn_thread(block_on_sem, "finder target", 15, &s);
    EXPECT_EQ(find_thread("finder target"), t);
    EXPECT_EQ(find_thread("no such thread"), Y_NAME_NOT_FOUND);
    EXPECT_EQ(rename_thread(t, "renamed target"), Y_OK);
    EXPECT_EQ(find_thread("renamed target"), t);
    EXPECT_EQ(find_thread("finder target"), Y_NAME_NOT_FOUND);
    // Gives back the previous priority, 15, not the new one.
    EXPECT_EQ(set_thread_priority(t, 20), 15);
    thread_info info;
    get_thread_info(t, &info);
    EXPECT_EQ(info.priority, 20);
    EXPECT_EQ(set_thread_priority(t, 500), Y_BAD_VALUE);
    resume_thread(t);
    // Resuming only makes the thread runnable; the loop allows it 5000 rounds of about 1 ms to
    // reach the semaphore.
    for (int i = 0; i < 5000; i++) {
        get_thread_info(t, &info);
        if (info.state == Y_THREAD_WAITING)
            break;
        snooze(1000);
    }
    EXPECT_EQ(info.state, Y_THREAD_WAITING);
    EXPECT_EQ(info.sem, s);
    // Lets the blocked acquire finish. The semaphore is deleted only after the wait, when the
    // thread no longer uses it.
    release_sem(s);
    status_t v;
    wait_for_thread(t, &v);
    EXPECT_EQ(v, 5);
    delete_sem(s);
}

TEST(Thread, ForeignThreadsGetIdsToo)
{
    thread_id mine = find_thread(nullptr);
    EXPECT_EQ(mine, current_team());   // the main thread's id is the team's
    thread_id other = -1;
    // Started by the standard library and not by spawn_thread, yet asking for its own id gives it
    // a valid one.
    std::thread t([&] { other = find_thread(nullptr); });
    t.join();
    EXPECT_GT(other, 0);
    EXPECT_NE(other, mine);
    thread_info info;
    EXPECT_EQ(get_thread_info(other, &info), Y_BAD_THREAD_ID);   // its id ended with it
}

TEST(Thread, SendAndReceiveData)
{
    thread_id t = spawn_thread(echo_data, "echo", Y_NORMAL_PRIORITY, nullptr);
    resume_thread(t);
    EXPECT_EQ(send_data(t, 21, "ping", 5), Y_OK);
    thread_id sender;
    char buf[32];
    // Blocks until the echo thread has answered, so no snooze is needed between sending and
    // receiving.
    EXPECT_EQ(receive_data(&sender, buf, sizeof buf), 42);
    EXPECT_EQ(sender, t);
    EXPECT_STREQ(buf, "ping");
    status_t v;
    wait_for_thread(t, &v);
    // The one reply has been read, so nothing may be left over for the main thread.
    EXPECT_FALSE(has_data(find_thread(nullptr)));
    EXPECT_EQ(send_data(t, 1, "x", 1), Y_BAD_THREAD_ID);
    // One byte above the limit, the smallest size that must be refused.
    std::vector<char> tooBig(Y_MAX_THREAD_DATA_SIZE + 1);
    EXPECT_EQ(send_data(find_thread(nullptr), 1, tooBig.data(), tooBig.size()), Y_BAD_VALUE);
}

TEST(Thread, SecondSendBlocksUntilTheFirstIsRead)
{
    thread_id me = find_thread(nullptr);
    // A thread holds one unread message. This one, sent to the main thread itself, fills that
    // place, so the next sender has to wait.
    ASSERT_EQ(send_data(me, 1, "first", 6), Y_OK);
    EXPECT_TRUE(has_data(me));
    std::atomic<bool> sent {false};
    std::thread other([&] {
        EXPECT_EQ(send_data(me, 2, "second", 7), Y_OK);
        sent = true;
    });
    snooze(30000);
    EXPECT_FALSE(sent.load());
    char buf[16];
    thread_id from;
    // Reading the first message frees the place for the second. Joining before this read would
    // deadlock, since the other thread is still inside send_data.
    EXPECT_EQ(receive_data(&from, buf, sizeof buf), 1);
    other.join();
    EXPECT_EQ(receive_data(&from, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "second");
}

TEST(Thread, KillOfABlockedThreadIsCooperativeAndUnwinds)
{
    sem_id s = create_sem(0, "never");
    // Static because a local struct such as Guard can't use the function's automatic variables. It
    // is set again below since a static keeps its value when the test is repeated.
    static std::atomic<bool> unwound;
    unwound = false;
    struct Guard {
        ~Guard() { unwound = true; }
    };
    thread_id t = spawn_thread(
        [](void* data) -> int32 {
            Guard g;
            acquire_sem(*(sem_id*)data);
            return 1;
        },
        "victim", Y_NORMAL_PRIORITY, &s);
    resume_thread(t);
    // Killed only once it waits on the semaphore: a kill before it starts
    // means its function never runs, so nothing would unwind.
    thread_info info {};
    for (int i = 0; i < 10000; i++) {
        if (get_thread_info(t, &info) == Y_OK && info.state == Y_THREAD_WAITING && info.sem == s)
            break;
        snooze(1000);
    }
    ASSERT_EQ(info.state, Y_THREAD_WAITING);
    ASSERT_EQ(info.sem, s);
    EXPECT_EQ(kill_thread(t), Y_OK);
    status_t v = 0;
    EXPECT_EQ(wait_for_thread(t, &v), Y_OK);
    // The exit value is Y_INTERRUPTED and not 1, so the function was left from within acquire_sem;
    // Guard's destructor still ran on the way out.
    EXPECT_EQ(v, Y_INTERRUPTED);
    EXPECT_TRUE(unwound.load());
    int32 count;
    get_sem_count(s, &count);
    // The killed waiter leaves no trace in the count, which is 0 as at creation.
    EXPECT_EQ(count, 0);
    delete_sem(s);
}

TEST(Thread, KillOfASuspendedThreadMeansItNeverRuns)
{
    gRuns = 0;
    thread_id t = spawn_thread(count_and_return, "never runs", Y_NORMAL_PRIORITY, nullptr);
    EXPECT_EQ(kill_thread(t), Y_OK);
    status_t v;
    // The wait succeeds although the function was never entered: a killed thread still has to be
    // collected.
    EXPECT_EQ(wait_for_thread(t, &v), Y_OK);
    EXPECT_EQ(gRuns.load(), 0);
}

TEST(Thread, SuspendTakesEffectAtTheNextKernelCall)
{
    // Static so that the lambda can use them without a capture; only a lambda without captures
    // converts to the plain function pointer spawn_thread takes.
    static std::atomic<int> ticks;
    static std::atomic<bool> stop;
    ticks = 0;
    stop = false;
    thread_id t = spawn_thread(
        [](void*) -> int32 {
            while (!stop.load()) {
                ticks++;
                // The kernel call at which a pending suspension takes hold; the loop comes here on
                // each round.
                snooze(1000);
            }
            return 0;
        },
        "ticker", Y_NORMAL_PRIORITY, nullptr);
    resume_thread(t);
    snooze(20000);
    EXPECT_EQ(suspend_thread(t), Y_OK);
    thread_info info;
    // suspend_thread can return before the thread has stopped, so the state is polled.
    for (int i = 0; i < 5000; i++) {
        get_thread_info(t, &info);
        if (info.state == Y_THREAD_SUSPENDED)
            break;
        snooze(1000);
    }
    EXPECT_EQ(info.state, Y_THREAD_SUSPENDED);
    // Read only once the thread is seen suspended; an earlier reading could miss a last tick and
    // fail the comparison.
    int before = ticks.load();
    snooze(30000);
    EXPECT_EQ(ticks.load(), before);
    EXPECT_EQ(resume_thread(t), Y_OK);
    for (int i = 0; i < 5000 && ticks.load() == before; i++)
        snooze(1000);
    EXPECT_GT(ticks.load(), before);
    // Set after the resume, since a suspended thread could not see it and the wait below would
    // hang.
    stop = true;
    status_t v;
    wait_for_thread(t, &v);
}

TEST(Thread, IteratesTheTeamsThreadsMainFirst)
{
    thread_id t = spawn_thread(count_and_return, "listed", Y_NORMAL_PRIORITY, nullptr);
    // The cookie must start at 0 and is carried from call to call; team 0 stands for the calling
    // team.
    int32 cookie = 0;
    thread_info info;
    std::vector<thread_id> seen;
    while (get_next_thread_info(0, &cookie, &info) == Y_OK)
        seen.push_back(info.thread);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), current_team());
    EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end());
    // The thread was never resumed, so it is killed and collected to keep it out of later tests.
    kill_thread(t);
    status_t v;
    wait_for_thread(t, &v);
}

TEST(Time, SnoozeAndSystemTime)
{
    bigtime_t start = system_time();
    EXPECT_EQ(snooze(15000), Y_OK);
    EXPECT_GE(system_time() - start, 15000);
    start = system_time();
    EXPECT_EQ(snooze_until(start + 15000, Y_SYSTEM_TIMEBASE), Y_OK);
    EXPECT_GE(system_time(), start + 15000);
    EXPECT_EQ(snooze_until(0, 99), Y_BAD_VALUE);
}

TEST(Time, RealTimeClockMovesOnlyItsOffset)
{
    uint32 host = (uint32)time(nullptr);
    EXPECT_LE(real_time_clock() - host, 2u);
    set_real_time_clock(host + 3600);
    EXPECT_LE(real_time_clock() - (host + 3600), 2u);
    // The subtraction is unsigned, so a clock set back by one second would wrap to 4294967295 and
    // fail as well.
    EXPECT_LE((uint32)time(nullptr) - host, 2u);   // the host's clock is untouched
    bigtime_t us = real_time_clock_usecs();
    EXPECT_LE(us / 1000000 - (host + 3600), 2);
}

// The steps build on each other: the root must start without a zone, and the GMT mode set first
// must survive the later set_timezone.
TEST(Time, ZoneAndClockModeLiveInTheRoot)
{
    char name[Y_PATH_NAME_LENGTH];
    bool gmt = true;
    EXPECT_EQ(_kget_tzfilename_(name, sizeof name, &gmt), Y_NO_INIT);
    EXPECT_EQ(_kset_tzfilename_(nullptr, 0, true), Y_OK);   // the mode only
    rtc_info rtc;
    ASSERT_EQ(_kget_rtc_info_(&rtc), Y_OK);
    EXPECT_TRUE(rtc.is_gmt);
    EXPECT_EQ(_kget_tzfilename_(name, sizeof name, &gmt), Y_NO_INIT);
    const char* zone = "/usr/share/zoneinfo/Europe/Paris";
    ASSERT_EQ(access(zone, R_OK), 0) << "the zone files come with the Debian package tzdata";
    EXPECT_EQ(set_timezone(zone), Y_OK);
    ASSERT_EQ(_kget_tzfilename_(name, sizeof name, &gmt), Y_OK);
    EXPECT_STREQ(name, zone);
    EXPECT_TRUE(gmt);   // kept
    EXPECT_STREQ(getenv("TZ"), zone);
    // Too short for the zone's path, which must be reported and not cut off.
    char tiny[4];
    EXPECT_EQ(_kget_tzfilename_(tiny, sizeof tiny, &gmt), Y_NAME_TOO_LONG);
    EXPECT_EQ(set_timezone("/no/such/zone"), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(_kset_tzfilename_("a\nb", 3, false), Y_BAD_VALUE);
}

TEST(Time, StimeSetsOnlyTheSimulatedClock)
{
    time_t host = time(nullptr);
    // One day back. The differences below are signed and taken as absolute values, so a deviation
    // either way counts.
    time_t wanted = host - 86400;
    EXPECT_EQ(stime(&wanted), 0);
    EXPECT_LE(std::llabs((long long)real_time_clock() - (long long)wanted), 2);
    EXPECT_LE(std::llabs((long long)time(nullptr) - (long long)host), 2);
    time_t bad = -5;
    EXPECT_EQ(stime(&bad), -1);
    EXPECT_EQ(stime(nullptr), -1);
}
