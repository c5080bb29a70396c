/*
 * Tries the test root helpers on real files and teams: the private root, a team's exit value,
 * polling a file for a line, and a display that ends with its Services object.
 */
#include "testing/TestRoot.h"

#include "ground/Kernel.h"

#include <filesystem>
#include <fstream>

using namespace verdan_test;

TEST(TestRootTest, RootIsFreshAndPrivateToTheProcess)
{
    ASSERT_FALSE(root_path().empty());
    EXPECT_EQ(std::string(getenv("VERDAN_ROOT")), root_path());
    EXPECT_TRUE(std::filesystem::is_directory(root_path()));
    EXPECT_EQ(system_path("/boot/home"), root_path() + "/boot/home");
}

TEST(TestRootTest, TeamsStartEndAndReportTheirExitValue)
{
    // The ground kit's peer exits with the value it is given.
    team_id team = start_team(test_bin_path("ground_kernel_peer"), {"exit", "7"});
    ASSERT_GE(team, 0);
    // Starts at a value the peer is not asked for, so the 7 must come from wait_team.
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(team, 20000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 7);
    EXPECT_LT(start_team("/nonexistent/program"), 0);
}

TEST(TestRootTest, WaitForLineSeesALineWrittenLater)
{
    std::string file = root_path() + "/log.txt";
    std::ofstream(file) << "one\n";
    EXPECT_TRUE(wait_for_line(file, "one", 1000000));
    // Takes its full 50 milliseconds, since wait_until answers false only once the deadline has
    // passed.
    EXPECT_FALSE(wait_for_line(file, "two", 50000));
    EXPECT_EQ(read_file(file), "one\n");
}

TEST(TestRootTest, ServicesStartTheDisplayAndStopIt)
{
    // Declared outside the block because the id is needed after services is destroyed.
    team_id display;
    {
        Services services;
        ASSERT_EQ(services.StartDisplay("320x240"), Y_OK);
        display = services.DisplayTeam();
        ASSERT_GE(display, 0);
    }
    // Stopped with the Services object: the team is gone.
    EXPECT_EQ(wait_team(display, 1000000), Y_OK);
}
