#pragma once
// When Postwick checks next: the schedule of the mail settings (check days,
// interval, and the daily window between start and end, in seconds after
// local midnight) applied to a time. The clock is the caller's, so the
// schedule can be tried at any moment.

#include "ground/Types.h"

#include <ctime>

struct MailSchedule {
    int32 days = 0;         // 0 never, 1 weekdays, 2 every day, 3 continuously
    int32 interval = 900;   // seconds; 0 or less counts as 900
    int32 start = 32400;
    int32 end = 61200;
};

// The time of the next check after `now` (local time), or -1 when the
// schedule never checks.
int32 next_check_time(const MailSchedule& schedule, time_t now);
