// The servers of a root end once the root folder is removed, however they
// were started, and make nothing in its place.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& condition, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        usleep(20000);
    }
    return condition();
}

// Whether the process has connected to its kernel service (its library's
// watcher thread runs).
bool Connected(pid_t pid)
{
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (fs::directory_iterator it(tasks, ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream in(it->path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name == "kernel watch")
            return true;
    }
    return false;
}

// A server started from the host's shell, as the boot script restarts the
// net server: a team that only connected, not one its kernel started.
pid_t StartFromShell(const std::vector<std::string>& command, const fs::path& root, const fs::path& log)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    setenv("VERDAN_ROOT", root.c_str(), 1);
    setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    unsetenv("DISPLAY");
    int in = open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}   // namespace

TEST(RootGone, EveryServerOfARemovedRootEnds)
{
    char pattern[] = "/tmp/verdan-rootgone-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path log = root.string() + ".log";
    const std::string bin = std::string(VERDAN_BINARY_DIR) + "/bin/";
    const std::vector<std::vector<std::string>> servers = {
        {bin + "display_server", "--headless"},
        {bin + "registrar"},
        {bin + "net_server"},
        {bin + "Spoolard"},
        {bin + "Soundhub"},
    };
    std::vector<pid_t> pids;
    for (const auto& command : servers) {
        pid_t pid = StartFromShell(command, root, log);
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
        // One at a time: the first starts the root's kernel service.
        EXPECT_TRUE(WaitFor([&] { return Connected(pid); }, 60)) << command[0] << "\n" << ReadFile(log);
    }
    // The servers write into the root while it is removed: again until it
    // is gone.
    std::error_code ec;
    ASSERT_TRUE(WaitFor([&] {
        fs::remove_all(root, ec);
        return !fs::exists(root);
    }, 30)) << ec.message();
    for (size_t i = 0; i < pids.size(); i++) {
        int status = 0;
        bool ended = WaitFor([&] { return waitpid(pids[i], &status, WNOHANG) == pids[i]; }, 60);
        EXPECT_TRUE(ended) << servers[i][0] << " still runs";
        if (!ended) {
            kill(pids[i], SIGKILL);
            waitpid(pids[i], nullptr, 0);
        } else {
            EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
                << servers[i][0] << " ended by signal " << WTERMSIG(status);
        }
    }
    // What was made says who made it.
    std::string made;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        made += it->path().string() + "\n";
    EXPECT_FALSE(fs::exists(root)) << "a folder was made in the root's place, holding:\n" << made;
    fs::remove_all(root, ec);
    fs::remove(log, ec);
}
