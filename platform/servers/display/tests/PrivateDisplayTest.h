#pragma once
// For the display server's tests that open windows in the test process: a
// headless display server of the test's own, in the system root of the test
// program (made at the first start, removed once the program has ended),
// started from the factory settings whatever a test before kept. The windows the test opened (fWindows) quit before the server stops. The
// test programs' logs are read with ReadFile and WaitForLine.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "Window.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>
#include <testing/BenchRoot.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the log holds `line` (a whole line).
inline bool WaitForLine(const std::string& path, const std::string& line, bigtime_t timeout = 5000000)
{
    bigtime_t deadline = system_time() + timeout;
    do {
        if (("\n" + ReadFile(path)).find("\n" + line + "\n") != std::string::npos)
            return true;
        snooze(5000);
    } while (system_time() < deadline);
    return false;
}

// The system root of this program's tests, one for all of them: a process
// stays with the root its first kernel call reached, so a root made anew for
// each test would leave the tests after the first without their kernel.
// Made at the first call ("" when it cannot be), removed once the program
// has ended.
inline const std::string& private_display_root()
{
    static const std::string root = [] {
        char folder[] = "/tmp/verdan-display-test-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return std::string();
        verdan_test::remove_root_after_exit(folder);
        return std::string(folder);
    }();
    return root;
}

template <typename Base = testing::Test>
class PrivateDisplayTest : public Base {
protected:
    // Starts the server with one option and its value ("--size", "480x320").
    void StartDisplay(const char* option, const char* value)
    {
        fRoot = private_display_root();
        ASSERT_FALSE(fRoot.empty()) << "cannot make a system root";
        setenv("VERDAN_ROOT", fRoot.c_str(), 1);
        // What the server of a test before kept (a mouse map, focus
        // following the mouse) is not this test's.
        std::error_code ignored;
        std::filesystem::remove_all(fRoot + "/boot/home/config/settings", ignored);
        std::string server = std::string(VERDAN_BINARY_DIR) + "/bin/display_server";
        const char* arguments[] = {option, value, nullptr};
        ASSERT_EQ(start_display_server(server.c_str(), DisplayBackend::Headless, &fServer, arguments), Y_OK);
    }

    void TearDown() override
    {
        for (YWindow* window : fWindows) {
            if (window->Lock())
                window->Quit();
        }
        if (fServer >= 0)
            stop_display_server(fServer);
    }

    std::string fRoot;
    team_id fServer = -1;
    std::vector<YWindow*> fWindows;
    yeb::display::DisplayControl fControl;
};
