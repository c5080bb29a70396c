// Postwick's check schedule with a clock of the test's own, in UTC.

#include "MailSchedule.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int32 kHour = 3600;
constexpr int32 kDay = 86400;
// 1797984000 is exactly 20810 * 86400, so adding n * kHour gives a time of day in UTC. The days
// below count on from it, and all still fit in int32.
constexpr int32 kWednesday = 1797984000;   // 2026-12-23 00:00 UTC
constexpr int32 kFriday = kWednesday + 2 * kDay;
constexpr int32 kSaturday = kWednesday + 3 * kDay;
constexpr int32 kSunday = kWednesday + 4 * kDay;
constexpr int32 kMonday = kWednesday + 5 * kDay;

class Utc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The windows are seconds after midnight, while the expected times are built from UTC
        // midnights, so the two agree only when local time is UTC. The 1 replaces a TZ already
        // set.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new TZ before the test body runs.
        tzset();
    }
};

}   // namespace

// Days 3 ignores the window's end but keeps the phase of its start: 34200 % 3600 is 1800, so 10:00
// gives 10:30, and 23:31:40 gives 00:30 the next day.
TEST_F(Utc, NextCheckTimeTable)
{
    struct Case {
        const char* name;
        // In order: days (0 never, 1 weekdays, 2 every day, 3 continuously), interval, start and
        // end, the last three in seconds. A start after the end runs over midnight.
        MailSchedule schedule;
        int32 now;
        // Equal to now when now falls on a check, and -1 when there is none.
        int32 expected;
    } cases[] = {
        {"before the window", {2, 900, 32400, 61200}, kWednesday + 8 * kHour, kWednesday + 9 * kHour},
        {"inside the window", {2, 900, 32400, 61200}, kWednesday + 9 * kHour + 300, kWednesday + 9 * kHour + 900},
        {"after the window", {2, 900, 32400, 61200}, kWednesday + 18 * kHour, kWednesday + kDay + 9 * kHour},
        {"at a check", {2, 900, 32400, 61200}, kWednesday + 9 * kHour + 900, kWednesday + 9 * kHour + 900},
        {"window over midnight, late", {2, 3600, 79200, 21600}, kWednesday + 23 * kHour + 600, kWednesday + kDay},
        {"window over midnight, midday", {2, 3600, 79200, 21600}, kWednesday + 12 * kHour, kWednesday + 22 * kHour},
        {"window over midnight, early", {2, 3600, 79200, 21600}, kWednesday + 2 * kHour + 1,
            kWednesday + 3 * kHour},
        {"weekdays: Friday evening goes to Monday", {1, 900, 32400, 61200}, kFriday + 18 * kHour,
            kMonday + 9 * kHour},
        {"weekdays: inside a Saturday window", {1, 900, 32400, 61200}, kSaturday + 10 * kHour,
            kMonday + 9 * kHour},
        {"weekdays: Wednesday as every day", {1, 900, 32400, 61200}, kWednesday + 8 * kHour,
            kWednesday + 9 * kHour},
        {"continuously: half past each hour", {3, 3600, 34200, 61200}, kWednesday + 10 * kHour,
            kWednesday + 10 * kHour + 1800},
        {"continuously: after the last of the day", {3, 3600, 34200, 61200}, kWednesday + 23 * kHour + 1900,
            kWednesday + kDay + 1800},
        {"start equal to end: around the clock", {2, 3600, 32400, 32400}, kWednesday + 10 * kHour + 600,
            kWednesday + 11 * kHour},
        {"weekdays around the clock on a Sunday", {1, 3600, 32400, 32400}, kSunday + 10 * kHour, kMonday},
        {"weekdays around the clock on a Saturday", {1, 3600, 32400, 32400}, kSaturday + 10 * kHour, kMonday},
        {"never", {0, 900, 32400, 61200}, kWednesday, -1},
        {"interval 0 counts as 900", {2, 0, 32400, 61200}, kWednesday + 9 * kHour + 300,
            kWednesday + 9 * kHour + 900},
        {"negative interval counts as 900", {3, -60, 0, 61200}, kWednesday + 100, kWednesday + 900},
    };
    // EXPECT_EQ lets later cases run after a failure, and the name tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(next_check_time(c.schedule, c.now), c.expected) << c.name;
}
