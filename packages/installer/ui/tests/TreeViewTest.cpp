// The tree control's model (layout, insertion, hit zones, collapsing, the
// scroll bar) as tables, its latches as goldens, and the uninstall tree
// built from a record and removing checked rows from real folders.

#include "Bitmap.h"
#include "Gallery.h"
#include "testing/PngGolden.h"
#include "ScrollBar.h"
#include "YMessage.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/TreeView.h"
#include "installer/UninstallWindow.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using namespace installer;
using namespace verdan_test;

namespace {

// Checks the tree control on two levels. The first tests build small trees in memory and compare
// child order, row positions, hit zones, selection and drawn pixels with fixed values; rows are 19
// pixels high throughout, which explains the expected numbers. The later ones fill a view from an
// "installed" record with FillUninstallTree, change which rows are selected, let
// RemoveCheckedBelow work on real folders, and then ask the disk what is left. Labels reads one
// level of siblings into a vector, so that a single comparison covers both order and count.
std::vector<std::string> Labels(TreeItem* parent)
{
    std::vector<std::string> labels;
    for (TreeItem* child = parent->FirstChild(); child != nullptr; child = child->NextSibling())
        labels.push_back(child->Label() != nullptr ? child->Label() : "");
    return labels;
}

TEST(TreeView, ANewViewIsEmptyWithTheDefaults)
{
    TreeView view(YRect(0, 0, 100, 95), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    EXPECT_EQ(view.Root()->FirstChild(), nullptr);
    EXPECT_EQ(view.Indent(), 25.0f);
    EXPECT_EQ(view.DataHeight(), 0.0f);
    // The bar starts with a range of 0 to 100, so the zeros read below must come from the view,
    // which sets up the bar when SetScrollBars connects it.
    YScrollBar bar(YRect(0, 0, 14, 95), "bar", nullptr, 0, 100, Y_VERTICAL);
    view.SetScrollBars(nullptr, &bar);
    float min = -1, max = -1, small = 0, large = 0;
    bar.GetRange(&min, &max);
    bar.GetSteps(&small, &large);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(bar.Proportion(), 1.0f);
    // The small step is one row and the large step two rows, and both are set even while the tree
    // is empty.
    EXPECT_EQ(small, 19.0f);
    EXPECT_EQ(large, 38.0f);
}

TEST(TreeView, AddChildIndexes)
{
    TreeItem parent("parent", nullptr);
    for (const char* name : {"a", "b", "c"})
        parent.AddChild(new TreeItem(name, nullptr), TreeItem::kAppend);
    // The steps share one parent, so `after` is the whole list left by this step and those before
    // it; a step cannot be moved without changing the later lists.
    struct Step {
        const char* label;
        int32 index;
        std::vector<std::string> after;
    };
    // Index 40 comes when the parent has six children. An index past the end appends the item
    // instead of refusing it.
    const Step steps[] = {
        {"first", 0, {"first", "a", "b", "c"}},
        {"last", TreeItem::kAppend, {"first", "a", "b", "c", "last"}},
        {"second", 1, {"first", "second", "a", "b", "c", "last"}},
        {"beyond", 40, {"first", "second", "a", "b", "c", "last", "beyond"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        parent.AddChild(new TreeItem(step.label, nullptr), step.index);
        EXPECT_EQ(Labels(&parent), step.after);
    }
    EXPECT_STREQ(parent.LastChild()->Label(), "beyond");
    // Removing the last child and appending goes after the one before it.
    TreeItem* removed = parent.RemoveChild(parent.LastChild());
    // RemoveChild unlinks the item without freeing it, so the caller has to delete it.
    ASSERT_NE(removed, nullptr);
    delete removed;
    EXPECT_STREQ(parent.LastChild()->Label(), "last");
    parent.AddChild(new TreeItem("again", nullptr), TreeItem::kAppend);
    EXPECT_EQ(Labels(&parent).back(), "again");
    parent.DeleteChildren();
    // Both ends are checked because they are reached separately: a last child left behind would
    // refer to a deleted item.
    EXPECT_EQ(parent.FirstChild(), nullptr);
    EXPECT_EQ(parent.LastChild(), nullptr);
}

TEST(TreeView, TenRowsInNinetyFivePixels)
{
    TreeView view(YRect(0, 0, 100, 95), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    YScrollBar bar(YRect(0, 0, 14, 95), "bar", nullptr, 0, 100, Y_VERTICAL);
    view.SetScrollBars(nullptr, &bar);
    for (int i = 0; i < 10; i++)
        view.AddItem(new TreeItem(std::to_string(i).c_str(), nullptr));
    view.Relayout();
    // Ten rows of 19 pixels make 190. The view shows 95 of them, so the bar can scroll by 190 - 95
    // = 95 and its proportion is 95 / 190 = 0.5.
    EXPECT_EQ(view.DataHeight(), 190.0f);
    float min = -1, max = -1;
    bar.GetRange(&min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 95);
    EXPECT_FLOAT_EQ(bar.Proportion(), 0.5f);
}

TEST(TreeView, LayoutIndentsAndCollapsingTakesRowsAway)
{
    TreeView view(YRect(0, 0, 300, 300), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    auto* folder = new TreeItem("folder", nullptr);
    auto* next = new TreeItem("next", nullptr);
    view.AddItem(folder);
    view.AddItem(next);
    auto* sub = new TreeItem("sub", nullptr);
    folder->AddChild(sub);
    sub->AddChild(new TreeItem("deep", nullptr));
    folder->AddChild(new TreeItem("file", nullptr));
    view.Relayout();
    // Rows are numbered depth first: folder at 0, sub at 19, deep at 38, file at 57, next at 76,
    // five rows or 95 pixels in all. The x position is the depth times the indent of 25, so deep,
    // two levels down, stands at 50.
    EXPECT_EQ(sub->Position(), YPoint(25, 19));
    EXPECT_EQ(sub->FirstChild()->Position(), YPoint(50, 38));
    EXPECT_EQ(next->Position(), YPoint(0, 76));
    EXPECT_EQ(view.DataHeight(), 95.0f);
    folder->Collapse();
    view.Relayout();
    // Collapsing the folder takes its whole subtree out of the layout, so the next row moves up
    // from 76 to 19.
    EXPECT_EQ(next->Position(), YPoint(0, 19));
    EXPECT_TRUE(sub->IsHidden());
    // NextVisible passes over the hidden descendants and lands on the folder's sibling.
    EXPECT_EQ(folder->NextVisible(), next);
    folder->Expand();
    sub->Collapse();
    view.Relayout();
    // With only sub collapsed, just the row of "deep" is missing: folder 0, sub 19, file 38, next
    // 57.
    EXPECT_EQ(next->Position(), YPoint(0, 57));
    EXPECT_EQ(sub->NextVisible()->Label(), std::string("file"));
}

TEST(TreeView, HitZones)
{
    TreeView view(YRect(0, 0, 300, 300), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    auto* folder = new TreeItem("folder", nullptr);
    auto* file = new TreeItem("file", nullptr);
    view.AddItem(folder);
    view.AddItem(file);
    folder->AddChild(new TreeItem("inside", nullptr));
    view.Relayout();
    // Zone 1 is the latch, zone 2 the rest of the row and zone 0 a miss. Only an item with
    // children has a latch.
    struct Case {
        TreeItem* item;
        YPoint at;
        int32 zone;
    };
    // The rows start at 0 (folder), 19 (inside) and 38 (file), so y 47 is the middle of the file's
    // row and y 60 lies below all three. The points 25.4 and 25.6 pin the right edge of the latch
    // column between them.
    const Case cases[] = {
        {folder, YPoint(10, 9), 1},
        {folder, YPoint(25.4f, 9), 1},
        {folder, YPoint(25.6f, 9), 2},
        {folder, YPoint(0, 9), 2},   // the latch column starts after the left edge
        {file, YPoint(10, 47), 2},   // no children, no latch
        {folder, YPoint(10, 60), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EXPECT_EQ(c.item->HitTest(&view, c.at), c.zone);
    }
    // y 28 falls in the second row, 19 to 38, so a search that starts at the folder has to go down
    // to its child.
    EXPECT_EQ(folder->FindItemAt(YPoint(40, 28))->Label(), std::string("inside"));
}

TEST(TreeView, SelectionModeAndSelectAll)
{
    TreeView view(YRect(0, 0, 300, 300), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    auto* folder = new TreeItem("folder", nullptr);
    view.AddItem(folder);
    auto* hidden = new TreeItem("hidden", nullptr);
    folder->AddChild(hidden);
    folder->Collapse();
    // Selecting all reaches rows inside a collapsed folder too, not just the visible ones.
    view.SelectAll(true);
    EXPECT_TRUE(hidden->IsSelected());
    view.SetSelectionMode(1);
    EXPECT_TRUE(hidden->IsSelected());
    // Mode 1 left the selection alone, while changing to mode 2 clears it, again including the
    // hidden row.
    view.SetSelectionMode(2);
    EXPECT_FALSE(hidden->IsSelected());
    EXPECT_FALSE(folder->IsSelected());
}

TEST(TreeView, LatchesGolden)
{
    // The items below are given gFolderIcon and gFileIcon when they are made, so the bitmaps have
    // to be loaded first.
    LoadInterfaceBitmaps();
    // Six rows show (open, checked, plain, closed, round latch, selected), and 6 x 19 = 114 is the
    // frame's height. Another visible row would not fit into the picture.
    const YRect frame(0, 0, 200, 114);
    for (color_space space : {Y_CMAP8, Y_RGB32}) {
        YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, space);
        auto* view = new TreeView(frame, "tree", "", nullptr, Y_FOLLOW_ALL, 0);
        auto* open = new TFolderItem("open", gFolderIcon);
        auto* closed = new TFolderItem("closed", gFolderIcon);
        view->AddItem(open);
        open->AddChild(new TFileItem("checked", gFileIcon));
        open->AddChild(new TFileItem("plain", gFileIcon));
        view->AddItem(closed);
        closed->AddChild(new TFileItem("hidden", gFileIcon));
        closed->Collapse();
        auto* round = new TreeItem("round latch", nullptr);
        view->AddItem(round);
        round->AddChild(new TreeItem("selected", nullptr));
        round->FirstChild()->SetSelected(true);
        open->FirstChild()->SetSelected(true);
        // Adding the view attaches it, and that lays out the rows; this is why no Relayout call
        // comes before the drawing.
        bitmap.AddChild(view);
        gallery::DrawOffscreen(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap,
            std::string("installer_tree_latches_") + (space == Y_CMAP8 ? "8" : "32")));
    }
}

TEST(TreeView, AFilledTreeLaysOutWhenAttached)
{
    TreeView* view = new TreeView(YRect(0, 0, 200, 200), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    for (int i = 0; i < 100; i++)
        view->AddItem(new TreeItem("row", nullptr));
    EXPECT_EQ(view->DataHeight(), 0.0f);   // no layout per addition
    YBitmap bitmap(YRect(0, 0, 200, 200), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    bitmap.AddChild(view);
    // Attaching lays out all hundred rows at once: 100 x 19 = 1900.
    EXPECT_EQ(view->DataHeight(), 1900.0f);
    view->AddItem(new TreeItem("row", nullptr));
    // Once the view is attached, an addition updates the layout by itself, so one more row gives
    // 1919 without a Relayout.
    EXPECT_EQ(view->DataHeight(), 1919.0f);
}

// A folder tree on disk for the removal cases.
class RemovalTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The static counter gives each test in this process a folder of its own; the rm clears
        // what an earlier run may have left under the same name.
        fTop = root_path() + "/test-removal-" + std::to_string(fCount++);
        run_command("rm -rf '" + fTop + "' && mkdir -p '" + fTop + "/app/docs'");
        for (const char* file : {"app/program", "app/docs/a.txt", "app/docs/b.txt", "keep.txt"})
            std::ofstream(fTop + "/" + file) << file;
        fView = std::make_unique<TreeView>(YRect(0, 0, 200, 200), "tree", "", nullptr,
            Y_FOLLOW_ALL, 0);
        // A trailing slash marks an entry as a folder. The install root "/" stands for fTop here,
        // and each of the six entries becomes one row.
        YMessage record;
        for (const char* entry : {"/app/", "/app/program", "/app/docs/", "/app/docs/a.txt",
                 "/app/docs/b.txt", "/keep.txt"})
            record.AddString("installed", entry);
        record.AddString("installroot", "/");
        EXPECT_EQ(FillUninstallTree(fView.get(), record, fTop), 6);
    }

    // Follows the path one segment at a time, matching labels among the siblings of each level.
    // For "app/docs/b.txt" the segments begin at 0, 4 and 9, and the last one, having no slash
    // after it, sets `begin` to the path's length and ends the loop. An empty path gives the root;
    // a segment without a match gives nullptr, so callers must name rows that exist.
    TreeItem* Row(const std::string& path)
    {
        TreeItem* item = fView->Root();
        size_t begin = 0;
        while (item != nullptr && begin < path.size()) {
            size_t slash = path.find('/', begin);
            std::string name = path.substr(begin, slash == std::string::npos ? std::string::npos
                : slash - begin);
            TreeItem* child = item->FirstChild();
            while (child != nullptr && name != child->Label())
                child = child->NextSibling();
            item = child;
            begin = slash == std::string::npos ? path.size() : slash + 1;
        }
        return item;
    }

    // Uses lstat so that a link counts by itself, whatever it points to. The path needs its
    // leading slash, or is empty for the top folder.
    bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat((fTop + path).c_str(), &st) == 0;
    }

    // By default the removal is never cancelled. The last callback counts into fFolders.
    void Remove(std::function<bool()> cancelled = [] { return false; })
    {
        RemoveCheckedBelow(fView->Root(), cancelled, [this] { fFolders++; });
    }

    static inline int fCount = 0;
    std::string fTop;
    std::unique_ptr<TreeView> fView;
    int fFolders = 0;
};

TEST_F(RemovalTest, TheTreeHasTheRecordsEntriesAllChecked)
{
    // The root's label is the full path of the start folder, whereas the rows below carry single
    // names.
    EXPECT_EQ(std::string(fView->Root()->Label()), fTop);
    EXPECT_EQ(Labels(fView->Root()), (std::vector<std::string>{"app", "keep.txt"}));
    EXPECT_EQ(Labels(Row("app")), (std::vector<std::string>{"program", "docs"}));
    for (const char* path : {"app", "app/program", "app/docs", "app/docs/a.txt", "keep.txt"})
        EXPECT_TRUE(Row(path)->IsSelected()) << path;
}

TEST_F(RemovalTest, EverythingCheckedGoesWithTheEmptyStartFolder)
{
    Remove();
    EXPECT_FALSE(Exists(""));
    // Three matches the folders of the tree: the start folder, app and app/docs.
    EXPECT_EQ(fFolders, 3);
}

TEST_F(RemovalTest, AnUncheckedFileKeepsItsFolders)
{
    Row("app/docs/b.txt")->Select(false);
    Remove();
    // The file that stays keeps docs and app from becoming empty, so both remain although their
    // rows are checked.
    EXPECT_TRUE(Exists("/app/docs/b.txt"));
    EXPECT_FALSE(Exists("/app/docs/a.txt"));
    EXPECT_FALSE(Exists("/app/program"));
    EXPECT_FALSE(Exists("/keep.txt"));
}

TEST_F(RemovalTest, UncheckingAFolderKeepsEverythingBelowIt)
{
    Row("app")->Select(false);
    // Select passes the new state on to the rows below, so the files are unchecked before the
    // removal begins.
    EXPECT_FALSE(Row("app/docs/a.txt")->IsSelected());
    Remove();
    EXPECT_TRUE(Exists("/app/program"));
    EXPECT_TRUE(Exists("/app/docs/a.txt"));
    EXPECT_FALSE(Exists("/keep.txt"));
}

TEST_F(RemovalTest, AnUncheckedFolderEmptiedByItsRowsGoesToo)
{
    // SetSelected, unlike Select, changes this row alone. Both files in docs stay checked, and
    // once they are gone the empty folder goes as well.
    Row("app/docs")->SetSelected(false);
    Remove();
    EXPECT_FALSE(Exists("/app/docs"));
}

TEST_F(RemovalTest, LinksAreRemovedNotFollowed)
{
    std::string outside = root_path() + "/test-removal-outside";
    run_command("rm -rf '" + outside + "' && mkdir -p '" + outside + "'");
    std::ofstream(outside + "/precious") << "keep me";
    // The installed folder "docs" is now a link to a folder elsewhere.
    run_command("rm -rf '" + fTop + "/app/docs' && ln -s '" + outside + "' '" + fTop
        + "/app/docs'");
    // The tree was filled before the swap and still shows docs as a folder with two files. The
    // removal must therefore go by what is on disk now: the link disappears and its target keeps
    // its contents.
    Remove();
    EXPECT_FALSE(Exists("/app/docs"));
    EXPECT_EQ(read_file(outside + "/precious"), "keep me");
}

TEST_F(RemovalTest, CancellingStopsBeforeTheNextFolder)
{
    int asked = 0;
    // The first question is answered false (1 > 1) and the second true (2 > 1), so the removal
    // stops at its second check.
    Remove([&asked] { return ++asked > 1; });
    // The start folder was entered; nothing below it was touched.
    EXPECT_TRUE(Exists("/app/program"));
    EXPECT_TRUE(Exists("/keep.txt"));
}

TEST(Removal, TheSystemsOwnFoldersStayThoughEmpty)
{
    std::string home = system_path("/boot/home");
    run_command("mkdir -p '" + home + "/Desktop'");
    std::ofstream(home + "/installed.txt") << "x";
    TreeView view(YRect(0, 0, 200, 200), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
    YMessage record;
    // Entries are given from the volume's root and repeat the install root, so "/home" on the
    // volume /boot makes /boot/home the start folder.
    record.AddString("installroot", "/home");
    record.AddString("installed", "/home/installed.txt");
    record.AddString("installed", "/home/Desktop/");
    FillUninstallTree(&view, record, system_path("/boot"));
    EXPECT_EQ(std::string(view.Root()->Label()), home);
    RemoveCheckedBelow(view.Root(), [] { return false; }, [] {});
    struct stat st;
    EXPECT_NE(stat((home + "/installed.txt").c_str(), &st), 0);
    // Desktop is listed in the record, checked and empty, and still has to stay.
    EXPECT_EQ(stat((home + "/Desktop").c_str(), &st), 0);
    EXPECT_EQ(stat(home.c_str(), &st), 0);
}

// A record without "installroot" (Pellam's own, which its setup writes
// without any entries) lists what it has from the volume's root; the
// uninstall window stopped on it.
TEST(Removal, ARecordWithoutItsInstallRootStartsAtTheVolume)
{
    struct Case {
        std::vector<const char*> installed;
        int32 rows;
    };
    // Two entries give three rows because "/apps" has no entry of its own but still needs a row
    // above Demo.
    for (const Case& c : {Case {{}, 0}, Case {{"/apps/Demo/", "/apps/Demo/readme.txt"}, 3}}) {
        SCOPED_TRACE(c.rows);
        TreeView view(YRect(0, 0, 200, 200), "tree", "", nullptr, Y_FOLLOW_ALL, 0);
        YMessage record;
        record.AddString("package", "Pellam");
        for (const char* entry : c.installed)
            record.AddString("installed", entry);
        EXPECT_EQ(FillUninstallTree(&view, record, system_path("/boot")), c.rows);
        EXPECT_EQ(std::string(view.Root()->Label()), system_path("/boot"));
    }
}

}   // namespace
