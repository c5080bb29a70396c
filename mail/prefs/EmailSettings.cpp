/*
 * Gathers the stored mail settings into one record, compares two records value by value, and moves
 * schedule times between hours and halves of the day.
 */
#include "EmailSettings.h"

#include "sockit/NetSettings.h"

#include <cstdlib>
#include <cstring>

EmailValues LoadEmailValues()
{
    EmailValues values;
    get_pop_account(&values.account, 0);
    get_smtp_host(values.smtpHost);
    get_mail_notification(&values.notification);
    char buffer[256];
    if (_netconfig_find("mail", "MAIL_ENABLED", buffer, sizeof buffer) != nullptr)
        values.autolaunch = atoi(buffer);
    return values;
}

bool EmailChanged(const EmailValues& edited, const EmailValues& saved)
{
    const mail_pop_account& a = edited.account;
    const mail_pop_account& b = saved.account;
    // Text is compared by content, so a field typed back to its saved text counts as unchanged.
    return strcmp(a.pop_name, b.pop_name) != 0 || strcmp(a.pop_password, b.pop_password) != 0
        || strcmp(a.pop_host, b.pop_host) != 0 || strcmp(a.real_name, b.real_name) != 0
        || strcmp(a.reply_to, b.reply_to) != 0 || strcmp(edited.smtpHost, saved.smtpHost) != 0
        || edited.notification.alert != saved.notification.alert
        || edited.notification.beep != saved.notification.beep || a.days != b.days || a.interval != b.interval
        || a.begin_time != b.begin_time || a.end_time != b.end_time || edited.autolaunch != saved.autolaunch;
}

int32 ChooseHour(int32 time, int32 index)
{
    // Index 4 at 54000 (15:00) gives 14400 + 43200 = 57600, 16:00.
    int32 chosen = index * 3600;
    if (time >= kHalfDay)
        chosen += kHalfDay;
    return chosen == kDay ? 0 : chosen;
}

int32 ChooseHalfDay(int32 time, int32 index)
{
    // The first half chosen at 54000 gives 10800; chosen again it gives -32400, so 10800 stays.
    int32 moved = index == 0 ? time - kHalfDay : time + kHalfDay;
    return moved >= 0 && moved < kDay ? moved : time;
}

bool HalfDayNamed(int32 time)
{
    return time == 0 || time == kHalfDay;
}
