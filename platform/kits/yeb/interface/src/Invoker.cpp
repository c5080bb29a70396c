/*
 * Holds a message and a target and sends a copy of the message there on Invoke, with the time and
 * the source object added. The held message belongs to the invoker, which deletes it when it is
 * replaced or the invoker goes.
 */
#include "Invoker.h"

#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"

#include <ground/Kernel.h>

YInvoker::YInvoker() = default;

YInvoker::YInvoker(YMessage* message, const YHandler* handler, const YLooper* looper)
    : fMessage(message)
{
    SetTarget(handler, looper);
}

YInvoker::YInvoker(YMessage* message, YMessenger target)
    : fMessage(message)
{
    SetTarget(target);
}

YInvoker::~YInvoker()
{
    delete fMessage;
}

status_t YInvoker::SetMessage(YMessage* message)
{
    // Setting the message already held must not delete it, or the invoker would keep a dangling
    // pointer.
    if (message == fMessage)
        return Y_OK;
    delete fMessage;
    fMessage = message;
    return Y_OK;
}

uint32 YInvoker::Command() const
{
    return fMessage != nullptr ? fMessage->what : 0;
}

status_t YInvoker::SetTarget(const YHandler* handler, const YLooper* looper)
{
    fMessenger = YMessenger();
    fHasTarget = false;
    // Two null pointers clear the target and count as success.
    if (handler == nullptr && looper == nullptr)
        return Y_OK;
    status_t status = Y_OK;
    fMessenger = YMessenger(handler, looper, &status);
    fHasTarget = status == Y_OK;
    return status;
}

status_t YInvoker::SetTarget(YMessenger messenger)
{
    fMessenger = messenger;
    fHasTarget = true;
    return Y_OK;
}

bool YInvoker::IsTargetLocal() const
{
    return fMessenger.IsTargetLocal();
}

YHandler* YInvoker::Target(YLooper** looper) const
{
    return fMessenger.Target(looper);
}

status_t YInvoker::SetHandlerForReply(YHandler* handler)
{
    fReplyTo = handler;
    return Y_OK;
}

status_t YInvoker::SetTimeout(bigtime_t timeout)
{
    fTimeout = timeout;
    return Y_OK;
}

void YInvoker::AddInvokeFields(YMessage* copy)
{
    copy->AddInt64("when", system_time());
    copy->AddPointer("source", SourceObject());
}

status_t YInvoker::Invoke(YMessage* message)
{
    YMessage* what = message != nullptr ? message : fMessage;
    if (what == nullptr)
        return Y_BAD_VALUE;
    if (!fMessenger.IsValid())
        return Y_BAD_PORT_ID;
    // The fields go into a copy, so repeated calls do not pile up "when" and "source" in the
    // original.
    YMessage copy(*what);
    AddInvokeFields(&copy);
    return fMessenger.SendMessage(&copy, fReplyTo, fTimeout);
}
