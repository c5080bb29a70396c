/*
 * Checks the semaphore calls and the atomic operations with real threads and a real signal. The
 * threaded tests share a pattern: a thread blocks in an acquire, the test polls get_sem_count
 * until the negative count shows it waiting, and only then releases, deletes or signals. Each poll
 * is bounded, so a waiter that never blocks cannot hang the loop. The atomics are tested alone and
 * also as half of a lock whose other half is a semaphore.
 */
#include "KernelTestSupport.h"

#include <atomic>
#include <csignal>
#include <thread>

TEST(Semaphore, CountsAcquiresAndReleases)
{
    sem_id s = create_sem(3, "counter");
    ASSERT_GT(s, 0);
    int32 count;
    EXPECT_EQ(acquire_sem_etc(s, 2, 0, 0), Y_OK);
    EXPECT_EQ(get_sem_count(s, &count), Y_OK);
    EXPECT_EQ(count, 1);
    // One is left and two are wanted. A relative timeout of 0 does not wait and gives
    // Y_WOULD_BLOCK, not Y_TIMED_OUT. It must take nothing: the later 5 is 1 + 4.
    EXPECT_EQ(acquire_sem_etc(s, 2, Y_RELATIVE_TIMEOUT, 0), Y_WOULD_BLOCK);
    EXPECT_EQ(release_sem_etc(s, 4, Y_DO_NOT_RESCHEDULE), Y_OK);
    EXPECT_EQ(get_sem_count(s, &count), Y_OK);
    EXPECT_EQ(count, 5);
    sem_info info;
    ASSERT_EQ(get_sem_info(s, &info), Y_OK);
    EXPECT_STREQ(info.name, "counter");
    EXPECT_EQ(info.team, current_team());
    EXPECT_EQ(delete_sem(s), Y_OK);
    EXPECT_EQ(acquire_sem(s), Y_BAD_SEM_ID);
    EXPECT_EQ(release_sem(s), Y_BAD_SEM_ID);
    EXPECT_EQ(get_sem_count(s, &count), Y_BAD_SEM_ID);
    EXPECT_EQ(delete_sem(s), Y_BAD_SEM_ID);
}

TEST(Semaphore, RejectsBadArguments)
{
    EXPECT_EQ(create_sem(-1, "negative"), Y_BAD_VALUE);
    sem_id s = create_sem(0, nullptr);
    ASSERT_GT(s, 0);
    EXPECT_EQ(acquire_sem_etc(s, 0, 0, 0), Y_BAD_VALUE);
    EXPECT_EQ(release_sem_etc(s, -1, 0), Y_BAD_VALUE);
    EXPECT_EQ(acquire_sem(0), Y_BAD_SEM_ID);
    EXPECT_EQ(acquire_sem(-5), Y_BAD_SEM_ID);
    delete_sem(s);
}

TEST(Semaphore, TimeOutsRelativeAndAbsolute)
{
    sem_id s = create_sem(0, "timeouts");
    bigtime_t start = system_time();
    EXPECT_EQ(acquire_sem_etc(s, 1, Y_RELATIVE_TIMEOUT, 20000), Y_TIMED_OUT);
    // Only the lower bound is checked, since a busy machine may wake the thread late but must
    // never wake it early.
    EXPECT_GE(system_time() - start, 20000);
    start = system_time();
    EXPECT_EQ(acquire_sem_etc(s, 1, Y_ABSOLUTE_TIMEOUT, start + 20000), Y_TIMED_OUT);
    EXPECT_GE(system_time() - start, 20000);
    // This deadline passed before the call, and the answer is still Y_TIMED_OUT, unlike the
    // Y_WOULD_BLOCK of a relative 0.
    EXPECT_EQ(acquire_sem_etc(s, 1, Y_ABSOLUTE_TIMEOUT, start - 1000), Y_TIMED_OUT);
    delete_sem(s);
}

TEST(Semaphore, ReleaseWakesAWaiterAndCountShowsIt)
{
    sem_id s = create_sem(0, "wake");
    std::atomic<bool> got {false};
    std::thread waiter([&] {
        EXPECT_EQ(acquire_sem_etc(s, 2, 0, 0), Y_OK);
        got = true;
    });
    int32 count = 0;
    // Without this wait the first release could come before the thread blocks, and the negative
    // count would never be seen.
    for (int i = 0; i < 5000 && count != -2; i++) {
        get_sem_count(s, &count);
        snooze(1000);
    }
    EXPECT_EQ(count, -2);   // one waiter wants two
    release_sem(s);
    snooze(10000);
    EXPECT_FALSE(got.load());
    release_sem(s);
    waiter.join();
    EXPECT_TRUE(got.load());
    delete_sem(s);
}

TEST(Semaphore, DeletionWakesEveryWaiterWithBadId)
{
    sem_id s = create_sem(0, "doomed");
    std::atomic<int> bad {0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++)
        waiters.emplace_back([&] {
            if (acquire_sem(s) == Y_BAD_SEM_ID)
                bad++;
        });
    int32 count = 0;
    // Four waiters of one each make -4. A thread arriving after the deletion would also get
    // Y_BAD_SEM_ID, but without having been woken.
    for (int i = 0; i < 5000 && count != -4; i++) {
        get_sem_count(s, &count);
        snooze(1000);
    }
    EXPECT_EQ(delete_sem(s), Y_OK);
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(bad.load(), 4);
}

TEST(Semaphore, BenaphoreWithAtomicAddStaysExclusive)
{
    // The lock pattern programs build from atomic_add and a semaphore.
    int32 atom = 0;
    sem_id s = create_sem(0, "benaphore");
    int64 counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; i++) {
            // atomic_add returns the value before the add: the first thread in sees 0 and skips
            // the semaphore, later ones see more and block. On leaving, a previous value above 1
            // means another has announced itself, and the semaphore's count keeps the release even
            // if that thread has not blocked yet.
            if (atomic_add(&atom, 1) > 0)
                acquire_sem(s);
            counter++;
            if (atomic_add(&atom, -1) > 1)
                release_sem(s);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    delete_sem(s);
}

TEST(Semaphore, OwnerCanBeGivenToTheSystemTeam)
{
    sem_id s = create_sem(1, "kept");
    EXPECT_EQ(set_sem_owner(s, Y_SYSTEM_TEAM), Y_OK);
    sem_info info;
    get_sem_info(s, &info);
    EXPECT_EQ(info.team, Y_SYSTEM_TEAM);
    EXPECT_EQ(set_sem_owner(s, 999999), Y_BAD_TEAM_ID);
    delete_sem(s);
}

TEST(Atomics, ReturnPreviousValues)
{
    // The value goes 5, 8, 8 & 12 = 8, then 9, each call giving the one before.
    int32 v = 5;
    EXPECT_EQ(atomic_add(&v, 3), 5);
    EXPECT_EQ(atomic_and(&v, 0xC), 8);
    EXPECT_EQ(atomic_or(&v, 1), 8);
    EXPECT_EQ(atomic_get(&v), 9);
    int64 w = 1LL << 40;
    EXPECT_EQ(atomic_add64(&w, 1), 1LL << 40);
    EXPECT_EQ(atomic_or64(&w, 2), (1LL << 40) + 1);
    EXPECT_EQ(atomic_and64(&w, 3), (1LL << 40) + 3);
    EXPECT_EQ(atomic_get64(&w), 3);
}

namespace {
std::atomic<int> gSignals {0};
void count_signal(int)
{
    gSignals++;
}
}   // namespace

TEST(Semaphore, SignalsInterruptOnlyInterruptibleWaits)
{
    struct sigaction sa {};
    sa.sa_handler = count_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
    sem_id s = create_sem(0, "interruptible");
    for (bool interruptible : {true, false}) {
        SCOPED_TRACE(interruptible);
        gSignals = 0;
        // 1 marks "no result yet", as Y_OK is 0 and errors are negative.
        std::atomic<status_t> result {1};
        std::atomic<thread_id> waiterId {-1};
        std::thread waiter([&] {
            // Stored before the acquire, so the id is valid once the count reads -1.
            waiterId = find_thread(nullptr);
            result = acquire_sem_etc(s, 1, interruptible ? Y_CAN_INTERRUPT : 0, 0);
        });
        int32 count = 0;
        for (int i = 0; i < 5000 && count != -1; i++) {
            get_sem_count(s, &count);
            snooze(1000);
        }
        ASSERT_EQ(count, -1);
        EXPECT_EQ(send_signal(waiterId.load(), Y_SIGUSR1), Y_OK);
        for (int i = 0; i < 5000 && gSignals.load() == 0; i++)
            snooze(1000);
        snooze(20000);
        EXPECT_EQ(gSignals.load(), 1);
        if (interruptible) {
            // The waiter stores what acquire_sem_etc gave once it runs again.
            for (int i = 0; i < 10000 && result.load() == 1; i++)
                snooze(1000);
            EXPECT_EQ(result.load(), Y_INTERRUPTED);
        } else {
            EXPECT_EQ(result.load(), 1);   // still waiting
            release_sem(s);
        }
        waiter.join();
        if (!interruptible) {
            EXPECT_EQ(result.load(), Y_OK);
        }
    }
    delete_sem(s);
}
