// displayctl against real windows, driven only through the tool as a person
// would: the gallery's views with their texts, UTF-8 typed into its text
// view, clicks with modifiers, press and release, drags that trackers follow,
// and the menu fixture's menus chosen by label (with unknown, disabled and
// misplaced labels), a drag and drop, its close button and the workspaces.

#include "ControlLook.h"
#include "DisplayControl.h"
#include "Font.h"
#include "StringItem.h"

#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace yeb::display;
using verdan_test::wait_for_line;
using verdan_test::wait_until;

namespace {

// Twenty seconds in microseconds, the upper limit for polling. The waits end as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr bigtime_t kWait = 20000000;

struct Result {
    // Starts at -1, which none of the expected exit codes equals.
    int status = -1;
    std::string out;
};

// Quotes an argument for the shell.
std::string Quote(const std::string& argument)
{
    // Inside single quotes the shell leaves everything alone except the quote itself. Each one
    // therefore closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'. Texts with $HOME, backslashes and line breaks pass unchanged this way.
    std::string quoted = "'";
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Tests act mainly through Tool(), which runs the displayctl binary, and use fControl in this
// process to find windows and views. Start() has to come before At(), Centre() or a log check,
// since it launches the program and fills fWindow, whose frame turns view positions into screen
// positions. The programs report what reached them in fLog, and Logged() waits for a line there.
class DisplayCtlWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        // The log is named after the running test, so a test does not find lines that another one
        // caused.
        fLog = verdan_test::root_path() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }
    void TearDown() override
    {
        // A test that has already seen its team end sets fTeam back to -1 to skip this.
        if (fTeam >= 0)
            verdan_test::stop_team(fTeam);
    }

    // displayctl with these arguments (each quoted): its exit status and
    // what it wrote (both streams, or the standard output alone).
    Result Tool(const std::vector<std::string>& arguments, bool standardOutputOnly = false)
    {
        std::string command = Quote(verdan_test::bin_path("displayctl"));
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        // The redirection is inside the parentheses, so the error stream is dropped before
        // run_command() can collect it with the output. Exact comparisons of a text need this.
        if (standardOutputOnly)
            command = "(" + command + " 2>/dev/null)";
        Result result;
        result.out = verdan_test::run_command(command, &result.status);
        return result;
    }
    // For steps that should succeed. A failure is recorded with the tool's output and the test
    // goes on. The list must not be empty, as its first entry names the command in the message.
    void Ok(const std::vector<std::string>& arguments)
    {
        Result result = Tool(arguments);
        EXPECT_EQ(result.status, 0) << arguments[0] << ": " << result.out;
    }

    // Launches the program, lets the tool wait for its window, then polls until that window is
    // active. Each poll refills fWindow, so on success it holds the state in which the window was
    // seen active. The title must match the one the program gives its window.
    void Start(const std::string& program, const std::vector<std::string>& args, const char* title)
    {
        fTeam = verdan_test::start_team(verdan_test::bin_path(program), args);
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(Tool({"wait", title, "20"}).status, 0);
        // Keys go to the active window.
        ASSERT_TRUE(wait_until(
            [&] { return fControl.WaitForWindow(title, kWait, &fWindow) == Y_OK && fWindow.active; }, kWait));
    }
    void StartGallery() { Start("gallery", {"--log", fLog}, "Gallery"); }
    void StartFixture() { Start("displayctl_menu_fixture", {fLog}, "Menus"); }

    // Where a view of the window is on the screen, from its left top.
    YPoint At(const std::string& name, float dx, float dy)
    {
        // The view's frame is relative to the window, so the window's corner is added: with a
        // window at 100,100, a view at 10,10 and an offset of 5,5 the result is 115,115. The first
        // view of that name is taken. The window's frame is the one Start() saved, so a window
        // that moved later would give wrong points.
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kNoTexts, name.c_str()), Y_OK);
        if (views.empty()) {
            ADD_FAILURE() << "no view " << name;
            return YPoint();
        }
        return YPoint(fWindow.frame.left + views[0].frame.left + dx, fWindow.frame.top + views[0].frame.top + dy);
    }
    YPoint Centre(const std::string& name)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kNoTexts, name.c_str());
        // A missing view gives an empty frame here and is reported by At(), which looks the name
        // up again. Halves are rounded down to keep the offsets whole.
        YRect frame = views.empty() ? YRect() : views[0].frame;
        return At(name, std::floor(frame.Width() / 2), std::floor(frame.Height() / 2));
    }
    // The coordinates are passed as whole numbers; a fraction, as from half a row's height, is
    // dropped.
    static std::vector<std::string> Point(YPoint p) { return {std::to_string(int(p.x)), std::to_string(int(p.y))}; }
    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    std::string Log() { return verdan_test::read_file(fLog); }
    bool Logged(const std::string& line) { return wait_for_line(fLog, line, kWait); }
    // Counts the windows of feel 1024 that are not hidden, adding each comparison as 0 or 1. The
    // menu tests take zero to mean that no menu was left open.
    int32 MenuWindows()
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        int32 count = 0;
        for (const WindowInfo& window : windows)
            count += window.feel == 1024 && !window.hidden;
        return count;
    }

    verdan_test::Services fServices;
    DisplayControl fControl;
    // A snapshot taken by Start(). It is not refreshed when the window changes.
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fLog;
};

TEST_F(DisplayCtlWindowsTest, ViewsShowTheirTextsAndTextGivesTheWholeOne)
{
    StartGallery();
    Result views = Tool({"views", "Gallery"});
    ASSERT_EQ(views.status, 0) << views.out;
    // Each entry runs to the end of its output line, so an extra field after it would fail the
    // match. Line breaks inside a text are expected as a backslash and an n, which keeps each view
    // on one line.
    for (const char* line : {
             "  default (YButton) 10,10,85,36 label \"Default\" value 0\n",
             "  check (YCheckBox) 10,76,82,91 label \"Check box\" value 0\n",
             "  disabled check (YCheckBox) 10,95,127,110 disabled label \"Disabled check box\" value 1\n",
             "  disabled button (YButton) 10,42,85,68 disabled label \"Disabled\" value 0\n",
             "  radio box (YBox) 10,118,200,195 label \"Radio buttons\"\n",
             " label \"Name:\" text \"Verdan\"\n",
             " text "
             "\"Apricot\\nBanana\\nCherry\\nDamson\\nElderberry\\nFig\\nGrape\\nHuckleberry\\nKiwi"
             "\\nLemon"
             "\\nMango\"\n",
             " text \"Fruit\\n  Apple\\n  Pear\\nVegetables\"\n",
             " label \"Volume\" value 30\n",
             " value 0 text \"First\\nSecond\"\n",
         }) {
        EXPECT_NE(views.out.find(line), std::string::npos) << line << "\n" << views.out;
    }

    // A text of more than 200 characters shows its first 200, then "...".
    Ok(Join({"click"}, Point(Centre("text"))));
    Ok({"key", "0x3c", "command"});   // Command-A: all of it
    std::string longText;
    // Every third piece ends in a line break and the others in a quoted q, so both kinds of escape
    // occur. The pieces add up to 310 characters: 200 for "line" and the numbers, 100 for the
    // quoted parts and 10 line breaks, well over the limit of 200.
    for (int i = 0; i < 30; i++)
        longText += "line " + std::to_string(i) + (i % 3 == 2 ? "\n" : " \"q\" ");
    Ok({"type", longText});
    ASSERT_TRUE(wait_until(
        [&] {
            // The tool adds one line break after the text. Typing reaches the view asynchronously,
            // hence the polling.
            return Tool({"text", "Gallery", "text"}, true).out == longText + "\n";
        },
        kWait))
        << Tool({"text", "Gallery", "text"}, true).out;
    views = Tool({"views", "Gallery"});
    // Only this view's line is cut out, so that a match in another view's text cannot count.
    size_t at = views.out.find("text (YTextView)");
    ASSERT_NE(at, std::string::npos);
    std::string line = views.out.substr(at, views.out.find('\n', at) - at);
    // The cut comes before the escaping: the limit counts the characters of the text, not the
    // longer escaped form. The dots follow the closing quote, which tells a shortened text from
    // one that really ends in dots.
    std::string shown = longText.substr(0, 200);
    std::string escaped;
    for (char c : shown)
        escaped += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_NE(line.find(" text \"" + escaped + "\"..."), std::string::npos) << line;
}

TEST_F(DisplayCtlWindowsTest, LabelsTooWideForTheirViewsAreNamedWithTheirWidthAndRoom)
{
    Start("displayctl_label_fixture", {}, "Labels");
    // The result carries a message naming the labels that do not fit. The check is expected to
    // fail here, and the message is then searched for each view that should be in it.
    testing::AssertionResult fit = verdan_test::labels_fit(fControl, fWindow);
    ASSERT_FALSE(fit);
    std::string message = fit.message();
    for (const char* kind : {"button", "checkbox", "radio", "textcontrol", "stringview", "menufield", "box",
             "slider", "statusbar"}) {
        SCOPED_TRACE(kind);
        EXPECT_NE(message.find(std::string("\"A rather wide label\" in cut-") + kind), std::string::npos)
            << message;
    }
    EXPECT_NE(message.find("\"Find:\" in cut-boldstring (YStringView)"), std::string::npos) << message;
    EXPECT_NE(message.find("\"Low\" in cut-lowbutton (YButton)"), std::string::npos) << message;
    // A menu field's marked item that its bar cuts, the field's label whole.
    EXPECT_NE(message.find("\"An item wider than its field\" in _mc_mb_ (YMenuBar)"), std::string::npos) << message;
    EXPECT_EQ(message.find("\"Out:\""), std::string::npos) << message;
    // The reverse check: no view with "fits-" in its name may be reported, otherwise a check that
    // complained about everything would pass.
    EXPECT_EQ(message.find("fits-"), std::string::npos) << message;

    Result views = Tool({"views", "Labels"});
    ASSERT_EQ(views.status, 0) << views.out;
    EXPECT_NE(views.out.find("cut-button (YButton)"), std::string::npos) << views.out;
    // The tool's own listing marks the same labels, with the full text after "cut-off".
    EXPECT_NE(views.out.find("cut-off \"A rather wide label\""), std::string::npos) << views.out;

    // The gallery's controls all show their labels whole (its truncated
    // string view shortens its text by choice).
    verdan_test::stop_team(fTeam);
    fTeam = -1;
    StartGallery();
    EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
}

TEST_F(DisplayCtlWindowsTest, Utf8TypedReachesATextViewByteExact)
{
    StartGallery();
    // The texts hold sequences of two, three and four bytes, then characters the shell would treat
    // specially. Some literals are split because a hex escape takes every hex digit that follows:
    // written together, \x9f and the letter e would be read as one number, and so would \xac and
    // 5.
    const std::string texts[] = {
        " h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93",   // " héllo wörld ✓"
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82 \xe2\x82\xac"
        "5",   // "Grüße — 日本 🙂 €5"
        "tabs\tand\nlines, 'quotes' \"too\" & $HOME \\",
    };
    Ok(Join({"click"}, Point(Centre("text"))));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Command-A selects what the previous round left, so the typed text replaces it and the
        // comparison can be exact.
        Ok({"key", "0x3c", "command"});
        Ok({"type", text});
        EXPECT_TRUE(wait_until(
            [&] {
                return Tool({"text", "Gallery", "text"}, true).out == text + "\n";
            },
            kWait))
            << Tool({"text", "Gallery", "text"}, true).out;
    }
    // Into a text field too, and bytes that are not UTF-8 are refused.
    Ok(Join({"click"}, Point(At("name", 150, 9))));
    Ok({"key", "0x3c", "command"});
    Ok({"type", "\xc3\xa9t\xc3\xa9"});
    EXPECT_TRUE(wait_until(
        [&] {
            return Tool({"text", "Gallery", "name"}, true).out == "\xc3\xa9t\xc3\xa9\n";
        },
        kWait));
    // The lead byte \xc3 has no continuation byte. The status is 1, not 2: the arguments are well
    // formed but the text cannot be typed.
    Result broken = Tool({"type", "a\xc3"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("not UTF-8"), std::string::npos) << broken.out;
}

// A window's views and texts are read after the keys the server still
// held for it: typed while its team was stopped, more than its port takes,
// they are all in the answer to a question asked before it went on.
TEST_F(DisplayCtlWindowsTest, ViewsAndTextComeAfterTheKeysHeldForABusyWindow)
{
    StartGallery();
    std::string typed;
    // The 150 characters stay below the 200 at which the views listing shortens a text, so the
    // second case can expect all of it with the closing quote and line end.
    for (int i = 0; i < 150; i++)
        typed += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
    const struct {
        std::vector<std::string> arguments;
        std::string shows;   // what the output holds
    } cases[] = {
        {{"text", "Gallery", "text"}, typed + "\n"},
        {{"views", "Gallery"}, " text \"" + typed + "\"\n"},
    };
    Ok(Join({"click"}, Point(Centre("text"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Ok({"key", "0x3c", "command"});   // Command-A: the next key replaces it all
        ASSERT_EQ(send_signal(fTeam, Y_SIGSTOP), Y_OK);
        // The result is kept and checked only after the team runs again. Returning from the test
        // at this point would leave the team stopped.
        status_t status = fControl.Type(typed.c_str());
        Result asked;
        // The tool cannot get its answer while the team is stopped, so it runs on a thread of its
        // own and this one stays free to send the continue signal. It writes to asked by
        // reference, which may be read only after join().
        std::thread asker([&] { asked = Tool(c.arguments, true); });
        // The question is on its way while the team is still stopped.
        snooze(300000);
        ASSERT_EQ(send_signal(fTeam, Y_SIGCONT), Y_OK);
        asker.join();
        ASSERT_EQ(status, Y_OK);
        EXPECT_EQ(asked.status, 0);
        EXPECT_NE(asked.out.find(c.shows), std::string::npos) << asked.out;
    }
}

TEST_F(DisplayCtlWindowsTest, ClicksWithModifiersPressReleaseAndKeys)
{
    StartGallery();
    // Rows of the list: click, then Shift-click extends.
    YStringItem sample("row");
    sample.Update(nullptr, yeb_plain_font);
    float rowHeight = sample.Height() + 1;
    // Aims at the middle of a row: row 2 is clicked at two and a half row heights below the list's
    // top.
    auto row = [&](int index) { return At("list", 20, index * rowHeight + rowHeight / 2); };
    Ok(Join({"click"}, Point(row(0))));
    ASSERT_TRUE(Logged("list LSEL index=0"));
    // The arguments after the point are the button, the number of clicks and the modifiers, so the
    // first two must be given to reach the third.
    Ok(Join(Join({"click"}, Point(row(2))), {"1", "1", "shift"}));
    ASSERT_TRUE(Logged("list LSEL index=0 index=1 index=2"));
    Result listed = Tool({"views", "Gallery"});
    EXPECT_NE(listed.out.find(" value 0,1,2 text \"Apricot"), std::string::npos) << listed.out;
    // Keys by code with named modifiers.
    Ok({"key", "0x62"});   // Down
    // Down moves on from the end of the selection 0 to 2 and leaves only row 3 selected; with
    // shift, row 4 joins it.
    ASSERT_TRUE(Logged("list LSEL index=3"));
    Ok({"key", "0x62", "shift"});
    ASSERT_TRUE(Logged("list LSEL index=3 index=4"));

    // Pressed on a button and released off it: nothing; then on it.
    YPoint button = Centre("button");
    Ok(Join({"press"}, Point(button)));
    // 150 pixels below the button's centre, outside the button, so this release must not invoke
    // it.
    Ok(Join({"release"}, Point(button + YPoint(0, 150))));
    Ok(Join({"press"}, Point(button)));
    Ok(Join({"release"}, Point(button)));
    ASSERT_TRUE(Logged("button BUTN value=0"));
    // The second press came after the first release, so once its message is logged a wrong one
    // from the first would be there too. Finding just one proves that the release outside did
    // nothing.
    size_t first = Log().find("button BUTN");
    EXPECT_EQ(Log().find("button BUTN", first + 1), std::string::npos) << Log();

    // A double click by count.
    Ok(Join(Join({"click"}, Point(row(6))), {"1", "2"}));
    EXPECT_TRUE(Logged("list LINV index=6"));
}

TEST_F(DisplayCtlWindowsTest, DragMovesInStepsThatATrackerFollows)
{
    StartGallery();
    // The slider "Volume" (0 .. 100, at 30): its bar runs 6 pixels in from
    // each side; the thumb is dragged to past the right end.
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kNoTexts, "slider"), Y_OK);
    ASSERT_EQ(views.size(), 1u);
    // The 6 pixels on each side are taken off the width; the thumb at 30 of 100 is then 6 plus
    // three tenths of the rest from the left edge.
    float barWidth = views[0].frame.Width() - 12;
    YPoint from = At("slider", 6 + barWidth * 0.3f, yeb::look::LineHeight() + 2 + 6 + 3);
    // Ends 100 pixels beyond the view's right edge and 30 lower, so the slider has to keep
    // following outside its frame and stop at its maximum of 100.
    YPoint to(fWindow.frame.left + views[0].frame.right + 100, from.y + 30);
    Ok(Join(Join({"drag"}, Point(from)), Point(to)));
    // The final message must be in the log before the intermediate ones are collected below.
    ASSERT_TRUE(Logged("slider SLID value=100")) << Log();
    // The path came in steps: values between the start and the end, rising.
    std::vector<int> values;
    std::string log = Log();
    // The searched text is 18 characters long, so the number begins 18 after each match; stoi()
    // stops at the first character that is not a digit.
    for (size_t at = log.find("slider SMOD value="); at != std::string::npos;
         at = log.find("slider SMOD value=", at + 1))
        values.push_back(std::stoi(log.substr(at + 18)));
    ASSERT_GE(values.size(), 5u) << log;
    EXPECT_EQ(values.back(), 100);
    // Equal neighbours are allowed, since two steps of the pointer can give the same value.
    for (size_t i = 1; i < values.size(); i++)
        EXPECT_GE(values[i], values[i - 1]) << log;
}

TEST_F(DisplayCtlWindowsTest, DragAndDropReachesTheViewUnderTheRelease)
{
    StartFixture();
    YPoint from = Centre("source");
    YPoint to = At("target", 60, 35);
    Ok(Join(Join({"drag"}, Point(from)), Point(to)));
    EXPECT_TRUE(Logged("dragging"));
    // The target logs the drop in its own coordinates, so the offset 60,35 passed to At() comes
    // back unchanged. The second drop is 10,5 further on and has to read 70,40.
    EXPECT_TRUE(Logged("drop 60,35 fixture text")) << Log();
    // With a modifier held and the secondary button.
    Ok(Join(Join(Join({"drag"}, Point(from)), Point(to + YPoint(10, 5))), {"2", "shift"}));
    EXPECT_TRUE(Logged("drop 70,40 fixture text")) << Log();
}

TEST_F(DisplayCtlWindowsTest, MenusAreChosenByLabelThroughSubmenus)
{
    StartFixture();
    Result views = Tool({"views", "Menus"});
    EXPECT_NE(views.out.find("- \"File\" "), std::string::npos) << views.out;
    EXPECT_NE(views.out.find(" submenu\n"), std::string::npos) << views.out;

    // The paths go from one to three labels below the menu bar, so nested submenus are opened on
    // the way to the item.
    struct Case {
        std::vector<std::string> labels;
        const char* logged;
    } cases[] = {
        {{"File", "Open"}, "chose Open"},
        {{"File", "Recent", "todo.txt"}, "chose todo.txt"},
        {{"File", "Recent", "Older", "2019.txt"}, "chose 2019.txt"},
        {{"Edit", "Paste"}, "chose Paste"},
        {{"View", "List"}, "view List"},
        {{"View", "Columns"}, "view Columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        Ok(Join({"menu", "Menus"}, c.labels));
        EXPECT_TRUE(Logged(c.logged)) << Log();
        // The log line alone does not show that the menus closed; this does.
        EXPECT_EQ(MenuWindows(), 0);
    }
}

TEST_F(DisplayCtlWindowsTest, UnknownLabelsWindowsAndViewsAreErrorsThatLeaveNothingOpen)
{
    StartFixture();
    // Each message names the label where the path failed and the menu it was looked up in. In the
    // path through "Copy" the search stops there, so the labels after it are not reported.
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"menu", "Menus", "Fiel", "Open"}, "no item \"Fiel\" in the menu bar; there are \"File\", \"Edit\", \"View\""},
        {{"menu", "Menus", "File", "Recent", "nope.txt"},
            "no item \"nope.txt\" in the menu \"Recent\"; there are \"notes.txt\", \"todo.txt\", "
            "\"Older\""},
        {{"menu", "Menus", "File", "Save"}, "\"Save\" in the menu \"File\" is disabled"},
        {{"menu", "Menus", "File", "Recent"}, "\"Recent\" in the menu \"File\" opens a submenu"},
        {{"menu", "Menus", "File", "Open", "More"}, "\"Open\" in the menu \"File\" has no submenu"},
        {{"menu", "Menus", "Edit", "Copy", "Older", "x"}, "\"Copy\" in the menu \"Edit\" has no submenu"},
        {{"menu", "Nowhere", "File"}, "no window \"Nowhere\""},
        {{"views", "Nowhere"}, "no window \"Nowhere\""},
        {{"text", "Nowhere", "x"}, "no window \"Nowhere\""},
        {{"text", "Menus", "nothing"}, "no view \"nothing\" in \"Menus\""},
        {{"close", "Nowhere"}, "no window \"Nowhere\""},
        {{"screenshot", "/tmp/none.png", "Nowhere"}, "no window \"Nowhere\""},
        {{"workspace", "31"}, "no workspace 31 (there are "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        Result result = Tool(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        // Menus opened on the way to the failing label may take a moment to close, so the count is
        // polled.
        EXPECT_TRUE(wait_until([&] { return MenuWindows() == 0; }, kWait));
    }
    // This has to come before the valid choice below, which logs a "chose" line of its own.
    EXPECT_EQ(Log().find("chose"), std::string::npos) << Log();
    // The menus were left closed: the next choice works.
    Ok({"menu", "Menus", "File", "Recent", "notes.txt"});
    EXPECT_TRUE(Logged("chose notes.txt"));

    // A window without a menu bar.
    team_id gallery = verdan_test::start_team(verdan_test::bin_path("gallery"), {"--log", fLog + ".gallery"});
    // This team is kept apart from fTeam, which still holds the fixture for TearDown(), and it
    // writes a log of its own.
    ASSERT_GE(gallery, 0);
    ASSERT_EQ(Tool({"wait", "Gallery", "20"}).status, 0);
    Result none = Tool({"menu", "Gallery", "File"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.out.find("the window has no menu bar"), std::string::npos) << none.out;
    verdan_test::stop_team(gallery);

    // Usage errors: modifiers by name only, buttons 1 to 7.
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {"click", "1", "2", "1", "1", "shift+hyper"}, {"drag", "1", "2", "3"}, {"press", "1", "2", "9"},
             {"key", "0x3c", "cmd"}, {"menu", "Menus"}, {"workspace", "x"}, {"release", "1"}}) {
        // These are refused by their form, with status 2 and the usage text: "cmd" is not a
        // modifier name although "command" is, the drag lacks its end's y, and button 9 is out of
        // range.
        SCOPED_TRACE(arguments[0]);
        Result result = Tool(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.out.find("usage: displayctl"), std::string::npos) << result.out;
    }
}

TEST_F(DisplayCtlWindowsTest, WorkspacesAndTheCloseButton)
{
    StartFixture();
    Result current = Tool({"workspace"});
    EXPECT_EQ(current.status, 0);
    // Without an argument the command prints the current workspace, counted from 0.
    EXPECT_EQ(current.out, "0\n");
    int32 index = 0, count = 0;
    ASSERT_EQ(fControl.CurrentWorkspace(&index, &count), Y_OK);
    // With a single workspace there would be none to switch to where the window is not shown.
    ASSERT_GT(count, 1);
    // The last index is one less than the count: with four workspaces it is 3.
    Ok({"workspace", std::to_string(count - 1)});
    EXPECT_EQ(Tool({"workspace"}).out, std::to_string(count - 1) + "\n");
    // The fixture's window is on the first workspace only.
    for (const std::vector<std::string>& arguments :
        std::vector<std::vector<std::string>>{{"menu", "Menus", "File", "Open"}, {"close", "Menus"}}) {
        Result away = Tool(arguments);
        EXPECT_EQ(away.status, 1);
        EXPECT_NE(away.out.find("the window \"Menus\" is not shown"), std::string::npos) << away.out;
    }
    Ok({"workspace", "0"});
    EXPECT_EQ(Tool({"workspace"}).out, "0\n");

    // The fixture's other window lacks a close button. It is tried while its workspace is current,
    // so the error is about the button and not about the window not being shown.
    Result noButton = Tool({"close", "Palette"});
    EXPECT_EQ(noButton.status, 1);
    EXPECT_NE(noButton.out.find("the window \"Palette\" has no close button"), std::string::npos) << noButton.out;
    Ok({"close", "Menus"});
    EXPECT_TRUE(Logged("closed"));
    // The tabs around the title match the whole column of the listing, not a title that merely
    // contains the word.
    EXPECT_TRUE(wait_until([&] { return Tool({"list"}).out.find("\tMenus\t") == std::string::npos; }, kWait));
    status_t exitValue;
    // Closing the window is expected to end the program by itself. Its id is then cleared so that
    // TearDown() does not stop a team that has already ended.
    EXPECT_EQ(verdan_test::wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
}

}   // namespace
