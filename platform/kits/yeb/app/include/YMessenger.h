#pragma once
// YMessenger: the address of a handler, in this team or another. It names
// a looper's port (with its team) and a handler token; Y_PREFERRED_TOKEN
// means the looper's preferred handler.
//
// Delivery: to a looper of this team the message object is queued directly;
// to another team it is flattened (MessageFormat.h) and written to the
// looper's port, which blocks while the port is full (up to the time-out).
// A synchronous send waits on a reply port of the calling thread for the
// answer; a message that is deleted unanswered answers Y_NO_REPLY by itself.
//
// Messengers are plain values and travel in messages ('MSNG': int32 team,
// int32 port, int32 token, little-endian).

#include "AppDefs.h"
#include "ground/Status.h"
#include "ground/Types.h"

class YHandler;
class YLooper;
class YMessage;

class YMessenger {
public:
    YMessenger();
    // A local handler (in its looper) or a local looper. A handler that is
    // not in a looper gives Y_BAD_HANDLER; a looper that does not hold the
    // handler Y_MISMATCHED_VALUES.
    YMessenger(const YHandler* handler, const YLooper* looper = nullptr, status_t* result = nullptr);
    // The application of that signature (and team, when not -1), found
    // through the registrar; without a registrar this gives its error and an
    // invalid messenger.
    YMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
    // A looper of any team by its port; token names one of its handlers.
    YMessenger(team_id team, port_id port, int32 token = Y_PREFERRED_TOKEN);
    YMessenger(const YMessenger& other) = default;
    YMessenger& operator=(const YMessenger& other) = default;
    ~YMessenger();

    // True while the target's port exists (and, in this team, the handler).
    bool IsValid() const;
    bool IsTargetLocal() const;
    // The local target handler (and its looper); nullptr for another team's.
    YHandler* Target(YLooper** looper) const;
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    team_id Team() const { return fTeam; }
    port_id Port() const { return fPort; }
    int32 Token() const { return fToken; }

    // Sending without waiting: the answer goes to replyTo (or the
    // application). A message that already has a return address and is
    // sent with no replyTo keeps it: forwarding keeps the reply address.
    status_t SendMessage(uint32 command, YHandler* replyTo = nullptr) const;
    status_t SendMessage(YMessage* message, YHandler* replyTo = nullptr,
        bigtime_t timeout = Y_INFINITE_TIMEOUT) const;
    status_t SendMessage(YMessage* message, const YMessenger& replyTo,
        bigtime_t timeout = Y_INFINITE_TIMEOUT) const;
    // Sending and waiting for the answer, which replaces *reply.
    // Y_TIMED_OUT when either wait runs out; Y_MESSAGE_TO_SELF when the
    // target's looper is the calling thread's own.
    status_t SendMessage(uint32 command, YMessage* reply) const;
    status_t SendMessage(YMessage* message, YMessage* reply,
        bigtime_t deliveryTimeout = Y_INFINITE_TIMEOUT,
        bigtime_t replyTimeout = Y_INFINITE_TIMEOUT) const;

    bool operator==(const YMessenger& other) const;
    bool operator!=(const YMessenger& other) const { return !(*this == other); }
    bool operator<(const YMessenger& other) const;

    // Internal: fills a message's delivery and sends it (the flattened
    // delivery path of every send and answer).
    static status_t Deliver(const YMessenger& target, YMessage* message, bigtime_t timeout);

private:
    team_id fTeam = -1;
    port_id fPort = -1;
    int32 fToken = Y_PREFERRED_TOKEN;
};
