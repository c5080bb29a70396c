// verdan: boots the simulated machine and runs a program inside it.
//
//   verdan [--root FOLDER] [--headless | --display] [--screen WxH[xBITS]] [--netns NAME] [--]
//          [PROGRAM [ARGUMENT...]]
//
// --netns runs the net server in the named network namespace ("ip netns
// add"), also when the start-up script starts it again.
// The system root is VERDAN_ROOT (or FOLDER); it is created and given its
// standard folders on first use. The kernel service starts with the first
// kernel call; the display server next, in a live X window when --display
// is given or DISPLAY is set, headless otherwise; --screen gives it the
// mode for this boot instead of the one the screen settings keep (a
// machine already running keeps its own). The build's programs are
// installed into the root at each boot (Install.h). PROGRAM is looked for
// beside this launcher, then among the installed programs by file name,
// then in the system's application and binary folders, then in PATH; its
// exit status is the launcher's (128 + the signal when the launcher's stop
// ended it by a signal).
//
// The launcher that boots the machine also stops it: when the program ends,
// or on SIGTERM, SIGINT or SIGHUP, every process of the root ends (asked,
// then killed), whatever started it, and the kernel service leaves after
// them. On a live screen the signal shuts the machine down as its task bar
// does, so that each application may ask about unsaved work and the person
// may cancel; a second signal stops it at once. A launcher whose root already runs a machine joins it: it runs its
// program and leaves the machine as it was. Servers write to their logs in
// the root's /var/log, never to the program's output.
//
// The machine speaks the system's locale, a UTF-8 one, whatever the host
// user's was: the launcher's environment, which its servers, the desktop and
// PROGRAM inherit, holds no host locale setting.

#include "DisplayLaunch.h"
#include "Install.h"
#include "RegistrarLaunch.h"
#include "SoundhubLaunch.h"
#include "SpoolardLaunch.h"
#include "RegistrarDefs.h"
#include "YMessenger.h"
#include "YRoster.h"
#include "ground/Power.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"
#include "ground/SystemRoot.h"
#include "ground/SystemTeams.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// SIGTERM, SIGINT and SIGHUP end the session: the program is asked to stop
// (SIGTERM), killed after a grace period, and the machine is stopped as at
// its normal end. The signals are taken by one thread with sigwait.
constexpr bigtime_t kStopGrace = 5000000;
std::atomic<bool> gStopping {false};
// The signal that stopped the session: the launcher's exit status is then
// 128 + it, as a shell gives for a program ended by that signal.
std::atomic<int> gStopSignal {SIGTERM};
std::atomic<team_id> gProgram {-1};
// This launcher booted the machine, on a screen a person sees: a stop
// signal then asks the applications through the system's shutdown (its
// window "Shutdown Status"), which runs while gShuttingDown is set.
std::atomic<bool> gAsksAtStop {false};
std::atomic<bool> gShuttingDown {false};
const char kShutdownPort[] = "Shutdown Status";
// What this build installs into the root.
std::vector<InstallEntry> gInstalled;

bool TeamAlive(team_id team)
{
    team_info info;
    return team >= 0 && get_team_info(team, &info) == Y_OK;
}

void StopProgram(team_id team)
{
    if (!TeamAlive(team))
        return;
    send_signal(team, Y_SIGTERM);
    const bigtime_t deadline = system_time() + kStopGrace;
    while (TeamAlive(team) && system_time() < deadline)
        snooze(20000);
    if (TeamAlive(team))
        kill_team(team);
}

// Follows the shutdown asked at a signal: it ends with the machine
// powered off (the main thread then stops the machine), or cancelled by the
// person, when the machine runs on.
void WatchShutdown()
{
    const bigtime_t deadline = system_time() + 10000000;
    while (find_port(kShutdownPort) < 0 && power_request().empty() && system_time() < deadline)
        snooze(50000);
    while (find_port(kShutdownPort) >= 0 && power_request().empty())
        snooze(50000);
    if (power_request().empty() && !gStopping)
        fprintf(stderr, "verdan: the shutdown was cancelled; the machine runs on\n");
    gShuttingDown = false;
}

void WatchSignals(sigset_t set)
{
    int signal = 0;
    while (sigwait(&set, &signal) == 0) {
        if (gStopping)
            continue;   // already stopping
        if (gAsksAtStop && !gShuttingDown && find_port(kShutdownPort) < 0 && find_port(ROSTER_PORT_NAME) >= 0
            && yeb_roster->Shutdown(false) == Y_OK) {
            gShuttingDown = true;
            fprintf(stderr, "verdan: %s: shutting down; the applications are asked first (again to stop at once)\n",
                strsignal(signal));
            std::thread(WatchShutdown).detach();
            continue;
        }
        gStopSignal = signal;
        gStopping = true;
        fprintf(stderr, "verdan: %s: stopping\n", strsignal(signal));
        StopProgram(gProgram.load());
    }
}

const directory_which kStandardFolders[] = {
    Y_DESKTOP_DIRECTORY,         Y_TRASH_DIRECTORY,
    Y_SYSTEM_DIRECTORY,          Y_SYSTEM_ADDONS_DIRECTORY,
    Y_SYSTEM_BOOT_DIRECTORY,     Y_SYSTEM_SERVERS_DIRECTORY,
    Y_SYSTEM_APPS_DIRECTORY,     Y_SYSTEM_BIN_DIRECTORY,
    Y_SYSTEM_ETC_DIRECTORY,      Y_SYSTEM_PREFERENCES_DIRECTORY,
    Y_COMMON_DIRECTORY,          Y_COMMON_SETTINGS_DIRECTORY,
    Y_COMMON_ETC_DIRECTORY,      Y_COMMON_LOG_DIRECTORY,
    Y_COMMON_SPOOL_DIRECTORY,    Y_COMMON_TEMP_DIRECTORY,
    Y_USER_DIRECTORY,            Y_USER_CONFIG_DIRECTORY,
    Y_USER_SETTINGS_DIRECTORY,   Y_USER_BOOT_DIRECTORY,
    Y_APPS_DIRECTORY,            Y_PREFERENCES_DIRECTORY,
};

std::string LauncherFolder()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    buffer[length] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool IsProgram(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Where a program named without a slash is found; empty when nowhere.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        // A path may be one of the system's own ("/boot/apps/...").
        const std::string path = map_system_path(name);
        return IsProgram(path) ? path : std::string();
    }
    if (IsProgram(LauncherFolder() + "/" + name))
        return LauncherFolder() + "/" + name;
    std::string installed = find_installed_program(gInstalled, name);
    if (!installed.empty())
        return installed;
    std::vector<std::string> folders;
    for (directory_which which : {Y_SYSTEM_APPS_DIRECTORY, Y_SYSTEM_BIN_DIRECTORY, Y_APPS_DIRECTORY}) {
        std::string folder;
        if (find_directory(which, &folder, false) == Y_OK)
            folders.push_back(folder);
    }
    if (const char* path = getenv("PATH")) {
        std::string rest(path);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t colon = rest.find(':', start);
            std::string folder = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!folder.empty())
                folders.push_back(folder);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + name;
        if (IsProgram(candidate))
            return candidate;
    }
    return std::string();
}

// The build's install manifest, beside the launcher's folder.
std::string ManifestPath()
{
    return LauncherFolder() + "/../install-manifest.txt";
}

// The usage, with the programs a user runs by name: the build's installed
// applications, preference programs and tools, in order (not the servers
// the machine starts, nor the test programs beside the launcher).
void PrintUsage(FILE* out)
{
    fprintf(out, "usage: verdan [--root FOLDER] [--headless | --display] [--screen WxH[xBITS]] [--netns NAME] [--] "
                 "PROGRAM [ARGUMENT...]\n");
    std::set<std::string> names;
    for (const InstallEntry& entry : read_install_manifest(ManifestPath()))
        if (entry.IsUserProgram() && access(entry.source.c_str(), X_OK) == 0)
            names.insert(entry.name);
    if (names.empty())
        return;
    fprintf(out, "programs:");
    for (const std::string& name : names)
        fprintf(out, " %s", name.c_str());
    fprintf(out, "\n");
}

// Creates the root and its standard folders; false with a message on failure.
bool PrepareRoot()
{
    if (system_root().empty()) {
        fprintf(stderr, "verdan: cannot create the system root\n");
        return false;
    }
    for (directory_which which : kStandardFolders) {
        std::string folder;
        status_t status = find_directory(which, &folder, true);
        if (status != Y_OK) {
            fprintf(stderr, "verdan: cannot create folder %d: %s\n", (int)which, status_string(status));
            return false;
        }
    }
    // The machine boots from its description (written at the first boot).
    status_t status = boot_machine();
    if (status != Y_OK) {
        fprintf(stderr, "verdan: cannot boot the machine: %s\n", status_string(status));
        return false;
    }
    // This build's programs, add-ons, data files and the task bar's menu
    // (the signed libraries are copied while the servers start). A machine
    // that runs already keeps what it was booted with. A record naming this
    // launcher is an earlier boot's: a fresh kernel numbers its teams
    // alike, so the launcher that booted last had this team's number.
    gInstalled = read_install_manifest(ManifestPath());
    const team_id booted = boot_team();
    if (booted < 0 || booted == current_team())
        install_entries(gInstalled, false);
    return true;
}

// The network namespace of the net server (--netns), or empty.
std::string gNetNamespace;

// A text as one word of a shell line.
std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Writes the start-up script Rizazudur into the system boot folder: it
// starts the net server again (Network and Leasewell run it after a quit),
// in the namespace it was given.
void InstallStartupScript(const std::string& netServer)
{
    std::string folder;
    if (find_directory(Y_SYSTEM_BOOT_DIRECTORY, &folder, true) != Y_OK)
        return;
    std::string path = folder + "/Rizazudur";
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr)
        return;
    std::string quoted = ShellQuoted(netServer);
    std::string log = ShellQuoted(server_log_path("net_server"));
    if (!gNetNamespace.empty())
        quoted += " --netns " + ShellQuoted(gNetNamespace);
    fprintf(f, "#!/bin/sh\n# Starts the system's servers on the current settings.\n%s </dev/null >>%s 2>&1 &\n",
        quoted.c_str(), log.c_str());
    fclose(f);
    chmod(path.c_str(), 0755);
}

// Applies the saved serial configuration before any program opens a port:
// "Serial -l -a" (its messages go to its log), waited for a bounded time.
void ConfigureSerialPorts()
{
    std::string serial = LauncherFolder() + "/Serial";
    if (!IsProgram(serial))
        return;
    const char* argv[] = {serial.c_str(), "-l", "-a", nullptr};
    thread_id team = load_server_image(3, argv, "Serial");
    if (team < 0)
        return;
    resume_thread(team);
    bigtime_t end = system_time() + 30000000;
    team_info info;
    while (!gStopping && get_team_info(team, &info) == Y_OK && system_time() < end)
        snooze(20000);
}

// Starts the net server unless one serves this root already: its team, or -1.
team_id StartNetServer()
{
    std::string netServer = LauncherFolder() + "/net_server";
    InstallStartupScript(netServer);
    if (find_thread("socket server") >= 0 || !IsProgram(netServer))
        return -1;
    const char* args[] = {netServer.c_str(), "--netns", gNetNamespace.c_str(), nullptr};
    thread_id team = load_server_image(gNetNamespace.empty() ? 1 : 3, args, "net_server");
    if (team < 0) {
        fprintf(stderr, "verdan: cannot start the net server: %s\n", status_string(team));
        return -1;
    }
    resume_thread(team);
    // Programs may open sockets at once: wait until it serves.
    for (int i = 0; i < 1000 && find_thread("socket server") < 0; i++)
        snooze(10000);
    return team;
}

// The print server (its drivers are installed with the build's programs),
// unless one serves this root already: its team, or -1.
team_id StartPrintServer()
{
    std::string program = LauncherFolder() + "/Spoolard";
    team_id team = -1;
    if (IsProgram(program) && start_spoolard(program, &team) != Y_OK)
        fprintf(stderr, "verdan: cannot start the print server\n");
    return team;
}

// The desktop's file manager and task bar, when this build has them and
// they are not running yet; their teams, for stopping them at the end.
std::vector<team_id> StartDesktop()
{
    std::vector<team_id> teams;
    const char* programs[][2] = {{"Navora", "application/x-vnd.Yeb-NAVR"}, {"TaskBar", "application/x-vnd.Yeb-DKRL"}};
    for (auto& program : programs) {
        std::string path = LauncherFolder() + "/" + program[0];
        if (!IsProgram(path) || YMessenger(program[1]).IsValid())
            continue;
        const char* args[] = {path.c_str(), nullptr};
        thread_id team = load_server_image(1, args, program[0]);
        if (team < 0) {
            fprintf(stderr, "verdan: cannot start %s: %s\n", program[0], status_string(team));
            continue;
        }
        resume_thread(team);
        teams.push_back(team);
    }
    return teams;
}

// Runs the program as a team and waits for it: its exit status, or the
// launcher's own for a program that could not start.
int RunProgram(const std::string& program, std::vector<const char*>& arguments)
{
    thread_id team = gStopping ? Y_INTERRUPTED : load_image((int32)arguments.size() - 1, arguments.data(), nullptr);
    if (team < 0) {
        if (team != Y_INTERRUPTED)
            fprintf(stderr, "verdan: cannot start %s: %s\n", program.c_str(), status_string(team));
        return team == Y_INTERRUPTED ? 128 + gStopSignal : 126;
    }
    status_t exitValue = 0;
    gProgram = team;
    // A signal that came while the program was being loaded.
    if (gStopping)
        kill_team(team);
    resume_thread(team);
    status_t status = wait_for_thread(team, &exitValue);
    gProgram = -1;
    // Ended by a signal in the stop (its team learns only Y_INTERRUPTED):
    // the stop's status, not the low byte of that code.
    if (status == Y_OK && exitValue == Y_INTERRUPTED && gStopping)
        return 128 + gStopSignal;
    if (status == Y_OK)
        return exitValue;
    fprintf(stderr, "verdan: lost %s: %s\n", program.c_str(), status_string(status));
    return 1;
}

// The host user's locale settings give way to the system's: its text is
// UTF-8 throughout.
void UseSystemLocale()
{
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; entry++) {
        const char* equals = strchr(*entry, '=');
        if (equals != nullptr && (strncmp(*entry, "LC_", 3) == 0 || strncmp(*entry, "LANGUAGE=", 9) == 0))
            names.emplace_back(*entry, size_t(equals - *entry));
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
    setenv("LANG", "C.UTF-8", 1);
}

// Stops the machine this launcher booted: the audio server saves its
// settings and plays out what it holds, then every process of the root is
// asked to end and killed after the grace period.
void StopMachine(team_id soundTeam)
{
    stop_soundhub(soundTeam);
    status_t status = end_system_processes(kStopGrace);
    if (status != Y_OK)
        fprintf(stderr, "verdan: cannot end every process of the machine: %s\n", status_string(status));
}

}   // namespace

int main(int argc, char** argv)
{
    int first = 1;
    DisplayBackend backend = DisplayBackend::Automatic;
    std::vector<const char*> screenArguments = {nullptr};   // for the display server
    while (first < argc && argv[first][0] == '-') {
        std::string option = argv[first];
        if (option == "--") {
            first++;
            break;
        }
        if (option == "--root" && first + 1 < argc) {
            setenv("VERDAN_ROOT", argv[first + 1], 1);
            first += 2;
            continue;
        }
        if (option == "--screen" && first + 1 < argc) {
            int32 width, height;
            color_space space;
            if (!parse_screen_mode(argv[first + 1], &width, &height, &space)) {
                fprintf(stderr, "verdan: --screen %s: not a mode (WIDTHxHEIGHT or WIDTHxHEIGHTxBITS, bits 8, 15, "
                    "16, 24 or 32)\n", argv[first + 1]);
                return 2;
            }
            screenArguments = {"--screen", argv[first + 1], nullptr};
            first += 2;
            continue;
        }
        if (option == "--netns" && first + 1 < argc) {
            // A name "ip netns add" takes: a plain name of its folder.
            std::string name = argv[first + 1];
            if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
                fprintf(stderr, "verdan: --netns %s: not a network namespace name\n", name.c_str());
                return 2;
            }
            gNetNamespace = name;
            first += 2;
            continue;
        }
        if (option == "--headless" || option == "--display") {
            backend = option == "--headless" ? DisplayBackend::Headless : DisplayBackend::X11;
            first++;
            continue;
        }
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return 0;
        }
        if (option == "--root" || option == "--screen" || option == "--netns") {
            fprintf(stderr, "verdan: %s needs a value\n", option.c_str());
            PrintUsage(stderr);
            return 2;
        }
        fprintf(stderr, "verdan: unknown option %s\n", option.c_str());
        PrintUsage(stderr);
        return 2;
    }
    // Before any thread starts, so that every thread leaves them to the watcher.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread(WatchSignals, stopSignals).detach();
    UseSystemLocale();

    // Without a program there is nothing to boot the machine for.
    if (first >= argc) {
        PrintUsage(stderr);
        return 2;
    }
    if (!PrepareRoot())
        return 1;
    // Programs the booted program starts by name (a shell line, a script)
    // find the system's own programs first.
    {
        const char* path = getenv("PATH");
        std::string programs = LauncherFolder() + (path != nullptr && *path != '\0' ? ":" + std::string(path) : "");
        setenv("PATH", programs.c_str(), 1);
    }

    std::string program = FindProgram(argv[first]);
    if (program.empty()) {
        fprintf(stderr, "verdan: %s: program not found\n", argv[first]);
        return 127;
    }
    std::vector<const char*> arguments;
    arguments.push_back(program.c_str());
    for (int i = first + 1; i < argc; i++)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);

    // A machine that runs already on this root is joined, not booted again.
    if (!claim_boot_team()) {
        if (screenArguments[0] != nullptr)
            fprintf(stderr, "verdan: the machine runs already; its screen stays as it is\n");
        return RunProgram(program, arguments);
    }
    {
        const char* display = getenv("DISPLAY");
        gAsksAtStop = backend == DisplayBackend::X11
            || (backend == DisplayBackend::Automatic && display != nullptr && display[0] != '\0');
    }

    // The display server and the registrar run from the servers folder, the
    // display server under the system's name for it. Servers that already
    // serve this root (left by a launcher that ended without stopping its
    // machine) are used as they are, and end with this machine. A program
    // that ends because the machine powers off ends the session; a restart
    // boots again.
    int result = 1;
    for (;;) {
        clear_power_request();
        team_id displayTeam = -1;
        std::string displayServer;
        status_t status = install_server((LauncherFolder() + "/display_server").c_str(), "Paneward", &displayServer);
        if (status == Y_OK)
            status = start_display_server(displayServer.c_str(), backend, &displayTeam, screenArguments.data());
        if (status != Y_OK) {
            fprintf(stderr, "verdan: cannot start the display server: %s\n", status_string(status));
            return 1;
        }
        if (displayTeam < 0 && screenArguments[0] != nullptr)
            fprintf(stderr, "verdan: the machine runs already; its screen stays as it is\n");
        team_id registrarTeam = -1;
        status = start_registrar((LauncherFolder() + "/registrar").c_str(), &registrarTeam);
        if (status != Y_OK) {
            fprintf(stderr, "verdan: cannot start the registrar: %s\n", status_string(status));
            StopMachine(-1);
            return 1;
        }
        // The signed libraries are placed and the installed programs typed
        // while the servers start (a program not typed yet starts from its
        // resources); the desktop and the program come once every signature
        // is entered.
        std::thread typing([] {
            place_libraries(gInstalled);
            type_installed_entries(gInstalled);
        });
        // The audio server, when this build has it; a machine without sound
        // runs on.
        team_id soundTeam = -1;
        if (IsProgram(LauncherFolder() + "/Soundhub")) {
            status = start_soundhub((LauncherFolder() + "/Soundhub").c_str(), &soundTeam);
            if (status != Y_OK)
                fprintf(stderr, "verdan: cannot start the audio server: %s\n", status_string(status));
        }
        // The machine's stop ends these with every other process of the root.
        ConfigureSerialPorts();
        StartNetServer();
        StartPrintServer();
        typing.join();
        StartDesktop();

        result = RunProgram(program, arguments);
        // The program may have quit because a shutdown asked it to: the
        // sequence goes on until the machine powers off or restarts. One
        // cancelled leaves the machine running, as the person chose, until
        // a signal stops it or a later shutdown powers it off.
        bool asked = false;
        bool told = false;
        while (!gStopping && power_request().empty()) {
            const bool shutting = find_port(kShutdownPort) >= 0 || gShuttingDown;
            asked = asked || shutting;
            if (!asked)
                break;   // the program ended of its own
            team_info info;
            if (registrarTeam >= 0 && get_team_info(registrarTeam, &info) != Y_OK)
                break;
            if (!shutting && !told) {
                fprintf(stderr, "verdan: the program has ended and the shutdown was cancelled; the machine runs on "
                                "until it is shut down or the launcher is stopped\n");
                told = true;
            }
            snooze(50000);
        }
        std::string power = power_request();
        StopMachine(soundTeam);
        if (power != "restart" || gStopping)
            break;
        fprintf(stderr, "verdan: restarting\n");
    }
    clear_power_request();
    return result;
}
