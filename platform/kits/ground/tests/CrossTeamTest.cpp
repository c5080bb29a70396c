// Kernel objects shared between two teams: this test and the peer program.

#include "KernelTestSupport.h"

#include "ground/FindDirectory.h"
#include "ground/SystemTeams.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <vector>

using ground_test::start_peer;

namespace {

std::string str(int32 v)
{
    return std::to_string(v);
}

status_t wait_team(thread_id team)
{
    status_t v = -12345;
    EXPECT_EQ(wait_for_thread(team, &v), Y_OK);
    return v;
}

int32 read_code(port_id p, bigtime_t timeout = 10000000)
{
    int32 code = -1;
    ssize_t n = read_port_etc(p, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, timeout);
    EXPECT_GE(n, 0) << status_string((status_t)n);
    return code;
}

}   // namespace

TEST(CrossTeam, PortPingPong)
{
    port_id to = create_port(1, "to peer");
    port_id from = create_port(1, "from peer");
    // Many quick rounds: a wake-up lost between the teams would stall one.
    thread_id team = start_peer({"pong", str(to), str(from), "5000"});
    ASSERT_GT(team, 0);
    for (int32 i = 0; i < 5000; i++) {
        std::string text = "ball " + std::to_string(i);
        ASSERT_EQ(write_port(to, i, text.c_str(), text.size() + 1), Y_OK);
        char buf[64];
        int32 code;
        ASSERT_EQ(read_port_etc(from, &code, buf, sizeof buf, Y_RELATIVE_TIMEOUT, 10000000),
            (ssize_t)text.size() + 1);
        EXPECT_EQ(code, i);
        EXPECT_EQ(text, buf);
    }
    EXPECT_EQ(wait_team(team), 0);
}

TEST(CrossTeam, FullPortBlocksTheOtherTeamsWriterUntilRead)
{
    port_id p = create_port(2, "fill me");
    port_id report = create_port(1, "fill report");
    thread_id team = start_peer({"fill", str(p), str(report)});
    ASSERT_GT(team, 0);
    // The peer fills the port and then blocks on the third write.
    for (int i = 0; i < 5000 && port_count(p) < 2; i++)
        snooze(2000);
    EXPECT_EQ(port_count(p), 2);
    thread_info info;
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(get_thread_info(team, &info), Y_OK);
        if (info.state == Y_THREAD_WAITING)
            break;
        snooze(1000);
    }
    EXPECT_EQ(info.state, Y_THREAD_WAITING);
    int32 code;
    ASSERT_EQ(read_port(p, &code, nullptr, 0), 0);
    EXPECT_EQ(code, 0);
    for (int i = 0; i < 5000 && port_count(p) < 2; i++)
        snooze(2000);
    EXPECT_EQ(port_count(p), 2);   // the blocked write went in
    // Deleting the port wakes the writer with an error: it reports 3 writes.
    EXPECT_EQ(delete_port(p), Y_OK);
    EXPECT_EQ(read_code(report), 3);
    EXPECT_EQ(wait_team(team), 3);
}

TEST(CrossTeam, DeletionWakesTheOtherTeamsReader)
{
    port_id p = create_port(1, "empty for peer");
    thread_id team = start_peer({"read-one", str(p)});
    ASSERT_GT(team, 0);
    thread_info info;
    for (int i = 0; i < 5000; i++) {
        if (get_thread_info(team, &info) == Y_OK && info.state == Y_THREAD_WAITING)
            break;
        snooze(2000);
    }
    EXPECT_EQ(info.state, Y_THREAD_WAITING);
    EXPECT_EQ(delete_port(p), Y_OK);
    EXPECT_EQ(wait_team(team), 10);   // the peer saw Y_BAD_PORT_ID
}

TEST(CrossTeam, AreaWrittenInOneTeamReadInTheOther)
{
    void* address;
    area_id a = create_area("for peer", &address, Y_ANY_ADDRESS, Y_PAGE_SIZE, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GT(a, 0);
    memset(address, 0, Y_PAGE_SIZE);
    thread_id team = start_peer({"area-write", str(a), "hello from the other team"});
    ASSERT_GT(team, 0);
    EXPECT_EQ(wait_team(team), 0);
    EXPECT_STREQ((char*)address, "hello from the other team");
    delete_area(a);
}

TEST(CrossTeam, AreaOfTheOtherTeamClonedHere)
{
    port_id report = create_port(2, "area report");
    thread_id team = start_peer({"area-create", str(report), "made over there"});
    ASSERT_GT(team, 0);
    area_id a = read_code(report);
    port_id done = read_code(report);
    EXPECT_EQ(find_area("peer text"), a);
    area_info info;
    ASSERT_EQ(get_area_info(a, &info), Y_OK);
    EXPECT_EQ(info.team, team);
    void* address;
    area_id c = clone_area("here", &address, Y_ANY_ADDRESS, Y_READ_AREA, a);
    ASSERT_GT(c, 0);
    EXPECT_STREQ((char*)address, "made over there");
    write_port(done, 0, nullptr, 0);
    EXPECT_EQ(wait_team(team), 0);
    delete_area(c);
}

TEST(CrossTeam, SemaphoreReleasedInOneTeamAcquiredInTheOther)
{
    sem_id s = create_sem(0, "across");
    thread_id team = start_peer({"sem-release", str(s), "2"});
    ASSERT_GT(team, 0);
    EXPECT_EQ(acquire_sem_etc(s, 2, Y_RELATIVE_TIMEOUT, 10000000), Y_OK);
    EXPECT_EQ(wait_team(team), 0);
    // And the other way round, with deletion waking the other team's waiter.
    thread_id waiter = start_peer({"sem-acquire", str(s)});
    snooze(50000);
    EXPECT_EQ(release_sem(s), Y_OK);
    EXPECT_EQ(wait_team(waiter), 0);
    thread_id doomed = start_peer({"sem-acquire", str(s)});
    int32 count = 0;
    for (int i = 0; i < 5000 && count >= 0; i++) {
        get_sem_count(s, &count);
        snooze(2000);
    }
    EXPECT_EQ(count, -1);
    delete_sem(s);
    EXPECT_EQ(wait_team(doomed), 10);
}

TEST(CrossTeam, AKilledWaiterNoLongerCountsOnTheSemaphore)
{
    sem_id s = create_sem(0, "waited on");
    thread_id waiter = start_peer({"sem-acquire", str(s)});
    ASSERT_GT(waiter, 0);
    int32 count = 0;
    for (int i = 0; i < 5000 && count >= 0; i++) {
        get_sem_count(s, &count);
        snooze(2000);
    }
    EXPECT_EQ(count, -1);
    EXPECT_EQ(kill_team(waiter), Y_OK);
    status_t v;
    wait_for_thread(waiter, &v);
    EXPECT_EQ(get_sem_count(s, &count), Y_OK);
    EXPECT_EQ(count, 0);
    delete_sem(s);
}

TEST(CrossTeam, FindThreadOfAnotherTeamAndExchangeData)
{
    port_id report = create_port(1, "thread report");
    thread_id team = start_peer({"named-thread", "socket server", str(report)});
    ASSERT_GT(team, 0);
    thread_id reported = read_code(report);
    thread_id found = find_thread("socket server");
    EXPECT_EQ(found, reported);
    thread_info info;
    ASSERT_EQ(get_thread_info(found, &info), Y_OK);
    EXPECT_EQ(info.team, team);
    EXPECT_EQ(send_data(found, 20, "hand", 5), Y_OK);
    thread_id sender;
    char buf[64];
    EXPECT_EQ(receive_data(&sender, buf, sizeof buf), 21);
    EXPECT_EQ(sender, found);
    EXPECT_STREQ(buf, "hand back");
    EXPECT_EQ(wait_team(team), 0);
}

TEST(CrossTeam, KilledTeamsObjectsAreGone)
{
    port_id report = create_port(1, "objects report");
    thread_id team = start_peer({"objects", str(report)});
    ASSERT_GT(team, 0);
    int32 ids[3];
    int32 code;
    ASSERT_EQ(read_port_etc(report, &code, ids, sizeof ids, Y_RELATIVE_TIMEOUT, 10000000), (ssize_t)sizeof ids);
    EXPECT_EQ(find_port("peer port"), ids[0]);
    EXPECT_EQ(find_area("peer area"), ids[2]);
    int32 count;
    EXPECT_EQ(get_sem_count(ids[1], &count), Y_OK);
    team_info ti;
    ASSERT_EQ(get_team_info(team, &ti), Y_OK);
    EXPECT_NE(std::string(ti.args).find("objects"), std::string::npos);
    EXPECT_EQ(kill_team(team), Y_OK);
    status_t v;
    EXPECT_EQ(wait_for_thread(team, &v), Y_OK);
    // The service frees them as it sees the process end.
    for (int i = 0; i < 5000 && find_port("peer port") >= 0; i++)
        snooze(2000);
    EXPECT_EQ(find_port("peer port"), Y_NAME_NOT_FOUND);
    EXPECT_EQ(write_port(ids[0], 1, nullptr, 0), Y_BAD_PORT_ID);
    EXPECT_EQ(get_sem_count(ids[1], &count), Y_BAD_SEM_ID);
    EXPECT_EQ(find_area("peer area"), Y_NAME_NOT_FOUND);
    void* address;
    EXPECT_EQ(clone_area("late", &address, Y_ANY_ADDRESS, Y_READ_AREA, ids[2]), Y_BAD_AREA_ID);
    EXPECT_EQ(get_team_info(team, &ti), Y_BAD_TEAM_ID);
    EXPECT_EQ(kill_team(team), Y_BAD_TEAM_ID);
}

TEST(CrossTeam, LoadImageStartsSuspendedAndWaitGivesTheExitStatus)
{
    std::string path = ground_test::peer_path();
    const char* argv[] = {path.c_str(), "exit", "42", nullptr};
    thread_id team = load_image(3, argv, nullptr);
    ASSERT_GT(team, 0);
    thread_info info;
    ASSERT_EQ(get_thread_info(team, &info), Y_OK);
    EXPECT_EQ(info.state, Y_THREAD_SUSPENDED);
    EXPECT_EQ(info.team, team);
    team_info ti;
    ASSERT_EQ(get_team_info(team, &ti), Y_OK);
    EXPECT_EQ(ti.argc, 3);
    snooze(30000);
    EXPECT_EQ(get_team_info(team, &ti), Y_OK);   // still there, still waiting
    EXPECT_EQ(resume_thread(team), Y_OK);
    EXPECT_EQ(wait_team(team), 42);
}

TEST(CrossTeam, LoadImagePassesTheEnvironmentAndFindsPrograms)
{
    std::string path = ground_test::peer_path();
    const char* argv[] = {path.c_str(), "env", "PEER_FLAG", nullptr};
    const char* env[] = {"PEER_FLAG=yes", nullptr};
    thread_id team = load_image(3, argv, env);
    ASSERT_GT(team, 0);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);
    const char* shell[] = {"sh", "-c", "exit 7", nullptr};
    thread_id sh = load_image(3, shell, nullptr);   // found in PATH
    ASSERT_GT(sh, 0);
    resume_thread(sh);
    EXPECT_EQ(wait_team(sh), 7);
    const char* missing[] = {"/no/such/program", nullptr};
    EXPECT_EQ(load_image(1, missing, nullptr), Y_ENTRY_NOT_FOUND);
    const char* folder[] = {"/tmp", nullptr};
    EXPECT_EQ(load_image(1, folder, nullptr), Y_NOT_AN_EXECUTABLE);
    EXPECT_EQ(load_image(0, missing, nullptr), Y_BAD_VALUE);
}

// A program starts in its starter's folder; a server starts in the user's
// home, so that what it launches in turn (a document editor started from the
// task bar) never works in the host folder the machine was booted from.
TEST(CrossTeam, ProgramsStartInTheCallersFolderAndServersInTheHome)
{
    std::string path = ground_test::peer_path();
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    std::string home;
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    ASSERT_NE(home, std::string(here));
    const std::string report = home + "/peer-folder";
    auto started_in = [&](bool server) {
        const char* argv[] = {path.c_str(), "cwd", report.c_str(), nullptr};
        thread_id team = server ? load_server_image(3, argv, "peer-folder") : load_image(3, argv, nullptr);
        EXPECT_GT(team, 0);
        if (team <= 0)
            return std::string();
        resume_thread(team);
        EXPECT_EQ(wait_team(team), 0);
        std::string text;
        FILE* f = fopen(report.c_str(), "r");
        if (f) {
            char buf[PATH_MAX] = {};
            text = fgets(buf, sizeof buf, f) ? buf : "";
            fclose(f);
        }
        unlink(report.c_str());
        return text;
    };
    EXPECT_EQ(started_in(false), std::string(here));
    char real[PATH_MAX];
    ASSERT_NE(realpath(home.c_str(), real), nullptr);
    EXPECT_EQ(started_in(true), std::string(real));
}

// A team started after the system's zone changed reads local time in the
// new zone, though its parent took the old one when it started; a TZ the
// user gave a team stays its own.
TEST(CrossTeam, LaterTeamsTakeTheSystemZoneAsItIsNow)
{
    const char* saved = getenv("TZ");
    std::string old = saved ? saved : "";
    const char* first = "/usr/share/zoneinfo/Europe/Paris";
    const char* second = "/usr/share/zoneinfo/Asia/Tokyo";
    ASSERT_EQ(access(second, R_OK), 0) << "the zone files come with the Debian package tzdata";
    ASSERT_EQ(set_timezone(first), Y_OK);   // this team now reads the first
    ASSERT_EQ(_kset_tzfilename_(second, strlen(second), false), Y_OK);
    EXPECT_STREQ(getenv("TZ"), first);
    std::string path = ground_test::peer_path();
    const char* argv[] = {path.c_str(), "tz", second, nullptr};
    thread_id team = load_image(3, argv, nullptr);
    ASSERT_GT(team, 0);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);
    // Its own TZ, given by whoever started it, is kept.
    const char* own[] = {path.c_str(), "tz", "UTC0", nullptr};
    std::string inherited = std::string("VERDAN_SYSTEM_TZ=") + first;
    const char* env[] = {"TZ=UTC0", inherited.c_str(), nullptr};
    team = load_image(3, own, env);
    ASSERT_GT(team, 0);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CrossTeam, TeamsAreListedAndTheHostIsNeverKilled)
{
    thread_id team = ground_test::start_peer({"exit", "0"});
    (void)team;
    int32 cookie = 0;
    team_info ti;
    bool sawSelf = false, sawKernel = false;
    while (get_next_team_info(&cookie, &ti) == Y_OK) {
        sawSelf |= ti.team == current_team();
        sawKernel |= ti.team == Y_SYSTEM_TEAM;
    }
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawKernel);
    EXPECT_EQ(kill_team(Y_SYSTEM_TEAM), Y_NOT_ALLOWED);
    EXPECT_EQ(kill_team(1), Y_BAD_TEAM_ID);          // the host's init is no team here
    EXPECT_EQ(kill_team(getppid()), Y_BAD_TEAM_ID);   // nor is the process that started us
    status_t v;
    wait_for_thread(team, &v);
}

TEST(CrossTeam, DebuggerEndsOnlyItsTeam)
{
    thread_id team = ground_test::start_peer({"debugger"});
    ASSERT_GT(team, 0);
    status_t v = 0;
    ASSERT_EQ(wait_for_thread(team, &v), Y_OK);
    EXPECT_EQ(v, Y_INTERRUPTED);   // ended by a signal, not by exit
    EXPECT_EQ(get_team_info(current_team(), nullptr), Y_BAD_VALUE);
    team_info ti;
    EXPECT_EQ(get_team_info(current_team(), &ti), Y_OK);
}

TEST(CrossTeam, TheKernelServiceLogsTheSignalThatEndedATeam)
{
    // A crash under load is traced from the service's log: the team, its
    // program and the signal, on one line.
    struct Case {
        const char* how;
        const char* line;
    };
    const Case cases[] = {
        {"segv", "ended by signal 11 (SIGSEGV"},
        {"abort", "ended by signal 6 (SIGABRT"},
    };
    const std::string log = verdan_test::root_path() + "/.kernel/log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        thread_id team = start_peer({"crash", c.how});
        ASSERT_GT(team, 0);
        EXPECT_EQ(wait_team(team), Y_INTERRUPTED);
        const std::string start = "team " + str(team) + " (" + ground_test::peer_path() + ", pid ";
        std::string line;
        for (const std::string& l : verdan_test::lines_of(verdan_test::read_file(log)))
            if (l.find(start) != std::string::npos)
                line = l;
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
        EXPECT_EQ(line.find("sent by"), std::string::npos) << line;
    }
    // A team killed by another says which one sent the signal.
    port_id never = create_port(1, "never written");
    thread_id team = start_peer({"read-one", str(never)});
    ASSERT_GT(team, 0);
    ASSERT_EQ(kill_team(team), Y_OK);
    EXPECT_EQ(wait_team(team), Y_INTERRUPTED);
    delete_port(never);
    const std::string text = verdan_test::read_file(log);
    EXPECT_NE(text.find("team " + str(team) + " ("), std::string::npos) << text;
    EXPECT_NE(text.find("ended by signal 9 (SIGKILL: Killed), sent by team " + str(current_team())),
        std::string::npos) << text;
}

TEST(CrossTeam, DebuggerPrintsItsMessage)
{
    // Run directly, so the message can be read from its standard error.
    std::string cmd = ground_test::peer_path() + " debugger 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    buf[n] = '\0';
    int status = pclose(f);
    EXPECT_NE(std::string(buf).find("debugger() called"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find("peer stops here"), std::string::npos) << buf;
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
}

TEST(CrossTeam, ForkedChildIsANewTeam)
{
    team_id parent = current_team();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        team_id child = current_team();
        port_id p = create_port(1, "child port");
        int32 out[2] = {child, p};
        (void)!write(fds[1], out, sizeof out);
        _exit(0);
    }
    int32 got[2] = {};
    ASSERT_EQ(read(fds[0], got, sizeof got), (ssize_t)sizeof got);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_GT(got[0], 0);
    EXPECT_NE(got[0], parent);
    EXPECT_GT(got[1], 0);
    for (int i = 0; i < 5000 && find_port("child port") >= 0; i++)
        snooze(2000);
    EXPECT_EQ(find_port("child port"), Y_NAME_NOT_FOUND);   // gone with the child
    close(fds[0]);
    close(fds[1]);
}

TEST(CrossTeam, ObjectsGivenToTheSystemTeamOutliveTheirCreator)
{
    thread_id team = start_peer({"keep-port"});
    ASSERT_GT(team, 0);
    // The team counts as ended only once the service has freed its objects.
    EXPECT_EQ(wait_team(team), 0);
    port_id p = find_port("kept port");
    ASSERT_GT(p, 0);
    port_info info;
    ASSERT_EQ(get_port_info(p, &info), Y_OK);
    EXPECT_EQ(info.team, Y_SYSTEM_TEAM);
    EXPECT_EQ(write_port(p, 1, nullptr, 0), Y_OK);
    delete_port(p);
}

TEST(CrossTeam, EachRootHasItsOwnKernelStartedOnDemand)
{
    // A program in another, fresh root gets a kernel of its own, also when
    // no service program is installed (the library then serves from a copy
    // of the program).
    for (const char* service : {VERDAN_BINARY_DIR "/bin/verdan_kernel", "/nonexistent/verdan_kernel"}) {
        SCOPED_TRACE(service);
        char tmpl[] = "/tmp/verdan-ground-other-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        std::string cmd = std::string("VERDAN_ROOT=") + tmpl + " VERDAN_KERNEL_SERVICE=" + service + " "
            + ground_test::peer_path() + " self-check";
        EXPECT_EQ(system(cmd.c_str()), 0);
        EXPECT_EQ(find_port("self check"), Y_NAME_NOT_FOUND);   // not in this root
        struct stat st;
        EXPECT_EQ(stat((std::string(tmpl) + "/.kernel/log").c_str(), &st), 0);
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
    }
}

TEST(CrossTeam, KernelServiceAnswersMalformedRequestsWithErrors)
{
    ASSERT_GT(current_team(), 0);   // connected, so the service runs
    std::string path = std::string(getenv("VERDAN_ROOT")) + "/.kernel/socket";
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases = {
        {"short", {1, 2, 3}},
        {"unknown op before hello", std::vector<char>(sizeof(int32) * 8, 0x7f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        ASSERT_GE(s, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            close(s);
            GTEST_SKIP() << "root path too long for a named socket";
        }
        strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(connect(s, (sockaddr*)&addr, sizeof addr), 0);
        ASSERT_EQ(send(s, c.bytes.data(), c.bytes.size(), 0), (ssize_t)c.bytes.size());
        status_t reply[4] = {};
        ASSERT_GE(recv(s, reply, sizeof reply, 0), (ssize_t)sizeof(status_t));
        EXPECT_LT(reply[0], 0);
        close(s);
    }
    // The service still serves.
    thread_id team = start_peer({"self-check"});
    ASSERT_GT(team, 0);
    EXPECT_EQ(wait_team(team), 0);
}

TEST(CrossTeam, ATeamLoadedButNeverResumedEndsWithItsLoader)
{
    port_id report = create_port(1, "loaded report");
    thread_id loader = start_peer({"load-and-leave", str(report), "x"});
    ASSERT_GT(loader, 0);
    thread_id loaded = read_code(report);
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(wait_team(loader), 0);
    status_t v = 0;
    EXPECT_EQ(wait_for_thread(loaded, &v), Y_OK);   // killed, not left waiting
    EXPECT_EQ(v, Y_INTERRUPTED);
}

TEST(CrossTeam, ASecondKernelForTheSameRootLeavesTheFirstAlone)
{
    ASSERT_GT(current_team(), 0);
    std::string cmd = std::string(VERDAN_BINARY_DIR "/bin/verdan_kernel ") + getenv("VERDAN_ROOT");
    EXPECT_EQ(system(cmd.c_str()), 0);
    // This team's kernel still answers.
    thread_id team = start_peer({"self-check"});
    ASSERT_GT(team, 0);
    EXPECT_EQ(wait_team(team), 0);
}

TEST(CrossTeam, LoadedTeamLeadsASessionWithAFreshTerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // As a terminal program does: the slave becomes standard input around the call.
    int saved = dup(0);
    dup2(slave, 0);
    std::string path = ground_test::peer_path();
    const char* argv[] = {path.c_str(), "session", nullptr};
    thread_id team = load_image(2, argv, nullptr);
    dup2(saved, 0);
    close(saved);
    ASSERT_GT(team, 0);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);
    close(slave);
    close(master);
}

namespace {

// Arguments of `total` bytes in all (each 64 bytes with its NUL).
std::vector<std::string> arguments_of(size_t total)
{
    return std::vector<std::string>(total / 64, std::string(63, 'a'));
}

thread_id load_shell(const std::string& script, const std::vector<std::string>& extra)
{
    std::vector<const char*> argv = {"/bin/sh", "-c", script.c_str(), "sh"};
    for (const std::string& a : extra)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return load_image(int32(argv.size() - 1), argv.data(), nullptr);
}

}   // namespace

// A program starts with as many arguments as the host lets it have: far
// more than one request to the kernel service carries.
TEST(CrossTeam, LoadImageTakesWhatTheHostTakes)
{
    const size_t hostSpace = size_t(sysconf(_SC_ARG_MAX));
    ASSERT_GT(hostSpace, 512u * 1024);
    std::vector<std::string> many = arguments_of(hostSpace / 2);
    thread_id team = load_shell("test $# -eq " + std::to_string(many.size()), many);
    ASSERT_GT(team, 0) << status_string(team);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);

    // Beyond it: the host's own refusal, before any team is made.
    EXPECT_EQ(load_shell("exit 0", arguments_of(hostSpace + 4096)), Y_E2BIG);
    EXPECT_EQ(load_shell("exit 0", {std::string(256 * 1024, 'b')}), Y_E2BIG);
    EXPECT_STREQ(status_string(Y_E2BIG), "Argument list too long");
}

namespace {

bool process_exists(pid_t pid)
{
    // A zombie of another parent counts as ended.
    std::string stat;
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr)
        return false;
    char buffer[512] = "";
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    stat.assign(buffer, n);
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::vector<pid_t> read_pids(const std::string& path)
{
    std::vector<pid_t> pids;
    FILE* f = fopen(path.c_str(), "r");
    int pid;
    while (f != nullptr && fscanf(f, "%d", &pid) == 1)
        pids.push_back(pid);
    if (f != nullptr)
        fclose(f);
    return pids;
}

}   // namespace

// What a team leaves running (background children, ones in sessions of
// their own) stays a process of the root, and ends with the others; host
// processes that only talk to the root are left alone.
TEST(CrossTeam, EveryProcessOfTheRootEndsAndTheHostIsLeftAlone)
{
    const std::string pids = verdan_test::root_path() + "/pids";
    thread_id team = load_shell("sleep 300 & echo $! >> '" + pids + "'; setsid sleep 300 & echo $! >> '" + pids
            + "'; exit 0",
        {});
    ASSERT_GT(team, 0);
    resume_thread(team);
    EXPECT_EQ(wait_team(team), 0);
    std::vector<pid_t> left = read_pids(pids);
    ASSERT_EQ(left.size(), 2u);
    for (pid_t pid : left)
        EXPECT_TRUE(process_exists(pid)) << pid;
    // A host process that makes kernel calls on the root without being started by it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        close(ready[0]);
        (void)!write(ready[1], &host, 1);   // after its first kernel call
        snooze(300000000);
        _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);

    int32 count = 0;
    ASSERT_EQ(signal_system_processes(0, &count), Y_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(end_system_processes(2000000), Y_OK);
    for (pid_t pid : left)
        EXPECT_TRUE(verdan_test::wait_until([&] { return !process_exists(pid); }, 10000000)) << pid;
    ASSERT_EQ(signal_system_processes(0, &count), Y_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(waitpid(host, nullptr, WNOHANG), 0) << "a host process was ended";
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
}
