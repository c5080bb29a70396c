// calah-pair's own handling: options the engine refuses end the pair with
// the engine's failure and usage before calah starts.

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the built calah-pair as a command and checks its exit status and text. Refused options must
// come back as the engine's status 1 with the engine's own words, since the pair passes on the
// result of its trial run.
struct RefusedOptions {
    const char* arguments;
    const char* said;
};

TEST(CalahPairTest, OptionsTheEngineRefusesFailThePair)
{
    const RefusedOptions cases[] = {
        {"-x", "usage: calah [ -help ] [ -g ] [ -s depth ]"},
        {"-s", "usage: calah [ -help ] [ -g ] [ -s depth ]"},
        {"7", "usage: calah [ -help ] [ -g ] [ -s depth ]"},
        {"-help", "limit tree search to depth"},
    };
    for (const RefusedOptions& c : cases) {
        int status = -1;
        std::string output = verdan_test::run_command(
            verdan_test::bin_path("calah-pair") + " " + c.arguments + " </dev/null", &status);
        EXPECT_EQ(status, 1) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.said), std::string::npos) << c.arguments << ": " << output;
    }
}

// The pair answers --help itself before it starts the engine; -help with one dash is the engine's
// option and fails above.
TEST(CalahPairTest, HelpIsThePairsOwn)
{
    int status = -1;
    std::string output = verdan_test::run_command(verdan_test::bin_path("calah-pair") + " --help", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("usage: calah-pair [ENGINE-OPTION...]"), std::string::npos) << output;
}

}   // namespace
