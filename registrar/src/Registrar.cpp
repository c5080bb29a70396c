/*
 * Answers the roster requests: MessageReceived reads the fields of a message, calls the matching
 * Roster method and sends one reply with the result and an "error" status. The main handler looks
 * things up without waiting; when the Roster reports WaitState::Deferred, the half-built reply is
 * dropped and Defer sends the same message to a second TRegistrar on a looper of its own, which
 * runs the same switch but may wait. Both handlers work on the same Roster, whose lock keeps their
 * calls apart.
 */
#include "Registrar.h"

#include "Roster.h"

#include "RegistrarDefs.h"
#include "YApplication.h"
#include "YAutolock.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YRoster.h"
#include "ground/Kernel.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace registrar {

namespace {

// Shared by the main handler and the temporary ones; while it is null, the shutdown and restart
// requests call nothing.
TRegistrar::ShutdownHook sShutdownHook = nullptr;

// A looper that serves one deferred request and then quits; it owns its
// handler.
class DeferredLooper : public YLooper {
public:
    DeferredLooper() : YLooper(nullptr, Y_NORMAL_PRIORITY, 100) {}
    ~DeferredLooper() override
    {
        // The handler is detached before it is deleted, so the base class destructor, which runs
        // next, no longer has it in its list.
        if (fHandler != nullptr) {
            RemoveHandler(fHandler);
            delete fHandler;
        }
    }
    void Adopt(YHandler* handler)
    {
        fHandler = handler;
        AddHandler(handler);
    }

private:
    YHandler* fHandler = nullptr;
};

// Used for the replies that describe one application. The flags travel as int32 with their bits
// unchanged; a reader casts them back to uint32.
void add_info(YMessage* reply, const AppInfo& info)
{
    reply->AddString("mime_sig", info.signature.c_str());
    reply->AddInt32("thread", info.thread);
    reply->AddInt32("team", info.team);
    reply->AddInt32("port", info.port);
    reply->AddInt32("flags", (int32)info.flags);
    reply->AddRef("ref", &info.ref);
}

// True when every required field was there (each looked up, so that every
// missing one is noted).
bool all_present(std::initializer_list<bool> found)
{
    for (bool present : found)
        if (!present)
            return false;
    return true;
}

// The signature field of a request: Y_OK, Y_NAME_NOT_FOUND when absent,
// Y_BAD_VALUE when it is longer than an entry holds.
status_t find_signature(const YMessage* message, const char** signature)
{
    // The pointer handed back refers to the message's own data, so it must not be used after the
    // message is gone.
    status_t status = message->FindString("mime_sig", signature);
    if (status != Y_OK)
        return status;
    // A signature of exactly ROSTER_MAX_SIGNATURE_LENGTH characters still passes; one more is
    // refused.
    if (std::strlen(*signature) > ROSTER_MAX_SIGNATURE_LENGTH)
        return Y_BAD_VALUE;
    return Y_OK;
}

}   // namespace

// The roster is borrowed and must outlive this handler and the temporary ones that Defer creates
// with the same pointer. The main flag picks the handler's name and, in MessageReceived, whether
// look-ups may wait.
TRegistrar::TRegistrar(Roster* roster, bool main)
    : YHandler(main ? "main_reg" : "sub_reg"), fRoster(roster), fMain(main)
{
}

TRegistrar::~TRegistrar() = default;

void TRegistrar::SetShutdownHook(ShutdownHook hook)
{
    sShutdownHook = hook;
}

void TRegistrar::Defer(YMessage* message)
{
    // Nothing here deletes the looper or the handler: the looper runs on its own thread, ends
    // itself on the quit request and takes the adopted handler with it.
    DeferredLooper* looper = new DeferredLooper;
    TRegistrar* handler = new TRegistrar(fRoster, false);
    looper->Adopt(handler);
    // Forwarding keeps the sender's reply address: the temporary handler
    // answers the sender.
    YMessenger(handler, looper).SendMessage(message, (YHandler*)nullptr);
    // The quit request is queued behind the forwarded message, so the looper serves the request,
    // however long that waits, and quits afterwards.
    looper->PostMessage(Y_QUIT_REQUESTED);
    looper->Run();
}

void TRegistrar::MessageReceived(YMessage* message)
{
    // Look-ups that may meet a launch in progress get this by pointer. With NoWait they can change
    // it to Deferred; with Wait they sleep instead, so a temporary handler never defers a second
    // time.
    WaitState state = fMain ? WaitState::NoWait : WaitState::Wait;
    YMessage reply(ROSTER_REPLY);
    status_t error = Y_OK;
    bool answer = true;

    // Required fields: a missing one answers Y_BAD_VALUE alone.
    auto need = [&](status_t status) {
        // Whatever the look-up's own status was, the sender sees Y_BAD_VALUE, and an error already
        // noted is kept.
        if (status != Y_OK && error == Y_OK)
            error = Y_BAD_VALUE;
        return status == Y_OK;
    };

    switch (message->what) {
        case ROSTER_PRE_REGISTER: {
            const char* signature = nullptr;
            int32 flags = 0, port = -1;
            entry_ref ref;
            // The elements of a braced list are all evaluated, left to right, before the call, so
            // no look-up is skipped as it would be in a chain of &&.
            bool ok = all_present({need(find_signature(message, &signature)), need(message->FindInt32("flags", &flags)),
                need(message->FindRef("ref", &ref)), need(message->FindInt32("port", &port))});
            if (!ok)
                break;
            bool running = false;
            // A new launch answers a token with running false; one that is kept out answers token
            // -1 with running true. Both carry error Y_OK, so the sender has to look at "running".
            int32 token = fRoster->PreRegister(signature, ref, (uint32)flags, port, &running);
            reply.AddInt32("token", token);
            reply.AddBool("running", running);
            break;
        }
        case ROSTER_ADD_APP: {
            const char* signature = nullptr;
            int32 flags = 0, team = -1, thread = -1, port = -1;
            bool fullReg = false;
            entry_ref ref;
            bool ok = all_present({need(find_signature(message, &signature)), need(message->FindInt32("flags", &flags)),
                need(message->FindInt32("team", &team)), need(message->FindInt32("thread", &thread)),
                need(message->FindInt32("port", &port)), need(message->FindBool("full_reg", &fullReg)),
                need(message->FindRef("ref", &ref))});
            if (!ok)
                break;
            // Token 0 means that a running instance kept the application out; the error is Y_OK
            // even then.
            reply.AddInt32("token",
                fRoster->AddApplication(signature, ref, (uint32)flags, team, thread, port, fullReg));
            break;
        }
        case ROSTER_REMOVE_APP: {
            int32 team;
            // A team without an entry comes back as Y_BAD_TEAM_ID in "error".
            if (need(message->FindInt32("team", &team)))
                error = fRoster->RemoveByTeam(team);
            break;
        }
        case ROSTER_PENDING_ENTRY: {
            int32 team;
            entry_ref ref;
            if (!all_present({need(message->FindInt32("team", &team)), need(message->FindRef("ref", &ref))}))
                break;
            AppInfo info;
            // When the state turns to Deferred this also returns false, but the error set below is
            // never sent, because the deferral is handled before the reply.
            if (fRoster->PendingRegistration(ref, team, &info, &state))
                add_info(&reply, info);
            else
                error = -1;
            break;
        }
        case ROSTER_COMPLETE_REG: {
            int32 team, thread, port;
            if (all_present({need(message->FindInt32("team", &team)), need(message->FindInt32("thread", &thread)),
                    need(message->FindInt32("port", &port))}))
                fRoster->CompleteRegistration(team, thread, port);
            break;
        }
        case ROSTER_REMOVE_TOKEN: {
            int32 token;
            if (need(message->FindInt32("token", &token)))
                fRoster->RemoveByToken(token);
            break;
        }
        case ROSTER_TEAM_FOR: {
            const char* signature;
            entry_ref ref;
            team_id team = -1;
            // The signature goes first and an overlong one is refused outright, even if a ref is
            // there too; the ref serves when no signature is found.
            status_t status = find_signature(message, &signature);
            if (status == Y_OK)
                team = fRoster->TeamForSignature(signature, &state);
            else if (status == Y_BAD_VALUE)
                error = Y_BAD_VALUE;
            else if (message->FindRef("ref", &ref) == Y_OK)
                team = fRoster->TeamForRef(ref, &state);
            else
                error = Y_BAD_VALUE;
            // An application that is not running is no error here: the result is -1 and the error
            // Y_OK.
            reply.AddInt32("result", team);
            break;
        }
        case ROSTER_APP_LIST: {
            const char* signature = nullptr;
            if (message->FindString("mime_sig", &signature) != Y_OK)
                signature = nullptr;
            std::vector<team_id> teams = fRoster->Teams(signature);
            // With no match the "items" field is left out altogether. Otherwise it holds the team
            // ids as raw int32 values, 12 bytes for three teams.
            if (!teams.empty()) {
                std::vector<int32> ids(teams.begin(), teams.end());
                reply.AddData("items", Y_RAW_TYPE, ids.data(), (ssize_t)(ids.size() * sizeof(int32)), false);
            }
            break;
        }
        case ROSTER_APP_INFO: {
            AppInfo info;
            int32 team;
            const char* signature;
            entry_ref ref;
            status_t status;
            // The first field found decides: team, signature, "active", then ref. Only the
            // signature and ref look-ups take the state and can be deferred.
            if (message->FindInt32("team", &team) == Y_OK)
                status = fRoster->InfoOfTeam(team, &info);
            else if ((status = find_signature(message, &signature)) != Y_NAME_NOT_FOUND)
                status = status == Y_OK ? fRoster->InfoOfSignature(signature, &info, &state) : Y_BAD_VALUE;
            else if (message->HasData("active"))
                status = fRoster->InfoOfActive(&info);
            else if (message->FindRef("ref", &ref) == Y_OK)
                status = fRoster->InfoOfRef(ref, &info, &state);
            else
                status = Y_BAD_VALUE;
            if (status == Y_OK)
                add_info(&reply, info);
            else
                error = status;
            break;
        }
        case ROSTER_SET_APP: {
            int32 token, team = 0, thread = 0;
            // With a token the request fills in a pre-registered entry whose team was not known
            // before; a missing team or thread counts as 0. Without a token the team names the
            // entry and one property is changed per request: signature before thread before flags.
            if (message->FindInt32("token", &token) == Y_OK) {
                message->FindInt32("team", &team);
                message->FindInt32("thread", &thread);
                fRoster->SetTeamAndThread(token, thread, team);
                break;
            }
            if (!need(message->FindInt32("team", &team)))
                break;
            const char* signature;
            int32 value;
            status_t status = find_signature(message, &signature);
            if (status == Y_OK)
                fRoster->SetSignature(team, signature);
            else if (status == Y_BAD_VALUE)
                error = Y_BAD_VALUE;
            else if (message->FindInt32("thread", &value) == Y_OK)
                fRoster->SetThread(team, value);
            else if (message->FindInt32("flags", &value) == Y_OK)
                fRoster->SetFlags(team, (uint32)value);
            break;
        }
        case ROSTER_ACTIVATE: {
            int32 team;
            bool result = false;
            // False also when the team is the active one already. If the team field is missing,
            // the result is removed again with the rest of the refused reply.
            if (need(message->FindInt32("team", &team)))
                result = fRoster->Activate(team);
            reply.AddBool("result", result);
            break;
        }
        case ROSTER_SYNC: {
            // Taking the lock is the whole work: the answer goes out once any other thread that
            // holds the roster has let go of it.
            YAutolock lock(&fRoster->Lock());
            break;
        }
        case ROSTER_BROADCAST: {
            YMessage broadcast;
            status_t status = message->FindMessage("message", &broadcast);
            if (status == Y_OK) {
                // The registrar's own team is left out. A broadcast that was sent gets no answer;
                // one without a readable "message" is answered with the look-up's status.
                fRoster->Broadcast(&broadcast, current_team());
                answer = false;
            } else {
                error = status;
            }
            break;
        }
        case ROSTER_ACTIVATE_APP: {
            int32 team;
            // This goes to the global yeb_roster, not to fRoster, and its status becomes the
            // reply's error.
            if (need(message->FindInt32("team", &team)))
                error = yeb_roster->ActivateApp(team);
            break;
        }
        case ROSTER_GET_VISIBLE:
            reply.AddBool("visible", fRoster->Visible());
            break;
        case ROSTER_SET_VISIBLE: {
            answer = false;
            bool visible;
            // Setting the value it already has sends no notice, so applications hear of real
            // changes alone.
            if (message->FindBool("visible", &visible) != Y_OK || visible == fRoster->Visible())
                break;
            fRoster->SetVisible(visible);
            YMessage notice(Y_SHOW_HIDE_NOTICE);
            notice.AddBool("visible", visible);
            fRoster->Broadcast(&notice, current_team());
            break;
        }
        case ROSTER_SHUTDOWN:
        case ROSTER_RESTART:
            // The hook runs on this handler's thread, and the reply is sent after it has returned.
            if (sShutdownHook != nullptr)
                sShutdownHook(fRoster, message->what == ROSTER_RESTART);
            break;
        case Y_CANCEL:
            break;
        case Y_REPLY:
            // Without this case a reply arriving here would reach the default branch and be
            // answered with an error.
            answer = false;
            break;
        default:
            error = Y_BAD_VALUE;
            break;
    }

    // This must come before the reply is sent: the temporary handler answers the same message, and
    // the sender would otherwise get two answers.
    if (state == WaitState::Deferred) {
        Defer(message);
        return;
    }
    if (!answer)
        return;
    if (error != Y_OK) {
        // A refused request carries the status alone.
        reply.MakeEmpty();
        reply.what = ROSTER_REPLY;
    }
    reply.AddInt32("error", error);
    message->SendReply(&reply, (YHandler*)nullptr);
}

}   // namespace registrar
