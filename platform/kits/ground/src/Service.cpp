// The kernel service: one process per system root. It owns the shared
// segment, accepts every team's connection, starts teams for load_image,
// keeps area descriptors for cloning, and frees a team's objects when the
// team's connection drops or its process ends, however it ends.
//
// It runs one poll loop: the listening socket, each team's connection and a
// pidfd per team. It leaves when no team has been connected for a while.
//
// A service that is killed is replaced without losing the tables. The
// segment is a memfd every team keeps open; the service records the tables'
// boot time and its teams' pids in <root>/.kernel/tables, locked while it
// runs. A new service that finds a record of a service that died waits for
// a live team to reconnect with the segment's descriptor and takes it over:
// it rebuilds its team list from the table (a pidfd per team, cleaning up
// after teams that ended meanwhile), and each team registers its areas'
// descriptors again. Teams that only start meanwhile wait for that.

#include "Shared.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace ground {

namespace {

constexpr bigtime_t kIdleExit = 2000000;   // µs without any team before leaving
// How long a new service waits for a team of a killed one to bring its
// tables before it starts with new ones (below a client's call limit).
constexpr bigtime_t kTakeoverWait = 5000000;
// Largest command line and environment of a load_image request: above any
// host's argument space.
constexpr int64 kMaxLoadText = 64 * 1024 * 1024;

struct Client {
    int fd;
    team_id team;
    pid_t pid;   // from the socket's credentials, not from what the client says
    bool deferred = false;      // a new team's hello, answered once there are tables
    std::string deferredText;
};

struct Team {
    pid_t pid;
    int pidfd;
    bool child;       // this process's child: its exit status is ours to collect
    team_id loader;   // the team whose load_image started it, or -1
    bool started = false;   // started by a kernel of this root (kept alive with it)
    bool adopted = false;   // in the tables taken over, not yet reconnected
    bool takenOver = false; // in the tables taken over (reconnected or not)
    std::string program;    // the program it runs, for the log
    int sentSignal = 0;     // the last signal a team sent it through this service
    team_id sentBy = -1;    // and that team
    unsigned long long startTime = 0;   // its process's start (0: not read yet)
};

// A team's pid as the record keeps it: a pid alone may since name another
// process, the pid with the process's start time names the team's.
struct RecordedTeam {
    bool started = false;               // started by the kernel
    unsigned long long startTime = 0;   // 0 in records written without it
};

struct Service {
    std::string root;
    Segment seg;
    int segmentFd = -1;
    int listenFd = -1;
    std::string socketPath;
    ino_t socketInode = 0;
    std::vector<Client> clients;
    std::map<team_id, Team> teams;
    std::map<area_id, int> areaFds;
    std::vector<char> buffer = std::vector<char>(sizeof(ServiceRequest) + 256 * 1024);
    bool alreadyRunning = false;
    // The record of the tables (boot time, team pids), locked while serving.
    int recordFd = -1;
    bool recordDirty = false;
    // Waiting for a team of a killed service to bring the tables.
    bool takingOver = false;
    bigtime_t takeoverUntil = 0;
    bigtime_t expectedBoot = 0;
    std::map<pid_t, RecordedTeam> recordedTeams;
    // The root was removed (or its socket taken over): the teams still
    // connected are served until they end, and no program is started (it
    // would make the root again).
    bool rootGone = false;
};

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "kernel[%d]: ", getpid());
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

int pidfd_open_(pid_t pid)
{
    return (int)syscall(SYS_pidfd_open, pid, 0);
}

bool send_reply(int fd, const ServiceReply& reply, int passFd = -1)
{
    iovec iov = {(void*)&reply, sizeof reply};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    attach_fds(msg, control, &passFd, passFd >= 0 ? 1 : 0);
    ssize_t n;
    do {
        n = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == (ssize_t)sizeof reply;
}

void release_areas(Service& s, const std::vector<area_id>& areas)
{
    for (area_id id : areas) {
        auto it = s.areaFds.find(id);
        if (it != s.areaFds.end()) {
            close(it->second);
            s.areaFds.erase(it);
        }
    }
}

void cleanup_objects(Service& s, team_id team)
{
    std::vector<area_id> areas;
    cleanup_team_objects(s.seg, team, &areas);
    release_areas(s, areas);
}

void team_ended(Service& s, team_id team, status_t status)
{
    // A team it loaded and never resumed would wait for ever: it goes too.
    for (auto& [id, t] : s.teams) {
        if (t.loader != team)
            continue;
        t.loader = -1;
        ThreadSlot& main = s.seg.threads()[index_of(id, kMaxThreads)];
        if (main.id.load() == id && main.state.load() == kThreadNew && t.pidfd >= 0)
            syscall(SYS_pidfd_send_signal, t.pidfd, SIGKILL, nullptr, 0);
    }
    cleanup_objects(s, team);
    mark_team_dead(s.seg, team, status);
    auto it = s.teams.find(team);
    if (it != s.teams.end()) {
        if (it->second.pidfd >= 0)
            close(it->second.pidfd);
        s.teams.erase(it);
        s.recordDirty = true;
    }
    for (size_t i = 0; i < s.clients.size(); i++) {
        if (s.clients[i].team == team) {
            close(s.clients[i].fd);
            s.clients.erase(s.clients.begin() + i);
            break;
        }
    }
}

void set_team_args(TeamSlot& tm, const std::vector<std::string>& args)
{
    std::string joined;
    for (const std::string& a : args) {
        if (!joined.empty())
            joined += ' ';
        joined += a;
    }
    snprintf(tm.args, sizeof tm.args, "%s", joined.c_str());
    tm.argc = (int32)args.size();
}

std::vector<std::string> split_nul(const char* data, size_t size)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < size) {
        size_t n = strnlen(data + i, size - i);
        out.emplace_back(data + i, n);
        i += n + 1;
    }
    return out;
}

std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void save_record(Service& s);

void hello(Service& s, Client& c, const ServiceRequest& req, const char* text, size_t textLength)
{
    ServiceReply reply {};
    pid_t pid = c.pid;
    team_id team = -1;
    // A team that load_image started, or a team that exec'd a new program,
    // keeps its id.
    for (auto& [id, t] : s.teams) {
        if (t.pid == pid) {
            team = id;
            t.adopted = false;
            break;
        }
    }
    if (req.c == kHelloResume && team != req.b) {
        // Reconnecting after a restart: only as the team it was.
        reply.status = Y_BAD_TEAM_ID;
        send_reply(c.fd, reply);
        return;
    }
    if (team < 0) {
        ThreadSlot* t = allocate_thread_slot(s.seg, -1, "main", Y_NORMAL_PRIORITY, true);
        if (!t) {
            reply.status = Y_NO_MORE_TEAMS;
            send_reply(c.fd, reply);
            return;
        }
        team = t->id.load();
        int pidfd = pidfd_open_(pid);
        s.teams[team] = Team {pid, pidfd, false, -1};
        t->pid = pid;
        t->tid = pid;
        t->state = kThreadRunning;
        TeamSlot& tm = s.seg.teams()[index_of(team, kMaxThreads)];
        tm.pid = pid;
        // Recorded before the team hears of it: a service that replaces this
        // one must know to wait for it.
        save_record(s);
    }
    int32 index = index_of(team, kMaxThreads);
    ThreadSlot& main = s.seg.threads()[index];
    std::vector<std::string> args = split_nul(text, textLength);
    if (!args.empty()) {
        set_team_args(s.seg.teams()[index], args);
        copy_name(main.name, base_name(args[0]).c_str());
        s.teams[team].program = args[0];
    }
    c.team = team;
    reply.status = Y_OK;
    reply.a = team;
    send_reply(c.fd, reply, s.segmentFd);
}

status_t resolve_program(const std::string& program, const std::string& cwd, const std::vector<std::string>& env,
    std::string* resolved)
{
    auto check = [&](const std::string& path) -> status_t {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            return Y_ENTRY_NOT_FOUND;
        if (!S_ISREG(st.st_mode))
            return Y_NOT_AN_EXECUTABLE;
        if (access(path.c_str(), X_OK) != 0)
            return Y_PERMISSION_DENIED;
        *resolved = path;
        return Y_OK;
    };
    if (program.find('/') != std::string::npos)
        return check(program[0] == '/' ? program : cwd + "/" + program);
    std::string pathVar = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& e : env)
        if (e.compare(0, 5, "PATH=") == 0)
            pathVar = e.substr(5);
    status_t result = Y_ENTRY_NOT_FOUND;
    size_t i = 0;
    while (i <= pathVar.size()) {
        size_t j = pathVar.find(':', i);
        if (j == std::string::npos)
            j = pathVar.size();
        std::string dir = pathVar.substr(i, j - i);
        if (dir.empty())
            dir = cwd;
        else if (dir[0] != '/')
            dir = cwd + "/" + dir;
        status_t r = check(dir + "/" + program);
        if (r == Y_OK)
            return r;
        if (r != Y_ENTRY_NOT_FOUND)
            result = r;
        i = j + 1;
    }
    return result;
}

// ---- the processes of the root

// What /proc tells of a process: its state, its parent and its start time
// (field 22 of its stat line, in clock ticks since the host's boot; 0 when
// the line ends before it). False when it is gone or its line unreadable.
struct ProcessStat {
    char state = 0;
    pid_t parent = 0;
    unsigned long long startTime = 0;
};

bool read_process_stat(pid_t pid, ProcessStat* out)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, even ')'.
    const char* at = strrchr(text, ')');
    int ppid = 0;
    if (at == nullptr || sscanf(at + 1, " %c %d", &out->state, &ppid) != 2)
        return false;
    out->parent = ppid;
    out->startTime = 0;
    at++;
    // Fields 3 (state) to 21 come before the start time.
    for (int field = 3; field <= 22; field++) {
        while (*at == ' ')
            at++;
        if (*at == '\0')
            break;
        if (field == 22) {
            out->startTime = strtoull(at, nullptr, 10);
            break;
        }
        while (*at != ' ' && *at != '\0')
            at++;
    }
    return true;
}

// Parent and state of a process from /proc; false when it is gone.
bool process_parent(pid_t pid, pid_t* parent, char* state)
{
    ProcessStat stat;
    if (!read_process_stat(pid, &stat))
        return false;
    *parent = stat.parent;
    *state = stat.state;
    return true;
}

// Every live process descended from this service: the teams it started,
// what they started, and the orphans of either, which come back here as
// the service is their subreaper. Ended ones not yet collected are left out.
std::vector<pid_t> descendants()
{
    std::multimap<pid_t, pid_t> children;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return {};
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = strtol(entry->d_name, &end, 10);
        pid_t parent;
        char state;
        if (*end != '\0' || pid <= 0 || !process_parent(pid_t(pid), &parent, &state) || state == 'Z')
            continue;
        children.emplace(parent, pid_t(pid));
    }
    closedir(proc);
    std::vector<pid_t> found;
    std::vector<pid_t> pending = {getpid()};
    while (!pending.empty()) {
        pid_t parent = pending.back();
        pending.pop_back();
        auto [from, to] = children.equal_range(parent);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

// Collects the orphans that ended here.
void collect_orphans(const Service& s)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return;
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = strtol(entry->d_name, &end, 10);
        pid_t parent;
        char state;
        if (*end != '\0' || pid <= 0 || !process_parent(pid_t(pid), &parent, &state) || parent != getpid()
            || state != 'Z')
            continue;
        // A team started here is collected through its pidfd, with its exit status.
        bool started = false;
        for (const auto& [id, t] : s.teams)
            started = started || (t.pid == pid && t.child);
        if (!started)
            waitpid(pid_t(pid), nullptr, WNOHANG);
    }
    closedir(proc);
}

// The machine's own mount namespace: the service and every team it starts
// share it, so the volumes mounted for the machine (by its FUSE servers)
// are seen by its teams and never by the host. Mounts of the host still
// reach it (slave propagation); none of its own go back. Only a service
// running as root can make one; without it the machine mounts nothing.
// The namespace's inode is noted in .kernel/namespace for the mount
// servers, which refuse to mount anywhere else.
void enter_machine_namespace(const std::string& dir)
{
    std::string note = dir + "/namespace";
    unlink(note.c_str());
    if (geteuid() != 0) {
        log("not root: no mount namespace of the machine's own, so no volume can be mounted");
        return;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        log("cannot make the machine's mount namespace: %s", strerror(errno));
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
        log("cannot keep the machine's mounts from the host (%s): mounting stays off", strerror(errno));
        return;
    }
    struct stat st;
    if (stat("/proc/self/ns/mnt", &st) != 0)
        return;
    std::string text = std::to_string((unsigned long long)st.st_ino) + "\n";
    std::string tmp = note + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    if (ok)
        rename(tmp.c_str(), note.c_str());
    else
        unlink(tmp.c_str());
}

// Sends `signal` (0: none) to every process of the root but `spare`: the
// service's descendants, and the teams of a service that ended, which this
// one took over (also once they have reconnected: they are no descendants
// of this one, their parent is gone). How many there were.
int32 signal_processes(const Service& s, int signal, pid_t spare)
{
    std::vector<pid_t> pids = descendants();
    std::map<pid_t, int> takenOver;   // their pidfds, which name them whoever their parent is now
    for (const auto& [id, t] : s.teams)
        if (t.takenOver && t.pidfd >= 0 && std::find(pids.begin(), pids.end(), t.pid) == pids.end()) {
            pids.push_back(t.pid);
            takenOver[t.pid] = t.pidfd;
        }
    std::set<pid_t> known(pids.begin(), pids.end());
    known.insert(getpid());
    int32 count = 0;
    for (pid_t pid : pids) {
        if (pid == spare)
            continue;
        count++;
        if (signal == 0)
            continue;
        auto team = takenOver.find(pid);
        if (team != takenOver.end()) {
            syscall(SYS_pidfd_send_signal, team->second, signal, nullptr, 0);
            continue;
        }
        // Through a pidfd, so a pid reused since the walk is never hit.
        int fd = pidfd_open_(pid);
        if (fd < 0)
            continue;
        pid_t parent;
        char state;
        const bool ours = process_parent(pid, &parent, &state) && state != 'Z' && known.count(parent) != 0;
        if (ours)
            syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
        close(fd);
    }
    return count;
}

// Reads the command line and environment of a load_image request from the
// memory file that came with it: false when it does not hold what the
// request announces (at most kMaxLoadText bytes).
bool read_load_text(int fd, int64 length, std::string* text)
{
    struct stat st;
    if (length <= 0 || length > kMaxLoadText || fstat(fd, &st) != 0 || st.st_size < length)
        return false;
    text->resize(size_t(length));
    for (size_t done = 0; done < text->size();) {
        ssize_t n = pread(fd, text->data() + done, text->size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Whether the host starts a program with these arguments and environment:
// every string within its single-string limit, strings and pointers
// together within its argument space (what execve would refuse with E2BIG).
bool fits_host_exec(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const size_t stringLimit = size_t(sysconf(_SC_PAGESIZE)) * 32;
    long space = sysconf(_SC_ARG_MAX);
    if (space <= 0)
        space = 128 * 1024;
    size_t total = (argv.size() + env.size()) * sizeof(char*);
    for (const std::vector<std::string>* list : {&argv, &env}) {
        for (const std::string& item : *list) {
            if (item.size() + 1 > stringLimit)
                return false;
            total += item.size() + 1;
        }
    }
    return total <= size_t(space);
}

void load_image(Service& s, Client& c, const ServiceRequest& req, const std::vector<int>& fds)
{
    ServiceReply reply {};
    std::string text;
    if (fds.size() != 4 || !read_load_text(fds[3], req.d, &text)) {
        reply.status = Y_BAD_VALUE;
        send_reply(c.fd, reply);
        return;
    }
    std::vector<std::string> parts = split_nul(text.data(), text.size());
    int32 argc = req.b, envc = req.c;
    if (argc < 1 || envc < 0 || parts.size() != (size_t)(1 + argc) + (size_t)envc) {
        reply.status = Y_BAD_VALUE;
        send_reply(c.fd, reply);
        return;
    }
    std::string cwd = parts[0];
    std::vector<std::string> argv(parts.begin() + 1, parts.begin() + 1 + argc);
    std::vector<std::string> env(parts.begin() + 1 + argc, parts.end());
    std::string program;
    status_t r = resolve_program(argv[0], cwd, env, &program);
    if (r != Y_OK) {
        reply.status = r;
        send_reply(c.fd, reply);
        return;
    }
    {
        // With the two variables the team is given (a team id has at most ten digits).
        std::vector<std::string> given = env;
        given.push_back("VERDAN_TEAM_ID=0123456789");
        given.push_back("VERDAN_ROOT=" + s.root);
        if (!fits_host_exec(argv, given)) {
            reply.status = Y_E2BIG;
            send_reply(c.fd, reply);
            return;
        }
    }
    ThreadSlot* t = allocate_thread_slot(s.seg, -1, base_name(argv[0]).c_str(), Y_NORMAL_PRIORITY, true);
    if (!t) {
        reply.status = Y_NO_MORE_TEAMS;
        send_reply(c.fd, reply);
        return;
    }
    team_id team = t->id.load();
    TeamSlot& tm = s.seg.teams()[index_of(team, kMaxThreads)];
    set_team_args(tm, argv);
    // The new program learns its team and root from its environment.
    std::vector<std::string> childEnv;
    for (const std::string& e : env)
        if (e.compare(0, 15, "VERDAN_TEAM_ID=") != 0 && e.compare(0, 12, "VERDAN_ROOT=") != 0)
            childEnv.push_back(e);
    childEnv.push_back("VERDAN_TEAM_ID=" + std::to_string(team));
    childEnv.push_back("VERDAN_ROOT=" + s.root);
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : childEnv)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        mark_team_dead(s.seg, team, Y_NO_MORE_TEAMS);
        reply.status = Y_NO_MORE_TEAMS;
        send_reply(c.fd, reply);
        return;
    }
    if (pid == 0) {
        // The child waits, suspended, until resume_thread on its main thread.
        for (int i = 0; i < 3; i++)
            dup2(fds[i], 100 + i);
        for (int i = 0; i < 3; i++)
            dup2(100 + i, i);
        syscall(SYS_close_range, 3, ~0U, 0);
        if (chdir(cwd.c_str()) != 0) {
            // The caller's folder went away: start in the root instead.
            if (chdir(s.root.c_str()) != 0)
                _exit(126);
        }
        for (int sig = 1; sig < NSIG; sig++)
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A session of its own, with standard input as its terminal when
        // that terminal belongs to no session yet (a fresh pseudo-terminal).
        setsid();
        if (isatty(0))
            ioctl(0, TIOCSCTTY, 0);
        while (t->state.load() == kThreadNew) {
            uint32 seq = t->resumeSeq.load();
            if (t->state.load() != kThreadNew)
                break;
            futex_wait(t->resumeSeq, seq, Y_INFINITE_TIMEOUT);
        }
        if (t->killRequested.load() || t->id.load() != team)
            _exit(Y_INTERRUPTED & 0xff);
        execve(program.c_str(), cargv.data(), cenv.data());
        _exit(127);
    }
    t->pid = pid;
    t->tid = pid;
    tm.pid = pid;
    s.teams[team] = Team {pid, pidfd_open_(pid), true, c.team, true};
    s.teams[team].program = program;
    save_record(s);
    reply.status = Y_OK;
    reply.a = team;
    send_reply(c.fd, reply);
}

// ---- taking over the tables of a service that ended

// The start time of a process, or 0 when it cannot be read.
unsigned long long process_start_time(pid_t pid)
{
    ProcessStat stat;
    return read_process_stat(pid, &stat) ? stat.startTime : 0;
}

void save_record(Service& s)
{
    s.recordDirty = false;
    if (s.recordFd < 0 || !s.seg.base)
        return;
    std::string text = "service " + std::to_string(getpid()) + "\nboot "
        + std::to_string(s.seg.header()->bootTime) + "\n";
    for (auto& [id, t] : s.teams) {
        if (t.startTime == 0)
            t.startTime = process_start_time(t.pid);
        text += "team " + std::to_string(t.pid) + " " + (t.started ? "1" : "0");
        if (t.startTime != 0)
            text += " " + std::to_string(t.startTime);
        text += "\n";
    }
    if (pwrite(s.recordFd, text.data(), text.size(), 0) != (ssize_t)text.size()
        || ftruncate(s.recordFd, (off_t)text.size()) != 0)
        log("cannot write the tables' record: %s", strerror(errno));
}

// Whether the process runs (or may: one of another user). One that has
// ended but is not reaped yet (its parent killed with the machine, the host
// slow to reap it) brings no tables back.
bool process_runs(pid_t pid)
{
    if (kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A line that cannot be read leaves the signal's word.
    ProcessStat stat;
    return !read_process_stat(pid, &stat) || (stat.state != 'Z' && stat.state != 'X');
}

// Whether the recorded team's process runs: its pid runs a process, and
// one that started when the team did (a pid reused by the host for another
// process is no team). Records without the start time judge by the pid.
bool is_recorded_team(pid_t pid, unsigned long long startTime)
{
    if (!process_runs(pid))
        return false;
    if (startTime == 0)
        return true;
    unsigned long long now = process_start_time(pid);
    return now == 0 || now == startTime;
}

// Locks the record; a record left by a service that ended while teams of
// it still run means its tables are to be taken over.
bool open_record(Service& s, const std::string& dir)
{
    s.recordFd = open((dir + "/tables").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (s.recordFd < 0) {
        log("cannot open %s/tables: %s", dir.c_str(), strerror(errno));
        return false;
    }
    // A service that is just leaving still holds it for a moment.
    bool locked = false;
    for (int i = 0; i < 300 && !locked; i++) {
        locked = flock(s.recordFd, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            usleep(10000);
    }
    if (!locked) {
        log("another kernel holds the tables of %s", s.root.c_str());
        return false;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(s.recordFd, buf, sizeof buf, at)) > 0) {
        text.append(buf, n);
        at += n;
    }
    bool anyAlive = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos)
            j = text.size();
        std::string line = text.substr(i, j - i);
        i = j + 1;
        long long boot;
        int pid, started;
        unsigned long long startTime = 0;
        if (sscanf(line.c_str(), "boot %lld", &boot) == 1) {
            s.expectedBoot = boot;
        } else if (sscanf(line.c_str(), "team %d %d %llu", &pid, &started, &startTime) >= 2 && pid > 0) {
            s.recordedTeams[pid] = RecordedTeam {started != 0, startTime};
            if (is_recorded_team(pid, startTime))
                anyAlive = true;
        }
    }
    if (s.expectedBoot != 0 && anyAlive) {
        s.takingOver = true;
        s.takeoverUntil = system_time() + kTakeoverWait;
    }
    return true;
}

void answer_deferred(Service& s)
{
    for (Client& c : s.clients) {
        if (!c.deferred)
            continue;
        c.deferred = false;
        ServiceRequest req {};
        req.op = kOpHello;
        hello(s, c, req, c.deferredText.data(), c.deferredText.size());
        c.deferredText.clear();
    }
}

// The tables are ours from now: every team still alive in them is watched
// again, and the objects of those that ended meanwhile are freed.
void adopt_tables(Service& s)
{
    s.takingOver = false;
    SegmentHeader* h = s.seg.header();
    h->servicePid = getpid();
    s.seg.threads()[kSystemTeamIndex].pid = getpid();
    s.seg.threads()[kSystemTeamIndex].tid = getpid();
    s.seg.teams()[kSystemTeamIndex].pid = getpid();
    int alive = 0, ended = 0;
    for (int32 i = 0; i < kMaxThreads; i++) {
        if (i == kSystemTeamIndex)
            continue;
        TeamSlot& tm = s.seg.teams()[i];
        team_id id = tm.id.load();
        if (tm.state.load() != kTeamAlive || id <= 0)
            continue;
        pid_t pid = tm.pid;
        auto recorded = s.recordedTeams.find(pid);
        int pidfd = pid > 0 ? pidfd_open_(pid) : -1;
        // The pid may now be another process's: the team has ended then.
        if (pidfd >= 0 && recorded != s.recordedTeams.end() && recorded->second.startTime != 0) {
            unsigned long long now = process_start_time(pid);
            if (now != 0 && now != recorded->second.startTime) {
                close(pidfd);
                pidfd = -1;
            }
        }
        if (pidfd < 0) {
            cleanup_objects(s, id);
            mark_team_dead(s.seg, id, 0);
            ended++;
            continue;
        }
        bool started = recorded != s.recordedTeams.end() && recorded->second.started;
        s.teams[id] = Team {pid, pidfd, false, -1, started, true, true};
        if (recorded != s.recordedTeams.end())
            s.teams[id].startTime = recorded->second.startTime;
        alive++;
    }
    s.recordedTeams.clear();
    s.recordDirty = true;
    log("took over the tables of %s: %d teams alive, %d ended meanwhile", s.root.c_str(), alive, ended);
    answer_deferred(s);
}

// The segment a reconnecting team brings: ours, or while taking over, the
// one the record names.
status_t accept_tables(Service& s, int fd)
{
    if (fd < 0)
        return Y_BAD_VALUE;
    struct stat got;
    if (fstat(fd, &got) != 0) {
        close(fd);
        return Y_BAD_VALUE;
    }
    if (s.seg.base) {
        struct stat ours;
        const bool same = fstat(s.segmentFd, &ours) == 0 && ours.st_dev == got.st_dev && ours.st_ino == got.st_ino;
        close(fd);
        return same ? Y_OK : Y_NOT_ALLOWED;
    }
    Segment seg;
    if ((uint64)got.st_size < layout().total || !map_segment(fd, &seg)) {
        close(fd);
        return Y_BAD_DATA;
    }
    if (seg.header()->bootTime != s.expectedBoot) {
        munmap(seg.base, layout().total);
        close(fd);
        return Y_NOT_ALLOWED;
    }
    s.seg = seg;
    s.segmentFd = fd;
    adopt_tables(s);
    return Y_OK;
}

void handle_request(Service& s, size_t clientIndex)
{
    Client& c = s.clients[clientIndex];
    std::vector<char>& buf = s.buffer;
    iovec iov = {buf.data(), buf.size()};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(c.fd, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    std::vector<int> fds = received_fds(msg);
    auto closeFds = [&] {
        for (int fd : fds)
            close(fd);
        fds.clear();
    };
    if (n <= 0) {
        if (n < 0 && errno == EAGAIN)
            return;
        // The team's program is gone (or exec'd another): free its objects.
        // A team is its process, not a connection: while another connection
        // of the same process stays open, the team lives on.
        team_id team = c.team;
        close(c.fd);
        s.clients.erase(s.clients.begin() + clientIndex);
        bool otherConnection = false;
        for (const Client& other : s.clients)
            otherConnection = otherConnection || (team > 0 && other.team == team);
        if (team > 0 && !otherConnection)
            cleanup_objects(s, team);
        closeFds();
        return;
    }
    if ((size_t)n < sizeof(ServiceRequest) || (msg.msg_flags & MSG_TRUNC)) {
        closeFds();
        ServiceReply reply {};
        reply.status = Y_BAD_DATA;
        send_reply(c.fd, reply);
        return;
    }
    ServiceRequest req;
    memcpy(&req, buf.data(), sizeof req);
    const char* text = buf.data() + sizeof req;
    size_t textLength = (size_t)n - sizeof req;
    if (req.textLength < textLength)
        textLength = req.textLength;
    ServiceReply reply {};
    if (msg.msg_flags & MSG_CTRUNC) {
        // Descriptors that came with the request were dropped: this process
        // has none left to receive them.
        closeFds();
        reply.status = Y_NO_MORE_FDS;
        send_reply(c.fd, reply);
        return;
    }
    if (req.op != kOpHello && c.team <= 0) {
        closeFds();
        reply.status = Y_NOT_ALLOWED;
        send_reply(c.fd, reply);
        return;
    }
    switch (req.op) {
    case kOpHello:
        if (c.team > 0 || c.deferred) {
            closeFds();
            reply.status = Y_NOT_ALLOWED;
            send_reply(c.fd, reply);
            return;
        }
        if (req.c == kHelloResume) {
            // A team of a service that ended, with the tables' descriptor.
            int tablesFd = fds.size() == 1 ? fds[0] : -1;
            if (tablesFd >= 0)
                fds.clear();
            closeFds();
            status_t r = accept_tables(s, tablesFd);
            if (r != Y_OK) {
                reply.status = r;
                send_reply(c.fd, reply);
                return;
            }
            // adopt_tables may have answered deferred hellos: c is still ours.
            hello(s, s.clients[clientIndex], req, text, textLength);
            return;
        }
        closeFds();
        if (!s.seg.base) {
            c.deferred = true;
            c.deferredText.assign(text, textLength);
            return;
        }
        hello(s, c, req, text, textLength);
        return;
    case kOpAreaRegister: {
        int32 i = index_of(req.a, kMaxAreas);
        if (fds.size() != 1 || i < 0 || s.seg.areas()[i].id.load() != req.a || s.seg.areas()[i].team != c.team) {
            closeFds();
            reply.status = Y_BAD_AREA_ID;
        } else {
            auto it = s.areaFds.find(req.a);
            if (it != s.areaFds.end())
                close(it->second);
            s.areaFds[req.a] = fds[0];
            fds.clear();
        }
        send_reply(c.fd, reply);
        return;
    }
    case kOpAreaRelease: {
        closeFds();
        auto it = s.areaFds.find(req.a);
        int32 i = index_of(req.a, kMaxAreas);
        if (it != s.areaFds.end() && (i < 0 || s.seg.areas()[i].id.load() != req.a)) {
            close(it->second);
            s.areaFds.erase(it);
        }
        send_reply(c.fd, reply);
        return;
    }
    case kOpAreaGetFd: {
        closeFds();
        auto it = s.areaFds.find(req.a);
        int32 i = index_of(req.a, kMaxAreas);
        if (it == s.areaFds.end() || i < 0 || s.seg.areas()[i].id.load() != req.a) {
            reply.status = Y_BAD_AREA_ID;
            send_reply(c.fd, reply);
            return;
        }
        send_reply(c.fd, reply, it->second);
        return;
    }
    case kOpLoadImage:
        if (s.rootGone) {
            closeFds();
            reply.status = Y_ENTRY_NOT_FOUND;
            send_reply(c.fd, reply);
            return;
        }
        load_image(s, c, req, fds);
        closeFds();
        return;
    case kOpSignalProcesses:
        closeFds();
        if (req.b < 0 || req.b >= NSIG) {
            reply.status = Y_BAD_VALUE;
        } else {
            reply.a = signal_processes(s, req.b, c.pid);
        }
        send_reply(c.fd, reply);
        return;
    case kOpKillTeam:
    case kOpSignalTeam: {
        closeFds();
        auto it = s.teams.find(req.a);
        if (req.a == Y_SYSTEM_TEAM) {
            reply.status = Y_NOT_ALLOWED;
        } else if (it == s.teams.end()) {
            reply.status = Y_BAD_TEAM_ID;
        } else {
            // Only teams of this system are in the table: never a host process.
            int sig = req.op == kOpKillTeam ? SIGKILL : req.b;
            if (sig <= 0 || sig >= NSIG)
                reply.status = Y_BAD_VALUE;
            else if (syscall(SYS_pidfd_send_signal, it->second.pidfd, sig, nullptr, 0) != 0)
                reply.status = status_from_errno(errno);
            if (reply.status == Y_OK) {
                it->second.sentSignal = sig;
                it->second.sentBy = c.team;
            }
            if (req.op == kOpKillTeam && reply.status == Y_OK) {
                // Wake threads waiting on the suspended main thread of a
                // team that never ran.
                ThreadSlot& main = s.seg.threads()[index_of(req.a, kMaxThreads)];
                main.killRequested = 1;
            }
        }
        send_reply(c.fd, reply);
        return;
    }
    default:
        closeFds();
        reply.status = Y_BAD_VALUE;
        send_reply(c.fd, reply);
        return;
    }
}

void reap(Service& s, team_id team)
{
    auto it = s.teams.find(team);
    if (it == s.teams.end())
        return;
    status_t status = 0;
    if (it->second.child) {
        siginfo_t info {};
        if (waitid((idtype_t)P_PIDFD, it->second.pidfd, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) {
            if (info.si_code == CLD_EXITED) {
                status = info.si_status;
            } else {
                // Ended by a signal: the team only learns Y_INTERRUPTED, so
                // the log keeps which one, to trace a crash.
                status = Y_INTERRUPTED;
                const int sig = info.si_status;
                const char* abbrev = sigabbrev_np(sig);
                const Team& t = it->second;
                std::string sender;
                if (t.sentSignal == sig)
                    sender = ", sent by team " + std::to_string(t.sentBy);
                log("team %d (%s, pid %d) ended by signal %d (SIG%s: %s)%s%s", (int)team,
                    t.program.empty() ? "?" : t.program.c_str(), (int)t.pid, sig, abbrev ? abbrev : "?",
                    strsignal(sig), info.si_code == CLD_DUMPED ? ", core dumped" : "", sender.c_str());
            }
        } else {
            return;   // not ended after all
        }
    }
    team_ended(s, team, status);
}

bool bind_socket(Service& s)
{
    s.socketPath = s.root + "/.kernel/socket";
    KernelSocketAddress address;
    if (!kernel_socket_address(s.root, &address)) {
        log("cannot reach %s/.kernel: %s", s.root.c_str(), strerror(errno));
        return false;
    }
    const sockaddr* addr = (const sockaddr*)&address.address;
    // One kernel per root: leave a running one alone.
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe >= 0 && connect(probe, addr, address.length) == 0) {
        ucred cred {};
        socklen_t len = sizeof cred;
        const bool ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == geteuid();
        close(probe);
        if (ours) {
            log("a kernel already serves %s", s.root.c_str());
            s.alreadyRunning = true;
            return false;
        }
        log("a process of user %d listens on %s; replacing its socket", (int)cred.uid, s.socketPath.c_str());
    }
    if (probe >= 0)
        close(probe);
    unlink(s.socketPath.c_str());   // left by a kernel that died
    s.listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s.listenFd < 0)
        return false;
    if (bind(s.listenFd, addr, address.length) != 0 || listen(s.listenFd, 64) != 0) {
        log("cannot listen on %s: %s", s.socketPath.c_str(), strerror(errno));
        return false;
    }
    chmod(s.socketPath.c_str(), 0600);
    struct stat st;
    if (stat(s.socketPath.c_str(), &st) == 0)
        s.socketInode = st.st_ino;
    return true;
}

// The root was removed (or another kernel took the socket over): nothing can
// reach this service any more, so the teams it started are ended with it
// rather than left running with no root.
bool root_gone(const Service& s)
{
    if (s.socketInode == 0)
        return false;
    struct stat st;
    return stat(s.socketPath.c_str(), &st) != 0 || st.st_ino != s.socketInode;
}

void end_started_teams(Service& s)
{
    for (auto& [id, t] : s.teams)
        if (t.started && t.pidfd >= 0)
            syscall(SYS_pidfd_send_signal, t.pidfd, SIGKILL, nullptr, 0);
}

volatile sig_atomic_t gChildEnded = 0;

void note_child_ended(int)
{
    gChildEnded = 1;
}

}   // namespace

int run_kernel_service(const std::string& root)
{
    Service s;
    s.root = root;
    signal(SIGPIPE, SIG_IGN);
    // What the teams leave behind comes back here when they end, so that
    // every process of the root stays one the service can find and end.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction childEnded {};
    childEnded.sa_handler = note_child_ended;
    sigemptyset(&childEnded.sa_mask);
    sigaction(SIGCHLD, &childEnded, nullptr);
    if (chdir("/") != 0)
        return 1;
    std::string dir = root + "/.kernel";
    mkdir(dir.c_str(), 0700);
    // Serve only from a folder of this user's that no one else can enter.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()
        || ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0)) {
        log("%s is not a private folder of this user; not serving", dir.c_str());
        return 1;
    }
    if (!bind_socket(s))
        return s.alreadyRunning ? 0 : 1;
    enter_machine_namespace(dir);
    auto newTables = [&] {
        s.takingOver = false;
        s.segmentFd = create_segment(&s.seg);
        if (s.segmentFd < 0) {
            log("cannot create the kernel tables: %s", strerror(errno));
            unlink(s.socketPath.c_str());
            return false;
        }
        s.recordedTeams.clear();
        save_record(s);
        return true;
    };
    if (!open_record(s, dir)) {
        unlink(s.socketPath.c_str());
        return 1;
    }
    if (s.takingOver)
        log("serving %s; waiting for a team to bring the tables of the kernel that ended", root.c_str());
    else if (!newTables())
        return 1;
    else
        log("serving %s", root.c_str());
    bigtime_t idleSince = system_time();
    bigtime_t lastRootCheck = system_time();
    for (;;) {
        std::vector<pollfd> pfds;
        pfds.push_back({s.listenFd, POLLIN, 0});
        for (const Client& c : s.clients)
            pfds.push_back({c.fd, POLLIN, 0});
        std::vector<team_id> teamOrder;
        for (auto& [id, t] : s.teams) {
            if (t.pidfd >= 0) {
                pfds.push_back({t.pidfd, POLLIN, 0});
                teamOrder.push_back(id);
            }
        }
        int r = poll(pfds.data(), pfds.size(), 200);
        if (r < 0 && errno != EINTR)
            break;
        if (gChildEnded) {
            gChildEnded = 0;
            collect_orphans(s);
        }
        size_t clientCount = s.clients.size();
        // Ended processes first, so a request never sees a dead team as alive.
        for (size_t i = 0; i < teamOrder.size(); i++)
            if (pfds[1 + clientCount + i].revents)
                reap(s, teamOrder[i]);
        // Requests, from the last client down so erasing keeps indexes valid.
        for (size_t i = clientCount; i-- > 0;) {
            if (!pfds[1 + i].revents)
                continue;
            if (i < s.clients.size() && s.clients[i].fd == pfds[1 + i].fd)
                handle_request(s, i);
        }
        if (pfds[0].revents & POLLIN) {
            for (;;) {
                int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                // Only the root's own user may reach its kernel.
                ucred cred {};
                socklen_t len = sizeof cred;
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
                    close(fd);
                    continue;
                }
                s.clients.push_back(Client {fd, -1, cred.pid, false, {}});
            }
        }
        if (s.takingOver && system_time() >= s.takeoverUntil) {
            // No team brought the old tables: the teams of the record are gone.
            log("no team of the kernel that ended came back; starting with new tables");
            if (!newTables())
                return 1;
            answer_deferred(s);
        }
        if (s.recordDirty)
            save_record(s);
        // Teams whose process ended without the pidfd telling (no pidfd).
        for (auto it = s.teams.begin(); it != s.teams.end();) {
            team_id id = it->first;
            ++it;
            if (s.teams[id].pidfd < 0 && kill(s.teams[id].pid, 0) != 0 && errno == ESRCH)
                team_ended(s, id, 0);
        }
        if (!s.rootGone && system_time() - lastRootCheck >= 1000000) {
            lastRootCheck = system_time();
            if (root_gone(s)) {
                // Its own teams end with the root; teams that only connected
                // are not the service's to end: they keep it until they go.
                s.rootGone = true;
                end_started_teams(s);
                signal_processes(s, SIGKILL, 0);
                size_t staying = 0;
                for (const Client& c : s.clients) {
                    auto t = s.teams.find(c.team);
                    staying += t == s.teams.end() || !(t->second.started || t->second.adopted);
                }
                if (staying == 0)
                    log("the root %s is gone; ending its teams and leaving", s.root.c_str());
                else
                    log("the root %s is gone; ending its teams, serving the %zu others until they leave",
                        s.root.c_str(), staying);
            }
        }
        if (s.rootGone) {
            // Nothing is written into the root's place: no record cleared,
            // no socket removed (another kernel may serve a new root there).
            if (!s.clients.empty())
                continue;
            log("no team of the removed root is left; leaving");
            close(s.listenFd);
            return 0;
        }
        bool busy = !s.clients.empty();
        for (auto& [id, t] : s.teams)
            if (t.started || t.adopted)
                busy = true;
        busy = busy || s.takingOver;
        if (busy) {
            idleSince = system_time();
            continue;
        }
        if (system_time() - idleSince < kIdleExit)
            continue;
        // Processes the teams left behind still belong to the root.
        if (!descendants().empty()) {
            idleSince = system_time() - kIdleExit + 1000000;
            continue;
        }
        // Leave, unless a team is just connecting: the starters' lock orders it.
        int lockFd = open((dir + "/lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd >= 0)
            flock(lockFd, LOCK_EX);
        pollfd pending = {s.listenFd, POLLIN, 0};
        if (poll(&pending, 1, 0) > 0) {
            if (lockFd >= 0)
                close(lockFd);
            continue;
        }
        // Nothing is left to take over.
        if (s.recordFd >= 0 && ftruncate(s.recordFd, 0) != 0)
            log("cannot clear the tables' record: %s", strerror(errno));
        unlink(s.socketPath.c_str());
        close(s.listenFd);
        if (lockFd >= 0)
            close(lockFd);
        log("no team left; leaving");
        return 0;
    }
    return 1;
}

}   // namespace ground
