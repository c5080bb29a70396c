// Zuviredozu: the grid rule for 1 to 32 workspaces and the cell under a
// drop, the frame file and the command line (in one process); then the
// program across processes: "Zuviredozu 2" switches and ends, the window
// on every workspace with the grid the display server draws (goldens at 32
// and 8 bits), a click on a cell switching, a file dropped on a cell opened
// by the file manager in that workspace, and the frame kept on quitting.

#include "TWSApp.h"
#include "TWSWindow.h"

#include "DisplayControl.h"
#include "Entry.h"
#include "InterfaceDefs.h"
#include "Screen.h"
#include "View.h"
#include "WorkspaceGrid.h"
#include "YMessage.h"
#include "YMessenger.h"

#include <ground/Kernel.h>
#include <ground/SystemRoot.h>

#include <testing/LabelFits.h>
#include <testing/Goldens.h>
#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;
namespace fs = std::filesystem;

namespace {

constexpr bigtime_t kWait = 60000000;
const char* const kFrameFile = "/boot/home/config/settings/Workspace_data";

std::string FrameBytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}   // namespace

TEST(WorkspaceGrid, RowsAreTheLargestDivisorUpToTheRoot)
{
    const struct {
        int32 count, columns, rows;
    } examples[] = {{1, 1, 1}, {2, 2, 1}, {4, 2, 2}, {6, 3, 2}, {7, 7, 1}, {8, 4, 2}, {9, 3, 3}, {12, 4, 3},
        {16, 4, 4}, {18, 6, 3}, {31, 31, 1}, {32, 8, 4}};
    for (const auto& e : examples) {
        int32 columns = 0, rows = 0;
        workspace_grid(e.count, &columns, &rows);
        EXPECT_EQ(columns, e.columns) << e.count;
        EXPECT_EQ(rows, e.rows) << e.count;
    }
    for (int32 n = 1; n <= 32; n++) {
        int32 columns = 0, rows = 0;
        workspace_grid(n, &columns, &rows);
        EXPECT_EQ(columns * rows, n);
        EXPECT_LE(rows, columns);
        for (int32 d = rows + 1; d * d <= n; d++)
            EXPECT_NE(n % d, 0) << n << " has the larger divisor " << d;
    }
}

TEST(WorkspaceGrid, DropPointsFallInTheirCells)
{
    const YRect bounds(0, 0, 160, 121);
    const struct {
        int32 count;
        YPoint where;
        int32 cell;
    } cases[] = {
        {6, {10, 110}, 3},     // lower left of 3 x 2
        {6, {60, 10}, 1},
        {6, {159, 119}, 5},
        {6, {160, 121}, 5},    // the last pixels stay in the last cell
        {4, {79, 59}, 0},
        {4, {80, 60}, 3},
        {7, {21, 100}, 0},     // one row of seven
        {7, {23, 0}, 1},
        {7, {160, 0}, 6},
        {32, {159, 120}, 31},
        {1, {100, 100}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspace_cell(c.count, bounds, c.where), c.cell) << c.count << " " << c.where.x << "," << c.where.y;
}

TEST(ZuviredozuFrame, TheKeptFrameOrTheCorner)
{
    YRect screen(0, 0, 639, 479);
    YRect corner(639 - 168, 479 - 129, 631, 471);
    std::string path = root_path() + "/frame";
    const struct {
        const char* name;
        std::string bytes;
        bool present;
        YRect expected;
    } cases[] = {
        {"missing", "", false, corner},
        {"whole", FrameBytes({100, 50, 260, 171}), true, YRect(100, 50, 260, 171)},
        {"eight bytes", FrameBytes({100, 50}), true, corner},
        {"twelve bytes", FrameBytes({100, 50, 260}), true, corner},
        {"seven bytes", FrameBytes({100, 50}).substr(0, 7), true, corner},
        {"off the screen", FrameBytes({700, 50, 860, 171}), true, corner},
        {"above the screen", FrameBytes({-2, -2, -1, -1}), true, corner},
        // Sizes the window's limits refuse: no kept frame of its own.
        {"far too large", FrameBytes({100, 50, 50000, 50000}), true, corner},
        {"not a number", FrameBytes({100, 50, NAN, INFINITY}), true, corner},
        {"too small", FrameBytes({100, 50, 120, 60}), true, corner},
        {"right of left", FrameBytes({100, 50, 20, 171}), true, corner},
        {"largest", FrameBytes({100, 50, 10100, 10050}), true, YRect(100, 50, 10100, 10050)},
    };
    for (const auto& c : cases) {
        std::remove(path.c_str());
        if (c.present)
            WriteFile(path, c.bytes);
        EXPECT_EQ(placed_frame(path.c_str(), screen), c.expected) << c.name;
    }
    ASSERT_TRUE(write_frame_file(path.c_str(), YRect(1, 2, 3, 4)));
    YRect back;
    ASSERT_TRUE(read_frame_file(path.c_str(), &back));
    EXPECT_EQ(back, YRect(1, 2, 3, 4));
    EXPECT_EQ(fs::file_size(path), 16u);
    EXPECT_FALSE(write_frame_file((root_path() + "/no/such/folder/frame").c_str(), back));
}

TEST(ZuviredozuArguments, NumbersInEveryBase)
{
    const struct {
        const char* text;
        int32 value;
    } cases[] = {{"2", 2}, {"010", 8}, {"0x1f", 31}, {"abc", 0}, {"", 0}, {"-1", -1}, {"9", 9}, {"3rd", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(TWSApp::ParseWorkspace(c.text), c.value) << c.text;
}

namespace {

// A window of the test's own that drags the ref of a folder when pressed.
class RefSource : public YView {
public:
    RefSource(YRect frame, const entry_ref& ref) : YView(frame, "source", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW), fRef(ref)
    {
        SetViewColor(make_color(200, 220, 240));
    }
    void MouseDown(YPoint where) override
    {
        YMessage drag(Y_SIMPLE_DATA);
        drag.AddRef("refs", &fRef);
        DragMessage(&drag, YRect(where.x - 5, where.y - 5, where.x + 5, where.y + 5));
        fDragging = true;
    }
    std::atomic<bool> fDragging{false};

private:
    entry_ref fRef;
};

class ZuviredozuTest : public ProgramTest<> {
protected:
    void SetUp() override { std::remove(system_path(kFrameFile).c_str()); }
    void StartDisplay(int32 workspaces, const std::string& screen = "640x480")
    {
        add_machine_devices("display screen workspaces=" + std::to_string(workspaces) + "\n");
        ASSERT_EQ(fServices.StartDisplay(screen), Y_OK);
    }
    void StartZuviredozu()
    {
        fApp = Start(bin_path("Zuviredozu"));
        ASSERT_EQ(fControl.WaitForWindow("Zuviredozu", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    int32 Workspace()
    {
        int32 index = -1, count = 0;
        fControl.CurrentWorkspace(&index, &count);
        return index;
    }
    // The grid as it shows once it stopped changing.
    std::unique_ptr<YBitmap> Grid()
    {
        Screenshot shot = settled_screenshot(fControl, fWindow.id, kWait);
        auto whole = screenshot_bitmap(shot);
        YRect content = fWindow.frame.OffsetByCopy(-shot.frame.left, -shot.frame.top);
        auto grid = std::make_unique<YBitmap>(content.OffsetToCopy(0, 0), Y_RGB32);
        grid->ImportBits(whole.get(), content.LeftTop(), YPoint(0, 0), content.IntegerWidth() + 1,
            content.IntegerHeight() + 1);
        return grid;
    }

    team_id fApp = -1;
    WindowInfo fWindow;
};

}   // namespace

TEST_F(ZuviredozuTest, AnArgumentSwitchesAndEndsWithoutAWindow)
{
    StartDisplay(4);
    const struct {
        const char* argument;
        int32 workspace;
    } cases[] = {{"2", 2}, {"9", 2}, {"-1", 2}, {"0x1", 1}, {"none", 0}};
    for (const auto& c : cases) {
        team_id team = Start(bin_path("Zuviredozu"), {c.argument});
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(team, kWait, &exitValue), Y_OK) << c.argument;
        EXPECT_EQ(exitValue, 0);
        EXPECT_EQ(Workspace(), c.workspace) << c.argument;
        std::vector<WindowInfo> windows;
        ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
        for (const WindowInfo& w : windows)
            EXPECT_NE(w.title, "Zuviredozu");
    }
    EXPECT_FALSE(fs::exists(system_path(kFrameFile)));
}

TEST_F(ZuviredozuTest, TheGridShowsAndAClickSwitches)
{
    StartDisplay(6);
    StartZuviredozu();
    // A first start: 160 x 121 points in the bottom-right corner.
    EXPECT_EQ(fWindow.frame, YRect(639 - 168, 479 - 129, 631, 471));
    EXPECT_EQ(fWindow.workspaces, 0xffffffffu);
    EXPECT_EQ(fWindow.flags & 0x8090u, 0x8090u);
    // A window of the first workspace shows in its cell.
    auto* other = new YWindow(YRect(100, 80, 339, 259), "Other", Y_TITLED_WINDOW, 0);
    other->Show();
    ASSERT_EQ(fControl.WaitForWindow("Other", kWait, nullptr), Y_OK);
    EXPECT_TRUE(CompareWithGolden(*Grid(), "zuviredozu_grid_32"));
    if (other->Lock())
        other->Quit();

    // The lower-right cell of 3 x 2.
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + YPoint(150, 100)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Workspace() == 5; }, kWait));
    // Still there on the new workspace.
    WindowInfo again;
    ASSERT_EQ(fControl.WaitForWindow("Zuviredozu", kWait, &again), Y_OK);
    EXPECT_FALSE(again.hidden);
    ASSERT_EQ(fControl.Click(fWindow.frame.LeftTop() + YPoint(10, 10)), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Workspace() == 0; }, kWait));
}

// A workspace in another mode shows its windows at the scale of that mode:
// a window in the lower right of a 1280 x 960 workspace sits in the lower
// right of its cell while a 640 x 480 workspace is shown.
TEST_F(ZuviredozuTest, EachCellShowsItsWorkspaceInItsOwnMode)
{
    StartDisplay(4);
    StartZuviredozu();
    ASSERT_EQ(fControl.ActivateWorkspace(1), Y_OK);
    const display_mode large = {1280, 960, Y_RGB32, 60};
    ASSERT_EQ(YScreen().SetMode(&large), Y_OK);
    auto* other = new YWindow(YRect(700, 500, 1200, 900), "Other", Y_TITLED_WINDOW, 0);
    other->Show();
    ASSERT_EQ(fControl.WaitForWindow("Other", kWait, nullptr), Y_OK);
    ASSERT_EQ(fControl.ActivateWorkspace(0), Y_OK);
    ASSERT_EQ(fControl.WaitForWindow("Zuviredozu", kWait, &fWindow), Y_OK);
    ASSERT_EQ(fWindow.frame, YRect(639 - 168, 479 - 129, 631, 471));
    // Cells of 80 x 60: the window's box in the upper-right cell covers
    // about (124, 32) to (155, 57) of the grid, a sixteenth of its frame.
    auto grid = Grid();
    const uint8* pixel = static_cast<const uint8*>(grid->Bits()) + 44 * grid->BytesPerRow() + 140 * 4;
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 255);
    if (other->Lock())
        other->Quit();
}

TEST_F(ZuviredozuTest, EightBitGrid)
{
    StartDisplay(4, "640x480x8");
    StartZuviredozu();
    auto grid = Grid();
    EXPECT_TRUE(picture_matches_golden(*grid, "zuviredozu_grid_8", true));
}

TEST_F(ZuviredozuTest, AFileDroppedOnACellOpensInThatWorkspace)
{
    StartDisplay(6);
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    Start(bin_path("Navora"));
    ASSERT_TRUE(wait_until([] { return YMessenger(kFileManagerSignature).IsValid(); }, kWait));
    StartZuviredozu();
    std::string docs = system_path("/boot/home/docs");
    fs::create_directories(docs);
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(docs.c_str(), &ref), Y_OK);

    auto* source = new YWindow(YRect(40, 40, 139, 99), "Source", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
    auto* view = new RefSource(source->Bounds(), ref);
    source->AddChild(view);
    source->Show();
    WindowInfo sourceInfo;
    ASSERT_EQ(fControl.WaitForWindow("Source", kWait, &sourceInfo), Y_OK);
    ASSERT_EQ(fControl.Click(sourceInfo.frame.LeftTop() + YPoint(50, 30)), Y_OK);   // to the front
    YPoint from = sourceInfo.frame.LeftTop() + YPoint(50, 30);
    ASSERT_EQ(fControl.SetButtons(from, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_TRUE(wait_until([&] { return view->fDragging.load(); }, kWait));
    // The click that brought the window to the front set the flag with a
    // drag of its own, so the flag alone can come before this press has
    // reached the window: the drag is under way once the server has one,
    // and only then may the pointer move and let go.
    ASSERT_TRUE(wait_until([&] { return fControl.Dragging(); }, kWait));
    // The lower-left cell of 3 x 2.
    YPoint drop = fWindow.frame.LeftTop() + YPoint(20, 100);
    for (float step = 0; step <= 1; step += 1)
        ASSERT_EQ(fControl.SetButtons(drop + YPoint(step, 0), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(drop, 0), Y_OK);

    // The file manager opens the folder on workspace 3.
    WindowInfo folder;
    EXPECT_TRUE(wait_until(
        [&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "/boot/home/docs") {
                    folder = w;
                    return true;
                }
            return false;
        },
        kWait));
    EXPECT_EQ(folder.workspaces, 1u << 3);
    if (source->Lock())
        source->Quit();
}

TEST_F(ZuviredozuTest, QuittingKeepsTheFrameForTheNextStart)
{
    StartDisplay(4);
    WriteFile(system_path(kFrameFile), FrameBytes({100, 120, 260, 241}));
    StartZuviredozu();
    EXPECT_EQ(fWindow.frame, YRect(100, 120, 260, 241));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fApp, kWait), Y_OK);
    std::string bytes = read_file(system_path(kFrameFile));
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes, FrameBytes({100, 120, 260, 241}));
}

TEST_F(ZuviredozuTest, ZoomDocksInTheCornerAndASmallerScreenBringsItBack)
{
    StartDisplay(4, "800x600");
    auto* window = new TWSWindow(YRect(600, 440, 760, 561));
    window->Show();
    ASSERT_EQ(fControl.WaitForWindow("Zuviredozu", kWait, &fWindow), Y_OK);
    ASSERT_TRUE(window->Lock());
    // Elsewhere: docked 8 points from both edges; a second zoom goes back.
    window->MoveTo(100, 100);
    window->Zoom(YPoint(0, 0), 160, 121);
    EXPECT_EQ(window->Frame(), YRect(631, 470, 791, 591));
    window->Zoom(YPoint(0, 0), 160, 121);
    EXPECT_EQ(window->Frame(), YRect(100, 100, 260, 221));
    // Docked already, a zoom of no size changes nothing.
    window->Zoom(YPoint(0, 0), 160, 121);
    window->Zoom(YPoint(0, 0), 0, 0);
    EXPECT_EQ(window->Frame(), YRect(631, 470, 791, 591));
    window->MoveTo(630, 470);
    window->Unlock();

    // 640 x 480 leaves the corner (moved 20 and 20) off the screen: docked.
    int status = -1;
    std::string out = run_command(bin_path("displayctl") + " screen 640x480", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_TRUE(wait_until(
        [&] {
            if (!window->Lock())
                return false;
            YRect frame = window->Frame();
            window->Unlock();
            return frame == YRect(471, 350, 631, 471);
        },
        kWait));
    if (window->Lock())
        window->Quit();
}

// Under Xvfb: a real click with xdotool on the grid's lower-right cell
// switches to that workspace.
TEST(ZuviredozuLive, AClickWithXdotoolSwitchesUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    std::remove(system_path(kFrameFile).c_str());
    add_machine_devices("display screen workspaces=6\n");
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "640x480x24", "640x480", &display));
    DisplayControl control;
    team_id app = -1;
    WindowInfo window;
    ASSERT_TRUE(start_with_window(control, bin_path("Zuviredozu"), {}, "Zuviredozu", kWait, &app, &window));
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());
    YPoint cell = window.frame.LeftTop() + YPoint(150, 100);
    ASSERT_EQ(x_click(display, id, cell), 0);
    int32 index = -1, count = 0;
    EXPECT_TRUE(wait_until([&] { return control.CurrentWorkspace(&index, &count) == Y_OK && index == 5; }, kWait))
        << index;
    EXPECT_EQ(count, 6);

    // What the X server shows, for a person to look at: the grid is still
    // there on the new workspace.
    // ZUVIREDOZU_LIVE_PICTURE names where a person wants the picture kept.
    ASSERT_EQ(control.WaitForWindow("Zuviredozu", kWait, &window), Y_OK);
    Screenshot photo;
    EXPECT_TRUE(keep_live_picture(display, "ZUVIREDOZU_LIVE_PICTURE", &photo));
    stop_team(app);
}
