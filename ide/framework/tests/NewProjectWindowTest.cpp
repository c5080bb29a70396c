// New Project across processes, with the stationery built and laid out
// beside Tavik: File > New Project lists it, a row is chosen with the
// keys, Create asks for a name and a folder in "Save New Project", and the
// project made there opens in its project window with its files. Names
// already taken in the chosen folder are refused with an alert, and
// nothing there is changed.

#include "TavikGoldens.h"

#include "Cursor.h"
#include "InterfaceDefs.h"
#include "Node.h"
#include "NodeInfo.h"

#include <testing/Alerts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace verdan_test;
namespace fs = std::filesystem;

namespace {

const std::string kStationery = std::string(VERDAN_BINARY_DIR) + "/Tavik/stationery";

std::string TypeOf(const std::string& path)
{
    YNode node(path.c_str());
    char type[256] = "";
    YNodeInfo(&node).GetType(type);
    return type;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TavikNewProjectWindow : public TavikTest {
protected:
    void SetUp() override
    {
        TavikTest::SetUp();
        // "Code" is the first folder the save panel lists in the home folder.
        fs::create_directories(system_path("/boot/home/Code"));
        Start();
    }

    // File > New Project, its rows as the list reports them.
    std::vector<std::string> OpenNewProject()
    {
        Menu(fWindow, {"File", "New Project"});
        EXPECT_TRUE(wait_until([&] { return Window("New Project", &fChooser) && fChooser.active; }, kWait));
        return lines_of(ViewOf(fChooser, "listview").text);
    }

    // The row chosen with the down arrow from the first (selected at
    // first), "Create Folder" set, then Create.
    void ChooseAndCreate(const std::string& row, bool newFolder)
    {
        std::vector<std::string> rows = OpenNewProject();
        auto at = std::find(rows.begin(), rows.end(), row);
        ASSERT_NE(at, rows.end()) << row << " among " << ViewOf(fChooser, "listview").text;
        const int32 index = int32(at - rows.begin());
        ASSERT_EQ(ViewOf(fChooser, "listview").value, "0");
        for (int32 i = 0; i < index; i++)
            ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
        ASSERT_TRUE(wait_until([&] { return ViewOf(fChooser, "listview").value == std::to_string(index); }, kWait))
            << ViewOf(fChooser, "listview").value;
        if ((ViewOf(fChooser, "folder").value == "1") != newFolder) {
            ClickView(fChooser, "folder", YPoint(6, 8));
            ASSERT_TRUE(wait_until([&] { return (ViewOf(fChooser, "folder").value == "1") == newFolder; }, kWait));
        }
        ASSERT_FALSE(ViewOf(fChooser, "OK").disabled);
        ClickView(fChooser, "OK", YPoint(20, 10));
    }

    // In "Save New Project": into Code (the home folder's first folder),
    // then the name typed before the ".proj" the panel offers, and Return.
    void SaveInCode(const std::string& name)
    {
        WindowInfo panel;
        ASSERT_TRUE(wait_until([&] { return Window("Save New Project", &panel) && panel.active; }, kWait));
        const YPoint code = panel.frame.LeftTop() + YPoint(60, 34 + 18 + 6);
        ASSERT_EQ(fControl.Click(code, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
        // The folder field's menu names the folder shown.
        ASSERT_TRUE(wait_until([&] { return ViewOf(panel, "_mc_mb_").text == "/boot/home/Code"; }, kWait))
            << ViewOf(panel, "_mc_mb_").text;
        ClickView(panel, "name", YPoint(60, 10));
        ASSERT_EQ(fControl.Sync(panel), Y_OK);
        ASSERT_EQ(fControl.PressKey(Y_HOME_KEY), Y_OK);
        ASSERT_EQ(fControl.Type(name.c_str()), Y_OK);
        ASSERT_TRUE(wait_until([&] { return ViewOf(panel, "name").text == name + ".proj"; }, kWait))
            << ViewOf(panel, "name").text;
        ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        // The panel asks before a file of that name is replaced.
        if (std::filesystem::is_regular_file(Code(name + ".proj")))
            ASSERT_TRUE(answer_alert(fControl, "\"" + name + ".proj\" already exists", "Replace", kWait));
        ASSERT_TRUE(window_hidden(fControl, panel, kWait));
    }

    std::string Code(const std::string& name = "") { return system_path("/boot/home/Code") + (name.empty() ? "" : "/" + name); }

    WindowInfo fChooser;
};

// The stationery Tavik comes with: one folder per project, each holding a
// typed project file (and Hello its source).
TEST(TavikStationery, IsBuiltBesideTavikAndInstalledWithIt)
{
    EXPECT_EQ(Names(kStationery), (std::vector<std::string>{"Empty C", "Hello"}));
    EXPECT_EQ(Names(kStationery + "/Hello"), (std::vector<std::string>{"Hello.proj", "hello.c"}));
    EXPECT_EQ(Names(kStationery + "/Empty C"), (std::vector<std::string>{"Empty C.proj"}));
    EXPECT_EQ(read_file(kStationery + "/Hello/Hello.proj").substr(0, 4), "VIDE");
    const std::string manifest = read_file(std::string(VERDAN_BINARY_DIR) + "/install-manifest.txt");
    EXPECT_NE(manifest.find("file\t/boot/apps/Quenwick\tstationery\t" + kStationery + "\t"), std::string::npos);
}

struct StationeryCase {
    const char* row;                 // the row chosen
    const char* name;                // typed into the save panel
    std::vector<std::string> files;  // in the new folder Code/<name>
    const char* listed;              // the project window's list
};

// Each stationery, and the Empty Project row, made into a project in a new
// folder of the folder chosen: the project window shows it, the copies keep
// the stationery's bytes, the project file its type.
TEST_F(TavikNewProjectWindow, EachStationeryBecomesAProjectInTheChosenFolder)
{
    EXPECT_EQ(OpenNewProject(), (std::vector<std::string>{"Empty Project", "Empty C.proj", "Hello.proj"}));
    ClickView(fChooser, "Cancel", YPoint(20, 10));
    ASSERT_TRUE(title_hidden(fControl, "New Project", kWait));

    const StationeryCase cases[] = {
        {"Hello.proj", "Greeting", {"Greeting.proj", "hello.c"}, "Sources\nhello.c"},
        {"Empty C.proj", "Blank", {"Blank.proj"}, "Sources"},
        {"Empty Project", "Bare", {"Bare.proj"}, nullptr},
    };
    for (const StationeryCase& c : cases) {
        SCOPED_TRACE(c.row);
        ChooseAndCreate(c.row, true);
        SaveInCode(c.name);
        const std::string title = std::string(c.name) + ".proj";
        WindowInfo project;
        ASSERT_TRUE(Window(title.c_str(), &project));
        if (c.listed != nullptr)
            EXPECT_TRUE(wait_until([&] { return ViewOf(project, "Project List").text == c.listed; }, kWait))
                << ViewOf(project, "Project List").text;
        const std::string folder = Code(c.name);
        ASSERT_TRUE(wait_until([&] { return fs::exists(folder + "/" + title) && fs::file_size(folder + "/" + title) > 0; },
            kWait));
        EXPECT_EQ(Names(folder), c.files);
        EXPECT_EQ(TypeOf(folder + "/" + title), "application/x-zq-project");
        EXPECT_EQ(read_file(folder + "/" + title).substr(0, 4), "VIDE");
    }
    EXPECT_EQ(read_file(Code("Greeting/hello.c")), read_file(kStationery + "/Hello/hello.c"));
    // A project window takes the place of the one before.
    EXPECT_TRUE(Gone("Greeting.proj"));
    EXPECT_TRUE(Gone("Blank.proj"));
    // The stationery itself is as it was.
    EXPECT_EQ(Names(kStationery + "/Hello"), (std::vector<std::string>{"Hello.proj", "hello.c"}));
}

struct RefusedCase {
    const char* row;
    const char* name;
};

// Without "Create Folder", stationery whose files the chosen folder has
// already, and a project name taken there, are refused: the alert names
// the project, the folder keeps its files as they were, no project opens.
// Opened by its keys with the pointer resting on the text (where the text
// view's I-beam is the cursor), New Project sets the hand cursor when it
// becomes active.
TEST_F(TavikNewProjectWindow, ActivationSetsTheHandCursor)
{
    auto cursor = [&] {
        std::vector<uint8> data;
        bool shown = false;
        fControl.GetCursor(&data, &shown);
        return shown ? data : std::vector<uint8>();
    };
    const std::vector<uint8> iBeam(Y_I_BEAM_CURSOR, Y_I_BEAM_CURSOR + 68);
    const std::vector<uint8> hand(Y_HAND_CURSOR, Y_HAND_CURSOR + 68);
    const ViewInfo text = TextView(fWindow);
    ASSERT_FALSE(text.name.empty());
    const YPoint inText = fWindow.frame.LeftTop() + text.frame.LeftTop() + YPoint(40, 40);
    float wiggle = 0;
    ASSERT_TRUE(wait_until([&] {
        wiggle = wiggle > 0 ? 0 : 1;
        fControl.MovePointer(inText + YPoint(wiggle, 0));
        return cursor() == iBeam;
    }, kWait)) << "no I-beam over the text";
    ASSERT_EQ(fControl.PressKey(0x51 /* n */, Y_COMMAND_KEY | Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Window("New Project", &fChooser) && fChooser.active; }, kWait));
    EXPECT_TRUE(wait_until([&] { return cursor() == hand; }, kWait));
}

TEST_F(TavikNewProjectWindow, NamesTakenInTheChosenFolderAreRefused)
{
    std::ofstream(Code("hello.c")) << "/* mine */\n";
    std::ofstream(Code("Taken.proj")) << "not a project of the stationery\n";
    const std::vector<std::string> before = Names(Code());
    const RefusedCase cases[] = {{"Hello.proj", "Other"}, {"Empty Project", "Taken"}};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.row);
        ChooseAndCreate(c.row, false);
        SaveInCode(c.name);
        ASSERT_TRUE(answer_alert(fControl, std::string("The project “") + c.name + ".proj” could not be made", "OK",
            kWait));
        EXPECT_EQ(Names(Code()), before);
        EXPECT_EQ(read_file(Code("hello.c")), "/* mine */\n");
        EXPECT_EQ(read_file(Code("Taken.proj")), "not a project of the stationery\n");
        EXPECT_TRUE(Gone((std::string(c.name) + ".proj").c_str()));
    }
    // Tavik goes on: the same stationery in a new folder is made.
    ChooseAndCreate("Hello.proj", true);
    SaveInCode("Other");
    WindowInfo project;
    ASSERT_TRUE(Window("Other.proj", &project));
    EXPECT_EQ(Names(Code("Other")), (std::vector<std::string>{"Other.proj", "hello.c"}));
}

// The window as the Parts draw it: the bold heading, the Empty Project row
// in the italic face, a chosen stationery row in the selection highlight.
class TavikNewProjectGoldens : public TavikGoldens {};

TEST_P(TavikNewProjectGoldens, TheWindowWithAStationeryChosen)
{
    Start();
    Menu(fWindow, {"File", "New Project"});
    WindowInfo chooser;
    ASSERT_TRUE(wait_until([&] { return Window("New Project", &chooser) && chooser.active; }, kWait));
    EXPECT_EQ(chooser.frame.Width(), 290);
    EXPECT_EQ(chooser.frame.Height(), 260);
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return ViewOf(chooser, "listview").value == "2"; }, kWait));
    Golden(chooser, "new_project");
}

INSTANTIATE_TEST_SUITE_P(Depths, TavikNewProjectGoldens, testing::Values("8", "32"));

}  // namespace
