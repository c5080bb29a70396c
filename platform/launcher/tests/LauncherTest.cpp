#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string output;
};

// A shell command's standard output, read to its end, and its exit status.
Result ReadCommand(const std::string& command)
{
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

Result RunLauncher(const std::string& arguments, const fs::path& root)
{
    return ReadCommand(std::string(VERDAN_BINARY_DIR) + "/bin/verdan --root " + root.string() + " " + arguments
        + " 2>&1");
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/verdan-launcher-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
    }
    void TearDown() override { fs::remove_all(fRoot); }
    fs::path fRoot;
};

TEST_F(LauncherTest, CreatesTheRootAndRunsAProgramWithItsExitStatus)
{
    Result result = RunLauncher("/bin/sh -c 'echo hello; exit 3'", fRoot);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.output.find("hello"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_directory(fRoot / "boot/home/config/settings"));
    EXPECT_TRUE(fs::is_directory(fRoot / "boot/home/Desktop"));
}

TEST_F(LauncherTest, ProgramInheritsTheRoot)
{
    Result result = RunLauncher("/bin/sh -c 'echo $VERDAN_ROOT'", fRoot);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(fRoot.string()), std::string::npos) << result.output;
}

TEST_F(LauncherTest, ReportsAMissingProgram)
{
    Result result = RunLauncher("no-such-program-here", fRoot);
    EXPECT_EQ(result.status, 127);
    EXPECT_NE(result.output.find("no-such-program-here: program not found"), std::string::npos)
        << result.output;
}

TEST_F(LauncherTest, StartsTheNetServerAndInstallsItsStartupScript)
{
    // A UDP sockcat with no input ends after its quiet time when its socket
    // opened, which needs the net server.
    Result result = RunLauncher("--headless /bin/sh -c '" + std::string(VERDAN_BINARY_DIR) +
                                    "/bin/sockcat -u 127.0.0.1 9 < /dev/null'",
        fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "boot/verdan/system/boot/Rizazudur"))
        << "no start-up script";
    EXPECT_TRUE(fs::exists(fRoot / "boot/verdan/system/add-ons/Wirehold/ether2000")) << "no network add-ons";
}

TEST_F(LauncherTest, RefusesAnUnknownOption)
{
    Result result = RunLauncher("--bogus", fRoot);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("unknown option --bogus"), std::string::npos) << result.output;
}

// An option without its value, or no program at all, is refused with the
// usage, before any root is made.
TEST_F(LauncherTest, RefusesAnIncompleteCommandLineWithoutMakingTheRoot)
{
    struct Case {
        const char* arguments;
        const char* said;
    };
    const Case cases[] = {
        {"--root", "verdan: --root needs a value"},
        {"--headless --screen", "verdan: --screen needs a value"},
        {"--netns", "verdan: --netns needs a value"},
        {"", "usage: verdan"},
        {"--headless --", "usage: verdan"},
    };
    fs::path root = fRoot / "new-root";
    for (const Case& c : cases) {
        Result result = ReadCommand(
            "VERDAN_ROOT=" + root.string() + " " + VERDAN_BINARY_DIR + "/bin/verdan " + c.arguments + " 2>&1");
        EXPECT_EQ(result.status, 2) << c.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(c.said), std::string::npos) << c.arguments << ": " << result.output;
        EXPECT_FALSE(fs::exists(root)) << c.arguments;
    }
}

// The help names the programs a user runs by name, in order: the installed
// applications, preference programs and tools, not the machine's servers
// nor the test programs built beside the launcher.
TEST_F(LauncherTest, HelpListsTheInstalledPrograms)
{
    Result result = RunLauncher("--help", fRoot);
    EXPECT_EQ(result.status, 0);
    std::string line = result.output.substr(result.output.find("programs:"));
    line = line.substr(0, line.find('\n')) + " ";
    for (const char* name : {"Tavik", "Quillpad", "Network", "rosterctl", "calah-pair"})
        EXPECT_NE(line.find(std::string(" ") + name + " "), std::string::npos) << name << " in " << line;
    for (const char* name : {"display_drag_app", "registrar", "Navora", "PellamTransceiver"})
        EXPECT_EQ(line.find(std::string(" ") + name + " "), std::string::npos) << name << " in " << line;
    EXPECT_LT(line.find(" Quillpad "), line.find(" Tavik "));
}

}   // namespace

namespace {

TEST_F(LauncherTest, RunsTheProgramBesideAHeadlessDisplayServerAndStopsIt)
{
    Result during = RunLauncher("--headless displayctl list", fRoot);
    EXPECT_EQ(during.status, 0) << during.output;

    // Outside the launcher no display server serves the root any more.
    std::string command = "VERDAN_ROOT=" + fRoot.string() + " " + VERDAN_BINARY_DIR + "/bin/displayctl list 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    std::string output;
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    int raw = pclose(pipe);
    EXPECT_NE(WEXITSTATUS(raw), 0);
    EXPECT_NE(output.find("no display server is running"), std::string::npos) << output;
}

}   // namespace

TEST_F(LauncherTest, BootsTheMachineFromItsDescription)
{
    // First boot writes the default description and publishes its devices.
    Result result = RunLauncher("hwctl info /dev/ports/serial1", fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("io=0x3F8"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "dev/ports/serial2"));
    std::string description;
    {
        std::ifstream in((fRoot / "boot/verdan/etc/machine").string());
        description.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(description.find("port serial2"), std::string::npos) << description;
    // A changed description is what the next boot finds.
    {
        std::ofstream out((fRoot / "boot/verdan/etc/machine").string(), std::ios::app);
        out << "port serial3 io=0x3E8 irq=5\n";
    }
    result = RunLauncher("hwctl info /dev/ports/serial3", fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "dev/ports/serial3"));
}

namespace {

// Processes of this system root: any whose environment or command line
// names it (the program, the servers, the kernel service).
std::string ReadProcFile(const std::string& path)
{
    // Read with plain calls: a process that ends meanwhile gives an error, not an exception.
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fd);
    return text;
}

std::vector<pid_t> ProcessesOfRoot(const fs::path& root)
{
    std::vector<pid_t> found;
    const std::string env = "VERDAN_ROOT=" + root.string();
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        pid_t pid = atoi(it->path().filename().c_str());
        if (pid <= 0 || pid == getpid())
            continue;
        for (const char* file : {"environ", "cmdline"}) {
            std::string text = ReadProcFile(it->path().string() + "/" + file);
            std::string wanted = std::string(file) == "environ" ? env : root.string();
            size_t at = text.find(wanted);
            if (at != std::string::npos && (at + wanted.size() == text.size() || text[at + wanted.size()] == '\0')) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

bool WaitFor(const std::function<bool()>& condition, int seconds)
{
    for (int i = 0; i < seconds * 50; i++) {
        if (condition())
            return true;
        usleep(20000);
    }
    return condition();
}

struct SignalCase {
    const char* name;
    int signal;
    const char* program;   // shell text
    const char* expect;    // in the output
    int exitStatus;        // the launcher's: the program's own, or 128 + the signal when the stop ended it
};

class LauncherSignalTest : public LauncherTest, public ::testing::WithParamInterface<SignalCase> {};

// The launcher, sent a stop signal, stops its program (gracefully, by force
// after a grace period) and the servers it started, and leaves nothing.
TEST_P(LauncherSignalTest, StopsTheProgramAndTheServersAndLeavesNothing)
{
    const SignalCase& c = GetParam();
    const fs::path log = fRoot.string() + ".log";
    pid_t launcher = fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        std::string verdan = std::string(VERDAN_BINARY_DIR) + "/bin/verdan";
        execl(verdan.c_str(), verdan.c_str(), "--root", fRoot.c_str(), "--headless", "/bin/sh", "-c", c.program,
            (char*)nullptr);
        _exit(127);
    }
    auto output = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(WaitFor([&] { return output().find("ready") != std::string::npos; }, 60)) << output();
    EXPECT_GE(ProcessesOfRoot(fRoot).size(), 3u) << "the program and the servers run";
    kill(launcher, c.signal);
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(launcher, &status, WNOHANG) == launcher; }, 60)) << output();
    EXPECT_NE(output().find(c.expect), std::string::npos) << output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus) << "status " << status;
    // Every process of the root ends (the kernel service a moment after its
    // last team), and its socket goes with it.
    EXPECT_TRUE(WaitFor([&] { return ProcessesOfRoot(fRoot).empty(); }, 30))
        << ProcessesOfRoot(fRoot).size() << " processes left";
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(fRoot / ".kernel/socket"); }, 30));
    fs::remove(log);
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherSignalTest,
    ::testing::Values(
        SignalCase{"Term", SIGTERM, "trap 'echo asked to stop; exit 7' TERM; echo ready; while :; do sleep 0.1; done",
            "asked to stop", 7},
        // A program the request itself ends.
        SignalCase{"TermEndsIt", SIGTERM, "echo ready; while :; do sleep 0.1; done", "stopping", 128 + SIGTERM},
        // Children of the program go with it, in its session or in one of their own.
        SignalCase{"Interrupt", SIGINT,
            "sleep 300 & setsid sleep 300 & trap 'echo asked to stop; exit 7' TERM; echo ready; "
            "while :; do sleep 0.1; done",
            "asked to stop", 7},
        // A program that ignores the request is ended after the grace period.
        SignalCase{"Hangup", SIGHUP, "trap '' TERM; echo ready; while :; do sleep 0.1; done", "stopping",
            128 + SIGHUP}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}   // namespace

namespace {

// Runs the launcher on the root with its standard output into a pipe read
// to the end: what a shell pipeline gets.
Result RunPiped(const std::string& arguments, const fs::path& root)
{
    return ReadCommand(std::string(VERDAN_BINARY_DIR) + "/bin/verdan --root " + root.string() + " --headless "
        + arguments);
}

// A loopback listener that sends `data` to its first peer and closes.
class OneShotServer {
public:
    explicit OneShotServer(std::string data) : fData(std::move(data))
    {
        fSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fSocket < 0 || bind(fSocket, (sockaddr*)&address, sizeof address) != 0 || listen(fSocket, 1) != 0 ||
            getsockname(fSocket, (sockaddr*)&address, &length) != 0)
            return;
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] {
            int peer = accept(fSocket, nullptr, nullptr);
            if (peer < 0)
                return;
            size_t done = 0;
            while (done < fData.size()) {
                ssize_t n = send(peer, fData.data() + done, fData.size() - done, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            close(peer);
        });
    }
    ~OneShotServer()
    {
        shutdown(fSocket, SHUT_RDWR);
        if (fThread.joinable())
            fThread.join();
        close(fSocket);
    }
    int Port() const { return fPort; }

private:
    std::string fData;
    int fSocket = -1;
    int fPort = 0;
    std::thread fThread;
};

}   // namespace

// Servers keep what they print in their logs in the root: a fetched file
// comes out of the program byte for byte.
TEST_F(LauncherTest, TheProgramsOutputIsItsOwnThroughAPipe)
{
    std::string data(3 * 1024 * 1024, '\0');
    uint32_t state = 12345;
    for (char& c : data) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    OneShotServer server(data);
    ASSERT_GT(server.Port(), 0);
    Result result = RunPiped("sockcat 127.0.0.1 " + std::to_string(server.Port()) + " < /dev/null", fRoot);
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.output.size(), data.size());
    EXPECT_TRUE(result.output == data) << "the output differs from the file";
    // The servers have their logs in the root; a normal stop logs no error.
    for (const char* server : {"Soundhub", "registrar", "Paneward", "net_server"}) {
        SCOPED_TRACE(server);
        const fs::path path = fRoot / "boot/var/log" / (std::string(server) + ".log");
        EXPECT_TRUE(fs::exists(path));
        std::ifstream in(path.string());
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(log, "");
    }
}

// Applications the roster launched and the program's host children end
// with the machine: the pipeline reading the launcher's output ends with it,
// and nothing of the root runs afterwards.
TEST_F(LauncherTest, NothingOfTheRootRunsAfterTheProgram)
{
    const std::string app = std::string(VERDAN_BINARY_DIR) + "/tests/roster_app_multiple";
    // The launched application is listed once it has registered by itself.
    Result result = RunPiped("sh -c 'rosterctl launch " + app +
                                 " || exit 1; sleep 300 & (sleep 300 &); setsid sleep 300 & i=0; "
                                 "until rosterctl list | grep -q roster_app_multiple || [ $i -ge 600 ]; do "
                                 "i=$((i + 1)); sleep 0.1; done; rosterctl list; echo started'",
        fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("started"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("roster_app_multiple"), std::string::npos) << result.output;
    EXPECT_TRUE(WaitFor([&] { return ProcessesOfRoot(fRoot).empty(); }, 30))
        << ProcessesOfRoot(fRoot).size() << " processes left";
}

// A second launcher on a running machine runs its program and leaves the
// machine as it was; the first one stops it.
TEST_F(LauncherTest, ASecondLauncherJoinsTheMachineAndLeavesIt)
{
    const fs::path log = fRoot.string() + ".log";
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        std::string verdan = std::string(VERDAN_BINARY_DIR) + "/bin/verdan";
        execl(verdan.c_str(), verdan.c_str(), "--root", fRoot.c_str(), "--headless", "/bin/sh", "-c",
            "echo ready; while :; do sleep 0.1; done", (char*)nullptr);
        _exit(127);
    }
    auto output = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(WaitFor([&] { return output().find("ready") != std::string::npos; }, 60)) << output();
    const size_t before = ProcessesOfRoot(fRoot).size();

    Result joined = RunPiped("displayctl list", fRoot);
    EXPECT_EQ(joined.status, 0) << joined.output;
    joined = RunPiped("sh -c 'exit 5'", fRoot);
    EXPECT_EQ(joined.status, 5) << joined.output;
    // The machine runs on as it was: its servers and the first program.
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessesOfRoot(fRoot).size() == before; }, 30))
        << ProcessesOfRoot(fRoot).size() << " processes, " << before << " before";
    Result list = RunPiped("rosterctl list", fRoot);
    EXPECT_NE(list.output.find("application/x-vnd.Yeb-ROST"), std::string::npos) << list.output;

    kill(first, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(first, &status, WNOHANG) == first; }, 60)) << output();
    EXPECT_TRUE(WaitFor([&] { return ProcessesOfRoot(fRoot).empty(); }, 30))
        << ProcessesOfRoot(fRoot).size() << " processes left";
    fs::remove(log);
}

// A boot record left by a machine whose kernel has left names a team number
// that a fresh kernel gives again, here to a process of the test's own: the
// next launcher boots the machine instead of taking that process for it.
TEST_F(LauncherTest, ARecordNamingATeamOfALaterKernelIsNoRunningMachine)
{
    const fs::path kernelLog = fRoot / ".kernel/log";
    auto leavings = [&] {
        std::ifstream in(kernelLog);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find("no team left; leaving") != std::string::npos;
        return count;
    };
    Result booted = RunLauncher("--headless true", fRoot);
    ASSERT_EQ(booted.status, 0) << booted.output;
    ASSERT_TRUE(WaitFor([&] { return leavings() >= 1; }, 30)) << ReadProcFile(kernelLog.string());
    int recorded = -1;
    std::ifstream(fRoot / ".kernel/boot_team") >> recorded;
    ASSERT_GT(recorded, 0);

    // The first team of a fresh kernel, as the launcher was of the first.
    const fs::path teamFile = fRoot.string() + ".team";
    pid_t peer = fork();
    ASSERT_GE(peer, 0);
    if (peer == 0) {
        setenv("VERDAN_ROOT", fRoot.c_str(), 1);
        std::string program = std::string(VERDAN_BINARY_DIR) + "/tests/ground_kernel_peer";
        execl(program.c_str(), program.c_str(), "team-and-wait", teamFile.c_str(), (char*)nullptr);
        _exit(127);
    }
    int team = -1;
    ASSERT_TRUE(WaitFor([&] { return (std::ifstream(teamFile) >> team) && team > 0; }, 30));
    ASSERT_EQ(team, recorded) << "the peer does not have the recorded team's number";

    Result joined = RunLauncher("--headless rosterctl list", fRoot);
    EXPECT_EQ(joined.status, 0) << joined.output;
    EXPECT_NE(joined.output.find("application/x-vnd.Yeb-ROST"), std::string::npos) << joined.output;

    kill(peer, SIGKILL);
    waitpid(peer, nullptr, 0);
    fs::remove(teamFile);
    EXPECT_TRUE(WaitFor([&] { return ProcessesOfRoot(fRoot).empty(); }, 30))
        << ProcessesOfRoot(fRoot).size() << " processes left";
    EXPECT_TRUE(WaitFor([&] { return leavings() >= 2; }, 30)) << ReadProcFile(kernelLog.string());
}

namespace {

struct FailureCase {
    const char* name;
    bool inside;           // run by the launcher, else bare with VERDAN_ROOT set
    const char* command;   // program and arguments, from the build's bin folder
    int status;
    const char* message;   // in its output
};

class LauncherFailureTest : public LauncherTest, public ::testing::WithParamInterface<FailureCase> {};

// A program whose job fails says why and exits non-zero; one that needs the
// machine and is run without it says so.
TEST_P(LauncherFailureTest, SaysWhyAndExitsNonZero)
{
    const FailureCase& c = GetParam();
    Result result;
    if (c.inside) {
        result = RunLauncher("--headless " + std::string(c.command), fRoot);
    } else {
        std::string command = "VERDAN_ROOT=" + fRoot.string() + " " + VERDAN_BINARY_DIR + "/bin/" + c.command +
                              " < /dev/null 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            result.output.append(buffer, n);
        int raw = pclose(pipe);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, LauncherFailureTest,
    ::testing::Values(
        FailureCase{"BareRosterctl", false, "rosterctl list", 1, "the registrar is not running"},
        FailureCase{"BareSockcat", false, "sockcat 127.0.0.1 9", 1, "no net server runs"},
        FailureCase{"BareLbrender", false, "lbrender --links http://127.0.0.1:1/", 1, "no net server runs"},
        FailureCase{"BarePorterlyHost", false, "porterly-host -d /", 1, "porterly-host: no net server runs"},
        FailureCase{"BareDisplayctl", false, "displayctl list", 1, "no display server is running"},
        FailureCase{"BareGallery", false, "gallery", 1, "gallery: no display server is running"},
        FailureCase{"BareKaleidoscope", false, "Kaleidoscope", 1, "Kaleidoscope: no display server is running"},
        // Windowed programs whose windows have no display server to show on.
        FailureCase{"BareBoot", false, "Boot", 1, "Boot: no display server is running; run it in the system"},
        FailureCase{"BareQuillpad", false, "Quillpad", 1, "Quillpad: no display server is running"},
        FailureCase{"BareMinesweeper", false, "Minesweeper", 1, "Minesweeper: no display server is running"},
        FailureCase{"BareTerminal", false, "Terminal", 1, "Terminal: no display server is running"},
        FailureCase{"BareLumbra", false, "Lumbra", 1, "Lumbra: no display server is running"},
        FailureCase{"BareTavik", false, "../Tavik/Tavik", 1, "Tavik: no display server is running"},
        FailureCase{"BareGlyphsmith", false, "Glyphsmith", 1, "Glyphsmith: no display server is running"},
        FailureCase{"BareFonts", false, "Fonts", 1, "Fonts: no display server is running"},
        // Programs whose windows come only when asked for.
        FailureCase{"BareNavora", false, "Navora", 1, "Navora: no display server is running"},
        FailureCase{"BareTransceiver", false, "PellamTransceiver", 1,
            "PellamTransceiver: no display server is running"},
        // Programs that wait for the answer of an alert at their start.
        FailureCase{"BareSound", false, "Sound", 1, "Sound: no display server is running"},
        FailureCase{"BareBusview", false, "Busview", 1, "Busview: no display server is running"},
        FailureCase{"RefusedConnection", true, "lbrender --links http://127.0.0.1:1/", 1,
            "cannot load http://127.0.0.1:1/"},
        FailureCase{"MissingPage", true, "lbrender /boot/home/nothing.html", 1, "cannot open /boot/home/nothing.html"},
        FailureCase{"NoPreferredApplication", true, "rosterctl launch application/x-vnd.nobody", 1,
            "There is no preferred application"},
        FailureCase{"MissingFolder", true, "pkginstall --folder /boot/home/nothing any.pkg", 1,
            "/boot/home/nothing: not a folder"},
        FailureCase{"ScreenshotIntoNoFolder", true, "displayctl screenshot /boot/nofolder/x.png", 1,
            "screenshot: No such file or directory"},
        FailureCase{"MissingPattern", true, "lifestep /boot/home/nothing.rle", 1,
            "cannot read /boot/home/nothing.rle"},
        FailureCase{"NoSuchDevice", true, "hwctl info /dev/nothing", 1, "/dev/nothing: no such device"},
        FailureCase{"MissingProgram", true, "no-such-program", 127, "no-such-program: program not found"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

class ToolHelpTest : public LauncherTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The tool run outside the machine: its exit status, standard output
    // and standard error apart.
    Result Run(const std::string& arguments, std::string* errors)
    {
        fs::path err = fRoot / "stderr.txt";
        Result result = ReadCommand("VERDAN_ROOT=" + fRoot.string() + " " + VERDAN_BINARY_DIR + "/bin/" + GetParam()
            + " " + arguments + " < /dev/null 2> " + err.string());
        std::ifstream in(err);
        errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }
};

// A command-line tool asked for --help prints its usage on standard output
// and exits 0; an option it does not know goes to standard error with a
// failing status.
TEST_P(ToolHelpTest, HelpOnStandardOutputAndABadOptionOnStandardError)
{
    std::string errors;
    Result help = Run("--help", &errors);
    EXPECT_EQ(help.status, 0) << errors;
    EXPECT_NE(help.output.find("usage: "), std::string::npos) << help.output;
    EXPECT_EQ(errors, "");
    Result bad = Run("--no-such-option", &errors);
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.output, "");
    EXPECT_NE(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelpTest,
    ::testing::Values("attrtool", "bootdesktop", "calah-pair", "displayctl", "flightharness", "gallery", "hwctl",
        "installapp", "lbmovie", "lbrender", "lifestep", "pap-printer", "parallel-printer", "pellamctl",
        "pkginstall", "pkgmaker", "porterly-host", "printctl", "rosterctl", "sockcat", "synthbank", "synthrender",
        "../Tavik/tavikproject", "translatectl"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = fs::path(info.param).filename().string();
        std::string clean;
        for (char c : name)
            clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return clean;
    });

}   // namespace

// Paths of the system's own are taken where a program takes a path.
TEST_F(LauncherTest, PkginstallTakesTheSystemsOwnFolder)
{
    fs::create_directories(fRoot / "boot/home/Inst");
    fs::create_directories(fRoot / "boot/home/source");
    std::ofstream(fRoot / "boot/home/source/hello.txt") << "hello\n";
    Result result = RunLauncher("--headless sh -c 'pkgmaker /boot/home/source /boot/home/P.pkg && "
                                "pkginstall --no-log --folder /boot/home/Inst /boot/home/P.pkg'",
        fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("not a folder"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "boot/home/Inst/source/hello.txt")) << result.output;

    // The program itself, named by its path in the system.
    {
        std::ofstream script(fRoot / "boot/home/hello.sh");
        script << "#!/bin/sh\necho hello from the system; exit 4\n";
    }
    fs::permissions(fRoot / "boot/home/hello.sh", fs::perms::owner_all);
    result = RunLauncher("--headless /boot/home/hello.sh", fRoot);
    EXPECT_EQ(result.status, 4) << result.output;
    EXPECT_NE(result.output.find("hello from the system"), std::string::npos) << result.output;
}

// A program takes as many arguments as the host lets it: rosterctl types
// five thousand files in one call.
TEST_F(LauncherTest, AProgramTakesWhatTheHostTakes)
{
    fs::create_directories(fRoot / "boot/home/many");
    {
        std::ofstream list(fRoot.string() + ".list");
        for (int i = 0; i < 5000; i++) {
            std::string name = "boot/home/many/file-with-a-long-name-" + std::to_string(i) + ".txt";
            std::ofstream(fRoot / name) << "text " << i << "\n";
            list << "/" << name << "\n";
        }
    }
    // The shell gives the launcher the paths as five thousand arguments.
    Result result = RunLauncher("--headless rosterctl type $(cat " + fRoot.string() + ".list)", fRoot);
    fs::remove(fRoot.string() + ".list");
    EXPECT_EQ(result.status, 0) << result.output.substr(0, 2000);
    size_t lines = 0;
    for (char c : result.output)
        lines += c == '\n';
    EXPECT_EQ(lines, 5000u) << result.output.substr(0, 2000);
}

// The machine's own processes work in the system's home folder and in a
// UTF-8 locale, whatever folder and locale the host user started the
// launcher with; the program works in the folder of the command, with the
// system's locale too.
TEST_F(LauncherTest, TheMachineWorksInTheSystemsHomeAndLocale)
{
    const fs::path folder = fRoot.string() + ".command";
    fs::create_directories(folder);
    // Once the file manager and the task bar run their own programs: what
    // they work with.
    std::ofstream(folder / "look.sh") << R"SH(echo "program $(pwd) LANG=$LANG LC_ALL=$LC_ALL"
for tries in $(seq 3000); do
    for p in /proc/[0-9]*; do
        { tr '\0' '\n' < $p/environ; } 2>/dev/null | grep -qx "VERDAN_ROOT=$VERDAN_ROOT" || continue
        name=$(cat $p/comm 2>/dev/null)
        case $name in Navora|TaskBar) ;; *) continue ;; esac
        echo "$name $(readlink $p/cwd) $({ tr '\0' '\n' < $p/environ; } 2>/dev/null | grep -E '^(LANG|LC_ALL)=' | sort | tr '\n' ' ')" >> look.out
    done
    grep -q '^TaskBar' look.out 2>/dev/null && grep -q '^Navora' look.out && break
    rm -f look.out
    sleep 0.01
done
cat look.out
)SH";
    Result result = ReadCommand("cd " + folder.string() + " && LANG=POSIX LC_ALL=POSIX LC_CTYPE=POSIX "
        + VERDAN_BINARY_DIR + "/bin/verdan --root " + fRoot.string() + " --headless sh look.sh 2>&1");
    fs::remove_all(folder);
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string home = fs::canonical(fRoot / "boot/home").string();
    EXPECT_NE(result.output.find("program " + folder.string() + " LANG=C.UTF-8 LC_ALL=\n"),
        std::string::npos) << result.output;
    for (const char* name : {"Navora", "TaskBar"})
        EXPECT_NE(result.output.find(std::string(name) + " " + home + " LANG=C.UTF-8 \n"), std::string::npos)
            << name << "\n" << result.output;
}
