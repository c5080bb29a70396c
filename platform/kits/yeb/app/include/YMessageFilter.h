#pragma once
// YMessageFilter: inspects messages before they are dispatched. A filter
// matches by delivery (dropped or programmed), source (local or remote team)
// and optionally one what code; a matching message goes through the hook
// function (when given) and then Filter. Either may skip the message or
// retarget it to another handler of the same looper.

#include "ground/Types.h"

class YHandler;
class YLooper;
class YMessage;

enum filter_result {
    Y_SKIP_MESSAGE,
    Y_DISPATCH_MESSAGE,
};

typedef filter_result (*filter_hook)(YMessage* message, YHandler** target, class YMessageFilter* filter);

enum message_delivery {
    Y_ANY_DELIVERY,
    Y_DROPPED_DELIVERY,
    Y_PROGRAMMED_DELIVERY,
};

enum message_source {
    Y_ANY_SOURCE,
    Y_REMOTE_SOURCE,
    Y_LOCAL_SOURCE,
};

class YMessageFilter {
public:
    YMessageFilter(uint32 what, filter_hook hook = nullptr);
    YMessageFilter(message_delivery delivery, message_source source, filter_hook hook = nullptr);
    YMessageFilter(message_delivery delivery, message_source source, uint32 what,
        filter_hook hook = nullptr);
    YMessageFilter(const YMessageFilter& other);
    YMessageFilter& operator=(const YMessageFilter& other);
    virtual ~YMessageFilter();

    // Default: dispatch.
    virtual filter_result Filter(YMessage* message, YHandler** target);

    message_delivery MessageDelivery() const { return fDelivery; }
    message_source MessageSource() const { return fSource; }
    uint32 Command() const { return fWhat; }
    bool FiltersAnyCommand() const { return fAnyCommand; }
    YLooper* Looper() const { return fLooper; }

    // True when the message matches delivery, source and command.
    bool Matches(const YMessage* message) const;
    filter_hook FilterFunction() const { return fHook; }

private:
    friend class YHandler;
    friend class YLooper;
    void SetLooper(YLooper* looper) { fLooper = looper; }

    message_delivery fDelivery;
    message_source fSource;
    uint32 fWhat = 0;
    bool fAnyCommand;
    filter_hook fHook;
    YLooper* fLooper = nullptr;
    void* _reserved[2] = {};
};
