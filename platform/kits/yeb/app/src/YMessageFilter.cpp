/*
 * Decides whether a message meets a filter's conditions on command, delivery and source. The
 * constructors set the conditions, with the any-values or fAnyCommand standing for whatever the
 * caller leaves open, and Matches tests them in turn, rejecting at the first that fails. Matches
 * neither runs fHook nor calls Filter.
 */
#include "YMessageFilter.h"

#include "YMessage.h"

YMessageFilter::YMessageFilter(uint32 what, filter_hook hook)
    : fDelivery(Y_ANY_DELIVERY), fSource(Y_ANY_SOURCE), fWhat(what), fAnyCommand(false), fHook(hook)
{
}

YMessageFilter::YMessageFilter(message_delivery delivery, message_source source, filter_hook hook)
    : fDelivery(delivery), fSource(source), fAnyCommand(true), fHook(hook)
{
}

YMessageFilter::YMessageFilter(message_delivery delivery, message_source source, uint32 what,
    filter_hook hook)
    : fDelivery(delivery), fSource(source), fWhat(what), fAnyCommand(false), fHook(hook)
{
}

YMessageFilter::YMessageFilter(const YMessageFilter& other)
    : fDelivery(other.fDelivery), fSource(other.fSource), fWhat(other.fWhat),
      fAnyCommand(other.fAnyCommand), fHook(other.fHook)
{
}

YMessageFilter& YMessageFilter::operator=(const YMessageFilter& other)
{
    fDelivery = other.fDelivery;
    fSource = other.fSource;
    fWhat = other.fWhat;
    fAnyCommand = other.fAnyCommand;
    fHook = other.fHook;
    return *this;
}

YMessageFilter::~YMessageFilter() = default;

// Lets the message go on to dispatch and leaves the handler pointer as it was.
filter_result YMessageFilter::Filter(YMessage*, YHandler**)
{
    return Y_DISPATCH_MESSAGE;
}

bool YMessageFilter::Matches(const YMessage* message) const
{
    if (message == nullptr)
        return false;
    if (!fAnyCommand && message->what != fWhat)
        return false;
    switch (fDelivery) {
        case Y_ANY_DELIVERY:
            break;
        case Y_DROPPED_DELIVERY:
            if (!message->WasDropped())
                return false;
            break;
        case Y_PROGRAMMED_DELIVERY:
            if (message->WasDropped())
                return false;
            break;
    }
    // IsSourceRemote is false for a message that was not delivered, so such a message passes
    // Y_LOCAL_SOURCE and fails Y_REMOTE_SOURCE.
    switch (fSource) {
        case Y_ANY_SOURCE:
            break;
        case Y_REMOTE_SOURCE:
            if (!message->IsSourceRemote())
                return false;
            break;
        case Y_LOCAL_SOURCE:
            if (message->IsSourceRemote())
                return false;
            break;
    }
    return true;
}
