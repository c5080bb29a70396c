/*
 * Addresses a looper or handler by team, port and token, sends messages there and carries answers
 * back. Plain sends go through send, which settles the return address, to Deliver, which queues a
 * copy with a looper of this team or writes the flattened message to a port. A synchronous send
 * puts the calling thread's reply port and a serial in the delivery information and waits in
 * read_reply; send_answer copies that serial into the answer. Flags in the delivery information
 * record whether a sender waits and whether it was answered.
 */
#include "YMessenger.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "SupportInternal.h"
#include "YMessageFormat.h"
#include "AppDefs.h"
#include "AppInternal.h"
#include "RosterClient.h"
#include "MessageFormat.h"
#include "YApplication.h"
#include "YByteOrder.h"
#include "YHandler.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YMessageQueue.h"
#include "ground/Kernel.h"

using namespace message_format;
using app_internal::HandlerTable;
using app_internal::LooperTable;

namespace {

// Each thread waits for its synchronous answers on a port of its own, made
// on first use and deleted with the thread. Answers carry the serial of the
// send they belong to; stale ones (after a time-out) are skipped.
struct ReplyPort {
    port_id port = -1;
    ~ReplyPort()
    {
        if (port >= 0)
            delete_port(port);
    }
};

thread_local ReplyPort tReplyPort;
std::atomic<uint32> sNextSerial{1};

// Returns this thread's port, made on the first call. If creation fails, the negative error is
// returned and, as the stored value stays below 0, the next call tries again.
port_id reply_port()
{
    if (tReplyPort.port < 0)
        tReplyPort.port = create_port(4, "reply port");
    return tReplyPort.port;
}

// How often a wait for an answer from another team checks that the team
// still exists: a team that died never answers.
constexpr bigtime_t kTeamCheckInterval = 250000;

// Waits for the answer with `serial` on `port` until `deadline`. While the
// answer is to come from another team, the wait ends with Y_BAD_TEAM_ID
// when that team is gone.
status_t read_reply(port_id port, uint32 serial, bigtime_t deadline, YMessage* reply,
    team_id answeringTeam)
{
    std::vector<char> buffer(1024);
    app_internal::PortAssembler assembler;
    bool watchTeam = answeringTeam >= 0 && answeringTeam != current_team();
    for (;;) {
        // The wait is cut into slices so that the other team can be checked in between. With the
        // deadline 600000 microseconds away, the first two slices last 250000 each and the third
        // 100000, ending at the deadline itself.
        bigtime_t until = deadline;
        if (watchTeam) {
            bigtime_t check = system_time() + kTeamCheckInterval;
            if (deadline == Y_INFINITE_TIMEOUT || check < deadline)
                until = check;
        }
        ssize_t size = until == Y_INFINITE_TIMEOUT
            ? port_buffer_size(port)
            : port_buffer_size_etc(port, Y_ABSOLUTE_TIMEOUT, until);
        // A time-out before the deadline only ends a slice: if the team still exists the wait goes
        // on. At the deadline this test fails and the code below reports Y_TIMED_OUT.
        if ((size == Y_WOULD_BLOCK || size == Y_TIMED_OUT) && until != deadline) {
            team_info info;
            if (get_team_info(answeringTeam, &info) != Y_OK)
                return Y_BAD_TEAM_ID;
            continue;
        }
        if (size < 0)
            return size == Y_WOULD_BLOCK ? Y_TIMED_OUT : (status_t)size;
        if ((size_t)size > buffer.size())
            buffer.resize(size);
        int32 code;
        // A message is known to be there, so the read does not wait. If it fails, the loop starts
        // over with the same deadline.
        ssize_t got = read_port_etc(port, &code, buffer.data(), buffer.size(), Y_RELATIVE_TIMEOUT, 0);
        if (got < 0)
            continue;
        // Add gives null while the answer is not yet whole; the loop then fetches the next piece
        // into the same assembler.
        size_t wholeSize;
        const char* whole = assembler.Add(code, buffer.data(), got, &wholeSize);
        if (whole == nullptr)
            continue;
        YMessage answer;
        if (YMessageFormat::Unflatten(answer, whole, wholeSize) != Y_OK)
            continue;
        // Both tests are needed: the message must be an answer, and its serial must be that of
        // this send and not of an earlier one that timed out.
        const YMessage::Delivery& delivery = answer.DeliveryInfo();
        if ((delivery.flags & kMessageIsReply) == 0 || delivery.replySerial != serial)
            continue;
        *reply = answer;
        // The obligation to answer the answer moves to *reply.
        reply->DeliveryInfo() = answer.DeliveryInfo();
        answer.DeliveryInfo().flags &= ~kMessageReplyRequired;
        reply->DeliveryInfo().flags |= kMessageDelivered;
        return Y_OK;
    }
}

// Empties the reply port before a new synchronous send. The port holds only four messages, so late
// answers to earlier sends could otherwise fill it and keep the new answer out.
void drain(port_id port)
{
    char scrap[64];
    int32 code;
    while (port_count(port) > 0) {
        if (read_port_etc(port, &code, scrap, sizeof(scrap), Y_RELATIVE_TIMEOUT, 0) < 0)
            break;
    }
}

// Turns a relative time-out into an absolute time. A negative value counts as infinite, and 0
// gives a deadline that is already due.
bigtime_t deadline_for(bigtime_t timeout)
{
    if (timeout == Y_INFINITE_TIMEOUT || timeout < 0)
        return Y_INFINITE_TIMEOUT;
    return system_time() + timeout;
}

// How a send fills the return address of what it sends.
enum class ReturnAddress { Keep, Set, None };

// Sets the return address to a handler's looper (or the application).
void set_return_address(YMessage::Delivery& delivery, const YMessenger* replyTo)
{
    // The team is recorded even when no return address follows, because IsSourceRemote on the
    // receiving side compares it with its own team.
    delivery.replyTeam = current_team();
    delivery.replyPort = -1;
    delivery.replyTarget = Y_NULL_TOKEN;
    delivery.flags &= ~(kMessageSourceWaiting | kMessageReplyRequired | kMessageReplyDone
        | kMessageHasReturnAddress);
    // Without a valid port the flag stays clear, and SendReply on the received message returns
    // Y_BAD_REPLY.
    if (replyTo != nullptr && replyTo->Port() >= 0) {
        delivery.replyTeam = replyTo->Team();
        delivery.replyPort = replyTo->Port();
        delivery.replyTarget = replyTo->Token();
        delivery.flags |= kMessageHasReturnAddress;
    }
}

// A null handler stands for the application. A handler without a looper does not fall back to it
// but gives an invalid messenger, so the message goes out with no return address.
YMessenger messenger_for(YHandler* handler)
{
    if (handler != nullptr) {
        status_t status;
        YMessenger messenger(handler, nullptr, &status);
        if (status == Y_OK)
            return messenger;
        return YMessenger();
    }
    if (yeb_app != nullptr)
        return yeb_app_messenger;
    return YMessenger();
}

// Sends `message` to `target` with the return address chosen by `mode`;
// the caller's message keeps its own delivery information, except that a
// forward hands on the obligation to answer.
status_t send(const YMessenger& target, YMessage* message, ReturnAddress mode,
    const YMessenger* replyTo, bigtime_t timeout)
{
    if (message == nullptr)
        return Y_BAD_VALUE;
    // The delivery fields are changed in place for the send and put back whatever the outcome, so
    // the caller can send the same message again.
    YMessage::Delivery saved = message->DeliveryInfo();
    YMessage::Delivery& delivery = message->DeliveryInfo();
    // A forward is a delivered message that has a return address, is not itself an answer, and is
    // sent on without a new reply target. Its return address and serial are kept, so the final
    // receiver answers the first sender directly.
    bool forward = mode == ReturnAddress::Keep && (saved.flags & kMessageHasReturnAddress) != 0
        && (saved.flags & kMessageDelivered) != 0 && (saved.flags & kMessageIsReply) == 0;
    if (!forward) {
        YMessenger fallback = messenger_for(nullptr);
        set_return_address(delivery, mode == ReturnAddress::Set ? replyTo
                : (mode == ReturnAddress::Keep ? &fallback : nullptr));
    }
    delivery.flags &= ~(kMessageDelivered | kMessageIsReply);
    if (!forward)
        delivery.flags &= ~kMessageReplyRequired;
    delivery.target = target.Token();
    status_t status = YMessenger::Deliver(target, message, timeout);
    delivery = saved;
    if (status == Y_OK && forward && (saved.flags & kMessageReplyRequired) != 0) {
        // The forwarded copy answers now.
        delivery.flags &= ~kMessageReplyRequired;
        // With this flag set, a later SendReply on the original returns Y_DUPLICATE_REPLY, so the
        // waiting sender is not answered from both places.
        delivery.flags |= kMessageReplyDone;
    }
    return status;
}

}   // namespace

// #pragma mark - construction

YMessenger::YMessenger() = default;

// Addresses the handler, or the looper's preferred handler if only a looper is given. The handler
// must already belong to a looper, and if both arguments are given they must agree: a handler of
// looper A passed with looper B gives Y_MISMATCHED_VALUES. On failure the messenger is reset to an
// invalid one and the reason goes to result, which may be null.
YMessenger::YMessenger(const YHandler* handler, const YLooper* looper, status_t* result)
{
    status_t status = Y_OK;
    if (handler == nullptr && looper == nullptr) {
        status = Y_BAD_VALUE;
    } else if (handler != nullptr) {
        YLooper* owner = handler->Looper();
        if (owner == nullptr)
            status = Y_BAD_HANDLER;
        else if (looper != nullptr && looper != owner)
            status = Y_MISMATCHED_VALUES;
        else {
            fTeam = current_team();
            fPort = owner->Port();
            fToken = handler == owner ? Y_PREFERRED_TOKEN : handler->Token();
            // A looper addressed as a handler means the looper itself, not
            // its preferred handler.
            if (handler == owner && owner->PreferredHandler() != nullptr)
                fToken = owner->Token();
        }
    } else {
        fTeam = current_team();
        fPort = looper->Port();
        fToken = Y_PREFERRED_TOKEN;
    }
    if (status != Y_OK) {
        fTeam = -1;
        fPort = -1;
        fToken = Y_NULL_TOKEN;
    }
    if (result != nullptr)
        *result = status;
}

// Finds a running application by signature. If it is this one, and team is negative or its own,
// yeb_app_messenger is copied without asking the roster; otherwise find_app supplies team and
// port. The fields are set only on success, and messages go to the preferred handler.
YMessenger::YMessenger(const char* signature, team_id team, status_t* result)
{
    status_t status;
    if (signature == nullptr || signature[0] == '\0') {
        status = Y_BAD_VALUE;
    } else if (yeb_app != nullptr && std::strcmp(yeb_app->Signature(), signature) == 0
        && (team < 0 || team == current_team())) {
        *this = yeb_app_messenger;
        status = Y_OK;
    } else {
        team_id found = -1;
        port_id port = -1;
        status = roster_client::find_app(signature, team, &found, &port);
        if (status == Y_OK) {
            fTeam = found;
            fPort = port;
            fToken = Y_PREFERRED_TOKEN;
        }
    }
    if (result != nullptr)
        *result = status;
}

YMessenger::YMessenger(team_id team, port_id port, int32 token)
    : fTeam(team), fPort(port), fToken(token)
{
}

YMessenger::~YMessenger() = default;

// #pragma mark - target

bool YMessenger::IsTargetLocal() const
{
    return fTeam >= 0 && fTeam == current_team();
}

// For a local target the looper must still be in the table and, when the token names a particular
// handler, that handler must still belong to this looper. For another team only the port and its
// owner can be checked. The looper table is locked before the handler table, here and in Target;
// keep that order, or two threads could block each other.
bool YMessenger::IsValid() const
{
    if (fPort < 0)
        return false;
    if (IsTargetLocal()) {
        std::lock_guard lock(LooperTable::Default().Lock());
        YLooper* looper = LooperTable::Default().ForPort(fPort);
        if (looper == nullptr)
            return false;
        if (fToken >= 0) {
            std::lock_guard handlers(HandlerTable::Default().Lock());
            YHandler* handler = HandlerTable::Default().Get(fToken);
            return handler != nullptr && handler->Looper() == looper;
        }
        return true;
    }
    port_info info;
    return get_port_info(fPort, &info) == Y_OK && info.team == fTeam;
}

// Gives pointers only for a target in this team. *looper is set as soon as the looper is found, so
// it can be valid while the result is null, for example when the looper has no preferred handler.
YHandler* YMessenger::Target(YLooper** looper) const
{
    if (looper != nullptr)
        *looper = nullptr;
    if (!IsTargetLocal())
        return nullptr;
    std::lock_guard lock(LooperTable::Default().Lock());
    YLooper* owner = LooperTable::Default().ForPort(fPort);
    if (owner == nullptr)
        return nullptr;
    if (looper != nullptr)
        *looper = owner;
    if (fToken == Y_PREFERRED_TOKEN)
        return owner->PreferredHandler();
    std::lock_guard handlers(HandlerTable::Default().Lock());
    YHandler* handler = HandlerTable::Default().Get(fToken);
    return handler != nullptr && handler->Looper() == owner ? handler : nullptr;
}

bool YMessenger::LockTarget() const
{
    return LockTargetWithTimeout(Y_INFINITE_TIMEOUT) == Y_OK;
}

status_t YMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    if (!IsTargetLocal())
        return Y_BAD_VALUE;
    // The looper may be deleted at any time by its own thread, so it is only
    // touched while the looper table says it exists; the lock is tried
    // without blocking and the try repeated until the time-out.
    bigtime_t deadline = deadline_for(timeout);
    for (;;) {
        {
            std::lock_guard lock(LooperTable::Default().Lock());
            YLooper* looper = LooperTable::Default().ForPort(fPort);
            if (looper == nullptr)
                return Y_BAD_VALUE;
            status_t status = looper->LockWithTimeout(0);
            if (status == Y_OK)
                return Y_OK;
            if (status != Y_WOULD_BLOCK && status != Y_TIMED_OUT)
                return status;
        }
        // Tested after the attempt, so a time-out of 0 still makes one try.
        if (deadline != Y_INFINITE_TIMEOUT && system_time() >= deadline)
            return Y_TIMED_OUT;
        // The table lock was released at the end of the block above, so other threads can use the
        // table while this one sleeps.
        snooze(500);
    }
}

// #pragma mark - sending

status_t YMessenger::Deliver(const YMessenger& target, YMessage* message, bigtime_t timeout)
{
    if (target.fPort < 0)
        return Y_BAD_PORT_ID;
    // The timeout plays no part on this path. The table lock is held until the copy is queued, so
    // the looper cannot leave the table in between. The caller keeps its own message; the copy is
    // handed to the looper.
    if (target.IsTargetLocal()) {
        std::lock_guard lock(LooperTable::Default().Lock());
        YLooper* looper = LooperTable::Default().ForPort(target.fPort);
        if (looper != nullptr) {
            // The same team: queue a copy that keeps every delivery flag,
            // behind what waits in the looper's port.
            YMessage* copy = new YMessage(*message);
            copy->DeliveryInfo() = message->DeliveryInfo();
            looper->EnqueueLocal(copy);
            return Y_OK;
        }
    }
    // Reached for other teams, and also for a port of this team that has no looper, such as the
    // reply port of a thread waiting for an answer. The message then travels flattened.
    size_t size = YMessageFormat::FlattenedSize(*message);
    if (size > app_internal::kMaxAssembledSize)
        return Y_NO_MEMORY;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer)
        return Y_NO_MEMORY;
    status_t status = YMessageFormat::Flatten(*message, buffer.get(), size, ~0u);
    if (status != Y_OK)
        return status;
    return app_internal::write_flattened(target.fPort, buffer.get(), size, timeout);
}

status_t YMessenger::SendMessage(uint32 command, YHandler* replyTo) const
{
    YMessage message(command);
    return SendMessage(&message, replyTo);
}

// A null replyTo does not mean no return address: a forwarded message keeps the one it came with,
// and other messages get the application's.
status_t YMessenger::SendMessage(YMessage* message, YHandler* replyTo, bigtime_t timeout) const
{
    if (replyTo == nullptr)
        return send(*this, message, ReturnAddress::Keep, nullptr, timeout);
    YMessenger replyMessenger = messenger_for(replyTo);
    return send(*this, message, ReturnAddress::Set, &replyMessenger, timeout);
}

// replyTo is used as given. If it is invalid the message carries no return address, and the
// application is not put in its place.
status_t YMessenger::SendMessage(YMessage* message, const YMessenger& replyTo,
    bigtime_t timeout) const
{
    return send(*this, message, ReturnAddress::Set, &replyTo, timeout);
}

status_t YMessenger::SendMessage(uint32 command, YMessage* reply) const
{
    YMessage message(command);
    return SendMessage(&message, reply);
}

status_t YMessenger::SendMessage(YMessage* message, YMessage* reply, bigtime_t deliveryTimeout,
    bigtime_t replyTimeout) const
{
    if (message == nullptr || reply == nullptr)
        return Y_BAD_VALUE;
    // A looper's thread that waited for an answer from its own looper would block the only thread
    // able to give it, so this is refused at once. The table lock is released before the wait
    // further down.
    if (IsTargetLocal()) {
        std::lock_guard lock(LooperTable::Default().Lock());
        YLooper* looper = LooperTable::Default().ForPort(fPort);
        if (looper != nullptr && looper->Thread() == yeb_internal::current_thread())
            return Y_MESSAGE_TO_SELF;
    }
    port_id port = reply_port();
    if (port < 0)
        return port;
    drain(port);
    // The counter wraps after 2^32 sends. The send that draws 0 takes the next value, 1, so 0 is
    // not used as a serial here.
    uint32 serial = sNextSerial.fetch_add(1);
    if (serial == 0)
        serial = sNextSerial.fetch_add(1);

    YMessage::Delivery saved = message->DeliveryInfo();
    YMessage::Delivery& delivery = message->DeliveryInfo();
    delivery.target = fToken;
    delivery.replyTeam = current_team();
    delivery.replyPort = port;
    delivery.replyTarget = Y_NULL_TOKEN;
    delivery.replySerial = serial;
    // Of the caller's flags only the dropped and is-reply marks go along. kMessageSourceWaiting is
    // what send_auto_reply tests later, so a receiver that gives no answer can still release this
    // thread.
    delivery.flags = (saved.flags & (kMessageDropped | kMessageIsReply)) | kMessageHasReturnAddress
        | kMessageSourceWaiting | kMessageReplyRequired;
    status_t status = Deliver(*this, message, deliveryTimeout);
    delivery = saved;
    if (status != Y_OK)
        return status;
    // The reply time-out starts only now, after delivery, so the whole call can last up to
    // deliveryTimeout plus replyTimeout.
    return read_reply(port, serial, deadline_for(replyTimeout), reply, fTeam);
}

bool YMessenger::operator==(const YMessenger& other) const
{
    return fTeam == other.fTeam && fPort == other.fPort && fToken == other.fToken;
}

// Orders by team, then port, then token, in line with operator==: team 3, port 10, token 5 comes
// before team 3, port 11, token 1.
bool YMessenger::operator<(const YMessenger& other) const
{
    if (fTeam != other.fTeam)
        return fTeam < other.fTeam;
    if (fPort != other.fPort)
        return fPort < other.fPort;
    return fToken < other.fToken;
}

// #pragma mark - YMessage: return address and answers

bool YMessage::IsSourceRemote() const
{
    // A message that was not delivered, or whose sending team is unknown, counts as local.
    return WasDelivered() && fDelivery.replyTeam >= 0 && fDelivery.replyTeam != current_team();
}

// Gives an invalid messenger when the message carries no return address. For a sender waiting in a
// synchronous send, the result names that thread's reply port and no handler.
YMessenger YMessage::ReturnAddress() const
{
    if ((fDelivery.flags & kMessageHasReturnAddress) == 0 || fDelivery.replyPort < 0)
        return YMessenger();
    return YMessenger(fDelivery.replyTeam, fDelivery.replyPort, fDelivery.replyTarget);
}

// Answers this message with `reply`, whose own return address (for an
// answer to the answer) is `replyTo` or, when waitPort >= 0, the calling
// thread's reply port.
static status_t send_answer(YMessage* original, YMessage* reply, const YMessenger* replyTo,
    port_id waitPort, bigtime_t timeout)
{
    if (reply == nullptr)
        return Y_BAD_VALUE;
    YMessage::Delivery& info = original->DeliveryInfo();
    if ((info.flags & kMessageHasReturnAddress) == 0 || info.replyPort < 0)
        return Y_BAD_REPLY;
    // A message can be answered once. The flag is set by a successful answer or by forwarding the
    // message.
    if ((info.flags & kMessageReplyDone) != 0)
        return Y_DUPLICATE_REPLY;
    YMessenger target(info.replyTeam, info.replyPort, info.replyTarget);

    YMessage::Delivery saved = reply->DeliveryInfo();
    YMessage::Delivery& delivery = reply->DeliveryInfo();
    delivery.target = info.replyTarget;
    if (waitPort >= 0) {
        delivery.replyTeam = current_team();
        delivery.replyPort = waitPort;
        delivery.replyTarget = Y_NULL_TOKEN;
        delivery.flags = kMessageHasReturnAddress | kMessageSourceWaiting | kMessageReplyRequired;
    } else {
        // The mask drops whatever other flags the reply object had from earlier use and leaves
        // only the return address mark, if one was set.
        set_return_address(delivery, replyTo);
        delivery.flags &= kMessageHasReturnAddress;
    }
    delivery.flags |= kMessageIsReply;
    // The answer names the send it belongs to; an answer to the answer
    // names the same send, and the replier waits for that.
    delivery.replySerial = info.replySerial;
    status_t status = YMessenger::Deliver(target, reply, timeout);
    reply->DeliveryInfo() = saved;
    // Only a delivered answer settles the obligation. After a failure the flags are unchanged, so
    // the caller may try again.
    if (status == Y_OK) {
        info.flags |= kMessageReplyDone;
        info.flags &= ~kMessageReplyRequired;
    }
    return status;
}

status_t YMessage::SendReply(uint32 command, YHandler* replyTo)
{
    YMessage reply(command);
    return SendReply(&reply, replyTo);
}

// A null replyTo makes the application the return address for an answer to this answer.
status_t YMessage::SendReply(YMessage* reply, YHandler* replyTo, bigtime_t timeout)
{
    YMessenger messenger = messenger_for(replyTo);
    return send_answer(this, reply, &messenger, -1, timeout);
}

status_t YMessage::SendReply(YMessage* reply, const YMessenger& replyTo, bigtime_t timeout)
{
    return send_answer(this, reply, &replyTo, -1, timeout);
}

status_t YMessage::SendReply(uint32 command, YMessage* replyToReply)
{
    YMessage reply(command);
    return SendReply(&reply, replyToReply);
}

// Answers this message and then waits for the other side to answer the answer. This thread's reply
// port is the return address, and it is drained first, as in a synchronous send.
status_t YMessage::SendReply(YMessage* reply, YMessage* replyToReply, bigtime_t sendTimeout,
    bigtime_t replyTimeout)
{
    if (replyToReply == nullptr)
        return Y_BAD_VALUE;
    port_id port = reply_port();
    if (port < 0)
        return port;
    drain(port);
    // No new serial is drawn. send_answer repeats the one in this message, and the other side's
    // SendReply repeats it again, so read_reply must look for that same number.
    uint32 serial = fDelivery.replySerial;
    status_t status = send_answer(this, reply, nullptr, port, sendTimeout);
    if (status != Y_OK)
        return status;
    return read_reply(port, serial, deadline_for(replyTimeout), replyToReply,
        fDelivery.replyTeam);
}

// #pragma mark - messengers in messages

static void flatten_messenger(const YMessenger& messenger, uint8 data[12])
{
    // The stored form is three little-endian 32-bit values: team at byte 0, port at 4, token at 8.
    // An invalid team of -1 is written as FF FF FF FF and becomes -1 again when read.
    // FindMessenger relies on the same layout, so change both together.
    write_le32(data, (uint32)messenger.Team());
    write_le32(data + 4, (uint32)messenger.Port());
    write_le32(data + 8, (uint32)messenger.Token());
}

status_t YMessage::AddMessenger(const char* name, const YMessenger& messenger)
{
    uint8 data[12];
    flatten_messenger(messenger, data);
    return AddData(name, Y_MESSENGER_TYPE, data, sizeof(data), true);
}

status_t YMessage::FindMessenger(const char* name, YMessenger* messenger) const
{
    return FindMessenger(name, 0, messenger);
}

// The output is written only on success. A null messenger is allowed and merely checks that the
// entry exists.
status_t YMessage::FindMessenger(const char* name, int32 index, YMessenger* messenger) const
{
    uint8 data[12];
    status_t status = FindTyped(name, Y_MESSENGER_TYPE, index, data, sizeof(data));
    if (status != Y_OK)
        return status;
    if (messenger != nullptr)
        *messenger = YMessenger((team_id)read_le32(data), (port_id)read_le32(data + 4),
            (int32)read_le32(data + 8));
    return Y_OK;
}

// Replaces the first entry under this name, index 0; later entries stay as they are.
status_t YMessage::ReplaceMessenger(const char* name, const YMessenger& messenger)
{
    uint8 data[12];
    flatten_messenger(messenger, data);
    return ReplaceTyped(name, Y_MESSENGER_TYPE, 0, data, sizeof(data));
}

// #pragma mark - the automatic answer

namespace {

// Releases a sender that is still waiting by answering with Y_NO_REPLY. If the message was already
// answered or forwarded, send_answer finds kMessageReplyDone and sends nothing. The time-out of 0
// keeps this from blocking on a full port, and the result is ignored.
void send_auto_reply(YMessage* message)
{
    if ((message->DeliveryInfo().flags & kMessageSourceWaiting) == 0)
        return;
    YMessage reply(Y_NO_REPLY);
    send_answer(message, &reply, nullptr, -1, 0);
}

// The constructor of the static object sets the hook during static initialization, so no explicit
// setup call is needed. Code that runs earlier in that phase may find the hook not yet set.
struct AutoReplyInstaller {
    AutoReplyInstaller() { yeb_internal::gSendAutoReply = send_auto_reply; }
} sAutoReplyInstaller;

}   // namespace
