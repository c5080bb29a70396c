/*
 * Keeps an owned message and a borrowed target, and posts the one to the other on Invoke.
 */
#include "VTargeter.h"

#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"

VTargeter::VTargeter(uint32 command)
    : fMessage(command == 0 ? nullptr : new YMessage(command)), fTarget(nullptr), fLooper(nullptr)
{
}

VTargeter::~VTargeter()
{
    delete fMessage;
}

status_t VTargeter::SetTarget(YHandler* target)
{
    fTarget = target;
    fLooper = target == nullptr ? nullptr : target->Looper();
    return fLooper != nullptr ? Y_OK : -1;
}

void VTargeter::SetMessage(YMessage* message)
{
    // Without this test, setting the same message again would delete the one being kept.
    if (message == fMessage)
        return;
    delete fMessage;
    fMessage = message;
}

status_t VTargeter::Invoke()
{
    if (fMessage == nullptr)
        return Y_BAD_VALUE;
    // The target may have gained a looper since SetTarget, so ask once more.
    if (fLooper == nullptr && SetTarget(fTarget) != Y_OK)
        return -1;
    return fLooper->PostMessage(fMessage, fTarget);
}
