#pragma once
// Shared by the registrar's tests across teams: a fixture with the
// registrar running in this test's system root, requests to it, the test
// applications and their logs, and rosterctl.

#include "RegistrarDefs.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace registrar_test {

class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The registrar's application messenger.
    YMessenger Registrar() const;
    // Sends a request and waits for the answer (20 s at most).
    status_t Ask(YMessage* request, YMessage* reply, bigtime_t timeout = 20000000) const;

    // Starts a test application directly (not through the roster).
    team_id StartApp(const std::string& name, const std::vector<std::string>& args = {});
    std::string AppPath(const std::string& name) const { return verdan_test::test_bin_path(name); }
    // The lines a test application wrote, and waiting for one.
    std::vector<std::string> Log(team_id team) const;
    bool WaitForLog(team_id team, const std::string& line, bigtime_t timeout = 10000000) const;
    // Waits until the roster lists (or no longer lists) the team.
    bool WaitRegistered(team_id team, bool registered = true, bigtime_t timeout = 10000000) const;

    // Runs rosterctl with the arguments; its standard output and exit status.
    std::string Tool(const std::vector<std::string>& args, int* status = nullptr) const;

    std::string fLogDir;
    verdan_test::Services fServices;
    std::vector<team_id> fTeams;
};

}   // namespace registrar_test
