// A headless terminal: a real shell on a real pseudo-terminal, joined to the
// screen model through the tty layer by the three rings of nodes the window
// makes. Keys go in as data messages; the screen is read from the model.

#include "PseudoTerminal.h"
#include "RNode.h"
#include "TermData.h"
#include "TermTestSupport.h"
#include "YLooper.h"
#include "YMessage.h"
#include "YShell.h"
#include "YTermio.h"
#include "YTermView.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/ioctl.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace termtest;

// On a failure: where the messages stopped.
void DumpNodes()
{
    // Starts at 1 because id 0 stands for a node without a table entry, as TableFull() uses it.
    // Entries that can't be read or have no label are passed over.
    for (int32 id = 1; id < RNODE_TABLE_SIZE; id++) {
        RNodeInfo n{};
        if (!get_rnode_info(id, &n) || n.label == nullptr)
            continue;
        fprintf(stderr, "node %2d %-22s refs %d sources %d to %d in %d out %d errors %d queued %d/%d\n",
            id, n.label, n.referenceCount, n.sourceCount, n.destination, n.trafficIn, n.trafficOut,
            n.errorCount, n.inputQueued, n.outputQueued);
    }
}

namespace {

// The view side of the window: the screen model on its own looper, plus
// the control half that answers geometry requests.
class ViewHandler : public YHandler {
public:
    explicit ViewHandler(YTermView* view) : fView(view) {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what == 0)
            fDataMessages++;
        fView->MessageReceived(message);
    }
    YTermView* fView;
    // Raised on the looper's thread and read on the test's thread through DataMessages() without
    // the looper's lock, hence atomic.
    std::atomic<int> fDataMessages{0};
};

// Stands in for the window's knowledge of its own size: each 'Gr&c' request is answered with the
// fixed geometry given at construction, and other codes are ignored.
class ControlHandler : public YHandler {
public:
    ControlHandler(RNode control, uint16 rows, uint16 columns)
        : fControl(control), fRows(rows), fColumns(columns) {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != 'Gr&c')
            return;
        // The order is rows, columns, width and height in pixels, for cells of 8 x 16: 24 rows of
        // 80 columns give 24, 80, 640, 384.
        uint16 record[4] = {fRows, fColumns, uint16(fColumns * 8), uint16(fRows * 16)};
        YMessage* reply = new YMessage('Gr&c');
        add_term_data(reply, record, sizeof(record));
        // The reply leaves by the view's control node, so it takes the ring onwards to fCtlIn, the
        // tty layer's side.
        fControl.PostMessage(reply);
    }
    RNode fControl;
    uint16 fRows, fColumns;
};

// Owns a whole terminal without a window. The constructor makes the view, joins the rings and
// starts the tty layer and the shell, in that order; the destructor hangs up and takes them down
// from the shell end. Test threads reach the view only under the looper's lock and send input only
// by posting to nodes.
class Terminal {
public:
    explicit Terminal(std::vector<const char*> command, int32 columns = 80, int32 rows = 24)
    {
        // The command belongs to the process, not to one shell object, so it has to be set before
        // fShell is made below.
        YShell::SetCommand(int32(command.size()), command.data());
        fLooper = new YLooper("test window", Y_NORMAL_PRIORITY, 100);
        fView = std::make_unique<YTermView>(fViewData, fViewAck, fScroller, fBoss, fViewControl);
        // Done before the looper runs, while no other thread can reach the view.
        fView->SetSize(columns, rows);
        fViewHandler = new ViewHandler(fView.get());
        fControlHandler = new ControlHandler(fViewControl, uint16(rows), uint16(columns));
        fLooper->AddHandler(fViewHandler);
        fLooper->AddHandler(fControlHandler);
        fLooper->Run();
        // The handlers are bound before the rings are joined, so the first message that comes
        // round already has a receiver.
        fViewData.Bind(fViewHandler, fLooper, "YTermView.data");
        fViewControl.Bind(fControlHandler, fLooper, "YTermView::control");

        // The rings, as the window joins them.
        fViewData.Connect(fDataIn);
        // Keys go from fViewData over fDataIn to fShellData; the shell's output returns over
        // fDataOut to fViewData. The acknowledge and control rings below have the same shape, with
        // the tty layer's nodes between view and shell in both directions.
        fDataIn.Connect(fShellData);
        fShellData.Connect(fDataOut);
        fDataOut.Connect(fViewData);
        fViewAck.Connect(fReqIn);
        fReqIn.Connect(fShellReq);
        fShellReq.Connect(fReqOut);
        fReqOut.Connect(fViewAck);
        fViewControl.Connect(fCtlIn);
        fCtlIn.Connect(fShellCtl);
        fShellCtl.Connect(fCtlOut);
        fCtlOut.Connect(fViewControl);

        // Both come last, when each node they are given is connected; a shell that writes at once,
        // such as one reporting an error, then has a complete path to the screen.
        fTermio = std::make_unique<YTermio>(fDataIn, fDataOut, fReqIn, fReqOut, fCtlIn, fCtlOut);
        fShell = std::make_unique<YShell::Obj>(fShellData, fShellReq, fShellCtl);
    }

    ~Terminal()
    {
        // Closing the view's data node hangs the line up.
        fViewData.Close();
        fShell.reset();
        fTermio.reset();
        // The handlers are deleted below, so they have to leave the looper first, under its lock,
        // when no message can be in delivery to them.
        if (fLooper->Lock()) {
            fLooper->RemoveHandler(fViewHandler);
            fLooper->RemoveHandler(fControlHandler);
            fLooper->Quit();
        }
        // The view is still alive here: fView is a member and goes only after this body, so
        // ViewHandler's plain pointer never outlives it.
        delete fViewHandler;
        delete fControlHandler;
    }

    void Type(const std::string& keys)
    {
        // The bytes enter where a real view would post its keys, so control characters such as
        // "\x03" are left for the tty layer to interpret. The call returns without waiting for an
        // effect.
        fViewData.PostMessage(make_term_data(keys.data(), keys.size()));
    }

    // Carries no size; the numbers come from ControlHandler when it is asked with 'Gr&c'.
    void ReportWindowSize() { fViewControl.PostMessage('sigW'); }

    std::string Screen()
    {
        std::string text;
        // The looper's thread changes the view as output arrives, so the text is read under its
        // lock. If the lock fails the screen counts as empty.
        if (!fLooper->Lock())
            return text;
        // Up to 200 lines above the visible top are included, so output that has just scrolled
        // away can still match: a top line of 2979 starts at 2779, one of 50 at 0. Rows below the
        // cursor are left out.
        int32 first = std::max(0, fView->TopLine() - 200);
        // Lines end with "\n" except the cursor's; trailing spaces are dropped.
        for (int32 line = first; line <= fView->CursorRow(); line++)
            text += LineText(*fView, line, fView->Width()) + (line < fView->CursorRow() ? "\n" : "");
        fLooper->Unlock();
        return text;
    }

    // Waits (up to 15 s) until the screen matches.
    bool WaitFor(const std::string& pattern, std::string* screen = nullptr)
    {
        // This is a search, so the pattern may match anywhere; tests anchor it with "^", "$" or
        // "\n" where the position matters.
        std::regex expression(pattern);
        bigtime_t deadline = system_time() + 15000000;
        std::string text;
        while (system_time() < deadline) {
            text = Screen();
            if (std::regex_search(text, expression)) {
                if (screen)
                    *screen = text;
                return true;
            }
            snooze(20000);
        }
        { ::DumpNodes(); }
        // Shows the last screen that was read, after the node table, which tells on which node the
        // traffic stopped.
        ADD_FAILURE() << "screen never showed /" << pattern << "/:\n" << text;
        return false;
    }

    YShell::Obj& Shell() { return *fShell; }
    // The shell's process: the leader of the session on the slave.
    pid_t ShellProcess() { return pty_session(fShell->fMasterFD); }
    // A process has 99 node ids in its life; ctest runs each test in its own.
    bool TableFull() const { return fShellCtl.Id() == 0; }
    int DataMessages() const { return fViewHandler->fDataMessages; }

private:
    // fScroller and fBoss are handed to the view but joined to nothing, because there is no scroll
    // bar or window here.
    RNode fViewData, fViewAck, fScroller, fBoss, fViewControl;
    RNode fDataIn, fDataOut, fReqIn, fReqOut, fCtlIn, fCtlOut;
    // fShellCtl is the last node declared, which is why TableFull() looks at its id.
    RNode fShellData, fShellReq, fShellCtl;
    YLooper* fLooper;
    std::unique_ptr<YTermView> fView;
    ViewHandler* fViewHandler;
    ControlHandler* fControlHandler;
    std::unique_ptr<YTermio> fTermio;
    std::unique_ptr<YShell::Obj> fShell;
};

// Waits (up to 10 s) until a process of that name runs in the session.
bool WaitForProcessInSession(pid_t session, const std::string& name)
{
    bigtime_t deadline = system_time() + 10000000;
    while (system_time() < deadline) {
        if (DIR* proc = opendir("/proc")) {
            while (dirent* entry = readdir(proc)) {
                std::string stat = "/proc/" + std::string(entry->d_name) + "/stat";
                FILE* file = fopen(stat.c_str(), "r");
                // Many entries of /proc are not processes and have no stat file, and a process can
                // end between readdir and fopen; both cases just move on.
                if (file == nullptr)
                    continue;
                char line[512] = {};
                size_t got = fread(line, 1, sizeof(line) - 1, file);
                fclose(file);
                line[got] = 0;
                // pid (comm) state ppid pgrp session ...
                char* open = strchr(line, '(');
                // The name may itself contain a closing parenthesis, so the last one ends it: in
                // "12 (a) b) S 1 12 12" the name is "a) b" and the fields start at S.
                char* close = strrchr(line, ')');
                if (open == nullptr || close == nullptr)
                    continue;
                std::string comm(open + 1, close);
                int ppid = 0, group = 0, sid = 0;
                char state;
                // All four fields must be read. A zombie has already ended and does not count as
                // running, even though it keeps its name and session.
                if (sscanf(close + 1, " %c %d %d %d", &state, &ppid, &group, &sid) == 4
                    && comm == name && sid == session && state != 'Z') {
                    closedir(proc);
                    return true;
                }
            }
            closedir(proc);
        }
        snooze(20000);
    }
    ADD_FAILURE() << name << " never ran in session " << session;
    return false;
}

// Gives each test a new system root and a fixed environment. Everything is set in SetUp, before a
// test makes its Terminal, because the shell starts from the environment of this process.
class ShellHarnessTest : public testing::Test {
protected:
    void SetUp() override
    {
        char root[] = "/tmp/verdan-terminal-XXXXXX";
        ASSERT_NE(mkdtemp(root), nullptr);
        fRoot = root;
        setenv("VERDAN_ROOT", root, 1);
        setenv("VERDAN_KERNEL_SERVICE", VERDAN_BINARY_DIR "/bin/verdan_kernel", 1);
        setenv("HOME", root, 1);
        // The patterns wait for this prompt. The screen text drops trailing blanks, so an idle
        // shell's screen ends in a bare "$", which "\\$$" matches: an escaped dollar, then the end
        // of the text.
        setenv("PS1", "$ ", 1);
        // An inherited command would run before each prompt and could print between the lines the
        // patterns expect.
        unsetenv("PROMPT_COMMAND");
        // A hung-up bash saves no history into the root removed after the test.
        setenv("HISTFILE", "", 1);
        // A skip in SetUp keeps the test body from running; TearDown still runs and removes the
        // root.
        if (access("/bin/bash", X_OK) != 0)
            GTEST_SKIP() << "needs bash (Debian package bash)";
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + fRoot + "'";
        // A failed removal leaves the folder behind but does not fail the test.
        if (system(command.c_str()) != 0) {
        }
    }
    // Without the startup files nothing replaces the prompt set in SetUp; -i makes the shell
    // interactive.
    std::vector<const char*> Bash() { return {"/bin/bash", "--norc", "--noprofile", "-i"}; }
    std::string fRoot;
};

}   // namespace

TEST_F(ShellHarnessTest, CommandsEchoAndRun)
{
    Terminal terminal(Bash());
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.Type("echo hello $((6*7))\r");
    std::string screen;
    // The echoed line holds the expression unexpanded, so "hello 42" can only come from the shell
    // having run it. The last part requires a new prompt.
    ASSERT_TRUE(terminal.WaitFor("\\$ echo hello \\$\\(\\(6\\*7\\)\\)\nhello 42\n\\$$", &screen));
}

TEST_F(ShellHarnessTest, ShellSeesTermAndTty)
{
    Terminal terminal(Bash());
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.Type("echo \"[$TERM] [$TTY]\"\r");
    // The echoed line shows the variable names, so only the expanded output can match.
    ASSERT_TRUE(terminal.WaitFor("\n\\[yebterm\\] \\[/dev/tt/[p-z][0-9a-f]\\]\n"));
    // Only the shell's environment has them.
    EXPECT_EQ(getenv("TTY"), nullptr);
}

TEST_F(ShellHarnessTest, InterruptStopsSleep)
{
    Terminal terminal(Bash());
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.Type("sleep 100; echo after-sleep\r");
    ASSERT_TRUE(terminal.WaitFor("sleep 100; echo after-sleep\n$"));
    // A forked child bears the name of bash until it executes sleep. Waiting for the new name
    // makes sure that the interrupt meets the sleep itself.
    ASSERT_TRUE(WaitForProcessInSession(terminal.ShellProcess(), "sleep"));
    terminal.Type("\x03");
    // The screen ended in an empty line while sleep ran, so a dollar at its end now is a new
    // prompt.
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.Type("echo back $((1+1))\r");
    std::string screen;
    ASSERT_TRUE(terminal.WaitFor("\nback 2\n", &screen));
    // ^C ended the whole command line, not only the sleep.
    EXPECT_EQ(screen.find("\nafter-sleep"), std::string::npos) << screen;
}

TEST_F(ShellHarnessTest, SuspendStopsTheForegroundJob)
{
    Terminal terminal(Bash());
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.Type("sleep 100\r");
    ASSERT_TRUE(terminal.WaitFor("sleep 100\n$"));
    ASSERT_TRUE(WaitForProcessInSession(terminal.ShellProcess(), "sleep"));
    terminal.Type("\x1a");
    // The dot does not match a newline, so both words must stand on one line, that of the shell's
    // job report.
    ASSERT_TRUE(terminal.WaitFor("Stopped.*sleep 100"));
    terminal.Type("kill %1; echo killed\r");
    ASSERT_TRUE(terminal.WaitFor("\nkilled\n"));
}

TEST_F(ShellHarnessTest, WindowSizeReachesTheShell)
{
    // Differs from the default 80 x 24 in both directions, so a size left at the default can't
    // pass.
    Terminal terminal(Bash(), 100, 30);
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    terminal.ReportWindowSize();
    // The report travels the control ring and ends in a window-size request.
    struct winsize size = {};
    // The report is only posted and takes effect on other threads, so the size is polled on the
    // master side until the rows are right.
    bigtime_t deadline = system_time() + 10000000;
    while (system_time() < deadline) {
        if (ioctl(terminal.Shell().fMasterFD, TIOCGWINSZ, &size) == 0 && size.ws_row == 30)
            break;
        snooze(20000);
    }
    EXPECT_EQ(size.ws_col, 100);
    terminal.Type("stty size\r");
    ASSERT_TRUE(terminal.WaitFor("\n30 100\n"));
}

TEST_F(ShellHarnessTest, LongOutputComesInSeveralAcknowledgedMessages)
{
    Terminal terminal(Bash());
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    ASSERT_TRUE(terminal.WaitFor("\\$$"));
    // Taken after the first prompt, so start-up messages don't count. The numbers 1 to 3000 with
    // their newlines make 9 x 2 + 90 x 3 + 900 x 4 + 2001 x 5 = 13893 bytes, and 13893 / 1024
    // rounds up to 14.
    int before = terminal.DataMessages();
    terminal.Type("seq 1 3000\r");
    ASSERT_TRUE(terminal.WaitFor("\n2999\n3000\n\\$$"));
    // 13893 bytes of output at most 1024 a read.
    EXPECT_GE(terminal.DataMessages() - before, 14);
}

TEST_F(ShellHarnessTest, MissingShellIsReported)
{
    Terminal terminal({"/nonexistent/shell"});
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // The message arrives as ordinary output on the data ring; "^" requires it to be the first
    // thing on the screen.
    ASSERT_TRUE(terminal.WaitFor("^YShell: can't find the shell\n"));
}

TEST_F(ShellHarnessTest, NoFreePairIsReported)
{
    std::vector<int> taken;
    // Eleven letters of sixteen digits make 176 pairs: 0 gives p0, 17 gives q1 and 175 gives zf.
    for (int i = 0; i < 176; i++) {
        char path[16];
        snprintf(path, sizeof(path), "/dev/pt/%c%x", 'p' + i / 16, i % 16);
        int fd = pty_open(path, O_RDWR);
        if (fd >= 0)
            taken.push_back(fd);
    }
    ASSERT_EQ(taken.size(), 176u);
    {
        // The terminal lives in a block of its own, so it is gone before the pairs are given back
        // below.
        Terminal terminal(Bash());
        if (terminal.TableFull())
            GTEST_SKIP() << "the node table of this process is used up; run the test alone";
        ASSERT_TRUE(terminal.WaitFor("^YShell: can't open a pty\n"));
    }
    for (int fd : taken)
        pty_close(fd);
}

TEST_F(ShellHarnessTest, ClosingTheViewHangsUpTheShell)
{
    pid_t shell;
    {
        Terminal terminal(Bash());
        if (terminal.TableFull())
            GTEST_SKIP() << "the node table of this process is used up; run the test alone";
        ASSERT_TRUE(terminal.WaitFor("\\$$"));
        shell = terminal.ShellProcess();
        // kill() takes 0 and negative numbers as groups of processes, so the id must be positive
        // before it is used below.
        ASSERT_GT(shell, 0);
        ASSERT_EQ(kill(shell, 0), 0);
    }
    // The hang-up ends the shell; its end is collected, so it disappears.
    bigtime_t deadline = system_time() + 10000000;
    // Signal 0 only asks whether the process exists. A zombie still does, so the loop ends early
    // only once the shell has ended and been collected.
    while (kill(shell, 0) == 0 && system_time() < deadline)
        snooze(20000);
    EXPECT_NE(kill(shell, 0), 0);
}

TEST_F(ShellHarnessTest, DefaultCommandIsALoginShell)
{
    Terminal terminal({"/bin/sh", "-login"});
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    // No prompt is awaited, since a login shell reads profiles that may set another one. The keys
    // wait in the terminal until the shell reads them.
    terminal.Type("echo \"login:$(shopt -q login_shell && echo yes)\"\r");
    ASSERT_TRUE(terminal.WaitFor("\nlogin:yes\n"));
}

TEST_F(ShellHarnessTest, LoginShellLivesInTheSystemsHome)
{
    auto writeFile = [](const std::string& path, const char* text) {
        std::ofstream(path) << text;
    };
    // The host user's home, with a profile the shell must not read.
    std::string hostHome = fRoot + "/host-home";
    ASSERT_EQ(mkdir(hostHome.c_str(), 0700), 0);
    writeFile(hostHome + "/.bash_profile", "echo host-profile-read\n");
    // Set before the shell starts, so a shell that simply inherited HOME would read the host
    // profile and fail the checks below.
    setenv("HOME", hostHome.c_str(), 1);
    std::string home;
    // Resolved under the VERDAN_ROOT that SetUp made; the folder has to exist before the profile
    // is written into it.
    ASSERT_EQ(find_directory(Y_USER_DIRECTORY, &home, true), Y_OK);
    writeFile(home + "/.bash_profile", "echo system-profile-read\n");

    Terminal terminal({"/bin/sh", "-login"});
    if (terminal.TableFull())
        GTEST_SKIP() << "the node table of this process is used up; run the test alone";
    terminal.Type("echo \"[$HOME] [$VERDAN_ROOT]\"\r");
    std::string screen;
    ASSERT_TRUE(terminal.WaitFor("\n\\[" + home + "\\] \\[" + fRoot + "\\]\n", &screen));
    EXPECT_NE(screen.find("system-profile-read"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("host-profile-read"), std::string::npos) << screen;
    // Only the shell's environment changed.
    EXPECT_EQ(getenv("HOME"), hostHome);
}

namespace {

// Whether the team is among the system's teams, as get_next_team_info
// lists them; its command line in `args`.
bool ListedTeam(team_id team, std::string* args = nullptr)
{
    // The cookie holds the place in the list between calls and starts at 0 for a full pass.
    int32 cookie = 0;
    team_info info;
    while (get_next_team_info(&cookie, &info) == Y_OK) {
        if (info.team == team) {
            if (args)
                *args = info.args;
            return true;
        }
    }
    return false;
}

std::string LinkOf(const std::string& path)
{
    char target[256];
    ssize_t got = readlink(path.c_str(), target, sizeof(target) - 1);
    // readlink writes no terminating zero, so the length comes from its result. A failure gives an
    // empty string.
    return got > 0 ? std::string(target, size_t(got)) : std::string();
}

}   // namespace

TEST_F(ShellHarnessTest, ShellIsATeamUntilTheHangUp)
{
    team_id team;
    {
        Terminal terminal(Bash());
        if (terminal.TableFull())
            GTEST_SKIP() << "the node table of this process is used up; run the test alone";
        ASSERT_TRUE(terminal.WaitFor("\\$$"));
        team = terminal.Shell().fShellThread;
        ASSERT_GT(team, 0);
        std::string args;
        ASSERT_TRUE(ListedTeam(team, &args)) << "team " << team << " is not listed";
        // rfind with position 0 tests for a prefix, so the remaining arguments don't matter.
        EXPECT_EQ(args.rfind("/bin/bash --norc", 0), 0u) << args;
        team_info info;
        EXPECT_EQ(get_team_info(team, &info), Y_OK);
        // The team knows its own id.
        terminal.Type("echo \"team:$VERDAN_TEAM_ID\"\r");
        ASSERT_TRUE(terminal.WaitFor("\nteam:" + std::to_string(team) + "\n"));
    }
    // The hang-up ends the team.
    bigtime_t deadline = system_time() + 10000000;
    while (ListedTeam(team) && system_time() < deadline)
        snooze(20000);
    EXPECT_FALSE(ListedTeam(team));
    team_info info;
    EXPECT_NE(get_team_info(team, &info), Y_OK);
}

TEST_F(ShellHarnessTest, ShellsStartingTogetherGetTheirOwnSlaves)
{
    // Notes where this process's own standard descriptors lead, to show after the starts that
    // opening the slaves did not redirect them.
    std::string before[3];
    for (int fd = 0; fd < 3; fd++)
        before[fd] = LinkOf("/proc/self/fd/" + std::to_string(fd));
    const int kShells = 3;
    std::unique_ptr<Terminal> terminals[kShells];
    std::vector<std::thread> starters;
    // The index is captured by value because the loop changes it while the threads run; each
    // thread fills only its own slot, and the slots are read after the joins.
    for (int i = 0; i < kShells; i++)
        starters.emplace_back([&, i] { terminals[i] = std::make_unique<Terminal>(Bash()); });
    for (std::thread& starter : starters)
        starter.join();
    for (int fd = 0; fd < 3; fd++)
        EXPECT_EQ(LinkOf("/proc/self/fd/" + std::to_string(fd)), before[fd]) << "descriptor " << fd;
    for (int i = 0; i < kShells; i++) {
        SCOPED_TRACE("shell " + std::to_string(i));
        Terminal& terminal = *terminals[i];
        if (terminal.TableFull())
            GTEST_SKIP() << "the node table of this process is used up; run the test alone";
        ASSERT_TRUE(terminal.WaitFor("\\$$"));
        char slave[128];
        ASSERT_EQ(ptsname_r(terminal.Shell().fMasterFD, slave, sizeof(slave)), 0);
        pid_t shell = terminal.ShellProcess();
        ASSERT_GT(shell, 0);
        // Descriptors 0 to 2 are this pair's slave, and nothing else came
        // along (bash keeps one more copy of its terminal).
        std::string folder = "/proc/" + std::to_string(shell) + "/fd";
        DIR* fds = opendir(folder.c_str());
        ASSERT_NE(fds, nullptr);
        int standard = 0;
        while (dirent* entry = readdir(fds)) {
            if (entry->d_name[0] == '.')
                continue;
            int fd = atoi(entry->d_name);
            // Adds 1 for each of the descriptors 0, 1 and 2, so a missing one shows in the sum
            // checked after the loop.
            standard += fd < 3;
            EXPECT_EQ(LinkOf(folder + "/" + entry->d_name), slave) << "descriptor " << fd;
        }
        closedir(fds);
        EXPECT_EQ(standard, 3);
    }
}
