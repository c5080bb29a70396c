// Flight's frame loop and memory pool: nothing runs before a game starts,
// Pause takes effect after the frame in progress, the two views are drawn at
// the same time (and the second never without a second player), and the
// pool's blocks and marks keep their list consistent.

#include "FlightFrames.h"
#include "FlightPool.h"

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include <atomic>
#include <vector>

TEST(FlightFramesTest, NothingRunsBeforeAGameAndPauseWaitsForTheFrame)
{
    std::atomic<int> steps {0}, shown {0};
    FlFrameLoop loop({[&] { steps++; }, [] { snooze(2000); }, nullptr, [&] { shown++; }, nullptr, nullptr, nullptr});
    snooze(200000);
    EXPECT_EQ(steps.load(), 0);
    loop.Start();
    ASSERT_TRUE(verdan_test::wait_until([&] { return steps.load() > 10; }, 10000000));
    loop.Pause();
    int paused = steps.load();
    // The frame that was running has been shown.
    EXPECT_TRUE(verdan_test::wait_until([&] { return shown.load() >= paused; }, 1000000));
    snooze(100000);
    EXPECT_EQ(steps.load(), paused);
    loop.Start();
    ASSERT_TRUE(verdan_test::wait_until([&] { return steps.load() > paused; }, 10000000));
}

TEST(FlightFramesTest, BothViewsAreDrawnAtTheSameTime)
{
    std::atomic<int> view2 {0};
    std::atomic<bool> in1 {false}, in2 {false}, overlapped {false};
    FlFrameLoop loop({nullptr,
        [&] {
            in1 = true;
            for (int i = 0; i < 200 && !in2; i++)
                snooze(1000);
            overlapped = overlapped || in2;
            in1 = false;
        },
        [&] {
            view2++;
            in2 = true;
            for (int i = 0; i < 200 && !in1; i++)
                snooze(1000);
            overlapped = overlapped || in1;
            in2 = false;
        },
        nullptr, nullptr, nullptr, nullptr});
    loop.Start();
    snooze(100000);
    EXPECT_EQ(view2.load(), 0);   // no second player: "Render2" never runs
    loop.SetSecondPlayer(true);
    ASSERT_TRUE(verdan_test::wait_until([&] { return view2.load() > 3; }, 10000000));
    EXPECT_TRUE(overlapped.load());
}

TEST(FlightPoolTest, BlocksAndMarksKeepTheirList)
{
    FlPool pool;
    std::vector<void*> blocks;
    for (int32 n : {100, 4096, 1, 65536, 12})
        blocks.push_back(pool.BlockAllocate(n));
    for (void* b : blocks)
        EXPECT_NE(b, nullptr);
    EXPECT_TRUE(pool.Check());
    size_t bottom = pool.HeapBottom();
    // Freeing a middle block leaves it free; allocating its size again
    // takes it back (an exact fit).
    pool.BlockFree(blocks[1]);
    EXPECT_EQ(pool.BlockAllocate(4096), blocks[1]);
    EXPECT_EQ(pool.HeapBottom(), bottom);
    // Freeing everything gives the whole heap back.
    for (void* b : blocks)
        pool.BlockFree(b);
    EXPECT_EQ(pool.HeapBottom() + 24, FlPool::kSize);
    EXPECT_TRUE(pool.Check());

    void* a = pool.MarkAllocate(1000);
    void* b = pool.MarkAllocate(10);
    EXPECT_EQ(pool.LowMark(), 1012u);
    pool.MarkRelease(b);
    EXPECT_EQ(pool.LowMark(), 1000u);
    pool.MarkRelease(a);
    EXPECT_EQ(pool.LowMark(), 0u);
}

TEST(FlightPoolTest, InternalErrorsAreCaught)
{
    static int errors = 0;
    FlPool::gInternalError = [](const char* message) {
        EXPECT_STREQ(message, "Erreur");
        errors++;
    };
    FlPool pool;
    EXPECT_EQ(pool.BlockAllocate(0), nullptr);
    EXPECT_EQ(pool.BlockAllocate(FlPool::kMaxBlock + 1), nullptr);
    int local;
    pool.MarkRelease(&local);
    // Filling the pool runs into the heap.
    for (int i = 0; i < 5 && errors < 4; i++)
        pool.MarkAllocate(1 << 20);
    EXPECT_GE(errors, 4);
}
