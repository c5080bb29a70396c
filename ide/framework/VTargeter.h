#pragma once
// VTargeter: the message-and-target holder that IDE controls mix in; Invoke
// posts the kept message to the target handler through its looper.

#include "ground/Types.h"

class YHandler;
class YLooper;
class YMessage;

class VTargeter {
public:
    explicit VTargeter(uint32 command);
    virtual ~VTargeter();

    VTargeter(const VTargeter&) = delete;
    VTargeter& operator=(const VTargeter&) = delete;

    // 0 when the handler has a looper, -1 (and no looper) otherwise.
    status_t SetTarget(YHandler* target);
    // Takes ownership of the message.
    void SetMessage(YMessage* message);
    YMessage* Message() const { return fMessage; }
    YHandler* Target() const { return fTarget; }
    status_t Invoke();

private:
    YMessage* fMessage;
    YHandler* fTarget;
    YLooper* fLooper;
};
