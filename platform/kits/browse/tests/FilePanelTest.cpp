// File panels on a headless display: an open panel navigated by typing and
// by double clicks sends the chosen refs in '_RRC'; a save panel sends the
// folder and the typed name; cancelling sends '_CNC'. Golden images of both.

#include "FilePanel.h"

#include "AppDefs.h"
#include "Bitmap.h"
#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "Path.h"
#include "PngGolden.h"
#include "Window.h"
#include "YLooper.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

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

std::unique_ptr<YBitmap> ToBitmap(const Screenshot& shot)
{
    auto bitmap = std::make_unique<YBitmap>(YRect(0, 0, shot.width - 1, shot.height - 1), Y_RGB32);
    for (int32 y = 0; y < shot.height; y++)
        memcpy(bitmap->RowAt(y), shot.pixels.data() + size_t(y) * shot.width * 4, size_t(shot.width) * 4);
    return bitmap;
}

std::string PathOf(const entry_ref& ref)
{
    YPath path(&ref);
    return path.InitCheck() == Y_OK ? path.Path() : "";
}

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

    Screenshot Settled(int32 window)
    {
        Screenshot shot;
        EXPECT_TRUE(wait_until([&] {
            Screenshot a, b;
            fControl.TakeScreenshot(window, &a);
            snooze(150000);
            fControl.TakeScreenshot(window, &b);
            shot = b;
            return a.width > 0 && a.pixels == b.pixels;
        }, kWait));
        return shot;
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
    EXPECT_TRUE(CompareWithGolden(*ToBitmap(Settled(window.id)), "open_panel"));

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
    ASSERT_EQ(fControl.Click(sub, Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    ASSERT_TRUE(wait_until([&] { return fTarget->Take(Y_REFS_RECEIVED, &got); }, kWait));
    ASSERT_EQ(got.FindRef("refs", &ref), Y_OK);
    EXPECT_EQ(PathOf(ref), fFolder + "/sub/inner.txt");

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

TEST_F(FilePanelTest, SavePanelSendsTheFolderAndTheName)
{
    YMessenger target(fTarget);
    YFilePanel panel(Y_SAVE_PANEL, &target, &fRef);
    panel.SetSaveText("report.txt");
    panel.Show();
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Save", kWait, &window), Y_OK);
    ASSERT_TRUE(wait_until([&] { return panel.Window()->IsActive(); }, kWait));
    EXPECT_TRUE(CompareWithGolden(*ToBitmap(Settled(window.id)), "save_panel"));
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
