#pragma once
// The roster: the registrar's list of running and launching applications,
// in registration order. Every operation takes the roster's recursive lock
// for its whole run; the look-ups that may wait for a launch in progress
// release it between their polls. The roster also tells the task bar about
// applications that start, quit and become active, and applications about
// their activation.
//
// Thread safety: all members are guarded by fLock. The application looper,
// the deferred look-ups' temporary loopers and the shutdown sequence call in
// from their own threads.

#include "Entry.h"
#include "RegistrarDefs.h"
#include "YLocker.h"
#include "YMessenger.h"
#include "ground/Types.h"

#include <memory>
#include <string>
#include <vector>

class YMessage;

namespace registrar {

struct RosterEntry {
    thread_id thread = -1;
    team_id team = -1;
    port_id port = -1;
    uint32 flags = 0;
    entry_ref ref;
    bool fullReg = false;
    int32 token = 0;
    std::string signature;   // at most ROSTER_MAX_SIGNATURE_LENGTH characters
    bigtime_t preRegistered = 0;   // when a pending entry was made (system_time)
};

struct AppInfo {
    thread_id thread = -1;
    team_id team = -1;
    port_id port = -1;
    uint32 flags = 0;
    entry_ref ref;
    std::string signature;
};

// How a look-up treats an entry whose launch is still in progress.
enum class WaitState {
    Wait,        // poll until it registers or goes (temporary handlers)
    NoWait,      // the main handler: never wait
    Deferred,    // set by a NoWait look-up that found such an entry
};

class Roster {
public:
    Roster();
    ~Roster();

    // A pending entry whose launch never produced a team is dropped after
    // this long (the pulse check).
    static constexpr bigtime_t kPendingLimit = 10000000;

    int32 AddApplication(const char* signature, const entry_ref& ref, uint32 flags, team_id team,
        thread_id thread, port_id port, bool fullReg);
    int32 PreRegister(const char* signature, const entry_ref& ref, uint32 flags, port_id port,
        bool* running);
    status_t RemoveByTeam(team_id team);
    void RemoveByToken(int32 token);
    void CompleteRegistration(team_id team, thread_id thread, port_id port);
    void SetTeamAndThread(int32 token, thread_id thread, team_id team);
    void SetThread(team_id team, thread_id thread);
    void SetFlags(team_id team, uint32 flags);
    void SetSignature(team_id team, const char* signature);

    team_id TeamForSignature(const char* signature, WaitState* state);
    team_id TeamForRef(const entry_ref& ref, WaitState* state);
    status_t InfoOfTeam(team_id team, AppInfo* info);
    status_t InfoOfSignature(const char* signature, AppInfo* info, WaitState* state);
    status_t InfoOfRef(const entry_ref& ref, AppInfo* info, WaitState* state);
    status_t InfoOfActive(AppInfo* info);
    bool PendingRegistration(const entry_ref& ref, team_id team, AppInfo* info, WaitState* state);
    std::vector<team_id> Teams(const char* signature = nullptr);

    bool Activate(team_id team);
    YMessenger MessengerOf(const char* signature);
    YMessenger MessengerOf(team_id team);
    // Sends the message to every fully registered application but `except`.
    void Broadcast(YMessage* message, team_id except);
    void PulseCheck();

    bool Visible();
    void SetVisible(bool visible);
    YLocker& Lock() { return fLock; }
    int32 CountEntries();
    // Tests: the next token to hand out, and the pending limit.
    void SetNextToken(int32 token);
    void SetPendingLimit(bigtime_t limit);

private:
    bool IsRunning(const char* signature, const entry_ref& ref, uint32 flags) const;
    void TaskBarNotice(const RosterEntry& entry);
    void RemoveAt(size_t index, bool notify);
    RosterEntry* FindTeam(team_id team);
    static void Fill(const RosterEntry& entry, AppInfo* info);

    YLocker fLock;
    std::vector<RosterEntry> fEntries;
    std::unique_ptr<YMessenger> fTaskBar;
    int32 fNextToken = 1;
    team_id fActiveTeam = -1;
    bool fVisible = false;
    bigtime_t fPendingLimit = kPendingLimit;
};

// The registrar's roster (set by the application object).
Roster* roster();
void set_roster(Roster* roster);

}   // namespace registrar
