// The launcher's stop on a live screen: a stop signal shuts the machine
// down as its task bar does, so an application that will not quit yet
// keeps it running when the person cancels; a second signal stops it at
// once.

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VERDAN_BINARY_DIR;
const bigtime_t kSecond = 1000000;

using verdan_test::read_file;
using verdan_test::wait_until;

// The numbers of a "left,top,right,bottom" text.
bool ParseRect(const std::string& text, int rect[4])
{
    return sscanf(text.c_str(), "%d,%d,%d,%d", &rect[0], &rect[1], &rect[2], &rect[3]) == 4;
}

class LauncherShutdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/verdan-shutdown-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        fLogs = fRoot.string() + ".apps";
        fs::create_directories(fLogs);
    }
    void TearDown() override
    {
        if (fLauncher > 0) {
            kill(fLauncher, SIGKILL);
            waitpid(fLauncher, nullptr, 0);
        }
        fServices.StopAll();
        std::error_code error;
        fs::remove_all(fRoot, error);
        fs::remove_all(fLogs, error);
        fs::remove(fOutput, error);
    }
    // A system tool run in the machine's root, as a person's shell would.
    std::string Tool(const std::string& program, const std::string& arguments) const
    {
        return verdan_test::run_command("VERDAN_ROOT='" + fRoot.string() + "' DISPLAY=" + fDisplay + " '" + kBuild
            + "/bin/" + program + "' " + arguments + " 2>&1");
    }
    // What the test application logged, all its teams together.
    std::string AppLog() const
    {
        std::string all;
        for (const fs::directory_entry& file : fs::directory_iterator(fLogs)) {
            if (file.path().extension() == ".log")
                all += read_file(file.path().string());
        }
        return all;
    }
    int Count(const std::string& text, const std::string& what) const
    {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            count++;
        return count;
    }
    // Clicks the button NAME of the window TITLE.
    bool ClickButton(const std::string& title, const std::string& name)
    {
        int window[4] = {}, button[4] = {};
        bool haveWindow = false, haveButton = false;
        std::istringstream windows(Tool("displayctl", "list"));
        for (std::string line; std::getline(windows, line);) {
            std::istringstream fields(line);
            std::string id, shown, frame;
            std::getline(fields, id, '\t');
            std::getline(fields, shown, '\t');
            std::getline(fields, frame, '\t');
            if (shown == title)
                haveWindow = ParseRect(frame, window);
        }
        std::istringstream views(Tool("displayctl", "views '" + title + "'"));
        for (std::string line; std::getline(views, line);) {
            std::istringstream fields(line);
            std::string viewName, kind, frame;
            fields >> viewName >> kind >> frame;
            if (viewName == name)
                haveButton = ParseRect(frame, button);
        }
        if (!haveWindow || !haveButton)
            return false;
        const int x = window[0] + (button[0] + button[2]) / 2;
        const int y = window[1] + (button[1] + button[3]) / 2;
        Tool("displayctl", "click " + std::to_string(x) + " " + std::to_string(y));
        return true;
    }

    verdan_test::Services fServices;
    std::string fDisplay;
    fs::path fRoot;
    fs::path fLogs;
    fs::path fOutput;
    pid_t fLauncher = -1;
};

TEST_F(LauncherShutdownTest, AnApplicationThatWillNotQuitKeepsTheMachineRunning)
{
    ASSERT_EQ(fServices.StartXvfb("1024x768x24", &fDisplay), Y_OK);
    // The application refuses to quit, as one whose person answers "Cancel"
    // to its question about unsaved work.
    std::ofstream(fLogs / "refuse").close();
    fOutput = fRoot.string() + ".out";
    fLauncher = fork();
    ASSERT_GE(fLauncher, 0);
    if (fLauncher == 0) {
        int fd = open(fOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("DISPLAY", fDisplay.c_str(), 1);
        setenv("REGISTRAR_TEST_LOG", fLogs.c_str(), 1);
        const std::string verdan = kBuild + "/bin/verdan";
        const std::string app = kBuild + "/tests/roster_app_multiple";
        execl(verdan.c_str(), verdan.c_str(), "--root", fRoot.c_str(), "--display", app.c_str(), (char*)nullptr);
        _exit(127);
    }
    auto output = [&] { return read_file(fOutput.string()); };
    ASSERT_TRUE(wait_until([&] { return AppLog().find("ready") != std::string::npos; }, 60 * kSecond)) << output();

    // The signal asks the applications; this one will not quit, so the
    // shutdown waits for the person, who cancels it.
    kill(fLauncher, SIGINT);
    ASSERT_TRUE(wait_until([&] { return output().find("shutting down") != std::string::npos; }, 30 * kSecond))
        << output();
    ASSERT_TRUE(wait_until([&] { return Count(AppLog(), "quit-requested 1") >= 1; }, 30 * kSecond)) << AppLog();
    ASSERT_TRUE(wait_until([&] { return ClickButton("Shutdown Status", "quit"); }, 30 * kSecond))
        << Tool("displayctl", "list");
    const auto cancelled = [&] { return output().find("the shutdown was cancelled") != std::string::npos; };
    ASSERT_TRUE(wait_until(cancelled, 30 * kSecond)) << output();
    // The machine and the application run on.
    EXPECT_EQ(waitpid(fLauncher, nullptr, WNOHANG), 0) << output();
    EXPECT_NE(Tool("rosterctl", "list").find("application/x-vnd.verdan-test-multiple"), std::string::npos);

    // Asked again; while that shutdown waits, a second signal stops the
    // machine at once.
    const int asked = Count(AppLog(), "quit-requested 1");
    kill(fLauncher, SIGINT);
    ASSERT_TRUE(wait_until([&] { return Count(output(), "shutting down") == 2; }, 30 * kSecond)) << output();
    ASSERT_TRUE(wait_until([&] { return Count(AppLog(), "quit-requested 1") > asked; }, 30 * kSecond)) << AppLog();
    kill(fLauncher, SIGINT);
    int status = 0;
    ASSERT_TRUE(wait_until([&] { return waitpid(fLauncher, &status, WNOHANG) == fLauncher; }, 60 * kSecond))
        << output();
    fLauncher = -1;
    EXPECT_NE(output().find("stopping"), std::string::npos) << output();
}

}   // namespace
