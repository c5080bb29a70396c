// The README's run command's boot: the launcher starts the machine with its
// servers, bootdesktop opens the home folder and photographs the desktop,
// and when it ends nothing of that system root is left running. Headless,
// and under Xvfb with the live backend.

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "ground/Kernel.h"

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

using namespace verdan_test;

namespace {


// Processes whose environment names this system root.
int processes_of(const std::string& root)
{
    int n = 0;
    std::string needle = "VERDAN_ROOT=" + root;
    DIR* proc = opendir("/proc");
    while (struct dirent* e = proc != nullptr ? readdir(proc) : nullptr) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || atoi(e->d_name) == getpid())
            continue;
        // read_file: a process that ends while it is read is no error.
        std::string env = verdan_test::read_file(std::string("/proc/") + e->d_name + "/environ");
        std::istringstream entries(env);
        std::string entry;
        while (std::getline(entries, entry, '\0')) {
            if (entry == needle) {
                n++;
                break;
            }
        }
    }
    if (proc != nullptr)
        closedir(proc);
    return n;
}

void boot_and_check(const std::string& launcherOptions, const std::string& environment)
{
    std::string root = root_path() + "/machine";
    std::string shot = root_path() + "/desktop.png";
    int status = 0;
    std::string out = run_command(environment + " VERDAN_ROOT='" + root + "' " + bin_path("verdan") + " --root '" + root
            + "' " + launcherOptions + " bootdesktop --screenshot '" + shot + "'",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("screenshot: " + shot), std::string::npos) << out;
    EXPECT_NE(out.find("window\t/boot/home\t"), std::string::npos) << out;
    EXPECT_NE(out.find("window\tTask Bar\t"), std::string::npos) << out;
    EXPECT_NE(out.find("app\tapplication/x-vnd.Yeb-NAVR\t"), std::string::npos) << out;
    ASSERT_TRUE(std::filesystem::exists(shot));
    std::ifstream png(shot, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    EXPECT_TRUE(wait_until([&] { return processes_of(root) == 0; }, 10000000)) << processes_of(root);
}

}   // namespace

TEST(BootDesktopTest, HeadlessBootPhotographsTheDesktopAndLeavesNothing)
{
    boot_and_check("--headless", "env -u DISPLAY");
}

TEST(BootDesktopTest, LiveBootUnderXvfb)
{
    int status = 0;
    if (run_command("command -v Xvfb", &status).empty())
        FAIL() << "Xvfb is missing (apt-get install xvfb)";
    int display = 90 + int(getpid() % 500);
    std::string name = ":" + std::to_string(display);
    pid_t xvfb = fork();
    if (xvfb == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    ASSERT_GT(xvfb, 0);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }, 10000000));
    boot_and_check("--display", "DISPLAY=" + name);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}
