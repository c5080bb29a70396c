// Keymap as a person uses it, across processes: a key dragged onto
// another with the secondary button, then Use, shows in `keymap -d`, in
// the display server's map and in what a key press types; keys pressed on
// the real keyboard type through the edited map into the test area; a
// system map refuses a drop.

#include "KeyMapFile.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <testing/KillAtWrite.h>
#include <testing/LabelFits.h>
#include <testing/Alerts.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

class KeymapWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        // The map in force as Key_map, for the window to load.
        int status = -1;
        run_command("echo | " + bin_path("keymap") + " -l", &status);
        ASSERT_EQ(status, 0);
        // The map the test found, to be put back at its end: a test that
        // uses an edited map leaves it in force and in Key_map otherwise,
        // for the tests after it in the same process.
        fFound = root_path() + "/keymap-found.txt";
        run_command(bin_path("keymap") + " -d > '" + fFound + "'", &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
        if (!fFound.empty()) {
            int status = -1;
            run_command(bin_path("keymap") + " -l '" + fFound + "'", &status);
            EXPECT_EQ(status, 0);
            unlink(fFound.c_str());
        }
    }

    void Start()
    {
        fTeam = start_team(bin_path("Keymap"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Keymap", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_TRUE(window_active(fControl, fWindow, kWait));
        fKeyboard = View("KeymapView");
    }

    YRect View(const std::string& name, std::string* text = nullptr)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views) {
            if (view.name == name || view.label == name) {
                if (text != nullptr)
                    *text = view.text;
                return view.frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
            }
        }
        ADD_FAILURE() << "no view " << name;
        return YRect();
    }

    // The centre of a key of the picture (its top-left in the view, 16 x 16).
    YPoint Key(float x, float y) const { return fKeyboard.LeftTop() + YPoint(x + 8, y + 8); }

    std::string TestArea()
    {
        std::string text;
        View("tview", &text);
        return text;
    }

    static std::string InForce(uint32 key)
    {
        key_map* map = nullptr;
        char* keys = nullptr;
        get_key_map(&map, &keys);
        std::string text(keys + map->normal_map[key] + 1, uint8(keys[map->normal_map[key]]));
        free(map);
        free(keys);
        return text;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    YRect fKeyboard;
    team_id fTeam = -1;
    std::string fFound;
};

}   // namespace

TEST_F(KeymapWindowTest, AKeyDraggedOntoAnotherThenUseChangesTheMapInForce)
{
    Start();
    // Keys pressed on the keyboard type into the test area.
    ASSERT_EQ(fControl.PressKey(0x3c), Y_OK);   // a
    EXPECT_TRUE(wait_until([&] { return TestArea() == "a"; }, kWait)) << TestArea();
    // The "a" key dragged with the secondary button onto "s".
    ASSERT_EQ(fControl.Drag(Key(51, 118), Key(69, 118), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x3d), Y_OK);   // s, now typing a
    EXPECT_TRUE(wait_until([&] { return TestArea() == "aa"; }, kWait)) << TestArea();
    EXPECT_EQ(InForce(0x3d), "s");
    YRect use = View("Use");
    ASSERT_EQ(fControl.Click(YPoint((use.left + use.right) / 2, (use.top + use.bottom) / 2)), Y_OK);
    EXPECT_TRUE(wait_until([] { return InForce(0x3d) == "a"; }, kWait));
    CommandRun dump = run_shell(bin_path("keymap") + " -d");
    EXPECT_NE(dump.output.find("\nKey 0x3d = 'a'      'A'      0x01     "), std::string::npos);
}

// A press is typed once, whether the window's sampling of the keyboard or
// the key's own message takes it first; each repeat types once more.
TEST_F(KeymapWindowTest, APressTypesOnceAndEachRepeatOnceMore)
{
    Start();
    // A key of the picture held with the mouse keeps the window busy while
    // "a" goes down: its sampling, waiting for the window, sees the press
    // before the key's message comes.
    ASSERT_EQ(fControl.SetButtons(Key(69, 118), Y_PRIMARY_MOUSE_BUTTON), Y_OK);   // s
    snooze(100000);
    ASSERT_EQ(fControl.Key(0x3c, true), Y_OK);   // a
    snooze(100000);
    ASSERT_EQ(fControl.SetButtons(Key(69, 118), 0), Y_OK);
    EXPECT_TRUE(wait_until([&] { return TestArea() == "sa"; }, kWait)) << TestArea();
    ASSERT_EQ(fControl.Key(0x3c, true), Y_OK);   // the key repeating
    EXPECT_TRUE(wait_until([&] { return TestArea() == "saa"; }, kWait)) << TestArea();
    ASSERT_EQ(fControl.Key(0x3c, false), Y_OK);
    // A press the window takes at once.
    ASSERT_EQ(fControl.PressKey(0x3c), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x3d), Y_OK);   // s
    EXPECT_TRUE(wait_until([&] { return TestArea() == "saaas"; }, kWait)) << TestArea();
}

// With the test area clicked (and so holding the focus), keys still type
// through the edited map, each once, however briefly they are held.
TEST_F(KeymapWindowTest, KeysTypeWhileTheTestAreaHasTheFocus)
{
    Start();
    YRect area = View("tview");
    ASSERT_EQ(fControl.Click(YPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2)), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    for (uint32 key : {0x3cu, 0x3du, 0x3eu})   // a s d
        ASSERT_EQ(fControl.PressKey(key), Y_OK);
    EXPECT_TRUE(wait_until([&] { return TestArea() == "asd"; }, kWait)) << TestArea();
}

// A machine whose map was never saved has no Key_map: the window opens on
// the map in force, written as Key_map, and Use takes an edit.
TEST_F(KeymapWindowTest, WithNoKeyMapFileTheMapInForceIsShownAndUsed)
{
    std::string path = system_path("/boot/home/config/settings/Key_map");
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::string inForce = run_command(bin_path("keymap") + " -d");
    Start();
    key_map map;
    keymap::KeyBlock block;
    ASSERT_EQ(keymap::read_key_map_file(path.c_str(), keymap::kEditorBlockLimit, &map, &block),
        keymap::ReadResult::kOk);
    EXPECT_EQ(keymap::dump_key_map(map, block.data(), block.size()), inForce);
    ASSERT_EQ(fControl.Drag(Key(51, 118), Key(69, 118), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    YRect use = View("Use");
    ASSERT_EQ(fControl.Click(YPoint((use.left + use.right) / 2, (use.top + use.bottom) / 2)), Y_OK);
    EXPECT_TRUE(wait_until([] { return InForce(0x3d) == "a"; }, kWait));
}

// The machine stopping as the window writes that first Key_map leaves no
// Key_map cut short (which would put the default map in force at the next
// start): the file is missing, and the next start writes it whole.
TEST_F(KeymapWindowTest, AFirstKeyMapFileCutShortIsNotLeftBehind)
{
    std::string path = system_path("/boot/home/config/settings/Key_map");
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::string inForce = run_command(bin_path("keymap") + " -d");
    {
        verdan_test::KillAtWrite kill("Key_map");
        fTeam = start_team(bin_path("Keymap"));
    }
    ASSERT_GE(fTeam, 0);
    team_info info;
    ASSERT_TRUE(wait_until([&] { return get_team_info(fTeam, &info) != Y_OK; }, kWait));
    fTeam = -1;
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "a Key_map of " << st.st_size << " bytes";
    Start();
    key_map map;
    keymap::KeyBlock block;
    ASSERT_EQ(keymap::read_key_map_file(path.c_str(), keymap::kEditorBlockLimit, &map, &block),
        keymap::ReadResult::kOk);
    EXPECT_EQ(keymap::dump_key_map(map, block.data(), block.size()), inForce);
}

TEST_F(KeymapWindowTest, ASystemMapRefusesADrop)
{
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false), Y_OK);
    mkdir(etc.c_str(), 0755);
    mkdir((etc + "/Keymap").c_str(), 0755);
    run_command("cp '" + system_path("/boot/home/config/settings/Key_map") + "' '" + etc + "/Keymap/US'");
    Start();
    YRect system = View("System ListView");
    ASSERT_EQ(fControl.Click(system.LeftTop() + YPoint(20, 6)), Y_OK);
    ASSERT_EQ(fControl.Drag(Key(51, 118), Key(69, 118), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    EXPECT_TRUE(fControl.WaitForWindow("Map is read only", kWait, nullptr) == Y_OK
        || wait_until([&] {
               std::vector<WindowInfo> windows;
               fControl.ListWindows(&windows);
               for (const WindowInfo& w : windows) {
                   std::vector<ViewInfo> views;
                   fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts);
                   for (const ViewInfo& v : views) {
                       if (v.text.find("The sytem keymap files are read-only.") != std::string::npos)
                           return true;
                   }
               }
               return false;
           }, kWait));
}

// Save As over an existing map and the window's place at a quit are saved
// into new files that take the old names: a second name of each old file
// keeps its old bytes whole, so a save cut short never leaves a short or
// empty file.
TEST_F(KeymapWindowTest, SavesNeverWriteIntoTheOldFiles)
{
    std::string settings;
    ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    const std::string files[] = {settings + "/Keymap/Mine", settings + "/Keymap_Data"};
    const std::string old[] = {"an old map", "a place"};
    const std::string seconds[] = {second_name_of(files[0], old[0]), second_name_of(files[1], old[1])};
    Start();
    ASSERT_EQ(fControl.Drag(Key(51, 118), Key(69, 118), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(fWindow, {"File", "Save As..."}, &error), Y_OK) << error;
    WindowInfo panel;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &panel), Y_OK);
    ASSERT_EQ(fControl.Sync(panel), Y_OK);
    ASSERT_EQ(fControl.Type("Mine"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    // While the question is up, a menu of the window behind it is not
    // chosen: displayctl says at once which window is in the way.
    ASSERT_TRUE(window_showing(fControl, "\"Mine\" already exists", kWait, true));
    CommandRun menu = run_shell(bin_path("displayctl") + " menu Keymap File Save");
    EXPECT_NE(menu.status, 0);
    EXPECT_NE(menu.output.find("displayctl: menu: the window \"Keymap\" waits for its modal window (untitled), "
                               "which takes the click: close that one first"),
        std::string::npos)
        << menu.output;
    ASSERT_TRUE(answer_alert(fControl, "\"Mine\" already exists", "Replace", kWait));
    key_map map;
    keymap::KeyBlock block;
    EXPECT_TRUE(wait_until([&] {
        return keymap::read_key_map_file(files[0].c_str(), keymap::kEditorBlockLimit, &map, &block)
            == keymap::ReadResult::kOk;
    }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    EXPECT_EQ(read_file(files[1]).size(), 8u);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(read_file(seconds[i]), old[i]);
        unlink(seconds[i].c_str());
    }
    unlink(files[0].c_str());
}
