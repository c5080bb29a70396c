#pragma once
// The shutdown sequence (requests 301 and 302): the running programs are
// asked to quit in a fixed order (first the applications with a user
// interface, then the servers and background applications by their rank,
// then every remaining team with SIGHUP), the volumes are unmounted and the
// simulated machine powers off or restarts. The state machine runs on a
// looper of its own: the "Shutdown Status" window when a display server
// runs, else a looper of the same name without a window. What the user sees
// and clicks goes through a ShutdownPanel.
//
// Thread safety: the machine runs on its looper's thread; it reads the
// roster through the roster's locked operations.

#include "YLooper.h"
#include "ground/Types.h"

#include <string>
#include <vector>

class YMessage;

namespace registrar {

class Roster;

// The server table, in its order; a team's rank is its position plus 1
// (2 to 9), a background application outside the table has rank 1.
extern const char* const kServerTable[8];
int32 server_rank(const char* signature, uint32 flags);

// The team lists the sequence asks, built from the roster (fully registered
// entries, roster order) without `done`, the registrar and the kernel.
std::vector<team_id> ui_applications(Roster* roster, const std::vector<team_id>& done);
std::vector<team_id> servers_and_background(Roster* roster, const std::vector<team_id>& done);
// Every team of the system but `done` and those never stopped: the display
// server ("Paneward"), the registrar, the kernel team and the team that
// booted the machine.
std::vector<team_id> all_teams(const std::vector<team_id>& done);
// The leaf name of a team's first argument (up to its first blank).
std::string team_leaf_name(team_id team);

// What the sequence shows; the window implements it, the headless looper
// keeps the text only.
class ShutdownPanel {
public:
    virtual ~ShutdownPanel();
    virtual void SetText(const char* text) = 0;
    virtual void SetIcon(const uint8* bits) = 0;   // 32 x 32 colour indexes, or null
    virtual void StepIcon() = 0;
    virtual void SetKillEnabled(bool enabled) = 0;
    virtual void SetCancelEnabled(bool enabled) = 0;
    virtual void ShowFinal() = 0;                  // "System is Shut Down"
    virtual void StorePosition() = 0;              // into the registrar record
};

class ShutdownMachine {
public:
    ShutdownMachine(YLooper* looper, ShutdownPanel* panel, Roster* roster, bool reboot);

    // The messages of the sequence ('nxts', 'proc', 'kill', 'skip', 'cncl',
    // 'rebt', 'acta', '_CNC', '_PUL'); false for any other.
    bool Handle(YMessage* message);

    int32 State() const { return fState; }
    team_id CurrentTeam() const { return fCurTeam; }

    // The sequence's messages.
    enum : uint32 {
        kNextState = 'nxts',
        kProceed = 'proc',
        kKill = 'kill',
        kSkip = 'skip',
        kCancel = 'cncl',
        kReboot = 'rebt',
        kActivate = 'acta',
        kWatch = 'wtch',   // the watching pulse, every 100,000 microseconds
    };

private:
    void Step();
    void GoOn();
    void Proceed();
    void Ask(team_id team, bool asApplication);
    void Watch();

    YLooper* fLooper;         // not owned
    ShutdownPanel* fPanel;    // not owned
    Roster* fRoster;          // not owned
    std::vector<team_id> fTeams;
    std::vector<team_id> fDone;
    int32 fState = 0;
    bool fReboot;
    team_id fCurTeam = -1;
    bigtime_t fAskTime = 0;
    bool fShowsIcon = false;
};

// Starts the sequence (the roster handler's 301 and 302); a second start
// while it runs does nothing.
void start_shutdown(Roster* roster, bool restart);
bool shutdown_running();
// Opens the "Shutdown Status" window running the sequence; false when it
// cannot be made (the sequence then runs without a window).
bool start_shutdown_window(Roster* roster, bool restart);
void shutdown_window_closed();

}   // namespace registrar
