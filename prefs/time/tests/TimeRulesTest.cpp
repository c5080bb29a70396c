// Time's rules without a display: the calendar against Python's calendar
// module for every month of the years 1 to 2034, the clock fields'
// stepping and typing, the zone labels against tzdata's zone files, and
// the hardware-clock mode text.

#include "TimeRules.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sstream>
#include <sys/stat.h>

using namespace timeprefs;
using namespace verdan_test;

TEST(TimeRulesTest, CalendarMatchesPythonsForEveryMonth)
{
    if (!have_tool("python3", "python3"))
        return;
    // calendar.monthrange gives the weekday of the 1st (0 = Monday) and the length.
    CommandRun run = run_shell("python3 -c 'import calendar\n"
                               "for y in range(1, 2035):\n"
                               "  for m in range(1, 13):\n"
                               "    w, n = calendar.monthrange(y, m); print(y, m, (w + 1) % 7, n)'");
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    int year, month, weekday, days, count = 0;
    while (lines >> year >> month >> weekday >> days) {
        ASSERT_EQ(first_weekday(month, year), weekday) << year << "-" << month;
        ASSERT_EQ(days_in_month(month, year), days) << year << "-" << month;
        count++;
    }
    EXPECT_EQ(count, 2034 * 12);
    EXPECT_EQ(days_in_month(2, 2100), 28);
    EXPECT_EQ(days_in_month(2, 2000), 29);
    EXPECT_EQ(first_weekday(1, 2001), 1);   // a Monday
    EXPECT_GE(first_weekday(1, 0), 0);
}

TEST(TimeRulesTest, SteppingAndTypingTheClockFields)
{
    struct Step {
        int32 hour, step, expected;
    };
    const Step hours[] = {{11, 1, 0}, {23, 1, 12}, {0, -1, 11}, {12, -1, 23}, {5, 1, 6}, {17, -1, 16}};
    for (const Step& s : hours)
        EXPECT_EQ(step_hour(s.hour, s.step), s.expected) << s.hour;
    EXPECT_EQ(step_minute(59, 1), 0);
    EXPECT_EQ(step_minute(0, -1), 59);
    EXPECT_EQ(step_half_day(11), 23);
    EXPECT_EQ(step_half_day(12), 0);
    EXPECT_EQ(displayed_hour(0), 12);
    EXPECT_EQ(displayed_hour(12), 12);
    EXPECT_EQ(displayed_hour(13), 1);

    // Typing 1 then 2: hour 12 in the afternoon, 0 in the morning.
    EXPECT_EQ(type_hour(type_hour(15, 1), 2), 12);
    EXPECT_EQ(type_hour(type_hour(3, 1), 2), 0);
    EXPECT_EQ(type_hour(type_hour(3, 1), 1), 11);
    EXPECT_EQ(type_hour(7, 0), 7);   // a 0 alone is ignored
    EXPECT_EQ(type_hour(14, 9), 21);
    // Minutes: 37, then 4 gives 4, 5 gives 45, 7 gives 57, 3 gives 3.
    int32 minute = 37;
    const std::pair<int32, int32> typed[] = {{4, 4}, {5, 45}, {7, 57}, {3, 3}};
    for (auto [digit, expected] : typed) {
        minute = type_minute(minute, digit);
        EXPECT_EQ(minute, expected) << digit;
    }
}

TEST(TimeRulesTest, ZoneLabelsAndTheModeFile)
{
    EXPECT_EQ(region_label("Pacific"), "Pacific Ocean");
    EXPECT_EQ(region_label("Indian"), "Indian Ocean");
    EXPECT_EQ(region_label("Buenos_Aires"), "Buenos Aires");
    EXPECT_EQ(city_label("Fort_Wayne_IN"), "Fort Wayne, Indiana");
    EXPECT_EQ(city_label("Los_Angeles__California"), "Los Angeles, Calif");
    EXPECT_EQ(city_label("Knox_IN__Calif"), "Knox, Indiana");
    EXPECT_EQ(city_label("New_York"), "New York");
    EXPECT_EQ(folder_part("/etc/timezones/Europe/Paris"), "/etc/timezones/Europe");
    EXPECT_EQ(folder_part("Paris"), ".");
    EXPECT_EQ(std::string(rtc_mode_text(false)), "gmt  \n");
    EXPECT_EQ(std::string(rtc_mode_text(true)), "local\n");
    EXPECT_FALSE(rtc_mode_is_local("g"));
    EXPECT_FALSE(rtc_mode_is_local("gmt whatever"));
    EXPECT_TRUE(rtc_mode_is_local(""));
    EXPECT_TRUE(rtc_mode_is_local("local\n"));

    // Every zone file of tzdata's Europe folder gets a label without underscores.
    DIR* europe = opendir("/usr/share/zoneinfo/Europe");
    if (europe == nullptr)
        GTEST_SKIP() << "tzdata is not installed (Debian package tzdata)";
    int files = 0;
    while (dirent* entry = readdir(europe)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EXPECT_EQ(city_label(name).find('_'), std::string::npos) << name;
        files++;
    }
    closedir(europe);
    EXPECT_GT(files, 30);
}
