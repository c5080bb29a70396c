// File panels on a headless display: an open panel navigated by typing and
// by double clicks sends the chosen refs in '_RRC'; a save panel sends the
// folder and the typed name; cancelling sends '_CNC'. Golden images of both.
// Multiple selection by Shift and Command clicks, the modal option, the
// remembered frame, and the volumes and favourites in the Folder menu.

#include "FilePanel.h"
#include "FolderView.h"

#include "AppDefs.h"
#include "Bitmap.h"
#include "Button.h"
#include "GraphicsDefs.h"
#include "MailboxIcons.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "MenuBar.h"
#include "MenuField.h"
#include "Path.h"
#include "testing/PngGolden.h"
#include "Window.h"
#include "YApplication.h"
#include "YLooper.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace yeb::display;
using namespace verdan_test;

namespace {

constexpr bigtime_t kWait = 10000000;

class Target : public YLooper {
public:
    Target() : YLooper("panel target") {}
    void MessageReceived(YMessage* message) override
    {
        std::lock_guard<std::mutex> guard(fLock);
        fGot.push_back(*message);
    }
    bool Take(uint32 what, YMessage* out)
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (size_t i = 0; i < fGot.size(); i++) {
            if (fGot[i].what == what) {
                *out = fGot[i];
                fGot.erase(fGot.begin() + i);
                return true;
            }
        }
        return false;
    }

private:
    std::mutex fLock;
    std::vector<YMessage> fGot;
};

void MakeFile(const std::string& path, size_t size)
{
    std::ofstream(path) << std::string(size, 'x');
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string PathOf(const entry_ref& ref)
{
    YPath path(&ref);
    return path.InitCheck() == Y_OK ? path.Path() : "";
}

// Counts the selected entries on each change, as owners do to relabel
// their buttons.
class CountingPanel : public YFilePanel {
public:
    using YFilePanel::YFilePanel;
    void SelectionChanged() override
    {
        int32 count = 0;
        entry_ref ref;
        Rewind();
        while (GetNextSelectedRef(&ref) == Y_OK)
            count++;
        fLastCount = count;
        fChanges++;
    }
    std::atomic<int32> fLastCount{-1};
    std::atomic<int32> fChanges{0};
};

class FilePanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        fFolder = system_path("/boot/home/panel");
        fs::create_directories(fFolder + "/sub");
        MakeFile(fFolder + "/alpha.txt", 10);
        MakeFile(fFolder + "/beta.txt", 2000);
        MakeFile(fFolder + "/gamma", 5);
        MakeFile(fFolder + "/sub/inner.txt", 1);
        for (const std::string& f : {fFolder + "/sub", fFolder}) {
            struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            utimensat(AT_FDCWD, f.c_str(), times, 0);
        }
        ASSERT_EQ(get_ref_for_path(fFolder.c_str(), &fRef), Y_OK);
        fTarget = new Target;
        fTarget->Run();
    }
    void TearDown() override
    {
        if (fTarget->Lock())
            fTarget->Quit();
        fServices.StopAll();
    }

    Screenshot Settled(int32 window) { return settled_screenshot(fControl, window, kWait); }

    // The screen point of a row of the panel's list.
    YPoint Row(YFilePanel& panel, int32 row)
    {
        EXPECT_TRUE(panel.Window()->Lock());
        auto* list = static_cast<FolderView*>(panel.Window()->FindView("entries"));
        YPoint where = list->ConvertToScreen(YPoint(60, 18 + row * list->RowHeight() + list->RowHeight() / 2));
        panel.Window()->Unlock();
        return where;
    }
    // A click with a modifier key held.
    void ClickHolding(YPoint where, uint32 modifier)
    {
        key_map* map = nullptr;
        char* chars = nullptr;
        get_key_map(&map, &chars);
        ASSERT_NE(map, nullptr);
        uint32 key = modifier == Y_SHIFT_KEY ? map->left_shift_key : map->left_command_key;
        free(map);
        free(chars);
        ASSERT_EQ(fControl.Key(key, true), Y_OK);
        ASSERT_EQ(fControl.Click(where), Y_OK);
        ASSERT_EQ(fControl.Key(key, false), Y_OK);
    }
    std::vector<std::string> Refs(const YMessage& message)
    {
        std::vector<std::string> paths;
        entry_ref ref;
        for (int32 i = 0; message.FindRef("refs", i, &ref) == Y_OK; i++)
            paths.push_back(PathOf(ref));
        return paths;
    }
    bool MenuOpen(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows) {
            if (w.title == title && !w.hidden && w.feel == 1024)
                return true;
        }
        return false;
    }
    // Shows the save panel offering `name`, once it is the active window.
    void ShowSaving(YFilePanel& panel, const char* name, WindowInfo* window)
    {
        panel.SetSaveText(name);
        panel.Show();
        ASSERT_EQ(fControl.WaitForWindow("Save", kWait, window), Y_OK);
        ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    }

    bool WaitFolder(YFilePanel& panel, const std::string& path)
    {
        return wait_until([&] {
            entry_ref folder;
            panel.GetPanelDirectory(&folder);
            return PathOf(folder) == path;
        }, kWait);
    }

    Services fServices;
    DisplayControl fControl;
    std::string fFolder;
    entry_ref fRef;
    Target* fTarget = nullptr;
};

}   // namespace

TEST_F(FilePanelTest, OpenPanelByTypingAndDoubleClicks)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(window.id)), "open_panel"));

    // Typing "be" selects beta.txt; Enter chooses it.
    ASSERT_EQ(fControl.Type("be"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    entry_ref ref;
    ASSERT_EQ(got.FindRef("refs", &ref), Y_OK);
    EXPECT_EQ(PathOf(ref), fFolder + "/beta.txt");
    EXPECT_TRUE(wait_until([&] { return !panel.IsShowing(); }, kWait));

    // Again: a double click on the folder opens it, one on the file chooses.
    panel.Show();
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    // The list starts 34 below the content's top; its title row is 18 high
    // and "sub" is its first entry.
    YPoint sub = window.frame.LeftTop() + YPoint(60, 34 + 18 + 6);
    ASSERT_EQ(fControl.Click(sub, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        entry_ref folder;
        panel.GetPanelDirectory(&folder);
        return PathOf(folder) == fFolder + "/sub";
    }, kWait));
    // inner.txt is the first entry there. Clicked at the same point soon
    // after, the server would count a third and a fourth click, which open
    // nothing: elsewhere on the row, the two clicks are a double click of
    // their own.
    YPoint inner = sub + YPoint(40, 0);
    ASSERT_EQ(fControl.Click(inner, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    ASSERT_EQ(got.FindRef("refs", &ref), Y_OK);
    EXPECT_EQ(PathOf(ref), fFolder + "/sub/inner.txt");
    // The choice hides the panel: a Show before that would be undone by it.
    EXPECT_TRUE(wait_until([&] { return !panel.IsShowing(); }, kWait));

    // Cancel tells the target.
    panel.Show();
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    YPoint cancel = window.frame.RightBottom() - YPoint(136, 22);
    ASSERT_EQ(fControl.Click(cancel), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_CANCEL, &got); }, kWait));
    int32 oldWhat = 0;
    EXPECT_EQ(got.FindInt32("old_what", &oldWhat), Y_OK);
    EXPECT_EQ(uint32(oldWhat), uint32(Y_REFS_RECEIVED));
}

// A name longer than its column is shortened to it: the gap before the
// Size column stays clear, the size readable.
TEST_F(FilePanelTest, ALongNameIsShortenedToItsColumn)
{
    std::string folder = system_path("/boot/home/long");
    fs::create_directories(folder);
    MakeFile(folder + "/" + std::string(120, 'W') + ".txt", 3);
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(folder.c_str(), &ref), Y_OK);
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &ref);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    ASSERT_TRUE(panel.Window()->Lock());
    auto* list = static_cast<FolderView*>(panel.Window()->FindView("entries"));
    ASSERT_NE(list, nullptr);
    // The row's text band, just left of the Size column.
    float sizeColumn = list->Bounds().Width() * 0.42f;
    YPoint gapTop = list->ConvertToScreen(YPoint(std::floor(sizeColumn) - 5, 18 + 3));
    float rowHeight = list->RowHeight();
    panel.Window()->Unlock();
    Screenshot shot = Settled(-1);
    int32 dark = 0;
    for (int32 y = int32(gapTop.y); y < int32(gapTop.y + rowHeight - 6); y++)
        for (int32 x = int32(gapTop.x); x < int32(gapTop.x) + 4; x++) {
            const uint8* p = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(x)) * 4;
            if (p[0] < 128 && p[1] < 128 && p[2] < 128)
                dark++;
        }
    EXPECT_EQ(dark, 0) << "the name runs into the Size column";
}

TEST_F(FilePanelTest, SavePanelSendsTheFolderAndTheName)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_SAVE_PANEL, &target, &fRef);
    WindowInfo window;
    ASSERT_NO_FATAL_FAILURE(ShowSaving(panel, "report.txt", &window));
    EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(Settled(window.id)), "save_panel"));
    YPoint save = window.frame.RightBottom() - YPoint(48, 22);
    ASSERT_EQ(fControl.Click(save), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_SAVE_REQUESTED, &got); }, kWait));
    entry_ref folder;
    ASSERT_EQ(got.FindRef("directory", &folder), Y_OK);
    EXPECT_EQ(PathOf(folder), fFolder);
    const char* name = "";
    EXPECT_EQ(got.FindString("name", &name), Y_OK);
    EXPECT_STREQ(name, "report.txt");
}

// A name of a file that is there already is saved under only once the
// user says to replace it; Cancel leaves the panel as it was and sends
// nothing. A new name is saved under at once (above).
TEST_F(FilePanelTest, SavingOverAFileAsksFirst)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_SAVE_PANEL, &target, &fRef);
    WindowInfo window;
    ASSERT_NO_FATAL_FAILURE(ShowSaving(panel, "alpha.txt", &window));
    YPoint save = window.frame.RightBottom() - YPoint(48, 22);
    YMessage got;
    ASSERT_EQ(fControl.Click(save), Y_OK);
    ASSERT_TRUE(verdan_test::answer_alert(fControl, "\"alpha.txt\" already exists", "Cancel", kWait));
    ASSERT_EQ(fControl.Sync(window), Y_OK);
    EXPECT_FALSE(fTarget->Take(Y_SAVE_REQUESTED, &got));
    EXPECT_FALSE(panel.Window()->IsHidden());
    ASSERT_EQ(fControl.Click(save), Y_OK);
    ASSERT_TRUE(verdan_test::answer_alert(fControl, "\"alpha.txt\" already exists", "Replace", kWait));
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_SAVE_REQUESTED, &got); }, kWait));
    EXPECT_STREQ(got.GetString("name", ""), "alpha.txt");
    EXPECT_EQ(fs::file_size(fFolder + "/alpha.txt"), 10u);
}

// A file that appears in the shown folder and is written afterwards (a
// download saved there) shows its final size, not the empty file the
// folder first told of.
TEST_F(FilePanelTest, AFileWrittenAfterItAppearedShowsItsSize)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_SAVE_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &window), Y_OK);
    // The size the panel lists for `name`, or -1 while it lists none.
    auto listed = [&](const char* name) {
        off_t size = -1;
        if (!panel.Window()->Lock())
            return size;
        auto* list = static_cast<FolderView*>(panel.Window()->FindView("entries"));
        for (int32 i = 0; list != nullptr && i < list->CountItems(); i++)
            if (list->ItemAt(i).name == name)
                size = list->ItemAt(i).size;
        panel.Window()->Unlock();
        return size;
    };
    const std::string path = fFolder + "/download.zip";
    std::ofstream file(path, std::ios::binary);
    file.flush();
    ASSERT_TRUE(wait_until([&] { return listed("download.zip") == 0; }, kWait));
    file << std::string(300000, 'z');
    file.close();
    EXPECT_TRUE(wait_until([&] { return listed("download.zip") == 300000; }, kWait))
        << "listed as " << listed("download.zip") << " bytes";
    // The file written again later shows its new size too.
    std::ofstream(path, std::ios::binary | std::ios::app) << "more";
    EXPECT_TRUE(wait_until([&] { return listed("download.zip") == 300004; }, kWait));
}

// Return is the default button and Escape cancels, in both panels; the
// save panel starts in its name field with the name before the extension
// selected, so typing replaces it.
// The name typed is of an entry of the folder shown: one that is a path
// (it would save in another folder), or one longer than an entry's name
// can be (no file could be made of it), is refused, and the panel stays.
// A name of the longest size an entry has is taken.
TEST_F(FilePanelTest, SavePanelRefusesANameThatIsAPath)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_SAVE_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    // 256 bytes, of ASCII and of two-byte letters: one byte too long.
    const std::string tooLong(256, 'x');
    std::string letters;
    for (int i = 0; i < 128; i++)
        letters += "\xC3\xA9";
    for (std::string name : {std::string("../escape.txt"), std::string("sub/inner.txt"),
             std::string("/boot/home/x"), std::string(".."), std::string("."), tooLong, letters}) {
        SCOPED_TRACE(name);
        panel.SetSaveText(name.c_str());
        ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
        // Each Enter is handled before the next name is set.
        ASSERT_EQ(fControl.Sync(window), Y_OK);
    }
    EXPECT_TRUE(panel.IsShowing());
    // The longest name an entry can have, 255 bytes ending in a two-byte
    // letter, is the first request the target gets.
    const std::string longest = std::string(253, 'k') + "\xC3\xA9";
    panel.SetSaveText(longest.c_str());
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(window), Y_OK);
    YMessage gotLongest;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_SAVE_REQUESTED, &gotLongest); }, kWait));
    const char* longestSaved = "";
    EXPECT_EQ(gotLongest.FindString("name", &longestSaved), Y_OK);
    EXPECT_EQ(std::string(longestSaved), longest);
    panel.Show();
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    panel.SetSaveText("kept.txt");
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_SAVE_REQUESTED, &got); }, kWait));
    const char* saved = "";
    EXPECT_EQ(got.FindString("name", &saved), Y_OK);
    EXPECT_STREQ(saved, "kept.txt");
    entry_ref folder;
    ASSERT_EQ(got.FindRef("directory", &folder), Y_OK);
    EXPECT_EQ(PathOf(folder), fFolder);
}

TEST_F(FilePanelTest, ReturnChoosesAndEscapeCancelsInBothPanels)
{
    YMessenger target(fTarget);
    YFilePanel save(Y_SAVE_PANEL, &target, &fRef);
    save.SetSaveText("report.txt");
    save.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return save.Window()->IsActive(); }, kWait));
    ASSERT_TRUE(save.Window()->Lock());
    EXPECT_EQ(save.Window()->DefaultButton(), save.Window()->FindView("default"));
    save.Window()->Unlock();
    ASSERT_EQ(fControl.Type("notes"), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_SAVE_REQUESTED, &got); }, kWait));
    const char* name = "";
    EXPECT_EQ(got.FindString("name", &name), Y_OK);
    EXPECT_STREQ(name, "notes.txt");

    const struct {
        file_panel_mode mode;
        const char* title;
        uint32 cancelled;
    } panels[] = {{Y_SAVE_PANEL, "Save", Y_SAVE_REQUESTED}, {Y_OPEN_PANEL, "Open", Y_REFS_RECEIVED}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.title);
        YFilePanel panel(p.mode, &target, &fRef);
        panel.Show();
        ASSERT_EQ(fControl.WaitForWindow(p.title, kWait, &window), Y_OK);
        ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
        ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
        ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_CANCEL, &got); }, kWait));
        int32 oldWhat = 0;
        EXPECT_EQ(got.FindInt32("old_what", &oldWhat), Y_OK);
        EXPECT_EQ(uint32(oldWhat), p.cancelled);
        EXPECT_TRUE(wait_until([&] { return !panel.IsShowing(); }, kWait));
    }

    // In the open panel Return opens the selected entry.
    YFilePanel open(Y_OPEN_PANEL, &target, &fRef);
    open.Show();
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return open.Window()->IsActive(); }, kWait));
    ASSERT_EQ(fControl.Click(Row(open, 1)), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/alpha.txt"}));
}

TEST_F(FilePanelTest, ShiftAndCommandClicksChooseSeveralEntries)
{
    YMessenger target(fTarget);
    CountingPanel panel(Y_OPEN_PANEL, &target, &fRef);
    panel.SetButtonLabel(Y_DEFAULT_BUTTON, "Choose");
    ASSERT_TRUE(panel.Window()->Lock());
    EXPECT_STREQ(static_cast<YButton*>(panel.Window()->FindView("default"))->Label(), "Choose");
    panel.Window()->Unlock();
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    // Rows: sub, alpha.txt, beta.txt, gamma.
    ASSERT_EQ(fControl.Click(Row(panel, 1)), Y_OK);
    ClickHolding(Row(panel, 3), Y_SHIFT_KEY);
    std::vector<std::string> all = {fFolder + "/alpha.txt", fFolder + "/beta.txt", fFolder + "/gamma"};
    ASSERT_TRUE(wait_until([&] {
        std::vector<std::string> selected;
        entry_ref ref;
        panel.Rewind();
        while (panel.GetNextSelectedRef(&ref) == Y_OK)
            selected.push_back(PathOf(ref));
        return selected == all;
    }, kWait));
    EXPECT_TRUE(wait_until([&] { return panel.fLastCount == 3; }, kWait));
    // Command takes beta.txt out again; Enter sends the other two.
    ClickHolding(Row(panel, 2), Y_COMMAND_KEY);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/alpha.txt", fFolder + "/gamma"}));

    // A range over the folder sends only the files of a files-only panel.
    panel.Show();
    ASSERT_TRUE(wait_until([&] { return panel.IsShowing() && panel.Window()->IsActive(); }, kWait));
    ASSERT_EQ(fControl.Click(Row(panel, 0)), Y_OK);
    ClickHolding(Row(panel, 2), Y_SHIFT_KEY);
    ASSERT_EQ(fControl.Click(Row(panel, 2), Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/alpha.txt", fFolder + "/beta.txt"}));
}

TEST_F(FilePanelTest, SingleSelectionPanelKeepsOneEntry)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef, 0, false);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    ASSERT_EQ(fControl.Click(Row(panel, 1)), Y_OK);
    ClickHolding(Row(panel, 3), Y_SHIFT_KEY);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/gamma"}));
}

TEST_F(FilePanelTest, ModalPanelKeepsTheApplicationsWindowsAway)
{
    auto* other = new YWindow(YRect(20, 300, 219, 419), "Other", Y_TITLED_WINDOW, 0);
    other->Show();
    WindowInfo otherInfo;
    ASSERT_EQ(fControl.WaitForWindow("Other", kWait, &otherInfo), Y_OK);
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef, 0, true, nullptr, nullptr, true);
    EXPECT_TRUE(panel.IsModal());
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    EXPECT_EQ(window.feel, int32(Y_MODAL_APP_WINDOW_FEEL));
    EXPECT_EQ(window.look, int32(Y_TITLED_WINDOW_LOOK));
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    // A click on the other window leaves the keys with the panel.
    ASSERT_EQ(fControl.Click(otherInfo.frame.LeftTop() + YPoint(20, 20)), Y_OK);
    ASSERT_EQ(fControl.Type("ga"), Y_OK);
    // The server has taken the click and the keys: the panel is still the
    // active window there.
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& w : windows) {
        if (w.title == "Other" || w.title == "Open") {
            EXPECT_EQ(w.active, w.title == "Open") << w.title;
        }
    }
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/gamma"}));
    // Once the panel is gone the other window can be used again.
    ASSERT_TRUE(wait_until([&] { return !panel.IsShowing(); }, kWait));
    ASSERT_EQ(fControl.Click(otherInfo.frame.LeftTop() + YPoint(20, 20)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return other->IsActive(); }, kWait));
    if (other->Lock())
        other->Quit();
}

TEST_F(FilePanelTest, PanelReopensWhereTheLastOneWas)
{
    YMessenger target(fTarget);
    YRect moved;
    {
        YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
        panel.Show();
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
        YRect start = panel.Window()->Frame();
        // Drag the tab 60 right and 40 down.
        YPoint tab(window.frame.left + 45, window.frame.top - 10);
        ASSERT_EQ(fControl.SetButtons(tab, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        ASSERT_EQ(fControl.MovePointer(tab + YPoint(30, 20)), Y_OK);
        ASSERT_EQ(fControl.MovePointer(tab + YPoint(60, 40)), Y_OK);
        ASSERT_EQ(fControl.SetButtons(tab + YPoint(60, 40), 0), Y_OK);
        moved = start.OffsetByCopy(60, 40);
        ASSERT_TRUE(wait_until([&] { return panel.Window()->Frame() == moved; }, kWait));
        panel.Hide();
    }
    // A new open panel of this program opens there; a save panel does not.
    YFilePanel again(Y_OPEN_PANEL, &target, &fRef);
    EXPECT_EQ(again.Window()->Frame(), moved);
    YFilePanel save(Y_SAVE_PANEL, &target, &fRef);
    EXPECT_NE(save.Window()->Frame(), moved);
    again.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    EXPECT_EQ(window.frame, moved);
}

// A kept frame larger than the screen (a damaged frames file) is not used:
// the panel opens where a first one does, and is seen.
TEST_F(FilePanelTest, AKeptFrameLargerThanTheScreenIsNotUsed)
{
    YMessenger target(fTarget);
    YRect first;
    {
        YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
        first = panel.Window()->Frame();
    }
    const std::string folder = system_path("/boot/home/config/settings/FilePanel/Frames");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 1u);
    YMessage frames;
    frames.AddRect("open frame", YRect(40, 40, 50000, 50000));
    std::string data(size_t(frames.FlattenedSize()), '\0');
    ASSERT_EQ(frames.Flatten(data.data(), ssize_t(data.size())), Y_OK);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << data;

    YFilePanel again(Y_OPEN_PANEL, &target, &fRef);
    EXPECT_EQ(again.Window()->Frame(), first);
    again.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    EXPECT_EQ(window.frame, first);
}

TEST_F(FilePanelTest, FolderMenuGoesToVolumesAndFavourites)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    ASSERT_TRUE(panel.Window()->Lock());
    auto* field = static_cast<YMenuField*>(panel.Window()->FindView("folder"));
    YRect fieldFrame = field->ConvertToScreen(field->Bounds());
    panel.Window()->Unlock();
    YPoint menuPoint(fieldFrame.left + 120, fieldFrame.top + 10);
    // Opens the Folder menu once the last one has quite finished.
    auto openMenu = [&] {
        ASSERT_TRUE(wait_until([&] {
            if (!panel.Window()->Lock())
                return false;
            bool tracking = field->MenuBar()->IsTracking();
            panel.Window()->Unlock();
            return !tracking && !MenuOpen("folder");
        }, kWait));
        ASSERT_EQ(fControl.Click(menuPoint), Y_OK);
        ASSERT_TRUE(wait_until([&] { return MenuOpen("folder"); }, kWait));
    };

    // Favorites > Add Current Folder (the last item of the last submenu).
    openMenu();
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return MenuOpen("Favorites"); }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    std::string link = system_path("/boot/home/config/settings/FilePanel/Favorites/panel");
    ASSERT_TRUE(wait_until([&] { return fs::is_symlink(link); }, kWait));
    EXPECT_EQ(fs::read_symlink(link).string(), "/boot/home/panel");

    // Go to the boot volume: Volumes is the item above Favorites.
    openMenu();
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return MenuOpen("Volumes"); }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(WaitFolder(panel, system_path("/boot")));

    // From there the favourite (the first item of Favorites) goes back.
    openMenu();
    ASSERT_EQ(fControl.PressKey(Y_UP_ARROW_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(Y_RIGHT_ARROW_KEY), Y_OK);
    ASSERT_TRUE(wait_until([&] { return MenuOpen("Favorites"); }, kWait));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(WaitFolder(panel, fFolder));
}

TEST_F(FilePanelTest, ListShowsTheMiniIconsOfNodesAndTheirTypes)
{
    // sub: the exported mailbox icon of its own; alpha.txt: an icon of its
    // own; beta.txt: its type's icon; gamma: none (the default sign).
    uint8 own[256], typed[256];
    memset(own, 0x23, sizeof(own));
    memset(typed, 0x60, sizeof(typed));
    own[0] = typed[0] = 255;   // transparent
    {
        YNode node((fFolder + "/sub").c_str());
        ASSERT_EQ(YNodeInfo(&node).SetIcon(kMailboxMiniIcon, Y_MINI_ICON), Y_OK);
        YNode alpha((fFolder + "/alpha.txt").c_str());
        ASSERT_EQ(YNodeInfo(&alpha).SetIcon(own, Y_MINI_ICON), Y_OK);
        YMimeType type("text/x-panel-note");
        ASSERT_EQ(type.Install(), Y_OK);
        ASSERT_EQ(type.SetIcon(typed, Y_MINI_ICON), Y_OK);
        YNode beta((fFolder + "/beta.txt").c_str());
        ASSERT_EQ(YNodeInfo(&beta).SetType("text/x-panel-note"), Y_OK);
    }
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(panel.Window()->Lock());
    auto* list = static_cast<FolderView*>(panel.Window()->FindView("entries"));
    float height = list->RowHeight();
    YPoint origin = list->ConvertToScreen(YPoint(3, 18 + std::floor((height - 16) / 2)));
    panel.Window()->Unlock();
    const color_map* colors = system_colors();
    auto at = [&](const Screenshot& shot, int32 row, int32 x, int32 y) {
        int32 px = int32(origin.x) + x, py = int32(origin.y + row * height) + y;
        const uint8* p = shot.pixels.data() + (size_t(py) * shot.width + px) * 4;
        return make_color(p[2], p[1], p[0]);
    };
    auto same = [](rgb_color a, rgb_color b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
    // The mailbox icon's first drawn pixel.
    int32 mailbox = 0;
    while (mailbox < 256 && kMailboxMiniIcon[mailbox] == 255)
        mailbox++;
    ASSERT_LT(mailbox, 256);
    Screenshot shot;
    EXPECT_TRUE(wait_until([&] {
        fControl.TakeScreenshot(-1, &shot);
        return shot.width > 0
            && same(at(shot, 0, mailbox % 16, mailbox / 16), colors->color_list[kMailboxMiniIcon[mailbox]])
            && same(at(shot, 1, 8, 8), colors->color_list[0x23]) && same(at(shot, 2, 8, 8), colors->color_list[0x60])
            && same(at(shot, 3, 8, 8), make_color(250, 250, 250));
    }, kWait));
    // The transparent corner shows the row behind the icon.
    EXPECT_TRUE(same(at(shot, 1, 0, 0), make_color(255, 255, 255)));
}

TEST_F(FilePanelTest, FolderPanelChoosesTheFolderItShows)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef, Y_DIRECTORY_NODE, false);
    panel.SetButtonLabel(Y_DEFAULT_BUTTON, "Select");
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    // Only the folder is listed; a double click enters it.
    ASSERT_TRUE(panel.Window()->Lock());
    int32 count = static_cast<FolderView*>(panel.Window()->FindView("entries"))->CountItems();
    panel.Window()->Unlock();
    EXPECT_EQ(count, 1);
    ASSERT_EQ(fControl.Click(Row(panel, 0), Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    ASSERT_TRUE(WaitFolder(panel, fFolder + "/sub"));
    // "Select" with nothing selected sends the shown folder.
    YPoint select = window.frame.RightBottom() - YPoint(48, 22);
    ASSERT_EQ(fControl.Click(select), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    EXPECT_EQ(Refs(got), (std::vector<std::string>{fFolder + "/sub"}));
}

// The close box cancels and keeps the panel; the application's quit request
// quits the panel's window with the others instead of being refused by it.
TEST_F(FilePanelTest, CloseBoxCancelsButTheApplicationsQuitEndsThePanel)
{
    // Keeps the answer to the request; a refused request still ends Run.
    struct App : YApplication {
        App() : YApplication("application/x-vnd.verdan-test-panel-quit") {}
        bool QuitRequested() override
        {
            agreed = YApplication::QuitRequested();
            if (!agreed)
                Quit();
            return agreed;
        }
        bool agreed = false;
    } app;
    ASSERT_EQ(app.InitCheck(), Y_OK);
    YMessenger target(fTarget);
    YFilePanel panel(Y_OPEN_PANEL, &target, &fRef);
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Open", kWait, &window), Y_OK);
    ASSERT_EQ(fControl.Close(window), Y_OK);
    YMessage got;
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_CANCEL, &got); }, kWait));
    ASSERT_TRUE(wait_until([&] { return !panel.IsShowing(); }, kWait));

    panel.Show();
    ASSERT_TRUE(wait_until([&] { return panel.IsShowing(); }, kWait));
    thread_id panelThread = panel.Window()->Thread();
    app.PostMessage(Y_QUIT_REQUESTED);
    app.Run();
    EXPECT_TRUE(app.agreed);
    thread_info info;
    EXPECT_NE(get_thread_info(panelThread, &info), Y_OK);
    EXPECT_FALSE(panel.IsShowing());
    EXPECT_FALSE(fTarget->Take(Y_CANCEL, &got));
    app.Unlock();
}
