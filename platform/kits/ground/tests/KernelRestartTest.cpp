// A kernel service that is killed is replaced: the new one takes over the
// same tables, the teams' objects keep working and their ids stay unique,
// areas stay clonable, and a team that dies afterwards is still cleaned up.

#include "KernelTestSupport.h"

#include <ground/SystemTeams.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

using ground_test::start_peer;

namespace {

std::string str(int32 v)
{
    return std::to_string(v);
}

// The serving kernel, from the record of the tables it serves.
pid_t service_pid()
{
    std::ifstream in(verdan_test::root_path() + "/.kernel/tables");
    std::string word;
    int pid = -1;
    if (in >> word && word == "service")
        in >> pid;
    return pid;
}

bool process_runs(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Field 22 of the process's stat line, or 0.
unsigned long long start_time_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t at = text.rfind(')');
    if (at == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(at + 1));
    std::string field;
    for (int i = 3; i <= 22; i++)
        if (!(fields >> field))
            return 0;
    return std::stoull(field);
}

bool is_zombie(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return text.empty() || text.find(") Z ") != std::string::npos;
}

// Kills this test root's own kernel service, never any other process: the
// pid must run the service program for this root.
void kill_own_service(pid_t pid)
{
    ASSERT_GT(pid, 0);
    ASSERT_NE(pid, getpid());
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(cmdline.find("verdan_kernel"), std::string::npos) << cmdline;
    ASSERT_NE(cmdline.find(verdan_test::root_path()), std::string::npos) << cmdline;
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Gone, or a zombie waiting for its parent.
    ASSERT_TRUE(verdan_test::wait_until([&] { return is_zombie(pid); }, 30000000));
}

// Waits until a new service serves the root and has taken over the tables.
pid_t wait_for_new_service(pid_t old)
{
    pid_t now = -1;
    EXPECT_TRUE(verdan_test::wait_until([&] {
        now = service_pid();
        return now > 0 && now != old && process_runs(now);
    }, 30000000)) << "no service took over the tables";
    return now;
}

struct Served {
    port_id port;
    sem_id sem;
    area_id area;
    thread_id worker;
    int32 pid;
};

Served start_served(port_id report, const std::string& text, thread_id* team)
{
    Served ids {};
    *team = start_peer({"serve-objects", str(report), text});
    EXPECT_GT(*team, 0);
    int32 code;
    EXPECT_EQ(read_port_etc(report, &code, &ids, sizeof ids, Y_RELATIVE_TIMEOUT, 30000000), (ssize_t)sizeof ids);
    return ids;
}

// Waits until the port, semaphore and area of a served team that ended are
// freed.
bool served_objects_freed(const Served& served)
{
    return verdan_test::wait_until([&] {
        port_info portInfo;
        area_info areaInfo;
        int32 count;
        return get_port_info(served.port, &portInfo) == Y_BAD_PORT_ID
            && get_sem_count(served.sem, &count) == Y_BAD_SEM_ID
            && get_area_info(served.area, &areaInfo) == Y_BAD_AREA_ID;
    }, 30000000);
}

// Text in another team's area, read through a clone of it.
std::string area_text(area_id source)
{
    void* address = nullptr;
    area_id clone = -1;
    // The owner registers its areas again as soon as it sees the new service.
    verdan_test::wait_until([&] {
        clone = clone_area("restart clone", &address, Y_ANY_ADDRESS, Y_READ_AREA, source);
        return clone >= 0;
    }, 30000000);
    if (clone < 0)
        return "clone failed: " + std::string(status_string(clone));
    std::string text((const char*)address);
    delete_area(clone);
    return text;
}

// One round through the served port.
bool echoes(port_id served, port_id report, int32 code)
{
    if (write_port_etc(served, code, "ping", 5, Y_RELATIVE_TIMEOUT, 10000000) != Y_OK)
        return false;
    int32 back = 0;
    char buf[16] = {};
    ssize_t n = read_port_etc(report, &back, buf, sizeof buf, Y_RELATIVE_TIMEOUT, 10000000);
    return n == 5 && back == code + 1 && strcmp(buf, "ping") == 0;
}

}   // namespace

TEST(KernelRestart, AKilledServiceIsReplacedAndTakesOverItsTables)
{
    // Objects of this team and of another before the loss.
    port_id report = create_port(10, "restart report");
    sem_id mine = create_sem(3, "restart sem");
    void* address;
    area_id myArea = create_area("restart area", &address, Y_ANY_ADDRESS, 4096, Y_NO_LOCK, Y_READ_AREA | Y_WRITE_AREA);
    ASSERT_GT(myArea, 0);
    strcpy((char*)address, "before");
    thread_id team = -1;
    Served served = start_served(report, "peer text", &team);
    ASSERT_GT(served.worker, 0);
    ASSERT_TRUE(echoes(served.port, report, 10));

    const pid_t old = service_pid();
    kill_own_service(old);
    // This team notices the loss on its own and brings the tables back.
    const pid_t now = wait_for_new_service(old);
    ASSERT_GT(now, 0);

    // Every object of both teams still works, by the same ids.
    EXPECT_TRUE(echoes(served.port, report, 20));
    EXPECT_EQ(acquire_sem_etc(mine, 3, Y_RELATIVE_TIMEOUT, 1000000), Y_OK);
    EXPECT_EQ(release_sem(served.sem), Y_OK);
    int32 count = 0;
    EXPECT_TRUE(verdan_test::wait_until([&] {
        return get_sem_count(served.sem, &count) == Y_OK && count == 2;
    }, 10000000)) << "the other team's thread did not answer on its semaphore";
    EXPECT_EQ(find_thread("served worker"), served.worker);
    EXPECT_EQ(area_text(served.area), "peer text");
    // Another team clones this team's area, through the new service.
    port_id second = create_port(10, "restart second report");
    thread_id writer = start_peer({"area-write", str(myArea), "after"});
    ASSERT_GT(writer, 0);
    status_t exitValue = -1;
    EXPECT_EQ(verdan_test::wait_team(writer, 30000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    EXPECT_STREQ((const char*)address, "after");

    // New objects and teams get ids no live object has.
    thread_id other = -1;
    Served more = start_served(second, "more text", &other);
    port_id newPort = create_port(1, "restart new port");
    sem_id newSem = create_sem(0, "restart new sem");
    std::set<int32> ports = {report, served.port, second, more.port, newPort};
    std::set<int32> sems = {mine, served.sem, more.sem, newSem};
    std::set<int32> teams = {current_team(), team, writer, other};
    EXPECT_EQ(ports.size(), 5u);
    EXPECT_EQ(sems.size(), 4u);
    EXPECT_EQ(teams.size(), 4u);
    EXPECT_NE(more.area, served.area);
    EXPECT_NE(more.area, myArea);
    EXPECT_EQ(area_text(more.area), "more text");
    // One service, one set of tables: the new team finds the old names.
    EXPECT_EQ(service_pid(), now);
    EXPECT_EQ(find_port("restart report"), report);

    // A team started by the lost service, dying now, is still cleaned up.
    EXPECT_EQ(kill_team(team), Y_OK);
    EXPECT_EQ(verdan_test::wait_team(team, 30000000), Y_OK);
    EXPECT_TRUE(served_objects_freed(served)) << "the dead team's objects were not freed";
    port_info portInfo;
    thread_info threadInfo;
    EXPECT_NE(get_thread_info(served.worker, &threadInfo), Y_OK);
    // The team started after the restart goes the same way.
    EXPECT_EQ(kill_team(other), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] {
        return get_port_info(more.port, &portInfo) == Y_BAD_PORT_ID;
    }, 30000000));
    EXPECT_EQ(get_port_info(report, &portInfo), Y_OK);
    delete_port(report);
    delete_port(second);
    delete_port(newPort);
    delete_sem(mine);
    delete_sem(newSem);
    delete_area(myArea);
}

// Stopping the machine after its service was replaced ends the teams the
// new service took over, also once they have reconnected: they are no
// children of the new service, and were left running.
TEST(KernelRestart, TheMachinesStopEndsTheTeamsTakenOver)
{
    port_id report = create_port(10, "stop report");
    thread_id team = -1;
    Served served = start_served(report, "stop text", &team);
    ASSERT_GT(served.pid, 0);
    const pid_t old = service_pid();
    kill_own_service(old);
    wait_for_new_service(old);
    // Reconnected: it answers through the new service.
    ASSERT_TRUE(echoes(served.port, report, 30));
    EXPECT_EQ(end_system_processes(2000000), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(served.pid) || is_zombie(served.pid); }, 30000000))
        << "a team taken over was left running";
    delete_port(report);
}

TEST(KernelRestart, ATeamThatEndsWhileNoServiceRunsIsCleanedUpByTheNextOne)
{
    port_id report = create_port(10, "gap report");
    thread_id team = -1;
    Served served = start_served(report, "gap text", &team);
    ASSERT_GT(served.port, 0);
    ASSERT_GT(served.pid, 0);
    // The service is stopped while the other team ends, then killed: no
    // service sees the team go, and the next one finds it ended.
    const pid_t old = service_pid();
    ASSERT_EQ(kill(old, SIGSTOP), 0);
    ASSERT_EQ(write_port(served.port, 999, nullptr, 0), Y_OK);
    EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(served.pid) || is_zombie(served.pid); }, 30000000));
    kill_own_service(old);
    wait_for_new_service(old);
    EXPECT_TRUE(served_objects_freed(served)) << "the objects of a team that ended meanwhile were not freed";
    EXPECT_EQ(verdan_test::wait_team(team, 30000000), Y_OK);
    delete_port(report);
}

TEST(KernelRestart, ServiceKilledTwiceKeepsTheSameTables)
{
    port_id port = create_port(4, "twice");
    ASSERT_GT(port, 0);
    for (int round = 0; round < 2; round++) {
        const pid_t old = service_pid();
        kill_own_service(old);
        wait_for_new_service(old);
        ASSERT_EQ(write_port(port, round, nullptr, 0), Y_OK);
        // A call towards the service (starting a team) works at once.
        thread_id team = start_peer({"exit", "7"});
        ASSERT_GT(team, 0);
        status_t exitValue = -1;
        EXPECT_EQ(verdan_test::wait_team(team, 30000000, &exitValue), Y_OK);
        EXPECT_EQ(exitValue, 7);
    }
    EXPECT_EQ(port_count(port), 2);
    delete_port(port);
}

namespace {

// Runs the peer program in another root (its own service) and answers its
// exit code.
int run_peer_in_root(const std::string& root, const std::string& args)
{
    std::string cmd = "VERDAN_ROOT='" + root + "' VERDAN_KERNEL_SERVICE=" VERDAN_BINARY_DIR "/bin/verdan_kernel "
        + ground_test::peer_path() + " " + args + " >/dev/null 2>&1";
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}   // namespace

// A record of tables whose teams are all gone, or never come back, does not
// hold a root for ever: the next service starts with new tables, at once or
// after waiting for them, and a team that came meanwhile is served then.
TEST(KernelRestart, TablesNoTeamBringsBackAreReplacedByNewOnes)
{
    struct Case {
        const char* what;
        pid_t recorded;
        std::string startTime;   // the record's start time of the team, or none
        bool waits;
    };
    // This test process runs, but is no team of that root: it never brings
    // the tables. A pid that ran and ended stands for a team that is gone.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    // One that ended but is not reaped yet (its parent killed with the
    // machine, and the host slow to reap it) has ended all the same.
    pid_t unreaped = fork();
    if (unreaped == 0)
        _exit(0);
    ASSERT_TRUE(verdan_test::wait_until([&] { return is_zombie(unreaped); }, 10000000));
    // A pid the host gave to another process after the team ended: that
    // process started later than the recorded team.
    pid_t unrelated = fork();
    if (unrelated == 0) {
        execlp("sleep", "sleep", "600", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(unrelated, 0);
    unsigned long long unrelatedStart = 0;
    ASSERT_TRUE(verdan_test::wait_until([&] {
        unrelatedStart = start_time_of(unrelated);
        return unrelatedStart > 1;
    }, 10000000));
    const unsigned long long ownStart = start_time_of(getpid());
    ASSERT_GT(ownStart, 0u);
    const Case cases[] = {
        {"every recorded team has ended", ended, "", false},
        {"a recorded team has ended but is not reaped yet", unreaped, "", false},
        {"a recorded team runs but does not come back", getpid(), "", true},
        {"a recorded team runs, as its start time says, but does not come back", getpid(),
            std::to_string(ownStart), true},
        {"a recorded team's pid now runs another process", unrelated, std::to_string(unrelatedStart - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string root = verdan_test::root_path() + "/other-" + std::to_string(c.recorded)
            + (c.startTime.empty() ? "" : "-" + c.startTime);
        std::filesystem::create_directories(root + "/.kernel");
        chmod(root.c_str(), 0700);
        chmod((root + "/.kernel").c_str(), 0700);
        {
            std::ofstream record(root + "/.kernel/tables");
            record << "service 1\nboot 12345\nteam " << c.recorded << " 0"
                   << (c.startTime.empty() ? "" : " " + c.startTime) << "\n";
        }
        EXPECT_EQ(run_peer_in_root(root, "self-check"), 0);
        std::string log = read_text(root + "/.kernel/log");
        EXPECT_EQ(log.find("waiting for a team") != std::string::npos, c.waits) << log;
        EXPECT_EQ(log.find("starting with new tables") != std::string::npos, c.waits) << log;
    }
    waitpid(unreaped, nullptr, 0);
    kill(unrelated, SIGKILL);
    waitpid(unrelated, nullptr, 0);
}

// The record names each team by its pid and its process's start time, so
// that a pid the host hands on to another process is not taken for a team.
TEST(KernelRestart, TheRecordNamesEachTeamWithItsStartTime)
{
    // This process is a team of the root from its first kernel call.
    sem_id sem = create_sem(0, "record");
    ASSERT_GE(sem, 0);
    delete_sem(sem);
    const std::string record = read_text(verdan_test::root_path() + "/.kernel/tables");
    const std::string mine = "team " + std::to_string(getpid()) + " ";
    size_t at = record.find(mine);
    ASSERT_NE(at, std::string::npos) << record;
    int started = -1;
    unsigned long long startTime = 0;
    ASSERT_EQ(sscanf(record.c_str() + at + mine.size(), "%d %llu", &started, &startTime), 2) << record;
    EXPECT_EQ(startTime, start_time_of(getpid())) << record;
}

// A program that starts while the service is stopped does not run on with
// kernel objects of its own, which would hide the system's.
TEST(KernelRestart, AProgramStartedWhileTheServiceIsStoppedFailsAndSaysWhy)
{
    // A call first, so that this root's service serves.
    port_id port = create_port(1, "served");
    ASSERT_GT(port, 0);
    pid_t service = -1;
    ASSERT_TRUE(verdan_test::wait_until([&] { return (service = service_pid()) > 0; }, 30000000));
    std::ifstream in("/proc/" + std::to_string(service) + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(cmdline.find(verdan_test::root_path()), std::string::npos) << cmdline;
    ASSERT_EQ(kill(service, SIGSTOP), 0);
    std::string output;
    int exitCode = -1;
    {
        // Runs as a plain process: starting a team would need the service.
        std::string cmd = ground_test::peer_path() + " self-check 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        size_t n;
        while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0)
            output.append(buf, n);
        int status = p != nullptr ? pclose(p) : -1;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ASSERT_EQ(kill(service, SIGCONT), 0);
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find("libground: the kernel service of \"" + verdan_test::root_path() + "\" does not answer"),
        std::string::npos) << output;
    EXPECT_EQ(output.find("private to this process"), std::string::npos) << output;
    delete_port(port);
}
