#pragma once
// For the display server's tests that open windows in the test process: a
// headless display server of the test's own, in a system root made for it
// (removed at the end). The windows the test opened (fWindows) quit before
// the server stops.

#include "DisplayControl.h"
#include "DisplayLaunch.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
