#pragma once
// The base of a test suite whose tests start the system's servers and
// programs and drive their windows. Header only, so that only tests that
// drive windows link the display control library.

#include "DisplayControl.h"

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verdan_test {

// Servers go on fServices, programs are started with Start; after each test
// the programs end first, then the servers, last started first. `Base` is
// the gtest class the suite would otherwise derive from.
template <typename Base = ::testing::Test>
class ProgramTest : public Base {
protected:
    void TearDown() override
    {
        StopPrograms();
        fServices.StopAll();
    }

    // Starts a program as a team of the system (see start_team); the test
    // fails when it cannot.
    team_id Start(const std::string& program, const std::vector<std::string>& args = {},
        const std::vector<std::string>& env = {})
    {
        team_id team = start_team(program, args, env);
        EXPECT_GE(team, 0) << program;
        fTeams.push_back(team);
        return team;
    }

    // Ends every program Start started.
    void StopPrograms()
    {
        for (team_id team : fTeams)
            stop_team(team);
        fTeams.clear();
    }

    Services fServices;
    yeb::display::DisplayControl fControl;
    std::vector<team_id> fTeams;
};

}   // namespace verdan_test
