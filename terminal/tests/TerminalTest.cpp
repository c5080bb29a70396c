// The Terminal program as a person uses it, across processes: it runs in
// the headless display server with a real shell on a pseudo-terminal, and
// the test drives it with the display controls only (typing, menus,
// closing), reading the view's text and screenshots. The view's drawing is
// checked against goldens drawn into bitmaps.

#include "testing/PngGolden.h"
#include "PyteScreen.h"
#include "TermTestSupport.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include "ground/Kernel.h"

#include <testing/Alerts.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

using namespace verdan_test;
using namespace yeb::display;

namespace {

// ---- the view's drawing

// A view of 40 x 6 cells with styled text and a selection, drawn into a
// bitmap of that colour space as a window draws it.
std::unique_ptr<YBitmap> DrawStyled(color_space space)
{
    termtest::SharedNodes& n = termtest::SharedNodes::Get();
    auto* view = new YTermView(YRect(0, 0, 279, 89), n.data, n.ack, n.scroller, n.boss, n.control);
    auto bitmap = std::make_unique<YBitmap>(view->Frame().OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, space);
    bitmap->AddChild(view);
    bitmap->Lock();
    view->AttachedToWindow();
    termtest::Feed(*view, "plain \x1b[1mbold\x1b[0m \x1b[4munder\x1b[0m \x1b[7minverse\x1b[0m\r\n"
                          "\x1b[31mred\x1b[0m \x1b[44mon blue\x1b[0m\r\n"
                          "selected past the end\r\nnext line\r\n$ ");
    // From "past" on line 2 into line 3: the rest of line 2 fills to the
    // right edge.
    view->Select(YTermView::Position(2, 9), YTermView::Position(3, 4));
    view->FlushLineCache();
    bitmap->Unlock();
    gallery::DrawOffscreen(bitmap.get());
    return bitmap;
}

TEST(TermViewGoldenTest, CellsBoldUnderlineInverseAndSelectionPastTheEnd)
{
    EXPECT_TRUE(CompareWithGolden(*DrawStyled(Y_RGB32), "term_view_32"));
    EXPECT_TRUE(CompareWithGolden(*DrawStyled(Y_CMAP8), "term_view_8"));
}

// Cells of bytes above 0x7F keep every later cell in its column: in each
// pair of rows the bar stands in the same column after a whole UTF-8
// character (two cells), a cut one (a lone lead byte) and Latin-1 bytes.
TEST(TermViewGoldenTest, CellsAfterBytesAboveAsciiStayInTheirColumns)
{
    termtest::SharedNodes& n = termtest::SharedNodes::Get();
    auto* view = new YTermView(YRect(0, 0, 279, 89), n.data, n.ack, n.scroller, n.boss, n.control);
    YBitmap bitmap(view->Frame().OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->AttachedToWindow();
    termtest::Feed(*view, "caf\xC3\xA9|\r\ncafxx|\r\n"
                          "\xE2 x|\r\n. x|\r\n"
                          "\xE9\xE9\xE9|\r\n...|");
    view->FlushLineCache();
    float cellWidth = view->CharWidth();
    float lineHeight = view->LineHeight();
    bitmap.Unlock();
    gallery::DrawOffscreen(&bitmap);

    auto cell = [&](int32 row, int32 column) {
        std::vector<uint32> pixels;
        const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
        for (int32 y = int32(row * lineHeight); y < int32((row + 1) * lineHeight); y++) {
            const uint32* line = reinterpret_cast<const uint32*>(bits + y * bitmap.BytesPerRow());
            for (int32 x = int32(column * cellWidth); x < int32((column + 1) * cellWidth); x++)
                pixels.push_back(line[x] & 0xFFFFFFu);
        }
        return pixels;
    };
    struct Bar { int32 row, column; };
    for (Bar bar : {Bar{0, 5}, Bar{2, 3}, Bar{4, 3}}) {
        SCOPED_TRACE(bar.row);
        std::vector<uint32> expected = cell(bar.row + 1, bar.column);
        ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](uint32 p) { return p != 0xFFFFFFu; }));
        EXPECT_EQ(cell(bar.row, bar.column), expected);
    }
}

// ---- the program

class TerminalTest : public ProgramTest<> {
protected:
    void SetUp() override
    {
        // The terminal type, where the system installs it.
        std::string folder = system_path("/boot/verdan/etc/terminfo/y");
        run_command("mkdir -p '" + folder + "' && cp '" TERMINFO_BUILD_DIR "/y/yebterm' '" + folder + "/'");
        // No defaults file of an earlier test.
        std::remove(system_path("/boot/home/config/settings/Terminal").c_str());
        ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK);
    }

    // A terminal with a plain shell whose prompt is "$ ".
    team_id Start(std::vector<std::string> args = {}, std::vector<std::string> env = {})
    {
        if (args.empty())
            args = {"/bin/bash", "--norc", "--noprofile", "-i"};
        env.push_back("PS1=$ ");
        return ProgramTest::Start(bin_path("Terminal"), args, env);
    }

    WindowInfo Window(const std::string& title)
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title.c_str(), 30000000, &window), Y_OK) << title;
        return window;
    }

    std::string Text(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        if (fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "YTermView") != Y_OK
            || views.empty())
            return "";
        return views[0].text;
    }

    // Waits until the view's text matches.
    bool WaitForText(const WindowInfo& window, const std::string& pattern, std::string* text = nullptr)
    {
        std::regex expression(pattern);
        std::string last;
        bool found = wait_until([&] {
            last = Text(window);
            return std::regex_search(last, expression);
        }, 30000000);
        if (text != nullptr)
            *text = last;
        EXPECT_TRUE(found) << "never showed /" << pattern << "/:\n" << last;
        return found;
    }

    std::vector<std::string> Titles()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        std::vector<std::string> titles;
        for (const WindowInfo& w : windows) {
            if (!w.hidden && w.title.rfind("Terminal", 0) == 0)
                titles.push_back(w.title);
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    bool WaitForTitles(const std::vector<std::string>& expected)
    {
        bool found = wait_until([&] { return Titles() == expected; }, 30000000);
        EXPECT_TRUE(found) << testing::PrintToString(Titles());
        return found;
    }

    // The window that has the focus, an empty one when none has.
    WindowInfo Active()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.active)
                return w;
        }
        return WindowInfo();
    }

};

TEST_F(TerminalTest, RunsTheShellAndClosesWhenItExits)
{
    team_id team = Start();
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    ASSERT_EQ(fControl.Type("echo hello $((6*7))\n"), Y_OK);
    ASSERT_TRUE(WaitForText(window, "\nhello 42\n\\$ ?$"));
    // ^C ends a foreground job and the shell goes on.
    ASSERT_EQ(fControl.Type("sleep 100.4217\n"), Y_OK);
    // Once the job runs in the foreground.
    ASSERT_TRUE(wait_until([] { return !run_command("pgrep -f '^sleep 100.4217$'").empty(); }, 30000000));
    ASSERT_EQ(fControl.Type("\x03"), Y_OK);
    ASSERT_EQ(fControl.Type("echo after $?\n"), Y_OK);
    ASSERT_TRUE(WaitForText(window, "after 130"));
    ASSERT_EQ(fControl.Type("exit\n"), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(team, 30000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    fTeams.clear();
}

// Programs drawn in the window on its real pseudo-terminal: the window's
// screen shows pyte's screen of the bytes the terminal read. `script` runs
// each program on a pseudo-terminal of its own, of the window's size, and
// passes on, and keeps in its log, exactly what the program prints; the
// screen is cleared before, as pyte starts blank. The screens are compared
// once the program has stopped drawing, so that what is compared is what it
// drew, not the blank screen before it.
TEST_F(TerminalTest, ProgramsDrawWhatPyteDraws)
{
    ASSERT_TRUE(termtest::HavePyte()) << "needs pyte in " << termtest::kPython << " (Debian package python3-pyte)";
    for (const char* tool : {"script", "less", "vi", "top", "vttest"})
        ASSERT_TRUE(have_tool(tool, tool == std::string("vttest") ? "vttest" : "util-linux, less, vim-tiny, procps"));
    const std::string text = scratch_path("text.txt");
    {
        std::ofstream out(text);
        for (int line = 1; line <= 120; line++)
            out << "line " << line << " of the text" << (line % 7 == 0 ? "\twith a tab" : "") << "\n";
    }
    // `script` runs its command with $SHELL: the same shell wherever the
    // test runs.
    Start({}, {"LANG=C", "LC_ALL=C", "SHELL=/bin/sh"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    struct Program {
        const char* name;
        std::string command;
        std::vector<const char*> keys;
        const char* quit;
    } programs[] = {
        {"less", "less " + text, {" ", "/of the\n", "b"}, "q"},
        {"vi", "vi -u NONE -N " + text, {"G", "gg3jdd", "yyp", ":set number\n"}, ":q!\n"},
        {"top", "top -d 30", {}, "q"},
        // vttest first asks who the terminal is and waits for the answer,
        // which this terminal does not give: the test types a VT100's. Its
        // menu takes no key here; its script is ended below.
        {"vttest", "vttest", {"\x1b[?1;2c"}, ""},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const std::string log = scratch_path(std::string(program.name) + ".log");
        std::remove(log.c_str());
        ASSERT_EQ(fControl.Type(("clear; script -q -f --log-out " + log + " -c '" + program.command + "'\n").c_str()),
            Y_OK);
        std::vector<const char*> steps = program.keys;
        steps.insert(steps.begin(), "");
        for (const char* keys : steps) {
            // Every step's keys make the program draw again.
            const std::string before = read_file(log);
            ASSERT_EQ(fControl.Type(keys), Y_OK);
            // What the terminal read: the log after script's own first line,
            // once it has grown and then not grown for a moment.
            std::string ours = "(nothing compared: the log held nothing new after its first line)", pyte, bytes;
            std::string seen = before;
            const bool same = wait_until([&] {
                bytes = read_file(log);
                if (bytes == before)
                    return false;
                if (bytes != seen) {
                    seen = bytes;
                    snooze(300000);
                    return false;
                }
                const size_t header = bytes.find('\n');
                if (header == std::string::npos || header + 1 >= bytes.size())
                    return false;
                ours = Text(window);
                pyte = termtest::ScreenTextOf(termtest::RunPyte(bytes.substr(header + 1), 80, 24));
                return ours == pyte && Text(window) == ours && read_file(log) == bytes;
            }, 30000000);
            EXPECT_TRUE(same) << program.name << " after \"" << keys << "\"\nwindow:\n" << ours << "\npyte:\n"
                              << pyte << "\nlog: " << testing::PrintToString(bytes.substr(0, 3000));
        }
        if (*program.quit != '\0')
            ASSERT_EQ(fControl.Type(program.quit), Y_OK);
        else
            run_command("pkill -TERM -f -- '--log-out " + log + " '");
        ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    }
}

TEST_F(TerminalTest, WindowSizeItemsReachTheShell)
{
    Start();
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    struct Case {
        const char* item;
        const char* size;
    } cases[] = {{"132x25", "25 132"}, {"80x24", "24 80"}, {"132x24", "24 132"}, {"80x25", "25 80"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Window Size", c.item}, &error), Y_OK) << error;
        // The report reaches the shell at most once a second: ask until it has.
        ASSERT_TRUE(wait_until([&] {
            fControl.Type("clear; stty size\n");
            snooze(300000);
            return std::regex_search(Text(window), std::regex(std::string("(^|\n)") + c.size + "\n"));
        }, 30000000)) << Text(window);
    }
}

TEST_F(TerminalTest, WithoutSizeReportsTheShellKeepsItsSize)
{
    Start({}, {"WINCHRATE=0"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    ASSERT_EQ(fControl.Type("stty size\n"), Y_OK);
    std::string before;
    ASSERT_TRUE(WaitForText(window, "\n[0-9]+ [0-9]+\n\\$ ?$", &before));
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Window Size", "132x25"}, &error), Y_OK) << error;
    ASSERT_EQ(fControl.Type("clear; sleep 2; stty size\n"), Y_OK);
    std::string after;
    ASSERT_TRUE(WaitForText(window, "^[0-9]+ [0-9]+\n\\$ ?$", &after));
    std::smatch a, b;
    std::regex size("([0-9]+ [0-9]+)\n\\$ ?$");
    ASSERT_TRUE(std::regex_search(before, b, size));
    ASSERT_TRUE(std::regex_search(after, a, size));
    EXPECT_EQ(a[1], b[1]);
}

TEST_F(TerminalTest, CommandKeyAsMetaTypesEscapeFirst)
{
    Start({"-meta", "/bin/bash", "--norc", "--noprofile", "-i"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    // od shows what Command+X sent: ESC, then x.
    ASSERT_EQ(fControl.Type("od -c -w13\n"), Y_OK);
    ASSERT_TRUE(wait_until([] { return !run_command("pgrep -f '^od -c -w13$'").empty(); }, 30000000));
    ASSERT_EQ(fControl.PressKey(0x4d /* x */, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x3e /* d */, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(WaitForText(window, "033   x  \\\\n"));
}

TEST_F(TerminalTest, WindowNumbersAreSharedAcrossProcesses)
{
    // Started together, each gets its own number.
    std::vector<team_id> teams;
    for (int i = 0; i < 3; i++)
        teams.push_back(Start());
    ASSERT_TRUE(WaitForTitles({"Terminal 1", "Terminal 2", "Terminal 3"}));
    Start();
    ASSERT_TRUE(WaitForTitles({"Terminal 1", "Terminal 2", "Terminal 3", "Terminal 4"}));
    // The number of one that ended is given again.
    std::vector<WindowInfo> windows;
    fControl.ListWindows(&windows);
    for (const WindowInfo& w : windows) {
        if (w.title == "Terminal 2")
            stop_team(w.team);
    }
    ASSERT_TRUE(WaitForTitles({"Terminal 1", "Terminal 3", "Terminal 4"}));
    Start();
    ASSERT_TRUE(WaitForTitles({"Terminal 1", "Terminal 2", "Terminal 3", "Terminal 4"}));
    // A holder that took the table and never gave it back: the next one
    // waits a while, then rebuilds it from the terminals alive.
    port_id port = find_port("TerminalNames");
    ASSERT_GE(port, 0);
    int32 table[40];
    int32 code;
    ASSERT_EQ(read_port(port, &code, table, sizeof(table)), ssize_t(sizeof(table)));
    Start();
    EXPECT_TRUE(WaitForTitles({"Terminal 1", "Terminal 2", "Terminal 3", "Terminal 4", "Terminal 5"}));
}

// Selections by drag, double and triple click, copied in one terminal and
// pasted in another.
TEST_F(TerminalTest, SelectionsCopyAndPasteAcrossTerminals)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    Start();
    WindowInfo first = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(first, "\\$ ?$"));
    // The first size report reaches the shell within a second.
    std::string text;
    ASSERT_TRUE(wait_until([&] {
        fControl.Type("clear; stty size\n");
        snooze(300000);
        text = Text(first);
        return std::regex_search(text, std::regex("^[1-9][0-9]* [1-9][0-9]*\n"));
    }, 30000000)) << text;
    std::smatch size;
    ASSERT_TRUE(std::regex_search(text, size, std::regex("^([0-9]+) ([0-9]+)\n")));
    int rows = std::stoi(size[1]), columns = std::stoi(size[2]);
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(first, &views, nullptr, DisplayControl::kNoTexts, "YTermView"), Y_OK);
    ASSERT_FALSE(views.empty());
    YRect view = views[0].frame;
    float cellWidth = (view.Width() + 1) / float(columns), cellHeight = (view.Height() + 1) / float(rows);
    // The middle of a cell, on the screen.
    auto cell = [&](int column, int row) {
        return YPoint(first.frame.left + view.left + (float(column) + 0.5f) * cellWidth,
            first.frame.top + view.top + (float(row) + 0.5f) * cellHeight);
    };
    ASSERT_EQ(fControl.Type("clear; echo alpha beta gamma\n"), Y_OK);
    ASSERT_TRUE(WaitForText(first, "^alpha beta gamma\n\\$ ?$"));

    Start();
    WindowInfo second = Window("Terminal 2");
    ASSERT_TRUE(WaitForText(second, "\\$ ?$"));
    auto copyAndPaste = [&](const std::string& expected) {
        std::string error;
        ASSERT_EQ(fControl.Activate(first), Y_OK);
        // Copy is enabled once the view has answered for its selection.
        ASSERT_TRUE(wait_until([&] { return fControl.ChooseMenu(first, {"Edit", "Copy"}, &error) == Y_OK; },
            30000000)) << error;
        ASSERT_EQ(fControl.Activate(second), Y_OK);
        ASSERT_EQ(fControl.Type("\x15"), Y_OK);   // an empty input line
        ASSERT_TRUE(wait_until([&] { return fControl.ChooseMenu(second, {"Edit", "Paste"}, &error) == Y_OK; },
            30000000)) << error;
        ASSERT_TRUE(WaitForText(second, expected));
    };
    // A drag selects character by character, both ends included (the
    // first window in front, the second overlaps it).
    ASSERT_EQ(fControl.Activate(first), Y_OK);
    ASSERT_EQ(fControl.Drag(cell(0, 0), cell(4, 0)), Y_OK);
    ASSERT_NO_FATAL_FAILURE(copyAndPaste("\\$ alpha$"));
    // A double click, the word; a triple click, the whole line.
    ASSERT_EQ(fControl.Activate(first), Y_OK);
    ASSERT_EQ(fControl.Click(cell(7, 0), 1, 2), Y_OK);
    ASSERT_NO_FATAL_FAILURE(copyAndPaste("\\$ beta$"));
    ASSERT_EQ(fControl.Activate(first), Y_OK);
    ASSERT_EQ(fControl.Click(cell(12, 0), 1, 3), Y_OK);
    ASSERT_NO_FATAL_FAILURE(copyAndPaste("\\$ alpha beta gamma\nbash: alpha: command not found\n\\$ ?$"));
}

// "Save as Defaults" writes the 192-byte record at (0, 0); the next
// terminal starts with its grid.
TEST_F(TerminalTest, DefaultsSavedApplyToTheNextTerminal)
{
    Start();
    WindowInfo first = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(first, "\\$ ?$"));
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(first, {"Settings", "Window Size", "132x25"}, &error), Y_OK) << error;
    ASSERT_EQ(fControl.ChooseMenu(first, {"Settings", "Save as Defaults"}, &error), Y_OK) << error;
    std::string path = system_path("/boot/home/config/settings/Terminal");
    ASSERT_TRUE(wait_until([&] { return read_file(path).size() == 192; }, 30000000));
    std::string record = read_file(path);
    uint32 magic, version, columns, rows;
    float left, top;
    memcpy(&magic, &record[0], 4);
    memcpy(&version, &record[4], 4);
    memcpy(&left, &record[8], 4);
    memcpy(&top, &record[12], 4);
    memcpy(&columns, &record[16], 4);
    memcpy(&rows, &record[20], 4);
    EXPECT_EQ(magic, 0xF1F2F3F4u);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(columns, 132u);
    EXPECT_EQ(rows, 25u);

    Start();
    WindowInfo second = Window("Terminal 2");
    ASSERT_TRUE(WaitForText(second, "\\$ ?$"));
    std::string text;
    ASSERT_TRUE(wait_until([&] {
        fControl.Activate(second);
        fControl.Type("clear; stty size\n");
        snooze(300000);
        text = Text(second);
        return std::regex_search(text, std::regex("^25 132\n"));
    }, 30000000)) << text;
    // At its cascaded place, not at a saved one.
    EXPECT_EQ(second.frame.left - first.frame.left, 16);
}

// Switch Terminals goes to the terminal before this one, the last from the
// first, so three of them cycle.
TEST_F(TerminalTest, SwitchTerminalsCyclesThroughAll)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    for (int i = 0; i < 3; i++)
        Start();
    ASSERT_TRUE(WaitForTitles({"Terminal 1", "Terminal 2", "Terminal 3"}));
    std::set<std::string> seen;
    WindowInfo now = Window("Terminal 3");
    ASSERT_EQ(fControl.Activate(now), Y_OK);
    for (int step = 0; step < 3; step++) {
        ASSERT_TRUE(wait_until([&] { return Active().title.rfind("Terminal", 0) == 0; }, 30000000));
        now = Active();
        seen.insert(now.title);
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(now, {"Terminal", "Switch Terminals"}, &error), Y_OK) << error;
        std::string before = now.title;
        ASSERT_TRUE(wait_until([&] { return Active().title != before && !Active().title.empty(); }, 30000000));
    }
    EXPECT_EQ(seen.size(), 3u);
}

// A panel chosen again comes to the front instead of opening twice; the
// colour panel is made anew for each request and names its terminal.
TEST_F(TerminalTest, PanelsOpenOnceAndNameTheirTerminal)
{
    Start();
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    auto count = [&](const std::string& title) {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        return std::count_if(windows.begin(), windows.end(),
            [&](const WindowInfo& w) { return w.title == title && !w.hidden; });
    };
    std::string error;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Tab Width..."}, &error), Y_OK) << error;
        ASSERT_EQ(fControl.WaitForWindow("Tab Width", 30000000, nullptr), Y_OK);
        // The panel shown again activates itself after the choice: until it
        // is in front, asking for the terminal races with it.
        ASSERT_TRUE(wait_until([&] { return Active().title == "Tab Width"; }, 30000000)) << Active().title;
    }
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Font Size..."}, &error), Y_OK) << error;
    WindowInfo fontSize = Window("Font Size");
    // The bar starts at the view's size, the label showing it.
    std::vector<ViewInfo> views;
    ASSERT_TRUE(wait_until([&] {
        views.clear();
        return fControl.ListViews(fontSize, &views, nullptr, DisplayControl::kWholeTexts, "T") == Y_OK
            && !views.empty() && !views[0].text.empty();
    }, 30000000));
    EXPECT_TRUE(std::regex_match(views[0].text, std::regex("[0-9]+\\.0"))) << views[0].text;
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Color..."}, &error), Y_OK) << error;
    Window("Colors for Terminal 1");
    EXPECT_EQ(count("Tab Width"), 1);
    EXPECT_EQ(count("Font Size"), 1);
}

// A damaged defaults file is reported by name; the terminal goes on with
// the built-in settings.
TEST_F(TerminalTest, ACutSettingsFileIsReportedAndTheTerminalRuns)
{
    std::string path = system_path("/boot/home/config/settings/Terminal");
    run_command("mkdir -p '" + system_path("/boot/home/config/settings") + "'");
    std::ofstream(path, std::ios::binary) << std::string(191, '\xF4');
    Start();
    WindowInfo window = Window("Terminal 1");
    bool reported = wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            std::vector<ViewInfo> views;
            if (w.title != "" || fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                continue;
            for (const ViewInfo& view : views) {
                if (view.text.find("is not a Terminal preference file.") != std::string::npos)
                    return true;
            }
        }
        return false;
    }, 30000000);
    EXPECT_TRUE(reported);
    // "Okay" takes the alert away.
    ASSERT_EQ(fControl.PressKey(0x47 /* Enter */), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fControl.Activate(window) == Y_OK; }, 30000000));
    ASSERT_EQ(fControl.Type("echo still here\n"), Y_OK);
    EXPECT_TRUE(WaitForText(window, "\nstill here\n"));
    std::remove(path.c_str());
}

namespace {

// The screen of the window layout's golden: bold, underline and inverse
// text, then a plain line, with the cursor steady (it does not blink).
const char* const kLayoutScreen = "\\033{0b\\033[1mbold\\033[0m \\033[4munder\\033[0m "
                                  "\\033[7minverse\\033[0m\\r\\nplain text\\r\\n";

// The window's content, once its drawing has settled, against the window
// layout's golden.
void ExpectLayoutGolden(DisplayControl& control, const WindowInfo& window)
{
    ASSERT_EQ(control.Sync(window), Y_OK);
    Screenshot shot = settled_screenshot(control, window.id, 30000000);
    // The content alone: the tab's look follows the focus.
    std::unique_ptr<YBitmap> whole = screenshot_bitmap(shot);
    YRect content = window.frame.OffsetByCopy(-shot.frame.left, -shot.frame.top);
    YBitmap cut(YRect(0, 0, content.Width(), content.Height()), Y_RGB32);
    for (int32 y = 0; y <= int32(content.Height()); y++)
        memcpy(cut.RowAt(y), static_cast<const uint8*>(whole->RowAt(y + int32(content.top))) + int32(content.left) * 4,
            size_t(content.Width() + 1) * 4);
    EXPECT_TRUE(CompareWithGolden(cut, "terminal_window_32"));
}

}   // namespace

// The window as the layout puts it together: menu bar, border, the view's
// cells with bold, underline and inverse text, the scroll bar.
TEST_F(TerminalTest, WindowLayoutGolden)
{
    Start({"/bin/sh", "-c", std::string("printf '") + kLayoutScreen + "'; exec sleep 1000"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "plain text"));
    ExpectLayoutGolden(fControl, window);
}

// Output that floods is painted a frame at a time, not chunk by chunk: the
// last screen of some 600 KB of screens drawn over one another (in place,
// so the scroll bar stays as in the golden) is what the window shows.
TEST_F(TerminalTest, AFloodOfOutputEndsPaintedAsItsLastScreen)
{
    Start({"/bin/sh", "-c",
        std::string("i=0; while [ $i -lt 6000 ]; do printf '\\033[H\\033[2J\\033[3%dmscreen %d\\033[0m\\r\\n"
                    "%s\\r\\n' $((i % 8)) $i 'the quick brown fox jumps over the lazy dog 0123456789 abcdefghij'; "
                    "i=$((i + 1)); done; printf '\\033[H\\033[2J")
            + kLayoutScreen + "'; exec sleep 1000"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "^bold under inverse\nplain text$"));
    ExpectLayoutGolden(fControl, window);
}

// A new font size keeps the lines in view: the window, grown around the
// same grid, shows at once what the next output shows, not rows of the old
// line height's scroll position.
TEST_F(TerminalTest, AFontSizeChangeShowsTheSameLinesAsTheNextOutput)
{
    // Lines enough to scroll, the cursor steady; once the test makes the
    // file, a letter on the last row.
    const std::string go = scratch_path("font-size-go");
    std::remove(go.c_str());
    Start({"/bin/sh", "-c",
        "i=1; while [ $i -le 60 ]; do echo line $i; i=$((i + 1)); done; printf '\\033{0b'; "
        "while [ ! -e '" + go + "' ]; do sleep 0.05; done; printf X; exec sleep 1000.4223"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "line 60\n?$"));
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(window, {"Settings", "Font Size..."}, &error), Y_OK) << error;
    WindowInfo panel = Window("Font Size");
    std::vector<ViewInfo> bar;
    ASSERT_TRUE(wait_until([&] {
        bar.clear();
        return fControl.ListViews(panel, &bar, nullptr, DisplayControl::kWholeTexts, "S") == Y_OK && !bar.empty();
    }, 30000000));
    // The bar's last arrow: one point larger.
    YPoint arrow = panel.frame.LeftTop() + YPoint(bar[0].frame.right - 4, (bar[0].frame.top + bar[0].frame.bottom) / 2);
    ASSERT_EQ(fControl.Click(arrow), Y_OK);
    WindowInfo grown;
    ASSERT_TRUE(wait_until([&] {
        grown = Window("Terminal 1");
        return grown.frame.Width() > window.frame.Width();
    }, 30000000));
    ASSERT_EQ(fControl.Close(panel), Y_OK);
    ASSERT_TRUE(window_gone(fControl, panel, 30000000));
    ASSERT_EQ(fControl.Activate(grown), Y_OK);
    ASSERT_EQ(fControl.Sync(grown), Y_OK);
    std::unique_ptr<YBitmap> changed = content_bitmap(settled_screenshot(fControl, grown.id, 30000000), grown);
    ASSERT_NE(changed, nullptr);
    std::ofstream(go).put('\n');
    ASSERT_TRUE(WaitForText(grown, "line 60\nX$"));
    ASSERT_EQ(fControl.Sync(grown), Y_OK);
    std::unique_ptr<YBitmap> output = content_bitmap(settled_screenshot(fControl, grown.id, 30000000), grown);
    ASSERT_NE(output, nullptr);
    ASSERT_EQ(changed->BitsLength(), output->BitsLength());
    // The upper half, far from the letter: the same lines at the same places.
    size_t upper = size_t(changed->BytesPerRow()) * size_t(changed->Bounds().Height() / 2);
    EXPECT_EQ(memcmp(changed->Bits(), output->Bits(), upper), 0)
        << "the view was drawn at another scroll position than the output's";
}

// The wheel over the text scrolls the history, as the bar does.
TEST_F(TerminalTest, TheWheelOverTheTextScrollsTheHistory)
{
    Start({"/bin/sh", "-c", "i=1; while [ $i -le 80 ]; do echo line $i; i=$((i + 1)); done; exec sleep 1000.4229"});
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "line 80\n?$"));
    auto barValue = [&] {
        std::vector<ViewInfo> bar;
        if (fControl.ListViews(window, &bar, nullptr, DisplayControl::kWholeTexts, "SB") != Y_OK || bar.empty())
            return -1;
        return bar[0].value.empty() ? 0 : std::stoi(bar[0].value);
    };
    int bottom = -1;
    ASSERT_TRUE(wait_until([&] { return (bottom = barValue()) > 0; }, 30000000));
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ASSERT_EQ(fControl.MovePointer(verdan_test::view_middle(fControl, window, "YTermView")), Y_OK);
    // Up into the history, then down again.
    ASSERT_EQ(fControl.Wheel(0, -2), Y_OK);
    int up = -1;
    EXPECT_TRUE(wait_until([&] { return (up = barValue()) >= 0 && up < bottom; }, 30000000)) << up;
    ASSERT_EQ(fControl.Wheel(0, 1), Y_OK);
    EXPECT_TRUE(wait_until([&] { return barValue() > up; }, 30000000)) << barValue();
}

TEST_F(TerminalTest, ClearAllAndSelectAllGoThroughTheEditMenu)
{
    Start();
    WindowInfo window = Window("Terminal 1");
    ASSERT_TRUE(WaitForText(window, "\\$ ?$"));
    ASSERT_EQ(fControl.Type("printf 'one\\ntwo\\n'\n"), Y_OK);
    ASSERT_TRUE(WaitForText(window, "\none\ntwo\n\\$ ?$"));
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(window, {"Edit", "Clear All"}, &error), Y_OK) << error;
    ASSERT_TRUE(wait_until([&] { return Text(window).empty(); }, 30000000)) << Text(window);
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    EXPECT_TRUE(WaitForText(window, "^\n?\\$ ?$"));
}

}   // namespace
