// The background tasks' item budget, and the idle test.

#include "MimeWorker.h"
#include "Tasks.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace registrar;

TEST(Tasks, BudgetAdaptsToTheSliceTime)
{
    struct Case {
        int32 budget;
        bigtime_t elapsed;
        int32 expected;
    };
    const Case cases[] = {
        {10, 3000000, 3},      // ratio 0.6: 10 x 0.2 / 0.6
        {10, 250000, 30},      // ratio 0.05: 10 x 0.15 / 0.05
        {10, 750000, 10},      // ratio 0.15: kept
        {10, 60000000, 1},     // far too slow: never below one item
        {1, 0, 1},             // no time at all: grows, at least 1
        {20, 1000000, 20},     // ratio 0.2 exactly: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << " items in " << c.elapsed << " us");
        EXPECT_EQ(TAutoStoppingTask::AdaptBudget(c.budget, c.elapsed, 5), c.expected);
    }
}

TEST(Tasks, IdleNeedsAnOldCycleAnAbsentUserAndALowLoad)
{
    constexpr bigtime_t kSecond = 1000000;
    struct Case {
        const char* name;
        int32 sinceCycle;          // seconds since the last full cycle
        bigtime_t userIdle;        // seconds
        double load;               // over the sample
        bigtime_t quietFor;        // seconds the load has been low before this sample
        bool idleWorker;
        bool idle;
    };
    const Case cases[] = {
        {"all conditions hold", 1801, 1201, 0.1, 1300, false, true},
        {"cycle too recent", 1800, 5000, 0.0, 5000, false, false},
        {"user touched the input", 5000, 1200, 0.0, 5000, false, false},
        {"load too high", 5000, 5000, 0.3, 5000, false, false},
        {"quiet too short", 5000, 5000, 0.1, 1000, false, false},
        {"an idle worker's own load is discounted", 5000, 5000, 0.34, 5000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleState state;
        bigtime_t now = 100000 * kSecond;
        state.quietSince = now - c.quietFor * kSecond - 10 * kSecond;
        state.timeSample = now - 10 * kSecond;
        state.cpuSample = 0;
        IdleSample sample{(bigtime_t)(c.load * 10 * kSecond), now, 2000000000, c.userIdle * kSecond};
        bool idle = idle_test(&state, sample, c.idleWorker, 2000000000 - c.sinceCycle);
        EXPECT_EQ(idle, c.idle);
        EXPECT_EQ(state.timeSample, now);
        EXPECT_EQ(state.cpuSample, sample.cpuActive);
        if (c.load - (c.idleWorker ? 0.1 : 0) > 0.25) {
            EXPECT_EQ(state.quietSince, now);
        }
    }
}
