// calah as a person plays it, across processes: calah runs in the headless
// display server with its standard streams on pipes of this test, which
// either plays the engine's side line by line or relays between calah and
// the real `engine -g`, logging both streams. The windows are driven with
// the display controls only and read through their views' texts.

#include "Cursor.h"
#include "DisplayControl.h"
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

// A program with its standard input and output on pipes.
struct Piped {
    pid_t pid = -1;
    int in = -1;    // writes go to its standard input
    int out = -1;   // its standard output

    bool Start(const std::string& program, const std::vector<std::string>& args)
    {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            std::vector<char*> argv {const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        return pid > 0;
    }
    void CloseInput()
    {
        if (in >= 0)
            close(in);
        in = -1;
    }
    // Its exit status, waiting up to `timeout`; -1 if it has not ended.
    int Wait(bigtime_t timeout)
    {
        int status = -1;
        bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
        if (!ended)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~Piped()
    {
        CloseInput();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
};

// Lines read from a descriptor on a thread of their own, kept in order; a
// line is what ends with a newline (the last, unended part when the stream
// ends). Each line may be handed on to another descriptor as it comes.
class Lines {
public:
    Lines(int from, int forwardTo = -1) : fFrom(from), fForward(forwardTo)
    {
        fThread = std::thread([this] { Read(); });
    }
    ~Lines()
    {
        if (fThread.joinable())
            fThread.join();
    }
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fLines;
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fEnded;
    }
    // Waits until a line satisfies `match`, from line `start` on; its index.
    int WaitFor(const std::function<bool(const std::string&)>& match, size_t start = 0, bigtime_t timeout = kWait)
    {
        int found = -1;
        wait_until(
            [&] {
                std::vector<std::string> lines = Snapshot();
                for (size_t i = start; i < lines.size(); i++)
                    if (match(lines[i])) {
                        found = int(i);
                        return true;
                    }
                return false;
            },
            timeout);
        return found;
    }
    void Join() { fThread.join(); }

private:
    void Read()
    {
        // A peer that has ended makes the forward fail, not the test: the
        // signal stays blocked in this thread alone (the programs started
        // from the test keep theirs).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        std::string pending;
        char buffer[4096];
        for (;;) {
            ssize_t n = read(fFrom, buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (fForward >= 0 && write(fForward, buffer, size_t(n)) != n)
                fForward = -1;
            std::lock_guard<std::mutex> lock(fLock);
            pending.append(buffer, size_t(n));
            size_t newline;
            while ((newline = pending.find('\n')) != std::string::npos) {
                fLines.push_back(pending.substr(0, newline + 1));
                pending.erase(0, newline + 1);
            }
        }
        std::lock_guard<std::mutex> lock(fLock);
        if (!pending.empty())
            fLines.push_back(pending);
        fEnded = true;
        if (fForward >= 0)
            close(fForward);
    }

    int fFrom;
    int fForward;
    std::mutex fLock;
    std::vector<std::string> fLines;
    bool fEnded = false;
    std::thread fThread;
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

class CalahTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartDisplay(), Y_OK);
        ASSERT_TRUE(fCalah.Start(bin_path("calah"), {}));
    }
    // The screen the display server starts with.
    virtual status_t StartDisplay() { return fServices.StartDisplay("800x600"); }

    // Waits for the main window.
    void WaitForWindow() { ASSERT_EQ(fControl.WaitForWindow("Zezov", kWait, &fWindow), Y_OK); }

    // The engine's side, played by the test.
    void Send(const std::string& line)
    {
        std::string l = line + "\n";
        ASSERT_EQ(write(fCalah.in, l.data(), l.size()), ssize_t(l.size()));
    }

    // The text of the view of that name inside the box labelled `box`.
    std::string BoxText(const char* box)
    {
        std::vector<ViewInfo> views;
        if (fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
            return "?";
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].label == box)
                return views[i + 1].text;
        return "?";
    }
    bool BoxShows(const char* box, const std::string& text)
    {
        return wait_until([&] { return BoxText(box) == text; }, kWait);
    }

    // The point on the screen of a hole record's centre.
    YPoint Hole(int record) const
    {
        static const float kMenuBar = 20;
        float x, y;
        if (record == 0) {
            x = 66;
            y = 119;
        } else if (record <= 6) {
            x = float(129 + 72 * (record - 1));
            y = 49;
        } else if (record == 7) {
            x = 552;
            y = 119;
        } else {
            x = float(129 + 72 * (record - 8));
            y = 189;
        }
        return YPoint(fWindow.frame.left + x, fWindow.frame.top + kMenuBar + y);
    }

    std::vector<WindowInfo> Windows(const char* title)
    {
        std::vector<WindowInfo> all, found;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            if (w.title == title && !w.hidden)
                found.push_back(w);
        return found;
    }

    // Clicks the alert's "Okay" once an alert shows one.
    bool CloseAlert() { return answer_alert(fControl, "", "Okay", kWait); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    Piped fCalah;
};

const std::string kOpening = "!  0  3  3  3  3  3  3  0  3  3  3  3  3  3";

// ---- the engine's side played by the test

TEST_F(CalahTest, ProspectsWordsAtEachBound)
{
    Lines answers(fCalah.out);
    WaitForWindow();
    struct Case {
        const char* probability;
        const char* word;
    };
    // The engine's six decimals on either side of each bound.
    const Case cases[] = {{"0.000000", "Nonexistent"}, {"0.339229", "Minuscule"}, {"0.339230", "Feeble"},
        {"0.378879", "Feeble"}, {"0.378880", "Diminished"}, {"0.456532", "Diminished"}, {"0.456533", "Middling"},
        {"0.500000", "Drawish"}, {"0.559876", "Middling"}, {"0.559877", "Encouraging"}, {"0.631201", "Encouraging"},
        {"0.631202", "Strong"}, {"0.704301", "Strong"}, {"0.704302", "Overwhelming"}, {"0.999999", "Overwhelming"},
        {"1.000000", "Assured"}};
    size_t ticks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        Send(std::string("You've got a ") + c.probability + " win probability.  Ha.");
        // A tick after it: its answer says the line before was taken.
        Send("tick          6 120");
        ticks++;
        ASSERT_TRUE(wait_until([&] { return answers.Snapshot().size() >= ticks; }, kWait));
        EXPECT_TRUE(BoxShows("Your winning prospects", c.word));
    }
    for (const std::string& line : answers.Snapshot())
        EXPECT_EQ(line, "\n");
    // Game over clears the prospects and the speed.
    Send("Game over -- you won 20-16.");
    ASSERT_TRUE(CloseAlert());
    EXPECT_TRUE(BoxShows("Your winning prospects", ""));
    EXPECT_TRUE(BoxShows("Machine speed (nodes/sec)", ""));
    ASSERT_TRUE(wait_until([&] { return answers.Snapshot().back() == "y\n"; }, kWait));
    // The end of the engine's output ends calah, which closes its own.
    fCalah.CloseInput();
    EXPECT_EQ(fCalah.Wait(kWait), 0);
    answers.Join();
    EXPECT_TRUE(answers.Ended());
}

TEST_F(CalahTest, StoneCountAndSpeedBoxes)
{
    Lines answers(fCalah.out);
    WaitForWindow();
    Send("Using a search depth of 0.");
    Send("!  0  3  7  3  3  3  3  0  3  3  3  3  3 12");
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    // The count under the mouse, right-aligned in six characters; nothing
    // between the holes.
    ASSERT_EQ(fControl.MovePointer(Hole(2)), Y_OK);
    EXPECT_TRUE(BoxShows("Stone Count", "     7"));
    ASSERT_EQ(fControl.MovePointer(Hole(13)), Y_OK);
    EXPECT_TRUE(BoxShows("Stone Count", "    12"));
    ASSERT_EQ(fControl.MovePointer(YPoint(fWindow.frame.left + 300, fWindow.frame.top + 140)), Y_OK);
    EXPECT_TRUE(BoxShows("Stone Count", ""));
    // 1000 positions in half a second.
    Send("tick       1000 500000");
    EXPECT_TRUE(BoxShows("Machine speed (nodes/sec)", "2000"));
    EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    // Closing the window closes calah's output; the engine's end of input
    // follows, as the engine ends then, and calah ends.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    answers.Join();
    EXPECT_TRUE(answers.Ended());
    fCalah.CloseInput();
    EXPECT_EQ(fCalah.Wait(kWait), 0);
}

TEST_F(CalahTest, TwoRulesWindowsScrollApart)
{
    Lines answers(fCalah.out);
    WaitForWindow();
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Info", "Rules..."}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Windows("Rules of Zezov").size() == 1; }, kWait));
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Info", "Rules..."}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Windows("Rules of Zezov").size() == 2; }, kWait));
    std::vector<WindowInfo> rules = Windows("Rules of Zezov");
    auto value = [&](const WindowInfo& w, const char* name) {
        std::vector<ViewInfo> views;
        fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.name == name)
                return name == std::string("T") ? v.text : v.value;
        return std::string("?");
    };
    // The 22 pieces, the headings among them.
    std::string text = value(rules[0], "T");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
    EXPECT_NE(text.find("BACKGROUND\n"), std::string::npos);
    EXPECT_NE(text.find("END OF GAME\n"), std::string::npos);
    // Both windows lie on each other; the front one's bar scrolls it alone.
    WindowInfo front = rules[0];
    ASSERT_EQ(fControl.Activate(front), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(front.frame.left + 492, front.frame.top + 150)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return value(front, "SB") != "0"; }, kWait));
    EXPECT_EQ(value(rules[1], "SB"), "0");
    ASSERT_EQ(fControl.Close(front), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Windows("Rules of Zezov").size() == 1; }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    answers.Join();
    fCalah.CloseInput();
    EXPECT_EQ(fCalah.Wait(kWait), 0);
}

TEST_F(CalahTest, TheCursorIsAHandOnThePlayersTurnAndBusyWhileTheEngineThinks)
{
    Lines answers(fCalah.out);
    WaitForWindow();
    auto cursor = [&] {
        std::vector<uint8> data;
        bool shown = false;
        EXPECT_EQ(fControl.GetCursor(&data, &shown), Y_OK);
        return data;
    };
    const std::vector<uint8> hand(Y_HAND_CURSOR, Y_HAND_CURSOR + 68);
    // The busy cursor: an X of two crossing bars, hot spot in its middle.
    auto busy = [](const std::vector<uint8>& c) {
        return c.size() == 68 && c[0] == 16 && c[1] == 1 && c[2] == 8 && c[3] == 8 && c[4] == 0x60 && c[5] == 0x06
            && c[18] == 0x04 && c[19] == 0x20 && c[36] == 0 && c[38] == 0x60 && c[39] == 0x06;
    };
    Send("!  0  3  3  3  3  3  3  0  3  3  3  3  3  3");
    Send("Please enter your move.");
    ASSERT_TRUE(wait_until([&] { return cursor() == hand; }, kWait));
    // The player's move: the engine's turn, busy once it takes longer than
    // a moment.
    Send("You move 3");
    ASSERT_TRUE(wait_until([&] { return busy(cursor()); }, kWait));
    // The engine's move, then the player's turn: the hand again.
    Send("I move d");
    Send("Please enter your move.");
    ASSERT_TRUE(wait_until([&] { return cursor() == hand; }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    answers.Join();
    fCalah.CloseInput();
    EXPECT_EQ(fCalah.Wait(kWait), 0);
}

// ---- looks, pixel for pixel, on 8-bit and 32-bit screens

class CalahLooks : public CalahTest, public testing::WithParamInterface<const char*> {
protected:
    status_t StartDisplay() override
    {
        return fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()});
    }
    ::testing::AssertionResult LooksLike(const WindowInfo& window, const std::string& name)
    {
        if (fControl.Sync(window) != Y_OK)
            return ::testing::AssertionFailure() << "the window " << window.title << " does not answer";
        return matches_golden(fControl, window.id, "calah_" + name + "_" + GetParam(), kWait);
    }
};

TEST_P(CalahLooks, BoardStonesHoverBoxesAndRules)
{
    Lines answers(fCalah.out);
    WaitForWindow();
    // A hole's stones lie turned at random (the generator is seeded by the
    // thread at each start), so the holes hold one stone or none here,
    // which looks the same at any turn; the layouts of more stones are
    // drawn with a known seed in the board's own test. The boxes filled.
    Send("Using a search depth of 0.");
    Send("!  1  1  0  1  1  0  1  1  0  1  1  1  0  1");
    Send("You've got a 0.631202 win probability.  Ha.");
    Send("tick       1000 500000");
    ASSERT_TRUE(BoxShows("Machine speed (nodes/sec)", "2000"));
    ASSERT_TRUE(BoxShows("Your winning prospects", "Strong"));
    EXPECT_TRUE(LooksLike(fWindow, "board"));
    // The player's turn: the stones of the hole under the mouse change
    // colour.
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    Send("Please enter your move.");
    // A tick after it: its answer says the prompt before was taken.
    Send("tick       1000 500000");
    ASSERT_TRUE(wait_until([&] { return answers.Snapshot().size() >= 2; }, kWait));
    ASSERT_EQ(fControl.MovePointer(Hole(10)), Y_OK);
    ASSERT_TRUE(BoxShows("Stone Count", "     1"));
    EXPECT_TRUE(LooksLike(fWindow, "hover"));
    // The rules window.
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"Info", "Rules..."}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Windows("Rules of Zezov").size() == 1; }, kWait));
    EXPECT_TRUE(LooksLike(Windows("Rules of Zezov")[0], "rules"));
    ASSERT_EQ(fControl.Close(Windows("Rules of Zezov")[0]), Y_OK);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    answers.Join();
    fCalah.CloseInput();
    EXPECT_EQ(fCalah.Wait(kWait), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, CalahLooks, testing::Values("8", "32"));

// ---- against the real engine

TEST_F(CalahTest, WholeGameAgainstTheEngine)
{
    Piped engine;
    ASSERT_TRUE(engine.Start(bin_path("engine"), {"-g", "-s", "1"}));
    // The relay: the engine's lines to calah and calah's to the engine,
    // each stream logged.
    Lines fromEngine(engine.out, fCalah.in);
    fCalah.in = -1;
    Lines fromCalah(fCalah.out, engine.in);
    engine.in = -1;
    WaitForWindow();
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);

    // The depth control is open at the start: one step down its bar.
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fWindow, &views), Y_OK);
    YRect bar;
    for (const ViewInfo& v : views)
        if (v.name == "SB")
            bar = v.frame;
    YPoint down(fWindow.frame.left + (bar.left + bar.right) / 2, fWindow.frame.top + bar.bottom - 4);
    ASSERT_GE(fromEngine.WaitFor([](const std::string& l) { return StartsWith(l, "Please"); }), 0);
    // The bar opens once the board is attached: clicked until it answers.
    ASSERT_TRUE(wait_until(
        [&] {
            EXPECT_EQ(fControl.Click(down), Y_OK);
            return fromCalah.WaitFor([](const std::string& l) { return StartsWith(l, "d "); }, 0, 1000000) >= 0;
        },
        kWait));
    EXPECT_EQ(fromCalah.Snapshot()[0], "d 1\n");

    // A prompt is open while the engine has asked more often than calah
    // has answered (each accepted click writes one move; a depth line is
    // answered by the prompt again).
    auto movesOf = [](const std::vector<std::string>& said) {
        return int(std::count_if(said.begin(), said.end(), [](const std::string& l) { return l[0] >= '1' && l[0] <= '9'; }));
    };
    // The result line; "Another game? " is completed only by the answer.
    auto over = [](const std::string& l) { return StartsWith(l, "Game over") || StartsWith(l, "The game is a draw"); };
    int moves = 0;
    for (;;) {
        std::vector<std::string> lines;
        ASSERT_TRUE(wait_until(
            [&] {
                lines = fromEngine.Snapshot();
                int asked = int(std::count_if(
                    lines.begin(), lines.end(), [](const std::string& l) { return StartsWith(l, "Please"); }));
                std::vector<std::string> said = fromCalah.Snapshot();
                int depths = int(std::count_if(
                    said.begin(), said.end(), [](const std::string& l) { return StartsWith(l, "d "); }));
                return asked > moves + depths || over(lines.back());
            },
            kWait));
        if (over(lines.back())) {
            ASSERT_TRUE(CloseAlert());
            ASSERT_GE(fromCalah.WaitFor([](const std::string& l) { return l == "y\n"; }), 0);
            break;
        }
        // The board of the open prompt: play the first of the player's
        // holes with stones, every other move with a double click.
        std::string board;
        for (const std::string& l : lines)
            if (l[0] == '!')
                board = l;
        int hole = -1;
        for (int k = 8; k < 14 && hole < 0; k++)
            if (atoi(board.c_str() + 1 + 3 * k) != 0)
                hole = k;
        ASSERT_GE(hole, 0);
        // calah takes the prompt once it has shown the engine's move: until
        // then a click only beeps, so it is tried again.
        ASSERT_TRUE(wait_until(
            [&] {
                EXPECT_EQ(fControl.Click(Hole(hole), 1, moves % 2 == 1 ? 2 : 1), Y_OK);
                return wait_until([&] { return movesOf(fromCalah.Snapshot()) > moves; }, 1000000);
            },
            kWait))
            << [&] {
                   std::string all = "clicked " + std::to_string(hole) + "\n";
                   for (const std::string& l : fromEngine.Snapshot())
                       all += "< " + l;
                   for (const std::string& l : fromCalah.Snapshot())
                       all += "> " + l;
                   return all;
               }();
        moves++;
        std::string echo = "You move " + std::to_string(hole - 7) + "\n";
        ASSERT_GE(fromEngine.WaitFor([&](const std::string& l) { return l == echo; }, lines.size()), 0);
        if (moves == 1) {
            // After the first move the depth control closes; clicked
            // once closed, it says nothing.
            ASSERT_TRUE(wait_until(
                [&] {
                    std::vector<ViewInfo> now;
                    fControl.ListViews(fWindow, &now);
                    return std::any_of(
                        now.begin(), now.end(), [](const ViewInfo& v) { return v.name == "SB" && v.disabled; });
                },
                kWait));
            ASSERT_EQ(fControl.Click(down), Y_OK);
        }
    }
    // The game-over alert's "Okay" answered; the next game starts.
    ASSERT_GE(fromEngine.WaitFor([](const std::string& l) { return l == kOpening + "\n"; }, 1), 0);
    // The next game opens the depth control, and calah tells its depth
    // again before the engine goes.
    int yesAt = fromCalah.WaitFor([](const std::string& l) { return l == "y\n"; });
    ASSERT_GE(yesAt, 0);
    ASSERT_GE(fromCalah.WaitFor([](const std::string& l) { return StartsWith(l, "d "); }, size_t(yesAt) + 1), 0);

    // The end of the engine's output ends calah; calah's end closes the
    // engine's input, and the engine ends.
    kill(engine.pid, SIGTERM);
    EXPECT_EQ(fCalah.Wait(kWait), 0);
    EXPECT_NE(engine.Wait(kWait), -1);
    fromEngine.Join();
    fromCalah.Join();

    // What calah wrote: one move per prompt (double clicks too), "\n" for
    // each tick, depths only before a game's first move, "y" once.
    std::vector<std::string> said = fromCalah.Snapshot(), heard = fromEngine.Snapshot();
    int movesWritten = 0, answersWritten = 0, depths = 0, yes = 0;
    bool moved = false;
    for (const std::string& l : said) {
        if (l == "\n") {
            answersWritten++;
        } else if (l == "y\n") {
            yes++;
            moved = false;   // a new game: the depth control opens again
        } else if (StartsWith(l, "d ")) {
            depths++;
            EXPECT_FALSE(moved) << "a depth after the game's first move";
        } else {
            int n = atoi(l.c_str());
            EXPECT_TRUE(n >= 1 && n <= 6 && l == std::to_string(n) + "\n") << l;
            movesWritten++;
            moved = true;
        }
    }
    int ticks = int(std::count_if(heard.begin(), heard.end(), [](const std::string& l) { return StartsWith(l, "tick"); }));
    EXPECT_EQ(movesWritten, moves);
    // "d 1" from the bar, and again when the next game opens the control.
    EXPECT_GE(depths, 2);
    EXPECT_EQ(yes, 1);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(answersWritten, ticks);
    EXPECT_GE(answersWritten, ticks - 1);   // the last may have been cut by the end
    for (const std::string& l : heard)
        EXPECT_FALSE(StartsWith(l, "illegal")) << l;
}

}   // namespace
