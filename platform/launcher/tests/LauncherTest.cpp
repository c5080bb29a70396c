#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string output;
};

Result RunLauncher(const std::string& arguments, const fs::path& root)
{
    std::string command = std::string(VERDAN_BINARY_DIR) + "/bin/verdan --root " + root.string() + " " +
                          arguments + " 2>&1";
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, n);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/verdan-launcher-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
    }
    void TearDown() override { fs::remove_all(fRoot); }
    fs::path fRoot;
};

TEST_F(LauncherTest, CreatesTheRootAndRunsAProgramWithItsExitStatus)
{
    Result result = RunLauncher("/bin/sh -c 'echo hello; exit 3'", fRoot);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.output.find("hello"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_directory(fRoot / "boot/home/config/settings"));
    EXPECT_TRUE(fs::is_directory(fRoot / "boot/home/Desktop"));
}

TEST_F(LauncherTest, ProgramInheritsTheRoot)
{
    Result result = RunLauncher("/bin/sh -c 'echo $VERDAN_ROOT'", fRoot);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(fRoot.string()), std::string::npos) << result.output;
}

TEST_F(LauncherTest, ReportsAMissingProgram)
{
    Result result = RunLauncher("no-such-program-here", fRoot);
    EXPECT_EQ(result.status, 127);
    EXPECT_NE(result.output.find("no-such-program-here: program not found"), std::string::npos)
        << result.output;
}

TEST_F(LauncherTest, StartsTheNetServerAndInstallsItsStartupScript)
{
    // A UDP sockcat with no input ends after its quiet time when its socket
    // opened, which needs the net server.
    Result result = RunLauncher("--headless /bin/sh -c '" + std::string(VERDAN_BINARY_DIR) +
                                    "/bin/sockcat -u 127.0.0.1 9 < /dev/null'",
        fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "boot/verdan/system/boot/Rizazudur"))
        << "no start-up script";
}

TEST_F(LauncherTest, RefusesAnUnknownOption)
{
    Result result = RunLauncher("--bogus", fRoot);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.output.find("unknown option --bogus"), std::string::npos) << result.output;
}

}   // namespace

namespace {

TEST_F(LauncherTest, RunsTheProgramBesideAHeadlessDisplayServerAndStopsIt)
{
    Result during = RunLauncher("--headless displayctl list", fRoot);
    EXPECT_EQ(during.status, 0) << during.output;

    // Outside the launcher no display server serves the root any more.
    std::string command = "VERDAN_ROOT=" + fRoot.string() + " " + VERDAN_BINARY_DIR + "/bin/displayctl list 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    std::string output;
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    int raw = pclose(pipe);
    EXPECT_NE(WEXITSTATUS(raw), 0);
    EXPECT_NE(output.find("no display server is running"), std::string::npos) << output;
}

}   // namespace

TEST_F(LauncherTest, BootsTheMachineFromItsDescription)
{
    // First boot writes the default description and publishes its devices.
    Result result = RunLauncher("hwctl info /dev/ports/serial1", fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("io=0x3F8"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "dev/ports/serial2"));
    std::string description;
    {
        std::ifstream in((fRoot / "boot/verdan/etc/machine").string());
        description.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(description.find("port serial2"), std::string::npos) << description;
    // A changed description is what the next boot finds.
    {
        std::ofstream out((fRoot / "boot/verdan/etc/machine").string(), std::ios::app);
        out << "port serial3 io=0x3E8 irq=5\n";
    }
    result = RunLauncher("hwctl info /dev/ports/serial3", fRoot);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fs::exists(fRoot / "dev/ports/serial3"));
}
