// Tavik as a person uses it, across processes: the program runs in the
// headless display server and the test drives it with the display controls
// only (clicks, drags, typing, menus by their labels), reading the editing
// view's text and selection as the control tool reports them. Files with
// CR LF and CR line ends come from unix2dos and unix2mac.
//
// In process: the menu bars against their tables with the factory key
// bindings, and the frames Stack and Tile give.

#include "TavikTest.h"

#include "IDEMenus.h"
#include "VIDETextView.h"
#include "VNewProjectWindow.h"
#include "VProjectLineDrawing.h"
#include "VWindowsMenu.h"

#include "VKeyBindingManager.h"
#include "ScriptServer.h"
#include "YMessenger.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "FsInfo.h"
#include "Node.h"
#include "NodeInfo.h"
#include "YMallocIO.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/SmallVolume.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

void UseFactoryBindings()
{
    if (VKeyBindingManager::Current() != nullptr)
        return;
    YMallocIO factory;
    VKeyBindingManager::FlattenDefaults(&factory);
    factory.Seek(0, SEEK_SET);
    new VKeyBindingManager(&factory, 1, true);
}

// The labels of a table's items, separators left out.
std::vector<std::string> Labels(const MenuItemRow* rows)
{
    std::vector<std::string> labels;
    for (const MenuItemRow* row = rows; row->label != nullptr; ++row) {
        if (row->label[0] != '\0')
            labels.push_back(row->label);
    }
    return labels;
}

// ---- In process ----

TEST(TavikMenus, BarsFollowTheirTablesWithTheBindingsShortcuts)
{
    UseFactoryBindings();
    VKeyBindingManager* manager = VKeyBindingManager::Current();
    YMenuBar* bar = MakeTextWindowMenuBar(YRect(0, 0, 400, 20));
    ASSERT_EQ(bar->CountItems(), 5);
    for (int32 m = 0; kTextWindowMenus[m].title != nullptr; ++m) {
        YMenu* menu = bar->SubmenuAt(m);
        ASSERT_NE(menu, nullptr);
        EXPECT_STREQ(bar->ItemAt(m)->Label(), kTextWindowMenus[m].title);
        int32 index = 0;
        for (const MenuItemRow* row = kTextWindowMenus[m].items; row->label != nullptr; ++row, ++index) {
            if (m == 4 && index == 5) {
                EXPECT_STREQ(menu->ItemAt(index)->Label(), "Recent Projects");
                ++index;
            }
            YMenuItem* item = menu->ItemAt(index);
            ASSERT_NE(item, nullptr) << row->label;
            if (row->label[0] == '\0') {
                EXPECT_EQ(item->Message(), nullptr);
                continue;
            }
            EXPECT_STREQ(item->Label(), row->label);
            ASSERT_NE(item->Message(), nullptr);
            EXPECT_EQ(item->Message()->what, row->command);
            KeyBinding key{};
            uint32 modifiers = 0;
            char shortcut = item->Shortcut(&modifiers);
            if (manager->GetPrimaryKey(1, int32(row->command), &key) && key.HasKey() && key.prefix == 0
                && (key.modifiers & Y_COMMAND_KEY) != 0) {
                EXPECT_EQ(shortcut, char(std::tolower(key.key))) << row->label;
                EXPECT_EQ(modifiers, uint32(key.modifiers)) << row->label;
            } else {
                EXPECT_EQ(shortcut, 0) << row->label;
            }
        }
    }
    // The factory keys a person knows.
    uint32 modifiers = 0;
    EXPECT_EQ(bar->FindItem(uint32(5))->Shortcut(&modifiers), 's');
    EXPECT_EQ(modifiers, uint32(Y_COMMAND_KEY));
    EXPECT_EQ(bar->FindItem(uint32(4))->Shortcut(&modifiers), 'w');
    delete bar;
}

TEST(TavikMenus, StackAndTileFrames)
{
    YRect screen(0, 0, 639, 479);
    std::vector<YRect> stack = VWindowsMenu::StackFrames(7, screen);
    ASSERT_EQ(stack.size(), 7u);
    float width = std::min(screen.right - 30, 500.0f);
    const YPoint corners[] = {{5, 30}, {10, 50}, {15, 70}, {20, 90}, {25, 110}, {5, 30}, {10, 50}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(stack[i].LeftTop(), corners[i]) << i;
        EXPECT_EQ(stack[i].Width(), width);
        EXPECT_EQ(stack[i].bottom, screen.bottom - 5);
    }
    // Five windows: three rows and two columns.
    std::vector<YRect> tile = VWindowsMenu::TileFrames(5, screen, false);
    float cellWidth = std::floor((screen.right - 5) / 2), cellHeight = std::floor((screen.bottom - 30) / 3);
    const YPoint cells[] = {{5, 30}, {5, 30 + cellHeight}, {5, 30 + 2 * cellHeight}, {5 + cellWidth, 30},
        {5 + cellWidth, 30 + cellHeight}};
    ASSERT_EQ(tile.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tile[i].LeftTop(), cells[i]) << i;
        EXPECT_EQ(tile[i].Width(), cellWidth - 10);
        EXPECT_EQ(tile[i].Height(), std::max(cellHeight - 10, 150.0f));
    }
    // One window: one cell less the margins; never below 150 x 150.
    std::vector<YRect> one = VWindowsMenu::TileFrames(1, screen, false);
    EXPECT_EQ(one[0], YRect(5, 30, 5 + screen.right - 5 - 10, 30 + screen.bottom - 30 - 10));
    std::vector<YRect> many = VWindowsMenu::TileFrames(9, YRect(0, 0, 300, 300), true);
    EXPECT_EQ(many[0].Width(), 150);
    EXPECT_EQ(many[0].Height(), 300 - 30 - 10);
}

// New Project: the stationery rows, the copies and their names.
TEST(TavikNewProject, StationeryRowsAndCopies)
{
    std::string home = system_path("/boot/home/np");
    run_command("rm -rf '" + home + "'; mkdir -p '" + home + "/stationery/Hello' '" + home
        + "/stationery/Group/Sub' '" + home + "/stationery/Nothing'");
    auto typed = [&](const std::string& path) {
        std::ofstream(path) << "project\n";
        YNode node(path.c_str());
        YNodeInfo(&node).SetType("application/x-zq-project");
    };
    typed(home + "/stationery/Hello/Hello.proj");
    typed(home + "/stationery/Group/Sub/Sub.proj");
    std::ofstream(home + "/stationery/Hello/hello.c") << "int main(void) { return 0; }\n";
    run_command(bin_path("attrtool") + " write '" + home + "/stationery/Hello/hello.c' test:note CSTR kept");
    run_command("chmod 444 '" + home + "/stationery/Hello/hello.c'");
    entry_ref stationery;
    ASSERT_EQ(get_ref_for_path((home + "/stationery").c_str(), &stationery), Y_OK);
    std::vector<StationeryRowInfo> rows = ListStationery(&stationery);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[0].emptyProject);
    EXPECT_EQ(rows[0].name, "Empty Project");
    std::map<std::string, StationeryRowInfo> byName;
    for (const StationeryRowInfo& row : rows)
        byName[row.name] = row;
    ASSERT_EQ(byName.count("Hello.proj"), 1u);
    EXPECT_TRUE(byName["Hello.proj"].hasProject);
    EXPECT_EQ(byName["Hello.proj"].level, 0);
    EXPECT_TRUE(byName["Group"].group);
    EXPECT_EQ(byName["Sub.proj"].level, 1);
    EXPECT_EQ(byName.count("Nothing"), 0u);
    // Each level in the order of the folders' names.
    EXPECT_EQ(rows[1].name, "Group");
    EXPECT_EQ(rows[2].name, "Sub.proj");
    EXPECT_EQ(rows[3].name, "Hello.proj");

    entry_ref where;
    ASSERT_EQ(get_ref_for_path(home.c_str(), &where), Y_OK);
    entry_ref made;
    for (const char* folder : {"Hello", "Hello copy", "Hello copy 1"}) {
        ASSERT_EQ(CreateProjectFromStationery("Hello.proj", "Hello.proj", where, &byName["Hello.proj"].folder, true,
                      false, &made),
            Y_OK);
        EXPECT_EQ(read_file(home + "/" + folder + "/Hello.proj"), "project\n") << folder;
    }
    // The copy keeps the attributes and gets its write bits back.
    EXPECT_EQ(run_command(bin_path("attrtool") + " read '" + home + "/Hello copy 1/hello.c' test:note"), "kept\n");
    EXPECT_EQ(run_command("stat -c %a '" + home + "/Hello copy 1/hello.c'"), "666\n");
    // A renamed project file; an empty project is one typed file.
    ASSERT_EQ(CreateProjectFromStationery("Mine.proj", "Hello.proj", where, &byName["Hello.proj"].folder, false,
                  false, &made),
        Y_OK);
    EXPECT_STREQ(made.name, "Mine.proj");
    ASSERT_EQ(CreateProjectFromStationery("Empty.proj", nullptr, where, nullptr, false, true, &made), Y_OK);
    YNode node(&made);
    char type[256] = "";
    YNodeInfo(&node).GetType(type);
    EXPECT_STREQ(type, "application/x-zq-project");
    // A name that is taken by a file fails and makes nothing.
    EXPECT_NE(CreateProjectFromStationery("Empty.proj", nullptr, where, nullptr, false, true, &made), Y_OK);
}

// ---- Across processes ----

TEST_F(TavikTest, StartsWithAnUntitledWindowWhoseMenusFollowTheTable)
{
    Start();
    EXPECT_EQ(fWindow.frame.LeftTop(), YPoint(80, 35));
    for (int32 m = 0; kTextWindowMenus[m].title != nullptr; ++m) {
        std::vector<std::string> expected = Labels(kTextWindowMenus[m].items);
        if (std::string(kTextWindowMenus[m].title) == "Window") {
            expected.insert(expected.begin() + 4, "Recent Projects");
            expected.push_back("Untitled 1");
        }
        if (std::string(kTextWindowMenus[m].title) == "Edit") {
            expected[0] = "Can't Undo";
            expected[1] = "Can't Redo";
        }
        EXPECT_EQ(MenuLabels(fWindow, kTextWindowMenus[m].title), expected) << kTextWindowMenus[m].title;
    }
    // No project was opened yet: Recent Projects is off and does not open.
    std::string error;
    EXPECT_NE(fControl.ChooseMenu(fWindow, {"Window", "Recent Projects", "No Projects"}, &error), Y_OK);
    EXPECT_EQ(error, "\"Recent Projects\" in the menu \"Window\" is disabled");
    // New Project lists the Empty Project row; Cancel closes it.
    Menu(fWindow, {"File", "New Project"});
    WindowInfo newProject;
    ASSERT_TRUE(Window("New Project", &newProject));
    std::vector<ViewInfo> rows;
    fControl.ListViews(newProject, &rows, nullptr, DisplayControl::kWholeTexts, "listview");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text.rfind("Empty Project", 0), 0u) << rows[0].text;
    std::vector<ViewInfo> buttons;
    fControl.ListViews(newProject, &buttons, nullptr, DisplayControl::kNoTexts, "Cancel");
    ASSERT_EQ(buttons.size(), 1u);
    ASSERT_EQ(fControl.Click(YPoint(newProject.frame.left + buttons[0].frame.left + 5,
                  newProject.frame.top + buttons[0].frame.top + 5)),
        Y_OK);
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "New Project" && !w.hidden)
                    return false;
            return true;
        },
        kWait));
    // New Text: the next untitled window, numbered on.
    Menu(fWindow, {"File", "New Text"});
    WindowInfo second;
    ASSERT_TRUE(Window("Untitled 2", &second));
    EXPECT_EQ(second.frame.LeftTop(), YPoint(80, 35));
}

struct LineEndCase {
    const char* name;
    const char* peer;     // the conversion tool, "" for the file as written
    std::string written;  // the file's bytes before the peer runs
    std::string shown;    // the view's text
    std::string saved;    // after typing "gamma\n" at the end and saving, before the peer
};

class TavikLineEndTest : public TavikTest, public testing::WithParamInterface<LineEndCase> {};

TEST_P(TavikLineEndTest, FilesReadAndSaveWithTheirLineEnds)
{
    const LineEndCase& c = GetParam();
    ASSERT_TRUE(have_tool("unix2dos", "dos2unix"));
    std::string path = WriteFile(std::string(c.name) + ".c", c.written);
    if (c.peer[0] != '\0') {
        ASSERT_EQ(run_shell(std::string(c.peer) + " -q '" + path + "'").status, 0);
    }
    Start({path}, (std::string(c.name) + ".c").c_str());
    ASSERT_TRUE(WaitForText(fWindow, c.shown)) << Text(fWindow);
    ASSERT_EQ(fControl.Click(PointOf(fWindow, c.shown, int32(c.shown.size()))), Y_OK);
    ASSERT_EQ(fControl.Type("gamma\n"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, c.shown + "gamma\n"));
    Menu(fWindow, {"File", "Save"});
    // The expected file: the peer's conversion of the LF text.
    std::string expected = WriteFile(std::string(c.name) + "-expected.c", c.saved);
    if (c.peer[0] != '\0') {
        ASSERT_EQ(run_shell(std::string(c.peer) + " -q '" + expected + "'").status, 0);
    }
    std::string want = read_file(expected);
    EXPECT_TRUE(wait_until([&] { return read_file(path) == want; }, kWait)) << read_file(path);
    // Nothing is left beside the file.
    EXPECT_EQ(run_command("ls -A '" + system_path("/boot/home") + "' | grep -c zqtmp"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Peers, TavikLineEndTest,
    testing::Values(LineEndCase{"lf", "", "alpha\nbeta\n", "alpha\nbeta\n", "alpha\nbeta\ngamma\n"},
        LineEndCase{"crlf", "unix2dos", "alpha\nbeta\n", "alpha\nbeta\n", "alpha\nbeta\ngamma\n"},
        LineEndCase{"cr", "unix2mac", "alpha\nbeta\n", "alpha\nbeta\n", "alpha\nbeta\ngamma\n"},
        // A CR file holding a CR LF pair: the pair is one line end.
        LineEndCase{"mixed", "", "alpha\rbeta\r\n", "alpha\nbeta\n", "alpha\rbeta\rgamma\r"}),
    [](const testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

TEST_F(TavikTest, SaveKeepsTheModeAndALinkStaysALink)
{
    std::string path = WriteFile("target.c", "one\n");
    run_command("chmod 640 '" + path + "'");
    std::string link = system_path("/boot/home/link.c");
    run_command("ln -s target.c '" + link + "'");
    Start({link}, "link.c");
    ASSERT_NO_FATAL_FAILURE(AppendAndSave(path, "one\n", "two\n"));
    EXPECT_EQ(run_command("stat -c %a '" + path + "'"), "640\n");
    EXPECT_EQ(run_command("readlink '" + link + "'"), "target.c\n");
}

TEST_F(TavikTest, ClicksCountAndShiftExtendsAndDragsSelect)
{
    const std::string text = "alpha beta\ngamma delta\n";
    std::string path = WriteFile("clicks.c", text);
    Start({path}, "clicks.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    YPoint beta = PointOf(fWindow, text, 7);
    ASSERT_EQ(fControl.Click(beta), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "7,7"; }, kWait)) << Selection(fWindow);
    // Clicks count at one place within the click interval; a click
    // elsewhere starts counting again.
    YPoint gamma = PointOf(fWindow, text, 13);
    ASSERT_EQ(fControl.Click(gamma), Y_OK);
    ASSERT_EQ(fControl.Click(beta, 1, 2), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "6,10"; }, kWait)) << Selection(fWindow);
    ASSERT_EQ(fControl.Click(gamma), Y_OK);
    ASSERT_EQ(fControl.Click(beta, 1, 3), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "0,11"; }, kWait)) << Selection(fWindow);
    // A caret, then shift and a click further on extends to there.
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 2)), Y_OK);
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 14), 1, 1, Y_SHIFT_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "2,14"; }, kWait)) << Selection(fWindow);
    // A drag selects from where it pressed to where it let go.
    ASSERT_EQ(fControl.Drag(PointOf(fWindow, text, 1), PointOf(fWindow, text, 20)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "1,20"; }, kWait)) << Selection(fWindow);
    // Typing replaces the selection.
    ASSERT_EQ(fControl.Type("X"), Y_OK);
    EXPECT_TRUE(WaitForText(fWindow, "aXta\n"));
}

TEST_F(TavikTest, CloseAllStopsAtAWindowThatRefuses)
{
    Start();
    ASSERT_EQ(fControl.Type("kept"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "kept"));
    Menu(fWindow, {"File", "New Text"});
    WindowInfo second;
    ASSERT_TRUE(Window("Untitled 2", &second));
    // Close All (the Close item with the option key held): the unchanged
    // front window closes, the changed one asks and is kept on Cancel.
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, true), Y_OK);
    std::string error;
    status_t chosen = fControl.ChooseMenu(second, {"File", "Close All"}, &error);
    fControl.HoldModifiers(Y_OPTION_KEY, false);
    ASSERT_EQ(chosen, Y_OK) << error;
    WindowInfo alert;
    ASSERT_EQ(fControl.WaitForWindow("", kWait, &alert), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_TRUE(wait_until(
        [&] {
            fControl.ListViews(alert, &views, nullptr, DisplayControl::kWholeTexts);
            for (const ViewInfo& v : views)
                if (v.text.find("Save changes to the document “Untitled 1”?") != std::string::npos)
                    return true;
            return false;
        },
        kWait));
    YRect cancel;
    for (const ViewInfo& v : views)
        if (v.label == "Cancel")
            cancel = v.frame;
    ASSERT_TRUE(cancel.IsValid());
    ASSERT_EQ(fControl.Click(YPoint(alert.frame.left + cancel.left + 5, alert.frame.top + cancel.top + 5)), Y_OK);
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            bool first = false, other = false;
            for (const WindowInfo& w : windows) {
                first = first || (w.title == "Untitled 1" && !w.hidden);
                other = other || w.title == "Untitled 2";
            }
            return first && !other;
        },
        kWait));
    EXPECT_EQ(Text(fWindow), "kept");
}

// The question before a changed window closes: Escape is its Cancel (the
// window and its text stay), d its Don't Save (the window closes unsaved).
TEST_F(TavikTest, EscapeCancelsTheSaveQuestion)
{
    Start();
    ASSERT_EQ(fControl.Type("kept"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "kept"));
    const char* question = "Save changes to the document “Untitled 1”?";
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(key_answers_alert(fControl, question, Y_ESCAPE_KEY, kWait));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_FALSE(Gone("Untitled 1"));
    EXPECT_EQ(Text(fWindow), "kept");

    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(window_showing(fControl, question, kWait, true));
    ASSERT_EQ(fControl.Type("d"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Gone("Untitled 1"); }, kWait));
}

// Revert asks first: Escape is the question's Cancel (the edit stays), OK
// reads the file again.
TEST_F(TavikTest, RevertAsksAndEscapeKeepsTheEdit)
{
    const std::string path = WriteFile("kept.c", "saved\n");
    Start({path}, "kept.c");
    ASSERT_TRUE(WaitForText(fWindow, "saved\n"));
    ASSERT_EQ(fControl.Type("new "), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "new saved\n"));
    const char* question = "Revert to the last saved version of “kept.c”?";
    Menu(fWindow, {"File", "Revert…"});
    ASSERT_TRUE(key_answers_alert(fControl, question, Y_ESCAPE_KEY, kWait));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Text(fWindow), "new saved\n");

    Menu(fWindow, {"File", "Revert…"});
    ASSERT_TRUE(answer_alert(fControl, question, "OK", kWait));
    EXPECT_TRUE(WaitForText(fWindow, "saved\n"));
    EXPECT_EQ(read_file(path), "saved\n");
}

// Escape in the question about opening a file of no text type is its
// Cancel: nothing opens.
TEST_F(TavikTest, EscapeCancelsOpeningAFileOfNoTextType)
{
    const std::string binary = WriteFile("data.bin", std::string("\x00\x01\x02binary\xff", 10));
    ASSERT_EQ(fServices.StartDisplay(fScreenMode), Y_OK);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    fTeam = start_team(kTavik, {binary});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(key_answers_alert(
        fControl, "The file “data.bin” is not a TEXT or project file.  Open it anyway?", Y_ESCAPE_KEY, kWait));
    ASSERT_TRUE(Window("Untitled 1", &fWindow));
    EXPECT_TRUE(Gone("data.bin"));
}

TEST_F(TavikTest, FindAndReplaceThroughTheFindWindow)
{
    const std::string text = "alpha beta alpha\n";
    std::string path = WriteFile("find.c", text);
    Start({path}, "find.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    Menu(fWindow, {"Search", "Find"});
    WindowInfo find;
    ASSERT_TRUE(Window("Find", &find));
    ASSERT_EQ(fControl.Type("alpha"), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_TRUE(wait_until(
        [&] {
            fControl.ListViews(find, &views, nullptr, DisplayControl::kWholeTexts);
            for (const ViewInfo& v : views)
                if (v.name == "FindString" && v.text == "alpha")
                    return true;
            return false;
        },
        kWait));
    YRect replaceField, findButton;
    for (const ViewInfo& v : views) {
        if (v.name == "ReplaceString")
            replaceField = v.frame;
        if (v.name == "Find")
            findButton = v.frame;
    }
    ASSERT_EQ(fControl.Click(YPoint(find.frame.left + replaceField.left + 10, find.frame.top + replaceField.top + 8)),
        Y_OK);
    ASSERT_EQ(fControl.Type("gamma"), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(find.frame.left + findButton.left + 10, find.frame.top + findButton.top + 8)),
        Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "0,5"; }, kWait)) << Selection(fWindow);
    // Replace needs a selection the find string matches; Replace All the rest.
    Menu(fWindow, {"Search", "Replace"});
    EXPECT_TRUE(WaitForText(fWindow, "gamma beta alpha\n")) << Text(fWindow);
    Menu(fWindow, {"Search", "Replace All"});
    EXPECT_TRUE(WaitForText(fWindow, "gamma beta gamma\n")) << Text(fWindow);
    // Go To Line selects the line's start.
    Menu(fWindow, {"Search", "Go To Line…"});
    WindowInfo line;
    ASSERT_TRUE(Window("GoToLine Window", &line));
    EXPECT_TRUE(labels_fit(fControl, line));
    ASSERT_EQ(fControl.Type("2\n"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "17,17"; }, kWait)) << Selection(fWindow);
}

// Enter 'Find' String with a selection longer than the field's 255 bytes
// puts in what fits, cut between characters: the find string is the
// selection's start and finds it there.
TEST_F(TavikTest, EnterFindStringCutsALongSelectionBetweenCharacters)
{
    std::string letters = "x";
    for (int i = 0; i < 100; i++)
        letters += "\xE6\x97\xA5";   // three bytes each: the 256th is inside one
    const std::string text = letters + "\n";
    std::string path = WriteFile("letters.c", text);
    Start({path}, "letters.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    Menu(fWindow, {"Search", "Find"});
    WindowInfo find;
    ASSERT_TRUE(Window("Find", &find));
    Menu(fWindow, {"Edit", "Select All"});
    Menu(fWindow, {"Search", "Enter 'Find' String"});
    const std::string kept = letters.substr(0, 253);
    EXPECT_TRUE(wait_until([&] { return ViewOf(find, "FindString").text == kept; }, kWait))
        << ViewOf(find, "FindString").text;
    // The Find window is there already: Return is pressed once it is in
    // front, or it lands in the text window and replaces the selection.
    Menu(fWindow, {"Search", "Find"});
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !find.hidden && find.active; }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "0,253"; }, kWait)) << Selection(fWindow);
}

// Option-Return in the find field types a line break into it; Return alone
// presses Find, which finds the string across the line end.
TEST_F(TavikTest, OptionReturnTypesALineBreakIntoTheFindField)
{
    const std::string text = "one a\nb two a b\n";
    std::string path = WriteFile("breaks.c", text);
    Start({path}, "breaks.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    Menu(fWindow, {"Search", "Find"});
    WindowInfo find;
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !find.hidden && find.active; }, kWait));
    ASSERT_EQ(fControl.Type("a"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY, Y_OPTION_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("b"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ViewOf(find, "FindString").text == "a\nb"; }, kWait))
        << ViewOf(find, "FindString").text;
    EXPECT_FALSE(find.hidden);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "4,7"; }, kWait)) << Selection(fWindow);
    EXPECT_EQ(ViewOf(find, "FindString").text, "a\nb");
}

// Tab moves from the find field to the replace field; Option-Tab types a
// tab into the field instead.
TEST_F(TavikTest, TabMovesOnFromTheFindFieldAndOptionTabTypesATab)
{
    std::string path = WriteFile("tabs.c", "a\tc\n");
    Start({path}, "tabs.c");
    ASSERT_TRUE(WaitForText(fWindow, "a\tc\n"));
    Menu(fWindow, {"Search", "Find"});
    WindowInfo find;
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !find.hidden && find.active; }, kWait));
    ASSERT_EQ(fControl.Type("a"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_OPTION_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("c"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(find, "FindString").text == "a\tc"; }, kWait))
        << ViewOf(find, "FindString").text;
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("b"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ViewOf(find, "ReplaceString").text == "b"; }, kWait))
        << ViewOf(find, "ReplaceString").text;
    EXPECT_EQ(ViewOf(find, "FindString").text, "a\tc");
}

TEST_F(TavikTest, InfoBarShowsTheLineAndItsMenusActOnTheWindow)
{
    const std::string text = "int one(void)\n{\n\treturn 1;\n}\n\nint two(void)\n{\n\treturn 2;\n}\n";
    std::string path = WriteFile("info.c", text);
    Start({path}, "info.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    std::vector<ViewInfo> views;
    fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kNoTexts, "info");
    ASSERT_EQ(views.size(), 1u);
    YRect bar = views[0].frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
    auto popUp = [&](float x, const char* title, const char* label) {
        EXPECT_EQ(fControl.Click(YPoint(bar.left + x, bar.top + 7)), Y_OK);
        ChooseFromMenuWindow(title, label);
        fControl.Sync(fWindow);
    };
    // The function pop-up lists the definitions; choosing one selects its name.
    popUp(29, "functionpopup", "two");
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "34,37"; }, kWait)) << Selection(fWindow);
    // The line-end kind chosen in the file options menu is the one saved.
    popUp(48, "filetypes", "DOS");
    Menu(fWindow, {"File", "Save"});
    std::string expected = WriteFile("info-expected.c", text);
    ASSERT_EQ(run_shell("unix2dos -q '" + expected + "'").status, 0);
    std::string want = read_file(expected);
    EXPECT_TRUE(wait_until([&] { return read_file(path) == want; }, kWait)) << read_file(path);
    // The lock menu takes the write bits away (and gives the owner's back).
    popUp(67, "lockstate", "Lock File");
    EXPECT_TRUE(wait_until([&] { return run_command("stat -c %a '" + path + "'") == "444\n"; }, kWait))
        << run_command("stat -c %a '" + path + "'");
    popUp(67, "lockstate", "Unlock File");
    EXPECT_TRUE(wait_until([&] { return run_command("stat -c %a '" + path + "'") == "644\n"; }, kWait))
        << run_command("stat -c %a '" + path + "'");
}

// An add-on beside a copy of the program: its item in the "Add-ons" menu
// changes the text as one undo step.
TEST_F(TavikTest, AddOnsMenuRunsAnAddOnAsOneUndoStep)
{
    std::string folder = system_path("/boot/apps/TavikCopy");
    std::string addOn = std::string(VERDAN_BINARY_DIR) + "/tests/ide_editor_addon_app/plugins/Editor_add_ons/Bracketer";
    ASSERT_EQ(run_shell("mkdir -p '" + folder + "/plugins/Editor_add_ons' && cp '" + kTavik + "' '" + folder
                  + "/Tavik' && cp '" + addOn + "' '" + folder + "/plugins/Editor_add_ons/'")
                  .status,
        0);
    const std::string text = "abc\n";
    std::string path = WriteFile("addon.c", text);
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    fTeam = start_team(folder + "/Tavik", {path});
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Window("addon.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 1)), Y_OK);
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 2), 1, 1, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == "1,2"; }, kWait)) << Selection(fWindow);
    EXPECT_EQ(MenuLabels(fWindow, "Add-ons"), std::vector<std::string>{"Bracketer"});
    Menu(fWindow, {"Add-ons", "Bracketer"});
    EXPECT_TRUE(WaitForText(fWindow, "a[]c\n")) << Text(fWindow);
    std::vector<std::string> edit = MenuLabels(fWindow, "Edit");
    ASSERT_FALSE(edit.empty());
    EXPECT_EQ(edit[0], "Undo Addon Action");
    Menu(fWindow, {"Edit", edit[0]});
    EXPECT_TRUE(WaitForText(fWindow, text)) << Text(fWindow);
}

// The editor commands through their factory keys: the selection before
// and after, and the text after the deleting ones.
struct CommandCase {
    int32 command;
    uint32 key;
    uint32 modifiers;
    int32 caret;
    const char* selection;
    const char* text;   // nullptr: unchanged
};

TEST_F(TavikTest, EditorCommandsMoveSelectAndDeleteAsTheirTableSays)
{
    std::string text = "int alpha_beta(int x)\n{\n\treturn x;\n}\n";
    std::string path = WriteFile("commands.c", text);
    Start({path}, "commands.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    const uint32 L = Y_LEFT_ARROW_KEY, R = Y_RIGHT_ARROW_KEY, U = Y_UP_ARROW_KEY, D = Y_DOWN_ARROW_KEY;
    const uint32 C = Y_COMMAND_KEY, O = Y_OPTION_KEY, S = Y_SHIFT_KEY;
    const CommandCase cases[] = {
        {3001, L, 0, 6, "5,5", nullptr},
        {3002, R, 0, 6, "7,7", nullptr},
        {3003, L, O, 8, "4,4", nullptr},
        {3004, R, O, 4, "14,14", nullptr},
        {3007, L, C, 8, "0,0", nullptr},
        {3008, R, C, 8, "21,21", nullptr},
        {3009, U, 0, 25, "23,23", nullptr},
        {3010, D, 0, 22, "24,24", nullptr},
        {3013, U, C, 25, "0,0", nullptr},
        {3014, D, C, 25, "37,37", nullptr},
        {3021, L, S, 6, "5,6", nullptr},
        {3022, R, S, 6, "6,7", nullptr},
        {3029, L, C | S, 8, "0,8", nullptr},
        {3030, R, C | S, 8, "8,21", nullptr},
        {3033, U, C | S, 25, "0,25", nullptr},
        {3034, D, C | S, 25, "25,37", nullptr},
        {3039, Y_HOME_KEY, 0, 6, "6,6", nullptr},
        {3040, Y_END_KEY, 0, 6, "6,6", nullptr},
        {3015, Y_BACKSPACE_KEY, 0, 6, "5,5", "int apha_beta(int x)\n{\n\treturn x;\n}\n"},
        {3016, Y_DELETE_KEY, 0, 5, "5,5", "int aha_beta(int x)\n{\n\treturn x;\n}\n"},
        {3018, Y_DELETE_KEY, C, 5, "5,5", "int a\n{\n\treturn x;\n}\n"},
        {3020, Y_BACKSPACE_KEY, C, 2, "2,2", "in"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(fControl.Click(PointOf(fWindow, text, c.caret)), Y_OK);
        std::string caret = std::to_string(c.caret) + "," + std::to_string(c.caret);
        ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == caret; }, kWait)) << Selection(fWindow);
        ASSERT_EQ(fControl.PressKey(c.key, c.modifiers), Y_OK);
        if (c.text != nullptr) {
            text = c.text;
            EXPECT_TRUE(WaitForText(fWindow, text)) << Text(fWindow);
        }
        EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == c.selection; }, kWait)) << Selection(fWindow);
        // A click elsewhere before the next case, so that no click counts on.
        ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 0)), Y_OK);
    }
}

TEST_F(TavikTest, TypingIndentsUndoesRedoesBalancesAndPastes)
{
    ASSERT_TRUE(have_tool("unix2dos", "dos2unix"));
    std::string path = WriteFile("typing.c", "");
    Start({path}, "typing.c");
    // Return keeps the line's indentation.
    ASSERT_EQ(fControl.Type("{\n\tif (a(b))\n"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "{\n\tif (a(b))\n\t")) << Text(fWindow);
    // Undo takes the typing back, Redo brings it again.
    std::vector<std::string> edit = MenuLabels(fWindow, "Edit");
    ASSERT_FALSE(edit.empty());
    Menu(fWindow, {"Edit", edit[0]});
    ASSERT_TRUE(WaitForText(fWindow, "")) << Text(fWindow);
    edit = MenuLabels(fWindow, "Edit");
    Menu(fWindow, {"Edit", edit[1]});
    ASSERT_TRUE(WaitForText(fWindow, "{\n\tif (a(b))\n\t")) << Text(fWindow);
    // Balance: the caret after b selects what the parentheses around it hold.
    std::string text = Text(fWindow);
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 10)), Y_OK);
    Menu(fWindow, {"Edit", "Balance"});
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "9,10"; }, kWait)) << Selection(fWindow);
    Menu(fWindow, {"Edit", "Balance"});
    EXPECT_TRUE(wait_until([&] { return Selection(fWindow) == "7,11"; }, kWait)) << Selection(fWindow);
    // Copy, then paste into a second window and into another program's text view.
    Menu(fWindow, {"Edit", "Copy"});
    Menu(fWindow, {"File", "New Text"});
    WindowInfo second;
    ASSERT_TRUE(Window("Untitled 1", &second));
    Menu(second, {"Edit", "Paste"});
    EXPECT_TRUE(WaitForText(second, "a(b)")) << Text(second);
    std::string log = system_path("/boot/home/textview.log");
    team_id other = start_team(bin_path("text_view_app"), {log});
    ASSERT_GE(other, 0);
    WindowInfo views;
    ASSERT_EQ(fControl.WaitForWindow("Text Views", kWait, &views), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(views.frame.left + 50, views.frame.top + 30)), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x4f /* v */, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return read_file(log).find("text=[a(b)]") != std::string::npos; }, kWait))
        << read_file(log);
    stop_team(other);
}

// The text of the alert window that shows, and a click on its button.
TEST_F(TavikTest, BadInputGetsAClearAlertAndNothingIsLost)
{
    auto answer = [&](const std::string& text, const char* button) {
        WindowInfo alert;
        std::vector<ViewInfo> views;
        bool shown = wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows) {
                    if (w.hidden || w.title != "")
                        continue;
                    fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
                    for (const ViewInfo& v : views)
                        if (v.text == text) {
                            alert = w;
                            return true;
                        }
                }
                return false;
            },
            kWait);
        EXPECT_TRUE(shown) << text;
        for (const ViewInfo& v : views) {
            if (v.label == button) {
                EXPECT_EQ(fControl.Click(YPoint(alert.frame.left + v.frame.left + 5, alert.frame.top + v.frame.top + 5)),
                    Y_OK);
            }
        }
    };
    // A file of no text type: asked first; Cancel opens nothing.
    std::string binary = WriteFile("data.bin", std::string("\x00\x01\x02binary\xff", 10));
    ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    fTeam = start_team(kTavik, {binary});
    ASSERT_GE(fTeam, 0);
    answer("The file “data.bin” is not a TEXT or project file.  Open it anyway?", "Cancel");
    ASSERT_TRUE(Window("Untitled 1", &fWindow));
    stop_team(fTeam);
    // A file whose folder went away: the save fails with the alert, and the
    // window keeps the text, still changed.
    run_command("mkdir -p '" + system_path("/boot/home/gone") + "'");
    std::string path = WriteFile("gone/lost.c", "kept\n");
    fTeam = start_team(kTavik, {path});
    ASSERT_TRUE(Window("lost.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, "kept\n"));
    run_command("rm -rf '" + system_path("/boot/home/gone") + "'");
    ASSERT_EQ(fControl.Click(PointOf(fWindow, "kept\n", 5)), Y_OK);
    ASSERT_EQ(fControl.Type("more"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "kept\nmore"));
    Menu(fWindow, {"File", "Save"});
    std::vector<WindowInfo> windows;
    bool alerted = wait_until(
        [&] {
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                if (w.hidden || w.title != "")
                    continue;
                std::vector<ViewInfo> views;
                fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
                for (const ViewInfo& v : views)
                    if (v.text.rfind("An error ocurred while saving the file “lost.c”.", 0) == 0) {
                        for (const ViewInfo& b : views)
                            if (b.label == "OK")
                                fControl.Click(YPoint(w.frame.left + b.frame.left + 5, w.frame.top + b.frame.top + 5));
                        return true;
                    }
            }
            return false;
        },
        kWait);
    EXPECT_TRUE(alerted);
    EXPECT_EQ(Text(fWindow), "kept\nmore");
    EXPECT_EQ(MenuLabels(fWindow, "File")[5], "Save");
}

// A save on a full volume (a small ext2 disk, filled) fails with the save
// alert and its error, and nothing is lost: the file keeps its bytes, the
// window its text, still changed; once there is room the save goes through.
TEST_F(TavikTest, SavingOnAFullVolumeFailsWithTheAlertAndLosesNothing)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/full", "/dev/disk/scsi/070", {{"full.c", "int full;\n"}}));
    // Every block taken.
    ASSERT_NO_FATAL_FAILURE(volume.Fill(0));
    const std::string folder = volume.Folder();
    Start({folder + "/full.c"}, "full.c");
    ASSERT_TRUE(WaitForText(fWindow, "int full;\n"));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, "int full;\n", 10)), Y_OK);
    const std::string more = "/* more */";
    ASSERT_EQ(fControl.Type(more.c_str()), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "int full;\n" + more));
    Menu(fWindow, {"File", "Save"});
    EXPECT_TRUE(answer_alert(fControl, "An error ocurred while saving the file “full.c”.", "OK", kWait));
    EXPECT_EQ(read_file(folder + "/full.c"), "int full;\n");
    EXPECT_EQ(Text(fWindow), "int full;\n" + more);
    EXPECT_EQ(MenuLabels(fWindow, "File")[5], "Save");
    // No temporary file stays behind.
    EXPECT_EQ(run_command("ls '" + folder + "'"), "filler\nfull.c\nlost+found\n");
    // With room again the same save goes through.
    volume.Empty();
    Menu(fWindow, {"File", "Save"});
    EXPECT_TRUE(wait_until([&] { return read_file(folder + "/full.c") == "int full;\n" + more; }, kWait));
    stop_team(fTeam);
    fTeam = -1;
    volume.Unmount();
}

// A save that runs out of room half-way through its temporary file fails
// with the save alert and leaves the volume as it was: the old file whole
// and no temporary file beside it.
TEST_F(TavikTest, ASaveThatRunsOutOfRoomHalfWayLeavesNoTemporaryBehind)
{
    std::string text;
    for (int line = 0; text.size() < 40000; line++)
        text += "int value" + std::to_string(line) + ";\n";
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/half", "/dev/disk/scsi/070", {{"long.c", text}}));
    // Room for a part of the text only.
    ASSERT_NO_FATAL_FAILURE(volume.Fill(16 * 1024));
    const std::string folder = volume.Folder();
    Start({folder + "/long.c"}, "long.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 0)), Y_OK);
    ASSERT_EQ(fControl.Type("/* more */"), Y_OK);
    ASSERT_TRUE(WaitForText(fWindow, "/* more */" + text));
    Menu(fWindow, {"File", "Save"});
    EXPECT_TRUE(answer_alert(fControl, "An error ocurred while saving the file “long.c”.", "OK", kWait));
    EXPECT_EQ(run_command("ls -A '" + folder + "'"), "filler\nlong.c\nlost+found\n");
    EXPECT_TRUE(read_file(folder + "/long.c") == text) << "the old file changed";
    EXPECT_EQ(MenuLabels(fWindow, "File")[5], "Save");
    stop_team(fTeam);
    fTeam = -1;
    volume.Unmount();
}

// Save A Copy As over a file of a volume without room for the text fails
// with the save alert and leaves the file of that name whole, with no
// temporary file beside it.
TEST_F(TavikTest, ACopySavedOntoAFullVolumeLeavesTheFileOfThatNameWhole)
{
    std::string text;
    for (int line = 0; text.size() < 40000; line++)
        text += "int value" + std::to_string(line) + ";\n";
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(
        volume.Mount("/copies", "/dev/disk/scsi/070", {{"long.c", text}, {"copy.c", "int old;\n"}}));
    // Room for a part of the text only.
    ASSERT_NO_FATAL_FAILURE(volume.Fill(16 * 1024));
    const std::string folder = volume.Folder();
    Start({folder + "/long.c"}, "long.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    Menu(fWindow, {"File", "Save A Copy As…"});
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Save a Copy As", kWait, &panel), Y_OK);
    ASSERT_TRUE(window_active(fControl, panel, kWait));
    // The panel reads the volume's folder first.
    ASSERT_EQ(fControl.Sync(panel, kWait), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_HOME_KEY), Y_OK);
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(fControl.PressKey(Y_DELETE_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("copy.c"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel, kWait), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "\"copy.c\" already exists", "Replace", kWait));
    EXPECT_TRUE(answer_alert(fControl, "An error ocurred while saving the file “copy.c”.", "OK", kWait));
    EXPECT_EQ(read_file(folder + "/copy.c"), "int old;\n");
    // No temporary file stays (once the volume has let go of the closed one).
    const std::string listing = "ls -A '" + folder + "'";
    EXPECT_TRUE(wait_until([&] { return run_command(listing) == "copy.c\nfiller\nlong.c\nlost+found\n"; }, kWait))
        << run_command(listing);
    stop_team(fTeam);
    fTeam = -1;
    volume.Unmount();
}

// A save removes what saves of Taviks that have ended left beside the file
// (a text's and a project's temporaries), and nothing else.
TEST_F(TavikTest, ASaveRemovesWhatSavesOfEndedTaviksLeftBehind)
{
    const std::string path = WriteFile("stale.c", "one\n");
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(getpid());
    const std::string gone[] = {".zqtmp" + ended + "_3", ".zqtmp" + ended + "-4"};
    const std::string kept[] = {".zqtmp" + running + "_5", ".zqtmpx" + ended + "_6", "zqtmp" + ended + "_7"};
    for (const std::string& name : gone)
        ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/" + name));
    for (const std::string& name : kept)
        ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/" + name));
    Start({path}, "stale.c");
    ASSERT_NO_FATAL_FAILURE(AppendAndSave(path, "one\n", "two\n"));
    for (const std::string& name : gone)
        EXPECT_NE(access((folder + "/" + name).c_str(), F_OK), 0) << name;
    for (const std::string& name : kept) {
        EXPECT_EQ(access((folder + "/" + name).c_str(), F_OK), 0) << name;
        unlink((folder + "/" + name).c_str());
    }
}

// "NFontPrefs" after a close: 164 bytes, the selection big-endian at 16.
TEST_F(TavikTest, ClosingWritesTheFilesFontRecord)
{
    const std::string text = "one\ntwo\n";
    std::string path = WriteFile("record.c", text);
    Start({path}, "record.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 5)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == "5,5"; }, kWait));
    Menu(fWindow, {"File", "Close"});
    std::string raw;
    ASSERT_TRUE(wait_until(
        [&] {
            raw = run_command(bin_path("attrtool") + " read '" + path + "' NFontPrefs --raw");
            return raw.size() == 164;
        },
        kWait))
        << raw.size();
    auto be32 = [&](size_t at) {
        return int32(uint32(uint8(raw[at])) << 24 | uint32(uint8(raw[at + 1])) << 16 | uint32(uint8(raw[at + 2])) << 8
            | uint32(uint8(raw[at + 3])));
    };
    EXPECT_EQ(be32(16), 5);
    EXPECT_EQ(be32(20), 5);
    EXPECT_EQ(be32(24), 4);     // tab width
    EXPECT_EQ(raw[28], 1);      // auto-indent
    EXPECT_EQ(raw[29], 1);      // styling
    EXPECT_EQ(be32(32), 12);    // font size
}

TEST_F(TavikTest, OpenSelectionOpensTheNamedFileBesideTheWindowsFile)
{
    const std::string text = "#include \"util.h\"\n";
    std::string path = WriteFile("main.c", text);
    WriteFile("util.h", "int util(void);\n");
    Start({path}, "main.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 0)), Y_OK);
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 12), 1, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == "10,14"; }, kWait)) << Selection(fWindow);
    Menu(fWindow, {"File", "Open File…"});
    WindowInfo header;
    ASSERT_TRUE(Window("util.h", &header));
    EXPECT_TRUE(WaitForText(header, "int util(void);\n"));
    // The selection was widened over the extension.
    EXPECT_EQ(Selection(fWindow), "10,16");
    // The partner of a header: its source file, by the first extension found.
    WriteFile("util.cpp", "int util(void) { return 2; }\n");
    WriteFile("util.c", "int util(void) { return 1; }\n");
    ASSERT_EQ(fControl.Activate(header), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_COMMAND_KEY), Y_OK);
    WindowInfo source;
    ASSERT_TRUE(Window("util.c", &source));
    EXPECT_TRUE(WaitForText(source, "int util(void) { return 1; }\n"));
}

TEST_F(TavikTest, TileGridsFiveWindowsAndZoomGoesAndComesBack)
{
    Start();
    for (int32 i = 2; i <= 5; ++i) {
        Menu(fWindow, {"File", "New Text"});
        ASSERT_TRUE(Window(("Untitled " + std::to_string(i)).c_str(), &fWindow));
    }
    Menu(fWindow, {"Window", "Tile"});
    std::vector<YRect> expected = VWindowsMenu::TileFrames(5, YRect(0, 0, 799, 599), false);
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            int32 matched = 0;
            for (const WindowInfo& w : windows) {
                if (w.title.rfind("Untitled ", 0) == 0 && w.frame == expected[size_t(std::stoi(w.title.substr(9)) - 1)])
                    ++matched;
            }
            return matched == 5;
        },
        kWait));
    // Zoom to (5, 25, 640, screen bottom - 5) and back to where it was.
    ASSERT_TRUE(Window("Untitled 5", &fWindow));
    YRect before = fWindow.frame;
    Menu(fWindow, {"Window", "Zoom Window"});
    EXPECT_TRUE(wait_until([&] { return Window("Untitled 5", &fWindow) && fWindow.frame == YRect(5, 25, 640, 594); },
        kWait))
        << fWindow.frame.left << "," << fWindow.frame.top << "," << fWindow.frame.right << "," << fWindow.frame.bottom;
    Menu(fWindow, {"Window", "Zoom Window"});
    EXPECT_TRUE(wait_until([&] { return Window("Untitled 5", &fWindow) && fWindow.frame == before; }, kWait));
}

TEST_F(TavikTest, StackCascadesSevenWindows)
{
    Start();
    for (int32 i = 2; i <= 7; ++i) {
        Menu(fWindow, {"File", "New Text"});
        ASSERT_TRUE(Window(("Untitled " + std::to_string(i)).c_str(), &fWindow));
    }
    Menu(fWindow, {"Window", "Stack"});
    std::vector<YRect> expected = VWindowsMenu::StackFrames(7, YRect(0, 0, 799, 599));
    // The least recently activated window takes the first place.
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            int32 matched = 0;
            for (const WindowInfo& w : windows) {
                if (w.title.rfind("Untitled ", 0) != 0)
                    continue;
                int32 n = std::stoi(w.title.substr(9));
                matched += w.frame == expected[size_t(n - 1)] ? 1 : 0;
            }
            return matched == 7;
        },
        kWait));
}

} // namespace

// Find Definition from a text window of a built project: the dialog (Find
// enabled only with a name, Return presses it, closing hides it), and the
// name, typed in another letter case, opens the file at its definition.
TEST_F(TavikTest, FindDefinitionDialogFindsTheNameInTheBuiltProject)
{
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
        run_command("mkdir -p '" + system_path(folder) + "'");
    run_command("mkdir -p '" + system_path("/boot/home/fd") + "'");
    WriteFile("fd/main.c", "int main(void) { return 0; }\n");
    const std::string two = "/* the other file */\nint twice(int x) { return 2 * x; }\n";
    WriteFile("fd/two.c", two);
    const std::string folder = system_path("/boot/home/fd");
    const std::string tavikproject = std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject";
    int status = 0;
    std::string out = run_command("cd '" + folder + "' && '" + tavikproject + "' new fd.proj main.c two.c 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    out = run_command("cd '" + folder + "' && '" + tavikproject + "' make fd.proj 2>&1", &status);
    ASSERT_EQ(status, 0) << out;

    Start({folder + "/fd.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("fd.proj", &project));
    ASSERT_TRUE(Window("main.c", &fWindow));
    // The item is enabled once the text window knows its project.
    WindowInfo dialog;
    ASSERT_TRUE(wait_until(
        [&] {
            std::string error;
            return fControl.ChooseMenu(fWindow, {"Search", "Find Definition…"}, &error) == Y_OK
                && fControl.WaitForWindow("Find Definition", 2000000, &dialog) == Y_OK;
        },
        kWait));
    ASSERT_TRUE(Window("Find Definition", &dialog));
    EXPECT_EQ(dialog.frame.Width(), 280);
    EXPECT_EQ(dialog.frame.Height(), 90);
    auto findButton = [&] {
        fControl.Sync(dialog);
        std::vector<ViewInfo> views;
        fControl.ListViews(dialog, &views, nullptr, DisplayControl::kWholeTexts, "OK");
        return views.empty() ? ViewInfo() : views[0];
    };
    EXPECT_EQ(findButton().label, "Find");
    EXPECT_TRUE(findButton().disabled);
    ASSERT_EQ(fControl.Type("x"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return !findButton().disabled; }, kWait));
    ASSERT_EQ(fControl.Type("\x08"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return findButton().disabled; }, kWait));

    // Cancel hides the dialog; the menu shows the same one again.
    std::vector<ViewInfo> cancel;
    fControl.ListViews(dialog, &cancel, nullptr, DisplayControl::kNoTexts, "Cancel");
    ASSERT_EQ(cancel.size(), 1u);
    ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + cancel[0].frame.left + 5,
                  dialog.frame.top + cancel[0].frame.top + 5)),
        Y_OK);
    auto dialogHidden = [&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == "Find Definition")
                return w.hidden;
        return false;
    };
    EXPECT_TRUE(wait_until(dialogHidden, kWait));
    Menu(fWindow, {"Search", "Find Definition…"});
    EXPECT_TRUE(wait_until([&] { return !dialogHidden(); }, kWait));
    ASSERT_TRUE(Window("Find Definition", &dialog));
    ASSERT_TRUE(wait_until([&] { return dialog.active || (Window("Find Definition", &dialog) && dialog.active); }, kWait));

    // Return once the typed name has enabled Find (typed at once, Return can
    // come before the field's change is handled).
    ASSERT_EQ(fControl.Type("TWICE"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !findButton().disabled; }, kWait));
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    EXPECT_TRUE(wait_until(dialogHidden, kWait));
    WindowInfo found;
    ASSERT_TRUE(Window("two.c", &found));
    EXPECT_TRUE(WaitForText(found, two));
    const std::string at = std::to_string(two.find("int twice"));
    EXPECT_TRUE(wait_until([&] { return Selection(found).rfind(at + ",", 0) == 0; }, kWait)) << Selection(found);
}

// A project NAME.proj of these sources in the home folder's NAME, made by
// tavikproject (the system's access paths made first); answers the folder,
// or "" (and a failure).
std::string MadeProject(const std::string& name, const std::vector<std::pair<std::string, std::string>>& sources)
{
    for (const char* folder : {"/boot/develop/headers/yeb", "/boot/develop/headers/cpp",
             "/boot/develop/headers/posix", "/boot/develop/lib", "/boot/verdan/system/lib"})
        run_command("mkdir -p '" + system_path(folder) + "'");
    run_command("mkdir -p '" + system_path("/boot/home/" + name) + "'");
    std::string names;
    for (const auto& [file, text] : sources) {
        WriteFile(name + "/" + file, text);
        names += " " + file;
    }
    const std::string folder = system_path("/boot/home/" + name);
    int status = 0;
    const std::string out = run_command("cd '" + folder + "' && '" + std::string(VERDAN_BINARY_DIR)
            + "/Tavik/tavikproject' new " + name + ".proj" + names + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0 ? folder : std::string();
}

// Command+Tab in the project window: Tavik opens the partner (the header)
// of each selected source file.
TEST_F(TavikTest, ThePartnersOfTheSelectedFilesOpenFromTheProject)
{
    const std::string folder = MadeProject("pf", {{"main.c", "#include \"util.h\"\nint main(void) { return util(); }\n"},
        {"util.c", "int util(void) { return 0; }\n"}});
    ASSERT_FALSE(folder.empty());
    WriteFile("pf/util.h", "int util(void);\n");
    Start({folder + "/pf.proj"}, "pf.proj");
    ViewInfo list = ViewOf(fWindow, "Project List");
    ASSERT_FALSE(list.name.empty());
    ASSERT_TRUE(wait_until([&] { return ViewOf(fWindow, "Project List").text.find("util.c") != std::string::npos; },
        kWait));
    // "util.c" is the third line.
    const float line = ProjectLineHeight();
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, 2 * line + line / 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(fWindow, "Project List").value == "2"; }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_COMMAND_KEY), Y_OK);
    WindowInfo header;
    ASSERT_TRUE(Window("util.h", &header));
    EXPECT_EQ(Text(header), "int util(void);\n");
}

// Open File... chosen in the project window, a text window behind it with a
// name selected: the Open Selection window asks for the name. The text
// window's selection was taken, so its file opened (or an alert said a
// stray selection was not found) and the name could not be typed.
TEST_F(TavikTest, OpenFileFromTheProjectWindowAsksForTheName)
{
    const std::string text = "#include \"util.h\"\nint main(void) { return 0; }\n";
    const std::string folder = MadeProject("of", {{"main.c", text}});
    ASSERT_FALSE(folder.empty());
    WriteFile("of/util.h", "int util(void);\n");
    Start({folder + "/main.c"}, "main.c");
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, 12), 1, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == "10,14"; }, kWait)) << Selection(fWindow);
    const team_id again = start_team(kTavik, {folder + "/of.proj"});
    ASSERT_GE(again, 0);
    ASSERT_EQ(wait_team(again, kWait), Y_OK);
    WindowInfo project;
    ASSERT_TRUE(wait_until([&] { return Window("of.proj", &project) && project.active; }, kWait));
    Menu(project, {"File", "Open File…"});
    WindowInfo ask;
    EXPECT_TRUE(Window("Open Selection", &ask));
    WindowInfo header;
    EXPECT_NE(fControl.WaitForWindow("util.h", 0, &header), Y_OK) << "the text window's selection was opened";
}

// A text window's "Add to Project" puts its file below the selected line;
// saved under another name, the project's line follows the file.
// The message window's text for the window (its one list's lines).
std::string MessageText(DisplayControl& control, const WindowInfo& messages)
{
    control.Sync(messages);
    std::vector<ViewInfo> views;
    control.ListViews(messages, &views, nullptr, DisplayControl::kWholeTexts, "Message View");
    return views.empty() ? "" : views[0].text;
}

// An edit typed into a built file's window and not saved: Make saves it
// first, so the file is newer than its object and compiles again (the old
// object linked and the build reported as passed before).
TEST_F(TavikTest, MakeSavesAnEditedWindowAndCompilesTheEdit)
{
    const std::string text = "int main(void)\n{\n\treturn 0;\n}\n";
    const std::string folder = MadeProject("edit", {{"main.c", text}});
    ASSERT_FALSE(folder.empty());
    int status = 0;
    const std::string made = run_command("cd '" + folder + "' && '" + std::string(VERDAN_BINARY_DIR)
            + "/Tavik/tavikproject' make edit.proj 2>&1",
        &status);
    ASSERT_EQ(status, 0) << made;
    ASSERT_EQ(::access((folder + "/(Objects)/main.o").c_str(), F_OK), 0);
    Start({folder + "/edit.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("edit.proj", &project));
    ASSERT_TRUE(wait_until([&] { return ViewOf(project, "Project List").text.find("main.c") != std::string::npos; },
        kWait));
    ASSERT_TRUE(Window("main.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, text));
    ASSERT_EQ(fControl.Click(PointOf(fWindow, text, int32(text.find("0;") + 2))), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Selection(fWindow) == std::to_string(text.find("0;") + 2) + "," +
        std::to_string(text.find("0;") + 2); }, kWait)) << Selection(fWindow);
    ASSERT_EQ(fControl.Type("\nundeclared_thing = 3;"), Y_OK);
    std::string edited;
    ASSERT_TRUE(wait_until([&] {
        edited = Text(fWindow);
        return edited.find("undeclared_thing = 3;\n}") != std::string::npos;
    }, kWait)) << edited;
    ASSERT_EQ(read_file(folder + "/main.c"), text);

    ASSERT_TRUE(InFront(project));
    Menu(project, {"Project", "Make"});
    WindowInfo messages;
    ASSERT_TRUE(Window("Message Window", &messages));
    std::string shown;
    EXPECT_TRUE(wait_until([&] {
        shown = MessageText(fControl, messages);
        return shown.find("main.c line 4") != std::string::npos;
    }, kWait)) << shown;
    EXPECT_NE(shown.find("undeclared"), std::string::npos) << shown;
    EXPECT_EQ(read_file(folder + "/main.c"), edited);
}

// Compile in a text window compiles its project file; each compile's
// messages replace the last one's, so a fixed error goes away (it stayed,
// and every compile added the same error again).
TEST_F(TavikTest, CompileInATextWindowShowsOnlyThatCompilesErrors)
{
    const std::string broken = "int main(void)\n{\n\tint x = ;\n\treturn 0;\n}\n";
    const std::string folder = MadeProject("one", {{"main.c", broken}});
    ASSERT_FALSE(folder.empty());
    Start({folder + "/one.proj", folder + "/main.c"}, "main.c");
    WindowInfo project;
    ASSERT_TRUE(Window("one.proj", &project));
    ASSERT_TRUE(wait_until([&] { return ViewOf(project, "Project List").text.find("main.c") != std::string::npos; },
        kWait));
    ASSERT_TRUE(Window("main.c", &fWindow));
    ASSERT_TRUE(WaitForText(fWindow, broken));
    // The Compile item is enabled once the window knows its project; asked
    // again only while it is disabled, so that it runs once.
    std::string refused;
    ASSERT_TRUE(wait_until([&] {
        refused.clear();
        return fControl.ChooseMenu(fWindow, {"Project", "Compile"}, &refused) == Y_OK
            || refused.find("disabled") == std::string::npos;
    }, kWait));
    ASSERT_EQ(refused, "");
    WindowInfo messages;
    ASSERT_TRUE(MessageWindowShown(&messages));
    const auto errors = [&] {
        fControl.Sync(messages);
        return ViewOf(messages, "count").text;
    };
    // The end of a compile puts the file count back into the project
    // window's status line.
    const auto compileEnded = [&] {
        return wait_until([&] {
            fControl.Sync(project);
            std::vector<ViewInfo> views;
            fControl.ListViews(project, &views, nullptr, DisplayControl::kWholeTexts, "infoview");
            for (const ViewInfo& v : views)
                if (v.className == "VProjectInfoView")
                    return v.text == "1 file";
            return false;
        }, kWait);
    };
    std::string shown;
    ASSERT_TRUE(wait_until([&] {
        shown = MessageText(fControl, messages);
        return shown.find("main.c line 3") != std::string::npos;
    }, kWait)) << shown;
    EXPECT_EQ(errors(), "1");
    // The compile's end brings the message window forward once more: the
    // text window is asked for after it.
    ASSERT_TRUE(compileEnded());

    // The window closed, the file changed on disk, and the same request
    // again (as the window sends it): only the new error is listed.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Gone("main.c"); }, kWait));
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((folder + "/main.c").c_str(), &ref), Y_OK);
    // Waits until the compile has ended: the request is handled (the
    // compile started) when the send returns, and the end puts the file
    // count back into the status line.
    const auto compile = [&] {
        YMessage request('CMPo');
        request.AddString("File", "main.c");
        request.AddRef("TextRef", &ref);
        YMessage reply;
        if (YMessenger(project.team, project.port, project.token).SendMessage(&request, &reply) != Y_OK
            || fControl.Sync(project) != Y_OK)
            return false;
        return compileEnded();
    };
    WriteFile("one/main.c", "int main(void) { return 0 }\n");
    ASSERT_TRUE(compile());
    ASSERT_TRUE(wait_until([&] {
        shown = MessageText(fControl, messages);
        return shown.find("main.c line 1") != std::string::npos;
    }, kWait)) << shown;
    EXPECT_TRUE(wait_until([&] { return errors() == "1"; }, kWait)) << MessageText(fControl, messages);
    EXPECT_EQ(MessageText(fControl, messages).find("main.c line 3"), std::string::npos);
    // Fixed: the list empties.
    WriteFile("one/main.c", "int main(void) { return 0; }\n");
    ASSERT_TRUE(compile());
    EXPECT_TRUE(wait_until([&] { return errors() == "0"; }, kWait)) << MessageText(fControl, messages);
}

// Compile in the project window with its group line selected compiles
// every file of the group (it compiled nothing).
TEST_F(TavikTest, CompileOfASelectedGroupCompilesItsFiles)
{
    const std::string folder = MadeProject("group", {{"one.c", "int one(void) { return 1 }\n"},
        {"two.c", "int two(void) { return 2 }\n"}});
    ASSERT_FALSE(folder.empty());
    Start({folder + "/group.proj"}, "group.proj");
    const auto lines = [&] { return ViewOf(fWindow, "Project List").text; };
    ASSERT_TRUE(wait_until([&] { return lines().find("two.c") != std::string::npos; }, kWait)) << lines();
    const ViewInfo list = ViewOf(fWindow, "Project List");
    const float line = ProjectLineHeight();
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, line / 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(fWindow, "Project List").value == "0"; }, kWait));
    Menu(fWindow, {"Project", "Compile"});
    WindowInfo messages;
    ASSERT_TRUE(MessageWindowShown(&messages));
    std::string shown;
    EXPECT_TRUE(wait_until([&] {
        shown = MessageText(fControl, messages);
        return shown.find("one.c line 1") != std::string::npos && shown.find("two.c line 1") != std::string::npos;
    }, kWait)) << shown;
}

// An error on a line indented with tabs, double-clicked in the message
// window, selects the name gcc points at (gcc counts a tab as up to eight
// columns; the place is the byte's), all of a name longer than the 31 bytes
// the message compares.
TEST_F(TavikTest, AnErrorOnATabIndentedLineOpensAtItsName)
{
    const std::string name = "undeclared_thing_whose_name_is_longer_than_that";
    const std::string text = "int main(void)\n{\n\t\t" + name + " = 3;\n\treturn 0;\n}\n";
    const std::string folder = MadeProject("tabs", {{"main.c", text}});
    ASSERT_FALSE(folder.empty());
    Start({folder + "/tabs.proj"}, "tabs.proj");
    ASSERT_TRUE(wait_until([&] { return ViewOf(fWindow, "Project List").text.find("main.c") != std::string::npos; },
        kWait));
    Menu(fWindow, {"Project", "Make"});
    WindowInfo messages;
    ASSERT_TRUE(Window("Message Window", &messages));
    std::string shown;
    ASSERT_TRUE(wait_until([&] {
        shown = MessageText(fControl, messages);
        return shown.find("main.c line 3") != std::string::npos;
    }, kWait)) << shown;
    const ViewInfo list = ViewOf(messages, "Message View");
    ASSERT_EQ(fControl.Click(messages.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, 8), 1, 2), Y_OK);
    WindowInfo editor;
    ASSERT_TRUE(Window("main.c", &editor));
    ASSERT_TRUE(WaitForText(editor, text));
    const size_t at = text.find(name);
    const std::string expected = std::to_string(at) + "," + std::to_string(at + name.size());
    EXPECT_TRUE(wait_until([&] { return Selection(editor) == expected; }, kWait)) << Selection(editor);
}

TEST_F(TavikTest, ATextWindowsFileAddedToTheProjectAndSavedUnderANewName)
{
    const std::string folder
        = MadeProject("ap", {{"main.c", "int main(void) { return 0; }\n"}, {"last.c", "int last;\n"}});
    ASSERT_FALSE(folder.empty());
    WriteFile("ap/extra.c", "int extra;\n");
    Start({folder + "/ap.proj", folder + "/extra.c"}, "extra.c");
    WindowInfo project;
    ASSERT_TRUE(Window("ap.proj", &project));
    const auto lines = [&] { return ViewOf(project, "Project List").text; };
    ASSERT_TRUE(wait_until([&] { return lines().find("last.c") != std::string::npos; }, kWait));
    const std::string group = lines().substr(0, lines().find('\n'));
    // "main.c" selected.
    ASSERT_EQ(fControl.Activate(project), Y_OK);
    const ViewInfo list = ViewOf(project, "Project List");
    const float line = ProjectLineHeight();
    ASSERT_EQ(fControl.Click(project.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, line + line / 2)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(project, "Project List").value == "1"; }, kWait));
    ASSERT_TRUE(Window("extra.c", &fWindow));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    Menu(fWindow, {"Project", "Add to Project"});
    EXPECT_TRUE(wait_until([&] { return lines() == group + "\nmain.c\nextra.c\nlast.c"; }, kWait)) << lines();

    // Save As "renamed.c": the line is the new file's.
    Menu(fWindow, {"File", "Save As…"});
    WindowInfo panel;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.active && !w.hidden && w.id != fWindow.id && w.id != project.id) {
                panel = w;
                return true;
            }
        return false;
    }, kWait));
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_HOME_KEY), Y_OK);
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(fControl.PressKey(Y_DELETE_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("renamed.c"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return lines() == group + "\nmain.c\nrenamed.c\nlast.c"; }, kWait)) << lines();
    EXPECT_EQ(read_file(folder + "/renamed.c"), "int extra;\n");
}

// A file on a volume mounted read-only opens locked for good: typing
// changes nothing and the lock menu's one item, "Read Only File", is
// disabled (a file without write bits says "Unlock File" instead).
TEST_F(TavikTest, AFileOnAReadOnlyVolumeOpensLocked)
{
    // In the root: a system path outside its prefixes is the host's.
    const std::string folder = scratch_path("rovolume");
    run_command("mkdir -p '" + folder + "'");
    std::ofstream(folder + "/ro.c") << "int ro;\n";
    dev_t device = -1;
    ASSERT_EQ(fs_mount_volume(folder.c_str(), "ROVolume", Y_FS_HAS_ATTR | Y_FS_HAS_MIME | Y_FS_IS_READONLY, &device),
        Y_OK);
    Start({folder + "/ro.c"}, "ro.c");
    ASSERT_TRUE(WaitForText(fWindow, "int ro;\n"));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    ASSERT_EQ(fControl.Type("xyz"), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Text(fWindow), "int ro;\n");
    ClickView(fWindow, "info", YPoint(67, 7));
    WindowInfo menu;
    ASSERT_EQ(fControl.WaitForWindow("lockstate", kWait, &menu), Y_OK);
    std::vector<MenuItemInfo> items;
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<ViewInfo> views;
            fControl.ListViews(menu, &views);
            items.clear();
            for (const ViewInfo& v : views)
                items.insert(items.end(), v.items.begin(), v.items.end());
            return !items.empty();
        },
        kWait));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "Read Only File");
    EXPECT_FALSE(items[0].enabled);
    ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Gone("lockstate"); }, kWait));
    EXPECT_EQ(read_file(folder + "/ro.c"), "int ro;\n");
    fs_unmount_volume(device);
}

// A click on the info bar outside its buttons opens the menu of the file's
// folders, its own first; a chosen folder opens in the file manager.
TEST_F(TavikTest, InfoBarOpensTheFilesFolderInTheFileManager)
{
    run_command("mkdir -p '" + system_path("/boot/home/pp") + "'");
    const std::string path = WriteFile("pp/in.c", "int in;\n");
    Start({path}, "in.c");
    team_id manager = start_team(bin_path("Navora"));
    ASSERT_GE(manager, 0);
    ASSERT_TRUE(wait_until([] { return YMessenger("application/x-vnd.Yeb-NAVR").IsValid(); }, kWait));
    ASSERT_TRUE(InFront(fWindow));
    // On the line's text, right of the buttons.
    ClickView(fWindow, "info", YPoint(100, 7));
    std::vector<std::string> labels;
    ChooseFromAnyMenu("pp", &labels);
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], "pp");
    EXPECT_EQ(labels[1], "home");
    WindowInfo shown;
    EXPECT_EQ(fControl.WaitForWindow("/boot/home/pp", kWait, &shown), Y_OK);
    stop_team(manager);
}

// Requests that carry an address or a semaphore of the sender's are taken
// only from Tavik's own team: another team's 'Raww' opens no window (the
// address means nothing in Tavik), and its 'OpFi' opens the file but leaves
// the "SemID" semaphore alone.
TEST_F(TavikTest, AnotherTeamsAddressesAndSemaphoresAreNotTaken)
{
    const std::string shown = WriteFile("shown.c", "int shown;\n");
    Start();
    YMessenger tavik("application/x-zq-Tavik");
    ASSERT_TRUE(tavik.IsValid());
    static const char kText[] = "int injected;\n";
    YMessage raw('Raww');
    raw.AddPointer("Address", kText);
    raw.AddInt32("Size", int32(sizeof kText - 1));
    raw.AddString("File", "Injected");
    ASSERT_EQ(tavik.SendMessage(&raw), Y_OK);
    const sem_id waiting = create_sem(0, "OpenFile");
    ASSERT_GE(waiting, 0);
    YMessage open('OpFi');
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(shown.c_str(), &ref), Y_OK);
    open.AddRef("refs", &ref);
    open.AddInt32("SemID", waiting);
    ASSERT_EQ(tavik.SendMessage(&open), Y_OK);
    // The application takes its messages in order: once shown.c is open,
    // 'Raww' was handled before it.
    WindowInfo window;
    ASSERT_TRUE(Window("shown.c", &window));
    EXPECT_TRUE(WaitForText(window, "int shown;\n"));
    EXPECT_TRUE(Gone("Injected"));
    // A request answered after it: the 'OpFi' handler is done.
    YMessage ask('get?');
    const PropertySpecifier name = Specifier("name");
    ask.AddData("target", kPropertyType, &name, sizeof name, true);
    YMessage reply;
    ASSERT_EQ(tavik.SendMessage(&ask, &reply, kWait, kWait), Y_OK);
    int32 count = -1;
    ASSERT_EQ(get_sem_count(waiting, &count), Y_OK);
    EXPECT_EQ(count, 0);
    delete_sem(waiting);
}

// With no window of its own left and another program in front, Tavik
// quits by itself, but not while its New Project window is up: it goes
// once that window is cancelled.
TEST_F(TavikTest, QuitsWhenIdleButNotWhileNewProjectIsUp)
{
    run_command("mkdir -p '" + system_path("/boot/home/idle") + "'");
    Start();
    team_id manager = start_team(bin_path("Navora"));
    ASSERT_GE(manager, 0);
    YMessenger navora;
    ASSERT_TRUE(wait_until([&] { return (navora = YMessenger("application/x-vnd.Yeb-NAVR")).IsValid(); }, kWait));
    YMessage show(Y_REFS_RECEIVED);
    entry_ref folder;
    ASSERT_EQ(get_ref_for_path(system_path("/boot/home/idle").c_str(), &folder), Y_OK);
    show.AddRef("refs", &folder);
    ASSERT_EQ(navora.SendMessage(&show), Y_OK);
    WindowInfo other;
    ASSERT_EQ(fControl.WaitForWindow("/boot/home/idle", kWait, &other), Y_OK);
    ASSERT_TRUE(InFront(fWindow));
    Menu(fWindow, {"File", "New Project"});
    WindowInfo chooser;
    ASSERT_TRUE(wait_until([&] { return Window("New Project", &chooser) && chooser.active; }, kWait));
    ASSERT_TRUE(InFront(fWindow));
    Menu(fWindow, {"File", "Close"});
    ASSERT_TRUE(wait_until([&] { return Gone("Untitled 1"); }, kWait));
    ASSERT_TRUE(InFront(other));
    // Requests answered after the other window came to the front: Tavik is
    // still there, its New Project window too.
    YMessenger tavik("application/x-zq-Tavik");
    for (int i = 0; i < 2; i++) {
        YMessage ask('get?');
        const PropertySpecifier name = Specifier("name");
        ask.AddData("target", kPropertyType, &name, sizeof name, true);
        YMessage reply;
        ASSERT_EQ(tavik.SendMessage(&ask, &reply, kWait, kWait), Y_OK);
        ASSERT_EQ(reply.what, uint32('done'));
    }
    team_info info;
    EXPECT_EQ(get_team_info(fTeam, &info), Y_OK);
    ASSERT_TRUE(Window("New Project", &chooser));
    ASSERT_TRUE(InFront(chooser));
    ClickView(chooser, "Cancel", YPoint(20, 10));
    EXPECT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    stop_team(manager);
}

// Tavik started again with a file while it runs: the running one opens the
// file and the second ends at once, as a success, without touching the
// settings the running one keeps. The second read and wrote back the
// settings and made its windows, which it left running into its deleted
// application: it crashed now and then (a failure exit status, a lock
// released by a thread that did not hold it).
TEST_F(TavikTest, ASecondLaunchHandsItsFileOverAndEnds)
{
    Start();
    const std::string settings = system_path("/boot/home/config/settings/Quenwick/Tavik_Prefs");
    auto changed = [&] {
        struct stat st = {};
        EXPECT_EQ(::stat(settings.c_str(), &st), 0);
        return std::make_pair(int64(st.st_ctim.tv_sec), int64(st.st_ctim.tv_nsec));
    };
    const auto before = changed();
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const std::string name = "second" + std::to_string(i) + ".c";
        const std::string path = WriteFile(name, "int second;\n");
        const team_id second = start_team(kTavik, {path});
        ASSERT_GE(second, 0);
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(second, kWait, &exitValue), Y_OK);
        EXPECT_EQ(exitValue, 0);
        WindowInfo opened;
        ASSERT_TRUE(Window(name.c_str(), &opened));
        EXPECT_EQ(opened.team, fTeam);
    }
    EXPECT_EQ(changed(), before) << "the settings were written";
}

// Scripting Tavik from another team: the application's own properties, its
// messenger, and the open project reached through it (the request goes on
// to the project window, which counts its files); what is not there is
// answered with the no-handler status.
TEST_F(TavikTest, ScriptingReachesTheApplicationAndItsProject)
{
    const std::string folder
        = MadeProject("sc", {{"main.c", "int main(void) { return 0; }\n"}, {"last.c", "int last;\n"}});
    ASSERT_FALSE(folder.empty());
    Start();
    YMessenger tavik("application/x-zq-Tavik");
    ASSERT_TRUE(tavik.IsValid());
    EXPECT_EQ(tavik.Team(), fTeam);
    const auto send = [&](uint32 verb, const std::vector<PropertySpecifier>& target) {
        YMessage request(verb);
        for (const PropertySpecifier& item : target)
            request.AddData("target", kPropertyType, &item, sizeof item, true);
        YMessage reply;
        EXPECT_EQ(tavik.SendMessage(&request, &reply, kWait, kWait), Y_OK);
        EXPECT_EQ(reply.what, uint32('done'));
        return reply;
    };
    const auto error = [](const YMessage& reply) {
        int32 status = 0;
        reply.FindInt32("error", &status);
        return status;
    };
    const auto text = [](const YMessage& reply) {
        const void* data = nullptr;
        ssize_t size = 0;
        type_code type = 0;
        if (reply.GetInfo("data", &type) != Y_OK || reply.FindData("data", type, &data, &size) != Y_OK)
            return std::string();
        return std::string(static_cast<const char*>(data), size_t(size));
    };

    EXPECT_EQ(text(send('get?', {Specifier("name")})), "Tavik");
    for (const PropertySpecifier& item : {Specifier("messenger"), Specifier("property", kSpecifierIndex, nullptr, 1)}) {
        YMessage reply = send('get?', {item});
        YMessenger messenger;
        ASSERT_EQ(reply.FindMessenger("data", &messenger), Y_OK);
        EXPECT_EQ(messenger.Team(), fTeam);
    }
    // A verb the application has no action for; no project yet.
    EXPECT_EQ(error(send('set!', {})), int32(kScriptNoVerb));
    EXPECT_EQ(error(send('get?', {Specifier("project")})), int32(kScriptNoHandler));
    EXPECT_EQ(error(send('get?', {Specifier("nothing")})), int32(kScriptNoHandler));

    YMessage open(Y_REFS_RECEIVED);
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((folder + "/sc.proj").c_str(), &ref), Y_OK);
    open.AddRef("refs", &ref);
    ASSERT_EQ(tavik.SendMessage(&open), Y_OK);
    WindowInfo project;
    ASSERT_TRUE(Window("sc.proj", &project));
    const auto lines = [&] { return ViewOf(project, "Project List").text; };
    ASSERT_TRUE(wait_until([&] { return lines().find("last.c") != std::string::npos; }, kWait));
    // By name only under the project's own title; by index 2 as "project".
    const auto count = [](const YMessage& reply) {
        int32 files = -1;
        reply.FindInt32("data", &files);
        return files;
    };
    EXPECT_EQ(error(send('num?', {Specifier("project", kSpecifierName, "other.proj")})), int32(kScriptNoHandler));
    for (const PropertySpecifier& item : {Specifier("project", kSpecifierName, "sc.proj"), Specifier("project"),
             Specifier("property", kSpecifierIndex, nullptr, 2)}) {
        YMessage reply = send('num?', {item});
        EXPECT_EQ(error(reply), 0);
        EXPECT_EQ(count(reply), 2);
    }
    // A file of the project, by name, answers there.
    EXPECT_EQ(error(send('get?', {Specifier("file", kSpecifierName, "main.c"), Specifier("project")})),
        int32(kScriptNoData));
    EXPECT_NE(lines().find("main.c"), std::string::npos);
    // Deleted by script, the file leaves the window's list too, and the
    // window goes on.
    EXPECT_EQ(error(send('del-', {Specifier("file", kSpecifierName, "main.c"), Specifier("project")})), 0);
    EXPECT_TRUE(wait_until([&] { return lines().find("main.c") == std::string::npos; }, kWait)) << lines();
    EXPECT_NE(lines().find("last.c"), std::string::npos);
    EXPECT_EQ(count(send('num?', {Specifier("project")})), 1);
}

// The About box: the animation from Tavik's resources sizes the window, the
// credits' headings scroll through it in their colour after the animation,
// and a closed box is forgotten, so the command opens a new one.
TEST_F(TavikTest, AboutBoxPlaysTheAnimationThenScrollsTheCredits)
{
    Start();
    Menu(fWindow, {"File", "About Tavik"});
    WindowInfo about;
    ASSERT_TRUE(Window("About Tavik", &about));
    EXPECT_EQ(about.frame.Width() + 1, 320);
    EXPECT_EQ(about.frame.Height() + 1, 240);
    EXPECT_EQ(int32(about.frame.left) % 8, 0);
    // A heading's colour appears inside the credits band, and only there.
    auto headingShown = [&] {
        Screenshot shot;
        if (fControl.TakeScreenshot(about.id, &shot) != Y_OK)
            return false;
        for (int32 y = 0; y < shot.height; ++y)
            for (int32 x = 0; x < shot.width; ++x) {
                const uint8* p = &shot.pixels[(size_t(y) * shot.width + x) * 4];
                if (p[2] == 255 && p[1] == 203 && y > 25 + shot.height - 240)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(wait_until(headingShown, 60000000));
    ASSERT_EQ(fControl.Close(about), Y_OK);
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "About Tavik")
                    return false;
            return true;
        },
        kWait));
    Menu(fWindow, {"File", "About Tavik"});
    ASSERT_TRUE(Window("About Tavik", &about));
}

// Live once under Xvfb: the About box opened from the File menu with real
// clicks (the menu's title, then its item), its credits reached on the X
// screen, then closed with its close command; the X picture is kept for a look.
TEST(TavikLive, AboutBoxUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    DisplayControl control;
    WindowInfo untitled, about;
    team_id tavik;
    ASSERT_TRUE(start_with_window(control, kTavik, {}, "Untitled 1", kWait, &tavik, &untitled));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    auto click = [&](YPoint at) {
        return x_click(display, id, at);
    };
    // The File menu's title, from the menu bar's items.
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(untitled, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    YRect fileTitle;
    for (const ViewInfo& v : views)
        for (const MenuItemInfo& item : v.items)
            if (item.label == "File" && fileTitle == YRect())
                fileTitle = item.frame.OffsetByCopy(v.frame.left, v.frame.top);
    ASSERT_NE(fileTitle, YRect());
    ASSERT_EQ(click(YPoint(untitled.frame.left + fileTitle.left + 5, untitled.frame.top + fileTitle.top + 5)), 0);
    // The open menu is a window of its own; its "About Tavik" item.
    YPoint item;
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            control.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                if (w.team != untitled.team || w.hidden || w.id == untitled.id)
                    continue;
                std::vector<ViewInfo> menuViews;
                control.ListViews(w, &menuViews, nullptr, DisplayControl::kWholeTexts);
                for (const ViewInfo& v : menuViews)
                    for (const MenuItemInfo& i : v.items)
                        if (i.label == "About Tavik") {
                            item = YPoint(w.frame.left + v.frame.left + i.frame.left + 10,
                                w.frame.top + v.frame.top + (i.frame.top + i.frame.bottom) / 2);
                            return true;
                        }
            }
            return false;
        },
        kWait));
    ASSERT_EQ(click(item), 0);
    ASSERT_EQ(control.WaitForWindow("About Tavik", kWait, &about), Y_OK);
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    // The credits' heading colour on the X screen, inside the box.
    EXPECT_TRUE(wait_until(
        [&] {
            if (!photograph_x_window(x, Window(std::stoul(id)), &shot))
                return false;
            for (int32 y = int32(about.frame.top) + 26; y < int32(about.frame.bottom) && y < shot.height; ++y)
                for (int32 px = int32(about.frame.left); px < int32(about.frame.right) && px < shot.width; ++px) {
                    const uint8* p = &shot.pixels[(size_t(y) * shot.width + px) * 4];
                    if (p[2] == 255 && p[1] == 203)
                        return true;
                }
            return false;
        },
        60000000));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/about-live.png").c_str()), Y_OK);
    ASSERT_EQ(control.Close(about), Y_OK);
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            control.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "About Tavik")
                    return false;
            return true;
        },
        kWait));
    stop_team(tavik);
}
