// The E-mail preferences' schedule arithmetic and changed flag.

#include "EmailSettings.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>

// Noon belongs to the second half, since the test is time >= 43200. The last row picks the hour
// already shown: 11 * 3600 + 43200 is 82800 again, so nothing moves.
TEST(EmailSettingsTest, HoursKeepTheirHalfOfTheDay)
{
    struct Case {
        int32 time;
        int32 index;
        int32 expected;
    } cases[] = {
        {43200, 3, 15 * 3600},   // noon, hour 3: 15:00
        {0, 3, 3 * 3600},
        {15 * 3600, 0, 43200},   // "12:00" in the afternoon: noon
        {3 * 3600, 0, 0},        // "12:00" in the morning: midnight
        {23 * 3600, 11, 23 * 3600},
    };
    for (const Case& c : cases) {
        // Names the time and index of a failing row, which the shared EXPECT line could not tell
        // apart.
        SCOPED_TRACE(std::to_string(c.time) + " " + std::to_string(c.index));
        EXPECT_EQ(ChooseHour(c.time, c.index), c.expected);
    }
}

// 54000 - 43200 gives 10800 and back again. From 54000 the second half would give 97200, past
// 86400, so the time stays.
TEST(EmailSettingsTest, HalfDayItemsMoveWithinTheDay)
{
    EXPECT_EQ(ChooseHalfDay(15 * 3600, 0), 3 * 3600);
    EXPECT_EQ(ChooseHalfDay(3 * 3600, 1), 15 * 3600);
    EXPECT_EQ(ChooseHalfDay(3 * 3600, 0), 3 * 3600);     // would leave the day
    EXPECT_EQ(ChooseHalfDay(15 * 3600, 1), 15 * 3600);
    EXPECT_TRUE(HalfDayNamed(0));
    EXPECT_TRUE(HalfDayNamed(43200));
    EXPECT_FALSE(HalfDayNamed(3600));
}

TEST(EmailSettingsTest, ChangedFollowsEveryValue)
{
    EmailValues saved;
    strcpy(saved.account.pop_host, "pop.example.org");
    saved.account.interval = 300;
    // The record holds its text in arrays, so this is a full copy and later edits leave saved
    // alone.
    EmailValues edited = saved;
    EXPECT_FALSE(EmailChanged(edited, saved));
    strcpy(edited.account.pop_host, "other");
    EXPECT_TRUE(EmailChanged(edited, saved));
    strcpy(edited.account.pop_host, "pop.example.org");   // edited back
    EXPECT_FALSE(EmailChanged(edited, saved));
    edited.autolaunch = 1;
    EXPECT_TRUE(EmailChanged(edited, saved));
    // Starting again from saved makes each later check depend on a single difference.
    edited = saved;
    edited.notification.beep = true;
    EXPECT_TRUE(EmailChanged(edited, saved));
    edited = saved;
    edited.account.end_time = 3600;
    EXPECT_TRUE(EmailChanged(edited, saved));
}

TEST(EmailSettingsTest, SavedValuesComeFromTheMailSection)
{
    mail_pop_account account = {};
    strcpy(account.pop_name, "ann");
    strcpy(account.pop_host, "pop.example.org");
    account.days = 2;
    account.interval = 600;
    ASSERT_EQ(set_pop_account(&account, 0, true), Y_OK);
    ASSERT_EQ(set_smtp_host("smtp.example.org", true), Y_OK);
    EmailValues values = LoadEmailValues();
    EXPECT_STREQ(values.account.pop_name, "ann");
    EXPECT_STREQ(values.smtpHost, "smtp.example.org");
    EXPECT_EQ(values.account.interval, 600);
    // Nothing in this test stores MAIL_ENABLED, so the record's default shows through.
    EXPECT_EQ(values.autolaunch, 0);
}
