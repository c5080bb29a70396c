#pragma once
// YStopWatch: measures elapsed time, with laps and suspension. Unless silent
// it prints its name and the elapsed time to stdout when destroyed.

#include "ground/Types.h"

class YStopWatch {
public:
    explicit YStopWatch(const char* name = "", bool silent = false);
    YStopWatch(const YStopWatch&) = delete;
    YStopWatch& operator=(const YStopWatch&) = delete;
    virtual ~YStopWatch();

    void Suspend();
    void Resume();
    bigtime_t Lap();                // records a lap; returns the elapsed time
    bigtime_t ElapsedTime() const;  // microseconds, not counting suspensions
    void Reset();
    const char* Name() const { return fName; }
    int32 CountLaps() const { return fLapCount; }
    bigtime_t LapTime(int32 index) const;   // elapsed time at lap `index`

private:
    static bigtime_t Now();

    enum { kMaxLaps = 10 };
    char fName[Y_OS_NAME_LENGTH];
    bigtime_t fStart = 0;
    bigtime_t fSuspendTime = 0;   // when suspended, the moment it was; else 0
    bigtime_t fLaps[kMaxLaps] = {};
    int32 fLapCount = 0;
    bool fSilent;
};
