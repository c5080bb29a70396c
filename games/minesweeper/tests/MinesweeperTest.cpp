// Minesweeper as a person plays it, across processes: the program runs in
// the headless display server and the test drives it with the display
// controls only (clicks, keys, the close button), reading what it shows from
// screenshots: each cell is matched against the game's own pictures, and
// whole views against the same views drawn here into a bitmap.

#include "MinesCommands.h"
#include "MinesPictures.h"
#include "MinesSettings.h"
#include "TBestView.h"
#include "TBestWindow.h"
#include "TMinesFieldView.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include "InterfaceDefs.h"

#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <random>

using namespace verdan_test;
using namespace yeb::display;

namespace {

// Raw key codes of the letters the game's shortcuts use.
enum : uint32 { kKeyA = 0x3c, kKeyB = 0x50, kKeyE = 0x29, kKeyT = 0x2b };

// The rows of the Best Times window above its buttons.
const int kBestTableRows = 110;

const char* const kSettings = "/boot/home/config/settings/Minesweeper_settings";

// The 14 bytes of a settings file: the corner and the level.
std::string SettingsBytes(float left, float top, int16 columns, int16 rows, int16 mines)
{
    std::string bytes(14, '\0');
    memcpy(&bytes[0], &left, 4);
    memcpy(&bytes[4], &top, 4);
    memcpy(&bytes[8], &columns, 2);
    memcpy(&bytes[10], &rows, 2);
    memcpy(&bytes[12], &mines, 2);
    return bytes;
}

void WriteSettings(const std::string& bytes)
{
    run_command("mkdir -p '" + system_path("/boot/home/config/settings") + "'");
    std::ofstream(system_path(kSettings), std::ios::binary | std::ios::trunc) << bytes;
}

std::string Attr(const char* name)
{
    return run_command(bin_path("attrtool") + " read '" + system_path(kSettings) + "' " + name);
}

// Pixels as B, G, R, A rows, like a screenshot.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8> bgra;

    bool operator==(const Pixels& other) const = default;
};

// A part of a screenshot, `where` in screen coordinates.
Pixels Cut(const Screenshot& shot, YRect where)
{
    Pixels p;
    p.width = int(where.Width()) + 1;
    p.height = int(where.Height()) + 1;
    p.bgra.assign(size_t(p.width * p.height * 4), 0);
    int ox = int(where.left - shot.frame.left), oy = int(where.top - shot.frame.top);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            int sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
                continue;
            memcpy(&p.bgra[size_t((y * p.width + x) * 4)], &shot.pixels[size_t((sy * shot.width + sx) * 4)], 4);
        }
    return p;
}

// The top `rows` rows.
Pixels Top(Pixels p, int rows)
{
    p.height = std::min(p.height, rows);
    p.bgra.resize(size_t(p.width * p.height * 4));
    return p;
}

// A 32-bit bitmap's pixels, alpha set as a screenshot has it.
Pixels FromBitmap(const YBitmap& bitmap)
{
    Pixels p;
    p.width = int(bitmap.Bounds().Width()) + 1;
    p.height = int(bitmap.Bounds().Height()) + 1;
    p.bgra.resize(size_t(p.width * p.height * 4));
    for (int y = 0; y < p.height; y++) {
        const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
        for (int x = 0; x < p.width; x++) {
            memcpy(&p.bgra[size_t((y * p.width + x) * 4)], row + x * 4, 3);
            p.bgra[size_t((y * p.width + x) * 4 + 3)] = 255;
        }
    }
    return p;
}

// A view tree drawn into a 32-bit bitmap, as a window draws it.
Pixels Offscreen(YView* view, const std::function<void(YView*)>& state = nullptr)
{
    YBitmap bitmap(view->Frame().OffsetToCopy(0, 0), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    bitmap.AddChild(view);
    bitmap.Lock();
    view->AttachedToWindow();
    if (state)
        state(view);
    bitmap.Unlock();
    gallery::DrawOffscreen(&bitmap);
    return FromBitmap(bitmap);
}

// The cell pictures in the screen's colours.
std::vector<Pixels> CellPictures()
{
    std::vector<Pixels> pictures;
    const color_map* map = system_colors();
    for (int i = 0; i < mines::kCellPictures; i++) {
        std::vector<uint8> indexes = mines::PicturePixels(mines::PictureSet::Cell, i);
        Pixels p;
        p.width = p.height = 16;
        for (uint8 index : indexes) {
            rgb_color c = map->color_list[index];
            p.bgra.insert(p.bgra.end(), {c.blue, c.green, c.red, 255});
        }
        pictures.push_back(p);
    }
    return pictures;
}

class MinesweeperTest : public testing::Test {
protected:
    // Every test starts without a settings file (they share one root).
    void SetUp() override { std::remove(system_path(kSettings).c_str()); }
    void Start(const std::string& screen = "640x480")
    {
        ASSERT_EQ(fServices.StartDisplay(screen), Y_OK);
        fTeam = start_team(bin_path("Minesweeper"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Minesweeper", 20000000, &fGame), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fGame));
        ASSERT_EQ(fControl.Sync(fGame), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    // The game window again (its frame and state), once it is at `frame`
    // when one is given.
    bool Game(std::optional<YRect> frame = std::nullopt)
    {
        return wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                if (fControl.ListWindows(&windows) != Y_OK)
                    return false;
                for (const WindowInfo& w : windows)
                    if (w.title == "Minesweeper" && !w.hidden && (!frame || w.frame == *frame)) {
                        fGame = w;
                        return fControl.Sync(fGame) == Y_OK;
                    }
                return false;
            },
            20000000);
    }
    bool HasWindow(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && !w.hidden)
                return true;
        return false;
    }

    // The game window's content as it shows now.
    Pixels Content()
    {
        fControl.Sync(fGame);
        Screenshot shot;
        EXPECT_EQ(fControl.TakeScreenshot(fGame.id, &shot), Y_OK);
        return Cut(shot, fGame.frame);
    }
    YPoint CellPoint(int column, int row) const
    {
        return YPoint(fGame.frame.left + 11 + 16 * column + 8, fGame.frame.top + 53 + 16 * row + 8);
    }
    // The images the cells show, read from a screenshot (-1 for none).
    std::vector<int> Cells(int columns, int rows)
    {
        Pixels content = Content();
        static const std::vector<Pixels> pictures = CellPictures();
        std::vector<int> cells;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) {
                Pixels cell;
                cell.width = cell.height = 16;
                for (int y = 0; y < 16; y++) {
                    const uint8* from = &content.bgra[size_t(((53 + 16 * r + y) * content.width + 11 + 16 * c) * 4)];
                    cell.bgra.insert(cell.bgra.end(), from, from + 64);
                }
                int image = -1;
                for (size_t i = 0; i < pictures.size() && image < 0; i++)
                    if (pictures[i] == cell)
                        image = int(i);
                cells.push_back(image);
            }
        return cells;
    }
    void Click(YPoint where, uint32 buttons = 1)
    {
        ASSERT_EQ(fControl.Click(where, buttons), Y_OK);
        ASSERT_EQ(fControl.Sync(fGame), Y_OK);
    }
    void Command(uint32 key)
    {
        ASSERT_EQ(fControl.PressKey(key, Y_COMMAND_KEY), Y_OK);
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fGame;
    team_id fTeam = -1;
};

// ---- placement

struct Placement {
    const char* name;
    const char* screen;
    std::string settings;   // "" for no file
    YRect frame;
};

class MinesPlacementTest : public MinesweeperTest, public testing::WithParamInterface<Placement> {};

TEST_P(MinesPlacementTest, FramesFitTheScreen)
{
    const Placement& p = GetParam();
    if (!p.settings.empty())
        WriteSettings(p.settings);
    Start(p.screen);
    EXPECT_EQ(fGame.frame, p.frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinesPlacementTest,
    testing::Values(
        // Beginner's 149 x 191 between edges at the first corner.
        Placement {"NoFile", "640x480", "", YRect(82, 25, 231, 216)},
        Placement {"StoredCorner", "640x480", SettingsBytes(300, 100, 8, 8, 10), YRect(300, 100, 449, 291)},
        Placement {"CornerOffTheScreen", "640x480", SettingsBytes(-40, 700, 8, 8, 10), YRect(82, 25, 231, 216)},
        // Moved in to 10 from the right and bottom edges.
        Placement {"PastTheEdges", "640x480", SettingsBytes(600, 400, 8, 8, 10), YRect(480, 278, 629, 469)},
        // Expert's 501 x 319, pinned at x = 10 when wider than the room left.
        Placement {"Expert", "640x480", SettingsBytes(82, 25, 30, 16, 99), YRect(82, 25, 583, 344)},
        Placement {"ExpertPinned", "480x360", SettingsBytes(82, 25, 30, 16, 99), YRect(10, 25, 511, 344)},
        // A file too short for a corner, and a level without cells.
        Placement {"ShortFile", "640x480", std::string("\x01\x02\x03", 3), YRect(82, 25, 231, 216)},
        Placement {"NoCells", "640x480", SettingsBytes(82, 25, 0, 8, 10), YRect(82, 25, 231, 216)},
        // Levels no menu offers: played when they fit on the screen, else Beginner.
        Placement {"OtherLevelThatFits", "640x480", SettingsBytes(82, 25, 12, 10, 20), YRect(82, 25, 295, 248)},
        Placement {"OtherLevelWiderThanTheScreen", "640x480", SettingsBytes(82, 25, 40, 8, 10),
            YRect(82, 25, 231, 216)},
        Placement {"OtherLevelFarLargerThanTheScreen", "640x480", SettingsBytes(82, 25, 2000, 2000, 50),
            YRect(82, 25, 231, 216)}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST_F(MinesweeperTest, LevelShortcutsKeepTheCornerAndClosingStoresIt)
{
    Start();
    Command(kKeyE);
    ASSERT_TRUE(Game(YRect(82, 25, 583, 344)));
    Command(kKeyB);
    ASSERT_TRUE(Game(YRect(82, 25, 231, 216)));
    Command(kKeyE);
    ASSERT_TRUE(Game(YRect(82, 25, 583, 344)));
    ASSERT_EQ(fControl.Close(fGame), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, 20000000, &exitValue), Y_OK);
    fTeam = -1;
    EXPECT_EQ(exitValue, 0);
    EXPECT_EQ(read_file(system_path(kSettings)), SettingsBytes(82, 25, 30, 16, 99));
}

TEST_F(MinesweeperTest, DeactivatingPausesAndActivatingResumes)
{
    Start();
    Pixels ready = Content();
    Click(CellPoint(3, 3));
    // Best Times comes to the front: the running game pauses, its board
    // covered and its counters spelling PAUSED, as the view draws itself
    // paused here.
    Command(kKeyT);
    WindowInfo best;
    ASSERT_EQ(fControl.WaitForWindow("Best Times", 20000000, &best), Y_OK);
    // It opens over the game; its tab drags it aside.
    ASSERT_EQ(fControl.Drag(YPoint(best.frame.left + 30, best.frame.top - 8),
                  YPoint(best.frame.left + 270, best.frame.top - 8)),
        Y_OK);
    ASSERT_TRUE(wait_until(
        [&] { return fControl.WaitForWindow("Best Times", 1000000, &best) == Y_OK && best.frame.left > fGame.frame.right; },
        20000000));
    Pixels paused = Offscreen(new TMinesFieldView(YRect(0, 0, 149, 191)), [](YView* v) {
        auto* view = static_cast<TMinesFieldView*>(v);
        uint8 prior[9];
        view->BlockImages(3, 3, prior);
        view->ResolvePress(3, 3, TMinesView::Press::Single, prior);
        view->TogglePause();
    });
    EXPECT_TRUE(wait_until([&] { return Content() == paused; }, 20000000));
    // Back in front, the game goes on where it was.
    ASSERT_EQ(fControl.Activate(fGame), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Content() != paused; }, 20000000));
    std::vector<int> cells = Cells(8, 8);
    EXPECT_NE(cells[size_t(3 * 8 + 3)], 9);
    EXPECT_NE(Content(), ready);
}

TEST_F(MinesweeperTest, SecondaryClicksMarkCellsOrOpenTheMenu)
{
    Start();
    // On a covered cell: a flag, then a question mark, then covered again.
    const int expected[] = {10, 11, 9};
    for (int image : expected) {
        Click(CellPoint(2, 5), 2);
        EXPECT_EQ(Cells(8, 8)[size_t(5 * 8 + 2)], image);
    }
    // On the face, the header and the frame: the menu, with Pause disabled
    // until a game runs.
    const YPoint elsewhere[] = {YPoint(fGame.frame.left + 74, fGame.frame.top + 26),
        YPoint(fGame.frame.left + 30, fGame.frame.top + 46), YPoint(fGame.frame.left + 2, fGame.frame.top + 100)};
    for (YPoint where : elsewhere) {
        SCOPED_TRACE(where.x);
        ASSERT_EQ(fControl.Click(where, 2), Y_OK);
        WindowInfo menu;
        bool open = wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                for (const WindowInfo& w : windows) {
                    std::vector<ViewInfo> views;
                    // Shown, so that it takes the keys: a menu window may
                    // answer before its show has reached the server.
                    if (w.id == fGame.id || w.hidden || fControl.ListViews(w, &views, nullptr, 1000) != Y_OK)
                        continue;
                    for (const ViewInfo& v : views)
                        for (const MenuItemInfo& item : v.items)
                            if (item.label == "Pause") {
                                EXPECT_FALSE(item.enabled);
                                menu = w;
                                return true;
                            }
                }
                return false;
            },
            20000000);
        ASSERT_TRUE(open);
        // Escape closes it again.
        ASSERT_EQ(fControl.PressKey(0x01), Y_OK);
        ASSERT_TRUE(wait_until(
            [&] {
                std::vector<WindowInfo> windows;
                fControl.ListWindows(&windows);
                return std::none_of(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.id == menu.id; });
            },
            20000000));
        ASSERT_EQ(fControl.Sync(fGame), Y_OK);
    }
}

// A Beginner game solved from what the screen shows: open what must be safe,
// flag what must be mines, guess when nothing is certain; a lost game is
// started again with Space. Returns true once "Fast Times" asks for a name.
bool PlayUntilWon(MinesweeperTest* test, const std::function<std::vector<int>()>& cells,
    const std::function<void(int, int, uint32)>& click, const std::function<bool()>& fastTimes,
    const std::function<void()>& again)
{
    std::mt19937 random(7);
    for (int move = 0; move < 3000; move++) {
        if (fastTimes())
            return true;
        std::vector<int> board = cells();
        auto at = [&](int c, int r) { return board[size_t(r * 8 + c)]; };
        if (std::find(board.begin(), board.end(), -1) != board.end())
            continue;   // drawn only in part yet
        if (std::find(board.begin(), board.end(), 13) != board.end()) {
            again();
            continue;
        }
        bool acted = false;
        for (int r = 0; r < 8 && !acted; r++)
            for (int c = 0; c < 8 && !acted; c++) {
                int n = at(c, r);
                if (n < 1 || n > 8)
                    continue;
                std::vector<std::pair<int, int>> covered;
                int flags = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int x = c + dx, y = r + dy;
                        if ((dx || dy) && x >= 0 && y >= 0 && x < 8 && y < 8) {
                            if (at(x, y) == 9)
                                covered.push_back({x, y});
                            else if (at(x, y) == 10)
                                flags++;
                        }
                    }
                if (covered.empty())
                    continue;
                if (flags == n) {
                    click(covered[0].first, covered[0].second, 1);
                    acted = true;
                } else if (flags + int(covered.size()) == n) {
                    click(covered[0].first, covered[0].second, 2);
                    acted = true;
                }
            }
        if (acted)
            continue;
        std::vector<std::pair<int, int>> covered;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++)
                if (at(c, r) == 9)
                    covered.push_back({c, r});
        if (covered.empty())
            continue;
        auto guess = covered[random() % covered.size()];
        click(guess.first, guess.second, 1);
    }
    (void)test;
    return fastTimes();
}

TEST_F(MinesweeperTest, WonGamesStoreTheRecordShownByBestTimes)
{
    Start();
    ASSERT_TRUE(PlayUntilWon(
        this, [&] { return Cells(8, 8); },
        [&](int c, int r, uint32 b) {
            // The winning click leaves the game window waiting for the name.
            ASSERT_EQ(fControl.Click(CellPoint(c, r), b), Y_OK);
            fControl.Sync(fGame);
        },
        [&] { return HasWindow("Fast Times"); },
        [&] {
            ASSERT_EQ(fControl.PressKey(Y_SPACE_KEY), Y_OK);
            ASSERT_EQ(fControl.Sync(fGame), Y_OK);
        }));
    // The old holder's name is offered; the new one is typed over it.
    WindowInfo fast;
    ASSERT_EQ(fControl.WaitForWindow("Fast Times", 20000000, &fast), Y_OK);
    // Meanwhile the game shows its won face (the name window covers the
    // face's lowest rows).
    {
        const int kFaceRows = 20;
        std::vector<uint8> indexes = mines::PicturePixels(mines::PictureSet::Face, TMinesView::kWon);
        const color_map* map = system_colors();
        Pixels won;
        won.width = 26;
        won.height = kFaceRows;
        for (int y = 0; y < kFaceRows; y++)
            for (int x = 0; x < 26; x++) {
                rgb_color c = map->color_list[indexes[size_t(y * 32 + x)]];
                won.bgra.insert(won.bgra.end(), {c.blue, c.green, c.red, 255});
            }
        float faceLeft = fGame.frame.left + float((mines::ViewWidth(8) - 26) / 2);
        YRect where(faceLeft, fGame.frame.top + 14, faceLeft + 25, fGame.frame.top + 13 + kFaceRows);
        EXPECT_TRUE(wait_until(
            [&] {
                Screenshot shot;
                return fControl.TakeScreenshot(fGame.id, &shot) == Y_OK && Cut(shot, where) == won;
            },
            20000000));
    }
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fast, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    bool offered = false;
    for (const ViewInfo& v : views)
        offered |= v.text == "Anonymous";
    EXPECT_TRUE(offered);
    // Typed once the name field has the focus in the active window.
    ASSERT_EQ(fControl.Activate(fast), Y_OK);
    ASSERT_TRUE(wait_until(
        [&] {
            std::string focus;
            std::vector<ViewInfo> all;
            return fControl.ListViews(fast, &all, &focus) == Y_OK && !focus.empty();
        },
        20000000));
    ASSERT_EQ(fControl.PressKey(kKeyA, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("Mina Sweeper"), Y_OK);
    ASSERT_EQ(fControl.Sync(fast), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(fast.frame.left + 99, fast.frame.top + 92)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return !HasWindow("Fast Times"); }, 20000000));
    ASSERT_TRUE(wait_until([&] { return Attr("begin_name") == "Mina Sweeper\n"; }, 20000000));
    int seconds = atoi(Attr("begin_time").c_str());
    EXPECT_GE(seconds, 0);
    EXPECT_LT(seconds, 999);

    // Best Times shows it, as its view draws the stored records (the table
    // above the buttons, which show the window's default and focus marks).
    ASSERT_TRUE(Game());
    Command(kKeyT);
    WindowInfo best;
    ASSERT_EQ(fControl.WaitForWindow("Best Times", 20000000, &best), Y_OK);
    auto bestContent = [&] {
        fControl.Sync(best);
        Screenshot shot;
        fControl.TakeScreenshot(best.id, &shot);
        return Top(Cut(shot, best.frame), kBestTableRows);
    };
    Pixels shown = Top(Offscreen(TBestWindow::MakeContents(YRect(0, 0, 380, 145))), kBestTableRows);
    EXPECT_TRUE(wait_until([&] { return bestContent() == shown; }, 20000000));
    // Reset: 999 by "Anonymous" for all three levels, shown at once.
    ASSERT_EQ(fControl.Click(YPoint(best.frame.left + 246, best.frame.top + 126)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Attr("expert_time") == "999\n"; }, 20000000));
    for (const char* level : {"begin", "intermediate", "expert"}) {
        EXPECT_EQ(Attr((std::string(level) + "_time").c_str()), "999\n");
        EXPECT_EQ(Attr((std::string(level) + "_name").c_str()), "Anonymous\n");
    }
    Pixels reset = Top(Offscreen(TBestWindow::MakeContents(YRect(0, 0, 380, 145))), kBestTableRows);
    EXPECT_NE(reset, shown);
    EXPECT_TRUE(wait_until([&] { return bestContent() == reset; }, 20000000));
}

}   // namespace
