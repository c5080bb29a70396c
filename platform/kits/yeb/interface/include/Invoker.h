#pragma once
// YInvoker: a message and a target to send it to. Controls, menu items and
// alerts are invokers: Invoke sends a copy of the message (with "when", the
// time, and "source", the invoker's object) to the target handler or
// messenger. The invoker owns its message.

#include "YMessenger.h"

#include <ground/Status.h>
#include <ground/Types.h>

class YHandler;
class YLooper;
class YMessage;

class YInvoker {
public:
    YInvoker();
    YInvoker(YMessage* message, const YHandler* handler, const YLooper* looper = nullptr);
    YInvoker(YMessage* message, YMessenger target);
    virtual ~YInvoker();
    YInvoker(const YInvoker&) = delete;
    YInvoker& operator=(const YInvoker&) = delete;

    // Takes ownership of `message` (nullptr: nothing is sent).
    virtual status_t SetMessage(YMessage* message);
    YMessage* Message() const { return fMessage; }
    uint32 Command() const;

    // A local handler (its looper found when it has one), a looper, or a
    // messenger to anywhere. Y_BAD_VALUE for a handler in no looper.
    virtual status_t SetTarget(const YHandler* handler, const YLooper* looper = nullptr);
    virtual status_t SetTarget(YMessenger messenger);
    bool IsTargetLocal() const;
    YHandler* Target(YLooper** looper = nullptr) const;
    YMessenger Messenger() const { return fMessenger; }
    bool HasTarget() const { return fHasTarget; }

    // Where replies to the sent messages go.
    virtual status_t SetHandlerForReply(YHandler* handler);
    YHandler* HandlerForReply() const { return fReplyTo; }

    // Sends `message` (or the invoker's own when nullptr). Y_BAD_VALUE with
    // nothing to send, Y_BAD_PORT_ID without a valid target.
    virtual status_t Invoke(YMessage* message = nullptr);
    status_t SetTimeout(bigtime_t timeout);
    bigtime_t Timeout() const { return fTimeout; }

protected:
    // Adds "when" and "source" to a copy about to be sent (subclasses add
    // their own fields after calling this).
    virtual void AddInvokeFields(YMessage* copy);
    // The object named in "source" (the invoker itself by default).
    virtual const void* SourceObject() const { return this; }

private:
    YMessage* fMessage = nullptr;
    YMessenger fMessenger;
    bool fHasTarget = false;
    YHandler* fReplyTo = nullptr;
    bigtime_t fTimeout = Y_INFINITE_TIMEOUT;
};
