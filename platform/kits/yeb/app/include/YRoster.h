#pragma once
// YRoster: the running applications of the system, as the registrar knows
// them, and the starting of applications. yeb_roster is the team's roster.
//
// Every call asks the registrar (RegistrarDefs.h lists which call sends
// which request). Without a registrar the look-ups find nothing and Launch,
// ActivateApp, Broadcast and Shutdown give Y_NO_INIT.
//
// Launch starts an application by signature (the MIME database's hint for
// that signature, else the first file found by the query
// "VERDAN:APP_SIG = <signature>"), by a MIME type (its preferred
// application, else its supertype's, else the first supporting
// application) or by a file (an application itself, else its preferred
// application; an untyped file is typed first). The launch flags of the
// executable decide: a single or exclusive launch application that already
// runs gets the message ('_ARG' or '_RRC') and the call answers
// Y_ALREADY_RUNNING with its team.

#include "Entry.h"
#include "YMessenger.h"
#include "ground/Status.h"
#include "ground/Types.h"

#include <string>

class YList;
class YMessage;

struct app_info {
    app_info();
    ~app_info();

    thread_id thread;
    team_id team;
    port_id port;
    uint32 flags;
    entry_ref ref;
    char signature[Y_MIME_TYPE_LENGTH];
};

class YRoster {
public:
    YRoster();
    ~YRoster();

    bool IsRunning(const char* signature) const;
    bool IsRunning(const entry_ref* ref) const;
    // The team of a running application; -1 when none runs.
    team_id TeamFor(const char* signature) const;
    team_id TeamFor(const entry_ref* ref) const;

    // The teams of all applications, or of those with the signature, as
    // items (team ids cast to pointers).
    void GetAppList(YList* teams) const;
    void GetAppList(const char* signature, YList* teams) const;

    status_t GetAppInfo(const char* signature, app_info* info) const;
    status_t GetAppInfo(const entry_ref* ref, app_info* info) const;
    status_t GetRunningAppInfo(team_id team, app_info* info) const;
    status_t GetActiveAppInfo(app_info* info) const;

    // The executable that would be launched for a MIME type or signature, or
    // for a file.
    status_t FindApp(const char* mimeType, entry_ref* app) const;
    status_t FindApp(const entry_ref* ref, entry_ref* app) const;

    // Sends the message to every application but the registrar.
    status_t Broadcast(YMessage* message) const;
    // Brings the team's windows to the front (display server) and makes it
    // the active application.
    status_t ActivateApp(team_id team) const;

    status_t Launch(const char* mimeType, YMessage* initialMessage = nullptr,
        team_id* appTeam = nullptr) const;
    status_t Launch(const char* mimeType, YList* messageList, team_id* appTeam = nullptr) const;
    status_t Launch(const char* mimeType, int argc, const char* const* args,
        team_id* appTeam = nullptr) const;
    status_t Launch(const entry_ref* ref, const YMessage* initialMessage = nullptr,
        team_id* appTeam = nullptr) const;
    status_t Launch(const entry_ref* ref, int argc, const char* const* args,
        team_id* appTeam = nullptr) const;

    // Asks the registrar to shut the system down or restart it.
    status_t Shutdown(bool restart) const;

    // The registrar's visible flag (its change is broadcast as '_SDH').
    bool IsVisible() const;
    void SetVisible(bool visible) const;

private:
    status_t LaunchApp(const entry_ref* app, const char* signature, const YList* messages,
        const entry_ref* document, int argc, const char* const* args, team_id* appTeam) const;
    status_t ResolveSignature(const char* signature, entry_ref* app) const;
    status_t ResolveType(const char* mimeType, entry_ref* app, std::string* signature) const;
    status_t ResolveRef(const entry_ref* ref, entry_ref* app, bool* isApp) const;
};

extern const YRoster* yeb_roster;
