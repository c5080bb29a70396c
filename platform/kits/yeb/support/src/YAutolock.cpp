/*
 * Holds a lock for a scope: the destructor releases it, or Unlock does so earlier, clearing
 * fLocked first so that a second call does nothing.
 */
#include "YAutolock.h"

#include "YLocker.h"

YAutolock::YAutolock(YLocker* locker)
    : fLocker(locker)
{
    fLocked = fLocker != nullptr && fLocker->Lock();
}

YAutolock::YAutolock(YLocker& locker)
    : YAutolock(&locker)
{
}

YAutolock::~YAutolock()
{
    Unlock();
}

void YAutolock::Unlock()
{
    if (!fLocked)
        return;
    fLocked = false;
    if (fLocker != nullptr)
        fLocker->Unlock();
    else if (fLooper != nullptr && fUnlockLooper != nullptr)
        fUnlockLooper(fLooper);
}
