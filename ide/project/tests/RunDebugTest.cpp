// Run and Debug: a Make, then the built program through the roster; the
// linker types it as an application. A failed build launches nothing; a
// launch failure is reported with its alert text.

#include "BuildTestSupport.h"
#include "TavikSession.h"

#include "MessageRecords.h"
#include "ToolLink.h"
#include "VBuildCommander.h"
#include "VMessageWindow.h"
#include "VProjectView.h"

#include "Mime.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Window.h"
#include "YRoster.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace buildtest;

namespace {

// The built program writes how many arguments it got beside itself (argv[0]
// is the system's path of it; /proc names the host's).
const char* kProgram =
    "#include <stdio.h>\n#include <unistd.h>\n"
    "int main(int argc, char** argv) {\n"
    "    (void)argv;\n"
    "    char path[4096];\n"
    "    ssize_t n = readlink(\"/proc/self/exe\", path, sizeof path - 8);\n"
    "    if (n <= 0) return 1;\n"
    "    snprintf(path + n, 8, \".out\");\n"
    "    FILE* out = fopen(path, \"w\");\n"
    "    if (out == NULL) return 1;\n"
    "    fprintf(out, \"ran %d\\n\", argc);\n"
    "    return fclose(out) != 0;\n"
    "}\n";

// A file that can't be opened reads as an empty string, just like an empty one. The tests can
// therefore poll for a program's output before the program has created it.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the texts out while the message window is locked, so the result stays valid after the
// unlock. Items of a kind other than kErrorMessages are left out, so an empty result doesn't mean
// an empty window.
std::vector<std::string> Errors(tavik::Session* session)
{
    tavik::SyncMessages(session);
    std::vector<std::string> errors;
    session->messages->Lock();
    for (const VMessageWindow::Item& item : session->messages->AllItems()) {
        if (item.kind == kErrorMessages)
            errors.push_back(item.text);
    }
    session->messages->Unlock();
    return errors;
}

// Gives a test an open project of one source, compiled with -g, in a session whose registrar
// already runs. A fatal failure in SetUp() keeps the test body from running, so the bodies can
// rely on all of it.
class RunDebug : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        fDir = verdan_test::system_path("/boot/home/run");
        fs::create_directories(fDir);
        // The temporary stream closes at the end of the statement, so the whole source is on disk
        // before the next step compiles it.
        std::ofstream(fDir + "/main.c") << kProgram;
        ASSERT_EQ(TavikIn(fDir, "new r.proj --cflags -g main.c").exitCode, 0);
        // Sources written in the second of their compile count as changed.
        const std::time_t start = std::time(nullptr);
        // time() counts whole seconds: a start of 100 ends the wait at 101, after a second at
        // most, and the source then lies in an earlier second than its compile.
        ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
        tavik::StartServices(&fSession, std::string(VERDAN_BINARY_DIR) + "/Tavik");
        ASSERT_TRUE(tavik::OpenProject(&fSession, fDir + "/r.proj"));
        // The built program names its output after its own executable, so the tests look for it at
        // fProgram + ".out".
        fProgram = fDir + "/Application";
    }

    // Sends a Project menu command and waits until its build has ended.
    void Command(int32 what)
    {
        // The count is taken before the command is posted. Taken afterwards, it could already
        // include a quick build, and the wait for a higher number would then time out.
        const int32 before = tavik::BuildsFinished(&fSession);
        tavik::PostCommand(&fSession, what);
        // A fatal failure here returns from Command() but not from the test that called it; the
        // test goes on to its next statement.
        ASSERT_TRUE(verdan_test::wait_until([&] { return tavik::BuildsFinished(&fSession) > before; }, 60'000'000));
    }

    // Declared ahead of the session, so it is constructed before it and destroyed after it.
    verdan_test::Services fServices;
    tavik::Session fSession;
    std::string fDir;
    std::string fProgram;
};

}  // namespace

TEST_F(RunDebug, RunBuildsThenLaunchesTheProgram)
{
    Command(kRunCommand);
    // Command() returns when the build has ended, which may be before the program has written
    // anything, so the output is polled. The whole text is compared because fopen() creates the
    // file empty first. argc counts argv[0], so "ran 1" means that no argument was passed.
    ASSERT_TRUE(verdan_test::wait_until([&] { return ReadFile(fProgram + ".out") == "ran 1\n"; }, 30'000'000))
        << ReadFile(fProgram + ".out") << ::testing::PrintToString(Errors(&fSession));
    EXPECT_TRUE(Errors(&fSession).empty());
    // The linker typed it as an application.
    YNode node(fProgram.c_str());
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH] = "";
    ASSERT_EQ(info.GetType(type), Y_OK);
    EXPECT_STREQ(type, Y_APP_MIME_TYPE);

    // Up to date, Run still launches.
    fs::remove(fProgram + ".out");
    // The old output is gone, so the text awaited next can come from nothing but a second launch.
    Command(kRunCommand);
    EXPECT_TRUE(verdan_test::wait_until([&] { return ReadFile(fProgram + ".out") == "ran 1\n"; }, 30'000'000));

    // A plain Make launches nothing.
    fs::remove(fProgram + ".out");
    Command(1406);
    EXPECT_FALSE(fs::exists(fProgram + ".out"));
}

TEST_F(RunDebug, AFailedBuildLaunchesNothingAndLaunchErrorsAreReported)
{
    // The undeclared name makes the compile fail, although the project itself stays as SetUp()
    // made it.
    std::ofstream(fDir + "/main.c") << "int main(void) { return undeclared; }\n";
    Command(kRunCommand);
    EXPECT_FALSE(fs::exists(fProgram + ".out"));
    ASSERT_FALSE(Errors(&fSession).empty());

    // A program that cannot be executed.
    std::ofstream(fDir + "/main.c") << kProgram;
    {
        // main.c has just been written again, so the wait for the next second is needed here as in
        // SetUp().
        const std::time_t start = std::time(nullptr);
        ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
    }
    Command(1406);
    // The failed build's errors must be gone by now, or they would be counted with the launch
    // error below, where exactly one is expected.
    ASSERT_TRUE(Errors(&fSession).empty());
    // Done after a good Make, so that Run finds the program up to date; a new link would write an
    // executable file again. All three bits go, because on Linux root may execute a file as long
    // as one of them is set.
    fs::permissions(fProgram, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
        fs::perm_options::remove);
    Command(kRunCommand);
    const std::vector<std::string> errors = Errors(&fSession);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error Launching Application:\nExecutable can't be found.");
    EXPECT_FALSE(fs::exists(fProgram + ".out"));
}

namespace {

// The bad read stands on the second line of the source, which is why the test looks for
// "main.c:2". The fflush() matters: stdout is fully buffered when it isn't a terminal, and the
// text would be lost when the signal ends the program.
const char* kCrashingProgram =
    "#include <stdio.h>\n"
    "int crash_here(int* p) { return *p; }\n"
    "int main(void) { puts(\"before the crash\"); fflush(stdout); return crash_here((int*)0); }\n";

// The debugger, installed in the root and typed, so the roster finds it by
// its signature.
std::string InstallDebugger()
{
    const std::string folder = verdan_test::system_path("/boot/home/apps");
    fs::create_directories(folder);
    const std::string path = folder + "/QuenwickDebugger";
    // Without overwrite_existing, copy_file() throws if an earlier run left a copy there.
    fs::copy_file(std::string(VERDAN_BINARY_DIR) + "/Tavik/QuenwickDebugger", path,
        fs::copy_options::overwrite_existing);
    // EXPECT and not ASSERT, since googletest's fatal assertions can't be used in a function that
    // returns a value.
    EXPECT_EQ(update_mime_info(path.c_str(), false, true, false), Y_OK);
    return path;
}

}  // namespace

TEST_F(RunDebug, DebugRunsTheProgramUnderGdbInTheDebugger)
{
    ASSERT_TRUE(HaveProgram("gdb")) << "needs gdb (Debian package gdb)";
    InstallDebugger();
    std::ofstream(fDir + "/main.c") << kCrashingProgram;
    {
        const std::time_t start = std::time(nullptr);
        ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
    }
    const std::string log = fProgram + ".gdb.log";
    Command(kDebugCommand);
    EXPECT_TRUE(Errors(&fSession).empty()) << ::testing::PrintToString(Errors(&fSession));
    EXPECT_TRUE(fs::exists(fProgram + ".xSYM"));
    // The build's end comes before the debugger's work is done, so the log is awaited separately.
    ASSERT_TRUE(verdan_test::wait_until([&] { return fs::exists(log); }, 60'000'000));
    std::string text = ReadFile(log);
    EXPECT_NE(text.find("before the crash"), std::string::npos) << text;
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("crash_here"), std::string::npos) << text;
    EXPECT_NE(text.find("main.c:2"), std::string::npos) << text;
    // Kept for the second round: the same team there shows that the running debugger took the file
    // and no other was started.
    const team_id debugger = yeb_roster->TeamFor(kDebuggerSignature);
    ASSERT_GE(debugger, 0);

    // The running debugger gets the next file by a message.
    fs::remove(log);
    Command(kDebugCommand);
    ASSERT_TRUE(verdan_test::wait_until([&] { return fs::exists(log); }, 60'000'000));
    EXPECT_NE(ReadFile(log).find("crash_here"), std::string::npos);
    EXPECT_EQ(yeb_roster->TeamFor(kDebuggerSignature), debugger);
    // The debugger keeps running after its programs have ended, so the test has to stop it.
    verdan_test::stop_team(debugger);
}

// Doesn't use the fixture, whose project passes -g and would have debugging information whatever
// the setting says.
TEST(Debug, WithoutDebuggingInformationSaysSo)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    const std::string dir = verdan_test::system_path("/boot/home/plain");
    fs::create_directories(dir);
    std::ofstream(dir + "/main.c") << kProgram;
    ASSERT_EQ(TavikIn(dir, "new p.proj main.c").exitCode, 0);
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/p.proj"));
    // The debugger disabled and no -g: built without debugging information.
    tavik::InWindow(&session, [&] { session.view->Private().flag = false; });
    // Counted before the post, for the same reason as in the fixture's Command().
    const int32 before = tavik::BuildsFinished(&session);
    tavik::PostCommand(&session, kDebugCommand);
    ASSERT_TRUE(verdan_test::wait_until([&] { return tavik::BuildsFinished(&session) > before; }, 60'000'000));
    const std::vector<std::string> errors = Errors(&session);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[0],
        "Error Launching Application:\nThere's no xSYM file.  Turn on Generate SYM file in the linker prefs panel.");
    EXPECT_FALSE(fs::exists(dir + "/Application.xSYM"));
    // The build itself succeeds, so this checks that the program isn't simply run without a
    // debugger instead.
    EXPECT_FALSE(fs::exists(dir + "/Application.out"));
}

// The project's debugger setting: on (a new project's), its sources are
// compiled with debugging information and the program gets its symbol
// file; turned off or on again, they are compiled anew to match.
TEST(Debugger, TheSettingGivesDebuggingInformationAndItsChangeRebuilds)
{
    ASSERT_TRUE(HaveProgram("gcc")) << "needs gcc (Debian package gcc)";
    const std::string dir = verdan_test::system_path("/boot/home/setting");
    fs::create_directories(dir);
    std::ofstream(dir + "/main.c") << kProgram;
    ASSERT_EQ(TavikIn(dir, "new s.proj main.c").exitCode, 0);
    {
        const std::time_t start = std::time(nullptr);
        ASSERT_TRUE(verdan_test::wait_until([&] { return std::time(nullptr) > start; }, 5'000'000));
    }
    tavik::Session session;
    tavik::StartServices(&session, std::string(VERDAN_BINARY_DIR) + "/Tavik");
    ASSERT_TRUE(tavik::OpenProject(&session, dir + "/s.proj"));
    const std::string object = dir + "/(Objects)/main.o";
    const std::string symbols = dir + "/Application.xSYM";
    const auto make = [&] {
        const int32 before = tavik::BuildsFinished(&session);
        tavik::PostCommand(&session, 1406);
        ASSERT_TRUE(verdan_test::wait_until([&] { return tavik::BuildsFinished(&session) > before; }, 60'000'000));
        EXPECT_TRUE(Errors(&session).empty()) << ::testing::PrintToString(Errors(&session));
    };
    // The flag is set before DebuggerToggled(), which takes no argument and so can't be handed the
    // new value. Both happen in one call in the window.
    const auto setDebugger = [&](bool on) {
        tavik::InWindow(&session, [&] {
            session.view->Private().flag = on;
            session.view->Commander().DebuggerToggled();
        });
    };
    bool enabled = false;
    tavik::InWindow(&session, [&] { enabled = session.view->Private().flag; });
    ASSERT_TRUE(enabled);
    make();
    EXPECT_TRUE(gcctool::ElfHasSection(object, ".debug_info"));
    EXPECT_TRUE(fs::exists(symbols));

    // The rows build on each other, starting from the "on" of the first make. Off changes the
    // setting and compiles, off again doesn't, on compiles once more, and on again leaves the
    // object alone.
    struct {
        bool debugger;
        bool compiled;
    } const steps[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.debugger ? "on" : "off") + (step.compiled ? ", changed" : ", unchanged"));
        // An object that wasn't compiled keeps its modification time. Nanoseconds are compared
        // because two makes can fall within the same second.
        const long long built = ModifiedNanoseconds(object);
        setDebugger(step.debugger);
        make();
        EXPECT_EQ(ModifiedNanoseconds(object) != built, step.compiled);
        EXPECT_EQ(gcctool::ElfHasSection(object, ".debug_info"), step.debugger);
        // With the setting off, the symbol file left by an earlier make must be gone too, not
        // merely left unwritten.
        EXPECT_EQ(fs::exists(symbols), step.debugger);
    }
}
