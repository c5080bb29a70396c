// The machine booted by the launcher: restart boots it again, power-off ends
// the session; and rosterctl's launch and update.

#include "RegistrarTestSupport.h"

#include "Mime.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace registrar_test;

namespace {

// The tests drive the built programs from outside, through shell commands, and judge them by exit
// status, printed text and log lines. The first boots a separate machine under its own root on a
// second thread and steers it with rosterctl, which finds that machine through VERDAN_ROOT. The
// second works on the fixture's own root through Tool and records the teams it starts in fTeams.
class LauncherPowerTest : public RegistrarTest {};

// Runs a command with VERDAN_ROOT set to `root`; its exit status.
int run_in(const std::string& root, const std::string& command)
{
    // The assignment holds for this one command only, so the test's own environment keeps its
    // root. The quotes let a root contain spaces, but it must not contain a single quote.
    std::string line = "VERDAN_ROOT='" + root + "' " + command;
    int status = system(line.c_str());
    // system() returns a wait status: exit code 2 arrives as 512 and is unpacked to 2. A command
    // ended by a signal gives -1, which no expected status matches.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}   // namespace

TEST_F(LauncherPowerTest, RestartBootsAgainAndShutdownEndsTheSession)
{
    // A machine of its own, booted by the launcher with a test application.
    std::string machine = verdan_test::root_path() + "/machine";
    std::string output = verdan_test::root_path() + "/launcher.out";
    std::string launcher = verdan_test::bin_path("verdan");
    std::string rosterctl = "'" + verdan_test::bin_path("rosterctl") + "'";
    std::string command = "'" + launcher + "' --root '" + machine + "' --headless '" + AppPath("roster_app_multiple")
        + "' > '" + output + "' 2>&1";
    int exitStatus = -1;
    // system() returns only when the launcher exits, so it needs a thread of its own. exitStatus
    // is written there and read only after join(), so it needs no lock.
    std::thread boot([&] {
        int status = system(command.c_str());
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    // Each try runs a new list command and gathers all its output before searching, as the
    // signature could straddle two reads.
    auto apps_running = [&] {
        return verdan_test::wait_until([&] {
            FILE* pipe = popen(("VERDAN_ROOT='" + machine + "' " + rosterctl + " list").c_str(), "r");
            std::string text;
            char buffer[1024];
            size_t got;
            while (pipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                text.append(buffer, got);
            if (pipe != nullptr)
                pclose(pipe);
            return text.find("application/x-vnd.verdan-test-multiple") != std::string::npos;
        }, 30000000);
    };
    ASSERT_TRUE(apps_running());
    EXPECT_EQ(run_in(machine, rosterctl + " restart"), 0);
    // This wait must come before the next apps_running(), which the application of the first boot
    // could otherwise satisfy.
    EXPECT_TRUE(verdan_test::wait_for_line(output, "verdan: restarting", 60000000)) << verdan_test::read_file(output);
    ASSERT_TRUE(apps_running());   // booted again, with its program
    EXPECT_EQ(run_in(machine, rosterctl + " shutdown"), 0);
    boot.join();
    EXPECT_EQ(exitStatus, 0) << verdan_test::read_file(output);
}

TEST_F(LauncherPowerTest, RosterctlLaunchesAndUpdates)
{
    std::string folder = verdan_test::system_path("/boot/home/apps");
    std::filesystem::create_directories(folder);
    std::string app = folder + "/roster_app_multiple";
    std::filesystem::copy_file(AppPath("roster_app_multiple"), app);
    // A file without execute bits cannot be executed, so the launches below depend on its mode
    // being changed after this.
    chmod(app.c_str(), 0644);
    int status = -1;
    Tool({"update", "-r", "-f", folder}, &status);
    EXPECT_EQ(status, 0);
    std::string launched = Tool({"launch", "application/x-vnd.verdan-test-multiple", "hello", "there"}, &status);
    EXPECT_EQ(status, 0) << launched;
    // launch prints the team first; atoi gives 0 for text without a leading number, which the next
    // check rejects.
    team_id team = atoi(launched.c_str());
    ASSERT_GT(team, 0) << launched;
    fTeams.push_back(team);
    EXPECT_TRUE(WaitForLog(team, "argv hello there"));
    std::string byPath = Tool({"launch", app}, &status);
    EXPECT_EQ(status, 0) << byPath;
    fTeams.push_back(atoi(byPath.c_str()));
    Tool({"launch", "application/x-vnd.nobody"}, &status);
    // A known command that fails exits with 1, while an unknown command, as below, exits with 2.
    EXPECT_EQ(status, 1);
    Tool({"frobnicate"}, &status);
    EXPECT_EQ(status, 2);
}
