// The uninstall window over a package that pkginstall installed: its tree
// comes from the installed-package record, clicks toggle the rows, Remove
// deletes what is checked and reports the record to drop; Cancel closes an
// idle window. Driven through the display server by the display controls.

#include "ControlTestSupport.h"
#include "DisplayControl.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageRoster.h"
#include "TextView.h"
#include "installer/UninstallWindow.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>

using namespace installer;
using namespace verdan_test;
using namespace yeb::display;

namespace {

// Drives the uninstall window from outside, the way a user would. Each test builds and installs a
// small package, opens an UninstallWindow on its record, finds windows and views by title and name
// through the display server, and clicks at screen positions. Results come back by two ways: the
// files under the system root, and fTarget, which collects the messages the window sends. The
// window works in its own thread, so the tests poll for what they expect, for at most kWait:
// 30,000,000 microseconds, or 30 seconds.
constexpr bigtime_t kWait = 30000000;

// Takes a path as the installed system sees it and maps it into the test's root. With lstat, a
// link counts even when its target is missing.
bool Exists(const std::string& systemPath)
{
    struct stat st;
    return lstat(system_path(systemPath).c_str(), &st) == 0;
}

class UninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The display has to run before bitmaps are loaded or windows opened, so a failure here
        // ends the setup at once.
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        LoadInterfaceBitmaps();
        run_command("mkdir -p '" + system_path("/boot/apps") + "'");
        fTarget = new RecordingLooper;
        fTarget->Run();
    }
    void TearDown() override
    {
        // Quit is called from the test's thread rather than the looper's own, so the looper is
        // locked first.
        if (fTarget->Lock())
            fTarget->Quit();
    }

    // Installs the package `name` (readme.txt and sub/data.txt) with
    // pkginstall and reads its record.
    std::unique_ptr<PackageItem> Install(const std::string& name)
    {
        // The package holds the folder "tree", so its files are installed as
        // /boot/apps/tree/NAME/..., while the record lists them as /apps/tree/NAME/....
        std::string folder = root_path() + "/test-uninstall-" + name;
        run_command("rm -rf '" + folder + "' && mkdir -p '" + folder + "/tree/" + name + "/sub'");
        std::ofstream(folder + "/tree/" + name + "/readme.txt") << "hello\n";
        std::ofstream(folder + "/tree/" + name + "/sub/data.txt") << "data\n";
        std::ofstream(folder + "/manifest") << "folder: tree\nname: " << name
            << "\nversion: 1.0\ndeveloper: Glenvar\n";
        int status = -1;
        // The two tools are joined by &&, so pkginstall runs only when the package was made, and
        // the one status covers both.
        std::string output = run_command(bin_path("pkgmaker") + " --manifest '" + folder
            + "/manifest' '" + folder + "/p.pkg' && " + bin_path("pkginstall") + " --no-log '"
            + folder + "/p.pkg'", &status);
        EXPECT_EQ(status, 0) << output;
        auto item = std::make_unique<PackageItem>();
        PackageRoster roster;
        // Name, version and developer must be the same as in the manifest above, since the record
        // is looked up by them.
        EXPECT_EQ(roster.FindPackage(item.get(), name.c_str(), "1.0", "Glenvar"), Y_OK);
        return item;
    }

    bool Window(const std::string& title, WindowInfo* window)
    {
        // A hidden window does not count as found. Each round fetches a new list, since the window
        // may open at any time during the wait.
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            if (fControl.ListWindows(&windows) != Y_OK)
                return false;
            for (const WindowInfo& w : windows)
                if (w.title == title && !w.hidden) {
                    *window = w;
                    // If the window does not answer the Sync, this round fails and the search
                    // starts again, so the caller gets a window that has caught up with its
                    // messages.
                    return fControl.Sync(w) == Y_OK;
                }
            return false;
        }, kWait);
    }

    bool Gone(const std::string& title)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            // Hidden windows still count as present here, unlike in Window: the title has to
            // vanish from the list altogether.
            for (const WindowInfo& w : windows)
                if (w.title == title)
                    return false;
            return true;
        }, kWait);
    }

    std::optional<ViewInfo> View(const WindowInfo& window, const std::string& name)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views);
        for (const ViewInfo& v : views)
            if (v.name == name)
                return v;
        return std::nullopt;
    }

    void ClickView(const WindowInfo& window, const std::string& name)
    {
        std::optional<ViewInfo> view = View(window, name);
        ASSERT_TRUE(view) << name;
        // View frames are relative to the window, so the window's corner is added to the view's
        // centre to get a point on the screen.
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + (view->frame.left + view->frame.right) / 2,
            window.frame.top + (view->frame.top + view->frame.bottom) / 2)), Y_OK);
        fControl.Sync(window);
    }

    // Clicks the label of the tree's row `row`.
    void ClickRow(const WindowInfo& window, int row)
    {
        std::optional<ViewInfo> tree = View(window, "uninsttree");
        ASSERT_TRUE(tree);
        // Aims at the middle of a row: row 2 gives 2 x 19 + 9 = 47, between 38 and 57. Being 90
        // pixels in keeps the click away from the latch at the left. The sum holds only while the
        // tree is not scrolled and no row above is collapsed.
        ASSERT_EQ(fControl.Click(YPoint(window.frame.left + tree->frame.left + 90,
            window.frame.top + tree->frame.top + row * 19 + 9)), Y_OK);
        fControl.Sync(window);
    }

    // Presses OK in the alert that says `text`.
    void Acknowledge(const std::string& text)
    {
        WindowInfo alert;
        ASSERT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                std::vector<ViewInfo> views;
                // The alert is recognized by its text, which is compared in full and so has to be
                // fetched whole. A window whose views cannot be listed is passed over, and the
                // next round tries it again.
                if (w.hidden || fControl.ListViews(w, &views, nullptr, DisplayControl::kWholeTexts) != Y_OK)
                    continue;
                for (const ViewInfo& v : views)
                    if (v.text == text) {
                        alert = w;
                        return true;
                    }
            }
            return false;
        }, kWait)) << text;
        fControl.Sync(alert);
        std::vector<ViewInfo> views;
        // The views are listed anew after the Sync, so that the button's frame is taken from an
        // alert that has settled.
        ASSERT_EQ(fControl.ListViews(alert, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& v : views)
            if (v.label == "OK") {
                ASSERT_EQ(fControl.Click(YPoint(alert.frame.left + (v.frame.left + v.frame.right) / 2,
                    alert.frame.top + (v.frame.top + v.frame.bottom) / 2)), Y_OK);
                return;
            }
        FAIL() << "no OK button";
    }

    // Declared before fControl and so destroyed after it: the services outlast the connection that
    // uses them.
    Services fServices;
    DisplayControl fControl;
    RecordingLooper* fTarget = nullptr;
    YMessage fRecordCopy;
};

TEST_F(UninstallTest, RemovesTheCheckedFilesAndReportsTheRecord)
{
    std::unique_ptr<PackageItem> item = Install("Gone");
    const char* first = nullptr;
    ASSERT_EQ(item->record.FindString("installed", &first), Y_OK);
    // release() below gives the item away, so what the test compares later is copied while it
    // still holds it.
    entry_ref record = item->recordRef;
    fRecordCopy = item->record;
    new UninstallWindow(item.release(), YMessenger(fTarget));
    WindowInfo window;
    ASSERT_TRUE(Window("Uninstall \"Gone\"", &window));
    // The rows stand in the record's order, one per entry below the
    // install folder. Keep the readme.
    int row = -1, index = 0;
    // "/apps/tree/" is the start folder itself and has no row, so it is skipped without being
    // counted. If the record listed tree/, tree/Gone/ and then the readme, the readme would be row
    // 1. A record without the readme leaves -1 and stops the test before a wrong row is clicked.
    const char* entry = nullptr;
    for (int32 i = 0; fRecordCopy.FindString("installed", i, &entry) == Y_OK; i++) {
        if (std::string(entry) == "/apps/tree/")
            continue;
        if (std::string(entry) == "/apps/tree/Gone/readme.txt")
            row = index;
        index++;
    }
    ASSERT_GE(row, 0);
    // All rows start checked, so one click unchecks the readme.
    ClickRow(window, row);
    ClickView(window, "rmbtn");
    Acknowledge("Finished");
    ASSERT_TRUE(fTarget->WaitForCount(kMsgRemovePackage, 1));
    entry_ref reported;
    ASSERT_EQ(fTarget->Last(kMsgRemovePackage).FindRef("refs", &reported), Y_OK);
    EXPECT_EQ(reported, record);
    EXPECT_TRUE(Gone("Uninstall \"Gone\""));
    EXPECT_TRUE(Exists("/boot/apps/tree/Gone/readme.txt"));
    // The folder sub goes because its only file was checked, while its parent stays for the sake
    // of the readme.
    EXPECT_FALSE(Exists("/boot/apps/tree/Gone/sub"));
    EXPECT_TRUE(Exists("/boot/apps"));
}

TEST_F(UninstallTest, EverythingGoesWhenAllStayChecked)
{
    std::unique_ptr<PackageItem> item = Install("Whole");
    new UninstallWindow(item.release(), YMessenger(fTarget));
    WindowInfo window;
    ASSERT_TRUE(Window("Uninstall \"Whole\"", &window));
    // Clicking a folder row unchecks its subtree; clicking again checks it.
    ClickRow(window, 0);
    ClickRow(window, 0);
    ClickView(window, "rmbtn");
    Acknowledge("Finished");
    ASSERT_TRUE(fTarget->WaitForCount(kMsgRemovePackage, 1));
    EXPECT_FALSE(Exists("/boot/apps/tree/Whole"));
    EXPECT_TRUE(Exists("/boot/apps"));
}

TEST_F(UninstallTest, TheIntroductionShowsWhole)
{
    std::unique_ptr<PackageItem> item = Install("Read");
    auto* shown = new UninstallWindow(item.release(), YMessenger(fTarget));
    WindowInfo window;
    ASSERT_TRUE(Window("Uninstall \"Read\"", &window));
    // The test reads the window's views directly from its own thread, so the window must be locked
    // meanwhile.
    ASSERT_TRUE(shown->Lock());
    auto* intro = dynamic_cast<YTextView*>(shown->FindView("uninstview")->ChildAt(0));
    ASSERT_NE(intro, nullptr);
    // Every line of the wrapped text within the view (its text rectangle
    // is inset by two pixels).
    EXPECT_LE(intro->TextHeight(0, intro->CountLines() - 1), intro->Bounds().Height() - 4);
    EXPECT_LT(intro->Frame().bottom, shown->FindView("scroller")->Frame().top);
    // The lock has to be given up before the click, since the window needs it to handle the click
    // and answer the Sync.
    shown->Unlock();
    ClickView(window, "cancelbtn");
    EXPECT_TRUE(Gone("Uninstall \"Read\""));
}

TEST_F(UninstallTest, CancelWhenIdleClosesAndRemovesNothing)
{
    std::unique_ptr<PackageItem> item = Install("Stays");
    new UninstallWindow(item.release(), YMessenger(fTarget));
    WindowInfo window;
    ASSERT_TRUE(Window("Uninstall \"Stays\"", &window));
    ClickView(window, "cancelbtn");
    EXPECT_TRUE(Gone("Uninstall \"Stays\""));
    // Counted only after the window has closed, so a report sent while closing would show up here.
    EXPECT_EQ(fTarget->Count(kMsgRemovePackage), 0);
    EXPECT_TRUE(Exists("/boot/apps/tree/Stays/sub/data.txt"));
}

}   // namespace
