#pragma once
// When the transceiver's next update check is due: worked out at every
// pulse from the schedule settings, the time of the last check and the
// clock, which the caller passes in (so tests set any time).

#include <functional>

#include "ground/Types.h"

struct ScheduleSettings {
    int32 frequency;   // 0 hourly, 1 daily, 2 weekly, 3 never
    int16 hour;        // 0..23, daily and weekly
    int16 weekday;     // 0 Sunday .. 6 Saturday, weekly
};

class TrollSchedule {
public:
    // Seconds since 1970 of the program's start (the first "last pulse").
    explicit TrollSchedule(int32 startTime);

    struct Result {
        bool writeLastConnect = false;   // store lastConnect as the record
        int32 lastConnect = 0;
        bool check = false;              // hand a check over now
    };
    // One pulse. haveLastConnect is false when the record could not be
    // read. random gives the random numbers of the daily and weekly spread.
    Result Evaluate(int32 now, bool haveLastConnect, int32 lastConnect, const ScheduleSettings& settings,
        const std::function<long()>& random);

    // The due time (valid unless Never()).
    int32 NextCheck() const { return fNextCheck; }
    bool Never() const { return fNever; }

private:
    int32 fNextCheck = 0;
    int32 fLastPulse;
    bool fRecompute = true;
    bool fFirstOverdue = true;
    bool fNever = false;
    int32 fFrequency = -1;
    int16 fHour = -1;
    int16 fWeekday = -1;
};
