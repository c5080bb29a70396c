// Whom a team trusts and how long it waits: the kernel service's socket and
// folder, teams that are processes, time-outs that hold while another team
// is stopped, and the wake-ups of a full port's writers.

#include "KernelTestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using ground_test::start_peer;

namespace {

std::string str(int32 v)
{
    return std::to_string(v);
}

struct PeerRun {
    int exitCode = -1;
    std::string output;   // standard output and error
};

// Runs the peer program in another system root, outside this one's kernel.
PeerRun run_peer_in_root(const std::string& root, const std::string& args)
{
    std::string cmd = "VERDAN_ROOT='" + root + "' VERDAN_KERNEL_SERVICE=" VERDAN_BINARY_DIR "/bin/verdan_kernel "
        + ground_test::peer_path() + " " + args + " 2>&1";
    PeerRun run;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        run.output.append(buf, n);
    int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct TempRoot {
    std::string path;
    explicit TempRoot(const std::string& suffix = "")
    {
        char tmpl[] = "/tmp/verdan-trust-XXXXXX";
        path = mkdtemp(tmpl);
        if (!suffix.empty()) {
            path += suffix;
            std::filesystem::create_directories(path);
        }
    }
    ~TempRoot()
    {
        // A service started for this root leaves on its own when idle.
        std::error_code ec;
        std::filesystem::remove_all(path.substr(0, strlen("/tmp/verdan-trust-XXXXXX")), ec);
    }
};

bool is_root_user()
{
    return geteuid() == 0;
}

}   // namespace

TEST(KernelTrust, ANewRootAndItsKernelFolderAreOpenToTheOwnerOnly)
{
    TempRoot parent;
    const std::string root = parent.path + "/fresh";
    PeerRun run = run_peer_in_root(root, "self-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("private to this process"), std::string::npos) << run.output;
    struct stat st;
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((root + "/.kernel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KernelTrust, ARootOfAnotherUserIsRefusedBeforeAnythingIsMadeInIt)
{
    if (!is_root_user())
        GTEST_SKIP() << "needs to hand a folder to another user";
    TempRoot parent;
    const std::string root = parent.path + "/theirs";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    int status = -1;
    std::string output = verdan_test::run_command(
        "env -u VERDAN_ROOT " VERDAN_BINARY_DIR "/bin/verdan --root '" + root + "' --headless true 2>&1", &status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("libground: not using the system root \"" + root + "\": it belongs to another user"),
        std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_empty(root)) << "folders were made in another user's root";
}

TEST(KernelTrust, AnOpenRootOfOursIsMadePrivate)
{
    TempRoot parent;
    const std::string root = parent.path + "/open";
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    PeerRun run = run_peer_in_root(root, "self-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct stat st;
    ASSERT_EQ(stat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KernelTrust, ALooseKernelFolderOfOursIsClosedBeforeUse)
{
    TempRoot root;
    ASSERT_EQ(mkdir((root.path + "/.kernel").c_str(), 0777), 0);
    ASSERT_EQ(chmod((root.path + "/.kernel").c_str(), 0777), 0);
    PeerRun run = run_peer_in_root(root.path, "self-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    struct stat st;
    ASSERT_EQ(stat((root.path + "/.kernel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(KernelTrust, AKernelFolderOfAnotherUserIsNotUsed)
{
    if (!is_root_user())
        GTEST_SKIP() << "needs to hand a folder to another user";
    TempRoot root;
    const std::string dir = root.path + "/.kernel";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    PeerRun run = run_peer_in_root(root.path, "self-check");
    // The program still runs, with objects of its own, and says why.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("belongs to another user"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("private to this process"), std::string::npos) << run.output;
    struct stat st;
    EXPECT_NE(stat((dir + "/socket").c_str(), &st), 0) << "no service may listen in that folder";
}

TEST(KernelTrust, ASocketOfAnotherUserIsRefusedAndReplaced)
{
    if (!is_root_user())
        GTEST_SKIP() << "needs a process of another user";
    TempRoot root;
    ASSERT_EQ(chmod(root.path.c_str(), 0755), 0);   // the other user may look in
    const std::string dir = root.path + "/.kernel";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // An impostor of another user listens first and tells what it received.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t impostor = fork();
    ASSERT_GE(impostor, 0);
    if (impostor == 0) {
        close(report[0]);
        close(ready[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        int s = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        snprintf(addr.sun_path, sizeof addr.sun_path, "%s/socket", dir.c_str());
        if (bind(s, (sockaddr*)&addr, sizeof addr) != 0 || listen(s, 8) != 0)
            _exit(2);
        if (write(ready[1], "r", 1) != 1)
            _exit(3);
        for (;;) {
            int c = accept(s, nullptr, nullptr);
            if (c < 0)
                continue;
            char buf[256];
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n > 0 && write(report[1], "got a request\n", 14) < 0)
                _exit(4);
            close(c);
        }
    }
    close(report[1]);
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);

    PeerRun run = run_peer_in_root(root.path, "self-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("belongs to user 65534"), std::string::npos) << run.output;
    // Our own service took the socket's place: the program used it.
    EXPECT_EQ(run.output.find("private to this process"), std::string::npos) << run.output;
    kill(impostor, SIGKILL);
    waitpid(impostor, nullptr, 0);
    fcntl(report[0], F_SETFL, O_NONBLOCK);
    char buf[64];
    EXPECT_LE(read(report[0], buf, sizeof buf), 0) << "the impostor received a request";
    close(report[0]);
}

TEST(KernelTrust, ALongRootPathUsesANamedSocketInItsFolder)
{
    TempRoot root("/" + std::string(60, 'l') + "/" + std::string(60, 'm'));
    ASSERT_GE(root.path.size() + strlen("/.kernel/socket"), sizeof(sockaddr_un::sun_path));
    PeerRun run = run_peer_in_root(root.path, "self-check");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("private to this process"), std::string::npos) << run.output;
    struct stat st;
    EXPECT_EQ(lstat((root.path + "/.kernel/socket").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // No abstract name, which any user could take first.
    std::ifstream unixSockets("/proc/net/unix");
    std::string line;
    while (std::getline(unixSockets, line))
        EXPECT_EQ(line.find("@verdan-kernel"), std::string::npos) << line;
}

TEST(KernelTrust, ASecondConnectionOfATeamClosingLeavesItsObjects)
{
    port_id port = create_port(2, "kept across connections");
    sem_id sem = create_sem(1, "kept across connections");
    ASSERT_GT(port, 0);
    // Another connection from this process names the same team.
    int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::string path = verdan_test::root_path() + "/.kernel/socket";
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(connect(s, (sockaddr*)&addr, sizeof addr), 0);
    struct {
        uint32 op;
        int32 a, b, c;
        int64 d;
        uint32 textLength;
    } hello {};
    hello.op = 1;
    ASSERT_EQ(send(s, &hello, sizeof hello, 0), (ssize_t)sizeof hello);
    struct {
        status_t status;
        int32 a, b;
        uint32 textLength;
    } reply {};
    char control[64];
    iovec iov = {&reply, sizeof reply};
    msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ASSERT_EQ(recvmsg(s, &msg, MSG_CMSG_CLOEXEC), (ssize_t)sizeof reply);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        close(*(int*)CMSG_DATA(c));
    EXPECT_EQ(reply.status, Y_OK);
    EXPECT_EQ(reply.a, current_team());
    close(s);
    // The service has seen the close once it has served a team start after it.
    thread_id team = start_peer({"self-check"});
    ASSERT_GT(team, 0);
    EXPECT_EQ(verdan_test::wait_team(team, 30000000), Y_OK);
    port_info info;
    EXPECT_EQ(get_port_info(port, &info), Y_OK);
    int32 count;
    EXPECT_EQ(get_sem_count(sem, &count), Y_OK);
    delete_port(port);
    delete_sem(sem);
}

TEST(KernelTrust, ACountTakenByATeamThatDiesStaysTaken)
{
    sem_id sem = create_sem(3, "counted");
    port_id report = create_port(1, "took");
    thread_id team = start_peer({"sem-take", str(sem), "2", str(report)});
    ASSERT_GT(team, 0);
    int32 code;
    ASSERT_GE(read_port_etc(report, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 30000000), 0);
    EXPECT_EQ(kill_team(team), Y_OK);
    EXPECT_EQ(verdan_test::wait_team(team, 30000000), Y_OK);
    int32 count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), Y_OK);
    EXPECT_EQ(count, 1);
    delete_sem(sem);
    delete_port(report);
}

// Another team that is stopped while it holds a port's or a semaphore's
// lock must not hold a caller with a time-out past its deadline.
TEST(KernelTrust, TimeOutsHoldWhileAnotherTeamIsStopped)
{
    port_id port = create_port(4, "hammered");
    sem_id sem = create_sem(1, "hammered");
    thread_id team = start_peer({"hammer", str(port), str(sem)});
    ASSERT_GT(team, 0);
    constexpr bigtime_t kTimeout = 20000;
    int late = 0;
    for (int round = 0; round < 120 && late == 0; round++) {
        snooze(200 + (round % 7) * 150);
        ASSERT_EQ(send_signal(team, Y_SIGSTOP), Y_OK);
        // The call runs on a thread of its own so that a hang is seen (and
        // ended by continuing the team) instead of stalling the test.
        std::atomic<bool> done {false};
        std::thread caller([&] {
            int32 c;
            char byte;
            if (round % 2 == 0)
                acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, kTimeout) == Y_OK && release_sem(sem) == Y_OK;
            else
                read_port_etc(port, &c, &byte, 1, Y_RELATIVE_TIMEOUT, kTimeout);
            done = true;
        });
        // Generous: a loaded machine may be slow, a held lock is for ever.
        const bool returned = verdan_test::wait_until([&] { return done.load(); }, 5000000);
        if (!returned)
            late++;
        ASSERT_EQ(send_signal(team, Y_SIGCONT), Y_OK);
        caller.join();
        EXPECT_TRUE(returned) << "round " << round << ": a timed call waited for the stopped team";
    }
    verdan_test::stop_team(team);
    delete_port(port);
    delete_sem(sem);
}

TEST(KernelTrust, ATeamStoppedWhileItAllocatesBlocksNoOtherCall)
{
    sem_id sem = create_sem(0, "never released");
    port_id ready = create_port(1, "churn ready");
    ASSERT_GT(sem, 0);
    ASSERT_GT(ready, 0);
    // With the table nearly full an allocation walks most of it.
    thread_id team = start_peer({"alloc-churn", "65000", str(ready)});
    ASSERT_GT(team, 0);
    int32 code;
    ASSERT_EQ(read_port_etc(ready, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 60000000), 0);
    for (int round = 0; round < 12; round++) {
        snooze(1000 + (round % 5) * 700);
        ASSERT_EQ(send_signal(team, Y_SIGSTOP), Y_OK);
        struct Call {
            const char* what;
            std::function<bool()> run;
        } calls[] = {
            {"a timed acquire on a new thread", [&] {
                 status_t result = Y_ERROR;
                 std::thread waiter([&] { result = acquire_sem_etc(sem, 1, Y_RELATIVE_TIMEOUT, 200000); });
                 waiter.join();
                 return result == Y_TIMED_OUT;
             }},
            {"create_port", [] {
                 port_id port = create_port(1, "while stopped");
                 return port > 0 && delete_port(port) == Y_OK;
             }},
            {"the start of a team", [] {
                 thread_id other = start_peer({"exit", "5"});
                 status_t exitValue = -1;
                 return other > 0 && verdan_test::wait_team(other, 30000000, &exitValue) == Y_OK && exitValue == 5;
             }},
        };
        for (Call& call : calls) {
            // On a thread of its own, so that a hang is seen (and ended by
            // continuing the team) instead of stalling the test.
            std::atomic<bool> done {false}, ok {false};
            std::thread caller([&] {
                ok = call.run();
                done = true;
            });
            const bool returned = verdan_test::wait_until([&] { return done.load(); }, 10000000);
            if (!returned)
                send_signal(team, Y_SIGCONT);
            caller.join();
            EXPECT_TRUE(returned) << "round " << round << ": " << call.what << " waited for the stopped team";
            EXPECT_TRUE(ok.load()) << "round " << round << ": " << call.what;
            if (!returned)
                break;
        }
        ASSERT_EQ(send_signal(team, Y_SIGCONT), Y_OK);
    }
    verdan_test::stop_team(team);
    delete_sem(sem);
    delete_port(ready);
}

// Voluntary context switches of the calling thread.
long context_switches()
{
    std::ifstream in("/proc/thread-self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return atol(line.c_str() + strlen("voluntary_ctxt_switches:"));
    return 0;
}

TEST(KernelTrust, AFreedSlotWakesOneWriterNotAll)
{
    port_id port = create_port(1, "crowded");
    ASSERT_EQ(write_port(port, 0, nullptr, 0), Y_OK);   // full
    constexpr int kWriters = 24, kEach = 4;
    std::vector<std::thread> writers;
    std::vector<std::atomic<pid_t>> tids(kWriters);
    std::atomic<int> written {0};
    std::atomic<long> switches {0};
    for (int i = 0; i < kWriters; i++) {
        writers.emplace_back([&, i] {
            // Registered with the kernel before counting.
            find_thread(nullptr);
            const long start = context_switches();
            tids[i] = (pid_t)syscall(SYS_gettid);
            for (int n = 0; n < kEach; n++)
                if (write_port_etc(port, 1, nullptr, 0, Y_RELATIVE_TIMEOUT, 60000000) == Y_OK)
                    written++;
            switches += context_switches() - start;
        });
    }
    // Every writer is asleep on the full port.
    ASSERT_TRUE(verdan_test::wait_until([&] {
        for (auto& t : tids)
            if (t.load() == 0)
                return false;
        int sleeping = 0;
        for (auto& t : tids) {
            std::ifstream in("/proc/self/task/" + std::to_string(t.load()) + "/stat");
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            size_t close = stat.rfind(')');
            sleeping += close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'S';
        }
        return sleeping == kWriters;
    }, 30000000));
    const int reads = kWriters * kEach;
    for (int n = 0; n < reads; n++) {
        int32 code;
        ASSERT_GE(read_port_etc(port, &code, nullptr, 0, Y_RELATIVE_TIMEOUT, 30000000), 0);
    }
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(written.load(), reads);
    // Waking every writer for each slot costs about half of kWriters
    // switches per read on average; one writer per slot one or two.
    EXPECT_LT(switches.load(), (long)reads * 5) << "switches per freed slot: " << double(switches.load()) / reads;
    RecordProperty("switches_per_slot", std::to_string(double(switches.load()) / reads));
    delete_port(port);
}

namespace {

// A live process, not a zombie waiting to be reaped.
bool process_runs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

}   // namespace

TEST(KernelTrust, RemovingARootEndsItsServiceAndTheTeamsItStarted)
{
    TempRoot root;
    std::string pidFile = verdan_test::root_path() + "/waiter.pid";
    // Output to a file: the waiter would hold a pipe open for ever.
    std::string out = verdan_test::root_path() + "/waiter.out";
    std::string cmd = "VERDAN_ROOT='" + root.path + "' VERDAN_KERNEL_SERVICE=" VERDAN_BINARY_DIR "/bin/verdan_kernel "
        + ground_test::peer_path() + " start-waiter " + pidFile + " >" + out + " 2>&1";
    int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << verdan_test::read_file(out);
    pid_t waiter = 0;
    ASSERT_TRUE(verdan_test::wait_until([&] {
        std::ifstream in(pidFile);
        return bool(in >> waiter) && waiter > 0;
    }, 30000000));
    // The waiter outlives its starter: the root's service keeps it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(process_runs(waiter));
    std::string socket = root.path + "/.kernel/socket";
    ASSERT_TRUE(std::filesystem::exists(socket));
    std::error_code ec;
    std::filesystem::remove_all(root.path, ec);
    EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(waiter); }, 30000000))
        << "the team of a removed root keeps running";
    if (process_runs(waiter))
        kill(waiter, SIGKILL);
}

// What a team of a removed root left running ends with the root's service.
TEST(KernelTrust, RemovingARootEndsWhatItsTeamsLeftRunning)
{
    TempRoot root;
    std::string pidFile = verdan_test::root_path() + "/leftover.pid";
    std::string out = verdan_test::root_path() + "/leaver.out";
    std::string cmd = "VERDAN_ROOT='" + root.path + "' VERDAN_KERNEL_SERVICE=" VERDAN_BINARY_DIR "/bin/verdan_kernel "
        + ground_test::peer_path() + " start-leaver " + pidFile + " >" + out + " 2>&1";
    int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << verdan_test::read_file(out);
    pid_t leftover = 0;
    ASSERT_TRUE(verdan_test::wait_until([&] {
        std::ifstream in(pidFile);
        return bool(in >> leftover) && leftover > 0;
    }, 30000000));
    ASSERT_TRUE(process_runs(leftover));
    std::error_code ec;
    std::filesystem::remove_all(root.path, ec);
    EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(leftover); }, 30000000))
        << "what a team of a removed root left keeps running";
    if (process_runs(leftover))
        kill(leftover, SIGKILL);
}

namespace {

// The process id of the kernel service started for the root, or 0.
pid_t kernel_service_of(const std::string& root)
{
    const std::string wanted = std::string("verdan_kernel") + '\0' + root + '\0';
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string cmdline = verdan_test::read_file("/proc/" + name + "/cmdline");
        size_t slash = cmdline.rfind('/', cmdline.find('\0'));
        if (cmdline.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, wanted) == 0)
            return pid_t(std::stol(name));
    }
    return 0;
}

// A peer team of `root` started from outside its service (as from a shell),
// once it is connected: the file it writes follows the making of its port.
void start_connected_peer(const std::string& root, const std::string& name, pid_t* client)
{
    const std::string pidFile = verdan_test::root_path() + "/" + name + ".pid";
    *client = fork();
    ASSERT_GE(*client, 0);
    if (*client == 0) {
        setenv("VERDAN_ROOT", root.c_str(), 1);
        setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execl(ground_test::peer_path().c_str(), ground_test::peer_path().c_str(), "wait-forever", pidFile.c_str(),
            (char*)nullptr);
        _exit(127);
    }
    ASSERT_TRUE(verdan_test::wait_until([&] {
        std::ifstream in(pidFile);
        pid_t written = 0;
        return bool(in >> written) && written == *client;
    }, 30000000));
}

// Removes `root` under its running service, once the service has seen it
// gone; `log` names the service's log, still open after its file went with
// the root.
void remove_root_under_its_service(const std::string& root, pid_t* service, std::string* log)
{
    *service = kernel_service_of(root);
    ASSERT_GT(*service, 0);
    *log = "/proc/" + std::to_string(*service) + "/fd/2";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    ASSERT_TRUE(verdan_test::wait_until([&] {
        return verdan_test::read_file(*log).find("is gone") != std::string::npos || !process_runs(*service);
    }, 30000000));
}

}   // namespace

// A removed root's service stays only for the teams still connected to it
// (they are not its to end), and nothing makes the root again.
TEST(KernelTrust, ARemovedRootKeepsItsServiceOnlyWhileATeamIsConnected)
{
    {
        SCOPED_TRACE("nothing running in the root");
        TempRoot root;
        PeerRun run = run_peer_in_root(root.path, "self-check");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        pid_t service = kernel_service_of(root.path);
        std::error_code ec;
        std::filesystem::remove_all(root.path, ec);
        if (service > 0) {
            EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(service); }, 30000000));
        }
        EXPECT_FALSE(std::filesystem::exists(root.path));
    }
    SCOPED_TRACE("a team connected from outside the root's service");
    TempRoot root;
    pid_t client = -1;
    ASSERT_NO_FATAL_FAILURE(start_connected_peer(root.path, "connected", &client));
    pid_t service = 0;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(remove_root_under_its_service(root.path, &service, &log));
    // It has seen the root gone; one that leaves does so at once.
    const std::string said = verdan_test::read_file(log);
    EXPECT_FALSE(verdan_test::wait_until([&] { return !process_runs(service); }, 2000000))
        << "the service left a team still connected to it: " << said;
    EXPECT_NE(said.find("until they leave"), std::string::npos) << said;
    EXPECT_TRUE(process_runs(client));
    EXPECT_FALSE(std::filesystem::exists(root.path));
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    EXPECT_TRUE(verdan_test::wait_until([&] { return !process_runs(service); }, 30000000))
        << "the service of a removed root runs on with no team left";
    EXPECT_FALSE(std::filesystem::exists(root.path)) << "the removed root was made again";
    if (process_runs(service))
        kill(service, SIGKILL);
}

// A service started for a root that has just been removed (its team found
// the root, then it went) does not make the root again.
TEST(KernelTrust, AServiceIsNotStartedForAMissingRoot)
{
    TempRoot parent;
    const std::string root = parent.path + "/removed";
    int status = -1;
    std::string output = verdan_test::run_command(VERDAN_BINARY_DIR "/bin/verdan_kernel '" + root + "'", &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_EQ(output, "verdan_kernel: no system root at " + root + "\n");
    EXPECT_FALSE(std::filesystem::exists(root));
}

// A team whose root was removed starts no service when its own ends, even
// when something makes a folder of the root's name again (a write of a
// stray setting would): that folder is not its root.
TEST(KernelTrust, ATeamOfARemovedRootStartsNoServiceForAFolderMadeInItsPlace)
{
    TempRoot root;
    pid_t client = -1;
    ASSERT_NO_FATAL_FAILURE(start_connected_peer(root.path, "orphan", &client));
    pid_t service = 0;
    std::string log;
    ASSERT_NO_FATAL_FAILURE(remove_root_under_its_service(root.path, &service, &log));
    ASSERT_EQ(mkdir(root.path.c_str(), 0700), 0);
    kill(service, SIGKILL);
    ASSERT_TRUE(verdan_test::wait_until([&] { return !process_runs(service); }, 30000000));
    // The team would reconnect at once and then every second at the most.
    EXPECT_FALSE(verdan_test::wait_until([&] { return std::filesystem::exists(root.path + "/.kernel"); }, 3000000))
        << "a service was started for the folder made in the root's place";
    EXPECT_EQ(kernel_service_of(root.path), 0);
    EXPECT_TRUE(process_runs(client));
    kill(client, SIGKILL);
    waitpid(client, nullptr, 0);
    if (pid_t again = kernel_service_of(root.path); again > 0)
        kill(again, SIGKILL);
}
