/*
 * Brings the system down one team at a time, driven by messages to a looper. Step picks the next
 * state and builds its list of teams, GoOn clears the current team and posts kProceed, and Proceed
 * hands the front team to Ask. The sequence then rests until Watch finds the team gone or a
 * message kills, skips or cancels. State 1 asks user interface applications, 3 servers and
 * background ones, 4 the remaining teams; 5 unmounts and powers off, and 6 gives up.
 * start_shutdown lets one sequence run at a time.
 */
#include "Shutdown.h"

#include "MimeWorker.h"
#include "RegistrarRecord.h"
#include "Roster.h"

#include "AppDefs.h"
#include "FsInfo.h"
#include "NodeInfo.h"
#include "File.h"
#include "RegistrarDefs.h"
#include "YMessage.h"
#include "YMessageRunner.h"
#include "YRoster.h"
#include "ground/Kernel.h"
#include "ground/Power.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace registrar {

// The position here decides the order of asking: servers_and_background sorts by falling rank, so
// the last entry is asked first. The loop bound in table_position must match the table's size.
const char* const kServerTable[8] = {
    "application/x-vnd.Yeb-POST", "application/x-vnd.Yeb-PSRV", "application/x-vnd.Yeb-NETS",
    "application/x-vnd.Yeb-DKRL", "application/x-vnd.Yeb-NAVR", "application/x-vnd.Yeb-AUSV",
    "application/x-vnd.Yeb-SYSL", "application/x-vnd.Yeb-DBSV",
};

namespace {

std::atomic<bool> sRunning{false};

constexpr bigtime_t kPulse = 100000;
constexpr bigtime_t kQuitRequestTimeout = 10000000;
constexpr bigtime_t kUnmountPause = 500000;

bool contains(const std::vector<team_id>& list, team_id team)
{
    return std::find(list.begin(), list.end(), team) != list.end();
}

bool never_asked(const char* signature)
{
    return strcasecmp(signature, ROSTER_MIME_SIG) == 0 || strcasecmp(signature, KERNEL_MIME_SIG) == 0;
}

int32 table_position(const char* signature)
{
    for (int32 i = 0; i < 8; i++)
        if (strcasecmp(kServerTable[i], signature) == 0)
            return i + 1;
    return 0;
}

// The roster's fully registered applications that may be asked, with
// their signatures and flags.
struct Candidate {
    team_id team;
    std::string signature;
    uint32 flags;
};

std::vector<Candidate> candidates(Roster* roster, const std::vector<team_id>& done)
{
    std::vector<Candidate> result;
    for (team_id team : roster->Teams()) {
        AppInfo info;
        // Teams() and InfoOfTeam() lock the roster separately, so a team may leave it between the
        // two calls; it is then left out.
        if (contains(done, team) || roster->InfoOfTeam(team, &info) != Y_OK || never_asked(info.signature.c_str()))
            continue;
        result.push_back({team, info.signature, info.flags});
    }
    return result;
}

bool is_ui_application(const Candidate& c)
{
    // A server in the table does not count as a user interface application even when its flags
    // lack bit 4. The test picks exactly the applications that server_rank gives 0.
    return table_position(c.signature.c_str()) == 0 && (c.flags & 4) == 0;
}

}   // namespace

int32 server_rank(const char* signature, uint32 flags)
{
    // The third table entry has position 3 and so rank 4. An application outside the table gets 1
    // when bit 4 is set in its flags, as it is in 6, and 0 otherwise.
    int32 position = table_position(signature);
    if (position > 0)
        return position + 1;
    return (flags & 4) != 0 ? 1 : 0;
}

std::vector<team_id> ui_applications(Roster* roster, const std::vector<team_id>& done)
{
    std::vector<team_id> teams;
    for (const Candidate& c : candidates(roster, done))
        if (is_ui_application(c))
            teams.push_back(c.team);
    return teams;
}

std::vector<team_id> servers_and_background(Roster* roster, const std::vector<team_id>& done)
{
    std::vector<Candidate> all = candidates(roster, done);
    std::vector<team_id> teams;
    std::vector<Candidate> others;
    for (const Candidate& c : all) {
        if (is_ui_application(c))
            teams.push_back(c.team);
        else
            others.push_back(c);
    }
    // Falling rank puts the table's last entry (9) first, its first entry (2) after the other
    // servers, and background applications (1) last. The sort is stable, so equal ranks keep their
    // roster order.
    std::stable_sort(others.begin(), others.end(), [](const Candidate& a, const Candidate& b) {
        return server_rank(a.signature.c_str(), a.flags) > server_rank(b.signature.c_str(), b.flags);
    });
    for (const Candidate& c : others)
        teams.push_back(c.team);
    return teams;
}

std::string team_leaf_name(team_id team)
{
    team_info info;
    if (get_team_info(team, &info) != Y_OK)
        return std::string();
    std::string first(info.args);
    // Cutting at the blank before looking for the slash keeps the later arguments out: "/bin/cat
    // /etc/rc" becomes "/bin/cat" and then "cat", not "rc".
    size_t blank = first.find(' ');
    if (blank != std::string::npos)
        first.resize(blank);
    size_t slash = first.rfind('/');
    return slash == std::string::npos ? first : first.substr(slash + 1);
}

std::vector<team_id> all_teams(const std::vector<team_id>& done)
{
    std::vector<team_id> teams;
    team_id booter = boot_team();
    int32 cookie = 0;
    team_info info;
    while (get_next_team_info(&cookie, &info) == Y_OK) {
        if (contains(done, info.team) || info.team == current_team() || info.team == booter)
            continue;
        std::string leaf = team_leaf_name(info.team);
        if (leaf == "Paneward" || leaf == "registrar" || leaf == "kernel_team")
            continue;
        teams.push_back(info.team);
    }
    return teams;
}

ShutdownPanel::~ShutdownPanel() = default;

// #pragma mark - the state machine

ShutdownMachine::ShutdownMachine(YLooper* looper, ShutdownPanel* panel, Roster* roster, bool reboot)
    : fLooper(looper), fPanel(panel), fRoster(roster), fReboot(reboot)
{
}

bool ShutdownMachine::Handle(YMessage* message)
{
    switch (message->what) {
        case kNextState:
            Step();
            return true;
        case kProceed:
            Proceed();
            return true;
        case kKill:
            // A click can arrive after GoOn has cleared the current team; without this test, -1
            // would go to kill_team and into fDone.
            if (fCurTeam < 0)
                return true;
            kill_team(fCurTeam);
            fDone.push_back(fCurTeam);
            GoOn();
            return true;
        case kSkip:
            if (fCurTeam < 0)
                return true;
            fDone.push_back(fCurTeam);
            GoOn();
            return true;
        case kCancel:
            // This request counts while user interface applications are being asked; from state 3
            // on it is ignored.
            if (fState <= 1)
                fLooper->PostMessage(Y_QUIT_REQUESTED);
            return true;
        case kReboot:
            // Asked again until the machine takes it (the launcher then
            // boots it again and this team ends).
            for (int i = 0; i < 10 && _kshutdown_(true) != Y_OK; i++)
                snooze(100000);
            return true;
        case kActivate:
            if (fState <= 1 && fCurTeam >= 0)
                yeb_roster->ActivateApp(fCurTeam);
            return true;
        case Y_CANCEL:
            fState = 6;
            GoOn();
            return true;
        case Y_PULSE:
        case kWatch:
            if (fCurTeam >= 0)
                Watch();
            return true;
        default:
            return false;
    }
}

void ShutdownMachine::Step()
{
    switch (fState) {
        case 0:
            fTeams = ui_applications(fRoster, fDone);
            std::printf("--- UI apps:%d ---\n", (int)fTeams.size());
            fState = 1;
            break;
        case 1:
            // The list is built afresh, and the state stays 1 while anyone is on it, so an
            // application started in the meantime is asked before the servers are touched.
            fTeams = ui_applications(fRoster, fDone);
            std::printf("--- UI apps:%d ---\n", (int)fTeams.size());
            if (!fTeams.empty())
                break;
            fPanel->SetCancelEnabled(false);
            [[fallthrough]];
        case 2:
            fTeams = servers_and_background(fRoster, fDone);
            std::printf("--- all YApps:%d ---\n", (int)fTeams.size());
            fState = 3;
            break;
        case 3:
            // The window position has to be in the record before it is saved and deleted below.
            // After set_record(nullptr), the window's StorePosition and the application's
            // destructor find no record and leave it alone.
            fPanel->StorePosition();
            stop_all_workers();
            if (RegistrarRecord* record = registrar::record()) {
                record->visible = fRoster->Visible() ? 1 : 0;
                save_record(*record, (int32)time(nullptr));
                set_record(nullptr);
                delete record;
            }
            fTeams = all_teams(fDone);
            std::printf("--- all teams:%d ---\n", (int)fTeams.size());
            fState = 4;
            break;
        default:
            fState++;
            break;
    }
    std::fflush(stdout);
    GoOn();
}

void ShutdownMachine::GoOn()
{
    fPanel->SetText("");
    fPanel->SetIcon(nullptr);
    fPanel->SetKillEnabled(false);
    // With -1 here, Handle ignores watching pulses and the kill, skip and activate messages until
    // Ask sets a team again.
    fCurTeam = -1;
    fAskTime = 0;
    fShowsIcon = false;
    // Posting instead of calling Proceed returns to the looper between teams, so clicks waiting in
    // its queue get their turn and the calls do not nest.
    fLooper->PostMessage(kProceed);
}

void ShutdownMachine::Proceed()
{
    switch (fState) {
        case 1:
        case 3:
        case 4: {
            if (fTeams.empty()) {
                Step();
                return;
            }
            team_id team = fTeams.front();
            fTeams.erase(fTeams.begin());
            Ask(team, fState != 4);
            return;
        }
        case 5: {
            // Only the simulated machine's own volumes: the boot volume and
            // the host's file systems are never unmounted.
            int32 position = 0;
            fs_info info;
            std::vector<dev_t> devices;
            // The devices are gathered first, so that unmounting does not change the list while it
            // is being walked.
            while (_kstatfs_((dev_t)-1, &position, -1, nullptr, &info) == Y_OK)
                devices.push_back(info.dev);
            for (dev_t device : devices)
                fs_unmount_volume(device);
            sync();
            // POSIX lets sync() return before the data is written; the half second (500,000
            // microseconds) gives the writes time before the power goes.
            snooze(kUnmountPause);
            fPanel->SetText("");
            _kshutdown_(fReboot);
            fPanel->ShowFinal();
            return;
        }
        case 6:
            fLooper->PostMessage(Y_QUIT_REQUESTED);
            return;
        default:
            return;
    }
}

void ShutdownMachine::Ask(team_id team, bool asApplication)
{
    if (contains(fDone, team)) {
        GoOn();
        return;
    }
    AppInfo app;
    // In state 4 asApplication is false and the team gets the signal even if the roster knows it.
    // An application that has left the roster while its team still runs takes that branch too.
    bool inRoster = asApplication && fRoster->InfoOfTeam(team, &app) == Y_OK;
    team_info teamInfo;
    if (get_team_info(team, &teamInfo) != Y_OK) {
        GoOn();
        return;
    }
    std::string leaf = team_leaf_name(team);
    if (inRoster) {
        YMessage quit(Y_QUIT_REQUESTED);
        quit.AddBool("_shutdown_", true);
        YMessenger target(app.team, app.port);
        // The looper waits here for up to ten seconds (10,000,000 microseconds) and handles no
        // clicks or pulses meanwhile.
        status_t status = target.SendMessage(&quit, YMessenger(fLooper, fLooper), kQuitRequestTimeout);
        if (status == Y_TIMED_OUT) {
            std::printf("File: %s, Line: %d, Thread: %d\n", "Shutdown", 563, (int)find_thread(nullptr));
            // Not delivered in time: watched as if asked, so the user can
            // kill it rather than the sequence standing still.
        } else if (status != Y_OK) {
            std::printf("File: %s, Line: %d, Thread: %d\n", "Shutdown", 567, (int)find_thread(nullptr));
            GoOn();
            return;
        }
        std::printf("Sent QUIT_REQUESTED to team \"%s\" (%d)\n", leaf.c_str(), (int)team);
        uint8 icon[32 * 32];
        YFile file(&app.ref, Y_READ_ONLY);
        YNodeInfo nodeInfo(&file);
        bool haveIcon = file.InitCheck() == Y_OK && nodeInfo.GetNavoraIcon(icon, Y_LARGE_ICON) == Y_OK;
        // The icon is a local array, so a panel has to copy the bits before Ask returns, as
        // TBitmapView does.
        fPanel->SetIcon(haveIcon ? icon : nullptr);
        fShowsIcon = haveIcon;
    } else {
        int32 cookie = 0;
        thread_info thread;
        if (get_next_thread_info(team, &cookie, &thread) != Y_OK) {
            GoOn();
            return;
        }
        AppInfo any;
        bool known = fRoster->InfoOfTeam(team, &any) == Y_OK && !any.signature.empty();
        std::printf("SIGNAL SIGHUP: %d,  %s\n", (int)team, known ? any.signature.c_str() : "null");
        send_signal(thread.thread, Y_SIGHUP);
    }
    std::fflush(stdout);
    std::string text = "Asking \"" + leaf + "\" to quit.";
    fPanel->SetText(text.c_str());
    // Set once the request is out: from now on Watch polls this team, and fAskTime starts the
    // delay before the kill button is enabled.
    fCurTeam = team;
    fAskTime = system_time();
}

void ShutdownMachine::Watch()
{
    team_info info;
    // There is no time limit: a team that keeps running holds the sequence here until it is killed
    // or skipped, or the sequence is cancelled.
    if (get_team_info(fCurTeam, &info) != Y_OK) {
        GoOn();
        return;
    }
    // Whole seconds are compared, so the animation and the kill button start at two seconds:
    // 1,999,999 microseconds divide to 1, and 2,000,000 to 2.
    if ((system_time() - fAskTime) / 1000000 > 1) {
        fPanel->StepIcon();
        fPanel->SetKillEnabled(true);
    }
}

// #pragma mark - without a display

namespace {

class TextPanel : public ShutdownPanel {
public:
    void SetText(const char* text) override { fText = text; }
    void SetIcon(const uint8*) override {}
    void StepIcon() override {}
    void SetKillEnabled(bool) override {}
    void SetCancelEnabled(bool) override {}
    void ShowFinal() override { fText = "It's now safe to turn off the computer."; }
    void StorePosition() override {}

private:
    std::string fText;
};

class TShutdownLooper : public YLooper {
public:
    TShutdownLooper(Roster* roster, bool reboot)
        : YLooper("Shutdown Status", Y_NORMAL_PRIORITY, 100), fMachine(this, &fPanel, roster, reboot)
    {
    }
    ~TShutdownLooper() override
    {
        delete fPulse;
        sRunning = false;
    }
    void Start()
    {
        Run();
        YMessage pulse(ShutdownMachine::kWatch);
        fPulse = new YMessageRunner(YMessenger(this, this), &pulse, kPulse);
        PostMessage(ShutdownMachine::kNextState);
    }
    void MessageReceived(YMessage* message) override
    {
        if (!fMachine.Handle(message))
            YLooper::MessageReceived(message);
    }

private:
    TextPanel fPanel;
    ShutdownMachine fMachine;
    YMessageRunner* fPulse = nullptr;
};

}   // namespace

bool shutdown_running()
{
    return sRunning;
}

void shutdown_window_closed()
{
    sRunning = false;
}

void start_shutdown(Roster* roster, bool restart)
{
    // The exchange tests and sets in one step, so of two threads starting at the same moment just
    // one goes on.
    if (sRunning.exchange(true))
        return;
    // The mark stays set whichever way the sequence runs; closing the window or destroying the
    // looper clears it.
    if (find_port("display server") >= 0 && start_shutdown_window(roster, restart))
        return;
    TShutdownLooper* looper = new TShutdownLooper(roster, restart);
    looper->Start();
}

}   // namespace registrar
