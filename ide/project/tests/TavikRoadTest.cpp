// tavikproject as a user runs it: files from outside the project folder,
// files that share a name, and a build cancelled by a signal.

#include "BuildTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

// tavikproject's standard output and error together.
Result TavikWithErrors(const std::string& folder, const std::string& arguments)
{
    return Run("(cd " + Quote(folder) + " && " + Quote(Tavik()) + " " + arguments + " 2>&1)");
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(TavikRoad, AFileOutsideEveryAccessPathAddsItsFolder)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    const std::string base = verdan_test::system_path("/boot/home/outside");
    fs::create_directories(base + "/proj");
    fs::create_directories(base + "/lib");
    std::ofstream(base + "/lib/x.c") << "int x(void) { return 7; }\n";
    std::ofstream(base + "/proj/main.c") << "#include <stdio.h>\nint x(void);\n"
                                            "int main(void) { printf(\"%d\\n\", x()); return 0; }\n";
    Result made = TavikWithErrors(base + "/proj", "new p.proj main.c ../lib/x.c");
    ASSERT_EQ(made.exitCode, 0) << made.out;
    EXPECT_EQ(made.out, "The following access path has been added to the project:\n{project}../lib\n");
    Result make = TavikWithErrors(base + "/proj", "make p.proj");
    EXPECT_EQ(make.exitCode, 0) << make.out;
    EXPECT_EQ(make.out, "");
    EXPECT_EQ(buildtest::Run(Quote(base + "/proj/Application")).out, "7\n");
}

// A second file of a name, the same file twice and a file that no target
// row takes are refused with their reasons.
TEST(TavikRoad, RefusedFilesAreToldAndNoProjectIsLeft)
{
    const std::string dir = verdan_test::system_path("/boot/home/samename");
    fs::create_directories(dir + "/a");
    fs::create_directories(dir + "/b");
    std::ofstream(dir + "/a/util.c") << "int a(void) { return 1; }\n";
    std::ofstream(dir + "/b/util.c") << "int b(void) { return 2; }\n";
    std::ofstream(dir + "/main.c") << "int main(void) { return 0; }\n";
    std::ofstream(dir + "/notes.xyz") << "no row takes this\n";
    struct Case {
        const char* files;
        std::string message;
    } cases[] = {
        {"a/util.c b/util.c",
            "tavikproject: The file \u201cutil.c\u201d wasn't added to the project because\n"
            "another file with the same name is already in the project.\n"
                + dir + "/b/util.c\n" + dir + "/a/util.c\n"},
        {"main.c main.c",
            "tavikproject: The file \u201cmain.c\u201d wasn't added to the project because\n"
            "it's already in the project.\n"},
        {"main.c notes.xyz",
            "tavikproject: The file \u201cnotes.xyz\u201d wasn't added to the project because\n"
            "there is no matching target record in the Targets preferences panel.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        Result made = TavikWithErrors(dir, std::string("new p.proj ") + c.files);
        EXPECT_EQ(made.exitCode, 1);
        EXPECT_EQ(made.out, c.message);
        EXPECT_FALSE(fs::exists(dir + "/p.proj"));
    }
}

TEST(TavikRoad, ASignalCancelsTheBuildAndLeavesNothingBehind)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    const std::string dir = verdan_test::system_path("/boot/home/cancel");
    fs::create_directories(dir);
    // gcc waits on the FIFO it includes until the cancel ends it.
    const std::string fifo = dir + "/never-written";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir + "/main.c") << "#include \"never-written\"\nint main(void) { return 0; }\n";
    ASSERT_EQ(TavikIn(dir, "new p.proj main.c").exitCode, 0);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove(dir + "/status");
        const std::string pidFile = dir + "/pid";
        fs::remove(pidFile);
        buildtest::Run("(sh -c " + Quote("echo $$ > " + Quote(pidFile) + "; cd " + Quote(dir) + " && exec " + Quote(Tavik())
                + " make p.proj") + " > " + Quote(dir + "/out") + " 2>&1; echo $? > " + Quote(dir + "/status")
            + ") >/dev/null 2>&1 &");
        // The compile has begun once gcc's error file is there.
        ASSERT_TRUE(verdan_test::wait_until([&] { return fs::exists(dir + "/(Objects)/main.err"); }, 60'000'000));
        const pid_t tavik = std::atoi(ReadAll(pidFile).c_str());
        ASSERT_GT(tavik, 0);
        ASSERT_EQ(::kill(tavik, signal), 0);
        ASSERT_TRUE(verdan_test::wait_until([&] { return !ReadAll(dir + "/status").empty(); }, 60'000'000));
        EXPECT_EQ(ReadAll(dir + "/status"), "1\n");
        EXPECT_EQ(ReadAll(dir + "/out"), "tavikproject: build cancelled\n");
        for (const auto& entry : fs::directory_iterator(dir + "/(Objects)"))
            ADD_FAILURE() << "left behind: " << entry.path();
        // gcc no longer waits on the FIFO.
        EXPECT_TRUE(verdan_test::wait_until([&] { return buildtest::Run("pgrep -f " + Quote(dir + "/[m]ain.c")).exitCode == 1; },
            30'000'000));
    }
}

// With no compiler installed the build says that gcc could not be run and
// fails; it failed without a word, the message window empty.
TEST(TavikRoad, ACompilerThatIsNotThereIsTold)
{
    const std::string dir = verdan_test::system_path("/boot/home/nocompiler");
    fs::create_directories(dir + "/bin");
    std::ofstream(dir + "/main.c") << "int main(void) { return 0; }\n";
    ASSERT_EQ(TavikIn(dir, "new p.proj main.c").exitCode, 0);
    // A search path of one empty folder: gcc is nowhere on it.
    Result make = buildtest::Run("(cd " + Quote(dir) + " && PATH=" + Quote(dir + "/bin") + " " + Quote(Tavik())
        + " make p.proj 2>&1)");
    EXPECT_NE(make.exitCode, 0);
    EXPECT_NE(make.out.find("Couldn't run gcc."), std::string::npos) << make.out;
    EXPECT_FALSE(fs::exists(dir + "/Application"));
}
