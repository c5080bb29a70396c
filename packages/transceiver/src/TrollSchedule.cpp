/*
 * Keeps a due time between pulses and recomputes it only when the settings change, the clock goes
 * back, the record is unusable or a check was just handed over. The random spread is therefore
 * drawn once per due time, not at every pulse. The caller must store a returned lastConnect before
 * the next call, which computes from it.
 */
#include "transceiver/TrollSchedule.h"

#include <ctime>

namespace {

// Midnight (local time) of the day holding t.
time_t midnight_of(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime work out daylight saving for midnight itself, which can differ from that at t.
    local.tm_isdst = -1;
    return mktime(&local);
}

}   // namespace

TrollSchedule::TrollSchedule(int32 startTime)
    : fLastPulse(startTime)
{
}

TrollSchedule::Result TrollSchedule::Evaluate(int32 now, bool haveLastConnect, int32 lastConnect,
    const ScheduleSettings& settings, const std::function<long()>& random)
{
    Result result;
    if (!haveLastConnect || lastConnect > now) {
        result.writeLastConnect = true;
        result.lastConnect = 0;
        lastConnect = 0;
        fRecompute = true;
    }
    if (settings.frequency != fFrequency) {
        fFrequency = settings.frequency;
        fRecompute = true;
    }
    if (settings.hour != fHour) {
        fHour = settings.hour;
        fRecompute = true;
    }
    if (settings.weekday != fWeekday) {
        fWeekday = settings.weekday;
        fRecompute = true;
    }
    // A clock set back makes the due time stale.
    if (!fRecompute && now < fLastPulse)
        fRecompute = true;
    fLastPulse = now;
    if (fRecompute) {
        fRecompute = false;
        switch (fFrequency) {
        case 0:
            fNever = false;
            fNextCheck = lastConnect + 3600;
            break;
        case 1: {
            time_t t = now;
            struct tm local;
            localtime_r(&t, &local);
            time_t midnight = midnight_of(now);
            // The current hour counts as past: at 14:10, hour 15 means today but hour 14 means
            // tomorrow.
            if (fHour > local.tm_hour)
                fNextCheck = (int32)(midnight + fHour * 3600);
            else
                fNextCheck = (int32)(midnight + (fHour + 24) * 3600);
            fNextCheck += (int32)(random() % 1200);
            fNever = false;
            break;
        }
        case 2: {
            time_t last = lastConnect;
            struct tm local;
            localtime_r(&last, &local);
            time_t midnight = midnight_of(lastConnect);
            int w = local.tm_wday;
            int d = fWeekday;
            // Gives 1 to 7 days: from Wednesday (3), Friday (5) is 2, Monday (1) is 5 and
            // Wednesday is 7.
            int days = d > w ? d - w : 7 - w + d;
            fNextCheck = (int32)(midnight + (days * 24 + fHour) * 3600) + (int32)(random() % 1200);
            fNever = false;
            break;
        }
        default:
            // 3 (never) and frequencies the settings never hold: no check,
            // rather than one at every pulse.
            fNever = true;
            break;
        }
    }
    if (fNever)
        return result;
    // Happens once per object: with now 5000 and 4000 due, the check moves to 5060.
    if (now > fNextCheck && fFirstOverdue) {
        fNextCheck = now + 60;
        fFirstOverdue = false;
    }
    if (now >= fNextCheck) {
        result.writeLastConnect = true;
        result.lastConnect = now;
        result.check = true;
        fRecompute = true;
    }
    return result;
}
