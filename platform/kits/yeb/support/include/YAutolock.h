#pragma once
// YAutolock: holds a YLocker or a YLooper's lock for one scope.

#include "ground/Types.h"

class YLocker;
class YLooper;

class YAutolock {
public:
    explicit YAutolock(YLocker* locker);
    explicit YAutolock(YLocker& locker);
    explicit YAutolock(YLooper* looper);   // defined by the application kit
    YAutolock(const YAutolock&) = delete;
    YAutolock& operator=(const YAutolock&) = delete;
    ~YAutolock();

    bool IsLocked() const { return fLocked; }
    void Unlock();   // releases early; the destructor then does nothing

private:
    YLocker* fLocker = nullptr;
    YLooper* fLooper = nullptr;
    void (*fUnlockLooper)(YLooper*) = nullptr;   // set by the looper constructor
    bool fLocked = false;
};
