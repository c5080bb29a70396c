/*
 * Measures time as the distance from a start point, which pauses push forward, and prints the
 * total on destruction unless silent.
 */
#include "YStopWatch.h"

#include <cstdio>

#include "SupportInternal.h"

YStopWatch::YStopWatch(const char* name, bool silent)
    : fSilent(silent)
{
    std::snprintf(fName, sizeof(fName), "%s", name != nullptr ? name : "");
    Reset();
}

YStopWatch::~YStopWatch()
{
    if (fSilent)
        return;
    std::printf("StopWatch \"%s\": %lld usecs.\n", fName, (long long)ElapsedTime());
}

bigtime_t YStopWatch::Now()
{
    return yeb_internal::monotonic_time();
}

void YStopWatch::Suspend()
{
    // A second Suspend() keeps the first pause time; zero means running.
    if (fSuspendTime == 0)
        fSuspendTime = Now();
}

void YStopWatch::Resume()
{
    if (fSuspendTime == 0)
        return;
    // Moving the start by the length of the pause leaves it out of ElapsedTime(): start 100,
    // paused 150 to 180, gives start 130.
    fStart += Now() - fSuspendTime;
    fSuspendTime = 0;
}

bigtime_t YStopWatch::Lap()
{
    bigtime_t elapsed = ElapsedTime();
    if (fLapCount < kMaxLaps)
        fLaps[fLapCount++] = elapsed;
    return elapsed;
}

bigtime_t YStopWatch::ElapsedTime() const
{
    bigtime_t end = fSuspendTime != 0 ? fSuspendTime : Now();
    return end - fStart;
}

void YStopWatch::Reset()
{
    fStart = Now();
    fSuspendTime = 0;
    fLapCount = 0;
}

bigtime_t YStopWatch::LapTime(int32 index) const
{
    if (index < 0 || index >= fLapCount)
        return 0;
    return fLaps[index];
}
