#pragma once
// For the display server's tests that open windows in the test process: a
// headless display server of the test's own, in a system root made for it
// (removed at the end). The windows the test opened (fWindows) quit before
// the server stops. The test programs' logs are read with ReadFile and
// WaitForLine.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "Window.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

template <typename Base = testing::Test>
class PrivateDisplayTest : public Base {
protected:
    // Starts the server with one option and its value ("--size", "480x320").
    void StartDisplay(const char* option, const char* value)
    {
        char folder[] = "/tmp/verdan-display-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fRoot = folder;
        setenv("VERDAN_ROOT", fRoot.c_str(), 1);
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
        if (!fRoot.empty()) {
            std::string command = "rm -rf '" + fRoot + "'";
            (void)system(command.c_str());
        }
    }

    std::string fRoot;
    team_id fServer = -1;
    std::vector<YWindow*> fWindows;
    yeb::display::DisplayControl fControl;
};
