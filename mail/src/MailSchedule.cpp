// Postwick's check schedule.

#include "MailSchedule.h"

namespace {

// Turns seconds after local midnight into a time on the given day: 32400 gives 09:00:00. The day
// comes by value, so mktime's normalising leaves the caller's copy alone, and tm_isdst of -1 lets
// mktime work out daylight saving for that date.
time_t at_seconds(struct tm day, int32 seconds)
{
    day.tm_hour = seconds / 3600;
    day.tm_min = (seconds % 3600) / 60;
    day.tm_sec = seconds % 60;
    day.tm_isdst = -1;
    return mktime(&day);
}

}   // namespace

int32 next_check_time(const MailSchedule& schedule, time_t now)
{
    if (schedule.days == 0)
        return -1;
    // An interval of 0 or less would never move the time forward.
    time_t interval = schedule.interval > 0 ? schedule.interval : 900;
    struct tm today;
    localtime_r(&now, &today);
    time_t endTime = at_seconds(today, schedule.end);
    time_t startTime = at_seconds(today, schedule.start);
    time_t result;
    if (startTime == endTime || schedule.days == 3) {
        // Around the clock, counted from START's minute past midnight.
        struct tm midnight = today;
        midnight.tm_hour = 0;
        midnight.tm_min = (schedule.start % 3600) / 60;
        midnight.tm_sec = schedule.start % 60;
        midnight.tm_isdst = -1;
        result = mktime(&midnight);
        if (schedule.days == 1 && today.tm_wday == 0)
            return (int32)(result + 86400);
        if (schedule.days == 1 && today.tm_wday == 6)
            return (int32)(result + 172800);
        // A time equal to now is kept. With START at 09:10 and an interval of 900, the steps run
        // 00:10, 00:25, 00:40, so 00:30 yields 00:40.
        while (result < now)
            result += interval;
        return (int32)result;
    }
    // With 22:00 to 06:00, 23:00 looks at tonight's window; noon looks at last night's, finds it
    // over and gets 22:00 today.
    if (startTime > endTime) {
        // The window spans midnight.
        if (now > startTime)
            endTime += 86400;
        else
            startTime -= 86400;
    }
    result = startTime;
    if (startTime <= now && now <= endTime) {
        while (result < now)
            result += interval;
    } else if (now > endTime) {
        result += 86400;
    }
    // Moves to Monday's START, not the same hour: Saturday 02:00 in an overnight window becomes
    // Monday 22:00.
    if (schedule.days == 1) {
        struct tm day;
        localtime_r(&result, &day);
        if (day.tm_wday == 0)
            result = at_seconds(day, schedule.start) + 86400;
        else if (day.tm_wday == 6)
            result = at_seconds(day, schedule.start) + 172800;
    }
    return (int32)result;
}
