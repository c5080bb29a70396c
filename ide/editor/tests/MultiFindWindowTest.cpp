// The find window's multi-file part in Tavik, across processes: the
// project's sources made the search list with the kind box, a Replace All
// over them whose files, saved, equal what sed makes of them; the search
// list saved as a global file set (read back from the settings file with
// attrtool) and chosen again from the file set pop-up.

#include "TavikGoldens.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/XWindows.h>

#include <cstring>

#include <filesystem>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

const std::string kTavikProject = std::string(VERDAN_BINARY_DIR) + "/Tavik/tavikproject";

class MultiFindWindowTest : public TavikTest {
protected:
    // The find window's pop-up, clicked once the window is in front (a
    // click on a window behind only brings it forward).
    void ChooseFileSet(WindowInfo& find, const char* label, uint32 modifiers = 0)
    {
        ASSERT_TRUE(wait_until(
            [&] {
                if (Window("Find", &find) && find.active)
                    return true;
                fControl.Activate(find);
                return false;
            },
            kWait));
        ChoosePopUp(find, "filesets", "filesets", label, modifiers);
    }
    // Tavik with the project and a.c, both windows shown.
    void StartWithProject(const std::string& folder)
    {
        Start({folder + "/mf.proj", folder + "/a.c"}, "a.c");
        ShowsProject();
    }
    void ShowsProject()
    {
        WindowInfo project;
        ASSERT_TRUE(Window("mf.proj", &project));
        ASSERT_TRUE(Window("a.c", &fWindow));
    }
    std::string ListText(const WindowInfo& find) { return ViewOf(find, "list").text; }
    std::string SettingsRecord(const char* name)
    {
        const std::string file
            = run_command("find '" + root_path() + "/boot' -name Tavik_Prefs -type f | head -1 | tr -d '\\n'");
        return run_command(bin_path("attrtool") + " read '" + file + "' " + name + " --raw");
    }
    // The project: three sources with "alpha" in them.
    std::string MakeProject()
    {
        const std::string folder = system_path("/boot/home/mf");
        fs::create_directories(folder);
        fTexts = {{"a.c", "int alpha = 1;\n/* alpha twice: alpha */\n"}, {"b.c", "int beta;\n"},
            {"c.c", "long alphabet = alpha + 2;\n"}};
        for (const auto& [name, text] : fTexts)
            WriteFile("mf/" + name, text);
        int status = 0;
        std::string out
            = run_command("cd '" + folder + "' && '" + kTavikProject + "' new mf.proj a.c b.c c.c 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return folder;
    }
    // The find window with the strings typed, opened at full height and in
    // multi-file mode with the project's sources listed.
    void OpenFindWindow(WindowInfo* find, const char* findText, const char* replaceText)
    {
        Menu(fWindow, {"Search", "Find"});
        ASSERT_TRUE(wait_until([&] { return Window("Find", find) && !find->hidden && find->active; }, kWait));
        ASSERT_EQ(fControl.Type(findText), Y_OK);
        ASSERT_TRUE(wait_until([&] { return ViewOf(*find, "FindString").text == findText; }, kWait));
        ClickView(*find, "ReplaceString");
        ASSERT_EQ(fControl.Type(replaceText), Y_OK);
        ASSERT_TRUE(wait_until([&] { return ViewOf(*find, "ReplaceString").text == replaceText; }, kWait));
        ClickView(*find, "triangle", YPoint(3, 5));
        ASSERT_TRUE(wait_until([&] { return Window("Find", find) && find->frame.Height() == 250; }, kWait))
            << find->frame.Height();
        EXPECT_TRUE(ViewOf(*find, "sources").disabled);
        ClickView(*find, "multibutt", YPoint(12, 9));
        ASSERT_TRUE(wait_until([&] { return !ViewOf(*find, "sources").disabled; }, kWait));
        ClickView(*find, "sources", YPoint(6, 7));
        ASSERT_TRUE(wait_until([&] { return ListText(*find) == "a.c\nb.c\nc.c"; }, kWait)) << ListText(*find);
    }
    std::vector<std::pair<std::string, std::string>> fTexts;
};

TEST_F(MultiFindWindowTest, ReplaceAllOverTheProjectsSourcesIsWhatSedMakes)
{
    const std::string folder = MakeProject();
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "alpha", "omega");
    // The pop-ups show their menus' names where pictures belong.
    EXPECT_TRUE(labels_fit(fControl, find, {"recentstrings", "filesets"}));
    EXPECT_EQ(ViewOf(find, "sources").value, "1");
    EXPECT_FALSE(ViewOf(find, "ReplaceAll").disabled);
    // The files that have the string, as grep lists them.
    std::set<std::string> listed;
    {
        std::istringstream lines(run_command("cd '" + folder + "' && grep -rlF alpha --include='*.c' ."));
        for (std::string line; std::getline(lines, line);)
            listed.insert(line.substr(line.rfind('/') + 1));
    }
    ClickView(find, "ReplaceAll");
    // The file without the string stays closed; the closed one that has it
    // is opened and replaced in.
    WindowInfo c;
    ASSERT_TRUE(Window("c.c", &c));
    ASSERT_TRUE(WaitForText(c, "long omegabet = omega + 2;\n")) << Text(c);
    ASSERT_TRUE(WaitForText(fWindow, "int omega = 1;\n/* omega twice: omega */\n")) << Text(fWindow);
    ASSERT_TRUE(wait_until([&] { return !ViewOf(find, "ReplaceAll").disabled; }, kWait));
    Menu(c, {"File", "Save"});
    Menu(fWindow, {"File", "Save"});
    for (const auto& [name, text] : fTexts) {
        const std::string path = folder + "/" + name;
        const std::string expected = run_command("printf '%s' '" + text + "' | sed 's/alpha/omega/g'");
        EXPECT_TRUE(wait_until([&] { return read_file(path) == expected; }, kWait)) << name << ": " << read_file(path);
    }
    // Opened in windows: exactly those.
    std::vector<WindowInfo> windows;
    fControl.ListWindows(&windows);
    std::set<std::string> opened;
    for (const WindowInfo& w : windows)
        if (!w.hidden && w.title.size() > 2 && w.title.compare(w.title.size() - 2, 2, ".c") == 0)
            opened.insert(w.title);
    EXPECT_EQ(opened, listed);
    EXPECT_EQ(listed, (std::set<std::string>{"a.c", "c.c"}));
}

// A set saved for the project goes into the project file: after Tavik
// quits and opens the project again, the pop-up offers it.
TEST_F(MultiFindWindowTest, AProjectFileSetComesBackWithTheProject)
{
    const std::string folder = MakeProject();
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "alpha", "");
    ChooseFileSet(find, "Save this File Set...");
    WindowInfo save;
    ASSERT_TRUE(wait_until([&] { return Window("Save A File Set", &save) && save.active; }, kWait));
    EXPECT_EQ(ViewOf(save, "rb1").value, "1");
    ASSERT_EQ(fControl.Type("ours"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !ViewOf(save, "OK").disabled; }, kWait));
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    // The project's set went to the project, not to the global record.
    ASSERT_TRUE(wait_until([&] { return Gone("Save A File Set"); }, kWait));
    EXPECT_LE(SettingsRecord("FileSet").size(), 80u);
    Menu(fWindow, {"File", "Quit"});
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = start_team(kTavik, {folder + "/mf.proj", folder + "/a.c"});
    ASSERT_GE(fTeam, 0);
    ShowsProject();
    Menu(fWindow, {"Search", "Find"});
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !find.hidden && find.active; }, kWait));
    if (find.frame.Height() != 250) {
        ClickView(find, "triangle", YPoint(3, 5));
        ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && find.frame.Height() == 250; }, kWait));
    }
    ClickView(find, "multibutt", YPoint(12, 9));
    ASSERT_TRUE(wait_until([&] { return !ViewOf(find, "filesets").disabled; }, kWait));
    ChooseFileSet(find, "ours");
    EXPECT_TRUE(wait_until([&] { return ListText(find) == "a.c\nb.c\nc.c"; }, kWait)) << ListText(find);
}

// Backspace in the file list takes the selected file out; "Others..."
// asks the application for its file panel.
TEST_F(MultiFindWindowTest, BackspaceRemovesTheSelectedFileAndOthersShowsThePanel)
{
    const std::string folder = MakeProject();
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "alpha", "");
    // The second line (b.c) selected, then Backspace.
    ClickView(find, "list", YPoint(40, 20));
    ASSERT_EQ(fControl.Sync(find), Y_OK);
    ASSERT_EQ(fControl.Type("\x08"), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ListText(find) == "a.c\nc.c"; }, kWait)) << ListText(find);
    EXPECT_EQ(ViewOf(find, "sources").value, "1");
    ClickView(find, "others");
    WindowInfo panel;
    EXPECT_TRUE(Window("Select a File to Search", &panel));
}

// "Others..." shows the application's panel "Select a File to Search" in
// the folder of the files opened; the file chosen with "Add" joins the
// search as another file (the list shows it, the other box is checked and
// enabled) and Find goes on into it. "Done" adds nothing.
TEST_F(MultiFindWindowTest, AFileChosenInTheOthersPanelJoinsTheSearch)
{
    const std::string folder = MakeProject();
    WriteFile("mf/extra.c", "int x;\nint zeta;\n");
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "zeta", "");
    EXPECT_EQ(ViewOf(find, "other").value, "0");
    EXPECT_TRUE(ViewOf(find, "other").disabled);
    auto openPanel = [&](WindowInfo* panel) {
        ASSERT_EQ(fControl.Activate(find), Y_OK);
        ClickView(find, "others");
        ASSERT_TRUE(wait_until([&] { return Window("Select a File to Search", panel) && panel->active; }, kWait));
        EXPECT_EQ(ViewOf(*panel, "_mc_mb_").text, "/boot/home/mf");
        EXPECT_EQ(ViewOf(*panel, "cancel").label, "Done");
        EXPECT_EQ(ViewOf(*panel, "default").label, "Add");
    };
    // Done: nothing joins.
    WindowInfo panel;
    openPanel(&panel);
    ClickView(panel, "cancel", YPoint(20, 10));
    ASSERT_TRUE(window_hidden(fControl, panel, kWait));
    EXPECT_EQ(ListText(find), "a.c\nb.c\nc.c");
    // Typing the name selects it; Return is Add.
    openPanel(&panel);
    ASSERT_EQ(fControl.Type("ex"), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(window_hidden(fControl, panel, kWait));
    EXPECT_TRUE(wait_until([&] { return ListText(find) == "a.c\nb.c\nc.c\nextra.c"; }, kWait)) << ListText(find);
    EXPECT_TRUE(wait_until([&] { return ViewOf(find, "other").value == "1"; }, kWait));
    EXPECT_FALSE(ViewOf(find, "other").disabled);
    ASSERT_EQ(fControl.Activate(find), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && find.active && !ViewOf(find, "Find").disabled; },
        kWait));
    ClickView(find, "Find");
    WindowInfo extra;
    ASSERT_TRUE(Window("extra.c", &extra));
    EXPECT_TRUE(wait_until([&] { return Selection(extra) == "11,15"; }, kWait)) << Selection(extra);
}

// Files dragged from another team onto the file list join the search as
// other files: the list shows them and the other box is checked.
TEST_F(MultiFindWindowTest, FilesDroppedFromAnotherTeamJoinTheSearch)
{
    const std::string folder = MakeProject();
    fs::create_directories(system_path("/boot/home/outside"));
    const std::string extra = WriteFile("outside/extra.c", "int alpha_outside;\n");
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "alpha", "");
    team_id source = start_team(bin_path("project_refs_source"), {extra});
    ASSERT_GE(source, 0);
    WindowInfo from;
    ASSERT_EQ(fControl.WaitForWindow("Refs Source", kWait, &from), Y_OK);
    ASSERT_EQ(fControl.Sync(from), Y_OK);
    // Pressed on the source and moved off until its drag is under way,
    // then over the list until the list takes the focus, and let go.
    const YPoint start = from.frame.LeftTop() + YPoint(40, 40);
    const ViewInfo list = ViewOf(find, "list");
    const YPoint onto = find.frame.LeftTop() + list.frame.LeftTop() + YPoint(40, 30);
    ASSERT_EQ(fControl.SetButtons(start, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    float step = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            step = step >= 10 ? 2 : step + 2;
            fControl.SetButtons(start + YPoint(step, 0), Y_PRIMARY_MOUSE_BUTTON);
            YPoint at;
            uint32 buttons = 0;
            bool dragging = false;
            return fControl.GetPointer(&at, &buttons, &dragging) == Y_OK && dragging;
        },
        kWait));
    float wiggle = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            wiggle = wiggle > 0 ? 0 : 1;
            fControl.SetButtons(onto + YPoint(wiggle, 0), Y_PRIMARY_MOUSE_BUTTON);
            std::vector<ViewInfo> views;
            std::string focus;
            fControl.ListViews(find, &views, &focus);
            return focus == "list";
        },
        kWait));
    ASSERT_EQ(fControl.SetButtons(onto, 0), Y_OK);
    EXPECT_TRUE(wait_until([&] { return ListText(find) == "a.c\nb.c\nc.c\nextra.c"; }, kWait)) << ListText(find);
    EXPECT_TRUE(wait_until([&] { return ViewOf(find, "other").value == "1"; }, kWait));
    EXPECT_FALSE(ViewOf(find, "other").disabled);
    stop_team(source);
}

// Find goes from file to file: a closed file with the string is opened at
// its place, the next Find goes on from there in that file, then to the
// next file that has it.
TEST_F(MultiFindWindowTest, FindOpensEachFileWithTheStringAtItsPlace)
{
    const std::string folder = MakeProject();
    WriteFile("mf/b.c", "int x;\nint gamma;\n");
    WriteFile("mf/c.c", "gamma gamma\n");
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "gamma", "");
    ClickView(find, "Find");
    WindowInfo b;
    ASSERT_TRUE(Window("b.c", &b));
    EXPECT_TRUE(wait_until([&] { return Selection(b) == "11,16"; }, kWait)) << Selection(b);
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !ViewOf(find, "Find").disabled; }, kWait));
    ASSERT_EQ(fControl.Activate(find), Y_OK);
    ClickView(find, "Find");
    WindowInfo c;
    ASSERT_TRUE(Window("c.c", &c));
    EXPECT_TRUE(wait_until([&] { return Selection(c) == "0,5"; }, kWait)) << Selection(c);
    // Then within the open file, from its selection.
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !ViewOf(find, "Find").disabled; }, kWait));
    ASSERT_EQ(fControl.Activate(find), Y_OK);
    ClickView(find, "Find");
    EXPECT_TRUE(wait_until([&] { return Selection(c) == "6,11"; }, kWait)) << Selection(c);
}

TEST_F(MultiFindWindowTest, ASavedFileSetIsStoredAndChosenAgain)
{
    const std::string folder = MakeProject();
    StartWithProject(folder);
    WindowInfo find;
    OpenFindWindow(&find, "alpha", "");
    ChooseFileSet(find, "Save this File Set...");
    WindowInfo save;
    ASSERT_TRUE(wait_until([&] { return Window("Save A File Set", &save) && save.active; }, kWait));
    EXPECT_EQ(save.frame.Width(), 280);
    EXPECT_EQ(save.frame.Height(), 130);
    EXPECT_TRUE(ViewOf(save, "OK").disabled);
    // With a project open, the project's radio button is on; this set is
    // made global.
    ClickView(save, "rb1", YPoint(5, 5 + 20));
    ASSERT_EQ(fControl.Type("trio"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !ViewOf(save, "OK").disabled; }, kWait));
    ASSERT_EQ(fControl.Type("\n"), Y_OK);

    // The settings file's "FileSet": one set "trio" of the three paths, each
    // a source (flag 0).
    std::string record;
    ASSERT_TRUE(wait_until([&] { return (record = SettingsRecord("FileSet")).size() > 160; }, kWait)) << record.size();
    int32 header[3];
    std::memcpy(header, record.data(), sizeof header);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[1], 1);
    EXPECT_EQ(size_t(header[2]), record.size());
    EXPECT_STREQ(record.data() + 80 + 12, "trio");
    int32 setHeader[3];
    std::memcpy(setHeader, record.data() + 80, sizeof setHeader);
    EXPECT_EQ(setHeader[0], 3);
    size_t at = 160;
    for (const char* name : {"a.c", "b.c", "c.c"}) {
        ASSERT_LT(at + 3, record.size());
        int16 length;
        std::memcpy(&length, record.data() + at, 2);
        EXPECT_EQ(record[at + 2], 0) << name;
        EXPECT_EQ(std::string(record.data() + at + 3), folder + "/" + name);
        at += size_t(length);
    }
    EXPECT_EQ(at, record.size());

    // Emptied and chosen again: the set's files, the Sources box ticked.
    ClickView(find, "sources", YPoint(6, 7));
    ASSERT_TRUE(wait_until([&] { return ListText(find).empty(); }, kWait)) << ListText(find);
    ChooseFileSet(find, "trio");
    EXPECT_TRUE(wait_until([&] { return ListText(find) == "a.c\nb.c\nc.c"; }, kWait)) << ListText(find);
    EXPECT_EQ(ViewOf(find, "sources").value, "1");
    // A taken name is refused.
    ChooseFileSet(find, "Save this File Set...");
    ASSERT_TRUE(wait_until([&] { return Window("Save A File Set", &save) && save.active; }, kWait));
    ASSERT_EQ(fControl.Type("trio"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !ViewOf(save, "OK").disabled; }, kWait));
    ASSERT_EQ(fControl.Type("\n"), Y_OK);
    EXPECT_TRUE(answer_alert(fControl, "Sorry, that name is already taken", "OK", kWait));
    // In front again once the alert has gone, so the click presses Cancel.
    ASSERT_TRUE(wait_until(
        [&] {
            if (Window("Save A File Set", &save) && save.active)
                return true;
            fControl.Activate(save);
            return false;
        },
        kWait));
    ClickView(save, "Cancel");
    ASSERT_TRUE(wait_until([&] { return Gone("Save A File Set"); }, kWait));
    // Chosen with Option held, the set is removed and the record rewritten.
    ChooseFileSet(find, "trio", Y_OPTION_KEY);
    EXPECT_TRUE(wait_until([&] { return SettingsRecord("FileSet").size() == 80; }, kWait))
        << SettingsRecord("FileSet").size();
}

}  // namespace

namespace {

class MultiFindGoldens : public TavikGoldens {};

// The find window at full height in multi-file mode with the project's
// sources listed and one selected, then the Save A File Set dialog.
TEST_P(MultiFindGoldens, TheFindWindowsFilesAndTheSaveDialog)
{
    const std::string folder = system_path("/boot/home/mg");
    fs::create_directories(folder);
    for (const char* name : {"one.c", "two.c", "three.c"})
        WriteFile(std::string("mg/") + name, "int x;\n");
    int status = 0;
    std::string out = run_command(
        "cd '" + folder + "' && '" + kTavikProject + "' new mg.proj one.c two.c three.c 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    Start({folder + "/mg.proj", folder + "/one.c"}, "one.c");
    WindowInfo project;
    ASSERT_TRUE(Window("mg.proj", &project));
    ASSERT_TRUE(Window("one.c", &fWindow));
    Menu(fWindow, {"Search", "Find"});
    WindowInfo find;
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && !find.hidden && find.active; }, kWait));
    ASSERT_EQ(fControl.Type("int"), Y_OK);
    ClickView(find, "triangle", YPoint(3, 5));
    ASSERT_TRUE(wait_until([&] { return Window("Find", &find) && find.frame.Height() == 250; }, kWait));
    ClickView(find, "multibutt", YPoint(12, 9));
    ASSERT_TRUE(wait_until([&] { return !ViewOf(find, "sources").disabled; }, kWait));
    ClickView(find, "sources", YPoint(6, 7));
    ASSERT_TRUE(wait_until([&] { return ViewOf(find, "list").text == "one.c\nthree.c\ntwo.c"; }, kWait))
        << ViewOf(find, "list").text;
    // The second line selected (the arrow stays on the first).
    ClickView(find, "list", YPoint(40, 20));
    Golden(find, "find_window_files");

    ChoosePopUp(find, "filesets", "filesets", "Save this File Set...");
    WindowInfo save;
    ASSERT_TRUE(wait_until([&] { return Window("Save A File Set", &save) && save.active; }, kWait));
    ASSERT_EQ(fControl.Type("sources"), Y_OK);
    // The global radio button clicked takes the focus from the name.
    ClickView(save, "rb1", YPoint(6, 8 + 20));
    Golden(save, "save_file_set");
}

INSTANTIATE_TEST_SUITE_P(Depths, MultiFindGoldens, testing::Values("8", "32"),
    [](const testing::TestParamInfo<const char*>& info) { return std::string("Bits") + info.param; });

}  // namespace

namespace {

// Once live: Tavik on an X display (Xvfb) driven by real clicks and keys
// from xdotool: Open Selection opens a header typed into it, and the find
// window goes to full height in multi-file mode; the X screen is
// photographed.
TEST(MultiFindLive, OpenSelectionAndTheMultiFileAreaUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "800x600x24", "800x600", &display));
    ASSERT_EQ(services.StartRegistrar(), Y_OK);
    fs::create_directories(system_path("/boot/home/live"));
    std::string path = WriteFile("live/main.c", "#include \"util.h\"\nint main(void) { return 0; }\n");
    // Without a project the window's name is looked for in the system
    // folders.
    fs::create_directories(system_path("/boot/develop/headers/posix"));
    std::ofstream(system_path("/boot/develop/headers/posix/util.h")) << "int util(void);\n";
    DisplayControl control;
    WindowInfo main;
    team_id tavik;
    ASSERT_TRUE(start_with_window(control, kTavik, {path}, "main.c", kWait, &tavik, &main));
    const std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    auto xdotool = [&](const std::string& command) {
        return run_shell("DISPLAY=" + display + " xdotool " + command).status;
    };
    auto click = [&](YPoint at) {
        return xdotool("mousemove --window " + id + " " + std::to_string(int(at.x)) + " " + std::to_string(int(at.y))
            + " click 1");
    };
    // A menu item through its title and the menu's own window.
    auto menu = [&](const char* title, const char* label) {
        std::vector<ViewInfo> views;
        control.ListViews(main, &views, nullptr, DisplayControl::kWholeTexts);
        YRect titleFrame;
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (item.label == title && titleFrame == YRect())
                    titleFrame = item.frame.OffsetByCopy(v.frame.left, v.frame.top);
        ASSERT_NE(titleFrame, YRect()) << title;
        ASSERT_EQ(click(YPoint(main.frame.left + titleFrame.left + 5, main.frame.top + titleFrame.top + 5)), 0);
        YPoint at;
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                control.ListWindows(&windows);
                for (const WindowInfo& w : windows) {
                    if (w.team != main.team || w.hidden || w.id == main.id)
                        continue;
                    std::vector<ViewInfo> menuViews;
                    control.ListViews(w, &menuViews, nullptr, DisplayControl::kWholeTexts);
                    for (const ViewInfo& v : menuViews)
                        for (const MenuItemInfo& i : v.items)
                            if (i.label == label) {
                                at = YPoint(w.frame.left + v.frame.left + i.frame.left + 10,
                                    w.frame.top + v.frame.top + (i.frame.top + i.frame.bottom) / 2);
                                return true;
                            }
                }
                return false;
            },
            kWait))
            << label;
        ASSERT_EQ(click(at), 0);
    };
    menu("File", "Open File…");
    WindowInfo open;
    ASSERT_TRUE(wait_until(
        [&] { return control.WaitForWindow("Open Selection", kWait, &open) == Y_OK && open.active; }, kWait));
    ASSERT_EQ(xdotool("type --window " + id + " util"), 0);
    ASSERT_EQ(xdotool("key --window " + id + " Return"), 0);
    WindowInfo header;
    ASSERT_EQ(control.WaitForWindow("util.h", kWait, &header), Y_OK);

    ASSERT_EQ(control.Activate(main), Y_OK);
    ASSERT_TRUE(wait_until([&] { return control.WaitForWindow("main.c", kWait, &main) == Y_OK && main.active; },
        kWait));
    menu("Search", "Find");
    WindowInfo find;
    ASSERT_TRUE(wait_until(
        [&] { return control.WaitForWindow("Find", kWait, &find) == Y_OK && !find.hidden && find.active; }, kWait));
    auto view = [&](const char* name) {
        control.Sync(find);
        std::vector<ViewInfo> views;
        control.ListViews(find, &views, nullptr, DisplayControl::kWholeTexts, name);
        return views.empty() ? ViewInfo() : views[0];
    };
    ASSERT_EQ(xdotool("type --window " + id + " util"), 0);
    ASSERT_EQ(click(find.frame.LeftTop() + view("triangle").frame.LeftTop() + YPoint(3, 5)), 0);
    ASSERT_TRUE(wait_until(
        [&] { return control.WaitForWindow("Find", kWait, &find) == Y_OK && find.frame.Height() == 250; }, kWait));
    EXPECT_TRUE(view("others").disabled);
    ASSERT_EQ(click(find.frame.LeftTop() + view("multibutt").frame.LeftTop() + YPoint(12, 9)), 0);
    EXPECT_TRUE(wait_until([&] { return !view("others").disabled && !view("Find").disabled; }, kWait));
    EXPECT_TRUE(view("sources").disabled);   // no project open

    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Screenshot shot;
    EXPECT_TRUE(photograph_x_window(x, ::Window(std::stoul(id)), &shot));
    XCloseDisplay(x);
    EXPECT_EQ(DisplayControl::WritePNG(shot, (std::string(VERDAN_BINARY_DIR) + "/Testing/multifind-live.png").c_str()),
        Y_OK);
    stop_team(tavik);
}

}  // namespace
