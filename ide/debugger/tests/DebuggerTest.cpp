// The debugger started without a file says how it is used and ends.

#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QuenwickDebuggerTest, WithoutAFileItSaysHowItIsUsedAndEnds)
{
    verdan_test::Services services;
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    int status = -1;
    // The bound only keeps a debugger that waits from holding the test.
    std::string output = verdan_test::run_command(
        "timeout 60 " + std::string(VERDAN_BINARY_DIR) + "/Tavik/QuenwickDebugger </dev/null", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("QuenwickDebugger: no file to debug; Tavik's Debug command starts the debugger"),
        std::string::npos)
        << output;
}

}   // namespace
