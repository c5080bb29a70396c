// Teams: one process each. The kernel service starts, watches and kills
// them; the team table in the shared segment answers the questions.

#include "Shared.h"

#include "ground/FindDirectory.h"
#include "ground/Image.h"
#include "ground/SystemRoot.h"
#include "ground/SystemTeams.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ground;

// Starts programs as new teams, signals and ends them, and reports on those that exist. Both ways
// of loading a program meet in start_team, which packs folder, arguments and environment into one
// buffer and passes it with the descriptors through service_call. Kills, and signals for other
// teams, take the same route as small requests, while ordinary signals within the caller's own
// team go straight to the host. Team information needs no request: it is read from the slots of
// the shared segment.
extern char** environ;

namespace {

// load_image with the new team's descriptors 0-2 given (null: the caller's),
// started in `folder` (empty: the caller's current folder).
thread_id start_team(int32 argc, const char** argv, const char** envp, const int* stdio,
    const std::string& folder = std::string())
{
    if (argc < 1 || !argv || !argv[0] || !*argv[0])
        return Y_BAD_VALUE;
    if (!has_service())
        return Y_NO_INIT;
    // The buffer holds the folder, then each argument, then each environment string, all closed by
    // a NUL. Folder /home, arguments ls and -l and the variable A=1 take 6 + 3 + 3 + 4 = 16 bytes,
    // sent with argc 2, envc 1 and length 16. The two counts tell arguments from environment.
    std::string text;
    char cwd[PATH_MAX];
    if (!folder.empty())
        text.append(folder).push_back('\0');
    else
        text.append(getcwd(cwd, sizeof cwd) ? cwd : "/").push_back('\0');
    for (int32 i = 0; i < argc; i++) {
        // A null inside argv would make argc disagree with the number of strings packed.
        if (!argv[i])
            return Y_BAD_VALUE;
        text.append(argv[i]).push_back('\0');
    }
    int32 envc = 0;
    for (const char** e = envp ? envp : (const char**)environ; e && *e; e++, envc++)
        text.append(*e).push_back('\0');
    // The command line and environment travel in a memory file beside the
    // standard descriptors, so they are as long as the host lets a program
    // start with (the service checks that limit), not one socket message.
    int textFd = memfd_create("load_image", MFD_CLOEXEC);
    if (textFd < 0)
        return status_from_errno(errno);
    // write may take only part of a long buffer, so done advances by what was accepted and the
    // rest is offered again.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(textFd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            status_t error = n < 0 ? status_from_errno(errno) : Y_IO_ERROR;
            close(textFd);
            return error;
        }
        done += size_t(n);
    }
    int fds[4];
    int opened[3] = {-1, -1, -1};
    for (int i = 0; i < 3; i++) {
        if (stdio != nullptr) {
            fds[i] = stdio[i];
        } else if (fcntl(i, F_GETFD) >= 0) {
            fds[i] = i;
        } else {
            opened[i] = open("/dev/null", O_RDWR | O_CLOEXEC);
            fds[i] = opened[i];
        }
    }
    fds[3] = textFd;
    ServiceRequest req {};
    req.op = kOpLoadImage;
    req.b = argc;
    req.c = envc;
    req.d = int64(text.size());
    ServiceReply reply {};
    status_t r = service_call(req, {}, fds, 4, &reply);
    close(textFd);
    // Closes just the descriptors opened here; those the caller passed or already had stay open.
    for (int fd : opened)
        if (fd >= 0)
            close(fd);
    if (r != Y_OK)
        return r;
    return reply.a;
}

}   // namespace

thread_id load_image(int32 argc, const char** argv, const char** envp)
{
    return start_team(argc, argv, envp, nullptr);
}

// The name input gives /var/log/input.log, passed through map_system_path. load_server_image opens
// the same path, so a caller finds the file a server writes.
std::string server_log_path(const char* logName)
{
    return map_system_path(std::string("/var/log/") + logName + ".log");
}

// Starts a program with /dev/null as input and with output and error both going to its log. The
// log name must be a plain file name, since a slash would lead to another folder.
thread_id load_server_image(int32 argc, const char** argv, const char* logName)
{
    if (logName == nullptr || *logName == '\0' || strchr(logName, '/') != nullptr)
        return Y_BAD_VALUE;
    // The results are ignored because mkdir fails when the folder exists already; a folder that is
    // really missing shows up as an error from open below.
    mkdir(map_system_path(std::string("/var")).c_str(), 0755);
    mkdir(map_system_path(std::string("/var/log")).c_str(), 0755);
    const std::string path = server_log_path(logName);
    // O_APPEND keeps what earlier runs wrote, and O_NOFOLLOW makes the open fail if the log's own
    // name is a symbolic link.
    int log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log < 0)
        return status_from_errno(errno);
    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        status_t error = status_from_errno(errno);
        close(log);
        return error;
    }
    const int stdio[3] = {input, log, log};
    // A server starts in the user's home, never in the host folder its
    // starter ran in: the programs it starts (the task bar's and the file
    // manager's launches) inherit its folder, and an editor's new document
    // is saved there by default.
    std::string home;
    if (find_directory(Y_USER_DIRECTORY, &home, true) != Y_OK)
        home = system_root();
    thread_id team = start_team(argc, argv, nullptr, stdio, home);
    close(input);
    close(log);
    return team;
}

status_t signal_system_processes(uint32 platformSignal, int32* count)
{
    int sig = platformSignal == 0 ? 0 : signal_to_linux(int32(platformSignal));
    // signal_to_linux answers 0 for a number it does not know. Without this test such a number
    // would go out as signal 0, the one end_system_processes uses for polling.
    if (platformSignal != 0 && sig == 0)
        return Y_BAD_VALUE;
    if (!has_service())
        return Y_NO_INIT;
    ServiceRequest req {};
    req.op = kOpSignalProcesses;
    req.b = sig;
    ServiceReply reply {};
    status_t r = service_call(req, {}, nullptr, 0, &reply);
    if (r == Y_OK && count != nullptr)
        *count = reply.a;
    return r;
}

// Works in two stages: one Y_SIGTERM followed by polling with signal 0 for up to grace
// microseconds, then repeated Y_SIGKILL until the service counts none left. A grace of 0 goes
// straight on to the killing. An error from the service ends the attempt at once.
status_t end_system_processes(bigtime_t grace)
{
    int32 left = 0;
    status_t r = signal_system_processes(Y_SIGTERM, &left);
    if (r != Y_OK)
        return r;
    const bigtime_t asked = system_time();
    while (left > 0 && system_time() - asked < grace) {
        snooze(20000);
        if ((r = signal_system_processes(0, &left)) != Y_OK)
            return r;
    }
    // What would not go is killed; what it starts meanwhile goes too.
    const bigtime_t killed = system_time();
    while (left > 0) {
        if ((r = signal_system_processes(Y_SIGKILL, &left)) != Y_OK)
            return r;
        if (left == 0)
            break;
        // The limit of ten seconds runs from the start of the killing, so with a grace of 2
        // seconds the call can last about 12.
        if (system_time() - killed > 10000000)
            return Y_TIMED_OUT;
        snooze(10000);
    }
    return Y_OK;
}

status_t kill_team(team_id team)
{
    if (team == Y_SYSTEM_TEAM)
        return Y_NOT_ALLOWED;
    if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    // With no service a team can end only itself. _exit runs no exit handlers, and the mask keeps
    // the 8 bits of status that a parent can read.
    if (!has_service()) {
        if (team == my_team())
            _exit(Y_INTERRUPTED & 0xff);
        return Y_BAD_TEAM_ID;
    }
    ServiceRequest req {};
    req.op = kOpKillTeam;
    req.a = team;
    return service_call(req, {}, nullptr, 0, nullptr);
}

static int image_count_callback(dl_phdr_info*, size_t, void* data)
{
    (*(int32*)data)++;
    return 0;
}

// The index must be in range and belong to a live team; both callers check this first. Threads and
// areas are counted by scanning their whole tables for the team's id, so the totals are a view of
// one moment.
static void fill(const Segment& seg, int32 index, team_info* info)
{
    const TeamSlot& tm = seg.teams()[index];
    memset(info, 0, sizeof *info);
    info->team = tm.id.load();
    info->argc = tm.argc;
    memcpy(info->args, tm.args, sizeof info->args);
    info->args[sizeof info->args - 1] = '\0';
    info->uid = tm.uid;
    info->gid = tm.gid;
    info->debugger_nub_thread = -1;
    info->debugger_nub_port = -1;
    for (int32 i = 0; i < kMaxThreads; i++) {
        const ThreadSlot& t = seg.threads()[i];
        uint32 st = t.state.load();
        if (!no_object(t.id.load()) && t.team == info->team
            && (st == kThreadNew || st == kThreadRunning || st == kThreadSuspended))
            info->thread_count++;
    }
    for (int32 i = 0; i < kMaxAreas; i++)
        if (!no_object(seg.areas()[i].id.load()) && seg.areas()[i].team == info->team)
            info->area_count++;
    // dl_iterate_phdr sees only the calling process, so for other teams image_count keeps the 0
    // from memset.
    if (info->team == my_team())
        dl_iterate_phdr(image_count_callback, &info->image_count);
}

status_t _get_team_info(team_id team, team_info* info, size_t size)
{
    if (!info || size < sizeof(team_info))
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    if (team == 0)
        team = my_team();
    if (!team_alive(team))
        return Y_BAD_TEAM_ID;
    fill(seg, index_of(team, kMaxThreads), info);
    return Y_OK;
}

status_t _get_next_team_info(int32* cookie, team_info* info, size_t size)
{
    if (!cookie || !info || size < sizeof(team_info))
        return Y_BAD_VALUE;
    const Segment& seg = kernel();
    // The cookie is the next slot to look at. With live teams in slots 0 and 3 it goes from 0 to
    // 1, then to 4, then to kMaxThreads, where Y_BAD_VALUE ends the walk.
    for (int32 i = *cookie < 0 ? 0 : *cookie; i < kMaxThreads; i++) {
        const TeamSlot& tm = seg.teams()[i];
        if (tm.id.load() == 0 || tm.state.load() != kTeamAlive)
            continue;
        fill(seg, i, info);
        *cookie = i + 1;
        return Y_OK;
    }
    *cookie = kMaxThreads;
    return Y_BAD_VALUE;
}

team_id current_team()
{
    return my_team();
}

// ---- signals

namespace {
struct SignalPair {
    int32 platform;
    int host;
};
// Searched in both directions, with the first match winning, so a number may appear only once on
// each side.
const SignalPair kSignals[] = {
    {Y_SIGHUP, SIGHUP}, {Y_SIGINT, SIGINT}, {Y_SIGQUIT, SIGQUIT}, {Y_SIGILL, SIGILL},
    {Y_SIGCHLD, SIGCHLD}, {Y_SIGABRT, SIGABRT}, {Y_SIGPIPE, SIGPIPE}, {Y_SIGFPE, SIGFPE},
    {Y_SIGKILL, SIGKILL}, {Y_SIGSTOP, SIGSTOP}, {Y_SIGSEGV, SIGSEGV}, {Y_SIGCONT, SIGCONT},
    {Y_SIGTSTP, SIGTSTP}, {Y_SIGALRM, SIGALRM}, {Y_SIGTERM, SIGTERM}, {Y_SIGTTIN, SIGTTIN},
    {Y_SIGTTOU, SIGTTOU}, {Y_SIGUSR1, SIGUSR1}, {Y_SIGUSR2, SIGUSR2}, {Y_SIGWINCH, SIGWINCH},
    {Y_SIGTRAP, SIGTRAP},
};
}   // namespace

int signal_to_linux(int32 platformSignal)
{
    for (const SignalPair& p : kSignals)
        if (p.platform == platformSignal)
            return p.host;
    return 0;
}

int32 signal_from_linux(int linuxSignal)
{
    for (const SignalPair& p : kSignals)
        if (p.host == linuxSignal)
            return p.platform;
    return 0;
}

// Signal 0 only tests that the thread is live. The two kill signals turn into kill_thread and
// kill_team before any translation; Y_SIGKILLTHR has no entry in the table.
status_t send_signal(thread_id thread, uint32 platformSignal)
{
    const Segment& seg = kernel();
    int32 i = index_of(thread, kMaxThreads);
    if (i < 0)
        return Y_BAD_THREAD_ID;
    const ThreadSlot& t = seg.threads()[i];
    uint32 st = t.state.load();
    // The index alone is not enough: the slot may by now hold another thread, so the full id must
    // match.
    if (t.id.load() != thread || (st != kThreadNew && st != kThreadRunning && st != kThreadSuspended))
        return Y_BAD_THREAD_ID;
    if (platformSignal == 0)
        return Y_OK;
    if (platformSignal == Y_SIGKILLTHR)
        return kill_thread(thread);
    if (platformSignal == Y_SIGKILL)
        return kill_team(t.team);
    int sig = signal_to_linux((int32)platformSignal);
    if (sig == 0)
        return Y_BAD_VALUE;
    if (t.team == my_team()) {
        // thread_start fills in tid, so a thread that has not got that far is reached through the
        // process, as the main thread is.
        if (!t.isMain && t.tid > 0)
            return syscall(SYS_tgkill, getpid(), t.tid.load(), sig) == 0 ? Y_OK : status_from_errno(errno);
        return kill(getpid(), sig) == 0 ? Y_OK : status_from_errno(errno);
    }
    ServiceRequest req {};
    req.op = kOpSignalTeam;
    req.a = t.team;
    req.b = sig;
    return service_call(req, {}, nullptr, 0, nullptr);
}
