// The installer's views in this process: their texts and models as tables,
// and their looks, pixel for pixel, drawn into 8-bit and 32-bit bitmaps and
// compared with the goldens (the install view, the groups list, the status
// view idle and running, the replace dialog's view).

#include "Bitmap.h"
#include "Gallery.h"
#include "MenuField.h"
#include "testing/PngGolden.h"
#include "StatusBar.h"
#include "YMessage.h"
#include "installer/Catalog.h"
#include "installer/Groups.h"
#include "installer/IGroupsListView.h"
#include "installer/InstallView.h"
#include "installer/InterfaceBitmaps.h"
#include "installer/PackageFile.h"
#include "installer/ReplaceDialog.h"
#include "installer/StatusWindow.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using namespace installer;
using namespace verdan_test;

namespace {

// Checks how the installer's views turn data into text, selection messages and pixels. The model
// tests build a group set or a small bitmap in memory and compare results with literal values. The
// golden tests pass a factory, and sometimes a state callback, to one helper that repeats the
// drawing at both depths. The install view test goes furthest: it writes a manifest, runs the
// package tool on it, reads the catalog back and hands that to the view.
struct Depth {
    color_space space;
    const char* suffix;
};
// The suffix ends the golden's name, so "groups_list" is compared as "installer_groups_list_8" and
// "installer_groups_list_32". Changing a suffix means renaming the stored pictures.
const Depth kDepths[] = {{Y_CMAP8, "8"}, {Y_RGB32, "32"}};

// The factory runs once per depth, so a view never carries state from the 8-bit pass into the
// 32-bit one. The ASSERT macros return from this function alone: the calling test goes on after
// such a failure.
void ExpectGolden(const std::string& name, YRect frame, const std::function<YView*()>& make,
    const std::function<void(YView*)>& state = nullptr)
{
    // The pictures of this program's resources, as a program loads them.
    LoadInterfaceBitmaps();
    for (const Depth& depth : kDepths) {
        SCOPED_TRACE(name + " " + depth.suffix);
        // The bitmap's bounds are moved to the origin while the view keeps the frame its factory
        // chose, so callers pass frames that start at 0, 0.
        YBitmap bitmap(frame.OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, depth.space);
        ASSERT_TRUE(bitmap.IsValid());
        YView* view = make();
        bitmap.AddChild(view);
        ASSERT_TRUE(bitmap.Lock());
        // The state is applied after the view is attached and while the bitmap is locked, and the
        // lock is given back before the drawing starts.
        if (state)
            state(view);
        bitmap.Unlock();
        gallery::DrawOffscreen(&bitmap);
        // An EXPECT, not an ASSERT, so a mismatch at 8 bits still lets the 32-bit picture be
        // compared.
        EXPECT_TRUE(CompareWithGolden(bitmap, "installer_" + name + "_" + depth.suffix));
    }
}

// Three groups with a separator between the second and the third.
GroupSet MakeGroups()
{
    // Row and group numbers part after the separator: row 2 has group id -1 and row 3 stands for
    // group 2. Tests that select by row and expect group bits depend on this shift.
    GroupSet set;
    set.groups = {{"Program", "The program itself.", "Help on the program."},
        {"Documents", "Its manuals.", ""}, {"Samples", "Example files.", ""}};
    auto row = [&set](int32 id) {
        IndexItem item;
        item.groupId = id;
        set.rows.push_back(item);
    };
    row(0);
    row(1);
    row(-1);
    row(2);
    return set;
}

// Sizes below 1024 are given in bytes, below 1048576 in K, and from there on in MB with one
// decimal. K is cut, not rounded up: 1048575 bytes is just under 1024 K and reads 1023 K. The
// comparison is exact, so the runs of spaces count as well.
TEST(InstallViewTexts, SizesAreRoundedAndWhole)
{
    struct Case {
        int32 files;
        int64 bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "0 files   0 bytes selected"},
        {1, 1023, "1 files   1023 bytes selected"},
        {1, 1024, "1 files    1 K selected"},
        {3, 1048575, "3 files    1023 K selected"},
        {4, 1048576, "4 files    1.0 MB selected"},
        {5, 5 * 1048576 + 1048576 / 2, "5 files    5.5 MB selected"},
        // Past 2 GiB the text stays right (no 32-bit wrap).
        {9, 3LL * 1024 * 1048576, "9 files    3072.0 MB selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InstallView::SizeText(c.files, c.bytes), c.text);
    }
}

// Free space has no form in bytes: zero reads "0 K", unlike the selected size, which reads "0
// bytes".
TEST(InstallViewTexts, FreeSpace)
{
    EXPECT_EQ(InstallView::FreeText(1048576, "Verdan"), "1.0 MB free on \"Verdan\"");
    EXPECT_EQ(InstallView::FreeText(1048575, "Verdan"), "1023 K free on \"Verdan\"");
    EXPECT_EQ(InstallView::FreeText(5LL * 1024 * 1048576, "Big"), "5120.0 MB free on \"Big\"");
    EXPECT_EQ(InstallView::FreeText(0, "Full"), "0 K free on \"Full\"");
}

// The "groups" field has one bit per selected group, taken from the group id and not the row
// number. Rows 1 to 3 give 0x2 for group 1 and 0x4 for group 2, together 0x6, and the separator
// between them adds nothing.
TEST(GroupsList, SelectionMessages)
{
    GroupSet set = MakeGroups();
    struct Case {
        const char* what;
        std::vector<int> selected;
        int32 first, last;
        int32 groups;
        const char* name;        // null: absent
        bool hasHelp;
        bool helpNull;
    };
    // The name is empty for no group or several, and missing when the separator alone is selected.
    // The help pointer is present just for a single group, and is null if that group has no help
    // text. In the block with a hole, rows 1 and 2 lie inside the range but are unselected, so the
    // mask is 0x1 plus 0x4.
    const Case cases[] = {
        {"nothing", {}, -1, -1, 0, "", false, false},
        {"one with help", {0}, 0, 0, 0x1, "Program", true, false},
        {"one without help", {1}, 1, 1, 0x2, "Documents", true, true},
        {"the separator alone", {2}, 2, 2, 0, nullptr, false, false},
        {"a range across the separator", {1, 2, 3}, 1, 3, 0x6, "", false, false},
        {"a block with a hole", {0, 3}, 0, 3, 0x5, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one set, so the flags left by the case before must be cleared first.
        for (IndexItem& row : set.rows)
            row.selected = false;
        for (int index : c.selected)
            set.rows[(size_t)index].selected = true;
        YMessage message;
        IGroupsListView::MakeSelectionMessage(set, c.first, c.last, &message);
        EXPECT_EQ(message.what, (uint32)kMsgGroupSelection);
        // Starts at -1 so that a field that was never filled in can't pass for an empty mask of 0.
        int32 groups = -1;
        EXPECT_EQ(message.FindInt32("groups", &groups), Y_OK);
        EXPECT_EQ(groups, c.groups);
        const char* name = nullptr;
        if (c.name == nullptr) {
            EXPECT_NE(message.FindString("name", &name), Y_OK);
        } else {
            ASSERT_EQ(message.FindString("name", &name), Y_OK);
            EXPECT_STREQ(name, c.name);
        }
        void* help = nullptr;
        EXPECT_EQ(message.FindPointer("helptext", &help) == Y_OK, c.hasHelp);
        if (c.hasHelp) {
            EXPECT_EQ(help == nullptr, c.helpNull);
        }
    }
}

// The mask has 32 bits and the bit number wraps: group 33 lands on 33 - 32 = 1, which gives 0x2,
// the same bit as group 1. A receiver can't tell the two apart from the mask.
TEST(GroupsList, AGroupPastTheThirtySecondSharesABit)
{
    GroupSet set;
    set.groups.resize(34, GroupItem{"g", "", ""});
    IndexItem row;
    row.groupId = 33;
    row.selected = true;
    set.rows.push_back(row);
    YMessage message;
    IGroupsListView::MakeSelectionMessage(set, 0, 0, &message);
    int32 groups = 0;
    message.FindInt32("groups", &groups);
    EXPECT_EQ(groups, 0x2);
}

// White would drop to 180 in each channel if it were darkened like other colors, and the
// transparent index is a marker, not a color. Both must come through with their index unchanged.
TEST(InterfaceBitmaps, DarkenKeepsWhiteAndTransparent)
{
    YBitmap source(YRect(0, 0, 3, 0), Y_CMAP8);
    YBitmap target(YRect(0, 0, 3, 0), Y_CMAP8);
    uint8* in = source.RowAt(0);
    in[0] = Y_TRANSPARENT_MAGIC_CMAP8;
    in[1] = index_for_color(255, 255, 255);
    in[2] = index_for_color(50, 100, 200);
    in[3] = index_for_color(0, 0, 0);
    DarkenBitmap(&source, &target, 75);
    const uint8* out = target.RowAt(0);
    EXPECT_EQ(out[0], Y_TRANSPARENT_MAGIC_CMAP8);
    EXPECT_EQ(out[1], in[1]);
    // The expected value starts from the palette's color for the index, since the palette may hold
    // only a near match for 50, 100, 200. Each channel stops at 0: 50 less 75 gives 0, not a
    // wrapped byte.
    rgb_color c = color_for_index(in[2]);
    auto down = [](uint8 v) { return (uint8)(v > 75 ? v - 75 : 0); };
    EXPECT_EQ(out[2], index_for_color(down(c.red), down(c.green), down(c.blue)));
    EXPECT_EQ(out[3], in[3]);
}

TEST(InstallGoldens, GroupsList)
{
    GroupSet set = MakeGroups();
    // The list is given a pointer to the set, so the set is declared outside the factory and
    // outlives both passes.
    ExpectGolden("groups_list", YRect(0, 0, 180, 80),
        [&] { return new IGroupsListView(YRect(0, 0, 180, 80), &set, nullptr); },
        [](YView* view) {
            auto* list = static_cast<IGroupsListView*>(view);
            list->DeselectAll();
            list->Select(1);
        });
}

TEST(InstallGoldens, StatusView)
{
    const YRect frame(0, 0, 260, 90);
    ExpectGolden("status_idle", frame, [&] { return new StatusView(frame, "statview"); },
        [](YView* view) {
            auto* bar = static_cast<YStatusBar*>(view->FindView("statusbar"));
            bar->Reset("Idle", "");
        });
    ExpectGolden("status_running", frame, [&] { return new StatusView(frame, "statview"); },
        [](YView* view) {
            auto* bar = static_cast<YStatusBar*>(view->FindView("statusbar"));
            // The running picture shows a bar at 1500 of 3000, half full. The first update moves
            // it by nothing and just brings in the file name and the count.
            bar->Reset("Installing: ", " of 3");
            bar->SetMaxValue(3000);
            bar->Update(0, "readme.txt", "2");
            bar->Update(1500);
        });
}

TEST(InstallGoldens, ReplaceView)
{
    const YRect frame(0, 0, 300, 230);
    ExpectGolden("replace", frame, [&] {
        return new ReplaceView(frame, 1,
            "An item with the name \"readme.txt\" already exists in\n\"/apps/Hello/\"");
    });
}

TEST(InstallGoldens, InstallView)
{
    std::string folder = root_path() + "/test-golden-package";
    run_command("mkdir -p '" + folder + "/tree/Hello'");
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    // The package tool, started below, therefore finds complete files.
    std::ofstream(folder + "/tree/Hello/readme.txt") << "hello\n";
    // A group line holds name, description and help, parted by bars. The second group ends with a
    // bar and nothing after it, so the view is drawn with one group that has help and one without.
    std::ofstream(folder + "/manifest") << "folder: tree\nname: Hello\nversion: 1.0\n"
        "message: Hello installs a greeting and some data.\n"
        "group: Base|The program and its data.|Help for the base group.\n"
        "group: Extras|More files.|\n";
    int status = -1;
    std::string output = run_command(bin_path("pkgmaker") + " --manifest '" + folder
        + "/manifest' '" + folder + "/hello.pkg'", &status);
    ASSERT_EQ(status, 0) << output;
    PackageFile package((folder + "/hello.pkg").c_str());
    ASSERT_TRUE(package.IsValid());
    PackageCatalog catalog;
    // The package is closed right after this, so the views below work from the catalog alone. They
    // get pointers into it, and it must outlive them.
    ASSERT_EQ(package.ReadCatalog(&catalog), Y_OK);
    package.Close();
    const YRect frame(0, 0, 480, 310);
    ExpectGolden("install_view", frame, [&] {
        auto* view = new InstallView(frame, "installview", Y_FOLLOW_ALL, Y_WILL_DRAW,
            &catalog.groups, catalog.installMessage.c_str(), &catalog);
        view->SetViewColor(230, 230, 230);
        return view;
    });
    // The menu fields' labels are whole: each ends before its menu starts.
    YBitmap bitmap(frame, Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    // A second view is built because the helper keeps its views to itself. Its color is left
    // alone, as only widths are measured here.
    auto* view = new InstallView(frame, "installview", Y_FOLLOW_ALL, Y_WILL_DRAW, &catalog.groups,
        catalog.installMessage.c_str(), &catalog);
    bitmap.AddChild(view);
    ASSERT_TRUE(bitmap.Lock());
    for (const char* name : {"Volume", "Folder"}) {
        // The cast gives null both for a missing view and for one of another type, so the next
        // check catches either before the field is used.
        auto* field = dynamic_cast<YMenuField*>(view->FindView(name));
        ASSERT_NE(field, nullptr) << name;
        EXPECT_LT(field->StringWidth(field->Label()), field->Divider() - 2) << name;
    }
    bitmap.Unlock();
}

}   // namespace
