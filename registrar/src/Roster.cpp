/*
 * Keeps one entry for each application that runs or is being launched, in a vector guarded by
 * fLock. A launch usually passes from PreRegister, which gives it a token, through
 * SetTeamAndThread to CompleteRegistration, and leaves by RemoveByTeam, RemoveByToken or
 * PulseCheck. Look-ups that meet an entry not yet fully registered either poll until that changes
 * or report Deferred, as the caller's WaitState says. Methods call each other with the lock held,
 * so it must be one its holder can take again. The task bar is told of changes through fTaskBar,
 * which is dropped as soon as a send fails.
 */
#include "Roster.h"

#include "YApplication.h"
#include "YAutolock.h"
#include "YMessage.h"
#include "ground/Kernel.h"

#include <cstring>
#include <strings.h>

namespace registrar {

namespace {

// Not owned; null until set_roster is called.
Roster* sRoster = nullptr;

// These three are in microseconds: 50 ms between tries by signature, 100 ms by ref, and half a
// second for each activation notice.
constexpr bigtime_t kSignaturePoll = 50000;
constexpr bigtime_t kRefPoll = 100000;
constexpr bigtime_t kActivationTimeout = 500000;

// Signatures are MIME types: their case does not matter.
bool same_signature(const std::string& entry, const char* signature)
{
    return strcasecmp(entry.c_str(), signature) == 0;
}

bool same_ref(const entry_ref& a, const entry_ref& b)
{
    // A ref without a name matches nothing, not even another one without a name, so entries
    // lacking a file are not taken for the same application.
    if (a.name == nullptr || b.name == nullptr || a.name[0] == '\0')
        return false;
    return a.device == b.device && a.directory == b.directory && std::strcmp(a.name, b.name) == 0;
}

}   // namespace

Roster* roster()
{
    return sRoster;
}

void set_roster(Roster* roster)
{
    sRoster = roster;
}

Roster::Roster() : fLock("roster") {}
Roster::~Roster() = default;

void Roster::Fill(const RosterEntry& entry, AppInfo* info)
{
    info->thread = entry.thread;
    info->team = entry.team;
    info->port = entry.port;
    info->flags = entry.flags;
    info->ref = entry.ref;
    info->signature = entry.signature;
}

// Tells whether a new launch is kept out. The low two bits of the newcomer's flags decide: 1 never
// is, 2 goes by signature, 0 and 3 go by ref; flags of 6, for instance, give 6 & 3 = 2. Entries
// still being launched count as running. The caller holds the lock.
bool Roster::IsRunning(const char* signature, const entry_ref& ref, uint32 flags) const
{
    uint32 mode = flags & 3;
    if (mode == 1)
        return false;
    for (const RosterEntry& entry : fEntries) {
        if (mode == 2) {
            if (signature != nullptr && signature[0] != '\0' && same_signature(entry.signature, signature))
                return true;
        } else if (same_ref(entry.ref, ref)) {
            return true;
        }
    }
    return false;
}

int32 Roster::AddApplication(const char* signature, const entry_ref& ref, uint32 flags, team_id team,
    thread_id thread, port_id port, bool fullReg)
{
    YAutolock lock(&fLock);
    // An instance that has just ended does not keep out a new one that runs
    // (ended teams are otherwise noticed at the next pulse).
    team_info teamInfo;
    if (team >= 0 && get_team_info(team, &teamInfo) == Y_OK && IsRunning(signature, ref, flags))
        PulseCheck();
    // Asked again because the check above may have removed the entry that was in the way.
    if (IsRunning(signature, ref, flags))
        return 0;
    RosterEntry entry;
    entry.signature = signature != nullptr ? signature : "";
    entry.team = team;
    entry.thread = thread;
    entry.port = port;
    entry.ref = ref;
    entry.flags = flags;
    entry.fullReg = fullReg;
    entry.token = fNextToken++;
    // The counter steps over 0, because 0 is this method's answer for an application that was kept
    // out.
    if (fNextToken == 0)
        fNextToken++;
    // PulseCheck measures the age of a launch without a team from here.
    entry.preRegistered = system_time();
    fEntries.push_back(entry);
    // An entry that is not fully registered is announced later, by CompleteRegistration.
    if (fullReg)
        TaskBarNotice(fEntries.back());
    return entry.token;
}

int32 Roster::PreRegister(const char* signature, const entry_ref& ref, uint32 flags, port_id port,
    bool* running)
{
    YAutolock lock(&fLock);
    // An instance that has just ended (killed, crashed) does not keep a
    // launch out until the next pulse notices it: the launch would be told
    // it runs and its messages sent to the dead instance.
    if (IsRunning(signature, ref, flags))
        PulseCheck();
    *running = IsRunning(signature, ref, flags);
    if (*running)
        return -1;
    // The lock has been held since the check, so AddApplication comes to the same result and does
    // not answer 0. The team and thread stay -1 until SetTeamAndThread fills them in.
    return AddApplication(signature, ref, flags, -1, -1, port, false);
}

// The caller holds the lock and passes a valid index; entries behind it move down by one. Without
// notify the task bar hears nothing.
void Roster::RemoveAt(size_t index, bool notify)
{
    // A copy, because the notice needs the team and thread after the entry is erased.
    RosterEntry removed = fEntries[index];
    fEntries.erase(fEntries.begin() + (ptrdiff_t)index);
    if (!notify)
        return;
    // The task bar itself has gone, so there is nobody left to notify.
    if (removed.signature == TASK_BAR_MIME_SIG) {
        fTaskBar.reset();
        return;
    }
    if (fTaskBar) {
        YMessage notice(TASK_BAR_APP_REMOVED);
        notice.AddInt32("team", removed.team);
        notice.AddInt32("thread", removed.thread);
        // A timeout of 0 keeps a busy task bar from holding up the roster. After a failed send no
        // more notices go out until a task bar registers again.
        if (fTaskBar->SendMessage(&notice, (YHandler*)nullptr, 0) != Y_OK)
            fTaskBar.reset();
    }
}

status_t Roster::RemoveByTeam(team_id team)
{
    YAutolock lock(&fLock);
    for (size_t i = 0; i < fEntries.size(); i++) {
        if (fEntries[i].team == team) {
            RemoveAt(i, true);
            // Otherwise the ended team would still count as active, and Activate would take a new
            // application with the same id for the active one.
            if (fActiveTeam == team)
                fActiveTeam = -1;
            return Y_OK;
        }
    }
    return Y_BAD_TEAM_ID;
}

void Roster::RemoveByToken(int32 token)
{
    YAutolock lock(&fLock);
    for (size_t i = 0; i < fEntries.size(); i++) {
        if (fEntries[i].token == token) {
            // No notice is sent, unlike in RemoveByTeam; an unknown token changes nothing.
            RemoveAt(i, false);
            return;
        }
    }
}

// Negative ids are refused because -1 marks entries without a team, and several launches can share
// it. The pointer leads into the vector: use it under the lock and not after an entry is added or
// removed.
RosterEntry* Roster::FindTeam(team_id team)
{
    if (team < 0)
        return nullptr;
    for (RosterEntry& entry : fEntries)
        if (entry.team == team)
            return &entry;
    return nullptr;
}

void Roster::CompleteRegistration(team_id team, thread_id thread, port_id port)
{
    YAutolock lock(&fLock);
    RosterEntry* entry = FindTeam(team);
    if (entry == nullptr)
        return;
    // From here on the look-ups accept the entry; a waiting one notices at its next poll.
    entry->fullReg = true;
    entry->thread = thread;
    entry->port = port;
    TaskBarNotice(*entry);
}

// Ties the token of a pre-registration to the new team, after which FindTeam, and so
// CompleteRegistration, can find the entry. It does not make the entry fully registered, so
// look-ups go on waiting.
void Roster::SetTeamAndThread(int32 token, thread_id thread, team_id team)
{
    YAutolock lock(&fLock);
    for (RosterEntry& entry : fEntries) {
        if (entry.token == token) {
            entry.thread = thread;
            entry.team = team;
            return;
        }
    }
}

void Roster::SetThread(team_id team, thread_id thread)
{
    YAutolock lock(&fLock);
    if (RosterEntry* entry = FindTeam(team))
        entry->thread = thread;
}

void Roster::SetFlags(team_id team, uint32 flags)
{
    YAutolock lock(&fLock);
    // The stored flags are passed on in infos and notices; IsRunning goes by the flags of the new
    // launch instead.
    if (RosterEntry* entry = FindTeam(team))
        entry->flags = flags;
}

void Roster::SetSignature(team_id team, const char* signature)
{
    YAutolock lock(&fLock);
    RosterEntry* entry = FindTeam(team);
    // Only an empty signature is filled in; one already there stays.
    if (entry == nullptr || !entry->signature.empty() || signature == nullptr)
        return;
    entry->signature = signature;
    TaskBarNotice(*entry);
}

// The entry must already be in fEntries, since MessengerOf searches there by team. If the entry is
// the task bar, its messenger is remembered and nothing is sent.
void Roster::TaskBarNotice(const RosterEntry& entry)
{
    if (entry.signature == TASK_BAR_MIME_SIG) {
        YMessenger messenger = MessengerOf(entry.team);
        fTaskBar = std::make_unique<YMessenger>(messenger);
        return;
    }
    if (!fTaskBar)
        return;
    YMessage notice(TASK_BAR_APP_ADDED);
    notice.AddString("mime_sig", entry.signature.c_str());
    notice.AddInt32("team", entry.team);
    notice.AddInt32("flags", (int32)entry.flags);
    notice.AddRef("ref", &entry.ref);
    if (fTaskBar->SendMessage(&notice, (YHandler*)nullptr, 0) != Y_OK)
        fTaskBar.reset();
}

// Finds an entry for a look-up that may meet a launch in progress; runs
// `found` on a fully registered one. Returns true when one was found.
template<typename Match, typename Found>
static bool wait_lookup(YLocker& lock, std::vector<RosterEntry>& entries, WaitState* state,
    bigtime_t poll, Match match, Found found)
{
    for (;;) {
        {
            // The lock is held for one search and released before the sleep, so that the
            // registration being waited for can get in. Nothing found in one round is kept for the
            // next.
            YAutolock hold(&lock);
            const RosterEntry* hit = nullptr;
            for (const RosterEntry& entry : entries) {
                if (match(entry)) {
                    hit = &entry;
                    break;
                }
            }
            // This also ends a wait whose launch failed: once its entry is removed, the next round
            // finds nothing.
            if (hit == nullptr)
                return false;
            if (hit->fullReg) {
                // Runs under the lock, while the entry cannot change; callers copy out what they
                // need.
                found(*hit);
                return true;
            }
            if (*state != WaitState::Wait) {
                *state = WaitState::Deferred;
                return false;
            }
        }
        snooze(poll);
    }
}

team_id Roster::TeamForSignature(const char* signature, WaitState* state)
{
    // -1 stands for no match as well as for a deferred look-up; the caller tells them apart by the
    // state.
    team_id team = -1;
    if (signature == nullptr)
        return -1;
    wait_lookup(fLock, fEntries, state, kSignaturePoll,
        [&](const RosterEntry& e) { return same_signature(e.signature, signature); },
        [&](const RosterEntry& e) { team = e.team; });
    return team;
}

team_id Roster::TeamForRef(const entry_ref& ref, WaitState* state)
{
    team_id team = -1;
    wait_lookup(fLock, fEntries, state, kRefPoll,
        [&](const RosterEntry& e) { return same_ref(e.ref, ref); },
        [&](const RosterEntry& e) { team = e.team; });
    return team;
}

status_t Roster::InfoOfTeam(team_id team, AppInfo* info)
{
    YAutolock lock(&fLock);
    // There is no waiting by team: an entry still registering is reported as it stands.
    RosterEntry* entry = FindTeam(team);
    if (entry == nullptr) {
        *info = AppInfo();
        return Y_BAD_TEAM_ID;
    }
    Fill(*entry, info);
    return Y_OK;
}

status_t Roster::InfoOfSignature(const char* signature, AppInfo* info, WaitState* state)
{
    *info = AppInfo();
    if (signature == nullptr)
        return -1;
    // A deferred look-up also returns -1 and leaves the info at its defaults.
    bool found = wait_lookup(fLock, fEntries, state, kSignaturePoll,
        [&](const RosterEntry& e) { return same_signature(e.signature, signature); },
        [&](const RosterEntry& e) { Fill(e, info); });
    return found ? Y_OK : -1;
}

status_t Roster::InfoOfRef(const entry_ref& ref, AppInfo* info, WaitState* state)
{
    *info = AppInfo();
    bool found = wait_lookup(fLock, fEntries, state, kRefPoll,
        [&](const RosterEntry& e) { return same_ref(e.ref, ref); },
        [&](const RosterEntry& e) { Fill(e, info); });
    return found ? Y_OK : -1;
}

status_t Roster::InfoOfActive(AppInfo* info)
{
    YAutolock lock(&fLock);
    *info = AppInfo();
    // With no active team fActiveTeam is -1, which FindTeam refuses, so the answer is -1.
    RosterEntry* entry = FindTeam(fActiveTeam);
    if (entry == nullptr)
        return -1;
    Fill(*entry, info);
    return Y_OK;
}

// Finds the entry of one team among the launches of a file that are not complete. While there are
// such launches but none has this team, it waits: asked for team 57 when the one entry still has
// team -1, it returns true after SetTeamAndThread has stored 57. It returns false once no launch
// of the file is pending.
bool Roster::PendingRegistration(const entry_ref& ref, team_id team, AppInfo* info, WaitState* state)
{
    for (;;) {
        {
            YAutolock lock(&fLock);
            bool any = false;
            for (const RosterEntry& entry : fEntries) {
                if (entry.fullReg || !same_ref(entry.ref, ref))
                    continue;
                any = true;
                if (entry.team == team) {
                    Fill(entry, info);
                    return true;
                }
            }
            if (!any)
                return false;
            if (*state != WaitState::Wait) {
                *state = WaitState::Deferred;
                return false;
            }
        }
        snooze(kRefPoll);
    }
}

std::vector<team_id> Roster::Teams(const char* signature)
{
    YAutolock lock(&fLock);
    std::vector<team_id> teams;
    // Launches in progress are left out; a null signature selects every registered application.
    for (const RosterEntry& entry : fEntries)
        if (entry.fullReg && (signature == nullptr || same_signature(entry.signature, signature)))
            teams.push_back(entry.team);
    return teams;
}

// Makes a team the active one and returns false if it was already. The old application is told
// first, then the new one, then the task bar, which hears of teams with an entry only.
bool Roster::Activate(team_id team)
{
    YAutolock lock(&fLock);
    if (team == fActiveTeam)
        return false;
    // With no active team before, this messenger is not valid and the first notice is skipped.
    YMessenger previous = MessengerOf(fActiveTeam);
    if (previous.IsValid()) {
        YMessage notice(Y_APP_ACTIVATED);
        notice.AddBool("active", false);
        previous.SendMessage(&notice, (YHandler*)nullptr, kActivationTimeout);
    }
    fActiveTeam = team;
    YMessenger next = MessengerOf(team);
    if (next.IsValid()) {
        YMessage notice(Y_APP_ACTIVATED);
        notice.AddBool("active", true);
        next.SendMessage(&notice, (YHandler*)nullptr, kActivationTimeout);
    }
    RosterEntry* entry = FindTeam(team);
    if (fTaskBar && entry != nullptr) {
        YMessage notice(TASK_BAR_APP_ACTIVATED);
        notice.AddString("mime_sig", entry->signature.c_str());
        notice.AddInt32("team", entry->team);
        notice.AddInt32("flags", (int32)entry->flags);
        notice.AddRef("ref", &entry->ref);
        if (fTaskBar->SendMessage(&notice, (YHandler*)nullptr, 0) != Y_OK)
            fTaskBar.reset();
    }
    return true;
}

YMessenger Roster::MessengerOf(const char* signature)
{
    YAutolock lock(&fLock);
    // The lock is held here, so waiting is ruled out: sleeping with it would block the very
    // registration waited for. An application still launching gives an empty messenger.
    WaitState state = WaitState::NoWait;
    team_id team = TeamForSignature(signature, &state);
    return team >= 0 ? MessengerOf(team) : YMessenger();
}

YMessenger Roster::MessengerOf(team_id team)
{
    YAutolock lock(&fLock);
    RosterEntry* entry = FindTeam(team);
    // An entry without a port cannot be reached yet and is treated like an unknown team.
    if (entry == nullptr || entry->port < 0)
        return YMessenger();
    return YMessenger(entry->team, entry->port, Y_PREFERRED_TOKEN);
}

void Roster::Broadcast(YMessage* message, team_id except)
{
    // The ids are copied, so the lock is not held across the sends; a team that has left meanwhile
    // gets an empty messenger and is passed over.
    std::vector<team_id> teams = Teams();
    for (team_id team : teams) {
        if (team == except)
            continue;
        YMessenger target = MessengerOf(team);
        // A timeout of 0 means that an application with a full port misses the message and does
        // not hold up the others.
        if (target.Port() >= 0)
            target.SendMessage(message, (YHandler*)nullptr, 0);
    }
}

// Removes entries whose application has ended. A launch without a team goes by its age, one with a
// team but no thread by whether the team exists, and the rest by whether their thread exists.
void Roster::PulseCheck()
{
    YAutolock lock(&fLock);
    bigtime_t now = system_time();
    for (size_t i = 0; i < fEntries.size();) {
        const RosterEntry& entry = fEntries[i];
        bool gone = false;
        if (!entry.fullReg && entry.thread < 0) {
            // A launch that never got its team, or whose team died before
            // it registered.
            if (entry.team < 0)
                gone = now - entry.preRegistered > fPendingLimit;
            else {
                team_info info;
                gone = get_team_info(entry.team, &info) != Y_OK;
            }
        } else {
            thread_info info;
            gone = get_thread_info(entry.thread, &info) != Y_OK;
        }
        if (!gone) {
            // The index moves on only when the entry stays; after a removal the next entry has
            // taken its place.
            i++;
            continue;
        }
        // Read before the removal, because entry refers into the vector and would then stand for
        // another application or none.
        team_id team = entry.team;
        // A launch that never got a team is dropped without a notice.
        RemoveAt(i, entry.fullReg || entry.team >= 0);
        if (fActiveTeam == team && team >= 0)
            fActiveTeam = -1;
    }
}

bool Roster::Visible()
{
    YAutolock lock(&fLock);
    return fVisible;
}

void Roster::SetVisible(bool visible)
{
    YAutolock lock(&fLock);
    // This stores the value only; telling the applications is left to the caller.
    fVisible = visible;
}

int32 Roster::CountEntries()
{
    YAutolock lock(&fLock);
    // Launches in progress are counted too.
    return (int32)fEntries.size();
}

void Roster::SetNextToken(int32 token)
{
    YAutolock lock(&fLock);
    // The next entry gets exactly this token, so it should not be 0, which stands for a refusal.
    fNextToken = token;
}

}   // namespace registrar

namespace registrar {

void Roster::SetPendingLimit(bigtime_t limit)
{
    YAutolock lock(&fLock);
    // Launches already waiting are measured against the new limit as well, since PulseCheck works
    // out their age anew each time.
    fPendingLimit = limit;
}

}   // namespace registrar
